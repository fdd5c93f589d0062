// How a shape is painted: the order of fill, stroke and markers (paint-order), markers at its vertices,
// lines that keep their width in canvas units (vector-effect), and transform-origin.
#include "ECSVGPathData.h"
#include "ECSVGResolverPrivate.h"

#include <QtMath>

namespace {

bool carriesMarkers(const QString& name) {
  return name == QLatin1String("path") || name == QLatin1String("line") || name == QLatin1String("polyline") ||
         name == QLatin1String("polygon");
}

// The commands of a shape as markers see them.
std::vector<ECSVGPathData::Segment> segmentsOf(const ECSVGElement& e, const QPainterPath& path) {
  std::vector<ECSVGPathData::Segment> segments;
  if (e.name == QLatin1String("path")) {
    ECSVGPathData::parse(e.attribute(QStringLiteral("d")), &segments);
    return segments;
  }
  QList<QPointF> points;
  if (e.name == QLatin1String("line")) {
    if (path.elementCount() >= 2) points = {path.elementAt(0), path.elementAt(1)};
  } else {
    const QList<double> v = ECSVGValues::parseNumberList(e.attribute(QStringLiteral("points")));
    for (qsizetype i = 0; i + 1 < v.size(); i += 2) points.append(QPointF(v[i], v[i + 1]));
  }
  for (qsizetype i = 0; i < points.size(); ++i) {
    if (i == 0) {
      segments.push_back({ECSVGPathData::Segment::Move, points[0], points[0], {}, {}});
      continue;
    }
    const QPointF d = points[i] - points[i - 1];
    segments.push_back({ECSVGPathData::Segment::Draw, points[i - 1], points[i], d, d});
  }
  if (e.name == QLatin1String("polygon") && !points.isEmpty()) {
    const QPointF d = points.first() - points.last();
    segments.push_back({ECSVGPathData::Segment::Close, points.last(), points.first(), d, d});
  }
  return segments;
}

// An angle with its unit (deg, rad, grad, turn; degrees when none); none when it is not one.
std::optional<double> angleDegrees(QStringView text) {
  text = text.trimmed();
  struct Unit {
    const char* name;
    double degrees;
  };
  for (const Unit& u : {Unit{"deg", 1}, Unit{"grad", 0.9}, Unit{"rad", 180 / M_PI}, Unit{"turn", 360}}) {
    if (text.endsWith(QLatin1String(u.name))) {
      const auto n = ECSVGValues::parseNumber(text.chopped(qsizetype(qstrlen(u.name))));
      return n ? std::optional<double>(*n * u.degrees) : std::nullopt;
    }
  }
  return ECSVGValues::parseNumber(text);
}

// A position along one side of a box: a keyword or a percentage of the side, or a length from lengthOrigin;
// none when it is none of those.
std::optional<double> boxPosition(QStringView text, double origin, double side, double fontSize, double lengthOrigin) {
  if (text == QLatin1String("left") || text == QLatin1String("top")) return origin;
  if (text == QLatin1String("center")) return origin + side / 2;
  if (text == QLatin1String("right") || text == QLatin1String("bottom")) return origin + side;
  const auto l = ECSVGValues::parseLength(text);
  if (!l) return std::nullopt;
  if (l->unit == ECSVGUnit::Percent) return origin + side * l->value / 100;
  return lengthOrigin + ECSVGValues::toUserUnits(*l, fontSize, 0);
}

// A group that takes over what the node's painting as a whole carries (name, opacity, blending), for the
// parts it is split into.
std::shared_ptr<ECSVGNode> groupTakingOver(ECSVGNode& node) {
  auto group = std::make_shared<ECSVGNode>();
  group->kind = ECSVGNode::Group;
  group->id = node.id;
  group->opacity = node.opacity;
  group->transform = node.transform;
  group->blendMode = node.blendMode;
  node.id.clear();
  node.opacity = 1;
  node.blendMode = ECSVGNode::Normal;
  return group;
}

QPainterPath rectPath(const QRectF& r) {
  QPainterPath p;
  p.addRect(r);
  return p;
}

}  // namespace

void ECSVGResolution::warn(const QString& text) {
  if (!m_warnings.contains(text)) m_warnings.append(text);
}

QTransform ECSVGResolution::originAdjusted(const QTransform& local, const ECSVGStyle& style, const ECSVGContext& ctx,
                                           const QRectF& ownBox) const {
  if (style.transformOrigin.isEmpty() || local.isIdentity()) return local;
  // The view box of the nearest viewport, from its origin, unless the element's own bounds are asked for.
  const QRectF box = style.transformFillBox && ownBox.isValid() ? ownBox : QRectF(QPointF(), ctx.viewport);
  QList<QStringView> words = QStringView(style.transformOrigin).split(u' ', Qt::SkipEmptyParts);
  if (words.isEmpty() || words.size() > 3) return local;
  auto vertical = [](QStringView w) { return w == QLatin1String("top") || w == QLatin1String("bottom"); };
  auto horizontal = [](QStringView w) { return w == QLatin1String("left") || w == QLatin1String("right"); };
  QStringView x = words[0], y = words.size() > 1 ? words[1] : QStringView(u"center");
  // One vertical keyword alone, or keywords written vertical first.
  if (vertical(x) || (words.size() > 1 && horizontal(y) && !horizontal(x))) std::swap(x, y);
  if (horizontal(y) || vertical(x)) return local;
  const auto ox = boxPosition(x, box.x(), box.width(), style.fontSize, box.x());
  const auto oy = boxPosition(y, box.y(), box.height(), style.fontSize, box.y());
  if (!ox || !oy) return local;
  return QTransform::fromTranslate(-*ox, -*oy) * local * QTransform::fromTranslate(*ox, *oy);
}

