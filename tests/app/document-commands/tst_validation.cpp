// One validation rule per command: the undo level, check marks, commands whose sheet or widget is not
// built, the export modes each command opens, and one validation pass per event cycle.
#include "BaseFloatingWidget.h"
#include "BaseSheet.h"
#include "CommandValidator.h"
#include "CommandsFixture.h"
#include "TestSupport.h"
#include "DocumentCommandFactories.h"
#include "ECGroupObject.h"
#include "ECInstanceObject.h"
#include "ECRectObject.h"
#include "ECUndoManager.h"
#include "MenuSupport.h"
#include "PropertyEditorControls.h"
#include "PropertyEditorView.h"
#include "FieldValueEditors.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTest>

namespace {
// A sheet that only records that it was made and opened.
class RecordingSheet : public BaseSheet {
 public:
  // The counter belongs to the caller and is held by pointer, so it has to outlive the opening of
  // the sheet.
  explicit RecordingSheet(int* opened) : m_opened(opened) {}
  void sheetWillAppear() override {
    ++*m_opened;
    // The close is queued so that the sheet finishes appearing first; it runs on a later turn of
    // the event loop. With the sheet as context object, Qt drops the call if the sheet is gone by
    // then.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
  }

 private:
  int* m_opened;
};

// A document of the controller, with its window made.
MyDocument* openDocument(MyDocumentController* controller) {
  // For the tests that work through mainWindow(). Each of them closes the document itself at the
  // end and runs the event loop once more.
  auto* doc = new MyDocument();
  controller->addDocument(doc);
  doc->makeWindowControllers();
  return doc;
}

// The frame is set before the object joins the container, so undoing the add takes the finished
// rectangle away in one step.
ECBaseObjectRef addRect(ECObjectsContainer* c, const QRectF& frame = QRectF(10, 10, 40, 40)) {
  auto r = std::make_shared<ECRectObject>(c);
  r->setFrame(frame);
  c->addNewlyCreatedObject(r);
  return r;
}
}  // namespace

