/*
 * Delivers named notifications to registered callbacks, matching on name and on the sender's
 * address. Registrations are shared entries in one list, and post walks a copy of it on the
 * center's thread; a post from elsewhere is queued there first. Removal both flags an entry and
 * erases it, so a delivery already under way sees it too. The observation class wraps one token of
 * the default center and gives it up on reset.
 */
#include "ECNotificationCenter.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

ECNotificationCenter::ECNotificationCenter(QObject* parent) : QObject(parent) {}

ECNotificationCenter* ECNotificationCenter::defaultCenter() {
  static ECNotificationCenter* center = [] {
    auto* c = new ECNotificationCenter();
    // The center's thread is where queued posts run, so it is tied to the application's thread
    // even when a worker asks first. With no application yet, it stays with the thread that made
    // it.
    if (QCoreApplication::instance()) c->moveToThread(QCoreApplication::instance()->thread());
    return c;
  }();
  return center;
}

ECNotificationToken ECNotificationCenter::addObserver(const QString& name, const void* sender, QObject* context,
                                                      ECNotificationCallback callback) {
  auto e = std::make_shared<Entry>();
  e->token = m_nextToken++;
  e->name = name;
  e->sender = sender;
  e->context = context;
  e->hasContext = context != nullptr;
  e->callback = std::move(callback);
  m_entries.push_back(e);
  if (context) {
    const ECNotificationToken token = e->token;
    // Removal goes by token because Qt clears QPointers before it emits destroyed, so the entry's
    // context would no longer compare equal. If the token was removed earlier, this finds nothing.
    connect(context, &QObject::destroyed, this, [this, token] { removeObserver(token); });
  }
  return e->token;
}

void ECNotificationCenter::removeObserver(ECNotificationToken token) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if ((*it)->token == token) {
      (*it)->removed = true;
      m_entries.erase(it);
      return;
    }
  }
}

void ECNotificationCenter::removeObserver(QObject* context) {
  removeObserver(context, QString(), nullptr);
}

void ECNotificationCenter::removeObserver(QObject* context, const QString& name, const void* sender) {
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    Entry& e = **it;
    // hasContext keeps a null argument from matching entries registered without a context.
    const bool match = e.hasContext && e.context == context && (name.isEmpty() || e.name == name) && (!sender || e.sender == sender);
    if (match) {
      e.removed = true;
      it = m_entries.erase(it);
    } else {
      ++it;
    }
  }
}

void ECNotificationCenter::post(const QString& name, const void* sender, const QVariantMap& userInfo) {
  if (QCoreApplication::instance() && QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, [this, name, sender, userInfo] { post(name, sender, userInfo); }, Qt::QueuedConnection);
    return;
  }
  const ECNotification n{name, sender, userInfo};
  // Callbacks may add or remove observers while this runs. If the first removes the second, the
  // second is skipped through its flag; one added now waits for the next post.
  const auto snapshot = m_entries;
  for (const auto& e : snapshot) {
    if (e->removed) continue;
    if (e->hasContext && !e->context) continue;
    if (!e->name.isEmpty() && e->name != name) continue;
    if (e->sender && e->sender != sender) continue;
    e->callback(n);
  }
}

void ECNotificationCenter::postOnMainThread(const QString& name, QObject* sender, const QVariantMap& userInfo) {
  QPointer<QObject> guard(sender);
  const bool hadSender = sender != nullptr;
  QMetaObject::invokeMethod(
      this,
      [this, name, guard, hadSender, userInfo] {
        // hadSender tells a sender that has died, which drops the post, from a null one given on
        // purpose, which still goes out.
        if (hadSender && !guard) return;
        post(name, guard.data(), userInfo);
      },
      Qt::QueuedConnection);
}

int ECNotificationCenter::observerCount() const { return int(m_entries.size()); }

bool ECNotificationCenter::isObserving(ECNotificationToken token) const {
  for (const auto& e : m_entries) {
    if (e->token == token) return true;
  }
  return false;
}

ECNotificationObservation::ECNotificationObservation(const QString& name, const void* sender, QObject* context,
                                                     ECNotificationCallback callback)
    : m_center(ECNotificationCenter::defaultCenter()) {
  m_token = m_center->addObserver(name, sender, context, std::move(callback));
}

ECNotificationObservation::ECNotificationObservation(ECNotificationObservation&& other) noexcept
    : m_center(std::move(other.m_center)), m_token(std::exchange(other.m_token, 0)) {
  other.m_center = nullptr;
}

ECNotificationObservation& ECNotificationObservation::operator=(ECNotificationObservation&& other) noexcept {
  if (this != &other) {
    reset();
    m_center = std::exchange(other.m_center, nullptr);
    m_token = std::exchange(other.m_token, 0);
  }
  return *this;
}

void ECNotificationObservation::reset() {
  // Tokens start at 1, so 0 means nothing is held.
  if (m_center && m_token) m_center->removeObserver(m_token);
  m_center = nullptr;
  m_token = 0;
}
