// emblora-render INPUT OUTPUT.png [--width W] [--height H] [--scale S]
// emblora-render INPUT --brand-kit OUT [--groups G,G,…] [--icon-margin M] [--icon-background COLOR]
//                [--png-sizes W,W,…]
// Renders a document's canvas through the compositor; an INPUT ending in ".svg" is imported into a new
// document first (canvas of the drawing's size). Without width and height the canvas size in points is
// used; with one of them the other follows the canvas's proportions. With --brand-kit it writes the brand
// kit's folder at OUT (a ZIP of it when OUT ends in ".zip") through the export's brand-kit job, with the
// kit settings the document stores and the options given over them; an existing OUT is never replaced.
#include "ECAtomicFile.h"
#include "ECBrandKitExportControllerJob.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECExportController.h"
#include "ECExportControllerJobContainer.h"
#include "ECExportSupport.h"
#include "ECError.h"
#include "ECFreedMemory.h"
#include "ECLocalized.h"
#include "ECMemoryBudget.h"
#include "ECObjectsContainer.h"
#include "ECPNGWriter.h"
#include "ECSVGImporter.h"
#include "ECUserDefaults.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#include <sys/resource.h>
#endif

namespace {
int fail(const QString& message, int status = 1) {
  std::fprintf(stderr, "emblora-render: %s\n", qPrintable(message));
  return status;
}

QString text(const char* key) { return ECLocalizedString(QString::fromLatin1(key)); }

ECRef<ECDocument> documentFromSVG(const QString& path, ECError* error) {
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECSVGImporter importer(QUrl::fromLocalFile(path), document->objectsContainer());
  const auto failure = importer.import();
  for (const QString& warning : importer.warnings()) std::fprintf(stderr, "emblora-render: %s\n", qPrintable(warning));
  importer.teardown();
  if (failure) {
    ecSetError(error, *failure);
    return nullptr;
  }
  return document;
}

QString errorText(const ECError& error) {
  QString reason = error.localizedDescription;
  if (!error.localizedFailureReason.isEmpty() && !reason.contains(error.localizedFailureReason))
    reason = QStringLiteral("%1 %2").arg(reason, error.localizedFailureReason);
  return reason;
}

// The option's group names and the job's settings they turn on.
const QList<std::pair<QString, QString>>& brandKitGroups() {
  static const QList<std::pair<QString, QString>> groups{
      {QStringLiteral("full-colour"), QStringLiteral("writesFullColor")},
      {QStringLiteral("one-colour"), QStringLiteral("writesOneColor")},
      {QStringLiteral("icons"), QStringLiteral("writesIcons")},
      {QStringLiteral("brand-sheet"), QStringLiteral("writesBrandSheet")}};
  return groups;
}

// Each option given overrides the document's stored setting.
struct BrandKitOptions {
  QString out;
  std::optional<double> iconMargin;
  std::optional<QColor> iconBackground;  // invalid = transparent
  QString pngSizes;
  QStringList groups;
};

int writeBrandKit(const ECRef<ECDocument>& document, const BrandKitOptions& options) {
  const QFileInfo out(options.out);
  if (out.exists() || out.isSymLink()) return fail(ECLocalized::fill(text("_Render_BrandKitExists"), {options.out}), 2);
  const ECExportJobList stored =
      document->exportControllerJobContainer()->jobsForMode(ECExportControllerMode::brandKit, true);
  auto job = stored.isEmpty() ? nullptr : std::dynamic_pointer_cast<ECBrandKitExportControllerJob>(stored.first());
  if (!job) job = std::make_shared<ECBrandKitExportControllerJob>();
  if (options.iconMargin) job->setIconMargin(*options.iconMargin);
  if (!options.pngSizes.isEmpty()) job->setValueForKey(QStringLiteral("pngSizes"), options.pngSizes);
  if (!options.groups.isEmpty()) {
    for (const auto& [name, key] : brandKitGroups()) job->setValueForKey(key, options.groups.contains(name));
  }
  // The job builds the folder beside OUT and moves it (or a ZIP of it) into place when complete.
  job->setValueForKey(QStringLiteral("writesZIP"), options.out.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive));
  if (options.iconBackground) {
    job->setBackgroundColorMode(options.iconBackground->isValid() ? 2 : 0);
    if (options.iconBackground->isValid()) job->setPlatformCustomBackgroundColor(*options.iconBackground);
  }
  job->setUrlToFinallySaveTo(QUrl::fromLocalFile(out.absoluteFilePath()));
  ECExportController controller(document.get(), ECExportControllerMode::brandKit);
  std::optional<ECError> failure;
  QEventLoop loop;
  controller.executeJobs({job}, true, {}, [&](std::optional<ECError> error) {
    failure = error;
    loop.quit();
  });
  loop.exec();
  if (failure) return fail(QStringLiteral("%1: %2").arg(options.out, errorText(*failure)));
  return 0;
}

