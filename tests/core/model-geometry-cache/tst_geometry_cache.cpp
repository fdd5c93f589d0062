// Kept outlines: after every kind of change an object answers the outline, mask and drawn bounds that a
// fresh computation (and a fresh copy) gives; copies keep their own; readers on other threads get whole paths.
#include "ECArchiveCoder.h"
#include "ECDistorters.h"
#include "ECEllipseObject.h"
#include "ECGroupObject.h"
#include "ECInstanceObject.h"
#include "ECLineDashDescriptor.h"
#include "ECLineObject.h"
#include "ECObjectsContainer.h"
#include "ECPathBrush.h"
#include "ECPathObject.h"
#include "ECRectObject.h"
#include "ECRenderPlanner.h"
#include "ECShapeGeometry.h"
#include "ECStarObject.h"
#include "ECTextObject.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QPainter>
#include <QtConcurrent>
#include <QtTest>
#include <atomic>
#include <functional>

namespace {
// Reaches the computation the kept outline stands for, and the store that announces nothing.
struct OutlineProbe : ECBaseObject {
  // The member is named through the derived struct because it is protected; the resulting pointer
  // works on other ECBaseObject instances, so no OutlineProbe is ever made. The call goes past the
  // kept outline and computes the path anew.
  static QPainterPath fresh(const ECBaseObject& o) { return (o.*(&OutlineProbe::computeLocalOutlinePath))(); }
  static bool storeUnannounced(ECObject& o, const QString& key, const QVariant& v) {
    return (o.*(&OutlineProbe::storeValueForKey))(key, v);
  }
};

// Exact: a kept outline that is only nearly right is stale.
bool samePath(const QPainterPath& a, const QPainterPath& b) {
  // The fill rule counts too: equal nodes can enclose different areas under another rule.
  if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule()) return false;
  for (int i = 0; i < a.elementCount(); ++i) {
    const auto ea = a.elementAt(i), eb = b.elementAt(i);
    if (ea.type != eb.type || ea.x != eb.x || ea.y != eb.y) return false;
  }
  return true;
}

// True as soon as the bounds extend in one direction, so a level line of 10 by 0 passes while an
// empty path does not. expectFresh holds hasValidMaskRect to this same rule.
bool hasArea(const QPainterPath& p) {
  if (p.isEmpty()) return false;
  const QRectF b = p.boundingRect();
  return b.width() > 0 || b.height() > 0;
}

// Every geometry query, so that whatever can be kept is kept before a change.
void warm(const ECBaseObject& o) {
  o.localOutlinePath();
  o.canvasOutlinePath();
  o.canvasOutlineBounds();
  o.hasValidMaskRect();
  o.maskRect();
  ECRenderPlanner::drawnBounds(o);
}

// What the object answers against a fresh computation and against a copy, which keeps nothing yet.
void expectFresh(const ECBaseObject& o, const char* when) {
  const QPainterPath local = OutlineProbe::fresh(o);
  QVERIFY2(samePath(o.localOutlinePath(), local), when);
  const auto copy = o.copyAs<ECBaseObject>();
  QVERIFY(copy);
  QVERIFY2(samePath(o.canvasOutlinePath(), copy->canvasOutlinePath()), when);
  QVERIFY2(samePath(o.localOutlinePath(), copy->localOutlinePath()), when);
  // For a single object the canvas outline is the local one mapped by its transform. Groups are
  // left out of this comparison and rely on the copy alone.
  if (!dynamic_cast<const ECGroupObject*>(&o)) {
    QVERIFY2(samePath(o.canvasOutlinePath(), o.objectToCanvasTransform().map(local)), when);
  }
  const QPainterPath canvas = copy->canvasOutlinePath();
  QCOMPARE(o.canvasOutlineBounds(), canvas.boundingRect());
  QCOMPARE(o.hasValidMaskRect(), copy->hasValidMaskRect());
  QCOMPARE(o.maskRect(), copy->maskRect());
  // A turn with uneven scaling: the bounds of the mapped nodes are in general not the mapped
  // bounds, so an answer taken from an old box would differ.
  const QTransform turn = QTransform().rotate(30).scale(2, 0.5);
  QCOMPARE(o.transformedMaskRectWithAdditionalTransformToApply(turn),
           copy->transformedMaskRectWithAdditionalTransformToApply(turn));
  QCOMPARE(ECRenderPlanner::drawnBounds(o), ECRenderPlanner::drawnBounds(*copy));
  if (!dynamic_cast<const ECGroupObject*>(&o)) {
    QCOMPARE(o.hasValidMaskRect(), hasArea(local));
    QCOMPARE(ECRenderPlanner::drawnBounds(o), ECRenderPlanner::drawnBoundsFromOutline(o, o.objectToCanvasTransform().map(local)));
  }
}

