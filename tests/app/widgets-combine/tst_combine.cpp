// The combine widget: which objects it combines, the ways it builds and drops, and putting one in place.
#include "../panels-layers/PanelsFixture.h"

#include "CombinePreviewWidget.h"
#include "ECBackgroundObject.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECInstanceObject.h"
#include "Localized.h"
#include "TestSupport.h"

#include <QtTest>

using namespace PanelsTest;

namespace {
// Makes a rectangle through the fixture, then gives it its frame and a solid black fill with undo
// registration off, so these two settings leave no undo step behind. With a group in into, it
// becomes that group's member. tilePreviewShowsTheCombination relies on the black when it samples
// pixels.
ECRef<ECRectObject> placed(Fixture& f, const QString& name, const QRectF& frame, ECGroupObject* into = nullptr) {
  auto r = f.rect(name, into);
  ECUndoRegistrationDisabler off(&f.undo);
  r->setFrame(frame);
  r->setFilters({std::make_shared<ECFillWithColorFilter>(QColor(Qt::black))});
  return r;
}

// "Title: A B-1 …": each member by the name of its original and, after a dash, a combine mode other than add.
QStringList describe(const QList<CombineSuggestionRef>& suggestions) {
  // A star after the title marks the suggestion that equals the objects' present state. The mode
  // is printed as its number; in the expected lists 1 goes with subtract, 2 with intersect and 3
  // with xor.
  QStringList out;
  for (const auto& s : suggestions) {
    QStringList members;
    for (const auto& m : s->resultGroup()->subObjects()) {
      members << (m->enclosingGroupObjectCombineMode() == ECCombineAdd ? m->userName()
                                                                         : QStringLiteral("%1-%2").arg(m->userName()).arg(m->enclosingGroupObjectCombineMode()));
    }
    out << QStringLiteral("%1%2: %3").arg(s->title(), s->isCurrentStateOfObjects() ? QStringLiteral("*") : QString(), members.join(QLatin1Char(' ')));
  }
  return out;
}

// Expected lists are built from the localized titles, not from fixed English words, so they match
// in the language the suggestions use.
QString add() { return Localized("_LayersContentViewBaseRowView_CombineMode_Add"); }
QString sub() { return Localized("_LayersContentViewBaseRowView_CombineMode_Substract"); }
QString inter() { return Localized("_LayersContentViewBaseRowView_CombineMode_Intersect"); }
QString xorTitle() { return Localized("_LayersContentViewBaseRowView_CombineMode_Xor"); }
}  // namespace

