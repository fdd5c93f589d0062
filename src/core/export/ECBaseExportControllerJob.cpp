/*
 * Holds the settings of one export, its target and its temporary result, and turns them into what
 * the export needs: pixel size, background colour, a settings snapshot and a byte signature. What
 * a format can do comes from attributes of its class, which decide the settings offered and how
 * some stored values are read. Setting changes arrive in didChangeValueForKey and go on to the
 * delegates, as a compression change or as one that affects the compositor. Jobs hold plain
 * delegate pointers and delegates hold weak references to jobs, so both lists must be kept in
 * step. The temporary path is made on first request and its contents are deleted with the job.
 */
#include "ECBaseExportControllerJob.h"

#include "ECDocument.h"
#include "ECExportSupport.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECValueDescription.h"

#include <QDataStream>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace {
// These keys must match the names registered in staticClassInfo letter for letter, since values
// are set, reported and edited by them. "dpi" is the exception: this class registers no such
// property, and its editor is listed only if supportsDPI() says so.
const QString kZoom = QStringLiteral("zoomFactor");
const QString kDpi = QStringLiteral("dpi");
const QString kAntiAliasing = QStringLiteral("additionalContentScaleFactor");
const QString kCompression = QStringLiteral("compression");
const QString kImageScale = QStringLiteral("imageScaleFactor");
const QString kShowBackground = QStringLiteral("showBackgroundObjects");
const QString kBackgroundMode = QStringLiteral("backgroundColorMode");
const QString kCustomColor = QStringLiteral("platformCustomBackgroundColor");
const QString kLabelsOn = QStringLiteral("filtersByLabels");
const QString kLabels = QStringLiteral("enabledLabelsIdentifierList");

bool attributeFlag(const ECClassInfo& info, const char* key) { return info.attribute(QLatin1String(key)).toBool(); }

// Sums the files at every depth, hidden ones included. Linked folders are not entered, as the
// iterator is not told to follow them, and a missing folder gives 0.
qint64 folderSize(const QString& path) {
  qint64 total = 0;
  QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    total += it.fileInfo().size();
  }
  return total;
}
}  // namespace

// --- Delegates -------------------------------------------------------------------------------------------------

ECBaseExportControllerJobDelegate::~ECBaseExportControllerJobDelegate() {
  // Takes the dying delegate's plain pointer out of every job still alive, so none calls it later.
  // Jobs that are already gone fail to lock and are skipped. The cast holds because addDelegate
  // puts nothing but jobs in this list.
  const auto jobs = m_jobs;
  for (const auto& weak : jobs) {
    if (auto job = std::static_pointer_cast<ECBaseExportControllerJob>(weak.lock())) job->m_delegates.removeAll(this);
  }
}

// --- Class ------------------------------------------------------------------------------------------------------