// Needs at least one point, since first() may not be called on an empty list. Closing adds a line
// back to the start and so changes the element count that samePath compares.
QPainterPath polyline(const QList<QPointF>& points, bool closed) {
  QPainterPath p;
  p.moveTo(points.first());
  for (qsizetype i = 1; i < points.size(); ++i) p.lineTo(points[i]);
  if (closed) p.closeSubpath();
  return p;
}

// Two points 10 apart and 8 thick, stamped along the line. They are separate shared objects, so a
// test can get hold of one and change it without calling a setter of the line.
ECRef<ECPathStrokesBrush> dotsBrush() {
  auto b = std::make_shared<ECPathStrokesBrush>();
  b->setMode(ECPathBrush::Stamped);
  b->setSpacing(1);
  auto s = std::make_shared<ECPathStrokesBrushSegment>();
  for (const QPointF& at : {QPointF(0, 0), QPointF(10, 0)}) {
    auto point = std::make_shared<ECPathStrokesBrushSegmentPoint>();
    point->setPosition(at);
    point->setThickness(8);
    s->addPoint(point);
  }
  b->addSegment(s);
  return b;
}

ECRef<ECLineDashDescriptor> dash(const QList<double>& lengths) {
  auto d = std::make_shared<ECLineDashDescriptor>();
  d->setDashLengths(lengths);
  return d;
}

// The undo manager is declared before the container and so outlives it; the container is given a
// plain pointer to it in changes().
struct Env {
  ECUndoManager undo;
  ECRef<ECObjectsContainer> container;
  ECBaseObjectRef add(const ECBaseObjectRef& o) {
    container->addNewlyCreatedObject(o);
    return o;
  }
};

// Says which comparison changes() makes at the end: the local outline must differ, or only the
// canvas one, or the canvas outline must be the same as before.
enum Expect { LocalChanges, OnlyCanvasChanges, OutlineStays };

// make builds the object in a fresh Env, change does the one thing under test. Between the two,
// changes() empties the undo stack and has every query answered once.
struct Case {
  const char* name;
  std::function<ECBaseObjectRef(Env&)> make;
  std::function<void(ECBaseObject&, Env&)> change;
  Expect expect;
};

// The frame is set before the object joins the container. Tests that need further values set them
// on the returned object, and changes() later clears whatever undo steps this leaves.
template <class T> ECRef<T> shape(Env& env, QRectF frame) {
  auto o = std::make_shared<T>(env.container.get());
  o->setFrame(frame);
  env.add(o);
  return o;
}

ECRef<ECLineObject> dashedLine(Env& env) {
  auto line = shape<ECLineObject>(env, QRectF(10, 10, 200, 40));
  line->setStrokeWidth(6);
  line->setValueForKey(QStringLiteral("lineDashDescriptor"), ecVariantFromObject(dash({12, 6})));
  return line;
}

// Without a container the path is built on its own and added nowhere, which gives the case where
// no one listens to its changes.
ECRef<ECPathObject> trianglePath(Env& env, ECObjectsContainer* container) {
  auto p = std::make_shared<ECPathObject>(container);
  p->setPath(polyline({{0, 0}, {100, 0}, {0, 100}}, true));
  p->setPosition(QPointF(40, 30));
  if (container) env.add(p);
  return p;
}

