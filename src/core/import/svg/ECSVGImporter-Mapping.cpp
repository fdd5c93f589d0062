// From the resolved drawing to our objects and styles.
#include "ECColorsContainer.h"
#include "ECEffectFilters.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECFilterPlanes.h"
#include "ECGradient.h"
#include "ECGroupObject.h"
#include "ECImageObject.h"
#include "ECLineDashDescriptor.h"
#include "ECParallel.h"
#include "ECPathObject.h"
#include "ECRectObject.h"
#include "ECSVGDocument.h"
#include "ECSVGErrors.h"
#include "ECSVGFilterEffects.h"
#include "ECSVGFilterStyles.h"
#include "ECSVGImporter.h"
#include "ECSVGPainter.h"
#include "ECSVGReader.h"
#include "ECShadowFilters.h"
#include "ECShapeGeometry.h"
#include "ECStrokeFilter.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QtMath>
#include <cmath>
#include <limits>

namespace {

// Rasterised content: 2 pixels per point, at most this many pixels per side, and at most this many pixels
// in all for one import (beyond it, masks are left out and gradients fall back to their middle colour).
constexpr double rasterScale = 2;
constexpr int maxRasterSide = 4096;
constexpr qint64 maxRasterPixels = 64LL * 1024 * 1024;

// Pixels this thread's import may still rasterise.
thread_local qint64 rasterBudget = 0;
// Whether this thread's import drew a picture coarser than the canvas shows it, or left one out for the budget.
thread_local bool rasterCoarse = false, rasterOverBudget = false;
// Set while this thread maps a batch of the drawing's members beside other threads. The raster and filter
// budgets are the import's and spent in the drawing's order, so a batch reaching anything that would spend
// them (or that is not plain shapes and groups) stops and is mapped again in turn.
thread_local bool mappingBatch = false, batchNeedsTurn = false;

bool spendRasterPixels(const QRectF& bounds, double scale) {
  if (mappingBatch) {
    batchNeedsTurn = true;
    return false;
  }
  const qint64 pixels = qint64(std::ceil(bounds.width() * scale) + 1) * qint64(std::ceil(bounds.height() * scale) + 1);
  if (pixels > rasterBudget) {
    rasterOverBudget = true;
    return false;
  }
  rasterBudget -= pixels;
  return true;
}

double transformScale(const QTransform& t) { return std::sqrt(std::fabs(t.determinant())); }

// Whether a line keeps one width in every direction under t (it stretches lines less than a percent apart).
bool scalesUniformly(const QTransform& t) {
  const double sum = t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22();
  const double det = t.determinant();
  const double root = std::sqrt(std::max(0.0, sum * sum - 4 * det * det));
  const double largest = std::sqrt((sum + root) / 2), smallest = std::sqrt(std::max(0.0, (sum - root) / 2));
  return smallest > 0 && largest / smallest <= 1.01;
}

// Our lines and outline styles hold widths of 0.5 to 100 points.
bool widthFitsStyles(double width) { return width >= 0.5 && width <= 100; }

bool keepsAxes(const QTransform& t) {
  return t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
}

// Pixels per point of an image of bounds.
// Below a pixel a point the picture is coarser than the canvas itself shows it.
double limitedRasterScale(double side) {
  if (mappingBatch) batchNeedsTurn = true;
  const double scale = std::min(rasterScale, maxRasterSide / side);
  if (scale < 1) rasterCoarse = true;
  return scale;
}
double rasterScaleOf(const QRectF& bounds) { return limitedRasterScale(std::max(bounds.width(), bounds.height())); }

// The node alone (clip, mask and opacity included) as an image over its canvas bounds, of which the object
// keeps only the part within kept when that is given (what the rest adds to it is drawn all the same).
ECRef<ECBaseObject> rasterised(const ECSVGNode& node, const QRectF& bounds, const QRectF& kept = QRectF(),
                               double maxScale = rasterScale) {
  if (bounds.isEmpty()) return nullptr;
  const double scale = std::min(rasterScaleOf(bounds), maxScale);
  if (!spendRasterPixels(bounds, scale)) return nullptr;
  const QSize pixels(std::max(1, int(std::ceil(bounds.width() * scale))), std::max(1, int(std::ceil(bounds.height() * scale))));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return nullptr;
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.scale(pixels.width() / bounds.width(), pixels.height() / bounds.height());
    p.translate(-bounds.topLeft());
    ECSVGPainter::draw(node, p);
  }
  QRect keep = image.rect();
  if (kept.isValid()) {
    const QRectF k = kept.intersected(bounds).translated(-bounds.topLeft());
    keep &= QRect(QPoint(int(std::floor(k.left() * scale)), int(std::floor(k.top() * scale))),
                  QPoint(int(std::ceil(k.right() * scale)) - 1, int(std::ceil(k.bottom() * scale)) - 1));
    if (keep.isEmpty()) return nullptr;
    if (keep != image.rect()) image = image.copy(keep);
  }
  auto object = std::make_shared<ECImageObject>();
  object->setImageRefFromPlatformImage(image);
  object->setFrame(QRectF(bounds.topLeft() + QPointF(keep.x(), keep.y()) / scale, QSizeF(keep.width() / scale, keep.height() / scale)));
  return object;
}

