/*
 * Carries an export from the choice of objects to the finished file. ecExportObjectsForSettings
 * picks the objects, ECExportBandRenderer turns them into planes once and then draws bands from
 * these, and ecRowsFromRenderer feeds the bands to a writer while the next one renders in the
 * background. Results are then moved or copied into place by the file functions, which build
 * folders under a hidden sibling name and swap them in by renaming. Failures come back as an
 * ECError or, from rendering, as a null image; an empty optional means success.
 */
#include "ECExportSupport.h"

#include "ECAtomicFile.h"
#include "ECBackgroundObject.h"
#include "ECBaseObject.h"
#include "ECCompositor.h"
#include "ECLabel.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECPackage.h"
#include "ECParallel.h"
#include "ECRasterRows.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <QtConcurrent>
#include <atomic>
#include <cstring>
#include <QUuid>
#include <cmath>

namespace {
QString text(const char* key) { return ECLocalizedString(QLatin1String(key)); }

ECError exportError(int code, const QString& description, const QString& reason) {
  return ECError::make(ECErrorDomain::Export, code, description, reason);
}

// The name stays in the target's own folder, so a later rename needn't cross volumes. For
// "/out/kit" and the tag "old" it gives "/out/.kit.old-" plus ten random hex digits, which keeps
// runs from colliding.
QString uniqueSibling(const QString& path, const char* tag) {
  const QFileInfo info(path);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + QLatin1String(tag) + QLatin1Char('-') +
         QUuid::createUuid().toString(QUuid::Id128).left(10);
}


// Averages each factor × factor block into one pixel (premultiplied, so averaging is exact); cheaper than
// Qt's general smooth scaling for the whole-number factors bands use.
QImage boxReduced(const QImage& big, int factor, const QSize& size) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return {};
  // Adding half of n before dividing rounds to nearest: with factor 2, n is 4 and a channel sum of
  // 7 gives (7 + 2) / 4 = 2, where plain division would give 1. big must hold at least factor
  // times size pixels in each direction, in the same 32-bit format.
  const int n = factor * factor;
  auto rows = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < size.width(); ++x) {
        int a = 0, r = 0, g = 0, b = 0;
        for (int dy = 0; dy < factor; ++dy) {
          const auto* src = reinterpret_cast<const QRgb*>(big.constScanLine(y * factor + dy)) + x * factor;
          for (int dx = 0; dx < factor; ++dx) {
            a += qAlpha(src[dx]);
            r += qRed(src[dx]);
            g += qGreen(src[dx]);
            b += qBlue(src[dx]);
          }
        }
        dst[x] = qRgba((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n, (a + n / 2) / n);
      }
    }
  };
  // Runs on the calling thread, because renderArea already calls this from its parallel columns.
  rows(0, size.height());
  return out;
}

// Files and the folders that hold them (a brand kit has groups); links are not followed.
bool copyFolder(const QString& from, const QString& to) {
  // Stops at the first failure and leaves what was copied so far, so the caller has to remove it.
  // QFile::copy doesn't overwrite, so the destination should be a fresh folder.
  if (!QDir().mkpath(to)) return false;
  const QDir source(from);
  for (const QFileInfo& entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    if (entry.isSymLink()) continue;
    const QString target = to + QLatin1Char('/') + entry.fileName();
    if (entry.isDir() ? !copyFolder(entry.absoluteFilePath(), target) : !QFile::copy(entry.absoluteFilePath(), target))
      return false;
  }
  return true;
}

// Replaces target by the complete folder ready: the old folder is moved aside first and removed after.
std::optional<ECError> swapInFolder(const QString& ready, const QString& target) {
  // Takes over ready: on failure it is deleted, so callers have nothing left to tidy up. Both
  // paths should share a parent folder, as the swap relies on plain renames.
  const QFileInfo info(target);
  QString aside;
  if (info.exists() || info.isSymLink()) {
    aside = uniqueSibling(target, "old");
    if (!QDir().rename(target, aside)) {
      ecRemoveExportPath(ready);
      return ECExportErrors::targetNotWritable(target, text("_ExportError_ReplaceFailed"));
    }
  }
  if (!QDir().rename(ready, target)) {
    // Puts the old folder back, so a failed swap doesn't cost the user the previous export.
    if (!aside.isEmpty()) QDir().rename(aside, target);
    ecRemoveExportPath(ready);
    return ECExportErrors::targetNotWritable(target, text("_ExportError_ReplaceFailed"));
  }
  // The old folder goes only once the new one stands in its place.
  if (!aside.isEmpty()) ecRemoveExportPath(aside);
  return std::nullopt;
}
}  // namespace