const QList<Case>& cases() {
  // Built once and kept, so the references and names handed to QtTest stay valid. Rows often come
  // in pairs that mark a border: a frame moved from (10, 20) to (55, 70) at equal size may change
  // only the canvas outline, while a width of 100.5 instead of 100 must change the local one.
  static const QList<Case> list = {
      {"rect size", [](Env& e) { return shape<ECRectObject>(e, {10, 20, 100, 60}); },
       [](ECBaseObject& o, Env&) { o.setSize(QSizeF(140, 30)); }, LocalChanges},
      {"rect moved by its frame", [](Env& e) { return shape<ECRectObject>(e, {10, 20, 100, 60}); },
       [](ECBaseObject& o, Env&) { o.setFrame(QRectF(55, 70, 100, 60)); }, OnlyCanvasChanges},
      {"rect moved by its position", [](Env& e) { return shape<ECRectObject>(e, {10, 20, 100, 60}); },
       [](ECBaseObject& o, Env&) { o.moveByDelta(QPointF(0.25, -3)); }, OnlyCanvasChanges},
      {"rect resized by its frame", [](Env& e) { return shape<ECRectObject>(e, {10, 20, 100, 60}); },
       [](ECBaseObject& o, Env&) { o.setFrame(QRectF(10, 20, 100.5, 60)); }, LocalChanges},
      {"rect corner radius",
       [](Env& e) {
         auto o = shape<ECRectObject>(e, {10, 20, 100, 60});
         // The corners are made round beforehand, so that the new radius has an effect on the
         // outline.
         o->setValueForKey(QStringLiteral("edgeMode"), int(ECShapeGeometry::EdgeRounded));
         return o;
       },
       [](ECBaseObject& o, Env&) { o.setValueForKey(QStringLiteral("cornerRadius"), 0.45); }, LocalChanges},
      {"rect edge mode", [](Env& e) { return shape<ECRectObject>(e, {10, 20, 100, 60}); },
       [](ECBaseObject& o, Env&) { o.setValueForKey(QStringLiteral("edgeMode"), 2); }, LocalChanges},
      {"star points", [](Env& e) { return shape<ECStarObject>(e, {0, 0, 120, 120}); },
       [](ECBaseObject& o, Env&) { o.setValueForKey(QStringLiteral("numberOfPoints"), 9); }, LocalChanges},
      {"star inner radius", [](Env& e) { return shape<ECStarObject>(e, {0, 0, 120, 120}); },
       [](ECBaseObject& o, Env&) { o.setValueForKey(QStringLiteral("innerRadius"), 0.8); }, LocalChanges},
      {"star rotated", [](Env& e) { return shape<ECStarObject>(e, {0, 0, 120, 80}); },
       [](ECBaseObject& o, Env&) { o.setRotation(33); }, OnlyCanvasChanges},
      {"star flipped", [](Env& e) { return shape<ECStarObject>(e, {0, 0, 120, 80}); },
       [](ECBaseObject& o, Env&) { o.setFlipVertical(true); }, OnlyCanvasChanges},
      {"ellipse drawn as outline", [](Env& e) { return shape<ECEllipseObject>(e, {5, 5, 90, 50}); },
       [](ECBaseObject& o, Env&) { o.setValueForKey(QStringLiteral("drawsOutline"), true); }, LocalChanges},
      {"outline width",
       [](Env& e) {
         auto o = shape<ECEllipseObject>(e, {5, 5, 90, 50});
         // With outline drawing switched on first, the later stroke width is what alters the path.
         o->setDrawsOutline(true);
         return o;
       },
       [](ECBaseObject& o, Env&) { o.setValueForKey(QStringLiteral("strokeWidth"), 20.0); }, LocalChanges},
      {"line dash set", [](Env& e) { return shape<ECLineObject>(e, {10, 10, 200, 40}); },
       [](ECBaseObject& o, Env&) { o.setValueForKey(QStringLiteral("lineDashDescriptor"), ecVariantFromObject(dash({12, 6}))); },
       LocalChanges},
      {"line dash edited in place", [](Env& e) { return dashedLine(e); },
       [](ECBaseObject& o, Env&) { static_cast<ECLineObject&>(o).lineDashDescriptor()->setDashLengths({30, 3}); },
       LocalChanges},
      {"line dash edited by key path", [](Env& e) { return dashedLine(e); },
       [](ECBaseObject& o, Env&) { o.setValueForKeyPath(QStringLiteral("lineDashDescriptor.phase"), 5.0); }, LocalChanges},
      {"line dash removed", [](Env& e) { return dashedLine(e); },
       [](ECBaseObject& o, Env&) { o.setValueForKey(QStringLiteral("lineDashDescriptor"), ecVariantFromObject(ECObjectRef())); },
       LocalChanges},
      {"line brush set", [](Env& e) { return shape<ECLineObject>(e, {10, 10, 200, 40}); },
       [](ECBaseObject& o, Env&) { o.setBrush(dotsBrush()); }, LocalChanges},
      {"line brush point edited in place",
       [](Env& e) {
         auto line = shape<ECLineObject>(e, {10, 10, 200, 40});
         line->setBrush(dotsBrush());
         return line;
       },
       [](ECBaseObject& o, Env&) {
         // Goes straight to a point deep inside the brush. The line itself is told nothing, so
         // word of the new thickness, 2 instead of 8, has to come up through segment and brush.
         const auto brush = std::dynamic_pointer_cast<ECPathStrokesBrush>(o.brush());
         brush->segments().first()->points().first()->setThickness(2);
       },
       LocalChanges},
      {"line brush width",
       [](Env& e) {
         auto line = shape<ECLineObject>(e, {10, 10, 200, 40});
         // The brush is in place before the outlines are first read, so the change consists of the
         // width alone.
         line->setBrush(dotsBrush());
         return line;
       },
       [](ECBaseObject& o, Env&) { o.setBrushWidth(30); }, LocalChanges},
      {"path nodes edited", [](Env& e) { return trianglePath(e, e.container.get()); },
       [](ECBaseObject& o, Env&) { static_cast<ECPathObject&>(o).setPath(polyline({{0, 0}, {100, 0}, {50, 30}}, true)); },
       LocalChanges},
      {"path opened", [](Env& e) { return trianglePath(e, e.container.get()); },
       [](ECBaseObject& o, Env&) { o.setValueForKey(QStringLiteral("closed"), false); }, LocalChanges},
      // A quarter turn of this triangle keeps its bounds: only the nodes tell the turn apart.
      {"path turned a quarter", [](Env& e) { return trianglePath(e, e.container.get()); },
       [](ECBaseObject& o, Env&) { o.setRotation(90); }, LocalChanges},
      {"path resized", [](Env& e) { return trianglePath(e, e.container.get()); },
       [](ECBaseObject& o, Env&) { o.setSize(QSizeF(50, 80)); }, LocalChanges},
      {"path edited while nobody observes", [](Env& e) { return trianglePath(e, nullptr); },
       [](ECBaseObject& o, Env&) { static_cast<ECPathObject&>(o).setPath(polyline({{0, 0}, {60, 10}, {10, 100}}, true)); },
       LocalChanges},
      {"distorter added", [](Env& e) { return shape<ECRectObject>(e, {10, 20, 100, 60}); },
       [](ECBaseObject& o, Env&) { o.setDistorter(std::make_shared<ECArcDistorter>()); }, OutlineStays},
      {"distorter edited",
       [](Env& e) {
         auto o = shape<ECRectObject>(e, {10, 20, 100, 60});
         // The canvas outline is expected to stay the same when the bend changes. expectFresh
         // still compares the drawn bounds with those of a copy.
         o->setDistorter(std::make_shared<ECArcDistorter>());
         return o;
       },
       [](ECBaseObject& o, Env&) { std::static_pointer_cast<ECArcDistorter>(o.distorter())->setBend(-1); }, OutlineStays},
      {"distorter removed",
       [](Env& e) {
         auto o = shape<ECRectObject>(e, {10, 20, 100, 60});
         // Starts with a distorter so that taking it away is the change; the outline read before
         // must still hold afterwards.
         o->setDistorter(std::make_shared<ECArcDistorter>());
         return o;
       },
       [](ECBaseObject& o, Env&) { o.setDistorter(nullptr); }, OutlineStays},
      {"undo of a resize", [](Env& e) { return shape<ECStarObject>(e, {0, 0, 120, 120}); },
       [](ECBaseObject& o, Env& e) {
         o.setSize(QSizeF(60, 90));
         // Has the 60 by 90 outline kept before the undo. Without this read there would be nothing
         // outdated for the undo to throw away, and the case would prove little.
         warm(o);
         e.undo.undo();
       },
       OutlineStays},
      {"redo of a kind value", [](Env& e) { return shape<ECStarObject>(e, {0, 0, 120, 120}); },
       [](ECBaseObject& o, Env& e) {
         o.setValueForKey(QStringLiteral("numberOfPoints"), 7);
         // Both states are read in turn, first with 7 points and then with the old number, so undo
         // and redo each meet an outline kept for the other state.
         warm(o);
         e.undo.undo();
         warm(o);
         e.undo.redo();
       },
       LocalChanges},
      {"undo of a path edit", [](Env& e) { return trianglePath(e, e.container.get()); },
       [](ECBaseObject& o, Env& e) {
         // With the stack emptied, the undo takes back the turn and nothing else, and the path has
         // to end up exactly where it began.
         e.undo.removeAllActions();
         o.setRotation(90);
         warm(o);
         e.undo.undo();
       },
       OutlineStays},
      {"read from an archive, then resized",
       [](Env& e) {
         auto star = shape<ECStarObject>(e, {0, 0, 120, 120});
         // A number of points set by hand has to come through the archive, and the object read
         // back must then keep and drop its outline like one built directly.
         star->setValueForKey(QStringLiteral("numberOfPoints"), 11);
         auto back = std::dynamic_pointer_cast<ECBaseObject>(EmbloraTest::archivedAndRead(*star));
         // A failed read gives null, which is passed on as it is and stopped by the check right
         // after make.
         return back ? e.add(back) : back;
       },
       [](ECBaseObject& o, Env&) { o.setSize(QSizeF(80, 200)); }, LocalChanges},
      {"copy resized",
       [](Env& e) {
         auto star = shape<ECStarObject>(e, {0, 0, 120, 120});
         // The source has its outlines kept before it is copied. If the copy took them over, it
         // must still let go of them when it is resized.
         warm(*star);
         return e.add(star->copyAs<ECBaseObject>());
       },
       [](ECBaseObject& o, Env&) { o.setSize(QSizeF(80, 200)); }, LocalChanges},
      {"size stored without announcing", [](Env& e) { return shape<ECStarObject>(e, {0, 0, 120, 120}); },
       [](ECBaseObject& o, Env&) { QVERIFY(OutlineProbe::storeUnannounced(o, QStringLiteral("size"), QSizeF(70, 30))); },
       LocalChanges},
      {"kind value stored without announcing", [](Env& e) { return shape<ECStarObject>(e, {0, 0, 120, 120}); },
       [](ECBaseObject& o, Env&) { QVERIFY(OutlineProbe::storeUnannounced(o, QStringLiteral("numberOfPoints"), 4)); },
       LocalChanges},
      {"group member resized",
       [](Env& e) {
         auto a = shape<ECEllipseObject>(e, {0, 0, 50, 50});
         auto b = shape<ECRectObject>(e, {30, 30, 50, 50});
         // The ellipse has answered once before it becomes a member. Resizing it later must reach
         // the group's outline although no setter of the group is called.
         warm(*a);
         return std::static_pointer_cast<ECBaseObject>(e.container->groupObjects({a, b}));
       },
       [](ECBaseObject& o, Env&) { static_cast<ECGroupObject&>(o).subObjects().first()->setSize(QSizeF(120, 20)); },
       LocalChanges},
      {"instance of a changed root",
       [](Env& e) {
         // The root is 100 by 100 and the instance 50 by 50 at x = 200, so they differ in size and
         // place.
         auto root = shape<ECStarObject>(e, {0, 0, 100, 100});
         auto instance = std::make_shared<ECInstanceObject>(e.container.get());
         e.add(instance);
         instance->setRootObjectOfInstance(root);
         instance->setFrame(QRectF(200, 0, 50, 50));
         return std::static_pointer_cast<ECBaseObject>(instance);
       },
       [](ECBaseObject& o, Env&) {
         // Only the root is changed. The instance has to notice, because its own outline is
         // expected to differ afterwards.
         static_cast<ECInstanceObject&>(o).rootObjectOfInstance()->setValueForKey(QStringLiteral("numberOfPoints"), 8);
       },
       LocalChanges},
      {"text edited",
       [](Env& e) {
         auto t = std::make_shared<ECTextObject>(e.container.get());
         // Both words have four letters, so the text length does not give the change away. No
         // frame is set, only a position.
         t->textContainer()->setText(QStringLiteral("Logo"));
         t->setPosition(QPointF(10, 10));
         return e.add(t);
       },
       [](ECBaseObject& o, Env&) { static_cast<ECTextObject&>(o).textContainer()->setText(QStringLiteral("Mark")); },
       LocalChanges},
  };
  return list;
}
}  // namespace

