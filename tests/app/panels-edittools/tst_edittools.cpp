// The edit-tool panels: tool and action strips, the layout between them, and the path panel as the
// inspector presents it.

#include "../panels-layers/PanelsFixture.h"

#include "BaseEditObjectToolsModeContainerContentView.h"
#include "ContainerViewContentRegistry.h"
#include "ECAppearanceHelper.h"
#include "ECCanvasToolIcons.h"
#include "ECFillFilters.h"
#include "ECGradientSingleObjectToolsModeAdaptor.h"
#include "ECPathObject.h"
#include "Alert.h"
#include "ECPatternSingleObjectToolsModeAdaptor.h"
#include "EditGradientObjectToolsModeContentView.h"
#include "ECClipartLibrary.h"
#include "ECClipartManager.h"
#include "ECPathClipartObject.h"
#include "EditPatternObjectToolsModeContentView.h"
#include "EditTextContainerObjectToolsModeContentView.h"
#include "ECFilterPreset.h"
#include "ECFontCatalogue.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "LayoutChecks.h"
#include "SelectClipartObjectToolsModeContentView.h"
#include "TestSupport.h"
#include "FilePanels.h"
#include "ImageBrowserItemView.h"
#include "ECPathSingleObjectToolsModeAdaptor.h"
#include "Localized.h"

#include <QGraphicsEffect>
#include <QScrollBar>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QSemaphore>
#include <QLineEdit>
#include <QtTest>

using namespace PanelsTest;

namespace {
// A mode with whatever tools, actions and descriptions a case needs.
struct FakeMode : ECCanvasRootLayerSingleObjectToolsModeProtocol {
  // A case fills these fields before the panel that reads them is created, and the overrides below
  // hand them out unchanged.
  QList<ECCanvasRootLayerSingleObjectToolRef> tools;
  QList<QVariantMap> actions;
  QString first;
  QVariantList descriptions;
  QList<ECObjectRef> objects;
  // The log of action names in the order they were performed. Nothing is carried out, so a test
  // can compare the list with the buttons it clicked.
  QStringList performed;
  QList<ECCanvasRootLayerSingleObjectToolRef> availableTools() const override { return tools; }
  QList<QVariantMap> availableToolActions() const override { return actions; }
  QString toolIdentifierToSelectFirst() const override { return first; }
  QVariantList customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(ECCanvasRootLayer*) const override {
    return descriptions;
  }
  QList<ECObjectRef> objectsForCustomPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(ECCanvasRootLayer*) const override {
    return objects;
  }
  void performToolAction(const QString& action) override { performed << action; }
  // No object stands behind this mode, so a panel over it has to manage with the tools, actions
  // and descriptions alone.
  ECBaseObject* toolModeObject() const override { return nullptr; }
};

// Points to a FakeMode on the running test's stack and does not own it. Set it before the panel is
// created, and set it back to null after the container is gone but before the mode leaves its
// scope.
FakeMode* g_fake = nullptr;
bool g_ownSpace = false;

// The registry's factory passes a new panel nothing but its container, so a test has no way to
// hand it a mode. The two overrides therefore answer from the globals above, which makes those
// globals part of each case's setup and cleanup.
class FakeModePanel : public BaseEditObjectToolsModeContainerContentView {
  Q_OBJECT
 public:
  using BaseEditObjectToolsModeContainerContentView::BaseEditObjectToolsModeContainerContentView;
  ECCanvasRootLayerSingleObjectToolsModeProtocol* singleObjectToolsMode() const override { return g_fake; }
  bool needsOwnCustomSpaceForContentViews() const override { return g_ownSpace; }
};

ECCanvasRootLayerSingleObjectToolRef tool(const QString& id) { return std::make_shared<ECCanvasRootLayerSingleObjectTool>(id, id); }

// The target is left an empty variant. A click on such an action ends up in the mode's
// performToolAction() with the actionString, which stripsFollowTheMode() relies on.
QVariantMap action(const QString& name) {
  return {{QStringLiteral("title"), name}, {QStringLiteral("actionString"), name}, {QStringLiteral("target"), QVariant()}};
}

// Sends the press straight to the widget, so no keyboard focus is needed. QApplication passes a
// key press that a widget ignores on to its parent, which lets a test aim at a child and still
// reach the panel around it.
void pressEscape(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}
}  // namespace

class TestEditTools : public QObject {
  Q_OBJECT

 private slots:
  // Registers the panel under the name that the fixtures and setContentViewClassNames() ask for.
  // It has to happen before the first test, since a container creates its content from class
  // names.
  void initTestCase() {
    ContainerViewContentRegistry::registerClass(QStringLiteral("FakeModePanel"),
                                                [](ContainerView* c) -> BaseContainerContentView* { return new FakeModePanel(c); });
  }

