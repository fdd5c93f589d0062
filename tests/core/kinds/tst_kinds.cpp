// Backgrounds, instances, embedded documents and PDF pages: kind facts, live following, cycles refused,
// orphans and removal notices, links read and re-read, and bad PDF data.
#include "ECBackgroundObject.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECGroupObject.h"
#include "ECInstanceObject.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "ECPDFObject.h"
#include "ECSVGImporter.h"
#include "ECUndoManager.h"
#include "TestSupport.h"
#include "TestTimers.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtTest>

namespace {
struct Doc {
  ECUndoManager undo;
  ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  Doc() {
    undo.setGroupsByEvent(false);
    container()->setUndoManager(&undo);
  }
  ECObjectsContainer* container() const { return document->objectsContainer(); }
  bool step(const std::function<void()>& action) {
    undo.beginUndoGrouping();
    action();
    return undo.endUndoGrouping();
  }
};

ECBaseObjectRef box(const QRectF& frame) {
  auto o = std::make_shared<ECBaseObject>();
  o->setFrame(frame);
  return o;
}

// Objects as a reader of outside data makes them: a document opened, or the clipboard's objects pasted into
// a document (which renews their identifiers; their names stay). The container is null when reading failed.
struct Read {
  Doc target;
  ECRef<ECDocument> document;
  ECError error;
  ECRef<ECObjectsContainer> container;
  QHash<QString, ECBaseObjectRef> byName;

  Read(const QJsonArray& objects, bool pasted, const ECArchiveLimits& limits = ECArchiveLimits{}) {
    if (pasted) {
      target.container()->setLimits(limits);
      if (!target.container()->insertObjectsFromPasteboardFromData(EmbloraTest::pasteboardPackageWithObjects(objects), &error).isEmpty()) {
        container = target.document->objectsContainerRef();
      }
    } else if ((document = ECDocument::unarchiveDocumentWithData(EmbloraTest::documentPackageWithObjects(objects),
                                                                 &error, limits))) {
      container = document->objectsContainerRef();
    }
    if (!container) return;
    for (const auto& o : container->allObjectsIncludingSubObjects()) byName.insert(o->userName(), o);
  }
  ECInstanceObject* instance(const QString& name) const { return dynamic_cast<ECInstanceObject*>(byName.value(name).get()); }
  bool draws() const {
    const auto image = ECCompositor::imageFromUnsharedObjectsContainer(container, QSizeF(100, 100), 1, 1, true, false);
    return image && !image->isNull();
  }
};

// What the instances of the fan-out tests may draw: the document's limit, smaller, so that a document at it
// is quick to draw.
constexpr int kInstanceExpansion = 4000;

QImage render(const ECBaseObject& o, const QSize& size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  o.drawContent(p);
  return img;
}
}  // namespace

class TestKinds : public QObject {
  Q_OBJECT
 private slots:
  void backgroundCoversCanvas();
  void instanceFollowsItsRoot();
  void instanceCyclesAreRefused_data();
  void instanceCyclesAreRefused();
  void instanceOfDeletedRoot();
  void instanceRootFoundByIdentifierAfterReading();
  void instanceLoopsFromOutsideAreDropped_data();
  void instanceLoopsFromOutsideAreDropped();
  void instanceChainsAtAndOverTheLimit_data();
  void instanceChainsAtAndOverTheLimit();
  void instanceFanOutsAtAndOverTheLimit_data();
  void instanceFanOutsAtAndOverTheLimit();
  void embedCyclesAreRefused();
  void embedRemovalPostsOnce();
  void embedsAndInstancesSurviveArchiving();
  void embeddedCopyDrawsAsItsDocumentAlone();
  void readingEmbeddedCopiesWritesNothing_data();
  void readingEmbeddedCopiesWritesNothing();
  void archivingOnThePoolsOnlyThread();
  void embeddedCopiesAtAndOverTheExpansionLimit_data();
  void embeddedCopiesAtAndOverTheExpansionLimit();
  void repeatedCopiesDrawFromOnePicture();
  void deepEmbedsStopAtTheDepthLimit();
  void linkedDocumentsAreReadAndReRead();
  void badLinks_data();
  void badLinks();
  void pdfPage();
  void badPdfData_data();
  void badPdfData();
};

void TestKinds::backgroundCoversCanvas() {
  Doc d;
  auto background = ECBackgroundObject::backgroundWithDefaultStyle(d.container());
  d.step([&] { d.container()->addObject(background); });
  QCOMPARE(background->frame(), QRectF(0, 0, 500, 500));
  d.step([&] { d.container()->setSize(QSizeF(300, 120)); });
  QCOMPARE(background->frame(), QRectF(0, 0, 300, 120));
  QVERIFY(!background->canBeIncludedAsSubObjectInGroup(nullptr));
  QVERIFY(!ECGroupObject::canCreateGroupFromObjects({background}));
  QVERIFY(!background->canMirrorObject());
  QVERIFY(!background->hasValidMaskRect());
  QVERIFY(background->hasAnyContentToPreview());
  QCOMPARE(background->filters().size(), 1);
  QVERIFY(!ECInstanceObject::isRootObjectValidForInstanceObject(background.get()));
  QCOMPARE(background->propertyEditDictionaries().size(), 1);  // opacity only
}

