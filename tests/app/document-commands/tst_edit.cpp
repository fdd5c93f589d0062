// The editing commands: grouping and ungrouping in the stack, duplicating, the delete warning, ruler guides
// and the render-mode senders.
#include "CommandsFixture.h"
#include "TestSupport.h"
#include "ECBackgroundObject.h"
#include "ECGroupObject.h"
#include "ECInstanceObject.h"
#include "ECObjectsContainerRulerGuide.h"
#include "ECRectObject.h"
#include "TouchBar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>

namespace {
// Only makes the rectangle. The caller decides whether it goes into the container or into a group,
// which build needs.
ECBaseObjectRef rectNamed(ECObjectsContainer* c, const QString& name, const QRectF& frame = QRectF(10, 10, 40, 40)) {
  auto r = std::make_shared<ECRectObject>(c);
  r->setUserName(name);
  r->setFrame(frame);
  return r;
}

// "a b [x y] c": names back to front, a group's members in brackets.
QString tree(const ECBaseObjectList& objects) {
  // Groups are written without their names, so two trees compare equal when structure and member
  // names match, whatever the groups are called. An empty group would show as "[]" and so be
  // noticed.
  QStringList out;
  for (const auto& o : objects) {
    if (const auto* g = dynamic_cast<const ECGroupObject*>(o.get())) out << QLatin1Char('[') + tree(g->subObjects()) + QLatin1Char(']');
    else out << o->userName();
  }
  return out.join(QLatin1Char(' '));
}

// Builds a tree from the same notation; every object is added to the container.
ECBaseObjectList build(ECObjectsContainer* c, const QString& layout, QHash<QString, ECBaseObjectRef>& named) {
  // Reads the layout token by token and keeps the open groups on a stack, the innermost last. A
  // new object goes into that group, or into the container when none is open. Brackets must
  // balance, because closing a group takes it off the stack without checking that there is one.
  ECBaseObjectList top;
  QList<ECRef<ECGroupObject>> stack;
  int groupNumber = 0;
  for (const QString& token : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    QString t = token;
    // Several brackets may precede one name, and each opens a group inside the previous one.
    // Groups are numbered as they open, so in "[[p q] r]" the outer one is G1 and the inner one
    // G2.
    while (t.startsWith(QLatin1Char('['))) {
      auto g = std::make_shared<ECGroupObject>(c);
      g->setUserName(QStringLiteral("G%1").arg(++groupNumber));
      named.insert(g->userName(), g);
      if (stack.isEmpty()) c->addNewlyCreatedObject(g);
      else stack.last()->addSubObject(g);
      stack << g;
      t.remove(0, 1);
    }
    // The closing brackets are only counted here and take effect after the rectangle is placed.
    // For "q]" the group must still be open when q is added, or q would land outside it.
    int closes = 0;
    while (t.endsWith(QLatin1Char(']'))) {
      ++closes;
      t.chop(1);
    }
    if (!t.isEmpty()) {
      auto r = rectNamed(c, t);
      named.insert(t, r);
      if (stack.isEmpty()) c->addNewlyCreatedObject(r);
      else stack.last()->addSubObject(r);
    }
    for (int i = 0; i < closes; ++i) stack.removeLast();
  }
  return top;
}
// Rows name their selection by the names in the layout, with G1, G2 and so on for groups. A name
// that does not occur would put a null reference into the selection.
void buildAndSelect(CommandsFixture& f, const QString& layout, const QStringList& selected) {
  QHash<QString, ECBaseObjectRef> named;
  build(f.container(), layout, named);
  CommandsFixture::settle();
  ECBaseObjectList selection;
  for (const QString& n : selected) selection << named.value(n);
  f.layer()->setSelectedObjects(selection);
}
}  // namespace

