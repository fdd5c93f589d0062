#pragma once
// A document with its real window, for the toolbar, the canvas controls and the Touch Bar.

#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "MainWindow.h"
#include "MyDocument.h"
#include "MyDocumentController.h"
#include "TestTimers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtTest>

struct WindowFixture {
  MyDocument* doc = nullptr;

  explicit WindowFixture(MyDocumentController* controller) {
    doc = new MyDocument();
    controller->addDocument(doc);
    doc->makeWindowControllers();
    spin(20);
  }
  ~WindowFixture() {
    doc->close();
    QCoreApplication::processEvents();
  }
  MainWindow* window() const { return doc->mainWindow(); }
  ECObjectsContainer* container() const { return doc->objectsContainer(); }
  ECCanvasRootLayer* layer() const { return window()->canvasRootLayer(); }
  ECBaseObjectRef addRect(const QRectF& frame = QRectF(20, 20, 60, 40)) const {
    auto r = std::make_shared<ECRectObject>(container());
    r->setFrame(frame);
    container()->addNewlyCreatedObject(r);
    return r;
  }
  /// Runs a real event loop through the timers due within ms and then to the end of an event cycle
  /// (validation, Touch Bar states), however late a busy machine runs them.
  static void spin(int ms) { QVERIFY(EmbloraTest::runTimersDueWithin(ms)); }
  /// Spins real event loops until `done` holds (or five seconds pass), so a loaded machine waits longer
  /// instead of failing; answers `done`'s last value.
  template <typename Done>
  static bool spinUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) spin(10);
    return done();
  }
};
