/*
 * Asks the campaign server for the current campaign and passes the outcome to a delegate. A check
 * takes its values from the ads object's delegate, builds the address and starts one transfer;
 * when that ends, the body is parsed and one of the two delegate methods is called. A failed
 * transfer, an unreadable body and a reply without a campaign all arrive there as the same "not
 * found" call.
 */
#include "KLAdsQuery.h"

#include "KLAds.h"
#include "PropertyListReader.h"
#include "ServicesSettings.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

KLAdsQuery::KLAdsQuery(KLAdsQueryDelegateProtocol* delegate, QObject* parent) : QObject(parent), m_delegate(delegate) {}

KLAdsQuery::~KLAdsQuery() = default;

// With version "2.0", language "de" and the other two empty, only version and language are added;
// with all four empty the address keeps no query at all.
QUrl KLAdsQuery::queryURL(const QString& version, const QString& identifier, const QString& language, const QString& systemVersion) {
  QUrl url = MakerServices::serviceURL(ServicesSettings::campaignServer, QStringLiteral("/currentcampaign.php"));
  if (url.isEmpty()) return {};
  QList<QPair<QString, QString>> parameters;
  const auto add = [&parameters](const char* name, const QString& value) {
    if (!value.isEmpty()) parameters.append({QString::fromLatin1(name), value});
  };
  add("version", version);
  add("appIdentifier", identifier);
  add("language", language);
  add("systemVersion", systemVersion);
  // The query is already percent-encoded, so strict mode takes it as it is instead of correcting
  // it.
  if (!parameters.isEmpty()) url.setQuery(MakerServices::encodedQuery(parameters), QUrl::StrictMode);
  return url;
}

KLAdsCampaignRef KLAdsQuery::campaignFromReply(const QByteArray& body) {
  if (body.isEmpty()) return nullptr;
  ECError error;
  const std::optional<QVariant> plist = PropertyListReader::propertyListFromData(body, &error, MakerServices::MaximumReplySize);
  if (!plist) {
    qCWarning(lcEmbloraServices) << "campaign reply not read:" << qPrintable(error.localizedFailureReason);
    return nullptr;
  }
  // A property list may also hold an array or a plain value at the top; only a dictionary can
  // describe a campaign.
  if (plist->typeId() != QMetaType::QVariantMap) return nullptr;
  return KLAdsCampaign::adsCampaignFromDictionary(plist->toMap());
}

void KLAdsQuery::checkForActiveCampaignWithAds(KLAds* ads) {
  if (m_urlConnection) return;
  KLAdsDelegateProtocol* delegate = ads ? ads->delegate() : nullptr;
  const QString version = delegate ? delegate->applicationVersionForAds(ads) : QString();
  const QString identifier = delegate ? delegate->applicationIdentifierForAds(ads) : QString();
  const QString language = delegate ? delegate->applicationLanguageIdentifierForAds(ads) : QString();
  const QUrl url = queryURL(version, identifier, language, MakerServices::systemVersion());
  if (url.isEmpty()) {
    // The service is off: report at once, as after a failed connection, but from the event loop so the
    // caller's bookkeeping is done first.
    QMetaObject::invokeMethod(this, [this] { if (m_delegate) m_delegate->adsQueryDidNotFindActiveCampaign(this); }, Qt::QueuedConnection);
    return;
  }
  QNetworkReply* reply = MakerServices::network()->get(MakerServices::request(url));
  m_urlConnection = new MakerServices::Transfer(reply, this, [this](const MakerServices::Result& result) { connectionDidFinishLoading(result); });
}

void KLAdsQuery::connectionDidFinishLoading(const MakerServices::Result& result) {
  if (m_urlConnection) m_urlConnection->deleteLater();
  // Cleared before the delegate is called, so the delegate may start the next check from inside
  // its callback.
  m_urlConnection = nullptr;
  KLAdsCampaignRef campaign;
  if (result.isSuccess()) campaign = campaignFromReply(result.body);
  else qCWarning(lcEmbloraServices) << "campaign query failed:" << qPrintable(result.describe());
  if (!m_delegate) return;
  if (campaign) m_delegate->adsQueryDidFindActiveCampaign(this, campaign);
  else m_delegate->adsQueryDidNotFindActiveCampaign(this);
}
