/*
 * Checks a vector export request, turns it into a page with sizes and objects, and prepares the
 * planes and group cuts the writers draw from. writeFile is the frame: it gets the page, opens the
 * target, hands both to the writer's callback and keeps the file only if every later step
 * succeeds. The render settings from vectorSettings carry the raster density and canvas area used
 * for planning planes and for turning unsupported fills into images. Nothing is stored between
 * calls, so a writer passes the same request and page to each helper.
 */
#include "ECVectorWriterSupport.h"

#include "ECBaseObject.h"
#include "ECBaseFilter.h"
#include "ECCompositor.h"
#include "ECGroupObject.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECPathBoolean.h"
#include "ECRenderPlanner.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace ECVectorWriterSupport {

namespace {
QString text(const char* key) { return ECLocalizedString(QString::fromLatin1(key)); }
// At most six significant digits without trailing zeros, so 1440.0 reads "1440" and 841.5 reads
// "841.5".
QString number(double v) { return QString::number(v, 'g', 6); }
}  // namespace

// Checks run in a fixed order and the first to fail sets failure: container, zoom, image scale,
// page size, then shown objects. The limit is filled in only once the first three have passed.
std::optional<Page> pageForRequest(const ECVectorExportRequest& request, double maxPointSide, Failure* failure, double* limit) {
  auto fail = [&](Failure f) -> std::optional<Page> {
    if (failure) *failure = f;
    return std::nullopt;
  };
  if (!request.container) return fail(Failure::NothingToExport);
  const ECObjectsContainer& container = *request.container;
  // Finiteness is tested separately because NaN compares false with everything and would slip past
  // the "<= 0" test.
  if (!std::isfinite(request.zoomFactor) || request.zoomFactor <= 0) return fail(Failure::InvalidSettings);
  if (!std::isfinite(request.imageScaleFactor) || request.imageScaleFactor <= 0 || request.imageScaleFactor >= 1000) {
    return fail(Failure::InvalidSettings);
  }
  Page page;
  page.zoom = request.zoomFactor;
  page.imageScale = request.imageScaleFactor;
  // The same clamping the compositor applies, so a damaged size cannot make an endless page.
  const QSizeF size = container.size();
  // A size that is not finite becomes the smallest side, since clamping NaN would give NaN back.
  auto side = [](double v) { return std::isfinite(v) ? std::clamp(v, ECLimits::minCanvasSide, ECLimits::maxCanvasSide) : ECLimits::minCanvasSide; };
  page.canvas = QSizeF(side(size.width()), side(size.height()));
  page.points = page.canvas * page.zoom;
  if (limit) *limit = maxPointSide;
  // Both factors can be finite while their product overflows to infinity, so the points are tested
  // again, even when the format has no limit. For example, a 500 × 300 canvas at zoom 2 gives 1000
  // × 600 points and is refused when maxPointSide is 800.
  if (!std::isfinite(page.points.width()) || !std::isfinite(page.points.height()) ||
      (maxPointSide > 0 && (page.points.width() > maxPointSide || page.points.height() > maxPointSide))) {
    if (failure) *failure = Failure::PageTooLarge;
    return std::nullopt;
  }
  // The container's order; objects of the list that are not (or no longer) top-level objects of it are left out.
  const ECRenderSettings settings = ecRenderSettingsForContainer(container);
  // Walking the container rather than the requested list keeps the stacking order, and an object
  // listed twice is still written once.
  for (const auto& o : container.objects()) {
    if (!o) continue;
    if (request.onlyIncludingObjects && !request.onlyIncludingObjects->contains(o)) continue;
    if (ECRenderPlanner::isShown(*o, settings)) page.objects.append(o);
  }
  if (page.objects.isEmpty()) return fail(Failure::NothingToExport);
  return page;
}

