/*
 * Guards the text and data fields of browser items, so a worker can read one while the main thread
 * replaces it. Each getter here copies its field out under the item's own mutex. Two getters
 * called in a row lock separately, so a change can fall between them.
 */
#include "ImageBrowserItem.h"

#include <QCoreApplication>
#include <QThread>

QString ImageBrowserBaseItem::identifier() const {
  std::lock_guard guard(m_lock);
  return m_identifier;
}

void ImageBrowserBaseItem::setIdentifier(const QString& identifier) {
  std::lock_guard guard(m_lock);
  m_identifier = identifier;
}

QVariant ImageBrowserBaseItem::representedObject() const {
  std::lock_guard guard(m_lock);
  return m_representedObject;
}

void ImageBrowserBaseItem::setRepresentedObject(const QVariant& object) {
  std::lock_guard guard(m_lock);
  m_representedObject = object;
}

QVariant ImageBrowserBaseItem::userInfo() const {
  std::lock_guard guard(m_lock);
  return m_userInfo;
}

void ImageBrowserBaseItem::setUserInfo(const QVariant& info) {
  std::lock_guard guard(m_lock);
  m_userInfo = info;
}

void ImageBrowserItem::setImageRef(const QImage& image) {
  // The image is not covered by m_lock, so it must stay on one thread. The check passes when no
  // application object exists, and builds without assertions skip it.
  Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
  m_image = image;
}

QString ImageBrowserItem::displayName() const {
  std::lock_guard guard(m_lock);
  return m_displayName;
}

void ImageBrowserItem::setDisplayName(const QString& name) {
  std::lock_guard guard(m_lock);
  m_displayName = name;
}

QString ImageBrowserGroupItem::groupTitle() const {
  std::lock_guard guard(m_lock);
  return m_groupTitle;
}

void ImageBrowserGroupItem::setGroupTitle(const QString& title) {
  std::lock_guard guard(m_lock);
  m_groupTitle = title;
}
