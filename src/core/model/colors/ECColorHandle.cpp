/*
 * Points at one colour for an owner and passes that colour's changes on as its own. Re-pointing
 * runs from setColor through the keyed "color" property to storeColor, which swaps the reference
 * and moves the attachment from the old colour to the new. A change inside the colour arrives
 * through colorDidChangeInPlace instead. Both are announced under the same key, and
 * didChangeValueForKey then tells the delegate.
 */
#include "ECColorHandle.h"

#include "ECColor.h"
#include "ECColorsContainer.h"
#include "ECUndoManager.h"

const ECClassInfo& ECColorHandle::staticClassInfo() {
  using H = ECColorHandle;
  static const ECClassInfo* info =
      ECClassBuilder<H>("ECColorHandle", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<ECColorHandle>(); })
          .accessor<ECObjectRef>(
              "color", [](const H& h) { return std::static_pointer_cast<ECObject>(h.m_color); },
              [](H& h, const ECObjectRef& c) { h.storeColor(std::dynamic_pointer_cast<ECColor>(c)); },
              {.flags = ECPropertyStandard | ECPropertyOwned,
               .objectClass = &ECColor::staticClassInfo()})
          .computed<QString>("userColorDescription", [](const H& h) { return h.userColorDescription(); })
          .build();
  return *info;
}

ECColorHandle::ECColorHandle(ECColorsContainer* container, ECColorHandleDelegate* delegate)
    : m_color(std::make_shared<ECColor>()), m_delegate(delegate) {
  if (container) {
    // Set directly, not through setColorsContainer: no shared pointer owns the handle yet, and
    // nothing can be watching it.
    m_container = container->weak_from_this();
    if (const auto same = container->colorWithSameComponentsAs(*m_color)) m_color = same;
    else container->insertColorIfMissing(m_color);
  }
  // Attached only once m_color is final, so a default colour replaced by an equal one never has to
  // be detached.
  m_color->attachHandle(this);
}

ECColorHandle::~ECColorHandle() {
  if (m_color) m_color->detachHandle(this);
}

void ECColorHandle::teardown() {
  // Cleared before the base class tears down, so a late change notice cannot reach the delegate.
  m_delegate = nullptr;
  ECObject::teardown();
}

void ECColorHandle::storeColor(const ECRef<ECColor>& color) {
  if (!color) return;
  if (m_color == color) return;
  // The local reference keeps the old colour alive until detachHandle below, even if this handle
  // was its last owner.
  const auto old = m_color;
  {
    auto guard = lockState();
    m_color = color;
  }
  if (old) old->detachHandle(this);
  color->attachHandle(this);
  if (auto* container = colorsContainer()) {
    container->insertColorIfMissing(color);
    // The old colour may have lost its last handle. The purge is only requested here, so it runs
    // after the current work.
    container->setNeedsCleanUp();
  }
}

void ECColorHandle::setColor(const ECRef<ECColor>& color) {
  if (!color) return;
  setValueForKey(QStringLiteral("color"), ecVariantFromObject(color));
}

ECColorsContainer* ECColorHandle::colorsContainer() const {
  return static_cast<ECColorsContainer*>(m_container.lock().get());
}

void ECColorHandle::setColorsContainer(ECColorsContainer* container) {
  if (m_staysFree) return;
  if (!container) {
    m_container.reset();
    return;
  }
  m_container = container->weak_from_this();
  // The colour is already listed there, so neither a merge nor an insertion is needed.
  if (m_color->colorsContainer() == container) return;
  if (const auto same = container->colorWithSameComponentsAs(*m_color)) {
    // Merged silently: re-homing is part of the add that the container registers. The components are the
    // same, so nothing drawn changes: unwatched, the handle only re-points (adding thousands of styles would
    // otherwise run each style's whole change chain for nothing).
    if (!hasObservers()) storeColor(same);
    else setValueForKeyWithoutUndo(QStringLiteral("color"), ecVariantFromObject(same));
  } else {
    container->insertColorIfMissing(m_color);
  }
}

ECUndoManager* ECColorHandle::undoManager() const {
  if (auto* c = colorsContainer()) {
    if (auto* m = c->undoManager()) return m;
  }
  return m_latestUndoManager.data();
}

QString ECColorHandle::userColorDescription() const { return m_color ? m_color->userColorDescription() : QString(); }

void ECColorHandle::colorDidChangeInPlace(const QString& key) {
  if (key == QLatin1String("color")) {
    // The colour is also passed as the old value: didChangeValueForKey then finds the same object
    // on both sides and skips its check for a re-pointed handle.
    announceChange(QStringLiteral("color"), ecVariantFromObject(m_color));
  } else {
    announceChange(key, QVariant());
  }
}

void ECColorHandle::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  ECObject::didChangeValueForKey(key, oldValue, newValue);
  if (key != QLatin1String("color")) return;
  tellDelegate();
  // Re-pointed (not a change in place): the forwarded description may differ.
  const auto oldColor = ecObjectFromVariant<ECColor>(oldValue);
  const auto newColor = ecObjectFromVariant<ECColor>(newValue);
  if (oldColor != newColor) {
    const QString before = oldColor ? oldColor->userColorDescription() : QString();
    // Announced only when the text differs, so re-pointing between two colours with the same
    // description stays quiet for this key.
    if (before != userColorDescription()) announceChange(QStringLiteral("userColorDescription"), before);
  }
}

void ECColorHandle::tellDelegate() {
  if (m_delegate) m_delegate->colorInColorHandleDidChange(this);
}
