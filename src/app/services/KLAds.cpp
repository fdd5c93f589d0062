#include "KLAds.h"

#include "KelvaroFirstLaunchNotification.h"
#include "UserDefaults.h"

#include <QUrl>

KLAds* KLAds::sharedKLAds() {
  static KLAds* shared = new KLAds();
  return shared;
}

KLAds::KLAds() {
  UserDefaults* defaults = UserDefaults::standardUserDefaults();
  if (!defaults->contains(KLAdsAppFirstLaunchUserDefaultsKey)) defaults->setDate(QDateTime::currentDateTimeUtc(), KLAdsAppFirstLaunchUserDefaultsKey);
}

bool KLAds::wouldQueryNow(const QDateTime& now) const {
  if (m_queryRunning) return false;
  const QDateTime first = UserDefaults::standardUserDefaults()->dateForKey(KLAdsAppFirstLaunchUserDefaultsKey);
  if (!first.isValid() || first.secsTo(now) < 259200) return false;
  return !KelvaroFirstLaunchNotification::noticeUrl().isEmpty();
}

void KLAds::checkAndShowAdsWithDelegate(KLAdsDelegateProtocol* delegate) {
  m_delegate = delegate;
  if (!wouldQueryNow()) return;
  // The campaign query and its viewer are not part of this build yet; nothing is shown.
}
