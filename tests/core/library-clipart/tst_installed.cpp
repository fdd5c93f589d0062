// The clip-art library the build made from the npm icon sets: its size and categories, the licences beside it,
// search over it, and symbols drawn as objects against an independent renderer's picture of their source files.
// Skips, saying why, when the build could not fetch the icon sets (no npm or no registry).
#include "ECClipartManager.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECPathClipartObject.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {

// The finished library and the downloaded packages are separate folders: most tests need only the
// first, the drawing comparison reads the source SVGs from the second.
const QString libraryDir = QStringLiteral(EMBLORA_BINARY_DIR "/share/emblora/clipart");
const QString downloadDir = QStringLiteral(EMBLORA_BINARY_DIR "/clipart-download");

// Uses the text of the UNAVAILABLE file as the reason when there is one, otherwise a general hint
// on how to build the library.
QString unavailableReason() {
  QFile f(QDir(libraryDir).filePath(QStringLiteral("UNAVAILABLE")));
  if (f.open(QIODevice::ReadOnly)) return QString::fromUtf8(f.readAll()).trimmed();
  return QStringLiteral("the clip-art library was not built (see scripts/clipart-library.sh)");
}

// A macro because QSKIP returns from the function it stands in; inside a helper it would leave
// only the helper and the test would go on. Use it directly in a test's body.
#define REQUIRE_LIBRARY()                                                                            \
  do {                                                                                               \
    if (!QFile::exists(QDir(libraryDir).filePath(ECClipartFile::CatalogName)))                       \
      QSKIP(qPrintable(QStringLiteral("no clip-art library: %1").arg(unavailableReason())));         \
  } while (0)

// Coverage only: our objects are drawn in the default content colour, the sources in black.
QImage alphaOnWhite(const QImage& image) {
  QImage out(image.size(), QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Opaque pixels become black and transparent ones white: alpha 255 gives 0, alpha 0 gives
      // 255, alpha 100 gives 155. The original colour plays no part.
      const int v = 255 - qAlpha(image.pixel(x, y));
      out.setPixel(x, y, qRgb(v, v, v));
    }
  }
  return out;
}

}  // namespace

class TestClipartInstalled : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void holdsEnoughNamedSymbols();
  void licencesShippedBeside();
  void searchFindsSymbols_data();
  void searchFindsSymbols();
  void symbolsDrawLikeTheirSources();
};

// Runs once before the tests, which all share this folder. It may hold no library, so each test
// starts with REQUIRE_LIBRARY.
void TestClipartInstalled::initTestCase() { ECClipartManager::setLibraryFolder(libraryDir); }

void TestClipartInstalled::holdsEnoughNamedSymbols() {
  REQUIRE_LIBRARY();
  const auto error = ECClipartManager::libraryError();
  QVERIFY2(!error, error ? qPrintable(error->localizedFailureReason) : "");
  const auto library = ECClipartManager::library();
  // Lower bounds, not exact counts, so icon sets that gain drawings still pass.
  QVERIFY2(library->symbolCount() >= 1500, qPrintable(QString::number(library->symbolCount())));
  QVERIFY(library->categories.size() >= 10);
  // Declared outside both loops, so names, keys and identifiers must be unique over the whole
  // library, not just within one category or set.
  QSet<QString> names, keys, identifiers;
  for (const auto& category : library->categories) {
    QVERIFY(!category.name.isEmpty());
    QVERIFY2(!names.contains(category.name), qPrintable(category.name));
    QVERIFY(!keys.contains(category.nameKey));
    names.insert(category.name);
    keys.insert(category.nameKey);
    QVERIFY2(!category.symbols.isEmpty(), qPrintable(category.name));
    for (const auto& symbol : category.symbols) {
      QVERIFY2(!identifiers.contains(symbol.identifier), qPrintable(symbol.identifier));
      identifiers.insert(symbol.identifier);
      QVERIFY(!symbol.name.isEmpty());
      // Two different kinds of empty: a path without elements, and one with elements but no area,
      // such as a single horizontal line, whose bounds have no height.
      QVERIFY2(!symbol.path.isEmpty() && !symbol.path.boundingRect().isEmpty(), qPrintable(symbol.identifier));
    }
  }
  QVERIFY(!names.contains(QStringLiteral("Brand / Logo")));  // trademarks are left out
  // The same library again through the property lists that browsers use, with one entry for each
  // category.
  const auto all = ECClipartManager::allAvailableClipartsAsECObjects();
  QCOMPARE(all.size(), library->categories.size());
  int objects = 0;
  for (const auto& category : all) {
    QVERIFY(!category.value("thumbnail").value<QImage>().isNull());
    objects += int(ecObjectListFromVariant<ECPathClipartObject>(category.value("clipartPresets")).size());
  }
  // A symbol that did not become a clip-art object would make this sum fall short.
  QCOMPARE(objects, library->symbolCount());
}

void TestClipartInstalled::licencesShippedBeside() {
  REQUIRE_LIBRARY();
  const auto library = ECClipartManager::library();
  QVERIFY(library->sets.size() >= 2);
  // Collects the sets that categories refer to; the last check in the loop below then fails for a
  // set that is listed but supplies no category.
  QSet<QString> used;
  for (const auto& c : library->categories) used.insert(c.setId);
  for (const auto& set : library->sets) {
    // Only these exact names pass; any other licence fails until it is added here on purpose.
    QVERIFY2(QStringList({"MIT", "ISC", "Apache-2.0"}).contains(set.license), qPrintable(set.license));
    QFile licence(QDir(libraryDir).filePath(set.licenseFile));
    QVERIFY2(licence.open(QIODevice::ReadOnly), qPrintable(licence.fileName()));
    const QByteArray text = licence.readAll();
    // Rules out an empty file or a bare title: "MIT License" and a newline would be only 12 bytes.
    QVERIFY2(text.size() > 200, qPrintable(set.licenseFile));
    // Some licence texts never give their own name, so the word "Permission" is accepted as well.
    QVERIFY(text.contains("MIT") || text.contains("Apache") || text.contains("ISC") || text.contains("Permission"));
    QVERIFY2(used.contains(set.id), qPrintable(set.id));
  }
}