// Without a container the size is 1 × 1 rather than empty, because the renderer divides by the
// canvas width and height.
QSizeF ECExportSource::canvasSize() const { return container ? container->size() : QSizeF(1, 1); }

// --- Errors ----------------------------------------------------------------------------------------------------

namespace ECExportErrors {
ECError targetNotWritable(const QString& path, const QString& reason) {
  // Only the file name goes into the message, not the whole path. An empty reason falls back to
  // the general one.
  ECError e = exportError(ECExportErrorCode::targetNotWritable,
                          ECLocalized::fill(text("_ExportError_NotWritable"), {QFileInfo(path).fileName()}),
                          reason.isEmpty() ? text("_ExportError_NotWritableReason") : reason);
  e.localizedRecoverySuggestion = text("_ExportError_NotWritableSuggestion");
  return e;
}
ECError encoderUnavailable(const QString& format) {
  return exportError(ECExportErrorCode::encoderUnavailable, ECLocalized::fill(text("_ExportError_EncoderUnavailable"), {format}),
                     text("_ExportError_EncoderUnavailableReason"));
}
ECError renderFailed(const QString& reason) {
  return exportError(ECExportErrorCode::renderFailedOrTooLarge, text("_ExportError_RenderFailed"), reason);
}
ECError tooLarge(const QSize& pixels, int limit, const QString& format) {
  // Shares its code with renderFailed, nothingToExport and nothingVisible, so callers can tell
  // these apart by their texts but not by code.
  ECError e = exportError(ECExportErrorCode::renderFailedOrTooLarge, text("_ExportError_TooLarge"),
                          ECLocalized::fill(text("_ExportError_TooLargeReason"),
                                            {QString::number(pixels.width()), QString::number(pixels.height()), format, QString::number(limit)}));
  e.localizedRecoverySuggestion = text("_ExportError_TooLargeSuggestion");
  return e;
}
ECError nothingToExport() {
  return exportError(ECExportErrorCode::renderFailedOrTooLarge, text("_ExportError_NothingToExport"),
                     text("_ExportError_NothingToExportReason"));
}
ECError nothingVisible() {
  return exportError(ECExportErrorCode::renderFailedOrTooLarge, text("_ExportError_NothingToExport"),
                     text("_ExportError_NothingVisibleReason"));
}
ECError cancelled() { return exportError(ECExportErrorCode::cancelled, text("_ExportError_Cancelled"), text("_ExportError_Cancelled")); }
ECError urlsMissing() {
  return ECError::make(ECErrorDomain::ExportBatch, ECExportErrorCode::batchTargets,
                       text("_ExportSheet_BatchExport_ErrorMessage"),
                       text("_ExportSheet_BatchExport_URLsMissingError"));
}
ECError urlsDuplicate() {
  return ECError::make(ECErrorDomain::ExportBatch, ECExportErrorCode::batchTargets,
                       text("_ExportSheet_BatchExport_ErrorMessage"),
                       text("_ExportSheet_BatchExport_URLsDuplicateError"));
}
ECError targetExists(const QString& path) {
  return targetNotWritable(path, ECLocalized::fill(text("_ExportError_TargetExists"), {QFileInfo(path).fileName()}));
}
}  // namespace ECExportErrors

// --- Choosing objects ----------------------------------------------------------------------------------------------

