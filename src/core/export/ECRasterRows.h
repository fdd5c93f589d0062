#pragma once
// Rows of an output image delivered a band at a time, so writers stream instead of holding a bitmap.

#include <QImage>
#include <QSize>
#include <functional>

struct ECRasterRows {
  QSize size;
  int bandHeight = 64;
  /// Rows [y, y + rows) of the full width, premultiplied ARGB32; a null image means the render failed.
  std::function<QImage(int y, int rows)> band;
  /// 0…1 over the rows written; false = stop.
  std::function<bool(double)> progress;
  /// Whether every pixel is opaque (the writer may leave the alpha channel out).
  bool opaque = false;
};
