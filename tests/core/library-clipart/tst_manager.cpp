// The clip-art manager over a small library written by the test: loading, search, random picks, the objects
// it makes (archived and copied like every kind), and damaged library files answered with errors.
#include "ECClipartLibrary.h"
#include "ECClipartManager.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECPathClipartObject.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QtEndian>
#include <QThreadPool>
#include <QtTest>
#include <chrono>
#include <future>

namespace {

// A ten-cornered outline with bounds of 20 by 19 from (2, 2). Its middle is filled, which tells it
// from the ring in thumbnails.
QPainterPath star() {
  QPainterPath p;
  p.moveTo(12, 2);
  p.lineTo(15, 9);
  p.lineTo(22, 9);
  p.lineTo(16.5, 14);
  p.lineTo(18.5, 21);
  p.lineTo(12, 17);
  p.lineTo(5.5, 21);
  p.lineTo(7.5, 14);
  p.lineTo(2, 9);
  p.lineTo(9, 9);
  p.closeSubpath();
  p.setFillRule(Qt::WindingFill);
  return p;
}

// Two ellipses around the same centre (12, 12), 20 by 12 and 12 by 6. Both run in the same
// direction, so only the even-odd rule leaves the hole; under the winding rule the ring would be
// solid.
QPainterPath ring() {
  QPainterPath p;
  p.addEllipse(QRectF(2, 6, 20, 12));
  p.addEllipse(QRectF(6, 9, 12, 6));
  p.setFillRule(Qt::OddEvenFill);
  return p;
}

// Builds the identifier from the set and the name: "Paw Print" in "test" becomes "test/paw-print".
// Tests look symbols up by this form.
ECClipartSymbol symbol(const QString& set, const QString& name, const QStringList& keywords, const QPainterPath& path) {
  return {name, set + QLatin1Char('/') + name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')), keywords, path};
}

ECClipartLibrary fixtureLibrary() {
  ECClipartLibrary lib;
  // The id "test" is what the categories below refer to, and the licence file name must match the
  // file that writeFixture writes.
  lib.sets = {{QStringLiteral("test"), QStringLiteral("Test Icons"), QStringLiteral("test-icons"), QStringLiteral("1.0.0"),
               QStringLiteral("MIT"), QStringLiteral("LICENSE-test.txt"), QStringLiteral("svg")}};
  // Tests depend on this order and these words. Dog, with the ring's outline, is at index 1; Star
  // comes first in its category; and Catfish has no "cat" keyword, so a search for "cat" reaches
  // it only by its name.
  lib.categories = {
      {QStringLiteral("Animal"), QStringLiteral("animal"), QStringLiteral("test"),
       {symbol("test", "Cat", {"cat", "pet", "kitten"}, star()), symbol("test", "Dog", {"dog", "pet"}, ring()),
        symbol("test", "Catfish", {"fish", "water"}, star())}},
      {QStringLiteral("Shape"), QStringLiteral("shape"), QStringLiteral("test"),
       {symbol("test", "Star", {"star", "favourite"}, star()), symbol("test", "Ring", {"ring", "circle", "donut"}, ring())}},
  };
  return lib;
}

// Saves the fixture library and adds the licence file it names. Failures end the program through
// qFatal, because QVERIFY returns without a value and cannot be used in a function that returns
// one.
QString writeFixture(const QString& name) {
  const QString dir = EmbloraTest::makeTempDir(name);
  // save returns an error only on failure; an empty result means that it worked.
  const auto error = fixtureLibrary().save(dir);
  if (error) qFatal("%s", qPrintable(error->localizedFailureReason));
  QFile license(QDir(dir).filePath(QStringLiteral("LICENSE-test.txt")));
  if (!license.open(QIODevice::WriteOnly)) qFatal("licence");
  license.write("MIT License\n");
  return dir;
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check here returns only from this helper. The test is marked as failed but its own code
// carries on.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // Truncate matters for damaged content shorter than the file it replaces: no old bytes may
  // remain at the end.
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes), bytes.size());
}

