// The launch path as a program runs it: phases, files of the command line, the single instance, SIGTERM
// with recovery copies, and their adoption at the next launch.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

// Runs the EMBLORA_PROBE program as real processes and follows them by the lines they print. The
// processes share config, data and runtime folders under one temporary root, and that is how a
// later launch finds the running one or the copies it left.
class TestLaunch : public QObject {
  Q_OBJECT

  QString root;
  // Filled in initTestCase(). start() works on a copy, so the extra variables of one launch do not
  // reach the next.
  QProcessEnvironment environment;

  // The process is a child of the test object and is deleted with it. Its standard error goes to
  // the test's own, so only standard output is left to be read as lines.
  QProcess* start(const QStringList& arguments, const QMap<QString, QString>& extra = {}) {
    auto* p = new QProcess(this);
    QProcessEnvironment env = environment;
    for (auto it = extra.begin(); it != extra.end(); ++it) env.insert(it.key(), it.value());
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(EMBLORA_PROBE), arguments);
    return p;
  }
  // Appends the whole lines that have arrived to the list, trimmed, and looks for an exact match.
  // The list is kept by the caller, so a line read during an earlier call counts at once. It gives
  // up after ms, or sooner if the process has ended and no line is left.
  static bool waitForLine(QProcess* p, QStringList* lines, const QString& line, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      while (p->canReadLine()) *lines << QString::fromUtf8(p->readLine()).trimmed();
      if (lines->contains(line)) return true;
      if (p->state() == QProcess::NotRunning && !p->canReadLine()) return lines->contains(line);
      // Waiting in slices of 100 ms lets the loop check the time limit and the end of the process
      // again.
      p->waitForReadyRead(100);
    }
    return false;
  }
  // The text "first" is stored as TEXT:first, and the probe reports it without the prefix, as in
  // "add a.emblora first".
  QString makeDocument(const QString& name, const QByteArray& text) {
    const QString path = root + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("TEXT:" + text);
    return path;
  }
  // Searches below data only, so the documents that makeDocument() puts directly into root are not
  // counted.
  QStringList recoveryCopies() const {
    QStringList copies;
    QDirIterator it(root + "/data", {"*.emblora"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) copies << it.next();
    return copies;
  }

 private slots:
  void initTestCase() {
    root = EmbloraTest::makeTempDir("launch");
    QDir().mkpath(root + "/runtime");
    // Access for the owner alone, mode 0700, as the XDG rules ask of a runtime folder.
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", root + "/config");
    environment.insert("XDG_DATA_HOME", root + "/data");
    environment.insert("XDG_RUNTIME_DIR", root + "/runtime");
    environment.insert("EMBLORA_PROBE_SETTINGS", root + "/config/Emblora/Emblora.conf");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
  }

  void secondLaunchesForwardAndSigtermKeepsTheEdits() {
    const QString a = makeDocument("a.emblora", "first");
    const QString b = makeDocument("b.emblora", "second");
    QStringList lines;
    QProcess* primary = start({a}, {{"EMBLORA_PROBE_EDIT", "1"}});
    // The edit has to be done before b is opened, as the count of copies further down relies on a
    // being the only edited document.
    QVERIFY2(waitForLine(primary, &lines, "edited"), qPrintable(lines.join(" | ")));
    // The order is part of the check: the file of the command line is added after phase1 and
    // before phase2.
    QCOMPARE(lines.mid(0, 3), (QStringList{"phase1", "add a.emblora first", "phase2 1"}));

    QProcess* second = start({b});
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(!QString::fromUtf8(second->readAllStandardOutput()).contains("phase1"));  // never started its own
    QVERIFY2(waitForLine(primary, &lines, "add b.emblora second"), qPrintable(lines.join(" | ")));

    QProcess* third = start({});
    QVERIFY(third->waitForFinished(10000));
    QCOMPARE(third->exitCode(), 0);
    QVERIFY2(waitForLine(primary, &lines, "reopen visible"), qPrintable(lines.join(" | ")));

    ::kill(pid_t(primary->processId()), SIGTERM);  // logout: no prompts, recovery copies, quit
    QVERIFY(primary->waitForFinished(10000));
    // The last lines may still be in the buffer after the process has ended, so they are collected
    // here. The next check reports them if the wanted one is missing.
    waitForLine(primary, &lines, "exit 0");
    QVERIFY2(lines.contains("exit 0"), qPrintable(lines.join(" | ")));
    QCOMPARE(recoveryCopies().size(), 1);  // b was opened after the edits: only a is edited
    QFile file(a);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("TEXT:first"));  // the user's file untouched

    QStringList next;
    // No file is named, so the document can only come from the recovery copy: it appears under its
    // own name, a.emblora, with the text "edited" where the file itself still says "first".
    QProcess* relaunch = start({}, {{"EMBLORA_PROBE_QUIT", "1"}});
    QVERIFY(relaunch->waitForFinished(10000));
    waitForLine(relaunch, &next, "exit 0");
    QVERIFY2(next.contains("add a.emblora edited"), qPrintable(next.join(" | ")));
    QVERIFY2(next.contains("phase2 1"), qPrintable(next.join(" | ")));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QCoreApplication app(argc, argv);
  TestLaunch t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_launch.moc"