// The tests put their questions either straight to the document, through validateUserInterfaceItem
// and validateToolbarItem, or read the menu items that the window's validator has updated.
class TestValidation : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;

 private slots:
  void initTestCase() {
    controller = new MyDocumentController();
    ECDocument::initTempPath();
  }
  // Some tests swap entries of the shared factories, one of them for a lambda that captures its
  // locals by reference. Restoring them here keeps a later test from calling into a stack frame
  // that no longer exists.
  void cleanup() { DocumentCommandFactories::resetToBuiltFactories(); }

  void undoOnlyOutsideAnOpenGroup() {
    CommandsFixture f(controller);
    addRect(f.container());
    // Lets the add become a finished undo step before the test opens a group of its own.
    CommandsFixture::settle();
    QVERIFY(f.undo()->canUndo());
    // The answer is an optional. Comparing it with std::optional<bool>(true) also demands that the
    // document has a rule for the command; an empty answer would fail.
    QCOMPARE(f.doc->validateUserInterfaceItem("undo", nullptr), std::optional<bool>(true));
    // A sheet's group stays open across events: undo would take back half of it.
    f.undo()->beginUndoGrouping();
    QCOMPARE(f.doc->validateUserInterfaceItem("undo", nullptr), std::optional<bool>(false));
    QCOMPARE(f.doc->validateToolbarItem(QStringLiteral("Undo")), false);
    const int count = f.container()->objects().size();
    // Calls the command although it is disabled: with a group open it has to leave the objects
    // alone, not merely be greyed out.
    f.doc->undo(nullptr);
    QCOMPARE(f.container()->objects().size(), count);
    f.undo()->endUndoGrouping();
    QCOMPARE(f.doc->validateUserInterfaceItem("undo", nullptr), std::optional<bool>(true));
    // The group that was opened and closed held no change, and it does not count as a step: this
    // undo takes back the rectangle, so the count drops by one.
    f.doc->undo(nullptr);
    QCOMPARE(f.container()->objects().size(), count - 1);
    QCOMPARE(f.doc->validateUserInterfaceItem("redo", nullptr), std::optional<bool>(true));
  }

  // The toolbar's Undo while a field is being typed into: the field's group ends and the typing is taken back
  // as one step. Inside another open group (a sheet) it stays off.
  void undoWhileTypingTakesBackTheTyping_data() {
    QTest::addColumn<bool>("insideASheet");
    QTest::newRow("typing alone") << false;
    QTest::newRow("typing inside a sheet's group") << true;
  }
  // Types into a real property editor bound to the rectangle, then asks the document to validate
  // and to undo. The two rows differ only in whether a group was already open before the typing
  // began.
  void undoWhileTypingTakesBackTheTyping() {
    QFETCH(bool, insideASheet);
    CommandsFixture f(controller);
    const ECBaseObjectRef rect = addRect(f.container());
    rect->setUserName(QStringLiteral("Loaf"));
    // Closes the step that set the name, so undoing the typing leads back to \"Loaf\" and not to
    // the state before the name was given.
    CommandsFixture::settle();
    // Opened before the field begins its own group, so the typing is nested inside it, as it would
    // be under a sheet.
    if (insideASheet) f.undo()->beginUndoGrouping();
    PropertyEditorView view;
    view.setUndoManager(f.undo());
    view.resize(300, 200);
    view.show();
    // One dictionary makes one editor: it names the editor class and the property of the rectangle
    // that the editor edits.
    view.rebuildForValueDescriptionProperties(
        {QVariantMap{{ValueDescriptionKey::PropertyEditorClassName, QStringLiteral("StringValueEditor")},
                     {ValueDescriptionKey::ValueTargetKey, QStringLiteral("userName")}}},
        rect, false);
    auto* editor = qobject_cast<StringValueEditor*>(view.valueEditors().value(0));
    QVERIFY(editor);
    auto* field = editor->fields().value(0);
    field->setFocus();
    // The typed letters replace the selected text; without the selection they would be added to
    // \"Loaf\".
    field->selectAll();
    QTest::keyClicks(field, "Bun");
    // The name changes while the field still has the focus, with no Return pressed, so the undo
    // below meets a group that is still open.
    QCOMPARE(rect->userName(), QStringLiteral("Bun"));
    QCOMPARE(f.doc->validateUserInterfaceItem("undo", nullptr), std::optional<bool>(!insideASheet));
    QCOMPARE(f.doc->validateToolbarItem(QStringLiteral("Undo")), !insideASheet);
    f.doc->undo(nullptr);
    QCOMPARE(rect->userName(), insideASheet ? QStringLiteral("Bun") : QStringLiteral("Loaf"));
    // Inside the sheet both groups are still open, the sheet's and the field's, which makes 2.
    // Without the sheet the undo ended the field's group, which leaves 0.
    QCOMPARE(f.undo()->groupingLevel(), insideASheet ? 2 : 0);
    if (insideASheet) return;
    // Typing again after the undo is a step of its own.
    QTest::keyClicks(field, "s");
    f.doc->undo(nullptr);
    QCOMPARE(rect->userName(), QStringLiteral("Loaf"));
  }

  void checkMarksFollowTheContainer_data() {
    QTest::addColumn<QByteArray>("action");
    QTest::newRow("snapping") << QByteArray("toggleSnapping");
    QTest::newRow("rulers") << QByteArray("toggleRulers");
    QTest::newRow("ruler guides") << QByteArray("toggleRulerGuides");
  }
  // Compares the menu item's check mark with the container's own flag, then runs the command and
  // compares again.
  void checkMarksFollowTheContainer() {
    QFETCH(QByteArray, action);
    CommandsFixture f(controller);
    QAction item;
    const auto value = [&] {
      ECObjectsContainer* c = f.container();
      // The last branch takes any action that is not one of the first two, so a new row in the
      // table needs a branch of its own here or it is compared with the ruler guides.
      return action == "toggleSnapping" ? c->snappingEnabled() : action == "toggleRulers" ? c->showRulers() : c->showRulerGuides();
    };
    // Two rounds cover both states without knowing the default: the first meets the flag as the
    // document starts, the second meets it after the command has flipped it.
    for (int round = 0; round < 2; ++round) {
      QCOMPARE(f.doc->validateUserInterfaceItem(action, &item), std::optional<bool>(true));
      QCOMPARE(menuItemState(&item) == MenuItemState::On, value());
      f.run(action.constData());
    }
  }

  // Several rows stand on the two sides of a limit: delete and align change between none and one,
  // distribute between two and three, instance between one and two. The ungroup row has enough
  // objects selected, but none of them is a group.
  void selectionRules_data() {
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<int>("selected");  // how many of three rectangles
    QTest::addColumn<bool>("enabled");
    QTest::newRow("delete, none") << QByteArray("delete") << 0 << false;
    QTest::newRow("delete, one") << QByteArray("delete") << 1 << true;
    QTest::newRow("align, none") << QByteArray("alignLeft") << 0 << false;
    QTest::newRow("align, one (to the canvas)") << QByteArray("alignLeft") << 1 << true;
    QTest::newRow("align, two") << QByteArray("alignLeft") << 2 << true;
    QTest::newRow("distribute, two") << QByteArray("distributeVertical") << 2 << false;
    QTest::newRow("distribute, three") << QByteArray("distributeVertical") << 3 << true;
    QTest::newRow("group, none") << QByteArray("addGroup") << 0 << false;
    QTest::newRow("group, one") << QByteArray("addGroup") << 1 << true;
    QTest::newRow("ungroup, rectangles") << QByteArray("ungroup") << 2 << false;
    QTest::newRow("instance, one") << QByteArray("addInstance") << 1 << true;
    QTest::newRow("instance, two") << QByteArray("addInstance") << 2 << false;
    QTest::newRow("copy styles, two") << QByteArray("copyFilters") << 2 << false;
    QTest::newRow("mirror, one") << QByteArray("mirrorHorizontal") << 1 << true;
  }
  void selectionRules() {
    QFETCH(QByteArray, action);
    QFETCH(int, selected);
    QFETCH(bool, enabled);
    CommandsFixture f(controller);
    ECBaseObjectList rects;
    // The rectangles stand at (10, 10), (70, 40) and (130, 70). At 40 points a side they do not
    // overlap, and they differ in both directions.
    for (int i = 0; i < 3; ++i) rects << addRect(f.container(), QRectF(10 + 60 * i, 10 + 30 * i, 40, 40));
    CommandsFixture::settle();
    // mid(0, n) takes the first n rectangles; for 0 it gives an empty list.
    f.layer()->setSelectedObjects(rects.mid(0, selected));
    // A command for which the document returns no answer counts as enabled, so such a command
    // satisfies the rows that expect true.
    QCOMPARE(f.doc->validateUserInterfaceItem(action, nullptr).value_or(true), enabled);
  }

  void commandsWithoutTheirSheetOrWidget_data() {
    QTest::addColumn<QByteArray>("action");
    for (const char* a : {"canvas", "colorSuggestions", "typographySuggestions", "combine", "objectTemplates", "grid", "labels", "snapping",
                          "export", "batchExport", "exportAsPNG", "exportAsSVG"})
      QTest::newRow(a) << QByteArray(a);
  }
  // Takes all factories away and checks two things: validation says no, and a direct call neither
  // changes the document nor shows a widget.
  void commandsWithoutTheirSheetOrWidget() {
    QFETCH(QByteArray, action);
    CommandsFixture f(controller);
    // With an object selected, a refusal cannot be put down to an empty selection.
    f.layer()->setSelectedObjects(ECBaseObjectList{addRect(f.container())});
    CommandsFixture::settle();
    // A default-made set has no sheet or widget to offer. It replaces the shared one until cleanup
    // puts the built factories back.
    DocumentCommandFactories::shared() = DocumentCommandFactories();
    QCOMPARE(f.doc->validateUserInterfaceItem(action, nullptr), std::optional<bool>(false));
    // A call anyway (a stale item) only beeps.
    const QString before = f.snapshot();
    // The export command is validated under one name and run under another; for the other rows the
    // action name is also the slot name.
    const char* slot = action == "export" ? "performExport" : action.constData();
    f.run(slot);
    QCOMPARE(f.snapshot(), before);
    QVERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
  }

  // The numbers are compared with the enum value cast to int, so reordering ECExportControllerMode
  // breaks these rows. The −1 of the first row is a filler: the mode is not checked for the
  // command that exports the selection.
  void exportCommandsOpenTheirModes_data() {
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<int>("mode");
    QTest::newRow("export") << QByteArray("performExport") << true << -1;
    const std::pair<const char*, int> modes[] = {
        {"batchExport", 0},    {"exportAsPNG", 1}, {"exportAsJPG", 2}, {"exportAsHEIF", 3}, {"exportAsPhotoshop", 4},
        {"exportAsLayers", 5}, {"exportAsPDF", 6}, {"exportAsEPS", 7}, {"exportAsSVG", 8},  {"exportAsBrandKit", 9}};
    for (const auto& [slot, mode] : modes) QTest::newRow(slot) << QByteArray(slot) << false << mode;
  }
  void exportCommandsOpenTheirModes() {
    QFETCH(QByteArray, slot);
    QFETCH(bool, selection);
    QFETCH(int, mode);
    CommandsFixture f(controller);
    int opened = 0;
    bool askedSelection = false;
    // Starts outside the numbers used in the table, so a factory that was never called cannot pass
    // by chance.
    int askedMode = -100;
    QString askedName;
    ECRef<ECDocument> askedDocument;
    // Stands in for the factory of the export sheet: it notes what the command asked for and
    // returns a sheet that only counts. The locals are captured by reference, which holds because
    // the command runs inside this test.
    DocumentCommandFactories::shared().exportSheet = [&](const ECRef<ECDocument>& d, bool s, ECExportControllerMode m,
                                                         const QString& name) -> BaseSheet* {
      askedDocument = d;
      askedSelection = s;
      askedMode = int(m);
      askedName = name;
      return new RecordingSheet(&opened);
    };
    f.run(slot.constData());
    // The count goes up in sheetWillAppear, so this proves that the sheet was opened, not just
    // made, and that it was opened once.
    QCOMPARE(opened, 1);
    QCOMPARE(askedDocument, f.doc->document());
    QCOMPARE(askedSelection, selection);
    if (!selection) QCOMPARE(askedMode, mode);
    QCOMPARE(askedName, f.doc->displayName());
    // Gives the sheet's queued close its turn while the fixture and the counter still exist.
    CommandsFixture::settle();
  }

  // Deleting the root object of an instance asks first. The test goes in by the window's key
  // handler instead of the delete command and expects the same question.
  void theDeleteKeyWarnsAsTheCommandDoes() {
    auto* doc = openDocument(controller);
    ECObjectsContainer* c = doc->objectsContainer();
    const auto root = addRect(c);
    auto instance = std::make_shared<ECInstanceObject>(c);
    // The root is set before the instance joins the container; the call can refuse, so its answer
    // is checked.
    QVERIFY(instance->setRootObjectOfInstance(root));
    c->addNewlyCreatedObject(instance);
    CommandsFixture::spin(20);
    QStringList asked;
    // Notes each question and answers with the second button, which here keeps the object. It is
    // removed again below because cleanup does not reset alerts.
    Alert::setTestResponder([&](const Alert& alert) -> std::optional<int> {
      asked << alert.messageText();
      return Alert::SecondButtonReturn;
    });
    doc->mainWindow()->canvasRootLayer()->setSelectedObjects(ECBaseObjectList{root});
    QVERIFY(doc->mainWindow()->handleKeyPressForCanvas(Qt::Key_Delete));
    CommandsFixture::spin(20);
    Alert::setTestResponder({});
    // Exactly one question: none would mean the key skips the warning, two that it passes through
    // the warning twice.
    QCOMPARE(asked.size(), 1);
    QVERIFY(c->containsObject(root.get()));
    doc->close();
    QCoreApplication::processEvents();
  }

  void oneValidationPassPerEventCycle() {
    auto* doc = openDocument(controller);
    MainWindow* window = doc->mainWindow();
    QVERIFY(window && window->commandValidator());
    ECObjectsContainer* c = doc->objectsContainer();
    ECBaseObjectList rects;
    for (int i = 0; i < 4; ++i) rects << addRect(c, QRectF(10 + 50 * i, 10, 40, 40));
    // Lets the passes caused by opening the window and adding the rectangles finish, so the count
    // taken next is stable.
    CommandsFixture::spin(30);
    const int before = window->commandValidator()->validationPassCount();
    ECCanvasRootLayer* layer = window->canvasRootLayer();
    // Fifty changes without a turn of the event loop between them. The index runs 0, 1, 2, 3, 0
    // and so on, so each selection differs from the one before it and none can be dropped as
    // unchanged.
    for (int i = 0; i < 50; ++i) layer->setSelectedObjects(ECBaseObjectList{rects[i % 4]});
    CommandsFixture::spin(30);
    // One pass for the whole burst: not fifty, and not none, which would leave the menus stale.
    QCOMPARE(window->commandValidator()->validationPassCount(), before + 1);
    // The pass reached the menus: Delete is on now that something is selected.
    QAction* del = window->menuBar()->findChild<QAction*>(QStringLiteral("deleteMenuItem"));
    QVERIFY(del && del->isEnabled());
    layer->setSelectedObjects(std::nullopt);
    CommandsFixture::spin(30);
    QVERIFY(!del->isEnabled());
    doc->close();
    QCoreApplication::processEvents();
  }

  // The chain starts at the focused widget: Select All answers from the canvas once the focus is there,
  // though nothing else changed (a click on the canvas's backdrop with nothing selected), or its shortcut
  // stays off.
  void theItemsFollowTheFocus() {
    auto* doc = openDocument(controller);
    MainWindow* window = doc->mainWindow();
    QVERIFY(window && window->commandValidator());
    // With an object in the document, a disabled Select All can only come from the focus, not from
    // an empty canvas.
    addRect(doc->objectsContainer());
    window->show();
    window->activateWindow();
    // A widget gets the keyboard focus only in the active window, so the hasFocus checks below
    // depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(window));
    // A plain widget that takes the focus but has no Select All of its own. The window is its
    // parent and deletes it.
    auto* elsewhere = new QWidget(window);
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    elsewhere->show();
    elsewhere->setFocus();
    CommandsFixture::spin(30);
    QVERIFY(elsewhere->hasFocus());
    QAction* selectAll = window->menuBar()->findChild<QAction*>(QStringLiteral("selectAllMenuItem"));
    QVERIFY(selectAll && !selectAll->isEnabled());
    window->canvasView()->setFocus();
    CommandsFixture::spin(30);
    QVERIFY(window->canvasView()->hasFocus());
    QVERIFY(selectAll->isEnabled());
    // Moving the focus away again shows that the item follows in both directions and does not
    // simply stay on once enabled.
    elsewhere->setFocus();
    CommandsFixture::spin(30);
    QVERIFY(!selectAll->isEnabled());
    doc->close();
    QCoreApplication::processEvents();
  }

  // The steps of a drag change objects in every cycle; the commands are validated when it ends, not at each
  // step, and what changed meanwhile shows then (the move can be undone).
  void aDragValidatesTheCommandsWhenItEnds() {
    auto* doc = openDocument(controller);
    MainWindow* window = doc->mainWindow();
    QVERIFY(window && window->commandValidator());
    ECBaseObjectRef rect = addRect(doc->objectsContainer(), QRectF(100, 100, 80, 60));
    ECCanvasRootLayer* layer = window->canvasRootLayer();
    CommandsFixture::spin(30);
    // Empties the undo stack after the add has settled, so the Undo item starts disabled and only
    // the move can enable it.
    doc->undoManager()->removeAllActions();
    layer->setSelectedObjects(ECBaseObjectList{rect});
    CommandsFixture::spin(30);
    QAction* undo = window->menuBar()->findChild<QAction*>(QStringLiteral("undoMenuItem"));
    QVERIFY(undo && !undo->isEnabled());
    const int before = window->commandValidator()->validationPassCount();
    // The point (140, 130) is the middle of the rectangle: 100 + 80 / 2 and 100 + 60 / 2. The
    // mouse methods take root layer coordinates, hence the conversion.
    const QPointF start = layer->convertPointFromCanvasCoordinatesToRootLayer(QPointF(140, 130));
    layer->mouseDownAtPoint(start, ECModifierNone, 1);
    for (int i = 1; i <= 20; ++i) {
      // The offset is counted from the start point, not from the last step; the twentieth step is
      // at (80, 40), the same place where the button is released.
      layer->mouseDraggedToPoint(start + QPointF(4 * i, 2 * i), ECModifierNone);
      // Runs the event loop after each step. Without these turns the count would stay put merely
      // because no pass had a chance to run.
      CommandsFixture::spin(2);
    }
    // Confirms that the drag is still going on when the count is compared, so the result does not
    // come from a drag that never started.
    QVERIFY(layer->userIsCurrentlyModifyingObjects());
    QCOMPARE(window->commandValidator()->validationPassCount(), before);
    layer->mouseUpAtPoint(start + QPointF(80, 40), ECModifierNone);
    CommandsFixture::spin(30);
    QVERIFY(window->commandValidator()->validationPassCount() > before);
    // Checks only that the rectangle moved: the offset was given in layer coordinates, so the
    // distance on the canvas depends on the conversion.
    QVERIFY(rect->frame().topLeft() != QPointF(100, 100));
    QVERIFY(undo->isEnabled());
    doc->close();
    QCoreApplication::processEvents();
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestValidation test;
  // qExec returns the number of failed tests, so the process ends with 0 only when everything
  // passed.
  return QTest::qExec(&test, argc, argv);
}
#include "tst_validation.moc"
