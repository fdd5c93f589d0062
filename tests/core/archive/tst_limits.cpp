// One set of limits for what makes content and for the document writer and reader: whatever can be made
// can be saved and opened again, and what the reader would refuse is refused at save, before anything is
// written.
#include "ECArchiveCoder.h"
#include "ECColorsContainer.h"
#include "ECDocument.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECMemoryBudget.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECSVGImporter.h"
#include "TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QtTest>
#include <functional>

namespace {
using Fixture = std::function<void(ECObjectsContainer&)>;

ECRef<ECDocument> documentWith(const Fixture& fill) {
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  fill(*document->objectsContainer());
  return document;
}

ECRef<ECGroupObject> nested(int levels) {
  ECRef<ECBaseObject> inner = std::make_shared<ECRectObject>();
  ECRef<ECGroupObject> group;
  for (int i = 1; i < levels; ++i) {
    group = std::make_shared<ECGroupObject>();
    group->addSubObject(inner);
    inner = group;
  }
  return group;
}

void addRects(ECObjectsContainer& c, int count, int fillsEach = 0) {
  for (int i = 0; i < count; ++i) {
    auto rect = std::make_shared<ECRectObject>();
    rect->setFrame(QRectF(i, i, 10, 10));
    for (int f = 0; f < fillsEach; ++f) rect->addFilter(std::make_shared<ECFillWithColorFilter>(QColor(10 * f, 0, 0)));
    c.addObject(rect);
  }
}

int countAll(const ECObjectsContainer& c) { return int(c.allObjectsIncludingSubObjects().size()); }

ECArchiveLimits with(int ECArchiveLimits::*limit, int value) {
  ECArchiveLimits limits;
  limits.*limit = value;
  return limits;
}

// The smallest value of one limit at which the writer accepts the document.
int smallestAcceptedLimit(const ECDocument& document, int ECArchiveLimits::*limit) {
  int low = 1, high = ECLimits::maxStoredObjects;
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (ECDocument::archiveDocument(&document, nullptr, with(limit, mid)).isEmpty()) low = mid + 1;
    else high = mid;
  }
  return low;
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

Q_DECLARE_METATYPE(Fixture)
using Limit = int ECArchiveLimits::*;
Q_DECLARE_METATYPE(Limit)

class TestLimits : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { ECDocument::initTempPath(); }

