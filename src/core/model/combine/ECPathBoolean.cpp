#include "ECPathBoolean.h"

#include "ECLogging.h"

#include <2geom/bezier-curve.h>
#include <2geom/exception.h>
#include <2geom/intersection-graph.h>
#include <2geom/path.h>
#include <2geom/pathvector.h>
#include <cmath>
#include <optional>

namespace {
// --- Conversion --------------------------------------------------------------------------------------------

bool finitePoint(const QPainterPath::Element& e) { return std::isfinite(e.x) && std::isfinite(e.y); }

Geom::PathVector toGeom(const QPainterPath& path) {
  Geom::PathVector out;
  std::optional<Geom::Path> current;
  auto flush = [&] {
    if (current && !current->empty()) {
      current->close(true);
      out.push_back(*current);
    }
    current.reset();
  };
  const int count = path.elementCount();
  for (int i = 0; i < count; ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (!finitePoint(e)) return {};
    const Geom::Point p(e.x, e.y);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        flush();
        current.emplace(p);
        break;
      case QPainterPath::LineToElement:
        if (!current) current.emplace(p);
        else if (current->finalPoint() != p) current->appendNew<Geom::LineSegment>(p);
        break;
      case QPainterPath::CurveToElement: {
        if (i + 2 >= count) return {};
        const QPainterPath::Element c2 = path.elementAt(i + 1);
        const QPainterPath::Element end = path.elementAt(i + 2);
        if (!finitePoint(c2) || !finitePoint(end)) return {};
        if (!current) current.emplace(p);
        current->appendNew<Geom::CubicBezier>(p, Geom::Point(c2.x, c2.y), Geom::Point(end.x, end.y));
        i += 2;
        break;
      }
      case QPainterPath::CurveToDataElement:
        break;
    }
  }
  flush();
  return out;
}

// Boolean results are sets of non-overlapping boundaries (holes included), which only the odd-even rule
// reads right whatever the orientation of each boundary.
QPainterPath toQt(const Geom::PathVector& paths) {
  QPainterPath out;
  out.setFillRule(Qt::OddEvenFill);
  for (const Geom::Path& path : paths) {
    if (path.empty()) continue;
    const Geom::Point start = path.initialPoint();
    out.moveTo(start.x(), start.y());
    for (const Geom::Curve& curve : path) {
      const auto* bezier = dynamic_cast<const Geom::BezierCurve*>(&curve);
      const Geom::Point end = curve.finalPoint();
      if (bezier && bezier->order() == 3) {
        const Geom::Point c1 = (*bezier)[1], c2 = (*bezier)[2];
        out.cubicTo(c1.x(), c1.y(), c2.x(), c2.y(), end.x(), end.y());
      } else if (bezier && bezier->order() == 2) {
        const Geom::Point c = (*bezier)[1];
        out.quadTo(c.x(), c.y(), end.x(), end.y());
      } else {
        out.lineTo(end.x(), end.y());
      }
    }
    out.closeSubpath();
  }
  return out;
}

// --- Engines ---------------------------------------------------------------------------------------------------

QPainterPath qtCombine(const QPainterPath& a, const QPainterPath& b, int mode) {
  QPainterPath out;
  switch (mode) {
    case ECCombineSubtract: out = a.subtracted(b); break;
    case ECCombineIntersect: out = a.intersected(b); break;
    case ECCombineExclude: out = a.subtracted(b).united(b.subtracted(a)); break;
    default: out = a.united(b); break;
  }
  out.setFillRule(Qt::OddEvenFill);
  return out;
}

// lib2geom can answer wrongly without an error when operands share whole edges (identical shapes, for
// one): results whose bounds break what the operation allows go to the other engine.
bool plausible(const QPainterPath& out, const QPainterPath& a, const QPainterPath& b, int mode) {
  const QRectF ra = a.boundingRect(), rb = b.boundingRect(), ro = out.boundingRect();
  const double tolerance = 0.01 * std::max({1.0, ra.width(), ra.height(), rb.width(), rb.height()});
  auto within = [&](const QRectF& inner, const QRectF& outer) {
    return inner.isEmpty() || outer.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(inner);
  };
  switch (mode) {
    case ECCombineSubtract: return within(ro, ra);
    case ECCombineIntersect: return within(ro, ra) && within(ro, rb);
    case ECCombineExclude: return within(ro, ra.united(rb));
    default: {
      const QRectF all = ra.united(rb);
      return !out.isEmpty() && within(ro, all) && within(all, ro);
    }
  }
}

