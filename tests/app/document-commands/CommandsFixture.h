#pragma once
// A document with its window and canvas for the add and import commands, with file panels and alerts
// answered by the test and the reveal notifications recorded.

#include "Alert.h"
#include "ECCanvasRootLayerProtocol.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "FilePanels.h"
#include "LayersContentView.h"
#include "MainWindow.h"
#include "MyDocument.h"
#include "MyDocumentController.h"
#include "TestTimers.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>

// A document whose canvas layer the test owns, with a delegate that shows only part of the canvas, so that
// "centred in the visible rectangle" differs from "centred on the canvas".
class CanvasTestDocument : public MyDocument, public ECCanvasRootLayerProtocol {
 public:
  ECRef<ECCanvasRootLayer> layer = std::make_shared<ECCanvasRootLayer>();
  QRectF visibleInView{200, 150, 500, 350};

  CanvasTestDocument() {
    layer->addDelegate(this);
    layer->setFrame(QRectF(0, 0, 1200, 900));
    layer->setDocument(document());
  }
  ~CanvasTestDocument() override {
    layer->removeDelegate(this);
    layer->teardown();
  }
  ECCanvasRootLayer* canvasRootLayer() const override { return layer.get(); }
  void selectedObjectsDidChange() override {}
  void canvasRootLayerMinimumSizeChanged() override {}
  void canvasRootLayerDidChangeZoomFactor(ECCanvasRootLayer*, double, double) override {}
  std::optional<QRectF> currentlyVisibleRectForCanvasRootLayer(ECCanvasRootLayer*) override { return visibleInView; }
};

struct CommandsFixture {
  CanvasTestDocument* doc = nullptr;
  QList<ECObjectRef> revealed;
  QStringList alertMessages;
  QList<QUrl> panelAnswer;      // what the next open panel answers (empty = cancelled)
  int alertAnswer = Alert::FirstButtonReturn;
  int panelsShown = 0;
  QObject context;

  explicit CommandsFixture(MyDocumentController* controller) {
    doc = new CanvasTestDocument();
    controller->addDocument(doc);
    doc->makeWindowControllers();
    ECNotificationCenter::defaultCenter()->addObserver(LayersContentViewRevealObjectNotificationName, nullptr, &context,
                                                       [this](const ECNotification& n) {
                                                         revealed << n.userInfo.value(LayersContentViewRevealObjectKey).value<ECObjectRef>();
                                                       });
    FilePanels::setTestResponder([this](const FilePanelRequest&) {
      ++panelsShown;
      return panelAnswer;
    });
    Alert::setTestResponder([this](const Alert& alert) -> std::optional<int> {
      alertMessages << alert.messageText();
      return alertAnswer;
    });
    settle();
    // Only part of the canvas is visible, and it is not the canvas's centre.
    const QRectF visible = layer()->currentlyVisibleRect();
    const QSizeF canvas = container()->size();
    QVERIFY(visible.isValid() && visible.center() != QPointF(canvas.width() / 2, canvas.height() / 2));
  }
  ~CommandsFixture() {
    FilePanels::setTestResponder({});
    Alert::setTestResponder({});
    doc->close();
    QCoreApplication::processEvents();
  }

  ECObjectsContainer* container() const { return doc->objectsContainer(); }
  ECCanvasRootLayer* layer() const { return doc->canvasRootLayer(); }
  ECUndoManager* undo() const { return doc->undoManager(); }
  /// Lets panels, alerts and the undo manager's event group finish.
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  /// Runs a real event loop through the timers due within ms and then to the end of an event cycle
  /// (validation, Touch Bar states), however late a busy machine runs them.
  static void spin(int ms) { QVERIFY(EmbloraTest::runTimersDueWithin(ms)); }
  /// Runs a command slot by name, then lets it finish.
  void run(const char* slot) {
    QVERIFY2(QMetaObject::invokeMethod(doc, slot, Q_ARG(QObject*, nullptr)), slot);
    settle();
  }
  /// The canvas state that a refused command must leave alone.
  QString snapshot() const {
    QStringList out;
    for (const auto& o : container()->allObjectsIncludingSubObjects()) {
      out << QStringLiteral("%1 %2").arg(o->className(), o->uniqueIdentifier());
    }
    return out.join(QLatin1Char('|')) + QStringLiteral(" undo %1").arg(undo()->undoCount());
  }
};
