// Patterns: attributes and content inherited along href chains, units, view box, transform.
#include "ECSVGResolverPrivate.h"

namespace {

bool isPattern(const ECSVGElement* e) { return e && e->name == QLatin1String("pattern"); }

// Text nodes, such as the white space between tags, do not count, so a pattern holding only those
// takes its content from further along the href chain.
bool hasElementChildren(const ECSVGElement& e) {
  return std::any_of(e.children.begin(), e.children.end(), [](const auto& c) { return !c->isText(); });
}

// Tiles drawn finer than this (canvas points) or with more pixels per side than this are drawn coarser.
constexpr double finestTile = 0.25;
constexpr double coarsestTile = 2048;

}  // namespace

// Resolves each id once and keeps the answer. Null means there is no such pattern, and parsePaint
// then uses the fallback colour; a pattern with null content means "paint nothing" and ignores the
// fallback. The two must stay distinct.
std::shared_ptr<const ECSVGPattern> ECSVGResolution::pattern(const QString& id) {
  if (id.isEmpty()) return nullptr;
  if (const auto it = m_patterns.constFind(id); it != m_patterns.cend()) return *it;
  m_patterns.insert(id, nullptr);  // content that refers back to this pattern while it resolves finds none
  const ECSVGElement* element = elementById(id);
  if (!isPattern(element)) return nullptr;

  const QList<const ECSVGElement*> chain = hrefChain(*element);
  auto inherited = [&](const char* key) { return inheritedAttribute(chain, QString::fromLatin1(key)); };

  auto p = std::make_shared<ECSVGPattern>();
  // The two units have opposite defaults: a missing attribute reads as empty, which makes the tile
  // relative to the bounding box but leaves the content in user space.
  p->tileInBoundingBox = inherited("patternUnits") != QLatin1String("userSpaceOnUse");
  p->contentInBoundingBox = inherited("patternContentUnits") == QLatin1String("objectBoundingBox");
  p->patternTransform = ECSVGValues::parseTransform(inherited("patternTransform")).value_or(QTransform());
  p->viewBox = ECSVGValues::parseViewBox(inherited("viewBox"));
  const auto ratio = ECSVGValues::parsePreserveAspectRatio(inherited("preserveAspectRatio"));
  p->stretch = ratio.none;
  p->slice = ratio.slice;
  p->alignX = ratio.alignX;
  p->alignY = ratio.alignY;
  // A width of "25%" gives 0.25 in bounding-box units, or 200 in user space with a root viewport
  // 800 wide. A missing or unreadable value gives 0, so a pattern without a width or height ends
  // up without area.
  auto coordinate = [&](const char* key, ECSVGAxis axis) {
    const auto l = ECSVGValues::parseLength(inherited(key));
    if (!l) return 0.0;
    if (p->tileInBoundingBox) return l->unit == ECSVGUnit::Percent ? l->value / 100.0 : l->value;
    return ECSVGValues::toUserUnits(*l, 16, percentReference(m_rootViewport, axis));
  };
  p->tile = QRectF(coordinate("x", ECSVGAxis::X), coordinate("y", ECSVGAxis::Y), coordinate("width", ECSVGAxis::X),
                   coordinate("height", ECSVGAxis::Y));
  // A tile without area disables the paint.
  if (p->tile.width() <= 0 || p->tile.height() <= 0) {
    m_patterns.insert(id, p);
    return p;
  }

  // The content of the first pattern of the chain that has any, inheriting from its own ancestors.
  const auto owner = std::find_if(chain.begin(), chain.end(), [](const ECSVGElement* e) { return hasElementChildren(*e); });
  if (owner != chain.end()) {
    // The result is shared by everything that names this id, so the content must not pick up the
    // context paint of whichever element asked first. It is put back after resolving.
    const std::optional<ContextPaint> outer = m_contextPaint;
    m_contextPaint.reset();
    ECSVGContext ctx;
    ctx.viewport = p->viewBox ? p->viewBox->size() : m_rootViewport;
    auto content = std::make_shared<ECSVGNode>();
    content->kind = ECSVGNode::Group;
    resolveChildren(**owner, styleInDocument(**owner), ctx, *content);
    m_contextPaint = outer;
    if (!content->children.empty()) p->content = content;
  }
  m_patterns.insert(id, p);
  return p;
}

// Only warns and changes nothing in the node. The scale is the square root of the determinant's
// size, a mean of both directions: stretching by 2 and by 8 counts as 4, so a tile of 0.05 by 10
// has sides of 0.2 and 40 and is reported as too fine.
void ECSVGResolution::checkPatternTiles(const ECSVGNode& node) {
  auto check = [&](const ECSVGPaint& paint, const QRectF& box) {
    if (paint.kind != ECSVGPaint::Pattern || !paint.pattern) return;
    const QRectF tile = paint.pattern->tileFor(box);
    const QTransform toCanvas = paint.pattern->patternTransform * node.transform;
    const double scale = std::sqrt(std::fabs(toCanvas.determinant()));
    const double side = std::min(tile.width(), tile.height()) * scale, longest = std::max(tile.width(), tile.height()) * scale;
    if ((side > 0 && side < finestTile) || longest > coarsestTile)
      warn(ECSVGErrors::text("_SVGImport_PatternTilesBounded"));
  };
  if (node.kind == ECSVGNode::Shape) {
    check(node.fill, node.path.boundingRect());
    check(node.stroke.paint, node.path.boundingRect());
  } else if (node.kind == ECSVGNode::Text) {
    // Each run is checked against the box of the whole text, not its own.
    const QRectF box = node.textPath().boundingRect();
    for (const ECSVGTextRun& run : node.runs) {
      check(run.fill, box);
      check(run.stroke.paint, box);
    }
  }
}
