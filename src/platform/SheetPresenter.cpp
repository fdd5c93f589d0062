/*
 * Sizes a dialog, attaches it to a window and opens it as a sheet. Where windows may be placed,
 * present() starts from proposedRect() and lets the positioner registered for that window change
 * the result. Positioners live in one table keyed by window address, shared by all calls and
 * without a lock, so it belongs to the GUI thread.
 */
#include "SheetPresenter.h"

#include "PlatformInfo.h"

#include <QHash>
#include <QScreen>

namespace {
QHash<const QWidget*, SheetPresenter::Positioner>& positioners() {
  static QHash<const QWidget*, SheetPresenter::Positioner> table;
  return table;
}
}  // namespace

bool SheetPresenter::placesSheets() { return !PlatformInfo::isWayland(); }

// A 400 wide sheet on a window at x 100 that is 800 wide gets x = 100 + (800 - 400) / 2 = 300. A
// sheet wider than its window sticks out equally on both sides.
QRect SheetPresenter::proposedRect(const QWidget* parentWindow, const QSize& sheetSize) {
  if (!parentWindow) return QRect(QPoint(0, 0), sheetSize);
  const QWidget* window = parentWindow->window();
  const QRect content = window->geometry();  // global position of the client area, below the title bar
  const int x = content.x() + (content.width() - sheetSize.width()) / 2;
  return QRect(QPoint(x, content.y()), sheetSize);
}

void SheetPresenter::setPositioner(QWidget* window, Positioner positioner) {
  if (!window) return;
  auto& table = positioners();
  if (!positioner) {
    table.remove(window);
    return;
  }
  const bool known = table.contains(window);
  table.insert(window, std::move(positioner));
  // Connected only for a window not yet in the table, so replacing a positioner adds no second
  // handler. The entry has to go with the window, or a new window at the same address would
  // inherit it.
  if (!known) QObject::connect(window, &QObject::destroyed, [window] { positioners().remove(window); });
}

QDialog* SheetPresenter::sheetOfWindow(const QWidget* window) {
  if (!window) return nullptr;
  for (QDialog* d : window->window()->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
    if (d->isVisible() && d->isWindow()) return d;
  }
  return nullptr;
}

void SheetPresenter::present(QDialog* sheet, QWidget* parentWindow, const SheetSizes& sizes) {
  if (!sheet) return;
  QWidget* window = parentWindow ? parentWindow->window() : nullptr;
  if (window && sheet->parentWidget() != window) {
    const Qt::WindowFlags flags = sheet->windowFlags();
    // The flags are passed along because setParent() without them would turn the dialog into a
    // child embedded in the window.
    sheet->setParent(window, flags | Qt::Dialog);
  }
  // Modality must be set before the dialog is shown to take effect.
  sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);

  if (sizes.minimum.isValid() && !sizes.minimum.isEmpty()) sheet->setMinimumSize(sizes.minimum);
  if (sizes.maximum.isValid() && !sizes.maximum.isEmpty()) sheet->setMaximumSize(sizes.maximum);
  QSize size = sizes.initial.isValid() && !sizes.initial.isEmpty() ? sizes.initial : sheet->sizeHint();
  // The maximum is applied last and wins a conflict. An initial 300 × 500 with a minimum of 400 ×
  // 300 becomes 400 × 500.
  size = size.expandedTo(sheet->minimumSize()).boundedTo(sheet->maximumSize());
  if (sizes.resizable) sheet->resize(size);
  else sheet->setFixedSize(size);

  if (window && placesSheets()) {
    QRect rect = proposedRect(window, size);
    const auto it = positioners().constFind(window);
    if (it != positioners().constEnd() && *it) rect = (*it)(sheet, rect);
    // A positioner may also change the size; a fixed sheet needs setFixedSize() again, since its
    // limits still hold it at the old size.
    if (rect.size() != size) {
      if (sizes.resizable) sheet->resize(rect.size());
      else sheet->setFixedSize(rect.size());
    }
    sheet->move(rect.topLeft());
  }
  sheet->open();
}
