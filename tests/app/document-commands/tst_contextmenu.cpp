// The objects context menu and its styles menu: which entries show, names shown literally and shortened,
// labels on and mixed, the delete warning, duplicates with new identifiers, reveal in the layers list,
// front and back keeping the selection's order, images that arrive after the menu closed, a failed preset
// save, and the style previews, suggestion cap and replace-fill question.
#include "CommandsFixture.h"
#include "ECBackgroundObject.h"
#include "ECFillFilters.h"
#include "ECFilterPreset.h"
#include "ECGroupObject.h"
#include "ECInstanceObject.h"
#include "ECLabel.h"
#include "ECLocalized.h"
#include "ECRectObject.h"
#include "ECStrokeFilter.h"
#include "FilterMenuBuilder.h"
#include "LayersContentView.h"
#include "MenuSupport.h"
#include "ObjectsOptionsMenuBuilder.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QThreadPool>

namespace {
// Adds the rectangle to the container at once, so successive calls stack from back to front, the
// latest one in front. With the default frame they all cover the same area.
ECBaseObjectRef rect(ECObjectsContainer* c, const QString& name, const QRectF& frame = QRectF(10, 10, 40, 40)) {
  auto r = std::make_shared<ECRectObject>(c);
  r->setUserName(name);
  r->setFrame(frame);
  c->addNewlyCreatedObject(r);
  return r;
}

// Reads the top level only: what sits inside a submenu is not listed. Separators and hidden
// actions are left out, so comparing this list shows exactly what the user would see.
QStringList entryNames(const QMenu* menu) {
  QStringList out;
  for (const QAction* a : menu->actions()) {
    if (!a->isSeparator() && a->isVisible()) out << a->objectName();
  }
  return out;
}

// Returns null when no top-level action has the name, which the tests use to check that an entry
// is absent. Unlike entryNames it also finds hidden actions, so finding an entry does not prove
// that it is visible.
QAction* entryNamed(const QMenu* menu, const QString& name) {
  for (QAction* a : menu->actions()) {
    if (a->objectName() == name) return a;
  }
  return nullptr;
}
}  // namespace

