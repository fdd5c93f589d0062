// The real program as a new user starts it: nothing installed, empty settings and data folders, files
// named on its command line.

#include "ECBaseObject.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECStarObject.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QUuid>
#include <QtTest>

#include <csignal>

namespace {
// Built from a path fixed at compile time, so the tests run the binary of this build tree and not
// one found through PATH.
const QString kProgram = QStringLiteral(EMBLORA_BINARY_DIR "/bin/emblora");

// Builds a document in the test process and returns its archived bytes. The canvas size is what
// tells one document from another: a test that puts 300 by 200 on disk and 400 by 400 in a copy
// can see from the bytes which of the two it is reading.
QByteArray savedDocument(const QSizeF& canvas) {
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  document->objectsContainer()->setSize(canvas);
  auto star = std::make_shared<ECStarObject>();
  star->setFrame(QRectF(10, 10, 80, 80));
  document->objectsContainer()->addObject(star);
  return ECDocument::archiveDocument(document.get());
}

const QByteArray kSVG = "<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'>"
                        "<rect x='10' y='10' width='50' height='30' fill='#c03020'/></svg>";

// A file that cannot be opened yields a marker text instead of an empty array, so a comparison can
// tell it from an empty file and the failure message shows it.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces any existing contents. A failed check marks the running test as failed but returns only
// from this helper.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(bytes), bytes.size());
}
}  // namespace

// Runs the built program as a child process and judges it from outside: by the settings file it
// writes, the files it creates, moves or removes, its error output and its exit status. Each test
// first prepares a user folder through freshUser, places files there, starts the program with that
// environment and polls with waitUntil until the expected state shows on disk. Folder names must
// differ between tests, because all of them lie under the one root made in initTestCase.
class TestProgram : public QObject {
  Q_OBJECT

  QString root;

  // A fresh user: home, settings, data, cache and runtime folders of its own.
  QProcessEnvironment freshUser(const QString& name) {
    const QString home = root + "/" + name;
    for (const char* sub : {"config", "data", "cache", "runtime"}) QDir().mkpath(home + "/" + sub);
    // The XDG specification requires the runtime folder to be accessible to its owner alone.
    QFile::setPermissions(home + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Starts from the inherited environment so that things like library paths still reach the
    // child; only what would lead to the real user's folders, display or language is replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("EMBLORA_LANGUAGE");
    return env;
  }
  // Follows the layout QSettings uses on Linux, organisation folder then application file, below
  // the child's config folder. The test process has a different environment, so the path is
  // spelled out instead of left to QSettings.
  static QString settingsPath(const QProcessEnvironment& env) { return env.value("XDG_CONFIG_HOME") + "/Emblora/Emblora.conf"; }
  static QStringList recentPaths(const QProcessEnvironment& env) {
    QSettings settings(settingsPath(env), QSettings::IniFormat);
    QStringList paths;
    for (const QString& url : settings.value("RecentDocumentURLs").toStringList()) paths << QUrl(url).toLocalFile();
    return paths;
  }
  // Polls about every 100 ms; waitForFinished serves as the pause and also lets QProcess notice an
  // exit and collect output. The condition is tried once more after the process ends or time runs
  // out, so a change made at the last moment still counts. Conditions may run many times and must
  // allow for that.
  static bool waitUntil(const std::function<bool()>& condition, QProcess* process, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      if (condition()) return true;
      if (process->state() == QProcess::NotRunning) return condition();
      process->waitForFinished(100);
    }
    return condition();
  }
  // Asks the program to quit and requires a clean exit. Without a handler SIGTERM would end the
  // process as a crash exit, so this also checks that the program turns the signal into an orderly
  // shutdown with code 0.
  static void stop(QProcess* process) {
    ::kill(pid_t(process->processId()), SIGTERM);
    QVERIFY(process->waitForFinished(20000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
  }

 private slots:
  void initTestCase() {
    QVERIFY2(QFileInfo(kProgram).isExecutable(), qPrintable(kProgram));
    root = EmbloraTest::makeTempDir("program");
  }

  // Whether a file opens does not depend on the system's MIME database (which knows no Emblora type
  // from the build tree): suffixes in any case, and the contents where the suffix is missing.
  void opensFilesNamedOnTheCommandLine_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("opens");
    const QByteArray document = savedDocument(QSizeF(300, 200));
    QTest::newRow("saved document") << "Logo.emblora" << document << true;
    QTest::newRow("upper-case suffix") << "LOGO.EMBLORA" << document << true;
    QTest::newRow("no suffix") << "logo" << document << true;
    QTest::newRow("svg") << "drawing.svg" << kSVG << true;
    QTest::newRow("upper-case svg") << "DRAWING.SVG" << kSVG << true;
    QTest::newRow("svg without suffix") << "drawing" << kSVG << true;
    // The suffix is right here and in the next row, but the contents are not: a suffix alone must
    // not make a file count as opened.
    QTest::newRow("damaged document") << "damaged.emblora" << document.left(document.size() / 2) << false;
    QTest::newRow("random bytes") << "random.emblora" << QByteArray(5000, 'x') << false;
    QTest::newRow("text file") << "notes.txt" << QByteArray("just some notes") << false;
  }
  void opensFilesNamedOnTheCommandLine() {
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(bool, opens);
    // Gives each row its own user, for example "upper-case-svg", so recent documents from one row
    // cannot satisfy the check of another.
    const QProcessEnvironment env = freshUser(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    const QString folder = env.value("HOME") + "/Documents";
    QDir().mkpath(folder);
    const QString file = folder + "/" + name;
    const QString marker = folder + "/marker.emblora";
    writeFile(file, contents);
    writeFile(marker, savedDocument(QSizeF(50, 50)));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // The marker must come last. For the rows that should not open, its arrival in the recent list
    // is the only sign that the file before it was already handled.
    program.start(kProgram, {file, marker});
    QVERIFY(program.waitForStarted());
    // Files open in order: once the marker is a recent document, the file before it has had its turn.
    QVERIFY2(waitUntil([&] { return recentPaths(env).contains(marker); }, &program), qPrintable(recentPaths(env).join(", ")));
    // A file that cannot be opened must not end the program either.
    QCOMPARE(program.state(), QProcess::Running);
    QCOMPARE(recentPaths(env).contains(file), opens);
    stop(&program);
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), contents);  // opening never changes the user's file
  }

