/*
 * Encodes images into an animated GIF through giflib, one frame per call. The calls go
 * startWithURL, beginAddingFrames, addFrameWithImage for each frame, then endAddingFrames, while
 * cancel drops the file at any point. The Encoder in m_encoder carries the state between them: the
 * output file, the giflib handle, the canvas size and the frame count. Its handle opens with the
 * first frame, because that frame sets the canvas size. A failed addFrameWithImage leaves the
 * encoder in place, so the caller has to cancel.
 */
#include "GIFMovieExporterWriter.h"

#include "ECAtomicFile.h"
#include "Localized.h"
#include "ValueDescription.h"

#include <QFileInfo>
#include <QHash>
#include <cmath>
#include <gif_lib.h>
#include <vector>

namespace {
constexpr int kMaxColors = 255;  // the 256th entry is the transparent one
inline const QString kErrorDomain = QStringLiteral("MovieExporter");

// One frame's indices and colour map.
struct IndexedFrame {
  // Row by row from the top, without padding, so pixel (x, y) is at y * width + x.
  std::vector<GifByteType> indices;
  std::vector<GifColorType> colors;
  // Stays -1 when no pixel is transparent; otherwise equals colors.size(), the slot just past the
  // last colour.
  int transparentIndex = -1;
};

// Exact colours when the frame has few (flat artwork stays exact), else giflib's median cut.
IndexedFrame indexFrame(const QImage& premultiplied) {
  // ARGB32 undoes a premultiplied format, so the map gets the real colours: red 80 at alpha 204
  // becomes 100.
  const QImage image = premultiplied.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width(), h = image.height();
  IndexedFrame out;
  out.indices.resize(size_t(w) * size_t(h));
  bool anyTransparent = false;
  QHash<quint32, int> exact;
  bool fewColors = true;
  for (int y = 0; y < h && fewColors; ++y) {
    const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      // Alpha 127 counts as transparent and 128 as opaque. The later passes repeat this test and
      // must keep the same threshold, or pixels would get the wrong index.
      if (qAlpha(line[x]) < 128) {
        anyTransparent = true;
        continue;
      }
      const quint32 rgb = line[x] & 0xffffff;
      if (!exact.contains(rgb)) {
        // Tested before the insert, so 255 different colours still stay exact and the 256th sends
        // the frame to the quantizer.
        if (exact.size() == kMaxColors) {
          fewColors = false;
          break;
        }
        // The size before the insert is the new colour's index, which numbers the colours 0, 1, 2
        // and so on without gaps.
        exact.insert(rgb, int(exact.size()));
      }
    }
  }
  if (fewColors) {
    out.colors.resize(size_t(exact.size()));
    // QHash iterates in no fixed order, so each colour goes to the index stored with it.
    for (auto it = exact.cbegin(); it != exact.cend(); ++it) {
      out.colors[size_t(it.value())] = {GifByteType(it.key() >> 16), GifByteType(it.key() >> 8), GifByteType(it.key())};
    }
    // A fully transparent frame has no colours; its transparent index is then 0 and all its pixels
    // get 0.
    const int transparent = int(out.colors.size());
    for (int y = 0; y < h; ++y) {
      const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
      GifByteType* row = out.indices.data() + size_t(y) * size_t(w);
      for (int x = 0; x < w; ++x) row[x] = GifByteType(qAlpha(line[x]) < 128 ? transparent : exact.value(line[x] & 0xffffff));
    }
    if (anyTransparent) out.transparentIndex = transparent;
    return out;
  }
  // Transparent pixels take their left neighbour's colour, so they spend no entries of the map.
  std::vector<GifByteType> r(out.indices.size()), g(r.size()), b(r.size());
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
    quint32 last = 0;
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      const quint32 c = qAlpha(line[x]) < 128 ? last : line[x];
      last = c;
      r[i] = GifByteType(qRed(c));
      g[i] = GifByteType(qGreen(c));
      b[i] = GifByteType(qBlue(c));
    }
  }
  // Goes in as the most colours wanted and comes back as the number giflib made.
  int size = kMaxColors;
  GifColorType map[256];
  // The empty result has no indices, which addFrameWithImage reports as a bad frame.
  if (GifQuantizeBuffer(unsigned(w), unsigned(h), &size, r.data(), g.data(), b.data(), out.indices.data(), map) != GIF_OK) return {};
  out.colors.assign(map, map + std::clamp(size, 1, kMaxColors));
  if (anyTransparent) {
    // The quantizer gave these pixels ordinary colours; they are overwritten afterwards. The index
    // is at most 255, so it still fits a byte.
    out.transparentIndex = int(out.colors.size());
    for (int y = 0; y < h; ++y) {
      const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
      GifByteType* row = out.indices.data() + size_t(y) * size_t(w);
      for (int x = 0; x < w; ++x) {
        if (qAlpha(line[x]) < 128) row[x] = GifByteType(out.transparentIndex);
      }
    }
  }
  return out;
}