QList<ECRef<ECBaseObject>> ecExportObjectsForSettings(const ECObjectsContainer& container, const ECExportJobSettings& settings) {
  // Labels are compared by identifier, with the empty string standing for "no label". An object
  // whose label is no longer in the container gets that empty identifier too, so it is written
  // exactly when unlabelled objects are.
  QSet<QString> available;
  for (const auto& l : container.availableLabels()) available.insert(l->uniqueIdentifier());
  // Unset means no label filter at all, while an empty set lets nothing through. A choice made up
  // solely of vanished labels therefore exports no objects instead of the whole design.
  std::optional<QSet<QString>> allowed;
  if (settings.enabledLabelsIdentifiers) {
    QSet<QString> ids;
    for (const QString& id : *settings.enabledLabelsIdentifiers) {
      if (id == ECObjectsContainer::noLabelIdentifier) ids.insert(QString());
      else if (available.contains(id)) ids.insert(id);
    }
    allowed = ids;
  }
  QList<ECRef<ECBaseObject>> out;
  for (const auto& o : container.objects()) {
    if (!settings.showBackgroundObjects && o->isKindOf(ECBackgroundObject::staticClassInfo())) continue;
    if (allowed) {
      const auto label = o->assignedLabel();
      const QString id = label && available.contains(label->uniqueIdentifier()) ? label->uniqueIdentifier() : QString();
      if (!allowed->contains(id)) continue;
    }
    out.append(o);
  }
  return out;
}

ECRenderSettings ecExportRenderSettings(const ECObjectsContainer& container) {
  ECRenderSettings s = ecRenderSettingsForContainer(container);
  s.visibleLabelIdentifiers.reset();  // the job's label choice decides, not the canvas's
  return s;
}

// --- Bands -------------------------------------------------------------------------------------------------------

ECExportBandRenderer::ECExportBandRenderer(const ECExportSource& source, const QList<ECRef<ECBaseObject>>& objects,
                                           const QSize& pixelSize, double supersampling, const QColor& background)
    : m_canvas(source.canvasSize()), m_pixels(pixelSize), m_background(background) {
  // Whole factors only: each output pixel then averages exactly its own block, so bands meet seamlessly.
  m_supersampling = std::clamp(int(std::lround(ecEffectiveSupersampling(supersampling))), 1, 4);
  ECRenderSettings settings = source.container ? ecExportRenderSettings(*source.container) : ECRenderSettings();
  // Device pixels per canvas unit, supersampling included: a canvas 100 wide drawn to 300 pixels
  // with factor 2 gives 6.
  settings.deviceScale = m_supersampling * double(pixelSize.width()) / m_canvas.width();
  settings.areaOfInterest = QRectF(QPointF(0, 0), m_canvas);
  settings.ink = source.ink;
  m_planes = ECCompositor::planesForObjects(objects, settings);
  // Dropping empty planes is what lets isEmpty() report that there is nothing to draw.
  m_planes.removeIf([](const ECPlaneList& p) { return p.isEmpty(); });
  // Has to happen before the first band, since renderArea draws the same planes from several
  // threads and ecRowsFromRenderer adds a background render.
  ECCompositor::prepareForParallelDrawing(m_planes);
  // Memory behind one output row: supersampling multiplies both its width and its number of rows,
  // at 4 bytes a pixel. For 10000 pixels at factor 2 that is 160000 bytes, so 32 MB hold 209 rows.
  // The 64-bit type keeps wide outputs from overflowing.
  const qint64 rowBytes = qint64(std::max(1, pixelSize.width())) * m_supersampling * m_supersampling * 4;
  m_bandHeight = int(std::clamp<qint64>((32LL << 20) / rowBytes, 1, 512));
}

QImage ECExportBandRenderer::renderBand(int y, int rows) const { return renderArea(QRect(0, y, m_pixels.width(), rows)); }

