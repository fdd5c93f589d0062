// Documents round-trip through the package, and every kind of bad package answers error 200, never a crash.
#include "../../../bench/support/BenchDrawing.h"
#include "ECArchiveCoder.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECDistorters.h"
#include "ECDocument.h"
#include "ECEllipseObject.h"
#include "ECExtraStyles.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECImageObject.h"
#include "ECInstanceObject.h"
#include "ECJsonNodes.h"
#include "ECLabel.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECPackage.h"
#include "ECPathClipartObject.h"
#include "ECPattern.h"
#include "ECRectObject.h"
#include "ECRenderPlanner.h"
#include "ECSVGImporter.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "ECTextBoxObject.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtTest>
#include <latch>
#include <thread>
#include <sys/stat.h>
#include <zlib.h>

namespace {
// Written as the package's stored mimetype and demanded again on reading. The clipboard's packages
// carry another type, which is how a document offered as clipboard data is told apart and refused.
const QByteArray kMime = "application/x-emblora";
// The object limit the long-list cases read under.
constexpr int kListLimit = 100000;

// The archive's form of any object: its class name and a map of properties. Properties left out
// are written as an empty map, and the reader then leaves the new object at its starting values.
QJsonObject object(const QString& cls, const QJsonObject& properties = {}) {
  return QJsonObject{{"class", cls}, {"properties", properties}};
}

// The least contents the tests build on: format name, version, settings and a container holding
// the given objects. The version is a parameter so that 0 can be refused and 2 or 3 be taken as
// newer.
QJsonObject root(const QJsonArray& objects, int version = 1) {
  return QJsonObject{{"format", "emblora"},
                     {"version", version},
                     {"document", QJsonObject{{"measurementUnit", 0}}},
                     {"objectsContainer", object("ECObjectsContainer", {{"objects", objects}})}};
}

// document.json is put in front of the extra entries; their order is otherwise kept. The last
// field of an entry chooses between deflating (true) and storing (false), which the tests that
// alter bytes in place depend on.
QByteArray package(const QJsonObject& json, QList<ECPackageEntry> extra = {}, const QByteArray& mime = kMime) {
  extra.prepend({QStringLiteral("document.json"), QJsonDocument(json).toJson(), true});
  QString text;
  return ECPackage::write(mime, extra, &text);
}

// The innermost object counts as a level, so the loop wraps it levels - 1 times. nestedGroups(64)
// is 63 groups around one plain object and still opens; 65 is one level too many.
QJsonObject nestedGroups(int levels) {
  QJsonObject inner = object("ECBaseObject");
  for (int i = 0; i < levels - 1; ++i) inner = object("ECGroupObject", {{"subObjects", QJsonArray{inner}}});
  return inner;
}

// Contents of over a megabyte: count objects, the middle one as given.
QByteArray manyObjects(int count, const QByteArray& middle) {
  // The name holds a quote, brackets, a comma and a brace on purpose. Contents this long are
  // parsed in pieces, and a search for the borders between objects that ignored strings would cut
  // inside this one.
  const QByteArray one = QJsonDocument(object("ECBaseObject", {{"opacity", 0.5}, {"userName", "a \"], {"}}))
                             .toJson(QJsonDocument::Compact);
  QByteArray objects;
  // The given text takes the place at count / 2, index 10000 of 20000, far from both ends of the
  // list. Separators carry a line break and a space, so borders have to be found with white space
  // around them too.
  for (int i = 0; i < count; ++i) objects += (i ? ",\n " : "") + (i == count / 2 ? middle : one);
  QByteArray text = QJsonDocument(root({})).toJson(QJsonDocument::Compact);
  // The objects are put in as text and not through a QJsonArray, because the middle one may be
  // broken JSON that no tree could hold. The compact writer leaves no spaces, so the empty list is
  // found in exactly this spelling.
  text.replace("\"objects\":[]", "\"objects\": [ " + objects + " ]");
  return text;
}

// Takes the contents as bytes, so text that is not valid JSON can be packed as well. The package
// around it stays intact, and a refusal then comes from the contents.
QByteArray packageOfText(const QByteArray& contents) {
  return ECPackage::write(kMime, {{QStringLiteral("document.json"), contents, true}}, nullptr);
}

// The picture has opaque, half transparent and clear parts, so losing the alpha channel anywhere
// shows. At 40 by 20, columns 0 to 19 are opaque, columns 20 to 39 have alpha 128 in rows 0 to 9,
// and the rest is clear.
QImage testImage(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.fillRect(0, 0, w / 2, h, QColor(200, 30, 40));
  p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(20, 160, 60, 128));
  return image;
}

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "PNG");
  return bytes;
}

// Central-directory and local-header sizes of the last entry claim `size` bytes.
// The 32-bit field at localAt of the entry's local header and at centralAt of its central one set to value.
QByteArray withHeaderField(QByteArray zip, const QString& entry, int localAt, int centralAt, quint32 value) {
  const QByteArray name = entry.toUtf8();
  auto put32 = [&](qsizetype at) {
    // ZIP stores numbers with the lowest byte first: 300, which is 0x12C, becomes the bytes 2C 01
    // 00 00.
    for (int i = 0; i < 4; ++i) zip[at + i] = char((value >> (8 * i)) & 0xff);
  };
  // A plain search for the two header signatures. The name follows the fixed part, 30 bytes into a
  // local header and 46 into a central one. An entry whose name merely begins with the given one
  // matches too, so the tests use names that do not overlap.
  for (qsizetype i = 0; i + 46 < zip.size(); ++i) {
    if (zip.mid(i, 4) == QByteArray("PK\x03\x04", 4) && zip.mid(i + 30, name.size()) == name) put32(i + localAt);
    if (zip.mid(i, 4) == QByteArray("PK\x01\x02", 4) && zip.mid(i + 46, name.size()) == name) put32(i + centralAt);
  }
  return zip;
}

// The uncompressed size is at 22 in the local header and at 24 in the central one. Both are
// changed alike, so a reader cannot notice the lie by comparing the headers and has to compare
// with the data.
QByteArray withClaimedSize(QByteArray zip, const QString& entry, quint32 size) {
  return withHeaderField(std::move(zip), entry, 22, 24, size);
}

// The CRC-32 is at 14 in the local header and at 16 in the central one. The data itself stays
// untouched, so the checksum is the one thing that disagrees.
QByteArray withClaimedChecksum(QByteArray zip, const QString& entry, quint32 crc) {
  return withHeaderField(std::move(zip), entry, 14, 16, crc);
}

// The entry marked as encrypted in both of its headers.
QByteArray withEncryptedFlag(QByteArray zip, const QString& entry) {
  const QByteArray name = entry.toUtf8();
  for (qsizetype i = 0; i + 46 < zip.size(); ++i) {
    // Bit 0 of the general flags marks an entry as encrypted. The flags are at 6 in the local
    // header and at 8 in the central one; the OR leaves the other flags as they were written.
    if (zip.mid(i, 4) == QByteArray("PK\x03\x04", 4) && zip.mid(i + 30, name.size()) == name) zip[i + 6] = char(zip[i + 6] | 1);
    if (zip.mid(i, 4) == QByteArray("PK\x01\x02", 4) && zip.mid(i + 46, name.size()) == name) zip[i + 8] = char(zip[i + 8] | 1);
  }
  return zip;
}

// The same-length name replaced in every header.
QByteArray withName(QByteArray zip, const QByteArray& from, const QByteArray& to) {
  // Headers store the length of the name, and later entries are found by their offsets. A name of
  // another length would shift them and break the package in a second way, hiding the check that
  // is meant.
  Q_ASSERT(from.size() == to.size());
  return zip.replace(from, to);
}

// Every archived value of a and b agrees, objects recursively (object values by class and identifier).
void compareArchived(const ECObject& a, const ECObject& b, const QString& where) {
  // A failing check here returns from this function alone, and the caller goes on. Qt Test still
  // marks the test as failed, so one broken object does not keep the others from being compared.
  QCOMPARE(a.className(), b.className());
  for (const ECPropertyDescriptor* d : a.classInfo().allProperties()) {
    // Properties that are not archived may differ after reading, so they are left out. The key is
    // appended to the path, and a failure names its place in a form like
    // container.objects0.opacity.
    if (!d->has(ECPropertyArchived)) continue;
    const QVariant va = a.valueForKey(d->key);
    const QVariant vb = b.valueForKey(d->key);
    const QString at = where + QLatin1Char('.') + d->key;
    if (va.metaType() == QMetaType::fromType<ECObjectList>()) {
      const auto la = va.value<ECObjectList>();
      const auto lb = vb.value<ECObjectList>();
      QVERIFY2(la.size() == lb.size(), qPrintable(at));
      for (int i = 0; i < la.size(); ++i) compareArchived(*la[i], *lb[i], at + QString::number(i));
    } else if (va.metaType() == QMetaType::fromType<ECObjectRef>()) {
      const auto oa = va.value<ECObjectRef>();
      const auto ob = vb.value<ECObjectRef>();
      QVERIFY2(bool(oa) == bool(ob), qPrintable(at));
      // An object with an identifier that is held as a single value is compared by that
      // identifier. Going into it could walk in a circle, as such a value may point at an object
      // elsewhere in the document; parts without an identifier are compared in full.
      if (oa && oa->hasKey("uniqueIdentifier")) {
        QCOMPARE(oa->valueForKey("uniqueIdentifier"), ob->valueForKey("uniqueIdentifier"));
      } else if (oa) {
        compareArchived(*oa, *ob, at);
      }
    } else if (va.metaType() == QMetaType::fromType<QByteArray>()) {
      // Encoded images may differ byte for byte; the pixels must not.
      QCOMPARE(QImage::fromData(vb.toByteArray()).convertToFormat(QImage::Format_ARGB32),
               QImage::fromData(va.toByteArray()).convertToFormat(QImage::Format_ARGB32));
    } else if (va.metaType() == QMetaType::fromType<QColor>()) {
      // QColor's own comparison also looks at how the colour is specified, so equal colours kept
      // in different forms would count as different. The 64-bit values compare just the channels.
      QVERIFY2(va.value<QColor>().rgba64() == vb.value<QColor>().rgba64(), qPrintable(at));
    } else {
      QVERIFY2(va == vb, qPrintable(at + QStringLiteral(": ") + QDebug::toString(va) + QStringLiteral(" vs ") + QDebug::toString(vb)));
    }
  }
}

// Several tests count on this document: a group, a leaf and an image in it, and a disabled object,
// four objects in this order. Adding or moving one changes the indexes and counts used in the
// round trip, the clipboard and the stored fixture tests.
ECRef<ECDocument> sampleDocument() {
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECObjectsContainer* c = document->objectsContainer();
  c->setSize(QSizeF(640, 480));
  c->setBackgroundColor(QColor(10, 20, 30, 200));
  c->setShowRulers(true);
  c->setRulerOpacity(0.5);
  auto label = std::make_shared<ECLabel>();
  label->setTitle(QStringLiteral("Logo parts"));
  c->addLabel(label);
  c->addLabel(std::make_shared<ECLabel>());
  // The set holds a null beside the label. The round trip has to bring the null back as well and
  // not drop it as a reference that could not be resolved.
  c->setVisibleLabelsOfObjects(QSet<ECLabel*>{label.get(), nullptr});
  auto group = std::make_shared<ECGroupObject>();
  group->setUserName(QStringLiteral("Mark ✓"));
  group->setIsCollapsed(true);
  auto leaf = std::make_shared<ECBaseObject>();
  leaf->setFrame(QRectF(10.25, 20, 30, 40));
  leaf->setRotation(33);
  leaf->setFlipHorizontal(true);
  leaf->setOpacity(0.75);
  leaf->setLocked(true);
  leaf->setEnclosingGroupObjectCombineMode(2);
  leaf->setAssignedLabel(label);
  group->addSubObject(leaf);
  auto image = std::make_shared<ECImageObject>();
  image->setImageRefFromPlatformImage(testImage(40, 20));
  QImage mask(40, 20, QImage::Format_Grayscale8);
  mask.fill(128);
  // The mask is stored as an image of its own, apart from the picture. The package therefore has
  // two resources, the number roundTripKeepsEverything expects.
  image->setMaskImageRef(mask);
  image->setPosition(QPointF(100, 100));
  group->addSubObject(image);
  c->addObject(group);
  auto hidden = std::make_shared<ECBaseObject>();
  hidden->setEnabled(false);
  c->addObject(hidden);
  ECPrintInfo print;
  // Just two settings are stored. The rest has to come back as the defaults, which is why the
  // round trip finds 3 copies across but 1 down.
  print.settings.insert(ECPrintInfo::xCopiesKey, 3);
  print.settings.insert(ECPrintInfo::printBackgroundObjectsKey, false);
  document->setPrintInfoDataFromPrintInfo(print);
  document->setMeasurementUnit(2, nullptr);
  return document;
}
// Over a megabyte: an image of noise.
ECRef<ECDocument> largeDocument() {
  // Noise hardly compresses, so the package stays above 1 MiB. A picture with even areas would
  // shrink, and the large rows of the saving tests would then no longer test a large file.
  auto document = sampleDocument();
  auto image = std::make_shared<ECImageObject>();
  image->setImageRefFromPlatformImage(EmbloraTest::noiseImage(600));
  document->objectsContainer()->addObject(image);
  return document;
}

// The container as JSON text with its resources, written in turn or in parallel batches.
struct Written {
  // The text names its images by resource entry, so it cannot be read without the list beside it.
  // Keeping the two in one value makes sure that they come from the same writing.
  QByteArray json;
  QList<ECPackageEntry> resources;
};
Written writeContainer(const ECObjectsContainer& c, bool parallel) {
  // One writer is used for the whole container, as it gathers the resources while it writes. The
  // list is therefore asked for after writeObject; asked before, it would miss the images.
  ECArchiveWriter writer;
  writer.setWritesInParallel(parallel);
  Written w;
  ECJsonWriter out(&w.json);
  writer.writeObject(c, out);
  w.resources = writer.resourceEntries();
  return w;
}

// What a reader makes of written text, in turn or in parallel batches.
ECRef<ECObjectsContainer> readContainer(const Written& w, bool parallel, QString* problem = nullptr) {
  // The parser may read past the end of the text in place, so the spare bytes that package entries
  // have are reserved here too. The copy keeps the text being compared elsewhere untouched.
  QByteArray padded = w.json;
  padded.reserve(padded.size() + ECPackage::spareBytesAfterEntries);
  const auto text = ECJsonText::parse(padded);
  if (!text) return nullptr;
  ECArchiveReader reader(w.resources);
  reader.setReadsInParallel(parallel);
  // Built-in patterns are stored as a reference by name. The resolver turns such a reference back
  // into the preset that already exists.
  reader.setSharedResolver(&ECPattern::resolveSharedReference);
  // The cast gives null both when decoding failed and when the result is another class, so callers
  // have one thing to check. The reason is in the problem text, taken after decoding.
  auto c = std::dynamic_pointer_cast<ECObjectsContainer>(
      reader.decodeObject(text->root(), ECObjectsContainer::staticClassInfo()));
  if (problem) *problem = reader.errorText();
  return c;
}

ECRef<ECFillWithPatternFilter> patternFill(const ECRef<ECPattern>& pattern) {
  auto fill = std::make_shared<ECFillWithPatternFilter>();
  fill->setPattern(pattern);
  return fill;
}

// The clipboard's data as the objects encoded into one tree and written by Qt's JSON writer make it.
QByteArray pasteboardDataOfTree(const ECBaseObjectList& objects) {
  // The slow and simple way, kept as the measure for the fast one. A single writer encodes the
  // whole list, so identifiers repeated between objects and images shared by them are handled
  // across all of it, as the clipboard's own writer must do.
  ECArchiveWriter writer;
  QJsonArray list;
  for (const auto& o : objects) list.append(writer.encodeObject(*o));
  const QJsonObject root{{"format", "emblora-objects"}, {"version", 1}, {"objects", list}};
  QList<ECPackageEntry> entries{
      {QStringLiteral("objects.json"), QJsonDocument(root).toJson(QJsonDocument::Compact), true}};
  entries.append(writer.resourceEntries());
  return ECPackage::write(ECObjectsContainer::pasteboardObjectsMimeType.toUtf8(), entries, nullptr);
}

