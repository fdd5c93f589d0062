/*
 * Turns a server reply into a campaign and keeps the user's refusals in the settings. The factory
 * tests the four strings before it makes an object, so callers get either a filled campaign or
 * null. A refusal is stored per campaign, under a key made with its identifier, or once for
 * campaigns in general.
 */
#include "KLAdsCampaign.h"

#include "ServicesSettings.h"

namespace {
// A value the reply gives as a non-empty string, else an empty string.
QString stringValue(const QVariantMap& dictionary, const char* key) {
  const QVariant value = dictionary.value(QLatin1String(key));
  // No conversion is made: a number 42 under one of the keys comes out empty, and the factory then
  // refuses the reply.
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}
}  // namespace

bool KLAdsCampaign::isAcceptableCampaignURL(const QUrl& url) {
  // QUrl keeps the scheme in lower case, so an address written with HTTPS passes too. User info is
  // refused because text before an @ can make an address look like another host's.
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

bool KLAdsCampaign::isAcceptableCampaignID(const QString& identifier) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  return pattern.match(identifier).hasMatch();
}

KLAdsCampaignRef KLAdsCampaign::adsCampaignFromDictionary(const QVariantMap& dictionary) {
  const QString identifier = stringValue(dictionary, "campaignID");
  const QString title = stringValue(dictionary, "campaignTitle");
  const QString display = stringValue(dictionary, "displayURL");
  const QString promoted = stringValue(dictionary, "promotedURL");
  if (identifier.isEmpty() || title.isEmpty() || display.isEmpty() || promoted.isEmpty()) return nullptr;
  // Strict parsing leaves a malformed address invalid instead of repairing it, and the test below
  // then refuses it.
  const QUrl displayURL(display, QUrl::StrictMode);
  const QUrl promotedURL(promoted, QUrl::StrictMode);
  if (!isAcceptableCampaignID(identifier) || !isAcceptableCampaignURL(displayURL) || !isAcceptableCampaignURL(promotedURL)) return nullptr;
  auto campaign = std::make_shared<KLAdsCampaign>();
  campaign->setCampaignID(identifier);
  // Line breaks and runs of spaces become single spaces, which suits a window title and a
  // one-paragraph label.
  campaign->setCampaignTitle(title.simplified());
  campaign->setDisplayURL(displayURL);
  campaign->setPromotedURL(promotedURL);
  // Its presence counts, whatever its value.
  campaign->setNeverShowOverridden(dictionary.contains(QStringLiteral("neverShowOverridden")));
  return campaign;
}

QString KLAdsCampaign::campaignDiscaredKeyForPreferences() const {
  return ServicesSettings::campaignDiscarded.key({m_campaignID});
}

QString KLAdsCampaign::globalNeverShowAgainFlagKeyForPreferences() {
  return ServicesSettings::campaignsNeverShowAgain.key();
}

bool KLAdsCampaign::hasCampaignBeenDiscardedBefore() const {
  // Reads with the same identifier argument that discardCampaign() writes with, so the two have to
  // change together.
  return ServicesSettings::campaignDiscarded.boolValue({m_campaignID});
}

bool KLAdsCampaign::globalNeverShowAgainFlagIsSet() { return ServicesSettings::campaignsNeverShowAgain.boolValue(); }

void KLAdsCampaign::discardCampaign() const { ServicesSettings::campaignDiscarded.set(true, {m_campaignID}); }

void KLAdsCampaign::setGlobalNeverShowAgainFlag() { ServicesSettings::campaignsNeverShowAgain.set(true); }