void TestKinds::instanceFollowsItsRoot() {
  Doc d;
  auto root = box(QRectF(0, 0, 20, 10));
  auto instance = std::make_shared<ECInstanceObject>(d.container());
  d.step([&] { d.container()->addObject(root); });
  QVERIFY(instance->setRootObjectOfInstance(root));
  instance->setFrame(QRectF(100, 100, 40, 20));
  d.step([&] { d.container()->addObject(instance); });
  QCOMPARE(instance->rootObjectOfInstance(), root);
  QCOMPARE(instance->maskRect(), QRectF(100, 100, 40, 20));
  // The root changes shape: the instance's outline follows at its own scale, and its rendering is stale.
  const qint64 before = instance->contentIsDirtyMagicNumber();
  d.step([&] { root->setFrame(QRectF(0, 0, 20, 20)); });
  QVERIFY(instance->contentIsDirtyMagicNumber() != before);
  const QImage image = render(*instance, QSize(200, 200));
  QVERIFY(qAlpha(image.pixel(120, 110)) > 0);
  QVERIFY(qAlpha(image.pixel(90, 110)) == 0);
  // A copy draws from its own snapshot, detached from the live root.
  auto copy = instance->copyAs<ECInstanceObject>();
  QVERIFY(copy->rootObjectOfInstance());
  QVERIFY(copy->rootObjectOfInstance() != root);
  QCOMPARE(copy->rootObjectUniqueIdentifier(), root->uniqueIdentifier());
}

void TestKinds::instanceCyclesAreRefused_data() {
  QTest::addColumn<QString>("shape");
  QTest::newRow("itself") << "self";
  QTest::newRow("two instances of each other") << "pair";
  QTest::newRow("a group holding the instance") << "group";
  QTest::newRow("an embedded document") << "embed";
}

void TestKinds::instanceCyclesAreRefused() {
  QFETCH(QString, shape);
  Doc d;
  auto a = std::make_shared<ECInstanceObject>(d.container());
  d.step([&] { d.container()->addObject(a); });
  ECBaseObjectRef candidate;
  if (shape == "self") candidate = a;
  if (shape == "pair") {
    auto b = std::make_shared<ECInstanceObject>(d.container());
    d.step([&] { d.container()->addObject(b); });
    QVERIFY(b->setRootObjectOfInstance(a));
    candidate = b;
  }
  if (shape == "group") {
    auto g = std::make_shared<ECGroupObject>(d.container());
    d.step([&] { d.container()->addObject(g); });
    auto inner = std::make_shared<ECInstanceObject>(d.container());
    g->addSubObject(box(QRectF(0, 0, 5, 5)));
    d.step([&] { g->addSubObject(inner); });
    QVERIFY(!inner->setRootObjectOfInstance(g));
    candidate = a;  // a itself is still free to point at the group
    QVERIFY(a->setRootObjectOfInstance(g));
    QCOMPARE(a->rootObjectOfInstance(), ECBaseObjectRef(g));
    return;
  }
  if (shape == "embed") candidate = std::make_shared<ECEmbeddedDocumentObject>(d.container());
  const int entries = d.undo.undoCount();
  QVERIFY(!a->setRootObjectOfInstance(candidate));
  QCOMPARE(a->rootObjectOfInstance(), ECBaseObjectRef());
  QCOMPARE(d.undo.undoCount(), entries);
}

void TestKinds::instanceOfDeletedRoot() {
  Doc d;
  auto root = box(QRectF(0, 0, 10, 10));
  auto instance = std::make_shared<ECInstanceObject>(d.container());
  d.step([&] {
    d.container()->addObject(root);
    d.container()->addObject(instance);
    instance->setRootObjectOfInstance(root);
  });
  QVERIFY(ECInstanceObject::needsToWarnAboutOrphanedInstancesWhenDeletingObjects(*d.container(), {root}));
  QVERIFY(!ECInstanceObject::needsToWarnAboutOrphanedInstancesWhenDeletingObjects(*d.container(), {root, instance}));
  d.step([&] { d.container()->removeObject(root); });
  QVERIFY(instance->isOrphan());
  QCOMPARE(instance->rootObjectOfInstance(), ECBaseObjectRef());
  QVERIFY(render(*instance, QSize(30, 30)).pixel(5, 5) == 0);
  bool placeholder = false;
  for (const QVariant& v : instance->propertyEditDictionaries()) {
    placeholder = placeholder || v.toMap().value(QStringLiteral("Identifier")).toString() == QLatin1String("ECInstanceObject.orphan");
  }
  QVERIFY(placeholder);
  QVERIFY(d.undo.undo());
  QCOMPARE(instance->rootObjectOfInstance(), root);
  // The root destroyed for good: the weak link cannot dangle.
  QVERIFY(d.undo.redo());
  d.undo.removeAllActions();
  ECWeak<ECBaseObject> weakRoot = root;
  root.reset();
  QVERIFY(weakRoot.expired());
  QCOMPARE(instance->rootObjectOfInstance(), ECBaseObjectRef());
  QVERIFY(instance->isOrphan());
}

void TestKinds::instanceRootFoundByIdentifierAfterReading() {
  Doc d;
  auto root = box(QRectF(0, 0, 10, 10));
  d.step([&] { d.container()->addObject(root); });
  // What a reader produces: the identifier only.
  auto read = std::make_shared<ECInstanceObject>();
  read->setValueForKey(QStringLiteral("rootObjectUniqueIdentifier"), root->uniqueIdentifier());
  read->setFrame(QRectF(0, 0, 10, 10));
  d.step([&] { d.container()->addObject(read); });
  QCOMPARE(read->rootObjectOfInstance(), root);
  // An identifier naming the instance itself resolves to nothing.
  auto self = std::make_shared<ECInstanceObject>();
  d.step([&] { d.container()->addObject(self); });
  self->setValueForKey(QStringLiteral("rootObjectUniqueIdentifier"), self->uniqueIdentifier());
  QCOMPARE(self->rootObjectOfInstance(), ECBaseObjectRef());
}

