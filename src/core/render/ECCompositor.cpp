#include "ECCompositor.h"

#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECError.h"
#include "ECGroupObject.h"
#include "ECLabel.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECOpaqueCover.h"
#include "ECParallel.h"
#include "ECRenderPlanner.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>

double ecEffectiveSupersampling(double scaling) {
  if (!std::isfinite(scaling) || scaling <= 0) return 1;
  return std::min(scaling, 4.0);
}

ECRenderSettings ecRenderSettingsForContainer(const ECObjectsContainer& container) {
  ECRenderSettings s;
  for (const auto& label : container.availableLabels()) s.availableLabelIdentifiers.insert(label->uniqueIdentifier());
  if (const auto visible = container.visibleLabelsOfObjects()) {
    QSet<QString> ids;
    for (const ECLabel* l : *visible) ids.insert(l ? l->uniqueIdentifier() : QString());
    s.visibleLabelIdentifiers = ids;
  }
  return s;
}

QVariantMap ECVectorExportComplaint::toVariantMap() const {
  return {{QStringLiteral("objectToSelect"), ecVariantFromObject(objectToSelect)},
          {QStringLiteral("reasonDescription"), reasonDescription},
          {QStringLiteral("objectDisplayName"), objectDisplayName}};
}

namespace {
// The pixel size of content (points) fitted into maxSize at contentsScale, each side 1…16384.
QSize fittedPixelSize(const QSizeF& content, const QSizeF& maxSize, double contentsScale) {
  double f = 1;
  if (maxSize.width() > 0 && maxSize.height() > 0 && std::isfinite(maxSize.width()) && std::isfinite(maxSize.height())) {
    f = std::min(maxSize.width() / content.width(), maxSize.height() / content.height());
  }
  if (!std::isfinite(contentsScale) || contentsScale <= 0) contentsScale = 1;
  double w = content.width() * f * contentsScale, h = content.height() * f * contentsScale;
  const double cap = ECLimits::maxPreviewSide;
  if (w > cap || h > cap) {
    const double k = cap / std::max(w, h);
    w *= k;
    h *= k;
  }
  return QSize(std::clamp(int(std::lround(w)), 1, ECLimits::maxPreviewSide), std::clamp(int(std::lround(h)), 1, ECLimits::maxPreviewSide));
}

QColor fallbackLabelColor() {
  // The appearance's opaque label colour: dark text in the light look, light text in the dark look.
  const bool dark = qGuiApp && QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
  return dark ? QColor(0xe6, 0xe6, 0xe6) : QColor(0x26, 0x26, 0x26);
}

void drawPlanesInto(QImage& image, const QList<ECPlaneList>& items, const QRectF& canvasRect, bool parallel);

// Whether drawPlanesInto shares a picture of this size out in tiles.
bool drawsInTiles(const QSize& pixelSize, bool parallel) {
  const int side = ECCompositor::tileSide;
  return parallel && qint64(pixelSize.width()) * pixelSize.height() > qint64(2 * side) * (2 * side);
}

// Frees planes on a thread of their own (at once where none can be had).
std::future<void> freeLater(QList<ECPlaneList>&& planes) {
  try {
    return std::async(
        std::launch::async, [](QList<ECPlaneList> gone) { gone = {}; }, std::move(planes));
  } catch (const std::system_error&) {
    planes = {};
    return {};
  }
}

// Objects planned and drawn at a time by renderFitted: the planes of a whole drawing, with the vector forms
// of their outlines built for parallel tiles, took twice the memory of its objects.
constexpr qsizetype kObjectsPlannedAtOnce = 2048;

// Renders at supersampling × the pixel size, then reduces. The objects are planned and drawn a batch at a
// time, in their order, each tile drawing every batch in turn: the same drawing as of all planes at once.
// A small render of many objects (a thumbnail) is drawn in one piece, on one thread, which otherwise also
// spent much of its time planning and freeing: while a batch is drawn, a thread of its own (with the pool's
// help) frees the batch drawn before and plans the next. A picture drawn in parallel tiles plans each batch
// with the whole pool before drawing it instead: planned ahead, the next batch held the pool's threads while
// the tiles were shared out, and nearly all of them fell to the calling thread.
QImage renderFitted(const QList<ECRef<ECBaseObject>>& drawing, ECRenderSettings settings, const QRectF& rect,
                    const QSize& px, double supersampling, const QColor& background) {
  const QSize big(std::min(ECLimits::maxPreviewSide, int(std::lround(px.width() * supersampling))),
                  std::min(ECLimits::maxPreviewSide, int(std::lround(px.height() * supersampling))));
  settings.deviceScale = big.width() / rect.width();
  settings.areaOfInterest = rect;
  QImage image = ECCompositor::renderPlanes({}, rect, big, background);
  if (image.isNull()) return image;
  // What lies wholly under opaque objects above it is neither planned nor drawn: most of a large drawing
  // in a small picture.
  const QList<ECRef<ECBaseObject>> objects = ecObjectsNotHidden(drawing, settings, rect, big);
  const auto plan = [&objects, &settings](qsizetype from, QList<ECPlaneList> drawn) {
    drawn = {};
    return ECCompositor::planesForObjects(objects.mid(from, kObjectsPlannedAtOnce), settings);
  };
  const auto planAhead = [&plan](qsizetype from, QList<ECPlaneList>&& drawn) {
    try {
      return std::async(std::launch::async, plan, from, std::move(drawn));
    } catch (const std::system_error&) {  // no thread to be had: freed and planned when asked for
      return std::async(std::launch::deferred, plan, from, std::move(drawn));
    }
  };
  std::future<QList<ECPlaneList>> next;
  QList<ECPlaneList> drawn;
  const bool tiled = drawsInTiles(image.size(), true);
  std::future<void> freed;
  for (qsizetype from = 0; from < objects.size(); from += kObjectsPlannedAtOnce) {
    QList<ECPlaneList> planes;
    if (tiled) {
      planes = plan(from, {});
      if (freed.valid()) freed.get();
      freed = freeLater(std::move(drawn));
    } else {
      planes = next.valid() ? next.get() : plan(from, {});
      if (from + kObjectsPlannedAtOnce < objects.size())
        next = planAhead(from + kObjectsPlannedAtOnce, std::move(drawn));
    }
    drawPlanesInto(image, planes, rect, true);
    drawn = std::move(planes);
  }
  if (big != px) image = image.scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}

double validScale(double s) { return std::isfinite(s) && s > 0 ? s : 1.0; }
}  // namespace