// Each test makes its own CommandsFixture around the one shared controller, builds a menu and
// triggers its entries directly, without popping the menu up. Tests read results from the
// container, from the alerts the fixture recorded, or from the menu's actions.
class TestContextMenu : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;

  // Selects in the layer first, then hands the builder the same list, so that commands working on
  // the layer's selection and entries working on the list agree. The builder gets no layers list
  // here. It belongs to the menu it returns, so callers delete only the menu. The result is null
  // when there is nothing to show.
  QMenu* menuFor(CommandsFixture& f, const ECBaseObjectList& selected, const ECBaseObjectList& under) {
    f.layer()->setSelectedObjects(selected);
    auto* builder = new ObjectsOptionsMenuBuilder(f.layer(), nullptr, nullptr);
    return builder->menuForSelectedObjects(selected, under, 1.0);
  }

 private slots:
  // Qt Test runs this once before the first test. Every fixture takes the controller, so it has to
  // exist by then.
  void initTestCase() {
    controller = new MyDocumentController();
    ECDocument::initTempPath();
  }
  // Runs after each test. Menu images are drawn on the global pool, and a worker left over from
  // one test must not run on into the next.
  void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

  void shortenedNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    // The limit counts UTF-16 code units, and a name of exactly 15 gets no ellipsis.
    QTest::newRow("15 stays whole") << "abcdefghijklmno" << "abcdefghijklmno";
    // Keeps the first 15 letters, a to o, and adds the ellipsis as a sixteenth character. In the
    // row after this one a cut at 15 would leave half of the emoji's surrogate pair, so the cut
    // moves back to 14 letters.
    QTest::newRow("26 is cut to 15") << "abcdefghijklmnopqrstuvwxyz" << QStringLiteral("abcdefghijklmno\u2026");
    // An emoji at characters 15 and 16 (two code units) is not split.
    QTest::newRow("cut at a surrogate") << QStringLiteral("abcdefghijklmn\U0001F600xyz") << QStringLiteral("abcdefghijklmn\u2026");
  }
  void shortenedNames() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(ObjectsOptionsMenuBuilder::shortenedName(name), shown);
  }

  void namesShowLiterally() {
    CommandsFixture f(controller);
    // Covers three rules in one name: the line break becomes a space, the name is cut to 15
    // characters, and the ampersand is doubled because a menu would take a single one as a
    // mnemonic mark.
    const auto r = rect(f.container(), QStringLiteral("Fish & Chips\nLtd"));
    // The cut comes before the doubling: "Fish & Chips Lt" is 15 characters with its single
    // ampersand. Doubling first would use up one place and lose the "t".
    QCOMPARE(ObjectsOptionsMenuBuilder::titleForObject(*r), QStringLiteral("Fish && Chips Lt\u2026 (%1)").arg(r->displayName()));
  }

  void whatShows() {
    CommandsFixture f(controller);
    // b is added after a and so lies in front of it.
    const auto a = rect(f.container(), QStringLiteral("a")), b = rect(f.container(), QStringLiteral("b"));
    CommandsFixture::settle();
    // Nothing under the pointer and nothing selected: no menu.
    QVERIFY(!menuFor(f, {}, {}));
    // Something under the pointer that is not selected: only the objects, front-most first.
    QMenu* menu = menuFor(f, {a}, {b, a});
    // Object entries are read by position from index 1. The list was handed over as b, a, and the
    // menu has to show a before b.
    QVERIFY(menu);
    QCOMPARE(menu->actions().at(1)->text(), ObjectsOptionsMenuBuilder::titleForObject(*a));
    QCOMPARE(menu->actions().at(2)->text(), ObjectsOptionsMenuBuilder::titleForObject(*b));
    // The selected object is itself under the pointer, so the commands for the selection are
    // offered along with the object entries.
    QVERIFY(entryNamed(menu, QStringLiteral("bringToFrontContextMenuItem")));
    delete menu;
    // Now a is selected but only b is under the pointer. The commands would act on something the
    // user did not click, so the one visible entry is the one that selects b.
    menu = menuFor(f, {a}, {b});
    QCOMPARE(entryNames(menu), QStringList{"contextualMenuDidSelectObjectContextMenuItem"});
    delete menu;
  }

  void groupUngroupAndDuplicateEntries_data() {
    QTest::addColumn<QString>("selection");
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("ungroup");
    QTest::addColumn<bool>("duplicate");
    QTest::newRow("two rectangles") << "rects" << true << false << true;
    // Ungroup has to be offered although the selection also holds objects that are not groups.
    QTest::newRow("a group first, then two rectangles") << "group-first" << true << true << true;
    QTest::newRow("the background") << "background" << false << false << false;
  }
  void groupUngroupAndDuplicateEntries() {
    QFETCH(QString, selection);
    QFETCH(bool, group);
    QFETCH(bool, ungroup);
    QFETCH(bool, duplicate);
    // Every row builds the same four top-level objects, so the rows differ only in what is
    // selected.
    CommandsFixture f(controller);
    const auto a = rect(f.container(), QStringLiteral("a")), b = rect(f.container(), QStringLiteral("b"));
    auto g = std::make_shared<ECGroupObject>(f.container());
    f.container()->addNewlyCreatedObject(g);
    g->addSubObject(std::make_shared<ECRectObject>(f.container()));
    auto background = ECBackgroundObject::backgroundWithDefaultStyle(f.container());
    f.container()->addNewlyCreatedObject(background);
    CommandsFixture::settle();
    ECBaseObjectList selected = selection == "rects" ? ECBaseObjectList{a, b}
                                : selection == "group-first" ? ECBaseObjectList{g, a, b}
                                                             : ECBaseObjectList{background};
    // The selection is also passed as what lies under the pointer; otherwise the menu would hold
    // no commands and every check for a present entry would fail.
    QMenu* menu = menuFor(f, selected, selected);
    QCOMPARE(bool(entryNamed(menu, QStringLiteral("groupContextMenuItem"))), group);
    QCOMPARE(bool(entryNamed(menu, QStringLiteral("ungroupContextMenuItem"))), ungroup);
    QCOMPARE(bool(entryNamed(menu, QStringLiteral("duplicateObjectContextMenuItem"))), duplicate);
    delete menu;
  }

  void labelsOnAndMixed_data() {
    QTest::addColumn<bool>("both");
    QTest::newRow("one label among the selection") << false;
    QTest::newRow("two labels among the selection") << true;
  }
  void labelsOnAndMixed() {
    QFETCH(bool, both);
    CommandsFixture f(controller);
    auto red = std::make_shared<ECLabel>(), blue = std::make_shared<ECLabel>(), green = std::make_shared<ECLabel>();
    red->setTitle(QStringLiteral("Red"));
    blue->setTitle(QStringLiteral("Blue"));
    green->setTitle(QStringLiteral("Green"));
    for (const auto& l : {red, blue, green}) f.container()->addLabel(l);
    const auto a = rect(f.container(), QStringLiteral("a")), b = rect(f.container(), QStringLiteral("b"));
    // a always wears Red, and b wears Red or Blue depending on the row. Red on both objects reads
    // as On. Red on one and Blue on the other leaves each label covering half of the selection, so
    // both read as Mixed.
    red->assignLabelToObject(a.get());
    (both ? blue : red)->assignLabelToObject(b.get());
    CommandsFixture::settle();
    // Only a is under the pointer, yet states and assignment must cover the whole selection, b
    // included.
    QMenu* menu = menuFor(f, {a, b}, {a});
    QAction* labelsEntry = entryNamed(menu, QStringLiteral("labelsContextMenuItem"));
    QVERIFY(labelsEntry && labelsEntry->menu());
    // Keyed by the entry's text, so the checks do not depend on the order of the labels in the
    // submenu.
    QMap<QString, MenuItemState> states;
    for (QAction* e : labelsEntry->menu()->actions()) states.insert(e->text(), menuItemState(e));
    const MenuItemState present = both ? MenuItemState::Mixed : MenuItemState::On;
    QCOMPARE(states.value(QStringLiteral("Red")), present);
    // In the row with one label nobody in the selection wears Blue, so it is Off just like Green.
    QCOMPARE(states.value(QStringLiteral("Blue")), both ? present : MenuItemState::Off);
    QCOMPARE(states.value(QStringLiteral("Green")), MenuItemState::Off);
    // Choosing a label gives it to every selected object.
    for (QAction* e : labelsEntry->menu()->actions())
      if (e->text() == QLatin1String("Green")) e->trigger();
    // Choosing Green replaces the label each object wore before; it does not toggle or add to it.
    QCOMPARE(a->assignedLabel(), green);
    QCOMPARE(b->assignedLabel(), green);
    delete menu;
  }

  void deleteWarnsAndDuplicateRenewsIdentifiers() {
    CommandsFixture f(controller);
    const auto root = rect(f.container(), QStringLiteral("root"));
    auto instance = std::make_shared<ECInstanceObject>(f.container());
    // The instance is what makes deleting root worth a question: it would lose the object it draws
    // from.
    QVERIFY(instance->setRootObjectOfInstance(root));
    f.container()->addNewlyCreatedObject(instance);
    CommandsFixture::settle();
    QMenu* menu = menuFor(f, {root}, {root});
    // The second button is Cancel in the delete warning, so the object must survive the trigger
    // below.
    f.alertAnswer = Alert::SecondButtonReturn;
    entryNamed(menu, QStringLiteral("deleteObjectContextMenuItem"))->trigger();
    CommandsFixture::settle();
    QCOMPARE(f.alertMessages.size(), 1);
    // After Cancel the root is still in the container, which lets the same menu go on to the
    // duplicate entry.
    QVERIFY(f.container()->containsObject(root.get()));
    entryNamed(menu, QStringLiteral("duplicateObjectContextMenuItem"))->trigger();
    CommandsFixture::settle();
    // The copy goes to the end of the list, in front of everything else.
    const ECBaseObjectRef copy = f.container()->objects().last();
    QCOMPARE(copy->userName(), root->userName());
    // The copy keeps the name, but sharing the identifier would leave two objects that cannot be
    // told apart by it.
    QVERIFY(copy->uniqueIdentifier() != root->uniqueIdentifier());
    delete menu;
  }

  void revealShowsTheRepresentativesRow() {
    CommandsFixture f(controller);
    LayersContentView* layers = f.doc->mainWindow()->layersContentView();
    QVERIFY(layers);
    ECBaseObjectList objects;
    // Eighty rows are more than the list can show at once, so some must lie outside the visible
    // part.
    for (int i = 0; i < 80; ++i) objects << rect(f.container(), QStringLiteral("r%1").arg(i), QRectF(10, 10, 40, 40));
    // Gives the event loop time to bring the layers list up to date before row visibility is read.
    CommandsFixture::spin(50);
    const auto isVisible = [&](const ECBaseObjectRef& o) { return layers->isRowForObjectVisible(o.get()); };
    // The list shows the front-most first: the back-most rows are scrolled out of sight.
    const ECBaseObjectRef hidden = objects.first(), other = objects.at(30);  // far apart: revealing one does not show the other
    // Checks the starting point: were either row already in view, the later checks would prove
    // nothing about scrolling.
    QVERIFY(!isVisible(hidden) && !isVisible(other));
    // Two selected, one under the pointer: that one represents the selection.
    f.layer()->setSelectedObjects(ECBaseObjectList{other, hidden});
    auto* builder = new ObjectsOptionsMenuBuilder(f.layer(), layers, nullptr);
    // Here the builder gets the layers list, unlike in menuFor, because the reveal entry depends
    // on whether a row shows in it. The pointer list names only the second of the two selected
    // objects.
    QMenu* menu = builder->menuForSelectedObjects({other, hidden}, {hidden}, 1.0);
    QAction* reveal = entryNamed(menu, QStringLiteral("revealInLayersContentViewContextMenuItem"));
    QVERIFY(reveal);
    reveal->trigger();
    // Polls while events are handled, since the row need not be in view as soon as the trigger
    // returns.
    QTRY_VERIFY(isVisible(hidden));
    // Had the entry taken the first selected object instead of the one under the pointer, this row
    // would have come into view.
    QVERIFY(!isVisible(other));
    delete menu;
    // Once its row shows, the entry is not offered.
    menu = (new ObjectsOptionsMenuBuilder(f.layer(), layers, nullptr))->menuForSelectedObjects({hidden}, {hidden}, 1.0);
    // Relies on the scroll position left by the first half of the test, where the row of this same
    // object was revealed.
    QVERIFY(!entryNamed(menu, QStringLiteral("revealInLayersContentViewContextMenuItem")));
    delete menu;
  }

  void frontAndBackKeepTheSelectionsOrder() {
    CommandsFixture f(controller);
    // The stack starts as a b c d, back to front.
    const auto a = rect(f.container(), QStringLiteral("a")), b = rect(f.container(), QStringLiteral("b")),
               c = rect(f.container(), QStringLiteral("c")), d = rect(f.container(), QStringLiteral("d"));
    CommandsFixture::settle();
    // Selected front-most first: the stacking order between them must not flip.
    QMenu* menu = menuFor(f, {c, a}, {a});
    entryNamed(menu, QStringLiteral("bringToFrontContextMenuItem"))->trigger();
    // b and d close up at the back, and a stays behind c although c was passed first. Moving the
    // objects one by one in selection order would have given b d c a.
    QCOMPARE(f.container()->objects(), (ECBaseObjectList{b, d, a, c}));
    // The same menu is used again, so the entry works on the selection it was built with, against
    // the stack as it now stands.
    entryNamed(menu, QStringLiteral("sendToBackContextMenuItem"))->trigger();
    QCOMPARE(f.container()->objects(), (ECBaseObjectList{a, c, b, d}));
    delete menu;
  }

  void failedPresetSaveShowsItsError_data() {
    QTest::addColumn<bool>("fromContextMenu");
    QTest::newRow("Edit menu command") << false;
    QTest::newRow("context menu") << true;
  }
  void failedPresetSaveShowsItsError() {
    QFETCH(bool, fromContextMenu);
    CommandsFixture f(controller);
    const auto a = rect(f.container(), QStringLiteral("a"));
    // Gives the object a known style to save as a preset.
    a->addFilter(std::make_shared<ECFillWithColorFilter>(QColor(10, 200, 30)));
    CommandsFixture::settle();
    // Runs the same save by either route, so both rows share every check that follows.
    const auto save = [&] {
      if (!fromContextMenu) {
        f.layer()->setSelectedObjects(ECBaseObjectList{a});
        f.run("saveFiltersAsPreset");
        return;
      }
      QMenu* menu = menuFor(f, {a}, {a});
      QAction* entry = entryNamed(menu, QStringLiteral("saveFiltersAsPresetContextMenuItem"));
      // Inside a lambda a failed check records the failure and leaves only the lambda; the test
      // body carries on with its next line.
      QVERIFY(entry);
      entry->trigger();
      delete menu;
    };
    // A file where the presets folder belongs: the folder cannot be made (works for any user, root too).
    QString folder = ECFilterPreset::urlForUserSavedFilterPresets().toLocalFile();
    while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    // Clears presets left by an earlier row, then makes sure the parent exists. The trailing
    // slashes had to go first, or absolutePath would answer the folder itself and mkpath would
    // create the very folder that must be missing.
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    {
      // Opening for writing creates an empty file under the folder's name. The scope closes it
      // before the save runs, and the file stays on disk.
      QFile blocker(folder);
      QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    save();
    CommandsFixture::settle();
    // Compares the whole list, so a second alert for the same failure would be caught too.
    QCOMPARE(f.alertMessages, QStringList{ECLocalizedString(QStringLiteral("_FilterPreset_NotSaved"))});
    // With the blocker gone the next save can create the folder itself.
    QVERIFY(QFile::remove(folder));
    save();
    CommandsFixture::settle();
    // The list of messages keeps growing through the test, so a size still at one means that the
    // second save raised no alert.
    QCOMPARE(f.alertMessages.size(), 1);
    // One file only: the failed attempt left nothing behind and the successful one wrote a single
    // preset.
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.") + ECFilterPreset::fileExtension}, QDir::Files).size(), 1);
    // Leaves no presets for the next row, which counts the files again.
    QDir(folder).removeRecursively();
  }

  void imagesArriveOnlyWhileTheMenuLives_data() {
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("menu open") << false;
    QTest::newRow("closed before the images arrive") << true;
  }
  void imagesArriveOnlyWhileTheMenuLives() {
    QFETCH(bool, closeFirst);
    CommandsFixture f(controller);
    ECBaseObjectList under;
    for (int i = 0; i < 12; ++i) under << rect(f.container(), QStringLiteral("r%1").arg(i), QRectF(10 + i, 10, 40, 40));
    CommandsFixture::settle();
    auto* builder = new ObjectsOptionsMenuBuilder(f.layer(), nullptr, nullptr);
    // A QPointer turns null when its object is destroyed, so the test can ask later whether the
    // builder still exists.
    QPointer<ObjectsOptionsMenuBuilder> builderAlive(builder);
    int delivered = 0;
    // Connected before the menu is built, so no delivery can be missed.
    connect(builder, &ObjectsOptionsMenuBuilder::imageDelivered, this, [&] { ++delivered; });
    QPointer<QMenu> menu = builder->menuForSelectedObjects({}, under, 1.0);
    QVERIFY(menu);
    // One image per object is under way. The number is still complete because no event has been
    // handled since the menu was built.
    QCOMPARE(builder->pendingImages(), 12);
    // No event is handled between building and closing, so every image comes back after the menu went
    // (the workers may still be drawing while it goes: the sanitized run checks that race).
    if (closeFirst) delete menu.data();
    // First the workers finish, then settle handles the events that carry their results. Counting
    // after the wait alone would be too early.
    QThreadPool::globalInstance()->waitForDone();
    CommandsFixture::settle();
    if (closeFirst) {
      QVERIFY(!builderAlive);  // it went with its menu
      QCOMPARE(delivered, 0);
      return;
    }
    QCOMPARE(delivered, 12);
    QCOMPARE(builder->pendingImages(), 0);
    int withImages = 0;
    // Looks at every action, so an icon on an entry that is not one of the twelve objects would
    // make the count wrong.
    for (QAction* a : menu->actions())
      if (!a->icon().isNull()) ++withImages;
    QCOMPARE(withImages, 12);
    delete menu.data();
  }

  void stylePreviews() {
    CommandsFixture f(controller);
    const auto a = rect(f.container(), QStringLiteral("a"));
    // The preview object, scale and width are set once and used by the static calls that follow,
    // until endPreview.
    FilterMenuBuilder::beginPreviewWithObject(a, 2.0, FilterMenuBuilder::classPreviewWidth, {});
    const QImage image = FilterMenuBuilder::previewImageForFilterClass(ECStrokeFilter::staticClassInfo());
    // The size is in device pixels: at scale 2.0, 192 by 96 pixels cover 96 by 48 in logical
    // units.
    QCOMPARE(image.size(), QSize(192, 96));
    QCOMPARE(image.devicePixelRatio(), 2.0);
    // A suggestion is previewed on a copy: it stays detached and unchanged.
    auto suggestion = std::make_shared<ECFillWithColorFilter>(QColor(10, 200, 30));
    QVERIFY(!FilterMenuBuilder::previewImageForFilter(suggestion).isNull());
    QVERIFY(!suggestion->object());
    FilterMenuBuilder::endPreview();
    // Without a preview object there is nothing to draw on, so the answer is a null image and not
    // a stale one.
    QVERIFY(FilterMenuBuilder::previewImageForFilter(suggestion).isNull());
  }

  void suggestionsAreCapped() {
    CommandsFixture f(controller);
    const auto a = rect(f.container(), QStringLiteral("a"));
    // A class offering 20 variants: the submenu shows the first 16, numbered from 1.
    QList<ECRef<ECBaseFilter>> offered;
    // Each variant has its own red value, from 0 to 190 in steps of 10.
    for (int i = 0; i < 20; ++i) offered << std::make_shared<ECFillWithColorFilter>(QColor(i * 10, 0, 0));
    const ECClassInfo* asked = nullptr;
    // The source is shared by all menus and this one captures locals by reference. It must be
    // reset before the test returns, which happens right after the submenu is built.
    FilterMenuBuilder::setSuggestionSource([&](const ECClassInfo& cls, const ECObjectsContainer*) {
      asked = &cls;
      return offered;
    });
    QMenu* menu = FilterMenuBuilder::suggestionsSubMenuForFilterClass(ECStrokeFilter::staticClassInfo(), {a}, [](QAction*) {}, 2.0);
    FilterMenuBuilder::setSuggestionSource({});
    QVERIFY(menu);
    // Compares addresses: the source has to be asked about the very class the submenu was built
    // for.
    QCOMPARE(asked, &ECStrokeFilter::staticClassInfo());
    QCOMPARE(menu->actions().size(), FilterMenuBuilder::maximumSuggestions);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Suggestion 1"));
    QCOMPARE(menu->actions().last()->text(), QStringLiteral("Suggestion 16"));
    // The last entry holds the sixteenth offer, index 15, as the same object and not a copy. The
    // cap drops the tail and keeps the order.
    QCOMPARE(FilterMenuBuilder::entryFilter(menu->actions().last()), offered.at(15));
    delete menu;
    // The engine's own lists stay within the cap too.
    for (const ECClassInfo* cls : ECBaseFilter::filterClassesForObjects({a})) {
      QMenu* m = FilterMenuBuilder::suggestionsSubMenuForFilterClass(*cls, {a}, [](QAction*) {}, 1.0);
      // A class without suggestions gives no submenu at all, which is fine here.
      if (!m) continue;
      QVERIFY(m->actions().size() <= FilterMenuBuilder::maximumSuggestions);
      delete m;
    }
  }

  // Each selected object is asked about in turn and each answer applies to its own object; a Cancel skips
  // only its object.
  void replaceFillIsAskedForEachObjectInTurn_data() {
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QList<int>>("fills");
    // The question's buttons in order: the first replaces the fill, the second adds another, the
    // third cancels.
    const int replace = Alert::FirstButtonReturn, add = Alert::SecondButtonReturn, cancel = Alert::ThirdButtonReturn;
    // Each object starts with one fill. Replace leaves 1, and add makes 2, so replace, add, add
    // gives 1, 2, 2.
    QTest::newRow("replace, add, add") << QList<int>{replace, add, add} << QList<int>{1, 2, 2};
    QTest::newRow("cancel first") << QList<int>{cancel, add, replace} << QList<int>{1, 2, 1};
    QTest::newRow("cancel in the middle") << QList<int>{add, cancel, add} << QList<int>{2, 1, 2};
    QTest::newRow("cancel every one") << QList<int>{cancel, cancel, cancel} << QList<int>{1, 1, 1};
  }

  void replaceFillIsAskedForEachObjectInTurn() {
    QFETCH(QList<int>, answers);
    QFETCH(QList<int>, fills);
    CommandsFixture f(controller);
    const ECBaseObjectList objects = {rect(f.container(), QStringLiteral("a")), rect(f.container(), QStringLiteral("b")),
                                      rect(f.container(), QStringLiteral("c"))};
    for (const auto& o : objects) {
      // Drops whatever style a new rectangle starts with, so each object wears exactly one fill
      // before the questions begin.
      o->flushFilters();
      o->addFilter(std::make_shared<ECFillWithColorFilter>(QColor(200, 0, 0)));
    }
    CommandsFixture::settle();
    // The fixture's alertAnswer holds a single answer, but this test needs a different one for
    // each question. The responder takes them from the front of the list and records the messages
    // itself.
    Alert::setTestResponder([&](const Alert& alert) -> std::optional<int> {
      f.alertMessages << alert.messageText();
      // A question too many gets Cancel, because taking from an empty list is not allowed. The
      // count below then reports it.
      return answers.isEmpty() ? int(Alert::ThirdButtonReturn) : answers.takeFirst();
    });
    QMenu* menu = menuFor(f, objects, {objects.first()});
    QAction entry;
    // Stands in for an entry of the styles menu: the slot reads the class name and the object from
    // the action's data. Only the first object is named, yet all the selected ones must be asked
    // about.
    entry.setData(QVariantMap{{QStringLiteral("filterClass"), QStringLiteral("ECFillWithColorFilter")},
                              {QStringLiteral("object"), QVariant::fromValue(ECObjectRef(objects.first()))}});
    // The builder is found as a child of the menu, which is also why deleting the menu is enough
    // to remove both.
    menu->findChild<ObjectsOptionsMenuBuilder*>()->addFilter(&entry);
    CommandsFixture::settle();
    // Three questions in every row: a Cancel must not end the round early.
    QCOMPARE(f.alertMessages.size(), 3);
    QList<int> counted;
    for (const auto& o : objects) {
      int n = 0;
      for (const auto& filter : o->typedFilters())
        if (ECBaseFilter::filterType(filter->classInfo()) == ECFilterTypeMaskReplacingFill) ++n;
      counted << n;
    }
    QCOMPARE(counted, fills);
    delete menu;
  }

  void replaceFillQuestion_data() {
    QTest::addColumn<bool>("hasFill");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("fills");
    // The answer is Cancel on purpose: the fill still arrives, which shows that no question was
    // asked.
    QTest::newRow("no fill yet: added at once") << false << int(Alert::ThirdButtonReturn) << 0 << 1;
    QTest::newRow("replace") << true << int(Alert::FirstButtonReturn) << 1 << 1;
    QTest::newRow("add") << true << int(Alert::SecondButtonReturn) << 1 << 2;
    QTest::newRow("cancel") << true << int(Alert::ThirdButtonReturn) << 1 << 1;
  }
  void replaceFillQuestion() {
    QFETCH(bool, hasFill);
    QFETCH(int, answer);
    QFETCH(int, asked);
    QFETCH(int, fills);
    CommandsFixture f(controller);
    const auto a = rect(f.container(), QStringLiteral("a"));
    a->flushFilters();
    if (hasFill) a->addFilter(std::make_shared<ECFillWithColorFilter>(QColor(200, 0, 0)));
    f.alertAnswer = answer;
    QList<ECRef<ECBaseFilter>> inserted;
    bool called = false;
    auto suggestion = std::make_shared<ECFillWithColorFilter>(QColor(0, 0, 200));
    // No class is given, since the finished suggestion says what to add. The callback reports the
    // filters that were put on the objects.
    FilterMenuBuilder::applyFilterWithClass(nullptr, suggestion, {a}, [&](const QList<ECRef<ECBaseFilter>>& added, const ECBaseObjectList&) {
      inserted = added;
      called = true;
    }, nullptr);
    CommandsFixture::settle();
    QCOMPARE(f.alertMessages.size(), asked);
    int count = 0;
    for (const auto& filter : a->typedFilters())
      if (ECBaseFilter::filterType(filter->classInfo()) == ECFilterTypeMaskReplacingFill) ++count;
    QCOMPARE(count, fills);
    // Cancel counts only when the question was really put; in the row without a fill the same
    // answer has no effect.
    const bool cancelled = asked && answer == int(Alert::ThirdButtonReturn);
    QCOMPARE(called, !cancelled);
    // The answer names the filters the object now wears, not the suggestion.
    if (!cancelled) {
      QCOMPARE(inserted.size(), 1);
      // The object wears a copy, so the suggestion stays detached and could be applied again.
      QVERIFY(inserted.first() != suggestion);
      QVERIFY(a->typedFilters().contains(inserted.first()));
    }
    QVERIFY(!suggestion->object());
  }
};

// Written out because the environment has to be isolated before QApplication is constructed; the
// application then starts inside it.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestContextMenu test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_contextmenu.moc"
