// Pattern fills with imported tiles keep their tile wherever styles travel: documents, copied objects and
// style presets. The tile is stored once however many fills use it, built-in patterns are still named only,
// and a damaged tile costs the fill its tile, never the document.
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECFilterPreset.h"
#include "ECObjectsContainer.h"
#include "ECPackage.h"
#include "ECPattern.h"
#include "ECRectObject.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>
#include <functional>

namespace {
// Used for reading and for writing packages below, so a package that editedPackage rewrites
// carries the same type it was opened with.
const QByteArray kDocumentMime = "application/x-emblora";

// Uneven size, opaque and translucent pixels: a tile that is resized, flattened or swapped shows.
QImage tileImage() {
  QImage image(24, 14, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it is cleared first. The three rectangles leave x 18 to
  // 23, y 7 to 13 unpainted, and that corner stays fully transparent.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.fillRect(0, 0, 12, 14, QColor(210, 40, 30));
  p.fillRect(12, 0, 12, 7, QColor(30, 90, 200, 140));
  p.fillRect(12, 7, 6, 7, QColor(250, 220, 10, 60));
  // The painter has to let go of the image before it is returned; otherwise it would still be
  // active on it when return runs.
  p.end();
  return image;
}

// Encodes in memory: the buffer writes straight into bytes, and must be open for writing before
// the image is saved to it.
QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The tile imported the way the pattern panel does it: from a file the user picked.
ECPatternRef importedPattern(const QImage& image) {
  // PNG is lossless, so the pixels read from the file are those that were drawn. A failed save
  // gives null, which the tests check before they use the pattern.
  const QString path = EmbloraTest::makeTempDir(QStringLiteral("patterns")) + QStringLiteral("/tile.png");
  if (!image.save(path, "PNG")) return nullptr;
  return ECPattern::initWithPatternImageURL(QUrl::fromLocalFile(path));
}

ECRef<ECFillWithPatternFilter> patternFill(const ECPatternRef& pattern) {
  auto fill = std::make_shared<ECFillWithPatternFilter>();
  fill->setPattern(pattern);
  return fill;
}

// A shape whose back fill and front fill share the imported tile, with a built-in pattern between them.
ECRef<ECRectObject> shapeWithPatterns(const ECPatternRef& imported) {
  // The order matters to the tests: positions 0 and 2 hold the same imported pattern object,
  // position 1 the built-in stripes.
  auto shape = std::make_shared<ECRectObject>();
  shape->setFrame(QRectF(0, 0, 60, 40));
  shape->addFilter(patternFill(imported));
  shape->addFilter(patternFill(ECPattern::presetWithIdentifier(QStringLiteral("stripes"))));
  shape->addFilter(patternFill(imported));
  return shape;
}

// Keeps the order of the fills and skips other filters. A null object gives an empty list, so an
// object that failed to come back shows as a wrong count instead of a crash.
QList<ECPatternRef> patternsOf(const ECBaseObjectRef& object) {
  QList<ECPatternRef> out;
  if (!object) return out;
  for (const auto& f : object->typedFilters()) {
    if (const auto fill = std::dynamic_pointer_cast<ECFillWithPatternFilter>(f)) out.append(fill->pattern());
  }
  return out;
}

QImage rendered(const ECBaseObjectRef& object) {
  // The size equals the frame of shapeWithPatterns and newShape, so pictures of either can be
  // compared pixel by pixel.
  const auto image = ECCompositor::imageFromObject(object, QSizeF(60, 40), 2, 1, false, false);
  return image ? image->createCGImageRef() : QImage();
}

using RoundTrip = std::function<ECBaseObjectRef(const ECBaseObjectRef&)>;

ECBaseObjectRef throughDocument(const ECBaseObjectRef& object) {
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  document->objectsContainer()->addObject(object);
  ECError error;
  const QByteArray data = ECDocument::archiveDocument(document.get(), &error);
  const auto read = ECDocument::unarchiveDocumentWithData(data, &error);
  // value(0) answers null for an empty list, so a document without objects ends like one that
  // could not be read.
  return read ? read->objectsContainer()->objects().value(0) : nullptr;
}

ECBaseObjectRef throughClipboard(const ECBaseObjectRef& object) {
  // Pasting into a separate container means the object handed back is one made from the copied
  // data, not the original.
  auto other = std::make_shared<ECObjectsContainer>();
  const auto pasted =
      other->insertObjectsFromPasteboardFromData(ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects({object}));
  return pasted.value(0);
}

// Has the same frame as shapeWithPatterns but no filters added here, so what a preset puts on it
// accounts for the patterns and the picture compared later.
ECBaseObjectRef newShape() {
  auto shape = std::make_shared<ECRectObject>();
  shape->setFrame(QRectF(0, 0, 60, 40));
  return shape;
}

ECBaseObjectRef appliedToNewShape(const ECFilterPresetRef& preset) {
  if (!preset) return nullptr;
  auto target = newShape();
  preset->applyToObject(target);
  return target;
}

// A preset that cannot be made or decoded becomes null and passes through appliedToNewShape as
// null, which the test reports as a failed trip.
ECBaseObjectRef throughPresetData(const ECBaseObjectRef& object) {
  const auto preset = ECFilterPreset::presetFromObjectFilters(object.get());
  return appliedToNewShape(preset ? ECFilterPreset::presetFromData(preset->encodedData()) : nullptr);
}

ECBaseObjectRef throughPresetFile(const ECBaseObjectRef& object) {
  const auto preset = ECFilterPreset::presetFromObjectFilters(object.get());
  ECError error;
  if (!preset || !ECFilterPreset::saveFilterPresetToUserPresets(preset, &error)) return nullptr;
  ECFilterPresetRef read;
  for (const auto& p : ECFilterPreset::allFilterPresets()) {
    // The saved preset is found again by listing, and the last user preset wins. This relies on no
    // other user preset being stored at the time.
    if (p->isUserPreset()) read = p;
  }
  // Removed again because presetTooLargeToReadIsNotSaved expects to find no user presets at all.
  // The preset already read is still applied afterwards.
  if (read) ECFilterPreset::deleteUserPreset(read);
  return appliedToNewShape(read);
}

ECBaseObjectRef throughPresetPasteboard(const ECBaseObjectRef& object) {
  ECFilterPreset::copyFilterPresetToPasteboardFromObject(object.get());
  // The target is returned whether or not anything was applied, so a failed paste shows as a shape
  // with no patterns rather than as null.
  auto target = newShape();
  ECFilterPreset::applyFilterPresetFromPasteboardFromObject(target);
  return target;
}

// The document's entries, one of them changed by edit; the package written again.
QByteArray editedPackage(const QByteArray& data, const std::function<void(QList<ECPackageEntry>&)>& edit) {
  QString text;
  auto entries = ECPackage::read(data, kDocumentMime, ECPackageLimits{}, &text);
  if (!entries) return {};
  QList<ECPackageEntry> out;
  for (const auto& e : *entries) {
    // The type entry is left out because write is given the type as an argument of its own;
    // keeping it would pass the type twice.
    if (e.name != QLatin1String("mimetype")) out.append(e);
  }
  edit(out);
  return ECPackage::write(kDocumentMime, out, &text);
}

// The tree with every shared reference's tile left out.
QJsonValue withoutTiles(const QJsonValue& value) {
  if (value.isArray()) {
    QJsonArray out;
    for (const auto& v : value.toArray()) out.append(withoutTiles(v));
    return out;
  }
  if (!value.isObject()) return value;
  QJsonObject out;
  // One named copy supplies both begin and end. Iterators taken from two separate toObject() calls
  // would belong to different temporaries.
  const QJsonObject o = value.toObject();
  for (auto it = o.begin(); it != o.end(); ++it) {
    // "resource" is dropped only beside a "ref": {"ref": "a", "resource": "b"} becomes {"ref":
    // "a"}, while an object with "resource" alone keeps it. The other values are searched in turn,
    // so references at any depth are reached.
    if (!(it.key() == QLatin1String("resource") && o.contains(QStringLiteral("ref")))) out.insert(it.key(), withoutTiles(*it));
  }
  return out;
}

// Answers entry names rather than a count, so two saves can be compared by name. A package that
// cannot be read gives an empty list.
QStringList tileResources(const QByteArray& document) {
  QString text;
  const auto entries = ECPackage::read(document, kDocumentMime, ECPackageLimits{}, &text);
  QStringList out;
  if (!entries) return out;
  for (const auto& e : *entries) {
    if (e.name.startsWith(QLatin1String("resources/")) && e.name.endsWith(QLatin1String(".png"))) out.append(e.name);
  }
  return out;
}
}  // namespace

// Test data columns hold their values by meta type, so both function types must be declared before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(RoundTrip)
Q_DECLARE_METATYPE(std::function<void(QList<ECPackageEntry>&)>)

class TestPatterns : public QObject {
  Q_OBJECT
 private slots:
  void importedTileSurvives_data() {
    QTest::addColumn<RoundTrip>("roundTrip");
    // The functions are wrapped explicitly because the type of a value put in a row must match its
    // column; a bare function would arrive as a function pointer.
    QTest::newRow("document") << RoundTrip(throughDocument);
    QTest::newRow("copied objects") << RoundTrip(throughClipboard);
    QTest::newRow("preset data") << RoundTrip(throughPresetData);
    QTest::newRow("preset file") << RoundTrip(throughPresetFile);
    QTest::newRow("preset on the clipboard") << RoundTrip(throughPresetPasteboard);
  }

