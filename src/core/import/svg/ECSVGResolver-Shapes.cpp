// Basic shapes, paths and embedded images.
#include "ECSVGPathData.h"
#include "ECSVGResolverPrivate.h"

#include "ECBoundedRead.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

namespace {

QPainterPath polyPath(const QString& points, bool close) {
  const QList<double> v = ECSVGValues::parseNumberList(points);
  QPainterPath p;
  constexpr qsizetype maxPoints = 1000000;  // as many as a path may have segments
  for (qsizetype i = 0; i + 1 < v.size() && i < 2 * maxPoints; i += 2) {
    if (i == 0) p.moveTo(v[0], v[1]);
    else p.lineTo(v[i], v[i + 1]);
  }
  if (close && p.elementCount() > 0) p.closeSubpath();
  return p;
}

}  // namespace

bool ECSVGResolution::resolveShape(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx, ECSVGNode& node) {
  const QString& n = e.name;
  QPainterPath path;
  auto len = [&](const char* a, ECSVGAxis axis, double fallback = 0) { return length(e, a, style, ctx, axis, fallback); };
  if (n == QLatin1String("path")) {
    node.shapeKind = ECSVGNode::Path;
    path = ECSVGPathData::parse(e.attribute(QStringLiteral("d")));
  } else if (n == QLatin1String("rect")) {
    node.shapeKind = ECSVGNode::Rect;
    const QRectF r(len("x", ECSVGAxis::X), len("y", ECSVGAxis::Y), len("width", ECSVGAxis::X), len("height", ECSVGAxis::Y));
    if (r.width() <= 0 || r.height() <= 0) return false;
    const bool hasRx = ECSVGValues::parseLength(e.attribute(QStringLiteral("rx"))).has_value();
    const bool hasRy = ECSVGValues::parseLength(e.attribute(QStringLiteral("ry"))).has_value();
    double rx = std::max(0.0, len("rx", ECSVGAxis::X)), ry = std::max(0.0, len("ry", ECSVGAxis::Y));
    if (hasRx && !hasRy) ry = rx;
    if (hasRy && !hasRx) rx = ry;
    rx = std::min(rx, r.width() / 2);
    ry = std::min(ry, r.height() / 2);
    node.shapeRect = r;
    node.cornerRadii = QSizeF(rx, ry);
    if (rx > 0 && ry > 0) {
      // As the SVG rules draw it: from the top edge's start, clockwise (dashes begin there).
      const double w = 2 * rx, h = 2 * ry;
      path.moveTo(r.left() + rx, r.top());
      path.lineTo(r.right() - rx, r.top());
      path.arcTo(QRectF(r.right() - w, r.top(), w, h), 90, -90);
      path.lineTo(r.right(), r.bottom() - ry);
      path.arcTo(QRectF(r.right() - w, r.bottom() - h, w, h), 0, -90);
      path.lineTo(r.left() + rx, r.bottom());
      path.arcTo(QRectF(r.left(), r.bottom() - h, w, h), 270, -90);
      path.lineTo(r.left(), r.top() + ry);
      path.arcTo(QRectF(r.left(), r.top(), w, h), 180, -90);
      path.closeSubpath();
    } else {
      path.addRect(r);
    }
  } else if (n == QLatin1String("circle") || n == QLatin1String("ellipse")) {
    const bool circle = n == QLatin1String("circle");
    node.shapeKind = circle ? ECSVGNode::Circle : ECSVGNode::Ellipse;
    const QPointF c(len("cx", ECSVGAxis::X), len("cy", ECSVGAxis::Y));
    double rx = circle ? len("r", ECSVGAxis::Diagonal) : len("rx", ECSVGAxis::X, -1);
    double ry = circle ? rx : len("ry", ECSVGAxis::Y, -1);
    if (!circle && rx < 0) rx = ry;  // "auto": the other radius
    if (!circle && ry < 0) ry = rx;
    if (rx <= 0 || ry <= 0) return false;
    node.shapeRect = QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry);
    path.addEllipse(node.shapeRect);
  } else if (n == QLatin1String("line")) {
    node.shapeKind = ECSVGNode::Line;
    path.moveTo(len("x1", ECSVGAxis::X), len("y1", ECSVGAxis::Y));
    path.lineTo(len("x2", ECSVGAxis::X), len("y2", ECSVGAxis::Y));
  } else if (n == QLatin1String("polyline") || n == QLatin1String("polygon")) {
    const bool polygon = n == QLatin1String("polygon");
    node.shapeKind = polygon ? ECSVGNode::Polygon : ECSVGNode::Polyline;
    path = polyPath(e.attribute(QStringLiteral("points")), polygon);
  }
  if (path.elementCount() == 0) return false;
  path.setFillRule(ctx.inClip ? style.clipRule : style.fillRule);
  node.path = path;
  // A line has no inside to fill.
  node.fill = node.shapeKind == ECSVGNode::Line ? ECSVGPaint{} : style.fill;
  node.fillOpacity = style.fillOpacity;
  node.stroke = style.stroke;
  return true;
}

