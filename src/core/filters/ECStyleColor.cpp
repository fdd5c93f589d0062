/*
 * Ties one colour handle to its owner in both directions. Writes go to the handle's current
 * colour, and the handle's delegate call comes back as the owner's announcement. That call passes
 * only while no quiet write is running and when it names the handle held now. Swapping the handle
 * unhooks the old one before hooking the new.
 */
#include "ECStyleColor.h"

#include "ECColor.h"
#include "ECUndoManager.h"

ECStyleColor::ECStyleColor(const QColor& initial, std::function<void()> didChange)
    : m_handle(std::make_shared<ECColorHandle>(nullptr, this)), m_didChange(std::move(didChange)) {
  if (initial.isValid()) {
    float r, g, b, a;
    initial.toRgb().getRgbF(&r, &g, &b, &a);
    // The handle's colour was made just now, free and unobserved: a plain store, no undo, nobody to tell.
    m_handle->color()->setInitialComponents(r, g, b, a);
  }
}

ECStyleColor::~ECStyleColor() {
  // The handle may outlive its owner (an editor holds it): it must not call back into a dead owner.
  if (m_handle && m_handle->delegate() == this) m_handle->setDelegate(nullptr);
}

ECColorHandleRef ECStyleColor::handle() const { return m_handle; }

QColor ECStyleColor::color() const {
  const auto handle = m_handle;
  const auto color = handle ? handle->color() : nullptr;
  return color ? color->platformColor() : QColor(Qt::black);
}

void ECStyleColor::write(const QColor& color) {
  if (!color.isValid() || !m_handle) return;
  float r, g, b, a;
  color.toRgb().getRgbF(&r, &g, &b, &a);
  // Asked again at each write and set before the components change, so the manager in use now is
  // in place when the colour registers undo.
  if (m_freeUndoManager) m_handle->setLatestUndoManager(m_freeUndoManager());
  const auto current = m_handle->color();
  current->setRGBA(r, g, b, a, m_handle.get());
}

void ECStyleColor::setColor(const QColor& color) { write(color); }

void ECStyleColor::setColorQuietly(const QColor& color) {
  // A count, not a flag, so the end of a nested quiet write leaves the outer one still quiet.
  ++m_quiet;
  write(color);
  --m_quiet;
}

void ECStyleColor::adoptHandle(const ECColorHandleRef& handle) {
  if (!handle || handle == m_handle) return;
  if (m_handle && m_handle->delegate() == this) m_handle->setDelegate(nullptr);
  m_handle = handle;
  m_handle->setDelegate(this);
  // keepFree marked only the handle held at that time, so one adopted later has to be marked here.
  if (m_freeUndoManager) m_handle->setStaysFree(true);
}

void ECStyleColor::keepFree(std::function<ECUndoManager*()> provider) {
  m_freeUndoManager = std::move(provider);
  if (m_handle) m_handle->setStaysFree(true);
}

void ECStyleColor::setUndoManagerOfFreeHandle(ECUndoManager* manager) {
  if (m_handle) m_handle->setLatestUndoManager(manager);
}

void ECStyleColor::colorInColorHandleDidChange(ECColorHandle* handle) {
  if (m_quiet > 0 || handle != m_handle.get() || !m_didChange) return;
  m_didChange();
}