// A category file with its payload replaced and the checksum made to fit, so the decoder's own bounds are
// what must catch the damage.
QByteArray withPlainPayload(const QByteArray& file, const std::function<void(QByteArray&)>& change) {
  // The header takes 32 bytes: 12 that are kept as they are, 4 for the payload size and 16 for the
  // MD5 sum. The compressed payload follows.
  QByteArray plain = qUncompress(file.mid(32));
  change(plain);
  const QByteArray payload = qCompress(plain);
  QByteArray out = file.left(12);
  char size[4];
  // The size is that of the compressed payload, in little-endian order, and not the size of the
  // plain data.
  qToLittleEndian(quint32(payload.size()), size);
  out.append(size, 4);
  // The sum covers the payload alone. A change within the first 12 bytes therefore leaves it
  // valid, which the "newer format" row makes use of.
  out.append(QCryptographicHash::hash(payload, QCryptographicHash::Md5));
  out.append(payload);
  return out;
}

QStringList names(const QList<ECClipartSymbol>& symbols) {
  QStringList out;
  for (const auto& s : symbols) out.append(s.name);
  return out;
}

// Alpha8 drops the colour, and going back to ARGB32 gives both sides of a comparison the same
// format, so two images are equal when their coverage is.
QImage alphaOf(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_Alpha8);
  return out.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class TestClipartManager : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void loadsCategoriesInOrder();
  void categoryFileRoundTrips();
  void search_data();
  void search();
  void randomPicks();
  void objectsForBrowsers();
  void setPathRefKeepsPlaceAndUndoes();
  void objectArchivesAndCopies();
  void objectDrawsItsOutline();
  void thumbnailsOnWorkers();
  void categoryIconsShowASymbolOfTheirName_data();
  void categoryIconsShowASymbolOfTheirName();
  void loadsFromThePoolsOnlyThread();
  void damagedFiles_data();
  void damagedFiles();
  void missingLibrary();
};

// Qt Test calls this before every test function and every data row, so each starts from a fresh,
// undamaged fixture even after a test that pointed the manager at another folder.
void TestClipartManager::init() { ECClipartManager::setLibraryFolder(writeFixture(QStringLiteral("clipart"))); }

void TestClipartManager::loadsCategoriesInOrder() {
  QVERIFY(!ECClipartManager::libraryError());
  const auto all = ECClipartManager::allAvailableClipartsAsECObjects();
  QCOMPARE(all.size(), 2);
  QCOMPARE(all[0].value("name").toString(), QStringLiteral("Animal"));
  QCOMPARE(all[1].value("nameKey").toString(), QStringLiteral("shape"));
  const auto objects = ecObjectListFromVariant<ECPathClipartObject>(all[0].value("clipartPresets"));
  QCOMPARE(objects.size(), 3);
  // Despite its name, tempFilePath holds the symbol's identifier here and not the path of a file.
  QCOMPARE(objects[1]->tempFilePath(), QStringLiteral("test/dog"));
  // Had the rule been lost on the way through the file, the ring would draw without its hole.
  QCOMPARE(objects[1]->pathRef().fillRule(), Qt::OddEvenFill);
  const QImage thumbnail = all[1].value("thumbnail").value<QImage>();
  QCOMPARE(thumbnail.size(), QSize(64, 64));
  QVERIFY(qAlpha(thumbnail.pixel(32, 32)) > 0);  // the star's centre
  // Fresh objects on every call: callers may change them.
  const auto again = ecObjectListFromVariant<ECPathClipartObject>(ECClipartManager::allAvailableClipartsAsECObjects()[0].value("clipartPresets"));
  // Compares the pointers, not the contents: a shared object changed by one caller would show up
  // changed for the next.
  QVERIFY(again[0].get() != objects[0].get());
}