void TestKinds::instanceLoopsFromOutsideAreDropped_data() {
  using namespace EmbloraTest;
  QTest::addColumn<QJsonArray>("objects");
  QTest::addColumn<QStringList>("dropped");  // instances whose reference closes a loop
  QTest::addColumn<QStringList>("kept");     // links that stay, "instance>root"
  const QRectF f(10, 10, 40, 40);
  QTest::newRow("two instances of each other") << QJsonArray{archivedInstance("a", "b", f), archivedInstance("b", "a", f)}
                                               << QStringList{"a", "b"} << QStringList{};
  QTest::newRow("an instance of itself") << QJsonArray{archivedInstance("a", "a", f), archivedRectangle("r", f)} << QStringList{"a"}
                                         << QStringList{};
  QTest::newRow("an instance inside the group it draws")
      << QJsonArray{archivedGroup("g", {archivedRectangle("r", f), archivedInstance("a", "g", f)})} << QStringList{"a"} << QStringList{};
  QTest::newRow("a ring of three, drawn by a fourth")
      << QJsonArray{archivedInstance("a", "b", f), archivedInstance("b", "c", f), archivedInstance("c", "a", f), archivedInstance("d", "a", f)}
      << QStringList{"a", "b", "c"} << QStringList{"d>a"};
  QTest::newRow("a loop through members of two groups")
      << QJsonArray{archivedGroup("g", {archivedRectangle("r", f), archivedInstance("m", "h", f)}),
                    archivedGroup("h", {archivedRectangle("s", f), archivedInstance("n", "g", f)}), archivedInstance("top", "g", f)}
      << QStringList{"m", "n"} << QStringList{"top>g"};
}

// Data from outside whose instances draw each other: every reader ends, each reference that closes a loop is
// dropped with a warning and never followed, and the rest of the links stay.
void TestKinds::instanceLoopsFromOutsideAreDropped() {
  QFETCH(QJsonArray, objects);
  QFETCH(QStringList, dropped);
  QFETCH(QStringList, kept);
  for (const bool pasted : {false, true}) {
    const QRegularExpression warning(QStringLiteral("^ECInstanceObject: the root \".+\" draws this instance again; the reference is dropped$"));
    for (qsizetype i = 0; i < dropped.size(); ++i) QTest::ignoreMessage(QtWarningMsg, warning);
    const Read read(objects, pasted);
    QVERIFY2(read.container, qPrintable(read.error.localizedFailureReason));
    for (const QString& name : dropped) {
      const ECInstanceObject* instance = read.instance(name);
      QVERIFY2(instance, qPrintable(name));
      QCOMPARE(instance->rootObjectUniqueIdentifier(), QString());
      QCOMPARE(instance->rootObjectOfInstance(), ECBaseObjectRef());
    }
    for (const QString& link : kept) {
      const QStringList ends = link.split(QLatin1Char('>'));
      QVERIFY(read.instance(ends[0]));
      QCOMPARE(read.instance(ends[0])->rootObjectOfInstance(), read.byName.value(ends[1]));
    }
    QVERIFY(read.draws());
  }
}

void TestKinds::instanceChainsAtAndOverTheLimit_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<bool>("throughGroups");
  QTest::newRow("at the limit") << ECLimits::maxInstanceChain << false;
  QTest::newRow("over the limit") << ECLimits::maxInstanceChain + 1 << false;
  QTest::newRow("through groups, at the limit") << ECLimits::maxInstanceChain << true;
  QTest::newRow("through groups, over the limit") << ECLimits::maxInstanceChain + 1 << true;
}

// Each instance of the one before: resolving the chain costs its length, a chain over the limit is refused
// by every reader with the limit's text, and a link added after reading that would make it longer is not
// followed, nor saved.
void TestKinds::instanceChainsAtAndOverTheLimit() {
  QFETCH(int, length);
  QFETCH(bool, throughGroups);
  const QString limitText = QStringLiteral("Its instances are chained more than %1 deep").arg(ECLimits::maxInstanceChain);
  for (const bool pasted : {false, true}) {
    const Read read(EmbloraTest::archivedInstanceChain(length, throughGroups), pasted);
    if (length > ECLimits::maxInstanceChain) {
      QVERIFY(!read.container);
      QVERIFY2(read.error.localizedFailureReason.contains(limitText), qPrintable(read.error.localizedFailureReason));
      if (pasted) QVERIFY(read.target.container()->objects().isEmpty());
      continue;
    }
    QVERIFY2(read.container, qPrintable(read.error.localizedFailureReason));
    for (int i = 1; i <= length; ++i) {
      const ECInstanceObject* instance = read.instance(QStringLiteral("link%1").arg(i));
      QVERIFY(instance && instance->rootObjectOfInstance());
    }
    QVERIFY(read.draws());
    ECInstanceObject* top = read.instance(QStringLiteral("link%1").arg(length));
    QVERIFY(!ECInstanceObject::isRootObjectValidForInstanceObject(top));
    auto longer = std::make_shared<ECInstanceObject>(read.container.get());
    QVERIFY(!longer->setRootObjectOfInstance(read.byName.value(top->userName())));
    longer->setValueForKey(QStringLiteral("rootObjectUniqueIdentifier"), top->uniqueIdentifier());
    longer->setFrame(QRectF(0, 0, 10, 10));
    read.container->addObject(longer);
    QCOMPARE(longer->rootObjectOfInstance(), ECBaseObjectRef());
    if (pasted) continue;
    ECError error;
    QVERIFY(ECDocument::archiveDocument(read.document.get(), &error).isEmpty());
    QVERIFY2(error.localizedFailureReason.contains(limitText), qPrintable(error.localizedFailureReason));
    // A large drawing has its instances checked while its contents are written: refused all the same.
    for (int i = 0; i < 1500; ++i) {
      auto plain = std::make_shared<ECBaseObject>();
      plain->setFrame(QRectF(i % 100, i / 100, 5, 5));
      read.container->addObject(plain);
    }
    error = ECError();
    QVERIFY(ECDocument::archiveDocument(read.document.get(), &error).isEmpty());
    QVERIFY2(error.localizedFailureReason.contains(limitText), qPrintable(error.localizedFailureReason));
  }
}

