#pragma once
// A shown, active window holding one canvas view on a document with a few rectangles at known frames.

#include "CanvasView.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECUndoManager.h"
#include "WindowActivity.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

struct CanvasTestFixture {
  std::unique_ptr<QWidget> window;
  CanvasView* view = nullptr;
  ECRef<ECDocument> document;
  ECUndoManager undo;
  ECBaseObjectList objects;

  /// rects: frames in canvas points, back to front.
  explicit CanvasTestFixture(const QSize& viewSize = QSize(600, 500), const QSizeF& canvas = QSizeF(500, 500),
                             const QList<QRectF>& rects = {QRectF(20, 20, 60, 60), QRectF(200, 200, 80, 80), QRectF(380, 380, 50, 50)}) {
    undo.setGroupsByEvent(false);
    document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECObjectsContainer* c = document->objectsContainer();
    c->setUndoManager(&undo);
    c->setSize(canvas);
    for (const QRectF& r : rects) {
      auto rect = std::make_shared<ECRectObject>(c);
      rect->setFrame(r);
      c->addObject(rect);
      objects.append(rect);
    }
    undo.removeAllActions();
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view = new CanvasView(window.get());
    layout->addWidget(view);
    window->resize(viewSize);
    WindowActivity::setRole(window.get(), WindowActivity::Role::Main);
    window->show();
    window->activateWindow();
    view->setDocument(document);
    view->setFocus();
    QApplication::processEvents();
    // The offscreen platform answers the modifiers of the last synthetic key event as held: start clear.
    view->interpretNewFlagsForXray(ECModifierNone);
  }
  ~CanvasTestFixture() {
    if (view) view->teardown();
    window.reset();
    if (document && document->objectsContainer()) document->objectsContainer()->setUndoManager(nullptr);
  }
  ECCanvasRootLayer* layer() const { return view->canvasRootLayer(); }
  ECObjectsContainer* container() const { return document->objectsContainer(); }
  /// The viewport point showing a canvas point.
  QPoint viewportPointOfCanvasPoint(const QPointF& canvasPoint) const {
    const QPointF viewPoint = layer()->convertPointFromCanvasCoordinatesToRootLayer(canvasPoint);
    return (viewPoint - view->visibleRect().topLeft()).toPoint();
  }
  /// The canvas point in the middle of the visible area.
  QPointF visibleCentreInCanvas() const {
    const QRectF v = view->visibleRect();
    return layer()->convertPointFromRootLayerToCanvasCoordinates(v.center());
  }
};
