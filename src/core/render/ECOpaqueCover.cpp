#include "ECOpaqueCover.h"

#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECCoverMask.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECParallel.h"
#include "ECStrokeFilter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {
// What an object can change of the picture, in canvas points.
struct Reach {
  bool shown = true;       // false: it draws nothing
  bool known = false;      // bounds hold every pixel it can change
  bool couldHide = false;  // drawn as its fills alone, at full opacity: whether their paint is opaque is
                           // asked only of the objects that may show (addOpaqueParts)
  QRectF bounds;
};

// The styles whose planes are exactly known: a fill of the outline, a stroke along it. Their subclasses
// may draw otherwise.
bool isPlainStyle(const ECBaseFilter& f) {
  const ECClassInfo* c = &f.classInfo();
  return c == &ECFillWithColorFilter::staticClassInfo() || c == &ECFillWithGradientFilter::staticClassInfo() ||
         c == &ECStrokeFilter::staticClassInfo();
}

bool isOpaque(const QColor& color) { return ecClampedColor(color).alpha() == 255; }

bool fillsOpaquely(const ECBaseFilter& f) {
  if (&f.classInfo() == &ECFillWithColorFilter::staticClassInfo()) {
    const auto& fill = static_cast<const ECFillWithColorFilter&>(f);
    return fill.opacity() >= 1 && isOpaque(fill.color());
  }
  if (&f.classInfo() == &ECFillWithGradientFilter::staticClassInfo()) {
    const auto& fill = static_cast<const ECFillWithGradientFilter&>(f);
    const auto gradient = fill.gradient();
    if (fill.opacity() < 1 || !gradient) return false;
    const auto steps = gradient->gradientSteps();
    return !steps.isEmpty() &&
           std::all_of(steps.cbegin(), steps.cend(), [](const auto& s) { return s && isOpaque(s->color()); });
  }
  return false;
}

// A rectangle inside the outline: its bounds shrunk about their centre until the outline holds them (a
// rectangle's nearly whole, an ellipse's inscribed one, a star's core), then kept clear of where the
// rasteriser may not fill wholly: an eighth of a pixel from straight edges (where coordinates are rounded),
// half a pixel from curves (drawn as chords inside them). pixel is the size of a pixel in points.
std::optional<QRectF> innerRect(const QPainterPath& outline, const QSizeF& pixel) {
  const QRectF b = outline.boundingRect();
  if (b.isEmpty()) return std::nullopt;
  bool curved = false;
  for (int i = 0; i < outline.elementCount() && !curved; ++i) curved = outline.elementAt(i).isCurveTo();
  const double margin = curved ? 0.5 : 0.125;
  // By the odd-even rule, which fills no more than the winding one and which the test answers exactly: by
  // the winding rule it takes a rectangle whose corners are inside for inside (across a bow tie's waist).
  QPainterPath oddEven = outline;
  oddEven.setFillRule(Qt::OddEvenFill);
  for (const double f : {0.96, 0.7, 0.4}) {
    QRectF r(0, 0, b.width() * f, b.height() * f);
    r.moveCenter(b.center());
    if (!oddEven.contains(r)) continue;
    r.adjust(margin * pixel.width(), margin * pixel.height(), -margin * pixel.width(), -margin * pixel.height());
    if (r.isEmpty()) return std::nullopt;
    return r;
  }
  return std::nullopt;
}