// A linear gradient in canvas space as our steps along the outline's bounds: t(p) is affine, so the colours
// at the bounds' extreme projections and at every stop (repeated or reflected periods included) in between
// reproduce it exactly. None when it needs too many steps.
std::optional<std::pair<double, QList<std::pair<double, QColor>>>> linearSteps(const ECSVGGradient& g, const QTransform& toCanvas,
                                                                                const QRectF& userBox, const QRectF& canvasBox) {
  QTransform gradientToCanvas = g.gradientTransform;
  if (g.objectBoundingBox) gradientToCanvas *= QTransform(userBox.width(), 0, 0, userBox.height(), userBox.x(), userBox.y());
  gradientToCanvas *= toCanvas;
  bool invertible = false;
  const QTransform canvasToGradient = gradientToCanvas.inverted(&invertible);
  if (!invertible) return std::nullopt;
  const QPointF axis = g.p2 - g.p1;
  const double axisLength2 = QPointF::dotProduct(axis, axis);
  if (axisLength2 <= 0) return std::nullopt;
  auto tAt = [&](const QPointF& canvas) { return QPointF::dotProduct(canvasToGradient.map(canvas) - g.p1, axis) / axisLength2; };
  // Direction of steepest change of t in canvas space.
  const QPointF c = canvasBox.center();
  const QPointF grad(tAt(c + QPointF(1, 0)) - tAt(c), tAt(c + QPointF(0, 1)) - tAt(c));
  if (grad.isNull()) return std::nullopt;
  const double angle = qRadiansToDegrees(std::atan2(grad.y(), grad.x())) - 90.0;
  double lo = 1e300, hi = -1e300;
  for (const QPointF& corner : {canvasBox.topLeft(), canvasBox.topRight(), canvasBox.bottomLeft(), canvasBox.bottomRight()}) {
    lo = std::min(lo, tAt(corner));
    hi = std::max(hi, tAt(corner));
  }
  if (!(hi > lo)) return std::nullopt;
  if (g.spread != QGradient::PadSpread && hi - lo > 32) return std::nullopt;
  // The colour at u within one period (0…1), stops padded at both ends.
  auto colourIn = [&](double u) {
    const auto& s = g.stops;
    if (u <= s.first().first) return s.first().second;
    for (qsizetype i = 1; i < s.size(); ++i) {
      if (u <= s[i].first) {
        const double f = (u - s[i - 1].first) / std::max(1e-12, s[i].first - s[i - 1].first);
        const QColor a = s[i - 1].second, b = s[i].second;
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f), float(a.greenF() + (b.greenF() - a.greenF()) * f),
                                float(a.blueF() + (b.blueF() - a.blueF()) * f), float(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
      }
    }
    return s.last().second;
  };
  auto colourAt = [&](double t) {
    if (g.spread == QGradient::RepeatSpread) t -= std::floor(t);
    else if (g.spread == QGradient::ReflectSpread) {
      t = std::fmod(std::fabs(t), 2.0);
      if (t > 1) t = 2 - t;
    }
    return colourIn(std::clamp(t, 0.0, 1.0));
  };
  // Each period's ends and stops with their own colours, in drawing order: where a repeated period ends, its
  // last colour and the next period's first share one position (a hard edge).
  QList<std::pair<double, QColor>> points{{lo, colourAt(lo)}};
  const double first = g.spread == QGradient::PadSpread ? 0 : std::floor(lo);
  const double last = g.spread == QGradient::PadSpread ? 0 : std::ceil(hi);
  for (double period = first; period <= last; period += 1) {
    const bool mirrored = g.spread == QGradient::ReflectSpread && int(std::fabs(period)) % 2 == 1;
    auto add = [&](double u, const QColor& colour) {
      const double t = period + (mirrored ? 1 - u : u);
      if (t > lo && t < hi) points.append({t, colour});
    };
    add(0, colourIn(0));
    for (const auto& stop : g.stops) add(stop.first, stop.second);
    add(1, colourIn(1));
  }
  points.append({hi, colourAt(hi)});
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The drawing interpolates premultiplied colours, SVG renderers the colours and their opacity apart: where
  // the opacity changes between two points, steps in between keep to the latter.
  QList<std::pair<double, QColor>> steps;
  for (qsizetype i = 0; i < points.size(); ++i) {
    const auto& [t, colour] = points[i];
    if (i > 0) {
      const auto& [t0, c0] = points[i - 1];
      if (t > t0 && std::fabs(colour.alphaF() - c0.alphaF()) > 0.02) {
        constexpr int between = 8;
        for (int k = 1; k < between; ++k) {
          const float f = float(k) / between;
          steps.append({(t0 + (t - t0) * f - lo) / (hi - lo),
                        QColor::fromRgbF(c0.redF() + (colour.redF() - c0.redF()) * f, c0.greenF() + (colour.greenF() - c0.greenF()) * f,
                                         c0.blueF() + (colour.blueF() - c0.blueF()) * f, c0.alphaF() + (colour.alphaF() - c0.alphaF()) * f)});
        }
      }
    }
    steps.append({(t - lo) / (hi - lo), colour});
  }
  return std::make_pair(angle, steps);
}

// Our paths fill by the non-zero rule. An even-odd outline, simplified, is loops that do not cross; turning
// each to run one way at even nesting depths and the other way at odd ones gives the same area. Simplifying
// costs far more than linearly: a longer outline keeps its own loops, which is exact unless they cross.
QPainterPath windingEquivalent(const QPainterPath& path) {
  if (path.fillRule() == Qt::WindingFill) return path;
  constexpr int maxSimplifiedElements = 5000;
  const QPainterPath clean = path.elementCount() <= maxSimplifiedElements ? path.simplified() : path;
  QList<QPainterPath> loops;
  for (int i = 0; i < clean.elementCount(); ++i) {
    const QPainterPath::Element e = clean.elementAt(i);
    if (e.isMoveTo()) {
      loops.append(QPainterPath());
      loops.last().moveTo(e);
    } else if (loops.isEmpty()) {
      continue;
    } else if (e.isLineTo()) {
      loops.last().lineTo(e);
    } else if (e.type == QPainterPath::CurveToElement && i + 2 < clean.elementCount()) {
      loops.last().cubicTo(e, clean.elementAt(i + 1), clean.elementAt(i + 2));
      i += 2;
    }
  }
  if (loops.size() > 2000) return clean;  // too many loops to sort out: keep the simplified outline
  QPainterPath result;
  result.setFillRule(Qt::WindingFill);
  for (qsizetype i = 0; i < loops.size(); ++i) {
    const QPolygonF polygon = loops[i].toFillPolygon();
    if (polygon.size() < 3) continue;
    double area = 0;
    for (qsizetype k = 0; k < polygon.size(); ++k) {
      const QPointF a = polygon[k], b = polygon[(k + 1) % polygon.size()];
      area += a.x() * b.y() - b.x() * a.y();
    }
    int depth = 0;
    for (qsizetype j = 0; j < loops.size(); ++j)
      if (j != i && loops[j].contains(polygon.first())) ++depth;
    const bool wantPositive = depth % 2 == 0;
    loops[i].closeSubpath();
    result.addPath((area > 0) == wantPositive ? loops[i] : loops[i].toReversed());
  }
  return result;
}


// Subpaths of a path, each with whether it returns to its start; lone moves (left after a close) dropped.
QList<std::pair<QPainterPath, bool>> subpathsOf(const QPainterPath& path) {
  QList<std::pair<QPainterPath, bool>> out;
  QPointF start;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      // Room for the subpath's elements up to the next move, made once instead of grown element by element.
      int end = i + 1;
      while (end < path.elementCount() && !path.elementAt(end).isMoveTo()) ++end;
      out.append({QPainterPath(e), false});
      out.last().first.reserve(end - i);
      start = e;
      continue;
    }
    if (out.isEmpty()) continue;
    QPainterPath& p = out.last().first;
    if (e.isLineTo()) {
      p.lineTo(e);
    } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
      p.cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
      i += 2;
    }
    out.last().second = QLineF(p.currentPosition(), start).length() < 1e-9;
  }
  out.removeIf([](const auto& s) { return s.first.elementCount() < 2; });
  return out;
}

