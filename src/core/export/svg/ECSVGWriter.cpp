// SVG of our own from the object tree: one group per top-level object holding what its planes draw —
// paths with their fills (colours, linear and radial gradients, patterns), strokes and clip paths; text
// as outlines; effects (shadows, blurs, materials) as embedded PNG images. The viewBox is the page in
// points. Everything the user typed is escaped, and characters XML cannot hold are dropped.

#include "ECSVGWriterInternal.h"

#include "ECBaseObject.h"
#include "ECBaseFilter.h"
#include "ECCompositor.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECRenderPlanner.h"
#include "ECSVGWriterRecording.h"
#include "ECVectorWriterSupport.h"

#include <QBuffer>
#include <QHash>
#include <QPainter>
#include <cmath>

using namespace ECVectorWriterSupport;

namespace {
const QString svgFormat() { return QStringLiteral("SVG"); }

// 1,048,576 bytes. SVGOutput passes its buffer to the device once it reaches this size; a single
// large piece, such as an embedded image, can still take the buffer well past it.
constexpr qsizetype flushThreshold = 1 << 20;
}  // namespace

QString ECSVGWriterEscaped(const QString& text, bool attribute) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const char16_t u = c.unicode();
    // Valid pairs are copied whole here, and ++i skips the second half. This has to come before
    // the filter below, whose isSurrogate() test would otherwise drop both halves of characters
    // beyond U+FFFF.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += c;
      out += text.at(++i);
      continue;
    }
    // XML 1.0 allows tab, line feed, carriage return and U+0020 upwards, without lone surrogates,
    // U+FFFE and U+FFFF; anything else would make the file unreadable, so it is left out.
    if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) continue;
    switch (u) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      // Escaped in text as well, because the sequence "]]>" is not allowed in XML character data.
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += attribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
      case '\'': out += attribute ? QLatin1String("&apos;") : QLatin1String("'"); break;
      // An XML parser turns literal tabs and line feeds inside an attribute into spaces, so there
      // they are written as character references; in element text they can stay as they are.
      case 0x9: out += attribute ? QLatin1String("&#9;") : QLatin1String("\t"); break;
      case 0xA: out += attribute ? QLatin1String("&#10;") : QLatin1String("\n"); break;
      // Escaped in both cases, since a parser converts a literal carriage return into a line feed.
      case 0xD: out += QLatin1String("&#13;"); break;
      default: out += c;
    }
  }
  return out;
}

// Rounds to thousandths, prints three decimals and then trims: 12.5 becomes "12.500" and then
// "12.5", while 3 becomes "3.000", "3." and finally "3".
QByteArray ECSVGWriterNumber(double v) {
  if (!std::isfinite(v)) return QByteArrayLiteral("0");
  double r = std::round(v * 1000) / 1000;
  // A small negative such as -0.0004 rounds to -0 and would otherwise print with its sign.
  if (r == 0) return QByteArrayLiteral("0");  // also turns -0 into 0
  QByteArray s = QByteArray::number(r, 'f', 3);
  while (s.endsWith('0')) s.chop(1);
  // Trimming the zeros of a whole number leaves the point behind, so it goes last.
  if (s.endsWith('.')) s.chop(1);
  return s;
}

// Walks the elements in order; a move to 0,0 followed by a line to 10,0 gives "M0 0L10 0". No
// separator is needed after a number, because the next command letter ends it.
QByteArray ECSVGWriterPathData(const QPainterPath& path) {
  QByteArray d;
  d.reserve(path.elementCount() * 16);
  auto point = [&](double x, double y) {
    d += ECSVGWriterNumber(x);
    d += ' ';
    d += ECSVGWriterNumber(y);
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        if (!d.isEmpty()) d += ' ';
        d += 'M';
        point(e.x, e.y);
        break;
      case QPainterPath::LineToElement:
        d += 'L';
        point(e.x, e.y);
        break;
      case QPainterPath::CurveToElement: {
        // Qt stores a cubic as three elements: the first control point here, then two data
        // elements with the second control point and the end point. On a truncated curve, what was
        // built so far is returned.
        if (i + 2 >= path.elementCount()) return d;  // a curve without its two data points is malformed
        const QPainterPath::Element c2 = path.elementAt(i + 1);
        const QPainterPath::Element end = path.elementAt(i + 2);
        d += 'C';
        point(e.x, e.y);
        d += ' ';
        point(c2.x, c2.y);
        d += ' ';
        point(end.x, end.y);
        // Skips the two data elements just used; the loop's own ++i then moves on to the next
        // command.
        i += 2;
        break;
      }
      case QPainterPath::CurveToDataElement:
        break;
    }
  }
  return d;
}

