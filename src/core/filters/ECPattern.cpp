/*
 * Builds, finds and decodes the tiles that pattern fills repeat. buildPresets draws the built-in
 * ones once per run; lookups by identifier, the default and archive references all go through that
 * one list and so hand out the same objects. Imported tiles, from a file or from bytes, meet in
 * readPattern, which checks the size before decoding. A tile stays as constructed; only the PNG
 * bytes are filled in later, under a mutex.
 */
#include "ECPattern.h"

#include "ECError.h"
#include "ECLogging.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <mutex>

const ECClassInfo& ECPattern::staticClassInfo() {
  // The factory makes a pattern with a null tile, which is why thumbnail() and imageData() test
  // for one.
  static const ECClassInfo* info = ECClassBuilder<ECPattern>("ECPattern", &ECObject::staticClassInfo())
                                       .factory([] { return std::make_shared<ECPattern>(); })
                                       .computed<QString>("identifier", [](const ECPattern& p) { return p.m_identifier; })
                                       // The name shared references are written by (clipboard, preset files).
                                       .computed<QString>("uniqueIdentifier", [](const ECPattern& p) { return p.m_identifier; })
                                       .build();
  return *info;
}

ECPattern::ECPattern(QString identifier, QImage tile, bool builtIn)
    : m_identifier(std::move(identifier)), m_tile(tile.convertToFormat(QImage::Format_ARGB32_Premultiplied)), m_builtIn(builtIn) {}