ECError exportError(Failure failure, const QString& format, const QString& path, const QString& detail, const Page* page,
                    double limit) {
  const QString name = QFileInfo(path).fileName();
  // This code stands for every failure except the unwritable target and the cancellation, which
  // replace it in their cases below.
  int code = ECExportErrorCode::renderFailedOrTooLarge;
  QString description;
  QString reason;
  switch (failure) {
    case Failure::NothingToExport:
      description = text("_ExportVector_NothingToExport");
      reason = text("_ExportVector_NothingToExportReason");
      break;
    case Failure::InvalidSettings:
      description = ECLocalized::fill(text("_ExportVector_CannotWrite"), {format, name});
      reason = text("_ExportVector_InvalidSettingsReason");
      break;
    case Failure::PageTooLarge: {
      description = ECLocalized::fill(text("_ExportVector_CannotWrite"), {format, name});
      // The texts show whole points, so a width of 1190.55 is reported as 1191.
      const QSizeF pts = page ? page->points : QSizeF();
      reason = ECLocalized::fill(text("_ExportVector_PageTooLargeReason"),
                                 {number(std::round(pts.width())), number(std::round(pts.height())), format, number(limit)});
      break;
    }
    case Failure::NotWritable:
    case Failure::WriteFailed:
      code = ECExportErrorCode::targetNotWritable;
      description = ECLocalized::fill(text("_ExportVector_CannotWrite"), {format, name});
      reason = failure == Failure::NotWritable ? text("_ExportVector_NotWritableReason") : text("_ExportVector_WriteFailedReason");
      break;
    case Failure::RenderFailed:
      description = ECLocalized::fill(text("_ExportVector_CannotWrite"), {format, name});
      reason = ECLocalized::fill(text("_ExportVector_RenderFailedReason"), {format});
      break;
    case Failure::ConversionFailed:
      description = ECLocalized::fill(text("_ExportVector_CannotWrite"), {format, name});
      reason = ECLocalized::fill(text("_ExportVector_ConversionFailedReason"), {format});
      break;
    case Failure::Cancelled:
      code = ECExportErrorCode::cancelled;
      description = text("_ExportVector_Cancelled");
      break;
  }
  // The detail follows the reason after a space, or becomes the whole reason where the case set
  // none, as for a cancellation.
  if (!detail.isEmpty()) reason = reason.isEmpty() ? detail : reason + QLatin1Char(' ') + detail;
  ECError error = ECError::make(ECErrorDomain::Export, code, description, reason);
  if (failure == Failure::NotWritable || failure == Failure::WriteFailed) {
    error.localizedRecoverySuggestion = text("_ExportVector_ChooseAnotherPlace");
  }
  return error;
}

std::optional<ECError> writeFile(const ECVectorExportRequest& request, const QString& path, const QString& format,
                                 double maxPointSide, const std::function<std::optional<ECError>(const Page&, QFileDevice&)>& write) {
  Failure failure = Failure::NothingToExport;
  double limit = 0;
  const auto page = pageForRequest(request, maxPointSide, &failure, &limit);
  if (!page) {
    // There is no page to report from after a failure, so one holding only the points is built for
    // the message. It uses the container's size as it stands, before any clamping.
    Page shown;
    if (request.container) shown.points = request.container->size() * request.zoomFactor;
    return exportError(failure, format, path, {}, &shown, limit);
  }
  QFile file(path);
  // Opening truncates a file that already exists at path, so its former contents are gone even if
  // the write then fails.
  if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    return exportError(Failure::NotWritable, format, path, file.errorString());
  }
  // Created only after the open succeeded, so a file that could not be opened is not removed. From
  // here on, each return before keep() removes the file.
  RemoveUnlessKept guard(path);
  if (auto error = write(*page, file)) return error;
  // Flushing pushes out buffered data while its failure can still be reported; a full disk may
  // show up only here rather than during write.
  if (!file.flush() || file.error() != QFileDevice::NoError) return exportError(Failure::WriteFailed, format, path, file.errorString());
  file.close();
  if (file.error() != QFileDevice::NoError || file.size() <= 0) return exportError(Failure::WriteFailed, format, path, file.errorString());
  // The last report can still cancel. It therefore comes before keep(), so that a refusal at 1
  // leaves no finished file behind.
  if (!reportProgress(request, 1)) return exportError(Failure::Cancelled, format, path);
  guard.keep();
  return std::nullopt;
}

// A request without a callback cannot be cancelled and counts as answering true.
bool reportProgress(const ECVectorExportRequest& request, double fraction) {
  if (!request.progress) return true;
  return request.progress(std::clamp(fraction, 0.0, 1.0));
}