namespace {
// Clamping keeps each channel at two hex digits, so "#", six digits and the terminator fill the
// eight bytes exactly. Alpha is left out, and callers write it as a separate opacity attribute.
QByteArray colorHex(const QColor& color) {
  const QColor c = color.toRgb();
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", std::clamp(c.red(), 0, 255), std::clamp(c.green(), 0, 255), std::clamp(c.blue(), 0, 255));
  return QByteArray(buf);
}

// Qt's m11, m12, m21, m22, dx, dy are in the order SVG expects, so a shift by 10,20 gives
// "matrix(1 0 0 1 10 20)". The projective terms are not written, so t has to be affine.
QByteArray matrix(const QTransform& t) {
  return "matrix(" + ECSVGWriterNumber(t.m11()) + ' ' + ECSVGWriterNumber(t.m12()) + ' ' + ECSVGWriterNumber(t.m21()) + ' ' +
         ECSVGWriterNumber(t.m22()) + ' ' + ECSVGWriterNumber(t.dx()) + ' ' + ECSVGWriterNumber(t.dy()) + ')';
}

// Returns null for SourceOver and for modes not listed; callers then write no style, which leaves
// SVG's normal blending.
const char* blendModeName(QPainter::CompositionMode mode) {
  switch (mode) {
    case QPainter::CompositionMode_Multiply: return "multiply";
    case QPainter::CompositionMode_Screen: return "screen";
    case QPainter::CompositionMode_Overlay: return "overlay";
    case QPainter::CompositionMode_Darken: return "darken";
    case QPainter::CompositionMode_Lighten: return "lighten";
    case QPainter::CompositionMode_ColorDodge: return "color-dodge";
    case QPainter::CompositionMode_ColorBurn: return "color-burn";
    case QPainter::CompositionMode_HardLight: return "hard-light";
    case QPainter::CompositionMode_SoftLight: return "soft-light";
    case QPainter::CompositionMode_Difference: return "difference";
    case QPainter::CompositionMode_Exclusion: return "exclusion";
    default: return nullptr;
  }
}

// Encodes in memory, so the PNG and its base64 text, a third longer, exist at the same time. An
// empty result means that encoding failed, and callers must test for it.
QByteArray pngDataURI(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return "data:image/png;base64," + png.toBase64();
}

// Streams the document to the file in pieces and makes the definitions (gradients, patterns, clip paths)
// each element needs just before it.
class SVGOutput {
 public:
  // Keeps a reference, so device must outlive this object. Nothing is flushed on destruction: the
  // owner has to call flush() at the end or the buffered tail is lost.
  explicit SVGOutput(QIODevice& device) : m_device(device) {}

  bool ok() const { return m_ok; }
  // Only appends until the threshold is reached, so a device error may show up in ok() much later
  // than the write that caused it.
  void write(const QByteArray& bytes) {
    m_buffer += bytes;
    if (m_buffer.size() >= flushThreshold) flush();
  }
  // UTF-8 matches the encoding named in the XML declaration.
  void write(const QString& text) { write(text.toUtf8()); }
  bool flush() {
    // A short write counts as failure. After the first failure nothing more is sent to the device,
    // but the buffer is still emptied below, so it does not keep growing.
    if (!m_buffer.isEmpty() && m_ok) m_ok = m_device.write(m_buffer) == m_buffer.size();
    m_buffer.clear();
    return m_ok;
  }
  // One counter serves all prefixes, so ids read like clip1, gradient2, clip3 and stay unique
  // within the document.
  QByteArray newId(const char* prefix) { return QByteArray(prefix) + QByteArray::number(++m_lastId); }

