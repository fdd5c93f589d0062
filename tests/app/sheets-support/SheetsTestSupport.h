#pragma once
// A document window for the editing sheets' tests: a shown window with a canvas view on a document whose
// container has an undo manager that groups by event, as a real document's does.

#include "CanvasView.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "OVBaseSheet.h"
#include "WindowActivity.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace SheetsTest {

/// Lets the automatic undo groups close and deferred deletions run.
inline void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

/// A left-button mouse event as a user's hand makes it (moves carry the held button).
inline void sendMouse(QWidget* view, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
  QMouseEvent e(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(view, &e);
}
inline void press(QWidget* view, const QPointF& at) { sendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton); }
inline void drag(QWidget* view, const QPointF& at) { sendMouse(view, QEvent::MouseMove, at, Qt::LeftButton); }
inline void release(QWidget* view, const QPointF& at) { sendMouse(view, QEvent::MouseButtonRelease, at, Qt::NoButton); }

struct DocumentWindow {
  std::unique_ptr<QWidget> window;
  CanvasView* canvasView = nullptr;
  ECRef<ECDocument> document;
  ECUndoManager undo;

  explicit DocumentWindow(const QSize& size = QSize(900, 700)) {
    document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    document->objectsContainer()->setUndoManager(&undo);
    undo.setLevelsOfUndo(0);
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    canvasView = new CanvasView(window.get());
    layout->addWidget(canvasView);
    window->resize(size);
    WindowActivity::setRole(window.get(), WindowActivity::Role::Main);
    window->show();
    canvasView->setDocument(document);
    settle();
  }
  ~DocumentWindow() {
    for (QDialog* d : window->findChildren<QDialog*>()) d->hide();
    settle();
    if (canvasView) canvasView->teardown();
    window.reset();
    if (document && document->objectsContainer()) {
      document->objectsContainer()->setUndoManager(nullptr);
      document->objectsContainer()->teardown();
    }
  }
  ECObjectsContainer* container() const { return document->objectsContainer(); }
  ECRef<ECObjectsContainer> containerRef() const { return document->objectsContainerRef(); }
  /// Forgets the set-up's own undo steps.
  void forgetUndo() {
    settle();
    undo.removeAllActions();
  }
};

}  // namespace SheetsTest