const ECClassInfo& ECBaseExportControllerJob::staticClassInfo() {
  using J = ECBaseExportControllerJob;
  // Archived properties also feed settingsSignature, so giving this flag to a new property changes
  // the signature of every job.
  const int viewState = ECPropertyArchived | ECPropertyCopied;
  // Built once, on the first call, and shared from then on. Setting imageResolution to 144 stores
  // an imageScaleFactor of 2, and "affects" ties a change of the factor back to the resolution
  // shown.
  static const ECClassInfo* info =
      ECClassBuilder<J>("ECBaseExportControllerJob", &ECObject::staticClassInfo())
          .field("zoomFactor", &J::m_zoomFactor,
                 {.flags = viewState, .minValue = 0.0001, .maxValue = 10000.0, .defaultValue = 1.0})
          .field("additionalContentScaleFactor", &J::m_antiAliasing,
                 {.flags = viewState, .minValue = 1.0, .maxValue = 4.0, .defaultValue = 2.0})
          .field("compression", &J::m_compression,
                 {.flags = viewState, .minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.8})
          .field("imageScaleFactor", &J::m_imageScale,
                 {.flags = viewState,
                  .minValue = 0.0001,
                  .maxValue = 999.9999,
                  .defaultValue = 1.0,
                  .affects = {QStringLiteral("imageResolution")}})
          // The image scale as the user reads it; stored only as the factor.
          .accessor<double>(
              "imageResolution", [](const J& j) { return j.m_imageScale * 72.0; },
              [](J& j, const double& dpi) { j.setImageScaleFactor(dpi / 72.0); }, {.flags = 0})
          .field("showBackgroundObjects", &J::m_showBackgroundObjects, {.flags = viewState, .defaultValue = true})
          .field("backgroundColorMode", &J::m_backgroundMode,
                 {.flags = viewState,
                  .minValue = 0,
                  .maxValue = 3,
                  .affects = {QStringLiteral("usesCustomBackgroundColor")}})
          .field("platformCustomBackgroundColor", &J::m_customColor, {.flags = viewState})
          .computed<bool>("usesCustomBackgroundColor", [](const J& j) { return j.m_backgroundMode == 2; })
          .field("filtersByLabels", &J::m_filtersByLabels, {.flags = viewState})
          .field("enabledLabelsIdentifierList", &J::m_labelIdentifiers, {.flags = viewState})
          .field("previewZoomFactor", &J::m_previewZoom,
                 {.flags = viewState, .minValue = 0.01, .maxValue = 64.0, .defaultValue = 1.0})
          .field("previewBackgroundMode", &J::m_previewBackground, {.flags = viewState, .minValue = 0, .maxValue = 3})
          .build();
  return *info;
}

ECBaseExportControllerJob::ECBaseExportControllerJob() = default;

ECBaseExportControllerJob::~ECBaseExportControllerJob() {
  // The temporary file or folder does not outlive the job, so whoever wants to keep the result
  // must move or copy it before the last reference goes.
  removeTemporaryResult();
  teardownSelf();
}

void ECBaseExportControllerJob::teardown() {
  // Cleared before the base class tears down, so a change reported during that step reaches no
  // delegate. The delegates' own weak references to this job simply expire.
  m_delegates.clear();
  ECObject::teardown();
}

QString ECBaseExportControllerJob::jobDisplayNameForClass(const ECClassInfo& info) {
  const QString key = info.attribute(QStringLiteral("jobDisplayNameKey")).toString();
  // A class without a name key shows its class name, so the result is not empty just because the
  // attribute is missing.
  return key.isEmpty() ? info.name() : ECLocalizedString(key);
}

QString ECBaseExportControllerJob::resultPathExtensionForClass(const ECClassInfo& info) {
  return info.attribute(QStringLiteral("resultPathExtension")).toString();
}

QImage ECBaseExportControllerJob::jobPlatformIconForClass(const ECClassInfo& info, int side, qreal devicePixelRatio) {
  // A template icon drawn from the extension: a page with a folded corner and the format's letters, drawn in
  // a 32-unit square scaled to the pixels asked for (never a small bitmap enlarged).
  const QString text = info.attribute(QStringLiteral("iconText")).toString();
  const qreal ratio = std::clamp(devicePixelRatio, 1.0, 8.0);
  // Rounded up to whole pixels and kept between 1 and 1024: side 15 at ratio 1.25 asks for 18.75
  // and gets 19.
  const int pixels = std::clamp(int(std::ceil(side * ratio)), 1, 1024);
  QImage icon(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(pixels / 32.0, pixels / 32.0);
  QPainterPath page;
  page.moveTo(6.5, 2.5);
  page.lineTo(20.5, 2.5);
  page.lineTo(26.5, 8.5);
  page.lineTo(26.5, 29.5);
  page.lineTo(6.5, 29.5);
  page.closeSubpath();
  p.setPen(QPen(Qt::black, 1.5));
  p.drawPath(page);
  p.drawLine(QPointF(20.5, 2.5), QPointF(20.5, 8.5));
  p.drawLine(QPointF(20.5, 8.5), QPointF(26.5, 8.5));
  QFont font;
  // More than three letters get the smaller font so that they fit the page's width.
  font.setPixelSize(text.size() > 3 ? 6 : 8);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRectF(6, 12, 21, 14), Qt::AlignCenter, text);
  p.end();
  // Worked out again from the real pixel count, so rounding and clamping leave the displayed size
  // alone: 19 pixels for side 15 give a ratio of about 1.267, which shows as 15 units. It is set
  // after painting because a ratio set before would scale the drawing a second time.
  icon.setDevicePixelRatio(qreal(pixels) / std::max(side, 1));
  return icon;
}

