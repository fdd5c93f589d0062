/*
 * Lays out a row of colour cells as child widgets under a painted title. Setting the colours and
 * resizing both go through rebuild(), which deletes the old cells and makes new ones for the
 * current size. A left click travels from a coloured cell to cellClicked() and on to the action.
 */
#include "ColorPickerColorCollectionView.h"

#include "ECAppearanceHelper.h"
#include "ECColor.h"
#include "ToolkitAppearance.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kCellWidth = 34;
constexpr int kPitch = 38;
constexpr int kTitleHeight = 14;
}  // namespace

ColorPickerColorCollectionViewColorCell::ColorPickerColorCollectionViewColorCell(const QRect& frame, const ECColor* color,
                                                                                 ColorPickerColorCollectionView* collectionView)
    : QWidget(collectionView), m_collectionView(collectionView) {
  setGeometry(frame);
  if (color) {
    m_color = color->copyAs<ECColor>();
    setToolTip(color->userColorDescription());
  }
}

void ColorPickerColorCollectionViewColorCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  ECColor::drawColorIndicatorOfColor(m_color.get(), p, QRectF(rect()), true, false);
}

void ColorPickerColorCollectionViewColorCell::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_color && m_collectionView) m_collectionView->cellClicked(this);
}

ColorPickerColorCollectionView::ColorPickerColorCollectionView(const QList<ECRef<ECColor>>& colors, const QString& title, const QRect& frame,
                                                               QWidget* parent)
    : QWidget(parent), m_title(title) {
  // The geometry comes first because rebuild() takes the number and height of the cells from it.
  setGeometry(frame);
  setColors(colors);
}

void ColorPickerColorCollectionView::setColors(const QList<ECRef<ECColor>>& colors) {
  m_colors = colors;
  rebuild();
}

// Pointers obtained from colorCells() are dead after this. At a width of 150 the cells start at 0,
// 38, 76 and 114, the last ending at 148; a fifth would end at 186. With two colours the last two
// cells are empty.
void ColorPickerColorCollectionView::rebuild() {
  qDeleteAll(m_cells);
  m_cells.clear();
  const int w = width();
  // The title's 14 points and a gap of 2 come off; a view lower than 16 gets cells of height 0.
  const int cellHeight = qMax(0, height() - 16);
  int x = 0;
  // A coloured cell is added while it fits whole; the first one always.
  for (int i = 0; i < m_colors.size(); ++i) {
    if (i > 0 && x + kCellWidth > w) break;
    m_cells << new ColorPickerColorCollectionViewColorCell(QRect(x, 16, kCellWidth, cellHeight), m_colors[i].get(), this);
    x += kPitch;
    if (x + kCellWidth > w) break;
  }
  for (; x + kCellWidth < w; x += kPitch) m_cells << new ColorPickerColorCollectionViewColorCell(QRect(x, 16, kCellWidth, cellHeight), nullptr, this);
  // Children added to a parent that is already on screen stay hidden until shown.
  for (auto* cell : m_cells) cell->show();
}

void ColorPickerColorCollectionView::cellClicked(ColorPickerColorCollectionViewColorCell* cell) {
  if (m_action && cell->color()) m_action(this, cell->color());
}

void ColorPickerColorCollectionView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(ToolkitAppearance::systemFont(11));
  p.setPen(ECAppearanceHelper::sharedAppearanceHelper()->opaqueSecondaryLabelColor());
  const QRect titleRect(0, 0, width(), kTitleHeight);
  p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(m_title, Qt::ElideRight, titleRect.width()));
}

void ColorPickerColorCollectionView::resizeEvent(QResizeEvent*) { rebuild(); }
