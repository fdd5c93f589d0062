/*
 * Shows a scrolling grid of selectable tiles and reports the chosen index through callbacks.
 * reloadData asks the data source for its tiles, connects their clicks to selectItemsAtIndexes and
 * lets relayout place them on a canvas inside the scroll area. A selection is stored first and
 * then passed to didSelect. Hover is kept by each tile's background, which compares the cursor
 * with its own rectangle whenever something may have moved. setDataSource loads nothing by itself,
 * so reloadData has to follow it.
 */
#include "ExportSheetSelectExportModeCollectionViewItem.h"

#include "ECAppearanceHelper.h"
#include "ECExportController.h"
#include "WindowActivity.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

ExportSheetSelectExportModeCollectionViewItemBackgroundView::ExportSheetSelectExportModeCollectionViewItemBackgroundView(QWidget* parent)
    : QWidget(parent) {
  setAttribute(Qt::WA_Hover);
}

void ExportSheetSelectExportModeCollectionViewItemBackgroundView::updateTrackingAreas() {
  // A hidden background keeps its last hover state; showEvent comes back here to correct it.
  if (!isVisible()) return;
  if (rect().contains(mapFromGlobal(QCursor::pos()))) mouseEntered();
  else mouseExited();
}

void ExportSheetSelectExportModeCollectionViewItemBackgroundView::mouseEntered() {
  // Scrolling calls this for tiles whose state hasn't changed, so only a real change of state
  // repaints.
  if (m_mouseIsInside) return;
  m_mouseIsInside = true;
  update();
}

void ExportSheetSelectExportModeCollectionViewItemBackgroundView::mouseExited() {
  if (!m_mouseIsInside) return;
  m_mouseIsInside = false;
  update();
}

void ExportSheetSelectExportModeCollectionViewItemBackgroundView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool active = WindowActivity::windowIsInActiveState(window());
  const ECAppearanceHelper* appearance = ECAppearanceHelper::sharedAppearanceHelper();
  const QColor color = m_mouseIsInside ? appearance->emphasizedHoveredBackgroundColor(active) : appearance->emphasizedBackgroundColor(active);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 10, 10);
  p.fillPath(path, color);
}

void ExportSheetSelectExportModeCollectionViewItemBackgroundView::enterEvent(QEnterEvent*) { mouseEntered(); }
void ExportSheetSelectExportModeCollectionViewItemBackgroundView::leaveEvent(QEvent*) { mouseExited(); }
void ExportSheetSelectExportModeCollectionViewItemBackgroundView::moveEvent(QMoveEvent*) { updateTrackingAreas(); }
void ExportSheetSelectExportModeCollectionViewItemBackgroundView::resizeEvent(QResizeEvent*) { updateTrackingAreas(); }
void ExportSheetSelectExportModeCollectionViewItemBackgroundView::showEvent(QShowEvent*) { updateTrackingAreas(); }

bool ExportSheetSelectExportModeCollectionViewItemBackgroundView::event(QEvent* event) {
  // The window's active state changes the colours.
  if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) update();
  // The base dispatches to paintEvent, enterEvent and the other handlers, so events must still
  // reach it after the repaint request.
  return QWidget::event(event);
}

namespace {
// Wrapped, but cut at the tile's foot instead of asking the column for the height of all its lines.
class TileExplanationLabel : public QLabel {
 public:
  using QLabel::QLabel;
  bool hasHeightForWidth() const override { return false; }
};
}  // namespace

