// The document window: opening one with all four panels placed, up to its first painted frame, and a
// placement change that rebuilds every open window. Prints "name: value unit" lines (medians).
#include "ECDocument.h"
#include "../support/BenchTiming.h"
#include "../support/BenchSettings.h"
#include "ECUserDefaults.h"
#include "MainWindow.h"
#include "MyDocument.h"
#include "MyDocumentController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
using Bench::median;

// Notes the first paint of any widget of one window.
class PaintWatch : public QObject {
 public:
  QWidget* window = nullptr;
  bool painted = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && window) {
      auto* w = qobject_cast<QWidget*>(watched);
      if (w && w->window() == window) painted = true;
    }
    return false;
  }
};

void place(const QList<int>& codes) {
  const QStringList panels = MainWindow::subViewPlacementPossibleClassNames();
  for (int i = 0; i < panels.size(); ++i)
    ECUserDefaults::standardUserDefaults()->setInteger(codes[i], MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(panels[i]));
}
}  // namespace

int main(int argc, char** argv) {
  const Bench::PrivateSettings settings;
  ECPreferenceController::userDefaults()->setBool(false, EmbloraCorePreference_AnimateGUI);
  QApplication app(argc, argv);
  auto* controller = new MyDocumentController();
  ECDocument::initTempPath();
  // Layers, inspector, styles and style presets each in a slot of their own.
  place({0, 2, 3, 1});

  PaintWatch watch;
  app.installEventFilter(&watch);
  std::vector<double> open;
  for (int run = 0; run < 15; ++run) {
    auto* doc = new MyDocument();
    QElapsedTimer timer;
    timer.start();
    QWidget* window = doc->makeWindow();
    watch.window = window;
    watch.painted = false;
    doc->windowDidLoad(window);
    while (!watch.painted && timer.elapsed() < 5000) app.processEvents(QEventLoop::AllEvents, 5);
    open.push_back(double(timer.nsecsElapsed()) / 1e6);
    watch.window = nullptr;
    doc->close();
    app.processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::printf("window-open-ms: %.1f ms\n", median(open));

  std::vector<MyDocument*> docs;
  for (int i = 0; i < 4; ++i) {
    auto* doc = new MyDocument();
    doc->windowDidLoad(doc->makeWindow());
    docs.push_back(doc);
  }
  app.processEvents();
  std::vector<double> change;
  for (int run = 0; run < 15; ++run) {
    QElapsedTimer timer;
    timer.start();
    // The styles panel moves between its own slot and a floating window: every window rebuilds.
    ECUserDefaults::standardUserDefaults()->setInteger(run % 2 == 0 ? 4 : 3,
                                                       MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName("StylesContentView"));
    app.processEvents();
    change.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("placement-change-ms: %.1f ms (4 windows)\n", median(change));
  for (MyDocument* d : docs) d->close();
  app.processEvents();
  delete controller;
  return 0;
}