namespace {
// Tiles are 2 pixels per point; sizes below are in points.
QImage makeTile(int side, const std::function<void(QPainter&, double)>& draw) {
  // side is in points: 16 gives a 32 × 32 pixel image, and scaling the painter by 2 lets draw work
  // in points. A new QImage has undefined pixels, hence the fill.
  QImage image(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(2, 2);
  draw(p, side);
  p.end();
  return image;
}

// The first entry is also what defaultPattern() returns, so moving checkerboard changes the
// default. A drawing that touches one tile edge has to continue at the opposite one, or the repeat
// shows seams.
QList<ECPatternRef> buildPresets() {
  const QColor ink(0x33, 0x33, 0x33);
  const QColor paper(0xf4, 0xf1, 0xea);
  QList<ECPatternRef> out;
  auto add = [&](const char* id, int side, const std::function<void(QPainter&, double)>& draw) {
    out.append(std::make_shared<ECPattern>(QString::fromLatin1(id), makeTile(side, draw), true));
  };
  add("checkerboard", 20, [&](QPainter& p, double s) {
    p.fillRect(QRectF(0, 0, s, s), paper);
    p.fillRect(QRectF(0, 0, s / 2, s / 2), ink);
    p.fillRect(QRectF(s / 2, s / 2, s / 2, s / 2), ink);
  });
  add("stripes", 16, [&](QPainter& p, double s) {
    p.fillRect(QRectF(0, 0, s, s), paper);
    p.fillRect(QRectF(0, 0, s, s / 2), ink);
  });
  add("diagonal", 16, [&](QPainter& p, double s) {
    p.fillRect(QRectF(0, 0, s, s), paper);
    p.setPen(QPen(ink, s / 4));
    // Only k = 0 crosses the tile. With s = 16 the others run from (-16, 16) to (0, 0) and from
    // (16, 16) to (32, 0), touching two corners, where half their width paints what spills over
    // from the neighbouring tiles' stripes.
    for (int k = -1; k <= 1; ++k) p.drawLine(QPointF(k * s, s), QPointF(k * s + s, 0));
  });
  add("dots", 16, [&](QPainter& p, double s) {
    p.fillRect(QRectF(0, 0, s, s), paper);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(s / 2, s / 2), s / 5, s / 5);
  });
  add("grid", 16, [&](QPainter& p, double s) {
    p.fillRect(QRectF(0, 0, s, s), paper);
    p.fillRect(QRectF(0, 0, s, 1.5), ink);
    p.fillRect(QRectF(0, 0, 1.5, s), ink);
  });
  add("bricks", 24, [&](QPainter& p, double s) {
    p.fillRect(QRectF(0, 0, s, s), QColor(0xb5, 0x4a, 0x32));
    p.setPen(QPen(paper, 1.5));
    p.drawLine(QPointF(0, 0.75), QPointF(s, 0.75));
    p.drawLine(QPointF(0, s / 2 + 0.75), QPointF(s, s / 2 + 0.75));
    p.drawLine(QPointF(s / 2, 0), QPointF(s / 2, s / 2));
    p.drawLine(QPointF(0.75, s / 2), QPointF(0.75, s));
  });
  add("waves", 24, [&](QPainter& p, double s) {
    p.fillRect(QRectF(0, 0, s, s), paper);
    QPainterPath wave(QPointF(0, s / 2));
    // With s = 24 the curve leaves (0, 12) towards (6, 4) and reaches (24, 12) from (18, 20):
    // equal height and equal direction (6, -8) at both ends, so it runs smoothly into the next
    // tile.
    wave.cubicTo(s / 4, s / 4 - 2, s / 4, s / 4 - 2, s / 2, s / 2);
    wave.cubicTo(3 * s / 4, 3 * s / 4 + 2, 3 * s / 4, 3 * s / 4 + 2, s, s / 2);
    p.setPen(QPen(ink, 2.5));
    p.drawPath(wave);
  });
  add("zigzag", 16, [&](QPainter& p, double s) {
    p.fillRect(QRectF(0, 0, s, s), paper);
    QPainterPath z(QPointF(0, s * 0.65));
    z.lineTo(s / 2, s * 0.35);
    z.lineTo(s, s * 0.65);
    p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(z);
  });
  add("crosses", 16, [&](QPainter& p, double s) {
    p.fillRect(QRectF(0, 0, s, s), paper);
    p.setPen(QPen(ink, 1.5));
    p.drawLine(QPointF(s / 2 - 3, s / 2), QPointF(s / 2 + 3, s / 2));
    p.drawLine(QPointF(s / 2, s / 2 - 3), QPointF(s / 2, s / 2 + 3));
  });
  add("hexagons", 24, [&](QPainter& p, double s) {
    p.fillRect(QRectF(0, 0, s, s), paper);
    QPolygonF hex;
    // The corners lie 0.4 · 24 = 9.6 points from the centre, so the hexagon stays inside its tile
    // and the repeat shows separate ones.
    for (int i = 0; i < 6; ++i) hex << QPointF(s / 2 + s * 0.4 * std::cos(M_PI / 3 * i), s / 2 + s * 0.4 * std::sin(M_PI / 3 * i));
    p.setPen(QPen(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(hex);
  });
  return out;
}
}  // namespace

QList<ECPatternRef> ECPattern::allPatternPresets() {
  static std::once_flag once;
  static QList<ECPatternRef> presets;
  // Threads may ask at the same time: one builds, the others wait until the list is complete.
  std::call_once(once, [] { presets = buildPresets(); });
  return presets;
}

ECPatternRef ECPattern::presetWithIdentifier(const QString& identifier) {
  for (const auto& p : allPatternPresets()) {
    if (p->identifier() == identifier) return p;
  }
  return nullptr;
}

ECPatternRef ECPattern::defaultPattern() { return allPatternPresets().value(0); }

ECObjectRef ECPattern::resolveSharedReference(const ECClassInfo& cls, const QString& identifier) {
  if (!cls.isSubclassOf(staticClassInfo()) && !staticClassInfo().isSubclassOf(cls)) return nullptr;
  if (auto preset = presetWithIdentifier(identifier)) return preset;
  // A reference typed as a base class may mean some other kind of object, so an unknown identifier
  // gives null there; the default replaces only references typed as patterns.
  if (!cls.isSubclassOf(staticClassInfo())) return nullptr;
  // An imported pattern written before tiles were stored with it: its tile is gone.
  ECLogging::logFromClassName(QStringLiteral("ECPattern"), ECLogging::Error,
                              QStringLiteral("no tile for pattern \"%1\"; the default pattern is used").arg(identifier.left(120)));
  return defaultPattern();
}

static ECPatternRef readPattern(QImageReader& reader, const QString& identifier) {
  // Asked before read(), so an oversized image is refused before its pixels are decoded. The limit
  // is inclusive: a side of exactly maxImageSide passes.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > ECLimits::maxImageSide || size.height() > ECLimits::maxImageSide) {
    ECLogging::logFromClassName(QStringLiteral("ECPattern"), ECLogging::Error, QStringLiteral("pattern image refused: size unknown or over the limits"));
    return nullptr;
  }
  const QImage image = reader.read();
  if (image.isNull()) {
    ECLogging::logFromClassName(QStringLiteral("ECPattern"), ECLogging::Error, QStringLiteral("pattern image unreadable: %1").arg(reader.errorString()));
    return nullptr;
  }
  // Imported tiles are taken as 2 pixels per point like the built-ins.
  return std::make_shared<ECPattern>(identifier, image);
}

ECPatternRef ECPattern::initWithPatternImageURL(const QUrl& url) {
  // The identifier keeps only the file name, so equally named files from different folders get
  // equal identifiers; the prefix keeps them apart from the presets.
  if (!url.isLocalFile()) return nullptr;
  QImageReader reader(url.toLocalFile());
  return readPattern(reader, QStringLiteral("image-") + url.fileName());
}

ECPatternRef ECPattern::patternWithImageData(const QByteArray& data, const QString& identifier) {
  // This bounds the encoded bytes; readPattern bounds the decoded size.
  if (data.size() > ECLimits::maxBlobBytes) return nullptr;
  // Declared before the reader, which reads through the buffer without owning it, so the buffer is
  // destroyed last.
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  auto pattern = readPattern(reader, identifier);
  if (pattern && reader.format() == "png") pattern->m_imageData = data;
  return pattern;
}

QImage ECPattern::thumbnail() const {
  QImage out(64, 64, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  if (m_tile.isNull()) return out;
  QPainter p(&out);
  QBrush brush(m_tile);
  // Half size shows one pixel per point: a 16 point tile repeats 4 times across the 64 pixels.
  brush.setTransform(QTransform::fromScale(0.5, 0.5));
  p.fillRect(out.rect(), brush);
  return out;
}

QByteArray ECPattern::imageData() const {
  if (m_builtIn || m_tile.isNull()) return {};
  // The tile never changes, so every archive holding the pattern shares one encoding.
  const std::lock_guard lock(m_imageDataMutex);
  if (m_imageData.isEmpty()) {
    QBuffer buffer(&m_imageData);
    buffer.open(QIODevice::WriteOnly);
    if (!m_tile.save(&buffer, "PNG")) {
      // A failed save may leave partial bytes; clearing them makes the next call encode again
      // instead of returning them.
      m_imageData.clear();
      ECLogging::logFromObject(this, ECLogging::Error, QStringLiteral("pattern tile could not be encoded"));
    }
  }
  return m_imageData;
}