QList<QPair<int, int>> progressRuns(int count, int maxSteps) {
  QList<QPair<int, int>> runs;
  if (count <= 0) return runs;
  // There are never more steps than objects, so each run holds at least one; a maxSteps below 1 is
  // taken as 1.
  const int steps = std::clamp(count, 1, std::max(1, maxSteps));
  int start = 0;
  for (int i = 1; i <= steps; ++i) {
    // Ends are computed from the total, not by adding up a rounded step, so the runs differ by at
    // most one object and the last ends at count. Ten objects in four steps give [0, 2), [2, 5),
    // [5, 7) and [7, 10). The 64-bit product keeps large counts from overflowing.
    const int end = int(qint64(count) * i / steps);
    if (end > start) runs.append({start, end});
    start = end;
  }
  return runs;
}

RemoveUnlessKept::~RemoveUnlessKept() {
  if (!m_keep && !m_path.isEmpty()) QFile::remove(m_path);
}

double rasterScale(const Page& page) {
  // A canvas point covers zoom page points, each drawn with imageScale pixels: zoom 2 and image
  // scale 1.5 give 3 pixels per canvas point, unless the side limit below is lower.
  const double scale = page.zoom * page.imageScale;
  const double longest = std::max(page.canvas.width(), page.canvas.height());
  return std::min(scale, double(ECLimits::maxRenderSide) / std::max(1.0, longest));
}

namespace {
bool isVectorBrush(const QBrush& brush) {
  // gradient() is null for a brush without a gradient, so such brushes pass; only the conical type
  // is turned down.
  const QGradient* g = brush.gradient();
  return !g || g->type() != QGradient::ConicalGradient;
}

// A path plane whose fill no vector format can carry, as an image of exactly what it draws.
ECPlane rasterisedPlane(const ECPlane& plane, const QRectF& canvas, double scale) {
  ECPlane plain = plane;
  // The plane is drawn alone, with nothing beneath to blend with. Its own composition mode goes to
  // the resulting image plane instead, so blending happens once, against the real content below.
  plain.compositionMode = QPainter::CompositionMode_SourceOver;
  ECPlaneList single;
  single.append(plain);
  const QRectF area = plane.bounds().intersected(canvas);
  const double used = ECRaster::fittedScale(area, scale);
  const QImage image = single.rasterize(area, used);
  if (image.isNull()) return {};
  // The rectangle is computed back from the whole pixels of the image, not taken from area, so the
  // picture is not stretched. If an area 10.2 points wide at scale 2 came out 21 pixels wide, it
  // would be placed 10.5 points wide.
  return ECPlaneList::imagePlane(image, QRectF(area.topLeft(), QSizeF(image.width() / used, image.height() / used)),
                                 plane.compositionMode);
}
}  // namespace

void adaptForVectorOutput(ECPlaneList& list, const QRectF& canvas, double scale) {
  // Lists without such a fill, and planes that are not paths, stay untouched; the list is rebuilt
  // only when something must be replaced.
  const bool clean = std::all_of(list.planes().begin(), list.planes().end(),
                                 [](const ECPlane& p) { return p.kind != ECPlane::Path || isVectorBrush(p.brush); });
  if (clean) return;
  ECPlaneList adapted;
  for (const ECPlane& p : list.planes()) {
    if (p.kind == ECPlane::Path && !isVectorBrush(p.brush)) {
      // The image takes the plane's place in the order, so stacking is unchanged. A plane that
      // yields no image is left out.
      ECPlane image = rasterisedPlane(p, canvas, scale);
      if (image.kind == ECPlane::Image && !image.image.isNull()) adapted.append(std::move(image));
    } else {
      adapted.append(p);
    }
  }
  list = adapted;
}

// Reads the container without a check, so the request must be one that pageForRequest has
// accepted.
ECRenderSettings vectorSettings(const ECVectorExportRequest& request, const Page& page) {
  ECRenderSettings settings = ecRenderSettingsForContainer(*request.container);
  settings.deviceScale = rasterScale(page);
  settings.vectorOutput = true;
  settings.areaOfInterest = QRectF(QPointF(0, 0), page.canvas);
  settings.ink = request.ink;
  return settings;
}

