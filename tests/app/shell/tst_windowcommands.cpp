// Commands of the real document window as a user reaches them: keys, the menu bar's entries and the
// states the menus show.
#include "CanvasView.h"
#include "ECDocument.h"
#include "ECCanvasRootLayer.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "FieldValueEditors.h"
#include "Localized.h"
#include "ObjectPropertiesContentView.h"
#include "PropertyEditorControls.h"
#include "ECTextObject.h"
#include "SharedFontPanel.h"
#include "MainWindow.h"
#include "MyDocument.h"
#include "MyDocumentController.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

namespace {
struct Window {
  MyDocument* doc = nullptr;
  explicit Window(MyDocumentController* controller) {
    UserDefaults::standardUserDefaults()->setInteger(400, QStringLiteral("DefaultCanvasWidth"));
    UserDefaults::standardUserDefaults()->setInteger(300, QStringLiteral("DefaultCanvasHeight"));
    doc = new MyDocument();
    controller->addDocument(doc);
    doc->makeWindowControllers();
    window()->show();
    window()->activateWindow();
  }
  ~Window() {
    doc->close();
    QCoreApplication::processEvents();
  }
  MainWindow* window() const { return doc->mainWindow(); }
  ECObjectsContainer* container() const { return doc->objectsContainer(); }
  ECCanvasRootLayer* layer() const { return window()->canvasRootLayer(); }
  ECBaseObjectRef addRect(const QRectF& frame) const {
    auto r = std::make_shared<ECRectObject>(container());
    r->setFrame(frame);
    container()->addNewlyCreatedObject(r);
    return r;
  }
  // Two rectangles, (10, 20, 40, 30) and (100, 150, 60, 20), grouped; the group selected, its inspector shown.
  struct Grouped {
    ECBaseObjectRef a, b, group;
    InspectorContentView* inspector = nullptr;
  };
  Grouped selectGroupOfTwo() const {
    Grouped g{addRect(QRectF(10, 20, 40, 30)), addRect(QRectF(100, 150, 60, 20)), nullptr, nullptr};
    g.group = container()->groupObjects({g.a, g.b});
    layer()->setSelectedObjects(ECBaseObjectList{g.group});
    QCoreApplication::processEvents();
    g.inspector = window()->findChild<InspectorContentView*>();
    return g;
  }
  // The menu bar's entries for a command, with the menu each is in.
  QList<QPair<QAction*, QMenu*>> entries(const QByteArray& action) const {
    QList<QPair<QAction*, QMenu*>> found;
    for (QMenu* menu : window()->menuBar()->findChildren<QMenu*>()) {
      for (QAction* a : menu->actions()) {
        if (a->property("emblora_action").toByteArray() == action) found.append({a, menu});
      }
    }
    return found;
  }
  // The menu bar's entry with this text (entries that name no command).
  QAction* entryTitled(const QString& text) const {
    for (QMenu* menu : window()->menuBar()->findChildren<QMenu*>()) {
      for (QAction* a : menu->actions()) {
        if (a->text() == text) return a;
      }
    }
    return nullptr;
  }
  // Chooses the menu bar's entry as a user does: its menu opens (validating it), then the entry is picked.
  bool choose(const QByteArray& action) const {
    const auto found = entries(action);
    if (found.isEmpty()) return false;
    emit found.first().second->aboutToShow();
    if (!found.first().first->isEnabled()) return false;
    found.first().first->trigger();
    return true;
  }
};
}  // namespace

