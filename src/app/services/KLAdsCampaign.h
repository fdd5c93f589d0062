#pragma once
// One ads campaign, as the campaign server describes it. Only a campaign with a plain identifier and https
// addresses is made: the identifier names a setting and the addresses are opened on the user's desktop.

#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>

class KLAdsCampaign;
using KLAdsCampaignRef = std::shared_ptr<KLAdsCampaign>;

class KLAdsCampaign {
 public:
  /// The campaign the dictionary describes, or null when any of its four strings is missing, empty or
  /// unusable.
  static KLAdsCampaignRef adsCampaignFromDictionary(const QVariantMap& dictionary);
  /// Whether url may be shown or opened: https with a host and no user info.
  static bool isAcceptableCampaignURL(const QUrl& url);
  /// Whether identifier may name a campaign: 1 to 64 letters, digits, "_" or "-".
  static bool isAcceptableCampaignID(const QString& identifier);

  QString campaignID() const { return m_campaignID; }
  void setCampaignID(const QString& value) { m_campaignID = value; }
  QString campaignTitle() const { return m_campaignTitle; }
  void setCampaignTitle(const QString& value) { m_campaignTitle = value; }
  QUrl displayURL() const { return m_displayURL; }
  void setDisplayURL(const QUrl& value) { m_displayURL = value; }
  QUrl promotedURL() const { return m_promotedURL; }
  void setPromotedURL(const QUrl& value) { m_promotedURL = value; }
  /// Shown even when the user declined all campaigns.
  bool neverShowOverridden() const { return m_neverShowOverridden; }
  void setNeverShowOverridden(bool value) { m_neverShowOverridden = value; }

  /// ServicesSettings::campaignDiscarded for this campaign
  QString campaignDiscaredKeyForPreferences() const;
  static QString globalNeverShowAgainFlagKeyForPreferences();
  bool hasCampaignBeenDiscardedBefore() const;
  static bool globalNeverShowAgainFlagIsSet();
  void discardCampaign() const;
  static void setGlobalNeverShowAgainFlag();

 private:
  QString m_campaignID;
  QString m_campaignTitle;
  QUrl m_displayURL;
  QUrl m_promotedURL;
  bool m_neverShowOverridden = false;
};
