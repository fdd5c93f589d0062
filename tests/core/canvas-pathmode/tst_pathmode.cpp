// Single-object tool modes on the canvas: entering and leaving, and mode 0's node editing.

#include "CanvasFixture.h"
#include "ECFillFilters.h"
#include "ECGradientSingleObjectToolsModeAdaptor.h"
#include "ECObservation.h"
#include "ECPathSingleObjectToolsModeAdaptor.h"
#include "ECPatternSingleObjectToolsModeAdaptor.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>

namespace {
// Checks the layer's tool modes by sending clicks, drags, keys and actions to the layer and
// reading the result from the path, the fill filters and the undo stack. The path fixture supplies
// an open three-node path and a rectangle well away from it, and tests enter a mode by double
// click or by call. The adaptor, which the layer holds as the mode's object, gives node and handle
// positions on the canvas, so that drags can start exactly on them. This delegate logs entering
// and leaving, with the mode number the layer reports at that moment.
struct ModeDelegate : ECCanvasRootLayerProtocol {
  // In the order the calls arrive, so one comparison covers their number, order and mode.
  QStringList calls;
  void selectedObjectsDidChange() override {}
  void canvasRootLayerMinimumSizeChanged() override {}
  void canvasRootLayerDidChangeZoomFactor(ECCanvasRootLayer*, double, double) override {}
  void canvasRootLayerDidEnterSingleObjectToolMode(ECCanvasRootLayer* l) override {
    calls << QStringLiteral("enter %1").arg(l->requestedSingleObjectToolsMode());
  }
  void canvasRootLayerDidExitSingleObjectToolMode(ECCanvasRootLayer* l) override {
    // Reads -1 in the tests: the layer has already dropped the mode when it tells its delegates.
    calls << QStringLiteral("exit %1").arg(l->requestedSingleObjectToolsMode());
  }
};

// An open path (100,100) → (200,100) → (200,200) on the canvas, node coordinates = canvas coordinates.
struct PathFixture : CanvasFixture {
  ECRef<ECPathObject> path = std::make_shared<ECPathObject>(container);
  ECRef<ECRectObject> other;
  PathFixture() {
    {
      // The block ends the guard before the rectangle is added. The tests still start from an
      // empty undo stack, so addRect must not leave a step either.
      ECUndoRegistrationDisabler off(&undo);
      container->setSnappingEnabled(false);
      // The trailing false leaves the subpath open, which the pen and closing tests depend on.
      path->setSubpaths({ECPathSubpath{{ECPathNode::corner({100, 100}), ECPathNode::corner({200, 100}), ECPathNode::corner({200, 200})}, false}});
      // Matches the smallest node coordinates, so placing the object doesn't shift the nodes. With
      // another value the click points in the tests would miss them.
      path->setPosition({100, 100});
      container->addNewlyCreatedObject(path);
    }
    // Covers x 350 to 400 and y 300 to 350, clear of the path, with its centre at (375, 325).
    other = addRect({350, 300, 50, 50});
  }
  // Null outside path mode, since the cast then fails. The pointer owns nothing, so fetch it again
  // after a mode change and don't keep it.
  ECPathSingleObjectToolsModeAdaptor* adaptor() const {
    return dynamic_cast<ECPathSingleObjectToolsModeAdaptor*>(layer.objectForSingleObjectToolMode().get());
  }
  // The reference takes the subpath first and the node second, the reverse of these parameters.
  // The optional is dereferenced unchecked, so the node must exist.
  QPointF node(int i, int sub = 0) const { return *adaptor()->canvasPointOfNode({sub, i}); }
  void enter() { layer.enterSingleObjectToolModeForObject(path); }
  // An unknown identifier leaves the current tool as it was, without an error, which is why
  // tools() checks the tool after calling this.
  void useTool(const QString& id) {
    for (const auto& t : adaptor()->availableTools()) {
      if (t->identifier() == id) layer.setCurrentTool(t);
    }
  }
};
}  // namespace

// Rows come from the slot with the same name plus _data, which QtTest looks up by name. Each test
// builds a fresh fixture, so undo counts and node positions start out the same.
class TestPathMode : public QObject {
  Q_OBJECT
 private slots:
  void doubleClickEntersAndLeavingRestores();
  void modesByKind_data();
  void modesByKind();
  void nodeDragMovesSelectedNodesAsOneStep();
  void controlPointDragMovesOneHandle();
  void tools_data();
  void tools();
  void actionsCloseOpenAndSmooth();
  void deleteAndNudgeActOnNodes();
  void escapeCancelsANodeDrag();
  void modeEndsWhenThePathLeaves();
  void clickOutsideLeavesTheMode();
  void gradientAxisDragTurnsTheStyleInOneStep();
  void patternHandleScalesAndTurns();
  void selectedGradientStepIsViewState();
};

