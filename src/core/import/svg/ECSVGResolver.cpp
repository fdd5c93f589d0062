/*
 * Turns a parsed SVG element tree into a tree of ECSVGNode drawing nodes, together with the canvas
 * size, node count and warnings. The tree is first indexed for ids and style rules, then the
 * root's size and scale are worked out, then resolveChildren and resolveElement call each other
 * down the tree, with side paths for uses, viewports, clip paths and masks. Each node's transform
 * is accumulated down to the canvas, not relative to its parent node. The recursion shares
 * m_error, which ends the work once set, and counters that bound how far references may expand the
 * drawing. Everything relies on prepare having run first.
 */
#include "ECSVGResolver.h"

#include "ECParallel.h"
#include "ECSVGResolverPrivate.h"

#include <QFileInfo>
#include <atomic>

namespace {

// Elements whose content is only drawn when referenced.
bool isNeverRenderedDirectly(const QString& name) {
  // A function-local static is built once even when several threads arrive together, which matters
  // because the batches below call this from pool threads. A symbol is listed here, so it draws
  // nothing where it stands; resolveUse handles it without coming through this test.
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

// Reads the attribute straight from the element, for clip paths and symbols, which do not pass
// through resolveElement. A missing or unparsable transform gives the identity, so the content is
// still placed.
QTransform ownTransform(const ECSVGElement& e, const char* attribute = "transform") {
  const QString t = e.attribute(QString::fromLatin1(attribute));
  if (t.isEmpty()) return {};
  return ECSVGValues::parseTransform(t).value_or(QTransform());
}

}  // namespace

ECSVGResolution::ECSVGResolution(const ECSVGLimits& limits, const ECSVGElement& root, QString documentFolder, int imageDepth)
    : m_limits(limits), m_root(root), m_folder(std::move(documentFolder)), m_imageDepth(imageDepth) {}

// Visits the tree in document order, the element before its children. Style rules are gathered
// from the whole tree, so a style element at the end of the document still reaches elements that
// come before it.
void ECSVGResolution::indexElements(const ECSVGElement& e, int depth) {
  if (depth > m_limits.maxDepth) return;  // the reader already refuses deeper trees
  const QString id = e.id();
  // The first element with an id wins and later duplicates are ignored. The map holds plain
  // pointers into the tree, so the tree must outlive this resolution and stay unchanged meanwhile.
  if (!id.isEmpty() && !m_ids.contains(id)) m_ids.insert(id, &e);
  if (e.name == QLatin1String("style")) {
    const QString type = e.attribute(QStringLiteral("type"));
    if (type.isEmpty() || type == QLatin1String("text/css")) m_styleSheet.addRules(e.directText());
  }
  for (const auto& c : e.children)
    if (!c->isText()) indexElements(*c, depth + 1);
}

// Counts one more resolved element and tells whether work may go on. With maxNodes at 1000 the
// 1000th passes and the 1001st sets the error. Elements reached through a use count again for each
// use, which is what bounds references that multiply each other.
bool ECSVGResolution::countNode() {
  // Returning early keeps the first error instead of replacing it with a later one.
  if (m_error.has_value()) return false;
  if (++m_nodes > m_limits.maxNodes) {
    m_error =
        ECSVGErrors::overLimits(ECSVGErrors::text("_SVGImport_ExpandsTooMuch", {QString::number(m_limits.maxNodes)}));
    return false;
  }
  return true;
}

void ECSVGResolution::prepare() {
  // Both ownPixelSize and resolveAsImage call this on the same object; the flag keeps the style
  // rules from being added twice.
  if (m_prepared) return;
  m_prepared = true;
  // Indexing comes before the first computeStyle, so that the ids and style rules are complete by
  // then.
  indexElements(m_root, 0);
  m_rootStyle = computeStyle(m_root, ECSVGStyle(), ECSVGContext{});
}

// Needs prepare to have run, since lengths relative to the font size use m_rootStyle. Width or
// height stays empty when neither the attributes nor the view box give it, and run then measures
// the drawing.
ECSVGRootGeometry ECSVGResolution::rootGeometry() const {
  ECSVGRootGeometry g;
  // The root's size in user units (CSS pixels): width and height, else the view box's size. A percentage
  // has nothing to refer to on the root and counts as missing.
  const std::optional<QRectF> viewBox = ECSVGValues::parseViewBox(m_root.attribute(QStringLiteral("viewBox")));
  // Set from inside the lambda: one side in an absolute unit is enough to make the whole size
  // physical.
  bool physicalSize = false;
  auto side = [&](const char* name) -> std::optional<double> {
    const auto l = ECSVGValues::parseLength(m_root.attribute(QString::fromLatin1(name)));
    // Zero and negative lengths count as missing too. With percentages turned away here, the 0
    // passed below as their reference is never used.
    if (!l || l->value <= 0 || l->unit == ECSVGUnit::Percent) return std::nullopt;
    physicalSize = physicalSize || ECSVGValues::isAbsoluteUnit(l->unit);
    return ECSVGValues::toUserUnits(*l, m_rootStyle.fontSize, 0);
  };
  // References into g, so the derived sides and the scaling further down are written to the result
  // directly.
  std::optional<double>& width = g.width;
  std::optional<double>& height = g.height;
  width = side("width");
  height = side("height");
  // One side given: the other follows the view box's proportions; none: the view box's own size.
  if (viewBox && width && !height) height = *width * viewBox->height() / viewBox->width();
  // At most one of these two lines acts. With a 200 by 100 view box and only width 400, the line
  // above sets height to 400 * 100 / 200 = 200, and this condition is then false.
  if (viewBox && height && !width) width = *height * viewBox->width() / viewBox->height();
  if (viewBox && !width && !height) {
    width = viewBox->width();
    height = viewBox->height();
  }
  // The size that percentages inside the drawing refer to. It is in view box units where there is
  // a view box, and so is not touched by the scaling below.
  g.viewport = viewBox ? viewBox->size() : QSizeF(width.value_or(100), height.value_or(100));

  // Without a view box the transform stays the identity here: user units are already canvas units.
  if (viewBox && width && height)
    g.transform = ECSVGValues::viewBoxTransform(
        *viewBox, ECSVGValues::parsePreserveAspectRatio(m_root.attribute(QStringLiteral("preserveAspectRatio"))),
        QRectF(0, 0, *width, *height));
  // A canvas point is a pixel of a size given in pixels (or none), and a true point (3/4 of a CSS pixel) of a
  // size given in physical units, so that a drawing measured in millimetres comes in at its printed size.
  if (physicalSize) {
    g.pointsPerPixel = 72.0 / 96.0;
    // Multiplying on the right applies the scale after the view box mapping. A width of one inch
    // is 96 user units and becomes 96 * 0.75 = 72 points.
    g.transform *= QTransform::fromScale(g.pointsPerPixel, g.pointsPerPixel);
    if (width) *width *= g.pointsPerPixel;
    if (height) *height *= g.pointsPerPixel;
  }
  // An oversized canvas scales the whole drawing down to the largest canvas rather than cutting it off.
  if (width && height && (*width > ECLimits::maxCanvasSide || *height > ECLimits::maxCanvasSide)) {
    // The smaller ratio keeps the proportions and fits both sides. If the largest side were 1000,
    // a 4000 by 2000 canvas would get s = min(0.25, 0.5) = 0.25 and become 1000 by 500.
    const double s = std::min(ECLimits::maxCanvasSide / *width, ECLimits::maxCanvasSide / *height);
    g.transform *= QTransform::fromScale(s, s);
    // The reduction is recorded here as well, so that ownPixelSize and resolveAsImage can divide
    // it out again.
    g.pointsPerPixel *= s;
    *width *= s;
    *height *= s;
  }
  return g;
}

// Builds the root group under the given transform, which is the only thing that differs between a
// document of its own and an image inside another drawing. The caller must check m_error
// afterwards, as a node is returned even then.
std::shared_ptr<ECSVGNode> ECSVGResolution::resolveRoot(const QTransform& transform, const QSizeF& viewport) {
  ECSVGContext ctx;
  ctx.transform = transform;
  ctx.viewport = viewport;
  m_rootViewport = viewport;
  auto root = std::make_shared<ECSVGNode>();
  root->kind = ECSVGNode::Group;
  root->transform = transform;
  root->id = m_root.id();
  // When the batches are not kept, root and the node count are untouched, so resolving the members
  // in turn starts from a clean state.
  if (!resolveMembersInBatches(ctx, *root)) resolveChildren(m_root, m_rootStyle, ctx, *root);
  // Clip and mask come after the children because a group's bounding box is measured from its
  // content.
  if (!m_error.has_value()) applyClipAndMask(m_rootStyle, ctx, *root);
  root->opacity = m_rootStyle.opacity;
  return root;
}

std::optional<ECSVGDocument> ECSVGResolution::run(ECError* error) {
  prepare();
  const ECSVGRootGeometry g = rootGeometry();
  auto root = resolveRoot(g.transform, g.viewport);
  if (m_error.has_value()) {
    ecSetError(error, *m_error);
    return std::nullopt;
  }
  std::optional<double> width = g.width, height = g.height;
  ECSVGDocument doc;
  if (!width || !height) {
    // No size given: the canvas reaches to the drawing's far corner.
    const QRectF bounds = root->canvasBounds();
    // Only the right and bottom edges count, as the canvas starts at the origin: content from (20,
    // 10) to (300, 150) gives 300 by 150. An empty drawing falls back to 100, and a side that was
    // given is kept.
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

// The size in CSS pixels with every canvas scaling undone: an inch-wide root has width 72 and
// pointsPerPixel 0.75, which gives 96 again. Empty when either side is unknown.
std::optional<QSizeF> ECSVGResolution::ownPixelSize() {
  prepare();
  const ECSVGRootGeometry g = rootGeometry();
  if (!g.width || !g.height) return std::nullopt;
  return QSizeF(*g.width / g.pointsPerPixel, *g.height / g.pointsPerPixel);
}

std::shared_ptr<ECSVGNode> ECSVGResolution::resolveAsImage(const QTransform& base) {
  prepare();
  const ECSVGRootGeometry g = rootGeometry();
  // The transforms apply from left to right: view box and canvas scaling, then the inverse of
  // pointsPerPixel to return to the image's own pixels, then the caller's placement.
  auto root = resolveRoot(g.transform * QTransform::fromScale(1 / g.pointsPerPixel, 1 / g.pointsPerPixel) * base, g.viewport);
  return m_error.has_value() ? nullptr : root;
}

// Appends the drawn children in document order, which is also their order in the node. A null from
// resolveElement means either nothing to draw or an error, and the m_error test at the top of the
// loop tells them apart.
void ECSVGResolution::resolveChildren(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx, ECSVGNode& node) {
  const bool isSwitch = e.name == QLatin1String("switch");
  for (const auto& child : e.children) {
    if (m_error.has_value()) return;
    if (child->isText()) continue;
    // The presence of the attribute alone rules a child out; its value is not read.
    if (isSwitch && child->hasAttribute(QStringLiteral("requiredExtensions"))) continue;
    // In a switch, a child that resolves to nothing does not end the search, so the next child
    // gets its turn.
    if (auto n = resolveElement(*child, style, ctx)) {
      node.children.push_back(std::move(n));
      if (isSwitch) break;  // a switch draws its first usable child only
    }
  }
}

// The root's members in batches, each resolved by a copy of this resolution on a thread of the pool (the
// tree, its ids and style sheet are only read; gradients and patterns are resolved again by each batch that
// uses them). Where a batch fails, warns or places markers, whose limit is the drawing's, nothing is kept
// and the caller resolves the members in turn: errors and warnings come as they always do. False then, or
// when the drawing is too small to share out.
bool ECSVGResolution::resolveMembersInBatches(const ECSVGContext& ctx, ECSVGNode& root) {
  constexpr size_t kMembersPerBatch = 256;
  // A cheap first test on the raw child count, which includes text; it is repeated below once the
  // text nodes are gone. Drawings embedded as images are not shared out.
  if (!m_limits.inBatches || m_imageDepth > 0 || m_root.children.size() < 2 * kMembersPerBatch) return false;
  std::vector<const ECSVGElement*> members;
  members.reserve(m_root.children.size());
  for (const auto& child : m_root.children)
    if (!child->isText()) members.push_back(child.get());
  if (members.size() < 2 * kMembersPerBatch) return false;
  // A batch that is skipped because another one failed keeps kept = false, and so also rejects the
  // whole result.
  struct Batch {
    std::vector<std::shared_ptr<ECSVGNode>> nodes;
    int nodeCount = 0;
    bool kept = false;
  };
  // Rounds up: 600 members give (600 + 255) / 256 = 3 batches, of 256, 256 and 88 members.
  const size_t count = (members.size() + kMembersPerBatch - 1) / kMembersPerBatch;
  std::vector<Batch> batches(count);
  // Read and written by several threads. Once one batch cannot be kept the others are wasted work,
  // so those not yet started return at once.
  std::atomic<bool> unkept{false};
  ecParallelFor(qsizetype(count), [&](qsizetype b) {
    if (unkept) return;
    ECSVGResolution part(*this);
    // Each copy counts from zero, so the counts can be added up afterwards without including this
    // resolution's own count several times.
    part.m_nodes = 0;
    Batch& batch = batches[size_t(b)];
    const size_t from = size_t(b) * kMembersPerBatch, to = std::min(members.size(), from + kMembersPerBatch);
    for (size_t i = from; i < to && !part.failed(); ++i) {
      if (auto n = part.resolveElement(*members[i], m_rootStyle, ctx)) batch.nodes.push_back(std::move(n));
    }
    // The copy starts with this resolution's marker count, so any difference means that the batch
    // placed markers.
    batch.kept = !part.failed() && part.m_warnings.isEmpty() && part.m_markerInstances == m_markerInstances;
    batch.nodeCount = part.m_nodes;
    if (!batch.kept) unkept = true;
  });
  // Each batch may reach maxNodes by itself, so the sum is kept in 64 bits and checked against the
  // limit as a whole. Nothing is written to m_nodes or root until every test has passed.
  qint64 nodes = m_nodes;
  for (const Batch& b : batches) {
    if (!b.kept) return false;
    nodes += b.nodeCount;
  }
  if (nodes > m_limits.maxNodes) return false;
  m_nodes = int(nodes);
  // Batches are joined by index and not by finishing time, which preserves the document order.
  for (Batch& b : batches) {
    for (auto& n : b.nodes) root.children.push_back(std::move(n));
  }
  return true;
}

// Resolves one element with everything below it, or returns null when it draws nothing or an error
// was set. The order is style, then geometry and content, then clip, mask and filter, because the
// last step needs the node's final transform and bounds.
std::shared_ptr<ECSVGNode> ECSVGResolution::resolveElement(const ECSVGElement& e, const ECSVGStyle& parentStyle,
                                                           const ECSVGContext& parentCtx) {
  if (isNeverRenderedDirectly(e.name)) return nullptr;
  ECSVGRecursionGuard guard(*this);
  if (guard.tooDeep()) {
    m_error = ECSVGErrors::overLimits(ECSVGErrors::text("_SVGImport_ReferencesTooDeep"));
    return nullptr;
  }
  const ECSVGStyle style = computeStyle(e, parentStyle, parentCtx);
  // Tested before countNode, so hidden subtrees do not use up the node limit.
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
  // A nested svg ignores its transform here; resolveViewport places it instead.
  const QTransform local = isNestedSVG ? QTransform() : style.transform.value_or(QTransform());
  // The element's own transform applies first, then the parent's. The empty box is a first
  // placement for elements whose bounds are not known yet.
  if (!isNestedSVG) ctx.transform = originAdjusted(local, style, parentCtx, QRectF()) * parentCtx.transform;
  node->transform = ctx.transform;
  // transform-origin on the element's own bounds: they are known once its geometry is.
  auto placeOnOwnBounds = [&](const QRectF& box) {
    // Only the node is moved, not ctx. Clip and mask follow the node's transform, so they move
    // along with it.
    if (style.transformFillBox) node->transform = originAdjusted(local, style, parentCtx, box) * parentCtx.transform;
  };

  bool keep = true;
  if (isShapeElement(e.name)) {
    node->kind = ECSVGNode::Shape;
    keep = resolveShape(e, style, ctx, *node) && style.visible;
    if (keep) {
      placeOnOwnBounds(node->path.boundingRect());
      checkPatternTiles(*node);
      // The node is handed over and may come back as a different one, or as null when there is
      // nothing to draw, so the earlier pointer must not be used after this call.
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
    // Measured in the parent's context, because the position and size of a nested svg are in its
    // parent's coordinates.
    const QRectF viewport(length(e, "x", style, parentCtx, ECSVGAxis::X), length(e, "y", style, parentCtx, ECSVGAxis::Y),
                          length(e, "width", style, parentCtx, ECSVGAxis::X, parentCtx.viewport.width()),
                          length(e, "height", style, parentCtx, ECSVGAxis::Y, parentCtx.viewport.height()));
    resolveViewport(e, style, parentCtx, viewport, *node);
  } else if (e.name == QLatin1String("g") || e.name == QLatin1String("a") || e.name == QLatin1String("switch")) {
    // Measuring resolves the content one extra time, so nested groups would double the work at
    // each level. Beyond four measurements inside each other, a group keeps the placement made
    // above with an empty box.
    if (style.transformFillBox && !style.transformOrigin.isEmpty() && !local.isIdentity() && m_measuring < 4) {
      // A group's own bounds come from its content placed without its transform; then it is placed with it.
      ECSVGNode probe;
      // The probe is thrown away, so its nodes and markers are taken off the counters again. An
      // error it meets does stay, and stops the real pass below.
      const int nodes = m_nodes, markers = m_markerInstances;
      ++m_measuring;
      resolveChildren(e, style, parentCtx, probe);
      --m_measuring;
      m_nodes = nodes;
      m_markerInstances = markers;
      bool invertible = false;
      const QTransform inverse = parentCtx.transform.inverted(&invertible);
      // The probe's bounds are on the canvas, and the inverse brings them back to the group's user
      // space, where the origin is defined. With a parent transform that cannot be inverted, the
      // first placement stands.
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

// Shared by nested svg elements and by uses of a symbol or svg. A viewport without area leaves the
// node with no children.
void ECSVGResolution::resolveViewport(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& parentCtx,
                                      const QRectF& viewport, ECSVGNode& node) {
  if (viewport.width() <= 0 || viewport.height() <= 0) return;
  ECSVGContext ctx = parentCtx;
  QTransform local = QTransform::fromTranslate(viewport.x(), viewport.y());
  ctx.viewport = viewport.size();
  if (const auto viewBox = ECSVGValues::parseViewBox(e.attribute(QStringLiteral("viewBox")))) {
    // Replaces the translation above instead of adding to it, since the viewport rectangle passed
    // in already carries the position.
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
    // The viewport is in the parent's coordinates, so the parent's transform maps it;
    // ctx.transform would apply the view box scaling to it as well. A clip path on the element
    // later narrows this clip.
    node.clip = parentCtx.transform.map(clip);
  }
}

std::shared_ptr<ECSVGNode> ECSVGResolution::resolveUse(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& parentCtx) {
  const ECSVGElement* target = elementById(ECSVGValues::localHref(e.attribute(QStringLiteral("href"))));
  // m_instantiating holds the targets of the uses now being expanded, so a target that leads back
  // to itself through other uses ends here.
  if (!target || m_instantiating.contains(target)) return nullptr;  // external, missing or cyclic
  for (const ECSVGElement* p = &e; p; p = p->parent)
    if (p == target) return nullptr;  // a use inside its own target
  // Paired with the remove further down. A return added between the two would make later uses of
  // this target draw nothing and would leave the wrong context paint in place.
  m_instantiating.insert(target);
  auto node = std::make_shared<ECSVGNode>();
  node->id = e.id();
  node->opacity = style.opacity;
  node->blendMode = style.blendMode;
  node->isolated = style.isolate;
  ECSVGContext ctx = parentCtx;
  const QTransform placement = QTransform::fromTranslate(length(e, "x", style, parentCtx, ECSVGAxis::X),
                                                         length(e, "y", style, parentCtx, ECSVGAxis::Y));
  // The x and y offset applies before the use's own transform: with x = 10 and scale(2), the point
  // 0 lands at (0 + 10) * 2 = 20.
  ctx.transform = placement * originAdjusted(style.transform.value_or(QTransform()), style, parentCtx, QRectF()) * parentCtx.transform;
  // The use is the context element of its content's context-fill and context-stroke.
  const std::optional<ContextPaint> outerContext = m_contextPaint;
  m_contextPaint = ContextPaint{style.fill, style.stroke.paint};
  node->transform = ctx.transform;
  if (target->name == QLatin1String("symbol") || target->name == QLatin1String("svg")) {
    // The target's style is computed from the style of the use, not from that of its place in the
    // document, so what the use sets is inherited by the content.
    const ECSVGStyle targetStyle = computeStyle(*target, style, ctx);
    if (!targetStyle.displayNone) {
      // A width or height on the use overrides the target's own. Each is measured in the context
      // of the element it is written on.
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

// The bounding box in the node's own user space, which bounding box units refer to. Shapes, texts
// and images know it directly. A group has its canvas bounds mapped back, and yields an empty box
// if its transform cannot be inverted.
QRectF ECSVGResolution::userBounds(const ECSVGNode& node) const {
  if (node.kind == ECSVGNode::Shape) return node.path.boundingRect();
  if (node.kind == ECSVGNode::Text) return node.textPath().boundingRect();
  if (node.kind == ECSVGNode::Image) return node.imageRect;
  bool invertible = false;
  const QTransform inverse = node.transform.inverted(&invertible);
  return invertible ? inverse.mapRect(node.canvasBounds()) : QRectF();
}

void ECSVGResolution::applyClipAndMask(const ECSVGStyle& style, const ECSVGContext& ctx, ECSVGNode& node) {
  if (!style.clipPathId.isEmpty()) {
    // A node may already carry a clip from its viewport; both must hold, so they are intersected.
    // This works directly because both are in canvas coordinates.
    if (auto clip = clipPath(style.clipPathId, node, ctx)) node.clip = node.clip ? node.clip->intersected(*clip) : *clip;
  }
  // Inside a clip path only the outline counts, so masks and filters are not resolved there.
  if (ctx.inClip) return;
  if (!style.maskId.isEmpty()) node.mask = mask(style.maskId, node, ctx);
  if (!style.filterValue.isEmpty()) node.filter = filterList(style, node, ctx);
}

// Returns the outline in canvas coordinates. No value means that nothing is clipped, while an
// empty path clips everything away, so callers must keep the two apart.
std::optional<QPainterPath> ECSVGResolution::clipPath(const QString& id, const ECSVGNode& target, const ECSVGContext& ctx) {
  const ECSVGElement* element = elementById(id);
  // A broken reference clips nothing, and a reference back to a clip path being resolved is left out.
  if (!element || element->name != QLatin1String("clipPath") || m_referencing.contains(element)) return std::nullopt;
  const ECSVGReferenceGuard guard(*this, element);
  QTransform units;
  if (element->attribute(QStringLiteral("clipPathUnits")) == QLatin1String("objectBoundingBox")) {
    const QRectF box = userBounds(target);
    // Maps the unit square onto the box: for a 50 by 20 box at (10, 5), the point (0.5, 0.5)
    // becomes (0.5 * 50 + 10, 0.5 * 20 + 5) = (35, 15).
    units = QTransform(box.width(), 0, 0, box.height(), box.x(), box.y());
  }
  ECSVGContext clipCtx = ctx;
  clipCtx.inClip = true;
  // Box units apply first, then the clip path's transform, then that of the clipped element.
  clipCtx.transform = units * ownTransform(*element) * target.transform;
  ECSVGStyle base;
  const ECSVGStyle style = computeStyle(*element, base, clipCtx);
  QPainterPath outline;
  outline.setFillRule(Qt::WindingFill);
  for (const auto& child : element->children) {
    // Only shapes, texts and uses of them take part; groups and the rest are no part of a clip path.
    if (!isShapeElement(child->name) && child->name != QLatin1String("text") && child->name != QLatin1String("use")) continue;
    const auto n = resolveElement(*child, style, clipCtx);
    if (!n) continue;
    const ECSVGNode* shape = n.get();
    if (n->kind == ECSVGNode::Group) {  // a use
      // A use is accepted only when it leads straight to one shape or text; one that refers to a
      // group adds nothing.
      if (n->children.size() != 1) continue;
      shape = n->children.front().get();
      if (shape->kind != ECSVGNode::Shape && shape->kind != ECSVGNode::Text) continue;
    }
    if (shape->kind != ECSVGNode::Shape && shape->kind != ECSVGNode::Text) continue;
    QPainterPath part = shape->canvasPath();
    if (shape->clip) part = part.intersected(*shape->clip);
    // When the shape came through a use, the clip of the use narrows it as well as its own.
    if (shape != n.get() && n->clip) part = part.intersected(*n->clip);
    // United and not just appended, so overlapping parts stay inside the outline.
    outline = outline.united(part);
  }
  // The clip path's own clip path narrows it.
  if (!style.clipPathId.isEmpty()) {
    // Resolved for the same target. This element is still marked as being referenced, so a chain
    // that returns to it ends without a value.
    if (const auto own = clipPath(style.clipPathId, target, ctx)) outline = outline.intersected(*own);
  }
  return outline;  // an empty clip path hides the element
}

// Returns null when the reference is broken, which leaves the element unmasked, and a node without
// children when the mask has no area, which hides it.
std::shared_ptr<const ECSVGNode> ECSVGResolution::mask(const QString& id, const ECSVGNode& target, const ECSVGContext& ctx) {
  const ECSVGElement* element = elementById(id);
  // A broken reference masks nothing, and a reference back to a mask being resolved is left out.
  if (!element || element->name != QLatin1String("mask") || m_referencing.contains(element)) return nullptr;
  const ECSVGReferenceGuard guard(*this, element);
  ECSVGStyle base;
  const ECSVGStyle style = computeStyle(*element, base, ctx);
  auto node = std::make_shared<ECSVGNode>();  // an empty mask hides the element
  const QRectF box = userBounds(target);
  // The region: fractions of the bounding box (by default 10 % beyond each side), or user units.
  QRectF region;
  if (element->attribute(QStringLiteral("maskUnits")) == QLatin1String("userSpaceOnUse")) {
    auto side = [&](const char* key, double fallbackPercent, ECSVGAxis axis) {
      const auto l = ECSVGValues::parseLength(element->attribute(QString::fromLatin1(key)));
      return ECSVGValues::toUserUnits(l.value_or(ECSVGLength{fallbackPercent, ECSVGUnit::Percent}), style.fontSize,
                                      percentReference(ctx.viewport, axis));
    };
    // With a 200 by 100 viewport the defaults give x = -20, y = -10, width 240 and height 120.
    region = QRectF(side("x", -10, ECSVGAxis::X), side("y", -10, ECSVGAxis::Y), side("width", 120, ECSVGAxis::X),
                    side("height", 120, ECSVGAxis::Y));
  } else {
    auto fraction = [&](const char* key, double fallback) {
      const auto l = ECSVGValues::parseLength(element->attribute(QString::fromLatin1(key)));
      // "25%" and "0.25" both give 0.25. For a box 100 wide at x = 50, the defaults give a region
      // from 40 to 160.
      return !l ? fallback : l->unit == ECSVGUnit::Percent ? l->value / 100 : l->value;
    };
    region = QRectF(box.x() + fraction("x", -0.1) * box.width(), box.y() + fraction("y", -0.1) * box.height(),
                    fraction("width", 1.2) * box.width(), fraction("height", 1.2) * box.height());
  }
  // Written as a negation so that a size that is not a number is turned away too.
  if (!(region.width() > 0 && region.height() > 0)) return node;
  QTransform units;
  if (element->attribute(QStringLiteral("maskContentUnits")) == QLatin1String("objectBoundingBox"))
    units = QTransform(box.width(), 0, 0, box.height(), box.x(), box.y());
  ECSVGContext maskCtx = ctx;
  maskCtx.inClip = false;
  maskCtx.transform = units * target.transform;
  node->transform = maskCtx.transform;
  resolveChildren(*element, style, maskCtx, *node);
  QPainterPath clip;
  clip.addRect(region);
  // The region is already in the target's user units, so it is mapped by the target's transform;
  // maskCtx.transform could apply the box units a second time.
  node->clip = target.transform.map(clip);
  // mask-type is a presentation attribute of the mask, also written in its style attribute.
  QString type = element->attribute(QStringLiteral("mask-type"));
  // A declaration in the style attribute overrides the plain attribute, and the last of several
  // wins.
  for (const auto& d : ECSVGStyleSheet::parseDeclarations(element->attribute(QStringLiteral("style"))))
    if (d.first == QLatin1String("mask-type")) type = d.second;
  node->maskUsesAlpha = type.trimmed() == QLatin1String("alpha");
  // A mask on the mask element masks its content in turn.
  if (!style.maskId.isEmpty()) node->mask = mask(style.maskId, target, ctx);
  return node;
}

// canonicalFilePath resolves symbolic links and ".." parts, and gives an empty string for a folder
// that does not exist.
ECSVGResolver::ECSVGResolver(ECSVGLimits limits, const QString& documentFolder)
    : m_limits(limits), m_documentFolder(documentFolder.isEmpty() ? QString() : QFileInfo(documentFolder).canonicalFilePath()) {}

std::optional<ECSVGDocument> ECSVGResolver::resolve(const ECSVGElement& root, ECError* error) const {
  // Each call gets a resolution of its own, so counters, warnings and errors do not carry over
  // from one document to the next.
  ECSVGResolution resolution(m_limits, root, m_documentFolder);
  return resolution.run(error);
}

std::optional<ECSVGDocument> ECSVGResolver::documentFromData(const QByteArray& data, ECError* error, ECSVGLimits limits,
                                                            const QString& documentFolder) {
  std::shared_ptr<const ECSVGElement> root = ECSVGReader(limits).read(data, error);
  if (!root) return std::nullopt;
  auto document = ECSVGResolver(limits, documentFolder).resolve(*root, error);
  // The resolved drawing holds nothing of the element tree.
  if (document && document->nodeCount >= ECSVGDocument::freedElsewhereFromNodes) ecReleaseElsewhere(std::move(root));
  return document;
}
