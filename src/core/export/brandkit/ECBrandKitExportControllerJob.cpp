/*
 * Turns one design into a folder of logos, icons and a sheet. writeExportResult picks the objects,
 * narrows their bounds to what shows, and collects one step per output file, each bound to a
 * shared KitWriter. Only then does it clear the target, make the folders and run the steps in
 * parallel. The steps render from a copy of the source whose progress callback reports the share
 * of finished files under a lock. The first error or a cancel removes the whole folder, so a
 * caller gets a complete kit or none.
 */
#include "ECBrandKitExportControllerJob.h"

#include "ECBrandKitCheck.h"
#include "ECBrandSheet.h"
#include "ECCompositor.h"
#include "ECExportSupport.h"
#include "ECICOWriter.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECParallel.h"
#include "ECPNGWriter.h"
#include "ECRasterRows.h"
#include "ECRenderPlanner.h"
#include "ECValueDescription.h"
#include "ECVectorWriters.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

namespace {
constexpr int kSupersampling = 2;
// These folder names serve both the step list and temporaryResultPathForPreview, so the preview
// looks where the run writes.
const QString kFullColor = QStringLiteral("full-colour");
const QString kBlack = QStringLiteral("one-colour-black");
const QString kWhite = QStringLiteral("one-colour-white");
const QString kIcons = QStringLiteral("icons");

// Wraps a finished image in the row interface that ECPNGWriter reads. The lambda holds the image
// by value, which shares its pixels and keeps them alive as long as the rows.
ECRasterRows rowsOfImage(const QImage& image) {
  ECRasterRows rows;
  rows.size = image.size();
  // The whole image is one band; the lower bound of 1 keeps the band height from being zero for a
  // null image.
  rows.bandHeight = std::max(1, image.height());
  rows.band = [image](int y, int n) { return image.copy(0, y, image.width(), n); };
  return rows;
}

// Keeps the canvas's proportions: a canvas of 800 by 300 at width 512 gives 512 by 192. A very
// flat canvas still gets one row. The canvas width must not be zero, which writeExportResult
// checks before calling.
QSize logoPixels(const QSizeF& canvas, int width) {
  return QSize(width, std::max(1, int(std::lround(width * canvas.height() / canvas.width()))));
}

// The source's objects that the identifiers name (a selected group's members with it, a selected member
// alone), in drawing order.
ECExportSource selectedPart(const ECExportSource& source, const QStringList& identifiers) {
  // Everything but the object list is carried over from the source.
  ECExportSource out = source;
  out.objects.clear();
  const QSet<QString> chosen(identifiers.begin(), identifiers.end());
  // A std::function, because the lambda has to call itself to go down through nested groups.
  std::function<void(const ECRef<ECBaseObject>&)> visit = [&](const ECRef<ECBaseObject>& o) {
    if (chosen.contains(o->uniqueIdentifier())) {
      out.objects.append(o);
      // Stops at a chosen object. With a group and one of its members both chosen, the group is
      // added once and the member is not drawn a second time on top of it.
      return;
    }
    // A group that is not chosen itself is only searched: its chosen members are added on their
    // own, without the group around them.
    if (const auto* group = dynamic_cast<const ECGroupObject*>(o.get())) {
      for (const auto& m : group->subObjects()) {
        if (m) visit(m);
      }
    }
  };
  for (const auto& o : source.objects) visit(o);
  return out;
}

// One step of the kit: writes its file, reporting its progress within from…to of the run.
using Step = std::function<std::optional<ECError>(double from, double to)>;

// One instance serves the parallel steps, so its methods are const and keep nothing between files.
// source and settings are references, and what they refer to must outlive the run.
struct KitWriter {
  const ECExportSource& source;
  const ECExportJobSettings& settings;
  QString folder;
  QRectF design;

  // Only joins the path; the group's folder has to exist already, which writeExportResult sees to
  // before the first step.
  QString file(const QString& group, const QString& name) const {
    return folder + QLatin1Char('/') + group + QLatin1Char('/') + name;
  }