  void toolFlowLayout_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QPoint>("lastOrigin");
    QTest::addColumn<int>("height");
    // The buttons are 60 x 46 with a margin of 12 and no gap in a row, so they start at 12 and 72.
    // A third would run from 132 to 192 in a width of 200, leaving less than the margin, and so it
    // wraps. The second row starts at 12 + 46 + 8 = 66, and the height becomes 66 + 46 + 12 = 124.
    // Without buttons the two margins remain, 24.
    QTest::newRow("third wraps") << 200 << 3 << QPoint(12, 66) << 124;
    QTest::newRow("two in one row") << 200 << 2 << QPoint(72, 12) << 70;
    QTest::newRow("none") << 200 << 0 << QPoint() << 24;
  }
  void toolFlowLayout() {
    QFETCH(int, width);
    QFETCH(int, buttons);
    QFETCH(QPoint, lastOrigin);
    QFETCH(int, height);
    // Starts at an impossible height, so a layout that leaves the output untouched fails, also in
    // the row without buttons.
    int h = -1;
    const QList<QRect> frames = BaseEditObjectToolsModeContainerToolsView::flowLayout(QList<QSize>(buttons, QSize(60, 46)), width, &h);
    QCOMPARE(h, height);
    QCOMPARE(frames.size(), buttons);
    if (buttons) QCOMPARE(frames.last().topLeft(), lastOrigin);
  }

  // The strips of a panel over a mode: buttons made from the mode, sized and placed, the first tool chosen.
  void stripsFollowTheMode() {
    FakeMode mode;
    mode.tools = {tool(QStringLiteral("a")), tool(QStringLiteral("b"))};
    mode.actions = {action(QStringLiteral("one")), action(QStringLiteral("two")), action(QStringLiteral("three"))};
    g_fake = &mode;
    // The mode is complete before this line because the panel makes its buttons from it while the
    // fixture builds the panel.
    Fixture f(QStringLiteral("FakeModePanel"));
    auto* panel = f.panel<FakeModePanel>();
    QVERIFY(panel && panel->toolsView() && panel->toolActionsView());
    QVERIFY(!panel->propertyEditorView());
    QCOMPARE(panel->toolsView()->toolButtons().size(), 2);
    for (auto* b : panel->toolsView()->toolButtons()) QCOMPARE(b->height(), 46);
    QCOMPARE(panel->toolsView()->height(), 70);
    // Each action takes 28 points, a button of 24 and a gap of 4, and the strip adds 24 of its
    // own: 3 x 28 + 24 = 108. The tops below follow from the same step: 12, 40, 68.
    QCOMPARE(panel->toolActionsView()->height(), 108);
    QList<int> ys;
    for (auto* b : panel->toolActionsView()->toolActionButtons()) {
      ys << b->y();
      QCOMPARE(b->height(), 24);
    }
    QCOMPARE(ys, (QList<int>{12, 40, 68}));
    QCOMPARE(panel->toolActionsView()->geometry().bottom(), panel->viewForSubviews()->rect().bottom());
    // No mode on the canvas here, so no tool is chosen and no button is on.
    for (auto* b : panel->toolsView()->toolButtons()) QCOMPARE(b->state(), 0);
    // Every action goes to the mode by its name, known or not; the mode decides.
    for (auto* b : panel->toolActionsView()->toolActionButtons()) b->click();
    QCOMPARE(mode.performed, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    // The container goes first, while g_fake still points to a living mode, so the panel can ask
    // for its mode until its very end.
    f.container.reset();
    g_fake = nullptr;
  }

  void editorRoomAndContentRect_data() {
    QTest::addColumn<bool>("ownSpace");
    QTest::newRow("editor fills") << false;
    QTest::newRow("editor at most half") << true;
  }
  void editorRoomAndContentRect() {
    QFETCH(bool, ownSpace);
    FakeMode mode;
    mode.tools = {tool(QStringLiteral("a"))};
    mode.actions = {action(QStringLiteral("one"))};
    g_ownSpace = ownSpace;
    g_fake = &mode;
    Fixture f(QStringLiteral("InspectorContentView"));
    // The rectangles need the fixture's document, so the fixture opens with the inspector first.
    // The fake panel is put in only after the mode has its descriptions and objects, and so finds
    // them when it is created.
    auto r1 = f.rect(QStringLiteral("one"));
    auto r2 = f.rect(QStringLiteral("two"));
    auto r3 = f.rect(QStringLiteral("three"));
    mode.descriptions = r1->propertyEditDictionaries();
    mode.objects = {r1, r2, r3};
    f.container->setContentViewClassNames({QStringLiteral("FakeModePanel")});
    settle();
    auto* panel = f.panel<FakeModePanel>();
    QVERIFY(panel && panel->propertyEditorView());
    // Three described objects: the first is the target, two more are edited with it.
    QCOMPARE(panel->propertyEditorView()->valuesTarget(), ECObjectRef(r1));
    QCOMPARE(panel->propertyEditorView()->additionalValueTargets().size(), 2);
    const QRect b = panel->viewForSubviews()->rect();
    // What the strips leave over: 46 + 24 is the tool strip with one row, 28 + 24 the action strip
    // with one action. With a height of 600 the room is 478. The editor then takes all 478, or at
    // most 239 when the panel wants space of its own, and the content gets the rest.
    const int room = b.height() - 46 - 24 - 28 - 24;
    const QRect editor = panel->propertyEditorScrollView()->geometry();
    QCOMPARE(editor.y(), 70);
    const QRect content = panel->rectForContentViews();
    if (!ownSpace) {
      QCOMPARE(editor.height(), room);
      QCOMPARE(content.height(), 0);
    } else {
      // Only an upper limit, since an editor with few rows may need less than half. The content
      // then starts right below it and takes exactly what it left.
      QVERIFY(editor.height() <= room / 2);
      QCOMPARE(content.y(), 70 + editor.height());
      QCOMPARE(content.height(), room - editor.height());
    }
    // A panel shorter than its strips gives the editor and the content no negative room.
    f.container->resize(300, 60);
    settle();
    QVERIFY(panel->propertyEditorScrollView()->height() >= 0);
    QVERIFY(panel->rectForContentViews().height() >= 0);
    // Descriptions gone: the editor goes.
    mode.descriptions.clear();
    // The fake mode announces no changes, so the panel has to be told to ask for the descriptions
    // again.
    panel->updatePropertyEditorView();
    QVERIFY(!panel->propertyEditorView());
    f.container.reset();
    g_fake = nullptr;
    // Back to the default, or the next test that uses FakeModePanel would inherit the row's
    // setting.
    g_ownSpace = false;
  }

  // The path panel as the inspector presents it: the path tools, the current tool and the buttons follow
  // each other, Escape anywhere in the panel and Done leave the mode.
  void pathPanelInTheInspector() {
    Fixture f(QStringLiteral("InspectorContentView"), QSize(300, 700));
    auto path = std::make_shared<ECPathObject>(f.objects());
    {
      // Keeps the setup off the undo stack. The scope ends before the object is added, so
      // registration is on again from there.
      ECUndoRegistrationDisabler off(&f.undo);
      path->setSubpaths({ECPathSubpath{{ECPathNode::corner({100, 100}), ECPathNode::corner({200, 100}), ECPathNode::corner({200, 200})}, false}});
    }
    f.objects()->addObject(path);
    f.layer->enterSingleObjectToolModeForObject(path);
    settle();
    // Entering the mode brings the panel in as a rollover over the inspector's own content. The
    // cast gives null if another panel, or none, came up, which the next check catches.
    auto* panel = qobject_cast<EditPathObjectToolsModeContentView*>(f.container->currentRolloverContentView());
    QVERIFY(panel);
    QCOMPARE(panel->displayName(), Localized("_EditPathObjectToolsModeContentView_Title"));
    QCOMPARE(panel->minimumSize(), QSizeF(250, 550));
    auto* tools = panel->toolsView();
    QVERIFY(tools && panel->toolActionsView());
    const auto modeTools = f.layer->singleObjectToolsMode()->availableTools();
    QCOMPARE(tools->toolButtons().size(), modeTools.size());
    for (auto* b : tools->toolButtons()) QVERIFY(!b->tool()->icon().isNull());
    auto onButtons = [&] {
      QStringList on;
      for (auto* b : tools->toolButtons()) {
        if (b->state() == 1) on << b->tool()->identifier();
      }
      return on;
    };
    // Comparing the whole list, not just looking for the tool, also proves that no second button
    // is on.
    QCOMPARE(onButtons(), QStringList{f.layer->currentTool()->identifier()});
    // The canvas's current tool sets the buttons by identifier, a click sets the canvas's tool.
    f.layer->setCurrentTool(modeTools.at(1));
    QCOMPARE(onButtons(), QStringList{modeTools.at(1)->identifier()});
    tools->toolButtons().at(2)->click();
    QCOMPARE(f.layer->currentTool()->identifier(), modeTools.at(2)->identifier());
    QCOMPARE(onButtons(), QStringList{modeTools.at(2)->identifier()});
    auto* on = tools->toolButtons().at(2);
    QVERIFY(on->isPulsing());
    QVERIFY(!tools->toolButtons().at(0)->isPulsing());
    // The timer's slot is called by hand, with a wait of 60 ms between the two calls, so that time
    // has passed between two redraws without depending on when the real timer fires. The opacity
    // swings between 0.5 and 1.0 while the button is on; a button that is off stays at 0.7.
    on->redrawTimerFired();
    QTest::qWait(60);
    on->redrawTimerFired();
    QVERIFY(on->elapsedTime() > 0);
    QVERIFY(on->iconOpacity() >= 0.5 && on->iconOpacity() <= 1.0);
    QCOMPARE(tools->toolButtons().at(0)->iconOpacity(), 0.7);
    // Selecting nodes gives the panel the mode's editor.
    auto* adaptor = dynamic_cast<ECPathSingleObjectToolsModeAdaptor*>(f.layer->singleObjectToolsMode());
    adaptor->setSelectedNodes({ECPathNodeReference{0, 1}});
    settle();
    QVERIFY(panel->propertyEditorView());
    // Escape on a child of the panel leaves the mode.
    pressEscape(panel->toolActionsView()->toolActionButtons().first());
    settle();
    QVERIFY(!f.layer->isInSingleObjectToolMode());
    QVERIFY(!f.container->currentRolloverContentView());
    // The mode is entered again for the same object, to show that leaving by Escape left nothing
    // behind that would stop the panel from coming back. The button handler gets a null sender and
    // must not need one.
    f.layer->enterSingleObjectToolModeForObject(path);
    settle();
    f.container->currentRolloverContentView()->rolloverDoneButtonClicked(nullptr);
    settle();
    QVERIFY(!f.layer->isInSingleObjectToolMode());
  }

  // At rest the presented panel covers its host: its shadow, all clipped away, is not drawn, and the panels
  // beneath are not repainted under it. The pixels are those of drawing everything.
  void restingRolloverDrawsWhatShowsOnly() {
    Fixture f(QStringLiteral("InspectorContentView"), QSize(300, 700));
    auto path = std::make_shared<ECPathObject>(f.objects());
    {
      ECUndoRegistrationDisabler off(&f.undo);
      path->setSubpaths({ECPathSubpath{{ECPathNode::corner({100, 100}), ECPathNode::corner({200, 100})}, false}});
    }
    f.objects()->addObject(path);
    // Without the slide the panel is at its resting place after settle(), which is the state under
    // test.
    setAnimations(false);
    f.layer->enterSingleObjectToolModeForObject(path);
    settle();
    BaseContainerContentView* panel = f.container->currentRolloverContentView();
    QVERIFY(panel && panel->graphicsEffect());
    QWidget* host = panel->parentWidget();
    QCOMPARE(panel->geometry(), host->rect());
    QVERIFY(!panel->graphicsEffect()->isEnabled());
    QVERIFY(host->testAttribute(Qt::WA_OpaquePaintEvent));
    const QImage shown = f.container->grab().toImage();
    // Both savings are switched off by hand and the container is drawn again. Equal images prove
    // that leaving out the shadow and the layers beneath changes no pixel. WA_OpaquePaintEvent
    // tells Qt that the widget paints its whole area, so it must be set only while the panel
    // covers the host completely.
    host->setAttribute(Qt::WA_OpaquePaintEvent, false);
    panel->graphicsEffect()->setEnabled(true);
    QCOMPARE(f.container->grab().toImage(), shown);
    // Sliding, the panel leaves part of its host uncovered: the shadow shows and what lies beneath too.
    panel->move(80, 0);
    QVERIFY(panel->graphicsEffect()->isEnabled());
    QVERIFY(!host->testAttribute(Qt::WA_OpaquePaintEvent));
    // Back at the origin the panel covers its host again, and the move alone has to switch the
    // shadow off and the opaque flag on. Nothing else is called in between.
    panel->move(0, 0);
    QVERIFY(!panel->graphicsEffect()->isEnabled());
    QVERIFY(host->testAttribute(Qt::WA_OpaquePaintEvent));
  }

  void escapeOutsideAModePassesOn() {
    Fixture f(QStringLiteral("EditPathObjectToolsModeContentView"));
    auto* panel = f.panel<EditPathObjectToolsModeContentView>();
    QVERIFY(panel);
    QVERIFY(!panel->toolsView());
    // A QKeyEvent starts out accepted. If it is not accepted at the end, the panel ignored it, and
    // so did the parents it was passed to, which leaves Escape free for others.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(panel, &press);
    QVERIFY(!press.isAccepted());
  }

  void everyToolHasAnIcon() {
    for (const char* id : {"select", "pen", "addPoint", "removePoint", "convertPoint", "gradientAxis", "patternOffset", "letters"}) {
      const QImage icon = ECCanvasToolTemplateIcon(QString::fromLatin1(id));
      QVERIFY2(!icon.isNull(), id);
      QVERIFY2(ECAppearanceHelper::isTemplateImage(icon), id);
    }
    QVERIFY(ECCanvasToolTemplateIcon(QStringLiteral("nothing")).isNull());
  }
};

