// The export sheet and the GIF writer. Prints:
//   export-sheet-open-ms       batch mode with 8 jobs, opening to the sheet's first painted frame; the
//                              preview's render runs on after it (goal < 100)
//   export-preview-refresh-ms  a PNG job of a 1000 × 1000 document of 100 objects: a new scale typed to
//                              the new picture painted (goal < 250)
//   gif-60-frames-ms           60 frames of a 500 × 500 document of 20 objects written as a GIF (goal < 2000)
// Medians of several runs; the first, cold run is left out.
#include "../support/BenchDocument.h"
#include "ECExportController.h"
#include "ECExportControllerJobContainer.h"
#include "../support/BenchSettings.h"
#include "ExportSheet.h"
#include "ExportSheetJobConfigurationView.h"
#include "ExportSheetJobConfigurationViewGroups.h"
#include "ExportSheetPreviewView.h"
#include "GIFMovieExporterWriter.h"
#include "MovieExporter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Notes a paint of one widget.
class PaintWatch : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  return done();
}

void closeSheet(QPointer<ExportSheet> sheet) {
  if (sheet) sheet->close();
  waitFor([&] { return !sheet; }, 5000);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double sheetOpen(QWidget& window) {
  const ECRef<ECDocument> doc = Bench::document(QSizeF(500, 500), 20);
  ECExportJobList jobs;
  for (const ECClassInfo* cls : ECExportController::allAvailableExportJobClassesToAddToBatchJob()) {
    jobs << std::dynamic_pointer_cast<ECBaseExportControllerJob>(cls->create());
  }
  while (jobs.size() < 8) jobs << std::make_shared<ECPNGExportControllerJob>();
  doc->exportControllerJobContainer()->setJobs(jobs, ECExportControllerMode::batch);
  std::vector<double> runs;
  for (int i = 0; i < 11; ++i) {
    QElapsedTimer t;
    t.start();
    QPointer<ExportSheet> sheet = new ExportSheet(doc, false, ECExportControllerMode::batch);
    sheet->openAsSheetModalForWindow(&window);
    PaintWatch watch;
    sheet->sheet()->installEventFilter(&watch);
    const bool painted = waitFor([&] { return watch.painted; }, 5000);
    const double ms = t.nsecsElapsed() / 1e6;
    if (sheet && sheet->sheet()) sheet->sheet()->removeEventFilter(&watch);
    // The preview's render, started on opening, is not part of the figure; let it end before closing.
    if (sheet) {
      ExportSheetPreviewView* preview = sheet->previewView();
      waitFor([&] { return !preview->currentTypeView() || preview->currentTypeView()->hasContent(); }, 10000);
    }
    closeSheet(sheet);
    if (!painted) return -1;
    if (i > 0) runs.push_back(ms);
  }
  return median(runs);
}

double previewRefresh(QWidget& window) {
  const ECRef<ECDocument> doc = Bench::document(QSizeF(1000, 1000), 100);
  QPointer<ExportSheet> sheet = new ExportSheet(doc, false, ECExportControllerMode::png);
  sheet->openAsSheetModalForWindow(&window);
  ExportSheetPreviewView* preview = sheet->previewView();
  if (!waitFor([&] { return preview->currentTypeView() && preview->currentTypeView()->hasContent(); })) return -1;
  auto* scaling = sheet->jobConfigurationView()->findChild<ExportSheetJobConfigurationViewScalingView*>();
  ExportSheetPreviewViewBaseTypeView* view = preview->currentTypeView();
  if (!scaling || !view) return -1;
  std::vector<double> runs;
  for (int i = 0; i < 12; ++i) {
    int updates = 0;
    PaintWatch watch;
    // Only a paint after the new picture has arrived counts.
    const QMetaObject::Connection c = QObject::connect(view, &ExportSheetPreviewViewBaseTypeView::previewDidUpdate, [&] {
      if (updates++ == 0) watch.painted = false;
    });
    view->installEventFilter(&watch);
    QElapsedTimer t;
    t.start();
    // As typed: the field's text, then its change notice.
    scaling->scaleTextField()->setText(i % 2 ? QStringLiteral("1") : QStringLiteral("1.1"));
    scaling->controlTextDidChange(scaling->scaleTextField());
    const bool painted = waitFor([&] { return updates > 0 && watch.painted; });
    const double ms = t.nsecsElapsed() / 1e6;
    view->removeEventFilter(&watch);
    QObject::disconnect(c);
    if (!painted) return -1;
    if (i > 0) runs.push_back(ms);
  }
  closeSheet(sheet);
  return median(runs);
}

struct SilentDelegate : MovieExporterDelegateProtocol {
  bool failed = false;
  void movieExporter(MovieExporter*, int, int, const std::optional<QString>&) override {}
  void movieExporter(MovieExporter*, const ECError&) override { failed = true; }
};

double gif60Frames(const QString& folder) {
  const ECRef<ECDocument> doc = Bench::document(QSizeF(500, 500), 20);
  std::vector<double> runs;
  for (int i = 0; i < 4; ++i) {
    auto exporter = std::make_shared<MovieExporter>(doc->objectsContainer());
    exporter->setMovieExporterWriter(std::make_shared<GIFMovieExporterWriter>());
    exporter->setStartTime(0);
    exporter->setEndTime(1.97);  // frames 0…59 at 30 per second
    exporter->setFramesPerSecond(30);
    // Nothing animates in a document yet: the hook moves one object so that every frame differs.
    exporter->setFramePreparation([](ECObjectsContainer& c, int index, double) {
      const ECRef<ECBaseObject> o = c.objects().first();
      QRectF f = o->frame();
      f.moveLeft(5 * index);
      o->setFrame(f);
    });
    SilentDelegate delegate;
    exporter->setDelegate(&delegate);
    const QString path = folder + QStringLiteral("/movie.gif");
    QElapsedTimer t;
    t.start();
    exporter->exportToPath(path);
    const double ms = t.nsecsElapsed() / 1e6;
    if (delegate.failed || QFileInfo(path).size() <= 0) return -1;
    if (i > 0) runs.push_back(ms);
  }
  return median(runs);
}
}  // namespace

int main(int argc, char** argv) {
  const Bench::PrivateSettings home;
  ECPreferenceController::userDefaults()->setBool(false, EmbloraCorePreference_AnimateGUI);
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1400, 900);
  window.show();
  QCoreApplication::processEvents();

  std::printf("export-sheet-open-ms: %.1f ms\n", sheetOpen(window));
  std::printf("export-preview-refresh-ms: %.1f ms\n", previewRefresh(window));
  std::printf("gif-60-frames-ms: %.1f ms\n", gif60Frames(home.path()));
  return 0;
}
