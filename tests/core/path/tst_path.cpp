/*
 * Exercises ECPathObject from node editing to copying and archiving, on a fixed outline of six
 * nodes that measures 200 × 300. Qt Test calls the private slots in turn; a slot ending in _data
 * fills a table, and its partner runs once per row, reading the columns with QFETCH. Edits whose
 * undo matters go through Document::run, which wraps them in one undo group, so steps can be
 * counted and states compared after undo and redo. Tests about what stays in place compare points
 * mapped to the canvas, because an edit can change the frame as well as the nodes. A test that
 * needs a Document builds its own, so no state passes between rows.
 */
#include "ECArchiveCoder.h"
#include "ECGroupObject.h"
#include "ECLineDashDescriptor.h"
#include "ECObjectsContainer.h"
#include "ECPathObject.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QPainterPathStroker>
#include <QtTest>

// Lets the test tables hold the operations as column values. The macro has to stand at global
// scope, so it spells the type out instead of using the Operation alias below.
Q_DECLARE_METATYPE(std::function<bool(ECPathObject&)>)

namespace {
using Operation = std::function<bool(ECPathObject&)>;

// An open path of three nodes (a line, then a curve) and a closed triangle, in node space.
QList<ECPathSubpath> fixture() {
  ECPathSubpath open;
  // The third node is given as position, in handle, out handle and type. Its out handle equals its
  // position, so it has no handle on the open end.
  open.nodes = {ECPathNode::corner({0, 0}), ECPathNode::corner({100, 0}), {{200, 100}, {200, 0}, {200, 100}, ECPathNodeCorner}};
  open.nodes[1].outHandle = QPointF(150, 0);
  ECPathSubpath triangle;
  triangle.nodes = {ECPathNode::corner({0, 200}), ECPathNode::corner({100, 300}), ECPathNode::corner({0, 300})};
  triangle.closed = true;
  return {open, triangle};
}

// A path with its container and undo manager. The container keeps a raw pointer to undo, so undo
// is declared first: members are destroyed in reverse order, and it outlives the container.
struct Document {
  ECUndoManager undo;
  std::shared_ptr<ECObjectsContainer> container = std::make_shared<ECObjectsContainer>();
  std::shared_ptr<ECPathObject> path;
  Document() {
    // Without event grouping a step exists only where a group is opened, which run() does. Undo
    // counts then don't depend on an event loop.
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    path = std::make_shared<ECPathObject>(container.get());
    // Stays in force to the end of the constructor, so neither the fixture nor the position is
    // recorded and a test starts from an undo count of 0.
    ECUndoRegistrationDisabler off(&undo);
    path->setSubpaths(fixture());
    path->setPosition(QPointF(50, 60));
  }
  // The guard closes the group when the function returns, after op has run. The result of op is
  // passed on: true for a change, false for a refusal.
  bool run(const Operation& op) {
    ECUndoGroupGuard group(&undo);
    return op(*path);
  }
};

// The size the nodes measure now, worked out afresh rather than kept by the object.
QSizeF measuredSize(const ECPathObject& p) { return ECPathFromSubpaths(p.subpaths()).boundingRect().size(); }

// Through the document archive's JSON form and back.
QPointF canvasPoint(const ECPathObject& p, int subpath, int node) {
  // The result of nodeAt is dereferenced at once, so both indices must name an existing node.
  return p.objectToCanvasTransform().map(p.nodeAt(subpath, node)->position);
}
}  // namespace

class TestPath : public QObject {
  Q_OBJECT
 private slots:
  void conversionRoundTrip() {
    QPainterPath p;
    p.moveTo(10, 10);
    p.lineTo(60, 10);
    p.cubicTo(80, 10, 90, 30, 90, 50);
    p.closeSubpath();
    p.moveTo(0, 100);
    p.quadTo(50, 150, 100, 100);
    const QList<ECPathSubpath> s = ECSubpathsFromPath(p);
    QCOMPARE(s.size(), 2);
    QVERIFY(s[0].closed);
    QCOMPARE(s[0].nodes.size(), 3);  // the closing point merges into the first node
    QVERIFY(!s[1].closed);
    // A quadratic curve has no nodes of its own kind: it becomes one cubic segment between two
    // nodes.
    QCOMPARE(s[1].nodes.size(), 2);
    const QPainterPath back = ECPathFromSubpaths(s);
    QCOMPARE(back.boundingRect(), p.boundingRect());
    // This point tests the handles. At x = 70 the straight line from (60, 10) to (90, 50) is at y
    // ≈ 23, so (70, 20) would lie outside a straight-edged triangle; the curve passes at y ≈ 12
    // and takes it in.
    QVERIFY(back.contains(QPointF(70, 20)));
  }