// kept receives the document, which outlives the call (see main).
int render(const QGuiApplication& app, ECRef<ECDocument>& kept) {
  ECUserDefaults::useVolatileStandardUserDefaults();
  const QStringList args = app.arguments().mid(1);
  QStringList positional;
  double width = 0, height = 0, scale = 1;
  bool brandKit = false;
  BrandKitOptions kit;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--brand-kit") && i + 1 < args.size()) {
      kit.out = args[++i];
      brandKit = true;
    } else if (a == QLatin1String("--icon-margin") && i + 1 < args.size()) {
      bool ok = false;
      const double v = args[++i].toDouble(&ok);
      if (!ok || !(v >= 0 && v <= 0.25)) return fail(QStringLiteral("%1 needs a number from 0 to 0.25").arg(a));
      kit.iconMargin = v;
    } else if (a == QLatin1String("--png-sizes") && i + 1 < args.size()) {
      kit.pngSizes = args[++i];
      if (ECBrandKitExportControllerJob::logoWidthsFromText(kit.pngSizes).isEmpty())
        return fail(QStringLiteral("%1 needs widths from 16 to 8192 pixels, such as 256,512").arg(a));
    } else if (a == QLatin1String("--groups") && i + 1 < args.size()) {
      QStringList known;
      for (const auto& group : brandKitGroups()) known << group.first;
      kit.groups = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
      for (QString& g : kit.groups) g = g.trimmed();
      if (kit.groups.isEmpty() ||
          std::any_of(kit.groups.begin(), kit.groups.end(), [&](const QString& g) { return !known.contains(g); }))
        return fail(QStringLiteral("%1 needs groups from %2, apart by commas").arg(a, known.join(QLatin1Char(','))));
    } else if (a == QLatin1String("--icon-background") && i + 1 < args.size()) {
      const QString name = args[++i];
      kit.iconBackground = name == QLatin1String("transparent") ? QColor() : QColor::fromString(name);
      if (name != QLatin1String("transparent") && !kit.iconBackground->isValid())
        return fail(QStringLiteral("%1 needs a color (#RRGGBB, a name or transparent)").arg(a));
    } else if ((a == QLatin1String("--width") || a == QLatin1String("--height") || a == QLatin1String("--scale")) &&
               i + 1 < args.size()) {
      bool ok = false;
      const double v = args[++i].toDouble(&ok);
      if (!ok || !std::isfinite(v) || v <= 0) return fail(QStringLiteral("%1 needs a positive number").arg(a));
      (a == QLatin1String("--width") ? width : a == QLatin1String("--height") ? height : scale) = v;
    } else {
      positional.append(a);
    }
  }
  if (positional.size() != (brandKit ? 1 : 2)) return fail(text("_Render_Usage"), 2);
  // Only PNG is written: any other name would get PNG bytes under a misleading extension.
  if (!brandKit && !positional[1].endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
    return fail(ECLocalized::fill(text("_Render_OutputNotPNG"), {positional[1]}), 2);
  ECRegisterCoreClasses();
  ECError error;
  kept = positional[0].endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)
             ? documentFromSVG(positional[0], &error)
             : ECDocument::unarchiveDocumentFromPath(positional[0], &error);
  const ECRef<ECDocument>& document = kept;
  // A newer version's document is refused as the application refuses it: what this version cannot read of
  // it would be missing from the picture.
  if (document && document->isFromNewerVersion()) {
    document->teardown();
    error = ECDocument::newerVersionError();
  }
  if (!document || !document->objectsContainerRef() || document->isFromNewerVersion()) {
    const QString reason = errorText(error);
    return fail(QStringLiteral("%1: %2").arg(positional[0], reason.isEmpty() ? QStringLiteral("not a document") : reason));
  }
  if (brandKit) return writeBrandKit(document, kit);
  const QSizeF canvas = document->objectsContainer()->size();
  QSizeF box = canvas;
  if (width > 0 && height > 0) box = QSizeF(width, height);
  else if (width > 0) box = QSizeF(width, width * canvas.height() / canvas.width());
  else if (height > 0) box = QSizeF(height * canvas.width() / canvas.height(), height);
  // The document was just read and nothing else holds it: drawn as it is, without a snapshot copy.
  const auto image = ECCompositor::imageFromUnsharedObjectsContainer(document->objectsContainerRef(), box, scale, 1, true, false);
  if (!image) return fail(QStringLiteral("the document could not be drawn"));
  QImage png = image->createCGImageRef();
  png.setDevicePixelRatio(1);
  // The export's PNG writer at its default compression, into memory, then placed atomically: a failure
  // leaves no partial file and an existing one untouched.
  ECRasterRows rows;
  rows.size = png.size();
  rows.bandHeight = std::max(1, png.height());
  rows.band = [&png](int y, int n) { return y == 0 && n == png.height() ? png : png.copy(0, y, png.width(), n); };
  QByteArray bytes;
  if (const auto failure = ECPNGWriter::encode(&bytes, rows, 72)) return fail(QStringLiteral("%1: %2").arg(positional[1], failure->localizedDescription));
  QString why;
  if (!ECAtomicFile::writeFile(positional[1], bytes, &why)) return fail(QStringLiteral("%1: %2").arg(positional[1], why));
  return 0;
}