void TestClipartManager::categoryFileRoundTrips() {
  // This category holds both the star and the ring, so both fill rules go through the encoder.
  // Everything stays in memory; no library folder is involved.
  const auto original = fixtureLibrary().categories[1];
  ECError error;
  const auto decoded = ECClipartFile::decode(ECClipartFile::encode(original), &error);
  QVERIFY2(decoded, qPrintable(error.localizedFailureReason));
  QCOMPARE(decoded->name, original.name);
  // Checked before the loop, which uses the same index for both lists.
  QCOMPARE(decoded->symbols.size(), original.symbols.size());
  for (qsizetype i = 0; i < original.symbols.size(); ++i) {
    QCOMPARE(decoded->symbols[i].keywords, original.symbols[i].keywords);
    QCOMPARE(decoded->symbols[i].path.fillRule(), original.symbols[i].path.fillRule());
    QCOMPARE(decoded->symbols[i].path.elementCount(), original.symbols[i].path.elementCount());
    QCOMPARE(decoded->symbols[i].path.boundingRect(), original.symbols[i].path.boundingRect());
  }
}

void TestClipartManager::search_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("category");
  QTest::addColumn<QStringList>("expected");
  // Cat matches as a whole name and so comes before Catfish, which only starts with the word.
  QTest::newRow("whole name first, then name start") << "cat" << "" << QStringList{"Cat", "Catfish"};
  QTest::newRow("case and spaces ignored") << "  CAT " << "" << QStringList{"Cat", "Catfish"};
  // Both match by keyword alone and so equally well; they keep the order of the library.
  QTest::newRow("keyword") << "pet" << "" << QStringList{"Cat", "Dog"};
  // Ring has the word as its name and as a keyword, and must still be listed only once.
  QTest::newRow("name before keyword") << "ring" << "" << QStringList{"Ring"};
  // Dog has "pet" but not "kitten", so it drops out.
  QTest::newRow("every word must match") << "pet kitten" << "" << QStringList{"Cat"};
  QTest::newRow("hyphens separate words") << "pet-kitten" << "" << QStringList{"Cat"};
  // Star exists, but in the other category; the search must not look beyond the one it was given.
  QTest::newRow("one category") << "star" << "animal" << QStringList{};
  // The start of a keyword is enough: "favour" finds "favourite".
  QTest::newRow("keyword part") << "favour" << "shape" << QStringList{"Star"};
  QTest::newRow("nothing matches") << "zebra" << "" << QStringList{};
  // Text without any word finds nothing, instead of matching every symbol.
  QTest::newRow("empty text") << "   " << "" << QStringList{};
  // An empty category means all of them, but an unknown one must not be treated the same way.
  QTest::newRow("unknown category") << "cat" << "nope" << QStringList{};
}

void TestClipartManager::search() {
  QFETCH(QString, text);
  QFETCH(QString, category);
  QFETCH(QStringList, expected);
  // Compares the order too, so this checks the ranking as well as the matches.
  QCOMPARE(names(ECClipartManager::searchSymbols(text, category)), expected);
}

void TestClipartManager::randomPicks() {
  // A fixed seed makes the draws the same on every run, so the checks on which symbols turn up
  // cannot fail by chance now and then.
  ECClipartManager::setRandomSeed(7);
  QSet<QString> seen;
  for (int i = 0; i < 60; ++i) {
    const auto object = ECClipartManager::randomClipartECObjectInCategoryWithNameKey(QStringLiteral("shape"));
    QVERIFY(object);
    QVERIFY(object->tempFilePath() == QLatin1String("test/star") || object->tempFilePath() == QLatin1String("test/ring"));
    // A picked object belongs to no container yet; the caller decides where to add it.
    QVERIFY(!object->objectsContainerRef());
    seen.insert(object->tempFilePath());
  }
  QCOMPARE(seen.size(), 2);
  QSet<QString> fromAll;
  // An empty key picks from all categories, so the 100 draws should reach all 3 + 2 = 5 symbols of
  // the fixture.
  for (int i = 0; i < 100; ++i) fromAll.insert(ECClipartManager::randomClipartECObjectInCategoryWithNameKey(QString())->tempFilePath());
  QCOMPARE(fromAll.size(), 5);
  // An unknown key gives no object, rather than a pick from the whole library.
  QVERIFY(!ECClipartManager::randomClipartECObjectInCategoryWithNameKey(QStringLiteral("unknown")));
  // The same seed gives the same picks.
  ECClipartManager::setRandomSeed(42);
  QStringList first, second;
  for (int i = 0; i < 10; ++i) first << ECClipartManager::randomClipartECObjectInCategoryWithNameKey(QString())->tempFilePath();
  // Seeding again restarts the sequence; without it the second ten picks would simply continue
  // after the first ten.
  ECClipartManager::setRandomSeed(42);
  for (int i = 0; i < 10; ++i) second << ECClipartManager::randomClipartECObjectInCategoryWithNameKey(QString())->tempFilePath();
  QCOMPARE(first, second);
}

