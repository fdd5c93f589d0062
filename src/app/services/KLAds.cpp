/*
 * Decides whether a campaign may be looked up and shown, and passes it from the query to the
 * viewer. A check starts one query, whose answer comes back through one of the two adsQuery
 * callbacks; a campaign that passes the discard tests is shown after a delay. The query pointer
 * marks a check in progress, and both callbacks clear it before going on.
 */
#include "KLAds.h"

#include "DelayedPerform.h"
#include "KLAdsMacViewer.h"
#include "MakerServices.h"
#include "ServicesSettings.h"

#include <QCoreApplication>

namespace {
std::function<QDateTime()> g_clock;
int g_showDelayMs = KLAds::ShowDelayMs;

QDateTime now() { return g_clock ? g_clock() : QDateTime::currentDateTimeUtc(); }
}  // namespace

KLAds* KLAds::sharedKLAds() {
  static KLAds* shared = new KLAds();
  return shared;
}

KLAds::KLAds() {
  if (!ServicesSettings::adsFirstLaunchDate.isStored()) ServicesSettings::adsFirstLaunchDate.set(now());
  // A campaign waiting for its delay never opens a window while the application quits.
  if (QCoreApplication::instance())
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { DelayedPerform::cancelPreviousPerformRequests(this); });
}

void KLAds::setClockForTesting(std::function<QDateTime()> clock) { g_clock = std::move(clock); }
// A negative value restores the default delay, while 0 is kept as given.
void KLAds::setShowDelayForTesting(int ms) { g_showDelayMs = ms >= 0 ? ms : ShowDelayMs; }

bool KLAds::isFirstLaunchSufficientlyInThePastToDisplayAds() const {
  const QDateTime first = ServicesSettings::adsFirstLaunchDate.dateValue();
  // The comparison is strict: 259200 seconds is still too early, 259201 is enough. A clock set
  // back before the first launch gives a negative span, so no campaign either.
  return first.isValid() && first.secsTo(now()) > SecondsBeforeFirstCampaign;
}

void KLAds::checkAndShowAdsWithDelegate(KLAdsDelegateProtocol* delegate) {
  if (!MakerServices::hasConsent(ServicesSettings::showCampaigns)) return;
  if (!MakerServices::baseURL(ServicesSettings::campaignServer)) return;
  if (m_currentAdsQuery) return;
  if (!isFirstLaunchSufficientlyInThePastToDisplayAds()) return;
  m_delegate = delegate;
  // Stored before the check starts, because the callbacks ignore a query that is not the current
  // one.
  m_currentAdsQuery = new KLAdsQuery(this, this);
  m_currentAdsQuery->checkForActiveCampaignWithAds(this);
}

void KLAds::dropQuery() {
  // The query is still in its reporting call: it goes once that has returned.
  if (m_currentAdsQuery) m_currentAdsQuery->deleteLater();
  // Cleared at once, so a new check can start before the old query is deleted.
  m_currentAdsQuery = nullptr;
}

void KLAds::adsQueryDidFindActiveCampaign(KLAdsQuery* query, const KLAdsCampaignRef& campaign) {
  if (query != m_currentAdsQuery) return;
  dropQuery();
  if (!campaign || campaign->hasCampaignBeenDiscardedBefore()) return;
  // The override lifts the general refusal, but not the discard of this very campaign tested
  // above.
  if (!campaign->neverShowOverridden() && KLAdsCampaign::globalNeverShowAgainFlagIsSet()) return;
  // The lambda holds its own shared reference, so the campaign outlives the dropped query during
  // the wait.
  DelayedPerform::perform(this, "delayedShowAdCampaign", g_showDelayMs, [this, campaign] { delayedShowAdCampaign(campaign); });
}

void KLAds::adsQueryDidNotFindActiveCampaign(KLAdsQuery* query) {
  if (query != m_currentAdsQuery) return;
  dropQuery();
  m_delegate = nullptr;
}

void KLAds::delayedShowAdCampaign(const KLAdsCampaignRef& campaign) {
  if (!campaign) return;
  // The viewer keeps itself while it is shown.
  auto* viewer = new KLAdsMacViewer(campaign, this);
  viewer->display();
}
