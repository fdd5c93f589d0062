#include "ECSVGResolver.h"

#include "ECSVGResolverPrivate.h"

namespace {

// Elements whose content is only drawn when referenced.
bool isNeverRenderedDirectly(const QString& name) {
  static const QSet<QString> names = {QStringLiteral("defs"), QStringLiteral("clipPath"), QStringLiteral("mask"),
                                      QStringLiteral("linearGradient"), QStringLiteral("radialGradient"),
                                      QStringLiteral("pattern"), QStringLiteral("marker"), QStringLiteral("symbol"),
                                      QStringLiteral("style"), QStringLiteral("title"), QStringLiteral("desc"),
                                      QStringLiteral("metadata"), QStringLiteral("filter"), QStringLiteral("script"),
                                      QStringLiteral("foreignObject"), QStringLiteral("font"), QStringLiteral("cursor")};
  return names.contains(name);
}

bool isShapeElement(const QString& name) {
  static const QSet<QString> names = {QStringLiteral("path"), QStringLiteral("rect"), QStringLiteral("circle"),
                                      QStringLiteral("ellipse"), QStringLiteral("line"), QStringLiteral("polyline"),
                                      QStringLiteral("polygon")};
  return names.contains(name);
}

QTransform ownTransform(const ECSVGElement& e, const char* attribute = "transform") {
  const QString t = e.attribute(QString::fromLatin1(attribute));
  if (t.isEmpty()) return {};
  return ECSVGValues::parseTransform(t).value_or(QTransform());
}

}  // namespace

ECSVGResolution::ECSVGResolution(const ECSVGLimits& limits, const ECSVGElement& root) : m_limits(limits), m_root(root) {}

void ECSVGResolution::indexElements(const ECSVGElement& e, int depth) {
  if (depth > m_limits.maxDepth) return;  // the reader already refuses deeper trees
  const QString id = e.id();
  if (!id.isEmpty() && !m_ids.contains(id)) m_ids.insert(id, &e);
  if (e.name == QLatin1String("style")) {
    const QString type = e.attribute(QStringLiteral("type"));
    if (type.isEmpty() || type == QLatin1String("text/css")) m_styleSheet.addRules(e.directText());
  }
  for (const auto& c : e.children)
    if (!c->isText()) indexElements(*c, depth + 1);
}

bool ECSVGResolution::countNode() {
  if (m_error.has_value()) return false;
  if (++m_nodes > m_limits.maxElements) {
    m_error = ECSVGErrors::overLimits(ECSVGErrors::text("_SVGImport_ExpandsTooMuch", {QString::number(m_limits.maxElements)}));
    return false;
  }
  return true;
}