std::optional<GroupLayers> groupLayersForVectorOutput(const ECRef<ECBaseObject>& object, const ECRenderSettings& settings) {
  const auto* group = dynamic_cast<const ECGroupObject*>(object.get());
  if (!group || settings.renderingMode != ECRenderingMode::Full) return std::nullopt;
  // An enabled filter or distorter of the group acts on the combined result, which separately
  // written members could not reproduce. Disabled ones do not matter.
  for (const auto& f : group->typedFilters()) {
    if (f->enabled()) return std::nullopt;
  }
  if (const auto d = group->distorter(); d && d->enabled()) return std::nullopt;
  GroupLayers result;
  result.opacity = std::clamp(group->opacity(), 0.0, 1.0);
  QList<int> modes;
  for (const auto& m : group->subObjects()) {
    if (!m || !ECRenderPlanner::isShown(*m, settings)) continue;
    // The first shown member has nothing below to combine with and counts as added, whatever its
    // own mode. Hidden members are skipped before this, so the first shown one need not be the
    // group's first. Values outside the known modes also count as added.
    int mode = result.layers.isEmpty() || !group->combinesMembers() ? int(ECCombineAdd) : m->enclosingGroupObjectCombineMode();
    if (mode < ECCombineAdd || mode > ECCombineExclude) mode = ECCombineAdd;
    GroupLayer layer;
    layer.member = m;
    layer.draws = mode == ECCombineAdd || mode == ECCombineExclude;
    result.layers.append(std::move(layer));
    modes.append(mode);
  }
  if (result.layers.isEmpty()) return std::nullopt;
  // Members that are all added simply stack, so no outlines or cuts are needed.
  if (std::all_of(modes.begin(), modes.end(), [](int m) { return m == ECCombineAdd; })) return result;

  // Cuts are outlines (the model's combine semantics), taken against an area that holds everything.
  QList<QPainterPath> outlines;
  QRectF reach = settings.areaOfInterest;
  for (const GroupLayer& l : result.layers) {
    QPainterPath outline = l.member->canvasOutlinePath();
    // The outline must take the member's own distortion, or the cut would not follow the shape as
    // drawn.
    if (const auto d = l.member->distorter(); d && d->enabled()) outline = d->distortPath(outline);
    outlines.append(outline);
    reach = reach.united(ECRenderPlanner::drawnBounds(*l.member)).united(outline.boundingRect());
  }
  QPainterPath everything;
  // "Outside a shape" is expressed as this rectangle minus the shape. It must enclose all that the
  // members draw, or a cut would also clip parts far from the shape; the extra point on each side
  // keeps edges off its border.
  everything.addRect(reach.adjusted(-1, -1, 1, 1));
  auto outside = [&](const QPainterPath& p) { return ECPathBoolean::combine(everything, p, ECCombineSubtract); };
  // Holds the combined outline of the members before k. It is updated after the switch, because an
  // exclusion's own clip must not yet include the member itself.
  QPainterPath below = outlines.first();
  for (int k = 1; k < result.layers.size(); ++k) {
    GroupLayer& l = result.layers[k];
    switch (modes[k]) {
      case ECCombineSubtract: l.cutBelow = outside(outlines[k]); break;
      case ECCombineIntersect: l.cutBelow = outlines[k]; break;
      // With A below and B excluding, A is kept only outside B and B draws only outside A, so
      // their overlap stays empty.
      case ECCombineExclude:
        l.cutBelow = outside(outlines[k]);
        l.ownClip = outside(below);
        break;
      default: break;
    }
    below = ECPathBoolean::combine(below, outlines[k], modes[k]);
  }
  return result;
}

ECPlaneList objectPlanesForVectorOutput(const ECRef<ECBaseObject>& object, const ECRenderSettings& settings,
                                        const ECPlaneList* precomputed) {
  // Returned without adapting, so the caller must pass planes that have already been through
  // adaptForVectorOutput.
  if (precomputed) return *precomputed;
  ECPlaneList planes = ECRenderPlanner::planesForObject(object, settings);
  adaptForVectorOutput(planes, settings.areaOfInterest, settings.deviceScale);
  return planes;
}

QList<ECPlaneList> vectorPlanes(const ECVectorExportRequest& request, const Page& page, int from, int to) {
  const ECRenderSettings settings = vectorSettings(request, page);
  // Out-of-range bounds shrink to what exists: with five objects, (3, 9) gives the last two and
  // (4, 2) gives none.
  from = std::clamp(from, 0, int(page.objects.size()));
  to = std::clamp(to, from, int(page.objects.size()));
  QList<ECPlaneList> lists = ECCompositor::planesForObjects(page.objects.mid(from, to - from), settings);
  for (ECPlaneList& list : lists) adaptForVectorOutput(list, settings.areaOfInterest, settings.deviceScale);
  return lists;
}

}  // namespace ECVectorWriterSupport