QImage ECExportBandRenderer::renderArea(const QRect& area) const {
  if (area.isEmpty()) return {};
  // Canvas units per output pixel, worked out per axis because rounding the pixel size can make
  // the two differ slightly.
  const double px = m_canvas.width() / m_pixels.width(), py = m_canvas.height() / m_pixels.height();
  const int ss = m_supersampling;
  // Columns of the band, one per core: each column draws every plane it meets once, where square tiles
  // would repeat the per-shape work (stroking, edge set-up) many times over a wide band.
  const int columns = std::clamp(area.width() / 128, 1, std::max(1, QThread::idealThreadCount()));
  QList<QRect> parts;
  for (int i = 0; i < columns; ++i) {
    // Both edges come from the same formula, so neighbours meet without gap or overlap: 1000
    // pixels in three columns split at 333 and 666, and the last column takes the spare pixel.
    const int x0 = area.x() + area.width() * i / columns, x1 = area.x() + area.width() * (i + 1) / columns;
    if (x1 > x0) parts.append(QRect(x0, area.y(), x1 - x0, area.height()));
  }
  QImage band(area.size(), QImage::Format_ARGB32_Premultiplied);
  if (band.isNull()) return {};
  // Atomic because several columns may fail at the same time.
  std::atomic<bool> failed{false};
  auto draw = [&](const QRect& part) {
    const QRectF rect(part.x() * px, part.y() * py, part.width() * px, part.height() * py);
    QImage image = ECCompositor::renderPlanes(m_planes, rect, part.size() * ss, m_background, false);
    if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull() && ss > 1) image = boxReduced(image, ss, part.size());
    if (image.isNull()) {
      failed = true;
      return;
    }
    const int dx = part.x() - area.x();
    for (int y = 0; y < part.height(); ++y) {
      // Columns write to separate byte ranges, so no lock is needed. band must not be copied while
      // they run: scanLine on a shared QImage detaches it, and the rows would land in different
      // buffers.
      std::memcpy(band.scanLine(y) + 4 * dx, image.constScanLine(y), size_t(part.width()) * 4);
    }
  };
  ecParallelFor(parts.size(), [&](qsizetype i) { draw(parts[i]); });
  // One failed column discards the whole band, so a writer never gets a picture with a hole in it.
  return failed ? QImage() : band;
}

QSize ecRasterPixelSize(const QSizeF& canvas, double zoom, double dpi) {
  // At 72 dpi and zoom 1 a canvas unit is one pixel; 100 units at zoom 2 and 144 dpi give 400.
  const double f = zoom * dpi / 72.0;
  auto side = [f](double points) {
    const double v = std::round(points * f);
    // Infinity and NaN are sorted out before the cast, as converting them to int is undefined. The
    // upper bound of 1.0e9 still fits an int.
    return std::isfinite(v) ? int(std::clamp(v, 1.0, 1.0e9)) : 1;
  };
  return QSize(side(canvas.width()), side(canvas.height()));
}

ECRasterRows ecRowsFromRenderer(const ECExportBandRenderer& renderer, const QSize& size, const ECExportSource& source, bool opaque,
                                double from, double to) {
  // The callbacks hold renderer and source by reference, so both must outlive the returned rows
  // and any copy of them.
  ECRasterRows rows;
  rows.size = size;
  rows.bandHeight = renderer.bandHeight();
  // The next band renders while the writer encodes this one.
  struct Prefetch {
    QFuture<QImage> next;
    // A y of -1 marks that no prefetched band is waiting.
    int y = -1, rows = 0;
    // A writer that stops early must not leave a render running on a renderer about to go.
    ~Prefetch() {
      if (next.isValid()) next.waitForFinished();
    }
  };
  // Shared, because std::function copies its captures: copies of the callback then use one
  // prefetch, and the wait in the destructor happens when the last copy goes.
  auto prefetch = std::make_shared<Prefetch>();
  const int height = size.height(), bandHeight = rows.bandHeight;
  rows.band = [&renderer, prefetch, height, bandHeight](int y, int n) {
    QImage band;
    // A hit needs the same start and row count, so a writer gains from the prefetch by asking from
    // top to bottom in steps of bandHeight. Other requests are rendered on the spot.
    if (prefetch->y == y && prefetch->rows == n) band = prefetch->next.result();
    else band = renderer.renderBand(y, n);
    prefetch->y = -1;
    // The last band may be shorter: with 1000 rows and bands of 400, the prefetches are 400 to 800
    // and then 800 to 1000, and after that nn is 0 and nothing more starts.
    const int ny = y + n, nn = std::min(bandHeight, height - ny);
    if (nn > 0) {
      prefetch->y = ny;
      prefetch->rows = nn;
      prefetch->next = QtConcurrent::run([&renderer, ny, nn] { return renderer.renderBand(ny, nn); });
    }
    return band;
  };
  // Maps the writer's own 0 to 1 into its share of the run: with from 0.2 and to 0.6, a half-done
  // writer reports 0.4. A false answer passes through and tells the writer to stop.
  rows.progress = [&source, from, to](double f) { return source.keepGoing(from + (to - from) * f); };
  rows.opaque = opaque;
  return rows;
}