std::optional<ECSVGDocument> ECSVGResolution::run(ECError* error) {
  indexElements(m_root, 0);
  ECSVGStyle initial;
  const ECSVGStyle rootStyle = computeStyle(m_root, initial, ECSVGContext{});

  // The root's size in user units (CSS pixels): width and height, else the view box's size. A percentage
  // has nothing to refer to on the root and counts as missing.
  const std::optional<QRectF> viewBox = ECSVGValues::parseViewBox(m_root.attribute(QStringLiteral("viewBox")));
  bool physicalSize = false;
  auto side = [&](const char* name) -> std::optional<double> {
    const auto l = ECSVGValues::parseLength(m_root.attribute(QString::fromLatin1(name)));
    if (!l || l->value <= 0 || l->unit == ECSVGUnit::Percent) return std::nullopt;
    physicalSize = physicalSize || ECSVGValues::isAbsoluteUnit(l->unit);
    return ECSVGValues::toUserUnits(*l, rootStyle.fontSize, 0);
  };
  std::optional<double> width = side("width");
  std::optional<double> height = side("height");
  // One side given: the other follows the view box's proportions; none: the view box's own size.
  if (viewBox && width && !height) height = *width * viewBox->height() / viewBox->width();
  if (viewBox && height && !width) width = *height * viewBox->width() / viewBox->height();
  if (viewBox && !width && !height) {
    width = viewBox->width();
    height = viewBox->height();
  }
  const QSizeF viewport = viewBox ? viewBox->size() : QSizeF(width.value_or(100), height.value_or(100));

  QTransform rootTransform;
  if (viewBox && width && height)
    rootTransform = ECSVGValues::viewBoxTransform(
        *viewBox, ECSVGValues::parsePreserveAspectRatio(m_root.attribute(QStringLiteral("preserveAspectRatio"))),
        QRectF(0, 0, *width, *height));
  // A canvas point is a pixel of a size given in pixels (or none), and a true point (3/4 of a CSS pixel) of a
  // size given in physical units, so that a drawing measured in millimetres comes in at its printed size.
  if (physicalSize) {
    constexpr double pointsPerPixel = 72.0 / 96.0;
    rootTransform *= QTransform::fromScale(pointsPerPixel, pointsPerPixel);
    if (width) *width *= pointsPerPixel;
    if (height) *height *= pointsPerPixel;
  }
  // An oversized canvas scales the whole drawing down to the largest canvas rather than cutting it off.
  if (width && height && (*width > ECLimits::maxCanvasSide || *height > ECLimits::maxCanvasSide)) {
    const double s = std::min(ECLimits::maxCanvasSide / *width, ECLimits::maxCanvasSide / *height);
    rootTransform *= QTransform::fromScale(s, s);
    *width *= s;
    *height *= s;
  }
  ECSVGContext ctx;
  ctx.transform = rootTransform;
  ctx.viewport = viewport;
  m_rootViewport = ctx.viewport;

  auto root = std::make_shared<ECSVGNode>();
  root->kind = ECSVGNode::Group;
  root->transform = rootTransform;
  root->id = m_root.id();
  resolveChildren(m_root, rootStyle, ctx, *root);
  if (m_error.has_value()) {
    ecSetError(error, *m_error);
    return std::nullopt;
  }
  root->opacity = rootStyle.opacity;

  ECSVGDocument doc;
  if (!width || !height) {
    // No size given: the canvas reaches to the drawing's far corner.
    const QRectF bounds = root->canvasBounds();
    width = width.value_or(bounds.isNull() ? 100 : bounds.right());
    height = height.value_or(bounds.isNull() ? 100 : bounds.bottom());
  }
  doc.size = QSizeF(std::clamp(*width, ECLimits::minCanvasSide, ECLimits::maxCanvasSide),
                    std::clamp(*height, ECLimits::minCanvasSide, ECLimits::maxCanvasSide));
  doc.root = root;
  doc.nodeCount = m_nodes;
  doc.warnings = m_warnings;
  return doc;
}

void ECSVGResolution::resolveChildren(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx, ECSVGNode& node) {
  const bool isSwitch = e.name == QLatin1String("switch");
  for (const auto& child : e.children) {
    if (m_error.has_value()) return;
    if (child->isText()) continue;
    if (isSwitch && child->hasAttribute(QStringLiteral("requiredExtensions"))) continue;
    if (auto n = resolveElement(*child, style, ctx)) {
      node.children.push_back(std::move(n));
      if (isSwitch) break;  // a switch draws its first usable child only
    }
  }
}