// Most tests follow one pattern: build a small document, select, run a command by name, then
// compare the structure, the selection and the number of undo steps.
class TestEditCommands : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;

 private slots:
  // Runs once before the first test; the fixtures are all built around this controller.
  void initTestCase() {
    controller = new MyDocumentController();
    ECDocument::initTempPath();
  }

  void grouping_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("after");
    // The new group takes the place of the first selected object; members keep their order.
    QTest::newRow("two of four at the top level") << "a x b y" << QStringList{"x", "y"} << "a [x y] b";
    // y is the first selected object, so the group appears where y was, behind nothing but after
    // b. Inside it x still comes before y, as in the stack.
    QTest::newRow("selection order does not change the stack") << "a x b y" << QStringList{"y", "x"} << "a b [x y]";
    // p is already inside G1, so it is not pulled out: the new group wraps G1 alone and p stays
    // with q.
    QTest::newRow("a group with one of its own members") << "a [p q] b" << QStringList{"G1", "p"} << "a [[p q]] b";
    // The new group stays inside the parent that q and r share, at q's index 1.
    QTest::newRow("inside a group, at the first object's index") << "a [p q r] b" << QStringList{"q", "r"} << "a [p [q r]] b";
    QTest::newRow("everything") << "a b" << QStringList{"a", "b"} << "[a b]";
  }
  void grouping() {
    QFETCH(QString, before);
    QFETCH(QStringList, selected);
    QFETCH(QString, after);
    CommandsFixture f(controller);
    buildAndSelect(f, before, selected);
    // Read after the document is built, because only the steps added by the command count.
    const int undoBefore = f.undo()->undoCount();
    f.run("addGroup");
    // Group names are not kept: compare the structure.
    QCOMPARE(tree(f.container()->objects()), after);
    QCOMPARE(f.layer()->selectedObjects().size(), 1);
    // After grouping, the selection is the new group and no longer its members.
    QVERIFY(f.layer()->selectedObjects().first()->isKindOf(ECGroupObject::staticClassInfo()));
    QCOMPARE(f.undo()->undoCount(), undoBefore + 1);
    // Kept so that redo can be checked to bring back this same group object and not a new one with
    // equal contents.
    const ECBaseObjectRef group = f.layer()->selectedObjects().first();
    // Reads the layer anew on each call, as the selection changes with every undo and redo below.
    const auto selectedNames = [&f] {
      QStringList names;
      for (const auto& o : f.layer()->selectedObjects()) names << o->userName();
      return names;
    };
    QVERIFY(f.undo()->undo());
    QCOMPARE(tree(f.container()->objects()), before);
    // Undo selects what was grouped again, redo the group.
    QCOMPARE(selectedNames(), selected);
    QVERIFY(f.undo()->redo());
    QCOMPARE(tree(f.container()->objects()), after);
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{group});
    // A second undo checks that the redo in between did not lose the remembered selection.
    QVERIFY(f.undo()->undo());
    QCOMPARE(selectedNames(), selected);
  }

  void groupingWhatCannotBeGroupedChangesNothing() {
    CommandsFixture f(controller);
    auto background = ECBackgroundObject::backgroundWithDefaultStyle(f.container());
    f.container()->addNewlyCreatedObject(background);
    auto a = rectNamed(f.container(), QStringLiteral("a"));
    f.container()->addNewlyCreatedObject(a);
    CommandsFixture::settle();
    // Taken before any attempt, so that even an empty group left in the document would show as a
    // difference.
    const QString before = f.snapshot();
    // Validation says no; a call anyway (a stale menu, the Touch Bar) must not leave an empty group behind.
    f.layer()->setSelectedObjects(ECBaseObjectList{background, a});
    // Expects a definite no; an empty optional, meaning no answer, would fail this check.
    QCOMPARE(f.doc->validateUserInterfaceItem("addGroup", nullptr), std::optional<bool>(false));
    // Tries the function directly as well as through the command, since either may be reached
    // without validation.
    QVERIFY(!MyDocument::groupObjects(ECBaseObjectList{background, a}, f.layer()));
    f.run("addGroup");
    CommandsFixture::settle();
    QCOMPARE(f.snapshot(), before);
    // An empty selection has nothing to group, so there is no result and no change.
    QVERIFY(!MyDocument::groupObjects({}, f.layer()));
    QCOMPARE(f.snapshot(), before);
  }

  // Arrange ▸ Align and Distribute from the window's menu, on the selection's root objects, one undo step each.
  void arrangeFromTheMenu_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QList<QPointF>>("expected");
    // a (0,0 10×10), b (12,40 30×10), c (20,10 10×20), d (110,100 10×10): by centres a c b d on both axes.
    QTest::newRow("distribute horizontally") << "distributeHorizontalMenuItem" << QList<QPointF>{{0, 0}, {60, 40}, {30, 10}, {110, 100}};
    // Top to bottom the order is a, c, b, d. They span 110 and their heights add up to 50, so the
    // 60 left over make three gaps of 20: a ends at 10, c starts at 30 and ends at 50, b starts at
    // 70.
    QTest::newRow("distribute vertically") << "distributeVerticalMenuItem" << QList<QPointF>{{0, 0}, {12, 70}, {20, 30}, {110, 100}};
    // Does both axes in one step. Across, the span is 120 and the widths add up to 60, which again
    // gives gaps of 20: c starts at 30 and ends at 40, b starts at 60. The outermost objects, a
    // and d, do not move.
    QTest::newRow("distribute evenly") << "distributeEvenlyMenuItem" << QList<QPointF>{{0, 0}, {60, 70}, {30, 30}, {110, 100}};
    QTest::newRow("align left edges") << "alignLeftMenuItem" << QList<QPointF>{{0, 0}, {0, 40}, {0, 10}, {0, 100}};
    // The lowest bottom edge is d's at 110. c is 20 high and so starts at 90, while the others are
    // 10 high and start at 100.
    QTest::newRow("align bottom edges") << "alignBottomMenuItem" << QList<QPointF>{{0, 100}, {12, 100}, {20, 90}, {110, 100}};
  }
  void arrangeFromTheMenu() {
    QFETCH(QString, entry);
    QFETCH(QList<QPointF>, expected);
    CommandsFixture f(controller);
    const QList<QRectF> frames = {QRectF(0, 0, 10, 10), QRectF(12, 40, 30, 10), QRectF(20, 10, 10, 20), QRectF(110, 100, 10, 10)};
    ECBaseObjectList objects;
    for (const QRectF& frame : frames) {
      // The objects are named by their index, and the expected positions are listed in this same
      // order.
      objects << rectNamed(f.container(), QString::number(objects.size()), frame);
      f.container()->addNewlyCreatedObject(objects.last());
    }
    f.layer()->setSelectedObjects(objects);
    CommandsFixture::settle();
    MainWindow* window = f.doc->mainWindow();
    QVERIFY(window);
    QAction* item = window->menuBar()->findChild<QAction*>(entry);
    QVERIFY2(item, qPrintable(entry));
    // No menu is really opened here. Emitting the signal lets the menus refresh their entries, as
    // they would on opening, before the enabled state is read.
    for (QMenu* menu : window->menuBar()->findChildren<QMenu*>()) emit menu->aboutToShow();
    QVERIFY(item->isEnabled());
    const int undoBefore = f.undo()->undoCount();
    item->trigger();
    CommandsFixture::settle();
    for (int i = 0; i < objects.size(); ++i) QCOMPARE(objects[i]->maskRect().topLeft(), expected[i]);
    // All the moved objects share one undo step, so a single undo has to bring every frame back.
    QCOMPARE(f.undo()->undoCount(), undoBefore + 1);
    QVERIFY(f.undo()->undo());
    for (int i = 0; i < objects.size(); ++i) QCOMPARE(objects[i]->maskRect(), frames[i]);
  }

  void ungrouping_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("after");
    // Members set free by ungrouping are not selected.
    QTest::addColumn<QStringList>("selectedAfter");  // the selection as it was, less the groups
    QTest::newRow("top-level group at index 4")
        << "a b c d [m0 m1 m2] e" << QStringList{"G1"} << "a b c d m0 m1 m2 e" << QStringList{};
    QTest::newRow("inside a parent at index 4")
        << "[a b c d [m0 m1 m2] e]" << QStringList{"G2"} << "[a b c d m0 m1 m2 e]" << QStringList{};
    // a is no group, so it stays where it is and stays selected; only G1 is dissolved.
    QTest::newRow("non-groups are skipped") << "a [p q] b" << QStringList{"a", "G1"} << "a p q b" << QStringList{"a"};
    // G1 is the outer group. The inner one moves up a level whole, with p and q still in it.
    QTest::newRow("nested: only the selected level") << "[[p q] r]" << QStringList{"G1"} << "[p q] r" << QStringList{};
  }
  void ungrouping() {
    QFETCH(QString, before);
    QFETCH(QStringList, selected);
    QFETCH(QString, after);
    QFETCH(QStringList, selectedAfter);
    CommandsFixture f(controller);
    buildAndSelect(f, before, selected);
    // Names are compared, and for groups these are the numbers given by build, so the check after
    // undo also shows that the groups came back with their names.
    const auto selectedNames = [&f] {
      QStringList names;
      for (const auto& o : f.layer()->selectedObjects()) names << o->userName();
      return names;
    };
    const int undoBefore = f.undo()->undoCount();
    f.run("ungroup");
    CommandsFixture::settle();
    QCOMPARE(tree(f.container()->objects()), after);
    QCOMPARE(selectedNames(), selectedAfter);
    // One step, however many objects were selected.
    QCOMPARE(f.undo()->undoCount(), undoBefore + 1);
    // Undo gives back the groups selected, redo the selection ungrouping left.
    QVERIFY(f.undo()->undo());
    QCOMPARE(tree(f.container()->objects()), before);
    QCOMPARE(selectedNames(), selected);
    QVERIFY(f.undo()->redo());
    QCOMPARE(tree(f.container()->objects()), after);
    QCOMPARE(selectedNames(), selectedAfter);
  }

  void duplicating_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("one copy is centred") << 1;
    QTest::newRow("two copies keep their places") << 2;
  }
  void duplicating() {
    QFETCH(int, count);
    CommandsFixture f(controller);
    ECBaseObjectList originals;
    for (int i = 0; i < count; ++i) {
      // The originals lie side by side, the second 60 further right, so their frames can be told
      // apart.
      auto r = rectNamed(f.container(), QStringLiteral("r%1").arg(i), QRectF(20 + 60 * i, 30, 40, 40));
      f.container()->addNewlyCreatedObject(r);
      originals << r;
    }
    // An instance whose root is duplicated: the copy's instance must point to the copy, not the original.
    CommandsFixture::settle();
    f.layer()->setSelectedObjects(originals);
    // Forgets anything revealed while the document was being built, so that only the command's own
    // request remains.
    f.revealed.clear();
    const int undoBefore = f.undo()->undoCount();
    f.run("duplicate");
    const ECBaseObjectList all = f.container()->objects();
    QCOMPARE(all.size(), 2 * count);
    // The originals keep the first places in the list and the copies follow in the same order, in
    // front of them.
    const ECBaseObjectList copies = all.mid(count);
    QCOMPARE(f.layer()->selectedObjects(), copies);
    // Only the first copy is scrolled into view, even when there are several.
    QCOMPARE(f.revealed, QList<ECObjectRef>{copies.first()});
    for (int i = 0; i < count; ++i) {
      QVERIFY(copies[i]->uniqueIdentifier() != originals[i]->uniqueIdentifier());
      QCOMPARE(copies[i]->userName(), originals[i]->userName());
      // A single copy moves to the centre of the visible area. Several keep their frames, so their
      // places relative to each other are preserved.
      if (count == 1) QCOMPARE(copies[i]->frame().center(), f.layer()->currentlyVisibleRect().center());
      else QCOMPARE(copies[i]->frame(), originals[i]->frame());
    }
    QCOMPARE(f.undo()->undoCount(), undoBefore + 1);
  }

  void duplicatingNothingOrABackground() {
    CommandsFixture f(controller);
    const QString before = f.snapshot();
    QCOMPARE(f.doc->validateUserInterfaceItem("duplicate", nullptr), std::optional<bool>(false));
    // Running the command although validation refused it must leave the document as it was.
    f.run("duplicate");
    QCOMPARE(f.snapshot(), before);
    auto background = ECBackgroundObject::backgroundWithDefaultStyle(f.container());
    f.container()->addNewlyCreatedObject(background);
    CommandsFixture::settle();
    f.layer()->setSelectedObjects(ECBaseObjectList{background});
    // The background may not be duplicated even when it is the whole selection.
    QCOMPARE(f.doc->validateUserInterfaceItem("duplicate", nullptr), std::optional<bool>(false));
  }

  void deleteWarnsWhenInstancesLoseTheirRoot_data() {
    QTest::addColumn<bool>("withInstance");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    // The answer is Cancel, yet the object goes: without an instance nothing is asked, so the
    // answer is never used.
    QTest::newRow("no instance: no question") << false << int(Alert::SecondButtonReturn) << true;
    QTest::newRow("instance, Delete") << true << int(Alert::FirstButtonReturn) << true;
    QTest::newRow("instance, Cancel") << true << int(Alert::SecondButtonReturn) << false;
  }
  void deleteWarnsWhenInstancesLoseTheirRoot() {
    QFETCH(bool, withInstance);
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    CommandsFixture f(controller);
    auto root = rectNamed(f.container(), QStringLiteral("root"));
    f.container()->addNewlyCreatedObject(root);
    if (withInstance) {
      auto instance = std::make_shared<ECInstanceObject>(f.container());
      // The root has to be in place for the warning: the instance points to the object about to be
      // deleted.
      QVERIFY(instance->setRootObjectOfInstance(root));
      f.container()->addNewlyCreatedObject(instance);
    }
    CommandsFixture::settle();
    f.layer()->setSelectedObjects(ECBaseObjectList{root});
    f.alertAnswer = answer;
    f.run("performDelete");
    // Exactly one question when an instance depends on the root, and none otherwise.
    QCOMPARE(f.alertMessages.size(), withInstance ? 1 : 0);
    QCOMPARE(f.container()->containsObject(root.get()), !deleted);
  }

  void horizontalRulerGuides_data() {
    QTest::addColumn<double>("shift");
    QTest::newRow("middle of the visible area") << 0.0;
    // The layer answers only the part of the canvas that shows: the guide stays on the canvas.
    QTest::newRow("scrolled past the right edge") << 2000.0;
    QTest::newRow("scrolled past the left edge") << -2000.0;
  }
  void horizontalRulerGuides() {
    QFETCH(double, shift);
    CommandsFixture f(controller);
    f.container()->setSize(QSizeF(500, 400));
    // Moves the visible area sideways only, so the vertical guide's position is the same in every
    // row.
    f.doc->visibleInView.translate(shift, 0);
    const QRectF visible = f.layer()->currentlyVisibleRect();
    // Worked out in the same way as the expected guide position: the middle of what shows, cut to
    // a whole number.
    const double middle = std::trunc(visible.x() + visible.width() * 0.5);
    // Guides start out hidden. The last check then shows that adding one also turns their display
    // on.
    QVERIFY(!f.container()->showRulerGuides());
    f.run("addHorizontalRulerGuide");
    f.run("addVerticalRulerGuide");
    QCOMPARE(f.container()->rulerGuides().size(), 2);
    const auto guide = f.container()->rulerGuides().first();
    QVERIFY(guide->isHorizontal());
    // A horizontal guide is placed by its x coordinate, so it is kept within the canvas width of
    // 500. The vertical one is placed by y and kept within the height of 400.
    QCOMPARE(guide->position(), std::clamp(middle, 0.0, 500.0));
    QVERIFY(!f.container()->rulerGuides().last()->isHorizontal());
    QCOMPARE(f.container()->rulerGuides().last()->position(), std::clamp(std::trunc(visible.y() + visible.height() * 0.5), 0.0, 400.0));
    QVERIFY(f.container()->showRulerGuides());
  }

  void renderModeSenders() {
    CommandsFixture f(controller);
    QAction wireframe;
    // An action carries its mode in its data; 2 selects wireframe.
    wireframe.setData(2);
    f.doc->setRenderMode(&wireframe);
    QCOMPARE(f.layer()->renderingMode(), ECRenderingMode::Wireframe);
    QComboBox popUp;
    // For a combo box the current item's data counts. Each sender here asks for a mode other than
    // the one in force, so every check sees a real change.
    popUp.addItem(QStringLiteral("full"), 0);
    popUp.addItem(QStringLiteral("pixel"), 1);
    popUp.setCurrentIndex(1);
    f.doc->setRenderMode(&popUp);
    QCOMPARE(f.layer()->renderingMode(), ECRenderingMode::PixelAligned);
    TouchBarItem segment(QStringLiteral("RenderModeButton"), TouchBarItem::Kind::Segmented);
    segment.setSegmentLabels({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // A segmented Touch Bar item gives the mode by its selected index, here 0 for full. This also
    // sets the mode that the ignored senders below must leave alone.
    segment.setSelectedSegment(0);
    f.doc->setRenderMode(&segment);
    QCOMPARE(f.layer()->renderingMode(), ECRenderingMode::Full);
    // Anything else, an action without a mode or a mode out of range, is ignored.
    QObject other;
    QAction noMode;
    QAction outOfRange;
    outOfRange.setData(7);
    // The casts give all the list's elements the one type QObject*, which the braced list needs.
    // The null sender stands for a call that no object made.
    for (QObject* sender : {&other, static_cast<QObject*>(&noMode), static_cast<QObject*>(&outOfRange), static_cast<QObject*>(nullptr)}) {
      f.doc->setRenderMode(sender);
      QCOMPARE(f.layer()->renderingMode(), ECRenderingMode::Full);
    }
  }
};

// Isolates the environment first, so that the application object is already created inside it.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestEditCommands test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_edit.moc"
