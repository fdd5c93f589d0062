// Where the placing adds put new objects: group of the selection, standard size by zoom, centring, fitting,
// repeat offsets, copied properties, and one undo step per add.
#include "ECBackgroundObject.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECImageObject.h"
#include "ECLineObject.h"
#include "ECObjectsContainer.h"
#include "ECPathObject.h"
#include "ECStarObject.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>

namespace {
// A container with one group holding one star, the member, which tests use as the selected object.
// The canvas is 500 × 500, as the expected frames below show: centred objects have their middle at
// (250, 250).
struct Fixture {
  ECUndoManager undo;
  ECRef<ECObjectsContainer> container = std::make_shared<ECObjectsContainer>();
  ECRef<ECGroupObject> group = std::make_shared<ECGroupObject>();
  ECRef<ECStarObject> member;

  Fixture() {
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    member = std::make_shared<ECStarObject>(container.get());
    member->setFrame(QRectF(0, 0, 20, 20));
    container->addObject(group);
    group->addSubObject(member);
    // Drops what the setup recorded, so canUndo() speaks only of what the test itself does.
    undo.removeAllActions();
  }
  // A destructor's body runs before its members are destroyed, so the undo manager and the objects
  // still exist during teardown.
  ~Fixture() { container->teardown(); }
};

// The order is group, standard size, size by zoom, centre, fit, copy. All six are bools, so the
// compiler won't notice two that are swapped.
ECObjectPlacementFlags flagsOf(bool group, bool size, bool zoom, bool centre, bool fit, bool copy) {
  ECObjectPlacementFlags f;
  f.addToCurrentSelectionsSuperObject = group;
  f.setStandardSize = size;
  f.scaleAccordingToCanvasZoom = zoom;
  f.centerInCanvasVisibleRect = centre;
  f.shrinkToFitCanvasVisibleRect = fit;
  f.copyPropertiesFromRecentlyCreatedSimilarObject = copy;
  return f;
}

QImage imageOfSize(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels until it is filled. The tests here depend on its size alone.
  image.fill(Qt::red);
  return image;
}
}  // namespace

// Needed for the flags to serve as a table column, and valid only at global scope.
Q_DECLARE_METATYPE(ECObjectPlacementFlags)

class TestPlacement : public QObject {
  Q_OBJECT

 private slots:
  // A star at (0, 0) sized 50 × 50, placed with a canvas showing (100, 100, 200, 200) at 200 % with the group
  // member selected.
  void flags_data() {
    QTest::addColumn<ECObjectPlacementFlags>("flags");
    QTest::addColumn<bool>("inGroup");
    QTest::addColumn<QRectF>("frame");
    // The standard star is 200 × 200; at 200 % it is divided by 2 to give 100 × 100. The middle of
    // the visible rectangle is (200, 200), so the corner lands at 200 - 50 = 150.
    QTest::newRow("shape: group, size by zoom, centre") << flagsOf(true, true, true, true, false, true) << true << QRectF(150, 150, 100, 100);
    QTest::newRow("instance: size not by zoom") << flagsOf(true, true, false, true, false, true) << true << QRectF(100, 100, 200, 200);
    // The zoom flag acts on the standard size only. With that off, the star keeps its 50 × 50 and
    // is centred at 200 - 25 = 175.
    QTest::newRow("path: no standard size") << flagsOf(true, false, true, true, false, true) << true << QRectF(175, 175, 50, 50);
    QTest::newRow("paste: top level") << flagsOf(false, true, true, true, false, false) << false << QRectF(150, 150, 100, 100);
    // Resizing keeps the top-left corner at (0, 0); without the centre flag nothing moves the star
    // into view.
    QTest::newRow("standard size only: not moved") << flagsOf(false, true, false, false, false, false) << false << QRectF(0, 0, 200, 200);
    QTest::newRow("nothing: as it is") << flagsOf(false, false, true, false, false, false) << false << QRectF(0, 0, 50, 50);
    // Fitting only shrinks: 50 × 50 already fits in 200 × 200 and isn't enlarged.
    QTest::newRow("fit: small objects keep their size") << flagsOf(false, false, true, true, true, false) << false << QRectF(175, 175, 50, 50);
  }
  void flags() {
    QFETCH(ECObjectPlacementFlags, flags);
    QFETCH(bool, inGroup);
    QFETCH(QRectF, frame);
    Fixture f;
    // Knows its container but isn't in it yet; addNewlyCreatedObject does the adding.
    auto star = std::make_shared<ECStarObject>(f.container.get());
    star->setFrame(QRectF(0, 0, 50, 50));
    ECObjectPlacementContext context;
    context.visibleRect = QRectF(100, 100, 200, 200);
    context.zoomFactor = 2;
    context.representativeSelectedObject = f.member;
    f.container->addNewlyCreatedObject(star, context, flags);
    QVERIFY(f.container->containsObject(star.get()));
    QCOMPARE(star->enclosingGroupObject() == f.group.get(), inGroup);
    QCOMPARE(star->frame(), frame);
  }