std::shared_ptr<ECSVGNode> ECSVGResolution::resolveElement(const ECSVGElement& e, const ECSVGStyle& parentStyle,
                                                           const ECSVGContext& parentCtx) {
  if (isNeverRenderedDirectly(e.name)) return nullptr;
  ECSVGRecursionGuard guard(*this);
  if (guard.tooDeep()) {
    m_error = ECSVGErrors::overLimits(ECSVGErrors::text("_SVGImport_ReferencesTooDeep"));
    return nullptr;
  }
  const ECSVGStyle style = computeStyle(e, parentStyle, parentCtx);
  if (style.displayNone) return nullptr;
  if (!countNode()) return nullptr;

  if (e.name == QLatin1String("use")) return resolveUse(e, style, parentCtx);

  auto node = std::make_shared<ECSVGNode>();
  node->id = e.id();
  node->opacity = style.opacity;
  node->blendMode = style.blendMode;
  node->isolated = style.isolate;
  ECSVGContext ctx = parentCtx;
  const bool isNestedSVG = e.name == QLatin1String("svg");
  const QTransform local = isNestedSVG ? QTransform() : style.transform.value_or(QTransform());
  if (!isNestedSVG) ctx.transform = originAdjusted(local, style, parentCtx, QRectF()) * parentCtx.transform;
  node->transform = ctx.transform;
  // transform-origin on the element's own bounds: they are known once its geometry is.
  auto placeOnOwnBounds = [&](const QRectF& box) {
    if (style.transformFillBox) node->transform = originAdjusted(local, style, parentCtx, box) * parentCtx.transform;
  };

  bool keep = true;
  if (isShapeElement(e.name)) {
    node->kind = ECSVGNode::Shape;
    keep = resolveShape(e, style, ctx, *node) && style.visible;
    if (keep) {
      placeOnOwnBounds(node->path.boundingRect());
      checkPatternTiles(*node);
      if (!(node = paintedShape(e, style, ctx, std::move(node)))) return nullptr;
    }
  } else if (e.name == QLatin1String("text")) {
    node->kind = ECSVGNode::Text;
    keep = resolveText(e, style, ctx, *node);
    if (keep) {
      placeOnOwnBounds(node->textPath().boundingRect());
      checkPatternTiles(*node);
      node = paintedText(style, std::move(node));
    }
  } else if (e.name == QLatin1String("image")) {
    node->kind = ECSVGNode::Image;
    keep = resolveImage(e, style, ctx, *node) && style.visible;
    if (keep) placeOnOwnBounds(node->imageRect);
  } else if (isNestedSVG) {
    const QRectF viewport(length(e, "x", style, parentCtx, ECSVGAxis::X), length(e, "y", style, parentCtx, ECSVGAxis::Y),
                          length(e, "width", style, parentCtx, ECSVGAxis::X, parentCtx.viewport.width()),
                          length(e, "height", style, parentCtx, ECSVGAxis::Y, parentCtx.viewport.height()));
    resolveViewport(e, style, parentCtx, viewport, *node);
  } else if (e.name == QLatin1String("g") || e.name == QLatin1String("a") || e.name == QLatin1String("switch")) {
    if (style.transformFillBox && !style.transformOrigin.isEmpty() && !local.isIdentity() && m_measuring < 4) {
      // A group's own bounds come from its content placed without its transform; then it is placed with it.
      ECSVGNode probe;
      const int nodes = m_nodes, markers = m_markerInstances;
      ++m_measuring;
      resolveChildren(e, style, parentCtx, probe);
      --m_measuring;
      m_nodes = nodes;
      m_markerInstances = markers;
      bool invertible = false;
      const QTransform inverse = parentCtx.transform.inverted(&invertible);
      if (invertible) ctx.transform = originAdjusted(local, style, parentCtx, inverse.mapRect(probe.canvasBounds())) * parentCtx.transform;
      node->transform = ctx.transform;
    }
    resolveChildren(e, style, ctx, *node);
    keep = !node->children.empty();
  } else {
    keep = false;  // unknown or unsupported elements draw nothing
  }
  if (!keep || m_error.has_value()) return nullptr;
  applyClipAndMask(style, ctx, *node);
  return node;
}