void TestPathMode::doubleClickEntersAndLeavingRestores() {
  PathFixture f;
  ModeDelegate d;
  f.layer.addDelegate(&d);
  // Collects the values announced for the key, so the final comparison shows one change on
  // entering and one on leaving, with no repeats.
  QList<bool> toolModeKey;
  f.layer.addObserver(QStringLiteral("isNotInSingleObjectToolMode"),
                      [&](ECObject*, const QString&, const QVariant&, const QVariant& v) { toolModeKey << v.toBool(); });
  f.click({150, 100}, ECModifierNone, 2);  // on the path's first segment
  QVERIFY(f.layer.isInSingleObjectToolMode());
  QCOMPARE(f.layer.requestedSingleObjectToolsMode(), 0);
  QVERIFY(f.adaptor());
  QCOMPARE(f.adaptor()->pathObject(), f.path);
  QCOMPARE(f.layer.currentTool()->identifier(), QStringLiteral("select"));
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{f.path});
  QVERIFY(!f.path->isNotInSingleObjectToolMode());
  // The flag is cleared on objects that aren't being edited as well, and must come back on them
  // when the mode ends.
  QVERIFY(!f.other->isNotInSingleObjectToolMode());
  QCOMPARE(d.calls, QStringList{QStringLiteral("enter 0")});
  f.layer.exitSingleObjectToolMode();
  QVERIFY(!f.layer.isInSingleObjectToolMode());
  QCOMPARE(f.layer.requestedSingleObjectToolsMode(), -1);
  QVERIFY(!f.layer.currentTool());
  QVERIFY(f.path->isNotInSingleObjectToolMode());
  QVERIFY(f.other->isNotInSingleObjectToolMode());
  QCOMPARE(d.calls, (QStringList{QStringLiteral("enter 0"), QStringLiteral("exit -1")}));
  QCOMPARE(toolModeKey, (QList<bool>{false, true}));
  // Entering and leaving the mode is not an edit.
  QVERIFY(!f.undo.canUndo());
  f.layer.removeDelegate(&d);
}

void TestPathMode::modesByKind_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("mode");
  QTest::newRow("path") << "path" << 0;
  QTest::newRow("gradient style") << "gradient" << 1;
  QTest::newRow("pattern style") << "pattern" << 2;
  QTest::newRow("text") << "text" << 3;
  QTest::newRow("text container") << "textContainer" << 3;
  QTest::newRow("rectangle") << "rect" << -1;
  // The argument stays null, and entering with null must leave the layer out of any mode.
  QTest::newRow("none") << "none" << -1;
  // The path is made without a container, so the layer must refuse it although its type would fit
  // mode 0.
  QTest::newRow("path of another canvas") << "foreign" << -1;
}