  // For each limit: the writer accepts the document exactly from the value the reader needs to read it,
  // and one more stored part of that kind needs exactly one more.
  void writerRefusesWhatTheReaderWould_data() {
    QTest::addColumn<Limit>("limit");
    QTest::addColumn<Fixture>("base");
    QTest::addColumn<Fixture>("onePartMore");
    QTest::addColumn<int>("partsMore");
    QTest::newRow("objects") << &ECArchiveLimits::maxObjects << Fixture([](ECObjectsContainer& c) { addRects(c, 6); })
                             << Fixture([](ECObjectsContainer& c) { addRects(c, 7); }) << 1;
    QTest::newRow("group members count as objects")
        << &ECArchiveLimits::maxObjects << Fixture([](ECObjectsContainer& c) { c.addObject(nested(3)); })
        << Fixture([](ECObjectsContainer& c) { c.addObject(nested(4)); }) << 1;
    QTest::newRow("levels of groups") << &ECArchiveLimits::maxNestingDepth
                                      << Fixture([](ECObjectsContainer& c) { c.addObject(nested(5)); })
                                      << Fixture([](ECObjectsContainer& c) { c.addObject(nested(6)); }) << 1;
    // A fill is three stored parts: the style, its colour handle and the handle's colour.
    QTest::newRow("styles") << &ECArchiveLimits::maxStoredObjects << Fixture([](ECObjectsContainer& c) { addRects(c, 4, 2); })
                            << Fixture([](ECObjectsContainer& c) {
                                 addRects(c, 4, 2);
                                 c.objects().first()->addFilter(std::make_shared<ECFillWithColorFilter>(QColor(0, 0, 0)));
                               })
                            << 3;
    QTest::newRow("colours") << &ECArchiveLimits::maxStoredObjects << Fixture([](ECObjectsContainer& c) { addRects(c, 3, 1); })
                             << Fixture([](ECObjectsContainer& c) {
                                  addRects(c, 3, 1);
                                  c.colorsContainer()->newColor();
                                })
                             << 1;
    QTest::newRow("what styles hold") << &ECArchiveLimits::maxStoredDepth
                                      << Fixture([](ECObjectsContainer& c) { c.addObject(nested(3)); })
                                      << Fixture([](ECObjectsContainer& c) {
                                           c.addObject(nested(3));
                                           c.objects().first()->addFilter(std::make_shared<ECFillWithColorFilter>(QColor(0, 0, 0)));
                                         })
                                      << 1;
  }
  void writerRefusesWhatTheReaderWould() {
    QFETCH(Limit, limit);
    QFETCH(Fixture, base);
    QFETCH(Fixture, onePartMore);
    QFETCH(int, partsMore);
    const auto document = documentWith(base);
    const int needed = smallestAcceptedLimit(*document, limit);
    QCOMPARE(smallestAcceptedLimit(*documentWith(onePartMore), limit), needed + partsMore);

    // At the limit: written, and read back whole with the same limit.
    ECError error;
    const QByteArray data = ECDocument::archiveDocument(document.get(), &error, with(limit, needed));
    QVERIFY2(!data.isEmpty(), qPrintable(error.localizedFailureReason));
    const auto read = ECDocument::unarchiveDocumentWithData(data, &error, with(limit, needed));
    QVERIFY2(read, qPrintable(error.localizedFailureReason));
    QCOMPARE(countAll(*read->objectsContainer()), countAll(*document->objectsContainer()));

    // Just over it: the writer refuses and says why; the reader refuses the same file for the same reason.
    ECError writeError;
    QVERIFY(ECDocument::archiveDocument(document.get(), &writeError, with(limit, needed - 1)).isEmpty());
    QCOMPARE(writeError.domain, ECErrorDomain::Document);
    QCOMPARE(writeError.code, 300);
    QVERIFY(writeError.localizedFailureReason.contains("more than"));
    QVERIFY(!writeError.localizedRecoverySuggestion.isEmpty());
    ECError readError;
    QVERIFY(!ECDocument::unarchiveDocumentWithData(data, &readError, with(limit, needed - 1)));
    QCOMPARE(readError.code, 200);
    QCOMPARE(readError.localizedFailureReason, writeError.localizedFailureReason);
  }

  // Through the file: at a limit the document saves and opens; over it saving refuses and the previous file
  // stays as it was. Levels at the real limit; objects at a small one (a million would take gigabytes here).
  void limitsAtAndOverThroughTheFile_data() {
    QTest::addColumn<Fixture>("fill");
    QTest::addColumn<int>("maxObjects");
    QTest::addColumn<bool>("saves");
    const Fixture rects = [](ECObjectsContainer& c) { addRects(c, 1000); };
    QTest::newRow("1,000 objects under 1,000") << rects << 1000 << true;
    QTest::newRow("1,000 objects under 999") << rects << 999 << false;
    QTest::newRow("64 levels") << Fixture([](ECObjectsContainer& c) { c.addObject(nested(ECLimits::maxNestingDepth)); })
                               << ECLimits::maxObjects << true;
    QTest::newRow("65 levels") << Fixture([](ECObjectsContainer& c) {
      c.addObject(nested(ECLimits::maxNestingDepth + 1));
    }) << ECLimits::maxObjects << false;
  }
  void limitsAtAndOverThroughTheFile() {
    QFETCH(Fixture, fill);
    QFETCH(int, maxObjects);
    QFETCH(bool, saves);
    const ECArchiveLimits limits = with(&ECArchiveLimits::maxObjects, maxObjects);
    const QString path = EmbloraTest::makeTempDir("limits") + "/Logo.emblora";
    const auto previous = documentWith([](ECObjectsContainer& c) { addRects(c, 1); });
    QVERIFY(!ECDocument::writeDocumentToPath(previous.get(), path));
    const QByteArray before = fileBytes(path);

    const auto document = documentWith(fill);
    const std::optional<ECError> failure = ECDocument::writeDocumentToPath(document.get(), path, limits);
    QCOMPARE(!failure, saves);
    if (!saves) {
      QVERIFY(failure->localizedFailureReason.contains("more than"));
      QCOMPARE(fileBytes(path), before);
      return;
    }
    ECError error;
    const auto read = ECDocument::unarchiveDocumentFromPath(path, &error, limits);
    QVERIFY2(read, qPrintable(error.localizedFailureReason));
    QCOMPARE(countAll(*read->objectsContainer()), countAll(*document->objectsContainer()));
  }

