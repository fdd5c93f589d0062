// The property editor: descriptions in, editors out; edits into one and several targets; undo.
#include "BaseValueEditor.h"
#include "FieldValueEditors.h"
#include "PropertyEditorControls.h"
#include "PropertyEditorView.h"
#include "StructuralValueEditors.h"
#include "ToolkitAppearance.h"
#include "WindowActivity.h"
#include "TestSupport.h"
#include "ToolkitTestObjects.h"
#include "ToolkitActionTarget.h"
#include "ValueEditorRegistry.h"

#include "ECNotificationCenter.h"

#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECUserDefaults.h"
#include "MeasurementUnitManagerConverter.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using namespace ToolkitTest;
namespace K = ValueDescriptionKey;

namespace {
// Builds a description holding the editor class and, when given, the key. The key entry is left
// out entirely when the argument is empty, so label, headline and group descriptions carry no
// target key at all. Extras go in last and QVariantMap::insert replaces, so an extra with the same
// key wins over the two arguments.
QVariantMap desc(const QString& editor, const QString& key = {}, const QVariantMap& extras = {}) {
  QVariantMap d{{K::PropertyEditorClassName, editor}};
  if (!key.isEmpty()) d.insert(K::ValueTargetKey, key);
  for (auto it = extras.begin(); it != extras.end(); ++it) d.insert(it.key(), it.value());
  return d;
}

// Taking the parameter as ECObjectRef converts a more derived reference first, so the variant
// holds the base reference type. Wrapping an ECRef<TestShape> directly would store a different
// metatype.
QVariant obj(const ECObjectRef& o) { return QVariant::fromValue(o); }

/// A shown view of the given width with editors built for target.
struct Fixture {
  explicit Fixture(int width = 300) {
    view.resize(width, 400);
    view.show();
  }
  // Passes false for the animated argument. Tests about fading or moving editors call
  // rebuildForValueDescriptionProperties themselves.
  void build(const QVariantList& descriptions, const ECObjectRef& target) { view.rebuildForValueDescriptionProperties(descriptions, target, false); }
  // Gives null both for an index past the end and for an editor of another class, so a test that
  // uses the result unchecked also relies on the editor's position in the sorted list.
  template <class E> E* editor(int i) { return qobject_cast<E*>(view.valueEditors().value(i)); }
  PropertyEditorView view;
};

/// Types text into a field as a user would, one key event per character.
void type(QLineEdit* field, const QString& text) {
  // Selecting everything first makes the new text replace the old. The field still passes through
  // each partial text: typing 12 over 10 shows "1" and then "12", so an editor that writes while
  // typing sees both values.
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, text);
}
}  // namespace

Q_DECLARE_METATYPE(QList<double>)

namespace {
/// A document in a unit, with the converter its property editors are handed.
struct UnitDocument {
  // The members are initialised before this body runs, so the unit is set on a document that the
  // manager and the converter are already attached to.
  explicit UnitDocument(int unit) {
    document->setValueForKey(QStringLiteral("measurementUnit"), unit);
  }
  // The declaration order matters: the manager is built from the document and the converter from
  // the manager. Destruction runs the other way round, so neither outlives what it was built from.
  ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECMeasurementUnitManager manager{document};
  MeasurementUnitManagerConverter converter{&manager};
};

/// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  // The count lives with the caller, which can set it back to zero between two steps. The counter
  // has no parent, and Qt drops the event filter when the counter is destroyed at the end of the
  // test.
  PaintCounter(QWidget* widget, int* count) : m_count(count) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++*m_count;
    // Returning false lets the event go on to the widget, so counting does not suppress the
    // painting itself.
    return false;
  }

 private:
  int* m_count;
};

QStringList fieldTexts(NumberFieldsValueEditor* e) {
  QStringList texts;
  for (auto* f : e->fields()) texts << f->text();
  return texts;
}
}  // namespace

// QtTest calls each private slot as a test; a slot of the same name ending in _data fills the
// rows, and the test then runs once per row and reads them with QFETCH. Column names and types
// must agree between the two. Because the class has Q_OBJECT and is defined in a .cpp file, the
// generated .moc has to be included at the end.
class TestPropertyEditor : public QObject {
  Q_OBJECT
 private slots:
  // Runs before every test and every data row. A failing QCOMPARE or QVERIFY returns from the test
  // at once, which skips its closing lines, so the state set here also clears up after a failure:
  // g_undoManager could otherwise still point at a manager on a finished stack frame, and the
  // animation preference could stay on.
  void init() {
    g_undoManager = nullptr;
    // Layouts in these tests place editors at once.
    ECPreferenceController::userDefaults()->setBool(false, EmbloraCorePreference_AnimateGUI);
  }

  // ---- building

  void ordersByOrderLargestFirst_data() {
    QTest::addColumn<QVariantList>("orders");  // invalid = no "Order"
    QTest::addColumn<QStringList>("expected");
    // The orders belong to a, b and c in turn. Here a has none, b has 5 and c has 10000, so c
    // comes first and a last.
    QTest::newRow("mixed") << QVariantList{QVariant(), 5, 10000} << QStringList{"c", "b", "a"};
    QTest::newRow("equal keep list order") << QVariantList{3, 3, 3} << QStringList{"a", "b", "c"};
    QTest::newRow("missing sorts last, stable") << QVariantList{QVariant(), 1, QVariant()} << QStringList{"b", "a", "c"};
  }
  void ordersByOrderLargestFirst() {
    QFETCH(QVariantList, orders);
    QFETCH(QStringList, expected);
    Fixture f;
    QVariantList list;
    const QStringList ids{"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
      QVariantMap d = desc("LabelValueEditor", {}, {{K::Identifier, ids[i]}, {K::LabelString, ids[i]}});
      // An invalid variant stands for a description without the entry, so the entry is omitted
      // rather than inserted empty.
      if (orders[i].isValid()) d.insert(K::Order, orders[i]);
      list << d;
    }
    f.build(list, makeShape());
    QStringList shown;
    // Reads the identifiers back from the editors' own descriptions, in the order the view holds
    // its editors, which is the order under test.
    for (auto* e : f.view.valueEditors()) shown << e->valueDescription().value(K::Identifier).toString();
    QCOMPARE(shown, expected);
  }

  void groupKeysFilterDescriptions_data() {
    QTest::addColumn<QStringList>("viewKeys");
    QTest::addColumn<int>("editors");
    QTest::newRow("view without keys hides grouped") << QStringList{} << 1;
    QTest::newRow("matching key shows") << QStringList{"Advanced"} << 2;
    QTest::newRow("other key hides") << QStringList{"Basic"} << 1;
  }
  void groupKeysFilterDescriptions() {
    QFETCH(QStringList, viewKeys);
    QFETCH(int, editors);
    Fixture f;
    // The keys are set before the build. The rotation description has no group keys and is shown
    // in each row; the opacity one carries "Advanced" and appears only when the view's set
    // contains that key, giving 2 editors instead of 1.
    f.view.setPropertyGroupKeysToDisplay(QSet<QString>(viewKeys.begin(), viewKeys.end()));
    f.build({desc("NumberValueEditor", "rotation"), desc("NumberValueEditor", "opacity", {{K::GroupKeys, QStringList{"Advanced"}}})}, makeShape());
    QCOMPARE(f.view.valueEditors().size(), editors);
  }

  void unknownClassIsLoggedAndSkipped() {
    Fixture f;
    // Two warnings are expected, one for the class name that is not an editor and one for the
    // empty map. QtTest fails the test if an announced message never arrives, so these lines check
    // the logging as well as silence it. The stricter pattern comes first, so it takes the NSView
    // message and leaves the general one for the map.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No Class for Description found: .*NSView"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No Class for Description found: "));
    f.build({desc("NSView"), desc("NumberValueEditor", "rotation"), QVariantMap{}}, makeShape());
    QCOMPARE(f.view.valueEditors().size(), 1);
  }

  void layoutInWholePoints() {
    Fixture f(300);
    f.build({desc("SliderValueEditor", "opacity", {{K::MaxValue, 1}}), desc("NumberValueEditor", "rotation"), desc("PopUpValueEditor", "mode")}, makeShape());
    const auto& e = f.view.valueEditors();
    QCOMPARE(e.size(), 3);
    // The expected frames follow from margins of 6 and gaps of 2. The width is 300 - 12 = 288, the
    // second editor starts at 6 + 22 + 2 = 30 and the third at 30 + 26 + 2 = 58. The required
    // height is 58 + 40 + 6 = 104.
    QCOMPARE(e[0]->geometry(), QRect(6, 6, 288, 22));
    QCOMPARE(e[1]->geometry(), QRect(6, 30, 288, 26));
    QCOMPARE(e[2]->geometry(), QRect(6, 58, 288, 40));
    QCOMPARE(f.view.requiredHeightForWidth(300), 104.0);
    QCOMPARE(f.view.textDescriptionWidth(), 105);
    f.view.resize(257, 400);
    // Both expected widths equal 35 percent of the view's width with the fraction dropped: 105 for
    // 300, and 89 for 257, where the product is 89.95. The resize alone must bring the new layout,
    // as nothing is rebuilt here.
    QCOMPARE(f.view.textDescriptionWidth(), 89);
    QCOMPARE(e[2]->geometry(), QRect(6, 58, 245, 40));
  }

