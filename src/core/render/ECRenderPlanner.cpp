/*
 * Turns an object into the list of planes that draws it, and works out the rectangle that drawing
 * can reach. planesForObject takes the outline, distorted and aligned where asked, starts from the
 * object's content or its members' planes, passes that list through the enabled filters in turn,
 * then applies opacity and ink. Groups recurse through groupMemberPlanes, which plans members on
 * pool threads, so any planning step may run off the calling thread. drawnBounds goes without
 * planes: it widens outline bounds by what the filters add.
 */
#include "ECRenderPlanner.h"

#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECBaseTextObject.h"
#include "ECGroupObject.h"
#include "ECLabel.h"
#include "ECParallel.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// The context keeps a bare pointer to object, so it must not outlive it; planesForObject builds
// one per call and hands it to each filter. undistorted is false once the outline was bent, as the
// object's own drawing no longer matches it.
ECFilterRenderContext contextFor(const ECBaseObject& object, const QPainterPath& outline, const ECRenderSettings& s, bool undistorted) {
  ECFilterRenderContext c;
  c.object = &object;
  c.outline = outline;
  c.deviceScale = s.deviceScale;
  c.effectsScaling = object.effectsScaling();
  c.vectorOutput = s.vectorOutput;
  c.areaOfInterest = s.areaOfInterest;
  c.contentUndistorted = undistorted;
  return c;
}

bool hasEnabledMaskReplacingFill(const ECBaseObject& object) {
  for (const auto& f : object.typedFilters()) {
    if (f->enabled() && ECBaseFilter::filterType(f->classInfo()) == ECFilterTypeMaskReplacingFill) return true;
  }
  return false;
}

// Several planes at an opacity must fade as one image, or overlaps would show through.
void applyOpacity(ECPlaneList& planes, double opacity, const ECRenderSettings& s) {
  if (opacity >= 1 || planes.isEmpty()) return;
  // Factors multiply: a plane at 0.5 in an object at 0.5 ends at 0.25. Vector output goes this way
  // even with several planes, which keeps them from becoming a picture.
  if (planes.planes().size() == 1 || s.vectorOutput) {
    ECPlaneList faded;
    for (ECPlane p : planes.planes()) {
      p.opacity *= opacity;
      faded.append(std::move(p));
    }
    planes = faded;
    return;
  }
  QRectF area = planes.bounds();
  if (!s.areaOfInterest.isEmpty()) area = area.intersected(s.areaOfInterest);
  area = ECRaster::alignedToPixels(area, s.deviceScale);
  const double scale = ECRaster::fittedScale(area, s.deviceScale);
  const QImage image = planes.rasterize(area, scale);
  // Cleared before the null check, so an object whose picture can't be made draws nothing rather
  // than appearing at full strength.
  planes = ECPlaneList();
  if (image.isNull()) return;
  ECPlane p = ECPlaneList::imagePlane(image, ECRaster::imageRect(area, image, scale));
  p.opacity = opacity;
  planes.append(p);
}

// --- One ink ---

// What one ink makes of a paint: nothing, the ink at one opacity, or (a gradient through transparency, a
// pattern) a picture of its pixels.
struct InkedPaint {
  // When true, brush means nothing and the caller has to go through inkedPicture.
  bool pixels = false;
  QBrush brush = Qt::NoBrush;
};

// Alpha and opacity are joined before inkAlpha sees them: 0.5 at opacity 0.5 gives lround(63.75) =
// 64. A gradient is flat ink if all its stops come out of inkAlpha alike, whatever their colours;
// other gradients and patterns need pixels.
InkedPaint inkedPaint(const QBrush& brush, double opacity, const QColor& ink) {
  const auto alpha = [opacity](double a) { return ECRaster::inkAlpha(int(std::lround(a * opacity * 255))); };
  const auto inkAt = [&ink](int a) {
    QColor c = ink.toRgb();
    c.setAlpha(a);
    return a > 0 ? QBrush(c) : QBrush(Qt::NoBrush);
  };
  if (brush.style() == Qt::NoBrush) return {};
  if (brush.style() == Qt::SolidPattern) return {false, inkAt(alpha(brush.color().alphaF()))};
  if (const QGradient* g = brush.gradient()) {
    int lowest = 255, highest = 0;
    for (const auto& stop : g->stops()) {
      lowest = std::min(lowest, alpha(stop.second.alphaF()));
      highest = std::max(highest, alpha(stop.second.alphaF()));
    }
    if (lowest == highest) return {false, inkAt(highest)};
  }
  return {true, {}};
}