// The elements of the subpaths joined in one path, each closed: a closing line each at most.
int elementsClosed(const QList<std::pair<QPainterPath, bool>>& subpaths) {
  qsizetype n = 0;
  for (const auto& s : subpaths) n += s.first.elementCount() + 1;
  return int(std::min<qsizetype>(n, std::numeric_limits<int>::max()));
}

// Whether the node draws into a layer of its own that what it holds blends within.
bool isolates(const ECSVGNode& node) { return node.opacity < 1 || node.isolated || node.mask || node.filter; }

// Whether a member of the node, up to the next group that isolates, blends in a way our objects do not: in a
// mode our blend style lacks, or (separable too) in any mode at all.
bool blendsBeyondObjects(const ECSVGNode& node, bool separableToo) {
  for (const auto& c : node.children) {
    if (c->blendMode > ECSVGNode::Exclusion || (separableToo && c->blendMode != ECSVGNode::Normal)) return true;
    if (!isolates(*c) && blendsBeyondObjects(*c, separableToo)) return true;
  }
  return false;
}

// Whether the node, or a member of it up to the next group that isolates, blends so that a white backdrop
// gives another colour than none: every separable mode but multiply and darken.
bool blendsOverBackground(const ECSVGNode& node) {
  if (node.blendMode != ECSVGNode::Normal && node.blendMode != ECSVGNode::Multiply &&
      node.blendMode != ECSVGNode::Darken)
    return true;
  if (isolates(node)) return false;
  for (const auto& c : node.children)
    if (blendsOverBackground(*c)) return true;
  return false;
}

// A new group of new objects, given all at once: added one by one, the growing group measures itself each time.
ECRef<ECGroupObject> groupOf(const QList<ECRef<ECBaseObject>>& members) {
  auto group = std::make_shared<ECGroupObject>();
  ECObjectList list;
  list.reserve(members.size());
  for (const auto& m : members) list.append(m);
  group->setValueForKey(QStringLiteral("subObjects"), QVariant::fromValue(list));
  return group;
}

// How far lines reach past the geometry's bounds (canvas points), for images of whole groups.
double lineReach(const ECSVGNode& node) {
  double reach = node.kind == ECSVGNode::Shape && !node.stroke.paint.isNone()
                     ? node.stroke.width * transformScale(node.transform) * std::max(1.0, node.stroke.miterLimit) / 2
                     : 0;
  for (const auto& c : node.children) reach = std::max(reach, lineReach(*c));
  return reach;
}

class Mapper {
 public:
  explicit Mapper(bool parallel, ECColorsContainer::HandlesFoundAhead* found = nullptr)
      : m_parallel(parallel), m_found(found) {}

  std::optional<QList<ECRef<ECBaseObject>>> map(const ECSVGNode& root, const QSizeF& canvas, ECError* error) {
    m_view = QRectF(QPointF(), canvas);
    QList<ECRef<ECBaseObject>> out;
    // Hue, saturation, colour and luminosity blends mix with everything below them on the canvas: the
    // drawing becomes one image.
    if (blendsBeyondObjects(root, false)) {
      if (auto image = rasterised(root, QRectF(QPointF(), canvas))) {
        out.append(image);
        return out;
      }
    }
    // The drawing's members come in at the top level, unless the root's own clip path, mask or filter makes
    // them one group or image.
    if (root.clip || root.mask || root.filter) {
      appendNode(root, 1, out);
    } else {
      // The root blends its members over nothing, our blend style over the document's background as well:
      // up to the last member that blends in a mode that tells the two apart, the drawing becomes one image.
      size_t lower = 0;
      for (size_t i = 0; i < root.children.size(); ++i)
        if (blendsOverBackground(*root.children[i])) lower = i + 1;
      if (lower > 0) {
        ECSVGNode below;
        below.transform = root.transform;
        below.opacity = root.opacity;
        below.children.assign(root.children.begin(), root.children.begin() + qsizetype(lower));
        const double reach = lineReach(below) + 1;
        if (auto image = rasterised(below, below.canvasBounds().adjusted(-reach, -reach, reach, reach)))
          out.append(image);
        else
          lower = 0;  // over the raster budget: as objects
      }
      appendMembers(root, lower, out);
    }
    if (m_count > ECLimits::maxObjects) {
      ecSetError(error, ECSVGErrors::overLimits(ECSVGErrors::text("_SVGImport_TooManyObjects", {QString::number(ECLimits::maxObjects)})));
      return std::nullopt;
    }
    return out;
  }

 private:
  // Top-level members mapped at a time by one thread.
  static constexpr size_t kMembersPerBatch = 256;