std::optional<QString> ECBaseExportControllerJob::resultPathExtension() const {
  // Packing wins over the format's own extension. The temporary result keeps the class's extension
  // even then, because it is named from resultPathExtensionForClass.
  if (packsResultIntoZIP()) return QStringLiteral("zip");
  const QString ext = resultPathExtensionForClass(classInfo());
  if (ext.isEmpty()) return std::nullopt;
  return ext;
}

ECExportControllerMode ECBaseExportControllerJob::exportMode() const {
  return ECExportControllerMode(classInfo().attribute(QStringLiteral("mode")).toInt());
}
bool ECBaseExportControllerJob::supportsAntiAliasing() const { return attributeFlag(classInfo(), "supportsAntiAliasing"); }
bool ECBaseExportControllerJob::supportsCompression() const { return attributeFlag(classInfo(), "supportsCompression"); }
bool ECBaseExportControllerJob::supportsImageScale() const { return attributeFlag(classInfo(), "supportsImageScale"); }
bool ECBaseExportControllerJob::supportsTransparentBackground() const {
  // The attribute is a negative one: a class that says nothing counts as supporting transparency,
  // while the three capabilities above must be declared.
  return !attributeFlag(classInfo(), "noTransparentBackground");
}

QString ECBaseExportControllerJob::previewKind() const {
  return classInfo().attribute(QStringLiteral("previewKind")).toString();
}

QString ECBaseExportControllerJob::temporaryResultPathForPreview() const {
  // Asking for the preview path fixes the temporary path if there was none. For a class with a
  // preview entry, the file to show lies inside the result folder.
  const QString path = temporaryURLToSaveExecuteWithDocumentResultTo().toLocalFile();
  const QString entry = classInfo().attribute(QStringLiteral("previewEntry")).toString();
  return entry.isEmpty() ? path : path + QLatin1Char('/') + entry;
}

// --- Target -------------------------------------------------------------------------------------------------------

void ECBaseExportControllerJob::setUrlToFinallySaveTo(const std::optional<QUrl>& url) {
  std::optional<QUrl> next = url;
  // A URL that is invalid, not local or without a path counts as no target at all, the same as
  // passing none.
  if (next && (!next->isValid() || !next->isLocalFile() || next->toLocalFile().isEmpty())) next.reset();
  if (next == m_url) return;
  m_url = next;
  // Consent to replace belongs to one target, so a new one starts without it. Setting the same URL
  // again returns above and keeps the consent.
  m_mayReplace = false;
  for (auto* d : liveDelegates()) d->exportControllerJobDidChangePropertiesAffectingURLs(this);
}

bool ECBaseExportControllerJob::checkIfURLToFinallySaveToIsWriteable() const {
  if (!m_url) return false;
  const QFileInfo target(m_url->toLocalFile());
  const QFileInfo folder(target.absolutePath());
  // The folder must already be there; this check creates nothing.
  if (!folder.exists() || !folder.isDir() || !folder.isWritable()) return false;
  // exists() follows links and is false for a link whose target is gone, so the link is asked for
  // separately. Otherwise a dangling link would pass as a free name.
  if (!target.exists() && !target.isSymLink()) return true;
  // An existing target must be of the kind that will be written: a folder for an unpacked folder
  // result, a file for everything else, a ZIP included.
  const bool wantsFolder = classInfo().attribute(QStringLiteral("resultIsFolder")).toBool() && !packsResultIntoZIP();
  if (target.isSymLink()) return false;
  return (wantsFolder ? target.isDir() : target.isFile()) && target.isWritable();
}