// The plane as a picture in ink, over what it covers of the area at the planner's density.
std::optional<ECPlane> inkedPicture(const ECPlane& plane, const QColor& ink, const ECRenderSettings& s) {
  // Drawn alone, the plane has nothing beneath it for a mode such as DestinationIn to act on, so
  // it is painted plainly and its own mode goes on the finished picture. The plane's opacity is
  // already in the pixels and is not passed on.
  ECPlane plain = plane;
  plain.compositionMode = QPainter::CompositionMode_SourceOver;
  ECPlaneList single;
  single.append(plain);
  QRectF area = plane.bounds();
  if (!s.areaOfInterest.isEmpty()) area = area.intersected(s.areaOfInterest);
  if (area.isEmpty()) return std::nullopt;
  area = ECRaster::alignedToPixels(area, s.deviceScale);
  const double scale = ECRaster::fittedScale(area, s.deviceScale);
  const QImage image = single.rasterize(area, scale);
  if (image.isNull()) return std::nullopt;
  return ECPlaneList::imagePlane(ECRaster::inked(image, ink), ECRaster::imageRect(area, image, scale),
                                 plane.compositionMode);
}

// Each case works the plane's opacity into the ink and returns a plane at opacity 1; keeping the
// old value would fade it twice. No value means that nothing is left to draw.
std::optional<ECPlane> inkedPlane(const ECPlane& plane, const QColor& ink, const ECRenderSettings& s) {
  switch (plane.kind) {
    case ECPlane::Image: {
      ECPlane out = plane;
      out.image = ECRaster::inked(plane.image, ink, plane.opacity);
      out.opacity = 1;
      return out;
    }
    case ECPlane::Content:
      return inkedPicture(plane, ink, s);
    case ECPlane::Path:
      break;
  }
  const InkedPaint fill = inkedPaint(plane.brush, plane.opacity, ink);
  // A pen that isn't drawn counts as opacity 0: a gradient left in its brush then has equal stops
  // and doesn't force a picture.
  const InkedPaint line = inkedPaint(plane.pen.brush(), plane.pen.style() == Qt::NoPen ? 0 : plane.opacity, ink);
  if (fill.pixels || line.pixels) return inkedPicture(plane, ink, s);
  ECPlane out = plane;
  out.brush = fill.brush;
  out.gradient.reset();
  if (line.brush.style() == Qt::NoBrush) {
    out.pen = Qt::NoPen;
  } else {
    out.pen.setBrush(line.brush);
  }
  out.opacity = 1;
  if (out.brush.style() == Qt::NoBrush && out.pen.style() == Qt::NoPen) return std::nullopt;
  return out;
}

// Inks the planes from index from on.
void inkPlanes(ECPlaneList& planes, qsizetype from, const ECRenderSettings& s) {
  // Planes that ink to nothing drop out, so the list may get shorter and earlier indices into it
  // no longer hold.
  if (!s.ink.isValid() || from >= planes.planes().size()) return;
  ECPlaneList out;
  for (qsizetype i = 0; i < planes.planes().size(); ++i) {
    const ECPlane& p = planes.planes()[i];
    if (i < from) {
      out.append(p);
    } else if (auto inked = inkedPlane(p, s.ink, s)) {
      out.append(std::move(*inked));
    }
  }
  planes = out;
}

// Pixel-aligned mode moves each object so its outline starts on a device pixel.
QTransform pixelAlignment(const QPainterPath& outline, double scale) {
  // At scale 2 a left edge at 10.3 is device position 20.6, rounds to 21, and moves the object by
  // 0.2 to 10.5. An empty outline gives no movement.
  const QPointF tl = outline.boundingRect().topLeft();
  return QTransform::fromTranslate(std::round(tl.x() * scale) / scale - tl.x(), std::round(tl.y() * scale) / scale - tl.y());
}

