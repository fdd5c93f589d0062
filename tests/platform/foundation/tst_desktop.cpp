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
    QVERIFY(!DesktopServices::isAcceptableExternalUrl(QUrl("https:///nohost")));
    QVERIFY(!DesktopServices::isAcceptableExternalUrl(QUrl("javascript:alert(1)")));
    QVERIFY(!DesktopServices::isAcceptableExternalUrl(QUrl("ftp://example.org/x")));
    QVERIFY(!DesktopServices::isAcceptableExternalUrl(QUrl("smb://server/share")));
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
    QVERIFY(!DesktopServices::openExternalUrl(QUrl("data:text/html,hi")));
    const QString dir = EmbloraTest::makeTempDir("reveal");
    QFile f(dir + "/doc.emblora");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(DesktopServices::revealInFileManager(f.fileName()));
    QVERIFY(!DesktopServices::revealInFileManager(dir + "/missing"));
    QCOMPARE(opened, (QList<QUrl>{QUrl("https://example.org"), QUrl::fromLocalFile(QDir(dir).absolutePath())}));
    DesktopServices::setUrlOpenerForTesting({});
  }

  void platformFacts() {
    QCOMPARE(QGuiApplication::platformName(), QString("offscreen"));
    QVERIFY(!PlatformInfo::hasCompositor());
    const QString data = EmbloraTest::makeTempDir("installdata");
    QDir().mkpath(data + "/samples");
    qputenv("EMBLORA_DATA_DIR", data.toUtf8());
    const QStringList dirs = PlatformInfo::dataDirectories();
    QVERIFY(!dirs.isEmpty());
    QCOMPARE(dirs.first(), QFileInfo(data).canonicalFilePath());
    QCOMPARE(dirs.count(dirs.first()), 1);
    QVERIFY(PlatformInfo::isInsideDataDirectories(data + "/samples/a.emblora"));
    QVERIFY(!PlatformInfo::isInsideDataDirectories(data + "-other/a.emblora"));  // whole components only
    QVERIFY(PlatformInfo::isPathInsideFolder(data + "/samples/../samples/x", data));
    qunsetenv("EMBLORA_DATA_DIR");
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestDesktop t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_desktop.moc"
