#pragma once
// The application's delegate and its one document controller: the launch and quit sequences, the launch
// settings, the coalesced recent-documents notice, the one-time migration of the previous version's user
// presets and templates, the bookkeeping of embedded-document windows, and application-level commands.

#include "DocumentController.h"
#include "KLAds.h"
#include "NotificationCenter.h"

#include <QPointer>
#include <QUrl>
#include <optional>

class ECDocument;
class MyDocument;
class QAction;

inline const QString MyDocumentController_RecentDocumentsChangedNotificationName =
    QStringLiteral("MyDocumentController_RecentDocumentsChangedNotificationName");

class MyDocumentController : public DocumentController, public KLAdsDelegateProtocol {
  Q_OBJECT
 public:
  MyDocumentController();
  ~MyDocumentController() override;
  static MyDocumentController* sharedMyDocumentController();

  // Application hooks.
  void applicationWillFinishLaunching() override;
  void applicationDidFinishLaunching() override;
  bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
  void applicationWillTerminate() override;

  // Ads delegate answers.
  QString applicationIdentifierForAds(KLAds*) override { return QStringLiteral("Emblora"); }
  QString applicationVersionForAds(KLAds*) override;
  QString applicationLanguageIdentifierForAds(KLAds*) override;

  // Recent documents: the platform's behaviour, then the coalesced notice.
  void clearRecentDocuments(QObject* sender = nullptr) override;
  void noteNewRecentDocument(Document* document) override;
  void noteNewRecentDocumentURL(const QUrl& url) override;
  /// A drawing that opening imports into a new document is listed by its file name and that.
  QString titleForRecentDocumentURL(const QUrl& url, bool withExtension) const override;
  void removeDocument(Document* document) override;
  void postRecentDocumentChangedNotification();
  void delayedPostRecentDocumentChangedNotification();

  void delayedShowStartupWindow();
  MyDocument* documentForECDocument(const ECDocument* document) const;

  // Embedded documents.
  void makeSureThatAllEmbeddedDocumentsOfDocumentAreClosedAsWell(MyDocument* document);
  void initEmbeddedDocuments();
  void teardownEmbeddedDocuments();
  void embeddedDocumentObjectHasBeenDeleted(const QVariantMap& userInfo);

  // Migration from the previous major version (once per user).
  void migrateDataFromEmblora2IfNecessary();
  void migrateFilterPresetsFromEmblora2();
  void migrateObjectTemplatesFromEmblora2();
  /// The previous version's container folder (a setting; by default below the real home folder).
  static QString previousVersionContainerPath();
  static QString pathToRealHomeFolder();

  void updateMenuItems();
  void checkFirstLaunchNotification();

 public slots:
  // Commands: slots, so that every window's responder chain ends in them.
  void showStartupWindow(QObject* sender = nullptr);
  void newDocumentFromTemplate(QObject* sender = nullptr);
  void openPreferenceWindow(QObject* sender = nullptr);
  void openUserGuide(QObject* sender = nullptr);
  void contactSupport(QObject* sender = nullptr);

 public:
  /// Whether an application command can run now (none answers the commands it does not know); help
  /// entries whose target is missing are also hidden.
  std::optional<bool> validateUserInterfaceItem(const QByteArray& action, QAction* item);
  /// The support page, or an empty address when the setting holds no https address.
  static QUrl supportPageURL();

  /// The movie menu items, hidden at launch; set by whoever builds the menus.
  QList<QPointer<QAction>> movieMenuItems;

 private:
  bool m_observingEmbeddedDocuments = false;
  NotificationObservation m_embeddedObservation;
};