// The member being drawn is the source and the members below it are the destination. Add, and any
// mode not listed, paints over.
QPainter::CompositionMode combineMode(int mode) {
  switch (mode) {
    case ECCombineSubtract: return QPainter::CompositionMode_DestinationOut;
    case ECCombineIntersect: return QPainter::CompositionMode_DestinationIn;
    case ECCombineExclude: return QPainter::CompositionMode_Xor;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

ECPlaneList groupMemberPlanes(const ECGroupObject& group, const ECRenderSettings& s) {
  ECPlaneList out;
  bool plainAdd = true;
  QList<ECRef<ECBaseObject>> shown;
  QList<std::pair<ECPlaneList, int>> members;
  for (const auto& m : group.subObjects()) {
    if (!m || !ECRenderPlanner::isShown(*m, s)) continue;
    const int mode = group.combinesMembers() ? m->enclosingGroupObjectCombineMode() : ECCombineAdd;
    // The first shown member has nothing beneath it, so its mode alone doesn't call for
    // compositing; hidden members don't count as first.
    if (mode != ECCombineAdd && !members.isEmpty()) plainAdd = false;
    shown.append(m);
    members.append({ECPlaneList(), mode});
  }
  // Members are planned in parallel, as the container's objects are: an imported drawing is often one
  // group holding everything. Each member writes only its own slot.
  auto* cells = members.data();
  // The data pointer is taken once, after the last append, so that no thread touches the list
  // itself. Nested groups call ecParallelFor again from here; that can't stall, as each caller
  // works through items itself.
  ecParallelFor(shown.size(), [&](qsizetype i) { cells[i].first = ECRenderPlanner::planesForObject(shown[i], s); });
  if (plainAdd) {
    for (const auto& [planes, mode] : members) {
      for (const ECPlane& p : planes.planes()) out.append(p);
    }
    return out;
  }
  // Combine modes act on what the members below drew: composite the members into one image.
  // Subtract and intersect only take away; add and exclude can reach beyond the members below.
  QRectF area;
  for (const auto& [planes, mode] : members) {
    if (mode == ECCombineAdd || mode == ECCombineExclude) area = area.united(planes.bounds());
  }
  if (!s.areaOfInterest.isEmpty()) area = area.intersected(s.areaOfInterest);
  if (area.isEmpty()) return out;
  area = ECRaster::alignedToPixels(area, s.deviceScale);
  const double scale = ECRaster::fittedScale(area, s.deviceScale);
  // Rounded up to whole pixels: 10.5 points at scale 1.5 is 15.75, so 16 pixels. The plane's
  // rectangle below is computed back from these pixels (16 / 1.5), not taken from area, or the
  // picture would be squeezed slightly.
  const QSize px(std::max(1, int(std::ceil(area.width() * scale))), std::max(1, int(std::ceil(area.height() * scale))));
  QImage image(px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is handed to a plane.
    QPainter p(&image);
    for (const auto& [planes, mode] : members) {
      const QImage layer = planes.rasterize(area, scale);
      p.setCompositionMode(combineMode(mode));
      if (!layer.isNull()) p.drawImage(0, 0, layer);
    }
  }
  out.append(ECPlaneList::imagePlane(image, QRectF(area.topLeft(), QSizeF(px.width() / scale, px.height() / scale))));
  return out;
}
}  // namespace

bool ECRenderPlanner::isShown(const ECBaseObject& object, const ECRenderSettings& s) {
  if (!object.enabled()) return false;
  if (!s.visibleLabelIdentifiers) return true;
  const auto label = object.assignedLabel();
  QString id = label ? label->uniqueIdentifier() : QString();
  // A label that isn't among the available ones counts as no label, so objects still carrying it
  // show and hide with the unlabelled ones.
  if (!s.availableLabelIdentifiers.contains(id)) id.clear();
  return s.visibleLabelIdentifiers->contains(id);
}

ECPlaneList ECRenderPlanner::planesForObject(const ECRef<ECBaseObject>& object, const ECRenderSettings& s) {
  ECPlaneList planes;
  if (!object || !isShown(*object, s)) return planes;
  const auto* group = dynamic_cast<const ECGroupObject*>(object.get());
  // A group's outline is the union of its members': worked out only where its own styles or the pixel
  // alignment read it, not for every plain group of a large drawing.
  const QList<ECRef<ECBaseFilter>> filters = object->typedFilters();
  const bool outlineRead = !group || s.renderingMode == ECRenderingMode::PixelAligned ||
                           std::any_of(filters.cbegin(), filters.cend(), [](const auto& f) { return f->enabled(); });
  QPainterPath outline = outlineRead ? object->canvasOutlinePath() : QPainterPath();
  const auto distorter = object->distorter();
  // A group's own distorter is passed over, here and in drawnBounds alike; the two must agree or
  // the bounds would not fit the drawing.
  const bool distorted = distorter && distorter->enabled() && !group;
  if (distorted) outline = distorter->distortPath(outline);
  QTransform align;
  if (s.renderingMode == ECRenderingMode::PixelAligned) {
    align = pixelAlignment(outline, s.deviceScale);
    outline = align.map(outline);
  }

  // Leaves before filters, opacity and ink, so only outlines show. Width 0 with a cosmetic pen
  // stays one pixel wide at any zoom.
  if (s.renderingMode == ECRenderingMode::Wireframe) {
    if (group) return groupMemberPlanes(*group, s);
    ECPlane wire;
    wire.path = outline;
    QPen pen(QColor(0, 0, 0), 0);
    pen.setCosmetic(true);
    wire.pen = pen;
    planes.append(wire);
    return planes;
  }

  if (group) {
    planes = groupMemberPlanes(*group, s);
  } else if (!hasEnabledMaskReplacingFill(*object)) {
    if (distorted) {
      // Distorted content is its bent outline in the content colour.
      planes.append(ECPlaneList::fillPlane(outline, QBrush(ECBaseObject::defaultContentColor())));
    } else {
      ECPlane content;
      content.kind = ECPlane::Content;
      content.path = outline;
      // Runs when the plane is painted, after this call has returned, so object and align are
      // captured by value.
      content.content = [object, align](QPainter& p) {
        p.setTransform(align, true);
        object->drawContent(p);
      };
      // A text's content is its outline in the content colour (the base drawing, which its kinds keep).
      if (dynamic_cast<const ECBaseTextObject*>(object.get()) && align.isIdentity())
        content.brush = QBrush(ECBaseObject::defaultContentColor());
      planes.append(content);
    }
  }
  // A group's members come inked already.
  const qsizetype ownPlanes = group ? planes.planes().size() : 0;
  const ECFilterRenderContext context = contextFor(*object, outline, s, !distorted);
  // Order matters: each filter receives the planes built so far and may add to or change them.
  // With one ink, shade effects are left out.
  for (const auto& f : filters) {
    if (f->enabled() && !(s.ink.isValid() && f->isShadeEffect())) f->buildPlanes(context, planes);
  }
  if (planes.isEmpty() && s.fallbackColor.isValid()) {
    // Only a group without enabled filters gets here with no outline, and never in pixel-aligned
    // mode, so no alignment is missed.
    if (!outlineRead) outline = object->canvasOutlinePath();
    if (!outline.isEmpty()) planes.append(ECPlaneList::fillPlane(outline, QBrush(s.fallbackColor)));
  }
  if (object->opacity() >= 1) {
    inkPlanes(planes, ownPlanes, s);
    return planes;
  }
  // The ink follows what the faded object shows.
  applyOpacity(planes, object->opacity(), s);
  // Starts at 0, not ownPlanes: applyOpacity may have merged everything into one picture, and the
  // old count would then skip it.
  inkPlanes(planes, 0, s);
  return planes;
}

namespace {
// Outsets are added up, not the largest taken, since a later filter may widen what an earlier one
// drew: 5 and 2 give 7, plus a margin of 1, so 8 on each side. A null rectangle stays null, or an
// empty object would claim space around the origin.
QRectF withStyleReach(const ECBaseObject& object, const QRectF& r) {
  if (r.isNull()) return r;
  double reach = 0;
  for (const auto& f : object.typedFilters()) {
    if (f->enabled()) reach += f->outset(object.effectsScaling());
  }
  return r.adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1);
}
}  // namespace

// Must not come out too small: ecObjectsNotHidden drops objects by these bounds. Labels aren't
// consulted, so a group's bounds may include members that isShown hides. Members bring their own
// reach, and the group's is added around their union.
QRectF ECRenderPlanner::drawnBounds(const ECBaseObject& object) {
  if (const auto* group = dynamic_cast<const ECGroupObject*>(&object)) {
    QRectF r;
    for (const auto& m : group->subObjects()) {
      if (m && m->enabled()) r = r.united(drawnBounds(*m));
    }
    return withStyleReach(object, r);
  }
  if (const auto d = object.distorter(); d && d->enabled()) return drawnBoundsFromOutline(object, object.canvasOutlinePath());
  return withStyleReach(object, object.canvasOutlineBounds());
}

// Expects the outline before distortion; one already bent would be bent twice.
QRectF ECRenderPlanner::drawnBoundsFromOutline(const ECBaseObject& object, const QPainterPath& canvasOutline) {
  QPainterPath outline = canvasOutline;
  if (const auto d = object.distorter(); d && d->enabled()) outline = d->distortPath(outline);
  return withStyleReach(object, outline.boundingRect());
}