// giflib's output callback; UserData is the file pointer given to EGifOpen. Returning 0 for a
// failed write makes the giflib call in progress report an error.
int writeToFile(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* file = static_cast<ECAtomicFile*>(gif->UserData);
  return file->write(reinterpret_cast<const char*>(bytes), length) ? length : 0;
}
}  // namespace

struct GIFMovieExporterWriter::Encoder {
  explicit Encoder(const QString& path) : file(path) {}
  ~Encoder() {
    // Closing still writes through file, which works because members are destroyed after this body
    // has run.
    if (gif) EGifCloseFile(gif, nullptr);
  }
  ECAtomicFile file;
  GifFileType* gif = nullptr;
  QSize size;
  // Frames written so far, and so the index from which the next frame's delay is worked out.
  int frames = 0;
};

const ECClassInfo& GIFMovieExporterWriter::staticClassInfo() {
  using W = GIFMovieExporterWriter;
  static const ECClassInfo* info = ECClassBuilder<W>("GIFMovieExporterWriter", &BaseMovieExporterWriter::staticClassInfo())
                                       .factory([] { return std::make_shared<W>(); })
                                       .field("animationLoopCount", &W::m_animationLoopCount,
                                              {.flags = ECPropertyCopied, .minValue = 0.0, .maxValue = 65535.0, .defaultValue = 1})
                                       .build();
  return *info;
}

GIFMovieExporterWriter::GIFMovieExporterWriter() = default;
GIFMovieExporterWriter::~GIFMovieExporterWriter() {
  cancel();
  teardownSelf();
}

// Takes the difference of two rounded end times instead of rounding each delay, so errors don't
// build up. At 30 fps the frames end at 3.33, 6.67 and 10, rounded to 3, 7 and 10, which gives
// delays of 3, 4 and 3. The negated test also turns a NaN rate into 0.
int GIFMovieExporterWriter::delayOfFrame(int index, double fps) {
  if (!(fps > 0)) return 0;
  return int(std::lround(double(index + 1) * 100.0 / fps) - std::lround(double(index) * 100.0 / fps));
}

ECError GIFMovieExporterWriter::writeError(const QString& reasonKey) const {
  const QString name = QFileInfo(m_exportURL.toLocalFile()).fileName();
  return ECError::make(kErrorDomain, 10, LocalizedFormat("_GIFMovieExporterWriter_CouldNotWrite", name), Localized(reasonKey.toLatin1().constData()));
}

ECOptionalError GIFMovieExporterWriter::startWithURL(const QUrl& url) {
  cancel();
  // Comes before the checks, since writeError takes the file name from m_exportURL, which nothing
  // in this class sets.
  BaseMovieExporterWriter::startWithURL(url);
  const QFileInfo target(url.toLocalFile());
  if (!url.isLocalFile() || target.fileName().isEmpty()) return writeError(QStringLiteral("_GIFMovieExporterWriter_NotAFile"));
  if (target.isDir()) return writeError(QStringLiteral("_GIFMovieExporterWriter_IsAFolder"));
  return std::nullopt;
}

ECOptionalError GIFMovieExporterWriter::beginAddingFrames() {
  cancel();
  m_encoder = std::make_unique<Encoder>(m_exportURL.toLocalFile());
  if (!m_encoder->file.open()) {
    // Without an encoder, later calls report that nothing was started.
    m_encoder.reset();
    return writeError(QStringLiteral("_GIFMovieExporterWriter_CannotCreate"));
  }
  return std::nullopt;
}