void ECSVGResolution::resolveViewport(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& parentCtx,
                                      const QRectF& viewport, ECSVGNode& node) {
  if (viewport.width() <= 0 || viewport.height() <= 0) return;
  ECSVGContext ctx = parentCtx;
  QTransform local = QTransform::fromTranslate(viewport.x(), viewport.y());
  ctx.viewport = viewport.size();
  if (const auto viewBox = ECSVGValues::parseViewBox(e.attribute(QStringLiteral("viewBox")))) {
    local = ECSVGValues::viewBoxTransform(
        *viewBox, ECSVGValues::parsePreserveAspectRatio(e.attribute(QStringLiteral("preserveAspectRatio"))), viewport);
    ctx.viewport = viewBox->size();
  }
  node.kind = ECSVGNode::Group;
  ctx.transform = local * parentCtx.transform;
  node.transform = ctx.transform;
  resolveChildren(e, style, ctx, node);
  if (!style.overflowVisible && !node.children.empty()) {
    QPainterPath clip;
    clip.addRect(viewport);
    node.clip = parentCtx.transform.map(clip);
  }
}

std::shared_ptr<ECSVGNode> ECSVGResolution::resolveUse(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& parentCtx) {
  const ECSVGElement* target = elementById(ECSVGValues::localHref(e.attribute(QStringLiteral("href"))));
  if (!target || m_instantiating.contains(target)) return nullptr;  // external, missing or cyclic
  for (const ECSVGElement* p = &e; p; p = p->parent)
    if (p == target) return nullptr;  // a use inside its own target
  m_instantiating.insert(target);
  auto node = std::make_shared<ECSVGNode>();
  node->id = e.id();
  node->opacity = style.opacity;
  node->blendMode = style.blendMode;
  node->isolated = style.isolate;
  ECSVGContext ctx = parentCtx;
  const QTransform placement = QTransform::fromTranslate(length(e, "x", style, parentCtx, ECSVGAxis::X),
                                                         length(e, "y", style, parentCtx, ECSVGAxis::Y));
  ctx.transform = placement * originAdjusted(style.transform.value_or(QTransform()), style, parentCtx, QRectF()) * parentCtx.transform;
  // The use is the context element of its content's context-fill and context-stroke.
  const std::optional<ContextPaint> outerContext = m_contextPaint;
  m_contextPaint = ContextPaint{style.fill, style.stroke.paint};
  node->transform = ctx.transform;
  if (target->name == QLatin1String("symbol") || target->name == QLatin1String("svg")) {
    const ECSVGStyle targetStyle = computeStyle(*target, style, ctx);
    if (!targetStyle.displayNone) {
      const double w = e.hasAttribute(QStringLiteral("width")) ? length(e, "width", style, parentCtx, ECSVGAxis::X)
                                                               : length(*target, "width", targetStyle, ctx, ECSVGAxis::X, ctx.viewport.width());
      const double h = e.hasAttribute(QStringLiteral("height")) ? length(e, "height", style, parentCtx, ECSVGAxis::Y)
                                                                : length(*target, "height", targetStyle, ctx, ECSVGAxis::Y, ctx.viewport.height());
      auto inner = std::make_shared<ECSVGNode>();
      inner->opacity = targetStyle.opacity;
      ECSVGContext symbolCtx = ctx;
      symbolCtx.transform = ownTransform(*target) * ctx.transform;
      resolveViewport(*target, targetStyle, symbolCtx, QRectF(0, 0, w, h), *inner);
      if (!inner->children.empty()) node->children.push_back(std::move(inner));
    }
  } else if (auto content = resolveElement(*target, style, ctx)) {
    node->children.push_back(std::move(content));
  }
  m_instantiating.remove(target);
  m_contextPaint = outerContext;
  if (node->children.empty() || m_error.has_value()) return nullptr;
  applyClipAndMask(style, ctx, *node);
  return node;
}