bool ECBaseExportControllerJob::urlToFinallySaveToIsDuplicateInAllJobs(const QList<ECRef<ECBaseExportControllerJob>>& jobs) const {
  if (!m_url) return false;
  // Two spellings of one place must compare equal: if /a/link points to /a/real, then
  // /a/link/x.png and /a/real/x.png both become /a/real/x.png. A folder that does not exist has no
  // canonical path, so its absolute path is used.
  auto canonical = [](const QUrl& url) {
    const QFileInfo info(url.toLocalFile());
    // The folder resolved (the file itself may not exist yet), the name kept.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName());
  };
  const QString mine = canonical(*m_url);
  for (const auto& other : jobs) {
    if (!other || other.get() == this || !other->m_url) continue;
    if (canonical(*other->m_url) == mine) return true;
  }
  return false;
}

QSize ECBaseExportControllerJob::outputPixelSizeForCanvas(const QSizeF& canvas) const {
  // The canvas counts 72 points to the inch. A 500 by 300 canvas at zoom 2 and 144 dpi has a
  // factor of 4 and gives 2000 by 1200 pixels. Formats with an image scale use the zoom alone,
  // giving 1000 by 600.
  const double f = supportsImageScale() ? m_zoomFactor : m_zoomFactor * dpi() / 72.0;
  const double w = std::max(1.0, std::round(canvas.width() * f)), h = std::max(1.0, std::round(canvas.height() * f));
  // The largest int. Converting a larger double to int is undefined, so the size is capped before
  // the cast; the lower bound of 1 keeps a tiny canvas from giving an empty picture.
  const double cap = 2147483647.0;
  return QSize(int(std::min(w, cap)), int(std::min(h, cap)));
}

QString ECBaseExportControllerJob::infoStringForUserDisplayForDocument(const ECDocument* document) const {
  // Without a document or container a 500 by 500 canvas stands in, so the text can still be made.
  const QSizeF canvas = document && document->objectsContainer() ? document->objectsContainer()->size() : QSizeF(500, 500);
  const QSize size = outputPixelSizeForCanvas(canvas);
  const QString w = QString::number(size.width()), h = QString::number(size.height());
  if (supportsImageScale()) {
    // The scale is shown as a resolution with at most one decimal: a factor of 1.3333 gives
    // 95.9976 and reads as 96.
    return ECLocalized::fill(ECLocalizedString(QStringLiteral("_ExportJob_InfoVector")),
                             {w, h, QString::number(std::round(72 * m_imageScale * 10) / 10)});
  }
  return ECLocalized::fill(ECLocalizedString(QStringLiteral("_ExportJob_InfoRaster")),
                           {w, h, QString::number(std::round(dpi() * 10) / 10)});
}

// --- Delegates ---------------------------------------------------------------------------------------------------

void ECBaseExportControllerJob::addDelegate(ECBaseExportControllerJobDelegate* delegate) {
  // Adding a delegate twice has no effect, so each one is told once per change.
  if (!delegate || m_delegates.contains(delegate)) return;
  m_delegates.append(delegate);
  // The way back for the delegate's destructor. It needs the job to be held by a shared pointer
  // already: inside a constructor the lock gives null and no link is stored.
  if (auto self = weak_from_this().lock()) delegate->m_jobs.append(self);
}

void ECBaseExportControllerJob::removeDelegate(ECBaseExportControllerJobDelegate* delegate) {
  if (!delegate) return;
  m_delegates.removeAll(delegate);
  // Also drops references to jobs that have since been destroyed.
  delegate->m_jobs.removeIf([this](const ECWeak<ECObject>& w) {
    const auto o = w.lock();
    return !o || o.get() == this;
  });
}

