// Replacing a file: a failure at any step (a full disk, a device error, a refused rename) is reported and
// leaves the previous file as it was, with nothing else left in its folder.
#include "ECAtomicFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <sys/stat.h>

namespace {
bool put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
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

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