  void defaultPlacementShrinksToTheVisibleCanvas_data() {
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QRectF>("frame");
    // The default context stands for the whole 500 × 500 canvas. The width decides: 2000 × 1000
    // times 0.25 is 500 × 250, and centring leaves (500 - 250) / 2 = 125 above.
    QTest::newRow("wide image, whole canvas") << QSize(2000, 1000) << QRectF(0, 125, 500, 250);
    // Here the height decides: a factor of 0.5 gives 50 × 500, with 225 free on either side.
    QTest::newRow("tall image") << QSize(100, 1000) << QRectF(225, 0, 50, 500);
    QTest::newRow("small image only centred") << QSize(40, 20) << QRectF(230, 240, 40, 20);
  }
  void defaultPlacementShrinksToTheVisibleCanvas() {
    QFETCH(QSize, pixels);
    QFETCH(QRectF, frame);
    Fixture f;
    auto image = std::make_shared<ECImageObject>(f.container.get());
    image->setImageRefFromPlatformImage(imageOfSize(pixels.width(), pixels.height()));
    f.container->addNewlyCreatedObject(image, ECObjectPlacementContext{}, flagsOf(false, false, true, true, true, false));
    QCOMPARE(image->frame(), frame);
    QVERIFY(!image->enclosingGroupObject());
  }

  void badContextsFallBackToTheWholeCanvasAtFullSize_data() {
    QTest::addColumn<QRectF>("visible");
    QTest::addColumn<double>("zoom");
    // Used as they are, these zooms would turn the standard 200 into infinity, NaN and, in the
    // last row, 0. Each has to be replaced by full size before the division.
    QTest::newRow("empty rect, zero zoom") << QRectF(10, 10, 0, 0) << 0.0;
    QTest::newRow("NaN rect, NaN zoom") << QRectF(qQNaN(), 0, 10, 10) << qQNaN();
    QTest::newRow("negative size, infinite zoom") << QRectF(0, 0, -5, 10) << qInf();
  }
  void badContextsFallBackToTheWholeCanvasAtFullSize() {
    QFETCH(QRectF, visible);
    QFETCH(double, zoom);
    Fixture f;
    auto star = std::make_shared<ECStarObject>(f.container.get());
    ECObjectPlacementContext context;
    context.visibleRect = visible;
    context.zoomFactor = zoom;
    f.container->addNewlyCreatedObject(star, context, flagsOf(false, true, true, true, true, false));
    // 200 × 200 centred on the whole canvas: (500 - 200) / 2 = 150. The fit flag is on but has
    // nothing to shrink.
    QCOMPARE(star->frame(), QRectF(150, 150, 200, 200));
  }

