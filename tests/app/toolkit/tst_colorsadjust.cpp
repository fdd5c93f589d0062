// The colours adjust view: the swatch grid and its rows, the required height, the sort pop-up and its
// setting, the restriction to some objects, the canvas highlight while hovering, and editing a colour in
// the picker (through a registered fake picker and through the stand-in dialog) with clean-up and undo.
#include "ColorPickerRegistration.h"
#include "ObjectsContainerColorsAdjustView.h"
#include "TestSupport.h"
#include "TestTimers.h"
#include "VibrancyControls.h"

#include "ECCanvasRootLayer.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECUndoManager.h"
#include "ECUserDefaults.h"

#include <QApplication>
#include <QColorDialog>
#include <QtTest>

namespace {
// The key under which the view stores its sort choice. The tests clear it, read it and fill it
// with bad values directly.
const QString kSortingKey = QStringLiteral("ObjectsContainerColorsAdjustViewSorting");

/// A picker that records what it was asked and closes when told, like the floating widgets do.
class FakePicker : public ColorPickerPresenter {
 public:
  // One request to show a picker. The opener is a guarded pointer that turns null when the swatch
  // is deleted, whereas the anchor is a bare pointer that is only compared. The entry holds the
  // handle and the callbacks, so dropping it releases both.
  struct Open {
    ECRef<ECColorHandle> handle;
    QPointer<QObject> opener;
    QWidget* anchor = nullptr;
    RectEdge edge = RectEdge::MinXEdge;
    ColorPickerCallbacks callbacks;
  };
  QList<Open> open;
  int shown = 0;
  int closeCalls = 0;

  bool isAnyWidgetVisibleWithOpenerInformation(const QObject* opener) const override {
    for (const auto& o : open)
      if (o.opener == opener) return true;
    return false;
  }
  void closeCurrentlyOpenWidgets() override {
    ++closeCalls;
    // The list is emptied before any callback runs, so a callback that asks whether a picker is
    // open hears no, and one that opens another does not disturb the loop. The copy keeps handles
    // and callbacks alive meanwhile. A second close finds the list empty and reports nothing
    // again.
    const auto closing = open;
    open.clear();
    for (const auto& o : closing)
      if (o.callbacks.didClose) o.callbacks.didClose();
  }
  void showColorPickerForColorHandle(const ECRef<ECColorHandle>& handle, QWidget* anchor, RectEdge edge,
                                     QObject* opener, ColorPickerCallbacks callbacks) override {
    ++shown;
    // The callback runs before the entry is added, so during it this picker does not yet count as
    // open.
    if (callbacks.willOpen) callbacks.willOpen();
    open.append({handle, opener, anchor, edge, std::move(callbacks)});
  }
  /// A drag in the picker: one undo group in the handle's manager around every step.
  void drag(const QList<QColor>& steps) {
    // Needs an open picker, and edits the handle of the latest one. The local reference keeps that
    // handle alive until the group guard, declared after it, has closed the group at the end of
    // the function. A drag over three colours thus makes one undo step.
    auto handle = open.last().handle;
    ECUndoGroupGuard group(handle->undoManager());
    for (const QColor& c : steps) handle->color()->setRGBA(float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF()), handle.get());
  }
};

// Counts rebuilds from the moment it is attached. The tests attach it after the view is
// constructed, so the first filling of the grid is not included.
struct CountingDelegate : ObjectsContainerColorsAdjustViewDelegate {
  int rebuilds = 0;
  void objectsContainerColorsAdjustViewDidRebuild(ObjectsContainerColorsAdjustView*) override { ++rebuilds; }
};

/// A document whose objects each have a fill of one colour.
struct Document {
  // Members are destroyed in reverse order, so the undo manager, whose address the container
  // holds, outlives the document, and the layer goes before the document it shows. The container
  // pointer is borrowed from the document.
  ECUndoManager undo;
  ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECObjectsContainer* container = document->objectsContainer();
  ECCanvasRootLayer layer;
  ECBaseObjectList objects;

  explicit Document(const QList<QColor>& fills) {
    container->setUndoManager(&undo);
    {
      // The initial objects are added with undo registration off and the stack is then emptied, so
      // a test's own changes are the first steps and undo counts start at 0.
      ECUndoRegistrationDisabler off(&undo);
      for (const QColor& c : fills) add(c);
    }
    undo.removeAllActions();
    layer.setDocument(document);
  }
  ~Document() { layer.teardown(); }
  // Serves both the constructor, where undo is off, and the tests, where the addition can be
  // undone. The object is also kept in the objects list, so it survives removal from the container
  // and the indexes of the others do not shift.
  ECBaseObjectRef add(const QColor& c) {
    auto o = std::make_shared<ECRectObject>(container);
    o->setFrame(QRectF(10, 10, 40, 40));
    o->addFilter(std::make_shared<ECFillWithColorFilter>(c));
    container->addNewlyCreatedObject(o);
    objects.append(o);
    return o;
  }
  ECColorsContainer* colors() const { return container->colorsContainer(); }
  // The cast is unchecked: it relies on the first filter being the plain colour fill that add()
  // put there.
  QColor fillOf(int i) const { return std::static_pointer_cast<ECFillWithColorFilter>(objects[i]->filters().first())->color(); }
};

