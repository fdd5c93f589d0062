#include "MyDocumentController.h"

#include "DelayedPerform.h"
#include "DesktopServices.h"
#include "KLNewsletterSubscription.h"
#include "KelvaroFirstLaunchNotification.h"
#include "PlatformInfo.h"
#include "ECDocument.h"
#include "ECFreedMemory.h"
#include "ECParallel.h"
#include "Localized.h"
#include "MenuBuilder.h"
#include "MyDocument.h"
#include "MyEmbeddedDocument.h"
#include "NotificationCenter.h"
#include "OVPreferenceWindowController.h"
#include "StartupWindowController.h"
#include "ShellSettings.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPixmapCache>
#include <QTimer>
#include <QUrl>
#include <malloc.h>

namespace {
MyDocumentController* g_shared = nullptr;

// Freed pages go back to the system only where no live block sits: a few hundred small blocks made while a
// large drawing was open, scattered over its heap, keep a page each. With no document left, the style's and
// icons' cached pictures (drawn for the closed windows) and the pool's threads started for the drawing (their
// storage and the blocks each keeps for reuse) go; whatever needs them again makes them anew.
void releaseWhatDocumentsLeft() {
  QPixmapCache::clear();
  ecEndIdlePoolThreads();
}

bool pathIsInside(const QString& path, const QString& folder) {
  if (folder.isEmpty()) return false;
  const QString canonicalFolder = QDir(folder).canonicalPath();
  if (canonicalFolder.isEmpty()) return false;
  // Whole path components only: "/opt/emblora-data" is not inside "/opt/emblora".
  return path == canonicalFolder || path.startsWith(canonicalFolder + QLatin1Char('/'));
}
// An XML start (or a bare root) whose first element is svg; the importer checks the rest.
bool looksLikeSVG(const QByteArray& head) {
  QByteArray start = head.left(DocumentController::contentTestBytes);
  if (start.startsWith("\xEF\xBB\xBF")) start.remove(0, 3);  // a UTF-8 byte order mark
  start = start.trimmed();
  if (!start.startsWith("<?xml") && !start.startsWith("<svg") && !start.startsWith("<!")) return false;
  return start.contains("<svg");
}
}  // namespace

MyDocumentController::MyDocumentController() {
  if (!g_shared) g_shared = this;
  if (QCoreApplication::applicationVersion().isEmpty()) QCoreApplication::setApplicationVersion(QStringLiteral(EMBLORA_VERSION));
  // Known by suffix and content too: from the build tree the system's MIME database knows no Emblora type.
  registerDocumentType(MyDocumentTypeEmblora, [] { return new MyDocument(); }, true, true, {ECDocument::fileExtension},
                       [](const QByteArray& head) { return ECDocument::dataLooksLikeDocument(head); });
  registerDocumentType(MyDocumentTypeSVG, [] { return new MyDocument(); }, true, false, {QStringLiteral("svg")},
                       [](const QByteArray& head) { return looksLikeSVG(head); });
  // What the start-up window cannot reach from its layer: the application menus and the newsletter form.
  StartupWindowController::setApplicationMenusBuilder(&MenuBuilder::buildApplicationMenus);
  StartupWindowController::setNewsletter(
      {&KLNewsletterSubscription::hasAlreadySubscribedToNewsletter,
       [](QWidget* window) { (new KLNewsletterSubscription)->openAsSheet(window); }});
}

MyDocumentController::~MyDocumentController() {
  teardownEmbeddedDocuments();
  if (g_shared == this) g_shared = nullptr;
}

MyDocumentController* MyDocumentController::sharedMyDocumentController() { return g_shared; }

bool MyDocumentController::applicationShouldHandleReopen(bool hasVisibleWindows) {
  if (hasVisibleWindows) return DocumentController::applicationShouldHandleReopen(true);
  StartupWindowController::sharedStartupWindowController()->show();
  return false;
}

void MyDocumentController::applicationWillTerminate() {
  DelayedPerform::cancelPreviousPerformRequests(this);
  ECDocument::teardownTempPath();
}

QString MyDocumentController::applicationVersionForAds(KLAds*) { return QCoreApplication::applicationVersion(); }

QString MyDocumentController::applicationLanguageIdentifierForAds(KLAds*) {
  const QStringList languages = QLocale::system().uiLanguages();
  return languages.isEmpty() ? QString() : languages.first();
}

void MyDocumentController::clearRecentDocuments(QObject* sender) {
  DocumentController::clearRecentDocuments(sender);
  postRecentDocumentChangedNotification();
}

void MyDocumentController::noteNewRecentDocument(Document* document) {
  DocumentController::noteNewRecentDocument(document);
  postRecentDocumentChangedNotification();
}

