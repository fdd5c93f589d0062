#pragma once
// A document with a canvas layer and one panel container, as the document window sets them up, with real
// engine objects; the undo manager groups by event like the document's.

#include "ContainerView.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECUndoManager.h"
#include "ECUserDefaults.h"

#include <QCoreApplication>
#include <QtTest>
#include <memory>

namespace PanelsTest {
inline void setAnimations(bool on) { ECPreferenceController::userDefaults()->setBool(on, EmbloraCorePreference_AnimateGUI); }

// Lets the container's once-per-turn change report, queued completions and deferred deletions run.
inline void settle(int turns = 4) {
  for (int i = 0; i < turns; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

struct Fixture {
  ECUndoManager undo;
  ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECRef<ECCanvasRootLayer> layer = std::make_shared<ECCanvasRootLayer>();
  std::unique_ptr<ContainerView> container;

  explicit Fixture(const QString& panelClass, QSize size = QSize(300, 600)) {
    objects()->setUndoManager(&undo);
    objects()->setSnappingEnabled(false);
    layer->setFrame(QRectF(0, 0, 800, 600));
    layer->setDocument(document);
    container = std::make_unique<ContainerView>(QRect(QPoint(0, 0), size));
    container->setCanvasRootLayer(layer.get());
    container->setDocument(document);
    container->setContentViewClassNames({panelClass});
    container->show();
    settle();
  }
  ~Fixture() {
    container.reset();
    settle();
    layer->teardown();
    document->teardown();
  }
  ECObjectsContainer* objects() const { return document->objectsContainer(); }
  template <typename T> T* panel() const { return qobject_cast<T*>(container->allContentViews().value(0)); }

  ECRef<ECRectObject> rect(const QString& name, ECGroupObject* into = nullptr) {
    auto r = std::make_shared<ECRectObject>(objects());
    {
      ECUndoRegistrationDisabler off(&undo);
      r->setFrame(QRectF(10, 10, 40, 40));
      r->setUserName(name);
    }
    if (into) into->addSubObject(r);
    else objects()->addObject(r);
    return r;
  }
  ECRef<ECGroupObject> group(const QString& name, ECGroupObject* into = nullptr) {
    auto g = std::make_shared<ECGroupObject>(objects());
    {
      ECUndoRegistrationDisabler off(&undo);
      g->setUserName(name);
    }
    if (into) into->addSubObject(g);
    else objects()->addObject(g);
    return g;
  }
  /// The user names of a list, back to front.
  static QStringList names(const ECBaseObjectList& list) {
    QStringList out;
    for (const auto& o : list) out << o->userName();
    return out;
  }
};
}  // namespace PanelsTest