// The package has the right mimetype and the right entry name. What gets refused is then the text
// given and not its wrapping.
QByteArray pasteboardDataOfText(const QByteArray& entry, const QList<ECPackageEntry>& resources = {}) {
  QList<ECPackageEntry> entries{{QStringLiteral("objects.json"), entry, true}};
  entries.append(resources);
  return ECPackage::write(ECObjectsContainer::pasteboardObjectsMimeType.toUtf8(), entries, nullptr);
}

// A package that cannot be read gives an empty list. The mimetype entry is not part of the answer,
// so index and count cover objects.json and its resources.
QList<ECPackageEntry> pasteboardEntries(const QByteArray& data) {
  return ECPackage::read(data, ECObjectsContainer::pasteboardObjectsMimeType.toUtf8(), ECPackageLimits{}, nullptr)
      .value_or(QList<ECPackageEntry>());
}

// The identifiers of the objects and of everything they own.
void collectIdentifiers(const ECObject& o, QSet<QString>* out) {
  if (o.hasKey(QStringLiteral("uniqueIdentifier")))
    out->insert(o.valueForKey(QStringLiteral("uniqueIdentifier")).toString());
  for (const ECPropertyDescriptor* d : o.classInfo().allProperties()) {
    // Follows just what is both archived and owned. A label or an instance's root is referred to
    // and not owned, so it is not collected, and the walk cannot go round in a circle through such
    // references.
    if (!d->has(ECPropertyArchived) || !d->has(ECPropertyOwned)) continue;
    const QVariant v = o.valueForKey(d->key);
    // value() gives null or an empty list when the property has another type, so both forms can be
    // tried on each property without asking for its type first.
    if (const auto part = v.value<ECObjectRef>()) collectIdentifiers(*part, out);
    for (const auto& p : v.value<ECObjectList>()) {
      if (p) collectIdentifiers(*p, out);
    }
  }
}

// a and b hold the same values, except that an identifier none of the objects had (one given anew to a
// repeat) need only be a new one in both; the first difference is named in *where.
bool sameButNewIdentifiers(const QJsonValue& a, const QJsonValue& b, const QSet<QString>& own, QString* where,
                           const QString& at = QStringLiteral("")) {
  // Identifiers made anew are random and differ between two writings. With "same" among the
  // objects' own, "x1" against "x2" passes, while "same" against "x2" goes on to the plain
  // comparison below and fails.
  if (at.endsWith(QLatin1String("/uniqueIdentifier")) && a.isString() && b.isString() && !own.contains(a.toString()) &&
      !own.contains(b.toString())) {
    return true;
  }
  if (a.isObject() && b.isObject()) {
    const QJsonObject oa = a.toObject(), ob = b.toObject();
    // keys() answers in sorted order, so the order in which the members were written plays no
    // part. A missing or additional key is caught here, before the values are looked up by key.
    if (oa.keys() != ob.keys()) {
      *where = at + QStringLiteral(": keys");
      return false;
    }
    for (auto it = oa.constBegin(); it != oa.constEnd(); ++it) {
      // The path grows by one step at each level, as in /objects/3/properties/opacity. The rule
      // for identifiers depends on it, since it looks at the end of the path.
      if (!sameButNewIdentifiers(it.value(), ob.value(it.key()), own, where, at + QLatin1Char('/') + it.key()))
        return false;
    }
    return true;
  }
  if (a.isArray() && b.isArray()) {
    const QJsonArray la = a.toArray(), lb = b.toArray();
    if (la.size() != lb.size()) {
      *where = at + QStringLiteral(": length");
      return false;
    }
    for (qsizetype i = 0; i < la.size(); ++i) {
      if (!sameButNewIdentifiers(la[i], lb[i], own, where, at + QLatin1Char('/') + QString::number(i))) return false;
    }
    return true;
  }
  // The place is noted just for a difference, and the callers stop at the first false, so the
  // first difference found stays in it. The pointer is written without a check and must not be
  // null.
  if (a != b) *where = at;
  return a == b;
}

// A list and not a set, so that repeats stay in it. The caller puts it into a set and compares the
// sizes: three identifiers of which two are equal give 3 against 2.
void collectWrittenIdentifiers(const QJsonValue& v, QStringList* out) {
  if (v.isArray()) {
    for (const QJsonValue& e : v.toArray()) collectWrittenIdentifiers(e, out);
  } else if (v.isObject()) {
    const QJsonObject o = v.toObject();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
      if (it.key() == QLatin1String("uniqueIdentifier") && it.value().isString())
        out->append(it.value().toString());
      else
        collectWrittenIdentifiers(it.value(), out);
    }
  }
}

// One object of each kind the clipboard carries, into the container; those to copy. Without an imported
// pattern a built-in one.
ECBaseObjectList addOneOfEachKind(ECObjectsContainer* c, const ECRef<ECLabel>& label, const ECRef<ECPattern>& imported,
                                  const QImage& picture, const QString& name) {
  auto group = std::make_shared<ECGroupObject>();
  group->setUserName(name);
  auto leaf = std::make_shared<ECRectObject>();
  leaf->setFrame(QRectF(10.25, 20, 30, 40));
  leaf->setRotation(33);
  leaf->setAssignedLabel(label);
  leaf->addFilter(std::make_shared<ECStrokeFilter>());
  group->addSubObject(leaf);
  auto image = std::make_shared<ECImageObject>();
  image->setImageRefFromPlatformImage(picture);
  image->setPosition(QPointF(100, 100));
  group->addSubObject(image);
  auto text = std::make_shared<ECTextObject>();
  text->textContainer()->setText(QStringLiteral("Ember ✓"));
  text->textContainer()->setFontSize(23.75);
  auto box = std::make_shared<ECTextBoxObject>();
  box->textContainer()->setText(QStringLiteral("wrapped at the box"));
  box->setFrame(QRectF(150, 60, 70, 90));
  auto gradient = std::make_shared<ECFillWithGradientFilter>();
  gradient->gradient()->setGradientSteps({std::make_shared<ECGradientStep>(0.0, QColor(250, 90, 0)),
                                          std::make_shared<ECGradientStep>(1.0, QColor(0, 90, 250, 128))});
  gradient->setAngle(30);
  auto shaded = std::make_shared<ECEllipseObject>();
  shaded->setFrame(QRectF(5, 5, 50, 30));
  shaded->addFilter(gradient);
  shaded->addFilter(std::make_shared<ECShadowFilter>());
  shaded->setDistorter(std::make_shared<ECWaveDistorter>());
  auto patterned = std::make_shared<ECRectObject>();
  patterned->setFrame(QRectF(60, 5, 40, 40));
  patterned->addFilter(patternFill(ECPattern::allPatternPresets().value(1)));
  auto tiled = std::make_shared<ECEllipseObject>();
  tiled->setFrame(QRectF(60, 50, 40, 40));
  // With an imported pattern the fill refers to an image stored in the package, without one to a
  // preset by name. The two take different ways through the reader.
  tiled->addFilter(patternFill(imported ? imported : ECPattern::allPatternPresets().value(2)));
  auto clip = std::make_shared<ECPathClipartObject>();
  QPainterPath star;
  star.moveTo(0, 10);
  star.lineTo(10, 0);
  star.cubicTo(12, 4, 16, 6, 20, 10);
  star.closeSubpath();
  clip->setPathRef(star);
  clip->setTempFilePath(QStringLiteral("shapes/basic/star"));
  // The order is relied on by pasteboardEntryReadsAsTheEncodedTree: the group is at 0, the ellipse
  // that serves as the instance's root at 3, and the instance, appended last, at 7. New kinds have
  // to keep these places or change that test.
  const ECBaseObjectList objects{group, text, box, shaded, patterned, tiled, clip};
  for (const auto& o : objects) c->addObject(o);
  auto instance = std::make_shared<ECInstanceObject>();
  // The instance joins the container first and gets its root afterwards, when both are in the same
  // container.
  c->addObject(instance);
  instance->setRootObjectOfInstance(shaded);
  return objects + ECBaseObjectList{instance};
}
}  // namespace

class TestArchive : public QObject {
  Q_OBJECT
 private slots:
  // A long list is written and read in batches on several threads, to the same text and the same objects
  // as in turn: the benchmarks' drawing with labels, images shared between batches and pattern fills
  // (built in, resolved by name; imported, one pattern for all its fills); and where a later batch repeats
  // an earlier one's identifier, the later object gets a new one, as in turn.
  void batchesWriteAndReadAsInTurn() {
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECObjectsContainer* c = document->objectsContainer();
    c->setSize(QSizeF(1800, 1000));
    auto label = std::make_shared<ECLabel>();
    c->addLabel(label);
    const Bench::Drawing drawing = Bench::addDrawing(c, 3000);
    const QImage picture = testImage(40, 20);
    const auto imported = ECPattern::patternWithImageData(pngOf(testImage(16, 16)), QStringLiteral("imported"));
    QVERIFY(imported);
    // Every tenth top-level object gets the label, starting with 0, so labels occur across the
    // list. Index 10 is one of them and is looked up again after reading.
    for (qsizetype i = 0; i < drawing.topLevel.size(); i += 10) drawing.topLevel[i]->setAssignedLabel(label);
    // The same picture at places far apart, so that different batches meet it. Written in
    // parallel, it still has to become one resource with the same name as when written in turn.
    for (qsizetype i : {3, 700, 1500}) {
      auto image = std::make_shared<ECImageObject>();
      image->setImageRefFromPlatformImage(picture);
      c->insertObjectPrimitive(image, nullptr, int(i));
    }
    drawing.loose[4]->addFilter(patternFill(ECPattern::allPatternPresets().value(1)));
    drawing.loose[900]->addFilter(patternFill(ECPattern::allPatternPresets().value(1)));

    const Written inTurn = writeContainer(*c, false);
    const Written parallel = writeContainer(*c, true);
    // The comparison is byte for byte, not by value. A batch that ordered its keys, numbered its
    // resources or placed its commas differently would already fail here.
    QCOMPARE(parallel.json, inTurn.json);
    QCOMPARE(parallel.resources.size(), inTurn.resources.size());
    for (qsizetype i = 0; i < inTurn.resources.size(); ++i) {
      QCOMPARE(parallel.resources[i].name, inTurn.resources[i].name);
      QCOMPARE(parallel.resources[i].data, inTurn.resources[i].data);
    }
    for (bool inBatches : {false, true}) {
      QString problem;
      const auto read = readContainer(inTurn, inBatches, &problem);
      QVERIFY2(read, qPrintable(problem));
      QCOMPARE(read->objects().size(), c->objects().size());
      // Writing what was read and comparing the text covers the archived values of the whole
      // container in one step, the order of the objects included.
      QCOMPARE(writeContainer(*read, false).json, inTurn.json);
      const qsizetype labelled = c->objects().indexOf(drawing.topLevel[10]);
      // Compared as pointers: the object must hold the very label in the list of the container
      // that was read, not an equal one made by its batch.
      QCOMPARE(read->objects()[labelled]->assignedLabel(), read->availableLabels().value(0));
    }

    // An imported pattern in two batches: the fills share the one pattern read.
    drawing.loose[5]->addFilter(patternFill(imported));
    // The imported pattern is added after the first part of the test, so that part runs without
    // one. Its two fills stand far apart in the list, where separate batches could each have made
    // a pattern of their own.
    drawing.loose[1000]->addFilter(patternFill(imported));
    const Written withImported = writeContainer(*c, true);
    QCOMPARE(withImported.json, writeContainer(*c, false).json);
    const auto read = readContainer(withImported, true);
    QVERIFY(read);
    auto patternOf = [&](const ECBaseObjectRef& o) {
      for (const auto& f : o->typedFilters()) {
        if (auto p = std::dynamic_pointer_cast<ECFillWithPatternFilter>(f)) return p->pattern();
      }
      return ECRef<ECPattern>();
    };
    const auto& all = read->allObjectsIncludingSubObjects();
    // The objects read are new ones, so an original is found again by its identifier. No match
    // gives null, which the callers would show as a failed comparison or check.
    const auto find = [&](const ECBaseObjectRef& original) {
      for (const auto& o : all) {
        if (o->uniqueIdentifier() == original->uniqueIdentifier()) return o;
      }
      return ECBaseObjectRef();
    };
    // Checked on its own first, because the comparison after it would also hold if both fills had
    // lost their pattern and gave null.
    QVERIFY(patternOf(find(drawing.loose[5])));
    QCOMPARE(patternOf(find(drawing.loose[5])), patternOf(find(drawing.loose[1000])));
    QCOMPARE(patternOf(find(drawing.loose[4])), ECPattern::allPatternPresets().value(1));

    // The same identifier in the first and a later batch: kept by the first, a new one for the later, when
    // read and when written.
    const QString same = drawing.topLevel[1]->uniqueIdentifier();
    const qsizetype later = c->objects().indexOf(drawing.topLevel[1400]);
    QByteArray twice = inTurn.json;
    // The repeat is made twice, once in the stored text for reading and once in the live object
    // for writing. Either side has to give the later object a new identifier without help from the
    // other.
    twice.replace(drawing.topLevel[1400]->uniqueIdentifier().toUtf8(), same.toUtf8());
    drawing.topLevel[1400]->setValueForKey(QStringLiteral("uniqueIdentifier"), same);
    for (bool inBatches : {false, true}) {
      // Written from a container in which two objects share the identifier, the text may hold it
      // once. The first object keeps it, whichever batch finishes first.
      QCOMPARE(writeContainer(*c, inBatches).json.count(same.toUtf8()), 1);
      const auto again = readContainer({twice, inTurn.resources}, inBatches);
      QVERIFY(again);
      QCOMPARE(again->objects()[1]->uniqueIdentifier(), same);
      QVERIFY(again->objects()[later]->uniqueIdentifier() != same);
      // A set drops repeats, so equal sizes mean that no two objects share an identifier. This
      // includes the new one, which could have clashed with one from another batch.
      QSet<QString> ids;
      for (const auto& o : again->allObjectsIncludingSubObjects()) ids.insert(o->uniqueIdentifier());
      QCOMPARE(ids.size(), again->allObjectsIncludingSubObjects().size());
    }
  }

  // Images are read in batches of their own, started before the others, and joined where they stood: the
  // list reads as in turn wherever they are (in a row, on a batch's edges, last, nothing else), and a
  // damaged one fails the reading as in turn.
  void imagesReadInBatchesAsInTurn_data() {
    QTest::addColumn<int>("shapes");
    QTest::addColumn<QList<int>>("imagesAt");
    QTest::addColumn<int>("damagedAt");  // of the images; -1: none
    QTest::newRow("ten in a row first") << 400 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << -1;
    QTest::newRow("on a batch's edges") << 400 << QList<int>{63, 64, 65, 127, 128} << -1;
    QTest::newRow("every other") << 400 << QList<int>{1, 3, 5, 7, 9, 11, 13, 15} << -1;
    QTest::newRow("last") << 400 << QList<int>{210} << -1;
    // 140 images and no shapes: each place in the list is an image, and the list is still longer
    // than the 128 objects demanded below.
    QList<int> all;
    for (int i = 0; i < 140; ++i) all.append(i);
    QTest::newRow("nothing else") << 0 << all << -1;
    QTest::newRow("a damaged one among them") << 400 << QList<int>{0, 1, 2, 150} << 3;
  }
  void imagesReadInBatchesAsInTurn() {
    QFETCH(int, shapes);
    QFETCH(QList<int>, imagesAt);
    QFETCH(int, damagedAt);
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECObjectsContainer* c = document->objectsContainer();
    c->setSize(QSizeF(1800, 1000));
    if (shapes > 0) Bench::addDrawing(c, shapes);
    QList<ECRef<ECImageObject>> images;
    for (qsizetype k = 0; k < imagesAt.size(); ++k) {
      auto image = std::make_shared<ECImageObject>();
      // The width grows with k, so no two images have the same bytes and none can be mistaken for
      // another: the first is 8 by 6, the eighth 15 by 8. Equal pictures would share a resource
      // and hide a mix-up.
      image->setImageRefFromPlatformImage(testImage(8 + int(k), 6 + int(k % 5)));  // each its own
      // A place beyond the end is brought back to the end. In the row without shapes, image k
      // meets a list of k objects and goes exactly there.
      c->insertObjectPrimitive(image, nullptr, std::min(imagesAt[k], int(c->objects().size())));
      images.append(image);
    }
    QVERIFY(c->objects().size() >= 128);  // long enough to be read in batches
    Written written = writeContainer(*c, false);
    if (damagedAt >= 0) {
      const QByteArray png = images[damagedAt]->imageData();
      for (auto& resource : written.resources) {
        // The first 8 bytes are the PNG signature and stay, so the data still looks like a PNG;
        // what follows is no header. The length is unchanged, and the resource is found by its
        // bytes, as its name is made by the writer.
        if (resource.data == png) resource.data = png.left(8) + QByteArray(png.size() - 8, 'x');  // no header
      }
    }
    QString inTurnProblem, inBatchesProblem;
    const auto inTurn = readContainer(written, false, &inTurnProblem);
    const auto inBatches = readContainer(written, true, &inBatchesProblem);
    // Checked before the result, as both ways must give the same reason for a refusal and the same
    // empty text for success.
    QCOMPARE(inBatchesProblem, inTurnProblem);
    if (damagedAt >= 0) {
      QVERIFY2(!inTurn && !inBatches, qPrintable(inTurnProblem));
      QCOMPARE(inBatchesProblem, ECLocalizedString(QStringLiteral("_ArchiveError_DamagedImage")));
      return;
    }
    QVERIFY2(inTurn && inBatches, qPrintable(inBatchesProblem));
    QCOMPARE(writeContainer(*inBatches, false).json, written.json);
    QCOMPARE(writeContainer(*inTurn, false).json, written.json);
    for (const auto& image : std::as_const(images)) {
      // The index in the original container is used for the one that was read. That holds because
      // the texts compared above show the same order.
      const auto read =
          std::dynamic_pointer_cast<ECImageObject>(inBatches->objects().value(c->objects().indexOf(image)));
      QVERIFY(read);
      QCOMPARE(read->imageRef(), image->imageRef());
    }
  }