void TestClipartManager::objectsForBrowsers() {
  const auto object = ECClipartManager::objectForSymbol(*ECClipartManager::symbolWithIdentifier(QStringLiteral("test/ring")));
  QCOMPARE(object->userName(), QStringLiteral("Ring"));
  // Standard size: the outline's proportions in 200 points.
  QCOMPARE(object->size(), QSizeF(200, 120));
  // The ring's outline is 20 by 12. Its longer side becomes 200, a factor of 10, and the shorter
  // one 120.
  QCOMPARE(*object->standardSize(), QSizeF(200, 120));
  // The scale is relative to the standard size: 128 by 76.8 is 0.64 times 200 by 120, with both
  // sides scaled alike.
  object->setScale(object->startSize());
  QCOMPARE(object->size(), QSizeF(128, 76.8));
  // A negative scale and one that is not a number are both ignored, so the size from before must
  // remain.
  object->setScale(-1);
  object->setScale(qQNaN());
  QCOMPARE(object->size(), QSizeF(128, 76.8));
  QVERIFY(!ECClipartManager::symbolWithIdentifier(QStringLiteral("test/none")));
}

void TestClipartManager::setPathRefKeepsPlaceAndUndoes() {
  const auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  auto* container = document->objectsContainer();
  const auto object = ECClipartManager::objectForSymbol(*ECClipartManager::symbolWithIdentifier(QStringLiteral("test/star")));
  object->setFrame(QRectF(100, 100, 50, 50));
  ECUndoManager undo;
  // No event loop turns while this function runs, so grouping by event is switched off.
  undo.setGroupsByEvent(false);
  container->setUndoManager(&undo);
  container->addObject(object);
  // Forgets the adding of the object, so that the single undo below takes back the change of
  // outline and nothing else.
  undo.removeAllActions();
  const QRectF before = object->frame();
  object->setPathRef(ring());
  QCOMPARE(object->frame().center(), before.center());
  // The new outline is fitted into the old 50 by 50 frame in its own proportions: 50 wide, and 50
  // * 12 / 20 = 30 high, around the same centre (125, 125).
  QCOMPARE(object->frame().size(), QSizeF(50, 30));
  // The path keeps its own coordinates; only the frame says where and how large it is drawn.
  QCOMPARE(object->pathRef().boundingRect(), ring().boundingRect());
  object->setPathRef(QPainterPath());  // ignored
  QCOMPARE(object->pathRef().boundingRect(), ring().boundingRect());
  // One step must bring back frame and outline together. It also shows that the ignored empty path
  // left no step of its own, since that would be undone first.
  undo.undo();
  QCOMPARE(object->frame(), before);
  QCOMPARE(object->pathRef().boundingRect(), star().boundingRect());
  undo.redo();
  QCOMPARE(object->frame().size(), QSizeF(50, 30));
  // The undo manager is declared after the document and so destroyed before it; the container must
  // let go of it first.
  container->setUndoManager(nullptr);
}