QString ecExportLayerName(const ECBaseObject& object) {
  // A name of nothing but spaces counts as no name.
  const QString name = object.userName().trimmed();
  return name.isEmpty() ? object.displayName() : name;
}

QRect ecExportDrawnPixelBounds(const QList<ECRef<ECBaseObject>>& objects, const QSizeF& canvas, const QSize& pixelSize) {
  QRectF bounds;
  for (const auto& o : objects) bounds |= ECRenderPlanner::drawnBounds(*o);
  const double sx = pixelSize.width() / canvas.width(), sy = pixelSize.height() / canvas.height();
  // Leaves a pixel of margin for soft edges on all sides. QRect's second corner is inclusive, so
  // the right and bottom need no extra one: bounds from 10 to 20 at scale 1 cover pixels 9 to 20.
  const QRect pixels(QPoint(int(std::floor(bounds.left() * sx)) - 1, int(std::floor(bounds.top() * sy)) - 1),
                     QPoint(int(std::ceil(bounds.right() * sx)), int(std::ceil(bounds.bottom() * sy))));
  if (bounds.isEmpty()) return {};
  // Clipped to the canvas, so objects lying wholly outside it also give an empty rectangle.
  return pixels.intersected(QRect(QPoint(0, 0), pixelSize));
}

void ecUnpremultiplyRowToRGBA(const uchar* in, int width, uchar* out) {
  const auto* px = reinterpret_cast<const QRgb*>(in);
  for (int x = 0; x < width; ++x) {
    const QRgb p = px[x];
    const int a = qAlpha(p);
    uchar* o = out + 4 * x;
    if (a == 255) {
      o[0] = uchar(qRed(p));
      o[1] = uchar(qGreen(p));
      o[2] = uchar(qBlue(p));
    } else if (a == 0) {
      // Handled apart because the division below would be by zero; the colour is set to black so
      // the output is predictable.
      o[0] = o[1] = o[2] = 0;
    } else {
      // Divides the alpha back out, rounded to nearest: red 64 at alpha 128 gives (16320 + 64) /
      // 128 = 128. The cap covers input whose colour exceeds its alpha, which would otherwise wrap
      // around in a byte.
      o[0] = uchar(std::min(255, (qRed(p) * 255 + a / 2) / a));
      o[1] = uchar(std::min(255, (qGreen(p) * 255 + a / 2) / a));
      o[2] = uchar(std::min(255, (qBlue(p) * 255 + a / 2) / a));
    }
    o[3] = uchar(a);
  }
}

// --- Files ---------------------------------------------------------------------------------------------------------

void ecRemoveExportPath(const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  // A link to a folder is removed as a link, and the folder it points to keeps its contents.
  // isSymLink is asked as well because exists() is false for a link whose target is gone.
  if (info.isDir() && !info.isSymLink()) QDir(path).removeRecursively();
  else if (info.exists() || info.isSymLink()) QFile::remove(path);
}

std::optional<ECError> ecInstallTemporaryResult(const QString& staging, const QString& temporaryPath, bool isFolder) {
  if (isFolder) return swapInFolder(staging, temporaryPath);
  // QFile::rename refuses to overwrite, so the previous result has to go first. If it can't be
  // removed, the rename fails and reports it.
  QFile::remove(temporaryPath);
  if (!QFile::rename(staging, temporaryPath)) {
    ecRemoveExportPath(staging);
    return ECExportErrors::targetNotWritable(temporaryPath);
  }
  return std::nullopt;
}