// --- Class renders ------------------------------------------------------------------------------------------

QList<ECPlaneList> ECCompositor::planesForObjects(const QList<ECRef<ECBaseObject>>& objects, const ECRenderSettings& settings,
                                                  bool parallel) {
  if (!parallel || objects.size() < 2) {
    QList<ECPlaneList> out;
    for (const auto& o : objects) out.append(ECRenderPlanner::planesForObject(o, settings));
    return out;
  }
  QList<ECPlaneList> out(objects.size());
  ECPlaneList* cells = out.data();  // each item writes its own slot; no detaching from several threads
  ecParallelFor(objects.size(), [&](qsizetype i) { cells[i] = ECRenderPlanner::planesForObject(objects[i], settings); });
  return out;
}

// A QPainterPath builds the vector form the paint engines use on first use and keeps it in its shared
// data without a lock; tiles drawn in parallel would race to build it and lose parts of a shape.
// Drawing a path with neither pen nor brush builds that form and rasterises nothing, so this pass costs
// little next to the drawing it prepares.
// A pen of one of Qt's dash styles likewise writes its dash lengths into its shared data when they are
// first asked for: tiles stroking it at once appended to one list together (wrong dashes in some tiles, or
// a corrupted heap).
void ECCompositor::prepareForParallelDrawing(const QList<ECPlaneList>& items, PathsDrawn paths) {
  QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&scratch);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::NoBrush);
  for (const auto& list : items) {
    for (const ECPlane& plane : list.planes()) {
      if (plane.pen.style() != Qt::NoPen) (void)plane.pen.dashPattern();
      if (paths == PathsDrawn::Shared && !plane.path.isEmpty()) {
        plane.path.boundingRect();
        plane.path.controlPointRect();
        p.drawPath(plane.path);
      }
      if (plane.kind == ECPlane::Content && plane.content) {
        p.save();
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::black);
        plane.content(p);
        p.restore();
      }
      if (paths == PathsDrawn::Shared && plane.hasClip && !plane.clip.isEmpty()) {
        p.save();
        p.setClipPath(plane.clip);
        p.restore();
      }
    }
  }
}

