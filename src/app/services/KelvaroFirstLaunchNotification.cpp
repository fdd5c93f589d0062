/*
 * Tells a server once that the product has been launched, if the user has consented.
 * checkFirstLaunch() goes through its conditions and posts the notice;
 * connectionDidFinishLoading() then either marks it as delivered or counts a failed attempt. Both
 * marks are stored under a key made from the static preference key and version, so the setters
 * have to be called before the check and their values left alone until the transfer has ended.
 */
#include "KelvaroFirstLaunchNotification.h"

#include "ServicesSettings.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <algorithm>

namespace {
// The server expects this spelling.
const QString Unknown = QStringLiteral("UNKOWN");

QString g_preferenceKey = QStringLiteral("hasBeenLaunchedBefore");
QString g_identifier;
int g_version = 0;

// A notice that reached no server is tried again at the next launches, but not for ever: a machine that is
// never online (or whose network refuses the host) would otherwise try at every start.
constexpr qint64 MaximumFailedAttempts = 10;

QString orUnknown(const QString& value) { return value.isEmpty() ? Unknown : value; }
}  // namespace

// Created at the first call and never deleted, so no destructor runs during static cleanup, when
// the application object may already be gone.
KelvaroFirstLaunchNotification* KelvaroFirstLaunchNotification::sharedFirstLaunch() {
  static KelvaroFirstLaunchNotification* shared = new KelvaroFirstLaunchNotification();
  return shared;
}

KelvaroFirstLaunchNotification::KelvaroFirstLaunchNotification() = default;

void KelvaroFirstLaunchNotification::setPreferenceKeyForFirstLaunchCheck(const QString& key) { g_preferenceKey = key; }
void KelvaroFirstLaunchNotification::setIdentifierForFirstLaunchCheck(const QString& identifier) { g_identifier = identifier; }
void KelvaroFirstLaunchNotification::setFirstLaunchVersion(int version) { g_version = version; }

// With the default key, version 0 gives "hasBeenLaunchedBefore" and version 3 gives
// "hasBeenLaunchedBefore3". A new version number therefore starts with its own delivery mark and
// its own count of failures.
QString KelvaroFirstLaunchNotification::completeKeyForFirstLaunch() {
  return g_version == 0 ? g_preferenceKey : g_preferenceKey + QString::number(g_version);
}

QString KelvaroFirstLaunchNotification::failedAttemptsKey() {
  return ServicesSettings::firstLaunchNoticeFailedAttempts.key({completeKeyForFirstLaunch()});
}

QUrl KelvaroFirstLaunchNotification::noticeUrl() {
  QUrl url = MakerServices::serviceURL(ServicesSettings::firstLaunchServer, QStringLiteral("/firstlaunch.php"));
  if (url.isEmpty()) return {};
  const QStringList languages = MakerServices::preferredLanguages();
  // The product is the identifier if one was set, otherwise the application's name, and the
  // placeholder only if both are empty.
  url.setQuery(MakerServices::encodedQuery({
                   {QStringLiteral("product"), orUnknown(g_identifier.isEmpty() ? QCoreApplication::applicationName() : g_identifier)},
                   {QStringLiteral("version"), orUnknown(QCoreApplication::applicationVersion())},
                   {QStringLiteral("system"), MakerServices::systemVersion()},
                   {QStringLiteral("locale"), languages.isEmpty() ? Unknown : orUnknown(languages.first())},
               }),
               QUrl::StrictMode);
  return url;
}

// Consent is checked first, so without it nothing is sent or counted. Failure counts from 0 to 9
// let another attempt through and 10 stops them, which makes ten failed tries for each key. An
// open transfer blocks a second one.
void KelvaroFirstLaunchNotification::checkFirstLaunch() {
  if (!MakerServices::hasConsent(ServicesSettings::sendFirstLaunchNotice)) return;
  if (ServicesSettings::firstLaunchNoticeDelivered.boolValue({completeKeyForFirstLaunch()})) return;
  if (ServicesSettings::firstLaunchNoticeFailedAttempts.integerValue({completeKeyForFirstLaunch()}) >=
      MaximumFailedAttempts)
    return;
  if (m_connection) return;
  const QUrl url = noticeUrl();
  // Having no address is not a failed attempt: the count stays as it is and a later launch can
  // still send the notice.
  if (url.isEmpty()) return;
  QNetworkRequest request = MakerServices::request(url);
  // The values travel in the query; the body stays empty (the header only spares Qt's warning).
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  QNetworkReply* reply = MakerServices::network()->post(request, QByteArray());
  m_connection = new MakerServices::Transfer(reply, this, [this](const MakerServices::Result& result) { connectionDidFinishLoading(result); });
}

void KelvaroFirstLaunchNotification::connectionDidFinishLoading(const MakerServices::Result& result) {
  // The transfer is calling this method, so it is deleted later and not on the spot.
  if (m_connection) m_connection->deleteLater();
  m_connection = nullptr;
  UserDefaults* defaults = UserDefaults::standardUserDefaults();
  // Any answer of the server, whatever its status, is a delivery; only a notice that reached no server is
  // tried again.
  if (result.failure != MakerServices::Result::Failure::None) {
    qCWarning(lcEmbloraServices) << "first-launch notice not delivered:" << qPrintable(result.describe());
    const AppSetting& attempts = ServicesSettings::firstLaunchNoticeFailedAttempts;
    // The key must be the same for reading and writing; a count of 9 becomes 10 here, and
    // checkFirstLaunch() then gives up.
    attempts.set(attempts.integerValue({completeKeyForFirstLaunch()}) + 1, {completeKeyForFirstLaunch()});
    defaults->synchronize();
    return;
  }
  ServicesSettings::firstLaunchNoticeDelivered.set(true, {completeKeyForFirstLaunch()});
  // The delivery mark alone now stops further notices, so the count is no longer needed.
  ServicesSettings::firstLaunchNoticeFailedAttempts.remove({completeKeyForFirstLaunch()});
  defaults->synchronize();
}
