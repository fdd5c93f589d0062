#pragma once
// The ads-campaign check: more than three days after the first launch, and only with the user's consent
// (ServicesSettings::showCampaigns) and a usable server (ServicesSettings::campaignServer), asks for the current
// campaign and shows it 5 s later in a window of its own, unless the user saw or declined it before.

#include "KLAdsCampaign.h"
#include "KLAdsQuery.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

class KLAds;

class KLAdsDelegateProtocol {
 public:
  virtual ~KLAdsDelegateProtocol() = default;
  virtual QString applicationIdentifierForAds(KLAds* ads) = 0;
  virtual QString applicationVersionForAds(KLAds* ads) = 0;
  /// Empty when the user has no preferred language.
  virtual QString applicationLanguageIdentifierForAds(KLAds* ads) = 0;
};

class KLAds : public QObject, public KLAdsQueryDelegateProtocol {
  Q_OBJECT
 public:
  static constexpr qint64 SecondsBeforeFirstCampaign = 259200;
  static constexpr int ShowDelayMs = 5000;

  /// The shared object; on creation it records the first launch's date when none is stored.
  static KLAds* sharedKLAds();
  /// Does nothing without consent or server, while a query runs, or until more than three days have
  /// passed since the first launch; otherwise asks for the active campaign. The delegate is not owned.
  void checkAndShowAdsWithDelegate(KLAdsDelegateProtocol* delegate);
  KLAdsDelegateProtocol* delegate() const { return m_delegate; }
  bool isFirstLaunchSufficientlyInThePastToDisplayAds() const;
  /// Opens the viewer for campaign.
  void delayedShowAdCampaign(const KLAdsCampaignRef& campaign);

  KLAdsQuery* currentAdsQuery() const { return m_currentAdsQuery; }

  // KLAdsQueryDelegateProtocol
  void adsQueryDidFindActiveCampaign(KLAdsQuery* query, const KLAdsCampaignRef& campaign) override;
  void adsQueryDidNotFindActiveCampaign(KLAdsQuery* query) override;

  /// Tests: the clock the three-day rule reads (empty = the real one), the delay before a campaign shows.
  static void setClockForTesting(std::function<QDateTime()> clock);
  static void setShowDelayForTesting(int ms);

 private:
  KLAds();
  void dropQuery();

  KLAdsDelegateProtocol* m_delegate = nullptr;
  KLAdsQuery* m_currentAdsQuery = nullptr;
};
