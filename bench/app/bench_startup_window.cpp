// The start-up window's figures, medians of several runs:
//   startup-thumbnails-ms  the 12 Showcase samples' thumbnails at scale 2, from startQueryingImages to the
//                          last "thumbnail" notice (goal < 100)
//   preset-window-open-ms  from a preset tile's opening to the preset window's first painted frame (goal < 50)
#include "ConfigurableObjectsContainerPresetWindowController.h"
#include "ECBaseConfigurableObjectsContainerPreset.h"
#include "MyDocumentController.h"
#include "StartupWindowControllerSectionDocuments.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Stops loop at the first paint of a widget in the preset window.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QEventLoop* loop) : m_loop(loop) {}
  // Installed on the whole application, so it sees the events of every object and narrows them by
  // type and by the name of the top-level window. It runs before the widget handles the paint;
  // returning false lets that paint go ahead.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Paint && widget &&
        widget->window()->objectName() == QLatin1String("ConfigurableObjectsContainerPresetWindow"))
      m_loop->quit();
    return false;
  }

 private:
  QEventLoop* m_loop;
};

// Takes a copy, so the caller's order survives the sort. An even count gives the upper of the two
// middle values: six samples yield v[3], the fourth smallest. The vector must not be empty.
qint64 median(std::vector<qint64> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  // Has to come before the QApplication is constructed, which is when Qt reads the variable.
  qputenv("QT_SCALE_FACTOR", "2");  // thumbnails at scale 2, as on a 2x screen
  QApplication app(argc, argv);
  ECRegisterCoreClasses();
  MyDocumentController controller;
  const QStringList samples = startupSamplePaths({QStringLiteral(EMBLORA_BINARY_DIR "/share/emblora")});
  if (samples.size() != 12) {
    std::fprintf(stderr, "expected the 12 built samples, found %d\n", int(samples.size()));
    return 1;
  }

  std::vector<qint64> thumbnails;
  for (int run = 0; run < 6; ++run) {
    StartupWindowControllerSection section(QStringLiteral("Showcase"));
    // Section and documents are new in each run, so no run finds thumbnails already held by the
    // objects of the one before.
    auto sub = std::make_shared<StartupWindowControllerSubSection>();
    for (const QString& path : samples)
      sub->addDocument(std::make_shared<StartupWindowControllerSectionSampleDocument>(path));
    section.addSubSection(sub);
    QEventLoop loop;
    int notices = 0;
    // Connected before the query starts, so no notice is missed. With loop as the context, the
    // connections end with it and cannot reach the counter of a finished run.
    for (const auto& document : sub->documents())
      QObject::connect(document.get(), &StartupWindowControllerSectionBaseDocument::thumbnailChanged, &loop, [&] {
        if (++notices == int(samples.size())) loop.quit();
      });
    QElapsedTimer timer;
    timer.start();
    section.startQueryingImages();
    loop.exec();
    if (run > 0) thumbnails.push_back(timer.elapsed());  // the first run warms the caches
    QEventLoop settle;
    QObject::connect(&section, &StartupWindowControllerSection::thumbnailsRendered, &settle, &QEventLoop::quit);
    // Waits only while rendering is still going on, so the section is not destroyed in the middle
    // of it. The sample is already taken, so this wait is not in the figure.
    if (section.isQueryingThumbnails()) settle.exec();
  }
  std::printf("startup-thumbnails-ms: %lld ms\n", static_cast<long long>(median(thumbnails)));

  std::vector<qint64> opens;
  const auto presets = ECBaseConfigurableObjectsContainerPreset::allAvailablePresetClasses();
  for (int run = 0; run < 7; ++run) {
    // The presets are taken in turn: with three of them, runs 0 to 6 open 0, 1, 2, 0, 1, 2, 0.
    StartupWindowControllerSectionPresetDocument tile(
        ECBaseConfigurableObjectsContainerPreset::createPreset(*presets[run % presets.size()]));
    QEventLoop loop;
    FirstPaint watcher(&loop);
    app.installEventFilter(&watcher);
    QElapsedTimer timer;
    timer.start();
    tile.openWithCompletionHandler({});
    // Bounds the wait: without a paint the loop ends after ten seconds, and the sample is then
    // about 10,000 ms.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    if (run > 0) opens.push_back(timer.elapsed());
    app.removeEventFilter(&watcher);
    for (auto* window : ConfigurableObjectsContainerPresetWindowController::openControllers()) window->discard();
    // Carries out pending deleteLater calls now, so they do not fall into the next run's timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::printf("preset-window-open-ms: %lld ms\n", static_cast<long long>(median(opens)));
  return 0;
}