// Turns the row's kind into an argument, enters with it and checks the mode reached. A mode of -1
// means that the layer must stay outside any mode.
void TestPathMode::modesByKind() {
  QFETCH(QString, kind);
  QFETCH(int, mode);
  PathFixture f;
  ECObjectRef argument;
  ECObjectRef expectedModeObject;
  if (kind == "path") argument = f.path;
  if (kind == "gradient" || kind == "pattern") {
    ECRef<ECBaseFilter> filter;
    if (kind == "gradient") filter = std::make_shared<ECFillWithGradientFilter>(f.other.get());
    else filter = std::make_shared<ECFillWithPatternFilter>(f.other.get());
    ECUndoRegistrationDisabler off(&f.undo);
    f.other->addFilter(filter);
    // Read back from the rectangle, so that the argument is the filter the object actually holds,
    // whether or not adding keeps the same instance.
    argument = f.other->typedFilters().last();
  }
  if (kind == "text" || kind == "textContainer") {
    auto text = std::make_shared<ECTextObject>(f.container);
    {
      ECUndoRegistrationDisabler off(&f.undo);
      text->textContainer()->setText(QStringLiteral("Hi"));
      f.container->addNewlyCreatedObject(text);
    }
    // Both branches are converted to ECObjectRef because the conditional operator needs a common
    // type.
    argument = kind == "text" ? ECObjectRef(text) : ECObjectRef(text->textContainer());
    // Entering with the text object or with its container must lead to the same mode object.
    expectedModeObject = text->textContainer();
  }
  if (kind == "rect") argument = f.other;
  if (kind == "foreign") argument = std::make_shared<ECPathObject>();
  f.layer.enterSingleObjectToolModeForObject(argument);
  QCOMPARE(f.layer.requestedSingleObjectToolsMode(), mode);
  QCOMPARE(f.layer.isInSingleObjectToolMode(), mode >= 0);
  if (mode == 1) QVERIFY(dynamic_cast<ECGradientSingleObjectToolsModeAdaptor*>(f.layer.objectForSingleObjectToolMode().get()));
  if (mode == 2) QVERIFY(dynamic_cast<ECPatternSingleObjectToolsModeAdaptor*>(f.layer.objectForSingleObjectToolMode().get()));
  if (expectedModeObject) QCOMPARE(f.layer.objectForSingleObjectToolMode(), expectedModeObject);
  if (mode >= 0) {
    // Tools are the same objects on every call, and the first one is current.
    const auto tools = f.layer.singleObjectToolsMode()->availableTools();
    QVERIFY(!tools.isEmpty());
    QCOMPARE(f.layer.singleObjectToolsMode()->availableTools(), tools);
    QVERIFY(f.layer.currentTool());
    QCOMPARE(f.layer.currentTool()->identifier(), f.layer.singleObjectToolsMode()->toolIdentifierToSelectFirst());
  }
}

void TestPathMode::nodeDragMovesSelectedNodesAsOneStep() {
  PathFixture f;
  f.enter();
  QCOMPARE(f.node(1), QPointF(200, 100));
  // Select nodes 1 and 2 (Shift adds), then drag node 1.
  f.click({200, 100});
  f.click({200, 200}, ECModifierShift);
  // References are pairs of subpath and node, so these are nodes 1 and 2 of subpath 0.
  QCOMPARE(f.adaptor()->selectedNodes(), (QList<ECPathNodeReference>{{0, 1}, {0, 2}}));
  // Pressing on a selected node keeps the selection, so both nodes move by (30, 20): node 2 goes
  // from (200, 200) to (230, 220).
  f.drag({200, 100}, {230, 120});
  QCOMPARE(f.node(0), QPointF(100, 100));
  QCOMPARE(f.node(1), QPointF(230, 120));
  QCOMPARE(f.node(2), QPointF(230, 220));
  QCOMPARE(f.undo.undoCount(), 1);
  f.undo.undo();
  QCOMPARE(f.node(1), QPointF(200, 100));
  QCOMPARE(f.node(2), QPointF(200, 200));
  // Undoing a node edit must not throw the user out of the mode.
  QVERIFY(f.layer.isInSingleObjectToolMode());
}

void TestPathMode::controlPointDragMovesOneHandle() {
  PathFixture f;
  {
    ECUndoRegistrationDisabler off(&f.undo);
    f.path->setNodeType(0, 1, ECPathNodeSmooth);  // gives node 1 handles along the line
  }
  f.enter();
  f.click({200, 100});
  const QPointF out = *f.adaptor()->canvasPointOfNode({0, 1}, 2);
  // If the handle lay on the node, the drag below could take hold of the node and the test would
  // prove nothing about handles.
  QVERIFY(out != f.node(1));
  const QPointF before = f.node(1);
  f.drag(out, out + QPointF(0, 30));
  QCOMPARE(*f.adaptor()->canvasPointOfNode({0, 1}, 2), out + QPointF(0, 30));
  QCOMPARE(f.node(1), before);  // the node stays
  QCOMPARE(f.undo.undoCount(), 1);
}

void TestPathMode::tools_data() {
  QTest::addColumn<QString>("tool");
  QTest::addColumn<QPointF>("click");
  QTest::addColumn<int>("expectedNodes");
  QTest::addColumn<bool>("expectedClosed");
  QTest::newRow("add on a segment") << "addPoint" << QPointF(150, 100) << 4 << false;
  QTest::newRow("add off the path leaves") << "addPoint" << QPointF(120, 300) << 3 << false;
  QTest::newRow("remove a node") << "removePoint" << QPointF(200, 100) << 2 << false;
  QTest::newRow("pen extends") << "pen" << QPointF(100, 250) << 4 << false;
  // Closing joins the last node to the first and adds none, so the count stays at 3.
  QTest::newRow("pen closes on the first node") << "pen" << QPointF(100, 100) << 3 << true;
  QTest::newRow("convert keeps the count") << "convertPoint" << QPointF(200, 100) << 3 << false;
  // No tool has this identifier; it stands for the select tool with a double click, which the test
  // translates.
  QTest::newRow("double click adds with select") << "select2" << QPointF(200, 150) << 4 << false;
}