// Gives n colours with different hues for n up to 360: the hue moves by 23 each time, and 23
// shares no factor with 360. Entry 0 is hue 0, saturation 60, value 90; entry 1 is 23, 97, 143. An
// entry depends on its index alone, so a shorter list is the start of a longer one.
QList<QColor> distinct(int n) {
  QList<QColor> out;
  for (int i = 0; i < n; ++i) out << QColor::fromHsv((i * 23) % 360, 60 + (i * 37) % 190, 90 + (i * 53) % 160);
  return out;
}
}  // namespace

class TestColorsAdjust : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    // Without this, a sort order stored by an earlier test would decide the order of the next
    // view's swatches.
    ECUserDefaults::standardUserDefaults()->removeObjectForKey(kSortingKey);
    // The registration owns the picker from the next line on. This pointer is valid until another
    // presenter, or null, is registered.
    m_picker = new FakePicker;
    ColorPickerRegistration::registerColorPickerPresenter(std::unique_ptr<ColorPickerPresenter>(m_picker));
  }
  void cleanup() {
    ColorPickerRegistration::registerColorPickerPresenter(nullptr);
    // Widgets queued for deletion are removed here, so none of them carries over into the next
    // test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void swatchGrid() {
    Document doc(distinct(15));
    ObjectsContainerColorsAdjustView view(QRect(0, 0, 300, 148), doc.container, &doc.layer);
    view.show();
    const auto swatches = view.colorViews();
    QCOMPARE(swatches.size(), 15);
    // Seven columns at 300 (floor(296 × 0.025)), pitch 296 / 7; rows 40 apart under the title band.
    const double p = 296.0 / 7;
    for (int i = 0; i < 15; ++i) {
      const int c = i % 7, k = i / 7;
      // Example: index 8 is column 1 of row 1. The pitch is 42.28, so x is floor(44.28) + 2 = 46,
      // y is 26 + 40 = 66, and the swatch measures 38 by 36.
      QCOMPARE(swatches[i]->geometry(), QRect(int(std::floor(2 + c * p)) + 2, 26 + 40 * k, int(std::floor(p)) - 4, 36));
      QVERIFY(swatches[i]->isVisible());
    }
    QCOMPARE(swatches[7]->geometry().topLeft(), QPoint(4, 66));  // the eighth starts the second row
    QCOMPARE(view.sortingPopupButton()->geometry(), QRect(160, 5, 136, 16));
    // At 400 the column count is floor(396 × 0.025) = floor(9.9) = 9, so index 8 still sits in the
    // first row and index 9 opens the second. The pop-up moves by the added 100 and keeps its 4
    // pixel gap on the right.
    view.resize(400, 148);
    QCOMPARE(view.sortingPopupButton()->geometry(), QRect(260, 5, 136, 16));  // keeps to the top right
    QCOMPARE(view.colorViews()[8]->geometry().top(), 26);  // nine columns now
    QCOMPARE(view.colorViews()[9]->geometry().topLeft(), QPoint(4, 66));
  }

  // A drawing of many colours lists them all, but builds swatches only for the rows that show, more as the view
  // grows; each swatch keeps its colour's place in the list.
  void swatchesAreMadeForTheRowsShown() {
    Document doc(distinct(300));
    ObjectsContainerColorsAdjustView view(QRect(0, 0, 300, 148), doc.container, &doc.layer);
    view.show();
    QCOMPARE(view.colors().size(), 300);
    // Seven columns, 43 rows of 40 under the title band.
    QCOMPARE(view.requiredHeightForWidth(300, 100000), 43 * 40 + 28);
    // A row ends at 62 + 40 × row. At a height of 148 row 2 ends at 142 and fits, while row 3
    // would end at 182, so three rows are built. At 1000 the last row that fits is row 23, ending
    // at 982.
    QCOMPARE(view.colorViews().size(), 3 * 7);
    view.resize(300, 1000);
    // Rows while 64 + 40 × row stays above the height: 24 of them.
    QCOMPARE(view.colorViews().size(), 24 * 7);
    for (qsizetype i = 0; i < view.colorViews().size(); ++i) {
      QCOMPARE(view.colorViews()[i]->color(), view.colors()[i]);
      QVERIFY(view.colorViews()[i]->isVisible());
    }
    view.resize(300, 148);
    int visible = 0;
    // Counts visible swatches and not the list's size, because the list may still hold those built
    // for the taller view; they only have to be hidden.
    for (auto* s : view.colorViews()) visible += s->isVisible();
    QCOMPARE(visible, 3 * 7);
  }

  // The height is 28 plus 40 for each row, with as many whole rows as the maximum admits. Fifteen
  // colours in seven columns need three rows, or 148; a maximum of 100 leaves room for one, or 68.
  // Width 30 gives floor(26 × 0.025) = 0 columns, which is raised to one, so three colours take
  // three rows.
  void requiredHeightAndHiddenRows_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("shown");
    QTest::newRow("three rows") << 300 << 1000 << 15 << 148 << 15;
    QTest::newRow("a maximum of 100") << 300 << 100 << 15 << 68 << 7;
    QTest::newRow("exactly the rows") << 300 << 148 << 15 << 148 << 15;
    QTest::newRow("no colours") << 300 << 100 << 0 << 28 << 0;
    QTest::newRow("narrower than one column") << 30 << 1000 << 3 << 148 << 3;
    QTest::newRow("a maximum below the title band") << 30 << 10 << 3 << 28 << 1;
    QTest::newRow("no width") << 0 << 1000 << 2 << 108 << 2;
  }
  void requiredHeightAndHiddenRows() {
    QFETCH(int, width);
    QFETCH(int, maximum);
    QFETCH(int, count);
    QFETCH(int, height);
    QFETCH(int, shown);
    Document doc(distinct(count));
    ObjectsContainerColorsAdjustView view(QRect(0, 0, width, 100), doc.container, &doc.layer);
    // Asked while the view is still 100 high, so the answer must come from the arguments and not
    // from the current size.
    QCOMPARE(view.requiredHeightForWidth(width, maximum), height);
    view.resize(width, height);
    view.show();
    int visible = 0;
    for (auto* s : view.colorViews()) {
      visible += s->isVisible();
      // The first row stays visible even in a view only 28 high, and it ends at 26 + 36 = 62,
      // hence the lower bound on the limit. The width check covers the views 0 and 30 wide, where
      // the usual formula could leave nothing to click.
      if (s->isVisible()) QVERIFY(s->width() >= 1 && s->geometry().bottom() < std::max(height, 62));
    }
    QCOMPARE(visible, shown);
  }

  // The menu order and the stored tags differ: saturation is entry 2 with tag 3, lightness is
  // entry 3 with tag 2. Storing the index in place of the tag would swap these two.
  void sortingEntriesAndTheirSetting_data() {
    QTest::addColumn<int>("menuIndex");
    QTest::addColumn<int>("tag");
    QTest::newRow("usage") << 0 << 0;
    QTest::newRow("hue") << 1 << 1;
    QTest::newRow("saturation") << 2 << 3;
    QTest::newRow("lightness") << 3 << 2;
  }
  void sortingEntriesAndTheirSetting() {
    QFETCH(int, menuIndex);
    QFETCH(int, tag);
    Document doc({QColor(200, 40, 40), QColor(120, 120, 120), QColor(30, 60, 220), QColor(250, 240, 200)});
    ObjectsContainerColorsAdjustView view(QRect(0, 0, 300, 100), doc.container, &doc.layer);
    QCOMPARE(view.sorting(), ObjectsContainerColorsAdjustView::Sorting::ByUsage);
    VibrancyPopUpButton* popup = view.sortingPopupButton();
    QCOMPARE(popup->count(), 4);
    popup->setCurrentIndex(menuIndex);
    // Setting the index from code does not count as a user's choice, so the signal is sent by
    // hand.
    emit popup->activated(menuIndex);  // the user's choice
    QCOMPARE(int(view.sorting()), tag);
    QCOMPARE(ECUserDefaults::standardUserDefaults()->integerForKey(kSortingKey), qint64(tag));
    const QList<ECRef<ECColor>> expected = tag == 0   ? doc.colors()->colorsSortedByUsage()
                                           : tag == 1 ? doc.colors()->colorsSortedByHue()
                                           : tag == 3 ? doc.colors()->colorsSortedBySaturation()
                                                      : doc.colors()->colorsSortedByLightness();
    // Four colours fit in the single row this view shows, so the swatches cover the whole list.
    // The comparison is between shared pointers: they must be the document's own colour objects in
    // the same order, not just equal colours.
    QList<ECRef<ECColor>> listed;
    for (auto* s : view.colorViews()) listed << s->color();
    QCOMPARE(listed, expected);
    // A new view starts with the stored choice.
    ObjectsContainerColorsAdjustView next(QRect(0, 0, 300, 100), doc.container, &doc.layer);
    QCOMPARE(int(next.sorting()), tag);
  }

  // The known tags run from 0 to 3. The fraction is the subtle case: cut to a whole number, 2.5
  // would become 2 and select lightness, yet it has to be refused.
  void aBadSortingSettingSelectsTheFirstEntry_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("unknown tag") << QVariant(7);
    QTest::newRow("negative") << QVariant(-1);
    QTest::newRow("not a number") << QVariant("lightness");
    QTest::newRow("fraction") << QVariant("2.5");
  }
  void aBadSortingSettingSelectsTheFirstEntry() {
    QFETCH(QVariant, stored);
    // Stored before the view is made, because the view takes its sort order from the setting on
    // construction.
    ECUserDefaults::standardUserDefaults()->setObject(stored, kSortingKey);
    Document doc(distinct(3));
    ObjectsContainerColorsAdjustView view(QRect(0, 0, 300, 100), doc.container, &doc.layer);
    QCOMPARE(view.sorting(), ObjectsContainerColorsAdjustView::Sorting::ByUsage);
    QCOMPARE(view.sortingPopupButton()->currentIndex(), 0);
    view.setSorting(ObjectsContainerColorsAdjustView::Sorting(99));  // an unknown code
    QCOMPARE(view.sorting(), ObjectsContainerColorsAdjustView::Sorting::ByUsage);
  }

  void restrictionToSomeObjects() {
    Document doc({QColor(200, 40, 40), QColor(30, 60, 220), QColor(20, 200, 90)});
    CountingDelegate delegate;
    ObjectsContainerColorsAdjustView view(QRect(0, 0, 300, 100), doc.container, &doc.layer);
    view.setDelegate(&delegate);
    QCOMPARE(view.colorViews().size(), 3);
    // The argument has three meanings: a list limits the colours to those its objects use, an
    // empty list leaves none, and nullopt lifts the limit. Each real change rebuilds at once,
    // without the event loop, which makes three rebuilds by the end; the equal list adds none.
    view.setOnlyShowColorsReferencingObjects(QList<ECRef<ECBaseObject>>{doc.objects[1]});
    QCOMPARE(view.colorViews().size(), 1);
    QCOMPARE(view.colorViews().first()->color()->platformColor(), QColor(30, 60, 220));
    QCOMPARE(delegate.rebuilds, 1);
    view.setOnlyShowColorsReferencingObjects(QList<ECRef<ECBaseObject>>{doc.objects[1]});  // equal: nothing
    QCOMPARE(delegate.rebuilds, 1);
    view.setOnlyShowColorsReferencingObjects(QList<ECRef<ECBaseObject>>{});  // nobody: no colour
    QCOMPARE(view.colorViews().size(), 0);
    view.setOnlyShowColorsReferencingObjects(std::nullopt);
    QCOMPARE(view.colorViews().size(), 3);
    QCOMPARE(delegate.rebuilds, 3);
  }

  // The colours of a change that was undone are no longer in the canvas: the redo step keeps them alive,
  // but the view lists only what the canvas's objects use (and the user's own swatches).
  void theColoursOfAnUndoneChangeAreNotListed_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("a new object") << "add";
    QTest::newRow("a new style on an object") << "style";
  }
  void theColoursOfAnUndoneChangeAreNotListed() {
    QFETCH(QString, change);
    Document doc({Qt::red});
    ObjectsContainerColorsAdjustView view(QRect(0, 0, 300, 148), doc.container, &doc.layer);
    view.show();
    QCOMPARE(view.colorViews().size(), 1);
    const QColor added(10, 200, 30);
    // The explicit group makes the change one step, so the single undo below takes back the whole
    // of it.
    doc.undo.beginUndoGrouping();
    if (change == "add") doc.add(added);
    else doc.objects.first()->addFilter(std::make_shared<ECFillWithColorFilter>(added));
    doc.undo.endUndoGrouping();
    // The view follows changes in the document later, from the event loop, so the count is polled
    // and not compared at once.
    QTRY_COMPARE(view.colorViews().size(), 2);
    QVERIFY(doc.undo.undo());
    QTRY_COMPARE(view.colorViews().size(), 1);
    QCOMPARE(view.colorViews().first()->color()->platformColor(), QColor(Qt::red));
    // A style redone is back.
    if (change != "style") return;
    QVERIFY(doc.undo.redo());
    QTRY_COMPARE(view.colorViews().size(), 2);
  }

  void changesOfTheColoursRebuildOnce() {
    Document doc(distinct(2));
    CountingDelegate delegate;
    ObjectsContainerColorsAdjustView view(QRect(0, 0, 300, 100), doc.container, &doc.layer);
    view.setDelegate(&delegate);
    // Five new colours must not rebuild the grid five times: the count is still 0 right after the
    // loop and reaches 1 once events run. Running the timers due soon afterwards would expose a
    // second rebuild. No object uses the new colours, yet they are listed, making 2 + 5 = 7.
    for (int i = 0; i < 5; ++i) doc.colors()->newColor();
    QCOMPARE(delegate.rebuilds, 0);
    QTRY_COMPARE(delegate.rebuilds, 1);
    QVERIFY(EmbloraTest::runTimersDueWithin(10));
    QCOMPARE(delegate.rebuilds, 1);
    QCOMPARE(view.colorViews().size(), 7);
  }

  // Whatever a burst of changes does to the objects and their colours (a colour comes with a new object or
  // a new fill, goes with the clean-up after a removal, a handle shows another colour), the swatches show
  // what the objects use, rebuilt once at most.
  void aBurstOfObjectAndColourChangesRebuildsOnce_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QList<int>>("shown");  // indexes of distinct(4); 4 is the new colour
    QTest::addColumn<int>("rebuilds");
    QTest::newRow("an object with a new colour") << "add" << QList<int>{0, 1, 2, 3, 4} << 1;
    QTest::newRow("an object and its colour removed") << "remove" << QList<int>{0, 2, 3} << 1;
    QTest::newRow("two removed, one put back") << "remove two, undo one" << QList<int>{0, 2, 3} << 1;
    // The swatch shows the colour's new components itself.
    QTest::newRow("a fill given a new colour") << "recolour" << QList<int>{0, 2, 3, 4} << 0;
    QTest::newRow("a fill pointed at another's colour") << "repoint" << QList<int>{0, 2, 3} << 1;
  }
  void aBurstOfObjectAndColourChangesRebuildsOnce() {
    QFETCH(QString, change);
    QFETCH(QList<int>, shown);
    QFETCH(int, rebuilds);
    QList<QColor> colours = distinct(5);
    // The first four colours fill the document and the fifth is held back as the new one, which
    // the data rows call index 4.
    const QColor added = colours.takeLast();
    Document doc(colours);
    if (change == "remove two, undo one") {
      // Undone in a later burst than the removals.
      doc.container->removeObject(doc.objects[1]);
      // Ending the group after each removal makes two undo steps. The undo further down then
      // brings back object 2 only and object 1 stays removed, which gives 0, 2, 3.
      doc.undo.endUndoGrouping();
      doc.container->removeObject(doc.objects[2]);
      doc.undo.endUndoGrouping();
    }
    CountingDelegate delegate;
    ObjectsContainerColorsAdjustView view(QRect(0, 0, 400, 148), doc.container, &doc.layer);
    view.setDelegate(&delegate);
    // Lets rebuilds caused by the setup happen now, so that the count reset below starts from a
    // settled view.
    QCoreApplication::processEvents();
    QVERIFY(EmbloraTest::runTimersDueWithin(10));
    delegate.rebuilds = 0;
    const auto fill = [&](int i) {
      return std::static_pointer_cast<ECColoredFilter>(doc.objects[i]->filters().first());
    };
    if (change == "add")
      doc.add(added);
    else if (change == "remove")
      doc.container->removeObject(doc.objects[1]);
    else if (change == "recolour")
      fill(1)->setColor(added);
    else if (change == "repoint")
      fill(1)->colorHandle()->setColor(fill(0)->colorHandle()->color());
    else
      QVERIFY(doc.undo.undo());
    // When 0 rebuilds are expected this passes immediately and proves little. The two timer rounds
    // after it give a late or repeated rebuild the chance to show up before the count is compared
    // again.
    QTRY_COMPARE(delegate.rebuilds, rebuilds);
    QVERIFY(EmbloraTest::runTimersDueWithin(10));
    QVERIFY(EmbloraTest::runTimersDueWithin(10));
    QCOMPARE(delegate.rebuilds, rebuilds);
    // Compared as sets, because the view orders its colours by usage and the order does not matter
    // here. An index beyond the four original colours stands for the added one.
    QSet<QRgb> expected;
    for (int i : shown) expected.insert((i < colours.size() ? colours[i] : added).rgba());
    QSet<QRgb> listed;
    for (const auto& c : view.colors()) listed.insert(c->platformColor().rgba());
    QCOMPARE(listed, expected);
  }

  void hoverHighlightsTheUsersOfOneColour() {
    Document doc({QColor(200, 40, 40), QColor(30, 60, 220)});
    doc.add(QColor(200, 40, 40));  // a second user of the red
    ObjectsContainerColorsAdjustView view(QRect(0, 0, 300, 100), doc.container, &doc.layer);
    // Objects 0 and 2 are both red, so red has two users against one for blue and comes first in
    // the usage order.
    auto* red = view.colorViews()[0];  // most used first
    auto* blue = view.colorViews()[1];
    red->mouseEntered();
    // The two objects are compared as a set, since their order in the highlight is not part of
    // what is tested.
    QCOMPARE(QSet<ECBaseObject*>({doc.layer.objectsToHighlight()[0].get(), doc.layer.objectsToHighlight()[1].get()}),
             QSet<ECBaseObject*>({doc.objects[0].get(), doc.objects[2].get()}));
    blue->mouseEntered();  // two at once: no highlight
    QVERIFY(doc.layer.objectsToHighlight().isEmpty());
    // With red left, blue is the only swatch still hovered, so its single user is highlighted
    // without a new enter event.
    red->mouseExited();
    QCOMPARE(doc.layer.objectsToHighlight(), ECBaseObjectList{doc.objects[1]});
    view.rebuild();  // the highlight this view set goes with its swatches
    QVERIFY(doc.layer.objectsToHighlight().isEmpty());
    // The swatch is fetched again, because the pointers taken before the rebuild may refer to
    // swatches that are gone.
    view.colorViews()[1]->mouseEntered();
    QVERIFY(!doc.layer.objectsToHighlight().isEmpty());
    view.willBeRemoved();
    QVERIFY(doc.layer.objectsToHighlight().isEmpty());

    // A highlight someone else set is left alone.
    doc.layer.setObjectsToHighlightIfNoneIsUnderMouse(ECBaseObjectList{doc.objects[1]});
    // The view may clear only a highlight it set itself. No swatch is hovered now, so this rebuild
    // must leave the other one standing.
    view.rebuild();
    QCOMPARE(doc.layer.objectsToHighlight().size(), 1);
  }

  void aClickOpensThePickerBelowAndASecondClickClosesIt() {
    Document doc(distinct(3));
    ObjectsContainerColorsAdjustView view(QRect(0, 0, 300, 100), doc.container, &doc.layer);
    view.show();
    auto* first = view.colorViews()[0];
    auto* second = view.colorViews()[1];
    QTest::mouseClick(first, Qt::LeftButton);
    QCOMPARE(m_picker->shown, 1);
    // Copied, because later clicks empty and refill the picker's list.
    const auto opened = m_picker->open.first();
    QCOMPARE(opened.anchor, first);
    QCOMPARE(opened.edge, ColorPickerPresenter::MaxYEdge);
    QCOMPARE(opened.opener.data(), first);
    // A free handle on a copy of the colour, undoing in the document's manager.
    QVERIFY(opened.handle->colorsContainer() == nullptr);
    QVERIFY(opened.handle->color() != first->color());
    QVERIFY(opened.handle->color()->hasSameComponentsAs(*first->color()));
    QCOMPARE(opened.handle->undoManager(), &doc.undo);
    // While a picker is open, the clean-up of the document's colours is suspended; each opening
    // adds one to the count and its closing takes one away.
    QCOMPARE(doc.colors()->cleanUpSuspendCount(), 1);

    QTest::mouseClick(first, Qt::LeftButton);  // closes it, opens nothing
    QCOMPARE(m_picker->shown, 1);
    QVERIFY(m_picker->open.isEmpty());
    QCOMPARE(doc.colors()->cleanUpSuspendCount(), 0);

    QTest::mouseClick(first, Qt::LeftButton);
    QTest::mouseClick(second, Qt::LeftButton);  // closes the first, opens one for the second
    // Three openings in all: the first click, the reopening of the first swatch, and the second
    // swatch. The click that only closed does not count. The suspend count below is 1 and not 2,
    // so closing the first picker gave its suspension back.
    QCOMPARE(m_picker->shown, 3);
    QCOMPARE(m_picker->open.size(), 1);
    QCOMPARE(m_picker->open.first().opener.data(), second);
    QCOMPARE(doc.colors()->cleanUpSuspendCount(), 1);
    m_picker->closeCurrentlyOpenWidgets();
    QCOMPARE(doc.colors()->cleanUpSuspendCount(), 0);
  }

  void aPickerThatClosesOnThePressIsNotOpenedAgain() {
    // Transient pickers close on any press outside them, before the press reaches its target.
    struct ClosingOnPress : QObject {
      FakePicker* picker;
      explicit ClosingOnPress(FakePicker* p) : picker(p) {}
      // Installed on the application, the filter sees the press before the swatch does. Returning
      // false lets the press travel on, so the swatch gets it with its picker already closed and
      // must still take it as a closing click.
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress && !picker->open.isEmpty()) picker->closeCurrentlyOpenWidgets();
        return false;
      }
    } closer(m_picker);
    qApp->installEventFilter(&closer);
    Document doc(distinct(2));
    ObjectsContainerColorsAdjustView view(QRect(0, 0, 300, 100), doc.container, &doc.layer);
    view.show();
    QTest::mouseClick(view.colorViews()[0], Qt::LeftButton);
    QCOMPARE(m_picker->shown, 1);
    QTest::mouseClick(view.colorViews()[0], Qt::LeftButton);  // closes it only
    QVERIFY(m_picker->open.isEmpty());
    QCOMPARE(m_picker->shown, 1);
    QVERIFY(EmbloraTest::runTimersDueWithin(0));  // the click's own event has ended
    QTest::mouseClick(view.colorViews()[1], Qt::LeftButton);  // another swatch opens at once
    QCOMPARE(m_picker->shown, 2);
    // The press closes the picker of swatch 1, not one of swatch 0, so swatch 0 must open its own.
    // If any recent closing were taken for its own, the count would stay at 2.
    QTest::mouseClick(view.colorViews()[0], Qt::LeftButton);  // and closing that one is no second click here
    QCOMPARE(m_picker->shown, 3);
    QCOMPARE(m_picker->open.first().opener.data(), view.colorViews()[0]);
    qApp->removeEventFilter(&closer);
  }

  // The suspension belongs to the open picker and not to the swatch that opened it. The dropped
  // case is the strictest: no callback reports the closing, so releasing the picker's handle and
  // callbacks has to be enough to resume the clean-up.
  void theSuspensionIsResumedOnceEvenWhenTheSwatchGoes_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("picker closes after a rebuild") << "rebuild";
    QTest::newRow("picker closes after the view went") << "view";
    QTest::newRow("picker dropped without closing") << "dropped";
  }
  void theSuspensionIsResumedOnceEvenWhenTheSwatchGoes() {
    QFETCH(QString, ending);
    Document doc(distinct(3));
    auto view = std::make_unique<ObjectsContainerColorsAdjustView>(QRect(0, 0, 300, 100), doc.container, &doc.layer);
    view->show();
    // Holds a reference of its own, so the colour can still be examined after the swatch and the
    // view are gone.
    const ECRef<ECColor> edited = view->colorViews()[0]->color();
    QTest::mouseClick(view->colorViews()[0], Qt::LeftButton);
    QCOMPARE(doc.colors()->cleanUpSuspendCount(), 1);
    if (ending == "rebuild") view->rebuild();
    else view.reset();
    // Delivers pending deletions, so that the checks below run with the old swatch really
    // destroyed and not merely queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(doc.colors()->cleanUpSuspendCount(), 1);  // still open
    m_picker->drag({QColor(1, 2, 3)});  // edits still reach the document colour
    QCOMPARE(edited->platformColor(), QColor(1, 2, 3));
    if (ending == "dropped") m_picker->open.clear();
    else m_picker->closeCurrentlyOpenWidgets();
    QCOMPARE(doc.colors()->cleanUpSuspendCount(), 0);
    // The picker's list is already empty, so nothing is reported a second time and the count has
    // to stay at 0.
    m_picker->closeCurrentlyOpenWidgets();
    QCOMPARE(doc.colors()->cleanUpSuspendCount(), 0);  // exactly once
  }

  void anEditChangesTheDocumentColourAndOneUndoRestoresIt() {
    Document doc({QColor(200, 40, 40), QColor(30, 60, 220)});
    ObjectsContainerColorsAdjustView view(QRect(0, 0, 300, 100), doc.container, &doc.layer);
    view.show();
    ObjectsContainerColorsAdjustViewColorView* blueSwatch = nullptr;
    // Both colours have one user each, so the swatch is found by its colour without relying on how
    // the tie is ordered.
    for (auto* s : view.colorViews())
      if (s->color()->platformColor() == QColor(30, 60, 220)) blueSwatch = s;
    QVERIFY(blueSwatch);
    const ECRef<ECColor> documentColor = blueSwatch->color();
    QTest::mouseClick(blueSwatch, Qt::LeftButton);
    // Three steps in one drag form one undo group; with the second drag below, the count is 2 and
    // not 5.
    m_picker->drag({QColor(40, 60, 220), QColor(80, 100, 200), QColor(10, 200, 30)});
    QCOMPARE(documentColor->platformColor(), QColor(10, 200, 30));
    QCOMPARE(doc.fillOf(1), QColor(10, 200, 30));  // every user changes with it
    QCOMPARE(doc.fillOf(0), QColor(200, 40, 40));
    // A second drag, undone while the picker is still open: the picker's colour follows the document's.
    m_picker->drag({QColor(90, 90, 90), QColor(120, 0, 120)});
    QCOMPARE(doc.undo.undoCount(), 2);
    QVERIFY(doc.undo.undo());
    QCOMPARE(documentColor->platformColor(), QColor(10, 200, 30));
    QCOMPARE(m_picker->open.first().handle->color()->platformColor(), QColor(10, 200, 30));
    m_picker->closeCurrentlyOpenWidgets();
    QCoreApplication::processEvents();
    // One step was undone, so one remains: closing the picker must not add its own. Both drags are
    // redone below, which also requires that closing left the redo steps in place.
    QCOMPARE(doc.undo.undoCount(), 1);
    QVERIFY(doc.undo.undo());
    QCOMPARE(documentColor->platformColor(), QColor(30, 60, 220));
    QCOMPARE(doc.fillOf(1), QColor(30, 60, 220));
    QVERIFY(doc.undo.redo());
    QCOMPARE(doc.fillOf(1), QColor(10, 200, 30));
    QVERIFY(doc.undo.redo());
    QCOMPARE(doc.fillOf(1), QColor(120, 0, 120));
  }

  void theStandInDialogEditsAsOneStep() {
    // This releases the fake picker, so m_picker must not be used in the rest of this test.
    ColorPickerRegistration::registerColorPickerPresenter(nullptr);
    Document doc({QColor(200, 40, 40)});
    ObjectsContainerColorsAdjustView view(QRect(0, 0, 300, 100), doc.container, &doc.layer);
    view.show();
    auto* swatch = view.colorViews()[0];
    QTest::mouseClick(swatch, Qt::LeftButton);
    QColorDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QColorDialog*>(w); d && d->isVisible()) dialog = d;
    QVERIFY(dialog);
    QCOMPARE(doc.colors()->cleanUpSuspendCount(), 1);
    dialog->setCurrentColor(QColor(0, 0, 255));
    dialog->setCurrentColor(QColor(0, 128, 0));
    QCOMPARE(doc.fillOf(0), QColor(0, 128, 0));  // live
    // Unlike a cancel, closing by a second click keeps the last preview. The two previews still
    // make a single step, so one undo goes straight back to the original colour.
    QTest::mouseClick(swatch, Qt::LeftButton);  // a second click closes it, keeping the colour
    QVERIFY(!dialog->isVisible());
    QCOMPARE(doc.colors()->cleanUpSuspendCount(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(doc.undo.undoCount(), 1);
    QVERIFY(doc.undo.undo());
    QCOMPARE(doc.fillOf(0), QColor(200, 40, 40));
  }

  void drawingFillsTitleAndSeparators() {
    Document doc(distinct(2));
    ObjectsContainerColorsAdjustView view(QRect(0, 0, 300, 100), doc.container, &doc.layer);
    view.setTitle("Colors in This Canvas");
    view.setDrawsTopSeparator(true);
    view.setDrawsBottomSeparator(true);
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The reference pixel shows bare background: the two swatches end at x 84 and their row at y
    // 62. The separators are tested as a difference from it, so no exact theme colour is needed.
    const QColor fill = shot.pixelColor(150, 80);
    QVERIFY(shot.pixelColor(150, 0) != fill);   // top line
    QVERIFY(shot.pixelColor(150, 99) != fill);  // bottom line
    int ink = 0;
    for (int y = 4; y < 20; ++y)
      for (int x = 4; x < 172; ++x) ink += shot.pixelColor(x, y) != fill;
    QVERIFY(ink > 30);  // the title
    view.setDrawsTopSeparator(false);
    QCOMPARE(view.grab().toImage().convertToFormat(QImage::Format_ARGB32).pixelColor(150, 0), fill);
    QVERIFY(ObjectsContainerColorsAdjustView::canShowObjectsContainerColorsAdjustViewInObjectsContainer(doc.container));
    // Without objects there are no colours, and the view then declares itself not worth showing
    // for this container.
    Document empty({});
    QVERIFY(!ObjectsContainerColorsAdjustView::canShowObjectsContainerColorsAdjustViewInObjectsContainer(empty.container));
  }

 private:
  // Owned by the registration. It is set anew before each test and is not valid after clean-up.
  FakePicker* m_picker = nullptr;
};

int main(int argc, char** argv) {
  // Comes before the application object and the first use of the user defaults, since these tests
  // write and remove a real setting.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestColorsAdjust t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_colorsadjust.moc"