class TestGeometryCache : public QObject {
  Q_OBJECT
 private slots:
  // QtTest runs this once before the first test, so the core classes are registered by the time a
  // case reads an archive.
  void initTestCase() { ECRegisterCoreClasses(); }

  void changes_data() {
    QTest::addColumn<int>("index");
    // A row carries just the index; the functions of a Case stay in the table and need not pass
    // through QtTest's data columns.
    for (int i = 0; i < cases().size(); ++i) QTest::newRow(cases()[i].name) << i;
  }
  void changes() {
    QFETCH(int, index);
    const Case& c = cases()[index];
    Env env;
    env.container = std::make_shared<ECObjectsContainer>();
    // The undo manager has to be set before make runs, since the undo and redo cases need their
    // changes recorded.
    env.container->setUndoManager(&env.undo);
    env.container->setSize(QSizeF(1000, 800));
    const ECBaseObjectRef o = c.make(env);
    QVERIFY(o);
    // Removes the steps left by building the object, so that undo in a case takes back the change
    // and not the construction.
    env.undo.removeAllActions();
    warm(*o);
    // Checked before the change too, so a failure afterwards can be put down to the change itself.
    // It also reads every query once more.
    expectFresh(*o, "before the change");
    // These are held as values from before the change; the switch below compares them with what
    // the object answers afterwards.
    const QPainterPath local = o->localOutlinePath();
    const QPainterPath canvas = o->canvasOutlinePath();
    c.change(*o, env);
    // A QVERIFY inside a change function, as in the two cases that store without announcing,
    // leaves only that function. The failure has to be picked up here to stop the test.
    if (QTest::currentTestFailed()) return;
    expectFresh(*o, "after the change");
    // A case whose change leaves the outline alone could not show a stale one.
    switch (c.expect) {
      case LocalChanges: QVERIFY(!samePath(local, o->localOutlinePath())); break;
      case OnlyCanvasChanges:
        // Both halves are needed: the local path must be node for node the same, and the canvas
        // path must really have moved.
        QVERIFY(samePath(local, o->localOutlinePath()));
        QVERIFY(!samePath(canvas, o->canvasOutlinePath()));
        break;
      case OutlineStays: QVERIFY(samePath(canvas, o->canvasOutlinePath())); break;
    }
    env.container->teardown();
  }

