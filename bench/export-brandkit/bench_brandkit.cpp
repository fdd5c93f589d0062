// The brand kit on the benchmarks' mixed drawing of 1,000 objects. Prints:
//   brand-kit-1000-objects-ms   the whole kit (every group, icons and the brand sheet) to its folder, through
//                               the export controller as the sheet runs it (goal < 3000), best of 3
//   brand-kit-preview-ms        the small-size check after a change of one object (goal < 50), median of 9
#include "../support/BenchDrawing.h"
#include "../support/BenchTiming.h"
#include "ECBrandKitCheck.h"
#include "ECBrandKitExportControllerJob.h"
#include "ECDocument.h"
#include "ECExportController.h"
#include "ECObjectsContainer.h"
#include "ECRenderPlanner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {
double kitMs(const ECRef<ECDocument>& doc, const QString& folder) {
  QDir(folder).removeRecursively();
  auto job = std::make_shared<ECBrandKitExportControllerJob>();
  job->setUrlToFinallySaveTo(QUrl::fromLocalFile(folder));
  ECExportController controller(doc.get(), ECExportControllerMode::brandKit);
  QEventLoop loop;
  bool ok = false;
  QElapsedTimer t;
  t.start();
  controller.executeJobs({job}, true, {}, [&](std::optional<ECError> e) {
    ok = !e;
    if (e) std::fprintf(stderr, "brand kit failed: %s\n", qPrintable(e->localizedFailureReason));
    loop.quit();
  });
  loop.exec();
  return ok ? double(t.nsecsElapsed()) / 1e6 : -1;
}
}  // namespace

int main(int argc, char** argv) {
  QStandardPaths::setTestModeEnabled(true);
  QGuiApplication app(argc, argv);
  ECRegisterCoreClasses();
  ECDocument::initTempPath();
  auto doc = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  doc->objectsContainer()->setSize(QSizeF(1000, 700));
  const Bench::Drawing drawing = Bench::addDrawing(doc->objectsContainer(), 1000);
  QTemporaryDir scratch;
  const QString folder = scratch.filePath(QStringLiteral("kit"));
  double best = 1e18;
  for (int i = 0; i < 3; ++i) best = std::min(best, kitMs(doc, folder));
  std::printf("brand-kit-1000-objects-ms: %.1f ms\n", best);

  std::vector<double> runs;
  for (int i = 0; i < 9; ++i) {
    const auto moved = drawing.loose.at(i % drawing.loose.size());
    moved->moveByDelta(QPointF(i % 2 ? -3 : 3, 0));
    QElapsedTimer t;
    t.start();
    const auto snapshot = doc->objectsContainer()->copyContainer();
    const ECBrandKitCheck check = ECBrandKitCheck::runOnContainer(snapshot);
    runs.push_back(double(t.nsecsElapsed()) / 1e6);
    if (check.verdict.isEmpty()) std::fprintf(stderr, "no verdict\n");
    snapshot->teardown();
  }
  std::printf("brand-kit-preview-ms: %.1f ms\n", Bench::median(runs));
  doc->teardown();
  return 0;
}