#ifdef __GLIBC__
rlim_t addressSpaceLimit() {
  rlimit limit{};
  return getrlimit(RLIMIT_AS, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

// A heap for each of the pool's threads and the main one, fewer under a limit on address space (a desktop's or
// a script's).
int workerHeaps() { return ECFreedMemory::heapsWithinAddressLimit(int(std::thread::hardware_concurrency()) + 1); }
#endif
}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // One render and the process ends, so there is no closed document's memory to give back: the pool's threads
  // plan and draw from heaps of their own instead of queueing for the main one. Set before any thread starts.
  mallopt(M_ARENA_MAX, workerHeaps());
  // Each heap is writable whole from the start (and the main one grows in large steps): otherwise a thread's
  // heap grows a few pages at a time past its first, each step a system call that stalls every other thread's
  // page faults. Room not written to takes no memory, but it does take address space: under a limit on that,
  // heaps grow as they need.
  if (addressSpaceLimit() == RLIM_INFINITY) mallopt(M_TOP_PAD, 64 << 20);
#endif
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // No window, no undo, no autosave: a drawing's objects take what drawing them needs.
  ECMemoryBudget::setBytesPerObject(ECMemoryBudget::bytesPerObjectDrawn);
  QGuiApplication app(argc, argv);
  // The document is never freed: the process ends right after, and freeing a large drawing's objects one by
  // one takes longer than drawing them.
  ECRef<ECDocument> document;
  const int status = render(app, document);
  // The output is complete (or absent) here. Where the system could not create a thread the render asked the
  // pool for (a limited address space), Qt's pool counts it as busy for good, and tearing the application
  // down would wait for it forever; so the process ends without that.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
