// The first-launch notice: sent once with consent to a usable server, delivered by any answer of the server;
// a notice that reached no server is tried again a bounded number of times.

#include "KelvaroFirstLaunchNotification.h"
#include "ServicesSettings.h"
#include "ServicesTestSupport.h"
#include "TestSupport.h"

#include <QApplication>

using namespace ServicesTest;
using EmbloraTest::ScriptedResponse;
using Ending = ScriptedResponse::Ending;

Q_DECLARE_METATYPE(ScriptedResponse)

namespace {
const QString Key = QStringLiteral("TestFirstLaunchNoticeDelivered");

KelvaroFirstLaunchNotification* notice() { return KelvaroFirstLaunchNotification::sharedFirstLaunch(); }

bool storedOnDisk() {
  UserDefaults fresh(UserDefaults::standardUserDefaultsPath());
  return fresh.boolForKey(Key);
}
}  // namespace

class TestFirstLaunch : public QObject {
  Q_OBJECT
  EmbloraTest::TestHttpsServer server;

  void finish() { QTRY_VERIFY_WITH_TIMEOUT(!notice()->isSending(), 5000); }

 private slots:
  void initTestCase() {
    QVERIFY(server.start());
    KelvaroFirstLaunchNotification::setPreferenceKeyForFirstLaunchCheck(Key);
    KelvaroFirstLaunchNotification::setIdentifierForFirstLaunchCheck("Emblora");
    QCoreApplication::setApplicationName("Emblora");
    QCoreApplication::setApplicationVersion("3.0.0");
    MakerServices::setPreferredLanguagesForTesting(QStringList{"en-US", "de"});
  }

  void init() {
    server.clear();
    server.setResponse(answer(200));
    defaults()->removeObjectForKey(Key);
    defaults()->removeObjectForKey(KelvaroFirstLaunchNotification::failedAttemptsKey());
    setServer(ServicesSettings::firstLaunchServer.name(), server.baseUrl());
    defaults()->setBool(true, ServicesSettings::sendFirstLaunchNotice.name());
    MakerServices::setTransferTimeoutForTesting(0);
  }

  void nothingIsSentWithoutConsentOrServer_data() {
    QTest::addColumn<bool>("consent");
    QTest::addColumn<QString>("server");
    QTest::newRow("no consent") << false << "";
    QTest::newRow("no server") << true << "none";
    QTest::newRow("plain http") << true << "http";
    QTest::newRow("spaces") << true << " https://127.0.0.1:1";
    QTest::newRow("other scheme") << true << "ftp://127.0.0.1:1";
    QTest::newRow("user info") << true << "https://user:secret@127.0.0.1:1";
    QTest::newRow("no host") << true << "https:///firstlaunch";
  }

  void nothingIsSentWithoutConsentOrServer() {
    QFETCH(bool, consent);
    QFETCH(QString, server);
    EmbloraTest::TestPlainServer plain;
    QVERIFY(plain.start());
    defaults()->setBool(consent, ServicesSettings::sendFirstLaunchNotice.name());
    if (server == "none")
      defaults()->setObject(QString(), ServicesSettings::firstLaunchServer.name());
    else if (server == "http")
      setServer(ServicesSettings::firstLaunchServer.name(), plain.httpUrl());
    else if (!server.isEmpty())
      defaults()->setObject(server.replace(":1", QStringLiteral(":%1").arg(this->server.port())),
                            ServicesSettings::firstLaunchServer.name());
    notice()->checkFirstLaunch();
    QVERIFY(!notice()->isSending());
    settle(200);
    QCOMPARE(this->server.connectionCount(), 0);
    QCOMPARE(plain.connectionCount(), 0);
    QVERIFY(!defaults()->boolForKey(Key));
  }

  void onePostWithTheFourValuesInOrder() {
    notice()->checkFirstLaunch();
    notice()->checkFirstLaunch();  // while sending: ignored
    finish();
    QCOMPARE(server.requests().size(), 1);
    const EmbloraTest::RecordedRequest& r = server.requests().first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/firstlaunch.php"));
    QCOMPARE(QString::fromLatin1(r.query),
             QStringLiteral("product=Emblora&version=3.0.0&system=%1&locale=en-US").arg(MakerServices::systemVersion()));
    QVERIFY(r.body.isEmpty());
    QVERIFY(!r.hasHeader("Cookie"));
    QVERIFY(defaults()->boolForKey(Key));
    QVERIFY(storedOnDisk());

    notice()->checkFirstLaunch();  // delivered: never again
    QVERIFY(!notice()->isSending());
    settle(100);
    QCOMPARE(server.requests().size(), 1);
  }