void TestPathMode::tools() {
  QFETCH(QString, tool);
  QFETCH(QPointF, click);
  QFETCH(int, expectedNodes);
  QFETCH(bool, expectedClosed);
  PathFixture f;
  f.enter();
  const bool doubleClick = tool == "select2";
  f.useTool(doubleClick ? QStringLiteral("select") : tool);
  QCOMPARE(f.layer.currentTool()->identifier(), doubleClick ? QStringLiteral("select") : tool);
  f.click(click, ECModifierNone, doubleClick ? 2 : 1);
  // A click away from the path, taken by no tool, leaves the mode.
  QCOMPARE(f.layer.isInSingleObjectToolMode(), click != QPointF(120, 300));
  QCOMPARE(int(f.path->subpaths().first().nodes.size()), expectedNodes);
  QCOMPARE(f.path->subpaths().first().closed, expectedClosed);
  // The nodes start as corners, so a smooth type shows that the click converted this one.
  if (tool == "convertPoint") QCOMPARE(f.path->nodeAt(0, 1)->type, int(ECPathNodeSmooth));
  // The pen appends to the end of the open path, so the new node has index 3.
  if (tool == "pen" && !expectedClosed) QCOMPARE(f.node(3), click);
  if (expectedNodes == 4 && tool != "pen") {
    // The new node lies where the click was, on the segment.
    const QPointF n = f.node(tool == "select2" ? 2 : 1);
    // Leaves half a unit because the node is placed on the segment near the click, not necessarily
    // at the clicked point itself.
    QVERIFY(std::hypot(n.x() - click.x(), n.y() - click.y()) < 0.5);
  }
  // Every edit is one undo step; a click that did nothing leaves none.
  QCOMPARE(f.undo.undoCount(), expectedNodes == 3 && !expectedClosed && tool != "convertPoint" ? 0 : 1);
}

void TestPathMode::actionsCloseOpenAndSmooth() {
  PathFixture f;
  f.enter();
  auto* mode = f.layer.singleObjectToolsMode();
  QStringList actions;
  for (const auto& a : mode->availableToolActions()) actions << a.value(QStringLiteral("actionString")).toString();
  QCOMPARE(actions, (QStringList{"closePath", "openPath", "smoothPoints", "simplifyPath"}));
  mode->performToolAction(QStringLiteral("closePath"));
  QVERIFY(f.path->isClosed());
  mode->performToolAction(QStringLiteral("openPath"));
  QVERIFY(!f.path->isClosed());
  // Selects node 1, so that smoothing has a selection to limit itself to.
  f.click({200, 100});
  mode->performToolAction(QStringLiteral("smoothPoints"));
  QCOMPARE(f.path->nodeAt(0, 1)->type, int(ECPathNodeSmooth));
  QCOMPARE(f.path->nodeAt(0, 0)->type, int(ECPathNodeCorner));  // only the selected one
  mode->performToolAction(QStringLiteral("noSuchAction"));
  // Closing, opening and smoothing make three. The click and the unknown action add nothing.
  QCOMPARE(f.undo.undoCount(), 3);
}

