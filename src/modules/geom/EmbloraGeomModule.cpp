// The path module: lib2geom's curve-keeping booleans behind ECGeomModule (libemblora-geom.so).
#include "ECGeomModule.h"

#include <2geom/bezier-curve.h>
#include <2geom/exception.h>
#include <2geom/intersection-graph.h>
#include <2geom/path.h>
#include <2geom/pathvector.h>
#include <cmath>
#include <optional>

namespace {
// Tells whether both coordinates are ordinary numbers, neither NaN nor infinite.
bool finitePoint(const QPainterPath::Element& e) { return std::isfinite(e.x) && std::isfinite(e.y); }

// Walks the elements once and collects each subpath in current until the next move or the end
// flushes it. The result is empty for a path without segments, and also for a non-finite
// coordinate or a curve that lacks its last two elements.
Geom::PathVector toGeom(const QPainterPath& path) {
  Geom::PathVector out;
  std::optional<Geom::Path> current;
  auto flush = [&] {
    if (current && !current->empty()) {
      // A move with nothing after it has no segments and is dropped. The others are closed, since
      // the booleans work on areas, not on open lines.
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
        // A line with no move before it only sets the starting point. Below, a line to the point
        // already reached is skipped, so no zero-length segment enters the path.
        if (!current) current.emplace(p);
        else if (current->finalPoint() != p) current->appendNew<Geom::LineSegment>(p);
        break;
      case QPainterPath::CurveToElement: {
        // QPainterPath stores a cubic as three elements: the first control point here, then the
        // second control point and the end as data elements. With 4 elements and a curve at index
        // 1, the last one needed is 3, which still fits.
        if (i + 2 >= count) return {};
        const QPainterPath::Element c2 = path.elementAt(i + 1);
        const QPainterPath::Element end = path.elementAt(i + 2);
        if (!finitePoint(c2) || !finitePoint(end)) return {};
        if (!current) current.emplace(p);
        current->appendNew<Geom::CubicBezier>(p, Geom::Point(c2.x, c2.y), Geom::Point(end.x, end.y));
        // Together with the loop's own step this moves past all three elements of the curve.
        i += 2;
        break;
      }
      // Data elements are used up with their curve above, so one met here belongs to no curve.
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
      // A cubic has points 0 to 3, of which 1 and 2 are the control points; a quadratic has its
      // single control point at 1.
      if (bezier && bezier->order() == 3) {
        const Geom::Point c1 = (*bezier)[1], c2 = (*bezier)[2];
        out.cubicTo(c1.x(), c1.y(), c2.x(), c2.y(), end.x(), end.y());
      } else if (bezier && bezier->order() == 2) {
        const Geom::Point c = (*bezier)[1];
        out.quadTo(c.x(), c.y(), end.x(), end.y());
      } else {
        // Lines end up here, and so does any other kind of curve, which is reduced to a straight
        // line to its end.
        out.lineTo(end.x(), end.y());
      }
    }
    out.closeSubpath();
  }
  return out;
}


// Combines a and b by one of ECGeomModule's operations, with the union as the default. The result
// is written only when the answer is true. The two simple cases are settled first, so the graph
// gets two non-empty, different operands.
bool geomCombine(const QPainterPath& a, const QPainterPath& b, int mode, QPainterPath* result) {
  const Geom::PathVector ga = toGeom(a);
  const Geom::PathVector gb = toGeom(b);
  if (ga.empty() || gb.empty()) {
    // One side is empty: the answer needs no intersections.
    const bool aEmpty = ga.empty();
    const bool bEmpty = gb.empty();
    // With b empty, Subtract gives a, Intersect gives nothing, and the union and Exclude give a.
    // With a empty, Subtract gives nothing and the last two give b.
    switch (mode) {
      case ECGeomModule::Subtract: *result = aEmpty ? QPainterPath() : toQt(ga); break;
      case ECGeomModule::Intersect: *result = QPainterPath(); break;
      default: *result = (aEmpty && bEmpty) ? QPainterPath() : toQt(aEmpty ? gb : ga); break;
    }
    return true;
  }
  // For equal shapes the union and the intersection are the shape itself, while Subtract and
  // Exclude leave nothing.
  if (a == b) {
    // Identical operands: every edge coincides, which the intersection graph cannot order.
    *result = (mode == ECGeomModule::Add || mode == ECGeomModule::Intersect) ? toQt(ga) : QPainterPath();
    return true;
  }
  try {
    Geom::PathIntersectionGraph graph(ga, gb);
    // The graph can also report failure without throwing; both ways end in false.
    if (!graph.valid()) return false;
    switch (mode) {
      case ECGeomModule::Subtract: *result = toQt(graph.getAminusB()); break;
      case ECGeomModule::Intersect: *result = toQt(graph.getIntersection()); break;
      case ECGeomModule::Exclude: *result = toQt(graph.getXOR()); break;
      default: *result = toQt(graph.getUnion()); break;
    }
    return true;
  } catch (...) {
    // lib2geom reports degenerate input by throwing; the caller falls back to flattened booleans.
    return false;
  }
}

class Lib2geomModule final : public ECGeomModule {
 public:
  bool combine(const QPainterPath& a, const QPainterPath& b, int operation, QPainterPath* out) override {
    if (!out) return false;
    // Working on a local path leaves out untouched when the operation fails.
    QPainterPath result;
    if (!geomCombine(a, b, operation, &result)) return false;
    *out = result;
    return true;
  }
};
}  // namespace

extern "C" __attribute__((visibility("default"))) ECGeomModule* EmbloraGeomModule(int interfaceVersion) {
  // The module is made on the first call and belongs to this library, so the caller must not
  // delete it.
  static Lib2geomModule module;
  // A caller built for another interface version gets null, because its idea of the virtual
  // methods might not match this class.
  return interfaceVersion == ECGeomModuleInterfaceVersion ? &module : nullptr;
}
