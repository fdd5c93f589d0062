// Keys the document window handles itself when no view in it took them: Return leaves a single-object
// tool mode, Delete removes the selection, Escape cancels a running mouse action or leaves the tool mode.

#include "BaseFloatingWidget.h"
#include "ECCanvasRootLayer.h"
#include "MainWindow.h"
#include "MyDocument.h"

#include <QKeyEvent>

bool MainWindow::handleKeyPressForCanvas(int key) {
  ECCanvasRootLayer* layer = canvasRootLayer();
  if (!layer) return false;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!layer->isInSingleObjectToolMode()) return false;
      layer->exitSingleObjectToolMode();
      return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      // A floating widget edits what is selected: deleting under it would pull its object away.
      if (layer->userIsCurrentlyModifyingObjects() || BaseFloatingWidget::isAnyWidgetVisible()) return false;
      // The document's command warns when instances would lose their root object.
      if (MyDocument* doc = myDocument()) doc->performDelete(this);
      else layer->deleteSelection();
      return true;
    case Qt::Key_Escape:
      if (layer->cancelCurrentMouseAction()) return true;
      if (!layer->isInSingleObjectToolMode()) return false;
      layer->exitSingleObjectToolMode();
      return true;
    default:
      return false;
  }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (handleKeyPressForCanvas(event->key())) {
      event->accept();
      return;
    }
  }
  QMainWindow::keyPressEvent(event);
}