  // Observers run before the change hook of the object: what they read must already be the new outline.
  void observersSeeTheNewOutline_data() {
    // The rows reach the outline by different routes: a size, a frame that sets place and size
    // together, a value of the star alone, and the switch to outline drawing.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("size") << QStringLiteral("size") << QVariant(QSizeF(40, 90));
    QTest::newRow("frame") << QStringLiteral("frame") << QVariant(QRectF(3, 4, 70, 20));
    QTest::newRow("kind value") << QStringLiteral("numberOfPoints") << QVariant(6);
    QTest::newRow("outline mode") << QStringLiteral("drawsOutline") << QVariant(true);
  }
  void observersSeeTheNewOutline() {
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    auto star = std::make_shared<ECStarObject>();
    star->setFrame(QRectF(0, 0, 100, 100));
    // Gives the star an old outline to hand out by mistake; without it the observer would trigger
    // the first computation and find it fresh in any case.
    warm(*star);
    int heard = 0;
    bool fresh = true;
    star->addObserver(key, [&](ECObject*, const QString&, const QVariant&, const QVariant&) {
      ++heard;
      // Results are gathered with and, so one outdated answer stays visible even if a later call
      // is right. The mask rectangle is compared with the bounds of a freshly computed path mapped
      // to the canvas.
      fresh = fresh && samePath(star->localOutlinePath(), OutlineProbe::fresh(*star)) &&
              star->maskRect() == star->objectToCanvasTransform().map(OutlineProbe::fresh(*star)).boundingRect();
    });
    star->setValueForKey(key, value);
    // Without this count an observer that was never called would leave fresh at true. It also
    // demands a single announcement, for the frame row as well.
    QCOMPARE(heard, 1);
    QVERIFY(fresh);
  }