  // The value of fill or stroke for brush (adding its definition when it needs one), with opacity.
  QByteArray paint(const QBrush& brush, const char* which, double opacity) {
    QByteArray attrs;
    const QByteArray name(which);
    // An explicit "none" is needed for fills, because SVG paints a shape without a fill attribute
    // black.
    if (brush.style() == Qt::NoBrush) return ' ' + name + "=\"none\"";
    if (const QGradient* g = brush.gradient()) {
      // gradient() writes its definition to the output at once. The caller is still assembling its
      // element in a local string, so the definition ends up in front of the element that refers
      // to it.
      const QByteArray id = gradient(*g, brush.transform());
      if (id.isEmpty()) return ' ' + name + "=\"none\"";
      attrs = ' ' + name + "=\"url(#" + id + ")\"";
      // Only the drawing's opacity goes here; the alpha of the gradient's colours is already in
      // the stops.
      if (opacity < 1) attrs += ' ' + name + "-opacity=\"" + ECSVGWriterNumber(opacity) + '"';
      return attrs;
    }
    if (brush.style() == Qt::TexturePattern) {
      const QByteArray id = pattern(brush);
      if (id.isEmpty()) return ' ' + name + "=\"none\"";
      attrs = ' ' + name + "=\"url(#" + id + ")\"";
      if (opacity < 1) attrs += ' ' + name + "-opacity=\"" + ECSVGWriterNumber(opacity) + '"';
      return attrs;
    }
    const QColor c = brush.color();
    attrs = ' ' + name + "=\"" + colorHex(c) + '"';
    // Colour alpha and drawing opacity multiply into one attribute: alpha 0.5 drawn at opacity 0.5
    // gives 0.25.
    const double a = c.alphaF() * opacity;
    if (a < 1) attrs += ' ' + name + "-opacity=\"" + ECSVGWriterNumber(a) + '"';
    return attrs;
  }

  // Writes the definition immediately and returns its id, so it must be called before the text
  // that refers to it is written. The coordinates are those of the user space where the clip is
  // applied.
  QByteArray clipPath(const QPainterPath& clip) {
    const QByteArray id = newId("clip");
    write("<clipPath id=\"" + id + "\" clipPathUnits=\"userSpaceOnUse\"><path d=\"" + ECSVGWriterPathData(clip) + '"' +
          (clip.fillRule() == Qt::OddEvenFill ? QByteArray(" clip-rule=\"evenodd\"") : QByteArray()) + "/></clipPath>\n");
    return id;
  }

  // One filled and stroked path. transform maps path (and the brushes) into canvas points; clip is in
  // canvas points.
  void path(const QPainterPath& p, const QBrush& brush, const QPen& pen, const QTransform& transform, const QPainterPath* clip,
            double opacity, QPainter::CompositionMode mode) {
    // Empty paths, and paths with neither a visible fill nor a stroke, leave before any definition
    // is written, so no unused clip path or gradient lands in the file.
    if (p.isEmpty()) return;
    const bool fills = brush.style() != Qt::NoBrush;
    const bool strokes = pen.style() != Qt::NoPen && pen.brush().style() != Qt::NoBrush;
    if (!fills && !strokes) return;
    // The clip definition goes out first, while the element itself stays in a local string until
    // its paint definitions have been written too.
    const QByteArray clipId = clip ? clipPath(*clip) : QByteArray();
    QByteArray element = "<path d=\"" + ECSVGWriterPathData(p) + '"';
    if (!transform.isIdentity()) element += " transform=\"" + matrix(transform) + '"';
    element += paint(fills ? brush : QBrush(Qt::NoBrush), "fill", opacity);
    // SVG fills by the nonzero rule unless told otherwise, so only Qt's odd-even rule has to be
    // named.
    if (fills && p.fillRule() == Qt::OddEvenFill) element += " fill-rule=\"evenodd\"";
    if (strokes) element += stroke(pen, opacity);
    if (const char* blend = blendModeName(mode)) element += " style=\"mix-blend-mode:" + QByteArray(blend) + '"';
    element += "/>\n";
    // The clip sits on a surrounding group and not on the path: on the path, its transform would
    // move the clip as well, although the clip is already in canvas points.
    if (!clipId.isEmpty()) {
      write("<g clip-path=\"url(#" + clipId + ")\">" + element + "</g>\n");
    } else {
      write(element);
    }
  }