void TestClipartManager::objectArchivesAndCopies() {
  const auto object = ECClipartManager::objectForSymbol(*ECClipartManager::symbolWithIdentifier(QStringLiteral("test/ring")));
  // copy returns a general object pointer; the cast fails if the copy is of another kind.
  const auto copy = std::dynamic_pointer_cast<ECPathClipartObject>(object->copy());
  QVERIFY(copy);
  QCOMPARE(copy->tempFilePath(), object->tempFilePath());
  QCOMPARE(copy->pathRef(), object->pathRef());

  const auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  document->objectsContainer()->addObject(object);
  const QString path = QDir(EmbloraTest::makeTempDir(QStringLiteral("clipart-archive"))).filePath(QStringLiteral("clip.emblora"));
  const auto failure = ECDocument::writeDocumentToPath(document.get(), path);
  QVERIFY2(!failure, failure ? qPrintable(failure->localizedFailureReason) : "");
  ECError error;
  const auto reopened = ECDocument::unarchiveDocumentFromPath(path, &error);
  QVERIFY2(reopened, qPrintable(error.localizedFailureReason));
  const auto objects = reopened->objectsContainer()->objects();
  // Checked before the first object is read from the list.
  QCOMPARE(objects.size(), 1);
  const auto read = std::dynamic_pointer_cast<ECPathClipartObject>(objects[0]);
  QVERIFY(read);
  QCOMPARE(read->tempFilePath(), QStringLiteral("test/ring"));
  QCOMPARE(read->pathRef().fillRule(), Qt::OddEvenFill);
  // The outline on the canvas depends on the frame as well as the path, so this one comparison
  // covers both after reopening.
  QCOMPARE(read->canvasOutlinePath().boundingRect(), object->canvasOutlinePath().boundingRect());
}

void TestClipartManager::objectDrawsItsOutline() {
  // The ring has a hole (even-odd): its centre stays empty, its band is filled, in the frame it is given.
  const auto object = ECClipartManager::objectForSymbol(*ECClipartManager::symbolWithIdentifier(QStringLiteral("test/ring")));
  // The frame has the outline's proportions, with a factor of 5. The band at the left is 4 * 5 =
  // 20 wide, so (10, 30) lies in its middle, the hole runs from x = 20 to 80, and (1, 1) is
  // outside the curve in the corner.
  object->setFrame(QRectF(0, 0, 100, 60));
  const QPainterPath outline = object->canvasOutlinePath();
  QVERIFY(!outline.contains(QPointF(50, 30)));
  QVERIFY(outline.contains(QPointF(10, 30)));
  QVERIFY(!outline.contains(QPointF(1, 1)));
  QCOMPARE(outline.boundingRect(), QRectF(0, 0, 100, 60));
}

void TestClipartManager::thumbnailsOnWorkers() {
  const auto symbols = ECClipartManager::symbolsInCategory(QStringLiteral("animal"));
  // A size of 32 points at scale 2 gives images of 64 by 64 pixels.
  auto future = ECClipartManager::thumbnailsForSymbols(symbols, 32, 2.0, Qt::black);
  future.waitForFinished();
  // The results must be in the order of the symbols, whichever worker finished first; the loop
  // below pairs them by index.
  const QList<QImage> images = future.results();
  QCOMPARE(images.size(), symbols.size());
  for (qsizetype i = 0; i < images.size(); ++i) {
    QCOMPARE(images[i].size(), QSize(64, 64));
    // The image made directly by thumbnailForSymbol is the reference, so both ways of drawing must
    // agree exactly in coverage.
    QCOMPARE(alphaOf(images[i]), alphaOf(ECClipartManager::thumbnailForSymbol(symbols[i], 32, 2.0, Qt::black)));
  }
  QVERIFY(qAlpha(images[1].pixel(32, 32)) == 0);   // the ring's hole
  QVERIFY(qAlpha(images[1].pixel(8, 32)) > 200);   // its band
  // A size of zero gives a null image.
  QVERIFY(ECClipartManager::thumbnailForSymbol(symbols[0], 0, 1, Qt::black).isNull());
}

