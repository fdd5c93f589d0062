#pragma once
// A reference from a style (or any owner) to a document colour. Owners observe "color", which fires both
// when the handle is re-pointed and when the components of its colour change, whoever changed them.

#include "ECObject.h"

#include "ECUndoManager.h"

#include <QPointer>

class ECColor;
class ECColorHandle;
class ECColorsContainer;
class ECUndoManager;

/// Told on every change of the handle's colour (re-point or components, each drag step); main thread.
class ECColorHandleDelegate {
 public:
  virtual ~ECColorHandleDelegate() = default;
  virtual void colorInColorHandleDidChange(ECColorHandle* handle) = 0;
};

class ECColorHandle : public ECObject {
  EC_CLASS_INFO
 public:
  /// Container none: a free handle (no canvas swatches). The delegate is weak. Starts with opaque black.
  explicit ECColorHandle(ECColorsContainer* container = nullptr, ECColorHandleDelegate* delegate = nullptr);
  ~ECColorHandle() override;

  /// Never null.
  ECRef<ECColor> color() const { return m_color; }
  /// Re-points the handle; undoable through the owner's container. A colour outside the handle's colours
  /// container is added to it. Null is ignored.
  void setColor(const ECRef<ECColor>& color);

  ECColorsContainer* colorsContainer() const;
  /// Re-homes the handle: its colour joins the container, merged with an equal colour already there.
  /// Ignored for a handle that stays free.
  void setColorsContainer(ECColorsContainer* container);
  /// A free handle that adoption leaves free (a colour with an undo manager of its own, such as a shaded
  /// material's background).
  bool staysFree() const { return m_staysFree; }
  void setStaysFree(bool on) { m_staysFree = on; }
  /// The container's manager; for a free handle the one last given with setLatestUndoManager (may be none).
  ECUndoManager* undoManager() const;
  void setLatestUndoManager(ECUndoManager* manager) { m_latestUndoManager = manager; }

  ECColorHandleDelegate* delegate() const { return m_delegate; }
  void setDelegate(ECColorHandleDelegate* delegate) { m_delegate = delegate; }

  /// Forwarded from the colour (key "userColorDescription").
  QString userColorDescription() const;

  /// Called by the colour after its components or description changed.
  void colorDidChangeInPlace(const QString& key);

  void teardown() override;

 protected:
  ECUndoManager* undoManagerForRegistration() const override { return undoManager(); }
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;

 private:
  friend class ECColorsContainer;  // its merge re-points many handles at once
  void storeColor(const ECRef<ECColor>& color);
  void tellDelegate();

  ECRef<ECColor> m_color;
  ECWeak<ECObject> m_container;
  QPointer<ECUndoManager> m_latestUndoManager;
  ECColorHandleDelegate* m_delegate = nullptr;
  bool m_staysFree = false;
};

using ECColorHandleRef = ECRef<ECColorHandle>;