  void image(const QImage& img, const QRectF& rect, const QTransform& transform, const QPainterPath* clip, double opacity,
             QPainter::CompositionMode mode) {
    // Nothing to draw is not an error. A PNG that cannot be encoded is: it clears m_ok, and the
    // export then ends with a write failure.
    if (img.isNull() || rect.isEmpty()) return;
    // Encoded before the clip path is written, so a failure leaves no stray definition behind.
    const QByteArray data = pngDataURI(img);
    if (data.isEmpty()) {
      m_ok = false;
      return;
    }
    const QByteArray clipId = clip ? clipPath(*clip) : QByteArray();
    // Without preserveAspectRatio "none" a viewer would fit the image inside the rectangle by its
    // own proportions; here it is stretched to fill rect exactly, as QPainter does.
    QByteArray element = "<image x=\"" + ECSVGWriterNumber(rect.x()) + "\" y=\"" + ECSVGWriterNumber(rect.y()) + "\" width=\"" +
                         ECSVGWriterNumber(rect.width()) + "\" height=\"" + ECSVGWriterNumber(rect.height()) +
                         "\" preserveAspectRatio=\"none\"";
    if (!transform.isIdentity()) element += " transform=\"" + matrix(transform) + '"';
    if (opacity < 1) element += " opacity=\"" + ECSVGWriterNumber(opacity) + '"';
    if (const char* blend = blendModeName(mode)) element += " style=\"mix-blend-mode:" + QByteArray(blend) + '"';
    // The xlink prefix relies on the namespace declared on the root element by ECWriteSVGToDevice.
    element += " xlink:href=\"" + data + "\"/>\n";
    if (!clipId.isEmpty()) {
      write("<g clip-path=\"url(#" + clipId + ")\">" + element + "</g>\n");
    } else {
      write(element);
    }
  }

 private:
  // Turns the pen into attributes for the element being built; a gradient or pattern pen writes
  // its definition first, through paint().
  QByteArray stroke(const QPen& pen, double opacity) {
    QByteArray a = paint(pen.brush(), "stroke", opacity);
    // Qt draws a pen of width 0 as a one-pixel line at any scale, so it becomes width 1 with a
    // non-scaling stroke.
    const bool cosmetic = pen.isCosmetic() || pen.widthF() <= 0;
    const double width = pen.widthF() > 0 ? pen.widthF() : 1;
    a += " stroke-width=\"" + ECSVGWriterNumber(width) + '"';
    if (cosmetic) a += " vector-effect=\"non-scaling-stroke\"";
    switch (pen.capStyle()) {
      case Qt::RoundCap: a += " stroke-linecap=\"round\""; break;
      case Qt::SquareCap: a += " stroke-linecap=\"square\""; break;
      default: break;  // butt is SVG's default
    }
    switch (pen.joinStyle()) {
      case Qt::RoundJoin: a += " stroke-linejoin=\"round\""; break;
      case Qt::BevelJoin: a += " stroke-linejoin=\"bevel\""; break;
      default:
        // Qt's limit counts from the joint in pen widths; SVG's is the miter length over the width.
        a += " stroke-miterlimit=\"" + ECSVGWriterNumber(std::max(1.0, 2 * pen.miterLimit())) + '"';
    }
    // Qt gives dash lengths in pen widths and SVG in user units, hence the multiplication: pattern
    // 4, 2 on a pen 3 wide is written as "12 6". The dash offset is converted in the same way.
    if (pen.style() != Qt::SolidLine && pen.style() != Qt::NoPen) {
      const QList<qreal> dashes = pen.dashPattern();
      const double unit = cosmetic ? 1 : width;
      QByteArray list;
      for (qreal v : dashes) {
        if (!list.isEmpty()) list += ' ';
        list += ECSVGWriterNumber(std::max(0.0, double(v)) * unit);
      }
      if (!list.isEmpty()) a += " stroke-dasharray=\"" + list + '"';
      if (pen.dashOffset() != 0) a += " stroke-dashoffset=\"" + ECSVGWriterNumber(pen.dashOffset() * unit) + '"';
    }
    return a;
  }

