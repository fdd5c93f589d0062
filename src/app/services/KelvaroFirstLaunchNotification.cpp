#include "KelvaroFirstLaunchNotification.h"

#include "UserDefaults.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {
// The server expects this spelling.
const QString Unknown = QStringLiteral("UNKOWN");

QString g_preferenceKey = QStringLiteral("hasBeenLaunchedBefore");
QString g_identifier;
int g_version = 0;

QString orUnknown(const QString& value) { return value.isEmpty() ? Unknown : value; }
}  // namespace

KelvaroFirstLaunchNotification* KelvaroFirstLaunchNotification::sharedFirstLaunch() {
  static KelvaroFirstLaunchNotification* shared = new KelvaroFirstLaunchNotification();
  return shared;
}

KelvaroFirstLaunchNotification::KelvaroFirstLaunchNotification() = default;

void KelvaroFirstLaunchNotification::setPreferenceKeyForFirstLaunchCheck(const QString& key) { g_preferenceKey = key; }
void KelvaroFirstLaunchNotification::setIdentifierForFirstLaunchCheck(const QString& identifier) { g_identifier = identifier; }
void KelvaroFirstLaunchNotification::setFirstLaunchVersion(int version) { g_version = version; }

QString KelvaroFirstLaunchNotification::completeKeyForFirstLaunch() {
  return g_version == 0 ? g_preferenceKey : g_preferenceKey + QString::number(g_version);
}

QUrl KelvaroFirstLaunchNotification::noticeUrl() {
  QUrl url = MakerServices::serviceURL(MakerServicesBaseURLPreferenceKey, QStringLiteral("/firstlaunch.php"));
  if (url.isEmpty()) return {};
  const QStringList languages = MakerServices::preferredLanguages();
  url.setQuery(MakerServices::encodedQuery({
                   {QStringLiteral("product"), orUnknown(g_identifier.isEmpty() ? QCoreApplication::applicationName() : g_identifier)},
                   {QStringLiteral("version"), orUnknown(QCoreApplication::applicationVersion())},
                   {QStringLiteral("system"), MakerServices::systemVersion()},
                   {QStringLiteral("locale"), languages.isEmpty() ? Unknown : orUnknown(languages.first())},
               }),
               QUrl::StrictMode);
  return url;
}

void KelvaroFirstLaunchNotification::checkFirstLaunch() {
  if (!MakerServices::hasConsent(MakerServicesSendFirstLaunchNoticePreferenceKey)) return;
  if (UserDefaults::standardUserDefaults()->boolForKey(completeKeyForFirstLaunch())) return;
  if (m_connection) return;
  const QUrl url = noticeUrl();
  if (url.isEmpty()) return;
  QNetworkRequest request = MakerServices::request(url);
  // The values travel in the query; the body stays empty (the header only spares Qt's warning).
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  QNetworkReply* reply = MakerServices::network()->post(request, QByteArray());
  m_connection = new MakerServices::Transfer(reply, this, [this](const MakerServices::Result& result) { connectionDidFinishLoading(result); });
}

void KelvaroFirstLaunchNotification::connectionDidFinishLoading(const MakerServices::Result& result) {
  if (m_connection) m_connection->deleteLater();
  m_connection = nullptr;
  if (!result.isSuccess()) {
    qCWarning(lcEmbloraServices) << "first-launch notice not delivered:" << qPrintable(result.describe());
    return;
  }
  UserDefaults* defaults = UserDefaults::standardUserDefaults();
  defaults->setBool(true, completeKeyForFirstLaunch());
  defaults->synchronize();
}