std::optional<ECError> ecWriteFolderAsZIP(const QString& folder, const QString& zipPath) {
  QList<ECPackageEntry> entries;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return ECExportErrors::renderFailed(file.errorString());
    // Paths relative to the folder keep subfolders inside the archive, as in "icons/a.png".
    const QString name = QDir(folder).relativeFilePath(path);
    // PNG data is compressed already.
    entries.append({name, file.readAll(), !name.endsWith(QLatin1String(".png"))});
  }
  if (entries.isEmpty()) return ECExportErrors::nothingToExport();
  // The directory iterator promises no order; sorting by name gives the archive the same order on
  // each run.
  std::sort(entries.begin(), entries.end(),
            [](const ECPackageEntry& a, const ECPackageEntry& b) { return a.name < b.name; });
  QString why;
  const QByteArray zip = ECPackage::write(QByteArray(), entries, &why);
  if (zip.isEmpty()) return ECExportErrors::renderFailed(why);
  if (!ECAtomicFile::writeFile(zipPath, zip, &why)) return ECExportErrors::targetNotWritable(zipPath, why);
  return std::nullopt;
}

std::optional<ECError> ecCopyResultToFinalPath(const QString& result, const QString& target, bool isFolder,
                                               bool mayReplace, bool asZIP) {
  const QFileInfo targetInfo(target);
  const QFileInfo folder(targetInfo.absolutePath());
  if (!folder.exists() || !folder.isDir()) return ECExportErrors::targetNotWritable(target, text("_ExportError_FolderMissing"));
  if (!folder.isWritable()) return ECExportErrors::targetNotWritable(target);
  // Asks for links too, since exists() is false for a dangling one.
  if (targetInfo.exists() || targetInfo.isSymLink()) {
    if (!mayReplace) return ECExportErrors::targetExists(target);
    // Replaces like with like: a folder result needs a folder at the target, while a single file
    // or a ZIP needs a file. Links are refused either way.
    if (targetInfo.isSymLink() || (isFolder && !asZIP ? !targetInfo.isDir() : !targetInfo.isFile())) {
      return ECExportErrors::targetNotWritable(target, text("_ExportError_WrongKindAtTarget"));
    }
  }
  if (isFolder && asZIP) return ecWriteFolderAsZIP(result, target);
  if (isFolder) {
    // Copied beside the target under a hidden name, so an interrupted copy never shows up as the
    // finished export.
    const QString building = uniqueSibling(target, "partial");
    if (!copyFolder(result, building)) {
      ecRemoveExportPath(building);
      return ECExportErrors::targetNotWritable(target);
    }
    return swapInFolder(building, target);
  }
  QFile in(result);
  if (!in.open(QIODevice::ReadOnly)) return ECExportErrors::renderFailed(text("_ExportError_ResultMissing"));
  ECAtomicFile out(target);
  if (!out.open()) return ECExportErrors::targetNotWritable(target, out.errorString());
  QByteArray chunk;
  while (!(chunk = in.read(1 << 20)).isEmpty()) {
    if (!out.write(chunk)) return ECExportErrors::targetNotWritable(target, out.errorString());
  }
  // read() returns an empty chunk both at the end and on an error, so this must be checked before
  // commit; otherwise a cut-off file would replace the target.
  if (in.error() != QFile::NoError) return ECExportErrors::renderFailed(in.errorString());
  if (!out.commit()) return ECExportErrors::targetNotWritable(target, out.errorString());
  return std::nullopt;
}

ECVectorExportRequest ecVectorRequestForSource(const ECExportSource& source, const ECExportJobSettings& settings) {
  ECVectorExportRequest r;
  r.container = source.container;
  // The objects are a filtered selection from the container, so equal counts mean nothing was left
  // out and the request needs no explicit list.
  if (source.container && source.objects.size() != source.container->objects().size()) r.onlyIncludingObjects = source.objects;
  r.zoomFactor = settings.zoomFactor;
  r.imageScaleFactor = settings.imageScaleFactor;
  r.backgroundColor = source.background;
  r.ink = source.ink;
  r.progress = source.progress;
  return r;
}
