#pragma once
// The ads-campaign check. Its campaign query and viewer belong to the maker-services work; what exists
// here is the entry the launch sequence calls, with its timing rules.

#include <QDateTime>
#include <QObject>
#include <QString>

class KLAds;

class KLAdsDelegateProtocol {
 public:
  virtual ~KLAdsDelegateProtocol() = default;
  virtual QString applicationIdentifierForAds(KLAds* ads) = 0;
  virtual QString applicationVersionForAds(KLAds* ads) = 0;
  virtual QString applicationLanguageIdentifierForAds(KLAds* ads) = 0;
};

inline const QString KLAdsAppFirstLaunchUserDefaultsKey = QStringLiteral("KLAdsAppFirstLaunchUserDefaultsKey");

class KLAds : public QObject {
  Q_OBJECT
 public:
  static KLAds* sharedKLAds();
  /// Does nothing while a query runs or within three days of the first launch; otherwise asks for the
  /// active campaign (only when a maker-services address is set).
  void checkAndShowAdsWithDelegate(KLAdsDelegateProtocol* delegate);
  KLAdsDelegateProtocol* delegate() const { return m_delegate; }
  /// Whether a check made now would query (exposed for the launch sequence's tests).
  bool wouldQueryNow(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

 private:
  KLAds();
  KLAdsDelegateProtocol* m_delegate = nullptr;
  bool m_queryRunning = false;
};