  // The source as drawn in one ink (ECRenderSettings::ink), or in its own colours.
  ECExportSource inkedSource(const std::optional<QColor>& ink) const {
    ECExportSource out = source;
    // An invalid colour means no ink. Only a real ink also drops the background objects, so the
    // full-colour files keep their ground.
    out.ink = ink.value_or(QColor());
    if (ink) out.objects = ecBrandKitInkObjects(source.objects);
    return out;
  }

  // Renders the whole canvas at the given width, in bands that the PNG writer pulls. The renderer
  // and the inked source are locals that stay alive until the write returns.
  std::optional<ECError> logoPNG(const QString& group, int width, const std::optional<QColor>& ink, double from,
                                 double to) const {
    const QSize size = logoPixels(source.canvasSize(), width);
    const ECExportSource drawn = inkedSource(ink);
    const ECExportBandRenderer renderer(drawn, drawn.objects, size, kSupersampling, QColor());
    const ECRasterRows rows = ecRowsFromRenderer(renderer, size, drawn, false, from, to);
    return ECPNGWriter::write(file(group, QStringLiteral("logo-%1.png").arg(width)), rows, 72);
  }

  std::optional<ECError> logoVector(ECVectorWriterKind kind, const QString& group, const QString& name,
                                    const std::optional<QColor>& ink, double from, double to) const {
    ECVectorExportRequest request = ecVectorRequestForSource(inkedSource(ink), settings);
    // Set after the request has been filled from the settings, so the kit's vectors come out at
    // their own size and without a background whatever the job's settings say.
    request.zoomFactor = 1;
    request.backgroundColor = QColor();
    // Maps the writer's own 0 to 1 onto this step's part: from 0.25 to 0.5, a fraction of 0.5
    // reports 0.375. The returned value tells the writer whether to go on.
    request.progress = [this, from, to](double f) { return source.keepGoing(from + (to - from) * f); };
    return ecRunVectorWriter(kind, request, file(group, name));
  }

  QImage icon(int side, double content, bool circle) const {
    return ecBrandKitSquare(source, design, side, content, circle);
  }

  std::optional<ECError> iconPNG(const QString& name, int side, double margin, bool circle) const {
    // A circle ignores the margin and takes 80 % of the side: 400 gives a diameter of 320. A
    // square loses the margin on both edges: 180 with a margin of 0.1 leaves 144.
    const QImage image = icon(side, circle ? side * 0.8 : side * (1 - 2 * margin), circle);
    if (image.isNull()) return ECExportErrors::renderFailed(name);
    return ECPNGWriter::write(file(kIcons, name), rowsOfImage(image), 72);
  }

  // Encodes one PNG per side in memory, in the order of faviconSides(), because the same list goes
  // to the ICO writer beside them. An error at one side returns before the file is written.
  std::optional<ECError> favicon(double margin) const {
    QList<QByteArray> pngs;
    for (int side : ECICOWriter::faviconSides()) {
      const QImage image = icon(side, side * (1 - 2 * margin), false);
      QByteArray png;
      if (image.isNull()) return ECExportErrors::renderFailed(QStringLiteral("favicon.ico"));
      if (auto e = ECPNGWriter::encode(&png, rowsOfImage(image), 72)) return e;
      pngs << png;
    }
    return ECICOWriter::write(file(kIcons, QStringLiteral("favicon.ico")), ECICOWriter::faviconSides(), pngs);
  }
};
}  // namespace

