/*
 * Checks how URLs and files are handed to the desktop and what PlatformInfo reports about its
 * surroundings. Hooks take the place of the real opener and revealer; they record what they are
 * given and return true, so the tests can compare the exact requests. The hooks capture local
 * lists by reference, so an empty function has to be set before those lists go out of scope.
 */
#include "DesktopServices.h"
#include "PlatformInfo.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QtTest>

class TestDesktop : public QObject {
  Q_OBJECT
 private slots:
  void onlyWebMailAndLocalFileUrlsLeave() {
    QVERIFY(DesktopServices::isAcceptableExternalUrl(QUrl("https://example.org/support/")));
    QVERIFY(DesktopServices::isAcceptableExternalUrl(QUrl("http://example.org")));
    QVERIFY(DesktopServices::isAcceptableExternalUrl(QUrl("mailto:someone@example.org")));
    QVERIFY(DesktopServices::isAcceptableExternalUrl(QUrl::fromLocalFile("/tmp/a.png")));
    // The third slash leaves the host empty, so a permitted scheme alone is not enough.
    QVERIFY(!DesktopServices::isAcceptableExternalUrl(QUrl("https:///nohost")));
    QVERIFY(!DesktopServices::isAcceptableExternalUrl(QUrl("javascript:alert(1)")));
    QVERIFY(!DesktopServices::isAcceptableExternalUrl(QUrl("ftp://example.org/x")));
    QVERIFY(!DesktopServices::isAcceptableExternalUrl(QUrl("smb://server/share")));
    // A host in a file URL points to another machine; the accepted one from fromLocalFile() has
    // none.
    QVERIFY(!DesktopServices::isAcceptableExternalUrl(QUrl("file://otherhost/etc/passwd")));
    QVERIFY(!DesktopServices::isAcceptableExternalUrl(QUrl()));
  }

  void openingGoesThroughTheCheck() {
    QList<QUrl> opened;
    DesktopServices::setUrlOpenerForTesting([&](const QUrl& u) {
      opened << u;
      return true;
    });
    QVERIFY(DesktopServices::openExternalUrl(QUrl("https://example.org")));
    // Refused before the opener is reached, so the list compared below has no entry for it.
    QVERIFY(!DesktopServices::openExternalUrl(QUrl("data:text/html,hi")));
    const QString dir = EmbloraTest::makeTempDir("reveal");
    QFile f(dir + "/doc.emblora");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // With the opener hook in place, revealing a file arrives as opening the folder that holds it.
    // The missing path gives false and opens nothing.
    QVERIFY(DesktopServices::revealInFileManager(f.fileName()));
    QVERIFY(!DesktopServices::revealInFileManager(dir + "/missing"));
    QCOMPARE(opened, (QList<QUrl>{QUrl("https://example.org"), QUrl::fromLocalFile(QDir(dir).absolutePath())}));
    DesktopServices::setUrlOpenerForTesting({});
  }

  void severalPathsAreRevealedInOneRequest() {
    const QString dir = EmbloraTest::makeTempDir("reveal-several");
    QDir().mkpath(dir + "/sub/layers");
    const QStringList files{dir + "/a.png", dir + "/b.pdf", dir + "/sub/c.svg"};
    for (const QString& name : files) {
      QFile f(name);
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QList<QStringList> requests;
    DesktopServices::setRevealerForTesting([&](const QStringList& paths) {
      requests << paths;
      return true;
    });
    // Six paths go in and four come out: the missing one is dropped, the second files[0] is a
    // repeat, and the rest keep their order.
    QVERIFY(DesktopServices::revealInFileManager(QStringList{files[0], dir + "/missing", files[1], dir + "/sub/layers", files[2], files[0]}));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first(), (QStringList{files[0], files[1], dir + "/sub/layers", files[2]}));
    QVERIFY(!DesktopServices::revealInFileManager(QStringList{dir + "/missing"}));
    // Still one: when no path in the list exists, the revealer is not called.
    QCOMPARE(requests.size(), 1);
    DesktopServices::setRevealerForTesting({});

    // Without a file manager each folder opens once: a folder item opens itself.
    QList<QUrl> opened;
    DesktopServices::setUrlOpenerForTesting([&](const QUrl& u) {
      opened << u;
      return true;
    });
    QVERIFY(DesktopServices::revealInFileManager(QStringList{files[0], files[1], dir + "/sub/layers", files[2]}));
    // Four paths give three URLs: a.png and b.pdf share dir, layers stands for itself, and c.svg
    // brings dir/sub.
    QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(dir), QUrl::fromLocalFile(dir + "/sub/layers"), QUrl::fromLocalFile(dir + "/sub")}));
    DesktopServices::setUrlOpenerForTesting({});
  }

  void platformFacts() {
    QCOMPARE(QGuiApplication::platformName(), QString("offscreen"));
    QVERIFY(!PlatformInfo::hasCompositor());
    const QString data = EmbloraTest::makeTempDir("installdata");
    QDir().mkpath(data + "/samples");
    // This changes the whole process, so it is unset again at the end.
    qputenv("EMBLORA_DATA_DIR", data.toUtf8());
    const QStringList dirs = PlatformInfo::dataDirectories();
    QVERIFY(!dirs.isEmpty());
    // The canonical path has its links resolved, so a temporary folder reached through a link
    // still compares equal.
    QCOMPARE(dirs.first(), QFileInfo(data).canonicalFilePath());
    QCOMPARE(dirs.count(dirs.first()), 1);
    // Only the samples folder was created, so the answer must not depend on the file being there.
    QVERIFY(PlatformInfo::isInsideDataDirectories(data + "/samples/a.emblora"));
    QVERIFY(!PlatformInfo::isInsideDataDirectories(data + "-other/a.emblora"));  // whole components only
    // The path is reduced to samples/x before it is compared, so dots that stay within the folder
    // do no harm.
    QVERIFY(PlatformInfo::isPathInsideFolder(data + "/samples/../samples/x", data));
    qunsetenv("EMBLORA_DATA_DIR");
  }
};

int main(int argc, char** argv) {
  // Comes before the application object because Qt chooses its platform plugin while that is
  // constructed, and platformFacts() expects offscreen.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestDesktop t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_desktop.moc"