namespace {

// The bytes of a "data:" URL; empty for every other kind of reference, which is never followed.
QByteArray dataURLBytes(const QString& href, qsizetype maxBytes) {
  const QString t = href.trimmed();
  if (!t.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return {};
  const qsizetype comma = t.indexOf(u',');
  if (comma < 0) return {};
  const QString header = t.mid(5, comma - 5).toLower();
  QStringView payload = QStringView(t).mid(comma + 1);
  if (payload.size() > maxBytes * 4 / 3 + 4) return {};
  if (header.endsWith(QLatin1String(";base64"))) {
    QByteArray compact;
    compact.reserve(payload.size());
    for (QChar c : payload)
      if (!c.isSpace()) compact.append(char(c.unicode() & 0x7f));
    const auto decoded = QByteArray::fromBase64Encoding(compact);
    return decoded ? *decoded : QByteArray();
  }
  return QByteArray::fromPercentEncoding(payload.toUtf8());
}

QImage decodeImage(const QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format();
  if (format.isEmpty() || format.startsWith("svg")) return {};  // drawings are resolved, not decoded
  QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return {};
  const int maxSide = ECLimits::maxImageSide;
  if (size.width() > maxSide || size.height() > maxSide) {
    size.scale(maxSide, maxSide, Qt::KeepAspectRatio);
    reader.setScaledSize(size);
  }
  QImage image;
  if (!reader.read(&image)) return {};
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Drawings are told from pictures by their text: markup that opens an svg element early on.
bool looksLikeSVG(const QByteArray& bytes) {
  const QByteArray head = bytes.left(4096);
  const qsizetype start = head.indexOf('<');
  return start >= 0 && head.mid(0, start).trimmed().size() <= 3 && head.contains("<svg");
}

// How a warning names a picture: a data: URL by its type, anything else by the last part of its path.
QString pictureName(const QString& href) {
  const QString t = href.trimmed();
  if (t.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return t.left(std::max<qsizetype>(5, t.indexOf(u';'))).left(40);
  return t.section(u'/', -1).left(80);
}

// Drawings inside drawings used as images, at most this deep.
constexpr int maxImageDepth = 4;

}  // namespace

QByteArray ECSVGResolution::imageBytes(const QString& href) {
  const QString t = href.trimmed();
  if (t.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return dataURLBytes(t, ECLimits::maxBlobBytes);
  if (t.isEmpty() || t.startsWith(u'#')) return {};
  const QString name = pictureName(t);
  if (m_folder.isEmpty()) {
    warn(ECSVGErrors::text("_SVGImport_PictureNotRead", {name}));
    return {};
  }
  // A path relative to the document, or a file: URL; every other scheme (http, https…) is never fetched.
  const QUrl url(t);
  QString path;
  if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) path = url.toLocalFile();
  else if (url.scheme().isEmpty() && url.host().isEmpty()) path = QDir(m_folder).absoluteFilePath(url.path(QUrl::FullyDecoded));
  // Only files inside the document's folder, symbolic links followed first.
  const QFileInfo info(path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath());
  const bool inside = info.filePath().startsWith(m_folder + u'/');
  // A file that is not there is only told apart from one outside when its folder is the document's.
  const bool missingInside = !inside && info.filePath().isEmpty() && !path.isEmpty() &&
                             QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath().startsWith(m_folder);
  if (!inside && !missingInside) {
    warn(ECSVGErrors::text("_SVGImport_PictureNotRead", {name}));
    return {};
  }
  QFile file(info.filePath());
  if (!inside || !info.isFile() || info.size() > ECLimits::maxBlobBytes || !file.open(QIODevice::ReadOnly)) {
    warn(ECSVGErrors::text("_SVGImport_PictureUnreadable", {name}));
    return {};
  }
  return ecReadAtMost(file, ECLimits::maxBlobBytes);
}

// The image's viewport; a missing side takes the picture's own.
QRectF ECSVGResolution::imageViewport(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx,
                                      const QSizeF& own) const {
  const double w = e.hasAttribute(QStringLiteral("width")) ? length(e, "width", style, ctx, ECSVGAxis::X) : own.width();
  const double h = e.hasAttribute(QStringLiteral("height")) ? length(e, "height", style, ctx, ECSVGAxis::Y) : own.height();
  return QRectF(length(e, "x", style, ctx, ECSVGAxis::X), length(e, "y", style, ctx, ECSVGAxis::Y), w, h);
}

// A drawing used as an image: its content as vectors, fitted into the viewport and clipped to it. It reads
// no files of its own (only data: images) and counts towards this drawing's element limit.
bool ECSVGResolution::resolveSVGImage(const QByteArray& bytes, const ECSVGElement& e, const ECSVGStyle& style,
                                      const ECSVGContext& ctx, ECSVGNode& node) {
  if (m_imageDepth >= maxImageDepth) {
    warn(ECSVGErrors::text("_SVGImport_PicturesTooDeep", {QString::number(maxImageDepth)}));
    return false;
  }
  ECSVGLimits limits = m_limits;
  limits.maxNodes = std::max(0, m_limits.maxNodes - m_nodes);
  limits.maxElements = std::min(limits.maxElements, limits.maxNodes);
  ECError error;
  const auto tree = ECSVGReader(limits).read(bytes, &error);
  if (!tree) {
    warn(ECSVGErrors::text("_SVGImport_PictureNotDrawn", {pictureName(e.attribute(QStringLiteral("href"))),
                                                         error.localizedFailureReason.isEmpty() ? error.localizedDescription : error.localizedFailureReason}));
    return false;
  }
  ECSVGResolution drawing(limits, *tree, QString(), m_imageDepth + 1);
  const std::optional<QSizeF> own = drawing.ownPixelSize();
  const QRectF viewport = imageViewport(e, style, ctx, own.value_or(QSizeF(100, 100)));
  if (viewport.width() <= 0 || viewport.height() <= 0) return false;
  const auto ratio = ECSVGValues::parsePreserveAspectRatio(e.attribute(QStringLiteral("preserveAspectRatio")));
  const QTransform fit = ECSVGValues::viewBoxTransform(QRectF(QPointF(), own.value_or(viewport.size())), ratio, viewport);
  auto content = drawing.resolveAsImage(fit * ctx.transform);
  // What the picture's own drawing left out is the user's to know too.
  const QString name = pictureName(e.attribute(QStringLiteral("href")));
  for (const QString& warning : std::as_const(drawing.m_warnings))
    warn(ECSVGErrors::text("_SVGImport_InPicture", {name, warning}));
  if (!content || content->children.empty()) return false;
  for (int i = 0; i < drawing.nodeCount(); ++i)
    if (!countNode()) return false;
  node.kind = ECSVGNode::Group;
  node.children.push_back(std::move(content));
  QPainterPath clip;
  clip.addRect(viewport);
  node.clip = ctx.transform.map(clip);
  return true;
}

QImage ECSVGResolution::picture(const QString& href) {
  const QByteArray bytes = imageBytes(href);
  if (bytes.isEmpty()) return {};
  const QImage image = looksLikeSVG(bytes) ? QImage() : decodeImage(bytes);
  if (image.isNull()) warn(ECSVGErrors::text("_SVGImport_PictureUnreadable", {pictureName(href)}));
  return image;
}

bool ECSVGResolution::resolveImage(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx, ECSVGNode& node) {
  const QByteArray bytes = imageBytes(e.attribute(QStringLiteral("href")));
  if (bytes.isEmpty()) return false;
  if (looksLikeSVG(bytes)) return resolveSVGImage(bytes, e, style, ctx, node);
  const QImage image = decodeImage(bytes);
  if (image.isNull()) {
    warn(ECSVGErrors::text("_SVGImport_PictureUnreadable", {pictureName(e.attribute(QStringLiteral("href")))}));
    return false;
  }
  // The picture's own size is in pixels, one a user unit.
  const QRectF viewport = imageViewport(e, style, ctx, image.size());
  if (viewport.width() <= 0 || viewport.height() <= 0) return false;
  const auto ratio = ECSVGValues::parsePreserveAspectRatio(e.attribute(QStringLiteral("preserveAspectRatio")));
  const QTransform fit = ECSVGValues::viewBoxTransform(QRectF(0, 0, image.width(), image.height()), ratio, viewport);
  node.image = image;
  node.imageRect = fit.mapRect(QRectF(0, 0, image.width(), image.height()));
  if (ratio.slice && !ratio.none) node.imageClip = viewport;
  node.smoothImage = style.smoothImages;
  return true;
}
