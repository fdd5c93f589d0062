#pragma once
// The one notification bus of the process (the platform layer's NotificationCenter is this class).
// A sender is any object compared by identity and never kept alive by the center.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

struct ECNotification {
  QString name;
  const void* object = nullptr;  // the sender, by identity
  QVariantMap userInfo;
  template <typename T> T* objectAs() const { return static_cast<T*>(const_cast<void*>(object)); }
};

using ECNotificationToken = quint64;
using ECNotificationCallback = std::function<void(const ECNotification&)>;

class ECNotificationCenter : public QObject {
  Q_OBJECT
 public:
  static ECNotificationCenter* defaultCenter();

  /// Empty name = every name; null sender = any sender. The observation ends when context is destroyed.
  ECNotificationToken addObserver(const QString& name, const void* sender, QObject* context, ECNotificationCallback callback);
  void removeObserver(ECNotificationToken token);
  void removeObserver(QObject* context);
  void removeObserver(QObject* context, const QString& name, const void* sender);

  /// Synchronous, observers in registration order. From another thread the post is queued to the main thread.
  void post(const QString& name, const void* sender = nullptr, const QVariantMap& userInfo = {});
  /// For worker threads: queued; dropped when the sender is gone by then.
  void postOnMainThread(const QString& name, QObject* sender, const QVariantMap& userInfo = {});

  int observerCount() const;
  /// Whether the observation of token is still registered.
  bool isObserving(ECNotificationToken token) const;

 private:
  explicit ECNotificationCenter(QObject* parent = nullptr);
  struct Entry {
    ECNotificationToken token;
    QString name;
    const void* sender;
    QPointer<QObject> context;
    bool hasContext;
    ECNotificationCallback callback;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Entry>> m_entries;
  ECNotificationToken m_nextToken = 1;
};

/// The notification twin of ECObservation: one observation of the default center that ends on reset(),
/// when another is assigned over it, and in its destructor (or with its context, as any observation does).
class ECNotificationObservation {
 public:
  ECNotificationObservation() = default;
  ECNotificationObservation(const QString& name, const void* sender, QObject* context, ECNotificationCallback callback);
  ~ECNotificationObservation() { reset(); }

  ECNotificationObservation(ECNotificationObservation&& other) noexcept;
  ECNotificationObservation& operator=(ECNotificationObservation&& other) noexcept;
  ECNotificationObservation(const ECNotificationObservation&) = delete;
  ECNotificationObservation& operator=(const ECNotificationObservation&) = delete;

  /// Removes the observation from the center; safe to call twice.
  void reset();
  bool isActive() const { return m_center && m_token != 0 && m_center->isObserving(m_token); }
  explicit operator bool() const { return isActive(); }

 private:
  QPointer<ECNotificationCenter> m_center;
  ECNotificationToken m_token = 0;
};
