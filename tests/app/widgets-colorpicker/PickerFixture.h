#pragma once
// A document's colours for the colour picker's tests: an objects container with an undo manager, colours
// kept in use by handles, and a delegate that records what the picker tells it.

#include "ColorPickerColorChooserColorSliderView.h"
#include "ColorPickerColorChooserColorWheelView.h"
#include "ColorPickerColorChooserView.h"
#include "ColorPickerDelegate.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <memory>

struct PickerDocument {
  std::unique_ptr<ECUndoManager> undo = std::make_unique<ECUndoManager>();
  ECRef<ECObjectsContainer> container = std::make_shared<ECObjectsContainer>();
  ECColorsContainer* colors = nullptr;
  QList<ECRef<ECColorHandle>> users;  // keep the canvas colours in use

  PickerDocument() {
    container->setUndoManager(undo.get());
    colors = container->colorsContainer();
  }
  ~PickerDocument() {
    users.clear();
    container->teardown();
  }
  /// A new handle of the document showing color (or black).
  ECRef<ECColorHandle> handle(const ECRef<ECColor>& color = nullptr) {
    auto h = std::make_shared<ECColorHandle>(colors);
    if (color) h->setColor(color);
    return h;
  }
  /// A colour of the document: user-created ones are named swatches, others are kept in use by a handle.
  ECRef<ECColor> color(float r, float g, float b, bool userCreated = false, const QString& name = QString()) {
    ECRef<ECColor> c = colors->newColor();
    c->setRGBA(r, g, b, 1);
    c->setIsUserCreated(userCreated);
    if (!name.isEmpty()) c->setUserColorDescription(name);
    if (!userCreated) users << handle(c);
    return c;
  }
  /// Forgets the set-up's own undo steps and lets the automatic groups close.
  void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    undo->removeAllActions();
  }
};

class RecordingPickerDelegate : public QObject, public ColorPickerDelegate {
 public:
  QStringList events;
  std::optional<bool> answer;
  void colorPickerWillBeginChangingColorHandle(ColorPickerView*) override { events << "will"; }
  void colorPickerDidChangeColorHandle(ColorPickerView*) override { events << "did"; }
  void colorPickerDidEndChangingColorHandle(ColorPickerView*) override { events << "end"; }
  std::optional<bool> colorPickerShowColorsFromCanvasIfPossible(ColorPickerView*) override { return answer; }
};

/// A press, a few movements and a release on a view, as a user's drag.
inline void drag(QWidget* view, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
  QTest::mousePress(view, Qt::LeftButton, modifiers, from);
  // QTest's moves carry no button: real drag movements are sent instead.
  for (int i = 1; i <= 4; ++i) {
    QMouseEvent move(QEvent::MouseMove, QPointF(from + (to - from) * i / 4), view->mapToGlobal(QPointF(from + (to - from) * i / 4)),
                     Qt::NoButton, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(view, &move);
  }
  QTest::mouseRelease(view, Qt::LeftButton, modifiers, to);
}