void TestKinds::instanceFanOutsAtAndOverTheLimit_data() {
  QTest::addColumn<int>("fanOut");
  QTest::addColumn<int>("levels");
  QTest::addColumn<qint64>("drawn");  // by the instances beyond the objects; 0: what the levels draw
  QTest::addColumn<int>("beside");    // rectangles beside the fan-out
  const qint64 limit = kInstanceExpansion;
  QTest::newRow("8 × 3 at the limit") << 8 << 3 << limit << 0;
  QTest::newRow("8 × 3 over the limit") << 8 << 3 << limit + 1 << 0;
  QTest::newRow("one level at the limit") << 500 << 1 << limit << 0;
  QTest::newRow("one level over the limit") << 500 << 1 << limit + 1 << 0;
  // The document's own objects are drawn once whatever its instances draw: they never count against them,
  // however many more than the limit they are.
  QTest::newRow("at the limit beside 5,000 rectangles") << 8 << 3 << limit << 5000;
  QTest::newRow("32 × 4") << 32 << 4 << qint64(0) << 0;
  QTest::newRow("4 × 40") << 4 << 40 << qint64(0) << 0;  // saturates far beyond any count
}

// Groups of instances of the group below multiply what a small file draws: every reader refuses a document
// whose instances would draw more than the limit with the limit's text, at once; one at the limit is read,
// drawn, saved and read again, and once edited over the limit it is not saved.
void TestKinds::instanceFanOutsAtAndOverTheLimit() {
  QFETCH(int, fanOut);
  QFETCH(int, levels);
  QFETCH(qint64, drawn);
  QFETCH(int, beside);
  ECArchiveLimits limits;
  limits.maxInstanceExpansion = kInstanceExpansion;
  const QString limitText =
      QStringLiteral("Its instances draw more than %1 objects").arg(QLocale().toString(kInstanceExpansion));
  QJsonArray objects = EmbloraTest::archivedInstanceFanOut(fanOut, levels, drawn);
  for (int i = 0; i < beside; ++i)
    objects.append(EmbloraTest::archivedRectangle(QStringLiteral("beside%1").arg(i), QRectF(i % 100, i / 100, 4, 4)));
  const bool over = drawn == 0 || drawn > kInstanceExpansion;
  for (const bool pasted : {false, true}) {
    const Read read(objects, pasted, limits);
    if (over) {
      QVERIFY(!read.container);
      QVERIFY2(read.error.localizedFailureReason.contains(limitText), qPrintable(read.error.localizedFailureReason));
      if (pasted) QVERIFY(read.target.container()->objects().isEmpty());
      continue;
    }
    QVERIFY2(read.container, qPrintable(read.error.localizedFailureReason));
    QCOMPARE(read.instance(QStringLiteral("level%1-0").arg(levels))->rootObjectOfInstance(),
             read.byName.value(QStringLiteral("level%1").arg(levels - 1)));
    QVERIFY(read.draws());
    if (pasted) {
      // The document the objects join counts: pasting an instance of the top level once more goes over.
      const QString top = read.byName.value(QStringLiteral("level%1").arg(levels))->uniqueIdentifier();
      const QJsonArray more{EmbloraTest::archivedInstance("more", top, QRectF(0, 0, 10, 10))};
      ECError error;
      QVERIFY(read.target.container()
                  ->insertObjectsFromPasteboardFromData(EmbloraTest::pasteboardPackageWithObjects(more), &error)
                  .isEmpty());
      QVERIFY2(error.localizedFailureReason.contains(limitText), qPrintable(error.localizedFailureReason));
      continue;
    }
    const QByteArray saved = ECDocument::archiveDocument(read.document.get(), nullptr, limits);
    QVERIFY(!saved.isEmpty());
    ECError again;
    QVERIFY2(ECDocument::unarchiveDocumentWithData(saved, &again, limits), qPrintable(again.localizedFailureReason));
    auto one = std::make_shared<ECInstanceObject>(read.container.get());
    QVERIFY(one->setRootObjectOfInstance(read.byName.value(QStringLiteral("level0"))));
    read.container->addObject(one);
    ECError error;
    QVERIFY(ECDocument::archiveDocument(read.document.get(), &error, limits).isEmpty());
    QVERIFY2(error.localizedFailureReason.contains(limitText), qPrintable(error.localizedFailureReason));
  }
}

void TestKinds::embedCyclesAreRefused() {
  Doc outer;
  auto embed = std::make_shared<ECEmbeddedDocumentObject>(outer.container());
  outer.step([&] { outer.container()->addObject(embed); });
  // Directly: the embedder's own document.
  QVERIFY(embed->setEmbeddedDocument(outer.document).has_value());
  QCOMPARE(embed->embeddedDocument(), ECRef<ECDocument>());
  // Through a chain: inner embeds outer, so outer may not embed inner.
  auto inner = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  auto back = std::make_shared<ECEmbeddedDocumentObject>(inner->objectsContainer());
  inner->objectsContainer()->addObject(back);
  QVERIFY(!back->setEmbeddedDocument(outer.document).has_value());
  QVERIFY(embed->setEmbeddedDocument(inner).has_value());
  // A harmless document is accepted and stays the same instance.
  auto plain = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  plain->objectsContainer()->setSize(QSizeF(600, 300));
  QVERIFY(!embed->setEmbeddedDocument(plain).has_value());
  QCOMPARE(embed->embeddedDocument(), plain);
  QCOMPARE(embed->valueForKey(QStringLiteral("embeddedDocument")).value<ECObjectRef>(), ECObjectRef(plain));
  QCOMPARE(embed->standardSize(), std::optional<QSizeF>(QSizeF(300, 150)));
  QVERIFY(!embed->canMirrorObject());
}