// The background is the first child created, which puts it beneath the three labels in the
// stacking order. That follows the members' declaration order in the class, not the order written
// here.
ExportSheetSelectExportModeCollectionViewItem::ExportSheetSelectExportModeCollectionViewItem(QWidget* parent)
    : QWidget(parent),
      m_background(new ExportSheetSelectExportModeCollectionViewItemBackgroundView(this)),
      m_modeLabel(new QLabel(this)),
      m_modeExplanationLabel(new TileExplanationLabel(this)),
      m_modeImageView(new QLabel(this)) {
  setObjectName(QStringLiteral("ExportSheetSelectExportModeCollectionViewItem"));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  resize(itemWidth, itemHeight);
  m_modeImageView->setAlignment(Qt::AlignCenter);
  m_modeLabel->setAlignment(Qt::AlignCenter);
  QFont bold = m_modeLabel->font();
  bold.setBold(true);
  bold.setPixelSize(15);
  m_modeLabel->setFont(bold);
  m_modeExplanationLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_modeExplanationLabel->setWordWrap(true);
  // The labels let the mouse through to the background. Otherwise moving onto the text or picture
  // would count as leaving the background and end the hover.
  for (QWidget* w : {static_cast<QWidget*>(m_modeImageView), static_cast<QWidget*>(m_modeLabel), static_cast<QWidget*>(m_modeExplanationLabel)}) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // The picture, the name and the explanation in a column; the explanation takes the rest of the tile, a
  // little narrower than the name.
  m_modeImageView->setFixedHeight(kImageHeight);
  m_modeLabel->setFixedHeight(kNameHeight);
  // A long explanation is cut at the tile's foot rather than pushing the picture and the name up.
  m_modeExplanationLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  auto* column = new QVBoxLayout(this);
  // Without this the layout could impose a minimum size on the tile and override the fixed size
  // the grid gives it.
  column->setSizeConstraint(QLayout::SetNoConstraint);
  column->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, kBottomMargin);
  column->setSpacing(0);
  column->addWidget(m_modeImageView);
  column->addSpacing(kImageToName);
  column->addWidget(m_modeLabel);
  column->addSpacing(kNameToExplanation);
  auto* explanation = new QHBoxLayout;
  explanation->setContentsMargins(kExplanationInset, 0, kExplanationInset, 0);
  explanation->addWidget(m_modeExplanationLabel);
  // Stretch 1 gives the explanation what is left: 240 - 14 - 110 - 6 - 24 - 4 - 8 = 74 pixels
  // high, and 220 - 20 - 8 = 192 wide.
  column->addLayout(explanation, 1);
}

// The background's position within the tile stays the same when the tile moves, so its own
// moveEvent doesn't fire and it has to be told.
void ExportSheetSelectExportModeCollectionViewItem::moveEvent(QMoveEvent*) { m_background->updateTrackingAreas(); }

void ExportSheetSelectExportModeCollectionViewItem::resizeEvent(QResizeEvent*) {
  // The background lies under the column, not in it.
  m_background->setGeometry(rect());
  m_background->updateTrackingAreas();
}

// The mode must be stored before showModeImage, which reads it. A non-empty name also marks the
// tile as configured for changeEvent and showEvent.
void ExportSheetSelectExportModeCollectionViewItem::configureWithMode(ECExportControllerMode mode) {
  m_mode = mode;
  m_modeLabel->setText(ECExportController::localizedModeName(mode));
  m_modeExplanationLabel->setText(ECExportController::localizedModeExplanation(mode));
  showModeImage();
  setAccessibleName(m_modeLabel->text());
}

void ExportSheetSelectExportModeCollectionViewItem::showModeImage() {
  // Drawn for the screen's pixel ratio, so it is as sharp as the text beside it.
  m_imageRatio = devicePixelRatioF();
  const QImage image = ECExportController::platformImageForMode(m_mode, m_imageRatio);
  // A null image clears the label, so the picture of an earlier mode doesn't remain.
  m_modeImageView->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void ExportSheetSelectExportModeCollectionViewItem::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Moved to a screen of another pixel ratio (or first shown on one).
  if (devicePixelRatioF() != m_imageRatio && !m_modeLabel->text().isEmpty()) showModeImage();
}

void ExportSheetSelectExportModeCollectionViewItem::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The ratio starts at 0 and so always differs at first; the name check keeps an unconfigured
  // tile from drawing a picture for a mode nobody set.
  if (devicePixelRatioF() != m_imageRatio && !m_modeLabel->text().isEmpty()) showModeImage();
}

void ExportSheetSelectExportModeCollectionViewItem::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the tile cancels the click, as with a push button.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked(this);
}

void ExportSheetSelectExportModeCollectionViewItem::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit clicked(this);
    return;
  }
  // The base ignores other keys, which lets them travel on to the parent widgets.
  QWidget::keyPressEvent(event);
}

