// The campaign check: when it asks, what it asks, which replies make a campaign, and the viewer.

#include "DesktopServices.h"
#include "DelayedPerform.h"
#include "KLAds.h"
#include "KLAdsMacViewer.h"
#include "ServicesSettings.h"
#include "ServicesTestSupport.h"
#include "TestSupport.h"
#include "TestTimers.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace ServicesTest;
using EmbloraTest::ScriptedResponse;
using Ending = ScriptedResponse::Ending;

Q_DECLARE_METATYPE(ScriptedResponse)

namespace {
const QDateTime Now = QDateTime(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);

struct Delegate : KLAdsDelegateProtocol {
  QString identifier = "Emblora";
  QString version = "3.0.0";
  QString language = "en";
  QString applicationIdentifierForAds(KLAds*) override { return identifier; }
  QString applicationVersionForAds(KLAds*) override { return version; }
  QString applicationLanguageIdentifierForAds(KLAds*) override { return language; }
};

KLAds* ads() { return KLAds::sharedKLAds(); }

QByteArray plist(const QByteArray& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + inner + "</dict>\n</plist>\n";
}

QByteArray entry(const char* key, const QByteArray& value) { return QByteArray("  <key>") + key + "</key><string>" + value + "</string>\n"; }

QByteArray campaign(const QByteArray& id = "spring-2030", const QByteArray& title = "Spring Offer",
                    const QByteArray& display = "https://ads.example.org/spring", const QByteArray& promoted = "https://shop.example.org/spring",
                    const QByteArray& extra = {}) {
  QByteArray inner;
  if (!id.isNull()) inner += entry("campaignID", id);
  if (!title.isNull()) inner += entry("campaignTitle", title);
  if (!display.isNull()) inner += entry("displayURL", display);
  if (!promoted.isNull()) inner += entry("promotedURL", promoted);
  return plist(inner + extra);
}

QList<KLAdsMacViewerWindow*> shownViewers() {
  QList<KLAdsMacViewerWindow*> found;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* viewer = qobject_cast<KLAdsMacViewerWindow*>(w); viewer && viewer->isVisible()) found << viewer;
  }
  return found;
}

void closeViewers() {
  for (KLAdsMacViewerWindow* w : shownViewers()) w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
}  // namespace

class TestAds : public QObject {
  Q_OBJECT
  EmbloraTest::TestHttpsServer server;
  Delegate delegate;
  QList<QUrl> opened;

  void setFirstLaunch(qint64 secondsAgo) {
    defaults()->setDate(Now.addSecs(-secondsAgo), ServicesSettings::adsFirstLaunchDate.name());
  }