void TestKinds::embedRemovalPostsOnce() {
  Doc d;
  auto group = std::make_shared<ECGroupObject>(d.container());
  auto embed = std::make_shared<ECEmbeddedDocumentObject>(d.container());
  d.step([&] { d.container()->addObject(group); d.container()->addObject(box(QRectF(0, 0, 5, 5))); });
  d.step([&] { group->addSubObject(embed); group->addSubObject(box(QRectF(0, 0, 5, 5))); });
  QList<ECObjectRef> removed;
  QObject context;
  ECNotificationCenter::defaultCenter()->addObserver(
      ECObjectsContainerDidRemoveEmbeddedDocumentObjectNotificationName, d.container(), &context,
      [&](const ECNotification& n) { removed.append(n.userInfo.value(QStringLiteral("deletedObject")).value<ECObjectRef>()); });
  // A move is no removal: the notice waits for the end of the event turn and names only what left.
  d.step([&] { d.container()->reorderObject(group, 2); });
  QCOMPARE(d.container()->objects().last(), ECBaseObjectRef(group));
  QVERIFY(EmbloraTest::runTimersDueWithin(0));
  QCOMPARE(removed.size(), 0);
  d.step([&] { d.container()->removeObject(group); });
  QTRY_COMPARE(removed, (QList<ECObjectRef>{embed}));
  QVERIFY(d.undo.undo());
  QVERIFY(EmbloraTest::runTimersDueWithin(0));
  QCOMPARE(removed.size(), 1);
  QVERIFY(d.undo.redo());
  QTRY_COMPARE(removed.size(), 2);
}

void TestKinds::embedsAndInstancesSurviveArchiving() {
  Doc d;
  auto inner = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  inner->objectsContainer()->setSize(QSizeF(120, 60));
  inner->objectsContainer()->addObject(box(QRectF(1, 2, 3, 4)));
  auto embed = std::make_shared<ECEmbeddedDocumentObject>(d.container());
  QVERIFY(!embed->setEmbeddedDocument(inner).has_value());
  auto root = box(QRectF(0, 0, 10, 10));
  auto instance = std::make_shared<ECInstanceObject>(d.container());
  d.step([&] {
    d.container()->addObject(embed);
    d.container()->addObject(root);
    d.container()->addObject(instance);
  });
  QVERIFY(instance->setRootObjectOfInstance(root));
  auto pdf = std::make_shared<ECPDFObject>(d.container());
  pdf->setPdfData(EmbloraTest::onePagePdf(QSizeF(30, 30), Qt::black));
  d.step([&] { d.container()->addObject(pdf); });
  ECError error;
  const QByteArray data = ECDocument::archiveDocument(d.document.get(), &error);
  QVERIFY2(!data.isEmpty(), qPrintable(error.localizedDescription));
  const auto read = ECDocument::unarchiveDocumentWithData(data, &error);
  QVERIFY2(read, qPrintable(error.localizedDescription));
  const auto objects = read->objectsContainer()->objects();
  QCOMPARE(objects.size(), 4);
  const auto readEmbed = std::dynamic_pointer_cast<ECEmbeddedDocumentObject>(objects[0]);
  QVERIFY(readEmbed && readEmbed->embeddedDocument());
  QCOMPARE(readEmbed->embeddedDocument()->objectsContainer()->size(), QSizeF(120, 60));
  QCOMPARE(readEmbed->embeddedDocument()->objectsContainer()->objects().size(), 1);
  const auto readInstance = std::dynamic_pointer_cast<ECInstanceObject>(objects[2]);
  QVERIFY(readInstance);
  QCOMPARE(readInstance->rootObjectOfInstance(), objects[1]);
  const auto readPdf = std::dynamic_pointer_cast<ECPDFObject>(objects[3]);
  QVERIFY(readPdf && readPdf->hasReadablePage());
}

// The copy draws every object of its document with its styles, background and imported drawings
// included, the same pixels as the document rendered by itself.
void TestKinds::embeddedCopyDrawsAsItsDocumentAlone() {
  auto inner = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECObjectsContainer* c = inner->objectsContainer();
  c->setSize(QSizeF(200, 120));
  c->setBackgroundColor(QColor(250, 240, 200));
  c->addObject(ECBackgroundObject::backgroundWithDefaultStyle(c));
  const QByteArray svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='120'>"
      "<defs><linearGradient id='g'><stop offset='0' stop-color='#2060c0'/><stop offset='1' stop-color='#c02060'/></linearGradient></defs>"
      "<rect x='20' y='20' width='90' height='50' fill='url(#g)' stroke='#103010' stroke-width='4'/>"
      "<circle cx='150' cy='70' r='30' fill='#30a050' opacity='0.7'/>"
      "<path d='M10 110 L190 90' stroke='#202020' stroke-width='3' fill='none'/></svg>";
  ECSVGImporter importer(svg, c);
  QVERIFY(!importer.import());
  importer.teardown();
  QVERIFY(c->objects().size() >= 4);

  auto outer = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  outer->objectsContainer()->setSize(QSizeF(200, 120));
  auto embed = std::make_shared<ECEmbeddedDocumentObject>(outer->objectsContainer());
  QVERIFY(!embed->setEmbeddedDocument(inner).has_value());
  embed->setFrame(QRectF(0, 0, 200, 120));
  outer->objectsContainer()->addObject(embed);

  const auto alone = ECCompositor::imageFromObjectsContainer(inner->objectsContainerRef(), QSizeF(200, 120), 2, 1, true, false);
  const auto embedded = ECCompositor::imageFromObjectsContainer(outer->objectsContainerRef(), QSizeF(200, 120), 2, 1, true, false);
  QVERIFY(alone && embedded);
  const double differing = EmbloraTest::differingPixelShare(alone->createCGImageRef(), embedded->createCGImageRef(), 12);
  QVERIFY2(differing < 0.01, qPrintable(QString::number(differing)));
}