// A box with a gradient fill, opened in the tool mode of that fill. The steps and the panel are
// found through the fixture. The panel is null if the inspector did not bring up the gradient
// panel, so tests check it before they use the view.
struct GradientFixture : Fixture {
  ECRef<ECRectObject> object;
  ECRef<ECFillWithGradientFilter> fill;
  EditGradientObjectToolsModeContentView* panel = nullptr;
  explicit GradientFixture(int steps = 2, int width = 300)
      : Fixture(QStringLiteral("InspectorContentView"), QSize(width, 800)) {
    object = rect(QStringLiteral("box"));
    fill = std::make_shared<ECFillWithGradientFilter>();
    object->addFilter(fill);
    {
      ECUndoRegistrationDisabler off(&undo);
      QList<ECGradientStepRef> list;
      // Spreads the steps evenly from 0 to 1: three steps stand at 0, 0.5 and 1 with red values 0,
      // 40 and 80. A single step goes to 0.5, which also avoids dividing by steps - 1 = 0.
      for (int i = 0; i < steps; ++i) list << std::make_shared<ECGradientStep>(steps > 1 ? double(i) / (steps - 1) : 0.5, QColor(40 * i, 0, 0));
      fill->gradient()->setGradientSteps(list);
    }
    // The box and its filter were added with undo registration on. Emptying the stack here lets a
    // test count undo steps from zero.
    undo.removeAllActions();
    layer->enterSingleObjectToolModeForObject(fill);
    settle();
    panel = qobject_cast<EditGradientObjectToolsModeContentView*>(container->currentRolloverContentView());
  }
  ECGradientSingleObjectToolsModeAdaptor* adaptor() const { return panel->gradientSingleObjectToolsModeAdaptor().get(); }
  // Asks the gradient anew at each call, so an index refers to the list as it is now. A test that
  // adds or removes steps keeps a reference to the step it means instead of its index.
  QList<ECGradientStepRef> steps() const { return fill->gradient()->gradientSteps(); }
  EditGradientObjectToolsModeContentViewStepsView* view() const { return panel->stepsView(); }
  QPointF handleCentre(const ECGradientStepRef& step) const { return view()->rectForStep(step).center(); }
  // The reverse of positionForX(): 0 gives the bar's left end, 0.5 its middle, 1 its right end, at
  // half the bar's height and in the view's coordinates.
  QPointF barPoint(double position) const {
    const QRectF g = view()->rectForGradient();
    return QPointF(g.x() + position * g.width(), g.center().y());
  }
};

class TestGradientSteps : public QObject {
  Q_OBJECT

 private slots:
  void snapping_data() {
    QTest::addColumn<double>("x");  // on the bar, 0 = its left end
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<float>("expected");
    // The pull of a stop lies between these rows: 0.26 is 0.01 away from 0.25 and 0.35 is about
    // 0.017 away from 0.3333, and both snap, while 0.276 is 0.026 away and stays. The third is
    // stored as 0.3333, and QCOMPARE on floats is fine enough to tell that from 1/3.
    QTest::newRow("0.26 snaps to 0.25") << 0.26 << false << 0.25f;
    QTest::newRow("0.276 stays") << 0.276 << false << 0.276f;
    QTest::newRow("0.35 to 0.3333, not a third") << 0.35 << false << 0.3333f;
    QTest::newRow("ctrl keeps 0.26") << 0.26 << true << 0.26f;
    QTest::newRow("left of the bar") << -0.4 << false << 0.0f;
    QTest::newRow("right of the bar") << 1.7 << false << 1.0f;
  }
  void snapping() {
    QFETCH(double, x);
    QFETCH(bool, ctrl);
    QFETCH(float, expected);
    // A bar 1000 wide makes the numbers easy to follow: 0.26 becomes x = 276, and the offset of 16
    // has to be taken off again. The two functions run in the order a drag needs, first the
    // position with its clamp to 0 and 1, then the snapping.
    const QRectF bar(16, 36, 1000, 32);
    const float p = EditGradientObjectToolsModeContentViewStepsView::snappedPosition(
        EditGradientObjectToolsModeContentViewStepsView::positionForX(bar.x() + x * bar.width(), bar), ctrl);
    QCOMPARE(p, expected);
  }

  void zeroWidthBarGivesZero() {
    // At the bar's own x the ratio would be 0 / 0, so this case needs a defined answer, 0. A point
    // to the right of an empty bar counts as past its end and gives 1.
    QCOMPARE(EditGradientObjectToolsModeContentViewStepsView::positionForX(16, QRectF(16, 36, 0, 32)), 0.0f);
    QCOMPARE(EditGradientObjectToolsModeContentViewStepsView::positionForX(20, QRectF(16, 36, 0, 32)), 1.0f);
  }

  void selectingAndButtons() {
    GradientFixture f(2);
    QVERIFY(f.panel && f.view());
    QCOMPARE(f.panel->displayName(), Localized("_EditGradientObjectToolsModeContentView_Title"));
    // The gradient adaptor answers no descriptions: the panel keeps its room.
    QVERIFY(!f.panel->propertyEditorView());
    QVERIFY(f.panel->rectForContentViews().height() > 300);
    QVERIFY(!f.panel->colorPickerView());
    QVERIFY(!f.view()->duplicateStepButton()->isEnabled());
    // Sent to the view at the handle's centre, so the hit test takes part, not just the adaptor's
    // setter.
    QTest::mouseClick(f.view(), Qt::LeftButton, {}, f.handleCentre(f.steps().at(0)).toPoint());
    QCOMPARE(f.adaptor()->selectedGradientStep(), f.steps().at(0));
    QVERIFY(f.panel->colorPickerView());
    QCOMPARE(f.panel->colorPickerView()->colorHandle(), f.steps().at(0)->colorHandle());
    QVERIFY(f.view()->duplicateStepButton()->isEnabled());
    // A gradient keeps at least two steps, so with two in the list the remove button is off even
    // though one of them is selected.
    QVERIFY(!f.view()->removeStepButton()->isEnabled());  // two steps stay
    // A click opens no undo step.
    QVERIFY(!f.undo.canUndo());
    // Adding selects the new step and is one undo step; three steps let remove work.
    f.view()->addStepButton()->click();
    settle();
    QCOMPARE(f.steps().size(), 3);
    QCOMPARE(f.adaptor()->selectedGradientStep(), f.steps().last());
    QCOMPARE(f.panel->colorPickerView()->colorHandle(), f.steps().last()->colorHandle());
    QVERIFY(f.view()->removeStepButton()->isEnabled());
    // Undo takes the step away and clears the selection with it.
    QVERIFY(f.undo.undo());
    // The undone step was the selected one. The selection must not keep a step the gradient no
    // longer holds, and the colour picker, which edits the selected step, has to go with it.
    QCOMPARE(f.steps().size(), 2);
    QVERIFY(!f.adaptor()->selectedGradientStep());
    QVERIFY(!f.panel->colorPickerView());
    // A click beside every handle clears the selection.
    QTest::mouseClick(f.view(), Qt::LeftButton, {}, QPoint(5, 100));
    QVERIFY(!f.adaptor()->selectedGradientStep());
  }

  void overlappingHandlesPickTheLaterStep() {
    GradientFixture f(3);
    {
      ECUndoRegistrationDisabler off(&f.undo);
      // The middle of three steps is already at 0.5, so moving the outer two puts all three
      // handles on one spot. The one latest in the list must win, whichever step's centre is asked
      // for.
      f.steps().at(0)->setPosition(0.5f);
      f.steps().at(2)->setPosition(0.5f);
    }
    QCOMPARE(f.view()->stepAtPoint(f.handleCentre(f.steps().at(1))), f.steps().at(2));
  }

  void removeAndDuplicate() {
    GradientFixture f(3);
    const ECGradientStepRef middle = f.steps().at(1);
    f.adaptor()->setSelectedGradientStep(middle);
    f.view()->duplicateStepButton()->click();
    QCOMPARE(f.steps().size(), 4);
    const ECGradientStepRef copy = f.adaptor()->selectedGradientStep();
    QVERIFY(copy && copy != middle);
    QCOMPARE(copy->color(), middle->color());
    // The colours are equal as values, but the objects behind the two handles must differ. If the
    // copy shared its colour object, the change to blue below would reach the original step as
    // well.
    QVERIFY(copy->colorHandle()->color() != middle->colorHandle()->color());
    copy->setColor(Qt::blue);
    QVERIFY(middle->color() != QColor(Qt::blue));
    f.view()->removeStepButton()->click();
    // The duplicate was selected, so it is the copy that goes. The undo calls below run backwards:
    // the first brings it back, making four steps, and the second takes the duplication away,
    // making three.
    QCOMPARE(f.steps().size(), 3);
    QVERIFY(!f.steps().contains(copy));
    QVERIFY(!f.adaptor()->selectedGradientStep());
    // Each was one undo step.
    QVERIFY(f.undo.undo());
    QCOMPARE(f.steps().size(), 4);
    QVERIFY(f.undo.undo());
    QCOMPARE(f.steps().size(), 3);
    // Selecting a step that is not in the gradient selects nothing.
    f.adaptor()->setSelectedGradientStep(std::make_shared<ECGradientStep>(0.5, Qt::red));
    QVERIFY(!f.adaptor()->selectedGradientStep());
  }

  void dragIsOneUndoStep() {
    GradientFixture f(2);
    const ECGradientStepRef step = f.steps().at(0);
    QTest::mousePress(f.view(), Qt::LeftButton, {}, f.handleCentre(step).toPoint());
    // Several moves in one press, each of which changes the position. They share one undo group,
    // which is why a single undo below leads from 0.4 straight back to 0 and leaves nothing to
    // undo.
    for (double p : {0.1, 0.2, 0.276, 0.4}) QTest::mouseMove(f.view(), f.barPoint(p).toPoint());
    QTest::mouseRelease(f.view(), Qt::LeftButton, {}, f.barPoint(0.4).toPoint());
    // The tolerance covers the rounding of the mouse position to whole pixels.
    QVERIFY(std::abs(step->position() - 0.4f) < 0.01f);
    QCOMPARE(f.undo.groupingLevel(), 0);
    QVERIFY(f.undo.undo());
    QCOMPARE(step->position(), 0.0f);
    QVERIFY(!f.undo.canUndo());
  }