  void importedTileSurvives() {
    QFETCH(RoundTrip, roundTrip);
    const auto imported = importedPattern(tileImage());
    QVERIFY(imported);
    QVERIFY(!imported->isBuiltIn());
    const auto shape = shapeWithPatterns(imported);
    // Drawn before the trip, so nothing the trip does to the shape can change the picture it is
    // compared with.
    const QImage before = rendered(shape);
    QVERIFY(!before.isNull());

    const auto read = roundTrip(shape);
    QVERIFY(read);
    const auto patterns = patternsOf(read);
    QCOMPARE(patterns.size(), 3);
    // Checked before the lines below look inside the patterns, as a fill can come back with a null
    // one.
    QVERIFY(patterns[0] && patterns[2]);
    QVERIFY(!patterns[0]->isBuiltIn());
    QCOMPARE(patterns[0]->tile(), imported->tile());
    QCOMPARE(patterns[0]->identifier(), imported->identifier());
    // Fills that shared a tile share it again, and the built-in is the built-in itself.
    QCOMPARE(patterns[2], patterns[0]);
    QCOMPARE(patterns[1], ECPattern::presetWithIdentifier(QStringLiteral("stripes")));
    // A difference of 0 means every channel must match exactly, including the translucent parts of
    // the tile.
    QCOMPARE(EmbloraTest::maxChannelDifference(rendered(read), before), 0);
  }