namespace {
// Embedded documents read at every level below objects, one level per step down; unread counts those left
// unread there.
int embeddedDocumentsBelow(const ECObjectsContainer& container, int* unread = nullptr, int depth = 0) {
  int count = 0;
  for (const auto& o : container.objects()) {
    const auto embed = std::dynamic_pointer_cast<ECEmbeddedDocumentObject>(o);
    if (embed && unread && embed->isUnreadOverTheLimit()) ++*unread;
    if (!embed || !embed->embeddedDocument() || depth > ECLimits::maxLinkedDocumentDepth) continue;
    count += 1 + embeddedDocumentsBelow(*embed->embeddedDocument()->objectsContainer(), unread, depth + 1);
  }
  return count;
}
}  // namespace

// Reading takes an embedded copy from its stored data: archiving it again on the way in would write every
// level below it, thumbnails included, once per level above.
void TestKinds::readingEmbeddedCopiesWritesNothing_data() {
  QTest::addColumn<bool>("pasted");
  QTest::newRow("document") << false;
  QTest::newRow("pasteboard") << true;
}
void TestKinds::readingEmbeddedCopiesWritesNothing() {
  QFETCH(bool, pasted);
  const QByteArray file = EmbloraTest::nestedEmbeddedDocuments(2, 3);
  QVERIFY(!file.isEmpty());
  ECError error;
  QByteArray data = file;
  if (pasted) {
    const auto read = ECDocument::unarchiveDocumentWithData(file, &error);
    QVERIFY2(read, qPrintable(error.localizedDescription));
    data = ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects(read->objectsContainer()->objects());
    read->teardown();
  }
  std::atomic<int> thumbnails{0};
  ECDocument::setThumbnailRenderer([&thumbnails](const ECDocument&, int side) {
    ++thumbnails;
    return QImage(side, side, QImage::Format_ARGB32_Premultiplied);
  });
  const auto restore = qScopeGuard([] { ECDocument::setThumbnailRenderer(nullptr); });
  Doc d;
  ECRef<ECDocument> target = d.document;
  if (pasted) QCOMPARE(d.container()->insertObjectsFromPasteboardFromData(data, &error).size(), 2);
  else target = ECDocument::unarchiveDocumentWithData(data, &error);
  QVERIFY2(target, qPrintable(error.localizedDescription));
  QCOMPARE(thumbnails.load(), 0);
  QCOMPARE(embeddedDocumentsBelow(*target->objectsContainer()), 2 + 4 + 8);
  // What was read is written whole again.
  const QByteArray written = ECDocument::archiveDocument(target.get(), &error);
  QVERIFY2(!written.isEmpty(), qPrintable(error.localizedDescription));
  const auto again = ECDocument::unarchiveDocumentWithData(written, &error);
  QVERIFY2(again, qPrintable(error.localizedDescription));
  QCOMPARE(embeddedDocumentsBelow(*again->objectsContainer()), 2 + 4 + 8);
}

// The thumbnailer draws on the global pool's only thread. Qt's raster engine hands large fills to that pool
// and waits for them unless it runs in it: archiving there must draw its thumbnail in that thread.
void TestKinds::archivingOnThePoolsOnlyThread() {
  const auto read = ECDocument::unarchiveDocumentWithData(EmbloraTest::nestedEmbeddedDocuments(3, 2));
  QVERIFY(read);
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  pool->waitForDone();
  pool->setMaxThreadCount(1);
  const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
  std::atomic<qsizetype> bytes{-1};
  pool->start([&] { bytes = ECDocument::archiveDocument(read.get()).size(); });
  QTRY_VERIFY_WITH_TIMEOUT(bytes.load() >= 0, 60000);
  QVERIFY(bytes.load() > 0);
  pool->waitForDone();
}

// Repeated stored data nests cheaply: a small file could expand to any number of documents. One read
// expands at most the limit, at every level together; the rest stay unread placeholders, with a warning,
// and are written back as they were read.
void TestKinds::embeddedCopiesAtAndOverTheExpansionLimit_data() {
  QTest::addColumn<int>("fanOut");
  QTest::addColumn<int>("depth");
  QTest::addColumn<bool>("pasted");
  QTest::addColumn<int>("unread");  // -1: some
  const int limit = ECLimits::maxEmbeddedDocuments;
  QTest::newRow("at the limit") << limit << 1 << false << 0;
  QTest::newRow("one over the limit") << limit + 1 << 1 << false << 1;
  QTest::newRow("just under, nested 31 × 2") << 31 << 2 << false << 0;
  QTest::newRow("far over, nested 6 × 5") << 6 << 5 << false << -1;
  QTest::newRow("far over, nested 6 × 5, pasted") << 6 << 5 << true << -1;
}
void TestKinds::embeddedCopiesAtAndOverTheExpansionLimit() {
  QFETCH(int, fanOut);
  QFETCH(int, depth);
  QFETCH(bool, pasted);
  QFETCH(int, unread);
  const QByteArray file = EmbloraTest::nestedEmbeddedDocuments(fanOut, depth);
  QVERIFY(!file.isEmpty());
  QVERIFY2(file.size() < 256 * 1024, qPrintable(QString::number(file.size())));
  int expanded = 0;
  for (int level = 1, copies = 1; level <= depth; ++level) expanded += copies *= fanOut;
  const QRegularExpression warning(QStringLiteral("left unread"));
  if (unread) QTest::ignoreMessage(QtWarningMsg, warning);
  else QTest::failOnWarning(warning);
  ECError error;
  ECRef<ECDocument> read = ECDocument::unarchiveDocumentWithData(file, &error);
  QVERIFY2(read, qPrintable(error.localizedDescription));
  if (pasted) {
    // What was read, copied and pasted: copying writes the unread ones as they came.
    const QByteArray data = ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects(read->objectsContainer()->objects());
    QVERIFY(!data.isEmpty());
    if (unread) QTest::ignoreMessage(QtWarningMsg, warning);
    read = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    QCOMPARE(read->objectsContainer()->insertObjectsFromPasteboardFromData(data, &error).size(), fanOut);
  }
  int left = 0;
  QCOMPARE(embeddedDocumentsBelow(*read->objectsContainer(), &left), std::min(expanded, ECLimits::maxEmbeddedDocuments));
  if (unread >= 0) QCOMPARE(left, unread);
  else QVERIFY(left > 0);
  // Drawn, the unread ones as placeholders.
  const auto image = ECCompositor::imageFromObjectsContainer(read->objectsContainerRef(), QSizeF(64, 64), 1, 1, true, false);
  QVERIFY(image && !image->isNull());
  if (!unread) return;
  // Written back as they were read: read again, the same documents are read and left unread.
  const QByteArray written = ECDocument::archiveDocument(read.get(), &error);
  QVERIFY2(!written.isEmpty(), qPrintable(error.localizedDescription));
  if (unread) QTest::ignoreMessage(QtWarningMsg, warning);
  const auto again = ECDocument::unarchiveDocumentWithData(written, &error);
  QVERIFY2(again, qPrintable(error.localizedDescription));
  int leftAgain = 0;
  QCOMPARE(embeddedDocumentsBelow(*again->objectsContainer(), &leftAgain), std::min(expanded, ECLimits::maxEmbeddedDocuments));
  QCOMPARE(leftAgain, left);
}

