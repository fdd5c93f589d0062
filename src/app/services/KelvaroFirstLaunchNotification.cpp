#include "KelvaroFirstLaunchNotification.h"

#include "UserDefaults.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>
#include <QVersionNumber>

namespace {
QString g_preferenceKey = QStringLiteral("hasBeenLaunchedBefore");
QString g_identifier;
int g_version = 0;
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
  const QUrl base(UserDefaults::standardUserDefaults()->stringForKey(MakerServicesBaseURLPreferenceKey));
  if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty()) return {};
  const auto orUnknown = [](const QString& s) { return s.isEmpty() ? QStringLiteral("UNKOWN") : s; };
  const QVersionNumber os = QVersionNumber::fromString(QSysInfo::kernelVersion());
  const QStringList languages = QLocale::system().uiLanguages();
  QUrl url = base;
  url.setPath(base.path() + QStringLiteral("/firstlaunch.php"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("product"), orUnknown(g_identifier.isEmpty() ? QCoreApplication::applicationName() : g_identifier));
  query.addQueryItem(QStringLiteral("version"), orUnknown(QCoreApplication::applicationVersion()));
  query.addQueryItem(QStringLiteral("system"), QStringLiteral("%1.%2.%3").arg(os.majorVersion()).arg(os.minorVersion()).arg(os.microVersion()));
  query.addQueryItem(QStringLiteral("locale"), languages.isEmpty() ? QStringLiteral("UNKOWN") : languages.first());
  url.setQuery(query);
  return url;
}

void KelvaroFirstLaunchNotification::checkFirstLaunch() {
  if (UserDefaults::standardUserDefaults()->boolForKey(completeKeyForFirstLaunch())) return;
  if (m_connection) return;
  const QUrl url = noticeUrl();
  if (url.isEmpty()) return;
  if (!m_network) m_network = new QNetworkAccessManager(this);
  QNetworkRequest request(url);
  request.setTransferTimeout(30000);
  m_connection = m_network->post(request, QByteArray());
  connect(m_connection, &QNetworkReply::finished, this, [this, reply = m_connection.data()] { connectionDidFinishLoading(reply); });
}

void KelvaroFirstLaunchNotification::connectionDidFinishLoading(QNetworkReply* reply) {
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
    UserDefaults::standardUserDefaults()->setBool(true, completeKeyForFirstLaunch());
  }
}