  // Saves killed in an earlier run left their temporaries beside a recent document and among the recovery
  // copies: the next start removes them, and leaves files of similar names alone.
  void aStartRemovesWhatKilledSavesLeft() {
    const QProcessEnvironment env = freshUser("killed-saves");
    const QString home = env.value("HOME");
    const QString logo = home + "/Logo.emblora";
    const QByteArray onDisk = savedDocument(QSizeF(300, 200));
    writeFile(logo, onDisk);
    // A complete, valid document of another size, so the later comparison of the logo would also
    // reveal a leftover being put in its place.
    const QString left = home + "/.Logo.emblora.saving-Ab12Cd";
    writeFile(left, savedDocument(QSizeF(400, 400)));
    // Each name misses the pattern in one way: extra text after the random part, no leading dot
    // and "saving" mark, or a document that is not in the recent list.
    const QStringList foreign{home + "/.Logo.emblora.saving-Ab12Cd.txt", home + "/Logo.emblora.Ab12Cd", home + "/.Other.emblora.saving-Ab12Cd"};
    for (const QString& path : foreign) writeFile(path, "not ours");
    // A session folder from an earlier run, holding nothing but a half-written temporary, so the
    // whole folder is expected to go.
    const QString crashed = env.value("XDG_DATA_HOME") + "/Emblora/Emblora/Autosave/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(crashed);
    writeFile(crashed + "/." + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".emblora.saving-Zz9Yy8", "half a copy");
    {
      // The inner scope matters: the destructor of QSettings writes the file, which has to happen
      // before the program starts and reads it.
      QSettings settings(settingsPath(env), QSettings::IniFormat);
      settings.setValue("RecentDocumentURLs", QStringList{QUrl::fromLocalFile(logo).toString()});
    }

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(kProgram, {});
    QVERIFY(program.waitForStarted());
    QVERIFY(waitUntil([&] { return !QFileInfo::exists(left) && !QFileInfo::exists(crashed); }, &program));
    QCOMPARE(program.state(), QProcess::Running);
    QCOMPARE(readFile(logo), onDisk);
    for (const QString& path : foreign) QCOMPARE(readFile(path), QByteArray("not ours"));
    stop(&program);
  }