  void dragEndsOnEveryPath_data() {
    // The ways in which a drag can end without a mouse release. Each has to close the undo group
    // that the drag opened, or later edits would be collected in the same group.
    QTest::addColumn<QString>("how");
    QTest::newRow("escape") << "escape";
    QTest::newRow("mode exit") << "exit";
    QTest::newRow("teardown") << "teardown";
    QTest::newRow("lost grab") << "ungrab";
  }
  void dragEndsOnEveryPath() {
    QFETCH(QString, how);
    GradientFixture f(2);
    const ECGradientStepRef step = f.steps().at(0);
    QTest::mousePress(f.view(), Qt::LeftButton, {}, f.handleCentre(step).toPoint());
    QTest::mouseMove(f.view(), f.barPoint(0.4).toPoint());
    // After a press and one move the group is open. This makes sure that the level of 0 checked
    // later comes from the ending and not from a drag that never started.
    QVERIFY(f.view()->isDragGroupOpen());
    QCOMPARE(f.undo.groupingLevel(), 1);
    if (how == "escape") {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(f.view(), &press);
      QVERIFY(!f.layer->isInSingleObjectToolMode());
    } else if (how == "exit") {
      f.layer->exitSingleObjectToolMode();
    } else if (how == "teardown") {
      f.panel->teardown();
    } else {
      // Qt sends this event to a widget that loses the mouse grab; here it is sent by hand, with
      // no second widget needed.
      QEvent ungrab(QEvent::UngrabMouse);
      QApplication::sendEvent(f.view(), &ungrab);
    }
    QCOMPARE(f.undo.groupingLevel(), 0);
    // The interrupted drag is kept as an ordinary undo step, not thrown away: there is something
    // to undo, and undoing it returns the step to 0.
    QVERIFY(f.undo.undo());
    QCOMPARE(step->position(), 0.0f);
  }

  // The step buttons share the row under the bar: in the narrowest panel or with 40 % longer titles (a
  // translation) they are squeezed side by side, never over one another or past the view's edges.
  void stepButtonsNeverOverlap_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("longerTitles");
    QTest::newRow("panel width") << 300 << false;
    QTest::newRow("narrowest panel") << 200 << false;
    QTest::newRow("longer titles") << 300 << true;
    QTest::newRow("longer titles, narrowest panel") << 200 << true;
  }
  void stepButtonsNeverOverlap() {
    QFETCH(int, width);
    QFETCH(bool, longerTitles);
    GradientFixture f(2, width);
    QVERIFY(f.view());
    QCOMPARE(f.view()->width(), width);
    const QList<QPushButton*> row{f.view()->duplicateStepButton(), f.view()->addStepButton(),
                                  f.view()->removeStepButton()};
    if (longerTitles) {
      // Adds the first 40 % of the title again, rounded up in whole numbers: nine letters give (18
      // + 4) / 5 = 4 more.
      for (QPushButton* b : row) b->setText(b->text() + b->text().left((b->text().size() * 2 + 4) / 5));
    }
    settle();
    // QRect::right() is the last pixel inside a frame, so buttons may touch but not share a
    // column. Starting at -1 lets the first one begin at 0.
    int previousRight = -1;
    for (QPushButton* b : row) {
      const QRect frame = b->geometry();
      QVERIFY2(frame.x() > previousRight, qPrintable(b->objectName()));
      QVERIFY(f.view()->rect().contains(frame));
      QCOMPARE(frame.bottom(), f.view()->height() - 5);
      previousRight = frame.right();
    }
    // The outer margins are 10 on both sides, since width - 11 is the last pixel before the right
    // one. The row therefore spans the view exactly, however much the buttons had to shrink.
    QCOMPARE(row.first()->x(), 10);
    QCOMPARE(row.last()->geometry().right(), width - 11);
  }

  void stepsViewScreenshot() {
    // The tint is a stored preference that colours the drawing. It is set to a fixed value and
    // applied at once, so the picture does not depend on what was stored before.
    ECPreferenceController::userDefaults()->setInteger(0, QStringLiteral("EmbloraCorePreference_GeneralTint"));
    ECAppearanceHelper::sharedAppearanceHelper()->updateGeneralTint();
    GradientFixture f(3);
    {
      ECUndoRegistrationDisabler off(&f.undo);
      f.steps().at(0)->setColor(QColor(255, 0, 0));
      // Half transparent, so the comparison also covers how the bar and the handle show a colour
      // with alpha. This step is the selected one, which brings the selected handle into the
      // picture too.
      f.steps().at(1)->setColor(QColor(0, 160, 0, 128));
      f.steps().at(2)->setColor(QColor(0, 0, 255));
    }
    f.adaptor()->setSelectedGradientStep(f.steps().at(1));
    // The reference has this size, so the view is taken out of the size its panel gave it.
    f.view()->resize(280, 115);
    QImage shot(f.view()->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    f.view()->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const QString reference = QStringLiteral(EMBLORA_TEST_DATA_DIR "/gradient-steps.png");
    // With the variable set, the new picture replaces the reference before it is loaded, so that
    // run compares the picture with itself. Look at the written image before keeping it.
    if (qEnvironmentVariableIsSet("EMBLORA_UPDATE_REFERENCES")) QVERIFY(shot.save(reference));
    const QImage expected = QImage(reference).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY2(!expected.isNull(), "missing reference image");
    QCOMPARE(shot.size(), expected.size());
    // Pixels may differ a little with font rendering of the button titles; the bar and handles must match.
    const QRect compared(0, 0, shot.width(), 80);
    int differing = 0;
    for (int y = compared.top(); y <= compared.bottom(); ++y) {
      for (int x = compared.left(); x <= compared.right(); ++x) {
        const QRgb a = shot.pixel(x, y), b = expected.pixel(x, y);
        // A difference of up to 8 per colour channel passes: 250 against 243 is equal, 250 against
        // 241 is not. Alpha is not compared. A single pixel beyond the limit in the upper 80 rows
        // fails the test.
        if (std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 || std::abs(qBlue(a) - qBlue(b)) > 8) ++differing;
      }
    }
    QCOMPARE(differing, 0);
  }
};

class TestPatternPanel : public QObject {
  Q_OBJECT

  struct PatternFixture : Fixture {
    ECRef<ECFillWithPatternFilter> fill;
    EditPatternObjectToolsModeContentView* panel = nullptr;
    PatternFixture() : Fixture(QStringLiteral("InspectorContentView"), QSize(300, 800)) {
      auto object = rect(QStringLiteral("box"));
      fill = std::make_shared<ECFillWithPatternFilter>();
      object->addFilter(fill);
      {
        ECUndoRegistrationDisabler off(&undo);
        // The second preset, not the first, so a grid that merely selects its first item does not
        // pass. Setting it with registration off leaves the click in presetsAndClicks() as the
        // change that its undo takes back.
        fill->setPattern(ECPattern::allPatternPresets().value(1));
      }
      setAnimations(false);  // the panel's items come once it has slid in
      layer->enterSingleObjectToolModeForObject(fill);
      settle();
      panel = qobject_cast<EditPatternObjectToolsModeContentView*>(container->currentRolloverContentView());
    }
    // Reads the pattern identifier that each grid item carries as user info, so a selection can be
    // compared with the presets without touching the items.
    QStringList selectedIds() const {
      QStringList ids;
      for (const auto& i : panel->patternPresetsImageBrowser()->selectedItems()) ids << i->userInfo().toString();
      return ids;
    }
    // Starts the import through the mode, by the action's name, as the button in the action strip
    // does. The file panel and the alerts are answered by the test responders, which must be set
    // before this is called.
    void import() { layer->singleObjectToolsMode()->performToolAction(QStringLiteral("importImageAsPattern")); settle(); }
  };

 private slots:
  void cleanup() {
    // The responders capture local variables of importing() by reference. They are taken out after
    // every test function and data row, so none can be called once those variables are gone.
    FilePanels::setTestResponder({});
    Alert::setTestResponder({});
  }

  void presetsAndClicks() {
    PatternFixture f;
    QVERIFY(f.panel);
    QCOMPARE(f.panel->displayName(), Localized("_EditPatternObjectToolsModeContentView_Title"));
    // No descriptions: the grid has all the room between the strips.
    QVERIFY(!f.panel->propertyEditorView());
    QCOMPARE(f.panel->rectForContentViews().height(), f.panel->viewForSubviews()->height() - f.panel->toolsView()->height() - f.panel->toolActionsView()->height());
    ImageBrowserView* browser = f.panel->patternPresetsImageBrowser();
    QCOMPARE(browser->items().size(), ECPattern::allPatternPresets().size());
    QCOMPARE(f.selectedIds(), QStringList{ECPattern::allPatternPresets().value(1)->identifier()});
    auto third = std::dynamic_pointer_cast<ImageBrowserItem>(browser->items().value(2));
    // Calls the click handler directly, so the case needs no item position or scrolling. The fill
    // must then hold the preset itself, which the next line compares by reference.
    f.panel->imageBrowserViewDidClickOnItem(browser, third, nullptr);
    QCOMPARE(f.fill->pattern(), ECPattern::allPatternPresets().value(2));
    QCOMPARE(f.selectedIds(), QStringList{ECPattern::allPatternPresets().value(2)->identifier()});
    QVERIFY(!f.panel->imageBrowserViewRequestsImageForItem({}, third, 1).isNull());
    // An undo puts the earlier pattern back, and the grid follows.
    QVERIFY(f.undo.undo());
    // The grid follows the undo only after events have run, so the selection is read after a
    // settle().
    settle();
    QCOMPARE(f.selectedIds(), QStringList{ECPattern::allPatternPresets().value(1)->identifier()});
  }

  void importing_data() {
    QTest::addColumn<QString>("file");  // empty: cancelled
    QTest::addColumn<bool>("accepted");
    QTest::newRow("cancelled") << QString() << false;
    // The name ends in .png but the content is plain text, so the import has to judge by what it
    // can load and not by the extension. The missing file below passes the same filter and is
    // never written.
    QTest::newRow("not an image") << QStringLiteral("notes.png") << false;
    QTest::newRow("missing") << QStringLiteral("gone.png") << false;
    QTest::newRow("an image") << QStringLiteral("tile.png") << true;
  }
  void importing() {
    QFETCH(QString, file);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    if (file == QLatin1String("notes.png")) {
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("not an image at all");
    } else if (file == QLatin1String("tile.png")) {
      QImage tile(16, 16, QImage::Format_ARGB32);
      tile.fill(Qt::magenta);
      QVERIFY(tile.save(path));
    }
    PatternFixture f;
    const ECRef<ECPattern> before = f.fill->pattern();
    QStringList filters;
    FilePanels::setTestResponder([&](const FilePanelRequest& request) {
      filters = request.nameFilters;
      // An empty list is the answer of a cancelled panel. The filters are recorded here as well,
      // so the check on them also proves that the panel was asked.
      return file.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl::fromLocalFile(path)};
    });
    QStringList alerts;
    Alert::setTestResponder([&](const Alert& alert) -> std::optional<int> {
      alerts << alert.messageText();
      return std::nullopt;
    });
    f.import();
    QVERIFY(filters.join(' ').contains(QLatin1String("*.png")));
    if (accepted) {
      QVERIFY(f.fill->pattern() != before);
      QVERIFY(alerts.isEmpty());
      QCOMPARE(f.selectedIds(), QStringList());  // an imported pattern is none of the presets
    } else {
      QCOMPARE(f.fill->pattern(), before);
      // Cancelling is a decision, not an error, and stays silent. A file that cannot be used gives
      // exactly one alert, which names the file, and the old pattern stays.
      QCOMPARE(alerts.size(), file.isEmpty() ? 0 : 1);
      if (!file.isEmpty()) QVERIFY(alerts.first().contains(file));
    }
  }
};