// A category's icon is the symbol that best matches its name, not whatever symbol comes first.
void TestClipartManager::categoryIconsShowASymbolOfTheirName_data() {
  QTest::addColumn<QString>("category");
  QTest::addColumn<QString>("expected");
  // No symbol is named Circle, but Ring has "circle" among its keywords.
  QTest::newRow("a keyword of the first word") << "Circle Shapes" << "Ring";
  // No symbol is called "Dog House"; Dog matches the first of its words.
  QTest::newRow("a name starting with one word") << "Dog House" << "Dog";
  // Paw comes earlier in the list and matches the first word, yet the symbol with the whole name
  // must win.
  QTest::newRow("the whole name") << "Paw Print" << "Paw Print";
  // No symbol has "shape" in its name or keywords, so the icon falls back to Star, the first in
  // the list.
  QTest::newRow("nothing matches: the first") << "Shape" << "Star";
}

void TestClipartManager::categoryIconsShowASymbolOfTheirName() {
  QFETCH(QString, category);
  QFETCH(QString, expected);
  // Each symbol of its own shape, so that the icon tells which one it shows.
  const auto polygon = [](const QList<QPointF>& points) {
    QPainterPath p;
    p.addPolygon(QPolygonF(points));
    p.closeSubpath();
    return p;
  };
  const QPainterPath triangle = polygon({{32, 4}, {60, 60}, {4, 60}});
  const QPainterPath square = polygon({{8, 8}, {56, 8}, {56, 56}, {8, 56}});
  const QPainterPath band = polygon({{0, 24}, {64, 24}, {64, 40}, {0, 40}});
  ECClipartLibrary lib = fixtureLibrary();
  // Replaces both fixture categories with a single one named by the data row. Its key stays
  // "only", so the symbols can be fetched below whatever the name is. Star stands first, where a
  // wrong fallback would show.
  lib.categories = {{category, QStringLiteral("only"), QStringLiteral("test"),
                     {symbol("test", "Star", {"star"}, star()), symbol("test", "Paw", {"foot"}, triangle),
                      symbol("test", "Ring", {"circle", "donut"}, ring()), symbol("test", "Dog", {"pet"}, square),
                      symbol("test", "Paw Print", {"track"}, band)}}};
  const QString dir = EmbloraTest::makeTempDir(QStringLiteral("clipart-icons"));
  // save returns an error on failure, so success is the empty result.
  QVERIFY(!lib.save(dir));
  QFile license(QDir(dir).filePath(QStringLiteral("LICENSE-test.txt")));
  QVERIFY(license.open(QIODevice::WriteOnly));
  license.write("MIT License\n");
  // The QFile lives until the end of the function, so the text must be written out here, before
  // the library is loaded.
  license.close();
  ECClipartManager::setLibraryFolder(dir);
  const auto all = ECClipartManager::allAvailableClipartsAsECObjects();
  QCOMPARE(all.size(), 1);
  const QImage icon = all[0].value("thumbnail").value<QImage>();
  const auto symbols = ECClipartManager::symbolsInCategory(QStringLiteral("only"));
  const auto it = std::find_if(symbols.begin(), symbols.end(), [&](const ECClipartSymbol& s) { return s.name == expected; });
  QVERIFY(it != symbols.end());
  // Draws the expected symbol at the icon's own width and in the default content colour, so that
  // only the choice of symbol can make the two differ.
  const QImage drawn = ECClipartManager::thumbnailForSymbol(*it, icon.width(), 1.0, ECBaseObject::defaultContentColor());
  QCOMPARE(alphaOf(icon), alphaOf(drawn));
}