  // A path handed out is the caller's: changing it leaves the kept one, and so the next answer, alone.
  void handedOutPathsAreCopies() {
    auto star = std::make_shared<ECStarObject>();
    star->setFrame(QRectF(0, 0, 0, 0));  // at the origin, unturned: the canvas map is the identity
    star->setSize(QSizeF(90, 90));
    // The reference is computed directly, so it does not depend on the kept path that the
    // following lines try to disturb.
    const QPainterPath kept = OutlineProbe::fresh(*star);
    QPainterPath local = star->localOutlinePath();
    local.translate(5, 5);
    // Adding and moving elements covers two ways of writing to a path, here on the local one and
    // below on a node of the canvas one.
    local.addRect(0, 0, 1, 1);
    QPainterPath canvas = star->canvasOutlinePath();
    canvas.setElementPositionAt(0, -40, -40);
    QVERIFY(samePath(star->localOutlinePath(), kept));
    QVERIFY(samePath(star->canvasOutlinePath(), kept));
    // The bounds are checked separately, since they may be right or wrong independently of the
    // path.
    QCOMPARE(star->canvasOutlineBounds(), kept.boundingRect());
  }

  // A copy keeps its own outline: changing either leaves the other as it was.
  void copiesKeepTheirOwn() {
    auto source = std::make_shared<ECStarObject>();
    source->setFrame(QRectF(0, 0, 100, 100));
    warm(*source);
    const QPainterPath sourceBefore = source->localOutlinePath();
    auto copy = source->copyAs<ECStarObject>();
    warm(*copy);
    // First the source changes and the copy must stay, then the other way round. Both have been
    // read beforehand, so each has an outline that the other's change could disturb.
    source->setValueForKey(QStringLiteral("numberOfPoints"), 12);
    QVERIFY(samePath(copy->localOutlinePath(), sourceBefore));
    QVERIFY(samePath(copy->localOutlinePath(), OutlineProbe::fresh(*copy)));
    copy->setSize(QSizeF(30, 60));
    QVERIFY(samePath(source->localOutlinePath(), OutlineProbe::fresh(*source)));
    // Guards against both having ended up with the same path, which the checks before would not
    // notice by themselves.
    QVERIFY(!samePath(source->localOutlinePath(), copy->localOutlinePath()));
  }