  // A run with two edited documents is killed; a copy is damaged afterwards. The next launch reopens the
  // readable one (its copy becomes the new run's) and keeps the damaged one aside, saying where.
  void recoveryAfterACrash() {
    const QProcessEnvironment env = freshUser("recovery");
    const QString appData = env.value("XDG_DATA_HOME") + "/Emblora/Emblora";
    const QString autosave = appData + "/Autosave";
    const QString logo = env.value("HOME") + "/Logo.emblora";
    const QByteArray onDisk = savedDocument(QSizeF(300, 200));
    writeFile(logo, onDisk);
    const QString idA = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString idB = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString crashed = autosave + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(crashed);
    const QByteArray edits = savedDocument(QSizeF(400, 400));
    // Differs from the 300 by 200 document on disk, so the final checks can tell the recovered
    // edits from the saved file.
    writeFile(crashed + "/" + idA + ".emblora", edits);
    // Each copy has a JSON file of the same id beside it, naming the document it belongs to.
    writeFile(crashed + "/" + idA + ".json",
              QJsonDocument(QJsonObject{{"url", QUrl::fromLocalFile(logo).toString()}, {"displayName", "Logo"}, {"type", "application/x-emblora"}})
                  .toJson());
    writeFile(crashed + "/" + idB + ".emblora", savedDocument(QSizeF(80, 80)));
    writeFile(crashed + "/" + idB + ".json",
              QJsonDocument(QJsonObject{{"url", ""}, {"displayName", "Sketch"}, {"type", "application/x-emblora"}}).toJson());
    writeFile(crashed + "/notes.txt", "not ours");

    // The first run adopts both: two edited documents whose copies are now in its own session.
    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(kProgram, {});
    QString session;
    // The program picks the name of its session folder, so the test finds it by contents: a folder
    // other than the crashed one that holds both copies.
    QVERIFY(waitUntil([&] {
      for (const QString& s : QDir(autosave).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo::exists(autosave + "/" + s + "/" + idA + ".emblora") && QFileInfo::exists(autosave + "/" + s + "/" + idB + ".emblora") &&
            autosave + "/" + s != crashed) {
          session = autosave + "/" + s;
        }
      }
      return !session.isEmpty();
    }, &first));
    QCOMPARE(QDir(crashed).entryList(QDir::Files), QStringList{"notes.txt"});  // others' files stay
    ::kill(pid_t(first.processId()), SIGKILL);
    // SIGKILL cannot be handled, so the run has no chance to tidy up and its session folder stays
    // behind for the second launch.
    QVERIFY(first.waitForFinished(10000));

    // A copy damaged after the crash.
    const QByteArray damaged = edits.left(edits.size() / 3);
    // The bytes come from the other document, but the file takes the id of the one called
    // "Sketch", whose name is expected on the copy set aside.
    writeFile(session + "/" + idB + ".emblora", damaged);

    QProcess second;
    second.setProcessEnvironment(env);
    // Channels are not forwarded this time, because the test has to read the error output itself.
    second.start(kProgram, {});
    QString output;
    const QString aside = appData + "/Unopened Recovery Copies";
    QString next;
    QVERIFY(waitUntil([&] {
      // Each read empties the buffer, so the text is gathered across polls; a message split
      // between two reads is still found.
      output += QString::fromUtf8(second.readAllStandardError());
      for (const QString& s : QDir(autosave).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo::exists(autosave + "/" + s + "/" + idA + ".emblora") && autosave + "/" + s != session) next = autosave + "/" + s;
      }
      // Waits for all three effects: the readable copy in a new session, the old session folder
      // gone, and the notice about the damaged copy printed.
      return !next.isEmpty() && !QFileInfo::exists(session) && output.contains("kept at");
    }, &second));
    QCOMPARE(readFile(next + "/" + idA + ".emblora"), edits);  // the readable document's copy, moved
    const QStringList kept = QDir(aside).entryList({"*.emblora"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(kept.first().startsWith("Sketch "), qPrintable(kept.first()));
    QCOMPARE(readFile(aside + "/" + kept.first()), damaged);  // kept as it was
    QVERIFY2(output.contains(aside + "/" + kept.first()), qPrintable(output));
    QCOMPARE(readFile(logo), onDisk);  // the user's file untouched until they save
    stop(&second);
    // Checked after an orderly quit on purpose: ending the program by signal must not discard
    // edits that were never saved.
    QVERIFY(QFileInfo::exists(next + "/" + idA + ".emblora"));  // still unsaved: still recoverable
  }
};

int main(int argc, char** argv) {
  // Has to run before the application object is made, since QGuiApplication reads environment
  // variables such as the platform choice while it is constructed.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestProgram t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_program.moc"