  // Runs one check to its end; answers whether a request was made.
  bool check() {
    const int before = int(server.requests().size());
    ads()->checkAndShowAdsWithDelegate(&delegate);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!ads()->currentAdsQuery(), 5000); }();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return server.requests().size() > before;
  }

  KLAdsMacViewerWindow* waitForViewer() {
    [&] { QTRY_COMPARE_WITH_TIMEOUT(shownViewers().size(), 1, 3000); }();
    return shownViewers().value(0);
  }

 private slots:
  void initTestCase() {
    QVERIFY(server.start());
    KLAds::setClockForTesting([] { return Now; });
    KLAds::setShowDelayForTesting(20);
    DesktopServices::setUrlOpenerForTesting([this](const QUrl& url) {
      opened << url;
      return true;
    });
  }

  void init() {
    server.clear();
    server.setResponse(answer(200, campaign()));
    opened.clear();
    delegate = Delegate();
    setServer(ServicesSettings::campaignServer.name(), server.baseUrl());
    defaults()->setBool(true, ServicesSettings::showCampaigns.name());
    defaults()->removeObjectForKey("KLAdsCampaign_spring-2030_Discarded");
    defaults()->removeObjectForKey(KLAdsCampaign::globalNeverShowAgainFlagKeyForPreferences());
    MakerServices::setTransferTimeoutForTesting(0);
  }

  void cleanup() {
    DelayedPerform::cancelPreviousPerformRequests(ads());
    closeViewers();
  }

  void theFirstLaunchNeverAsks() {
    QVERIFY(!defaults()->contains(ServicesSettings::adsFirstLaunchDate.name()));
    ads();  // made now: records the first launch
    QCOMPARE(defaults()->dateForKey(ServicesSettings::adsFirstLaunchDate.name()), Now);
    QVERIFY(!check());
  }

  void asksOnlyAfterThreeDays_data() {
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<bool>("asks");
    QTest::newRow("three days exactly") << qint64(259200) << false;
    QTest::newRow("one second more") << qint64(259201) << true;
    QTest::newRow("a year") << qint64(31536000) << true;
    QTest::newRow("in the future") << qint64(-5) << false;
  }

  void asksOnlyAfterThreeDays() {
    QFETCH(qint64, secondsAgo);
    QFETCH(bool, asks);
    setFirstLaunch(secondsAgo);
    QCOMPARE(check(), asks);
  }

  void asksOnlyWithConsentAndServer_data() {
    QTest::addColumn<bool>("consent");
    QTest::addColumn<QString>("server");
    QTest::newRow("no consent") << false << "";
    QTest::newRow("no server") << true << "none";
    QTest::newRow("plain http") << true << "http";
    QTest::newRow("other scheme") << true << "file:///etc";
  }

  void asksOnlyWithConsentAndServer() {
    QFETCH(bool, consent);
    QFETCH(QString, server);
    EmbloraTest::TestPlainServer plain;
    QVERIFY(plain.start());
    setFirstLaunch(400000);
    defaults()->setBool(consent, ServicesSettings::showCampaigns.name());
    if (server == "none")
      defaults()->setObject(QString(), ServicesSettings::campaignServer.name());
    else if (server == "http")
      setServer(ServicesSettings::campaignServer.name(), plain.httpUrl());
    else if (!server.isEmpty())
      defaults()->setObject(server, ServicesSettings::campaignServer.name());
    QVERIFY(!check());
    QVERIFY(!ads()->currentAdsQuery());
    settle(100);
    QCOMPARE(plain.connectionCount(), 0);
    QCOMPARE(this->server.connectionCount(), 0);
  }

  void aSecondCheckDuringAQueryIsIgnored() {
    setFirstLaunch(400000);
    ScriptedResponse slow = answer(200, campaign());
    slow.delayMs = 300;
    server.setResponse(slow);
    ads()->checkAndShowAdsWithDelegate(&delegate);
    KLAdsQuery* running = ads()->currentAdsQuery();
    QVERIFY(running);
    ads()->checkAndShowAdsWithDelegate(&delegate);
    QCOMPARE(ads()->currentAdsQuery(), running);
    QVERIFY(check());
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(waitForViewer());
  }

  void theQueryCarriesThePresentValues_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("query");
    QTest::newRow("all") << "3.0.0" << "Emblora" << "en" << "version=3.0.0&appIdentifier=Emblora&language=en&systemVersion=%1";
    QTest::newRow("no language") << "3.0.0" << "Emblora" << "" << "version=3.0.0&appIdentifier=Emblora&systemVersion=%1";
    QTest::newRow("no version") << "" << "Emblora" << "de-DE" << "appIdentifier=Emblora&language=de-DE&systemVersion=%1";
    QTest::newRow("encoded") << "3 beta" << "A&B" << QString::fromUtf8("\xc3\xa9") << "version=3%20beta&appIdentifier=A%26B&language=%C3%A9&systemVersion=%1";
  }

  void theQueryCarriesThePresentValues() {
    QFETCH(QString, version);
    QFETCH(QString, identifier);
    QFETCH(QString, language);
    QFETCH(QString, query);
    delegate.version = version;
    delegate.identifier = identifier;
    delegate.language = language;
    setFirstLaunch(400000);
    QVERIFY(check());
    const EmbloraTest::RecordedRequest& r = server.requests().first();
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.path, QByteArray("/currentcampaign.php"));
    QCOMPARE(QString::fromLatin1(r.query), query.arg(MakerServices::systemVersion()));
    QVERIFY(!r.hasHeader("Cookie"));
  }

  void replies_data() {
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("before");  // "global": the never-again flag is set; "discarded": this campaign was seen
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("boxVisible");
    const QByteArray overridden = "  <key>neverShowOverridden</key><false/>\n";
    QTest::newRow("valid") << answer(200, campaign()) << "" << true << true;
    QTest::newRow("no id") << answer(200, campaign(QByteArray())) << "" << false << false;
    QTest::newRow("no title") << answer(200, campaign("a", QByteArray())) << "" << false << false;
    QTest::newRow("no display URL") << answer(200, campaign("a", "t", QByteArray())) << "" << false << false;
    QTest::newRow("no promoted URL") << answer(200, campaign("a", "t", "https://a.example", QByteArray())) << "" << false << false;
    QTest::newRow("empty id") << answer(200, campaign("")) << "" << false << false;
    QTest::newRow("empty title") << answer(200, campaign("a", "")) << "" << false << false;
    QTest::newRow("empty display URL") << answer(200, campaign("a", "t", "")) << "" << false << false;
    QTest::newRow("empty promoted URL") << answer(200, campaign("a", "t", "https://a.example", "")) << "" << false << false;
    QTest::newRow("http display URL") << answer(200, campaign("a", "t", "http://ads.example.org/")) << "" << false << false;
    QTest::newRow("http promoted URL") << answer(200, campaign("a", "t", "https://a.example", "http://shop.example.org/")) << "" << false << false;
    QTest::newRow("script URL") << answer(200, campaign("a", "t", "https://a.example", "javascript:alert(1)")) << "" << false << false;
    QTest::newRow("file URL") << answer(200, campaign("a", "t", "file:///etc/passwd")) << "" << false << false;
    QTest::newRow("id with slash") << answer(200, campaign("../x/y")) << "" << false << false;
    QTest::newRow("id of 500") << answer(200, campaign(QByteArray(500, 'a'))) << "" << false << false;
    QTest::newRow("id with blank") << answer(200, campaign("a b")) << "" << false << false;
    QTest::newRow("id as integer") << answer(200, plist("  <key>campaignID</key><integer>7</integer>\n" + entry("campaignTitle", "t") +
                                                       entry("displayURL", "https://a.example") + entry("promotedURL", "https://b.example")))
                                   << "" << false << false;
    QTest::newRow("array reply") << answer(200, "<?xml version=\"1.0\"?><plist><array><string>x</string></array></plist>") << "" << false << false;
    QTest::newRow("overridden despite the flag") << answer(200, campaign("spring-2030", "Spring Offer", "https://ads.example.org/spring",
                                                                         "https://shop.example.org/spring", overridden))
                                                 << "global" << true << false;
    QTest::newRow("global flag") << answer(200, campaign()) << "global" << false << false;
    QTest::newRow("discarded") << answer(200, campaign()) << "discarded" << false << false;
    QTest::newRow("over 64 KB") << answer(200, campaign("a", "t", "https://a.example", "https://b.example",
                                                        "<!--" + QByteArray(70 * 1024, 'x') + "-->"))
                                << "" << false << false;
    QTest::newRow("1 MB of garbage") << answer(200, QByteArray(1024 * 1024, '\xa7')) << "" << false << false;
    QTest::newRow("binary") << answer(200, QByteArray("bplist00\xd1\x01\x02", 11)) << "" << false << false;
    QTest::newRow("doctype") << answer(200, "<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"x.dtd\">" + campaign().mid(39)) << "" << true << true;
    QTest::newRow("doctype declaring entities")
        << answer(200, "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"x\">]>" + campaign().mid(39)) << "" << false << false;
    QTest::newRow("empty body") << answer(200) << "" << false << false;
    QTest::newRow("500") << answer(500, campaign()) << "" << false << false;
    QTest::newRow("redirect") << answer(302, campaign(), {{"Location", "https://127.0.0.1/other.php"}}) << "" << false << false;
    QTest::newRow("cut off") << ending(Ending::CutOff) << "" << false << false;
    QTest::newRow("dropped") << ending(Ending::Drop) << "" << false << false;
    QTest::newRow("timeout") << ending(Ending::Never) << "" << false << false;
  }

  void replies() {
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, before);
    QFETCH(bool, shown);
    QFETCH(bool, boxVisible);
    // Only the server that never answers is waited out; the other rows end by what their server does. The
    // request must reach the server before the deadline, which takes more than a moment on a loaded machine.
    MakerServices::setTransferTimeoutForTesting(QByteArray(QTest::currentDataTag()) == "timeout" ? 2500 : 0);
    server.setResponse(response);
    if (before == "global") KLAdsCampaign::setGlobalNeverShowAgainFlag();
    if (before == "discarded") defaults()->setBool(true, "KLAdsCampaign_spring-2030_Discarded");
    setFirstLaunch(400000);
    QVERIFY(check());
    if (!shown) {
      QTRY_VERIFY_WITH_TIMEOUT(!ads()->currentAdsQuery(), 30000);  // the reply has been read, or its failure met
      QVERIFY(EmbloraTest::runTimersDueWithin(0));
      QVERIFY(shownViewers().isEmpty());
      QCOMPARE(DelayedPerform::pendingCount(ads()), 0);
      return;
    }
    KLAdsMacViewerWindow* window = waitForViewer();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QString("Spring Offer"));
    QCOMPARE(window->size(), QSize(KLAdsMacViewer::WindowWidth, KLAdsMacViewer::WindowHeight));