  QByteArray gradient(const QGradient& g, const QTransform& brushTransform) {
    // An empty id tells paint() to write "none" instead of a reference to a definition that does
    // not exist.
    if (g.stops().isEmpty()) return {};
    // Null stands for pad, which is SVG's default and needs no attribute.
    const char* spread = g.spread() == QGradient::ReflectSpread ? "reflect" : g.spread() == QGradient::RepeatSpread ? "repeat" : nullptr;
    const bool boxUnits = g.coordinateMode() == QGradient::ObjectBoundingMode || g.coordinateMode() == QGradient::ObjectMode;
    QByteArray head;
    // Taken before the type is known, so an unsupported gradient uses up a number; gaps in the
    // numbering do no harm.
    QByteArray id = newId("gradient");
    if (g.type() == QGradient::LinearGradient) {
      const auto& l = static_cast<const QLinearGradient&>(g);
      head = "<linearGradient id=\"" + id + "\" x1=\"" + ECSVGWriterNumber(l.start().x()) + "\" y1=\"" + ECSVGWriterNumber(l.start().y()) +
             "\" x2=\"" + ECSVGWriterNumber(l.finalStop().x()) + "\" y2=\"" + ECSVGWriterNumber(l.finalStop().y()) + '"';
    } else if (g.type() == QGradient::RadialGradient) {
      const auto& r = static_cast<const QRadialGradient&>(g);
      head = "<radialGradient id=\"" + id + "\" cx=\"" + ECSVGWriterNumber(r.center().x()) + "\" cy=\"" + ECSVGWriterNumber(r.center().y()) +
             "\" r=\"" + ECSVGWriterNumber(r.radius()) + '"';
      // SVG places a missing focal point at the centre, so it is written only when it differs.
      if (r.focalPoint() != r.center()) {
        head += " fx=\"" + ECSVGWriterNumber(r.focalPoint().x()) + "\" fy=\"" + ECSVGWriterNumber(r.focalPoint().y()) + '"';
      }
    } else {
      return {};  // angular gradients arrive here as images (see vectorPlanes)
    }
    head += boxUnits ? " gradientUnits=\"objectBoundingBox\"" : " gradientUnits=\"userSpaceOnUse\"";
    if (spread) head += " spreadMethod=\"" + QByteArray(spread) + '"';
    if (!brushTransform.isIdentity()) head += " gradientTransform=\"" + matrix(brushTransform) + '"';
    head += '>';
    for (const auto& [position, color] : g.stops()) {
      head += "<stop offset=\"" + ECSVGWriterNumber(std::clamp(double(position), 0.0, 1.0)) + "\" stop-color=\"" + colorHex(color) + '"';
      // Alpha goes into its own attribute because colorHex() drops it.
      if (color.alphaF() < 1) head += " stop-opacity=\"" + ECSVGWriterNumber(color.alphaF()) + '"';
      head += "/>";
    }
    head += g.type() == QGradient::LinearGradient ? "</linearGradient>\n" : "</radialGradient>\n";
    write(head);
    return id;
  }