QImage ECCompositor::renderPlanes(const QList<ECPlaneList>& items, const QRectF& canvasRect, const QSize& pixelSize,
                                  const QColor& background, bool parallel) {
  if (canvasRect.isEmpty() || pixelSize.isEmpty()) return {};
  QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(background.isValid() ? ecClampedColor(background) : QColor(Qt::transparent));
  drawPlanesInto(image, items, canvasRect, parallel);
  return image;
}

namespace {
// Draws planes covering canvasRect over what image holds, in large images tile by tile in parallel.
void drawPlanesInto(QImage& image, const QList<ECPlaneList>& items, const QRectF& canvasRect, bool parallel) {
  if (items.isEmpty()) return;
  const QSize pixelSize = image.size();
  const int tileSide = ECCompositor::tileSide;
  const double sx = pixelSize.width() / canvasRect.width(), sy = pixelSize.height() / canvasRect.height();
  QList<QRectF> bounds;
  for (const auto& p : items) bounds.append(p.bounds());

  QList<QRect> tiles;
  const bool split = drawsInTiles(pixelSize, parallel);
  const int side = split ? tileSide : std::max(pixelSize.width(), pixelSize.height());
  for (int y = 0; y < pixelSize.height(); y += side) {
    for (int x = 0; x < pixelSize.width(); x += side) {
      tiles.append(QRect(x, y, std::min(side, pixelSize.width() - x), std::min(side, pixelSize.height() - y)));
    }
  }
  // An item drawn from copies of its paths builds nothing in shared data, in however many tiles it is drawn;
  // each tile builds its copies' vector forms (a few KB each, whatever the path's size) and frees them at
  // once. So an item within one tile, or one of few elements in few tiles, is drawn from copies on the tiles'
  // threads instead of having its vector forms built here, in turn, and kept; only those that many tiles
  // would copy build theirs here, once for all of their tiles.
  constexpr double kElementsCopiedPerItem = 1024;
  std::vector<char> drawnFromCopies(size_t(items.size()), 0);
  QList<ECPlaneList> shared, alone;
  if (split) {
    const auto tileOf = [side](double pixel) { return std::floor(std::clamp(pixel, -1.0, 1e9) / side); };
    for (qsizetype i = 0; i < items.size(); ++i) {
      const QRectF& b = bounds[i];
      bool copied = false;
      if (std::isfinite(b.left()) && std::isfinite(b.right()) && std::isfinite(b.top()) && std::isfinite(b.bottom())) {
        const double tilesMet =
            (tileOf((b.right() - canvasRect.left()) * sx) - tileOf((b.left() - canvasRect.left()) * sx) + 1) *
            (tileOf((b.bottom() - canvasRect.top()) * sy) - tileOf((b.top() - canvasRect.top()) * sy) + 1);
        double elements = 0;
        for (const ECPlane& plane : items[i].planes())
          elements += plane.path.elementCount() + plane.clip.elementCount();
        copied = tilesMet <= 1 || elements * tilesMet <= kElementsCopiedPerItem;
      }
      drawnFromCopies[size_t(i)] = copied;
      (copied ? alone : shared).append(items[i]);
    }
  }
  uchar* bits = image.bits();
  const qsizetype bpl = image.bytesPerLine();
  auto drawTile = [&](const QRect& tile) {
    // Each tile paints straight into its part of the image through a view on the same memory.
    QImage view(bits + tile.y() * bpl + tile.x() * 4, tile.width(), tile.height(), bpl, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&view);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.translate(-tile.x(), -tile.y());
    p.scale(sx, sy);
    p.translate(-canvasRect.topLeft());
    const QRectF tileCanvas(canvasRect.left() + tile.x() / sx, canvasRect.top() + tile.y() / sy, tile.width() / sx, tile.height() / sy);
    p.setClipRect(tileCanvas);
    for (int i = 0; i < items.size(); ++i) {
      if (!bounds[i].intersects(tileCanvas)) continue;
      if (drawnFromCopies[size_t(i)])
        items[i].withOwnPaths().draw(p);
      else
        items[i].draw(p);
    }
  };
  if (tiles.size() > 1) {
    ECCompositor::prepareForParallelDrawing(shared);
    ECCompositor::prepareForParallelDrawing(alone, ECCompositor::PathsDrawn::FromOwnCopies);
    ecParallelFor(tiles.size(), [&](qsizetype i) { drawTile(tiles[i]); });
  } else {
    for (const QRect& t : tiles) drawTile(t);
  }
}
}  // namespace