  // Read back, saved again: still the same tile, and still stored once.
  void tileIsStoredOnceAndStaysStable() {
    const auto imported = importedPattern(tileImage());
    QVERIFY(imported);
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    document->objectsContainer()->addObject(shapeWithPatterns(imported));
    document->objectsContainer()->addObject(shapeWithPatterns(imported));
    const QByteArray first = ECDocument::archiveDocument(document.get());
    const QStringList resources = tileResources(first);
    // Two shapes with two imported fills each make four uses of the tile, yet one stored entry.
    QCOMPARE(resources.size(), 1);

    const auto read = ECDocument::unarchiveDocumentWithData(first);
    QVERIFY(read);
    const auto objects = read->objectsContainer()->objects();
    QCOMPARE(objects.size(), 2);
    // Sharing holds across objects too: the first fills of both shapes point to the same pattern
    // after reading.
    QCOMPARE(patternsOf(objects[1]).value(0), patternsOf(objects[0]).value(0));
    // The lists hold names, so the second save must give the tile the same entry name as the
    // first, not merely one entry again.
    QCOMPARE(tileResources(ECDocument::archiveDocument(read.get())), resources);
  }

  // Built-in patterns are named only, so files written before tiles travelled read the same.
  void builtInPatternsAreNamedOnly() {
    auto shape = std::make_shared<ECRectObject>();
    shape->setFrame(QRectF(0, 0, 20, 20));
    shape->addFilter(patternFill(ECPattern::presetWithIdentifier(QStringLiteral("dots"))));
    const auto preset = ECFilterPreset::presetFromObjectFilters(shape.get());
    QVERIFY(preset);
    const QJsonObject root = QJsonDocument::fromJson(preset->encodedData()).object();
    // A missing "resources" key also reads as an empty object, so the preset may leave it out or
    // store it empty.
    QVERIFY(root.value(QStringLiteral("resources")).toObject().isEmpty());
    const QJsonObject ref =
        root.value(QStringLiteral("filters")).toArray().at(0).toObject().value(QStringLiteral("properties")).toObject().value(
            QStringLiteral("pattern")).toObject();
    QCOMPARE(ref.value(QStringLiteral("ref")).toString(), QString("dots"));
    QVERIFY(!ref.contains(QStringLiteral("resource")));

    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    document->objectsContainer()->addObject(shape);
    QVERIFY(tileResources(ECDocument::archiveDocument(document.get())).isEmpty());
  }

