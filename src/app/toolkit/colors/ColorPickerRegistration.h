#pragma once
// The one way toolkit views open the application's colour picker. The toolkit links none of the other
// subsystems, so the floating widgets register their picker here when the application starts; until one is
// registered, a stand-in opens the colour dialog with the same bookkeeping (open, close, "open for this
// opener"). Main thread only.

#include "ECTypes.h"
#include "PopoverWindow.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class ECColorHandle;
class QWidget;

/// What an opener hears about one picker it opened. Each runs at most once; didClose only after willOpen.
struct ColorPickerCallbacks {
  std::function<void()> willOpen;  // before the picker shows
  std::function<void()> didClose;  // after it has closed
};

/// A colour picker that edits a colour handle in place. Every change reaches the handle (and through it the
/// handle's delegate); each drag, and each choice made in a dialog, is one undo step in the handle's undo
/// manager.
class ColorPickerPresenter {
 public:
  /// The anchor's edges in its own y-down coordinates, as BaseFloatingWidget takes them.
  using enum RectEdge;

  virtual ~ColorPickerPresenter() = default;
  /// True while a picker (or another floating widget) opened with this very opener is open.
  virtual bool isAnyWidgetVisibleWithOpenerInformation(const QObject* opener) const = 0;
  /// Closes the open pickers and floating widgets, except those that ask to stay open.
  virtual void closeCurrentlyOpenWidgets() = 0;
  /// Opens a picker for handle next to anchor on preferredEdge (MaxYEdge: below it). The picker keeps the
  /// handle alive while it is open and holds opener (weakly) as its opener information.
  virtual void showColorPickerForColorHandle(const ECRef<ECColorHandle>& handle, QWidget* anchor,
                                             RectEdge preferredEdge, QObject* opener,
                                             ColorPickerCallbacks callbacks) = 0;
};

namespace ColorPickerRegistration {
/// Makes presenter the application's colour picker; null brings the stand-in back.
void registerColorPickerPresenter(std::unique_ptr<ColorPickerPresenter> presenter);
/// The registered picker, else the stand-in.
ColorPickerPresenter& colorPickerPresenter();
bool hasRegisteredColorPickerPresenter();
}  // namespace ColorPickerRegistration