  void headlineSpansFullWidthWithSpacing() {
    Fixture f(300);
    f.build({desc("NumberValueEditor", "rotation"), desc("HeadlineValueEditor", {}, {{K::Headline, "Shadow"}}), desc("NumberValueEditor", "opacity")}, makeShape());
    const auto& e = f.view.valueEditors();
    // A headline ignores the side margins and takes 8 extra points above and below. It starts at 6
    // + 26 + 2 + 8 = 42, and the next editor at 42 + 26 + 2 + 8 = 78. Its text rectangle is inset
    // by 6, which lines the text up with the editors around it.
    QCOMPARE(e[1]->geometry(), QRect(0, 6 + 26 + 2 + 8, 300, 26));
    QCOMPARE(e[2]->geometry().y(), 42 + 26 + 2 + 8);
    QCOMPARE(static_cast<HeadlineValueEditor*>(e[1])->textRect(), QRect(6, 2, 288, 22));
    QCOMPARE(f.view.requiredHeightForWidth(300), 6.0 + 26 + 2 + 8 + 26 + 8 + 2 + 26 + 6);
  }

  void onlyExistingEditorsAnimate_data() {
    QTest::addColumn<bool>("preference");
    QTest::newRow("animations on") << true;
    QTest::newRow("preference off") << false;
  }
  void onlyExistingEditorsAnimate() {
    QFETCH(bool, preference);
    ECPreferenceController::userDefaults()->setBool(preference, EmbloraCorePreference_AnimateGUI);
    Fixture f(300);
    // The view's own switch is on in both rows, so the user preference alone decides whether the
    // existing editor glides or jumps.
    f.view.setAnimationsEnabled(true);
    const QVariantMap lower = desc("NumberValueEditor", "rotation", {{K::Identifier, "r"}, {K::Order, 1}});
    f.build({lower}, makeShape());
    BaseValueEditor* existing = f.view.valueEditors()[0];
    QCOMPARE(existing->y(), 6);
    // The new description has the higher order and therefore goes on top, pushing the existing
    // editor from 6 down to 6 + 26 + 2 = 34. The existing one is kept because its identifier,
    // class and target are unchanged; a replaced editor would have no old position to move from.
    f.view.rebuildForValueDescriptionProperties({lower, desc("NumberValueEditor", "opacity", {{K::Identifier, "o"}, {K::Order, 2}})}, f.view.valuesTarget(), true);
    BaseValueEditor* added = f.view.valueEditors()[0];
    QVERIFY(added != existing);
    QCOMPARE(added->geometry(), QRect(6, 6, 288, 26));  // a new editor is placed at once
    if (preference) {
      // No event loop has run since the rebuild, so an animated editor must still be at its old
      // place. QTRY_COMPARE then processes events until the animation has brought it to 34.
      QCOMPARE(existing->y(), 6);  // moving
      QTRY_COMPARE(existing->y(), 34);
    } else {
      QCOMPARE(existing->y(), 34);
    }
  }

  void emptyRebuildAndNarrowViews() {
    Fixture f(300);
    f.build({desc("NumberValueEditor", "rotation")}, makeShape());
    f.build({}, nullptr);
    QVERIFY(f.view.valueEditors().isEmpty());
    // With no editors, the top and bottom margins of 6 remain.
    QCOMPARE(f.view.requiredHeightForWidth(300), 12.0);
    // A view narrower than its margins gives editors no negative sizes.
    f.view.resize(4, 50);
    // At a width of 4, subtracting both margins would give 4 - 12 = -8. The slider and the point
    // editor lay out child controls of their own, so the children are checked too.
    f.build({desc("SliderValueEditor", "opacity", {{K::MaxValue, 1}}), desc("PointValueEditor", "position")}, makeShape());
    for (auto* e : f.view.valueEditors()) {
      QVERIFY(e->width() >= 0);
      for (auto* child : e->findChildren<QWidget*>()) QVERIFY2(child->width() >= 0 && child->height() >= 0, child->metaObject()->className());
    }
  }

