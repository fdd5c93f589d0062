// The services' servers and the user's consent: which addresses switch a service on, what a request
// carries, and the consent boxes of the General preferences.

#include "KelvaroFirstLaunchNotification.h"
#include "PreferencePanes.h"
#include "ServicesSettings.h"
#include "ServicesTestSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

using namespace ServicesTest;

class TestEndpoints : public QObject {
  Q_OBJECT
  EmbloraTest::TestHttpsServer server;

  // Sends one request through the services' rules and waits for its result.
  MakerServices::Result fetch(const QUrl& url) {
    std::optional<MakerServices::Result> result;
    QObject owner;
    new MakerServices::Transfer(MakerServices::network()->get(MakerServices::request(url)), &owner,
                                [&](const MakerServices::Result& r) { result = r; });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000); }();
    return result.value_or(MakerServices::Result());
  }

 private slots:
  void initTestCase() { QVERIFY(server.start()); }

  void onlyPlainHttpsAddressesSwitchAServiceOn_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("usable");
    QTest::newRow("https") << "https://services.example.org" << true;
    QTest::newRow("https with port and path") << "https://services.example.org:8443/api/" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("http") << "http://services.example.org" << false;
    QTest::newRow("other scheme") << "ftp://services.example.org" << false;
    QTest::newRow("no host") << "https:///path" << false;
    QTest::newRow("no scheme") << "services.example.org" << false;
    QTest::newRow("user info") << "https://user:pw@services.example.org" << false;
    QTest::newRow("leading space") << " https://services.example.org" << false;
    QTest::newRow("inner space") << "https://services.example.org/a b" << false;
    QTest::newRow("query") << "https://services.example.org/?x=1" << false;
    QTest::newRow("line break") << "https://services.example.org\r\nHost: evil" << false;
  }

  void onlyPlainHttpsAddressesSwitchAServiceOn() {
    QFETCH(QString, value);
    QFETCH(bool, usable);
    QCOMPARE(bool(MakerServices::acceptableBaseURL(value)), usable);
    defaults()->setObject(value, ServicesSettings::firstLaunchServer.name());
    QCOMPARE(KelvaroFirstLaunchNotification::noticeUrl().isEmpty(), !usable);
    if (usable) QVERIFY(KelvaroFirstLaunchNotification::noticeUrl().path().endsWith("/firstlaunch.php"));
    QVERIFY(!KelvaroFirstLaunchNotification::noticeUrl().path().contains("//"));
  }

  void noCookiesAreSentOrKept() {
    server.setResponse(answer(200, "x", {{"Set-Cookie", "session=secret; Path=/"}}));
    QVERIFY(fetch(server.baseUrl().resolved(QUrl("/a"))).isSuccess());
    QVERIFY(fetch(server.baseUrl().resolved(QUrl("/b"))).isSuccess());
    QCOMPARE(server.requests().size(), 2);
    QVERIFY(!server.requests().last().hasHeader("Cookie"));
  }

  void aReplyPastTheCapIsCutShort() {
    server.setResponse(answer(200, QByteArray(MakerServices::MaximumReplySize, 'a')));
    MakerServices::Result atCap = fetch(server.baseUrl());
    QVERIFY(atCap.isSuccess());
    QCOMPARE(atCap.body.size(), MakerServices::MaximumReplySize);
    server.setResponse(answer(200, QByteArray(MakerServices::MaximumReplySize + 1, 'a')));
    const MakerServices::Result over = fetch(server.baseUrl());
    QCOMPARE(over.failure, MakerServices::Result::Failure::TooLarge);
    QVERIFY(over.body.isEmpty());
  }

  void consentBoxesNameTheHost_data() {
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("campaigns");
    QTest::newRow("none set") << "" << "";
    QTest::newRow("notice only") << "https://notice.example.org" << "";
    QTest::newRow("both") << "https://notice.example.org" << "https://offers.example.net/x";
    QTest::newRow("campaigns over http") << "" << "http://offers.example.net";
  }

  void consentBoxesNameTheHost() {
    QFETCH(QString, notice);
    QFETCH(QString, campaigns);
    defaults()->setObject(notice, ServicesSettings::firstLaunchServer.name());
    defaults()->setObject(campaigns, ServicesSettings::campaignServer.name());
    defaults()->removeObjectForKey(ServicesSettings::sendFirstLaunchNotice.name());
    defaults()->removeObjectForKey(ServicesSettings::showCampaigns.name());
    QWidget view;
    PreferencePaneGeneral pane;
    QVERIFY(pane.loadNib(&view));
    const struct {
      QString server;
      const AppSetting& consent;
    } services[] = {{notice, ServicesSettings::sendFirstLaunchNotice}, {campaigns, ServicesSettings::showCampaigns}};
    for (const auto& s : services) {
      auto* box = view.findChild<QCheckBox*>(s.consent.name());
      const std::optional<QUrl> url = MakerServices::acceptableBaseURL(s.server);
      QCOMPARE(box != nullptr, url.has_value());
      if (!box) continue;
      QVERIFY2(box->text().contains(url->host()), qPrintable(box->text()));
      QVERIFY(!box->isChecked());  // off until the user agrees
      QVERIFY(!MakerServices::hasConsent(s.consent));
      box->setChecked(true);
      QVERIFY(MakerServices::hasConsent(s.consent));
    }
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestEndpoints t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_endpoints.moc"