// As the planner draws the object under settings in the full mode.
Reach reachOf(const ECBaseObject& object, const ECRenderSettings& s) {
  Reach r;
  if (!ECRenderPlanner::isShown(object, s)) {
    r.shown = false;
    return r;
  }
  const QList<ECRef<ECBaseFilter>> filters = object.typedFilters();
  if (const auto* group = dynamic_cast<const ECGroupObject*>(&object)) {
    // A group's own styles read its members' outline: not followed.
    if (std::any_of(filters.cbegin(), filters.cend(), [](const auto& f) { return f->enabled(); })) return r;
    bool plainAdd = true;
    bool first = true;
    for (const auto& m : group->subObjects()) {
      if (!m || !ECRenderPlanner::isShown(*m, s)) continue;
      const int mode = group->combinesMembers() ? m->enclosingGroupObjectCombineMode() : ECCombineAdd;
      if (mode != ECCombineAdd && !first) plainAdd = false;
      first = false;
      const Reach member = reachOf(*m, s);
      if (!member.known) return Reach{};
      r.bounds = r.bounds.united(member.bounds);
      r.couldHide |= member.couldHide;
    }
    // Combined or faded members become one picture within their bounds, opaque nowhere for certain.
    r.couldHide &= plainAdd && object.opacity() >= 1;
    r.known = true;
    return r;
  }
  if (const auto d = object.distorter(); d && d->enabled()) return r;
  bool replacingFill = false;
  for (const auto& f : filters) {
    if (!f->enabled()) continue;
    if (!isPlainStyle(*f)) return r;
    replacingFill |= ECBaseFilter::filterType(f->classInfo()) == ECFilterTypeMaskReplacingFill;
  }
  // Without a fill the object draws its own content, which only its class knows.
  if (!replacingFill) return r;
  r.bounds = ECRenderPlanner::drawnBounds(object);
  r.known = std::isfinite(r.bounds.left()) && std::isfinite(r.bounds.top()) && std::isfinite(r.bounds.right()) &&
            std::isfinite(r.bounds.bottom());
  r.couldHide = r.known && object.opacity() >= 1;
  return r;
}

// The canvas rectangles an object whose reach could hide fills opaquely: an object (or group member) of
// such a reach with a fill of an opaque paint.
void addOpaqueParts(const ECBaseObject& object, const ECRenderSettings& s, const QSizeF& pixel, QList<QRectF>* out) {
  if (const auto* group = dynamic_cast<const ECGroupObject*>(&object)) {
    for (const auto& m : group->subObjects()) {
      if (m && reachOf(*m, s).couldHide) addOpaqueParts(*m, s, pixel, out);
    }
    return;
  }
  const QList<ECRef<ECBaseFilter>> filters = object.typedFilters();
  if (std::none_of(filters.cbegin(), filters.cend(), [](const auto& f) { return f->enabled() && fillsOpaquely(*f); }))
    return;
  if (const auto inner = innerRect(object.canvasOutlinePath(), pixel)) out->append(*inner);
}

// Canvas points to the pixels of a render, as the tiles map them. Antialiasing touches the pixels an edge
// passes through: a pixel more is taken around what an object reaches. Its opaque parts hold only pixels
// wholly inside them.
struct PixelGrid {
  PixelGrid(const QRectF& canvas, const QSize& size)
      : canvas(canvas), size(size), sx(size.width() / canvas.width()), sy(size.height() / canvas.height()) {}
  QSizeF pixel() const { return QSizeF(1 / sx, 1 / sy); }
  QRect touched(const QRectF& r) const {
    return within(QRect(QPoint(int(std::floor(x(r.left()))) - 1, int(std::floor(y(r.top()))) - 1),
                        QPoint(int(std::ceil(x(r.right()))), int(std::ceil(y(r.bottom()))))));
  }
  QRect inside(const QRectF& r) const {
    return within(QRect(QPoint(int(std::ceil(x(r.left()))), int(std::ceil(y(r.top())))),
                        QPoint(int(std::floor(x(r.right()))) - 1, int(std::floor(y(r.bottom()))) - 1)));
  }

  QRectF canvas;
  QSize size;
  double sx, sy;

 private:
  // Held near the image, so that they convert to int.
  double x(double v) const { return std::clamp((v - canvas.left()) * sx, -2.0, size.width() + 2.0); }
  double y(double v) const { return std::clamp((v - canvas.top()) * sy, -2.0, size.height() + 2.0); }
  // Checked before intersecting: an intersection turns a rectangle the right way round first.
  QRect within(const QRect& r) const { return r.isValid() ? r.intersected(QRect(QPoint(0, 0), size)) : QRect(); }
};

