// Basic shapes, paths and embedded images.
#include "ECSVGPathData.h"
#include "ECSVGResolverPrivate.h"

#include <QBuffer>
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
    if (rx > 0 && ry > 0) path.addRoundedRect(r, rx, ry);
    else path.addRect(r);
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
  path.setFillRule(style.fillRule);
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
  if (header.startsWith(QLatin1String("image/svg"))) return {};  // no nested documents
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
  if (format.isEmpty() || format.startsWith("svg")) return {};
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

}  // namespace

bool ECSVGResolution::resolveImage(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx, ECSVGNode& node) {
  const QImage image = decodeImage(dataURLBytes(e.attribute(QStringLiteral("href")), ECLimits::maxBlobBytes));
  if (image.isNull()) return false;
  // Missing sides take the image's own size (in points at 72 dpi: one pixel per point).
  const double w = e.hasAttribute(QStringLiteral("width")) ? length(e, "width", style, ctx, ECSVGAxis::X) : image.width();
  const double h = e.hasAttribute(QStringLiteral("height")) ? length(e, "height", style, ctx, ECSVGAxis::Y) : image.height();
  if (w <= 0 || h <= 0) return false;
  const QRectF viewport(length(e, "x", style, ctx, ECSVGAxis::X), length(e, "y", style, ctx, ECSVGAxis::Y), w, h);
  const auto ratio = ECSVGValues::parsePreserveAspectRatio(e.attribute(QStringLiteral("preserveAspectRatio")));
  const QTransform fit = ECSVGValues::viewBoxTransform(QRectF(0, 0, image.width(), image.height()), ratio, viewport);
  node.image = image;
  node.imageRect = fit.mapRect(QRectF(0, 0, image.width(), image.height()));
  if (ratio.slice && !ratio.none) node.imageClip = viewport;
  return true;
}