// Builds small documents of overlapping or separate shapes and compares the widget's suggestions
// as text made by describe(). The static functions of CombinePreviewWidget are tested in the order
// the data takes: choosing the objects, listing the possible ways, then dropping those that cover
// nothing. The last two tests construct a widget, look up the suggestion "A minus B" by its text,
// and either apply it to the document or render its tile. Expected lists are ordered, so a new
// order of suggestions fails here too.
class TestCombine : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void objectsToCombine() {
    Fixture f(QStringLiteral("LayersContentView"));
    const auto alone = placed(f, "alone", QRectF(0, 0, 40, 40));
    // One object without siblings: a one-object list, nothing to suggest, the command off.
    QCOMPARE(Fixture::names(CombinePreviewWidget::combineObjectsForSingleSelectedObject(alone, f.objects())), QStringList{"alone"});
    QVERIFY(CombinePreviewWidget::suggestCombinesForObjects({alone}, f.objects()).isEmpty());
    QVERIFY(!CombinePreviewWidget::canSuggestCombinesWithSelectedObjects({alone}, f.objects()));
    QVERIFY(!CombinePreviewWidget::canSuggestCombinesWithSelectedObjects({}, f.objects()));
    const auto next = placed(f, "next", QRectF(20, 20, 40, 40));
    const auto last = placed(f, "last", QRectF(200, 200, 10, 10));
    // The selected object comes first, then its direct neighbours in the stacking order, the one
    // below before the one above. For last, on top of the stack, only next remains; alone is two
    // places away.
    QCOMPARE(Fixture::names(CombinePreviewWidget::combineObjectsForSingleSelectedObject(next, f.objects())), (QStringList{"next", "alone", "last"}));
    QCOMPARE(Fixture::names(CombinePreviewWidget::combineObjectsForSingleSelectedObject(last, f.objects())), (QStringList{"last", "next"}));
    // One selected object is enough here because its neighbour next joins it, and the two share
    // the square from 20 to 40.
    QVERIFY(CombinePreviewWidget::canSuggestCombinesWithSelectedObjects({alone}, f.objects()));
    // Apart by their mask rectangles: off even with two selected.
    QVERIFY(!CombinePreviewWidget::canSuggestCombinesWithSelectedObjects({alone, last}, f.objects()));
    // Inside a group the neighbours are the group's members.
    const auto g = f.group("g");
    const auto inner = placed(f, "inner", QRectF(0, 0, 10, 10), g.get());
    const auto inner2 = placed(f, "inner2", QRectF(0, 0, 10, 10), g.get());
    // inner is the only neighbour: the top-level objects next to g do not count for a member of g.
    QCOMPARE(Fixture::names(CombinePreviewWidget::combineObjectsForSingleSelectedObject(inner2, f.objects())), (QStringList{"inner2", "inner"}));
    // A group drops its own member; a background is never combined.
    auto background = std::make_shared<ECBackgroundObject>(f.objects());
    f.objects()->addObject(background);
    // The result keeps the order of the list passed in, not the stacking order: g comes before
    // next although it was added later.
    QCOMPARE(Fixture::names(CombinePreviewWidget::eliminateUnsuiteableObjectsFromSuggestedObjects({inner, alone, g, background, next})),
             (QStringList{"alone", "g", "next"}));
  }

  void waysForTwo_data() {
    QTest::addColumn<QRectF>("b");
    QTest::addColumn<QStringList>("kept");
    const QRectF overlapping(20, 20, 40, 40), apart(200, 0, 40, 40);
    // The first member is the base and the following ones act on it, so "A B-1" is A minus B and
    // "B A-1" the reverse. Intersect is offered in both orders as well.
    const QStringList all{add() + "*: A B", sub() + ": A B-1", sub() + ": B A-1", inter() + ": B A-2", inter() + ": A B-2", xorTitle() + ": A B-3"};
    QTest::newRow("overlapping") << overlapping << all;
    // A ends at x 40 and B starts at 200, so both intersections cover nothing and go. Subtracting
    // leaves the base whole, so both subtractions stay.
    QTest::newRow("apart") << apart << QStringList{all[0], all[1], all[2], all[5]};
  }
  void waysForTwo() {
    QFETCH(QRectF, b);
    QFETCH(QStringList, kept);
    Fixture f(QStringLiteral("LayersContentView"));
    const auto a = placed(f, "A", QRectF(0, 0, 40, 40));
    const auto bo = placed(f, "B", b);
    const QStringList before = describe(CombinePreviewWidget::allCombinesForObjects({a, bo}));
    // The same six for both rows: allCombinesForObjects does not look at overlap, which only
    // suggestCombinesForObjects filters by.
    QCOMPARE(before, (QStringList{add() + "*: A B", sub() + ": A B-1", sub() + ": B A-1", inter() + ": B A-2", inter() + ": A B-2", xorTitle() + ": A B-3"}));
    QCOMPARE(describe(CombinePreviewWidget::suggestCombinesForObjects({a, bo}, f.objects())), kept);
    // The document's objects are untouched and no copy belongs to a container.
    QCOMPARE(f.objects()->objects().size(), 2);
    for (const auto& s : CombinePreviewWidget::suggestCombinesForObjects({a, bo}, f.objects())) {
      QVERIFY(!s->resultGroup()->objectsContainer());
      for (const auto& m : s->resultGroup()->subObjects()) QVERIFY(m->objectsContainer() == nullptr || m->objectsContainer() != f.objects());
    }
  }

  void excludesByCount_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("excludes");
    // Three objects give an xor for each pair and one of the whole set; four give only the whole
    // set.
    QTest::newRow("three") << 3 << QStringList{"A B-3", "A C-3", "B C-3", "A B-3 C-3"};
    QTest::newRow("four") << 4 << QStringList{"A B-3 C-3 D-3"};
  }
  void excludesByCount() {
    QFETCH(int, count);
    QFETCH(QStringList, excludes);
    Fixture f(QStringLiteral("LayersContentView"));
    ECBaseObjectList objects;
    // Each square starts 10 further right, so even the first and the fourth overlap, from 30 to
    // 40.
    for (int i = 0; i < count; ++i) objects << placed(f, QString(QChar('A' + i)), QRectF(i * 10, 0, 40, 40));
    QStringList found;
    int subtracts = 0, intersects = 0;
    for (const QString& d : describe(CombinePreviewWidget::allCombinesForObjects(objects))) {
      if (d.startsWith(xorTitle() + ": ")) found << d.mid(xorTitle().size() + 2);
      subtracts += d.startsWith(sub() + ": ");
      intersects += d.startsWith(inter() + ": ");
    }
    QCOMPARE(found, excludes);
    // One subtraction for each ordered pair: 3 * 2 = 6 for three objects, 4 * 3 = 12 for four.
    QCOMPARE(subtracts, count * (count - 1));
    // One intersection for each object: 3 or 4.
    QCOMPARE(intersects, count);
  }

  // The emptiness tests combine outlines directly where they can: they must keep exactly the ways that the
  // whole test (a copy in a container of its own) keeps, where a shortcut could tell otherwise.
  void outlinesKeepWhatTheWholeTestKeeps_data() {
    QTest::addColumn<QString>("fixture");
    // The row names are also the switches: the test compares the fixture string with them. A name
    // changed only here would match no branch and quietly test the plain setup.
    for (const char* row : {"member of a hidden group", "hidden object", "own combine modes", "rotated and flipped", "identical objects",
                            "group as a member", "no area", "instance"})
      QTest::newRow(row) << QString::fromLatin1(row);
  }
  void outlinesKeepWhatTheWholeTestKeeps() {
    QFETCH(QString, fixture);
    Fixture f(QStringLiteral("LayersContentView"));
    // C lies apart: intersecting it with the others covers nothing, and so does B with a hidden A.
    ECRef<ECGroupObject> g = fixture == "member of a hidden group" || fixture == "group as a member" ? f.group("g") : nullptr;
    ECRef<ECBaseObject> a = placed(f, "A", QRectF(0, 0, 40, 40), g.get());
    const auto b = placed(f, "B", QRectF(20, 20, 40, 40));
    const auto c = placed(f, "C", fixture == "identical objects" ? QRectF(20, 20, 40, 40) : QRectF(200, 200, 40, 40));
    {
      ECUndoRegistrationDisabler off(&f.undo);
      if (fixture == "member of a hidden group") g->setEnabled(false);
      if (fixture == "hidden object") b->setEnabled(false);
      // B and C sit in a group where C already intersects, and A already subtracts at the top
      // level, so the objects bring modes of their own into the combination.
      if (fixture == "own combine modes") {
        auto inner = f.group("inner");
        inner->addSubObject(b);
        inner->addSubObject(c);
        c->setEnclosingGroupObjectCombineMode(ECCombineIntersect);
        a->setEnclosingGroupObjectCombineMode(ECCombineSubtract);
      }
      if (fixture == "rotated and flipped") {
        b->setRotation(45);
        c->setFlipHorizontal(true);
        c->setRotation(30);
      }
      // g is A minus A2, which leaves A's top and left edges, 10 wide. The group itself then takes
      // A's place in the list.
      if (fixture == "group as a member") {
        placed(f, "A2", QRectF(10, 10, 40, 40), g.get())->setEnclosingGroupObjectCombineMode(ECCombineSubtract);
        a = g;
      }
      // C has zero width, and A (25 to 35) lies wholly inside B (20 to 60), so A minus B leaves
      // nothing either.
      if (fixture == "no area") {
        c->setFrame(QRectF(30, 30, 0, 20));
        a->setFrame(QRectF(25, 25, 10, 10));
      }
      // The instance shows B and replaces A in the list, so B is combined with an instance of
      // itself.
      if (fixture == "instance") {
        auto instance = std::make_shared<ECInstanceObject>(f.objects());
        f.objects()->addObject(instance);
        QVERIFY(instance->setRootObjectOfInstance(b));
        instance->setFrame(QRectF(0, 0, 40, 40));
        a = instance;
      }
    }
    const auto all = CombinePreviewWidget::allCombinesForObjects({a, b, c});
    QList<CombineSuggestionRef> whole;
    // resultIsEmpty() gives the answer of the whole test for each suggestion, against which the
    // quicker elimination is held.
    for (const auto& s : all) {
      if (!s->resultIsEmpty()) whole << s;
    }
    QCOMPARE(describe(CombinePreviewWidget::eliminateEmptySuggestions(all)), describe(whole));
    // At least one way must stay and at least one must go; otherwise the two lists could agree
    // without the elimination deciding anything.
    QVERIFY(!whole.isEmpty());
    QVERIFY(whole.size() < all.size());
  }

  void applyingPutsTheGroupInPlace_data() {
    QTest::addColumn<bool>("inGroup");
    QTest::newRow("top level") << false;
    QTest::newRow("in a group") << true;
  }
  void applyingPutsTheGroupInPlace() {
    QFETCH(bool, inGroup);
    Fixture f(QStringLiteral("LayersContentView"));
    const auto before = placed(f, "before", QRectF(300, 300, 10, 10));
    ECRef<ECGroupObject> parent = inGroup ? f.group("parent") : nullptr;
    const auto a = placed(f, "A", QRectF(0, 0, 40, 40), parent.get());
    const auto b = placed(f, "B", QRectF(20, 20, 40, 40), parent.get());
    const auto c = placed(f, "C", QRectF(10, 10, 40, 40), parent.get());
    settle();
    const ECBaseObjectList siblingsBefore = parent ? parent->subObjects() : f.objects()->objects();
    // At the top level "before" has index 0 and A index 1; inside parent A has index 0.
    const int indexOfA = int(siblingsBefore.indexOf(a));
    CombinePreviewWidget widget(f.objects(), f.layer.get(), ECBaseObjectList{a, b, c});
    CombineSuggestionRef aMinusB;
    for (const auto& s : widget.combineSuggestions()) {
      if (describe({s}).first() == sub() + ": A B-1") aMinusB = s;
    }
    QVERIFY(aMinusB);
    QCOMPARE(widget.imageBrowserView()->items().size(), widget.combineSuggestions().size());
    const auto group = widget.applySuggestion(aMinusB);
    QVERIFY(group);
    // Applying makes a group of its own and does not insert the one the suggestion holds.
    QVERIFY(group != aMinusB->resultGroup());
    const ECBaseObjectList siblings = parent ? parent->subObjects() : f.objects()->objects();
    QCOMPARE(siblings.indexOf(group), indexOfA);
    // The container also finds members of groups, as c shows in the second row. So the "A" and "B"
    // inside the new group are copies, and the originals have left the document.
    QVERIFY(!f.objects()->containsObject(a.get()));
    QVERIFY(!f.objects()->containsObject(b.get()));
    QVERIFY(f.objects()->containsObject(c.get()));
    QVERIFY(f.objects()->containsObject(before.get()));
    QCOMPARE(Fixture::names(group->subObjects()), (QStringList{"A", "B"}));
    QCOMPARE(f.layer->selectedObjects(), ECBaseObjectList{group});
    settle();
    // One undo restores everything.
    f.undo.undo();
    settle();
    // The lists compare pointers, so undo has to bring back the original objects in their old
    // order, not equal copies.
    QCOMPARE(parent ? parent->subObjects() : f.objects()->objects(), siblingsBefore);
    QVERIFY(!f.objects()->containsObject(group.get()));
  }

  void tilePreviewShowsTheCombination_data() {
    QTest::addColumn<bool>("ellipse");
    QTest::addColumn<QString>("reference");
    QTest::newRow("rectangles") << false << QStringLiteral("a-minus-b-rectangles.png");
    QTest::newRow("rectangle minus ellipse") << true << QStringLiteral("a-minus-b-ellipse.png");
  }
  void tilePreviewShowsTheCombination() {
    QFETCH(bool, ellipse);
    QFETCH(QString, reference);
    Fixture f(QStringLiteral("LayersContentView"));
    const auto a = placed(f, "A", QRectF(0, 0, 100, 100));
    ECRef<ECBaseObject> b;
    if (ellipse) {
      auto e = std::make_shared<ECEllipseObject>(f.objects());
      {
        ECUndoRegistrationDisabler off(&f.undo);
        // The name must be B, because the suggestion is looked up below by the text "A B-1".
        e->setUserName(QStringLiteral("B"));
        e->setFrame(QRectF(50, 0, 100, 100));
        e->setFilters({std::make_shared<ECFillWithColorFilter>(QColor(Qt::black))});
      }
      f.objects()->addObject(e);
      b = e;
    } else {
      b = placed(f, "B", QRectF(50, 0, 100, 100));
    }
    CombinePreviewWidget widget(f.objects(), f.layer.get(), ECBaseObjectList{a, b});
    CombineSuggestionRef aMinusB;
    for (const auto& s : widget.combineSuggestions()) {
      if (describe({s}).first() == sub() + ": A B-1") aMinusB = s;
    }
    QVERIFY(aMinusB);
    // Tiles are found by the suggestion they carry, wrapped in a QVariant.
    const auto item = std::dynamic_pointer_cast<ImageBrowserItem>(widget.imageBrowserView()->itemWithRepresentedObject(QVariant::fromValue(aMinusB)));
    QVERIFY(item);
    const QImage image = widget.imageBrowserViewRequestsImageForItem({widget.imageBrowserView(), QSizeF(105, 105), 12}, item, 1);
    // The canvas spans both objects; what is left of A (its left part) is drawn, B's part is not.
    QVERIFY(!image.isNull());
    QVERIFY(image.width() <= 256 && image.height() <= 256);
    QCOMPARE(image.width(), 256);
    // Together the objects span 150 by 100. Scaled to 256 wide, the height is 256 * 100 / 150 =
    // 170.67, rounded to 171.
    QCOMPARE(image.height(), 171);
    const int y = image.height() / 2;
    // Pixel 42 is x 24.6 in the document, in A alone. Pixel 128 is x 75, where A and B overlap,
    // and pixel 213 is x 124.8, in B alone. At half height the ellipse is as wide as its frame, so
    // the same points serve both rows.
    QCOMPARE(QColor::fromRgba(image.pixel(image.width() / 6, y)), QColor(Qt::black));
    QCOMPARE(qAlpha(image.pixel(image.width() / 2, y)), 0);
    QCOMPARE(qAlpha(image.pixel(image.width() * 5 / 6, y)), 0);
    // The whole tile as drawn once and checked by eye; edges may shade slightly otherwise.
    const QImage expected(QStringLiteral(EMBLORA_TEST_DATA_DIR "/") + reference);
    QVERIFY2(!expected.isNull(), qPrintable(reference));
    // Half a percent of 256 * 171 pixels is about 218, room for edges only. The next check also
    // limits how far a single pixel may stray.
    QVERIFY2(EmbloraTest::differingPixelShare(image, expected, 24) < 0.005, qPrintable(reference));
    QVERIFY(EmbloraTest::maxChannelDifference(image, expected) < 128);
  }
};

QTEST_MAIN(TestCombine)
#include "tst_combine.moc"