  void repeatedAddsStepAside() {
    Fixture f;
    ECObjectPlacementContext context;
    QList<QRectF> frames;
    for (int i = 0; i < 3; ++i) {
      auto star = std::make_shared<ECStarObject>(f.container.get());
      f.container->addNewlyCreatedObject(star, context, flagsOf(false, true, true, true, false, false));
      frames << star->frame();
    }
    // The same context three times: the second star finds 150 taken and steps 10 right and down,
    // the third finds 150 and 160 taken and ends at 170.
    QCOMPARE(frames, (QList<QRectF>{QRectF(150, 150, 200, 200), QRectF(160, 160, 200, 200), QRectF(170, 170, 200, 200)}));
    // Another kind at the same place is not a repeat; a moved first star frees its place again.
    auto line = std::make_shared<ECLineObject>(f.container.get());
    // Sized by hand to 200 × 200, so that centring puts the line exactly on the first star's frame
    // and only the class differs.
    line->setFrame(QRectF(0, 0, 200, 200));
    f.container->addNewlyCreatedObject(line, context, flagsOf(false, false, true, true, false, false));
    QCOMPARE(line->frame(), QRectF(150, 150, 200, 200));
  }

  void dropPointCentres() {
    Fixture f;
    auto star = std::make_shared<ECStarObject>(f.container.get());
    ECObjectPlacementContext context;
    context.centre = QPointF(40, 400);
    f.container->addNewlyCreatedObject(star, context, flagsOf(false, true, true, true, false, false));
    // A given centre wins over the middle of the visible area. The 200 wide star then starts at x
    // = -60 and isn't pulled back inside, as the fit flag is off.
    QCOMPARE(star->frame().center(), QPointF(40, 400));
  }

  void selectionGroupIsUsedOnlyWhenItCanHoldTheObject() {
    Fixture f;
    ECObjectPlacementContext context;
    context.representativeSelectedObject = f.member;
    const ECObjectPlacementFlags flags = flagsOf(true, true, true, true, false, false);
    auto background = ECBackgroundObject::backgroundWithDefaultStyle(f.container.get());
    // The selected member is in a group, but a background can't go into one, so it ends up at the
    // top level despite the flag.
    f.container->addNewlyCreatedObject(background, context, flags);
    QVERIFY(!background->enclosingGroupObject());
    // A selected object no longer in the container does not choose a group.
    auto stale = std::make_shared<ECStarObject>(f.container.get());
    // This group is never added to the container. Following the stale object's group would put the
    // new star outside the document's tree.
    auto otherGroup = std::make_shared<ECGroupObject>();
    otherGroup->addSubObject(stale);
    context.representativeSelectedObject = stale;
    auto star = std::make_shared<ECStarObject>(f.container.get());
    f.container->addNewlyCreatedObject(star, context, flags);
    QVERIFY(!star->enclosingGroupObject());
    QVERIFY(f.container->objects().contains(star));
    // A top-level selected object: the new object stays at the top level.
    context.representativeSelectedObject = f.group;
    auto star2 = std::make_shared<ECStarObject>(f.container.get());
    f.container->addNewlyCreatedObject(star2, context, flags);
    // The selected object is itself a group, yet the star doesn't go into it: what counts is the
    // group around the selection, and here there is none.
    QVERIFY(!star2->enclosingGroupObject());
  }

