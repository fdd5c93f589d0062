/*
 * Checks how resource names turn into file paths through OVFilesHelper's list of search roots, and
 * how OVImageHelper turns names into images. The tests share that list, so init rebuilds it with
 * one bundle folder before each of them. Table tests come in pairs: the slot ending in _data fills
 * rows, and the slot of the same name runs once per row. An empty expected path or an invalid size
 * marks a row where the lookup has to come back empty.
 */
#include "OVFilesHelper.h"
#include "OVImageHelper.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
const QString bundle = QStringLiteral(EMBLORA_TEST_DATA_DIR "/bundle");
}

// Q_OBJECT inside a .cpp file needs the generated .moc included at the end of the same file;
// without it the slots cannot be found or run.
class TestFiles : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls init before every test function and again before every data row, so roots added
  // by one test never reach the next.
  void init() {
    OVFilesHelper::removeAllSearchBundles();
    OVFilesHelper::addBundleToSearchBundles(bundle);
  }

  // init has already added the bundle, and "/./" cleans to the same path, so it must not appear
  // twice. The empty string adds nothing, and both spellings of the icons folder end up as
  // ":/icons". That leaves two entries, in the order they were first added.
  void rootsAreKeptOnceInOrder() {
    OVFilesHelper::addBundleToSearchBundles(bundle + "/./");
    OVFilesHelper::addBundleToSearchBundles(QString());
    OVFilesHelper::addBundleToSearchBundles("qrc:/icons");
    OVFilesHelper::addBundleToSearchBundles(":/icons/");
    QCOMPARE(OVFilesHelper::searchBundles(), (QStringList{QDir::cleanPath(bundle), ":/icons"}));
  }

  void lookups_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("expected");  // relative to the data folder; empty = not found
    QTest::newRow("plain") << "Sample" << "png" << "" << "bundle/Sample.png";
    QTest::newRow("type with dot") << "Sample" << ".png" << "" << "bundle/Sample.png";
    // The extension is already there, so the type must not be added again as "Sample.png.png".
    QTest::newRow("name with extension") << "Sample.png" << "png" << "" << "bundle/Sample.png";
    QTest::newRow("in a folder") << "Nested" << "png" << "sub" << "bundle/sub/Nested.png";
    QTest::newRow("nested name") << "sub/Nested.png" << "" << "" << "bundle/sub/Nested.png";
    QTest::newRow("missing") << "Nothing" << "png" << "" << "";
    QTest::newRow("a folder is no file") << "sub" << "" << "" << "";
    QTest::newRow("parent step") << "../Outside" << "png" << "" << "";
    // One step down into sub and two steps up end one level above the bundle, although the name
    // begins with a folder inside it.
    QTest::newRow("parent step inside") << "sub/../../Outside.png" << "" << "" << "";
    QTest::newRow("parent directory") << "Outside" << "png" << ".." << "";
    QTest::newRow("absolute") << QString(EMBLORA_TEST_DATA_DIR "/Outside.png") << "" << "" << "";
    QTest::newRow("resource path") << ":/qt-project.org/qmime/packages/freedesktop.org.xml" << "" << "" << "";
    QTest::newRow("home") << "~/Outside.png" << "" << "" << "";
    QTest::newRow("backslash") << "sub\\Nested.png" << "" << "" << "";
    QTest::newRow("control character") << QString("Sample\n.png") << "" << "" << "";
    QTest::newRow("empty") << "" << "" << "" << "";
  }
  void lookups() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, directory);
    QFETCH(QString, expected);
    const QString found = OVFilesHelper::pathForResource(name, type, directory);
    // The helper answers with a full, cleaned path, so the relative expectation is joined to the
    // data folder and cleaned before comparing.
    if (expected.isEmpty()) QVERIFY2(found.isEmpty(), qPrintable(found));
    else QCOMPARE(found, QDir::cleanPath(QString(EMBLORA_TEST_DATA_DIR "/") + expected));
  }

  // linked.png leaves the root directly, while dir/secret.png leaves it through a linked folder.
  // alias.png points at a file in the same root, which shows that links are judged by their target
  // and not refused outright.
  void linksLeadingOutAreRefused() {
    const QString root = EmbloraTest::makeTempDir("root");
    const QString outside = EmbloraTest::makeTempDir("outside");
    QFile secret(outside + "/secret.png");
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("x");
    secret.close();
    QVERIFY(QFile::link(outside + "/secret.png", root + "/linked.png"));
    QVERIFY(QFile::link(outside, root + "/dir"));
    QVERIFY(QFile::copy(bundle + "/Sample.png", root + "/own.png"));
    QVERIFY(QFile::link(root + "/own.png", root + "/alias.png"));
    QVERIFY(OVFilesHelper::pathInsideRoot(root, "linked.png").isEmpty());
    QVERIFY(OVFilesHelper::pathInsideRoot(root, "dir/secret.png").isEmpty());
    // The answer is the path of the link itself, not that of own.png behind it.
    QCOMPARE(OVFilesHelper::pathInsideRoot(root, "alias.png"), root + "/alias.png");
  }

  void laterRootsAreSearchedToo() {
    const QString second = EmbloraTest::makeTempDir("second");
    QVERIFY(QFile::copy(bundle + "/Sample.png", second + "/OnlyHere.png"));
    // Looking first with only the bundle registered proves that the later hit comes from the
    // second root.
    QVERIFY(OVFilesHelper::pathForResource("OnlyHere", "png").isEmpty());
    OVFilesHelper::addBundleToSearchBundles(second);
    QCOMPARE(OVFilesHelper::pathForResource("OnlyHere", "png"), second + "/OnlyHere.png");
  }

  void namedImages_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1x") << "Sample" << 1.0 << QSize(4, 2) << 1.0;
    QTest::newRow("with extension") << "Sample.png" << 1.0 << QSize(4, 2) << 1.0;
    // 8x4 pixels at ratio 2 cover the same 4x2 logical area as the 1x image.
    QTest::newRow("2x preferred") << "Sample" << 2.0 << QSize(8, 4) << 2.0;
    // When the 1x image stands in for a 2x request, the ratio stays 1, so its logical size is
    // still 3x3.
    QTest::newRow("2x falls back to 1x") << "sub/Nested" << 2.0 << QSize(3, 3) << 1.0;
    QTest::newRow("icons folder") << "InIcons" << 1.0 << QSize(6, 6) << 1.0;
    QTest::newRow("root before its icons folder") << "Sample" << 1.0 << QSize(4, 2) << 1.0;
    QTest::newRow("missing") << "Nothing" << 1.0 << QSize() << 1.0;
    QTest::newRow("corrupt file") << "Broken" << 1.0 << QSize() << 1.0;
    QTest::newRow("absurd header") << "Huge" << 1.0 << QSize() << 1.0;
    QTest::newRow("escaping name") << "../Outside" << 1.0 << QSize() << 1.0;
  }
  void namedImages() {
    QFETCH(QString, name);
    QFETCH(qreal, scale);
    QFETCH(QSize, pixels);
    QFETCH(qreal, ratio);
    const QImage image = OVImageHelper::createImageRefFromPNGNamed(name, scale);
    // QSize() is -1 by -1 and therefore invalid, which marks the rows that expect a null image.
    // The ratio in those rows is not compared.
    if (!pixels.isValid()) {
      QVERIFY(image.isNull());
      return;
    }
    QCOMPARE(image.size(), pixels);
    QCOMPARE(image.devicePixelRatio(), ratio);
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestFiles t;
  // qExec returns the number of failed tests, so the process exits with zero only if all passed.
  return QTest::qExec(&t, argc, argv);
}
#include "tst_files.moc"