  // A tile too large for a preset file to be read again is refused when saving, not found missing later.
  void presetTooLargeToReadIsNotSaved() {
    QImage noise(3700, 3700, QImage::Format_ARGB32);
    auto* bits = reinterpret_cast<quint32*>(noise.bits());
    // Random pixels hardly compress, so the stored tile stays near its raw size: 3700 x 3700 x 4 =
    // 54,760,000 bytes, filled as 13,690,000 words. The fixed seed gives the same noise on each
    // run.
    QRandomGenerator(7).fillRange(bits, noise.sizeInBytes() / 4);
    auto shape = newShape();
    shape->addFilter(patternFill(std::make_shared<ECPattern>(QStringLiteral("image-noise.png"), noise)));
    const auto preset = ECFilterPreset::presetFromObjectFilters(shape.get());
    QVERIFY(preset);
    ECError error;
    QVERIFY(!ECFilterPreset::saveFilterPresetToUserPresets(preset, &error));
    QCOMPARE(error.domain, QString("ECFilterPreset"));
    // A refused save must leave nothing behind that the preset list would show.
    for (const auto& p : ECFilterPreset::allFilterPresets()) QVERIFY(!p->isUserPreset());
  }

  void damagedTileFallsBack_data() {
    using Edit = std::function<void(QList<ECPackageEntry>&)>;
    QTest::addColumn<Edit>("edit");
    // Makes an edit that swaps the content of each stored tile and keeps its name. The bytes are
    // captured by value because the edit runs after this data function has returned.
    auto replaceTile = [](QByteArray bytes) {
      return Edit([bytes](QList<ECPackageEntry>& entries) {
        for (auto& e : entries) {
          if (e.name.startsWith(QLatin1String("resources/")) && e.name.endsWith(QLatin1String(".png"))) e.data = bytes;
        }
      });
    };
    const QByteArray good = png(tileImage());
    QTest::newRow("truncated") << replaceTile(good.left(good.size() / 2));
    QTest::newRow("not an image") << replaceTile(QByteArray(400, 'x'));
    QTest::newRow("empty") << replaceTile(QByteArray());
    // One pixel over the widest side allowed, and only one pixel high, so the size limit is tested
    // with a small image that is otherwise a normal PNG.
    QTest::newRow("wider than allowed") << replaceTile(png(QImage(ECLimits::maxImageSide + 1, 1, QImage::Format_ARGB32)));
    // Files from before tiles were stored with their references.
    QTest::newRow("named only") << Edit([](QList<ECPackageEntry>& entries) {
      for (auto& e : entries) {
        if (e.name == QLatin1String("document.json")) {
          // Only the references change here. The tile entry stays in the package, but nothing in
          // the document names it any more.
          e.data = QJsonDocument(withoutTiles(QJsonDocument::fromJson(e.data).object()).toObject()).toJson();
        }
      }
    });
    QTest::newRow("missing") << Edit([](QList<ECPackageEntry>& entries) {
      // The reverse of the row above: the references still name their tile, but every entry under
      // resources/ is gone.
      entries.removeIf([](const ECPackageEntry& e) { return e.name.startsWith(QLatin1String("resources/")); });
    });
  }