ExportSheetSelectExportModeCollectionView::ExportSheetSelectExportModeCollectionView(QWidget* parent)
    : QScrollArea(parent), m_canvas(new QWidget) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(false);
  // The scroll area takes ownership of the canvas. As it isn't resizable by the area, relayout
  // alone sets its size.
  setWidget(m_canvas);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Scrolling moves the tiles under a still pointer.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    for (const auto& item : m_items) {
      if (item) item->backgroundView()->updateTrackingAreas();
    }
  });
}

void ExportSheetSelectExportModeCollectionView::setDataSource(DataSource source) { m_source = std::move(source); }

void ExportSheetSelectExportModeCollectionView::reloadData() {
  // The list holds guarded pointers, so a tile already destroyed elsewhere reads as null and
  // deleting it does nothing.
  for (const auto& item : m_items) delete item.data();
  m_items.clear();
  // The selection is emptied without calling didSelect.
  m_selection.clear();
  const int count = m_source.numberOfItems ? m_source.numberOfItems() : 0;
  for (int i = 0; i < count; ++i) {
    ExportSheetSelectExportModeCollectionViewItem* item = m_source.itemAtIndex ? m_source.itemAtIndex(i, m_canvas) : nullptr;
    // A missing tile leaves no gap, yet clicks still report the source's index: if the source
    // gives none for index 1 of 3, the last tile takes the second place and reports 2.
    if (!item) continue;
    item->setParent(m_canvas);
    connect(item, &ExportSheetSelectExportModeCollectionViewItem::clicked, this, [this, i] { selectItemsAtIndexes({i}); });
    item->show();
    m_items << item;
  }
  relayout();
}

QList<ExportSheetSelectExportModeCollectionViewItem*> ExportSheetSelectExportModeCollectionView::items() const {
  QList<ExportSheetSelectExportModeCollectionViewItem*> out;
  for (const auto& item : m_items) {
    if (item) out << item;
  }
  return out;
}

void ExportSheetSelectExportModeCollectionView::selectItemsAtIndexes(const QList<int>& indexes) {
  // Stored before the callback, so didSelect already sees the new selection. The indexes are kept
  // as given, without a range check, and choosing the same tile again reports again.
  m_selection = indexes;
  if (m_source.didSelect) m_source.didSelect(indexes);
}

void ExportSheetSelectExportModeCollectionView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  relayout();
}

// The tile grid: whole columns across the visible width, centred, the rows centred when they leave room.
void ExportSheetSelectExportModeCollectionView::relayout() {
  using Item = ExportSheetSelectExportModeCollectionViewItem;
  constexpr int spacing = 16;
  const int available = viewport()->width();
  // Each column needs its width plus one gap, with one more gap at the edge: 800 pixels give (800
  // - 16) / 236 = 3 columns. A viewport too narrow for one still gets one.
  const int columns = std::max(1, (available - spacing) / (Item::itemWidth + spacing));
  const int count = int(m_items.size());
  // Rounds up: 5 tiles in 3 columns give (5 + 2) / 3 = 2 rows.
  const int rows = (count + columns - 1) / columns;
  const int usedWidth = columns * Item::itemWidth + (columns - 1) * spacing;
  const int left = std::max(spacing, (available - usedWidth) / 2);
  const int height = rows * (Item::itemHeight + spacing) + spacing;
  // At least as large as the viewport, so that there is room to centre the tiles in.
  m_canvas->resize(std::max(available, usedWidth + 2 * spacing), std::max(height, viewport()->height()));
  // The height counts a gap above and below the rows, hence the added spacing. Two rows need 528;
  // in a viewport 700 high they start at 86 + 16 = 102. When the rows don't fit, they start at 16.
  const int top = std::max(spacing, (viewport()->height() - height) / 2 + spacing);
  for (int i = 0; i < count; ++i) {
    if (!m_items[i]) continue;
    // With 800 by 700 and 3 columns, left is 54, so tile 4 lands in column 1, row 1, at x = 54 +
    // 236 = 290 and y = 102 + 256 = 358.
    m_items[i]->setGeometry(left + (i % columns) * (Item::itemWidth + spacing), top + (i / columns) * (Item::itemHeight + spacing), Item::itemWidth,
                            Item::itemHeight);
  }
}