const ECClassInfo& ECBrandKitExportControllerJob::staticClassInfo() {
  using J = ECBrandKitExportControllerJob;
  // Stored with the document and copied with the job. The selected identifiers below carry only
  // the copied flag.
  const int viewState = ECPropertyArchived | ECPropertyCopied;
  // Built once, on the first call. The field names are the keys that setIconMargin and
  // propertyEditDictionaries use, and the defaults repeat the member initialisers in the header,
  // so change both places together.
  static const ECClassInfo* info =
      ECClassBuilder<J>("ECBrandKitExportControllerJob", &ECBaseExportControllerJob::staticClassInfo())
          .factory([] { return std::make_shared<J>(); })
          .attribute("mode", int(ECExportControllerMode::brandKit))
          .attribute("jobDisplayNameKey", QStringLiteral("_ExportJob_BrandKit"))
          .attribute("iconText", QStringLiteral("KIT"))
          .attribute("supportsImageScale", true)
          .attribute("resultIsFolder", true)
          .attribute("notInBatch", true)
          .field("iconMargin", &J::m_iconMargin,
                 {.flags = viewState, .minValue = 0.0, .maxValue = 0.25, .defaultValue = 0.1})
          .field("writesFullColor", &J::m_writesFullColor, {.flags = viewState, .defaultValue = true})
          .field("writesOneColor", &J::m_writesOneColor, {.flags = viewState, .defaultValue = true})
          .field("writesIcons", &J::m_writesIcons, {.flags = viewState, .defaultValue = true})
          .field("writesBrandSheet", &J::m_writesBrandSheet, {.flags = viewState, .defaultValue = true})
          .field("writesZIP", &J::m_writesZIP, {.flags = viewState, .defaultValue = false})
          .field("pngSizes", &J::m_pngSizes, {.flags = viewState, .defaultValue = QStringLiteral("512, 1024, 2048")})
          .field("selectionOnly", &J::m_selectionOnly, {.flags = viewState, .defaultValue = false})
          // The document's selection when the sheet opened: never stored with the document.
          .field("selectedObjectIdentifiers", &J::m_selectedObjectIdentifiers, {.flags = ECPropertyCopied})
          .build();
  return *info;
}

ECBrandKitExportControllerJob::ECBrandKitExportControllerJob() = default;

QList<int> ECBrandKitExportControllerJob::logoWidthsFromText(const QString& text) {
  QList<int> widths;
  for (const QString& part : text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int w = part.toInt(&ok);
    // "2048, 512, 512, abc, 9" gives 512 and 2048: the repeat, the word and the width under 16 are
    // skipped without an error.
    if (ok && w >= 16 && w <= maxLogoWidth && !widths.contains(w)) widths.append(w);
    // The limit counts widths in the order typed, before sorting, so with more than eight valid
    // ones the later ones are dropped, not the largest.
    if (widths.size() == maxLogoWidthCount) break;
  }
  // Callers rely on this order: first() is the narrowest logo and last() the widest.
  std::sort(widths.begin(), widths.end());
  return widths;
}

// Tests the same switch as temporaryResultPathForPreview, since the kind has to fit the file that
// path names: the sheet is a PDF, the other candidates are PNGs.
QString ECBrandKitExportControllerJob::previewKind() const {
  return m_writesBrandSheet ? QStringLiteral("pdf") : QStringLiteral("image");
}

QString ECBrandKitExportControllerJob::temporaryResultPathForPreview() const {
  const QString folder = temporaryURLToSaveExecuteWithDocumentResultTo().toLocalFile() + QLatin1Char('/');
  if (m_writesBrandSheet) return folder + QStringLiteral("brand-sheet.pdf");
  // The narrowest width. first() needs a list that is not empty, which pngWidths ensures.
  const QString logo = QStringLiteral("/logo-%1.png").arg(pngWidths().first());
  if (m_writesFullColor) return folder + kFullColor + logo;
  if (m_writesOneColor) return folder + kBlack + logo;
  // Left when no logos are written. If the icons are off too, the run has no steps and ends in
  // nothingToExport.
  return folder + kIcons + QStringLiteral("/icon-512.png");
}

QList<int> ECBrandKitExportControllerJob::pngWidths() const {
  const QList<int> widths = logoWidthsFromText(m_pngSizes);
  return widths.isEmpty() ? logoWidths() : widths;
}

