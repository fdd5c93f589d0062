#pragma once
// One question to the campaign server: GET "/currentcampaign.php" with the product's version, identifier,
// language and system version, answered by a property list that describes the current campaign.

#include "KLAdsCampaign.h"
#include "MakerServices.h"

#include <QObject>
#include <QPointer>

class KLAds;
class KLAdsQuery;

class KLAdsQueryDelegateProtocol {
 public:
  virtual ~KLAdsQueryDelegateProtocol() = default;
  virtual void adsQueryDidFindActiveCampaign(KLAdsQuery* query, const KLAdsCampaignRef& campaign) = 0;
  virtual void adsQueryDidNotFindActiveCampaign(KLAdsQuery* query) = 0;
};

class KLAdsQuery : public QObject {
  Q_OBJECT
 public:
  explicit KLAdsQuery(KLAdsQueryDelegateProtocol* delegate, QObject* parent = nullptr);
  ~KLAdsQuery() override;

  /// Asks for the active campaign with the values of the ads object's delegate; does nothing while asking.
  void checkForActiveCampaignWithAds(KLAds* ads);
  /// The address asked, with the parameters that have values, in their order.
  static QUrl queryURL(const QString& version, const QString& identifier, const QString& language, const QString& systemVersion);
  /// The campaign a reply body describes, or null.
  static KLAdsCampaignRef campaignFromReply(const QByteArray& body);
  bool isRunning() const { return m_urlConnection != nullptr; }

 private:
  void connectionDidFinishLoading(const MakerServices::Result& result);

  KLAdsQueryDelegateProtocol* m_delegate = nullptr;
  QPointer<MakerServices::Transfer> m_urlConnection;
};