void TestPathMode::deleteAndNudgeActOnNodes() {
  PathFixture f;
  f.enter();
  f.click({200, 200});
  // Shift moves ten units: (200, 200) goes to (190, 200), and the plain step down then makes it
  // (190, 201).
  f.layer.arrowKeyEventWithNormalizedDirection({-1, 0}, ECModifierShift);
  f.layer.arrowKeyEventWithNormalizedDirection({0, 1}, ECModifierNone);
  // Ends the burst, which joins both key presses into the one undo step counted below.
  f.layer.endNudgeBurst();
  QCOMPARE(f.node(2), QPointF(190, 201));
  QCOMPARE(f.node(1), QPointF(200, 100));
  QCOMPARE(f.undo.undoCount(), 1);
  // The inspector edits the selected node through its descriptions.
  const auto descriptions = f.adaptor()->customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(&f.layer);
  QCOMPARE(descriptions.size(), 3);
  const auto targets = f.adaptor()->objectsForCustomPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(&f.layer);
  // One node is selected, so there is one target. It stands for the node and reads and writes the
  // position in canvas coordinates.
  QCOMPARE(targets.size(), 1);
  QCOMPARE(targets.first()->valueForKey(QStringLiteral("position")).toPointF(), QPointF(190, 201));
  targets.first()->setValueForKey(QStringLiteral("position"), QPointF(150, 250));
  QCOMPARE(f.node(2), QPointF(150, 250));
  // Delete removes the node, not the object.
  f.layer.deleteSelection();
  QCOMPARE(int(f.path->subpaths().first().nodes.size()), 2);
  QVERIFY(f.container->containsObject(f.path.get()));
  QVERIFY(f.adaptor()->selectedNodes().isEmpty());
  f.layer.deleteSelection();  // nothing selected: nothing happens
  QCOMPARE(int(f.path->subpaths().first().nodes.size()), 2);
}

void TestPathMode::escapeCancelsANodeDrag() {
  PathFixture f;
  f.enter();
  // No click comes first: the press alone must take hold of the node under it.
  f.layer.mouseDownAtPoint(f.view({200, 100}), ECModifierNone, 1);
  f.layer.mouseDraggedToPoint(f.view({260, 140}), ECModifierNone);
  QCOMPARE(f.node(1), QPointF(260, 140));
  // The result tells the caller that there was an action to cancel.
  QVERIFY(f.layer.cancelCurrentMouseAction());
  QCOMPARE(f.node(1), QPointF(200, 100));
  // The button is still released after the cancel, and that must not bring the dragged position
  // back.
  f.layer.mouseUpAtPoint(f.view({260, 140}), ECModifierNone);
  QCOMPARE(f.node(1), QPointF(200, 100));
  QVERIFY(!f.undo.canUndo());
}

void TestPathMode::modeEndsWhenThePathLeaves() {
  PathFixture f;
  ModeDelegate d;
  f.layer.addDelegate(&d);
  f.enter();
  {
    ECUndoGroupGuard g(&f.undo);
    f.container->removeObject(f.path);
  }
  // Delivers the container's changes now. The checks must come after it, as the layer may not
  // react to the removal before then.
  f.container->flushPendingChanges();
  QVERIFY(!f.layer.isInSingleObjectToolMode());
  QCOMPARE(d.calls.last(), QStringLiteral("exit -1"));
  // The removed path must not linger as the layer's selection once the mode is gone.
  QVERIFY(f.layer.selectedObjects().isEmpty());
  f.layer.removeDelegate(&d);
}

void TestPathMode::clickOutsideLeavesTheMode() {
  PathFixture f;
  f.enter();
  // The same click does two things: it leaves the mode and selects the object under the pointer.
  f.click({370, 320});  // on the other object
  QVERIFY(!f.layer.isInSingleObjectToolMode());
  QCOMPARE(f.layer.selectedObjects(), ECBaseObjectList{f.other});
}

void TestPathMode::gradientAxisDragTurnsTheStyleInOneStep() {
  PathFixture f;
  auto filter = std::make_shared<ECFillWithGradientFilter>(f.other.get());
  {
    ECUndoRegistrationDisabler off(&f.undo);
    f.other->addFilter(filter);
  }
  // Taken from the rectangle so that the checks below read the filter in use, not the local one,
  // should adding store another instance.
  auto added = std::dynamic_pointer_cast<ECFillWithGradientFilter>(f.other->typedFilters().last());
  f.layer.enterSingleObjectToolModeForObject(added);
  auto* adaptor = dynamic_cast<ECGradientSingleObjectToolsModeAdaptor*>(f.layer.objectForSingleObjectToolMode().get());
  QVERIFY(adaptor);
  QCOMPARE(adaptor->gradient(), added->gradient());
  // Angle 0 runs top to bottom through the bounds.
  const auto axis = adaptor->axisInCanvas();
  QVERIFY(axis);
  // The rectangle is 50 by 50 at (350, 300), so the axis runs down its middle, x = 375, from 300
  // to 350.
  QCOMPARE(axis->first, QPointF(375, 300));
  QCOMPARE(axis->second, QPointF(375, 350));
  // Drag the end round to the right of the centre: left to right is −90.
  f.drag(axis->second, QPointF(420, 325));
  QVERIFY2(std::abs(added->angle() + 90) < 1e-6, qPrintable(QString::number(added->angle())));
  QCOMPARE(f.undo.undoCount(), 1);
  f.undo.undo();
  QCOMPARE(added->angle(), 0.0);
}

