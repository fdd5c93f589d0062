#pragma once
// The image browser's grid arithmetic, apart from any widget: equal image cells in rows, full-width headers
// between them. Points, y down. The rounding (single precision where the grid was designed in it, whole
// points, the quarter spacing left of centre) is part of the look, so owners that size windows to the grid
// get the same numbers as the grid.

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace ImageBrowserLayout {
/// One entry of the walk: an image cell, or a header of the given height (19 or 26).
struct Cell {
  int headerHeight = 0;  // 0: an image cell
};

struct Result {
  QList<QRectF> frames;  // one per cell, in order
  /// The last column's index m (m + 1 cells fit in a row); −1 when not even one fits.
  int lastColumn = -1;
  /// The content height: the last row's top + cell height + spacing.
  double height = 0;
};

/// A cell size or spacing that is zero, negative or not finite is clamped: cells at least 1 × 1, spacing
/// at least 0 (and both within sizes a window can have), so no step divides by zero.
QSizeF clampedCellSize(const QSizeF& size);
int clampedSpacing(int spacing);

/// The last column's index for a width: floor((width − spacing) / (cell width + spacing)) − 1, computed in
/// single precision, never below −1.
int lastColumnForWidth(double width, int spacing, const QSizeF& cellSize);

/// The grid at width. boundsX is the x of headers. The first row starts at the spacing, or at 0 when the
/// first cell is a header; requiredSizeWalk starts it at the spacing in every case.
Result layOut(const QList<Cell>& cells, double width, double boundsX, int spacing, const QSizeF& cellSize, bool requiredSizeWalk = false);

/// The size that shows every cell at width without scrolling: the columns that fit (at least one) and
/// twice the spacing wide, the walk's height high.
QSizeF requiredSize(const QList<Cell>& cells, int width, int spacing, const QSizeF& cellSize);

/// The wider cell size, same aspect ratio, whose columns fill width; the size unchanged when none fits or
/// it is already wide enough.
QSizeF widenedCellSize(double width, int spacing, const QSizeF& cellSize);
}  // namespace ImageBrowserLayout
