// The container's canvas fitting, duplicated instances that keep their link, the orphan warning and the
// timeline of a document without animation.
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECInstanceObject.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECShadowFilters.h"
#include "ECTimelineManager.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>

namespace {
// A container wired to its own undo manager. The container is given the manager's address, so undo
// is declared first and thereby destroyed last.
struct Document {
  ECUndoManager undo;
  std::shared_ptr<ECObjectsContainer> container = std::make_shared<ECObjectsContainer>();
  Document() {
    // The tests undo within a single function, without returning to the event loop, so steps must
    // not depend on its passes.
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
  }
  // The frame is set before the object joins the container, so addObject already sees the final
  // geometry. The returned reference shares ownership with the caller.
  template <class T> ECRef<T> add(const QRectF& frame) {
    auto o = std::make_shared<T>(container.get());
    o->setFrame(frame);
    container->addObject(o);
    return o;
  }
};
}  // namespace

class TestFit : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void sizeToFit_data() {
    QTest::addColumn<double>("border");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QPointF>("firstPosition");
    // Objects span 40,30 … 250.5,190: 210.5 × 160 → 211 × 160.
    QTest::newRow("no border") << 0.0 << QSizeF(211, 160) << QPointF(0, 0);
    // The border goes on both sides: 211 + 2 × 24 = 259 and 160 + 2 × 24 = 208, with the top-left
    // object moved in to 24,24.
    QTest::newRow("border 24") << 24.0 << QSizeF(259, 208) << QPointF(24, 24);
  }
  void sizeToFit() {
    QFETCH(double, border);
    QFETCH(QSizeF, size);
    QFETCH(QPointF, firstPosition);
    Document d;
    auto a = d.add<ECRectObject>(QRectF(40, 30, 100, 100));
    d.add<ECEllipseObject>(QRectF(150.5, 90, 100, 100));
    auto hidden = d.add<ECRectObject>(QRectF(900, 900, 10, 10));
    hidden->setEnabled(false);  // not drawn: not fitted
    // Drops the steps recorded while the objects were set up, leaving the fit as the only thing to
    // undo.
    d.undo.removeAllActions();
    {
      // Fitting changes the canvas size and the objects' positions; the guard joins these into one
      // step. Its scope has to end before undo is called below.
      ECUndoGroupGuard group(&d.undo);
      d.container->sizeToFitWithBorderSpacing(border);
    }
    QCOMPARE(d.container->size(), size);
    QCOMPARE(a->position(), firstPosition);
    d.undo.undo();  // one step back to the old canvas and places
    // The set-up never assigns a size, so 500 × 500 is what a new container starts with.
    QCOMPARE(d.container->size(), QSizeF(500, 500));
    QCOMPARE(a->position(), QPointF(40, 30));
  }

  void fitIncludesTheReachOfStyles() {
    Document d;
    auto a = d.add<ECRectObject>(QRectF(100, 100, 50, 50));
    auto shadow = std::make_shared<ECShadowFilter>();
    a->addFilter(shadow);
    d.container->sizeToFit();
    // The reach comes from the filter itself, so the test holds whatever a new shadow's settings
    // are.
    const double reach = shadow->outset(1);
    QVERIFY(reach > 0);
    // The canvas is rounded up to whole points. Taking off 1e-6 first keeps a rounding error from
    // adding a point: 70.0000001 gives 70 and not 71.
    QCOMPARE(d.container->size(), QSizeF(std::ceil(50 + 2 * reach - 1e-6), std::ceil(50 + 2 * reach - 1e-6)));
    // The object sits at exactly the reach, not at a rounded value, so the part gained by rounding
    // up lies on the right and bottom.
    QCOMPARE(a->position(), QPointF(reach, reach));
  }

  void fitWithoutObjectsChangesNothing() {
    Document d;
    // A size other than the initial one shows that fitting an empty container keeps the current
    // canvas rather than resetting it.
    d.container->setSize(QSizeF(320, 200));
    d.container->sizeToFit();
    QCOMPARE(d.container->size(), QSizeF(320, 200));
    // A tiny object still gives a canvas of at least 1 × 1.
    d.add<ECRectObject>(QRectF(5, 5, 0.2, 0.2));
    d.container->sizeToFit();
    QVERIFY(d.container->size().width() >= 1 && d.container->size().height() >= 1);
  }

  void duplicatesKeepInstanceLinks() {
    Document d;
    auto root = d.add<ECRectObject>(QRectF(0, 0, 50, 50));
    auto instance = std::make_shared<ECInstanceObject>(d.container.get());
    d.container->addObject(instance);
    // The instance is already in the container when it is linked, and the result tells whether the
    // link was accepted.
    QVERIFY(instance->setRootObjectOfInstance(root));
    auto outsideRoot = d.add<ECEllipseObject>(QRectF(100, 0, 40, 40));
    auto instanceOfOutside = std::make_shared<ECInstanceObject>(d.container.get());
    d.container->addObject(instanceOfOutside);
    QVERIFY(instanceOfOutside->setRootObjectOfInstance(outsideRoot));

    // Root and instance duplicated together (the instance inside a group): the copy follows the root's copy.
    auto group = std::make_shared<ECGroupObject>();
    // Nesting the copy checks that reassigning identifiers also reaches instances inside groups,
    // not just the objects passed in directly.
    group->addSubObject(instance->copyAs<ECInstanceObject>());
    const ECBaseObjectList copies = {root->copyAs<ECBaseObject>(), group, instanceOfOutside->copyAs<ECBaseObject>()};
    // Copies start out with their originals' identifiers. New ones are handed out for the whole
    // list at once, before anything is added, so links between the copies can be matched up and
    // the container never holds two objects with one identifier.
    ECObjectsContainer::reassignUniqueIDForPasteOrDuplicateInObjects(copies);
    QVERIFY(copies[0]->uniqueIdentifier() != root->uniqueIdentifier());
    for (const auto& c : copies) d.container->addObject(c);
    auto copiedInstance = std::dynamic_pointer_cast<ECInstanceObject>(group->subObjects().first());
    QCOMPARE(copiedInstance->rootObjectOfInstance(), copies[0]);
    // Duplicated alone, an instance keeps showing the original root.
    QCOMPARE(std::dynamic_pointer_cast<ECInstanceObject>(copies[2])->rootObjectOfInstance(), ECBaseObjectRef(outsideRoot));
    QCOMPARE(instance->rootObjectOfInstance(), ECBaseObjectRef(root));
  }

  void orphanWarning() {
    Document d;
    auto root = d.add<ECRectObject>(QRectF(0, 0, 50, 50));
    auto instance = std::make_shared<ECInstanceObject>(d.container.get());
    d.container->addObject(instance);
    QVERIFY(instance->setRootObjectOfInstance(root));
    auto other = d.add<ECEllipseObject>(QRectF(100, 0, 40, 40));
    // Deleting the root alone leaves its instance with nothing to show. The cases below do not:
    // the instance goes too, the object has no instances, or only the instance goes.
    QVERIFY(d.container->needsToWarnAboutOrphanedInstancesWhenDeletingObjects({root}));
    QVERIFY(!d.container->needsToWarnAboutOrphanedInstancesWhenDeletingObjects({root, instance}));  // both go
    QVERIFY(!d.container->needsToWarnAboutOrphanedInstancesWhenDeletingObjects({other}));
    QVERIFY(!d.container->needsToWarnAboutOrphanedInstancesWhenDeletingObjects({instance}));
  }

  void timelineWithoutAnimation() {
    Document d;
    ECTimelineManager* timeline = d.container->timelineManager();
    QVERIFY(timeline);
    QCOMPARE(d.container->timelineManager(), timeline);  // one per container
    QCOMPARE(timeline->earliestPropertyChangeTime(), 0.0);
    QCOMPARE(timeline->latestPropertyChangeTime(), 0.0);
    // With no property changes there is no time span to run through, so play has no effect.
    timeline->play();
    QVERIFY(!timeline->isPlaying());
    timeline->stepForward();
    timeline->jumpToEnd();
    // Both ends of the timeline are 0, so a request for 5 ends up at 0.
    timeline->setCurrentTime(5);
    QCOMPARE(timeline->currentTime(), 0.0);  // nothing to move through
  }

  // The canvas sheet offers these as they are: every size must be one it accepts (5…8191 pt), every name a
  // text (never a missing key), and separators only between entries.
  void sizeSuggestionsAreUsableCanvasSizes() {
    const QList<QVariantMap> list = ECObjectsContainer::allSizeSuggestionDictionaries();
    QVERIFY(list.size() >= 2);
    QSet<QString> names;
    // Starting with true makes a separator in first place fail the same check as two in a row.
    bool previousWasSeparator = true;
    for (const QVariantMap& entry : list) {
      const QString name = entry.value("name").toString();
      const bool separator = name == QLatin1String("----");
      QVERIFY2(!(separator && previousWasSeparator), "a separator first or after another");
      previousWasSeparator = separator;
      // Separators carry no size and may share their name, so they skip the checks below.
      if (separator) continue;
      QVERIFY2(!name.isEmpty() && !name.startsWith(QLatin1Char('_')), qPrintable(name));
      QVERIFY2(!names.contains(name), qPrintable(name));
      names.insert(name);
      // The stored type is checked because toInt would also convert a text or a fraction without
      // complaint.
      QCOMPARE(entry.value("width").metaType().id(), QMetaType::Int);
      QCOMPARE(entry.value("height").metaType().id(), QMetaType::Int);
      const int w = entry.value("width").toInt(), h = entry.value("height").toInt();
      QVERIFY2(w >= 5 && w <= 8191 && h >= 5 && h <= 8191, qPrintable(name));
    }
    // Still true here would mean that the list ends with a separator.
    QVERIFY(!previousWasSeparator);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  // Set before the application object is constructed, since the platform plugin is chosen there;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TestFit t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_fit.moc"