class TestWindowCommands : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;

 private slots:
  void initTestCase() {
    controller = new MyDocumentController();
    ECDocument::initTempPath();
  }

  // The plus sign needs Shift on most layouts; the keypad's plus comes with the keypad modifier.
  void zoomInKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift+= (the plus sign)") << int(Qt::Key_Plus) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+plus") << int(Qt::Key_Plus) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+plus on the keypad") << int(Qt::Key_Plus) << int(Qt::ControlModifier | Qt::KeypadModifier);
  }
  void zoomInKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Window w(controller);
    QVERIFY(QTest::qWaitForWindowActive(w.window()));
    CanvasView* view = w.window()->canvasView();
    const double before = view->zoomFactor();
    QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY2(view->zoomFactor() > before, qPrintable(QStringLiteral("zoom stays %1").arg(view->zoomFactor())));
    // And back out with Ctrl+-.
    const double zoomed = view->zoomFactor();
    QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    QTRY_VERIFY(view->zoomFactor() < zoomed);
  }

  // One object, or one group, is aligned to the canvas; two or more to each other.
  void alignFromTheMenu_data() {
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QString>("selection");  // "one", "group", "two"
    QTest::addColumn<QList<QRectF>>("expected");
    // Canvas 400 × 300; a (10,20 40×30), b (100,150 60×20).
    QTest::newRow("one centred on the canvas") << QByteArray("alignCenter") << "one" << QList<QRectF>{{180, 20, 40, 30}};
    QTest::newRow("one in the canvas's middle") << QByteArray("alignMiddle") << "one" << QList<QRectF>{{10, 135, 40, 30}};
    QTest::newRow("one to the canvas's right") << QByteArray("alignRight") << "one" << QList<QRectF>{{360, 20, 40, 30}};
    QTest::newRow("one group centred") << QByteArray("alignCenter") << "group" << QList<QRectF>{{125, 20, 150, 150}};
    QTest::newRow("two to each other's left") << QByteArray("alignLeft") << "two" << QList<QRectF>{{10, 20, 40, 30}, {10, 150, 60, 20}};
    QTest::newRow("two to each other's centre") << QByteArray("alignCenter") << "two"
                                                << QList<QRectF>{{65, 20, 40, 30}, {55, 150, 60, 20}};
  }
  void alignFromTheMenu() {
    QFETCH(QByteArray, action);
    QFETCH(QString, selection);
    QFETCH(QList<QRectF>, expected);
    Window w(controller);
    const auto a = w.addRect(QRectF(10, 20, 40, 30));
    const auto b = w.addRect(QRectF(100, 150, 60, 20));
    ECBaseObjectList moved{a};
    if (selection == "two") moved = {a, b};
    if (selection == "group") moved = {w.container()->groupObjects({a, b})};
    QVERIFY(moved.first());
    w.layer()->setSelectedObjects(moved);
    QVERIFY2(w.choose(action), "the entry is on");
    for (int i = 0; i < expected.size(); ++i) QCOMPARE(moved[i]->maskRect(), expected[i]);
    // Nothing selected: nothing to align.
    w.layer()->setSelectedObjects(ECBaseObjectList{});
    QVERIFY(!w.choose(action));
  }

  // New objects are centred on the part of the canvas the user sees: a text box by its box, whose letters
  // fill only its top corner.
  void newObjectsAreCentredOnTheVisibleCanvas_data() {
    QTest::addColumn<QString>("entryKey");
    QTest::addColumn<bool>("byFrame");
    QTest::newRow("rectangle") << "_Menu_InsertRect" << false;
    QTest::newRow("text box") << "_Menu_InsertTextBox" << true;
    QTest::newRow("text") << "_Menu_InsertText" << false;
  }
  void newObjectsAreCentredOnTheVisibleCanvas() {
    QFETCH(QString, entryKey);
    QFETCH(bool, byFrame);
    Window w(controller);
    CanvasView* view = w.window()->canvasView();
    // Scrolled off the canvas's centre: zoomed in, the view shows its top-left part.
    view->setZoomFactor(3);
    view->scrollRectToVisible(QRectF(0, 0, 10, 10));
    QCoreApplication::processEvents();
    QAction* entry = w.entryTitled(Localized(qPrintable(entryKey)));
    QVERIFY2(entry, qPrintable(entryKey));
    entry->trigger();
    QCOMPARE(w.container()->objects().size(), 1);
    const ECBaseObjectRef added = w.container()->objects().first();
    const QRectF placed = byFrame ? added->frame() : added->maskRect();
    const QPointF target = w.layer()->currentlyVisibleRect().center();
    QVERIFY2(QLineF(placed.center(), target).length() < 0.5,
             qPrintable(QStringLiteral("centred at %1, %2 instead of %3, %4").arg(placed.center().x()).arg(placed.center().y()).arg(target.x()).arg(target.y())));
  }

  // Tab goes through every field of the inspector in order: Position's x, its y, then Size.
  void tabGoesFromPositionXToYToSize() {
    Window w(controller);
    QVERIFY(QTest::qWaitForWindowActive(w.window()));
    const auto rect = w.addRect(QRectF(10, 20, 40, 30));
    w.layer()->setSelectedObjects(ECBaseObjectList{rect});
    QCoreApplication::processEvents();
    auto* inspector = w.window()->findChild<InspectorContentView*>();
    QVERIFY(inspector && inspector->propertyEditorView());
    NumberFieldsValueEditor* position = nullptr;
    NumberFieldsValueEditor* size = nullptr;
    for (auto* editor : inspector->propertyEditorView()->findChildren<NumberFieldsValueEditor*>()) {
      if (editor->valueTargetKey() == QLatin1String("position")) position = editor;
      if (editor->valueTargetKey() == QLatin1String("size")) size = editor;
    }
    QVERIFY(position && size && position->fields().size() == 2 && size->fields().size() == 2);
    position->fields().at(0)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), position->fields().at(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), position->fields().at(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), size->fields().at(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), size->fields().at(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), size->fields().at(0));
  }

  // A group shows its size like any object, a new size scales its members, and its position and size follow
  // what its members do (a member turned grows its bounds).
  void aGroupShowsAndFollowsItsSizeAndPosition() {
    Window w(controller);
    const auto [a, b, group, inspector] = w.selectGroupOfTwo();
    QVERIFY(inspector && inspector->propertyEditorView());
    const auto editorFor = [&, inspector = inspector](const char* key) -> NumberFieldsValueEditor* {
      for (auto* editor : inspector->propertyEditorView()->findChildren<NumberFieldsValueEditor*>())
        if (editor->valueTargetKey() == QLatin1String(key)) return editor;
      return nullptr;
    };
    NumberFieldsValueEditor* size = editorFor("size");
    NumberFieldsValueEditor* position = editorFor("position");
    QVERIFY(size && position);
    QCOMPARE(size->fields().at(0)->text(), QStringLiteral("150"));
    // Typed as a user types: the members scale into the new width.
    size->fields().at(0)->setFocus();
    size->fields().at(0)->selectAll();
    QTest::keyClicks(size->fields().at(0), QStringLiteral("300"));
    QTest::keyClick(size->fields().at(0), Qt::Key_Return);
    QCOMPARE(group->maskRect().width(), 300.0);
    QCOMPARE(b->maskRect().width(), 120.0);
    // A member turned: the group's bounds, and what the inspector shows, follow.
    const QRectF before = group->maskRect();
    a->setRotation(45);
    QVERIFY(group->maskRect() != before);
    QVERIFY(group->maskRect().top() < before.top() - 1);
    QTRY_VERIFY2(std::abs(position->fields().at(1)->text().toDouble() - group->maskRect().top()) < 0.1,
                 qPrintable(QStringLiteral("shows %1 for %2").arg(position->fields().at(1)->text()).arg(group->maskRect().top())));
  }

  // A group shows its rotation like any object: typed in the inspector (the field follows each digit), its
  // members turn about their centres' mean, in one step that Edit ▸ Undo takes back; turned on the canvas, the
  // field follows.
  void aGroupShowsAndEditsItsRotation() {
    Window w(controller);
    const auto [a, b, group, inspector] = w.selectGroupOfTwo();
    QVERIFY(inspector && inspector->propertyEditorView());
    SliderValueEditor* rotation = nullptr;
    for (auto* editor : inspector->propertyEditorView()->findChildren<SliderValueEditor*>())
      if (editor->valueTargetKey() == QLatin1String("rotation")) rotation = editor;
    QVERIFY(rotation && rotation->valueField()->isVisibleTo(inspector));
    QCOMPARE(rotation->valueField()->text().toDouble(), 0.0);
    rotation->valueField()->setFocus();
    rotation->valueField()->selectAll();
    QTest::keyClicks(rotation->valueField(), QStringLiteral("90"));
    QTest::keyClick(rotation->valueField(), Qt::Key_Return);
    QCOMPARE(a->rotation(), 90.0);
    QCOMPARE(b->rotation(), 90.0);
    // A quarter turn about the mean of the centres, (80, 97.5): the members' centres go from (30, 35) and
    // (130, 160) to (142.5, 47.5) and (17.5, 147.5).
    QVERIFY2(QLineF(a->frame().center(), QPointF(142.5, 47.5)).length() < 1e-6,
             qPrintable(QString::number(a->frame().center().x())));
    QVERIFY(QLineF(b->frame().center(), QPointF(17.5, 147.5)).length() < 1e-6);
    QVERIFY(w.choose("undo"));
    QCOMPARE(a->frame(), QRectF(10, 20, 40, 30));
    QCOMPARE(b->frame(), QRectF(100, 150, 60, 20));
    QCOMPARE(a->rotation(), 0.0);
    QTRY_COMPARE(rotation->valueField()->text().toDouble(), 0.0);
    w.layer()->rotateByDegrees(30);
    QTRY_COMPARE(rotation->valueField()->text().toDouble(), 30.0);
  }

  // A text's inspector offers its font: a button opens the font panel with the text's font.
  void aTextsInspectorOpensTheFontPanel() {
    Window w(controller);
    auto text = std::make_shared<ECTextObject>(w.container());
    text->textContainer()->setText(QStringLiteral("Bakery"));
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPointSizeF(40);
    text->textContainer()->setFont(serif);
    w.container()->addNewlyCreatedObject(text);
    w.layer()->setSelectedObjects(ECBaseObjectList{text});
    QCoreApplication::processEvents();
    auto* inspector = w.window()->findChild<InspectorContentView*>();
    QVERIFY(inspector && inspector->propertyEditorView());
    QPushButton* fonts = nullptr;
    for (QPushButton* b : inspector->propertyEditorView()->findChildren<QPushButton*>())
      if (b->text() == Localized("_InspectorContentView_ShowFonts")) fonts = b;
    QVERIFY(fonts && fonts->isVisibleTo(inspector));
    QTest::mouseClick(fonts, Qt::LeftButton);
    SharedFontPanel* panel = SharedFontPanel::sharedFontPanel();
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(panel->dialog()->currentFont().family(), QStringLiteral("DejaVu Serif"));
    panel->dialog()->hide();
  }

  // The View menu ticks the render mode the canvas draws in, however it was chosen.
  void theViewMenuTicksTheRenderMode() {
    Window w(controller);
    const auto modes = w.entries("setRenderMode");
    QCOMPARE(modes.size(), 3);
    const auto ticked = [&] {
      emit modes.first().second->aboutToShow();
      QList<int> on;
      for (const auto& [entry, menu] : modes) {
        if (entry->isChecked()) on << entry->data().toInt();
      }
      return on;
    };
    QCOMPARE(ticked(), QList<int>{int(w.layer()->renderingMode())});
    for (const auto& [entry, menu] : modes) {
      entry->trigger();
      QCOMPARE(w.layer()->renderingMode(), ECRenderingMode(entry->data().toInt()));
      QCOMPARE(ticked(), QList<int>{entry->data().toInt()});
    }
    // Changed elsewhere (the canvas's own pop-up, the toggle key): the menu follows.
    w.layer()->setRenderingMode(ECRenderingMode::Full);
    QCOMPARE(ticked(), QList<int>{0});
    QVERIFY(w.choose("toggleRenderMode"));
    QCOMPARE(ticked(), QList<int>{2});
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestWindowCommands t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_windowcommands.moc"
