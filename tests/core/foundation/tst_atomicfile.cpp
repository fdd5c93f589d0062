// Replacing a file: a failure at any step (a full disk, a device error, a refused rename) is reported and
// leaves the previous file as it was, with nothing else left in its folder.
#include "ECAtomicFile.h"
#include "ECSaveTemporaries.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Set for a copy of this program that saves the file it names, says so, and waits to be killed before the
// rename.
constexpr char kKilledSaveVariable[] = "EMBLORA_KILLED_SAVE";
constexpr qsizetype kKilledSaveBytes = 3 << 20;

int saveUntilKilled(const QString& path) {
  ECAtomicFile file(path);
  if (!file.open() || !file.write(EmbloraTest::noise(kKilledSaveBytes))) return 1;
  std::puts("written");
  std::fflush(stdout);
  for (;;) ::pause();
}
}  // namespace

class TestAtomicFile : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { EmbloraTest::isolateEnvironment(); }

  void failureKeepsThePreviousFile_data() { EmbloraTest::addSaveFaultRows(); }
  void failureKeepsThePreviousFile() {
    QFETCH(ECAtomicFile::FailingDevice, device);
    QFETCH(bool, large);
    const QString folder = EmbloraTest::makeTempDir(QStringLiteral("fault"));
    const QString path = folder + QStringLiteral("/logo.emblora");
    const QByteArray previous = "the previous version";
    QVERIFY(put(path, previous));
    const QByteArray data = EmbloraTest::noise(large ? 1 << 20 : 2000);
    QString why;
    {
      EmbloraTest::ScopedFailingDevice failing(device);
      QVERIFY(!ECAtomicFile::writeFile(path, data, &why));
    }
    QVERIFY(!why.isEmpty());
    QCOMPARE(EmbloraTest::fileContents(path), previous);
    QCOMPARE(EmbloraTest::folderEntries(folder), QStringList{QStringLiteral("logo.emblora")});
    // The same write on a sound device succeeds: the failure above was the device's.
    QVERIFY2(ECAtomicFile::writeFile(path, data, &why), qPrintable(why));
    QCOMPARE(EmbloraTest::fileContents(path), data);
  }

  // A save killed between writing and renaming leaves the document as it was and its temporary hidden beside
  // it; the next save of the document, or the sweep at the next start, removes that temporary and nothing
  // else: not files of similar names, not links or folders, not the temporary of a save still running.
  void killedSaveIsCleanedUp_data() {
    QTest::addColumn<bool>("bySaving");
    QTest::newRow("by the next save") << true;
    QTest::newRow("by the sweep at the next start") << false;
  }
  void killedSaveIsCleanedUp() {
    QFETCH(bool, bySaving);
    const QString folder = EmbloraTest::makeTempDir(QStringLiteral("killed"));
    const QString path = folder + QStringLiteral("/logo.emblora");
    const QByteArray previous = "the previous version";
    QVERIFY(put(path, previous));
    const QStringList foreign{".logo.emblora.saving-abc12", ".logo.emblora.saving-abc1234", ".logo.emblora.saving-abc123.bak",
                              "logo.emblora.abc123",       ".other.emblora.saving-abc123", "logo.emblora.saving-abc123",
                              ".logo.emblora.saving-ab_123"};
    for (const QString& name : foreign) QVERIFY(put(folder + QLatin1Char('/') + name, "not ours"));
    QVERIFY(QFile::link(path, folder + QStringLiteral("/.logo.emblora.saving-link00")));
    QVERIFY(QDir(folder).mkdir(QStringLiteral(".logo.emblora.saving-dir000")));
    const QStringList before = EmbloraTest::folderEntries(folder);

    QProcess save;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kKilledSaveVariable), path);
    save.setProcessEnvironment(env);
    save.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(save.waitForStarted());
    while (!save.canReadLine()) QVERIFY2(save.waitForReadyRead(60000), "the save never reported its writes");
    QCOMPARE(save.readLine(), QByteArray("written\n"));
    // Still running: its temporary is not stale.
    ECSaveTemporaries::removeStale(path);
    QCOMPARE(EmbloraTest::folderEntries(folder).size(), before.size() + 1);
    ::kill(pid_t(save.processId()), SIGKILL);
    QVERIFY(save.waitForFinished(60000));

    QStringList left = EmbloraTest::folderEntries(folder);
    for (const QString& name : before) left.removeOne(name);
    QCOMPARE(left.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\.logo\\.emblora\\.saving-[A-Za-z0-9]{6}$")).match(left.first()).hasMatch(),
             qPrintable(left.first()));
    QCOMPARE(QFileInfo(folder + QLatin1Char('/') + left.first()).size(), kKilledSaveBytes);
    QCOMPARE(EmbloraTest::fileContents(path), previous);

    const QByteArray next = "the next version";
    if (bySaving) QVERIFY(ECAtomicFile::writeFile(path, next));
    else ECSaveTemporaries::removeStale(path);
    QCOMPARE(EmbloraTest::folderEntries(folder), before);
    QCOMPARE(EmbloraTest::fileContents(path), bySaving ? next : previous);
    for (const QString& name : foreign) QCOMPARE(EmbloraTest::fileContents(folder + QLatin1Char('/') + name), QByteArray("not ours"));
  }

  void streamedWritesAndCancel() {
    const QString folder = EmbloraTest::makeTempDir(QStringLiteral("stream"));
    const QString path = folder + QStringLiteral("/out.png");
    QVERIFY(put(path, "old"));
    {
      ECAtomicFile file(path);
      QVERIFY(file.open());
      QVERIFY(file.write("new "));
      file.cancel();
      QVERIFY(!file.commit());
    }
    {
      ECAtomicFile file(path);
      QVERIFY(file.open());
      QVERIFY(file.write("never committed"));
    }
    QCOMPARE(EmbloraTest::fileContents(path), QByteArray("old"));
    QCOMPARE(EmbloraTest::folderEntries(folder), QStringList{QStringLiteral("out.png")});
    ECAtomicFile file(path);
    QVERIFY(file.open());
    QVERIFY(file.write("one, ") && file.write(QByteArray("two")));
    QVERIFY(file.commit());
    QCOMPARE(EmbloraTest::fileContents(path), QByteArray("one, two"));
  }

  void keepsPermissionsAndLinks() {
    const QString folder = EmbloraTest::makeTempDir(QStringLiteral("modes"));
    const QString path = folder + QStringLiteral("/private.emblora");
    QVERIFY(put(path, "old"));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    QVERIFY(ECAtomicFile::writeFile(path, "new"));
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), 0640);

    // A link is followed: the file it points at is replaced and the link stays a link.
    const QString link = folder + QStringLiteral("/link.emblora");
    QVERIFY(QFile::link(path, link));
    QVERIFY(ECAtomicFile::writeFile(link, "through the link"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(EmbloraTest::fileContents(path), QByteArray("through the link"));
  }

  void unwritablePlaces_data() {
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing folder") << QStringLiteral("no/such/folder/file.emblora");
    QTest::newRow("a folder in the way") << QStringLiteral("folder");
    QTest::newRow("empty name") << QString();
  }
  void unwritablePlaces() {
    QFETCH(QString, relative);
    const QString folder = EmbloraTest::makeTempDir(QStringLiteral("places"));
    QVERIFY(QDir(folder).mkdir(QStringLiteral("folder")));
    QString why;
    QVERIFY(!ECAtomicFile::writeFile(relative.isEmpty() ? QString() : folder + QLatin1Char('/') + relative, "data", &why));
    QVERIFY(!why.isEmpty());
    QCOMPARE(EmbloraTest::folderEntries(folder), QStringList{QStringLiteral("folder")});
  }

  // A real full disk: a small tmpfs, filled. Where mounting is not allowed the seam above stands in.
  void fullDisk_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("small, within a write buffer") << 2000;
    QTest::newRow("large") << (200 << 10);
  }
  void fullDisk() {
    QFETCH(int, size);
    const QString folder = EmbloraTest::makeTempDir(QStringLiteral("tmpfs"));
    EmbloraTest::SmallFilesystem disk(folder, 512 << 10);
    if (!disk.isMounted()) QSKIP(qPrintable(disk.whyNot()));
    const QString path = folder + QStringLiteral("/logo.emblora");
    const QByteArray previous = EmbloraTest::noise(3000);
    QVERIFY(put(path, previous));
    disk.fill();
    const QByteArray data = EmbloraTest::noise(size);
    QString why;
    QVERIFY(!ECAtomicFile::writeFile(path, data, &why));
    QCOMPARE(why, qt_error_string(ENOSPC));
    QCOMPARE(EmbloraTest::fileContents(path), previous);
    QCOMPARE(EmbloraTest::folderEntries(folder), (QStringList{QStringLiteral(".filler"), QStringLiteral("logo.emblora")}));
    disk.makeRoom();
    QVERIFY2(ECAtomicFile::writeFile(path, data, &why), qPrintable(why));
    QCOMPARE(EmbloraTest::fileContents(path), data);
  }
};

int main(int argc, char** argv) {
  if (const QString path = qEnvironmentVariable(kKilledSaveVariable); !path.isEmpty()) return saveUntilKilled(path);
  QCoreApplication app(argc, argv);
  TestAtomicFile test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_atomicfile.moc"