// The first request may come from a worker; with a pool of one thread, loading must not wait for another.
void TestClipartManager::loadsFromThePoolsOnlyThread() {
  QThreadPool* pool = QThreadPool::globalInstance();
  // The global pool is shared by the whole program, so its thread count is remembered and put back
  // below, before any check can leave the function.
  const int threads = pool->maxThreadCount();
  // If loading queued work on this pool and waited for it, that work could never start, because
  // the waiting task holds the only thread.
  pool->setMaxThreadCount(1);
  // Shared, because a promise cannot be copied along with the task, and because after a timeout
  // the task may still run when this function has returned.
  auto done = std::make_shared<std::promise<int>>();
  auto loaded = done->get_future();
  pool->start([done] {
    const auto library = ECClipartManager::library();
    // A missing library is reported as -1, which fails the last check just as too few categories
    // would.
    done->set_value(library ? int(library->categories.size()) : -1);
  });
  // The time limit turns a deadlock into a failed check instead of a test run that hangs.
  const bool finished = loaded.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  pool->setMaxThreadCount(threads);
  QVERIFY2(finished, "loading never finished");
  // Reached only once the value is there; before that, get would block without any limit.
  QVERIFY(loaded.get() > 1);
}

void TestClipartManager::damagedFiles_data() {
  QTest::addColumn<QString>("file");
  // The damage is a function from the good file's bytes to the bad ones. Rows wrap their lambdas
  // in F because the column needs exactly this type, and every lambda has a type of its own.
  QTest::addColumn<std::function<QByteArray(const QByteArray&)>>("damage");
  using F = std::function<QByteArray(const QByteArray&)>;
  QTest::newRow("truncated") << "animal.ecclipart" << F([](const QByteArray& b) { return b.left(b.size() / 2); });
  QTest::newRow("empty") << "animal.ecclipart" << F([](const QByteArray&) { return QByteArray(); });
  // The third byte from the end lies in the compressed payload. XOR with a value other than zero
  // always changes it, so the stored MD5 sum no longer fits.
  QTest::newRow("byte changed") << "animal.ecclipart" << F([](const QByteArray& b) {
    QByteArray c = b;
    c[c.size() - 3] = char(c[c.size() - 3] ^ 0x55);
    return c;
  });
  // At 6 bytes this is shorter than the 32-byte header, so the reader must check the length before
  // it takes fields from fixed places.
  QTest::newRow("not a category file") << "animal.ecclipart" << F([](const QByteArray&) { return QByteArray("<svg/>"); });
  QTest::newRow("newer format") << "animal.ecclipart" << F([](const QByteArray& b) {
    QByteArray c = b;
    // Byte 8 holds the format number. It lies outside the checksum, so the sum still fits and only
    // the check of the number itself can refuse the file.
    c[8] = 9;
    return c;
  });
  QTest::newRow("huge symbol count") << "animal.ecclipart" << F([](const QByteArray& b) {
    return withPlainPayload(b, [](QByteArray& p) {
      // After three strings ("Animal", "animal", "test") comes the count.
      const int at = 4 + 6 + 4 + 6 + 4 + 4;
      // Each string is a 4-byte length and its bytes, so the count starts at 10 + 10 + 8 = 28. The
      // decoder must hold it against the data that is left, not set aside room for over four
      // billion symbols.
      qToLittleEndian(quint32(0xFFFFFFF0), p.data() + at);
    });
  });
  // The first four bytes are the length of "Animal"; 6 becomes 2147483647, far beyond the end of
  // the data.
  QTest::newRow("huge string") << "animal.ecclipart" << F([](const QByteArray& b) {
    return withPlainPayload(b, [](QByteArray& p) { qToLittleEndian(quint32(0x7FFFFFFF), p.data()); });
  });
  // Everything before the extra bytes decodes well, so the decoder must also insist on having used
  // up all of its input.
  QTest::newRow("trailing bytes") << "animal.ecclipart" << F([](const QByteArray& b) {
    return withPlainPayload(b, [](QByteArray& p) { p.append("xyz"); });
  });
  // The data ends with the path of the last symbol, so cutting 5 bytes makes it stop in the middle
  // of that path.
  QTest::newRow("path elements cut") << "animal.ecclipart" << F([](const QByteArray& b) {
    return withPlainPayload(b, [](QByteArray& p) { p.chop(5); });
  });
  // The payload begins with the plain size in big-endian order, as qCompress writes it; here it
  // claims 2 GiB less one byte. The payload keeps its length, so the first 16 bytes, size field
  // included, are reused and only the sum is made anew.
  QTest::newRow("inflates past the limit") << "animal.ecclipart" << F([](const QByteArray& b) {
    QByteArray payload = b.mid(32);
    qToBigEndian(quint32(0x7FFFFFFF), payload.data());
    QByteArray out = b.left(16);
    out.append(QCryptographicHash::hash(payload, QCryptographicHash::Md5));
    return out + payload;
  });
}