std::optional<ECImageDescriptor> ECCompositor::imageFromObject(const ECRef<ECBaseObject>& object, const QSizeF& maxSize,
                                                               double contentsScale, double additionalScaling, bool includeBackground,
                                                               bool useFallback, const QColorSpace& colorSpace) {
  if (!object) return std::nullopt;
  QColor background(Qt::white);
  if (const auto container = object->objectsContainerRef()) background = container->valueForKey(QStringLiteral("backgroundColor")).value<QColor>();
  // A snapshot: the live object may change on the main thread meanwhile.
  const auto snapshot = object->copyAs<ECBaseObject>();
  if (!snapshot || !snapshot->enabled()) return std::nullopt;
  const QRectF bounds = ECRenderPlanner::drawnBounds(*snapshot);
  if (bounds.isEmpty()) return std::nullopt;
  ECRenderSettings settings;
  if (useFallback) settings.fallbackColor = fallbackLabelColor();
  const QSize px = fittedPixelSize(bounds.size(), maxSize, contentsScale);
  QImage image = renderFitted({snapshot}, settings, bounds, px, ecEffectiveSupersampling(additionalScaling),
                              includeBackground ? background : QColor());
  snapshot->teardown();
  if (image.isNull()) return std::nullopt;
  if (colorSpace.isValid()) image.setColorSpace(colorSpace);
  image.setDevicePixelRatio(validScale(contentsScale));
  return ECImageDescriptor(image);
}

std::optional<ECImageDescriptor> ECCompositor::imageFromObjectsContainer(const ECRef<ECObjectsContainer>& container,
                                                                         const QSizeF& maxSize, double contentsScale,
                                                                         double additionalScaling, bool includeBackground,
                                                                         bool useFallback, const QColorSpace& colorSpace) {
  if (!container) return std::nullopt;
  const auto snapshot = container->copyContainer();
  if (!snapshot) return std::nullopt;
  auto image = imageFromUnsharedObjectsContainer(snapshot, maxSize, contentsScale, additionalScaling, includeBackground,
                                                 useFallback, colorSpace);
  snapshot->teardown();
  return image;
}

std::optional<ECImageDescriptor> ECCompositor::imageFromUnsharedObjectsContainer(const ECRef<ECObjectsContainer>& snapshot,
                                                                                 const QSizeF& maxSize, double contentsScale,
                                                                                 double additionalScaling, bool includeBackground,
                                                                                 bool useFallback, const QColorSpace& colorSpace) {
  if (!snapshot) return std::nullopt;
  const QSizeF canvas(std::clamp(snapshot->size().width(), ECLimits::minCanvasSide, ECLimits::maxCanvasSide),
                      std::clamp(snapshot->size().height(), ECLimits::minCanvasSide, ECLimits::maxCanvasSide));
  const QRectF rect(QPointF(0, 0), canvas);
  ECRenderSettings settings = ecRenderSettingsForContainer(*snapshot);
  if (useFallback) settings.fallbackColor = fallbackLabelColor();
  const QSize px = fittedPixelSize(canvas, maxSize, contentsScale);
  QImage image = renderFitted(snapshot->objects(), settings, rect, px, ecEffectiveSupersampling(additionalScaling),
                              includeBackground ? snapshot->backgroundColor() : QColor());
  if (image.isNull()) return std::nullopt;
  if (colorSpace.isValid()) image.setColorSpace(colorSpace);
  image.setDevicePixelRatio(validScale(contentsScale));
  return ECImageDescriptor(image);
}

// --- Instances ----------------------------------------------------------------------------------------------

ECCompositor::ECCompositor(const ECRef<ECObjectsContainer>& container, ECCompositorDelegate*) : m_container(container) {}

ECCompositor::~ECCompositor() { teardown(); }

void ECCompositor::teardown() {
  m_cache.clear();
  m_geometry.clear();
  dropCanvasBitmaps();
  releaseDroppedImages();
  m_scaleFreePlanes.clear();
  m_hitIndex = {};
  m_drawIndex = {};
  m_container.reset();
}

void ECCompositor::setRenderingMode(ECRenderingMode mode) {
  if (mode == m_renderingMode) return;
  m_renderingMode = mode;
  m_cache.clear();
  dropCanvasBitmaps();
}

