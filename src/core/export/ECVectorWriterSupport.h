#pragma once
// What the PDF, EPS and SVG writers share: checking a request, the page it describes, progress and
// cancellation in steps, the texts of their failures, and a guard that removes a partial file.

#include "ECFilterPlanes.h"
#include "ECRenderPlanner.h"
#include "ECVectorExportRequest.h"

#include <QFileDevice>
#include <QList>
#include <QSizeF>
#include <QString>

namespace ECVectorWriterSupport {

enum class Failure {
  NothingToExport,   // no shown object to write
  InvalidSettings,   // zoom or image scale out of range
  PageTooLarge,      // beyond what the format allows
  NotWritable,       // the file could not be created
  WriteFailed,       // writing or closing the file failed (disk full, device gone)
  RenderFailed,      // the drawing library reported a failure
  ConversionFailed,  // the PDF could not be turned into the target format
  Cancelled,
};

/// The checked contents of a request: the objects to write (top level, back to front) and the sizes.
struct Page {
  QSizeF canvas;
  /// canvas × zoomFactor, in points.
  QSizeF points;
  double zoom = 1;
  double imageScale = 1;
  QList<ECRef<ECBaseObject>> objects;
};

/// The page of request, or the failure that stops it. maxPointSide ≤ 0 means no limit of the format.
std::optional<Page> pageForRequest(const ECVectorExportRequest& request, double maxPointSide, Failure* failure,
                                   double* limit = nullptr);

/// The error for a failure. format is the format's name ("PDF"); detail the library's own words, if any.
ECError exportError(Failure failure, const QString& format, const QString& path, const QString& detail = {},
                    const Page* page = nullptr, double limit = 0);

/// The frame every vector writer runs in: checks the request (pages beyond maxPointSide are refused,
/// ≤ 0 = no limit), creates the file at path, lets write fill it, closes it and reports progress 1. On
/// any failure or cancel the file it created is removed; a file it could not open is left alone.
std::optional<ECError> writeFile(const ECVectorExportRequest& request, const QString& path, const QString& format,
                                 double maxPointSide, const std::function<std::optional<ECError>(const Page&, QFileDevice&)>& write);

/// Reports fraction (0…1) to the request's progress callback; false when the caller asked to cancel.
bool reportProgress(const ECVectorExportRequest& request, double fraction);

/// Splits count objects into at most maxSteps runs so that progress and cancel are checked between them.
QList<QPair<int, int>> progressRuns(int count, int maxSteps = 64);

/// Removes the file at path when it goes out of scope, unless keep() was called.
class RemoveUnlessKept {
 public:
  explicit RemoveUnlessKept(QString path) : m_path(std::move(path)) {}
  ~RemoveUnlessKept();
  RemoveUnlessKept(const RemoveUnlessKept&) = delete;
  RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
  void keep() { m_keep = true; }

 private:
  QString m_path;
  bool m_keep = false;
};

/// The pixel density (pixels per canvas point) of rasterised areas: 72 × imageScale dpi on the page,
/// reduced so that an area as large as the canvas stays within ECLimits::maxRenderSide pixels a side.
double rasterScale(const Page& page);

/// The planes of page.objects[from, to) for vector output: paths, gradients and text stay vectors, effects
/// are images at rasterScale. Fills that vector formats cannot describe (angular gradients) become images
/// of the filled area. One list per object, back to front.
QList<ECPlaneList> vectorPlanes(const ECVectorExportRequest& request, const Page& page, int from, int to);
/// The render settings vectorPlanes uses.
ECRenderSettings vectorSettings(const ECVectorExportRequest& request, const Page& page);
/// A member of a group written as its members, with what cuts into it.
struct GroupLayer {
  ECRef<ECBaseObject> member;
  /// Whether the member draws itself (members that subtract or intersect only cut what lies below).
  bool draws = true;
  /// What this member leaves of the members below it; applies to every earlier layer.
  std::optional<QPainterPath> cutBelow;
  /// An exclusion draws only outside what lies below it.
  std::optional<QPainterPath> ownClip;
};

/// A group drawn as its members: the members back to front with their cuts (canvas points). None when
/// the object is not such a group (no group, or a group with styles or a distorter of its own, whose
/// planes must come from the planner).
struct GroupLayers {
  QList<GroupLayer> layers;
  double opacity = 1;
};
std::optional<GroupLayers> groupLayersForVectorOutput(const ECRef<ECBaseObject>& object, const ECRenderSettings& settings);

/// precomputed when given, else the object's planes for vector output (adapted as vectorPlanes does).
ECPlaneList objectPlanesForVectorOutput(const ECRef<ECBaseObject>& object, const ECRenderSettings& settings,
                                        const ECPlaneList* precomputed);

/// Replaces the planes of list whose fills vector formats cannot carry by images at scale.
void adaptForVectorOutput(ECPlaneList& list, const QRectF& canvas, double scale);

}  // namespace ECVectorWriterSupport