std::shared_ptr<ECSVGNode> ECSVGResolution::paintedShape(const ECSVGElement& e, const ECSVGStyle& style,
                                                         const ECSVGContext& ctx, std::shared_ptr<ECSVGNode> shape) {
  const bool markers =
      !ctx.inClip && carriesMarkers(e.name) &&
      std::any_of(style.markers.begin(), style.markers.end(), [](const QString& id) { return !id.isEmpty(); });
  const bool filled = !shape->fill.isNone(), stroked = !shape->stroke.paint.isNone() && shape->stroke.width > 0;
  auto position = [&](ECSVGStyle::PaintPart part) {
    return std::find(style.paintOrder.begin(), style.paintOrder.end(), part);
  };
  const bool strokeFirst = filled && stroked && position(ECSVGStyle::PaintStroke) < position(ECSVGStyle::PaintFill);
  const bool nonScaling = stroked && style.nonScalingStroke && !shape->transform.isIdentity();
  if (!markers && !strokeFirst && !nonScaling) return shape;

  auto group = groupTakingOver(*shape);

  std::shared_ptr<ECSVGNode> fillPart = shape, strokePart;
  if (strokeFirst || nonScaling) {
    strokePart = std::make_shared<ECSVGNode>(*shape);
    strokePart->fill = {};
    fillPart->stroke.paint = {};
    if (!filled) fillPart = nullptr;
  }
  if (nonScaling) {
    // The line is drawn in canvas units: its outline and paint move there and its width stays as written.
    const QTransform& t = strokePart->transform;
    if (strokePart->stroke.paint.kind == ECSVGPaint::Gradient && strokePart->stroke.paint.gradient) {
      auto g = std::make_shared<ECSVGGradient>(*strokePart->stroke.paint.gradient);
      if (g->objectBoundingBox) {
        const QRectF box = strokePart->path.boundingRect();
        g->gradientTransform *= QTransform(box.width(), 0, 0, box.height(), box.x(), box.y());
        g->objectBoundingBox = false;
      }
      g->gradientTransform *= t;
      strokePart->stroke.paint.gradient = g;
    }
    strokePart->path = t.map(strokePart->path);
    strokePart->shapeKind = ECSVGNode::Path;
    strokePart->transform = QTransform();
  }
  for (const ECSVGStyle::PaintPart part : style.paintOrder) {
    if (part == ECSVGStyle::PaintFill && fillPart) group->children.push_back(fillPart);
    if (part == ECSVGStyle::PaintStroke && strokePart) group->children.push_back(strokePart);
    if (part == ECSVGStyle::PaintMarkers && markers) {
      ECSVGNode placed;
      appendMarkers(e, style, *shape, placed);
      // Many markers go in groups of a few dozen: a group of thousands is slow to build and to edit.
      constexpr size_t perGroup = 64;
      if (placed.children.size() <= perGroup) {
        for (auto& m : placed.children) group->children.push_back(std::move(m));
      }
      for (size_t i = 0; placed.children.size() > perGroup && i < placed.children.size(); i += perGroup) {
        auto chunk = std::make_shared<ECSVGNode>();
        chunk->kind = ECSVGNode::Group;
        chunk->transform = shape->transform;
        for (size_t k = i; k < std::min(placed.children.size(), i + perGroup); ++k)
          chunk->children.push_back(placed.children[k]);
        group->children.push_back(std::move(chunk));
      }
    }
  }
  // Markers may leave out all they draw; the shape's own paint still holds the element.
  if (group->children.empty()) return nullptr;
  return group;
}

std::shared_ptr<ECSVGNode> ECSVGResolution::paintedText(const ECSVGStyle& style, std::shared_ptr<ECSVGNode> text) {
  auto position = [&](ECSVGStyle::PaintPart part) { return std::find(style.paintOrder.begin(), style.paintOrder.end(), part); };
  if (position(ECSVGStyle::PaintFill) < position(ECSVGStyle::PaintStroke)) return text;
  const bool both = std::any_of(text->runs.begin(), text->runs.end(), [](const ECSVGTextRun& r) {
    return !r.fill.isNone() && !r.stroke.paint.isNone() && r.stroke.width > 0;
  });
  if (!both) return text;
  // The glyphs' lines first, then their fill over them.
  auto group = groupTakingOver(*text);
  auto lines = std::make_shared<ECSVGNode>(*text);
  for (ECSVGTextRun& r : lines->runs) r.fill = {};
  for (ECSVGTextRun& r : text->runs) r.stroke.paint = {};
  group->children = {lines, text};
  return group;
}

