// Raster export benchmarks, through the export controller as the export sheet runs it. Prints:
//   png-4000-ms         PNG of 4000 × 4000 pixels of a 100-object document (goal < 1000)
//   png-20000-ms        PNG of 20000 × 20000 pixels of the same document
//   png-20000-peak-mb   the process's peak resident memory during that export (goal < 1024)
#include "../support/BenchDocument.h"
#include "ECExportController.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

namespace {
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
  ECExportController controller(doc.get(), ECExportControllerMode::png);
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
  auto doc = Bench::document(QSizeF(500, 500), 100);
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