namespace {
// The shapes differ in their bounding boxes, 24, 20 and 10 wide for the library's symbols, so a
// test can tell from the box alone which symbol arrived.
QPainterPath square(double side) {
  QPainterPath p;
  p.addRect(QRectF(0, 0, side, side));
  return p;
}
QPainterPath triangle() {
  QPainterPath p;
  p.moveTo(0, 20);
  p.lineTo(10, 0);
  p.lineTo(20, 20);
  p.closeSubpath();
  return p;
}

// Two categories, listed out of title order.
QString writeClipartFixture() {
  ECClipartLibrary lib;
  // The set's first entry, t, is the key that both categories refer to, and the licence file it
  // names is written beside the library further down.
  lib.sets = {{QStringLiteral("t"), QStringLiteral("Test"), QStringLiteral("test"), QStringLiteral("1"), QStringLiteral("MIT"),
               QStringLiteral("LICENSE-t.txt"), QStringLiteral("svg")}};
  lib.categories = {{QStringLiteral("Zoo"), QStringLiteral("zoo"), QStringLiteral("t"),
                     {{QStringLiteral("Box"), QStringLiteral("t/box"), {}, square(24)}, {QStringLiteral("Tent"), QStringLiteral("t/tent"), {}, triangle()}}},
                    {QStringLiteral("Arrows"), QStringLiteral("arrows"), QStringLiteral("t"), {{QStringLiteral("Tile"), QStringLiteral("t/tile"), {}, square(10)}}}};
  const QString dir = EmbloraTest::makeTempDir(QStringLiteral("edittools-clipart"));
  // save() answers with something that tests true when it failed. Without a library none of the
  // cases can mean anything, so the run stops here.
  if (lib.save(dir)) qFatal("clip-art fixture");
  QFile license(QDir(dir).filePath(QStringLiteral("LICENSE-t.txt")));
  if (license.open(QIODevice::WriteOnly)) license.write("MIT\n");
  return dir;
}
}  // namespace

class TestClipartPanel : public QObject {
  Q_OBJECT

  struct ClipartFixture : Fixture {
    ECRef<ECPathClipartObject> clipart;
    SelectClipartObjectToolsModeContentView* panel = nullptr;
    // In the mode, the panel slides in as a rollover and edits the clip-art object. With false it
    // is the container's ordinary content, no mode is entered and clipart stays null, which is the
    // setup for callbackOutsideAMode().
    explicit ClipartFixture(bool inMode = true) : Fixture(QStringLiteral("InspectorContentView"), QSize(400, 800)) {
      if (inMode) {
        clipart = std::make_shared<ECPathClipartObject>(objects());
        {
          ECUndoRegistrationDisabler off(&undo);
          // The starting outline is a 5 x 5 square, which no symbol in the library has, so a
          // changed outline is certain to come from a click.
          clipart->setPathRef(square(5));
          clipart->setFrame(QRectF(10, 10, 50, 50));
        }
        objects()->addObject(clipart);
        setAnimations(false);  // the panel's items come once it has slid in
        layer->enterSingleObjectToolModeForObject(clipart);
        settle();
        panel = qobject_cast<SelectClipartObjectToolsModeContentView*>(container->currentRolloverContentView());
      } else {
        container->setContentViewClassNames({QStringLiteral("SelectClipartObjectToolsModeContentView")});
        settle();
        panel = this->panel_();
      }
    }
    // The member named panel hides the base's function template of the same name, so the call has
    // to name the base class.
    SelectClipartObjectToolsModeContentView* panel_() const { return Fixture::panel<SelectClipartObjectToolsModeContentView>(); }
    QStringList menu() const {
      QStringList out;
      QComboBox* popup = panel->clipartCategoryPopupButton();
      for (int i = 0; i < popup->count(); ++i) {
        // One text per entry, the title and the tag joined by a slash. A separator in a QComboBox
        // has no text and is written as a dash.
        out << (popup->itemText(i).isEmpty() ? QStringLiteral("-") : popup->itemText(i) + QLatin1Char('/') + popup->itemData(i).toString());
      }
      return out;
    }
    // Setting the index in code does not emit the activated signal that a user's choice does, so
    // the handler is called by hand. The index counts the separator too.
    void choose(int index) {
      panel->clipartCategoryPopupButton()->setCurrentIndex(index);
      panel->categoryPopupChanged();
    }
    QStringList itemIds() const {
      QStringList out;
      for (const auto& i : panel->clipartSelectionImageBrowserView()->items()) {
        out << (std::dynamic_pointer_cast<ImageBrowserGroupItem>(i) ? QStringLiteral("#") : QString()) + i->identifier();
      }
      return out;
    }
    // Gives null for an unknown identifier and also for a header, because a header does not cast
    // to an ordinary item.
    ImageBrowserItemRef item(const QString& id) const {
      return std::dynamic_pointer_cast<ImageBrowserItem>(panel->clipartSelectionImageBrowserView()->itemWithIdentifier(id));
    }
  };

 private slots:
  void initTestCase() { ECClipartManager::setLibraryFolder(writeClipartFixture()); }
  // Runs before every test function and data row. The chosen category is kept in the preferences,
  // so without this a case would open with the category the previous one left.
  void init() { ECPreferenceController::userDefaults()->removeObjectForKey(EmbloraPreference_LastSelectedClipartCategory); }
  void cleanupTestCase() { ECClipartManager::setLibraryFolder(QString()); }

  void menuAndCategories() {
    ClipartFixture f;
    QVERIFY(f.panel);
    QCOMPARE(f.panel->displayName(), Localized("_SelectClipartObjectToolsModeContentView_Title"));
    // All categories (tag -1), a separator, then the categories by title with their index as tag.
    QCOMPARE(f.menu(), (QStringList{Localized("_SelectClipartObjectToolsModeContentView_AllCategory") + "/-1", "-", "Arrows/1", "Zoo/0"}));
    QVERIFY(!f.panel->clipartCategoryPopupButton()->itemIcon(2).isNull());
    // All categories: a header for each.
    QCOMPARE(f.itemIds(), (QStringList{"#Zoo", "t/box", "t/tent", "#Arrows", "t/tile"}));
    const ImageBrowserItemRef box = f.item(QStringLiteral("t/box"));
    // One category: no header, and its key is stored.
    f.choose(3);
    QCOMPARE(f.itemIds(), (QStringList{"t/box", "t/tent"}));
    QCOMPARE(f.item(QStringLiteral("t/box")), box);  // reused, with its thumbnail
    QCOMPARE(ECPreferenceController::userDefaults()->stringForKey(EmbloraPreference_LastSelectedClipartCategory), QStringLiteral("zoo"));
    // All again removes the setting.
    f.choose(0);
    // No stored value stands for all categories, so the setting is removed instead of being filled
    // with a special key.
    QVERIFY(!ECPreferenceController::userDefaults()->objectForKey(EmbloraPreference_LastSelectedClipartCategory).isValid());
  }

