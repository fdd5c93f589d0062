#include "ImageBrowserLayout.h"

#include "OVGeometryHelper.h"

#include <algorithm>
#include <cmath>

namespace ImageBrowserLayout {
namespace {
constexpr double kLargestSide = 100000;

double clampedSide(double v) { return std::isfinite(v) ? std::clamp(v, 1.0, kLargestSide) : 1.0; }
}  // namespace

QSizeF clampedCellSize(const QSizeF& size) { return QSizeF(clampedSide(size.width()), clampedSide(size.height())); }

int clampedSpacing(int spacing) { return std::clamp(spacing, 0, int(kLargestSide)); }

int lastColumnForWidth(double width, int spacing, const QSizeF& cellSize) {
  if (!std::isfinite(width)) width = 0;
  const float columns = std::floor(float(width - spacing) / float(cellSize.width() + spacing));
  // A width narrower than the spacing would give −2; one image per row is all that can be shown.
  return std::max(-1, int(std::clamp(columns, -1.0f, 1.0e6f)) - 1);
}

Result layOut(const QList<Cell>& cells, double width, double boundsX, int spacing, const QSizeF& cellSize, bool requiredSizeWalk) {
  const double sp = clampedSpacing(spacing);
  const QSizeF cell = clampedCellSize(cellSize);
  const double cw = cell.width(), ch = cell.height();
  Result result;
  result.lastColumn = lastColumnForWidth(width, int(sp), cell);
  const int m = result.lastColumn;
  // Half the spacing, not all of it, enters the offset: the grid sits a quarter spacing left of centre.
  const double xo = 0.5 * std::trunc(width + std::trunc(sp / 2) - (m + 1) * (cw + sp));
  double y = sp;
  if (!requiredSizeWalk && (cells.isEmpty() || cells.first().headerHeight > 0)) y = 0;
  int c = 0;
  int k = 0;  // image cells since the last header
  result.frames.reserve(cells.size());
  for (qsizetype i = 0; i < cells.size(); ++i) {
    const int hh = cells[i].headerHeight;
    if (hh <= 0) {
      result.frames.append(OVGeometryHelper::integralRect(QRectF(xo + c * (sp + cw), y, cw, ch)));
      ++k;
      if (i + 1 < cells.size() && c >= m) {
        y = std::trunc(y + sp + ch);
        c = 0;
      } else {
        ++c;
      }
      continue;
    }
    double hy;
    if (k == 0) hy = y > sp ? y + hh + sp : y;  // a header right after a header leaves an empty band
    else if (c == 0) hy = y;                    // the row just wrapped
    else hy = std::trunc(y + sp + ch);          // below the unfinished row
    result.frames.append(QRectF(boundsX, hy, width, hh));
    y = hy + hh + sp;
    c = 0;
    k = 0;
  }
  result.height = y + ch + sp;
  return result;
}

QSizeF requiredSize(const QList<Cell>& cells, int width, int spacing, const QSizeF& cellSize) {
  const QSizeF cell = clampedCellSize(cellSize);
  const int sp = clampedSpacing(spacing);
  const Result walk = layOut(cells, width, 0, sp, cell, true);
  // One image a row is what a width with no whole column shows, so that is what it needs.
  const int columns = std::max(1, walk.lastColumn + 1);
  return QSizeF(columns * (cell.width() + sp) + 2 * sp, walk.height);
}

QSizeF widenedCellSize(double width, int spacing, const QSizeF& cellSize) {
  const QSizeF cell = clampedCellSize(cellSize);
  const int sp = clampedSpacing(spacing);
  const double cw = cell.width();
  const double available = width - sp;
  if (!std::isfinite(available) || available <= cw) return cell;
  const float n = std::floor(float(available) / float(sp + cw));
  // Wider than one cell but narrower than a cell and its spacing: no whole column to widen.
  if (n < 1) return cell;
  const double spare = std::trunc(available - (sp + cw) * n);
  const double newWidth = std::floor(float(spare) / n) + cw;
  return QSizeF(newWidth, newWidth / cw * cell.height());
}
}  // namespace ImageBrowserLayout