void TestClipartManager::damagedFiles() {
  QFETCH(QString, file);
  QFETCH(std::function<QByteArray(const QByteArray&)>, damage);
  const QString dir = writeFixture(QStringLiteral("clipart-damaged"));
  const QString path = QDir(dir).filePath(file);
  // The file is damaged before the manager is given the folder, so it never sees the good version.
  writeAll(path, damage(readAll(path)));
  ECClipartManager::setLibraryFolder(dir);
  const auto error = ECClipartManager::libraryError();
  QVERIFY(error);
  // Every row must end in the same error code, whichever check of the decoder found the damage.
  QCOMPARE(error->code, int(ECClipartErrors::Damaged));
  // The message must name the file, so that a user can tell which one to replace.
  QVERIFY2(error->localizedFailureReason.contains(file), qPrintable(error->localizedFailureReason));
  // The undamaged category is still there.
  const auto all = ECClipartManager::allAvailableClipartsAsECObjects();
  QCOMPARE(all.size(), 1);
  QCOMPARE(all[0].value("nameKey").toString(), QStringLiteral("shape"));
  // The damaged category now acts like an unknown one: no object, and no pick from the rest of the
  // library.
  QVERIFY(!ECClipartManager::randomClipartECObjectInCategoryWithNameKey(QStringLiteral("animal")));
}

void TestClipartManager::missingLibrary() {
  const QString dir = writeFixture(QStringLiteral("clipart-catalog"));
  const QString catalog = QDir(dir).filePath(ECClipartFile::CatalogName);

  // An unreadable catalog costs the whole library, whereas a damaged category file costs only that
  // category.
  writeAll(catalog, "{ not json");
  ECClipartManager::setLibraryFolder(dir);
  QCOMPARE(ECClipartManager::libraryError()->code, int(ECClipartErrors::Damaged));
  QVERIFY(ECClipartManager::allAvailableClipartsAsECObjects().isEmpty());

  // A catalog naming files outside the folder is not followed.
  writeAll(catalog, R"({"format":1,"sets":[{"id":"x","licenseFile":"../../etc/passwd"}],"categories":[{"nameKey":"../animal"}]})");
  // The folder is the same as before; setting it again makes the manager read the changed catalog.
  ECClipartManager::setLibraryFolder(dir);
  QVERIFY(ECClipartManager::library()->sets.isEmpty());
  QVERIFY(ECClipartManager::library()->categories.isEmpty());
  // One problem for the set, whose licence file climbs out of the folder, and one for the
  // category, whose key does.
  QCOMPARE(ECClipartManager::library()->problems.size(), 2);

  ECClipartManager::setLibraryFolder(EmbloraTest::makeTempDir(QStringLiteral("clipart-none")));
  const auto error = ECClipartManager::libraryError();
  QVERIFY(error);
  // A folder without a catalog has an error code of its own, apart from Damaged, so callers can
  // tell "not there" from "broken".
  QCOMPARE(error->code, int(ECClipartErrors::NoLibrary));
  // Without a library, each of these calls still answers with an empty result.
  QVERIFY(ECClipartManager::allAvailableClipartsAsECObjects().isEmpty());
  QVERIFY(!ECClipartManager::randomClipartECObjectInCategoryWithNameKey(QString()));
  QVERIFY(ECClipartManager::searchSymbols(QStringLiteral("cat")).isEmpty());
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  // Must run before the tests make, archive or reopen any objects.
  ECRegisterCoreClasses();
  TestClipartManager test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_manager.moc"