// A copy still as it was read draws from the picture of its data, which its repeats share at every level;
// an edit however deep inside draws anew.
void TestKinds::repeatedCopiesDrawFromOnePicture() {
  const QByteArray file = EmbloraTest::nestedEmbeddedDocuments(4, 3);
  const auto read = ECDocument::unarchiveDocumentWithData(file);
  QVERIFY(read);
  const auto draw = [](const ECRef<ECObjectsContainer>& container) {
    return ECCompositor::imageFromUnsharedObjectsContainer(container, QSizeF(240, 240), 1, 1, true, false)->createCGImageRef();
  };
  const QImage pictures = draw(read->objectsContainerRef());
  // The same file with every leaf's object renamed (nothing that draws): no copy is as it was read, and each
  // draws itself.
  const auto touched = ECDocument::unarchiveDocumentWithData(file);
  const std::function<void(const ECObjectsContainer&)> touchLeaves = [&](const ECObjectsContainer& container) {
    for (const auto& o : container.objects()) {
      if (const auto embed = std::dynamic_pointer_cast<ECEmbeddedDocumentObject>(o)) touchLeaves(*embed->embeddedDocument()->objectsContainer());
      else o->setValueForKey(QStringLiteral("userName"), QStringLiteral("renamed"));
    }
  };
  touchLeaves(*touched->objectsContainer());
  const QImage direct = draw(touched->objectsContainerRef());
  const double differing = EmbloraTest::differingPixelShare(pictures, direct, 12);
  QVERIFY2(differing < 0.01, qPrintable(QString::number(differing)));
  // The first leaf, three levels down, loses its image: where it was, its canvas shows, in the picture of a
  // live document (drawn from a copy) as in the document itself.
  ECRef<ECDocument> leaf = read;
  for (int level = 0; level < 3; ++level) {
    leaf = std::dynamic_pointer_cast<ECEmbeddedDocumentObject>(leaf->objectsContainer()->objects().first())->embeddedDocument();
    QVERIFY(leaf);
  }
  leaf->objectsContainer()->removeObjects(leaf->objectsContainer()->objects());
  const auto near = [](QRgb a, QRgb b) {
    return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 && qAbs(qBlue(a) - qBlue(b)) <= 2;
  };
  // Leaves are the cells of an 8 × 8 grid, their images the middle of each.
  const QPoint firstLeaf(15, 15), lastLeaf(225, 225);
  QVERIFY(near(pictures.pixel(firstLeaf), qRgb(40, 120, 200)));
  const auto live = ECCompositor::imageFromObjectsContainer(read->objectsContainerRef(), QSizeF(240, 240), 1, 1, true, false);
  for (const QImage& edited : {draw(read->objectsContainerRef()), live->createCGImageRef()}) {
    QVERIFY(near(edited.pixel(firstLeaf), qRgb(255, 255, 255)));
    QVERIFY(near(edited.pixel(lastLeaf), qRgb(40, 120, 200)));
  }
}

void TestKinds::deepEmbedsStopAtTheDepthLimit() {
  // Setting refuses chains deeper than the limit.
  auto chain = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  bool refused = false;
  for (int level = 0; level < 12 && !refused; ++level) {
    auto outer = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    auto embed = std::make_shared<ECEmbeddedDocumentObject>(outer->objectsContainer());
    refused = embed->setEmbeddedDocument(chain).has_value();
    outer->objectsContainer()->addObject(embed);
    chain = outer;
  }
  QVERIFY(refused);
  // Twelve documents, each embedding the previous one through embeds made outside any document (as
  // damaged or hostile data would be), written as one file.
  auto current = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  for (int level = 0; level < 12; ++level) {
    auto outer = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    auto embed = std::make_shared<ECEmbeddedDocumentObject>();
    QVERIFY(!embed->setEmbeddedDocument(current).has_value());
    outer->objectsContainer()->addObject(embed);
    current = outer;
  }
  ECError error;
  const QByteArray data = ECDocument::archiveDocument(current.get(), &error);
  QVERIFY(!data.isEmpty());
  // Reading refuses the file (an embed past the limit is bad data), and never recurses without bound.
  const auto read = ECDocument::unarchiveDocumentWithData(data, &error);
  QVERIFY(!read);
  QCOMPARE(error.domain, ECErrorDomain::Document);
  QCOMPARE(error.code, 200);
}