  void storedCategory_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("index");
    // Index 2 is Arrows, after the entry for all categories and the separator. A key that is no
    // longer in the library, or a value that is no string at all, falls back to index 0.
    QTest::newRow("a category") << QVariant(QStringLiteral("arrows")) << 2;
    QTest::newRow("stale") << QVariant(QStringLiteral("gone")) << 0;
    QTest::newRow("garbage") << QVariant(42.5) << 0;
  }
  void storedCategory() {
    QFETCH(QVariant, stored);
    QFETCH(int, index);
    ECPreferenceController::userDefaults()->setObject(stored, EmbloraPreference_LastSelectedClipartCategory);
    ClipartFixture f;
    QCOMPARE(f.panel->clipartCategoryPopupButton()->currentIndex(), index);
  }

  // Whatever the panel's size, the category pop-up keeps its row at the top and the search field its row at
  // the bottom of the room below the editor, each parted from the browser by a line, and the browser takes
  // what is left; nothing lies over anything else.
  void theColumnKeepsItsMeasures_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("as it came") << QSize(400, 800);
    QTest::newRow("narrow and short") << QSize(260, 420);
    QTest::newRow("wide") << QSize(640, 900);
  }
  void theColumnKeepsItsMeasures() {
    QFETCH(QSize, size);
    ClipartFixture f;
    f.container->resize(size);
    settle();
    QWidget* area = f.panel->viewForSubviews();
    const QRect r = f.panel->rectForContentViews();
    QVERIFY(r.height() > 100);
    const auto frame = [area](const QWidget* w) { return EmbloraTest::frameIn(area, w); };
    QWidget* popup = f.panel->clipartCategoryPopupButton();
    QWidget* search = f.panel->clipartSearchField();
    // The browser sits in the scroll area's viewport, so the scroll area is two parents up.
    auto* scroll = qobject_cast<QWidget*>(f.panel->clipartSelectionImageBrowserView()->parentWidget()->parentWidget());
    // The rows at top and bottom are 32 high, 22 for the control and 5 on either side. With a room
    // of 500 the pop-up takes 5 to 26, the browser 32 to 467 and the search field 473 to 494, all
    // counted from the room's top.
    QCOMPARE(frame(popup), QRect(r.x() + 14, r.y() + 5, r.width() - 28, 22));
    QCOMPARE(frame(scroll), QRect(r.x(), r.y() + 32, r.width(), r.height() - 64));
    QCOMPARE(frame(search), QRect(r.x() + 8, r.y() + r.height() - 27, r.width() - 16, 22));
    const QList<QWidget*> column = popup->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(EmbloraTest::layoutFaults(popup->parentWidget(), column), QStringList());
  }

  // Room too short for both rows: the search row never slides up over the category pop-up.
  void aShortRoomPutsNothingOverThePopUp() {
    ClipartFixture f;
    int height = 800;
    // Shrinks the panel until the room is below 50, because how much the editor and the strips
    // take is not fixed here. The pop-up ends at 26, and in a room of 49 a search row measured
    // from the bottom would begin at 22, over it. The lower limit ends the loop if the room never
    // gets that small, and the check after it catches that.
    while (f.panel->rectForContentViews().height() >= 50 && height > 60) {
      height -= 20;
      f.container->resize(400, height);
      settle();
    }
    QVERIFY(f.panel->rectForContentViews().height() < 50);
    QWidget* area = f.panel->viewForSubviews();
    const QRect popup = EmbloraTest::frameIn(area, f.panel->clipartCategoryPopupButton());
    const QRect search = EmbloraTest::frameIn(area, f.panel->clipartSearchField());
    QVERIFY2(search.top() > popup.bottom(),
             qPrintable(QStringLiteral("search at %1, pop-up ends at %2").arg(search.top()).arg(popup.bottom())));
  }

  // The cells widen so that the columns that fit fill the grid's width, also when that width changes
  // after the panel came (a resize, a scroller showing).
  void cellsFillTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("resizedTo");
    QTest::addColumn<bool>("scroller");
    QTest::newRow("as it came") << 310 << 0 << false;
    QTest::newRow("narrowed") << 420 << 310 << false;
    QTest::newRow("widened") << 310 << 520 << false;
    QTest::newRow("a scroller showing") << 330 << 0 << true;
  }
  void cellsFillTheWidth() {
    QFETCH(int, width);
    QFETCH(int, resizedTo);
    QFETCH(bool, scroller);
    ClipartFixture f;
    f.container->resize(width, 800);
    settle();
    ImageBrowserView* browser = f.panel->clipartSelectionImageBrowserView();
    auto* scroll = qobject_cast<QAbstractScrollArea*>(browser->parentWidget()->parentWidget());
    QVERIFY(scroll);
    // Done after the first settle(), so the cells have already been sized once and must be sized
    // again for the new width. A value of 0 keeps the first width.
    if (resizedTo) f.container->resize(resizedTo, 800);
    if (scroller) scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    settle();
    QCOMPARE(browser->width(), scroll->viewport()->width());
    // The cells are for the width less a scroller's room, shown or not, so a scroller coming never
    // squeezes out a column (and going never lets one in).
    const bool barShown = scroll->verticalScrollBar()->isVisible();
    const int w = browser->width() - (barShown ? 0 : scroll->verticalScrollBar()->sizeHint().width());
    const int sp = browser->cellSpacing();
    // The number of cells of the smallest width, 78, that fit with a spacing before each and one
    // at the end. With a spacing of 8 and w = 300 that is 292 / 86, so 3 columns with 34 to spare.
    // Widened by 11 each the cells are 89 wide and leave 1.
    const int columns = int((w - sp) / (78 + sp));
    // The panel's narrowest width shows more than two columns.
    QVERIFY2(columns > 2, qPrintable(QString::number(columns)));
    const QSizeF cell = browser->cellSize();
    QVERIFY(cell.width() >= 78);
    // The height grows with the width, so widening a cell does not change its shape.
    QCOMPARE(cell.height() / cell.width(), 65.0 / 78.0);
    // The columns of the unwidened cells still fit, with less spare room than a point per column.
    const double spare = w - sp - columns * (cell.width() + sp);
    QVERIFY2(spare >= 0 && spare < columns, qPrintable(QStringLiteral("cells %1 wide leave %2 at width %3").arg(cell.width()).arg(spare).arg(w)));
    // A full first row leaves no more room at either end than the grid's spacing, rounding and the
    // scroller's room.
    QList<QRect> row;
    // Collects the first row of symbols: headers are skipped, and the first cell at another height
    // ends the row.
    for (auto* cell : browser->itemViews()) {
      if (!dynamic_cast<ImageBrowserItemView*>(cell)) continue;
      if (!row.isEmpty() && cell->geometry().y() != row.first().y()) break;
      row << cell->geometry();
    }
    QCOMPARE(int(row.size()), std::min(columns, 2));  // the first category has two symbols
    if (row.size() == columns) {
      const int room = browser->width() - w;
      QVERIFY2(row.first().left() <= 2 * sp + room, qPrintable(QString::number(row.first().left())));
      QVERIFY2(browser->width() - 1 - row.last().right() <= 2 * sp + room, qPrintable(QString::number(browser->width() - 1 - row.last().right())));
    }
  }

  // A grid whose widened cells would fit without the scroller they needed at first must not keep
  // showing and hiding it.
  void aScrollerComesOnce() {
    ClipartFixture f;
    ImageBrowserView* browser = f.panel->clipartSelectionImageBrowserView();
    auto* scroll = qobject_cast<QAbstractScrollArea*>(browser->parentWidget()->parentWidget());
    QVERIFY(scroll);
    int toggles = 0;
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [&] { ++toggles; });
    // Goes through 81 heights in steps of 4, so that some of them come close to the point where
    // the rows just fit and a scroller is barely needed.
    for (int height = 380; height <= 700; height += 4) {
      toggles = 0;
      f.container->resize(310, height);
      settle();
      // Some range changes belong to any resize. A grid that keeps swapping between two layouts
      // goes on changing the range while events run and gets past this limit. The count starts
      // again at each height, and the message names the height that failed.
      QVERIFY2(toggles < 20, qPrintable(QStringLiteral("at height %1").arg(height)));
    }
  }

  void clickSetsThePathOfTheEditedObject() {
    ClipartFixture f;
    f.panel->imageBrowserViewDidClickOnItem(f.panel->clipartSelectionImageBrowserView(), f.item(QStringLiteral("t/tent")), nullptr);
    QCOMPARE(f.clipart->tempFilePath(), QStringLiteral("t/tent"));
    // The outline is taken over in the symbol's own 20 x 20 measure and not scaled to the object's
    // frame of 50 x 50.
    QCOMPARE(f.clipart->pathRef().boundingRect(), triangle().boundingRect());
    QCOMPARE(f.panel->clipartSelectionImageBrowserView()->selectedItems(), (QList<ImageBrowserBaseItemRef>{f.item(QStringLiteral("t/tent"))}));
  }

  // The object's name (the layers list's and the inspector's) follows the symbol chosen, unless the user
  // named the object; the choice is one undo step.
  void theNameFollowsTheSymbolUnlessRenamed_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("named after its symbol") << "Box" << "Tent";
    QTest::newRow("no name") << "" << "Tent";
    QTest::newRow("named by the user") << "Bakery sign" << "Bakery sign";
  }
  void theNameFollowsTheSymbolUnlessRenamed() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    ClipartFixture f;
    {
      ECUndoRegistrationDisabler off(&f.undo);
      // Ties the object to the Box symbol first. A name equal to that symbol's title then counts
      // as given by the symbol and may be replaced by the next one, while any other name that is
      // not empty is the user's.
      f.clipart->setTempFilePath(QStringLiteral("t/box"));
      f.clipart->setUserName(name);
    }
    // The group gathers whatever the click registers, the outline and the name, so the single undo
    // below has to bring back both.
    f.undo.beginUndoGrouping();
    f.panel->imageBrowserViewDidClickOnItem(f.panel->clipartSelectionImageBrowserView(), f.item(QStringLiteral("t/tent")), nullptr);
    f.undo.endUndoGrouping();
    QCOMPARE(f.clipart->userName(), expected);
    QVERIFY(f.undo.undo());
    QCOMPARE(f.clipart->userName(), name);
    QCOMPARE(f.clipart->tempFilePath(), QStringLiteral("t/box"));
  }

  // The search line narrows the grid to symbols found by name, and to whole categories found by theirs.
  void searchFindsSymbolsAndCategories_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("nothing typed") << "" << QStringList{"#Zoo", "t/box", "t/tent", "#Arrows", "t/tile"};
    QTest::newRow("a symbol") << "tent" << QStringList{"#Zoo", "t/tent"};
    // The blanks around the text are dropped and the case is ignored. The rest, ti, is in Tile but
    // not in Tent.
    QTest::newRow("a symbol, any case") << "  TI " << QStringList{"#Arrows", "t/tile"};
    // The word is in the category's title and not in Tile, so the symbol is listed because its
    // whole category was found.
    QTest::newRow("a category") << "arrows" << QStringList{"#Arrows", "t/tile"};
    QTest::newRow("nothing found") << "bicycle" << QStringList{};
  }
  void searchFindsSymbolsAndCategories() {
    QFETCH(QString, search);
    QFETCH(QStringList, items);
    ClipartFixture f;
    QVERIFY(f.panel->clipartSearchField() && f.panel->clipartSearchField()->isVisibleTo(f.panel));
    // The list is read without a settle() after this, so the filter has to work within the text
    // change itself.
    f.panel->clipartSearchField()->setText(search);
    QCOMPARE(f.itemIds(), items);
    // Cleared: everything again.
    f.panel->clipartSearchField()->clear();
    QCOMPARE(f.itemIds(), (QStringList{"#Zoo", "t/box", "t/tent", "#Arrows", "t/tile"}));
  }

  void callbackOutsideAMode() {
    ClipartFixture f(false);
    QVERIFY(f.panel);
    QList<QRectF> received;
    auto receiver = std::make_unique<QObject>();
    f.container->setUserDataForContentViews(SelectClipartObjectToolsModeContentView::userDataForClipartPathCallback(
        receiver.get(), [&](const QPainterPath& path) { received << path.boundingRect(); }));
    // The callback was handed to the container after the panel had been created, so the panel is
    // told once more that it is in front before the first click.
    f.panel->didAddAsFrontView();
    const auto selection = f.panel->clipartSelectionImageBrowserView()->selectedItems();
    f.panel->imageBrowserViewDidClickOnItem(f.panel->clipartSelectionImageBrowserView(), f.item(QStringLiteral("t/tile")), nullptr);
    QCOMPARE(received, QList<QRectF>{square(10).boundingRect()});
    // Outside a mode there is no edited object whose symbol could be shown as selected, so a click
    // reports the outline and leaves the selection as it was.
    QCOMPARE(f.panel->clipartSelectionImageBrowserView()->selectedItems(), selection);
    // A receiver that is gone gets nothing.
    receiver.reset();
    f.panel->imageBrowserViewDidClickOnItem(f.panel->clipartSelectionImageBrowserView(), f.item(QStringLiteral("t/tile")), nullptr);
    QCOMPARE(received.size(), 1);
  }

  void thumbnailsLeaveTheListedObjectsAlone() {
    ClipartFixture f;
    const ImageBrowserItemRef box = f.item(QStringLiteral("t/box"));
    const auto object = ecObjectFromVariant<ECPathClipartObject>(box->representedObject());
    const QRectF before = object->frame();
    // Asked for at a scale of 2, the image must still stay within 256 pixels each way. The object
    // behind the item belongs to the library list, so drawing may not leave it with another frame.
    const QImage image = f.panel->imageBrowserViewRequestsImageForItem({}, box, 2.0);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() <= 256 && image.height() <= 256);
    QCOMPARE(object->frame(), before);
    // An item that holds no clip art gives no image.
    auto stray = std::make_shared<ImageBrowserItem>();
    stray->setRepresentedObject(QStringLiteral("not a clip art"));
    QVERIFY(f.panel->imageBrowserViewRequestsImageForItem({}, stray, 2.0).isNull());
  }

  void damagedLibraryIsThePlaceholder() {
    const QString empty = EmbloraTest::makeTempDir(QStringLiteral("edittools-noclipart"));
    ECClipartManager::setLibraryFolder(empty);
    {
      // The panel lives in its own scope and is gone before the library is changed back.
      ClipartFixture f;
      QVERIFY(f.itemIds().isEmpty());
      QVERIFY(!f.panel->clipartSelectionImageBrowserView()->emptyPlaceholderString().isEmpty());
    }
    // The folder is shared by the whole process, so a usable library is put back for whatever runs
    // next.
    ECClipartManager::setLibraryFolder(writeClipartFixture());
  }
};