void ECSVGResolution::appendMarkers(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGNode& shape,
                                    ECSVGNode& group) {
  const std::vector<ECSVGPathData::Vertex> vertices = ECSVGPathData::vertices(segmentsOf(e, shape.path));
  if (vertices.empty()) return;
  // A reference to anything but a marker element (or to nothing) draws no marker.
  const ECSVGElement* markers[3];
  for (int i = 0; i < 3; ++i) {
    const ECSVGElement* m = style.markers[i].isEmpty() ? nullptr : elementById(style.markers[i]);
    markers[i] = m && m->name == QLatin1String("marker") && !m_instantiating.contains(m) ? m : nullptr;
  }
  for (size_t i = 0; i < vertices.size(); ++i) {
    // The first vertex has the start marker, the last the end marker (a lone vertex both), the rest the middle one.
    for (const int which : {0, 1, 2}) {
      const bool applies = which == 0   ? i == 0
                           : which == 2 ? i + 1 == vertices.size()
                                        : i > 0 && i + 1 < vertices.size();
      if (!applies || !markers[which]) continue;
      if (m_markerInstances >= m_limits.maxMarkers) {
        warn(ECSVGErrors::text("_SVGImport_TooManyMarkers", {QString::number(m_limits.maxMarkers)}));
        return;
      }
      ++m_markerInstances;
      const QString orient = markers[which]->attribute(QStringLiteral("orient")).trimmed();
      double angle = 0;
      if (orient == QLatin1String("auto"))
        angle = vertices[i].angle;
      else if (orient == QLatin1String("auto-start-reverse"))
        angle = vertices[i].angle + (which == 0 ? 180 : 0);
      else
        angle = angleDegrees(orient).value_or(0);
      if (auto n = markerInstance(*markers[which], style, shape, vertices[i].point, angle))
        group.children.push_back(std::move(n));
      if (m_error.has_value()) return;
    }
  }
}

std::shared_ptr<ECSVGNode> ECSVGResolution::markerInstance(const ECSVGElement& marker, const ECSVGStyle& shapeStyle,
                                                           const ECSVGNode& shape, const QPointF& at, double angle) {
  // The marker's content inherits from the marker's ancestors; context-fill and context-stroke are the shape's.
  const std::optional<ContextPaint> outer = m_contextPaint;
  m_contextPaint = ContextPaint{shapeStyle.fill, shapeStyle.stroke.paint};
  const ECSVGStyle style = styleInDocument(marker);
  ECSVGContext ctx;
  ctx.viewport = m_rootViewport;
  const double width = length(marker, "markerWidth", style, ctx, ECSVGAxis::X, 3);
  const double height = length(marker, "markerHeight", style, ctx, ECSVGAxis::Y, 3);
  std::shared_ptr<ECSVGNode> node;
  if (width > 0 && height > 0) {
    const auto viewBox = ECSVGValues::parseViewBox(marker.attribute(QStringLiteral("viewBox")));
    const QRectF viewport(0, 0, width, height);
    const QTransform fit =
        viewBox ? ECSVGValues::viewBoxTransform(
                      *viewBox,
                      ECSVGValues::parsePreserveAspectRatio(marker.attribute(QStringLiteral("preserveAspectRatio"))),
                      viewport)
                : QTransform();
    const QRectF refBox = viewBox.value_or(viewport);
    // refX and refY are coordinates of the view box; keywords and percentages count from its corner.
    const QPointF ref = fit.map(QPointF(
        boxPosition(marker.attribute(QStringLiteral("refX")).trimmed(), refBox.x(), refBox.width(), style.fontSize, 0)
            .value_or(0),
        boxPosition(marker.attribute(QStringLiteral("refY")).trimmed(), refBox.y(), refBox.height(), style.fontSize, 0)
            .value_or(0)));
    const double scale = marker.attribute(QStringLiteral("markerUnits")) == QLatin1String("userSpaceOnUse")
                             ? 1
                             : shapeStyle.stroke.width;
    QTransform placement = QTransform::fromTranslate(-ref.x(), -ref.y());
    placement *= QTransform::fromScale(scale, scale);
    placement *= QTransform().rotate(angle);
    placement *= QTransform::fromTranslate(at.x(), at.y()) * shape.transform;
    ctx.transform = fit * placement;
    ctx.viewport = refBox.size();
    node = std::make_shared<ECSVGNode>();
    node->kind = ECSVGNode::Group;
    node->transform = ctx.transform;
    node->opacity = style.opacity;
    m_instantiating.insert(&marker);
    resolveChildren(marker, style, ctx, *node);
    m_instantiating.remove(&marker);
    if (node->children.empty()) node = nullptr;
    // Hidden overflow clips to the view box where it lies inside the viewport.
    else if (!style.overflowVisible)
      node->clip = placement.map(rectPath(viewBox ? viewport.intersected(fit.mapRect(*viewBox)) : viewport));
  }
  m_contextPaint = outer;
  return node;
}