void MyDocumentController::noteNewRecentDocumentURL(const QUrl& url) {
  // Files shipped with the application (samples) never become recent documents.
  const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
  bool shipped = pathIsInside(path, QCoreApplication::applicationDirPath());
  for (const QString& dir : PlatformInfo::dataDirectories()) shipped = shipped || pathIsInside(path, dir);
  if (!shipped) DocumentController::noteNewRecentDocumentURL(url);
  postRecentDocumentChangedNotification();
}

QString MyDocumentController::titleForRecentDocumentURL(const QUrl& url, bool withExtension) const {
  if (typeForContentsOfURL(url) == MyDocumentTypeSVG)
    return LocalizedFormat("_RecentDocuments_ImportedEntry", QFileInfo(url.toLocalFile()).fileName());
  return DocumentController::titleForRecentDocumentURL(url, withExtension);
}

void MyDocumentController::removeDocument(Document* document) {
  DocumentController::removeDocument(document);
  postRecentDocumentChangedNotification();
  // The canvas keeps freed memory for its next frames (see ECCompositor-Canvas.cpp): once a document and its
  // window are gone, what they held goes back to the system, or a large drawing closed would keep its peak.
  // With none left, nothing needs it kept: the document and window, freed next, go back as they are freed.
  if (documents().isEmpty()) ECFreedMemory::giveBack();
  QTimer::singleShot(0, this, [this] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (documents().isEmpty()) releaseWhatDocumentsLeft();
    malloc_trim(0);
  });
}

void MyDocumentController::postRecentDocumentChangedNotification() {
  DelayedPerform::performCoalesced(this, "delayedPostRecentDocumentChangedNotification", 100,
                                   [this] { delayedPostRecentDocumentChangedNotification(); });
}

void MyDocumentController::delayedPostRecentDocumentChangedNotification() {
  NotificationCenter::defaultCenter()->post(MyDocumentController_RecentDocumentsChangedNotificationName, nullptr);
}

void MyDocumentController::delayedShowStartupWindow() {
  if (documents().isEmpty()) StartupWindowController::sharedStartupWindowController()->show();
}

MyDocument* MyDocumentController::documentForECDocument(const ECDocument* document) const {
  if (!document) return nullptr;
  for (Document* d : documents()) {
    auto* my = qobject_cast<MyDocument*>(d);
    if (my && my->document().get() == document) return my;
  }
  return nullptr;
}

void MyDocumentController::showStartupWindow(QObject*) { StartupWindowController::sharedStartupWindowController()->show(); }

void MyDocumentController::newDocumentFromTemplate(QObject*) { StartupWindowController::sharedStartupWindowController()->show(); }

void MyDocumentController::openPreferenceWindow(QObject*) {
  OVPreferenceWindowController::sharedPreferenceWindowController()->showPreferenceWindowWithTitle(Localized("_PreferenceTitle"));
}

void MyDocumentController::openUserGuide(QObject* sender) { StartupWindowController::sharedStartupWindowController()->openUserGuide(sender); }

QUrl MyDocumentController::supportPageURL() {
  // The support page's address is a product setting; its path is "/support/".
  QUrl url(ShellSettings::supportPageURL.stringValue());
  if (!url.isValid() || url.host().isEmpty() || url.scheme() != QLatin1String("https")) return QUrl();
  url.setPath(QStringLiteral("/support/"));
  return url;
}

void MyDocumentController::contactSupport(QObject*) {
  const QUrl url = supportPageURL();
  if (!url.isEmpty()) DesktopServices::openExternalUrl(url);
}

std::optional<bool> MyDocumentController::validateUserInterfaceItem(const QByteArray& action, QAction* item) {
  // A help entry whose target is missing is not shown at all: nothing could make it work.
  std::optional<bool> available;
  if (action == "openUserGuide") available = !StartupWindowController::userGuidePath().isEmpty();
  if (action == "contactSupport") available = !supportPageURL().isEmpty();
  if (available && item) item->setVisible(*available);
  return available;
}

void MyDocumentController::updateMenuItems() {
  for (const auto& item : movieMenuItems) {
    if (item) item->setVisible(false);
  }
}

void MyDocumentController::checkFirstLaunchNotification() {
  KelvaroFirstLaunchNotification::setPreferenceKeyForFirstLaunchCheck(ShellSettings::firstLaunchNoticeSent.key());
  KelvaroFirstLaunchNotification::setIdentifierForFirstLaunchCheck(QStringLiteral("Emblora"));
  KelvaroFirstLaunchNotification::sharedFirstLaunch()->checkFirstLaunch();
}