namespace {
// Leaves the weight and the slant at the defaults of ECFontFace; the one slanted face in the list
// below is written out in full for that reason.
ECFontFace fontFace(const QString& name, const QString& display, const QString& family, const QString& style = QStringLiteral("Regular")) {
  return {name, display, family, style};
}

// Real faces the clicks and the selection need, and made-up ones whose names sort across families.
QList<ECFontFace> fontFixture() {
  // In the order of their names the made-up faces would alternate: A-Ypsilon-It, A-Zed, B-Ypsilon,
  // C-Zed, Z-Ypsilon. A list that starts a header whenever the family changes would then show both
  // families more than once.
  return {fontFace("DejaVuSans", "DejaVu Sans", "DejaVu Sans", "Book"),
          fontFace("DejaVuSans-Bold", "DejaVu Sans Bold", "DejaVu Sans", "Bold"),
          fontFace("LiberationSerif-Italic", "Liberation Serif Italic", "Liberation Serif", "Italic"),
          fontFace("A-Zed", "Zed A.Light", "Zed"),
          fontFace("C-Zed", "Something Else", "Zed"),
          fontFace("B-Ypsilon", "Ypsilon-Bold Wide", "Ypsilon", "Bold"),
          // The regular face comes first, slanted ones last, whatever their font names.
          ECFontFace{"A-Ypsilon-It", "Ypsilon Italic", "Ypsilon", "Italic", QFont::Normal, QFont::StyleItalic},
          fontFace("Z-Ypsilon", "Ypsilon Regular", "Ypsilon")};
}
}  // namespace

class TestFontPanel : public QObject {
  Q_OBJECT

  struct FontFixture : Fixture {
    QList<ECRef<ECTextObject>> texts;
    EditTextContainerObjectToolsModeContentView* panel = nullptr;
    // Creates the given number of texts and enters the mode for the first one, which is the edited
    // text in the cases below. The others matter only once a test selects them as well.
    explicit FontFixture(int count = 1) : Fixture(QStringLiteral("InspectorContentView"), QSize(420, 900)) {
      for (int i = 0; i < count; ++i) {
        auto text = std::make_shared<ECTextObject>(objects());
        {
          ECUndoRegistrationDisabler off(&undo);
          text->textContainer()->setText(QStringLiteral("Text %1").arg(i));
          text->textContainer()->setFont(QFont(QStringLiteral("DejaVu Sans")));
          // Sizes of 40, 60, 80 and so on, so a test can see whether a click gave a text the
          // edited one's size and whether undo brought its own back.
          text->textContainer()->setFontSize(40 + 20 * i);
          text->addFilter(std::make_shared<ECFillWithColorFilter>());
        }
        objects()->addObject(text);
        texts << text;
      }
      undo.removeAllActions();
      setAnimations(false);  // the panel's items come once it has slid in
      layer->enterSingleObjectToolModeForObject(texts.first()->textContainer());
      settle();
      panel = qobject_cast<EditTextContainerObjectToolsModeContentView*>(container->currentRolloverContentView());
    }
    ImageBrowserView* browser() const { return panel->fontSelectionImageBrowserView(); }
    // Headers marked "#", cells with their shown names.
    QStringList items() const {
      QStringList out;
      for (const auto& i : browser()->items()) {
        if (auto header = std::dynamic_pointer_cast<ImageBrowserGroupItem>(i)) out << QLatin1Char('#') + header->groupTitle();
        else out << i->identifier();
      }
      return out;
    }
    ImageBrowserItemRef item(const QString& id) const { return std::dynamic_pointer_cast<ImageBrowserItem>(browser()->itemWithIdentifier(id)); }
    QStringList selectedIds() const {
      QStringList out;
      for (const auto& i : browser()->selectedItems()) out << i->identifier();
      return out;
    }
    void search(const QString& text) { panel->fontSelectionImageBrowserViewSearchField()->setText(text); }
  };

 private slots:
  void initTestCase() {
    // Replaces the system's fonts by the list above and waits for the load, so each panel finds
    // the catalogue complete and the expected lists do not depend on the machine.
    ECFontCatalogue::setSharedLoader(fontFixture);
    QVERIFY(ECFontCatalogue::sharedCatalogue()->waitUntilLoaded());
  }
  void cleanupTestCase() { ECFontCatalogue::setSharedLoader(nullptr); }