QList<ECBaseExportControllerJobDelegate*> ECBaseExportControllerJob::liveDelegates() const {
  // While reports are suspended, callers see no delegates and so tell nobody.
  return m_delegateSuspension > 0 ? QList<ECBaseExportControllerJobDelegate*>() : m_delegates;
}

void ECBaseExportControllerJob::notifyHasFinishedExecution() {
  // A delegate may remove itself (or another) while being told.
  const auto delegates = m_delegates;
  // Walks a copy and looks each delegate up in the live list before calling it. The lookup
  // compares pointers without following them, so a delegate destroyed during the loop is skipped.
  // The end of an export is reported even while setting changes are suspended.
  for (auto* d : delegates) {
    if (m_delegates.contains(d)) d->exportControllerHasFinishedExecution(this);
  }
}

void ECBaseExportControllerJob::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  ECObject::didChangeValueForKey(key, oldValue, newValue);
  // The preview's state changes no result; the resolution in dpi is reported as the image scale it writes.
  if (key == QLatin1String("previewZoomFactor") || key == QLatin1String("previewBackgroundMode") ||
      key == QLatin1String("imageResolution")) {
    // Setting the resolution goes through setImageScaleFactor, whose own change is reported, so
    // passing this key on as well would tell the delegates twice.
    return;
  }
  const auto delegates = liveDelegates();
  for (auto* d : delegates) {
    if (!m_delegates.contains(d)) continue;
    // Compression has a report of its own, which lets a listener tell a change of encoding from
    // one that needs the canvas composed again.
    if (key == kCompression) d->exportControllerJobDidChangePropertiesAffectingOnlyCompressionAfterCompositorIsDone(this);
    else d->exportControllerJobDidChangePropertiesAffectingCompositor(this);
  }
}

// --- Temporary result -------------------------------------------------------------------------------------------

QUrl ECBaseExportControllerJob::temporaryURLToSaveExecuteWithDocumentResultTo() const {
  // Made once and then kept, so writing, previewing, measuring and removing all mean the same
  // path. Only the name is chosen here; nothing is created on disk.
  if (m_temporaryPath.isEmpty()) {
    const QString folder = ECDocument::urlToTemporaryDirectory().toLocalFile();
    // Nothing is stored in this case, so a later call tries again.
    if (folder.isEmpty()) return {};
    const QString ext = resultPathExtensionForClass(classInfo());
    // The object's identity plus twelve hex digits of a fresh UUID keep the names of different
    // jobs and runs apart.
    QString name = QStringLiteral("export-%1-%2").arg(objectIdentity()).arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    if (!ext.isEmpty()) name += QLatin1Char('.') + ext;
    m_temporaryPath = folder + QLatin1Char('/') + name;
  }
  return QUrl::fromLocalFile(m_temporaryPath);
}

qint64 ECBaseExportControllerJob::byteSizeOfTemporaryResult() const {
  // Reads the stored path directly, so asking for the size does not make one up. A result not yet
  // written also counts as 0.
  if (m_temporaryPath.isEmpty()) return 0;
  const QFileInfo info(m_temporaryPath);
  if (!info.exists()) return 0;
  return info.isDir() ? folderSize(m_temporaryPath) : info.size();
}

void ECBaseExportControllerJob::removeTemporaryResult() {
  if (m_temporaryPath.isEmpty()) return;
  const QFileInfo info(m_temporaryPath);
  // A link to a folder is removed as a link, in the other branch; removing it recursively would
  // empty the folder it points to. The path stays stored, so the next result goes to the same
  // place.
  if (info.isDir() && !info.isSymLink()) QDir(m_temporaryPath).removeRecursively();
  else QFile::remove(m_temporaryPath);
}

std::optional<ECError> ECBaseExportControllerJob::writeExportResult(const ECExportSource&, const ECExportJobSettings&,
                                                                   const QString&) const {
  // The base class has no encoder, so a format that does not override this method reports an error
  // instead of appearing to succeed.
  return ECExportErrors::encoderUnavailable(className());
}