  // Objects read in batches join the document's colours as read in turn: every handle's colour is one of
  // the container's, equal colours merged into the first met, new ones listed in the order adopting meets
  // them. Without stored colours that order is the walk's alone, across batches and within objects (a
  // gradient's two steps, a fill and its stroke).
  void colorsReadInBatchesAsInTurn_data() {
    QTest::addColumn<bool>("storedColors");
    QTest::newRow("stored colours") << true;
    QTest::newRow("colours left out") << false;
  }
  void colorsReadInBatchesAsInTurn() {
    QFETCH(bool, storedColors);
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECObjectsContainer* c = document->objectsContainer();
    c->setSize(QSizeF(1800, 1000));
    const Bench::Drawing drawing = Bench::addDrawing(c, 3000);
    // One colour in the first and the last batch.
    for (const auto& o : {drawing.loose.first(), drawing.loose.last()}) {
      // Two equal colours, each in a filter of its own, at the two ends of the list. Read by
      // different batches, they still have to end up as one colour in the container.
      o->addFilter(std::make_shared<ECFillWithColorFilter>(QColor::fromRgbF(0.25f, 0.5f, 0.75f)));
    }
    Written written = writeContainer(*c, false);
    if (!storedColors) {
      // Taking the stored list out of the text leaves the colours in the objects alone. The reader
      // then has to build the list itself, and its order shows in which order the objects were
      // visited.
      QJsonObject root = QJsonDocument::fromJson(written.json).object();
      QJsonObject properties = root.value(QStringLiteral("properties")).toObject();
      QVERIFY(properties.contains(QStringLiteral("colorsContainer")));
      properties.remove(QStringLiteral("colorsContainer"));
      root.insert(QStringLiteral("properties"), properties);
      written.json = QJsonDocument(root).toJson(QJsonDocument::Compact);
    }
    // Each handle as the index of its colour in the container's list, in the order of a walk.
    struct Colors {
      // The channels of each colour in the container's order. Values are kept instead of pointers,
      // since the two containers hold different colour objects.
      QList<std::array<float, 4>> list;
      // For each handle the place of its colour in the list above. With the list red, blue and
      // handles red, blue, red this is 0, 1, 0, which can be compared between two containers.
      QList<qsizetype> ofHandles;
    };
    auto colorsOf = [](const ECObjectsContainer& read) {
      Colors out;
      const QList<ECRef<ECColor>> colors = read.colorsContainer()->colors();
      for (const auto& color : colors) out.list.append({color->r(), color->g(), color->b(), color->a()});
      for (const auto& o : read.objects()) {
        for (const auto& handle : ECColorsContainer::colorHandlesOwnedBy(*o))
          out.ofHandles.append(colors.indexOf(handle->color()));
      }
      return out;
    };
    const auto inTurn = readContainer(written, false);
    const auto inBatches = readContainer(written, true);
    QVERIFY(inTurn && inBatches);
    const Colors expected = colorsOf(*inTurn);
    const Colors actual = colorsOf(*inBatches);
    // indexOf gives -1 for a colour that the container does not hold. Checking the expected side
    // is enough, because the actual one is compared with it below.
    QVERIFY(!expected.ofHandles.contains(-1));
    QVERIFY(expected.list.size() < expected.ofHandles.size());  // some colours serve several handles
    QCOMPARE(actual.list, expected.list);
    QCOMPARE(actual.ofHandles, expected.ofHandles);
  }

  // An instance that only a later batch reads is linked to its root in the first when the document opens.
  void instancesReadInBatchesAreLinked() {
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECObjectsContainer* c = document->objectsContainer();
    const Bench::Drawing drawing = Bench::addDrawing(c, 1000);
    auto instance = std::make_shared<ECInstanceObject>();
    c->addObject(instance);
    // The root is one of the first loose objects and the instance is added after the whole
    // drawing, so the two fall into different batches and the link cannot be made while the
    // instance's batch is read.
    QVERIFY(instance->setRootObjectOfInstance(drawing.loose[3]));
    ECError error;
    const auto read = ECDocument::unarchiveDocumentWithData(ECDocument::archiveDocument(document.get()), &error);
    QVERIFY2(read, qPrintable(error.localizedFailureReason));
    // last() is the instance, as it was added last and reading keeps the order. Its root is
    // compared by identifier, since the object read is not the original one.
    const auto readInstance = std::dynamic_pointer_cast<ECInstanceObject>(read->objectsContainer()->objects().last());
    QVERIFY(readInstance && readInstance->rootObjectOfInstance());
    QCOMPARE(readInstance->rootObjectOfInstance()->uniqueIdentifier(), drawing.loose[3]->uniqueIdentifier());
  }

  void roundTripKeepsEverything() {
    const auto document = sampleDocument();
    ECError error;
    // A ZIP local header is 30 bytes and followed by the name, so an uncompressed mimetype entry
    // without additional fields has its name at 30 and its content at 38. Programs that recognise
    // file types look at these fixed places, which are checked further down.
    const QByteArray data = ECDocument::archiveDocument(document.get(), &error);
    QVERIFY2(!data.isEmpty(), qPrintable(error.localizedFailureReason));
    const auto read = ECDocument::unarchiveDocumentWithData(data, &error);
    QVERIFY2(read, qPrintable(error.localizedFailureReason));
    QCOMPARE(read->documentVersion(), ECDocument::currentDocumentVersion);
    QCOMPARE(read->measurementUnit(), 2);
    // Compares each archived property on the way down. The checks after it cover what such a
    // comparison cannot see: pointers between the objects read, owners and decoded pixels.
    compareArchived(*document->objectsContainer(), *read->objectsContainer(), QStringLiteral("container"));

    ECObjectsContainer* c = read->objectsContainer();
    QCOMPARE(c->document(), read.get());
    const auto all = c->allObjectsIncludingSubObjects();
    // The list goes into groups and names the group before its members: group, leaf, image, then
    // the disabled object. The indexes below follow from it.
    QCOMPARE(all.size(), 4);
    QCOMPARE(all[1]->assignedLabel(), c->availableLabels().first());  // resolved to the read label
    QCOMPARE(all[1]->enclosingGroupObject(), all[0].get());
    QCOMPARE(all[1]->objectsContainer(), c);
    QCOMPARE(c->visibleLabelsOfObjects(), (QSet<ECLabel*>{c->availableLabels().first().get(), nullptr}));
    const auto image = std::dynamic_pointer_cast<ECImageObject>(all[2]);
    QVERIFY(image);
    QCOMPARE(image->imageRef().size(), QSize(40, 20));
    QCOMPARE(image->imageRef().pixel(5, 5), testImage(40, 20).pixel(5, 5));
    QCOMPARE(image->maskImageRef().size(), QSize(40, 20));
    // The size was never set on the source object, so 40 by 20 comes from the picture itself and
    // must survive the round trip.
    QCOMPARE(image->size(), QSizeF(40, 20));
    const auto print = read->createPrintInfoFromPrintInfoData();
    QVERIFY(print);
    QCOMPARE(print->xCopies(), 3);
    QCOMPARE(print->yCopies(), 1);
    QVERIFY(!print->printBackgroundObjects());
    QCOMPARE(print->pageLayout.pageSize().id(), QPageSize::A4);

    // The package: stored mimetype first, the contents, resources by hash, a thumbnail.
    QVERIFY(data.mid(30, 8) == "mimetype" && data.mid(38, kMime.size()) == kMime);
    QString text;
    const auto entries = ECPackage::read(data, kMime, ECPackageLimits{}, &text);
    QVERIFY(entries);
    QStringList names;
    for (const auto& e : *entries) names << e.name;
    QVERIFY(names.contains(QStringLiteral("document.json")));
    QVERIFY(names.contains(QStringLiteral("Thumbnails/thumbnail.png")));
    // The names are 64 hexadecimal digits, the length of a 256-bit hash, and equal pictures would
    // share one. Two different names are expected here, for the picture and for its mask.
    QCOMPARE(names.filter(QRegularExpression("^resources/[0-9a-f]{64}\\.png$")).size(), 2);
    for (const auto& e : *entries) {
      if (e.name == QLatin1String("Thumbnails/thumbnail.png")) {
        const QImage thumb = QImage::fromData(e.data);
        // The canvas is 640 by 480, so the width is the longer side and takes the full thumbnail
        // side, while the height follows from the proportions.
        QCOMPARE(std::max(thumb.width(), thumb.height()), ECDocument::thumbnailSide);
      }
    }
  }

  // A text's size reads back as the number it was, not rounded to the six digits of QFont's own text.
  void fontSizesReadBackExactly_data() {
    QTest::addColumn<double>("size");
    // Rounded to six digits this would read back as 25.7511, so any way through a font's text form
    // shows at once.
    QTest::newRow("scaled") << 25.7510729614;
    QTest::newRow("whole") << 12.0;
    QTest::newRow("large") << 987.654321012345;
  }
  void fontSizesReadBackExactly() {
    QFETCH(double, size);
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    auto text = std::make_shared<ECTextObject>(document->objectsContainer());
    // initialize sets the text and its size in one call, so no later scaling changes the number
    // before it is saved.
    text->textContainer()->initialize(QStringLiteral("Logo"), size);
    document->objectsContainer()->addObject(text);
    ECError error;
    const auto read =
        ECDocument::unarchiveDocumentWithData(ECDocument::archiveDocument(document.get(), &error), &error);
    QVERIFY2(read, qPrintable(error.localizedFailureReason));
    const auto readText = std::dynamic_pointer_cast<ECTextObject>(read->objectsContainer()->objects().value(0));
    QVERIFY(readText);
    const double readSize = readText->textContainer()->fontSize();
    QVERIFY2(readSize == size, qPrintable(QString::number(readSize, 'g', 17)));  // exactly: QCOMPARE is fuzzy
    QCOMPARE(readText->font(), text->font());
  }

  // A reader sets a text's size before its text: the text read keeps its own font size, and a size read
  // without a text scales the starting one, as setting the same values one by one does.
  void textSizeReadBeforeItsText_data() {
    QTest::addColumn<bool>("withText");
    QTest::addColumn<bool>("withSize");
    QTest::newRow("text and a size it does not have") << true << true;
    QTest::newRow("size only") << false << true;
    QTest::newRow("text only") << true << false;
  }
  void textSizeReadBeforeItsText() {
    QFETCH(bool, withText);
    QFETCH(bool, withSize);
    const QSizeF storedSize(300, 90);
    const auto source = std::make_shared<ECTextObject>();
    source->textContainer()->initialize(QStringLiteral("Logo"), 40);
    // The properties come from the writer and are edited afterwards, so the test has the archive's
    // real form for a text and not one made up here. The check after it makes sure that there is
    // something to take out.
    QJsonObject properties = ECArchiveWriter().encodeObject(*source).value(QStringLiteral("properties")).toObject();
    QVERIFY(properties.contains(QStringLiteral("textContainer")) && properties.contains(QStringLiteral("size")));
    if (!withText) properties.remove(QStringLiteral("textContainer"));
    properties.remove(QStringLiteral("size"));
    // 300 by 90 is not the size that the text has at 40 points, so the stored size and the stored
    // text contradict each other. The text has to win.
    if (withSize) properties.insert(QStringLiteral("size"), QJsonArray{storedSize.width(), storedSize.height()});

    const auto expected = std::make_shared<ECTextObject>();
    // The expected object is made in the reader's order, size first and text second. The other way
    // round, the size would scale the text just set and give another font size.
    if (withSize) expected->setSize(storedSize);
    // A container of letters belongs to one text object, so the expected object gets a copy and
    // the source keeps its own.
    const ECObjectRef readText = source->textContainer()->copy();
    if (withText) expected->setValueForKey(QStringLiteral("textContainer"), QVariant::fromValue(readText));
    // The size scaled the starting text.
    if (withSize && !withText) QVERIFY(expected->textContainer()->fontSize() != 72);

    ECError error;
    const QByteArray data = package(root({object(QStringLiteral("ECTextObject"), properties)}));
    const auto read = ECDocument::unarchiveDocumentWithData(data, &error);
    QVERIFY2(read, qPrintable(error.localizedFailureReason));
    const auto text = std::dynamic_pointer_cast<ECTextObject>(read->objectsContainer()->objects().value(0));
    QVERIFY(text);
    QCOMPARE(text->textContainer()->fontSize(), expected->textContainer()->fontSize());
    QCOMPARE(text->textContainer()->text(), expected->textContainer()->text());
    QCOMPARE(text->size(), expected->size());
    QVERIFY(text->localOutlinePath() == expected->localOutlinePath());
  }