  // Each node operation as one undo step: do changes the nodes, undo restores them and the frame exactly,
  // redo gives the done state again.
  void operations_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("nodesAfter");
    // The arguments are subpath, segment and position along the segment. A segment has the index
    // of the node it starts from, and one insertion turns the fixture's 6 nodes into 7.
    QTest::newRow("insert on line") << Operation([](ECPathObject& p) { return p.insertNodeOnSegment(0, 0, 0.5); }) << 7;
    QTest::newRow("insert on curve") << Operation([](ECPathObject& p) { return p.insertNodeOnSegment(0, 1, 0.3); }) << 7;
    // Segment 2 of the triangle runs from its last node back to the first, so it exists only
    // because the subpath is closed.
    QTest::newRow("insert on closing segment") << Operation([](ECPathObject& p) { return p.insertNodeOnSegment(1, 2, 0.5); }) << 7;
    QTest::newRow("delete node") << Operation([](ECPathObject& p) { return p.deleteNode(0, 2); }) << 5;
    QTest::newRow("to smooth") << Operation([](ECPathObject& p) { return p.setNodeType(0, 1, ECPathNodeSmooth); }) << 6;
    QTest::newRow("to symmetric") << Operation([](ECPathObject& p) { return p.setNodeType(1, 0, ECPathNodeSymmetric); }) << 6;
    // moveNode takes an offset, not a target: untouchedNodesStayOnTheCanvas relies on the same
    // meaning.
    QTest::newRow("move node") << Operation([](ECPathObject& p) { return p.moveNode(0, 2, QPointF(40, 80)); }) << 6;
    // Unlike moveNode, moveControlPoint takes the handle's new position in node space; true picks
    // the out handle, false would pick the other.
    QTest::newRow("move handle") << Operation([](ECPathObject& p) { return p.moveControlPoint(0, 1, true, QPointF(120, -40)); }) << 6;
    QTest::newRow("open triangle") << Operation([](ECPathObject& p) { return p.setSubpathClosed(1, false); }) << 6;
    // Closing adds a segment but no node, so the count stays at 6.
    QTest::newRow("close line") << Operation([](ECPathObject& p) { return p.setSubpathClosed(0, true); }) << 6;
    QTest::newRow("close all by key") << Operation([](ECPathObject& p) {
      p.setValueForKey("closed", true);
      return p.isClosed();
    }) << 6;
    QTest::newRow("rotate by key") << Operation([](ECPathObject& p) {
      p.setValueForKey("rotation", 90.0);
      return true;
    }) << 6;
    QTest::newRow("set path") << Operation([](ECPathObject& p) {
      QPainterPath star;
      // An ellipse is four cubic curves whose last point meets the first; merged, they leave 4
      // nodes in place of the fixture's 6.
      star.addEllipse(QRectF(0, 0, 40, 40));
      p.setPath(star);
      return true;
    }) << 4;
  }
  void operations() {
    QFETCH(Operation, operation);
    QFETCH(int, nodesAfter);
    Document d;
    const QList<ECPathSubpath> before = d.path->subpaths();
    const QRectF frameBefore = d.path->frame();
    const QPainterPath canvasBefore = d.path->canvasOutlinePath();
    QVERIFY(d.run(operation));
    // The frame size has to agree with the nodes after the edit, after undo and after redo, so a
    // size restored without its nodes, or the reverse, shows up here.
    QCOMPARE(d.path->size(), measuredSize(*d.path));
    int count = 0;
    for (const auto& s : d.path->subpaths()) count += int(s.nodes.size());
    QCOMPARE(count, nodesAfter);
    const QList<ECPathSubpath> after = d.path->subpaths();
    const QRectF frameAfter = d.path->frame();
    QVERIFY(after != before);
    // Exactly one step, even where an operation changes nodes, size and position together.
    QCOMPARE(d.undo.undoCount(), 1);
    QVERIFY(d.undo.undo());
    QCOMPARE(d.path->subpaths(), before);
    QCOMPARE(d.path->frame(), frameBefore);
    QCOMPARE(d.path->canvasOutlinePath(), canvasBefore);
    QCOMPARE(d.path->size(), measuredSize(*d.path));
    QVERIFY(d.undo.redo());
    QCOMPARE(d.path->subpaths(), after);
    QCOMPARE(d.path->frame(), frameAfter);
    QCOMPARE(d.path->size(), measuredSize(*d.path));
  }

  // Wherever the path is (being built, in a group, in a document), a new outline makes its drawing and its
  // groups' drawing stale, and what was drawn of it no longer counts as moved.
  void newOutlineMakesTheDrawingStale_data() {
    QTest::addColumn<bool>("inDocument");
    QTest::addColumn<bool>("inGroup");
    QTest::newRow("being built") << false << false;
    QTest::newRow("in a group") << false << true;
    QTest::newRow("in a document") << true << false;
  }
  void newOutlineMakesTheDrawingStale() {
    QFETCH(bool, inDocument);
    QFETCH(bool, inGroup);
    const auto container = std::make_shared<ECObjectsContainer>();
    const auto path = std::make_shared<ECPathObject>(inDocument ? container.get() : nullptr);
    path->setSubpaths(fixture());
    const auto group = std::make_shared<ECGroupObject>();
    if (inGroup) group->addSubObject(path);
    if (inDocument) container->addObject(path);
    QCOMPARE(path->objectsContainer() != nullptr, inDocument);
    // Read after the tree is assembled, so that only setPath below can account for a difference.
    const qint64 magic = path->contentIsDirtyMagicNumber(), groupMagic = group->contentIsDirtyMagicNumber();
    const ECBaseObject::PlacementStamp stamp = path->placementStamp();
    QPainterPath square;
    square.addRect(QRectF(10, 20, 30, 40));
    path->setPath(square);
    QVERIFY(path->contentIsDirtyMagicNumber() != magic);
    // The group's number must change when it holds the path and must stay the same when it
    // doesn't.
    QCOMPARE(group->contentIsDirtyMagicNumber() != groupMagic, inGroup);
    QVERIFY(!path->movedSince(stamp));
    QCOMPARE(path->size(), QSizeF(30, 40));
    // The canvas outline measures the bare 30 × 40 shape, with no stroke width added.
    QCOMPARE(path->canvasOutlinePath().boundingRect().size(), QSizeF(30, 40));
  }

  void refusedOperationsChangeNothing_data() {
    QTest::addColumn<Operation>("operation");
    QTest::newRow("no such subpath") << Operation([](ECPathObject& p) { return p.deleteNode(5, 0); });
    QTest::newRow("no such node") << Operation([](ECPathObject& p) { return p.moveNode(0, 9, QPointF(1, 1)); });
    QTest::newRow("negative index") << Operation([](ECPathObject& p) { return p.setNodeType(-1, 0, ECPathNodeSmooth); });
    // The open subpath has nodes 0 to 2 but segments 0 and 1 only, so index 2 is valid for a node
    // and not for a segment.
    QTest::newRow("segment after open end") << Operation([](ECPathObject& p) { return p.insertNodeOnSegment(0, 2, 0.5); });
    // A node at t = 1 would coincide with the segment's end node, so the ends of the range are
    // excluded.
    QTest::newRow("t at an end") << Operation([](ECPathObject& p) { return p.insertNodeOnSegment(0, 0, 1.0); });
    // Comparisons with NaN are false, so a check that only asks whether t is too small or too
    // large would let it through.
    QTest::newRow("t not a number") << Operation([](ECPathObject& p) { return p.insertNodeOnSegment(0, 0, std::nan("")); });
    QTest::newRow("unknown type") << Operation([](ECPathObject& p) { return p.setNodeType(0, 0, 7); });
    QTest::newRow("already closed") << Operation([](ECPathObject& p) { return p.setSubpathClosed(1, true); });
    // A move by nothing counts as refused, which keeps empty steps off the undo stack.
    QTest::newRow("zero move") << Operation([](ECPathObject& p) { return p.moveNode(0, 0, QPointF()); });
    QTest::newRow("infinite move") << Operation([](ECPathObject& p) { return p.moveNode(0, 0, QPointF(qInf(), 0)); });
  }
  void refusedOperationsChangeNothing() {
    QFETCH(Operation, operation);
    Document d;
    const QList<ECPathSubpath> before = d.path->subpaths();
    QVERIFY(!d.run(operation));
    QCOMPARE(d.path->subpaths(), before);
    // run() did open and close a group, so this also shows that a group without changes leaves no
    // step.
    QCOMPARE(d.undo.undoCount(), 0);
  }

  void untouchedNodesStayOnTheCanvas() {
    Document d;
    const QPointF first = canvasPoint(*d.path, 0, 0);
    const QPointF triangle = canvasPoint(*d.path, 1, 1);
    // Moving the leftmost-top node out grows the frame to the left and up.
    QVERIFY(d.run([](ECPathObject& p) { return p.moveNode(0, 1, QPointF(-300, -100)); }));
    QCOMPARE(canvasPoint(*d.path, 0, 0), first);
    QCOMPARE(canvasPoint(*d.path, 1, 1), triangle);
    // The node at (100, 0) goes to (-200, -100). The left edge was at 0 and the top at 0, so the
    // frame's corner moves by (-200, -100) while the other nodes keep their canvas places.
    QCOMPARE(d.path->position(), QPointF(50 - 200, 60 - 100));
    // One node went 200 to the left, yet the local outline may start no further than one stroke
    // width before zero: the local origin follows the frame's corner.
    QCOMPARE(d.path->localOutlinePath().boundingRect().topLeft().x() >= -d.path->strokeWidth(), true);
  }

  void insertKeepsTheCurve() {
    Document d;
    const QPainterPath before = d.path->canvasOutlinePath();
    QVERIFY(d.run([](ECPathObject& p) { return p.insertNodeOnSegment(0, 1, 0.4); }));
    // Every point of the old line lies on the new one.
    QPainterPathStroker thin;
    // The band is the tolerance: a point of the old line may lie up to 0.25 from the new one.
    thin.setWidth(0.5);
    const QPainterPath after = thin.createStroke(ECPathFromSubpaths(d.path->subpaths()));
    const QPainterPath old = ECPathFromSubpaths(fixture());
    for (double t = 0.02; t < 1; t += 0.05) QVERIFY(after.contains(old.pointAtPercent(t)));
    QCOMPARE(d.path->canvasOutlinePath().boundingRect(), before.boundingRect());
    // Segment 1 starts at node 1, so the inserted node takes index 2 and the old node 2 moves to
    // index 3.
    QCOMPARE(d.path->nodeAt(0, 2)->type, int(ECPathNodeSmooth));
  }

  void handlesFollowTheNodeType_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("corner") << int(ECPathNodeCorner);
    QTest::newRow("smooth") << int(ECPathNodeSmooth);
    QTest::newRow("symmetric") << int(ECPathNodeSymmetric);
  }
  void handlesFollowTheNodeType() {
    QFETCH(int, type);
    Document d;
    // Starts every row from a symmetric node, so that both handles exist and are in line before
    // the type under test is set.
    QVERIFY(d.run([](ECPathObject& p) { return p.setNodeType(0, 1, ECPathNodeSymmetric); }));
    const ECPathNode start = *d.path->nodeAt(0, 1);
    if (type != ECPathNodeSymmetric) QVERIFY(d.run([type](ECPathObject& p) { return p.setNodeType(0, 1, type); }));
    const QPointF moved = start.position + QPointF(0, -30);
    // Mapped before the edit: pulling the handle up makes the curve rise above the old top edge,
    // which changes the frame and with it the mapping from nodes to canvas.
    const QPointF movedOnCanvas = d.path->objectToCanvasTransform().map(moved);
    QVERIFY(d.run([moved](ECPathObject& p) { return p.moveControlPoint(0, 1, true, moved); }));
    const ECPathNode n = *d.path->nodeAt(0, 1);
    QCOMPARE(d.path->objectToCanvasTransform().map(n.outHandle), movedOnCanvas);
    const QLineF in(n.position, n.inHandle), out(n.position, n.outHandle);
    if (type == ECPathNodeCorner) QCOMPARE(n.inHandle - n.position, start.inHandle - start.position);
    // Both lines start at the node, so an angle of 180 degrees means the handles point in opposite
    // directions.
    if (type != ECPathNodeCorner) QVERIFY(qAbs(in.angleTo(out) - 180) < 1e-6);
    // The out handle is now 30 long. A symmetric node gives the in handle that length too, while a
    // smooth one only turns it and keeps its old length, as the next check shows.
    if (type == ECPathNodeSymmetric) QVERIFY(qAbs(in.length() - out.length()) < 1e-9);
    if (type == ECPathNodeSmooth) QVERIFY(qAbs(in.length() - QLineF(start.position, start.inHandle).length()) < 1e-9);
  }

  void scalingActsOnNodes() {
    Document d;
    const QSizeF s = d.path->size();
    // The fixture's 200 × 300 becomes 400 × 150 by changing the nodes, so no scale is left on the
    // object.
    d.path->scaleByDelta(QSizeF(2, 0.5));
    QVERIFY(qAbs(d.path->size().width() - s.width() * 2) < 1e-9);
    QVERIFY(qAbs(d.path->size().height() - s.height() / 2) < 1e-9);
    QCOMPARE(d.path->displayRotation(), 0.0);
    // A zero factor would flatten the path to no width, which no later scaling could reverse.
    d.path->scaleByDelta(QSizeF(0, 2));  // refused
    QVERIFY(qAbs(d.path->size().width() - s.width() * 2) < 1e-9);
  }

  void rotationKeepsTheCentre() {
    Document d;
    const QPointF centre = d.path->frame().center();
    const QSizeF s = d.path->size();
    d.path->setRotation(90);
    QCOMPARE(d.path->valueForKey("rotation").toDouble(), 90.0);
    QVERIFY(QLineF(d.path->frame().center(), centre).length() < 1e-9);
    // A quarter turn swaps the sides, so the width becomes the old height of 300. The angle is
    // still reported as 90 although the object's own transform has no rotation.
    QVERIFY(qAbs(d.path->size().width() - s.height()) < 1e-6);
    // The frame stays upright: the nodes turned, not the object.
    QCOMPARE(d.path->objectToCanvasTransform().m12(), 0.0);
  }

  void strokeModeAndEmptiness() {
    const auto path = std::make_shared<ECPathObject>();
    QVERIFY(!path->hasValidMaskRect());
    QVERIFY(!path->hasAnyContentToPreview());
    QVERIFY(!path->standardSize());
    path->setSubpaths(fixture());
    QVERIFY(path->isInStrokePathMode());  // one subpath is open
    QVERIFY(path->hasValidMaskRect());
    path->setValueForKey("closed", true);
    QVERIFY(!path->valueForKey("isInStrokePathMode").toBool());
    path->setDrawsOutline(true);
    // With each subpath closed, the outline setting alone is enough to bring stroke mode back.
    QVERIFY(path->valueForKey("isInStrokePathMode").toBool());
  }

  void dashedLineHasGaps() {
    Document d;
    const QPainterPath solid = d.path->localOutlinePath();
    auto dash = std::make_shared<ECLineDashDescriptor>();
    // Ten drawn, ten left out: 0 to 10 along the line is a dash and 10 to 20 a gap, hence the
    // probes at 5 and 15.
    dash->setDashLengths({10, 10});
    d.path->setValueForKey("lineDashDescriptor", ecVariantFromObject(dash));
    const QPainterPath dashed = d.path->localOutlinePath();
    QVERIFY(dashed.toSubpathPolygons().size() > solid.toSubpathPolygons().size() + 5);
    // The first node is drawn, the middle of the first gap (15 pt along the first segment) is not.
    const QPointF origin = d.path->nodeAt(0, 0)->position;
    QVERIFY(dashed.contains(origin + QPointF(5, 0)));
    QVERIFY(!dashed.contains(origin + QPointF(15, 0)));
    const auto copy = std::dynamic_pointer_cast<ECPathObject>(d.path->copy());
    QCOMPARE(copy->localOutlinePath(), dashed);
  }

  void copyAndArchiveFormKeepNodes() {
    Document d;
    d.path->setNodeType(0, 1, ECPathNodeSmooth);
    d.path->setValueForKey("rotation", 30.0);
    const auto copy = std::dynamic_pointer_cast<ECPathObject>(d.path->copy());
    QVERIFY(copy);
    QCOMPARE(copy->subpaths(), d.path->subpaths());
    QCOMPARE(copy->frame(), d.path->frame());
    QCOMPARE(copy->displayRotation(), 30.0);
    QCOMPARE(copy->canvasOutlinePath(), d.path->canvasOutlinePath());
  }

  void archiveKeepsNodesFrameAndTurn() {
    Document d;
    d.path->setNodeType(0, 1, ECPathNodeSmooth);
    d.path->setValueForKey("rotation", 30.0);
    d.path->setStrokeWidth(7);
    // The cast gives null if the archive brings back another class, which the next line catches
    // before back is used.
    const auto back = std::dynamic_pointer_cast<ECPathObject>(EmbloraTest::archivedAndRead(*d.path));
    QVERIFY(back);
    QCOMPARE(back->subpaths(), d.path->subpaths());
    QCOMPARE(back->frame(), d.path->frame());
    QCOMPARE(back->displayRotation(), 30.0);
    QCOMPARE(back->strokeWidth(), 7.0);
    QCOMPARE(back->canvasOutlinePath(), d.path->canvasOutlinePath());
  }

  void badNodeDataIsRefused_data() {
    QTest::addColumn<QList<double>>("nodes");
    // One subpath, with its node count in third place, then the seven numbers of one node: three
    // points and a type. The trailing row appends to this list, so reading just what the counts
    // announce isn't enough; the data must end there too.
    const QList<double> good{1, 0, 1, 5, 5, 5, 5, 5, 5, 0};
    QTest::newRow("count beyond the data") << QList<double>{1, 0, 3, 5, 5, 5, 5, 5, 5, 0};
    QTest::newRow("negative count") << QList<double>{-1};
    QTest::newRow("fractional count") << QList<double>{1.5, 0, 1, 5, 5, 5, 5, 5, 5, 0};
    // Far beyond any integer type, and converting such a double to an integer is undefined in C++,
    // so the range has to be checked first.
    QTest::newRow("huge count") << QList<double>{1e300};
    QTest::newRow("trailing numbers") << (good + QList<double>{7});
    QTest::newRow("not finite") << QList<double>{1, 0, 1, qInf(), 5, 5, 5, 5, 5, 0};
  }
  void badNodeDataIsRefused() {
    QFETCH(QList<double>, nodes);
    Document d;
    const QList<ECPathSubpath> before = d.path->subpaths();
    // setValueForKey returns nothing to test, so a refusal shows only in the nodes staying as they
    // were.
    d.path->setValueForKey("pathNodes", QVariant::fromValue(nodes));
    QCOMPARE(d.path->subpaths(), before);
  }

  void nodeDataRoundTrip() {
    Document d;
    d.path->setNodeType(0, 1, ECPathNodeSymmetric);
    const auto other = std::make_shared<ECPathObject>();
    // The value goes straight from one object to another that has no container, so the number list
    // alone must carry positions, handles, types and closed flags.
    other->setValueForKey("pathNodes", d.path->valueForKey("pathNodes"));
    QCOMPARE(other->subpaths(), d.path->subpaths());
  }
};

int main(int argc, char** argv) {
  // Comes before the application object, because Qt reads its environment variables while that is
  // constructed.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestPath t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_path.moc"