  // The root's members from the first on, in order: in batches on several threads, each batch's objects kept
  // unless it had to be mapped in turn. The objects and their count come out as mapped one after another.
  void appendMembers(const ECSVGNode& root, size_t first, QList<ECRef<ECBaseObject>>& out) {
    const size_t size = root.children.size();
    auto inTurn = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) appendNode(*root.children[i], root.opacity, out);
    };
    if (!m_parallel || size - first < 2 * kMembersPerBatch) {
      inTurn(first, size);
      return;
    }
    struct Batch {
      QList<ECRef<ECBaseObject>> objects;
      QList<QList<ECRef<ECColorHandle>>> handles;  // each object's, when they are found ahead
      QStringList warnings;
      int count = 0;
      bool needsTurn = false;
    };
    const size_t batches = (size - first + kMembersPerBatch - 1) / kMembersPerBatch;
    std::vector<Batch> done(batches);
    ecParallelFor(qsizetype(batches), [&](qsizetype b) {
      Batch& batch = done[size_t(b)];
      Mapper mapper(false);
      mapper.m_view = m_view;
      mappingBatch = true;
      batchNeedsTurn = false;
      const size_t from = first + size_t(b) * kMembersPerBatch, to = std::min(size, from + kMembersPerBatch);
      for (size_t i = from; i < to && !batchNeedsTurn; ++i)
        mapper.appendNode(*root.children[i], root.opacity, batch.objects);
      batch.needsTurn = batchNeedsTurn;
      mappingBatch = batchNeedsTurn = false;
      if (batch.needsTurn) batch.objects.clear();
      // Walking an object for its colour handles is the larger part of adding it to a document.
      if (m_found) {
        batch.handles.reserve(batch.objects.size());
        for (const auto& o : batch.objects) batch.handles.append(ECColorsContainer::colorHandlesOwnedBy(*o));
      }
      batch.count = mapper.m_count;
      batch.warnings = mapper.m_warnings;
    });
    for (size_t b = 0; b < batches; ++b) {
      Batch& batch = done[b];
      if (batch.needsTurn) {
        const size_t from = first + b * kMembersPerBatch;
        inTurn(from, std::min(size, from + kMembersPerBatch));
        continue;
      }
      for (qsizetype k = 0; k < batch.handles.size(); ++k)
        m_found->add(batch.objects[k].get(), std::move(batch.handles[k]));
      out.append(std::move(batch.objects));
      m_count += batch.count;
      for (const QString& w : batch.warnings) warn(w);
    }
  }

  void appendNode(const ECSVGNode& node, double inheritedOpacity, QList<ECRef<ECBaseObject>>& out) {
    // Filters, masks, texts and images are left to the mapping in turn (see mappingBatch).
    if (mappingBatch &&
        (batchNeedsTurn || node.filter || node.mask || node.kind == ECSVGNode::Text || node.kind == ECSVGNode::Image)) {
      batchNeedsTurn = true;
      return;
    }
    if (++m_count > ECLimits::maxObjects) return;
    const double opacity = node.opacity * inheritedOpacity;
    if (node.filter && !node.mask) {
      if (const auto style = ECSVGFilterStyles::match(node)) {
        appendStyled(node, *style, opacity, out);
        return;
      }
    }
    // A group that isolates its members' blending, where our objects would not, becomes one image; so does
    // one whose members blend in modes our objects lack.
    const bool isolatedBlend = node.kind == ECSVGNode::Group && isolates(node) && blendsBeyondObjects(node, true);
    if (isolatedBlend && !node.mask && !node.filter) {
      const double reach = lineReach(node) + 1;
      if (auto image = rasterised(node, node.canvasBounds().adjusted(-reach, -reach, reach, reach))) {
        out.append(finish(image, node, inheritedOpacity));
        return;
      }
    }
    if (node.filter) {
      // A filter draws into its region, which holds the shadow or glow reaching past the element. Only the
      // part the drawing shows is kept, made of what lies within the filter's reach of it: a region of
      // 100,000 % would otherwise be drawn as a whole, at a density that blurs it into a few pixels.
      const QRectF region = ECSVGFilterEffects::outputRegion(*node.filter);
      QRectF shown = region & m_view;
      if (node.clip) shown &= node.clip->boundingRect();
      if (shown.isEmpty()) return;  // nothing of the element shows
      // A reach far wider than what shows is cut to its width; blurs take what lies past that as its edge.
      const double reach = ECSVGFilterEffects::reach(*node.filter, node.transform), side = std::max(shown.width(), shown.height());
      const double margin = reach >= 0 ? std::min(reach, side) : side;
      // On whole pixels, so that the primitives meet the element's edges where the output's pixels do; a
      // filter needing more work than the import has left is drawn coarser as a whole.
      QRectF drawn = (region & shown.adjusted(-margin, -margin, margin, margin)).adjusted(-1, -1, 1, 1);
      const double scale = ECSVGFilterEffects::affordableScale(*node.filter, drawn, rasterScaleOf(drawn));
      drawn = ECRaster::alignedToPixels(drawn, scale);
      // Past what is drawn the picture goes on as its edge, as far as the element (a flood: the region) does.
      const double line = lineReach(node);
      const QRectF content = ECSVGFilterEffects::fillsRegion(*node.filter)
                                 ? region
                                 : region & node.canvasBounds().adjusted(-line, -line, line, line);
      const QMarginsF past(std::max(0.0, drawn.left() - content.left()) * scale, std::max(0.0, drawn.top() - content.top()) * scale,
                           std::max(0.0, content.right() - drawn.right()) * scale, std::max(0.0, content.bottom() - drawn.bottom()) * scale);
      std::optional<ECSVGFilterEffects::ScopedDeviceContinuation> continued;
      if (!(reach <= side)) continued.emplace(past);
      ECSVGFilterEffects::takeCoarsened();
      auto image = rasterised(node, drawn, shown.adjusted(-1, -1, 1, 1), scale);
      if (ECSVGFilterEffects::takeCoarsened() || scale < rasterScaleOf(drawn))
        warn(ECSVGErrors::text("_SVGImport_FilterCoarser"));
      if (image) {
        out.append(finish(image, node, inheritedOpacity));
        return;
      }
      // Over the raster budget: the content comes in unmasked and unfiltered.
    } else if (node.mask) {
      // A mask shows nothing beyond its region, which holds the element's lines.
      QRectF bounds = node.mask->clip ? node.mask->clip->boundingRect() : node.canvasBounds();
      if (node.clip) bounds = bounds.intersected(node.clip->boundingRect());
      if (auto image = rasterised(node, bounds.adjusted(-1, -1, 1, 1))) {
        out.append(finish(image, node, inheritedOpacity));
        return;
      }
      // Over the raster budget: the content comes in unmasked.
    }
    switch (node.kind) {
      case ECSVGNode::Group: appendGroup(node, opacity, out); return;
      case ECSVGNode::Shape: appendClipped(node, shapeObject(node), opacity, out); return;
      case ECSVGNode::Text:
        // A clip or a blend acts on all of the text's runs together.
        if (node.clip || node.blendMode != ECSVGNode::Normal) {
          QList<ECRef<ECBaseObject>> texts;
          for (const auto& run : node.runs) {
            if (auto t = textObject(node, run)) texts.append(t);
          }
          if (!texts.isEmpty()) appendClipped(node, groupOf(texts), opacity, out);
        } else {
          for (const auto& run : node.runs) {
            if (auto t = textObject(node, run)) {
              t->setOpacity(opacity);
              out.append(t);
            }
          }
        }
        return;
      case ECSVGNode::Image: appendClipped(node, imageObject(node), opacity, out); return;
    }
  }

  // A filter that is one of our shadow or glow styles: the element's own objects carry that style, or a
  // group of them does. The element's opacity fades the result, as it does in SVG; an object's own opacity
  // comes before the effect, so such an object is grouped too.
  void appendStyled(const ECSVGNode& node, const ECSVGFilterStyle& style, double opacity, QList<ECRef<ECBaseObject>>& out) {
    ECSVGNode plain = node;
    plain.filter = nullptr;
    plain.opacity = 1;
    --m_count;  // the same element, counted once
    QList<ECRef<ECBaseObject>> objects;
    appendNode(plain, 1, objects);
    if (objects.isEmpty()) return;
    ECRef<ECBaseObject> target = objects.first();
    if (objects.size() > 1 || target->opacity() < 1) {
      ++m_count;
      auto group = std::make_shared<ECGroupObject>();
      for (const auto& o : objects) group->addSubObject(o);
      target = group;
    }
    ECRef<ECBaseFilter> filter;
    if (style.kind == ECSVGFilterStyle::Shadow) {
      auto shadow = std::make_shared<ECShadowFilter>();
      shadow->setOffset(style.offset);
      shadow->setBlur(style.blur);
      filter = shadow;
    } else {
      auto glow = std::make_shared<ECGlowFilter>();
      glow->setRadius(style.blur);
      filter = glow;
    }
    std::static_pointer_cast<ECColoredFilter>(filter)->setColor(style.color);
    target->addNewlyCreatedFilterAndInsertWhereAppropriate(filter);
    out.append(finish(target, node, opacity));
  }

  ECRef<ECBaseObject> finish(const ECRef<ECBaseObject>& object, const ECSVGNode& node, double opacity) {
    if (!node.id.isEmpty()) object->setUserName(node.id);
    // Our blend style's modes are the separable ones in the same order, without normal.
    if (node.blendMode != ECSVGNode::Normal && node.blendMode <= ECSVGNode::Exclusion) {
      auto blend = std::make_shared<ECBlendFilter>();
      blend->setBlendMode(int(node.blendMode) - 1);
      object->addNewlyCreatedFilterAndInsertWhereAppropriate(blend);
    }
    // New objects already hold most values; a setter that changes nothing still costs a property lookup.
    if (const double o = std::clamp(opacity, 0.0, 1.0); object->opacity() != o) object->setOpacity(o);
    return object;
  }

  // A clip becomes a group: the content, then the clip outline intersecting it.
  void appendClipped(const ECSVGNode& node, const ECRef<ECBaseObject>& object, double opacity, QList<ECRef<ECBaseObject>>& out) {
    if (!object) return;
    if (!node.clip) {
      out.append(finish(object, node, opacity));
      return;
    }
    auto group = std::make_shared<ECGroupObject>();
    group->addSubObject(object);
    group->addSubObject(clipObject(*node.clip));
    out.append(finish(group, node, opacity));
  }

  void appendGroup(const ECSVGNode& node, double opacity, QList<ECRef<ECBaseObject>>& out) {
    // A group without clip or opacity of its own that holds one member adds nothing editable, nor does one
    // holding a fill and a line of one outline; only the object made in its place counts.
    if (!node.clip && node.opacity >= 1 && node.blendMode == ECSVGNode::Normal) {
      if (node.children.size() == 1) {
        --m_count;
        appendNode(*node.children.front(), opacity, out);
        return;
      }
      if (const auto shape = filledAndStroked(node)) {
        --m_count;
        appendNode(*shape, opacity, out);
        return;
      }
    }
    QList<ECRef<ECBaseObject>> members;
    for (const auto& child : node.children) appendNode(*child, 1.0, members);
    if (members.isEmpty()) return;
    if (node.clip) members.append(clipObject(*node.clip));
    out.append(finish(groupOf(members), node, opacity));
  }

  // A filled outline followed by a line along the same outline, each plain (how writers, ours too, put a
  // shape with a fill and a line) is one shape with both: SVG paints a shape's fill and then its line, as
  // the pair is painted.
  static std::optional<ECSVGNode> filledAndStroked(const ECSVGNode& group) {
    if (group.children.size() != 2) return std::nullopt;
    const ECSVGNode& fill = *group.children[0];
    const ECSVGNode& line = *group.children[1];
    auto plain = [](const ECSVGNode& n) {
      return n.kind == ECSVGNode::Shape && n.id.isEmpty() && n.opacity >= 1 && !n.clip && !n.mask && !n.filter &&
             n.blendMode == ECSVGNode::Normal && !n.isolated;
    };
    if (!plain(fill) || !plain(line) || !fill.stroke.paint.isNone() || !line.fill.isNone() ||
        line.stroke.paint.isNone())
      return std::nullopt;
    if (fill.shapeKind != line.shapeKind || fill.transform != line.transform || fill.shapeRect != line.shapeRect ||
        fill.cornerRadii != line.cornerRadii || !sameElements(fill.path, line.path))
      return std::nullopt;
    ECSVGNode shape = fill;
    shape.stroke = line.stroke;
    return shape;
  }

  static bool sameElements(const QPainterPath& a, const QPainterPath& b) {
    if (a.elementCount() != b.elementCount()) return false;
    for (int i = 0; i < a.elementCount(); ++i) {
      const QPainterPath::Element p = a.elementAt(i), q = b.elementAt(i);
      if (p.type != q.type || p.x != q.x || p.y != q.y) return false;
    }
    return true;
  }

  ECRef<ECBaseObject> clipObject(const QPainterPath& clip) {
    auto path = std::make_shared<ECPathObject>();
    path->setPath(windingEquivalent(clip));
    auto fill = std::make_shared<ECFillWithColorFilter>(QColor(Qt::black));
    path->setFilters({fill});
    path->setUserName(QStringLiteral("Clip"));
    path->setEnclosingGroupObjectCombineMode(ECCombineIntersect);
    return path;
  }

  // Our objects draw their own outline in the default colour unless a fill replaces it. A style list with
  // no fill gets a clear one when an outline style remains (false when nothing would be drawn at all).
  static bool replacesOwnFill(ECObjectList& filters) {
    for (const auto& f : filters) {
      if (const auto* filter = dynamic_cast<const ECBaseFilter*>(f.get());
          filter && ECBaseFilter::filterType(filter->classInfo()) == ECFilterTypeMaskReplacingFill)
        return true;
    }
    if (filters.isEmpty()) return false;
    auto clear = std::make_shared<ECFillWithColorFilter>(QColor(Qt::black));
    clear->setOpacity(0);
    filters.prepend(clear);
    return true;
  }

  static int lineCap(Qt::PenCapStyle cap) { return cap == Qt::RoundCap ? ECLineCapRound : cap == Qt::SquareCap ? ECLineCapSquare : ECLineCapFlat; }
  static int lineJoin(Qt::PenJoinStyle join) {
    return join == Qt::RoundJoin ? ECLineJoinRound : join == Qt::BevelJoin ? ECLineJoinBevel : ECLineJoinMiter;
  }

  // An outline style draws one width around the whole outline, solid or with a short dash pattern.
  static bool strokeFitsStyle(const ECSVGNode& node) {
    // Our outline styles have one colour: a gradient line is an object of its own, filled with it.
    return node.stroke.paint.kind == ECSVGPaint::Color && scalesUniformly(node.transform) &&
           widthFitsStyles(node.stroke.width * transformScale(node.transform)) && node.stroke.dashes.size() <= 8;
  }

  static bool isStroked(const ECSVGStroke& stroke) { return !stroke.paint.isNone() && stroke.width > 0 && stroke.opacity > 0; }

  // Our shapes draw their own outline unless a fill replaces it, so an unfilled shape is made in outline mode
  // and its line is filled with the stroke's paint; a shape with neither paint draws nothing and is left out.
  ECRef<ECBaseObject> shapeObject(const ECSVGNode& node) {
    const QTransform& t = node.transform;
    const bool filled = !node.fill.isNone(), stroked = isStroked(node.stroke);
    if (!filled && !stroked) return nullptr;
    const bool upright = keepsAxes(t) && ((node.shapeKind == ECSVGNode::Rect && node.cornerRadii.isNull()) ||
                                          node.shapeKind == ECSVGNode::Circle || node.shapeKind == ECSVGNode::Ellipse);
    const double width = node.stroke.width * transformScale(t);
    // Outline mode draws a solid, mitred line whose width our shapes can hold; anything else is a path.
    const bool outlineFits = node.stroke.dashes.isEmpty() && widthFitsStyles(width) && scalesUniformly(t) &&
                             (node.shapeKind != ECSVGNode::Rect || (lineJoin(node.stroke.join) == ECLineJoinMiter && node.stroke.miterLimit >= M_SQRT2));
    if (!upright || (!filled && !outlineFits) || (filled && stroked && !strokeFitsStyle(node))) return pathObject(node);
    ECRef<ECBaseShapeObject> shape;
    if (node.shapeKind == ECSVGNode::Rect) {
      auto rect = std::make_shared<ECRectObject>();
      rect->setEdgeMode(4);
      shape = rect;
    } else {
      shape = std::make_shared<ECEllipseObject>();
    }
    const QRectF frame = t.mapRect(node.shapeRect);
    ECObjectList filters;
    const QRectF userBox = node.path.boundingRect();
    if (filled) {
      shape->setFrame(frame);
      addFill(filters, node, node.fill, node.fillOpacity, userBox, t);
      addStroke(filters, node.stroke, t, userBox);
    } else {
      // The line lies inside the frame in outline mode: the frame grows by half of it on each side.
      shape->setFrame(frame.adjusted(-width / 2, -width / 2, width / 2, width / 2));
      shape->setDrawsOutline(true);
      if (shape->strokeWidth() != width) shape->setStrokeWidth(width);
      addFill(filters, node, node.stroke.paint, node.stroke.opacity, userBox, t, shape->frame());
    }
    if (!replacesOwnFill(filters)) return nullptr;
    shape->setFilters(filters);
    return shape;
  }

  // An unfilled path is its line (editable: width, colour; dashed lines become their exact dashed outline);
  // a filled one is its closed area with the stroke as an outline style. Where a filled path has open
  // subpaths their stroke does not run along the closing edges, so the line is an object of its own.
  ECRef<ECBaseObject> pathObject(const ECSVGNode& node) {
    const auto subpaths = subpathsOf(node.transform.map(node.path));
    if (subpaths.isEmpty()) return nullptr;
    const bool filled = !node.fill.isNone(), stroked = isStroked(node.stroke);
    if (!filled && !stroked) return nullptr;
    bool open = false;
    for (const auto& s : subpaths) open = open || !s.second;
    if (!filled) return lineObject(node, subpaths, open);
    const bool strokeAsStyle = stroked && !open && strokeFitsStyle(node);
    auto area = areaObject(node, subpaths, strokeAsStyle);
    if (!area || !stroked || strokeAsStyle) return area;
    auto group = std::make_shared<ECGroupObject>();
    group->addSubObject(area);
    if (auto line = lineObject(node, subpaths, open)) group->addSubObject(line);
    return group;
  }

  ECRef<ECBaseObject> lineObject(const ECSVGNode& node, const QList<std::pair<QPainterPath, bool>>& subpaths, bool open) {
    const QTransform& t = node.transform;
    const double scale = transformScale(t);
    QPainterPath line;
    line.reserve(elementsClosed(subpaths));
    for (const auto& s : subpaths) {
      line.addPath(s.first);
      if (s.second) line.closeSubpath();
    }
    auto path = std::make_shared<ECPathObject>();
    const ECSVGStroke& st = node.stroke;
    // Dashed lines, lines stretched by their transform and widths our lines cannot hold become their exact
    // outline, stroked in the drawing's own units and then placed.
    if (!st.dashes.isEmpty() || !scalesUniformly(t) || !widthFitsStyles(st.width * scale)) {
      line = QPainterPath();
      for (const auto& s : subpathsOf(node.path)) {
        line.addPath(s.first);
        if (s.second) line.closeSubpath();
      }
      QPainterPathStroker stroker;
      stroker.setWidth(st.width);
      stroker.setCapStyle(st.cap);
      stroker.setJoinStyle(st.join);
      stroker.setMiterLimit(st.miterLimit);
      if (!st.dashes.isEmpty()) {
        QList<qreal> pattern;
        for (double d : st.dashes) pattern.append(std::max(d, 1e-3) / st.width);
        qreal offset = st.dashOffset / st.width;
        ecBoundDashPattern(pattern, offset, line.length() / st.width);
        stroker.setDashPattern(pattern);
        stroker.setDashOffset(offset);
      }
      // Outlines are made in user units: the threshold follows the drawing's scale.
      stroker.setCurveThreshold(ECShapeGeometry::strokeCurveThreshold / std::max(scale, 1e-6));
      // The stroker's outline fills by the non-zero rule already: simplifying one of many dashes took minutes.
      const QPainterPath dashed = t.map(stroker.createStroke(line));
      if (dashed.isEmpty()) return nullptr;
      path->setPath(dashed);
    } else {
      path->setPath(line);
      // Closed lines are drawn as lines only with the outline switch on.
      if (!open) path->setDrawsOutline(true);
      path->setStrokeWidth(st.width * scale);
      if (const int cap = lineCap(st.cap); path->lineCap() != cap) path->setLineCap(cap);
      if (const int join = lineJoin(st.join); path->lineJoin() != join) path->setLineJoin(join);
      if (path->miterLimit() != st.miterLimit) path->setMiterLimit(st.miterLimit);
    }
    ECObjectList filters;
    const QRectF box = st.paint.kind == ECSVGPaint::Gradient || st.paint.kind == ECSVGPaint::Pattern ? path->canvasOutlineBounds() : QRectF();
    addFill(filters, node, st.paint, st.opacity, node.path.boundingRect(), t, box);
    if (!replacesOwnFill(filters)) return nullptr;
    path->setFilters(filters);
    return path;
  }

  ECRef<ECBaseObject> areaObject(const ECSVGNode& node, const QList<std::pair<QPainterPath, bool>>& subpaths, bool withStroke) {
    QPainterPath closed;
    closed.setFillRule(node.path.fillRule());
    closed.reserve(elementsClosed(subpaths));
    for (const auto& s : subpaths) {
      closed.addPath(s.first);
      closed.closeSubpath();
    }
    const QPainterPath canvas = windingEquivalent(closed);
    if (canvas.isEmpty()) return nullptr;
    auto path = std::make_shared<ECPathObject>();
    path->setPath(canvas);
    ECObjectList filters;
    const QRectF userBox = node.path.boundingRect();
    addFill(filters, node, node.fill, node.fillOpacity, userBox, node.transform);
    if (withStroke) addStroke(filters, node.stroke, node.transform, userBox);
    if (!replacesOwnFill(filters)) return nullptr;
    path->setFilters(filters);
    return path;
  }

  // objectBox: the bounds our fill will span when they are not the node's own (a line's stroked area).
  void addFill(ECObjectList& filters, const ECSVGNode& node, const ECSVGPaint& paint, double opacity, const QRectF& userBox,
               const QTransform& t, const QRectF& objectBox = QRectF()) {
    if (paint.kind == ECSVGPaint::Color) {
      QColor c = paint.color;
      const double o = c.alphaF() * opacity;
      c.setAlpha(255);
      auto fill = std::make_shared<ECFillWithColorFilter>(c);
      if (fill->opacity() != o) fill->setOpacity(o);
      filters.append(fill);
      return;
    }
    const bool gradient = paint.kind == ECSVGPaint::Gradient && paint.gradient;
    if (!gradient && (paint.kind != ECSVGPaint::Pattern || !paint.pattern)) return;
    // A paint relative to a box without width or height has nothing to span: it is not drawn.
    const bool relative = gradient ? paint.gradient->objectBoundingBox : paint.pattern->tileInBoundingBox;
    if (relative && (userBox.width() <= 0 || userBox.height() <= 0)) return;
    const QRectF canvasBox = objectBox.isValid() ? objectBox : node.canvasPath().boundingRect();
    if (gradient && !paint.gradient->radial) {
      if (const auto steps = linearSteps(*paint.gradient, t, userBox, canvasBox)) {
        auto fill = std::make_shared<ECFillWithGradientFilter>();
        QList<ECGradientStepRef> list;
        for (const auto& [position, colour] : steps->second) list.append(std::make_shared<ECGradientStep>(position, colour));
        fill->gradient()->setGradientSteps(list);
        fill->setGradientType(ECGradientLinear);
        fill->setAngle(steps->first);
        fill->setOpacity(opacity);
        filters.append(fill);
        return;
      }
    }
    // Radial gradients (focal points, ellipses, spreads) and patterns keep their exact look as an image fill.
    if (canvasBox.isEmpty()) return;
    const double scale = rasterScaleOf(canvasBox);
    if (!spendRasterPixels(canvasBox, scale)) {
      if (!gradient) return;
      const auto& stops = paint.gradient->stops;
      addFill(filters, node, ECSVGPaint{ECSVGPaint::Color, stops[stops.size() / 2].second, {}}, opacity, userBox, t);
      return;
    }
    // The image style covers the object's bounds at one scale, centred: the picture is made at that scale and
    // place, so that each of its pixels lands where it was drawn.
    const int width = std::max(1, int(std::ceil(canvasBox.width() * scale)));
    const double density = width / canvasBox.width();
    const int height = std::max(1, int(std::ceil(canvasBox.height() * density - 1e-9)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return;
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      // A pattern's tiles turned or slanted are sampled smoothly; upright ones keep their crisp edges.
      if (!gradient && (paint.pattern->patternTransform * t).type() > QTransform::TxScale) p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.setOpacity(opacity);
      p.scale(density, density);
      p.translate(-canvasBox.left(), -(canvasBox.center().y() - height / density / 2));
      p.setTransform(t, true);
      p.fillRect(t.inverted().mapRect(canvasBox), ECSVGPainter::brush(paint, 1.0, userBox, transformScale(p.worldTransform())));
    }
    auto fill = std::make_shared<ECFillWithImageFilter>();
    fill->setImage(image);
    filters.append(fill);
  }

  void addStroke(ECObjectList& filters, const ECSVGStroke& stroke, const QTransform& t, const QRectF& userBox) {
    // Our outline styles have one colour; a pattern's line is left to the shapes that draw it as an object.
    if (stroke.paint.isNone() || stroke.width <= 0 || stroke.paint.kind == ECSVGPaint::Pattern) return;
    QColor c = stroke.paint.color;
    if (stroke.paint.kind == ECSVGPaint::Gradient && stroke.paint.gradient) {
      // Our strokes have one colour: the gradient's middle colour stands in for it.
      const auto& stops = stroke.paint.gradient->stops;
      c = stops[stops.size() / 2].second;
    }
    c.setAlphaF(float(c.alphaF() * stroke.opacity));
    auto filter = std::make_shared<ECStrokeFilter>(c);
    const double scale = transformScale(t);
    if (filter->width() != stroke.width * scale) filter->setWidth(stroke.width * scale);
    if (filter->strokePosition() != ECStrokeCentre) filter->setStrokePosition(ECStrokeCentre);
    if (const int cap = lineCap(stroke.cap); filter->lineCap() != cap) filter->setLineCap(cap);
    if (const int join = lineJoin(stroke.join); filter->lineJoin() != join) filter->setLineJoin(join);
    if (filter->miterLimit() != stroke.miterLimit) filter->setMiterLimit(stroke.miterLimit);
    if (!stroke.dashes.isEmpty() && stroke.dashes.size() <= 8) {
      auto dash = std::make_shared<ECLineDashDescriptor>();
      QList<double> lengths;
      for (double d : stroke.dashes) lengths.append(std::max(1.0, d * scale));
      dash->setDashLengths(lengths);
      dash->setPhase(stroke.dashOffset * scale);
      filter->setLineDashDescriptor(dash);
    }
    filters.append(filter);
    Q_UNUSED(userBox);
  }

  ECRef<ECBaseObject> textObject(const ECSVGNode& node, const ECSVGTextRun& decorated) {
    if (decorated.fill.isNone() && !isStroked(decorated.stroke)) return nullptr;
    ECSVGNode single;
    single.kind = ECSVGNode::Text;
    single.transform = node.transform;
    single.runs = {decorated};
    const ECSVGTextRun& run = single.runs.front();
    const QTransform& t = node.transform;
    const double scale = transformScale(t);
    // What a text object cannot hold (one font size within its range, one spacing, letters scaled alike in
    // both directions, a transform that keeps shapes) comes in as the glyphs' outline.
    const double size = run.fontSize * scale, spacing = run.fontSize > 0 ? run.letterSpacing / run.fontSize : 0;
    if (run.bent || !run.letterStretches.isEmpty() || size < 4 || size > 1000 || spacing < -1 || spacing > 2 ||
        !scalesUniformly(t) || t.determinant() < 0)
      return glyphOutlineObject(single);
    // Lines with the letters are a shape beside the text, painted as it is.
    if (!run.decoration.isEmpty()) {
      ECSVGNode lines = single;
      lines.runs.front().outline = run.decoration;
      lines.runs.front().decoration = QPainterPath();
      single.runs.front().decoration = QPainterPath();
      const ECRef<ECBaseObject> text = textObject(single, single.runs.front()), line = glyphOutlineObject(lines);
      if (!text || !line) return text ? text : line;
      return groupOf({text, line});
    }
    // Our text outline styles have one colour: a gradient's or pattern's line is the glyphs' line as a shape
    // above the text, filled with that paint.
    if (isStroked(run.stroke) && run.stroke.paint.kind != ECSVGPaint::Color) {
      ECSVGNode line = single;
      line.runs.front().fill = ECSVGPaint{};
      single.runs.front().stroke = ECSVGStroke{};
      const ECRef<ECBaseObject> text = textObject(single, single.runs.front()), stroke = glyphOutlineObject(line);
      if (!text || !stroke) return text ? text : stroke;
      return groupOf({text, stroke});
    }
    auto text = std::make_shared<ECTextObject>();
    auto container = text->textContainer();
    container->setFont(run.font(100));
    // At the precision documents keep font sizes in (their font's text form), so that it reopens the same.
    container->setFontSize(QString::number(size).toDouble());
    container->setLetterSpacing(spacing);
    container->setText(run.text);
    if (run.movesLetters()) {
      // Each letter's transform about its box's centre that puts its glyph origin where the drawing has it.
      const ECTextGlyphLayout glyphs = ECLayOutGlyphs(container->layoutInput());
      const QList<ECRef<ECTextLetter>> letters = container->letters();
      ECTextContainer::LetterTransformList transforms;
      const qsizetype n =
          std::min({letters.size(), glyphs.letterRects.size(), run.letterShifts.size(), run.letterAngles.size()});
      for (qsizetype i = 0; i < n; ++i) {
        const QPointF o = glyphs.letterOrigins[i], c = glyphs.letterRects[i].center();
        const QTransform turn = QTransform().rotate(run.letterAngles[i]);
        transforms.append({letters[i], ECTextLetterTransform{o + run.letterShifts[i] * scale - c - turn.map(o - c),
                                                             run.letterAngles[i], 1}});
      }
      container->setLetterTransforms(transforms);
    }
    // Place the glyphs where the drawing has them: match the outline's bounds.
    const QRectF local = text->localOutlinePath().boundingRect();
    const double angle = qRadiansToDegrees(std::atan2(t.m12(), t.m11()));
    if (std::fabs(angle) > 1e-3 && !local.isEmpty()) {
      // A turned text turns about its frame's centre: its glyphs' centre goes where the drawing has it.
      text->setRotation(angle);
      const QPointF half(text->size().width() / 2, text->size().height() / 2);
      text->setPosition(t.map(single.textPath().boundingRect().center()) - half - QTransform().rotate(angle).map(local.center() - half));
    } else {
      const QRectF target = single.canvasPath().boundingRect();
      if (!target.isEmpty() && !local.isEmpty()) text->setPosition(target.topLeft() - local.topLeft());
    }
    ECObjectList filters;
    // An outlined text's glyphs are covered by a clear fill.
    if (!run.fill.isNone()) addFill(filters, single, run.fill, run.fillOpacity, single.textPath().boundingRect(), node.transform);
    addStroke(filters, run.stroke, node.transform, {});
    if (!replacesOwnFill(filters)) return nullptr;
    text->setFilters(filters);
    return text;
  }

  // A text run as the shape of its glyphs, painted as the run is.
  ECRef<ECBaseObject> glyphOutlineObject(const ECSVGNode& text) {
    const ECSVGTextRun& run = text.runs.front();
    ECSVGNode shape;
    shape.kind = ECSVGNode::Shape;
    shape.id = text.id;
    shape.transform = text.transform;
    shape.path = run.outline;
    shape.path.addPath(run.decoration);
    shape.fill = run.fill;
    shape.fillOpacity = run.fillOpacity;
    shape.stroke = run.stroke;
    return shapeObject(shape);
  }

  ECRef<ECBaseObject> imageObject(const ECSVGNode& node) {
    // Our images are drawn smoothly: pixelated ones come in at the raster scale.
    if (!keepsAxes(node.transform) || !node.imageClip.isEmpty() || !node.smoothImage) {
      // The object takes the element's opacity and clip: the picture is drawn without them.
      ECSVGNode plain = node;
      plain.opacity = 1;
      plain.clip.reset();
      plain.blendMode = ECSVGNode::Normal;
      return rasterised(plain, node.canvasBounds());
    }
    auto image = std::make_shared<ECImageObject>();
    image->setImageRefFromPlatformImage(node.image);
    image->setFrame(node.transform.mapRect(node.imageRect));
    return image;
  }

  void warn(const QString& text) {
    if (!m_warnings.contains(text)) m_warnings.append(text);
  }

 public:
  QStringList m_warnings;

 private:
  QRectF m_view;
  int m_count = 0;
  bool m_parallel = false;
  ECColorsContainer::HandlesFoundAhead* m_found = nullptr;
};

}  // namespace

std::optional<QList<ECRef<ECBaseObject>>> ECSVGImporter::objectsFromDocument(
    const ECSVGDocument& document, ECError* error, QStringList* warnings, bool parallel,
    ECColorsContainer::HandlesFoundAhead* found) {
  if (!document.root) return QList<ECRef<ECBaseObject>>();
  rasterBudget = maxRasterPixels;
  ECSVGFilterEffects::resetWork();
  rasterCoarse = rasterOverBudget = false;
  // Past the object limit the mapping in turn stops making objects; batches would make them all first.
  Mapper mapper(parallel && document.nodeCount < ECLimits::maxObjects / 2, found);
  auto objects = mapper.map(*document.root, document.size, error);
  if (warnings) *warnings += mapper.m_warnings;
  if (warnings && rasterCoarse)
    warnings->append(ECSVGErrors::text("_SVGImport_PicturesCoarser", {QString::number(maxRasterSide)}));
  if (warnings && rasterOverBudget)
    warnings->append(
        ECSVGErrors::text("_SVGImport_PicturesLeftOut", {QString::number(maxRasterPixels / (1024 * 1024))}));
  return objects;
}
