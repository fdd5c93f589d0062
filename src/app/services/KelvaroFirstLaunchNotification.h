#pragma once
// The first-launch notice: tells the maker's server once that the product was started.
// The server's address is the setting "MakerServicesBaseURL" (https only); without it nothing is sent.

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

inline const QString MakerServicesBaseURLPreferenceKey = QStringLiteral("MakerServicesBaseURL");

class KelvaroFirstLaunchNotification : public QObject {
  Q_OBJECT
 public:
  static KelvaroFirstLaunchNotification* sharedFirstLaunch();
  static void setPreferenceKeyForFirstLaunchCheck(const QString& key);
  static void setIdentifierForFirstLaunchCheck(const QString& identifier);
  static void setFirstLaunchVersion(int version);
  static QString completeKeyForFirstLaunch();

  /// Sends the notice unless it was delivered before; failures stay silent.
  void checkFirstLaunch();
  /// The address the notice goes to, or an empty URL when no acceptable server is set.
  static QUrl noticeUrl();

 private:
  KelvaroFirstLaunchNotification();
  void connectionDidFinishLoading(QNetworkReply* reply);
  QNetworkAccessManager* m_network = nullptr;
  QPointer<QNetworkReply> m_connection;
};
