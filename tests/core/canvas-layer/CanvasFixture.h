/*
 * Builds a small document with a layer showing it, so tests can act in canvas coordinates while
 * the layer gets the view coordinates its mouse calls expect. Setup and added rectangles stay out
 * of the undo manager, so what a test finds there comes from its own actions.
 */
#pragma once
// A document with a few rectangles on a 500 × 400 canvas, shown by a root layer in an 800 × 600 view.

#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECUndoManager.h"

struct CanvasFixture {
  ECUndoManager undo;
  ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  // Read from document, so it must be declared after it: members are initialised in declaration
  // order.
  ECObjectsContainer* container = document->objectsContainer();
  ECCanvasRootLayer layer;

  CanvasFixture() {
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    {
      ECUndoRegistrationDisabler off(&undo);
      container->setSize(QSizeF(500, 400));
    }
    layer.setFrame(QRectF(0, 0, 800, 600));
    layer.setDocument(document);
  }

  ECRef<ECRectObject> addRect(const QRectF& frame) {
    auto r = std::make_shared<ECRectObject>(container);
    ECUndoRegistrationDisabler off(&undo);
    r->setFrame(frame);
    container->addNewlyCreatedObject(r);
    return r;
  }

  /// A canvas point in view coordinates.
  QPointF view(const QPointF& canvas) const { return layer.convertPointFromCanvasCoordinatesToRootLayer(canvas); }

  void drag(const QPointF& fromCanvas, const QPointF& toCanvas, ECModifierFlags flags = ECModifierNone, int steps = 4) {
    layer.mouseDownAtPoint(view(fromCanvas), flags, 1);
    // The last step lands exactly on toCanvas. From x 5 to 120 in 4 steps, the first move goes to
    // 33.75.
    for (int i = 1; i <= steps; ++i) layer.mouseDraggedToPoint(view(fromCanvas + (toCanvas - fromCanvas) * (double(i) / steps)), flags);
    layer.mouseUpAtPoint(view(toCanvas), flags);
  }

  void click(const QPointF& canvas, ECModifierFlags flags = ECModifierNone, int count = 1) {
    layer.mouseDownAtPoint(view(canvas), flags, count);
    layer.mouseUpAtPoint(view(canvas), flags);
  }
};