void TestClipartInstalled::searchFindsSymbols_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expectedFirst");
  QTest::newRow("name") << "cat" << "Cat";
  QTest::newRow("two words") << "arrow left" << "Arrow Left";
  // An empty expectation leaves the first hit open; the search must still find something, and
  // every hit must match.
  QTest::newRow("alias keyword") << "emoticon-cat" << "";
  QTest::newRow("octicons keyword") << "alert" << "Alert";
}

void TestClipartInstalled::searchFindsSymbols() {
  REQUIRE_LIBRARY();
  QFETCH(QString, text);
  QFETCH(QString, expectedFirst);
  const auto hits = ECClipartManager::searchSymbols(text);
  QVERIFY2(!hits.isEmpty(), qPrintable(text));
  if (!expectedFirst.isEmpty()) QCOMPARE(hits.first().name, expectedFirst);
  for (const auto& hit : hits) {
    // Joined with spaces so that a word cannot match across the border of two keywords, and
    // lowered because the search words are lower case.
    const QString all = (hit.name + QLatin1Char(' ') + hit.keywords.join(QLatin1Char(' '))).toLower();
    // Splits "emoticon-cat" into "emoticon" and "cat"; each must occur somewhere in the hit's name
    // or keywords. Capitals would count as separators here, so keep the test texts in lower case.
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("[^a-z0-9]+")), Qt::SkipEmptyParts)) QVERIFY2(all.contains(word), qPrintable(hit.identifier));
  }
}

void TestClipartInstalled::symbolsDrawLikeTheirSources() {
  REQUIRE_LIBRARY();
  const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
  if (rsvg.isEmpty()) QSKIP("rsvg-convert is not installed (scripts/deps.sh --with-test-tools)");
  const auto library = ECClipartManager::library();
  QHash<QString, QString> sourceFolders;
  // The sources of a set lie under its id, then "package", then the folder that the set names.
  for (const auto& set : library->sets) sourceFolders.insert(set.id, QDir(downloadDir).filePath(set.id + QStringLiteral("/package/") + set.sourceFolder));
  // 96 pixels for the 24-point box, so 4 pixels to a point.
  constexpr int side = 96;
  int compared = 0;
  const QString out = EmbloraTest::makeTempDir(QStringLiteral("clipart-rsvg"));
  // A spread of symbols: the first, the middle and the last of every category.
  for (const auto& category : library->categories) {
    // For 7 symbols these are 0, 3 and 6; a single symbol is compared three times. The category
    // must not be empty, which holdsEnoughNamedSymbols checks.
    for (const qsizetype index : {qsizetype(0), category.symbols.size() / 2, category.symbols.size() - 1}) {
      const ECClipartSymbol& symbol = category.symbols[index];
      // Drops the set in front of the first slash: "icons/frame-hole-24" becomes
      // "frame-hole-24.svg".
      const QString source = QDir(sourceFolders.value(category.setId)).filePath(symbol.identifier.section(QLatin1Char('/'), 1) + QStringLiteral(".svg"));
      if (!QFile::exists(source)) QSKIP(qPrintable(QStringLiteral("the icon sources are not in %1").arg(downloadDir)));
      // One file name for every symbol; each picture is read into memory before the next round
      // overwrites it.
      const QString png = QDir(out).filePath(QStringLiteral("expected.png"));
      QProcess process;
      process.start(rsvg, {QStringLiteral("-w"), QString::number(side), QStringLiteral("-h"), QString::number(side), source,
                           QStringLiteral("-o"), png});
      QVERIFY(process.waitForFinished(30000));
      QVERIFY2(process.exitCode() == 0, qPrintable(QString::fromUtf8(process.readAllStandardError())));
      const QImage expected = QImage(png).convertToFormat(QImage::Format_ARGB32);

      // The symbol as an object where the source has it, on a canvas of the source's 24-point box.
      const auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
      document->objectsContainer()->setSize(QSizeF(24, 24));
      const auto object = ECClipartManager::objectForSymbol(symbol);
      // Without this the object would keep its standard size and not lie where the source has it.
      object->setFrame(symbol.path.boundingRect());
      document->objectsContainer()->addObject(object);
      // The scale is 96 / 24 = 4, which gives the 96 by 96 pixels that the size comparison below
      // expects.
      const auto image = ECCompositor::imageFromObjectsContainer(document->objectsContainerRef(), QSizeF(24, 24), side / 24.0, 1, false, false);
      QVERIFY(image);
      const QImage actual = image->createCGImageRef().convertToFormat(QImage::Format_ARGB32);
      QCOMPARE(actual.size(), expected.size());
      const double share = EmbloraTest::differingPixelShare(alphaOnWhite(actual), alphaOnWhite(expected), 64);
      // A failing symbol ends the test on the next line, so expected.png beside this file still
      // shows the same symbol.
      if (share > 0.01) actual.save(QDir(out).filePath(QStringLiteral("actual.png")));
      QVERIFY2(share <= 0.01, qPrintable(QStringLiteral("%1: %2 of the pixels differ").arg(symbol.identifier).arg(share)));
      ++compared;
    }
  }
  // Keeps the test from passing when the loops had nothing to compare.
  QVERIFY(compared > 0);
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  // Must run before the tests create any documents or objects.
  ECRegisterCoreClasses();
  TestClipartInstalled test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_installed.moc"
