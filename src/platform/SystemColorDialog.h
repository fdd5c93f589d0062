#pragma once
// The system colour dialog: a modal colour chooser that reports every change while it is open and ends
// with a colour chosen or cancelled. Qt's own dialog (the desktop's native ones report no live changes),
// window-modal on the parent's window and opened without a nested event loop, so it also works from a
// popover. Main thread only.

#include <QColor>
#include <QPointer>
#include <functional>

class QColorDialog;
class QWidget;

class SystemColorDialog {
 public:
  using LiveChange = std::function<void(const QColor& color)>;
  using Finished = std::function<void(bool accepted, const QColor& color)>;

  /// Opens the dialog with initial (and its alpha channel when showsAlpha). live runs for every change the
  /// user makes; a cancel first reports live(initial), then finished(false, initial); a choice reports
  /// finished(true, colour). A dialog that goes with its parent before it finished reports finished(false,
  /// initial) without the live step. Answers the dialog, which deletes itself when it has finished.
  static QColorDialog* run(QWidget* parent, const QColor& initial, bool showsAlpha, LiveChange live, Finished finished);
};