QRectF ECSVGResolution::userBounds(const ECSVGNode& node) const {
  if (node.kind == ECSVGNode::Shape) return node.path.boundingRect();
  if (node.kind == ECSVGNode::Text) return node.textPath().boundingRect();
  if (node.kind == ECSVGNode::Image) return node.imageRect;
  bool invertible = false;
  const QTransform inverse = node.transform.inverted(&invertible);
  return invertible ? inverse.mapRect(node.canvasBounds()) : QRectF();
}

void ECSVGResolution::applyClipAndMask(const ECSVGStyle& style, const ECSVGContext& ctx, ECSVGNode& node) {
  if (ctx.inClipOrMask) return;
  if (!style.clipPathId.isEmpty()) {
    if (auto clip = clipPath(style.clipPathId, node, ctx)) node.clip = node.clip ? node.clip->intersected(*clip) : *clip;
  }
  if (!style.maskId.isEmpty()) node.mask = mask(style.maskId, node, ctx);
  if (!style.filterId.isEmpty()) node.filter = filter(style.filterId, node);
}

std::optional<QPainterPath> ECSVGResolution::clipPath(const QString& id, const ECSVGNode& target, const ECSVGContext& ctx) {
  const ECSVGElement* element = elementById(id);
  if (!element || element->name != QLatin1String("clipPath")) return std::nullopt;  // a broken reference clips nothing
  QTransform units;
  if (element->attribute(QStringLiteral("clipPathUnits")) == QLatin1String("objectBoundingBox")) {
    const QRectF box = userBounds(target);
    units = QTransform(box.width(), 0, 0, box.height(), box.x(), box.y());
  }
  ECSVGContext clipCtx = ctx;
  clipCtx.inClipOrMask = true;
  clipCtx.transform = units * ownTransform(*element) * target.transform;
  ECSVGStyle base;
  const ECSVGStyle style = computeStyle(*element, base, clipCtx);
  QPainterPath outline;
  outline.setFillRule(Qt::WindingFill);
  for (const auto& child : element->children) {
    if (child->isText()) continue;
    const auto n = resolveElement(*child, style, clipCtx);
    if (!n) continue;
    std::vector<const ECSVGNode*> stack{n.get()};
    while (!stack.empty()) {
      const ECSVGNode* c = stack.back();
      stack.pop_back();
      if (c->kind == ECSVGNode::Shape || c->kind == ECSVGNode::Text) outline = outline.united(c->canvasPath());
      for (const auto& cc : c->children) stack.push_back(cc.get());
    }
  }
  return outline;  // an empty clip path hides the element
}

std::shared_ptr<const ECSVGNode> ECSVGResolution::mask(const QString& id, const ECSVGNode& target, const ECSVGContext& ctx) {
  const ECSVGElement* element = elementById(id);
  if (!element || element->name != QLatin1String("mask")) return nullptr;
  QTransform units;
  if (element->attribute(QStringLiteral("maskContentUnits")) == QLatin1String("objectBoundingBox")) {
    const QRectF box = userBounds(target);
    units = QTransform(box.width(), 0, 0, box.height(), box.x(), box.y());
  }
  ECSVGContext maskCtx = ctx;
  maskCtx.inClipOrMask = true;
  maskCtx.transform = units * target.transform;
  ECSVGStyle base;
  const ECSVGStyle style = computeStyle(*element, base, maskCtx);
  auto node = std::make_shared<ECSVGNode>();
  node->transform = maskCtx.transform;
  resolveChildren(*element, style, maskCtx, *node);
  return node;  // an empty mask hides the element
}

std::optional<ECSVGDocument> ECSVGResolver::resolve(const ECSVGElement& root, ECError* error) const {
  ECSVGResolution resolution(m_limits, root);
  return resolution.run(error);
}

std::optional<ECSVGDocument> ECSVGResolver::documentFromData(const QByteArray& data, ECError* error, ECSVGLimits limits) {
  const auto root = ECSVGReader(limits).read(data, error);
  if (!root) return std::nullopt;
  return ECSVGResolver(limits).resolve(*root, error);
}
