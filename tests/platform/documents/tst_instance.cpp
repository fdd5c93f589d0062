/*
 * Exercises ApplicationInstance from three sides: the encoded form of its messages, the turning of
 * command-line arguments into a message, and the socket by which one launch hands its request to
 * another. The message tests call static functions and need no socket, while the socket tests each
 * take a fresh path from socketPath(), so they do not meet each other's files. Servers live in the
 * test's own thread and answer from its event loop, which is why the socket tests wait with QTRY
 * macros instead of blocking.
 */
#include "ApplicationInstance.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QtTest>

namespace {
// The counter grows with each call, so the first path ends in inst-1 and the next in inst-2. Call
// it once per test and keep the result: a second call names a different socket.
QString socketPath() {
  static int n = 0;
  return qEnvironmentVariable("XDG_RUNTIME_DIR") + QString("/inst-%1").arg(++n);
}
}  // namespace

class TestInstance : public QObject {
  Q_OBJECT

 private slots:
  void socketNameFollowsTheSettingsPath() {
    const QString name = ApplicationInstance::defaultSocketName();
    QVERIFY(name.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/emblora-"));
    QVERIFY(QRegularExpression("/emblora-\\d+-[0-9a-f]{8}$").match(name).hasMatch());
  }

  void messagesRoundTrip() {
    // The four fields hold different values, so a mix-up between two of them shows in the
    // comparisons. The second path has a blank in it, which must not split it.
    ApplicationInstance::Message m{"open", {"/tmp/a.emblora", "/tmp/b c.svg"}, "startup-1", "token-2"};
    const QByteArray bytes = ApplicationInstance::encode(m);
    QVERIFY(bytes.endsWith('\n'));
    // The bytes go in with their line end still on, so decode() has to accept what encode()
    // returns unchanged.
    const auto back = ApplicationInstance::decode(bytes);
    QVERIFY(back);
    QCOMPARE(back->cmd, m.cmd);
    QCOMPARE(back->files, m.files);
    QCOMPARE(back->startupId, m.startupId);
    QCOMPARE(back->activationToken, m.activationToken);
  }

  void malformedMessagesAreRejected_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not json") << QByteArray("open /tmp/a");
    QTest::newRow("array") << QByteArray("[1,2]");
    QTest::newRow("no version") << QByteArray("{\"cmd\":\"activate\"}");
    // This row has a known command and fails on the number alone. The next five rows carry v as 1,
    // so they are refused for the command or for one field.
    QTest::newRow("other version") << QByteArray("{\"v\":2,\"cmd\":\"activate\"}");
    QTest::newRow("unknown command") << QByteArray("{\"v\":1,\"cmd\":\"delete\",\"files\":[]}");
    QTest::newRow("files not a list") << QByteArray("{\"v\":1,\"cmd\":\"open\",\"files\":\"/tmp/a\"}");
    QTest::newRow("file not a string") << QByteArray("{\"v\":1,\"cmd\":\"open\",\"files\":[1]}");
    // Relative names are resolved by messageForArguments(), which is given the working directory;
    // decode() gets none and refuses them.
    QTest::newRow("relative file") << QByteArray("{\"v\":1,\"cmd\":\"open\",\"files\":[\"a.emblora\"]}");
    QTest::newRow("startup id not a string") << QByteArray("{\"v\":1,\"cmd\":\"activate\",\"startupId\":5}");
    QByteArray huge = "{\"v\":1,\"cmd\":\"open\",\"files\":[\"" + QByteArray(70000, 'a') + "\"]}";
    QTest::newRow("oversized") << huge;
  }
  void malformedMessagesAreRejected() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!ApplicationInstance::decode(bytes));
  }

  void argumentsBecomeAbsoluteLocalFiles() {
    const QString cwd = EmbloraTest::makeTempDir("cwd");
    // The part before the colon looks like a URL scheme. The file exists on disk, and the argument
    // has to come out as a path in cwd, not be dropped like the https one.
    QFile odd(cwd + "/logo:v2.emblora");
    QVERIFY(odd.open(QIODevice::WriteOnly));
    odd.close();
    const auto m = ApplicationInstance::messageForArguments(
        {"a.emblora", "../b.emblora", "/abs/c.svg", "file:///abs/d%20e.emblora", "https://example.org/x.emblora", "logo:v2.emblora"}, cwd);
    QCOMPARE(m.cmd, QString("open"));
    // Six arguments give five files in their given order: the https one is left out, %20 in the
    // file URL becomes a blank, and ../b.emblora loses its dots.
    QCOMPARE(m.files, (QStringList{cwd + "/a.emblora", QDir::cleanPath(cwd + "/../b.emblora"), "/abs/c.svg", "/abs/d e.emblora",
                                   cwd + "/logo:v2.emblora"}));
    QCOMPARE(ApplicationInstance::messageForArguments({}, cwd).cmd, QString("activate"));
  }

  // The first instance must be Primary before the thread starts, or the second could take the name
  // itself.
  void aSecondLaunchHandsItsRequestToTheFirst() {
    const QString name = socketPath();
    ApplicationInstance first(name);
    QCOMPARE(first.start({"activate", {}, {}, {}}), ApplicationInstance::Start::Primary);
    QVERIFY(first.isPrimary());
    // None of the four bits may be set: mode 0600 passes, 0660 does not.
    QVERIFY((QFileInfo(name).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup)) == 0);
    QList<ApplicationInstance::Message> received;
    connect(&first, &ApplicationInstance::messageReceived, this, [&](const ApplicationInstance::Message& m) { received << m; });
    // The second launch runs in a thread here, because its start() waits for the answer.
    ApplicationInstance::Start result = ApplicationInstance::Start::Failed;
    QThread* thread = QThread::create([&] {
      ApplicationInstance second(name);
      result = second.start({"open", {"/tmp/x.emblora"}, {}, {}});
    });
    thread->start();
    QTRY_VERIFY(thread->isFinished());
    delete thread;
    // The thread writes result without a lock, so it is read only after the thread has finished.
    QCOMPARE(result, ApplicationInstance::Start::Forwarded);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().files, QStringList{"/tmp/x.emblora"});
  }

  void malformedAndOversizedMessagesAreIgnored() {
    const QString name = socketPath();
    ApplicationInstance server(name);
    QCOMPARE(server.start({"activate", {}, {}, {}}), ApplicationInstance::Start::Primary);
    int received = 0;
    connect(&server, &ApplicationInstance::messageReceived, this, [&] { ++received; });

    QLocalSocket garbage;
    garbage.connectToServer(name);
    QVERIFY(garbage.waitForConnected(1000));
    garbage.write("{\"v\":1,\"cmd\":\"nonsense\"}\n");
    // The server closes the connection on a message it cannot decode. The client learns of it
    // through the event loop, so the state is polled.
    QTRY_COMPARE(garbage.state(), QLocalSocket::UnconnectedState);
    QVERIFY(!garbage.readAll().contains("ok"));

    QLocalSocket huge;
    huge.connectToServer(name);
    QVERIFY(huge.waitForConnected(1000));
    // That is 71680 bytes. The server has to give up because of the size, as waiting for the line
    // to end would never finish.
    huge.write(QByteArray(70 * 1024, 'x'));  // never a line end
    QTRY_COMPARE(huge.state(), QLocalSocket::UnconnectedState);

    QLocalSocket good;
    good.connectToServer(name);
    QVERIFY(good.waitForConnected(1000));
    good.write(ApplicationInstance::encode({"activate", {}, {}, {}}));
    // One in total: neither bad connection raised the signal, and the server still serves after
    // both.
    QTRY_COMPARE(received, 1);
    // The signal can be seen before the reply has reached this side, so wait for bytes or for the
    // close before reading.
    QTRY_VERIFY(good.bytesAvailable() > 0 || good.state() == QLocalSocket::UnconnectedState);
    QCOMPARE(good.readAll().trimmed(), QByteArray("ok"));
  }

  void aStaleSocketIsReplaced() {
    const QString name = socketPath();
    // A plain file takes the place of the socket. Nothing listens behind it, so start() finds no
    // instance to forward to and has to take over the path.
    QFile stale(name);
    QVERIFY(stale.open(QIODevice::WriteOnly));  // left by a crashed instance
    stale.close();
    ApplicationInstance instance(name);
    QCOMPARE(instance.start({"activate", {}, {}, {}}), ApplicationInstance::Start::Primary);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QCoreApplication app(argc, argv);
  TestInstance t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_instance.moc"