  // The contents are written as text while they are encoded: a general JSON reader reads from that text
  // what it read from the same values written by QJsonDocument, and the tree builder builds those values.
  // Entries over a megabyte deflate in pieces on several threads: read back whole, and the same bytes on
  // every write, for sizes at and around the pieces' edges.
  void largeEntriesDeflateInPieces_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    // Pieces are 1 MiB, that is 1048576 bytes. This row fills one exactly, the next leaves a
    // single byte for a second piece, and the last has three full pieces and 12345 bytes more.
    QTest::newRow("one piece") << (1 << 20);
    QTest::newRow("one byte more") << (1 << 20) + 1;
    QTest::newRow("several") << 3 * (1 << 20) + 12345;
  }
  void largeEntriesDeflateInPieces() {
    QFETCH(int, size);
    QByteArray data;
    data.reserve(size);
    // The fixed seed gives the same data on each run, so a failure can be repeated.
    QRandomGenerator gen(7);
    while (data.size() < size) {  // runs that repeat across the pieces' edges, and noise between them
      data += QByteArray("{\"class\":\"ECRectObject\",\"properties\":{\"frame\":[") +
              QByteArray::number(gen.bounded(1000)) + "]}},";
      if (gen.bounded(8) == 0) data += QByteArray::number(gen.generate64(), 36);
    }
    data.truncate(size);
    // The package dates its entries, and two writings a moment apart could differ in that alone.
    // With the variable set the date is fixed; the guard removes it again even when a check ends
    // the test early.
    qputenv("SOURCE_DATE_EPOCH", "1700000000");
    const auto reset = qScopeGuard([] { qunsetenv("SOURCE_DATE_EPOCH"); });
    QString problem;
    const QByteArray first = ECPackage::write(kMime, {{QStringLiteral("document.json"), data, true}}, &problem);
    QVERIFY2(!first.isEmpty(), qPrintable(problem));
    // Pieces finish in a different order from run to run. Equal bytes show that they are joined by
    // their place and not by the time they were ready.
    QCOMPARE(ECPackage::write(kMime, {{QStringLiteral("document.json"), data, true}}, &problem), first);
    const auto read = ECPackage::read(first, kMime, ECPackageLimits{}, &problem);
    QVERIFY2(read, qPrintable(problem));
    QCOMPARE(read->size(), 1);
    QCOMPARE(read->value(0).data, data);
    // Left out for the empty row, where the package with its headers is larger than the data of 0
    // bytes.
    if (size > 0) QVERIFY(first.size() < data.size());
  }

  void jsonTextReadsAsQJsonDocumentText_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("plain text") << QJsonValue("Logo parts");
    QTest::newRow("escapes") << QJsonValue(QStringLiteral("quote \" backslash \\ slash / tab \t line \n return \r bell \a ") +
                                           QChar(0) + QChar(0x1f) + QChar(0x7f));
    QTest::newRow("non-ASCII") << QJsonValue(QStringLiteral("é ✓ 日本 😀"));
    // A high surrogate must be followed by a low one. Alone it stands for no character and has no
    // UTF-8 form, so this and the next two rows test what the writer puts in its place.
    QTest::newRow("lone high surrogate") << QJsonValue(QString(QChar(0xd83d)) + QStringLiteral("x"));
    QTest::newRow("lone low surrogate at the end") << QJsonValue(QStringLiteral("x") + QChar(0xde00));
    QTest::newRow("surrogates in the wrong order") << QJsonValue(QString(QChar(0xde00)) + QChar(0xd83d));
    QTest::newRow("empty text") << QJsonValue(QString());
    // The edges of a double: the sign of zero, 2 to the 53rd and the next number a double can hold
    // after it, the smallest number above zero and the largest finite one. Too few digits in the
    // text would change some of them.
    for (const double d : {0.0, -0.0, 1.0, -1.5, 0.1, 1.0 / 3, 100.0, 1e21, 1e-7, 123456789.125, 9007199254740992.0,
                           9007199254740994.0, 4.9e-324, 1.7976931348623157e308}) {
      QTest::addRow("number %.17g", d) << QJsonValue(d);
    }
    QTest::newRow("true") << QJsonValue(true);
    QTest::newRow("false") << QJsonValue(false);
    QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    QTest::newRow("nested") << QJsonValue(QJsonObject{{"a\"b", QJsonArray{1, "x", QJsonObject{}, QJsonArray{}}},
                                                      {QStringLiteral("é"), QJsonObject{{"", true}}}});
  }
  void jsonTextReadsAsQJsonDocumentText() {
    QFETCH(QJsonValue, value);
    QByteArray text;
    ECJsonWriter out(&text);
    ECJsonTreeBuilder tree;
    out.beginArray();
    tree.beginArray();
    // The same calls go to both receivers, so the text writer and the tree builder can stand in
    // for each other in the encoder.
    for (int i = 0; i < 2; ++i) {  // the second one after a separator
      out.value(value);
      tree.value(value);
    }
    out.endArray();
    tree.endArray();
    QJsonParseError error;
    const QJsonDocument read = QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray values{value, value};
    // The values being compared with go through Qt's text as well. A lone surrogate cannot survive
    // UTF-8, so comparing with the original value would fail although both writers treat it alike.
    QVERIFY2(read == QJsonDocument::fromJson(QJsonDocument(values).toJson(QJsonDocument::Compact)), text.constData());
    // The builder makes no text on the way, so it has to keep the values as they were, lone
    // surrogates included.
    QVERIFY(tree.result() == QJsonValue(values));
    // Documents' contents are parsed with simdjson first: text it takes reads as the same values; text it
    // refuses (lone surrogates) is read by Qt's parser instead.
    if (const auto fast = ECJsonText::parse(text)) {
      // Reading in the fast parser has to give the same document as Qt's parser. A refusal by the
      // fast one is allowed just for the rows with surrogates, which the else branch checks by the
      // row's name.
      QVERIFY2(QJsonDocument(fast->root().toQJsonValue().toArray()) == read, text.constData());
    } else {
      QVERIFY2(QByteArray(QTest::currentDataTag()).contains("surrogate"), text.constData());
    }
  }

  // Long texts (keys and values) are written in pieces: the bytes are those of the same text written a
  // short part at a time, whatever falls on the pieces' edges.
  void longTextsWriteAsTheirShortParts_data() {
    QTest::addColumn<QString>("text");
    const QString pair = QStringLiteral("😀");
    // 20000 characters, longer than one piece of the writer. No character here needs care, so a
    // failure in this row points to the joining of the pieces.
    QTest::newRow("plain") << QStringLiteral("Logo").repeated(5000);
    QTest::newRow("pairs after an even count") << pair.repeated(9000);
    // One character in front moves each pair to an odd place. A cut after a fixed even number of
    // units, which misses the pairs in the row before, would now fall inside one.
    QTest::newRow("pairs after an odd count") << QStringLiteral("a") + pair.repeated(9000);
    QTest::newRow("escaped characters") << QString(QChar(0x1f)).repeated(20000);
    QTest::newRow("two and three bytes") << QStringLiteral("é日").repeated(8000);
    QTest::newRow("lone surrogates") << (QString(QChar(0xd83d)) + QStringLiteral("x") + QChar(0xde00)).repeated(7000);
  }
  void longTextsWriteAsTheirShortParts() {
    QFETCH(QString, text);
    QByteArray written;
    {
      // The inner block ends the writer before the bytes are looked at, so anything it still holds
      // back has been handed over by then.
      ECJsonWriter out(&written);
      out.beginObject();
      out.key(text);
      out.value(text);
      out.endObject();
    }
    // The parts never split a surrogate pair.
    QByteArray inner;
    for (qsizetype from = 0; from < text.size();) {
      // 97 is odd and short, so the cuts of this reference fall at other places than the writer's
      // own. Equal bytes then cannot come from both cutting alike.
      qsizetype n = std::min<qsizetype>(97, text.size() - from);
      // A cut between the two halves of a pair is moved on by one unit, so such a part has 98.
      // Split, each half would be written as a lone surrogate and the reference itself would be
      // wrong.
      if (from + n < text.size() && text[from + n - 1].isHighSurrogate() && text[from + n].isLowSurrogate()) ++n;
      QByteArray part;
      ECJsonWriter::appendString(part, QStringView(text).sliced(from, n));
      // Each part comes with its own quotes. They are taken off, and one pair is put around the
      // whole at the end.
      inner += part.sliced(1, part.size() - 2);
      from += n;
    }
    const QByteArray quoted = '"' + inner + '"';
    QCOMPARE(written, '{' + quoted + ':' + quoted + '}');
  }

  // Batches' text joined into the open array: one comma between elements wherever empty pieces (batches of
  // nothing but empty entries) fall, none after the bracket, and pieces larger than the writer's buffer
  // whole; each piece is handed back once.
  void elementsJoinAsOneArray_data() {
    QTest::addColumn<bool>("after");  // a value already in the array
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("expected");
    // 40004 bytes that are three elements already: pieces bring their inner commas with them, and
    // the writer adds the ones between pieces.
    const QByteArray large = "1," + QByteArray(40000, '2') + ",3";
    QTest::newRow("none") << false << QList<QByteArray>{} << QByteArray("[]");
    QTest::newRow("none after a value") << true << QList<QByteArray>{} << QByteArray("[0]");
    QTest::newRow("only empty") << false << QList<QByteArray>{"", ""} << QByteArray("[]");
    QTest::newRow("only empty after a value") << true << QList<QByteArray>{"", ""} << QByteArray("[0]");
    QTest::newRow("several") << false << QList<QByteArray>{"1,2", "3", "{}"} << QByteArray("[1,2,3,{}]");
    // Six pieces, of which two have content. A comma before each piece would give [,1,,,[2],] and
    // not [1,[2]].
    QTest::newRow("empty first, between and last")
        << false << QList<QByteArray>{"", "1", "", "", "[2]", ""} << QByteArray("[1,[2]]");
    QTest::newRow("empty first after a value") << true << QList<QByteArray>{"", "1", "2"} << QByteArray("[0,1,2]");
    QTest::newRow("larger than the buffer")
        << true << QList<QByteArray>{large, "", large} << QByteArray("[0," + large + ',' + large + ']');
  }
  void elementsJoinAsOneArray() {
    QFETCH(bool, after);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, expected);
    QList<QByteArrayView> views;
    // The views point into the row's pieces and copy nothing, so the pieces have to live until the
    // writer is done.
    for (const QByteArray& p : std::as_const(pieces)) views.append(p);
    // One counter for each piece, starting at 0. They are atomic, so the count would hold even if
    // pieces were handed back from another thread.
    std::vector<std::atomic<int>> handedBack(size_t(pieces.size()));
    QByteArray written;
    {
      ECJsonWriter out(&written);
      out.beginObject();
      out.key(QLatin1StringView("a"));
      out.beginArray();
      if (after) out.value(0.0);
      out.elements(views, [&](qsizetype i) { ++handedBack[size_t(i)]; });
      out.endArray();
      // A second array after the joined one shows that the writer knows where it stands again: the
      // comma before the key is there and none follows the opening bracket.
      out.key(QLatin1StringView("b"));
      out.beginArray();
      out.endArray();
      out.endObject();
    }
    QCOMPARE(written, "{\"a\":" + expected + ",\"b\":[]}");
    for (const auto& n : handedBack) QCOMPARE(n.load(), 1);
  }

  // Large contents parse to the same tree in memory made ready for them on a pool thread, whether the parse
  // begins while that memory is being mapped in or after, and in memory made for another size; damaged text
  // is refused there as anywhere.
  void contentsParseAlikeInMemoryMadeReady_data() {
    QTest::addColumn<double>("madeFor");  // of the text's size; 0: none made
    QTest::addColumn<bool>("afterThePool");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("none made") << 0.0 << false << false;
    // Without waiting, the parse can begin while the pool is still at work on the memory. The
    // parser has to cope with both states, as opening a document does not wait either.
    QTest::newRow("for it, parsed at once") << 1.0 << false << false;
    QTest::newRow("for it, parsed once ready") << 1.0 << true << false;
    QTest::newRow("for a shorter text") << 0.5 << true << false;
    QTest::newRow("for a longer text") << 2.0 << true << false;
    QTest::newRow("damaged, parsed at once") << 1.0 << false << true;
    QTest::newRow("damaged, parsed once ready") << 1.0 << true << true;
  }
  void contentsParseAlikeInMemoryMadeReady() {
    QFETCH(double, madeFor);
    QFETCH(bool, afterThePool);
    QFETCH(bool, damaged);
    // The damaged object is opened and never closed, at index 30000 of 60000. The parser has long
    // filled part of the prepared memory when it meets the fault.
    QByteArray text = manyObjects(60000, damaged ? "{\"class\":\"ECBaseObject\"," : "{\"class\":\"ECGroupObject\"}");
    // The shift binds before the comparison, so this demands more than 2097152 bytes. A shorter
    // text might not use the prepared memory at all.
    QVERIFY(text.size() > 2 << 20);
    text.reserve(text.size() + ECPackage::spareBytesAfterEntries);  // read in place, as package entries are
    const auto room = madeFor > 0 ? ECJsonText::roomFor(qsizetype(double(text.size()) * madeFor)) : nullptr;
    QCOMPARE(bool(room), madeFor > 0);
    // Waits for the pool to be idle, so that the memory is ready before the parse starts. The rows
    // without this wait leave the order open.
    if (afterThePool) QThreadPool::globalInstance()->waitForDone();
    // Set to true beforehand, so the check proves that the parser writes its answer. For damaged
    // text it has to be false as well, or the caller would report a lack of memory in place of a
    // damaged document.
    bool outOfMemory = true;
    const auto parsed = ECJsonText::parse(text, &outOfMemory, room);
    QVERIFY(!outOfMemory);
    if (damaged) {
      QVERIFY(!parsed);
      return;
    }
    QVERIFY(parsed);
    QCOMPARE(parsed->root().toQJsonValue(), QJsonValue(QJsonDocument::fromJson(text).object()));
  }

  // Hand-written contents through the whole reading of a document, and the same object read from Qt's tree:
  // both parsers answer alike, the last of repeated keys counts, and text that only Qt's parser takes opens.
  void contentsReadAlikeByBothParsers_data() {
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<double>("opacity");
    const QString lone = QString(QChar(0xd800)) + QStringLiteral("x");
    QTest::newRow("plain") << QByteArray(R"({"class":"ECBaseObject","properties":{"userName":"Zeichen ✓","opacity":0.5}})")
                           << QStringLiteral("Zeichen ✓") << 0.5;
    QTest::newRow("integer literal") << QByteArray(R"({"class":"ECBaseObject","properties":{"opacity":0}})") << QString() << 0.0;
    // The key stands twice, first with 0.25 and then with 0.75, and another key lies between them.
    // A parser that searched for the first match would give 0.25.
    QTest::newRow("repeated key") << QByteArray(R"({"class":"ECBaseObject","properties":{"opacity":0.25,"userName":"a","opacity":0.75}})")
                                  << QStringLiteral("a") << 0.75;
    QTest::newRow("repeated class")
        << QByteArray(R"({"class":"ECNoSuchObject","properties":{"opacity":0.5},"class":"ECBaseObject"})") << QString() << 0.5;
    QTest::newRow("escaped key and text")
        << QByteArray(R"({"class":"ECBaseObject","properties":{"\u006fpacity":0.3,"userName":"\u00e9\ud83d\ude00"}})")
        << QStringLiteral("é😀") << 0.3;
    QTest::newRow("lone surrogate") << QByteArray(R"({"class":"ECBaseObject","properties":{"userName":"\ud800x"}})") << lone << 1.0;
    // The number is above 18446744073709551615, the largest in 64 bits, so an integer path cannot
    // take it. Read as a double, it is brought down to the highest opacity, 1.
    QTest::newRow("integer beyond 64 bits")
        << QByteArray(R"({"class":"ECBaseObject","properties":{"opacity":18446744073709552000}})") << QString() << 1.0;
  }
  void contentsReadAlikeByBothParsers() {
    QFETCH(QByteArray, object);
    QFETCH(QString, userName);
    QFETCH(double, opacity);
    // Both readings get the identifier o1. Without one in the text each would make its own, and
    // the comparison at the end would fail for that reason alone.
    const QByteArray identified = QByteArray(object).replace(R"("properties":{)", R"("properties":{"uniqueIdentifier":"o1",)");
    const QByteArray contents = R"({"format":"emblora","version":1,"document":{"measurementUnit":0},)"
                                R"("objectsContainer":{"class":"ECObjectsContainer","properties":{"objects":[)" +
                                identified + "]}}}";
    ECError error;
    const auto document = ECDocument::unarchiveDocumentWithData(
        ECPackage::write(kMime, {{QStringLiteral("document.json"), contents, true}}, nullptr), &error);
    QVERIFY2(document, qPrintable(error.localizedFailureReason));
    QCOMPARE(document->objectsContainer()->objects().size(), 1);
    const auto read = document->objectsContainer()->objects().first();
    QCOMPARE(read->userName(), userName);
    QCOMPARE(read->opacity(), opacity);

    QJsonParseError parse;
    // The same object by the other way: Qt's parser builds a tree and the reader decodes from
    // that. The document above was read from the text itself.
    const QJsonDocument tree = QJsonDocument::fromJson(identified, &parse);
    QCOMPARE(parse.error, QJsonParseError::NoError);
    ECArchiveReader reader({});
    const auto fromTree = reader.decodeObject(tree.object(), ECBaseObject::staticClassInfo());
    QVERIFY2(fromTree, qPrintable(reader.errorText()));
    compareArchived(*read, *fromTree, QStringLiteral("object"));
  }

  // A document's contents read from the file as the same values the encoder answers.
  void storedContentsAreTheEncodedValues() {
    const auto document = sampleDocument();
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                           "<defs><linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient></defs>"
                           "<rect x='5' y='5' width='50' height='30' rx='4' fill='url(#g)' stroke='#123' stroke-width='2'/>"
                           "<path d='M10 80 C 40 10, 65 10, 95 80 S 150 150, 180 80' fill='none' stroke='green'/>"
                           "<text x='20' y='60' font-size='12'>Logo \xe2\x9c\x93</text></svg>";
    // The import adds what the sample lacks: a gradient, strokes, a curved path and a text beyond
    // ASCII. An empty answer from import() means that it went well.
    ECSVGImporter importer(svg, document->objectsContainer());
    QVERIFY(!importer.import());
    importer.teardown();
    const QByteArray data = ECDocument::archiveDocument(document.get());
    QString text;
    const auto entries = ECPackage::read(data, kMime, ECPackageLimits{}, &text);
    QVERIFY2(entries, qPrintable(text));
    QJsonObject stored;
    for (const auto& e : *entries) {
      if (e.name == QLatin1String("document.json")) stored = QJsonDocument::fromJson(e.data).object();
    }
    QCOMPARE(stored.value("format").toString(), QStringLiteral("emblora"));
    QCOMPARE(stored.value("version").toInt(), ECDocument::currentDocumentVersion);
    const QJsonObject settings = stored.value("document").toObject();
    QCOMPARE(settings.value("measurementUnit").toInt(), 2);
    const auto print = ECPrintInfo::fromVariantMap(settings.value("printInfo").toObject().toVariantMap());
    QVERIFY(print);
    QCOMPARE(print->xCopies(), 3);
    // Parsed values are compared and not text, so the order of keys and the spacing are left out.
    // What counts is that writing as text stores just what encoding into a tree gives.
    QVERIFY(stored.value("objectsContainer").toObject() == ECArchiveWriter().encodeObject(*document->objectsContainer()));
  }

  void fileRoundTripAndSafeSaving() {
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("archive"));
    const QString path = dir + QStringLiteral("/Logo.emblora");
    const auto document = sampleDocument();
    // The answer is an optional error, so an empty one means that the file was written. The same
    // holds for the other saves in these tests.
    QVERIFY(!ECDocument::writeDocumentToPath(document.get(), path));
    ECError error;
    const auto read = ECDocument::unarchiveDocumentFromPath(path, &error);
    QVERIFY2(read, qPrintable(error.localizedFailureReason));
    QCOMPARE(read->objectsContainer()->allObjectsIncludingSubObjects().size(), 4);
    // A failed save leaves the previous file as it was.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // No document is the simplest way to make a save fail at a path that already has a file. The
    // bytes read before and after show that the file was neither emptied nor replaced.
    const auto failure = ECDocument::writeDocumentToPath(nullptr, path);
    QVERIFY(failure);
    QCOMPARE(failure->domain, ECErrorDomain::Document);
    QCOMPARE(failure->code, 300);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // A folder that does not exist is not made on the way: the save answers with an error.
    QVERIFY(ECDocument::writeDocumentToPath(document.get(), dir + QStringLiteral("/missing/folder/x.emblora")));
    QVERIFY(ECDocument::archiveDocument(nullptr, &error).isEmpty());
    QCOMPARE(error.code, 300);
  }

  // A failure of the device, before or after the bytes left a write buffer, is reported and keeps the
  // previous file.
  void savingOntoAFailingDevice_data() { EmbloraTest::addSaveFaultRows(); }
  void savingOntoAFailingDevice() {
    QFETCH(ECAtomicFile::FailingDevice, device);
    QFETCH(bool, large);
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("failing"));
    const QString path = dir + QStringLiteral("/Logo.emblora");
    QVERIFY(!ECDocument::writeDocumentToPath(sampleDocument().get(), path));
    const QByteArray before = EmbloraTest::fileContents(path);
    const auto document = large ? largeDocument() : sampleDocument();
    // The document to save has one object more than the one in the file. If it were equal, a save
    // that had gone through in spite of the error would leave the same values behind and be harder
    // to notice.
    document->objectsContainer()->addObject(std::make_shared<ECBaseObject>());
    // Makes sure that the row is what its name says. Above 1 MiB the data cannot wait in a write
    // buffer until the end, so the fault comes up earlier than with a small file.
    QVERIFY(ECDocument::archiveDocument(document.get()).size() > (large ? 1 << 20 : 100));
    {
      // The fault lasts as long as this object. The block ends before the file is read back, so
      // that reading meets a working device.
      EmbloraTest::ScopedFailingDevice failing(device);
      const auto failure = ECDocument::writeDocumentToPath(document.get(), path);
      QVERIFY(failure);
      QCOMPARE(failure->domain, ECErrorDomain::Document);
      QCOMPARE(failure->code, 300);
      QVERIFY(!failure->localizedFailureReason.isEmpty());
    }
    QCOMPARE(EmbloraTest::fileContents(path), before);
    // The folder must hold the document and nothing else, so a file begun for the failed save has
    // been removed.
    QCOMPARE(EmbloraTest::folderEntries(dir), QStringList{QStringLiteral("Logo.emblora")});
  }

  void savingOntoAFullDisk_data() {
    QTest::addColumn<bool>("large");
    QTest::newRow("small") << false;
    QTest::newRow("large") << true;
  }
  void savingOntoAFullDisk() {
    QFETCH(bool, large);
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("full"));
    // 4 MiB, room for the first save. Mounting needs rights that not every machine gives, so the
    // test is skipped with the reason where it does not work.
    EmbloraTest::SmallFilesystem disk(dir, 4 << 20);
    if (!disk.isMounted()) QSKIP(qPrintable(disk.whyNot()));
    const QString path = dir + QStringLiteral("/Logo.emblora");
    QVERIFY(!ECDocument::writeDocumentToPath(sampleDocument().get(), path));
    const QByteArray before = EmbloraTest::fileContents(path);
    disk.fill();
    // The disk is filled after the first save and before this one, so there is a good file to
    // lose. The large and the small document can run out of room at different moments of writing.
    const auto failure = ECDocument::writeDocumentToPath((large ? largeDocument() : sampleDocument()).get(), path);
    QVERIFY(failure);
    QCOMPARE(failure->code, 300);
    // The reason is the system's own text for a full disk, which tells the user what to do. A
    // general message about saving would not.
    QCOMPARE(failure->localizedFailureReason, qt_error_string(ENOSPC));
    QCOMPARE(EmbloraTest::fileContents(path), before);
    QCOMPARE(EmbloraTest::folderEntries(dir), (QStringList{QStringLiteral(".filler"), QStringLiteral("Logo.emblora")}));
  }

  void foreignPrintSettingsReadAsTheDefaults_data() {
    QTest::addColumn<QJsonValue>("printInfo");
    QTest::newRow("not an object") << QJsonValue(5);
    QTest::newRow("another platform's archive") << QJsonValue(QJsonObject{{"NSPaperName", "A4"}, {"NSHorizontallyCentered", true}});
    // The page is 100 wide with margins of 80 on either side, 160 together, so no room is left to
    // print on. Such settings are dropped as a whole.
    QTest::newRow("margins outside the page")
        << QJsonValue(QJsonObject{{"page", QJsonObject{{"width", 100}, {"height", 100}, {"margins", QJsonArray{80, 80, 80, 80}}}}});
  }
  void foreignPrintSettingsReadAsTheDefaults() {
    QFETCH(QJsonValue, printInfo);
    QJsonObject json = root({});
    QJsonObject settings = json.value("document").toObject();
    settings.insert("printInfo", printInfo);
    json.insert("document", settings);
    ECError error;
    const auto document = ECDocument::unarchiveDocumentWithData(package(json), &error);
    QVERIFY2(document, qPrintable(error.localizedFailureReason));
    // The document opens all the same. Settings that cannot be read count as absent, and the
    // caller falls back to the defaults.
    QVERIFY(!document->createPrintInfoFromPrintInfoData());
  }

  void badData_data() {
    // The second column is a part of the expected reason. An empty one is found in any text, so it
    // is used where the package may fail in more than one way.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reasonPart");
    const QByteArray valid = ECDocument::archiveDocument(sampleDocument().get());
    QTest::newRow("empty") << QByteArray() << "empty";
    QTest::newRow("truncated") << valid.left(valid.size() / 2) << "package";
    // Left uninitialised because the loop below fills each byte. The generator has a fixed seed,
    // so the bytes are the same on each run.
    QByteArray random(4096, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (auto& ch : random) ch = char(gen.bounded(256));
    QTest::newRow("random bytes") << random << "package";
    QByteArray flipped = valid;
    // Changes one byte in 97 and keeps the first and last 200. The start and the end still look
    // like a package, and the damage has to be noticed further inside.
    for (qsizetype i = 200; i < flipped.size() - 200; i += 97) flipped[i] = char(flipped[i] ^ 0x5a);
    QTest::newRow("damaged bytes") << flipped << "";
    QTest::newRow("wrong mimetype") << package(root({}), {}, "application/zip") << "not a document";
    QTest::newRow("no document.json") << ECPackage::write(kMime, {{"other.txt", "x", true}}, nullptr) << "no document";
    QTest::newRow("contents not json") << ECPackage::write(kMime, {{"document.json", "{\"format\": ", true}}, nullptr)
                                       << "damaged";
    QTest::newRow("wrong format name") << package(QJsonObject{{"format", "other"}, {"version", 1}}) << "not a document";
    QTest::newRow("version zero") << package(root({}, 0)) << "not a document";
    QTest::newRow("version not a number") << package(QJsonObject{{"format", "emblora"}, {"version", "1"}}) << "not a document";
    QTest::newRow("nested 65 levels") << package(root({nestedGroups(65)})) << "nested more than 64 levels";
    QTest::newRow("unknown object kind") << package(root({object("ECNoSuchObject")})) << "unknown kind";
    // A label is a class that the archive knows, but not one that can stand in a list of objects.
    // The reader has to check the kind for the place and not just the name.
    QTest::newRow("label among objects") << package(root({object("ECLabel")})) << "unknown kind";
    QTest::newRow("container among objects") << package(root({object("ECObjectsContainer")})) << "unknown kind";
    QTest::newRow("missing resource")
        << package(root({object("ECImageObject", {{"imageData", QJsonObject{{"resource", "resources/nothere.png"}}}})}))
        << "missing";
    // The entry exists in the package, but outside the resources folder. It is treated as missing,
    // so contents cannot name an arbitrary entry as an image.
    QTest::newRow("resource outside resources")
        << package(root({object("ECImageObject", {{"imageData", QJsonObject{{"resource", "document.json"}}}})})) << "missing";
    QTest::newRow("undecodable image")
        << package(root({object("ECImageObject", {{"imageData", QJsonObject{{"resource", "resources/a.png"}}}})}),
                   {{"resources/a.png", "not a png", false}})
        << "image";
    // One pixel wider than the limit but a single row high, so the file is tiny. The refusal must
    // come from the dimensions and not from the number of bytes.
    QTest::newRow("image over the pixel limit")
        << package(root({object("ECImageObject", {{"imageData", QJsonObject{{"resource", "resources/w.png"}}}})}),
                   {{"resources/w.png", pngOf(QImage(ECLimits::maxImageSide + 1, 1, QImage::Format_Grayscale8)), false}})
        << "image";
    QTest::newRow("string for a number") << package(root({object("ECBaseObject", {{"opacity", "high"}})})) << "wrong type";
    QTest::newRow("short point") << package(root({object("ECBaseObject", {{"position", QJsonArray{1}}})})) << "wrong type";
    QTest::newRow("object for a list") << package(root({object("ECGroupObject", {{"subObjects", QJsonObject{}}})}))
                                       << "wrong type";
    QTest::newRow("number for an object") << package(root({QJsonValue(5)})) << "unknown form";
    // A unit out of range in a file is an error, whereas setMeasurementUnit brings 99 down to 4 in
    // measurementUnitUndo.
    QTest::newRow("bad unit") << package(QJsonObject{{"format", "emblora"},
                                                     {"version", 1},
                                                     {"document", QJsonObject{{"measurementUnit", 9}}},
                                                     {"objectsContainer", object("ECObjectsContainer")}})
                              << "unit";
    QTest::newRow("no container") << package(QJsonObject{{"format", "emblora"}, {"version", 1}}) << "container";
    // The entry has 1000 bytes and claims 300 MiB, so a reader that reserved memory by the claim
    // would ask for all of it.
    QTest::newRow("oversized entry")
        << withClaimedSize(package(root({}), {{"resources/big.bin", QByteArray(1000, 'x'), false}}), "resources/big.bin",
                           300u * 1024 * 1024)
        << "";
    // The entry is stored without compression, so its text can be found and changed in the
    // finished package. One letter differs, the length stays, and the checksum no longer fits.
    QTest::newRow("entry changed after writing")
        << package(root({}), {{"resources/s.bin", "SENTINEL-DATA", false}}).replace("SENTINEL-DATA", "SENTINEL-DATB")
        << "damaged";
    // 1000 bytes are there and 10 are claimed. A reader that copied all of them into room for the
    // claim would write beyond it.
    QTest::newRow("stored entry longer than it claims")
        << withClaimedSize(package(root({}), {{"resources/s.bin", QByteArray(1000, 'x'), false}}), "resources/s.bin", 10)
        << "damaged";
    QTest::newRow("compressed entry longer than it claims")
        << withClaimedSize(package(root({}), {{"resources/c.bin", QByteArray(5000, 'y'), true}}), "resources/c.bin", 10)
        << "damaged";
    // The data inflates to 5000 bytes, fewer than the 6000 claimed. Without a refusal the last
    // 1000 bytes would have no defined content.
    QTest::newRow("compressed entry shorter than it claims")
        << withClaimedSize(package(root({}), {{"resources/c.bin", QByteArray(5000, 'y'), true}}), "resources/c.bin", 6000)
        << "damaged";
    // The compressed size in both headers (at 18 and 20) and the method (at 8 and 10, with the time after it).
    const QByteArray withStored = package(root({}), {{"resources/s.bin", QByteArray(1000, 'x'), false}});
    const QByteArray withCompressed = package(root({}), {{"resources/c.bin", QByteArray(5000, 'y'), true}});
    // For a stored entry both sizes must be equal. Here the compressed size says 10 and the other
    // still 1000, so reading by the larger one would run into the next header.
    QTest::newRow("stored entry shorter than its size")
        << withHeaderField(withStored, "resources/s.bin", 18, 20, 10) << "damaged";
    QTest::newRow("compressed entry past the package's end")
        << withHeaderField(withCompressed, "resources/c.bin", 18, 20, quint32(withCompressed.size())) << "damaged";
    // Both sizes of the entry will be set to the length of the whole package. They agree with each
    // other, so that comparison passes, and the entry's end has to be checked against the end of
    // the data.
    const auto pastTheEnd = quint32(withStored.size());
    QTest::newRow("stored entry past the package's end")
        << withClaimedSize(withHeaderField(withStored, "resources/s.bin", 18, 20, pastTheEnd), "resources/s.bin",
                           pastTheEnd)
        << "damaged";
    // The method has two bytes and the field written has four, so the time behind it becomes 0.
    // The method becomes 12, which is neither stored (0) nor deflated (8).
    QTest::newRow("entry of an unknown method")
        << withHeaderField(withCompressed, "resources/c.bin", 8, 10, 12) << "damaged";
    // Large deflated entries.
    QByteArray large;
    for (int i = 0; large.size() < 3 * (1 << 20); ++i) large += QByteArray::number(i * 7919 % 100003) + ',';
    const qsizetype largeSize = large.size();
    const QByteArray withLarge = package(root({}), {{"resources/l.bin", large, true}});
    QTest::newRow("large compressed entry longer than it claims")
        << withClaimedSize(withLarge, "resources/l.bin", quint32(largeSize - 1)) << "damaged";
    QTest::newRow("large compressed entry shorter than it claims")
        << withClaimedSize(withLarge, "resources/l.bin", quint32(largeSize + 1000)) << "damaged";
    // The right checksum with its lowest bit turned over. Size and data are in order, so nothing
    // but comparing the checksum can find the fault, also where it is reckoned in pieces.
    QTest::newRow("large compressed entry with another checksum")
        << withClaimedChecksum(
               withLarge, "resources/l.bin",
               quint32(crc32(0, reinterpret_cast<const Bytef*>(large.constData()), uInt(largeSize)) ^ 1))
        << "damaged";
    // Bytes in the middle are changed, from a third to half of the package and 4099 apart. The
    // headers at either end stay whole, so the fault lies in the compressed data.
    QByteArray largeDamaged = withLarge;
    for (qsizetype i = largeDamaged.size() / 3; i < largeDamaged.size() / 2; i += 4099)
      largeDamaged[i] = char(largeDamaged[i] ^ 0x5a);
    QTest::newRow("large compressed entry with damaged bytes") << largeDamaged << "damaged";
    QTest::newRow("encrypted entry") << withEncryptedFlag(package(root({}), {{"resources/e.bin", "x", false}}), "resources/e.bin")
                                     << "encrypted";
    // Both names have 12 characters, so the headers stay valid. The new one would lead out of the
    // folder if it were ever used as a path.
    QTest::newRow("unsafe entry name") << withName(package(root({}), {{"resources/aa", "x", false}}), "resources/aa", "../../../aaa")
                                       << "name";
    // Large contents, whose objects are parsed in pieces: one bad object among many.
    QTest::newRow("damaged object among many")
        << packageOfText(manyObjects(20000, "{\"class\":\"ECBaseObject\",")) << "damaged";
    // The text is valid JSON and the fault is in what it means, so it is found when the object at
    // index 10000 is made and not when the text is parsed.
    QTest::newRow("unknown kind among many")
        << packageOfText(manyObjects(20000, "{\"class\":\"ECNoSuchObject\"}")) << "unknown kind";
    QTest::newRow("string for a number among many")
        << packageOfText(manyObjects(20000, "{\"class\":\"ECBaseObject\",\"properties\":{\"opacity\":\"high\"}}"))
        << "wrong type";
  }

  void badData() {
    QFETCH(QByteArray, data);
    QFETCH(QString, reasonPart);
    ECError error;
    const auto document = ECDocument::unarchiveDocumentWithData(data, &error);
    QVERIFY(!document);
    // Each refusal has this domain and code, whatever the cause. The rows tell themselves apart by
    // the reason alone, compared without regard to case.
    QCOMPARE(error.domain, QStringLiteral("EmbloraDocument"));
    QCOMPARE(error.code, 200);
    QVERIFY(!error.localizedDescription.isEmpty());
    QVERIFY2(error.localizedFailureReason.contains(reasonPart, Qt::CaseInsensitive), qPrintable(error.localizedFailureReason));
  }

  void limitsThatStillRead() {
    ECError error;
    // 64 levels is the deepest nesting read.
    auto deep = ECDocument::unarchiveDocumentWithData(package(root({nestedGroups(64)})), &error);
    QVERIFY2(deep, qPrintable(error.localizedFailureReason));
    // Canvas sides are clamped, numbers clamped to their range, unknown keys skipped.
    const auto doc = ECDocument::unarchiveDocumentWithData(
        package(QJsonObject{{"format", "emblora"},
                            {"version", 1},
                            {"objectsContainer",
                             object("ECObjectsContainer",
                                    {{"size", QJsonArray{0, 99999}},
                                     {"objects", QJsonArray{object("ECBaseObject", {{"opacity", 7}, {"futureKey", 1}})}}})}}),
        &error);
    QVERIFY2(doc, qPrintable(error.localizedFailureReason));
    // 0 is raised to 1 and 99999 lowered to 16384. An opacity of 7 becomes 1, and the key that no
    // class knows does no harm, so such a file opens.
    QCOMPARE(doc->objectsContainer()->size(), QSizeF(1, 16384));
    QCOMPARE(doc->objectsContainer()->objects().first()->opacity(), 1.0);
  }

  // Whatever write() accepts, read() with the same limits must accept too: a saved document always reopens.
  // A package written entry by entry is the same bytes, or the same refusal.
  void packagesThatWouldNotReadAreNotWritten_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("entryBytes");
    QTest::addColumn<bool>("written");
    // Limits below: 4 entries (the mimetype included), 100 bytes an entry, 250 bytes in all.
    QTest::newRow("within every limit") << 3 << 60 << true;
    QTest::newRow("an entry at the limit") << 1 << 100 << true;
    QTest::newRow("an entry over the limit") << 1 << 101 << false;
    // Four entries and the mimetype are five. The limit of 4 counts the mimetype as well, even
    // though read() does not hand it back.
    QTest::newRow("too many entries") << 4 << 1 << false;
    // 3 times 90 is 270 and above the 250 allowed in all, although each entry stays under its own
    // limit of 100.
    QTest::newRow("too large in all") << 3 << 90 << false;
  }
  void packagesThatWouldNotReadAreNotWritten() {
    QFETCH(int, entries);
    QFETCH(int, entryBytes);
    QFETCH(bool, written);
    const ECPackageLimits limits{.maxEntryBytes = 100, .maxTotalBytes = 250, .maxEntries = 4};
    QList<ECPackageEntry> list;
    for (int i = 0; i < entries; ++i) list.append({QStringLiteral("part%1").arg(i), QByteArray(entryBytes, 'x')});
    qputenv("SOURCE_DATE_EPOCH", "1700000000");
    const auto reset = qScopeGuard([] { qunsetenv("SOURCE_DATE_EPOCH"); });
    QString text;
    const QByteArray data = ECPackage::write("application/x-test", list, &text, limits);
    QCOMPARE(!data.isEmpty(), written);
    ECPackage::Writer writer("application/x-test", limits);
    // add() is called to the end even when an early entry breaks a limit. The refusal comes out of
    // finish(), with the same text as from writing in one call.
    for (const ECPackageEntry& e : list) writer.add(e);
    QString stepText;
    QCOMPARE(writer.finish(&stepText), data);
    QCOMPARE(stepText, text);
    if (!written) {
      QVERIFY(!text.isEmpty());
      return;
    }
    QString readText;
    const auto read = ECPackage::read(data, "application/x-test", limits, &readText);
    QVERIFY2(read, qPrintable(readText));
    QCOMPARE(read->size(), entries);  // the mimetype is not handed back
  }

  void newerVersionIsAnswered() {
    ECError error;
    // Version 2 is newer than the one this test takes as known, but its contents can be read, so
    // the objects are there beside the version.
    const auto doc = ECDocument::unarchiveDocumentWithData(package(root({object("ECBaseObject")}, 2)), &error);
    QVERIFY(doc);
    QCOMPARE(doc->documentVersion(), 2);
    QCOMPARE(doc->objectsContainer()->objects().size(), 1);
    // Contents this build cannot read still leave the version readable, so the caller reports "newer".
    const auto unreadable = ECDocument::unarchiveDocumentWithData(package(root({object("ECFutureObject")}, 3)), &error);
    QVERIFY(unreadable);
    QCOMPARE(unreadable->documentVersion(), 3);
  }

  void duplicateIdentifiersAreResolved() {
    // Both objects claim the same identifier. The names first and second do not play a part in who
    // keeps it: the place in the list decides.
    const QJsonObject a = object("ECBaseObject", {{"uniqueIdentifier", "same"}, {"userName", "first"}});
    const QJsonObject b = object("ECBaseObject", {{"uniqueIdentifier", "same"}, {"userName", "second"}});
    ECError error;
    const auto doc = ECDocument::unarchiveDocumentWithData(package(root({a, b})), &error);
    QVERIFY(doc);
    const auto objects = doc->objectsContainer()->objects();
    QCOMPARE(objects[0]->uniqueIdentifier(), QStringLiteral("same"));
    QVERIFY(objects[1]->uniqueIdentifier() != QStringLiteral("same"));
    QVERIFY(!objects[1]->uniqueIdentifier().isEmpty());

    // Live duplicates (a copy added without new identifiers) are written apart.
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    auto original = std::make_shared<ECBaseObject>();
    document->objectsContainer()->addObject(original);
    // The copy keeps the identifier of its original, so the container holds two objects with one
    // identifier until it is saved.
    document->objectsContainer()->addObject(original->copyAs<ECBaseObject>());
    const auto read = ECDocument::unarchiveDocumentWithData(ECDocument::archiveDocument(document.get()));
    QVERIFY(read);
    const auto readObjects = read->objectsContainer()->objects();
    QCOMPARE(readObjects[0]->uniqueIdentifier(), original->uniqueIdentifier());
    QVERIFY(readObjects[1]->uniqueIdentifier() != original->uniqueIdentifier());
  }

  void tooManyObjects() {
    QJsonArray many;
    const QJsonObject one = object("ECBaseObject");
    // The loop includes the limit itself, so the list is one object longer than allowed.
    for (int i = 0; i <= ECLimits::maxObjects; ++i) many.append(one);
    ECError error;
    QVERIFY(!ECDocument::unarchiveDocumentWithData(package(root(many)), &error));
    QCOMPARE(error.code, 200);
    QVERIFY2(error.localizedFailureReason.contains(QStringLiteral("more than")), qPrintable(error.localizedFailureReason));
  }

  // A list longer than the limits allow is refused before its objects are made: a million would otherwise be
  // parsed and made up to the limit first. Nulls in a list are no objects. Under a limit of 100,000 objects:
  // the document's own would make a million at the limit.
  void longListsAreRefusedBeforeTheirObjectsAreMade_data() {
    QTest::addColumn<QByteArray>("objects");
    QTest::addColumn<int>("opened");  // objects of the opened document; -1: refused
    QTest::addColumn<int>("mostMade");  // objects a refusing read may make on the way
    // The shortest form of an object, so that a million of them make a text still small enough to
    // be packed and read.
    const QByteArray plain = R"({"class":"ECBaseObject","properties":{}})";
    auto repeated = [](const QByteArray& item, int count) {
      QByteArray out;
      out.reserve((item.size() + 1) * count);
      for (int i = 0; i < count; ++i) out += (i ? "," : "") + item;
      return out;
    };
    QTest::newRow("a million at the top level") << repeated(plain, 1000000) << -1 << 1000;
    QTest::newRow("a million in one group")
        << R"({"class":"ECGroupObject","properties":{"subObjects":[)" + repeated(plain, 1000000) + "]}}" << -1 << 1000;
    // The object outside, the group and its 99999 members are 100001, one above the limit. Neither
    // list is too long by itself, so the sum has to be kept across both.
    QTest::newRow("the limit in a group, beside another object")
        << plain + R"(,{"class":"ECGroupObject","properties":{"subObjects":[)" + repeated(plain, kListLimit - 1) + "]}}"
        << -1 << 1000;
    // 100050 places in the list, but 50 are null. Counted by length the list would be refused;
    // counted by objects it holds exactly the 100000 allowed.
    QTest::newRow("the limit among nulls")
        << repeated(plain, kListLimit) + "," + repeated("null", 50) << kListLimit << 0;
    // The top-level list fits; its groups' members do not. The batches read on several threads stop together
    // at the limit, then reading in turn finds the first object too many: not a million made first.
    QTest::newRow("a million in groups of ten")
        << repeated(R"({"class":"ECGroupObject","properties":{"subObjects":[)" + repeated(plain, 9) + "]}}", 100000)
        << -1 << 2 * kListLimit + 1000;
  }
  void longListsAreRefusedBeforeTheirObjectsAreMade() {
    QFETCH(QByteArray, objects);
    QFETCH(int, opened);
    QFETCH(int, mostMade);
    const QByteArray text = R"({"format":"emblora","version":1,"document":{"measurementUnit":0},)"
                            R"("objectsContainer":{"class":"ECObjectsContainer","properties":{"objects":[)" +
                            objects + "]}}}";
    QString problem;
    const QByteArray data = ECPackage::write(kMime, {{QStringLiteral("document.json"), text, true}}, &problem);
    QVERIFY2(!data.isEmpty(), qPrintable(problem));
    // Every object made takes the next identity: the difference counts what the read made.
    const qint64 before = std::make_shared<ECBaseObject>()->objectIdentity();
    ECError error;
    ECArchiveLimits limits;
    // The limits are passed in and replace the document's own for this one read. The bound in the
    // rows, 1000 or a little above twice the limit, is meant for this number.
    limits.maxObjects = kListLimit;
    const auto document = ECDocument::unarchiveDocumentWithData(data, &error, limits);
    // The object made for measuring counts too, so a read that made nothing gives 1. The
    // difference is therefore compared with a bound and not with an exact number.
    const qint64 made = std::make_shared<ECBaseObject>()->objectIdentity() - before;
    if (opened < 0) {
      QVERIFY(!document);
      QCOMPARE(error.code, 200);
      QVERIFY2(error.localizedFailureReason.contains(QStringLiteral("more than")), qPrintable(error.localizedFailureReason));
      QVERIFY2(made < mostMade, qPrintable(QString::number(made)));
      return;
    }
    QVERIFY2(document, qPrintable(error.localizedFailureReason));
    QCOMPARE(document->objectsContainer()->allObjectsIncludingSubObjects().size(), opened);
  }

  void pathsThatAreNotRegularFiles() {
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("paths"));
    const QString fifo = dir + QStringLiteral("/pipe.emblora");
    // Opening a pipe without a writer blocks until one comes, so the kind of file has to be found
    // out before it is read. /dev/zero never ends, and a folder can be opened but not read.
    QCOMPARE(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& path : {dir, fifo, dir + QStringLiteral("/absent.emblora"), QStringLiteral("/dev/zero")}) {
      ECError error;
      QVERIFY(!ECDocument::unarchiveDocumentFromPath(path, &error));
      QCOMPARE(error.code, 200);
    }
  }

  void storedFixtureStillReads() {
    // A document written by an earlier build: the format must stay readable.
    const QString fixture = QStringLiteral(EMBLORA_TEST_DATA_DIR "/sample-v1.emblora");
    // With the variable set, the stored file is overwritten by this build's own. The rest of the
    // test then just shows that the build reads what it writes, so a normal run must not have it.
    if (qEnvironmentVariableIsSet("EMBLORA_REGENERATE_FIXTURES")) {
      QVERIFY(!ECDocument::writeDocumentToPath(sampleDocument().get(), fixture));
    }
    ECError error;
    const auto doc = ECDocument::unarchiveDocumentFromPath(fixture, &error);
    QVERIFY2(doc, qPrintable(error.localizedFailureReason));
    QCOMPARE(doc->objectsContainer()->allObjectsIncludingSubObjects().size(), 4);
    QVERIFY(std::dynamic_pointer_cast<ECImageObject>(doc->objectsContainer()->allObjectsIncludingSubObjects()[2]));
  }

  void printSettingsDefaults_data() {
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QVariantList>("expected");  // cut marks, border, background, dpi, x, y, margins
    // The order follows the comment above: three switches, the resolution, the copies both ways
    // and the margins as a share. The list built from the getters in the test has to keep the same
    // order.
    const QVariantList defaults{false, false, true, 300.0, 1, 1, 0.05};
    QTest::newRow("missing") << QVariantMap() << defaults;
    // A 0 is no useful resolution, number of copies or margin, so it reads like a missing value
    // and gives the defaults 300, 1, 1 and 0.05.
    QTest::newRow("zeros") << QVariantMap{{ECPrintInfo::rasterDPIKey, 0}, {ECPrintInfo::xCopiesKey, 0},
                                          {ECPrintInfo::yCopiesKey, 0}, {ECPrintInfo::marginsFactorKey, 0}}
                           << defaults;
    // -5 falls back to 300 and does not become the smallest value, while a billion copies are cut
    // down to 100.
    QTest::newRow("negative and huge") << QVariantMap{{ECPrintInfo::rasterDPIKey, -5}, {ECPrintInfo::xCopiesKey, 1e9}}
                                       << QVariantList{false, false, true, 300.0, 100, 1, 0.05};
    // A stored "off" stays off, even for the switch that defaults to on.
    QTest::newRow("switches") << QVariantMap{{ECPrintInfo::printCutMarksKey, true},
                                             {ECPrintInfo::printBackgroundObjectsKey, false}}
                              << QVariantList{true, false, false, 300.0, 1, 1, 0.05};
  }
  void printSettingsDefaults() {
    QFETCH(QVariantMap, settings);
    QFETCH(QVariantList, expected);
    ECPrintInfo info;
    info.settings = settings;
    const QVariantList actual{info.printCutMarks(), info.printCanvasBorder(), info.printBackgroundObjects(),
                              info.rasterDPI(),     info.xCopies(),           info.yCopies(),
                              info.marginsFactor()};
    QCOMPARE(actual, expected);
    auto document = std::make_shared<ECDocument>();
    // A document without stored settings answers nothing, not a set of defaults. Just after the
    // settings are put in does it have some to give back.
    QVERIFY(!document->createPrintInfoFromPrintInfoData());
    document->setPrintInfoDataFromPrintInfo(info);
    const auto back = document->createPrintInfoFromPrintInfoData();
    QVERIFY(back);
    QCOMPARE(back->printBackgroundObjects(), info.printBackgroundObjects());
    QCOMPARE(back->pageLayout.fullRect(QPageLayout::Millimeter), info.pageLayout.fullRect(QPageLayout::Millimeter));
  }

  void measurementUnitUndo() {
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECUndoManager undo;
    // Groups would otherwise be closed by the event loop, which does not run in this test. With
    // this off, the guard below opens and closes the group itself.
    undo.setGroupsByEvent(false);
    QList<QVariant> seen;
    document->addObserver(QStringLiteral("measurementUnit"), [&](ECObject*, const QString&, const QVariant&, const QVariant& v) { seen << v; });
    {
      // The block closes the group before undo() is called. An open group is not yet a step that
      // can be undone.
      ECUndoGroupGuard g(&undo);
      document->setMeasurementUnit(3, &undo);
    }
    QCOMPARE(document->measurementUnit(), 3);
    QVERIFY(undo.undo());
    QCOMPARE(document->measurementUnit(), 0);
    QVERIFY(undo.redo());
    QCOMPARE(document->measurementUnit(), 3);
    // One message each for the change, the undo and the redo. An undo that wrote the value past
    // the setter would leave out the 0 in the middle.
    QCOMPARE(seen, (QList<QVariant>{3, 0, 3}));
    // A value above the range is brought to the highest unit, 4, and not refused. No undo manager
    // is given, so the step is not recorded.
    document->setMeasurementUnit(99, nullptr);
    QCOMPARE(document->measurementUnit(), 4);
  }

  void pasteboardObjects() {
    const auto source = sampleDocument();
    ECObjectsContainer* from = source->objectsContainer();
    const QByteArray data = ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects(from->objects());
    QVERIFY(!data.isEmpty());
    QVERIFY(ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects({}).isEmpty());

    // Into the same container: duplicates with new identifiers, labels kept, one undo step, repeats offset.
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    from->setUndoManager(&undo);
    const int before = int(from->objects().size());
    const auto first = from->insertObjectsFromPasteboardFromData(data);
    // Two objects were copied, the group and the disabled one. The members come along inside their
    // group and are not counted.
    QCOMPARE(first.size(), 2);
    QVERIFY(first[0]->uniqueIdentifier() != from->objects()[0]->uniqueIdentifier());
    const auto pastedLeaf = std::dynamic_pointer_cast<ECGroupObject>(first[0])->subObjects().first();
    QCOMPARE(pastedLeaf->assignedLabel(), from->availableLabels().first());
    // The first paste keeps the place of the original and the second moves by 10 both ways, so
    // repeated pastes do not lie hidden on top of each other.
    QCOMPARE(first[0]->position(), from->objects()[0]->position());
    const auto second = from->insertObjectsFromPasteboardFromData(data);
    QCOMPARE(second[0]->position(), from->objects()[0]->position() + QPointF(10, 10));
    QCOMPARE(from->objects().size(), before + 4);
    // Two pastes of two objects each are taken back by two steps, so a paste is one step however
    // many objects it brings.
    QVERIFY(undo.undo());
    QVERIFY(undo.undo());
    QCOMPARE(from->objects().size(), before);

    // Elsewhere: labels that are not there become no label.
    auto other = std::make_shared<ECObjectsContainer>();
    const auto pasted = other->insertObjectsFromPasteboardFromData(data);
    QCOMPARE(pasted.size(), 2);
    QCOMPARE(std::dynamic_pointer_cast<ECGroupObject>(pasted[0])->subObjects().first()->assignedLabel(), nullptr);

    // Bad clipboard data pastes nothing.
    ECError error;
    QVERIFY(other->insertObjectsFromPasteboardFromData(QByteArray("garbage"), &error).isEmpty());
    QCOMPARE(error.code, 200);
    const QByteArray documentData = ECDocument::archiveDocument(source.get());
    // A document is a valid package, but of another mimetype. It is refused for that reason, and
    // the two objects pasted before stay as they were.
    QVERIFY(other->insertObjectsFromPasteboardFromData(documentData, &error).isEmpty());
    QCOMPARE(other->objects().size(), 2);
  }

  // The clipboard's entry is written as it goes and in batches, and reads as the objects encoded into one
  // tree by Qt's writer: the same values (an identifier that a repeat is given anew is new in both) and the
  // same resources, and paste makes the same objects of either; no two objects share an identifier.
  void pasteboardEntryReadsAsTheEncodedTree_data() {
    QTest::addColumn<int>("eachKind");   // times one object of each kind is added
    QTest::addColumn<int>("drawing");    // objects of the benchmarks' drawing
    QTest::addColumn<bool>("members");   // copied with their groups' members, as select all has them
    QTest::addColumn<QString>("name");   // of the groups
    QTest::addColumn<bool>("imported");  // a pattern of an image among them: read in turn
    QTest::newRow("one of each kind") << 1 << 0 << false << QStringLiteral("Mark ✓") << true;
    // Each round adds 8 objects, so 40 rounds give 320, a list long enough to be split into
    // several batches.
    QTest::newRow("each kind in many batches") << 40 << 0 << false << QStringLiteral("Mark") << false;
    QTest::newRow("each kind, an imported pattern") << 40 << 0 << false << QStringLiteral("Mark") << true;
    QTest::newRow("select all: groups and their members") << 0 << 1000 << true << QString() << false;
    QTest::newRow("members of groups of every kind") << 30 << 400 << true << QStringLiteral("Mark") << false;
    // Lone surrogates are text simdjson refuses: what Qt's parser reads.
    QTest::newRow("a lone surrogate in a name") << 30 << 0 << false << (QStringLiteral("a") + QChar(0xd800)) << false;
  }
  void pasteboardEntryReadsAsTheEncodedTree() {
    QFETCH(int, eachKind);
    QFETCH(int, drawing);
    QFETCH(bool, members);
    QFETCH(QString, name);
    QFETCH(bool, imported);
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECObjectsContainer* c = document->objectsContainer();
    c->setSize(QSizeF(1800, 1000));
    auto label = std::make_shared<ECLabel>();
    c->addLabel(label);
    const QImage picture = testImage(40, 20);
    const auto tile =
        imported ? ECPattern::patternWithImageData(pngOf(testImage(16, 16)), QStringLiteral("imported")) : nullptr;
    // Makes sure that the pattern could be made exactly when the row asks for one; a silent null
    // would turn the row into the one with presets.
    QCOMPARE(bool(tile), imported);
    ECBaseObjectList copied;
    for (int i = 0; i < eachKind; ++i) copied += addOneOfEachKind(c, label, tile, picture, name);
    if (drawing > 0) copied += Bench::addDrawing(c, drawing).topLevel;
    // The list now names groups and also their members. A member is written twice, within its
    // group and by itself, so its identifier repeats and one of the two has to get a new one.
    if (members) copied = c->allUnlockedObjectsIncludingSubObjects();
    QSet<QString> own;
    // Collected from the live objects before anything is written. An identifier outside this set
    // must have been made by a writer, and just such ones may differ between the two packages.
    for (const auto& o : copied) collectIdentifiers(*o, &own);

    const QByteArray data = ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects(copied);
    const QByteArray tree = pasteboardDataOfTree(copied);
    const QList<ECPackageEntry> written = pasteboardEntries(data);
    const QList<ECPackageEntry> expected = pasteboardEntries(tree);
    QCOMPARE(written.size(), expected.size());
    for (qsizetype i = 0; i < written.size(); ++i) {
      QCOMPARE(written[i].name, expected[i].name);
      if (written[i].name == QLatin1String("objects.json")) {
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(written[i].data, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QString where;
        QVERIFY2(
            sameButNewIdentifiers(parsed.object(), QJsonDocument::fromJson(expected[i].data).object(), own, &where),
            qPrintable(where));
        QStringList ids;
        collectWrittenIdentifiers(parsed.object(), &ids);
        // The size of the set equals that of the list if no identifier was written twice.
        // Comparing with the tree alone would not show it, as both could hold the same repeat.
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), ids.size());
      } else {
        QCOMPARE(written[i].data, expected[i].data);
      }
    }

    const auto elsewhere = std::make_shared<ECObjectsContainer>();
    // Once into the container the objects come from and once into an empty one. References such as
    // labels can be resolved in the first but not in the second.
    for (ECObjectsContainer* into : {c, elsewhere.get()}) {
      ECError error;
      const ECBaseObjectList pasted = into->objectsFromPasteboardData(data, &error);
      QVERIFY2(!pasted.isEmpty(), qPrintable(error.localizedFailureReason));
      const ECBaseObjectList fromTree = into->objectsFromPasteboardData(tree, &error);
      QCOMPARE(pasted.size(), copied.size());
      QCOMPARE(fromTree.size(), copied.size());
      for (qsizetype i = 0; i < pasted.size(); ++i) {
        QString where;
        // The pasted objects are encoded again to compare them by value. Identifiers given anew
        // may differ here too, so the comparison is the same as for the packages.
        QVERIFY2(sameButNewIdentifiers(ECArchiveWriter().encodeObject(*pasted[i]),
                                       ECArchiveWriter().encodeObject(*fromTree[i]), own, &where),
                 qPrintable(QStringLiteral("object %1 %2").arg(i).arg(where)));
        QCOMPARE(pasted[i]->assignedLabel(), fromTree[i]->assignedLabel());
      }
      if (eachKind > 0 && !members) {
        // Labels are found in the container pasted into.
        const auto leaf = std::dynamic_pointer_cast<ECGroupObject>(pasted[0])->subObjects().first();
        // In the original container the leaf finds its label again, as the same object. The other
        // container has no such label, and the leaf then has none.
        QCOMPARE(leaf->assignedLabel(), into == c ? label : nullptr);
      }
    }
    if (eachKind > 0 && !members) {
      // Pasted, the instance draws the pasted copy of its root.
      const ECBaseObjectList inserted = elsewhere->insertObjectsFromPasteboardFromData(data);
      QCOMPARE(inserted.size(), copied.size());
      // Index 7 is the instance and index 3 the ellipse it draws, by the order in
      // addOneOfEachKind. The pointers are compared: the instance has to draw the pasted ellipse
      // and not the one left in the source.
      const auto instance = std::dynamic_pointer_cast<ECInstanceObject>(inserted[7]);
      QVERIFY(instance);
      QCOMPARE(instance->rootObjectOfInstance(), inserted[3]);
    }
  }

  // Clipboard data that is not a list of objects, or holds a fault anywhere in it (a later batch's
  // included), pastes nothing and says why.
  void badPasteboardDataIsRefused_data() {
    QTest::addColumn<QByteArray>("data");
    QJsonArray many;
    // 300 good objects, enough for several batches. Each row puts one fault at a chosen place, so
    // the rows differ in the batch that meets it.
    for (int i = 0; i < 300; ++i) many.append(object("ECBaseObject", {{"opacity", 0.5}}));
    const auto with = [&](qsizetype at, const QJsonValue& v) {
      QJsonArray list = many;
      list.insert(at, v);
      // The list is copied before the insertion, so the faults of the rows do not add up.
      return EmbloraTest::pasteboardPackageWithObjects(list);
    };
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    QTest::newRow("not a package") << QByteArray("garbage");
    QTest::newRow("a document") << ECDocument::archiveDocument(document.get());
    QTest::newRow("no entry of objects") << ECPackage::write(ECObjectsContainer::pasteboardObjectsMimeType.toUtf8(),
                                                             {{QStringLiteral("other.json"), "{}", true}}, nullptr);
    QTest::newRow("cut short") << pasteboardDataOfText(
        R"({"format":"emblora-objects","objects":[{"class":"ECBaseObject")");
    QTest::newRow("another format") << pasteboardDataOfText(
        R"({"format":"emblora","objects":[{"class":"ECBaseObject"}]})");
    QTest::newRow("objects not a list") << pasteboardDataOfText(
        R"({"format":"emblora-objects","objects":{"class":"ECBaseObject"}})");
    QTest::newRow("no objects") << EmbloraTest::pasteboardPackageWithObjects({});
    QTest::newRow("a list at the top") << pasteboardDataOfText(R"([{"format":"emblora-objects"}])");
    QTest::newRow("a null in a later batch") << with(200, QJsonValue(QJsonValue::Null));
    QTest::newRow("a number first") << with(0, 5);
    QTest::newRow("an unknown kind in a later batch") << with(250, object("QObject"));
    QTest::newRow("a container among them") << with(150, object("ECObjectsContainer"));
    // 299 is just before the last good object. Nearly the whole list has been read without a fault
    // when this one is met, and still nothing of it may be pasted.
    QTest::newRow("a value of the wrong type") << with(299, object("ECBaseObject", {{"opacity", "high"}}));
    QTest::newRow("a missing image") << with(
        170, object("ECImageObject", {{"imageData", QJsonObject{{"resource", "resources/none.png"}}}}));
  }
  void badPasteboardDataIsRefused() {
    QFETCH(QByteArray, data);
    auto other = std::make_shared<ECObjectsContainer>();
    ECError error;
    QVERIFY(other->insertObjectsFromPasteboardFromData(data, &error).isEmpty());
    QCOMPARE(error.code, 200);
    QVERIFY(!error.localizedFailureReason.isEmpty());
    // A refusal leaves the container as it was: the good objects around the fault are not pasted
    // either.
    QVERIFY(other->objects().isEmpty());
  }

  // Pattern fills refer to built-in patterns by identifier: documents and the clipboard keep them.
  void patternFillsKeepTheirPattern() {
    const auto pattern = ECPattern::allPatternPresets().value(1);
    QVERIFY(pattern);
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    auto shape = std::make_shared<ECRectObject>();
    shape->setFrame(QRectF(0, 0, 50, 50));
    auto fill = std::make_shared<ECFillWithPatternFilter>();
    fill->setPattern(pattern);
    shape->addFilter(fill);
    document->objectsContainer()->addObject(shape);
    // Answers null for a missing object, a missing first style or a style of another class. Each
    // of them then fails the comparison below with a readable result.
    auto patternOf = [](const ECBaseObjectRef& o) {
      const auto f = o ? std::dynamic_pointer_cast<ECFillWithPatternFilter>(o->typedFilters().value(0)) : nullptr;
      return f ? f->pattern() : nullptr;
    };
    const auto read = ECDocument::unarchiveDocumentWithData(ECDocument::archiveDocument(document.get()));
    QVERIFY(read);
    // Compared as pointers. A built-in pattern is not copied into the document, and reading finds
    // the preset that the program already holds.
    QCOMPARE(patternOf(read->objectsContainer()->objects().value(0)), pattern);
    auto other = std::make_shared<ECObjectsContainer>();
    const auto pasted = other->insertObjectsFromPasteboardFromData(ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects({shape}));
    QCOMPARE(patternOf(pasted.value(0)), pattern);
  }

  // Styles that measure their object (a reflection reaches one object height down) know it once read.
  void readStylesKnowTheirObject() {
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    auto shape = std::make_shared<ECRectObject>();
    shape->setFrame(QRectF(0, 0, 100, 80));
    shape->addFilter(std::make_shared<ECReflectionFilter>());
    // A distorter refers to its object just as a style does, by a way of its own, so both are
    // checked after reading.
    shape->setDistorter(std::make_shared<ECWaveDistorter>());
    document->objectsContainer()->addObject(shape);
    const auto read = ECDocument::unarchiveDocumentWithData(ECDocument::archiveDocument(document.get()));
    QVERIFY(read);
    const auto o = read->objectsContainer()->objects().value(0);
    QVERIFY(o);
    QCOMPARE(o->typedFilters().value(0)->object(), o);
    QCOMPARE(o->distorter()->object(), o);
    // The reflection makes the drawn area larger than the object, by its height. A style that did
    // not know its object could not reckon this, and the bounds would come out different.
    QCOMPARE(ECRenderPlanner::drawnBounds(*o), ECRenderPlanner::drawnBounds(*shape));
  }

  // Reading sets an object's values with the hooks that measure the whole object held back until the last
  // one: the object read must be the one the ordinary setters make from the same values, down to its
  // outline, which of its styles work, what they point at and how it draws.
  void readObjectsEqualThoseTheSettersMake() {
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECObjectsContainer* c = document->objectsContainer();
    c->setSize(QSizeF(240, 160));
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='240' height='160'>"
                           "<circle cx='30' cy='30' r='20' fill='#c03'/>"
                           "<circle cx='90' cy='40' r='25' fill='#03c' stroke='#080' stroke-width='4'/>"
                           "<rect x='130' y='10' width='60' height='40' rx='6' fill='#fc0'/></svg>";
    ECSVGImporter importer(svg, c);
    QVERIFY(!importer.import());
    importer.teardown();
    // This object and the next have styles or a distorter that reach beyond their outline, so
    // their drawn bounds depend on values that arrive in several steps while they are read.
    auto reflected = std::make_shared<ECRectObject>();
    reflected->setFrame(QRectF(20, 80, 70, 40));
    reflected->addFilter(std::make_shared<ECFillWithColorFilter>());
    reflected->addFilter(std::make_shared<ECReflectionFilter>());
    reflected->setDistorter(std::make_shared<ECWaveDistorter>());
    c->addObject(reflected);
    auto shadowed = std::make_shared<ECEllipseObject>();
    shadowed->setFrame(QRectF(120, 80, 50, 50));
    shadowed->addFilter(std::make_shared<ECShadowFilter>());
    shadowed->addFilter(std::make_shared<ECStrokeFilter>());
    c->addObject(shadowed);
    // No outline: its style cannot work and must say so once read.
    auto flat = std::make_shared<ECEllipseObject>();
    flat->setFrame(QRectF(200, 100, 0, 0));
    flat->addFilter(std::make_shared<ECFillWithColorFilter>());
    c->addObject(flat);
    auto group = std::make_shared<ECGroupObject>();
    auto member = std::make_shared<ECEllipseObject>();
    member->setFrame(QRectF(180, 120, 30, 30));
    member->addFilter(std::make_shared<ECFillWithColorFilter>());
    group->addSubObject(member);
    group->addFilter(std::make_shared<ECShadowFilter>());
    c->addObject(group);
    // Texts are laid out on first use once read: their size, outline and pixels are those laid out anew.
    auto word = std::make_shared<ECTextObject>();
    word->textContainer()->setFont(QFont(QStringLiteral("DejaVu Sans")));
    word->textContainer()->setFontSize(23.75);
    word->textContainer()->setText(QStringLiteral("Ember\nForge"));
    // One turned letter makes the outline differ from that of the plain text. A layout that forgot
    // the letter's own values would show in the paths below.
    word->textContainer()->letterAtIndex(1)->setValueForKey(QStringLiteral("letterRotation"), 20.0);
    word->setPosition(QPointF(8, 4));
    word->addFilter(std::make_shared<ECStrokeFilter>());
    c->addObject(word);
    auto box = std::make_shared<ECTextBoxObject>();
    box->textContainer()->setText(QStringLiteral("wrapped at the box"));
    box->setFrame(QRectF(150, 60, 70, 90));
    box->addFilter(std::make_shared<ECShadowFilter>());
    c->addObject(box);
    // Checked on the source first, so the same check after reading means something: the style is
    // invalid because its object has no size.
    QVERIFY(!flat->typedFilters().value(0)->isValid());

    const QByteArray data = ECDocument::archiveDocument(document.get());
    const auto read = ECDocument::unarchiveDocumentWithData(data);
    // The data is read twice. One document is examined and the other gives the values for the
    // setters, so asking for values cannot bring anything up to date in the one being tested.
    const auto source = ECDocument::unarchiveDocumentWithData(data);
    QVERIFY(read && source);
    // The same values, each set through the registry on a fresh object (owned parts as copies, linked by
    // the setters themselves).
    ECBaseObjectList set;
    for (const auto& o : source->objectsContainer()->objects()) {
      // Made through the class registry, so the new object has the same class without a list of
      // types here, and it starts with the values of a fresh one.
      const auto object = std::dynamic_pointer_cast<ECBaseObject>(o->classInfo().create());
      QVERIFY(object);
      for (const ECPropertyDescriptor* d : o->classInfo().allProperties()) {
        if (!d->has(ECPropertyArchived) || !d->isWritable()) continue;
        QVariant v = o->valueForKey(d->key);
        // An owned part belongs to one object and points back to it. Handing over the original
        // would take it from the source, so a copy is set and the setter links it to the new
        // object.
        if (d->has(ECPropertyOwned) && v.metaType() == QMetaType::fromType<ECObjectRef>()) {
          const auto part = v.value<ECObjectRef>();
          v = QVariant::fromValue(part ? part->copy() : ECObjectRef());
        } else if (d->has(ECPropertyOwned) && v.metaType() == QMetaType::fromType<ECObjectList>()) {
          ECObjectList parts;
          for (const auto& part : v.value<ECObjectList>()) parts.append(part->copy());
          v = QVariant::fromValue(parts);
        }
        object->setValueForKey(d->key, v);
      }
      set.append(object);
    }
    // The objects need a container of the same canvas size before they can be drawn, as the size
    // decides the scale of the thumbnail.
    auto made = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    made->objectsContainer()->setSize(source->objectsContainer()->size());
    for (const auto& o : set) made->objectsContainer()->addObject(o);

    const auto readObjects = read->objectsContainer()->objects();
    QCOMPARE(readObjects.size(), set.size());
    QCOMPARE(readObjects.size(), c->objects().size());
    for (qsizetype i = 0; i < readObjects.size(); ++i) {
      const auto& a = readObjects[i];
      const auto& b = set[i];
      const QString at = QStringLiteral("object %1 (%2)").arg(i).arg(a->className());
      // First the archived values, then what follows from them: outline, frame, mask area, styles
      // and drawn bounds. Each is compared with the object made by setters, and most also with the
      // original.
      QVERIFY2(ECArchiveWriter().encodeObject(*a) == ECArchiveWriter().encodeObject(*b), qPrintable(at));
      QVERIFY2(a->localOutlinePath() == b->localOutlinePath(), qPrintable(at));
      QVERIFY2(a->localOutlinePath() == c->objects()[i]->localOutlinePath(), qPrintable(at));
      QVERIFY2(a->frame() == c->objects()[i]->frame(), qPrintable(at));
      QVERIFY2(a->transformedMaskRectWithAdditionalTransformToApply(std::nullopt) ==
                   c->objects()[i]->transformedMaskRectWithAdditionalTransformToApply(std::nullopt),
               qPrintable(at));
      const auto fa = a->typedFilters();
      const auto fb = b->typedFilters();
      QVERIFY2(fa.size() == fb.size(), qPrintable(at));
      for (qsizetype k = 0; k < fa.size(); ++k) {
        // A style must point at the object it was read into. A pointer to another equal object
        // would pass the comparisons by value and fail here.
        QVERIFY2(fa[k]->object() == a && fb[k]->object() == b, qPrintable(at));
        QVERIFY2(fa[k]->isValid() == fb[k]->isValid(), qPrintable(at));
        QVERIFY2(fa[k]->isValid() == c->objects()[i]->typedFilters()[k]->isValid(), qPrintable(at));
      }
      QVERIFY2(bool(a->distorter()) == bool(b->distorter()), qPrintable(at));
      if (a->distorter()) QVERIFY2(a->distorter()->object() == a, qPrintable(at));
      QVERIFY2(ECRenderPlanner::drawnBounds(*a) == ECRenderPlanner::drawnBounds(*b), qPrintable(at));
    }
    QVERIFY(!readObjects[c->objects().indexOf(flat)]->typedFilters().value(0)->isValid());
    const QImage drawn = ECDocument::renderThumbnail(*read, 240);
    QVERIFY(!drawn.isNull());
    // The same picture three times: from the document that was read, from the objects made by
    // setters and from the original. Both comparisons demand equal pixels, without tolerance.
    QCOMPARE(drawn, ECDocument::renderThumbnail(*made, 240));
    QCOMPARE(drawn, ECDocument::renderThumbnail(*document, 240));
  }

  // Saving reads a just-read document on several threads at once (the thumbnail beside the contents'
  // batches, the canvas's workers beside the main thread), and a text read is laid out on first use: many
  // threads measuring, hit testing, drawing and encoding the same texts together see what one thread sees
  // of a copy laid out alone, and the document saves to the bytes of one laid out before.
  void justReadTextsReadOnManyThreadsAtOnce() {
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECObjectsContainer* c = document->objectsContainer();
    c->setSize(QSizeF(400, 300));
    const QStringList words = {QStringLiteral("Ember"), QStringLiteral("Forge\nand Co"),
                               QStringLiteral("wrapped at the box"), QStringLiteral("Ωmega Δ"), QStringLiteral("x")};
    for (int i = 0; i < 40; ++i) {
      ECRef<ECBaseTextObject> text;
      // Every third text is a box with a fixed width, 13 of the 40, whose lines depend on
      // wrapping. The other 27 take their size from the text.
      if (i % 3 == 2) {
        auto box = std::make_shared<ECTextBoxObject>();
        box->setFrame(QRectF(10 + i * 9, 20 + i * 6, 60 + i, 80));
        text = box;
      } else {
        text = std::make_shared<ECTextObject>();
        text->setPosition(QPointF(5 + i * 8, 10 + i * 7));
      }
      text->textContainer()->setFont(QFont(QStringLiteral("DejaVu Sans")));
      text->textContainer()->setFontSize(12 + i);
      text->textContainer()->setText(words[i % words.size()]);
      // The turned letters and the styles follow different remainders of i, so they occur in
      // changing combinations over the 40 texts.
      if (i % 4 == 1)
        text->textContainer()->letterAtIndex(0)->setValueForKey(QStringLiteral("letterRotation"), 15.0 + i);
      if (i % 2) text->addFilter(std::make_shared<ECStrokeFilter>());
      if (i % 5 == 0) text->addFilter(std::make_shared<ECShadowFilter>());
      text->addFilter(std::make_shared<ECFillWithColorFilter>());
      c->addObject(text);
    }
    const QByteArray data = ECDocument::archiveDocument(document.get());
    QVERIFY(!data.isEmpty());

    struct Seen {
      // The results are kept by the object's index and not in the order of looking, so threads
      // that went different ways can be compared entry by entry.
      QList<QRectF> frames, bounds, drawn;
      QList<QPainterPath> outlines;
      QList<bool> hits;
      QList<QJsonObject> encoded;
      QImage picture;
    };
    const auto look = [](const ECObjectsContainer& container, qsizetype start) {
      const auto objects = container.objects();
      const qsizetype n = objects.size();
      Seen seen;
      seen.frames.resize(n);
      seen.bounds.resize(n);
      seen.drawn.resize(n);
      seen.outlines.resize(n);
      seen.hits.resize(n);
      seen.encoded.resize(n);
      // Each thread starts elsewhere and goes its own way round, so that first uses meet.
      for (qsizetype k = 0; k < n; ++k) {
        // An odd start goes backwards and an even one forwards. With 40 objects a start of 7
        // visits 7, 6, 5 and so on, a start of 14 visits 14, 15, 16. Adding n keeps the number
        // from falling below 0 before the remainder is taken.
        const qsizetype i = (start % 2 ? start + n - k : start + k) % n;
        const ECBaseObject& o = *objects[i];
        seen.frames[i] = o.frame();
        seen.bounds[i] = o.canvasOutlineBounds();
        seen.outlines[i] = o.localOutlinePath();
        seen.hits[i] = o.canvasOutlinePath().contains(seen.bounds[i].center());
        seen.drawn[i] = ECRenderPlanner::drawnBounds(o);
        seen.encoded[i] = ECArchiveWriter().encodeObject(o);
      }
      seen.picture = QImage(400, 300, QImage::Format_ARGB32_Premultiplied);
      seen.picture.fill(Qt::white);
      QPainter p(&seen.picture);
      p.setRenderHint(QPainter::Antialiasing);
      // Drawing starts at another object for each thread too. It is a loop of its own, always
      // forwards, so the picture depends on the start alone.
      for (qsizetype k = 0; k < n; ++k) objects[(start + k) % n]->drawContent(p);
      return seen;
    };
    const auto same = [](const Seen& a, const Seen& b) {
      if (a.frames != b.frames || a.bounds != b.bounds || a.drawn != b.drawn || a.hits != b.hits) return false;
      if (a.encoded != b.encoded || a.outlines.size() != b.outlines.size()) return false;
      for (qsizetype i = 0; i < a.outlines.size(); ++i) {
        if (a.outlines[i] != b.outlines[i]) return false;
      }
      return a.picture == b.picture;
    };
    // Drawn in turn, one object after another in order, on this thread alone.
    const auto alone = ECDocument::unarchiveDocumentWithData(data);
    QVERIFY(alone);
    // The document is looked at by one thread before anything else touches it, so its layouts are
    // made without company. This is the measure for the threads, and saving it afterwards gives
    // entries of texts laid out before.
    const Seen expected = look(*alone->objectsContainer(), 0);
    const auto savedAlone =
        ECPackage::read(ECDocument::archiveDocument(alone.get()), kMime, ECPackageLimits{}, nullptr);
    QVERIFY(savedAlone && savedAlone->size() > 1);

    // At least 8, so that threads meet even on a machine with few cores.
    const int threads = std::max(8, QThread::idealThreadCount());
    for (int round = 0; round < 6; ++round) {
      const auto read = ECDocument::unarchiveDocumentWithData(data);
      // A fresh document in each round, because its texts are laid out on first use. In a second
      // round with the same one there would be nothing left to collide over.
      QVERIFY(read);
      std::vector<Seen> seen(static_cast<size_t>(threads));
      // Holds the threads back until the last one has arrived. Without it the first could be done
      // with many layouts before the others have started.
      std::latch start(threads);
      std::vector<std::thread> workers;
      for (int t = 0; t < threads; ++t) {
        // The number t is copied, since the loop changes it while threads run. The rest is used by
        // reference and stays alive, as the threads are joined within the round; each writes just
        // its own place in the vector.
        workers.emplace_back([&, t] {
          start.arrive_and_wait();
          seen[size_t(t)] = look(*read->objectsContainer(), t * 7 + round);
        });
      }
      for (std::thread& w : workers) w.join();
      // Every thread drew in its own order over the same white: the pictures differ only where objects
      // overlap, so each is checked against the same order drawn alone.
      for (int t = 0; t < threads; ++t) {
        Seen want = expected;
        // Only the picture depends on the order of drawing, so it is made again with the thread's
        // start. The other results are the ones found at the beginning.
        want.picture = look(*alone->objectsContainer(), t * 7 + round).picture;
        QVERIFY2(same(seen[size_t(t)], want), qPrintable(QStringLiteral("round %1, thread %2").arg(round).arg(t)));
      }
      // Saving straight after reading: the thumbnail on its own thread beside the contents. The entries
      // are compared (the package dates them).
      const auto again = ECDocument::unarchiveDocumentWithData(data);
      QVERIFY(again);
      const auto entries = ECPackage::read(ECDocument::archiveDocument(again.get()), kMime, ECPackageLimits{}, nullptr);
      QVERIFY(entries && entries->size() == savedAlone->size());
      for (qsizetype i = 0; i < entries->size(); ++i) {
        QCOMPARE((*entries)[i].name, (*savedAlone)[i].name);
        QVERIFY2((*entries)[i].data == (*savedAlone)[i].data, qPrintable((*entries)[i].name));
      }
    }
  }

  void temporaryFolderIsPrivate() {
    ECDocument::initTempPath();
    const QUrl url = ECDocument::urlToTemporaryDirectory();
    // A second call has to keep the folder that exists. A new one would leave files behind and
    // break paths already handed out.
    ECDocument::initTempPath();
    QCOMPARE(ECDocument::urlToTemporaryDirectory(), url);
    const QFileInfo info(url.toLocalFile());
    QVERIFY(info.isDir());
    QVERIFY(info.fileName().startsWith(QStringLiteral("emblora-")));
    // The permissions for the group and for others are picked out and must be empty, so other
    // users of the machine can neither list the folder nor read or place files in it.
    QCOMPARE(info.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::WriteOther |
                                   QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    // Removes the folder. Qt Test runs the tests in the order of their declaration and this is the
    // last one, so no later test misses it.
    ECDocument::teardownTempPath();
    QVERIFY(!QFileInfo::exists(url.toLocalFile()));
  }
};

int main(int argc, char** argv) {
  // As in any test program here, the environment is set apart before the application object reads
  // it. A QGuiApplication is enough, since fonts and images are needed but no widgets.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestArchive test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_archive.moc"