  // An embedded document that cannot be archived would be written as nothing: the embedder is refused.
  void embeddedDocumentOverTheLimitsRefusesTheEmbedder() {
    const auto inner = documentWith([](ECObjectsContainer& c) { c.addObject(nested(ECLimits::maxNestingDepth + 1)); });
    const auto document = documentWith([&](ECObjectsContainer& c) {
      auto embed = std::make_shared<ECEmbeddedDocumentObject>();
      embed->setEmbeddedDocument(inner);
      c.addObject(embed);
    });
    ECError error;
    QVERIFY(ECDocument::archiveDocument(document.get(), &error).isEmpty());
    QCOMPARE(error.code, 300);
    QVERIFY2(error.localizedFailureReason.contains("embedded") && error.localizedFailureReason.contains("more than"),
             qPrintable(error.localizedFailureReason));
    inner->objectsContainer()->removeObject(inner->objectsContainer()->objects().first());
    QVERIFY(!ECDocument::archiveDocument(document.get(), &error).isEmpty());
  }

  // The case that lost work: an SVG of 100,000 circles imports, saves and opens again. Its contents are
  // written as text while they are encoded; a general JSON reader reads from them exactly the tree of
  // values the encoder answers, and the document read back encodes to that tree again.
  void largeImportSavesAndOpensAgain() {
    constexpr int circles = 100000;
    const QByteArray svg = EmbloraTest::svgOfCircles(circles);
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECSVGImporter importer(svg, document->objectsContainer());
    const auto importError = importer.import();
    QVERIFY2(!importError, qPrintable(importError ? importError->localizedFailureReason : QString()));
    QCOMPARE(countAll(*document->objectsContainer()), circles);
    const QString path = EmbloraTest::makeTempDir("large") + "/Circles.emblora";
    const auto saveError = ECDocument::writeDocumentToPath(document.get(), path);
    QVERIFY2(!saveError, qPrintable(saveError ? saveError->localizedFailureReason : QString()));
    ECError error;
    const auto read = ECDocument::unarchiveDocumentFromPath(path, &error);
    QVERIFY2(read, qPrintable(error.localizedFailureReason));
    QCOMPARE(countAll(*read->objectsContainer()), circles);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text;
    const auto entries = ECPackage::read(file.readAll(), ECDocument::mimeType.toUtf8(), ECPackageLimits{}, &text);
    QVERIFY2(entries, qPrintable(text));
    QJsonObject stored;
    for (const auto& e : *entries) {
      if (e.name == QLatin1String("document.json")) stored = QJsonDocument::fromJson(e.data).object();
    }
    const QJsonObject tree = ECArchiveWriter().encodeObject(*document->objectsContainer());
    QVERIFY(stored.value("objectsContainer").toObject() == tree);
    QVERIFY(ECArchiveWriter().encodeObject(*read->objectsContainer()) == tree);
  }

  // What makes many objects at once asks first: nothing is added that could not be saved (under limits of
  // 1,000 objects, as a million would take gigabytes here).
  void importAndPasteStayWithinTheLimits() {
    constexpr int limit = 1000;
    // Each clipped circle becomes a group of two: 600 circles are 1,200 objects.
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'><clipPath id='c'><rect width='50' height='50'/></clipPath>";
    for (int i = 0; i < 600; ++i) svg += "<circle cx='5' cy='5' r='3' clip-path='url(#c)'/>";
    svg += "</svg>";
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECObjectsContainer* c = document->objectsContainer();
    c->setLimits(with(&ECArchiveLimits::maxObjects, limit));
    addRects(*c, 3);
    ECSVGImporter importer(svg, c);
    const auto importError = importer.import();
    QVERIFY(importError);
    QCOMPARE(importError->domain, ECErrorDomain::SVGImporter);
    QCOMPARE(importError->code, 3);
    QVERIFY2(importError->localizedFailureReason.contains("more than"), qPrintable(importError->localizedFailureReason));
    QCOMPARE(countAll(*c), 3);

    addRects(*c, limit - 4);
    const QByteArray two = ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects(c->objects().mid(0, 2));
    ECError pasteError;
    QVERIFY(c->insertObjectsFromPasteboardFromData(two, &pasteError).isEmpty());
    QCOMPARE(pasteError.code, 200);
    QVERIFY(pasteError.localizedFailureReason.contains("more than"));
    QCOMPARE(countAll(*c), limit - 1);
    const QByteArray one = ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects(c->objects().mid(0, 1));
    QCOMPARE(c->insertObjectsFromPasteboardFromData(one, &pasteError).size(), 1);
    QCOMPARE(countAll(*c), limit);
  }

