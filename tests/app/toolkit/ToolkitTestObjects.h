#pragma once
// Small model objects that property editors edit in the toolkit's tests.

#include "ECObject.h"
#include "ECUndoManager.h"
#include "OVValues.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace ToolkitTest {
/// The undo manager every TestShape registers with (none: writes only store).
inline ECUndoManager* g_undoManager = nullptr;

/// A sub-object (a style of a shape): edited through "ValueTarget" or a key path.
class TestStyle : public ECObject {
  EC_CLASS_INFO
 public:
  double opacity = 1.0;

 protected:
  ECUndoManager* undoManagerForRegistration() const override { return g_undoManager; }
};

class TestShape : public ECObject {
  EC_CLASS_INFO
 public:
  TestShape();
  double opacity = 1.0;
  double rotation = 0;
  double duration = 0;
  int mode = 0;
  bool locked = false;
  bool editable = true;
  QString userName;
  QString displayName = QStringLiteral("Star");
  QString text;
  QPointF position;
  QSizeF size;
  QRectF frame;
  OVVectorValue vector;
  OVNormalValue normal;
  QColor color;
  ECObjectRef style;
  ECObjectRef related;
  ECObjectRef assignedLabel;
  ECObjectRef colorHandle;
  ECRef<TestStyle> styleObject() const { return std::dynamic_pointer_cast<TestStyle>(style); }

 protected:
  ECUndoManager* undoManagerForRegistration() const override { return g_undoManager; }
};

inline ECRef<TestShape> makeShape() { return std::make_shared<TestShape>(); }
}  // namespace ToolkitTest
