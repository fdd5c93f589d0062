// Memory of opening a large drawing: a generated SVG of 32,000 filled paths of 40 corners (about 20 MB) opened
// as a document in its window, the canvas drawn and every preview the layers panel makes done. Prints
//   svg-open-32000-paths-objects-mb      what the imported objects take alone (imported into a bare container)
//   svg-open-32000-paths-peak-mb         the growth of the process's peak while the document opens (goal ≤ 3 × objects)
//   svg-open-32000-paths-after-close-mb  resident memory once the document is closed (goal ≤ 1.1 × the empty application)
//   svg-open-empty-app-mb                resident memory of the application before it
#include "../support/BenchSettings.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECSVGImporter.h"
#include "ECUserDefaults.h"
#include "LayersContentView.h"
#include "MainWindow.h"
#include "MyDocument.h"
#include "MyDocumentController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <malloc.h>

namespace {
double statusMB(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return -1;
}
double residentMB() { return statusMB("VmRSS:"); }
double peakMB() { return statusMB("VmHWM:"); }
void resetPeak() {
  // Writing 5 resets the peak to the current resident size (Linux 4.0 and later).
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}
// Resident memory once freed blocks went back to the system.
double settledMB() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  malloc_trim(0);
  return residentMB();
}

void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// With EMBLORA_BENCH_LARGE=1, a generated SVG of 230,000 stroked circles (about 22 MB) is opened the same way:
// svg-open-230000-circles-ms is the time from asking to open it to the document in its window, drawn, and
// svg-open-230000-circles-peak-mb the growth of the process's peak until then.
QByteArray circles(int count) {
  QRandomGenerator random(7);
  QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4000\" height=\"4000\">\n";
  for (int i = 0; i < count; ++i) {
    svg += "<circle cx=\"" + QByteArray::number(random.bounded(4000.0), 'f', 2) + "\" cy=\"" +
           QByteArray::number(random.bounded(4000.0), 'f', 2) + "\" r=\"" +
           QByteArray::number(2 + random.bounded(28.0), 'f', 2) + "\" fill=\"#" +
           QByteArray::number(random.bounded(0xffffff) | 0x101010, 16) + "\" stroke=\"#" +
           QByteArray::number(random.bounded(0xffffff) | 0x101010, 16) + "\"/>\n";
  }
  return svg + "</svg>\n";
}

// Opens the file as a user does and waits for its window; null when it did not open within a minute.
MyDocument* openInWindow(MyDocumentController* controller, const QString& path) {
  MyDocument* doc = nullptr;
  controller->openDocumentWithContentsOfURL(
      QUrl::fromLocalFile(path), true,
      [&](Document* d, bool, const ECOptionalError&) { doc = qobject_cast<MyDocument*>(d); });
  QElapsedTimer waited;
  waited.start();
  while (!doc && waited.elapsed() < 60000) spin(20);
  return doc;
}

QByteArray drawing(int paths) {
  QRandomGenerator random(11);
  QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"2000\">\n";
  for (int i = 0; i < paths; ++i) {
    const double x = random.bounded(1900.0), y = random.bounded(1900.0);
    QByteArray d = "M" + QByteArray::number(x, 'f', 2) + ' ' + QByteArray::number(y, 'f', 2);
    for (int k = 0; k < 40; ++k)
      d += " L" + QByteArray::number(x + random.bounded(100.0), 'f', 2) + ' ' + QByteArray::number(y + random.bounded(100.0), 'f', 2);
    svg += "<path d=\"" + d + " Z\" fill=\"#" + QByteArray::number(random.bounded(0xffffff) | 0x101010, 16) + "\"/>\n";
  }
  return svg + "</svg>\n";
}
}  // namespace

int main(int argc, char** argv) {
  const Bench::PrivateSettings settings;
  ECPreferenceController::userDefaults()->setBool(false, EmbloraCorePreference_AnimateGUI);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto* controller = new MyDocumentController();
  ECDocument::initTempPath();
  QTemporaryDir folder;
  const QString path = folder.path() + QStringLiteral("/paths.svg");
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(drawing(32000)) < 0) return 1;
  }
  // The application with a window once opened and closed: what it keeps whatever the document.
  {
    auto* empty = new MyDocument();
    controller->addDocument(empty);
    empty->makeWindowControllers();
    spin(200);
    empty->close();
    spin(200);
  }
  const double emptyApp = settledMB();

  // The objects alone.
  double objects = 0;
  {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QByteArray data = file.readAll();
    const double before = settledMB();
    auto container = std::make_shared<ECObjectsContainer>();
    ECSVGImporter importer(data, container.get());
    if (importer.import()) return 1;
    importer.teardown();
    objects = settledMB() - before;
    container->teardown();
  }
  settledMB();

  // Opened in its window, as a user opens it.
  const double before = settledMB();
  resetPeak();
  MyDocument* doc = openInWindow(controller, path);
  if (!doc) return 1;
  QElapsedTimer waited;
  waited.start();
  // Until the layers panel has made every preview it makes.
  spin(500);
  auto* layers = doc->mainWindow() ? doc->mainWindow()->findChild<LayersContentView*>() : nullptr;
  while (layers && (layers->isCalculatingPreviews() || layers->queuedPreviewCount() > 0 || layers->isPreviewTimerPending()) &&
         waited.elapsed() < 600000)
    spin(50);
  spin(500);
  const double peak = peakMB() - before;
  // Freed memory goes back to the system only where no live block sits on its page: a few hundred small blocks
  // made while the document was open, scattered over a heap of hundreds of megabytes, would keep a page each.
  // The figure relies on the close of the last document giving back freed memory as it is freed (the canvas
  // keeps it for reuse while one is shown), dropping the style's cached pictures and ending the idle pool
  // threads the drawing started (their storage and the blocks each keeps for reuse).
  doc->close();
  spin(500);
  const double afterClose = settledMB();
  std::printf("svg-open-32000-paths-objects-mb: %.0f MB\n", objects);
  std::printf("svg-open-32000-paths-peak-mb: %.0f MB\n", peak);
  std::printf("svg-open-32000-paths-after-close-mb: %.0f MB\n", afterClose);
  std::printf("svg-open-empty-app-mb: %.0f MB\n", emptyApp);
  std::fflush(stdout);

  if (qEnvironmentVariable("EMBLORA_BENCH_LARGE") != QLatin1String("1")) return 0;
  const QString large = folder.path() + QStringLiteral("/circles.svg");
  {
    QFile file(large);
    if (!file.open(QIODevice::WriteOnly) || file.write(circles(230000)) < 0) return 1;
  }
  const double beforeLarge = settledMB();
  resetPeak();
  QElapsedTimer opening;
  opening.start();
  MyDocument* big = openInWindow(controller, large);
  if (!big || !big->mainWindow()) return 1;
  big->mainWindow()->repaint();
  const qint64 openMs = opening.elapsed();
  std::printf("svg-open-230000-circles-ms: %lld ms\n", openMs);
  std::printf("svg-open-230000-circles-peak-mb: %.0f MB\n", peakMB() - beforeLarge);
  big->close();
  return 0;
}