  void everyEditorClassFromItsDescription_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("height");
    QTest::newRow("slider") << "SliderValueEditor" << "Slider" << 22;
    QTest::newRow("number") << "NumberValueEditor" << "Number" << 26;
    // The type is coarser than the class: the time editor reports "Number" and the normal editor
    // "Vector". Code that needs the exact editor has to compare editorClassName.
    QTest::newRow("time") << "TimeValueEditor" << "Number" << 24;
    QTest::newRow("point") << "PointValueEditor" << "Point" << 26;
    QTest::newRow("rect") << "RectValueEditor" << "Rect" << 22;
    QTest::newRow("vector") << "VectorValueEditor" << "Vector" << 26;
    QTest::newRow("normal") << "NormalValueEditor" << "Vector" << 26;
    QTest::newRow("string") << "StringValueEditor" << "String" << 26;
    QTest::newRow("text") << "TextValueEditor" << "Text" << 80;
    QTest::newRow("bool") << "BoolValueEditor" << "Bool" << 24;
    QTest::newRow("headline") << "HeadlineValueEditor" << "Headline" << 26;
    QTest::newRow("color") << "ColorValueEditor" << "Color" << 40;
    QTest::newRow("color handle, none at the key") << "ColorHandleValueEditor" << "ColorHandle" << 28;
    QTest::newRow("popup") << "PopUpValueEditor" << "PopUpMenu" << 40;
    QTest::newRow("label chooser") << "AssignedLabelValueEditor" << "AssignedLabel" << 40;
    QTest::newRow("button") << "ButtonValueEditor" << "Button" << 40;
    QTest::newRow("tool mode button") << "EnterSingleObjectsToolsModeValueEditor" << "Button" << 40;
    QTest::newRow("relation") << "ObjectRelationValueEditor" << "ObjectRelation" << 24;
    // An empty group still has its title area of 26 and the inner spacing of 6 above and 10 below,
    // 42 in all. An embedded editor without a view takes no height.
    QTest::newRow("group") << "GroupValueEditor" << "" << 26 + 6 + 10;
    QTest::newRow("embedded, no view") << "EmbeddedSubViewValueEditor" << "" << 0;
  }
  void everyEditorClassFromItsDescription() {
    QFETCH(QString, className);
    QFETCH(QString, type);
    QFETCH(int, height);
    Fixture f;
    // Each row uses the key "rotation", which holds a number, so the colour, rect and relation
    // editors, among others, must come up at their normal height even though the value is not of
    // their kind.
    f.build({desc(className, "rotation")}, makeShape());
    QCOMPARE(f.view.valueEditors().size(), 1);
    BaseValueEditor* e = f.view.valueEditors().first();
    QCOMPARE(e->editorClassName(), className);
    QCOMPARE(e->type(), type);
    QCOMPARE(e->height(), height);
  }

  void enablingKeyFollowsTarget() {
    Fixture f;
    auto shape = makeShape();
    // State that should be there at build time is assigned to the member directly. Changes made
    // after the build go through setValueForKey, which is the route by which the editor learns of
    // them.
    shape->editable = false;
    f.build({desc("NumberValueEditor", "rotation", {{K::ValueEnabledKey, "editable"}})}, shape);
    auto* e = f.editor<NumberValueEditor>(0);
    QVERIFY(!e->fields()[0]->isEnabled());
    shape->setValueForKey("editable", true);
    QVERIFY(e->fields()[0]->isEnabled());
  }

  // ---- reuse

  void reuseByIdentifierClassAndTarget() {
    Fixture f;
    auto a = makeShape(), b = makeShape();
    a->rotation = 1;
    b->rotation = 2;
    const QVariantMap withId = desc("NumberValueEditor", "rotation", {{K::Identifier, "rot"}});
    f.build({withId, desc("NumberValueEditor", "opacity")}, a);
    BaseValueEditor* reused = f.view.valueEditors()[0];
    BaseValueEditor* unnamed = f.view.valueEditors()[1];
    // The field is remembered as well as the editor, because keeping the editor but recreating its
    // controls would lose focus and caret for someone who is typing.
    QWidget* field = static_cast<NumberValueEditor*>(reused)->fields()[0];

    // Same Identifier: the same editor and controls; without Identifier: a new editor.
    f.build({withId, desc("NumberValueEditor", "opacity")}, a);
    QCOMPARE(f.view.valueEditors()[0], reused);
    QCOMPARE(static_cast<NumberValueEditor*>(reused)->fields()[0], field);
    QVERIFY(f.view.valueEditors()[1] != unnamed);

    // A new selection re-targets the reused editor: it shows and edits the new object only.
    f.build({withId}, b);
    QCOMPARE(f.view.valueEditors()[0], reused);
    auto* number = static_cast<NumberValueEditor*>(reused);
    QCOMPARE(number->fields()[0]->text(), QString("2"));
    // The edit must land in b alone. The objects start with different rotations, 1 and 2, so a
    // write to the wrong one, or to both, shows up in the two comparisons that follow.
    type(number->fields()[0], "7");
    QCOMPARE(b->rotation, 7.0);
    QCOMPARE(a->rotation, 1.0);
    a->setValueForKey("rotation", 3.0);  // the old target is no longer followed
    QCOMPARE(number->fields()[0]->text(), QString("7"));

    // Another class under the same Identifier is a new editor.
    f.build({desc("SliderValueEditor", "rotation", {{K::Identifier, "rot"}, {K::MaxValue, 10}})}, b);
    QVERIFY(qobject_cast<SliderValueEditor*>(f.view.valueEditors()[0]));
  }

  void repeatedIdentifierYieldsOneEditorWithLaterDescription() {
    Fixture f;
    f.build({desc("LabelValueEditor", {}, {{K::Identifier, "x"}, {K::LabelString, "first"}}),
             desc("LabelValueEditor", {}, {{K::Identifier, "x"}, {K::LabelString, "second"}})},
            makeShape());
    QCOMPARE(f.view.valueEditors().size(), 1);
    QCOMPARE(f.editor<LabelValueEditor>(0)->label()->text(), QString("second"));
  }

  // ---- edits into several targets

  void editsReachAdditionalTargets_data() {
    QTest::addColumn<QVariantMap>("primaryDescription");
    QTest::addColumn<QVariantMap>("additionalDescription");
    QTest::addColumn<QString>("typed");           // typed into the editor's fields, separated by '|'
    QTest::addColumn<QString>("readKey");         // key path read back on both objects
    QTest::addColumn<QVariant>("additionalBefore");
    QTest::addColumn<QVariant>("expectedPrimary");
    QTest::addColumn<QVariant>("expectedAdditional");
    // This flag goes only into the additional object's description in the rows below. The
    // additional object's description thus decides whether it receives the typed value or the
    // primary's change.
    const QVariantMap delta{{K::UsesDeltaValuesForAdditionalValueTargets, true}};
    // Takes the map by value and returns the changed copy, so the base descriptions stay as they
    // are for later rows. Entries in the second map win.
    auto with = [](QVariantMap d, const QVariantMap& more) {
      for (auto it = more.begin(); it != more.end(); ++it) d.insert(it.key(), it.value());
      return d;
    };
    const QVariantMap number = desc("NumberValueEditor", "rotation", {{K::Identifier, "rot"}});
    QTest::newRow("number, absolute") << number << number << "12" << "rotation" << QVariant(5.0) << QVariant(12.0) << QVariant(12.0);
    // The test sets the primary's rotation to 10. Typing 12 is a change of +2, so the other object
    // goes from 5 to 7, while the absolute row above copies 12.
    QTest::newRow("number, delta") << number << with(number, delta) << "12" << "rotation" << QVariant(5.0) << QVariant(12.0) << QVariant(7.0);
    // The change is applied first and the other description's limit afterwards: 9 + 2 = 11 is held
    // at 10. The primary has no such limit and keeps 12.
    QTest::newRow("delta clamped by the other's limits")
        << number << with(number, with(delta, {{K::MaxValue, 10}})) << "12" << "rotation" << QVariant(9.0) << QVariant(12.0) << QVariant(10.0);
    // The change is 2.4, so the other object reaches 7.4 and is rounded to 7 by its own
    // description. The primary keeps 12.4 because its description does not round.
    QTest::newRow("delta rounded by the other's description")
        << number << with(number, with(delta, {{K::RoundValue, true}})) << "12.4" << "rotation" << QVariant(5.0) << QVariant(12.4) << QVariant(7.0);
    const QVariantMap slider = desc("SliderValueEditor", "rotation", {{K::Identifier, "rot"}, {K::MaxValue, 360}});
    QTest::newRow("slider, delta") << slider << with(slider, delta) << "12" << "rotation" << QVariant(5.0) << QVariant(12.0) << QVariant(7.0);
    const QVariantMap boolean = desc("BoolValueEditor", "locked", {{K::Identifier, "lock"}});
    // The other object is already true and must stay true: a switch is copied as a state even when
    // its description asks for deltas.
    QTest::newRow("bool never as delta") << boolean << with(boolean, delta) << "" << "locked" << QVariant(true) << QVariant(true) << QVariant(true);
    const QVariantMap point = desc("PointValueEditor", "position", {{K::Identifier, "pos"}});
    QTest::newRow("point, delta") << point << with(point, delta) << "13|14" << "position" << QVariant(QPointF(1, 1)) << QVariant(QPointF(13, 14))
                                  << QVariant(QPointF(14, 15));
    // Each component has a change of its own. The primary goes from (1, 1, 10, 10) to (11, 12, 30,
    // 40), a change of (10, 11, 20, 30), and the other's (1, 1, 5, 5) becomes (11, 12, 25, 35).
    const QVariantMap rect = desc("RectValueEditor", "frame", {{K::Identifier, "frame"}});
    QTest::newRow("rect, delta") << rect << with(rect, delta) << "11|12|30|40" << "frame" << QVariant(QRectF(1, 1, 5, 5))
                                 << QVariant(QRectF(11, 12, 30, 40)) << QVariant(QRectF(11, 12, 25, 35));
    QTest::newRow("rect, absolute") << rect << rect << "11|12|30|40" << "frame" << QVariant(QRectF(1, 1, 5, 5)) << QVariant(QRectF(11, 12, 30, 40))
                                    << QVariant(QRectF(11, 12, 30, 40));
    const QVariantMap vector = desc("VectorValueEditor", "vector", {{K::Identifier, "vec"}});
    QTest::newRow("vector, delta") << vector << with(vector, delta) << "1|2|3" << "vector" << QVariant::fromValue(OVVectorValue{1, 1, 1})
                                   << QVariant::fromValue(OVVectorValue{1, 2, 3}) << QVariant::fromValue(OVVectorValue{2, 3, 4});
    // A slider with a maximum of 1 shows percent, so typing 50 writes 0.5. The key path is
    // resolved on each object separately, which is how the write reaches the other object's own
    // style.
    const QVariantMap path = desc("SliderValueEditor", "style.opacity", {{K::Identifier, "styleOpacity"}, {K::MaxValue, 1}});
    QTest::newRow("key path reaches the other's sub-object") << path << path << "50" << "style.opacity" << QVariant(1.0) << QVariant(0.5) << QVariant(0.5);
    // Without identifiers the two descriptions are paired by their target key. In the next row
    // neither identifier nor key agrees, so the other object keeps its 5.
    QTest::newRow("matched by key without identifier")
        << desc("NumberValueEditor", "rotation") << desc("NumberValueEditor", "rotation") << "12" << "rotation" << QVariant(5.0) << QVariant(12.0)
        << QVariant(12.0);
    QTest::newRow("no matching description leaves it") << number << desc("NumberValueEditor", "opacity", {{K::Identifier, "op"}}) << "12"
                                                       << "rotation" << QVariant(5.0) << QVariant(12.0) << QVariant(5.0);
  }
  void editsReachAdditionalTargets() {
    QFETCH(QVariantMap, primaryDescription);
    QFETCH(QVariantMap, additionalDescription);
    QFETCH(QString, typed);
    QFETCH(QString, readKey);
    QFETCH(QVariant, additionalBefore);
    QFETCH(QVariant, expectedPrimary);
    QFETCH(QVariant, expectedAdditional);
    Fixture f;
    auto primary = makeShape(), other = makeShape();
    // These starting values are what the expected deltas are computed from, so changing them means
    // recomputing the rows. The point and vector rows rely on makeShape starting those values at
    // zero.
    primary->rotation = 10;
    primary->frame = QRectF(1, 1, 10, 10);
    other->setValueForKeyPath(readKey, additionalBefore);
    // The additional object and its descriptions are handed over before the build, so the editors
    // can be matched with them from the start.
    f.view.setAdditionalValueTargets({other}, {{additionalDescription}});
    f.build({primaryDescription}, primary);
    BaseValueEditor* e = f.view.valueEditors().first();
    if (auto* b = qobject_cast<BoolValueEditor*>(e)) {
      b->checkBox()->click();
    } else if (auto* s = qobject_cast<SliderValueEditor*>(e)) {
      type(s->valueField(), typed);
    } else {
      auto* fields = qobject_cast<NumberFieldsValueEditor*>(e);
      // Part number i is typed into field number i, so "11|12|30|40" fills x, y, width and height.
      // A text without a separator gives one part and fills only the first field.
      const QStringList parts = typed.split('|');
      for (int i = 0; i < parts.size(); ++i) type(fields->fields()[i], parts[i]);
    }
    QCOMPARE(primary->valueForKeyPath(readKey), expectedPrimary);
    QCOMPARE(other->valueForKeyPath(readKey), expectedAdditional);
  }

  void additionalDescriptionWithOwnTargetReceivesTheWrite() {
    Fixture f;
    auto primary = makeShape(), other = makeShape();
    // The key is plain "opacity", but the description names the style as its own target. That
    // target takes precedence over the object the view was built for.
    const QVariantMap mine = desc("SliderValueEditor", "opacity", {{K::Identifier, "style.opacity"}, {K::MaxValue, 1}, {K::ValueTarget, obj(primary->style)}});
    const QVariantMap theirs = desc("SliderValueEditor", "opacity", {{K::Identifier, "style.opacity"}, {K::MaxValue, 1}, {K::ValueTarget, obj(other->style)}});
    f.view.setAdditionalValueTargets({other}, {{theirs}});
    f.build({mine}, primary);
    type(f.editor<SliderValueEditor>(0)->valueField(), "25");
    QCOMPARE(primary->styleObject()->opacity, 0.25);
    QCOMPARE(other->styleObject()->opacity, 0.25);
    // The shape also has an opacity of its own. It must stay at 1, which shows that the write went
    // to the target named in the description and not to the same key on the outer object.
    QCOMPARE(other->opacity, 1.0);
  }

  void nestedGroupWritesIntoEachObjectsOwnSubObject() {
    Fixture f;
    auto primary = makeShape(), other = makeShape();
    // Each object gets a group of the same shape, whose inner description points at that object's
    // own style. The identifiers "Styles" and "o" are equal for both, which lets the nested editor
    // find its counterpart one level down.
    auto group = [](const ECRef<TestShape>& s) {
      return desc("GroupValueEditor", {}, {{K::Identifier, "Styles"}, {K::Title, "Style"},
                                           {K::GroupValueDescriptionProperties,
                                            QVariantList{desc("NumberValueEditor", "opacity", {{K::Identifier, "o"}, {K::ValueTarget, obj(s->style)}})}}});
    };
    f.view.setAdditionalValueTargets({other}, {{group(other)}});
    f.build({group(primary)}, primary);
    auto* g = f.editor<GroupValueEditor>(0);
    auto* inner = qobject_cast<NumberValueEditor*>(g->subPropertyEditorView()->valueEditors().value(0));
    QVERIFY(inner);
    // A number editor is used inside the group, so 0.5 is typed and written as it stands, without
    // the percent conversion of a slider.
    type(inner->fields()[0], "0.5");
    QCOMPARE(primary->styleObject()->opacity, 0.5);
    QCOMPARE(other->styleObject()->opacity, 0.5);
  }

  // ---- undo and typing

  void undoOfAnEdit() {
    // Declared before the fixture, and therefore destroyed after it, so the manager is still alive
    // while the view and its editors are torn down.
    ECUndoManager undo;
    g_undoManager = &undo;
    Fixture f;
    auto shape = makeShape();
    shape->rotation = 10;
    f.build({desc("NumberValueEditor", "rotation")}, shape);
    f.view.setUndoManager(&undo);
    auto* field = f.editor<NumberValueEditor>(0)->fields()[0];
    field->setFocus();
    field->selectAll();
    for (QChar c : QString("123")) {
      QTest::keyClick(field, c.toLatin1());
      // Letting events run between the keys shows that the whole typing session stays one undo
      // step even when the keys arrive in separate event cycles, as they do from a real keyboard.
      QCoreApplication::processEvents();  // each key in its own event cycle
    }
    QCOMPARE(shape->rotation, 123.0);
    QTest::keyClick(field, Qt::Key_Return);  // editing ends: the session is one step
    QCoreApplication::processEvents();
    QCOMPARE(undo.undoCount(), 1);
    QVERIFY(undo.undo());
    // The single undo must go back to 10, the value before typing started, and not to 1 or 12,
    // which the field passed through on the way to 123. The field has to follow the target as
    // well.
    QCOMPARE(shape->rotation, 10.0);
    QCOMPARE(field->text(), QString("10"));
    g_undoManager = nullptr;
  }

  void stringEditorKeepsCaretAndMakesOneStep() {
    ECUndoManager undo;
    g_undoManager = &undo;
    Fixture f;
    auto shape = makeShape();
    f.build({desc("StringValueEditor", "userName")}, shape);
    f.view.setUndoManager(&undo);
    auto* field = f.editor<StringValueEditor>(0)->fields()[0];
    QCOMPARE(field->text(), QString());
    field->setFocus();
    QTest::keyClicks(field, "Sun");
    QCOMPARE(shape->userName, QString("Sun"));
    // The caret is moved between S and u, so typing x gives "Sxun" with the caret at 2.
    // QLineEdit::setText moves the caret to the end, so an editor that wrote the stored value back
    // into the field after each key would leave it at 4.
    field->setCursorPosition(1);
    QTest::keyClick(field, 'x');
    QCoreApplication::processEvents();
    QCOMPARE(shape->userName, QString("Sxun"));
    QCOMPARE(field->cursorPosition(), 2);
    QTest::keyClick(field, Qt::Key_Return);
    // Both bursts of typing, before and after the caret move, belong to one step that ends with
    // Return. Undoing it clears the name completely.
    QCOMPARE(undo.undoCount(), 1);
    undo.undo();
    QCOMPARE(shape->userName, QString());
    g_undoManager = nullptr;
  }

  void tornDownViewLeavesNoGroupOpen() {
    ECUndoManager undo;
    g_undoManager = &undo;
    auto shape = makeShape();
    {
      Fixture f;
      f.build({desc("StringValueEditor", "userName")}, shape);
      f.view.setUndoManager(&undo);
      type(f.editor<StringValueEditor>(0)->fields()[0], "a");
      // Typing has opened an undo group and nothing has ended the edit yet. Leaving the scope
      // destroys the view in this state, and its teardown has to close the group, or later changes
      // would be collected in it.
      QCOMPARE(undo.groupingLevel(), 1);
    }
    QCOMPARE(undo.groupingLevel(), 0);
    g_undoManager = nullptr;
  }

  // ---- field editors

  void sliderShowsPercentAndRounds() {
    Fixture f;
    auto shape = makeShape();
    shape->opacity = 0.5;
    shape->rotation = 12.6;
    // The three sliders cover three ways of showing a value. The range 0 to 1 is shown in percent,
    // so 0.5 reads "50"; the second rounds 12.6 to 13; the third, from -1 to 2, shows and takes
    // the value as it is.
    f.build({desc("SliderValueEditor", "opacity", {{K::MinValue, 0}, {K::MaxValue, 1}}),
             desc("SliderValueEditor", "rotation", {{K::MinValue, 0}, {K::MaxValue, 100}, {K::RoundValue, true}}),
             desc("SliderValueEditor", "duration", {{K::MinValue, -1}, {K::MaxValue, 2}})},
            shape);
    auto* percent = f.editor<SliderValueEditor>(0);
    QCOMPARE(percent->valueField()->text(), QString("50"));
    type(percent->valueField(), "25");
    QCOMPARE(shape->opacity, 0.25);
    QCOMPARE(f.editor<SliderValueEditor>(1)->valueField()->text(), QString("13"));
    auto* plain = f.editor<SliderValueEditor>(2);
    type(plain->valueField(), "1.255");
    // Compared as float, so the test accepts a value that has single precision only. The clamped
    // value below is a bound of the range and can be compared exactly.
    QCOMPARE(float(shape->duration), 1.255f);
    type(plain->valueField(), "9");  // held within the range
    QCOMPARE(shape->duration, 2.0);
    QCOMPARE(f.editor<SliderValueEditor>(0)->geometry().height(), 22);
    // The field sits at the right edge of the 288 wide editor: x is 288 - 53 = 235.
    QCOMPARE(percent->valueField()->geometry(), QRect(288 - 53, 5, 53, 14));
  }

  void badNumbersWriteNothing_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("field");
    // The last column picks the field that gets the bad text. For editors with several fields it
    // is not the first, so a bad component must not lead to a write of the others either.
    QTest::newRow("number") << "NumberValueEditor" << "rotation" << 0;
    QTest::newRow("point y") << "PointValueEditor" << "position" << 1;
    QTest::newRow("rect width") << "RectValueEditor" << "frame" << 2;
    QTest::newRow("vector z") << "VectorValueEditor" << "vector" << 2;
    QTest::newRow("time") << "TimeValueEditor" << "duration" << 0;
  }
  void badNumbersWriteNothing() {
    QFETCH(QString, className);
    QFETCH(QString, key);
    QFETCH(int, field);
    Fixture f;
    auto shape = makeShape();
    shape->rotation = 4;
    shape->duration = 4;
    shape->frame = QRectF(1, 2, 3, 4);
    f.build({desc(className, key)}, shape);
    const QVariant before = shape->valueForKey(key);
    auto* e = f.editor<NumberFieldsValueEditor>(0);
    // The shown text is taken from the field itself instead of being spelled out, so the test
    // holds for each editor's own format, the time editor's included.
    const QString shown = e->fields()[field]->text();
    type(e->fields()[field], "abc");
    QCOMPARE(shape->valueForKey(key), before);
    e->fields()[field]->clearFocus();
    // Called directly so the end of editing does not depend on focus events reaching the field.
    // After it, "abc" must be gone and the former text back.
    e->controlTextDidEndEditing();
    QCOMPARE(e->fields()[field]->text(), shown);
  }

  // ---- controls

  void fieldsKeepTheUnitsRoomWhileDrawingAndEditing() {
    QWidget window;
    auto* field = new PropertyEditorViewTextField(&window);
    field->setGeometry(10, 10, 120, 22);
    window.show();
    QCOMPARE(field->textMargins().right(), 0);  // without a unit the text has the whole width
    field->setAbbreviatedUnit(QStringLiteral("mm"));
    // The unit's width can be fractional while text margins are whole pixels, so it is rounded up;
    // rounding down could let the text touch the unit.
    const int unit = int(std::ceil(field->sizeOfAbbreviatedUnit().width()));
    QVERIFY(unit > 4);
    QCOMPARE(field->textMargins().right(), unit);
    // Red text can be told apart from the unit by colour alone. The 40 wide letters are far longer
    // than the 120 wide field, so without the margin they would run under the unit.
    QPalette red = field->palette();
    red.setColor(QPalette::Text, Qt::red);
    field->setPalette(red);
    field->setText(QString(40, QLatin1Char('W')));
    field->setFocus();
    // Puts the caret at the end, which makes the field scroll. This is the case in which text and
    // caret come closest to the unit.
    field->end(false);
    // The text is never drawn under the unit: its area holds no red...
    const QImage shown = field->grab().toImage();
    for (int x = field->width() - unit + 1; x < field->width(); ++x)
      for (int y = 0; y < field->height(); ++y) {
        const QColor c = shown.pixelColor(x, y);
        QVERIFY2(!(c.red() > 150 && c.green() < 100 && c.blue() < 100), qPrintable(QStringLiteral("text under the unit at %1, %2").arg(x).arg(y)));
      }
    // ... and the caret, at the end of a text longer than the field, stays left of it (the field scrolls as drawn).
    const QRect caret = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY2(caret.isValid() && caret.center().x() <= field->width() - unit,
             qPrintable(QStringLiteral("caret at %1, unit from %2").arg(caret.center().x()).arg(field->width() - unit)));
  }

  void fieldBackgrounds_data() {
    QTest::addColumn<bool>("label");
    QTest::newRow("label") << true;
    QTest::newRow("input field") << false;
  }
  void fieldBackgrounds() {
    QFETCH(bool, label);
    ECPreferenceController::userDefaults()->setInteger(0, EmbloraCorePreference_GeneralTint);
    QWidget window;
    WindowActivity::setRole(&window, WindowActivity::Role::Main);
    QWidget other;
    WindowActivity::setRole(&other, WindowActivity::Role::Main);
    auto* field = new PropertyEditorViewTextField(&window);
    if (label) field->configureAsLabel(Qt::AlignRight, 11);
    field->setGeometry(10, 10, 120, 22);
    field->setCustomBackgroundColor(QColor(0, 0, 200));
    window.show();
    other.show();
    // The focus change is reported to WindowActivity by hand, so the active state does not depend
    // on the window system actually activating a window. Both windows have the Main role, so
    // activating one makes the other inactive.
    WindowActivity::instance()->handleFocusWindowChanged(window.windowHandle());
    // The corner lies outside the rounded shape and the middle inside it. A label draws no rounded
    // background, so it shows the custom colour at both points.
    const QPoint corner(0, 0), middle(60, 12);
    // The custom colour fills the whole field; an input field draws its rounded background over it.
    QCOMPARE(field->grab().toImage().pixelColor(corner), QColor(0, 0, 200));
    if (label) {
      QCOMPARE(field->grab().toImage().pixelColor(middle), QColor(0, 0, 200));
      return;
    }
    QCOMPARE(field->grab().toImage().pixelColor(middle), ToolkitAppearance::opaqueBackgroundColorForTextFields(true));
    // The background follows the window's active state, and the field redraws by itself when it changes.
    int paints = 0;
    PaintCounter counter(field, &paints);
    WindowActivity::instance()->handleFocusWindowChanged(other.windowHandle());
    // This wait has to come before the next grab: grab renders the widget and so causes a paint
    // event itself, which would satisfy the count without the field having asked for a redraw.
    QTRY_VERIFY(paints > 0);
    QCOMPARE(field->grab().toImage().pixelColor(middle), ToolkitAppearance::opaqueBackgroundColorForTextFields(false));
    WindowActivity::instance()->handleFocusWindowChanged(window.windowHandle());
    QCOMPARE(field->grab().toImage().pixelColor(middle), ToolkitAppearance::opaqueBackgroundColorForTextFields(true));
    ECPreferenceController::userDefaults()->removeObjectForKey(EmbloraCorePreference_GeneralTint);
  }

  void aFocusedFieldShowsItsRing() {
    QWidget window;
    auto* field = new PropertyEditorViewTextField(&window);
    auto* other = new PropertyEditorViewTextField(&window);
    field->setGeometry(10, 10, 120, 22);
    other->setGeometry(10, 40, 120, 22);
    field->setAlignment(Qt::AlignCenter);  // the caret stays in the middle, away from the ring
    window.show();
    QApplication::setActiveWindow(&window);
    // The other field takes the focus first, so the picture taken next really shows the field
    // without its ring.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    const QImage unfocused = field->grab().toImage();
    // The ring follows the field's rounded shape: radius 3, one point lower than the frame.
    QCOMPARE(field->focusRingPath().boundingRect(), QRectF(0, 1, 120, 21));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    const QImage focused = field->grab().toImage();
    const QColor ring = field->focusRingColor();
    // One point near the middle of each side: left, top, right and bottom. Comparing with the
    // unfocused picture shows that the ring is closed all round.
    for (const QPoint p : {QPoint(1, 11), QPoint(60, 2), QPoint(118, 11), QPoint(60, 20)}) {
      const QColor c = focused.pixelColor(p);
      QVERIFY2(c != unfocused.pixelColor(p), qPrintable(QStringLiteral("no ring at %1, %2").arg(p.x()).arg(p.y())));
      // The ring may be blended with what is under it, so a hue within 20 degrees is accepted.
      // QColor::hue is -1 for a colour without hue, and for such a grey ring the check is passed
      // over.
      QVERIFY(std::abs(c.hue() - ring.hue()) < 20 || ring.hue() < 0);
    }
    QCOMPARE(focused.pixelColor(30, 11), unfocused.pixelColor(30, 11));  // the inside is not painted over
  }

  void textViewRedrawsWhenItsWindowChangesMainState() {
    QWidget window;
    WindowActivity::setRole(&window, WindowActivity::Role::Main);
    QWidget other;
    WindowActivity::setRole(&other, WindowActivity::Role::Main);
    auto* text = new PropertyEditorViewTextView(&window);
    text->setGeometry(10, 10, 200, 80);
    window.show();
    other.show();
    WindowActivity::instance()->handleFocusWindowChanged(window.windowHandle());
    // Flushes the paint events caused by showing the windows, so the counter below sees only those
    // that follow the change of state.
    QApplication::processEvents();
    int paints = 0;
    // A text view is a scroll area and paints its contents in its viewport, so the paint events
    // arrive there and not at the view itself.
    PaintCounter counter(text->viewport(), &paints);
    WindowActivity::instance()->handleFocusWindowChanged(other.windowHandle());
    QTRY_VERIFY(paints > 0);
    // Set back to zero so that the return to the active state has to cause a repaint of its own.
    paints = 0;
    WindowActivity::instance()->handleFocusWindowChanged(window.windowHandle());
    QTRY_VERIFY(paints > 0);
  }

  // ---- measurement units

  void valuesShowAndAreTypedInTheDocumentsUnit_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("usage");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("abbreviation");
    QTest::addColumn<int>("typedField");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("written");
    const QVariant frame = QRectF(72, 144, 36, 18);
    // A point is 1/72 inch. The stored 72 shows as "1" in inches or "25.4" in millimetres, and
    // typing "2" or "50.8" both write 144, since the target always keeps canvas points.
    QTest::newRow("number, length in inches") << "NumberValueEditor" << "rotation" << "Length" << 4 << QStringList{"1"} << "in" << 0 << "2"
                                              << QVariant(144.0);
    QTest::newRow("number, position in millimetres") << "NumberValueEditor" << "rotation" << "Position" << 2 << QStringList{"25.4"} << "mm" << 0
                                                     << "50.8" << QVariant(144.0);
    // Without a usage the number is not a measure: it is neither converted nor given a unit, even
    // though the document is set to inches.
    QTest::newRow("number without usage") << "NumberValueEditor" << "rotation" << "" << 4 << QStringList{"72"} << "" << 0 << "10" << QVariant(10.0);
    QTest::newRow("rect, position in inches") << "RectValueEditor" << "frame" << "Position" << 4 << QStringList{"1", "2", "0.5", "0.25"} << "in" << 2
                                              << "1" << QVariant(QRectF(72, 144, 72, 18));
    // With this usage the numbers are shown and written unconverted, 72 as "72" and a typed 80 as
    // 80, while the fields still carry the document's abbreviation.
    QTest::newRow("rect, scale") << "RectValueEditor" << "frame" << "Scale" << 4 << QStringList{"72", "144", "36", "18"} << "in" << 0 << "80"
                                 << QVariant(QRectF(80, 144, 36, 18));
    QTest::newRow("point, position in centimetres") << "PointValueEditor" << "position" << "Position" << 3 << QStringList{"2.54", "1.27"} << "cm" << 1
                                                    << "2.54" << QVariant(QPointF(72, 72));
  }
  void valuesShowAndAreTypedInTheDocumentsUnit() {
    QFETCH(QString, className);
    QFETCH(QString, key);
    QFETCH(QString, usage);
    QFETCH(int, unit);
    QFETCH(QStringList, shown);
    QFETCH(QString, abbreviation);
    QFETCH(int, typedField);
    QFETCH(QString, typed);
    QFETCH(QVariant, written);
    // The unit document is declared before the fixture, so the converter outlives the view that
    // holds a pointer to it. The converter is set before the build so the first texts are already
    // in the unit.
    UnitDocument doc(unit);
    Fixture f;
    f.view.setMeasurementUnitManager(&doc.converter);
    auto shape = makeShape();
    shape->rotation = 72;
    shape->position = QPointF(72, 36);
    shape->frame = QRectF(72, 144, 36, 18);
    QVariantMap extras;
    if (!usage.isEmpty()) extras.insert(K::UsageIdentifier, usage);
    f.build({desc(className, key, extras)}, shape);
    auto* e = f.editor<NumberFieldsValueEditor>(0);
    QVERIFY(e);
    QCOMPARE(fieldTexts(e), shown);
    for (auto* field : e->fields()) QCOMPARE(field->abbreviatedUnit(), abbreviation);
    type(e->fields()[typedField], typed);
    const QVariant now = shape->valueForKey(key);
    // Conversions there and back are not exact in floating point, so the values are compared with
    // a tolerance of 1e-4. The comparison is chosen by the type of the expected value; a point is
    // measured by its distance from the expected one.
    if (written.metaType() == QMetaType::fromType<QRectF>()) {
      const QRectF a = now.toRectF(), b = written.toRectF();
      QVERIFY2(std::abs(a.x() - b.x()) < 1e-4 && std::abs(a.y() - b.y()) < 1e-4 && std::abs(a.width() - b.width()) < 1e-4 &&
                   std::abs(a.height() - b.height()) < 1e-4,
               qPrintable(QStringLiteral("%1 %2 %3 %4").arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())));
    } else if (written.metaType() == QMetaType::fromType<QPointF>()) {
      QVERIFY(QLineF(now.toPointF(), written.toPointF()).length() < 1e-4);
    } else {
      QVERIFY2(std::abs(now.toDouble() - written.toDouble()) < 1e-4, qPrintable(now.toString()));
    }
  }

  void aUnitChangeRebuildsInTheNewUnit() {
    UnitDocument doc(0);
    Fixture f;
    f.view.setMeasurementUnitManager(&doc.converter);
    auto shape = makeShape();
    shape->rotation = 72;
    shape->frame = QRectF(-0.001, 36, 72, 72);
    const QVariantMap length{{K::UsageIdentifier, QStringLiteral("Length")}};
    // Only the rect description has an identifier, so only its editor can be kept when the unit
    // changes. The number editor shows the contrasting case.
    const QVariantMap position{{K::UsageIdentifier, QStringLiteral("Position")}, {K::Identifier, QStringLiteral("frame")}};
    f.build({desc("NumberValueEditor", "rotation", length), desc("RectValueEditor", "frame", position)}, shape);
    auto* reused = f.editor<RectValueEditor>(1);
    QCOMPARE(fieldTexts(f.editor<NumberFieldsValueEditor>(0)), QStringList{"72"});
    QCOMPARE(fieldTexts(reused), (QStringList{"0", "36", "72", "72"}));

    // Nothing is rebuilt explicitly here: changing the document's unit must reach the view through
    // the manager and the converter. The 36 points of y then read 36 / 72 * 25.4 = 12.7
    // millimetres.
    doc.document->setValueForKey(QStringLiteral("measurementUnit"), 2);
    // The editor with an identifier is kept and shows the new unit (a tiny negative value as "0"); the one
    // without is made anew, after it.
    QCOMPARE(f.view.valueEditors().size(), 2);
    QCOMPARE(f.editor<RectValueEditor>(0), reused);
    QCOMPARE(fieldTexts(f.editor<NumberValueEditor>(1)), QStringList{"25.4"});
    QCOMPARE(fieldTexts(reused), (QStringList{"0", "12.7", "25.4", "25.4"}));
    QCOMPARE(reused->fields()[0]->abbreviatedUnit(), QStringLiteral("mm"));

    // Without the document's manager the converter shows canvas points.
    doc.manager.teardown();
    QCOMPARE(doc.converter.abbreviation(), QStringLiteral("pt"));
    QCOMPARE(doc.converter.convertLengthFromCanvas(72), 72.0);
  }

  void aBuildFadesEditorsInAndOutOnlyWithTheAnimationPreference_data() {
    QTest::addColumn<bool>("preference");
    QTest::addColumn<bool>("animated");
    QTest::newRow("animated, preference on") << true << true;
    QTest::newRow("animated, preference off") << false << true;
    QTest::newRow("not animated") << true << false;
  }
  void aBuildFadesEditorsInAndOutOnlyWithTheAnimationPreference() {
    QFETCH(bool, preference);
    QFETCH(bool, animated);
    ECPreferenceController::userDefaults()->setBool(preference, EmbloraCorePreference_AnimateGUI);
    Fixture f;
    auto shape = makeShape();
    f.build({desc("NumberValueEditor", "rotation")}, shape);
    // A QPointer becomes null when the editor is destroyed, so the test can wait for the deletion
    // without touching freed memory.
    QPointer<BaseValueEditor> old = f.view.valueEditors().value(0);
    // Neither description has an identifier, so the old editor is replaced and not reused. That
    // gives one editor leaving and one arriving in the same build.
    f.view.rebuildForValueDescriptionProperties({desc("NumberValueEditor", "duration")}, shape, animated);
    BaseValueEditor* added = f.view.valueEditors().value(0);
    QVERIFY(added && added != old);
    // Both conditions are needed. With either missing there must be no opacity effect on the new
    // editor and no picture of the old one.
    const bool fades = preference && animated;
    auto* fadeIn = qobject_cast<QGraphicsOpacityEffect*>(added->graphicsEffect());
    QCOMPARE(fadeIn != nullptr, fades);
    // Checked before any event loop has run, so the fade must start near transparent. An effect
    // that began opaque would make the new editor flash.
    if (fadeIn) QVERIFY(fadeIn->opacity() < 0.5);
    QCOMPARE(f.view.findChild<QLabel*>(QStringLiteral("fadingValueEditor")) != nullptr, fades);
    // Once both 0.15 s fades are over the new editor is drawn plainly and the old one's picture is gone.
    QTRY_VERIFY(!added->graphicsEffect());
    QTRY_VERIFY(!f.view.findChild<QLabel*>(QStringLiteral("fadingValueEditor")));
    QTRY_VERIFY(!old);
    ECPreferenceController::userDefaults()->setBool(false, EmbloraCorePreference_AnimateGUI);
  }

  void timeTextIsArithmetic_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("minutes, seconds, ms") << 90.5 << "01:30:500";
    // 3700 seconds are 61 minutes and 40 seconds. Minutes go past 59 instead of wrapping, so an
    // hour is not lost from the text.
    QTest::newRow("hours are kept") << 3700.0 << "61:40:000";
    QTest::newRow("ms truncated") << 1.9999 << "00:01:999";
    QTest::newRow("zero") << 0.0 << "00:00:000";
  }
  void timeTextIsArithmetic() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(TimeValueEditor::formatSeconds(seconds), text);
    // The way back is compared in whole milliseconds, since the text holds no more. 1.9999 seconds
    // become 1999.9 ms, which is cut to 1999 as in the text. The small addition before floor keeps
    // a product that falls just short of a whole number from losing a millisecond.
    QCOMPARE(qRound(*TimeValueEditor::parseTime(text) * 1000), qRound(std::floor(seconds * 1000 + 1e-6)));
  }

  void timeEditorWritesAndRefreshes() {
    Fixture f;
    auto shape = makeShape();
    shape->duration = 90.5;
    f.build({desc("TimeValueEditor", "duration")}, shape);
    auto* field = f.editor<TimeValueEditor>(0)->fields()[0];
    QCOMPARE(field->text(), QString("01:30:500"));
    type(field, "01:15:000");
    QCOMPARE(shape->duration, 75.0);
    // Seconds of 60 or more are no valid time here: 01:75:000 is refused rather than carried over
    // to 02:15:000.
    QVERIFY(!TimeValueEditor::parseTime("01:75:000"));
    field->clearFocus();
    // Editing is ended before the target changes, so the refresh meets a field that nobody is
    // typing in.
    f.editor<TimeValueEditor>(0)->controlTextDidEndEditing();
    shape->setValueForKey("duration", 3700.0);
    QCOMPARE(field->text(), QString("61:40:000"));
  }

  void structuredValuesRefreshFromTarget_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("rect") << "RectValueEditor" << "frame" << QVariant(QRectF(1, 2.5, 3, 4)) << QStringList{"1", "2.5", "3", "4"};
    QTest::newRow("vector") << "VectorValueEditor" << "vector" << QVariant::fromValue(OVVectorValue{1, 2, -3}) << QStringList{"1", "2", "-3"};
    QTest::newRow("normal") << "NormalValueEditor" << "normal" << QVariant::fromValue(OVNormalValue{0, 1, 0}) << QStringList{"0", "1", "0"};
    // A value that rounds to zero shows as "0" without a minus sign, and the texts are held to two
    // decimals: 7.125 becomes "7.12". In the other rows trailing zeros are dropped, so 2.5 stays
    // "2.5".
    QTest::newRow("point") << "PointValueEditor" << "position" << QVariant(QPointF(-0.001, 7.125)) << QStringList{"0", "7.12"};
    QTest::newRow("size as point") << "PointValueEditor" << "size" << QVariant(QSizeF(30, 40)) << QStringList{"30", "40"};
    QTest::newRow("string") << "StringValueEditor" << "userName" << QVariant(QString("Moon")) << QStringList{"Moon"};
  }
  void structuredValuesRefreshFromTarget() {
    QFETCH(QString, className);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QStringList, texts);
    Fixture f;
    auto shape = makeShape();
    f.build({desc(className, key)}, shape);
    // The value is set after the build, so the texts compared below can only come from the
    // editor's refresh and not from its first fill.
    shape->setValueForKey(key, value);
    auto* e = f.editor<NumberFieldsValueEditor>(0);
    QStringList shown;
    for (auto* field : e->fields()) shown << field->text();
    QCOMPARE(shown, texts);
  }

  void sizeValuesAreWrittenAsSizes() {
    Fixture f;
    auto shape = makeShape(), other = makeShape();
    shape->size = QSizeF(10, 10);
    other->size = QSizeF(1, 1);
    const QVariantMap d = desc("PointValueEditor", "size", {{K::Identifier, "size"}, {K::UsesDeltaValuesForAdditionalValueTargets, true}});
    f.view.setAdditionalValueTargets({other}, {{d}});
    f.build({d}, shape);
    // Only the width is edited, from 10 to 15. The other object gets +5 in width, 1 + 5 = 6, and
    // no change in height. The values must also remain QSizeF, although the editor works with
    // points.
    type(f.editor<PointValueEditor>(0)->fields()[0], "15");
    QCOMPARE(shape->size, QSizeF(15, 10));
    QCOMPARE(other->size, QSizeF(6, 1));
  }

  void boolLabelAndTextEditors() {
    Fixture f(300);
    auto shape = makeShape();
    shape->text = "line";
    f.build({desc("BoolValueEditor", "locked"), desc("LabelValueEditor", "userName"), desc("LabelValueEditor", "userName", {{K::LabelString, "fixed"}}),
             desc("TextValueEditor", "text")},
            shape);
    auto* b = f.editor<BoolValueEditor>(0);
    QCOMPARE(b->textDescriptionSize(), 252);
    // The checkbox is centred in the 36 points right of the text column: 252 + 18 = 270, less 1
    // because QRect's right edge is x + width - 1 and its centre is rounded down in whole pixels.
    QCOMPARE(b->checkBox()->geometry().center().x(), 252 + (288 - 252) / 2 - 1);
    b->checkBox()->click();
    QCOMPARE(shape->locked, true);
    shape->setValueForKey("locked", false);
    QVERIFY(!b->checkBox()->isChecked());
    shape->setValueForKey("userName", QString("Comet"));
    QCOMPARE(f.editor<LabelValueEditor>(1)->label()->text(), QString("Comet"));
    // A fixed label string takes precedence over the value at the key, so this label does not
    // change when the name does.
    QCOMPARE(f.editor<LabelValueEditor>(2)->label()->text(), QString("fixed"));
    auto* text = f.editor<TextValueEditor>(3);
    QCOMPARE(text->textView()->toPlainText(), QString("line"));
    text->textView()->setFocus();
    text->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(text->textView(), "s");
    QCOMPARE(shape->text, QString("lines"));
    // A change from outside must show even though the text view still has the focus and has just
    // been typed in.
    shape->setValueForKey("text", QString("other"));
    QCOMPARE(text->textView()->toPlainText(), QString("other"));
  }

  // Every control stays inside its editor and starts where the fields start; a form's checkbox has its label
  // in the form's label column like the editors above it.
  void controlsKeepToTheControlColumn_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("formLabelWidth");  // -1: the panel's columns
    QTest::newRow("panel") << 300 << -1;
    QTest::newRow("narrow panel") << 180 << -1;
    QTest::newRow("form") << 400 << 120;
  }
  void controlsKeepToTheControlColumn() {
    QFETCH(int, width);
    QFETCH(int, formLabelWidth);
    Fixture f(width);
    // A negative width means the form columns are never set, which leaves the view with its panel
    // layout.
    if (formLabelWidth >= 0) f.view.setFormColumns(formLabelWidth, 30);
    f.build({desc("NumberValueEditor", "rotation"),
             desc("PopUpValueEditor", "mode", {{K::PopUpMenuTitles, QStringList{"1x", "2x"}}}),
             desc("BoolValueEditor", "locked")},
            makeShape());
    auto* number = f.editor<NumberValueEditor>(0);
    auto* popUp = f.editor<PopUpValueEditor>(1);
    auto* check = f.editor<BoolValueEditor>(2);
    QVERIFY(number && popUp && check);
    const int fieldsX = number->fields().first()->x();
    QCOMPARE(popUp->popUpButton()->x(), fieldsX);
    QVERIFY(popUp->rect().contains(popUp->popUpButton()->geometry()));
    QCOMPARE(popUp->popUpButton()->geometry().right(), number->fields().first()->geometry().right());
    QVERIFY(check->rect().contains(check->checkBox()->geometry()));
    // The remaining checks hold for forms only. In a panel the checkbox stands in a narrow column
    // of its own at the right, as boolLabelAndTextEditors measures it.
    if (formLabelWidth < 0) return;
    QCOMPARE(check->textDescriptionField()->x(), number->textDescriptionField()->x());
    QVERIFY(check->textDescriptionField()->geometry().right() < fieldsX);
    QCOMPARE(check->checkBox()->x(), fieldsX);
  }

  // ---- choice and structural editors

  void popUpTagsObjectsAndActions() {
    Fixture f;
    auto shape = makeShape();
    shape->mode = 1;
    // Tags are matched to titles by position and the separator counts as a position, so it needs a
    // filler tag. Without the 0, "2x" would get the tag 4.
    f.build({desc("PopUpValueEditor", "mode", {{K::PopUpMenuTitles, QStringList{"1x", "---", "2x", "4x"}}, {K::PopUpMenuTags, QVariantList{1, 0, 2, 4}}})},
            shape);
    auto* p = f.editor<PopUpValueEditor>(0);
    QCOMPARE(p->popUpButton()->currentText(), QString("1x"));
    p->popUpChanged(2);
    QCOMPARE(shape->mode, 2);
    shape->setValueForKey("mode", 4);
    QCOMPARE(p->popUpButton()->currentText(), QString("4x"));
    shape->setValueForKey("mode", 3);  // no item: no selection rather than a wrong one
    QCOMPARE(p->popUpButton()->currentIndex(), -1);
  }

  void popUpNullMarkerAndActionItems() {
    struct Receiver : QObject, ToolkitActionTarget {
      QStringList performed;
      bool performToolkitAction(const QString& action, QObject*, const QVariant& argument) override {
        if (action != "chooseOther") return false;
        performed << argument.toString();
        return true;
      }
    } receiver;
    Fixture f;
    auto shape = makeShape(), relatedThing = makeShape();
    shape->related = relatedThing;
    // Objects and actions run parallel to the titles, and a null marker keeps the place where an
    // item has none. The first and last items both have a null object, so an empty relation must
    // select the first of them, "None".
    const QVariantList objects{QVariant::fromValue(ECNullMarker{}), obj(relatedThing), QVariant::fromValue(ECNullMarker{})};
    const QVariantList actions{QVariant::fromValue(ECNullMarker{}), QVariant::fromValue(ECNullMarker{}),
                               QVariantMap{{"action", "chooseOther"}, {"target", QVariant::fromValue<QObject*>(&receiver)}, {"object", "more"}}};
    f.build({desc("PopUpValueEditor", "related",
                  {{K::PopUpMenuTitles, QStringList{"None", "That one", "Other…"}}, {K::PopUpMenuRepresentedObjects, objects}, {K::PopUpMenuActionDictionaries, actions}})},
            shape);
    auto* p = f.editor<PopUpValueEditor>(0);
    QCOMPARE(p->popUpButton()->currentIndex(), 1);
    // Choosing an item with an action sends the action and writes nothing. The relation stays as
    // it was, and the button goes back to the item that matches it instead of staying on "Other…".
    p->popUpChanged(2);
    QCOMPARE(receiver.performed, QStringList{"more"});
    QCOMPARE(shape->related, ECObjectRef(relatedThing));
    QCOMPARE(p->popUpButton()->currentIndex(), 1);
    p->popUpChanged(0);
    QVERIFY(!shape->related);
    QCOMPARE(p->popUpButton()->currentIndex(), 0);
  }

  void buttonsSendTheirActionOnlyToKnownNames() {
    struct Receiver : QObject, ToolkitActionTarget {
      QObject* sender = nullptr;
      // Returning false tells the caller that the name is not one the receiver handles, which is
      // what leads to the warning expected for the second button.
      bool performToolkitAction(const QString& action, QObject* s, const QVariant&) override {
        if (action != "editGradient:") return false;
        sender = s;
        return true;
      }
    } receiver;
    Fixture f(300);
    f.build({desc("EnterSingleObjectsToolsModeValueEditor", {}, {{K::Title, "Edit"}, {K::Target, QVariant::fromValue<QObject*>(&receiver)}, {K::Action, "editGradient:"}}),
             desc("ButtonValueEditor", {}, {{K::Title, "Nothing"}, {K::Target, QVariant::fromValue<QObject*>(&receiver)}, {K::Action, "deleteLater"}}),
             desc("ButtonValueEditor", {}, {{K::Title, QString(80, 'W')}})},
            makeShape());
    auto* edit = f.editor<ButtonValueEditor>(0);
    edit->button()->click();
    QCOMPARE(receiver.sender, edit->button());
    // The receiver is given the button as sender and can get from it to the editor, and so to the
    // description behind the click.
    QCOMPARE(static_cast<PropertyEditorViewButton*>(receiver.sender)->associatedValueEditor(), edit);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No Action deleteLater"));
    f.editor<ButtonValueEditor>(1)->button()->click();
    QCOMPARE(edit->button()->geometry().x(), f.view.textDescriptionWidth());
    QCOMPARE(f.editor<ButtonValueEditor>(2)->button()->geometry().x(), 0);  // a wide title spans the editor
  }

  void objectRelationNamesAndReveals() {
    Fixture f;
    auto shape = makeShape(), star = makeShape();
    star->displayName = "Star";
    f.build({desc("ObjectRelationValueEditor", "related")}, shape);
    auto* r = f.editor<ObjectRelationValueEditor>(0);
    QCOMPARE(r->objectNameLabel()->text(), QString("<UNSET>"));
    int posted = 0;
    QObject context;
    ECNotificationCenter::defaultCenter()->addObserver(ToolkitCanvasRootLayerShouldSelectObjectsNotificationName, nullptr, &context,
                                                       [&](const ECNotification&) { ++posted; });
    QVERIFY(!r->revealButton()->isEnabled());  // nothing to reveal
    // Calls the handler directly, past the disabled button, to show that it also does nothing by
    // itself when there is no object.
    r->revealButtonClicked();
    QCOMPARE(posted, 0);
    shape->setValueForKey("related", obj(star));
    QCOMPARE(r->objectNameLabel()->text(), QString("Star"));
    QVERIFY(!r->revealButton()->isEnabled());  // an object in no canvas cannot be selected anywhere
    star->setValueForKey("userName", QString("Mine"));
    // Clearing and setting the relation again makes the editor read the name afresh. A user name
    // then takes precedence over the display name.
    shape->setValueForKey("related", QVariant());
    shape->setValueForKey("related", obj(star));
    QCOMPARE(r->objectNameLabel()->text(), QString("Mine"));

    const ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    auto onCanvas = std::make_shared<ECRectObject>(document->objectsContainer());
    document->objectsContainer()->addObject(onCanvas);
    shape->setValueForKey("related", obj(onCanvas));
    QVERIFY(r->revealButton()->isEnabled());
    // A simulated click is ignored by a disabled button, so this checks the enabled state and the
    // connection to the handler together.
    QTest::mouseClick(r->revealButton(), Qt::LeftButton);
    QCOMPARE(posted, 1);
    // Besides checking the button, this drops the shape's reference to the canvas object before
    // its document is torn down.
    shape->setValueForKey("related", QVariant());
    QVERIFY(!r->revealButton()->isEnabled());
    document->teardown();
  }

  void colorEditorWritesByKeyPath() {
    Fixture f;
    auto shape = makeShape(), other = makeShape();
    shape->color = Qt::red;
    // The description asks for deltas, but a colour has none that would make sense here, so the
    // other object gets the same blue as the primary.
    const QVariantMap d = desc("ColorValueEditor", "color", {{K::Identifier, "c"}, {K::UsesDeltaValuesForAdditionalValueTargets, true}});
    f.view.setAdditionalValueTargets({other}, {{d}});
    f.build({d}, shape);
    auto* c = f.editor<ColorValueEditor>(0);
    QCOMPARE(c->shownColor(), QColor(Qt::red));
    c->colorWellChanged(Qt::blue);
    QCOMPARE(shape->color, QColor(Qt::blue));
    QCOMPARE(other->color, QColor(Qt::blue));
    shape->setValueForKey("color", QColor(Qt::green));
    QCOMPARE(c->shownColor(), QColor(Qt::green));
  }

  void groupEditorNestsAndSizes() {
    Fixture f(300);
    auto shape = makeShape();
    const QVariantMap group = desc("GroupValueEditor", {}, {{K::Identifier, "g"}, {K::Title, "Shadow"}, {K::Order, 10000},
                                                          {K::GroupValueDescriptionProperties, QVariantList{desc("NumberValueEditor", "rotation", {{K::Identifier, "r"}})}}});
    f.build({desc("NumberValueEditor", "opacity"), group}, shape);
    // The group is listed second but its order of 10000 puts it first, hence index 0.
    auto* g = f.editor<GroupValueEditor>(0);
    QVERIFY(g);
    QCOMPARE(g->groupView()->title(), QString("Shadow"));
    // The title area takes 24 + 2, and the content is one number editor of 26 between spacings of
    // 6 and 10, which makes 68. The static helpers below use the same 26 for the height and take 2
    // off the width.
    QCOMPARE(g->height(), 24 + 2 + (6 + 26 + 10));
    QCOMPARE(GroupView::availableContentWidthForGroupViewWidth(300), 298);
    QCOMPARE(GroupView::groupViewHeightForContentHeight(100), 126);
    BaseValueEditor* inner = g->subPropertyEditorView()->valueEditors().first();
    // The group is found again by "g" and the inner editor by "r", so both survive a change of the
    // selected object.
    f.build({group}, makeShape());  // reused group, nested editor reused for the new object
    QCOMPARE(g->subPropertyEditorView()->valueEditors().first(), inner);
  }

  void embeddedViewAsksHostToResize() {
    struct Growing : QWidget, EmbeddedViewContentSizing {
      double h = 50;
      // The added fraction checks that the layout cuts the reported height to whole points: 50.7
      // becomes 50.
      QSizeF combinedRequiredSizeForCompleteContentOfContentViewsForWidth(double w) const override { return QSizeF(w, h + 0.7); }
    };
    struct Host : PropertyEditorViewDelegate {
      int resizes = 0;
      void valueInPropertyEditorViewDidChange(PropertyEditorView*, const QString&) override {}
      void frameOfPropertyEditorViewNeedsToChange(PropertyEditorView*) override { ++resizes; }
    } host;
    // Created without a parent and kept by the test, which deletes it at the end. The host is a
    // local declared before the fixture, so it outlives the view that calls it.
    auto* embedded = new Growing;
    Fixture f;
    f.view.setDelegate(&host);
    f.build({desc("GroupValueEditor", {}, {{K::Identifier, "StylesContentView"}, {K::InnerLeftAndRightSpacing, 0}, {K::InnerTopAndBottomSpacing, 0},
                                          {K::GroupValueDescriptionProperties, QVariantList{desc("EmbeddedSubViewValueEditor", {}, {{K::EmbeddedView, QVariant::fromValue<QWidget*>(embedded)}})}}})},
            makeShape());
    auto* g = f.editor<GroupValueEditor>(0);
    // With both inner spacings set to 0, only the title area of 26 is added to the embedded
    // height.
    QCOMPARE(g->height(), 26 + 50);
    auto* e = qobject_cast<EmbeddedSubViewValueEditor*>(g->subPropertyEditorView()->valueEditors().first());
    QCOMPARE(e->geometry(), QRect(0, 0, g->subPropertyEditorView()->width(), 50));
    embedded->h = 80;
    // The embedded widget's new size is not noticed by itself; this call passes it on. It must
    // travel from the nested view through the group to the outer view, whose delegate is then
    // asked exactly once.
    e->embeddedContentSizeDidChange();
    QCOMPARE(host.resizes, 1);
    // Animated, the group's contents follow the group's frame to its end.
    ECPreferenceController::userDefaults()->setBool(true, EmbloraCorePreference_AnimateGUI);
    f.view.setAnimationsEnabled(true);
    embedded->h = 120;
    e->embeddedContentSizeDidChange();
    // The three waits cover the editor's frame, the group view within it and the embedded editor
    // inside that. Each has to arrive at its final height, not stop at one that applied while the
    // animation was still running.
    QTRY_COMPARE(g->height(), 26 + 120);
    QTRY_COMPARE(g->groupView()->height(), g->height());
    QTRY_COMPARE(e->height(), 120);
    ECPreferenceController::userDefaults()->setBool(false, EmbloraCorePreference_AnimateGUI);
    // The view is torn down before the widget it shows is deleted, so no editor is left working
    // with a deleted widget.
    f.view.teardown();
    delete embedded;
  }
};

int main(int argc, char** argv) {
  // Must come before QApplication is created, so that anything read at start-up already sees the
  // isolated environment. This call is why main is written out instead of using QTEST_MAIN. The
  // value returned by qExec becomes the exit code and is zero only when no test failed.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestPropertyEditor t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_propertyeditor.moc"