QVariantList ECBrandKitExportControllerJob::propertyEditDictionaries() const {
  using D = ECValueDescription;
  QVariantList list = ECBaseExportControllerJob::propertyEditDictionaries();
  // The kit's sizes are its own: no scale.
  list.removeIf([](const QVariant& d) {
    return d.toMap().value(ValueDescriptionKey::ValueTargetKey) == QLatin1String("zoomFactor");
  });
  list.append(D::boolean(*this, QStringLiteral("writesFullColor"), 6590, "_ExportJob_BrandKitFullColor"));
  list.append(D::boolean(*this, QStringLiteral("writesOneColor"), 6580, "_ExportJob_BrandKitOneColor"));
  list.append(D::boolean(*this, QStringLiteral("writesIcons"), 6570, "_ExportJob_BrandKitIcons"));
  list.append(D::boolean(*this, QStringLiteral("writesBrandSheet"), 6565, "_ExportJob_BrandKitSheet"));
  list.append(D::slider(*this, QStringLiteral("iconMargin"), 6560, "_ExportJob_BrandKitIconMargin"));
  list.append(D::string(*this, QStringLiteral("pngSizes"), 6555, "_ExportJob_BrandKitPNGSizes"));
  list.append(D::boolean(*this, QStringLiteral("writesZIP"), 6550, "_ExportJob_BrandKitZIP"));
  // Offered only when there are identifiers to narrow to; exportsSelectionOnly makes the same
  // test, so a stored choice without a selection has no effect.
  if (!m_selectedObjectIdentifiers.isEmpty())
    list.append(D::boolean(*this, QStringLiteral("selectionOnly"), 6545, "_ExportJob_BrandKitSelectionOnly"));
  return list;
}