// The time is ignored: delays follow from the frame count and m_framesPerSecond, so frames must
// arrive in order and evenly spaced.
ECOptionalError GIFMovieExporterWriter::addFrameWithImage(const QImage& image, double) {
  if (!m_encoder) return writeError(QStringLiteral("_GIFMovieExporterWriter_NotStarted"));
  Encoder& e = *m_encoder;
  // GIF stores widths and heights in 16 bits.
  if (image.isNull() || image.width() > 65535 || image.height() > 65535) return writeError(QStringLiteral("_GIFMovieExporterWriter_BadFrame"));
  if (!e.gif) {
    int error = 0;
    e.gif = EGifOpen(&e.file, writeToFile, &error);
    if (!e.gif) return writeError(QStringLiteral("_GIFMovieExporterWriter_CannotCreate"));
    // Extensions need GIF89a, and the version has to be set before the screen descriptor, which
    // writes the header.
    EGifSetGifVersion(e.gif, true);
    e.size = image.size();
    if (EGifPutScreenDesc(e.gif, e.size.width(), e.size.height(), 8, 0, nullptr) != GIF_OK) return writeError(QStringLiteral("_GIFMovieExporterWriter_WriteFailed"));
    const int loops = std::clamp(m_animationLoopCount, 0, 65535);
    const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block number 1, then the count with its low byte first: 300 is written as 44, 1.
    const GifByteType repeat[] = {1, GifByteType(loops & 0xff), GifByteType(loops >> 8)};
    if (EGifPutExtensionLeader(e.gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK || EGifPutExtensionBlock(e.gif, 11, netscape) != GIF_OK ||
        EGifPutExtensionBlock(e.gif, 3, repeat) != GIF_OK || EGifPutExtensionTrailer(e.gif) != GIF_OK) {
      return writeError(QStringLiteral("_GIFMovieExporterWriter_WriteFailed"));
    }
  }
  if (image.size() != e.size) return writeError(QStringLiteral("_GIFMovieExporterWriter_BadFrame"));
  const IndexedFrame frame = indexFrame(image);
  if (frame.indices.empty()) return writeError(QStringLiteral("_GIFMovieExporterWriter_BadFrame"));
  const int entries = int(frame.colors.size()) + (frame.transparentIndex >= 0 ? 1 : 0);
  // A GIF colour map holds a power of two entries. Five colours and a transparent one make 6, so
  // bits becomes 3 and the map has 8 entries, the unused ones black. At most 256 entries arrive
  // here, so bits stops at 8.
  int bits = 1;
  while ((1 << bits) < entries) ++bits;
  std::vector<GifColorType> colors(size_t(1) << bits, GifColorType{0, 0, 0});
  std::copy(frame.colors.begin(), frame.colors.end(), colors.begin());
  ColorMapObject* map = GifMakeMapObject(1 << bits, colors.data());
  if (!map) return writeError(QStringLiteral("_GIFMovieExporterWriter_WriteFailed"));
  GraphicsControlBlock control;
  control.DisposalMode = DISPOSE_BACKGROUND;  // every frame replaces the whole picture, holes included
  control.UserInputFlag = false;
  control.DelayTime = delayOfFrame(e.frames, m_framesPerSecond);
  control.TransparentColor = frame.transparentIndex >= 0 ? frame.transparentIndex : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  // The control extension applies to the image that follows it, so it has to be written first.
  bool ok = EGifPutExtension(e.gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK &&
            EGifPutImageDesc(e.gif, 0, 0, e.size.width(), e.size.height(), false, map) == GIF_OK;
  // giflib made its own copy for the image, so this one is freed whether or not the writes worked.
  GifFreeMapObject(map);
  for (int y = 0; ok && y < e.size.height(); ++y) {
    ok = EGifPutLine(e.gif, const_cast<GifByteType*>(frame.indices.data() + size_t(y) * size_t(e.size.width())), e.size.width()) == GIF_OK;
  }
  if (!ok) return writeError(QStringLiteral("_GIFMovieExporterWriter_WriteFailed"));
  ++e.frames;
  return std::nullopt;
}

ECOptionalError GIFMovieExporterWriter::endAddingFrames() {
  if (!m_encoder) return writeError(QStringLiteral("_GIFMovieExporterWriter_NotStarted"));
  // Taken out of the member first, so the writer counts as not started whatever the outcome.
  std::unique_ptr<Encoder> e = std::move(m_encoder);
  if (!e->gif) return writeError(QStringLiteral("_GIFMovieExporterWriter_NoFrames"));
  int error = 0;
  // Closing writes the GIF's last byte through the file, so it must come before commit().
  const bool closed = EGifCloseFile(e->gif, &error) == GIF_OK;
  // giflib has freed the handle; left set, it would be closed again by ~Encoder.
  e->gif = nullptr;
  if (!closed || !e->file.commit()) return writeError(QStringLiteral("_GIFMovieExporterWriter_WriteFailed"));
  return std::nullopt;
}

void GIFMovieExporterWriter::cancel() {
  if (!m_encoder) return;
  // Closed while the file is still open, as giflib writes its trailer even now; file.cancel() then
  // drops it all.
  if (m_encoder->gif) EGifCloseFile(m_encoder->gif, nullptr);
  m_encoder->gif = nullptr;
  m_encoder->file.cancel();
  m_encoder.reset();
}

QVariantList GIFMovieExporterWriter::propertyEditDictionaries() {
  return {ECValueDescription::number(*this, QStringLiteral("animationLoopCount"), descriptionOrder,
                                     "_GIFMovieExporterWriter_AnimationLoopCount")
              .round()
              .target(*this)};
}