  // The browser fills the room below the editor (under a line there), the search field takes the right half
  // of the bottom row, whatever the panel's size; nothing lies over anything else.
  void theColumnKeepsItsMeasures_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("as it came") << QSize(400, 800);
    // An odd width, which has no whole half; this is why the left edge of the search field may be
    // off by one below.
    QTest::newRow("narrow") << QSize(261, 600);
    QTest::newRow("wide") << QSize(640, 900);
  }
  void theColumnKeepsItsMeasures() {
    QFETCH(QSize, size);
    FontFixture f;
    f.container->resize(size);
    settle();
    QWidget* area = f.panel->viewForSubviews();
    const QRect r = f.panel->rectForContentViews();
    const auto frame = [area](const QWidget* w) { return EmbloraTest::frameIn(area, w); };
    QWidget* search = f.panel->fontSelectionImageBrowserViewSearchField();
    QWidget* scroll = f.browser()->parentWidget()->parentWidget();
    // With an editor above, one point goes to the line between it and the browser. The browser
    // gives up that point, and the search row stays where it is.
    const int top = f.panel->propertyEditorView() ? 1 : 0;
    QCOMPARE(frame(scroll), QRect(r.x(), r.y() + top, r.width(), r.height() - 32 - top));
    QCOMPARE(frame(search).bottom(), r.y() + r.height() - 6);
    QCOMPARE(frame(search).right(), r.x() + r.width() - 9);
    QVERIFY(qAbs(frame(search).left() - (r.x() + r.width() / 2)) <= 1);
    const QList<QWidget*> column =
        search->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(EmbloraTest::layoutFaults(search->parentWidget(), column), QStringList());
  }

  void cleanedNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("dots removed, dashes become spaces") << "Helvetica.Neue-Bold-Italic" << "HelveticaNeue Bold Italic";
    QTest::newRow("only dots") << "..." << "";
    QTest::newRow("plain") << "Zed" << "Zed";
  }
  void cleanedNames() {
    QFETCH(QString, name);
    QFETCH(QString, cleaned);
    QCOMPARE(EditTextContainerObjectToolsModeContentView::cleanupFontNameOrFamilyName(name), cleaned);
  }

  void searchWords_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("included");
    QTest::newRow("both words, any case") << "sans BOLD" << "Test Sans Bold" << "Test Sans" << true;
    QTest::newRow("bold only") << "sans BOLD" << "Test Serif Bold" << "Test Serif" << false;
    QTest::newRow("sans only") << "sans BOLD" << "Test Sans" << "Test Sans" << false;
    // Each word may be found in the shown name or in the family, in any order. Here both are in
    // the family alone.
    QTest::newRow("a word in the family only") << "mono sans" << "Other Name" << "Test Sans Mono" << true;
    QTest::newRow("blanks keep all") << "   " << "Anything" << "Any" << true;
    QTest::newRow("empty keeps all") << "" << "Anything" << "Any" << true;
  }
  void searchWords() {
    QFETCH(QString, search);
    QFETCH(QString, display);
    QFETCH(QString, family);
    QFETCH(bool, included);
    QCOMPARE(EditTextContainerObjectToolsModeContentView::shouldIncludeFont(fontFace("X", display, family), search), included);
  }

  // Families in order, each once with its faces under it, even where the font names sort across families.
  void itemsGroupedByFamily() {
    FontFixture f;
    QVERIFY(f.panel);
    QCOMPARE(f.panel->displayName(), Localized("_EditTextContainerObjectToolsModeContentView_Title"));
    QCOMPARE(f.items(), (QStringList{"#DejaVu Sans", "DejaVuSans", "DejaVuSans-Bold", "#Liberation Serif", "LiberationSerif-Italic", "#Ypsilon",
                                     "Z-Ypsilon", "B-Ypsilon", "A-Ypsilon-It", "#Zed", "A-Zed", "C-Zed"}));
    QStringList ids;
    for (const auto& i : f.browser()->items()) ids << i->identifier();
    // A set drops duplicates, so equal sizes mean that no identifier occurs twice. The prefix on
    // the headers keeps a family apart from a face of the same name.
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
    QVERIFY(ids.contains(QStringLiteral("FamilyName_DejaVu Sans")));
    // Cell names: the rest after the family, the normal-font label for nothing left, cleaned.
    QCOMPARE(f.item("DejaVuSans")->displayName(), Localized("_EditTextContainerObjectToolsModeContentView_NormalFont"));
    QCOMPARE(f.item("DejaVuSans-Bold")->displayName(), QStringLiteral("Bold"));
    // After the family Zed is taken off, A.Light loses its dot. For B-Ypsilon the dash left in
    // front of Bold becomes a space and is trimmed. C-Zed has a shown name without its family, so
    // that name is kept whole.
    QCOMPARE(f.item("A-Zed")->displayName(), QStringLiteral("ALight"));
    QCOMPARE(f.item("B-Ypsilon")->displayName(), QStringLiteral("Bold Wide"));
    QCOMPARE(f.item("C-Zed")->displayName(), QStringLiteral("Something Else"));
    QCOMPARE(f.item("DejaVuSans-Bold")->representedObject().value<QFont>().pointSizeF(), 30.0);
    // The edited text's font is selected.
    QCOMPARE(f.selectedIds(), QStringList{"DejaVuSans"});
    // Escape typed into the search line leaves the mode, as anywhere in the panel.
    pressEscape(f.panel->fontSelectionImageBrowserViewSearchField());
    QVERIFY(!f.layer->isInSingleObjectToolMode());
  }

  // The cells widen so that their columns fill the row, as in the clip-art panel.
  void cellsFillTheWidth() {
    FontFixture f;
    f.container->resize(330, 900);
    settle();
    ImageBrowserView* browser = f.browser();
    auto* scroll = qobject_cast<QAbstractScrollArea*>(browser->parentWidget()->parentWidget());
    QVERIFY(scroll);
    const int w = browser->width() - (scroll->verticalScrollBar()->isVisible() ? 0 : scroll->verticalScrollBar()->sizeHint().width());
    const int sp = browser->cellSpacing();
    // The same sum as for clip art with a smallest width of 96. With a spacing of 8 and w = 300 it
    // is 292 / 104, so 2 columns, and the 84 to spare widen each cell by 42.
    const int columns = int((w - sp) / (96 + sp));
    const double spare = w - sp - columns * (browser->cellSize().width() + sp);
    QVERIFY2(spare >= 0 && spare < columns, qPrintable(QString::number(spare)));
  }

  // A search rebuilds the list from the same items, so no preview is rendered twice.
  void searchKeepsThePreviews() {
    FontFixture f;
    const auto haveImages = [&] {
      for (const auto& i : f.browser()->items()) {
        if (auto image = std::dynamic_pointer_cast<ImageBrowserItem>(i); image && image->imageRef().isNull()) return false;
      }
      return true;
    };
    // The previews arrive over time while events run, so the test waits until no cell lacks one.
    // Headers have no preview and are passed over.
    QTRY_VERIFY_WITH_TIMEOUT(haveImages(), 20000);
    const ImageBrowserItemRef bold = f.item("DejaVuSans-Bold");
    const QStringList all = f.items();
    f.search(QStringLiteral("sans BOLD"));
    QCOMPARE(f.items(), (QStringList{"#DejaVu Sans", "DejaVuSans-Bold"}));
    QCOMPARE(f.selectedIds(), QStringList());  // the edited text's font is not listed
    // The same item object, not an equal one, since the finished preview is kept in the item.
    QCOMPARE(f.item("DejaVuSans-Bold"), bold);
    QVERIFY(f.browser()->itemsWithMissingImage().isEmpty());
    f.search(QStringLiteral("  "));
    QCOMPARE(f.items(), all);
    QVERIFY(f.browser()->itemsWithMissingImage().isEmpty());
    QVERIFY(haveImages());
    QCOMPARE(f.selectedIds(), QStringList{"DejaVuSans"});
  }

  void clickGivesEverySelectedTextTheFont() {
    FontFixture f(3);
    QVERIFY(f.panel);
    const ECRef<ECRectObject> box = f.rect(QStringLiteral("box"));
    ECBaseObjectList selection;
    for (const auto& t : f.texts) selection << t;
    // A selected object that is no text must be passed over by the click without stopping the
    // others from changing.
    selection << box;
    f.layer->setSelectedObjects(selection);
    settle();
    QCOMPARE(f.container->currentRolloverContentView(), f.panel);
    // Selecting may have left something on the stack; emptied here, it holds the click alone,
    // which the count of undo steps below needs.
    f.undo.removeAllActions();
    f.panel->imageBrowserViewDidClickOnItem(f.browser(), f.item("LiberationSerif-Italic"), nullptr);
    QCOMPARE(f.undo.groupingLevel(), 0);
    for (const auto& t : f.texts) {
      const QFont font = t->textContainer()->font();
      QCOMPARE(font.family(), QStringLiteral("Liberation Serif"));
      QCOMPARE(ECTextContainer::fontNameForFont(font), QStringLiteral("LiberationSerif-Italic"));
      // The texts came with 40, 60 and 80. The click hands on the edited text's font together with
      // its size, so all three end at 40.
      QCOMPARE(t->textContainer()->fontSize(), 40.0);  // the edited text's size
    }
    QCOMPARE(f.selectedIds(), QStringList{"LiberationSerif-Italic"});
    settle();
    // One step takes all three back.
    QVERIFY(f.undo.undo());
    QVERIFY(!f.undo.canUndo());
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(f.texts.at(i)->textContainer()->font().family(), QStringLiteral("DejaVu Sans"));
      QCOMPARE(f.texts.at(i)->textContainer()->fontSize(), 40.0 + 20 * i);
    }
    QCOMPARE(f.selectedIds(), QStringList{"DejaVuSans"});
  }

  // The previews wear the edited text's styles and are drawn from a free-standing object.
  void previewsShowTheTextsStyles() {
    FontFixture f;
    QVERIFY(f.panel->filterPresetForPreview());
    QCOMPARE(f.panel->filterPresetForPreview()->filters().size(), 1);
    QCOMPARE(f.panel->filterPresetForPreview()->filters().first()->className(), QStringLiteral("ECFillWithColorFilter"));
    // Counted before a preview is drawn and compared afterwards, with the text itself, to show
    // that drawing neither adds a style to the edited object nor puts sample text into it.
    const int filters = int(f.texts.first()->filters().size());
    const QImage image = f.panel->imageBrowserViewRequestsImageForItem({}, f.item("DejaVuSans-Bold"), 2.0);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() <= 256 && image.height() <= 256);
    QCOMPARE(int(f.texts.first()->filters().size()), filters);
    QCOMPARE(f.texts.first()->textContainer()->text(), QStringLiteral("Text 0"));
  }

  // The list comes once the catalogue has loaded, and follows a new catalogue.
  void listFollowsTheCatalogue() {
    QSemaphore release;
    // Never leaves the loader waiting, whatever fails.
    const auto unblock = qScopeGuard([&] { release.release(100); });
    ECFontCatalogue::setSharedLoader([&] {
      // Holds the loader here while the panel is opened, so the catalogue is certain to be still
      // loading at that moment. One release below lets exactly this load finish.
      release.acquire();
      return QList<ECFontFace>{fontFace("DejaVuSans", "DejaVu Sans", "DejaVu Sans", "Book")};
    });
    {
      FontFixture f;
      QVERIFY(f.panel);
      QVERIFY(f.browser()->items().size() > 0);  // the last finished list meanwhile
      release.release();
      QTRY_COMPARE(f.items(), (QStringList{"#DejaVu Sans", "DejaVuSans"}));
      QCOMPARE(f.selectedIds(), QStringList{"DejaVuSans"});
    }
    // The loader above refers to the local semaphore, so it is replaced, and the new load awaited,
    // before this function returns. The cases that follow get the full list again.
    ECFontCatalogue::setSharedLoader(fontFixture);
    QVERIFY(ECFontCatalogue::sharedCatalogue()->waitUntilLoaded());
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Gathers the results of all five classes. qExec() returns 0 when nothing failed, so the exit
  // code stays 0 only if every class passed, and a failure in one does not keep the later ones
  // from running.
  int status = 0;
  {
    // Each test object has a scope of its own and is destroyed before the next class starts, while
    // the one application object serves them all.
    TestEditTools tools;
    status |= QTest::qExec(&tools, argc, argv);
  }
  {
    TestGradientSteps gradient;
    status |= QTest::qExec(&gradient, argc, argv);
  }
  {
    TestPatternPanel patterns;
    status |= QTest::qExec(&patterns, argc, argv);
  }
  {
    TestClipartPanel clipart;
    status |= QTest::qExec(&clipart, argc, argv);
  }
  {
    TestFontPanel fonts;
    status |= QTest::qExec(&fonts, argc, argv);
  }
  return status;
}
#include "tst_edittools.moc"