#ifndef EMBLORA_WITH_WEBENGINE
    QCOMPARE(window->findChild<QLabel*>("campaignTitleLabel")->text(), QString("Spring Offer"));
#endif
    QCOMPARE(window->findChild<QCheckBox*>("neverShowAgainCheckBox")->isVisible(), boxVisible);
    QVERIFY(opened.isEmpty());  // nothing leaves without the user
  }

  void theViewersButtons_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<QUrl>>("opens");
    QTest::addColumn<bool>("neverAgain");
    const QUrl promoted("https://shop.example.org/spring");
    QTest::newRow("open") << "open" << QList<QUrl>{promoted} << false;
    QTest::newRow("return key") << "return" << QList<QUrl>{promoted} << false;
    QTest::newRow("no thanks") << "nothanks" << QList<QUrl>{} << false;
    QTest::newRow("no thanks, never again") << "nevermore" << QList<QUrl>{} << true;
    QTest::newRow("close button") << "close" << QList<QUrl>{} << false;
    QTest::newRow("escape") << "escape" << QList<QUrl>{} << false;
  }

  void theViewersButtons() {
    QFETCH(QString, action);
    QFETCH(QList<QUrl>, opens);
    QFETCH(bool, neverAgain);
    setFirstLaunch(400000);
    QVERIFY(check());
    KLAdsMacViewerWindow* window = waitForViewer();
    QVERIFY(window);
    QPointer<KLAdsMacViewerWindow> guard(window);
    if (action == "open") window->findChild<QPushButton*>("openButton")->click();
    if (action == "return") QTest::keyClick(window, Qt::Key_Return);
    if (action == "escape") QTest::keyClick(window, Qt::Key_Escape);
    if (action == "nothanks") window->findChild<QPushButton*>("noThanksButton")->click();
    if (action == "nevermore") {
      window->findChild<QCheckBox*>("neverShowAgainCheckBox")->setChecked(true);
      window->findChild<QPushButton*>("noThanksButton")->click();
    }
    if (action == "close") window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);  // the viewer went with its window
    QCOMPARE(opened, opens);
    QVERIFY(defaults()->boolForKey("KLAdsCampaign_spring-2030_Discarded"));
    QCOMPARE(KLAdsCampaign::globalNeverShowAgainFlagIsSet(), neverAgain);
    // Never shown again, whichever way it closed.
    QVERIFY(check());
    settle(100);
    QVERIFY(shownViewers().isEmpty());
  }

#ifndef EMBLORA_WITH_WEBENGINE
  void thePageOpensInTheBrowser() {
    setFirstLaunch(400000);
    QVERIFY(check());
    KLAdsMacViewerWindow* window = waitForViewer();
    QVERIFY(window);
    window->findChild<QPushButton*>("showInBrowserButton")->click();
    QCOMPARE(opened, QList<QUrl>{QUrl("https://ads.example.org/spring")});
    QVERIFY(window->isVisible());  // the campaign stays until the user decides
    QVERIFY(!defaults()->boolForKey("KLAdsCampaign_spring-2030_Discarded"));
  }
#endif

  // Last: the application quits with a campaign waiting for its delay.
  void quittingCancelsTheDelayedShow() {
    KLAds::setShowDelayForTesting(300);
    setFirstLaunch(400000);
    QVERIFY(check());
    QCOMPARE(DelayedPerform::pendingCount(ads()), 1);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    QCOMPARE(DelayedPerform::pendingCount(ads()), 0);
    settle(400);
    QVERIFY(shownViewers().isEmpty());
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestAds t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_ads.moc"