void ECCompositor::setZoomFactor(double zoom) {
  if (std::isfinite(zoom) && zoom > 0) m_zoom = zoom;
}

void ECCompositor::setAdditionalImageScaling(double scaling) { m_additionalScaling = ecEffectiveSupersampling(scaling); }

ECRenderSettings ECCompositor::settingsFor(double scale, bool vector, const QRectF& area) const {
  const auto container = m_container.lock();
  ECRenderSettings s = container ? ecRenderSettingsForContainer(*container) : ECRenderSettings();
  s.deviceScale = scale;
  s.vectorOutput = vector;
  s.renderingMode = m_renderingMode;
  s.areaOfInterest = area;
  return s;
}

QList<ECRef<ECBaseObject>> ECCompositor::objectsToDraw(const std::optional<QList<ECRef<ECBaseObject>>>& objects) const {
  const auto container = m_container.lock();
  if (!container) return {};
  if (!objects) return container->objects();
  // The container's order; objects no longer in it are ignored.
  QList<ECRef<ECBaseObject>> out;
  for (const auto& o : container->objects()) {
    if (objects->contains(o)) out.append(o);
  }
  return out;
}

QList<ECPlaneList> ECCompositor::cachedPlanes(const QList<ECRef<ECBaseObject>>& objects, const ECRenderSettings& settings,
                                              bool rebuild) {
  // Which labels are shown decides what is drawn but changes no object: planes made under other labels
  // are all stale.
  if (settings.visibleLabelIdentifiers != m_planeVisibleLabels || settings.availableLabelIdentifiers != m_planeAvailableLabels) {
    m_cache.clear();
    m_planeVisibleLabels = settings.visibleLabelIdentifiers;
    m_planeAvailableLabels = settings.availableLabelIdentifiers;
  }
  QList<ECPlaneList> out;
  out.reserve(objects.size());
  // Stale entries are rebuilt together, in parallel when there are several (a zoom change rebuilds all);
  // the objects are only read meanwhile: this thread waits for the workers.
  QList<ECRef<ECBaseObject>> stale;
  QList<qsizetype> staleIndex;
  for (qsizetype i = 0; i < objects.size(); ++i) {
    const auto& o = objects[i];
    CacheEntry& e = m_cache[o->objectIdentity()];
    const bool fresh = !rebuild && e.magic == o->contentIsDirtyMagicNumber() && e.scale == settings.deviceScale &&
                       e.vector == settings.vectorOutput && e.mode == settings.renderingMode;
    if (!fresh) {
      stale.append(o);
      staleIndex.append(i);
    }
    out.append(fresh ? e.planes : ECPlaneList());
  }
  if (stale.isEmpty()) return out;
  const QList<ECPlaneList> built = planesForObjects(stale, settings, stale.size() > 1);
  for (qsizetype k = 0; k < stale.size(); ++k) {
    CacheEntry& e = m_cache[stale[k]->objectIdentity()];
    e.planes = built[k];
    e.magic = stale[k]->contentIsDirtyMagicNumber();
    e.scale = settings.deviceScale;
    e.vector = settings.vectorOutput;
    e.mode = settings.renderingMode;
    out[staleIndex[k]] = e.planes;
  }
  return out;
}

void ECCompositor::rebuildAndRenderObjectRepresentations() {
  const auto container = m_container.lock();
  if (!container) return;
  cachedPlanes(container->objects(), settingsFor(m_zoom * m_additionalScaling, false, QRectF(QPointF(0, 0), container->size())), true);
}