  // Works in two steps: the tile image is defined once, then each call adds a pattern with the
  // brush's own transform that refers to it. An empty id, for a null or unencodable tile, makes
  // paint() write "none".
  QByteArray pattern(const QBrush& brush) {
    const QImage tile = brush.textureImage();
    if (tile.isNull()) return {};
    // Each tile image is written once however many fills use it.
    QByteArray imageId = m_tiles.value(tile.cacheKey());
    if (imageId.isEmpty()) {
      const QByteArray data = pngDataURI(tile);
      if (data.isEmpty()) return {};
      imageId = newId("tile");
      // Wrapped in defs so that the image is not painted by itself and shows only through the
      // patterns that use it.
      write("<defs><image id=\"" + imageId + "\" width=\"" + QByteArray::number(tile.width()) + "\" height=\"" +
            QByteArray::number(tile.height()) + "\" preserveAspectRatio=\"none\" xlink:href=\"" + data + "\"/></defs>\n");
      m_tiles.insert(tile.cacheKey(), imageId);
    }
    // One tile pixel is one unit of pattern space, so a 16 by 16 tile repeats every 16 units
    // before patternTransform is applied.
    const QByteArray id = newId("pattern");
    QByteArray p = "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" width=\"" + QByteArray::number(tile.width()) +
                   "\" height=\"" + QByteArray::number(tile.height()) + '"';
    if (!brush.transform().isIdentity()) p += " patternTransform=\"" + matrix(brush.transform()) + '"';
    p += "><use xlink:href=\"#" + imageId + "\"/></pattern>\n";
    write(p);
    return id;
  }

  QIODevice& m_device;
  QByteArray m_buffer;
  // Cleared by a short device write or a failed PNG encoding in image(), and never set again, so a
  // later check still sees an early failure.
  bool m_ok = true;
  int m_lastId = 0;
  // Image cache key to the id of the tile already written in this document.
  QHash<qint64, QByteArray> m_tiles;
};

// Writes what one plane draws.
void writePlane(SVGOutput& out, const ECPlane& plane, const QRectF& canvas, double rasterScale) {
  switch (plane.kind) {
    case ECPlane::Path:
      // The path is taken as being in canvas points already, so no transform is passed.
      out.path(plane.path, plane.brush, plane.pen, QTransform(), plane.hasClip ? &plane.clip : nullptr, plane.opacity,
               plane.compositionMode);
      break;
    case ECPlane::Image:
      out.image(plane.image, plane.imageRect, QTransform(), nullptr, plane.opacity, plane.compositionMode);
      break;
    case ECPlane::Content: {
      // The object's own content, recorded as paths and images; what cannot be recorded is drawn as pixels.
      ECSVGRecordingDevice device(QSize(std::max(1, int(std::ceil(canvas.width()))), std::max(1, int(std::ceil(canvas.height())))));
      {
        // The inner scope ends the painter before the recording is read.
        QPainter painter(&device);
        plane.draw(painter);
      }
      // The flag describes the whole recording: if one operation could not be captured, all
      // drawings are discarded and the plane is rendered as a single image, so vectors and pixels
      // are never mixed within a plane.
      if (device.isFaithful()) {
        for (const ECSVGDrawing& d : device.drawings()) {
          const QPainterPath* clip = d.hasClip ? &d.clip : nullptr;
          if (d.kind == ECSVGDrawing::Path) {
            out.path(d.path, d.brush, d.pen, d.transform, clip, d.opacity, QPainter::CompositionMode_SourceOver);
          } else {
            out.image(d.image, d.imageRect, d.transform, clip, d.opacity, QPainter::CompositionMode_SourceOver);
          }
        }
      } else {
        ECPlaneList single;
        single.append(plane);
        // Only the part inside the canvas is rendered, which keeps the embedded image no larger
        // than what the page can show.
        const QRectF area = plane.bounds().intersected(canvas);
        const double scale = ECRaster::fittedScale(area, rasterScale);
        const QImage image = single.rasterize(area, scale);
        // A null image, as for a plane with no area to render, is skipped without an error.
        if (!image.isNull()) {
          // The rectangle is computed from the image actually produced, its scale and the area, so
          // the pixels go back to their place in canvas points.
          out.image(image, ECRaster::imageRect(area, image, scale), QTransform(), nullptr, 1,
                    QPainter::CompositionMode_SourceOver);
        }
      }
      break;
    }
  }
}

// The user's name wins over the display name; if both are empty, writeObject leaves the title out.
QString objectTitle(const ECBaseObject& object) {
  const QString name = object.userName();
  return name.isEmpty() ? object.displayName() : name;
}

// Writes objects as the tree they are: one group per object, and group objects as groups of their
// members where that draws the same as the planner's planes.
class TreeWriter {
 public:
  // Keeps a reference to out but its own copy of the settings. Use one instance per document,
  // since the object numbers start over with each.
  TreeWriter(SVGOutput& out, const ECRenderSettings& settings) : m_out(out), m_settings(settings) {}