  // Where memory would run out, an import or a read is refused with the limits' message before its objects
  // are made, and nothing is added; with room for them it goes ahead.
  void shortOfMemoryRefusesBeforeMaking_data() {
    QTest::addColumn<bool>("import");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<bool>("refused");
    const qint64 needed = 2000 * ECMemoryBudget::bytesPerObject();
    for (const bool import : {true, false}) {
      const char* what = import ? "SVG import" : "document read";
      QTest::addRow("%s with room", what) << import << needed + 10 * ECMemoryBudget::bytesPerObject() << false;
      QTest::addRow("%s short of memory", what) << import << needed / 2 << true;
    }
  }
  void shortOfMemoryRefusesBeforeMaking() {
    QFETCH(bool, import);
    QFETCH(qint64, budget);
    QFETCH(bool, refused);
    constexpr int circles = 2000;
    const QByteArray svg = EmbloraTest::svgOfCircles(circles);
    // Every object made takes the next identity: the difference counts what was made.
    const auto made = [] { return std::make_shared<ECBaseObject>()->objectIdentity(); };
    QString problem;
    qint64 count = 0;
    if (import) {
      auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
      ECSVGLimits limits;
      limits.memoryBytes = budget;
      ECSVGImporter importer(svg, document->objectsContainer());
      importer.setLimits(limits);
      const qint64 before = made();
      const auto error = importer.import();
      count = made() - before;
      if (error) {
        QCOMPARE(error->code, 3);
        problem = error->localizedFailureReason;
      }
      if (!error) QCOMPARE(countAll(*document->objectsContainer()), circles);
    } else {
      auto written = ECDocument::configuredDocumentWithEmptyObjectsContainer();
      addRects(*written->objectsContainer(), circles);
      const QByteArray data = ECDocument::archiveDocument(written.get());
      QVERIFY(!data.isEmpty());
      ECArchiveLimits limits;
      limits.memoryBytes = budget;
      ECError error;
      const qint64 before = made();
      const auto read = ECDocument::unarchiveDocumentWithData(data, &error, limits);
      count = made() - before;
      if (!read) {
        QCOMPARE(error.code, 200);
        problem = error.localizedFailureReason;
      }
      if (read) QCOMPARE(countAll(*read->objectsContainer()), circles);
    }
    QCOMPARE(!problem.isEmpty(), refused);
    if (refused) {
      QVERIFY2(problem.contains("memory"), qPrintable(problem));
      QVERIFY2(count < 10, qPrintable(QString::number(count)));
    }
  }

  void groupingStopsAtTheDeepestLevel() {
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECObjectsContainer* c = document->objectsContainer();
    const auto deep = nested(ECLimits::maxNestingDepth);
    c->addObject(deep);
    ECBaseObjectRef leaf = deep;
    while (auto g = std::dynamic_pointer_cast<ECGroupObject>(leaf)) leaf = g->subObjects().first();
    ECGroupObject* deepest = leaf->enclosingGroupObject();
    const auto sibling = std::make_shared<ECRectObject>();
    deepest->addSubObject(sibling);
    QVERIFY(!c->groupObjects({leaf, sibling}));  // they would sink to level 65
    QCOMPARE(deepest->subObjects().size(), 2);
    const auto pair = std::make_shared<ECGroupObject>();
    pair->addSubObject(std::make_shared<ECRectObject>());
    c->addObject(pair);
    QVERIFY(!c->moveObject(pair, deepest));  // its member would be on level 65
    QVERIFY(c->moveObject(pair, deep.get()));
    QVERIFY(!ECDocument::archiveDocument(document.get()).isEmpty());
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestLimits t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_limits.moc"