  // Workers read (and draw) the outlines of live objects while the main thread resizes them: every answer
  // is whole and belongs to one of the sizes written.
  void parallelReaders() {
    constexpr int kObjects = 24;
    // Neither size is a uniform scaling of the other, so a path mixed from both matches neither
    // expected outline.
    const QSizeF sizes[2] = {QSizeF(80, 60), QSizeF(50, 110)};
    QPainterPath expected[2];
    for (int i = 0; i < 2; ++i) {
      // One probe per size is enough for all stars: their positions differ, but the local outline
      // does not depend on the position.
      ECStarObject probe;
      probe.setValueForKey(QStringLiteral("numberOfPoints"), 7);
      probe.setSize(sizes[i]);
      expected[i] = OutlineProbe::fresh(probe);
    }
    QList<ECRef<ECStarObject>> stars;
    for (int i = 0; i < kObjects; ++i) {
      auto s = std::make_shared<ECStarObject>();
      s->setValueForKey(QStringLiteral("numberOfPoints"), 7);
      s->setFrame(QRectF(QPointF(i * 3, i * 2), sizes[0]));
      stars.append(s);
    }
    // Shared between the main thread and the workers, hence atomic. The list of stars is complete
    // before the first worker starts and is not altered afterwards; only the stars change.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> reads{0};
    auto reader = [&] {
      // A separate image for each worker, because two painters may not draw into one image at the
      // same time.
      QImage scratch(64, 64, QImage::Format_ARGB32_Premultiplied);
      while (!stop.load()) {
        for (const auto& s : stars) {
          const QPainterPath local = s->localOutlinePath();
          // A resize may fall between any two reads, so both sizes are right answers. What is
          // ruled out is a path that belongs to neither.
          if (!samePath(local, expected[0]) && !samePath(local, expected[1])) ++wrong;
          const QPainterPath canvas = s->canvasOutlinePath();
          const QRectF mask = s->maskRect();
          // Outline and mask rectangle are fetched one after the other and may stem from different
          // sizes. They are therefore not compared with each other, just checked for being filled.
          if (canvas.isEmpty() || mask.isEmpty() || !s->hasValidMaskRect()) ++wrong;
          QPainter p(&scratch);
          p.setRenderHint(QPainter::Antialiasing);
          // Filling and stroking walk through the nodes of both paths while the main thread may
          // already be replacing the kept ones.
          p.fillPath(canvas, Qt::black);
          p.strokePath(local, QPen(Qt::red, 2));
          ++reads;
        }
      }
    };
    QList<QFuture<void>> workers;
    for (int i = 0; i < 4; ++i) workers.append(QtConcurrent::run(reader));
    QElapsedTimer clock;
    clock.start();
    // Runs at least 300 rounds. After that it goes on until the workers have made 8 * 24 = 192
    // reads or 20 seconds have passed, so a slow start of the workers does not leave the test
    // without overlap.
    for (int round = 0; round < 300 || (reads.load() < 8 * kObjects && clock.elapsed() < 20000); ++round) {
      // The stars start at sizes[0] and round 0 writes sizes[1], so each write is a real change
      // and not a repeat of the current size.
      for (const auto& s : stars) s->setSize(sizes[(round + 1) % 2]);
    }
    // Must come before the waiting: the readers loop until they see it, and waitForFinished would
    // otherwise not return.
    stop = true;
    for (auto& w : workers) w.waitForFinished();
    QCOMPARE(wrong.load(), 0);
    // Zero wrong answers would mean nothing if no worker had read at all.
    QVERIFY(reads.load() > 0);
    // With the workers gone, no outline from an earlier size may have been kept past the last
    // write.
    for (const auto& s : stars) QVERIFY(samePath(s->localOutlinePath(), OutlineProbe::fresh(*s)));
  }
};

int main(int argc, char** argv) {
  // Called before the application object exists, so that whatever it sets up is already in place
  // when QGuiApplication starts. That order is the reason for a main function written out by hand.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestGeometryCache test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_geometry_cache.moc"
