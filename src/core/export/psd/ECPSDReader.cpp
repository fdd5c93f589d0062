/*
 * Parses the header, skips three length-prefixed sections and decodes the merged image plane by
 * plane into a QImage. The In reader keeps the first failure: later reads answer 0 and later skips
 * do nothing, so readMergedImage can read several fields and test ok() once. Rows are unpacked by
 * unpackBits or read raw, then merged into the pixels one channel at a time.
 */
#include "ECPSDReader.h"

#include <QFile>
#include <QtEndian>
#include <vector>

namespace ECPSDReader {
namespace {
class In {
 public:
  explicit In(QFile& file) : m_file(file) {}
  bool ok() const { return m_ok; }
  quint16 u16() {
    uchar b[2];
    return read(b, 2) ? qFromBigEndian<quint16>(b) : 0;
  }
  quint32 u32() {
    uchar b[4];
    return read(b, 4) ? qFromBigEndian<quint32>(b) : 0;
  }
  // A short read counts as failure, so callers never use a partly filled value.
  bool read(void* out, qint64 n) {
    if (!m_ok || m_file.read(static_cast<char*>(out), n) != n) m_ok = false;
    return m_ok;
  }
  void skip(qint64 n) {
    // The end is compared with the file size because QFile can seek past the end without reporting
    // an error.
    if (!m_ok || n < 0 || m_file.pos() + n > m_file.size() || !m_file.seek(m_file.pos() + n)) m_ok = false;
  }
  qint64 remaining() const { return m_file.size() - m_file.pos(); }

 private:
  QFile& m_file;
  bool m_ok = true;
};

std::optional<QImage> fail(QString* problem, const QString& why) {
  if (problem) *problem = why;
  return std::nullopt;
}

// PackBits of one row into exactly width bytes, using all of its data; false when it is short, long or overruns.
bool unpackBits(const uchar* data, int length, uchar* out, int width) {
  int i = 0, o = 0;
  while (i < length && o < width) {
    // The control byte is signed. For a width of 5, FE 41 01 42 43 decodes as -2, three times 41,
    // then 1, two literal bytes 42 43. The value -128 is a no-op and consumes nothing more.
    const int n = int(qint8(data[i++]));
    if (n >= 0) {
      const int count = n + 1;
      // Both ends are checked before copying: the packed data that is left and the room in the
      // row.
      if (i + count > length || o + count > width) return false;
      std::copy_n(data + i, count, out + o);
      i += count;
      o += count;
    } else if (n != -128) {
      const int count = 1 - n;
      if (i >= length || o + count > width) return false;
      std::fill_n(out + o, count, data[i++]);
      o += count;
    }
  }
  return o == width && i == length;
}
}  // namespace

std::optional<QImage> readMergedImage(const QString& path, int maxSide, QString* problem) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return fail(problem, file.errorString());
  In in(file);
  char signature[4];
  if (!in.read(signature, 4) || QByteArray(signature, 4) != "8BPS") return fail(problem, QStringLiteral("not a Photoshop file"));
  if (in.u16() != 1) return fail(problem, QStringLiteral("not a version 1 Photoshop file"));
  in.skip(6);
  const int channels = in.u16();
  // The format stores the height before the width.
  const quint32 height = in.u32(), width = in.u32();
  const int depth = in.u16(), colorMode = in.u16();
  // Tested before the values, so that a short file is reported as truncated and not as an
  // unsupported kind.
  if (!in.ok()) return fail(problem, QStringLiteral("truncated header"));
  if (channels < 3 || channels > 56 || depth != 8 || colorMode != 3) return fail(problem, QStringLiteral("not an 8-bit RGB image"));
  if (width == 0 || height == 0) return fail(problem, QStringLiteral("the image has no pixels"));
  if (width > quint32(maxSide) || height > quint32(maxSide)) return fail(problem, QStringLiteral("the image is too large"));
  // A section's length comes from the file; skip fails if it reaches past the end, and the
  // remaining rounds then do nothing.
  for (int section = 0; section < 3; ++section) in.skip(in.u32());  // colour mode data, resources, layers
  const int compression = in.u16();
  if (!in.ok()) return fail(problem, QStringLiteral("truncated sections"));
  // The fourth channel is taken as alpha; further ones are ignored.
  const int used = channels >= 4 ? 4 : 3;
  const int w = int(width), h = int(height);
  // Each channel's rows are read for the channels we use; the rest of the file is never touched.
  std::vector<quint16> lengths;
  if (compression == 1) {
    // The table holds lengths for all channels, including those not decoded, so all must be read
    // to reach the pixel data.
    const qint64 counts = qint64(channels) * h;
    // Compared with what is left in the file before the vector is sized from header values.
    if (in.remaining() < counts * 2) return fail(problem, QStringLiteral("truncated row lengths"));
    lengths.resize(size_t(counts));
    for (auto& n : lengths) n = in.u16();
  } else if (compression == 0) {
    if (in.remaining() < qint64(used) * w * h) return fail(problem, QStringLiteral("truncated image data"));
  } else {
    return fail(problem, QStringLiteral("an unknown compression"));
  }
  QImage image(w, h, QImage::Format_ARGB32);
  if (image.isNull()) return fail(problem, QStringLiteral("not enough memory"));
  // Opaque black, so a three-channel file keeps an alpha of 255.
  image.fill(0xff000000);
  QByteArray packed;
  std::vector<uchar> row(static_cast<size_t>(w));
  // Bit positions of red, green, blue and alpha in an ARGB32 pixel, in the file's channel order.
  static constexpr int shift[4] = {16, 8, 0, 24};
  for (int c = 0; c < used; ++c) {
    for (int y = 0; y < h; ++y) {
      if (compression == 1) {
        // Lengths lie channel after channel: with 100 rows, channel 2 row 5 is entry 205.
        const int n = lengths[size_t(c) * size_t(h) + size_t(y)];
        packed.resize(n);
        if (!in.read(packed.data(), n) || !unpackBits(reinterpret_cast<const uchar*>(packed.constData()), n, row.data(), w)) {
          return fail(problem, QStringLiteral("damaged image data"));
        }
      } else if (!in.read(row.data(), w)) {
        return fail(problem, QStringLiteral("truncated image data"));
      }
      auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
      // Clears this channel's byte and keeps the others; for green the mask is 0xffff00ff.
      const quint32 mask = ~(quint32(0xff) << shift[c]);
      for (int x = 0; x < w; ++x) line[x] = (line[x] & mask) | (quint32(row[size_t(x)]) << shift[c]);
    }
  }
  // The pixels were assembled with straight colour, so premultiplying waits until alpha, the last
  // channel, is in place.
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
}  // namespace ECPSDReader
