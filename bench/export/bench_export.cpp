// Raster export benchmarks, through the export controller as the export sheet runs it. Prints:
//   png-4000-ms         PNG of 4000 × 4000 pixels of a 100-object document (goal < 1000)
//   png-20000-ms        PNG of 20000 × 20000 pixels of the same document
//   png-20000-peak-mb   the process's peak resident memory during that export (goal < 1024)
#include "ECDocument.h"
#include "ECExportController.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECStrokeFilter.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

#include "ECEllipseObject.h"
#include "ECRectObject.h"

namespace {
ECRef<ECDocument> document(int count) {
  auto doc = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  auto* c = doc->objectsContainer();
  c->setSize(QSizeF(500, 500));
  quint32 seed = 4242;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % quint32(n));
  };
  for (int i = 0; i < count; ++i) {
    ECRef<ECBaseObject> o;
    if (i % 2) o = std::make_shared<ECEllipseObject>();
    else o = std::make_shared<ECRectObject>();
    const double w = 20 + next(150), h = 20 + next(150);
    o->setFrame(QRectF(next(int(500 - w)), next(int(500 - h)), w, h));
    auto fill = std::make_shared<ECFillWithColorFilter>();
    fill->setColor(QColor::fromHsv(next(360), 180, 220));
    o->addFilter(fill);
    auto stroke = std::make_shared<ECStrokeFilter>();
    stroke->setWidth(2);
    stroke->setColor(QColor(30, 30, 50));
    o->addFilter(stroke);
    c->addObject(o);
  }
  return doc;
}

double peakResidentMB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return -1;
}

void resetPeakResident() {
  // Writing 5 resets the peak to the current resident size (Linux 4.0 and later).
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Milliseconds of one PNG export to the job's temporary file; negative on failure.
double exportPNG(const ECRef<ECDocument>& doc, double zoom) {
  auto job = std::make_shared<ECPNGExportControllerJob>();
  job->setZoomFactor(zoom);
  if (qEnvironmentVariableIsSet("EMBLORA_BENCH_AA")) job->setAdditionalContentScaleFactor(qEnvironmentVariable("EMBLORA_BENCH_AA").toDouble());
  ECExportController controller(doc.get(), 1);
  QEventLoop loop;
  bool ok = false;
  QElapsedTimer t;
  t.start();
  controller.executeJobs({job}, false, {}, [&](std::optional<ECError> e) {
    ok = !e;
    if (e) std::fprintf(stderr, "export failed: %s\n", qPrintable(e->localizedFailureReason));
    loop.quit();
  });
  loop.exec();
  const double ms = double(t.nsecsElapsed()) / 1e6;
  return ok ? ms : -1;
}
}  // namespace

int main(int argc, char** argv) {
  QStandardPaths::setTestModeEnabled(true);
  QGuiApplication app(argc, argv);
  ECDocument::initTempPath();
  auto doc = document(100);
  exportPNG(doc, 1);  // warm up fonts, pools and the library
  double best = 1e18;
  for (int i = 0; i < 3; ++i) {
    const double ms = exportPNG(doc, 8);
    if (ms < 0) return 1;
    best = std::min(best, ms);
  }
  std::printf("png-4000-ms: %.0f ms\n", best);
  if (qEnvironmentVariableIsSet("EMBLORA_BENCH_SMALL_ONLY")) return 0;
  resetPeakResident();
  const double big = exportPNG(doc, 40);
  if (big < 0) return 1;
  std::printf("png-20000-ms: %.0f ms\n", big);
  std::printf("png-20000-peak-mb: %.0f MB\n", peakResidentMB());
  ECDocument::teardownTempPath();
  return 0;
}
