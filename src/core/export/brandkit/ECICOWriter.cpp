/*
 * Packs PNG images into a Windows icon: a 6-byte header, one 16-byte directory entry per image,
 * then the PNG data in the same order. encode() builds it all in memory and answers bad input with
 * an empty array, which write() turns into an error before it touches the target.
 */
#include "ECICOWriter.h"

#include "ECAtomicFile.h"
#include "ECExportSupport.h"

namespace {
void put16(QByteArray& out, int v) {
  // Low byte first whatever the host's byte order, as the format requires: 256 becomes 00 01.
  out.append(char(v & 0xff));
  out.append(char((v >> 8) & 0xff));
}
void put32(QByteArray& out, qint64 v) {
  put16(out, int(v & 0xffff));
  put16(out, int((v >> 16) & 0xffff));
}
}  // namespace

namespace ECICOWriter {
QByteArray encode(const QList<int>& sides, const QList<QByteArray>& pngs) {
  if (sides.isEmpty() || sides.size() != pngs.size() || sides.size() > 255) return {};
  QByteArray out;
  put16(out, 0);  // reserved
  put16(out, 1);  // an icon, not a cursor
  put16(out, int(sides.size()));
  // Image data starts after the whole directory: with three images the first offset is 6 + 16 * 3
  // = 54, and each later one adds the sizes before it.
  qint64 offset = 6 + 16 * sides.size();
  for (int i = 0; i < sides.size(); ++i) {
    const int side = sides[i];
    if (side < 1 || side > 256 || pngs[i].isEmpty()) return {};
    out.append(char(side == 256 ? 0 : side));  // width, 0 = 256
    out.append(char(side == 256 ? 0 : side));  // height
    out.append(char(0));                       // no palette
    out.append(char(0));                       // reserved
    put16(out, 1);                             // planes
    put16(out, 32);                            // bits per pixel
    put32(out, pngs[i].size());
    put32(out, offset);
    offset += pngs[i].size();
  }
  for (const QByteArray& png : pngs) out.append(png);
  return out;
}

std::optional<ECError> write(const QString& path, const QList<int>& sides, const QList<QByteArray>& pngs) {
  const QByteArray bytes = encode(sides, pngs);
  if (bytes.isEmpty()) return ECExportErrors::renderFailed(path);
  QString why;
  if (!ECAtomicFile::writeFile(path, bytes, &why)) return ECExportErrors::targetNotWritable(path, why);
  return std::nullopt;
}
}  // namespace ECICOWriter