void TestKinds::linkedDocumentsAreReadAndReRead() {
  const QString folder = EmbloraTest::makeTempDir(QStringLiteral("links"));
  auto linked = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  linked->objectsContainer()->setSize(QSizeF(100, 50));
  QVERIFY(!ECDocument::writeDocumentToPath(linked.get(), folder + QStringLiteral("/logo.emblora")).has_value());
  Doc d;
  auto embed = std::make_shared<ECEmbeddedDocumentObject>(d.container());
  d.step([&] { d.container()->addObject(embed); });
  // Relative without a known folder: nothing is guessed.
  QVERIFY(!embed->setFileURL(QUrl(QStringLiteral("logo.emblora"))).has_value());
  QCOMPARE(embed->embeddedDocument(), ECRef<ECDocument>());
  ECEmbeddedDocumentObject::setDocumentFolderResolver([&](const ECObjectsContainer*) { return folder; });
  const auto first = embed->embeddedDocument();
  QVERIFY(first);
  QCOMPARE(first->objectsContainer()->size(), QSizeF(100, 50));
  QCOMPARE(embed->embeddedDocument(), first);  // unchanged file: not read again
  linked->objectsContainer()->setSize(QSizeF(80, 80));
  QTest::qWait(1100);  // a new modification time
  QVERIFY(!ECDocument::writeDocumentToPath(linked.get(), folder + QStringLiteral("/logo.emblora")).has_value());
  const auto second = embed->embeddedDocument();
  QVERIFY(second && second != first);
  QCOMPARE(second->objectsContainer()->size(), QSizeF(80, 80));
  ECEmbeddedDocumentObject::setDocumentFolderResolver(nullptr);
}

void TestKinds::badLinks_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("missing file") << "missing";
  QTest::newRow("not a document") << "garbage";
  QTest::newRow("a folder") << "folder";
  QTest::newRow("a file that links itself") << "self";
  QTest::newRow("remote URL") << "remote";
}

void TestKinds::badLinks() {
  QFETCH(QString, kind);
  const QString folder = EmbloraTest::makeTempDir(QStringLiteral("bad-links-") + kind);
  const QString path = folder + QStringLiteral("/target.emblora");
  if (kind == "garbage") {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("PK\x03\x04 not really a package");
  }
  if (kind == "folder") QVERIFY(QDir().mkpath(path));
  if (kind == "self") {
    auto looping = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    auto link = std::make_shared<ECEmbeddedDocumentObject>(looping->objectsContainer());
    link->setFileURL(QUrl::fromLocalFile(path));
    link->setFrame(QRectF(0, 0, 50, 50));
    looping->objectsContainer()->addObject(link);
    QVERIFY(!ECDocument::writeDocumentToPath(looping.get(), path).has_value());
  }
  Doc d;
  auto embed = std::make_shared<ECEmbeddedDocumentObject>(d.container());
  embed->setFrame(QRectF(0, 0, 50, 50));
  d.step([&] { d.container()->addObject(embed); });
  if (kind == "remote") {
    QVERIFY(embed->setFileURL(QUrl(QStringLiteral("https://example.invalid/a.emblora"))).has_value());
    QCOMPARE(embed->fileURL(), QUrl());
    return;
  }
  QVERIFY(!embed->setFileURL(QUrl::fromLocalFile(path)).has_value());
  if (kind == "self") {
    // The document reads, but drawing its link to itself stops at the depth limit with placeholders.
    QVERIFY(embed->embeddedDocument());
    const QImage image = render(*embed, QSize(60, 60));
    QVERIFY(qAlpha(image.pixel(25, 25)) > 0);
    return;
  }
  QCOMPARE(embed->embeddedDocument(), ECRef<ECDocument>());
  QVERIFY(!embed->linkError().isEmpty());
  const QImage image = render(*embed, QSize(60, 60));
  QVERIFY(qAlpha(image.pixel(25, 25)) > 0);  // the placeholder frame
}

void TestKinds::pdfPage() {
  auto pdf = std::make_shared<ECPDFObject>();
  pdf->setPdfData(EmbloraTest::onePagePdf(QSizeF(200, 100), Qt::black));
  QVERIFY(pdf->hasReadablePage());
  QCOMPARE(pdf->naturalSize().toSize(), QSize(200, 100));
  QCOMPARE(pdf->size().toSize(), QSize(200, 100));
  QCOMPARE(pdf->standardSize()->toSize(), QSize(300, 150));
  QVERIFY(pdf->validationErrorAfterReading().isEmpty());
  pdf->setFrame(QRectF(10, 10, 40, 20));
  const QImage image = render(*pdf, QSize(60, 40));
  QVERIFY(qGray(image.pixel(30, 20)) < 60 && qAlpha(image.pixel(30, 20)) > 200);
  QCOMPARE(qAlpha(image.pixel(55, 35)), 0);
  // A copy has its own data and draws alike.
  auto copy = pdf->copyAs<ECPDFObject>();
  QCOMPARE(render(*copy, QSize(60, 40)), image);
}

void TestKinds::badPdfData_data() {
  QTest::addColumn<QByteArray>("data");
  QTest::newRow("not a PDF") << QByteArray("hello, world");
  QTest::newRow("header only") << QByteArray("%PDF-1.7\n");
  QFile truncated(QStringLiteral(EMBLORA_TEST_DATA_DIR "/truncated.pdf"));
  truncated.open(QIODevice::ReadOnly);
  QTest::newRow("truncated") << truncated.readAll();
  QByteArray cut = EmbloraTest::onePagePdf(QSizeF(50, 50), Qt::black);
  cut.truncate(cut.size() / 3);
  QTest::newRow("cut short") << cut;
}

void TestKinds::badPdfData() {
  QFETCH(QByteArray, data);
  auto pdf = std::make_shared<ECPDFObject>();
  pdf->setFrame(QRectF(0, 0, 40, 40));
  pdf->setPdfData(data);
  QVERIFY(!pdf->hasReadablePage());
  QVERIFY(!pdf->validationErrorAfterReading().isEmpty());
  QVERIFY(!pdf->standardSize().has_value());
  const QImage image = render(*pdf, QSize(40, 40));
  QVERIFY(qAlpha(image.pixel(20, 20)) > 0);  // the placeholder frame
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  ECRegisterCoreClasses();
  TestKinds test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_kinds.moc"