  /// precomputed: the object's planes when already made (for vector output), else none.
  void writeObject(const ECRef<ECBaseObject>& object, const ECPlaneList* precomputed) {
    // Numbers are given on entry, so a group comes before its members: a group numbered 1 with two
    // plain members gives object-1, object-2 and object-3.
    m_out.write("<g id=\"object-" + QByteArray::number(++m_lastId) + "\">");
    if (const QString title = objectTitle(*object); !title.isEmpty()) {
      m_out.write(QStringLiteral("<title>") + ECSVGWriterEscaped(title, false) + QStringLiteral("</title>"));
    }
    m_out.write(QByteArray("\n"));
    // The planes are needed only when the object cannot be written as its members. writeMembers()
    // returns false before writing anything, so falling back here leaves no half-written content.
    if (!writeMembers(object)) {
      const ECPlaneList planes = objectPlanesForVectorOutput(object, m_settings, precomputed);
      for (const ECPlane& p : planes.planes()) writePlane(m_out, p, m_settings.areaOfInterest, m_settings.deviceScale);
    }
    m_out.write(QByteArray("</g>\n"));
  }

 private:
  // A group without styles or a distorter of its own is its members; those that subtract, intersect or
  // exclude become clip paths of the members below them, so they stay vectors.
  bool writeMembers(const ECRef<ECBaseObject>& object) {
    const auto group = groupLayersForVectorOutput(object, m_settings);
    if (!group) return false;
    QList<QByteArray> cuts;
    // Keeps cuts parallel to the layers, with an empty entry for a layer that cuts nothing. The
    // definitions are written once up front, because several members below may refer to the same
    // cut.
    for (const GroupLayer& l : group->layers) cuts.append(l.cutBelow ? m_out.clipPath(*l.cutBelow) : QByteArray());
    // The group fades as one, as the canvas shows it.
    if (group->opacity < 1) m_out.write("<g opacity=\"" + ECSVGWriterNumber(group->opacity) + "\">\n");
    for (int j = 0; j < group->layers.size(); ++j) {
      const GroupLayer& l = group->layers[j];
      // The layer is not written itself, but its entry in cuts still applies to the members below
      // it.
      if (!l.draws) continue;
      int open = 0;
      // Only layers above j cut it. With layers 0, 1 and 2, where 2 cuts, members 0 and 1 are each
      // wrapped in the clip of 2. Several cuts become nested groups, so the clips intersect.
      for (int k = int(group->layers.size()) - 1; k > j; --k) {
        if (cuts[k].isEmpty()) continue;
        m_out.write("<g clip-path=\"url(#" + cuts[k] + ")\">");
        ++open;
      }
      // The member's own clip is opened last and is therefore the innermost; open counts it, so
      // the loop after the member closes exactly the groups that were opened.
      if (l.ownClip) {
        m_out.write("<g clip-path=\"url(#" + m_out.clipPath(*l.ownClip) + ")\">");
        ++open;
      }
      if (open) m_out.write(QByteArray("\n"));
      // Recurses for nested groups. Members have no prepared planes, so they are made on demand.
      writeObject(l.member, nullptr);
      for (int i = 0; i < open; ++i) m_out.write(QByteArray("</g>"));
      if (open) m_out.write(QByteArray("\n"));
    }
    if (group->opacity < 1) m_out.write(QByteArray("</g>\n"));
    return true;
  }