  void theSystemVersionHasThreeNumbers() {
    QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(MakerServices::systemVersion()).hasMatch());
  }

  void anyAnswerIsADelivery_data() {
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("200") << answer(200) << true;
    QTest::newRow("204") << answer(204) << true;
    QTest::newRow("302") << answer(302, {}, {{"Location", "https://127.0.0.1/elsewhere"}}) << true;
    QTest::newRow("404") << answer(404) << true;
    QTest::newRow("500") << answer(500) << true;
    QTest::newRow("dropped") << ending(Ending::Drop) << false;
    QTest::newRow("cut off") << ending(Ending::CutOff) << false;
    QTest::newRow("timeout") << ending(Ending::Never) << false;
  }

  void anyAnswerIsADelivery() {
    QFETCH(ScriptedResponse, response);
    QFETCH(bool, delivered);
    // Only the server that never answers is waited out; the other rows end by what their server does.
    MakerServices::setTransferTimeoutForTesting(QByteArray(QTest::currentDataTag()) == "timeout" ? 400 : 0);
    server.setResponse(response);
    if (!delivered) QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^first-launch notice not delivered: "));
    notice()->checkFirstLaunch();
    finish();
    QCOMPARE(defaults()->boolForKey(Key), delivered);
    QCOMPARE(storedOnDisk(), delivered);
    if (delivered) {
      QVERIFY(!defaults()->contains(KelvaroFirstLaunchNotification::failedAttemptsKey()));
      return;
    }
    // The next launch tries again (Qt itself may have resent a request whose connection dropped).
    const qsizetype sent = server.requests().size();
    server.setResponse(answer(200));
    notice()->checkFirstLaunch();
    finish();
    QCOMPARE(server.requests().size(), sent + 1);
    QVERIFY(defaults()->boolForKey(Key));
    QVERIFY(!defaults()->contains(KelvaroFirstLaunchNotification::failedAttemptsKey()));
  }

  // Ten launches that reach no server are the last that try; a stored count of another type starts afresh.
  void retriesAreBounded_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("sends");
    QTest::newRow("none") << QVariant() << true;
    QTest::newRow("9") << QVariant(9) << true;
    QTest::newRow("10") << QVariant(10) << false;
    QTest::newRow("huge") << QVariant(Q_INT64_C(1) << 60) << false;
    QTest::newRow("negative") << QVariant(-5) << true;
    QTest::newRow("text") << QVariant("many") << true;
  }

  void retriesAreBounded() {
    QFETCH(QVariant, stored);
    QFETCH(bool, sends);
    if (stored.isValid()) defaults()->setObject(stored, KelvaroFirstLaunchNotification::failedAttemptsKey());
    notice()->checkFirstLaunch();
    QCOMPARE(notice()->isSending(), sends);
    finish();
    QCOMPARE(server.requests().size(), sends ? 1 : 0);
    QCOMPARE(defaults()->boolForKey(Key), sends);
  }

  void failedAttemptsAreCounted() {
    setServer(ServicesSettings::firstLaunchServer.name(), refusingURL());
    for (int launch = 1; launch <= 10; ++launch) {
      QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^first-launch notice not delivered: "));
      notice()->checkFirstLaunch();
      QVERIFY(notice()->isSending());
      finish();
      QCOMPARE(defaults()->integerForKey(KelvaroFirstLaunchNotification::failedAttemptsKey()), launch);
    }
    notice()->checkFirstLaunch();
    QVERIFY(!notice()->isSending());
    QVERIFY(!defaults()->boolForKey(Key));
  }

  void failuresToConnectAreRetried_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("refused") << "refused";
    QTest::newRow("not TLS") << "plain";
    QTest::newRow("no such host") << "dns";
    QTest::newRow("untrusted certificate") << "untrusted";
  }

  void failuresToConnectAreRetried() {
    QFETCH(QString, kind);
    EmbloraTest::TestPlainServer plain;
    QVERIFY(plain.start());
    EmbloraTest::TestHttpsServer untrusted;
    QVERIFY(untrusted.start(false));
    QUrl url = refusingURL();
    if (kind == "untrusted") url = untrusted.baseUrl();
    if (kind == "plain") url = QUrl(plain.httpUrl().toString().replace("http:", "https:"));
    if (kind == "dns") url = QUrl("https://no-such-host.invalid");
    setServer(ServicesSettings::firstLaunchServer.name(), url);
    MakerServices::setTransferTimeoutForTesting(3000);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^first-launch notice not delivered: "));
    notice()->checkFirstLaunch();
    finish();
    QVERIFY(!defaults()->boolForKey(Key));
    QVERIFY(untrusted.requests().isEmpty());
    setServer(ServicesSettings::firstLaunchServer.name(), server.baseUrl());
    notice()->checkFirstLaunch();
    finish();
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(defaults()->boolForKey(Key));
  }

  void unknownValuesAndEncoding_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("query");
    // Qt never leaves the application without a name: an empty one becomes the executable's.
    QTest::newRow("nothing known") << "" << "" << "" << QStringList() << "product=app-services-firstlaunch&version=UNKOWN&system=%1&locale=UNKOWN";
    QTest::newRow("empty language") << "E" << "x" << "1" << QStringList{""} << "product=E&version=1&system=%1&locale=UNKOWN";
    QTest::newRow("application name") << "" << "My App" << "3.1 beta" << QStringList{"fr-CA"}
                                       << "product=My%20App&version=3.1%20beta&system=%1&locale=fr-CA";
    QTest::newRow("ampersand and accent") << "A&B" << "x" << "1+1" << QStringList{QString::fromUtf8("x&y=\xc3\xa9")}
                                          << "product=A%26B&version=1%2B1&system=%1&locale=x%26y%3D%C3%A9";
  }

  void unknownValuesAndEncoding() {
    QFETCH(QString, identifier);
    QFETCH(QString, appName);
    QFETCH(QString, version);
    QFETCH(QStringList, languages);
    QFETCH(QString, query);
    KelvaroFirstLaunchNotification::setIdentifierForFirstLaunchCheck(identifier);
    const QString oldName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(appName);
    QCoreApplication::setApplicationVersion(version);
    MakerServices::setPreferredLanguagesForTesting(languages);
    notice()->checkFirstLaunch();
    finish();
    KelvaroFirstLaunchNotification::setIdentifierForFirstLaunchCheck("Emblora");
    QCoreApplication::setApplicationName(oldName);
    QCoreApplication::setApplicationVersion("3.0.0");
    MakerServices::setPreferredLanguagesForTesting(QStringList{"en-US"});
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(QString::fromLatin1(server.requests().first().query), query.arg(MakerServices::systemVersion()));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestFirstLaunch t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_firstlaunch.moc"