void TestPathMode::patternHandleScalesAndTurns() {
  PathFixture f;
  auto filter = std::make_shared<ECFillWithPatternFilter>(f.other.get());
  {
    ECUndoRegistrationDisabler off(&f.undo);
    f.other->addFilter(filter);
  }
  auto added = std::dynamic_pointer_cast<ECFillWithPatternFilter>(f.other->typedFilters().last());
  f.layer.enterSingleObjectToolModeForObject(added);
  auto* adaptor = dynamic_cast<ECPatternSingleObjectToolsModeAdaptor*>(f.layer.objectForSingleObjectToolMode().get());
  QVERIFY(adaptor);
  const QPointF origin = *adaptor->originInCanvas();
  // At scale 1 and without rotation the handle sits one tile side to the right of the origin.
  QCOMPARE(*adaptor->scaleHandleInCanvas(), origin + QPointF(ECPatternSingleObjectToolsModeAdaptor::tileSide, 0));
  // Twice as far, straight down: scale 2, turned 90°.
  f.drag(*adaptor->scaleHandleInCanvas(), origin + QPointF(0, 2 * ECPatternSingleObjectToolsModeAdaptor::tileSide));
  QVERIFY(std::abs(added->patternScale() - 2) < 1e-6);
  QVERIFY(std::abs(added->patternRotation() - 90) < 1e-6);
  QCOMPARE(f.undo.undoCount(), 1);
}

// The steps editor's selected step: announced to observers, never an undo step, and gone with its step
// whether a removal or an undo takes it out of the gradient.
void TestPathMode::selectedGradientStepIsViewState() {
  PathFixture f;
  auto filter = std::make_shared<ECFillWithGradientFilter>(f.other.get());
  {
    ECUndoRegistrationDisabler off(&f.undo);
    f.other->addFilter(filter);
  }
  auto added = std::dynamic_pointer_cast<ECFillWithGradientFilter>(f.other->typedFilters().last());
  f.layer.enterSingleObjectToolModeForObject(added);
  auto adaptor = std::dynamic_pointer_cast<ECGradientSingleObjectToolsModeAdaptor>(f.layer.objectForSingleObjectToolMode());
  QVERIFY(adaptor);
  int announced = 0;
  // The callback takes whatever arguments the observation passes, since just the number of calls
  // matters.
  const ECObservation watch(adaptor, QStringLiteral("selectedGradientStep"), [&](auto&&...) { ++announced; });
  const int undoBefore = f.undo.undoCount();
  const ECGradientStepRef first = added->gradient()->gradientSteps().first();
  adaptor->setSelectedGradientStep(first);
  QCOMPARE(adaptor->selectedGradientStep(), first);
  QCOMPARE(announced, 1);
  QCOMPARE(f.undo.undoCount(), undoBefore);
  // Removed: the selection goes.
  ECGradientStepRef extra;
  {
    // The addition gets its own group, apart from the removal below, so that the two undos further
    // down take them back one at a time.
    ECUndoGroupGuard g(&f.undo);
    extra = added->gradient()->addGradientStep();
  }
  QVERIFY(extra);
  // Selected again explicitly, so that the check after the removal doesn't depend on what adding a
  // step did to the selection.
  adaptor->setSelectedGradientStep(first);
  {
    ECUndoGroupGuard g(&f.undo);
    added->gradient()->removeGradientStep(first);
  }
  QVERIFY(!adaptor->selectedGradientStep());
  // Put back by undo and selected again, then taken out by undoing the addition of a later step.
  QVERIFY(f.undo.undo());
  QVERIFY(added->gradient()->gradientSteps().contains(first));
  // Selects the step that the next undo takes out: the first undo reversed the removal, so the
  // addition is next on the stack.
  adaptor->setSelectedGradientStep(extra);
  QCOMPARE(adaptor->selectedGradientStep(), extra);
  QVERIFY(f.undo.undo());
  QVERIFY(!added->gradient()->gradientSteps().contains(extra));
  QVERIFY(!adaptor->selectedGradientStep());
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  // Text and painting need the application object, so it is created before the tests build their
  // canvases.
  QGuiApplication app(argc, argv);
  TestPathMode t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_pathmode.moc"