bool rendersPixels(const ECRenderSettings& settings, const QRectF& canvasRect, const QSize& pixelSize) {
  constexpr qint64 maxCoveredPixels = qint64(8192) * 8192;
  return !settings.vectorOutput && !settings.ink.isValid() && settings.renderingMode == ECRenderingMode::Full &&
         !canvasRect.isEmpty() && !pixelSize.isEmpty() &&
         qint64(pixelSize.width()) * pixelSize.height() <= maxCoveredPixels;
}
}  // namespace

QList<ECRef<ECBaseObject>> ecObjectsNotHidden(const QList<ECRef<ECBaseObject>>& objects,
                                              const ECRenderSettings& settings, const QRectF& canvasRect,
                                              const QSize& pixelSize) {
  if (objects.size() < 2 || !rendersPixels(settings, canvasRect, pixelSize)) return objects;
  const PixelGrid grid(canvasRect, pixelSize);

  // From the top down, a run of objects at a time: their reach in parallel, then those not hidden by what
  // lies above the run, then (in parallel) the opaque parts of those, and in turn which of them the ones
  // above them in the run hide. Only objects that may show have their opaque parts worked out.
  ECCoverMask cover(pixelSize);
  std::vector<bool> kept(size_t(objects.size()), false);
  qsizetype keptCount = 0;
  qsizetype run = 256;
  for (qsizetype end = objects.size(); end > 0; run = std::min<qsizetype>(run * 2, 4096)) {
    const qsizetype begin = std::max<qsizetype>(0, end - run);
    std::vector<Reach> reaches(size_t(end - begin));
    ecParallelFor(end - begin, [&](qsizetype k) {
      if (const auto& o = objects[begin + k]) reaches[size_t(k)] = reachOf(*o, settings);
    });
    struct Candidate {
      qsizetype index;
      QRect touched;  // null when not known
      QList<QRectF> opaque;
    };
    QList<Candidate> candidates;
    for (qsizetype i = end - 1; i >= begin; --i) {
      const Reach& r = reaches[size_t(i - begin)];
      if (!objects[i] || !r.shown) continue;
      const QRect touched = r.known ? grid.touched(r.bounds) : QRect();
      if (r.known && (touched.isEmpty() || cover.covers(touched))) continue;
      candidates.append({i, touched, {}});
    }
    Candidate* cells = candidates.data();
    ecParallelFor(candidates.size(), [&](qsizetype k) {
      if (reaches[size_t(cells[k].index - begin)].couldHide)
        addOpaqueParts(*objects[cells[k].index], settings, grid.pixel(), &cells[k].opaque);
    });
    for (const Candidate& c : candidates) {
      if (!c.touched.isNull() && cover.covers(c.touched)) continue;
      kept[size_t(c.index)] = true;
      ++keptCount;
      for (const QRectF& o : c.opaque) {
        const QRect filled = grid.inside(o);
        if (!filled.isEmpty()) cover.cover(filled);
      }
    }
    end = begin;
  }
  QList<ECRef<ECBaseObject>> out;
  out.reserve(keptCount);
  for (qsizetype i = 0; i < objects.size(); ++i) {
    if (kept[size_t(i)]) out.append(objects[i]);
  }
  return out;
}

QList<QRect> ecOpaquePixels(const ECBaseObject& object, const ECRenderSettings& settings, const QRectF& canvasRect,
                            const QSize& pixelSize) {
  QList<QRect> out;
  if (!rendersPixels(settings, canvasRect, pixelSize) || !reachOf(object, settings).couldHide) return out;
  const PixelGrid grid(canvasRect, pixelSize);
  QList<QRectF> parts;
  addOpaqueParts(object, settings, grid.pixel(), &parts);
  for (const QRectF& part : parts) {
    if (const QRect r = grid.inside(part); !r.isEmpty()) out.append(r);
  }
  return out;
}
