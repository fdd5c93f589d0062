#pragma once
// Window-modal sheets: a QDialog attached to a window (or to another sheet), shown with open().
//
// present() parents the dialog to the target's window, makes it window-modal, applies the sizes and,
// where the window system lets us place windows (not Wayland), puts it centred horizontally on the parent
// with its top edge just below the parent's top. A positioner registered for the parent window may then
// move it (a document's positionSheet hook, the start-up window moving its sheets down).
//
// The presenter does not own the sheet: whoever presents it decides when it ends and deletes it (the
// helpers' sheet base deletes itself after its delegate heard that it closes).

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>

struct SheetSizes {
  QSize initial;   // empty = the dialog's size hint
  QSize minimum;   // empty = no minimum
  QSize maximum;   // empty = no maximum
  bool resizable = true;  // false: fixed at the initial size
};

class SheetPresenter {
 public:
  /// Answers the rectangle the sheet should take; gets the dialog and the proposed rectangle.
  using Positioner = std::function<QRect(QDialog* sheet, const QRect& proposed)>;

  /// Shows sheet window-modal on parentWindow's window (a sheet on a sheet: pass the parent sheet).
  static void present(QDialog* sheet, QWidget* parentWindow, const SheetSizes& sizes = {});

  /// The rectangle (frame position, content size) a sheet of this size takes on parentWindow before any
  /// positioner runs: centred horizontally, top edge just below the parent's top.
  static QRect proposedRect(const QWidget* parentWindow, const QSize& sheetSize);

  /// Lets window (a top-level) move the sheets presented on it; an empty function removes it. Ends when
  /// the window is destroyed.
  static void setPositioner(QWidget* window, Positioner positioner);

  /// The sheet currently shown on window (the innermost top-level dialog child that is visible), or null.
  static QDialog* sheetOfWindow(const QWidget* window);

  /// Whether sheets are placed by us (false on Wayland, whose compositor places dialogs itself).
  static bool placesSheets();
};