ECImageDescriptor ECCompositor::compositeImageFromObjectRepresentationsOnlyIncludingObjects(
    const std::optional<QList<ECRef<ECBaseObject>>>& objects, const QRectF& withRect, bool rebuild, const QColor& background,
    double additionalContentsScale) {
  const auto container = m_container.lock();
  if (!container) return {};
  const QRectF canvas(QPointF(0, 0), container->size());
  const QRectF rect = withRect.isEmpty() ? canvas : withRect;
  const double extra = validScale(additionalContentsScale);
  const double scale = m_zoom * extra * m_additionalScaling;
  const QSize px(std::clamp(int(std::lround(rect.width() * scale)), 1, ECLimits::maxRenderSide),
                 std::clamp(int(std::lround(rect.height() * scale)), 1, ECLimits::maxRenderSide));
  const QList<ECPlaneList> planes = cachedPlanes(objectsToDraw(objects), settingsFor(px.width() / rect.width(), false, canvas), rebuild);
  QImage image = renderPlanes(planes, rect, px, background);
  if (m_additionalScaling > 1) {
    image = image.scaled(QSize(std::max(1, int(px.width() / m_additionalScaling)), std::max(1, int(px.height() / m_additionalScaling))),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  image.setDevicePixelRatio(m_zoom * extra);
  return ECImageDescriptor(image);
}

void ECCompositor::drawObjectRepresentationsOnlyIncludingObjects(const std::optional<QList<ECRef<ECBaseObject>>>& objects,
                                                                 const QRectF& withRect, bool rebuild, const QColor& background,
                                                                 QPainter& painter, bool isVector, double additionalContentsScale) {
  const auto container = m_container.lock();
  if (!container || !painter.isActive()) return;
  const QRectF canvas(QPointF(0, 0), container->size());
  const QRectF rect = withRect.isEmpty() ? canvas : withRect;
  // Raster planes are made at the device's own density (a PDF's or printer's resolution), capped so no
  // rasterised area exceeds the render limit.
  const QTransform t = painter.deviceTransform();
  double scale = std::hypot(t.m11(), t.m12()) * validScale(additionalContentsScale);
  scale = std::clamp(scale, 0.01, double(ECLimits::maxRenderSide) / std::max(1.0, std::max(rect.width(), rect.height())));
  const QList<ECPlaneList> planes = cachedPlanes(objectsToDraw(objects), settingsFor(scale, isVector, canvas), rebuild);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setClipRect(rect, Qt::IntersectClip);
  if (background.isValid()) painter.fillRect(rect, ecClampedColor(background));
  for (const auto& p : planes) {
    if (p.bounds().intersects(rect)) p.draw(painter);
  }
  painter.restore();
}

QList<ECRef<ECBaseObject>> ECCompositor::orderedObjectsOnPoint(const QPointF& point, bool includeLocked,
                                                               const QList<ECRef<ECBaseObject>>& borderObjects) const {
  QList<ECRef<ECBaseObject>> out;
  const auto container = m_container.lock();
  if (!container) return out;
  const QPointF p = point / m_zoom;
  const double slop = 4 / m_zoom;
  const ECRenderSettings s = settingsFor(m_zoom, false, {});
  syncHitIndex();
  QList<qsizetype> orders;
  for (const void* key : m_hitIndex.index.keysAt(p)) orders.append(m_hitIndex.index.orderOf(key));
  // The objects given are hit on a ring along their mask's edge as well. Only those whose ring holds the point
  // join the candidates: with thousands selected (a paste), each was tested against its outline and looked
  // for in the list again at every pointer move. A mask is the outline's bounds, which the index holds, or
  // where the outline has no area an empty rectangle at the object's position: a point far from both is on
  // no ring, and the mask is asked for only near them.
  QSet<const ECBaseObject*> ringHit;
  if (!borderObjects.isEmpty()) {
    for (const auto& b : borderObjects) {
      if (!b) continue;
      const std::optional<QRectF> bounds = m_hitIndex.index.rectOf(b.get());
      if (!bounds) continue;
      const QPointF at = b->position();
      if (!bounds->adjusted(-slop, -slop, slop, slop).contains(p) &&
          !QRectF(at, at).adjusted(-slop, -slop, slop, slop).contains(p))
        continue;
      const QRectF r = b->maskRect();
      if (!r.adjusted(-slop, -slop, slop, slop).contains(p) || r.adjusted(slop, slop, -slop, -slop).contains(p))
        continue;
      ringHit.insert(b.get());
      orders.append(m_hitIndex.index.orderOf(b.get()));
    }
    std::sort(orders.begin(), orders.end());
    orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
  }
  for (const qsizetype order : orders) {
    const auto& o = m_hitIndex.objects.at(order);
    if (!ECRenderPlanner::isShown(*o, s) || (o->locked() && !includeLocked)) continue;
    if (ringHit.contains(o.get()) || cachedCanvasOutlinePath(*o).contains(p)) out.append(o);
  }
  return out;
}

QList<ECRef<ECBaseObject>> ECCompositor::orderedObjectsWithBoundsMeetingRect(const QRectF& rect) const {
  QList<ECRef<ECBaseObject>> out;
  if (!m_container.lock()) return out;
  syncHitIndex();
  std::vector<qsizetype> orders;
  m_hitIndex.index.appendOrdersMeeting({rect}, orders);
  std::sort(orders.begin(), orders.end());
  out.reserve(qsizetype(orders.size()));
  for (const qsizetype order : orders) out.append(m_hitIndex.objects.at(order));
  return out;
}

ECBaseObjectList ECCompositor::topLevelOutlineBounds(std::vector<QRectF>& bounds) const {
  bounds.clear();
  if (!m_container.lock()) return {};
  syncHitIndex();
  const ECBaseObjectList& objects = m_hitIndex.objects;
  bounds.resize(size_t(objects.size()));
  for (qsizetype i = 0; i < objects.size(); ++i) bounds[size_t(i)] = *m_hitIndex.index.rectOf(objects.at(i).get());
  return objects;
}

bool ECCompositor::syncIndex(KeptBoundsIndex& kept, QRectF (ECCompositor::*bounds)(const ECBaseObject&) const,
                             std::vector<IndexChange>* changes, bool* everything) const {
  const auto container = m_container.lock();
  if (!container) return false;
  const qint64 serial = container->topLevelListSerial();
  QList<const ECBaseObject*> changed;
  std::optional<qint64> end;
  if (kept.logEnd >= 0) end = container->topLevelObjectsRenderingChangedSince(kept.logEnd, changed);
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  if (end && serial == kept.listSerial) {
    kept.logEnd = *end;
    for (const ECBaseObject* key : changed) {
      if (!kept.index.contains(key)) continue;  // left the tree or inside a group
      const qsizetype order = kept.index.orderOf(key);
      const QRectF now = (this->*bounds)(*kept.objects.at(order));
      if (changes) {
        changes->push_back({*kept.index.rectOf(key), order});
        changes->push_back({now, order});
      }
      kept.index.update(key, now);
    }
    return false;
  }
  if (everything && !end) *everything = true;
  KeptBoundsIndex previous;
  if (changes && end) previous = kept;
  // Taken before the bounds are read, so that a change made meanwhile is read again next time.
  kept.logEnd = container->topLevelRenderingLogEnd();
  kept.listSerial = serial;
  kept.objects = container->objects();
  kept.index.reset(QRectF(QPointF(0, 0), container->size()), kept.objects.size());
  for (qsizetype i = 0; i < kept.objects.size(); ++i) {
    const auto& o = kept.objects.at(i);
    kept.index.insert(o.get(), (this->*bounds)(*o), i);
  }
  if (!changes || !end) return true;
  // The list changed: what changed its drawing, what came, what went, and what changed places.
  auto both = [&](const void* key) {
    if (const auto r = previous.index.rectOf(key)) changes->push_back({*r, -1});
    if (const auto r = kept.index.rectOf(key)) changes->push_back({*r, -1});
  };
  for (const ECBaseObject* key : changed) both(key);
  for (const auto& o : previous.objects) {
    if (!kept.index.contains(o.get())) both(o.get());
  }
  // Along the new list, the old order of each object that was there: the objects off one longest rising run
  // of them are those that changed places with others (where they meet, both are repainted for them).
  std::vector<qsizetype> oldOrders, runEnds;
  std::vector<qsizetype> at;  // positions in the new list of oldOrders' entries
  for (qsizetype i = 0; i < kept.objects.size(); ++i) {
    const void* key = kept.objects.at(i).get();
    if (!previous.index.contains(key)) {
      both(key);
      continue;
    }
    if (previous.index.rectOf(key) != kept.index.rectOf(key)) both(key);
    oldOrders.push_back(previous.index.orderOf(key));
    at.push_back(i);
  }
  std::vector<qsizetype> link(oldOrders.size(), -1);
  for (size_t k = 0; k < oldOrders.size(); ++k) {
    const auto pos = std::lower_bound(runEnds.begin(), runEnds.end(), oldOrders[k],
                                      [&](qsizetype e, qsizetype v) { return oldOrders[size_t(e)] < v; });
    if (pos != runEnds.begin()) link[k] = *(pos - 1);
    if (pos == runEnds.end()) runEnds.push_back(qsizetype(k));
    else *pos = qsizetype(k);
  }
  std::vector<bool> inRun(oldOrders.size(), false);
  for (qsizetype k = runEnds.empty() ? -1 : runEnds.back(); k >= 0; k = link[size_t(k)]) inRun[size_t(k)] = true;
  for (size_t k = 0; k < oldOrders.size(); ++k) {
    if (!inRun[k]) both(kept.objects.at(at[k]).get());
  }
  return true;
}

ECCompositor::GeometryEntry& ECCompositor::geometryEntry(const ECBaseObject& object) const {
  if (m_geometry.size() > 4096) {
    // Objects come and go; rather than track them, start over now and then.
    const auto container = m_container.lock();
    if (!container || m_geometry.size() > 2 * container->objects().size() + 4096) m_geometry.clear();
  }
  GeometryEntry& e = m_geometry[object.objectIdentity()];
  const qint64 magic = object.contentIsDirtyMagicNumber();
  if (e.magic == magic) return e;
  // Only moved since: what was measured moves with it.
  if (const auto moved = e.magic ? object.movedSince(e.stamp) : std::nullopt) {
    e.magic = magic;
    e.stamp = object.placementStamp();
    if (e.outline) e.outline = e.outline->translated(*moved);
    if (e.mask && *e.mask) e.mask = std::optional<QRectF>((*e.mask)->translated(*moved));
    if (e.drawn) e.drawn = e.drawn->translated(*moved);
    return e;
  }
  e = GeometryEntry{magic, object.placementStamp(), std::nullopt, std::nullopt, std::nullopt};
  return e;
}

QPainterPath ECCompositor::cachedCanvasOutlinePath(const ECBaseObject& object) const {
  GeometryEntry& e = geometryEntry(object);
  if (!e.outline) e.outline = object.canvasOutlinePath();
  return *e.outline;
}

// The object's kept bounds: a copy of every outline kept only to measure it would cost as much as the outlines
// themselves. Hit testing keeps the outlines it tests.
QRectF ECCompositor::outlineBounds(const ECBaseObject& object) const { return object.canvasOutlineBounds(); }

QRectF ECCompositor::cachedDrawnBounds(const ECBaseObject& object) const {
  GeometryEntry& e = geometryEntry(object);
  // From the object's kept bounds: a copy of every outline kept only to measure it would cost as much as the
  // outlines themselves. Hit testing copies the outlines it needs.
  if (!e.drawn) e.drawn = ECRenderPlanner::drawnBounds(object);
  return *e.drawn;
}

std::optional<QRectF> ECCompositor::cachedMaskRect(const ECBaseObject& object) const {
  GeometryEntry& e = geometryEntry(object);
  if (e.mask) return *e.mask;
  // Outside groups the mask rectangle is the bounds of the canvas outline; a degenerate outline is left to
  // the object to judge. The outline is not kept for it: only hit testing keeps the outlines it tests.
  if (!dynamic_cast<const ECGroupObject*>(&object)) {
    const QPainterPath outline = e.outline ? *e.outline : object.canvasOutlinePath();
    if (outline.isEmpty()) {
      e.mask = std::optional<QRectF>();
      return std::nullopt;
    }
    const QRectF b = outline.boundingRect();
    if (b.width() > 0 || b.height() > 0) {
      e.mask = std::optional<QRectF>(b);
      return b;
    }
  }
  e.mask = object.hasValidMaskRect() ? std::optional<QRectF>(object.maskRect()) : std::nullopt;
  return *e.mask;
}

QList<ECVectorExportComplaint> ECCompositor::generateComplaintsForVectorExportAndReturnObjectsAndReasonDescriptions() const {
  QList<ECVectorExportComplaint> out;
  const auto container = m_container.lock();
  if (!container) return out;
  for (const auto& o : container->allObjectsIncludingSubObjects()) {
    QStringList raster;
    for (const auto& f : o->typedFilters()) {
      if (f->enabled() && f->drawsRasterPlanes()) raster.append(f->displayName());
    }
    if (o->className() == QLatin1String("ECImageObject")) raster.append(o->displayName());
    if (raster.isEmpty()) continue;
    out.append({o, ECLocalized::fill(ECLocalizedString(QStringLiteral("_Compositor_RasterReason")), {raster.join(QStringLiteral(", "))}),
                o->userName().isEmpty() ? o->displayName() : o->userName()});
  }
  return out;
}