  void damagedTileFallsBack() {
    QFETCH(std::function<void(QList<ECPackageEntry>&)>, edit);
    const auto imported = importedPattern(tileImage());
    QVERIFY(imported);
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    document->objectsContainer()->addObject(shapeWithPatterns(imported));
    const QByteArray data = editedPackage(ECDocument::archiveDocument(document.get()), edit);
    QVERIFY(!data.isEmpty());

    // Must be set before the read that logs it. The test also fails if the warning never comes, so
    // the fallback cannot happen silently.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the default pattern is used")));
    ECError error;
    const auto read = ECDocument::unarchiveDocumentWithData(data, &error);
    QVERIFY2(read, qPrintable(error.localizedFailureReason));
    const auto patterns = patternsOf(read->objectsContainer()->objects().value(0));
    QCOMPARE(patterns.size(), 3);
    QCOMPARE(patterns[0], ECPattern::defaultPattern());
    QCOMPARE(patterns[2], ECPattern::defaultPattern());
    // The built-in between the two damaged fills is found by name and must not be drawn into their
    // fallback.
    QCOMPARE(patterns[1], ECPattern::presetWithIdentifier(QStringLiteral("stripes")));
  }

  void damagedTileInPresetFallsBack() {
    const auto imported = importedPattern(tileImage());
    QVERIFY(imported);
    const auto preset = ECFilterPreset::presetFromObjectFilters(shapeWithPatterns(imported).get());
    QVERIFY(preset);
    QJsonObject root = QJsonDocument::fromJson(preset->encodedData()).object();
    QJsonObject resources = root.value(QStringLiteral("resources")).toObject();
    QCOMPARE(resources.size(), 1);
    // Valid base64 that starts with the PNG signature but holds no image, so the damage only shows
    // once the data is decoded as a picture. Inserting under the existing key replaces the tile.
    resources.insert(resources.keys().first(), QString::fromLatin1(QByteArray("\x89PNG\r\n\x1a\n garbage").toBase64()));
    // The object taken from root is a copy, so the changed resources have to be put back.
    root.insert(QStringLiteral("resources"), resources);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the default pattern is used")));
    const auto read = ECFilterPreset::presetFromData(QJsonDocument(root).toJson());
    QVERIFY(read);
    // All three filters must survive; the damaged tile changes only which pattern its fills use.
    QCOMPARE(read->filters().size(), 3);
    const auto fill = std::dynamic_pointer_cast<ECFillWithPatternFilter>(read->filters().value(0));
    QVERIFY(fill);
    QCOMPARE(fill->pattern(), ECPattern::defaultPattern());
  }
};

int main(int argc, char** argv) {
  // Runs before the application object exists, so the application and the presets saved by the
  // tests already use the isolated environment.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestPatterns test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_patterns.moc"