// Refusals come first, while path is still untouched: nothing chosen, nothing visible, a PNG too
// tall, no steps. From ecRemoveExportPath on, each failure goes through fail, which removes the
// folder again.
std::optional<ECError> ECBrandKitExportControllerJob::writeExportResult(const ECExportSource& source,
                                                                        const ECExportJobSettings& settings,
                                                                        const QString& path) const {
  if (source.objects.isEmpty() || !source.container) return ECExportErrors::nothingToExport();
  const ECExportSource chosen = exportsSelectionOnly() ? selectedPart(source, m_selectedObjectIdentifiers) : source;
  if (chosen.objects.isEmpty()) return ECExportErrors::nothingToExport();
  const QSizeF canvas = chosen.canvasSize();
  QRectF design;
  for (const auto& o : chosen.objects) design |= ECRenderPlanner::drawnBounds(*o);
  // Parts of objects that hang over the canvas's edge do not count towards the design's size.
  design &= QRectF(QPointF(0, 0), canvas);
  // The canvas test also guards logoPixels below, which divides by the canvas width.
  if (design.isEmpty() || canvas.isEmpty()) return ECExportErrors::nothingToExport();
  // Icons centre what shows: a shadow's fade or a style's reach leaves drawn bounds lopsided.
  design = ecBrandKitVisibleBounds(chosen, design);
  // Told apart from nothingToExport: here there are objects on the canvas, but none of them leaves
  // a visible pixel.
  if (design.isEmpty()) return ECExportErrors::nothingVisible();
  const QList<int> widths = pngWidths();
  const int widest = widths.last();
  // Height grows with width, so testing the widest logo covers the others. A canvas of 100 by 1000
  // at width 8192 would be 81,920 pixels tall.
  const QSize largest = logoPixels(canvas, widest);
  if (largest.height() > ECPNGWriter::maxSide)
    return ECExportErrors::tooLarge(largest, ECPNGWriter::maxSide, QStringLiteral("PNG"));

  // The files are written in parallel; progress counts finished files, so it never steps back, and every
  // file's own checks only ask whether to go on.
  std::mutex progressLock;
  // Guarded by progressLock, as are firstError and finished while the steps run.
  double finishedShare = 0;
  ECExportSource quiet = chosen;
  // Drops the step's own fraction and passes on the shared one. Holding the lock during the call
  // also means that the steps reach the caller's callback one at a time.
  quiet.progress = [&](double) {
    const std::lock_guard locker(progressLock);
    return chosen.keepGoing(finishedShare);
  };
  // Refers to quiet, not chosen, so that progress from the steps goes through the callback above.
  const KitWriter kit{quiet, settings, path, design};
  const double margin = std::clamp(m_iconMargin, 0.0, 0.25);
  // Each step is paired with the folder it needs; an empty name stands for the kit's top.
  QList<std::pair<QString, Step>> steps;
  // Each logo group: the vectors, then the PNGs, in its own colours or in one ink.
  QList<std::pair<QString, std::optional<QColor>>> logoGroups;
  if (m_writesFullColor) logoGroups.append({kFullColor, std::nullopt});
  if (m_writesOneColor) {
    logoGroups.append({kBlack, QColor(Qt::black)});
    logoGroups.append({kWhite, QColor(Qt::white)});
  }
  for (const auto& [group, ink] : logoGroups) {
    for (const auto& [kind, name] : {std::pair{ECVectorWriterKind::SVG, QStringLiteral("logo.svg")},
                                     std::pair{ECVectorWriterKind::PDF, QStringLiteral("logo.pdf")}}) {
      // Bindings are captured by initializers: clang before 16 cannot capture them by name.
      steps.append({group, [&kit, kind = kind, name = name, group = group, ink = ink](double a, double b) {
                      return kit.logoVector(kind, group, name, ink, a, b);
                    }});
    }
    for (int width : widths) {
      steps.append({group, [&kit, group = group, ink = ink, width](double a, double b) {
                      return kit.logoPNG(group, width, ink, a, b);
                    }});
    }
  }
  if (m_writesIcons) {
    // Steps that take no progress range ignore their two arguments; they count once finished.
    steps.append({kIcons, [&kit, margin](double, double) { return kit.favicon(margin); }});
    // The vector favicon is the logo itself; browsers fit it into the square.
    steps.append({kIcons, [&kit](double a, double b) {
                    return kit.logoVector(ECVectorWriterKind::SVG, kIcons, QStringLiteral("favicon.svg"), std::nullopt,
                                          a, b);
                  }});
    for (const auto& [name, side] :
         {std::pair{QStringLiteral("apple-touch-icon.png"), 180}, std::pair{QStringLiteral("icon-192.png"), 192},
          std::pair{QStringLiteral("icon-512.png"), 512}}) {
      steps.append({kIcons, [&kit, name = name, side = side, margin](double, double) {
                      return kit.iconPNG(name, side, margin, false);
                    }});
    }
    steps.append(
        {kIcons, [&kit](double, double) { return kit.iconPNG(QStringLiteral("avatar-400.png"), 400, 0, true); }});
  }
  if (m_writesBrandSheet) {
    // Named after the kit's target, as the user named it (a ZIP's name without ".zip").
    const QString target = settings.finalPath.isEmpty() ? path : settings.finalPath;
    QString title = QFileInfo(target).fileName();
    if (title.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) title.chop(4);
    steps.append({QString(), [&kit, title](double, double) {
                    return ECBrandSheet::write(kit.source, kit.design, title,
                                               kit.folder + QStringLiteral("/brand-sheet.pdf"));
                  }});
  }
  // Tested before the target is cleared, so a kit with everything switched off removes nothing.
  if (steps.isEmpty()) return ECExportErrors::nothingToExport();

  // Clears what is at path, so files of a group that is now switched off do not stay among the new
  // ones.
  ecRemoveExportPath(path);
  const auto fail = [&path](const ECError& error) {
    ecRemoveExportPath(path);
    return std::optional<ECError>(error);
  };
  // Done on one thread before the steps start. Several steps name the same folder, which is
  // harmless because mkpath succeeds on a folder that exists.
  for (const auto& step : steps) {
    if (!QDir().mkpath(path + QLatin1Char('/') + step.first)) return fail(ECExportErrors::targetNotWritable(path));
  }
  if (!chosen.keepGoing(0)) return fail(ECExportErrors::cancelled());
  std::optional<ECError> firstError;
  int finished = 0;
  ecParallelFor(steps.size(), [&](qsizetype i) {
    {
      // The lock ends with this block, before the step runs. The step's progress callback takes
      // the same mutex, which is not recursive, so holding it across the step would deadlock.
      const std::lock_guard locker(progressLock);
      if (firstError) return;  // one failure ends the kit: the others need not be written
    }
    const auto error = steps[i].second(0, 1);
    const std::lock_guard locker(progressLock);
    // Keeps the error that came first in time, not the first in the list; steps already running
    // finish, and their errors are dropped.
    if (error && !firstError) firstError = error;
    // With the default settings there are 22 steps (three logo groups of five files, six icons,
    // the sheet), so each adds 1/22.
    finishedShare = double(++finished) / double(steps.size());
  });
  if (firstError) return fail(*firstError);
  // Asks once more after the last file, so a cancel that comes late still removes the folder.
  if (!chosen.keepGoing(1)) return fail(ECExportErrors::cancelled());
  return std::nullopt;
}