// --- Settings -----------------------------------------------------------------------------------------------------

void ECBaseExportControllerJob::setImageScaleFactor(double v) {
  // Values out of range are ignored, not clamped, and the old factor stays. The resolution passes
  // through here too: 71999 dpi is a factor of about 999.986 and is taken, while 72000 dpi is
  // exactly 1000 and is refused.
  if (!std::isfinite(v) || v <= 0 || v >= 1000) return;
  setValueForKey(kImageScale, v);
}

std::optional<QStringList> ECBaseExportControllerJob::enabledLabelsIdentifiers() const {
  // No value means that labels do not filter; an empty list means that the filter is on with no
  // label enabled.
  if (!m_filtersByLabels) return std::nullopt;
  return m_labelIdentifiers;
}

void ECBaseExportControllerJob::setEnabledLabelsIdentifiers(const std::optional<QStringList>& identifiers) {
  // Compares the effective state, so a list left in storage while the filter is off does not count
  // as a difference.
  if (enabledLabelsIdentifiers() == identifiers) return;
  // Two stored values, one report to the delegates.
  ++m_delegateSuspension;
  // Turning the filter off also empties the stored list. Both changes still pass through
  // didChangeValueForKey, which finds no live delegates in the meantime.
  setValueForKey(kLabels, identifiers.value_or(QStringList()));
  setValueForKey(kLabelsOn, identifiers.has_value());
  // Lowered before the report below, so changes that a delegate makes in response are reported as
  // usual.
  --m_delegateSuspension;
  const auto delegates = m_delegates;
  for (auto* d : delegates) {
    if (m_delegates.contains(d)) d->exportControllerJobDidChangePropertiesAffectingCompositor(this);
  }
}

QColor ECBaseExportControllerJob::effectiveBackgroundColorForContainer(const ECObjectsContainer& container) const {
  int mode = m_backgroundMode;
  // A format without transparency falls back to the canvas colour. The stored mode is left alone.
  if (mode == 0 && !supportsTransparentBackground()) mode = 1;
  switch (mode) {
    case 1: return container.backgroundColor();
    // A custom mode with no colour chosen yet gives white.
    case 2: return m_customColor.isValid() ? m_customColor : QColor(Qt::white);
    case 3: return QColor(Qt::white);
    // An invalid colour stands for no background. Classes marked transparentAsWhite get white here
    // instead, although they still offer the transparent choice.
    default: return classInfo().attribute(QStringLiteral("transparentAsWhite")).toBool() ? QColor(Qt::white) : QColor();
  }
}

void ECBaseExportControllerJob::copyExtraStateInto(ECObject& target) const {
  // The target must be a job, as the cast does not check it.
  auto& job = static_cast<ECBaseExportControllerJob&>(target);
  // Same target and consent; the copy gets its own temporary path on first use.
  job.m_url = m_url;
  // Both are assigned directly because setUrlToFinallySaveTo would clear the consent and notify
  // the copy's delegates.
  job.m_mayReplace = m_mayReplace;
}

ECExportJobSettings ECBaseExportControllerJob::snapshotSettings() const {
  // Gathers plain values, so later changes to the job do not alter a snapshot already taken.
  ECExportJobSettings s;
  s.className = className();
  s.mode = exportMode();
  s.zoomFactor = m_zoomFactor;
  s.dpi = dpi();
  // A format without anti-aliasing gets factor 1 whatever is stored, so the default of 2 does not
  // enlarge its drawing. Compression and image scale are passed as stored, even where the format
  // does not use them.
  s.additionalContentScaleFactor = supportsAntiAliasing() ? m_antiAliasing : 1;
  s.compression = m_compression;
  s.imageScaleFactor = m_imageScale;
  s.showBackgroundObjects = m_showBackgroundObjects;
  s.backgroundColorMode = m_backgroundMode;
  s.customBackgroundColor = m_customColor;
  s.enabledLabelsIdentifiers = enabledLabelsIdentifiers();
  // Fixes the temporary path if it was not chosen yet, so the snapshot and the job agree on where
  // the result goes.
  s.temporaryPath = temporaryURLToSaveExecuteWithDocumentResultTo().toLocalFile();
  if (m_url) s.finalPath = m_url->toLocalFile();
  s.mayReplaceFinalPath = m_mayReplace;
  s.resultIsFolder = classInfo().attribute(QStringLiteral("resultIsFolder")).toBool();
  // Packing applies to folder results alone; for a single file the flag stays false.
  s.finalResultIsZIP = s.resultIsFolder && packsResultIntoZIP();
  return s;
}

