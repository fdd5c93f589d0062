#pragma once
// Sharing services. Linux offers one, "Send by E-mail", for images and files, when a route exists: the
// desktop portal's e-mail composer (the attachment passed as a file descriptor), else xdg-email (started
// with an argument list, never through a shell). Without a route there is no service. Movie items have none.
//
// Items are local file URLs (QUrl) or images (QImage); the caller writes images to a file first where it
// wants to choose the file's name (the document window does).

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <optional>

class QWidget;
class SharingService;

class SharingServiceDelegate {
 public:
  virtual ~SharingServiceDelegate() = default;
  virtual QWidget* sourceWindowForShareItems(SharingService*, const QVariantList&) { return nullptr; }
  virtual void didShareItems(SharingService*, const QVariantList&) {}
  /// reason: a readable text.
  virtual void didFailToShareItems(SharingService*, const QVariantList&, const QString& reason) {}
};

class SharingService : public QObject {
  Q_OBJECT
 public:
  enum class Route { None, Portal, XdgEmail };

  /// The services that can share items (owned by parent, or by the caller when parent is null).
  static QList<SharingService*> sharingServicesForItems(const QVariantList& items, QObject* parent = nullptr);
  /// How e-mail would be sent now.
  static Route emailRoute();
  /// Tests: force a route (None clears the override).
  static void setEmailRouteForTesting(std::optional<Route> route);

  QString title() const;
  QIcon image() const;
  bool canPerformWithItems(const QVariantList& items) const;
  /// Starts the share; the delegate hears whether it started.
  void performWithItems(const QVariantList& items);
  void setDelegate(SharingServiceDelegate* delegate) { m_delegate = delegate; }
  SharingServiceDelegate* delegate() const { return m_delegate; }

 private:
  explicit SharingService(Route route, QObject* parent);
  QStringList localFilesOf(const QVariantList& items) const;
  bool composeWithPortal(const QStringList& files, QString* reason);
  bool composeWithXdgEmail(const QStringList& files, QString* reason);

  Route m_route;
  SharingServiceDelegate* m_delegate = nullptr;
};
