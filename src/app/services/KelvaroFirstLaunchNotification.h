#pragma once
// The first-launch notice: tells the maker's server once that the product was started, with the product,
// its version, the system version and the user's language in the query of a POST without body. Only with
// the user's consent (ServicesSettings::sendFirstLaunchNotice) and a usable server
// (ServicesSettings::firstLaunchServer).
// Any answer of the server counts as delivered; a notice that reached no server is tried again at the next
// launches, at most ten times (counted in ServicesSettings::firstLaunchNoticeFailedAttempts).

#include "MakerServices.h"

#include <QObject>
#include <QPointer>
#include <QString>

class KelvaroFirstLaunchNotification : public QObject {
  Q_OBJECT
 public:
  static KelvaroFirstLaunchNotification* sharedFirstLaunch();
  static void setPreferenceKeyForFirstLaunchCheck(const QString& key);
  static void setIdentifierForFirstLaunchCheck(const QString& identifier);
  static void setFirstLaunchVersion(int version);
  /// The preference key, followed by the first-launch version unless that is 0.
  static QString completeKeyForFirstLaunch();
  /// Where the failed attempts are counted.
  static QString failedAttemptsKey();

  /// Sends the notice unless it was delivered before or one is on its way; failures are only logged.
  void checkFirstLaunch();
  /// The address the notice goes to, or an empty URL when the service is off.
  static QUrl noticeUrl();
  /// Whether a notice is on its way.
  bool isSending() const { return m_connection != nullptr; }

 private:
  KelvaroFirstLaunchNotification();
  void connectionDidFinishLoading(const MakerServices::Result& result);
  QPointer<MakerServices::Transfer> m_connection;
};