QByteArray ECBaseExportControllerJob::settingsSignature() const {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // The class name comes first, so two formats with equal settings still differ.
  out << className();
  for (const ECPropertyDescriptor* d : classInfo().allProperties()) {
    // The target, the consent and the temporary path are not registered properties, so choosing
    // another file name leaves the signature as it was.
    if (!d->has(ECPropertyArchived)) continue;
    // Key and value are written in the order of allProperties, so signatures can be compared byte
    // by byte as long as that order holds.
    out << d->key << d->getter(*this);
  }
  return bytes;
}

QVariantList ECBaseExportControllerJob::propertyEditDictionaries() const {
  using D = ECValueDescription;
  const QString job = QStringLiteral("ECBaseExportControllerJob");
  auto text = [](const char* key) { return ECLocalizedString(QLatin1String(key)); };
  QVariantList list;
  list.append(D::number(*this, kZoom, 7000, "_ExportJob_Scale").identifiedAs(job));
  // A setting the format does not support is left out of the list, though its stored value
  // remains.
  if (supportsDPI()) list.append(D::number(*this, kDpi, 6900, "_ExportJob_Resolution").identifiedAs(job));
  if (supportsCompression()) list.append(D::slider(*this, kCompression, 6800, "_ExportJob_Quality").identifiedAs(job));
  if (supportsAntiAliasing()) {
    // The tags are the values stored, not the positions: the third title stores 4.
    list.append(D::popUp(*this, kAntiAliasing, 6700, "_ExportJob_AntiAliasing",
                         {text("_ExportJob_AntiAliasingNone"), text("_ExportJob_AntiAliasing2x"),
                          text("_ExportJob_AntiAliasing4x")})
                    .identifiedAs(job)
                    .tags({1, 2, 4}));
  }
  if (supportsImageScale()) {
    // Edited as a resolution; the accessor turns it into the stored factor.
    list.append(D::number(*this, QStringLiteral("imageResolution"), 6600, "_ExportJob_ImageScale").identifiedAs(job));
  }
  list.append(D::boolean(*this, kShowBackground, 6000, "_ExportJob_ShowBackgroundObjects").identifiedAs(job));
  QStringList titles;
  QVariantList tags;
  // Titles and tags must stay in step. Without the transparent entry the first title is the canvas
  // colour with tag 1, so the tags keep the stored modes right where positions would be off by
  // one.
  if (supportsTransparentBackground()) {
    titles << text("_ExportJob_BackgroundTransparent");
    tags << 0;
  }
  titles << text("_ExportJob_BackgroundCanvas") << text("_ExportJob_BackgroundCustom")
         << text("_ExportJob_BackgroundWhite");
  tags << 1 << 2 << 3;
  list.append(D::popUp(*this, kBackgroundMode, 5900, "_ExportJob_Background", titles).identifiedAs(job).tags(tags));
  // Always listed, but enabled only through usesCustomBackgroundColor, which is true in mode 2.
  list.append(D::color(*this, kCustomColor, 5800, "_ExportJob_BackgroundColor")
                  .identifiedAs(job)
                  .enabledBy(QStringLiteral("usesCustomBackgroundColor")));
  return list;
}