  SVGOutput& m_out;
  ECRenderSettings m_settings;
  int m_lastId = 0;
};
}  // namespace

std::optional<ECError> ECWriteSVGToDevice(const ECVectorExportRequest& request, const Page& page, QIODevice& device, const QString& path) {
  // Asked before anything is written, so a request cancelled by then leaves the device untouched.
  if (!reportProgress(request, 0)) return exportError(Failure::Cancelled, svgFormat(), path);
  SVGOutput out(device);
  const QByteArray w = ECSVGWriterNumber(page.points.width());
  const QByteArray h = ECSVGWriterNumber(page.points.height());
  // Width and height in points match the viewBox, so one user unit outside the zoom group is one
  // point.
  out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"" +
            w + "pt\" height=\"" + h + "pt\" viewBox=\"0 0 " + w + ' ' + h + "\">\n");
  // Objects are written in canvas coordinates and one outer group applies the zoom; the tolerance
  // avoids a scale group for mere rounding noise.
  const bool scaled = std::abs(page.zoom - 1) > 1e-12;
  if (scaled) out.write("<g transform=\"scale(" + ECSVGWriterNumber(page.zoom) + ")\">\n");
  const QRectF canvas(QPointF(0, 0), page.canvas);
  // Written before the objects, because SVG paints in document order and the background must lie
  // beneath them. An invalid colour means no background.
  if (request.backgroundColor.isValid()) {
    const QColor bg = ecClampedColor(request.backgroundColor);
    QByteArray rect = "<rect width=\"" + ECSVGWriterNumber(canvas.width()) + "\" height=\"" + ECSVGWriterNumber(canvas.height()) +
                      "\" fill=\"" + colorHex(bg) + '"';
    if (bg.alphaF() < 1) rect += " fill-opacity=\"" + ECSVGWriterNumber(bg.alphaF()) + '"';
    out.write(rect + "/>\n");
  }
  TreeWriter tree(out, vectorSettings(request, page));
  // Planes are made for one run of objects at a time, so those of the whole page need not be in
  // memory together.
  for (const auto& [from, to] : progressRuns(int(page.objects.size()))) {
    const QList<ECPlaneList> lists = vectorPlanes(request, page, from, to);
    for (int i = 0; i < lists.size(); ++i) {
      tree.writeObject(page.objects.at(from + i), &lists[i]);
      // Checked after each object to stop early. Returning here, or on a cancel below, leaves an
      // incomplete document in the device.
      if (!out.ok()) return exportError(Failure::WriteFailed, svgFormat(), path, device.errorString());
    }
    // The loop stops at 0.98 to leave room for finishing the file: 50 of 200 objects done reports
    // 0.245.
    if (!reportProgress(request, 0.98 * to / double(page.objects.size()))) return exportError(Failure::Cancelled, svgFormat(), path);
  }
  if (scaled) out.write(QByteArray("</g>\n"));
  out.write(QByteArray("</svg>\n"));
  // Sends what is still below the threshold. An error that appears only now is reported here, so
  // this result must not be ignored.
  if (!out.flush()) return exportError(Failure::WriteFailed, svgFormat(), path, device.errorString());
  return std::nullopt;
}

std::optional<ECError> ECWriteSVGFile(const ECVectorExportRequest& request, const QString& path) {
  // writeFile supplies the page and the opened file; the lambda only fills the file and passes any
  // error back.
  return writeFile(request, path, svgFormat(), 0,
                   [&](const Page& page, QFileDevice& file) { return ECWriteSVGToDevice(request, page, file, path); });
}
