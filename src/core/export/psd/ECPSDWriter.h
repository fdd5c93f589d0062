#pragma once
// Our own writer of layered Photoshop files (version 1, 8-bit RGB): one layer per entry with name,
// position (cropped to what it draws), opacity and visibility, and the merged image. Channels are
// PackBits-compressed a band at a time into scratch files, so memory stays bounded.

#include "ECError.h"
#include "ECRasterRows.h"

#include <QList>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

struct ECPSDLayer {
  QString name;
  /// Pixels of the document the layer covers (may be empty).
  QRect bounds;
  /// 0…1.
  double opacity = 1;
  bool visible = true;
  /// Rows of the layer's bounds, premultiplied ARGB32 of bounds.width().
  std::function<QImage(int y, int rows)> band;
};

namespace ECPSDWriter {
/// The format's own limit.
constexpr int maxSide = 30000;
/// layers bottom to top; composite gives the merged image of the whole document; dpi into the file's
/// resolution resource. On failure nothing is left at path.
std::optional<ECError> write(const QString& path, const QSize& size, const QList<ECPSDLayer>& layers, const ECRasterRows& composite,
                             double dpi);
/// PackBits of one row of bytes (exposed for tests).
QByteArray packBits(const uchar* data, int length);
}  // namespace ECPSDWriter
