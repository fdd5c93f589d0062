#pragma once
// Reads back the merged image of a Photoshop file (version 1, 8-bit RGB, raw or PackBits), as our writer
// makes it, for previews. The file is outside data: sizes, counts and run lengths are checked against the
// file and the limits before anything is allocated, so a damaged or hostile file answers none.

#include <QImage>
#include <QString>
#include <optional>

namespace ECPSDReader {
/// The merged image (premultiplied ARGB32, opaque without an alpha channel); none, with a reason in problem,
/// when the file is not such a file, is damaged, or has a side over maxSide.
std::optional<QImage> readMergedImage(const QString& path, int maxSide = 16384, QString* problem = nullptr);
}  // namespace ECPSDReader