std::optional<QPainterPath> geomCombine(const QPainterPath& a, const QPainterPath& b, int mode) {
  const Geom::PathVector ga = toGeom(a);
  const Geom::PathVector gb = toGeom(b);
  if (ga.empty() || gb.empty()) {
    // One side is empty: the answer needs no intersections.
    const bool aEmpty = ga.empty();
    const bool bEmpty = gb.empty();
    switch (mode) {
      case ECCombineSubtract: return aEmpty ? QPainterPath() : toQt(ga);
      case ECCombineIntersect: return QPainterPath();
      default:
        if (aEmpty && bEmpty) return QPainterPath();
        return toQt(aEmpty ? gb : ga);
    }
  }
  if (a == b) {
    // Identical operands: every edge coincides, which the intersection graph cannot order.
    return (mode == ECCombineAdd || mode == ECCombineIntersect) ? toQt(ga) : QPainterPath();
  }
  try {
    Geom::PathIntersectionGraph graph(ga, gb);
    if (!graph.valid()) return std::nullopt;
    QPainterPath out;
    switch (mode) {
      case ECCombineSubtract: out = toQt(graph.getAminusB()); break;
      case ECCombineIntersect: out = toQt(graph.getIntersection()); break;
      case ECCombineExclude: out = toQt(graph.getXOR()); break;
      default: out = toQt(graph.getUnion()); break;
    }
    if (!plausible(out, a, b, mode)) return std::nullopt;
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}
}  // namespace

QPainterPath ECPathBoolean::combine(const QPainterPath& below, const QPainterPath& above, int mode, ECPathBooleanEngine engine) {
  if (mode < ECCombineAdd || mode > ECCombineExclude) mode = ECCombineAdd;
  if (engine == ECPathBooleanEngine::Geom) {
    if (auto result = geomCombine(below, above, mode)) return *result;
    ECLogging::logFromClassName(QStringLiteral("ECPathBoolean"), ECLogging::Debug,
                                QStringLiteral("lib2geom could not combine; using flattened outlines"));
  }
  return qtCombine(below, above, mode);
}

QPainterPath ECPathBoolean::unite(const QList<QPainterPath>& paths, ECPathBooleanEngine engine) {
  if (paths.isEmpty()) return QPainterPath();
  QList<QPainterPath> level = paths;
  while (level.size() > 1) {
    QList<QPainterPath> next;
    next.reserve(level.size() / 2 + 1);
    for (int i = 0; i + 1 < level.size(); i += 2) next.append(combine(level[i], level[i + 1], ECCombineAdd, engine));
    if (level.size() % 2) next.append(level.last());
    level = std::move(next);
  }
  return level.first();
}

QPainterPath ECPathBoolean::combineAll(const QList<QPair<QPainterPath, int>>& layers, ECPathBooleanEngine engine) {
  QPainterPath result;
  int i = 0;
  while (i < layers.size()) {
    // A run of adding layers is united on its own first (balanced), then joins what lies below.
    QList<QPainterPath> run;
    const bool first = i == 0;
    while (i < layers.size() && (layers[i].second == ECCombineAdd || (first && run.isEmpty()))) run.append(layers[i++].first);
    if (!run.isEmpty()) {
      const QPainterPath united = unite(run, engine);
      result = first ? united : combine(result, united, ECCombineAdd, engine);
      continue;
    }
    result = combine(result, layers[i].first, layers[i].second, engine);
    ++i;
  }
  return result;
}

bool ECPathBoolean::membersNeedBooleans(const ECBaseObjectList& members) {
  bool firstSeen = false;
  for (const auto& m : members) {
    if (!m || !m->hasValidMaskRect()) continue;
    if (firstSeen && m->enclosingGroupObjectCombineMode() != ECCombineAdd) return true;
    firstSeen = true;
  }
  return false;
}

QPainterPath ECPathBoolean::combinedOutlineOfMembers(const ECBaseObjectList& members, ECPathBooleanEngine engine) {
  QList<QPair<QPainterPath, int>> layers;
  for (const auto& m : members) {
    if (!m || !m->hasValidMaskRect()) continue;
    layers.append({m->canvasOutlinePath(), m->enclosingGroupObjectCombineMode()});
  }
  if (!membersNeedBooleans(members)) {
    // Only adding members: the filled union draws the same as the plain sum, so spare the booleans.
    QPainterPath sum;
    sum.setFillRule(Qt::WindingFill);
    for (const auto& l : layers) sum.addPath(l.first);
    return sum;
  }
  return combineAll(layers, engine);
}