  void copiesPropertiesOfTheLastSimilarObject() {
    Fixture f;
    ECObjectPlacementContext context;
    const ECObjectPlacementFlags flags = flagsOf(false, true, true, true, false, true);
    auto first = std::make_shared<ECStarObject>(f.container.get());
    f.container->addNewlyCreatedObject(first, context, flags);
    // Changed after the object was placed: the copy has to read the source as it is at the next
    // add, not as it was when created.
    first->setOpacity(0.4);
    auto fill = std::make_shared<ECFillWithColorFilter>();
    fill->setColor(Qt::green);
    // Removes the filters a star may start with, so that the count of 1 below refers to this fill
    // alone.
    first->setFilters({});
    first->addFilter(fill);
    first->setUserName(QStringLiteral("first"));

    auto second = std::make_shared<ECStarObject>(f.container.get());
    f.container->addNewlyCreatedObject(second, context, flags);
    QCOMPARE(second->opacity(), 0.4);
    QCOMPARE(second->typedFilters().size(), 1);
    const auto copied = std::dynamic_pointer_cast<ECFillWithColorFilter>(second->typedFilters().first());
    QVERIFY(copied);
    // A filter belongs to one object, so the copy must be a new filter owned by the second star,
    // and the first must keep its own.
    QVERIFY(copied != fill);
    QCOMPARE(copied->color(), QColor(Qt::green));
    QCOMPARE(copied->object(), ECBaseObjectRef(second));
    QCOMPARE(first->typedFilters().first(), ECRef<ECBaseFilter>(fill));
    // A name identifies one object and isn't copied, and the frame comes from placement, which
    // steps aside from the first star.
    QVERIFY(second->userName().isEmpty());
    QVERIFY(second->frame() != first->frame());

    // Without the flag, and for another class, nothing is copied.
    auto third = std::make_shared<ECStarObject>(f.container.get());
    f.container->addNewlyCreatedObject(third, context, flagsOf(false, true, true, true, false, false));
    QCOMPARE(third->opacity(), 1.0);
    auto line = std::make_shared<ECLineObject>(f.container.get());
    f.container->addNewlyCreatedObject(line, context, flags);
    QCOMPARE(line->opacity(), 1.0);
    // A removed recent object is not a source any more.
    f.container->removeObject(third);
    f.container->removeObject(second);
    f.container->removeObject(first);
    // The fixture's member is also a star and still in the container, but it came in through
    // addSubObject, so it doesn't count as recently created.
    QVERIFY(!f.container->recentlyCreatedObjectOfClass(QStringLiteral("ECStarObject")));
  }

  void eachAddIsOneUndoStep() {
    Fixture f;
    ECObjectPlacementContext context;
    context.representativeSelectedObject = f.member;
    auto star = std::make_shared<ECStarObject>(f.container.get());
    star->setFrame(QRectF(0, 0, 10, 10));
    // Clears anything recorded while the star was prepared, leaving the add as the only possible
    // step.
    f.undo.removeAllActions();
    f.container->addNewlyCreatedObject(star, context, flagsOf(true, true, true, true, false, true));
    const QRectF placed = star->frame();
    QVERIFY(f.undo.canUndo());
    QVERIFY(f.undo.undo());
    // One undo has to take back the group, the size, the position and the copied properties
    // together; anything recorded apart would still be here.
    QVERIFY(!f.undo.canUndo());
    QVERIFY(!f.container->containsObject(star.get()));
    QVERIFY(f.undo.redo());
    QVERIFY(f.container->containsObject(star.get()));
    QCOMPARE(star->enclosingGroupObject(), f.group.get());
    QCOMPARE(star->frame(), placed);
  }

  void anObjectAlreadyInTheTreeIsLeftAlone() {
    Fixture f;
    const QRectF before = f.member->frame();
    // With these flags a new object would go to the top level, at 200 × 200 in the middle. An
    // object already in the tree gets none of that, and no undo step is recorded.
    f.container->addNewlyCreatedObject(f.member, ECObjectPlacementContext{}, flagsOf(false, true, true, true, false, false));
    QCOMPARE(f.member->frame(), before);
    QCOMPARE(f.member->enclosingGroupObject(), f.group.get());
    QVERIFY(!f.undo.canUndo());
  }

  void emptyPathIsCentredByItsFrame() {
    Fixture f;
    auto path = std::make_shared<ECPathObject>(f.container.get());
    f.container->addNewlyCreatedObject(path, ECObjectPlacementContext{}, flagsOf(true, false, true, true, false, true));
    // A path without nodes has no outline to measure, so centring must work from the frame. The
    // group flag has no effect here, as the context names no selected object.
    QCOMPARE(path->frame().center(), QPointF(250, 250));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestPlacement test;
  // qExec returns a value other than 0 when a test fails, which makes it the exit code the caller
  // needs.
  return QTest::qExec(&test, argc, argv);
}

#include "tst_placement.moc"
