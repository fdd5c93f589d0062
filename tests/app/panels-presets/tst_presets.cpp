// The style presets panel with real documents in a container: cell sizes, the normalised preview, the
// category kept by name, coalesced rebuilds, thumbnails, applying, and user presets.
#include "../panels-layers/PanelsFixture.h"

#include "Alert.h"
#include "Localized.h"
#include "ECFilterPreset.h"
#include "ECStrokeFilter.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "ImageBrowserItemView.h"
#include "StylePresetsContentView.h"
#include "TestSupport.h"
#include "TestTimers.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMenu>
#include <QtTest>

using namespace PanelsTest;

namespace {
struct PresetsFixture : Fixture {
  PresetsFixture() : Fixture(QStringLiteral("StylePresetsContentView"), QSize(280, 600)) {}
  StylePresetsContentView* presets() const { return panel<StylePresetsContentView>(); }
  // Selects and then brings the panel up to date: the first settle() delivers the selection
  // change, the timers run the delayed rebuild, and the second settle() handles what that sets
  // off. A QVERIFY that fails in here leaves only this helper, and the calling test goes on with
  // the failure recorded.
  void select(const ECBaseObjectList& objects) {
    layer->setSelectedObjects(objects);
    settle();
    QVERIFY(EmbloraTest::runTimersDueWithin(10));  // the panel's delayed rebuild
    settle();
  }
  // The grid can hold other kinds of items, so the cast picks the first one that carries an image.
  // The result is null when there is none, and callers check for that.
  ImageBrowserItemRef firstImageItem() const {
    for (const auto& item : presets()->presetsBrowserView()->items()) {
      if (auto image = std::dynamic_pointer_cast<ImageBrowserItem>(item)) return image;
    }
    return nullptr;
  }
  // Reads the presets back from the items on show and skips items that represent something else.
  // The list is empty while the grid waits to be refilled, so tests that have just changed
  // something wait for it to fill.
  QList<ECRef<ECFilterPreset>> shownPresets() const {
    QList<ECRef<ECFilterPreset>> out;
    for (const auto& item : presets()->presetsBrowserView()->items()) {
      if (auto p = ecObjectFromVariant<ECFilterPreset>(item->representedObject())) out << p;
    }
    return out;
  }
};
}  // namespace

class TestPresets : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }
  // Runs after each test, including one that failed halfway. The responders refer to local
  // variables of their test, so none may remain for the next alert.
  void cleanup() { Alert::setTestResponder({}); }

  void cellSizes_data() {
    QTest::addColumn<double>("visible");
    QTest::addColumn<QSizeF>("object");
    QTest::addColumn<bool>("shapeCounts");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QSizeF>("cell");
    // 115 x 38 keeps the object's 3:1 shape to within rounding, and two such cells take 230 of the
    // 250 points.
    QTest::newRow("300 x 100 at 250") << 250.0 << QSizeF(300, 100) << true << "Shapes" << QSizeF(115, 38);
    QTest::newRow("image category: 3 square columns") << 250.0 << QSizeF(300, 100) << true << "ImageEffects" << QSizeF(76, 76);
    QTest::newRow("backgrounds: square") << 250.0 << QSizeF(300, 100) << true << "Backgrounds" << QSizeF(117, 117);
    // Seven cells of 137 take 959 of the 1000 points. The object is ten times as tall as it is
    // wide, yet the cell is only 128 high, so extreme shapes do not stretch the cells.
    QTest::newRow("at most 7 columns") << 1000.0 << QSizeF(10, 100) << true << "Shapes" << QSizeF(137, 128);
    // The object's 3:1 shape is ignored when it does not count. The two rows after this one give
    // the same 56 x 56, so a size with a zero in it is treated like an object without a shape of
    // its own.
    QTest::newRow("a text is square") << 250.0 << QSizeF(300, 100) << false << "Shapes" << QSizeF(56, 56);
    QTest::newRow("zero size") << 250.0 << QSizeF(0, 0) << true << "Shapes" << QSizeF(56, 56);
    QTest::newRow("zero height") << 250.0 << QSizeF(50, 0) << true << "Shapes" << QSizeF(56, 56);
    // One column however narrow; the smallest cell the rule allows.
    QTest::newRow("no room") << 3.0 << QSizeF(100, 100) << true << "Shapes" << QSizeF(30, 24);
  }
  void cellSizes() {
    QFETCH(double, visible);
    QFETCH(QSizeF, object);
    QFETCH(bool, shapeCounts);
    QFETCH(QString, key);
    QFETCH(QSizeF, cell);
    const QSizeF size = StylePresetsContentView::cellSizeForVisibleWidth(visible, object.width(), object.height(), shapeCounts, key);
    // A division by a zero width or height would give infinity or NaN. This check names that
    // failure directly, before the sizes are compared.
    QVERIFY(std::isfinite(size.width()) && std::isfinite(size.height()));
    QCOMPARE(size, cell);
  }

  void thePreviewIsNormalised() {
    // Starts as true so that the text has to change it to false. The rectangle further down then
    // has to set it back to true, so the function must write the flag in both cases.
    bool counts = true;
    auto text = std::make_shared<ECTextObject>(nullptr);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(40);
    text->textContainer()->setFont(font);
    text->textContainer()->setText(QStringLiteral("A long line of text"));
    const auto preview = std::dynamic_pointer_cast<ECTextObject>(StylePresetsContentView::normalizedPreviewObject(text, &counts));
    QVERIFY(preview);
    QVERIFY(!counts);
    // The text is replaced by a short sample while the font family is kept, so a long line does
    // not shrink the letters that the preset is judged by.
    QCOMPARE(preview->textContainer()->text(), QStringLiteral("Aa"));
    QCOMPARE(preview->font().family(), font.family());
    auto r = std::make_shared<ECRectObject>(nullptr);
    r->setFrame(QRectF(0, 0, 400, 50));
    const auto scaled = StylePresetsContentView::normalizedPreviewObject(r, &counts);
    QVERIFY(counts);
    const QRectF outline = scaled->transformedMaskRectWithAdditionalTransformToApply(std::nullopt);
    // The longer side is brought to 100: the 400 x 50 frame is scaled by a quarter to 100 x 12.5.
    // The tolerance of half a point leaves room for rounding.
    QVERIFY(qAbs(std::max(outline.width(), outline.height()) - 100) < 0.5);
    // The scaling must happen on a copy, because the object passed in normally belongs to the
    // user's document.
    QCOMPARE(r->frame().width(), 400.0);
    // An outline without size keeps its scale.
    auto flat = std::make_shared<ECRectObject>(nullptr);
    // Scaling the longer side to 100 would divide by zero here, so the outline is checked for
    // finite numbers and not for a certain size.
    flat->setFrame(QRectF(5, 5, 0, 0));
    const auto kept = StylePresetsContentView::normalizedPreviewObject(flat, &counts);
    const QRectF keptOutline = kept->transformedMaskRectWithAdditionalTransformToApply(std::nullopt);
    QVERIFY(std::isfinite(keptOutline.x()) && std::isfinite(keptOutline.width()));
  }

  // The browser over the 32-point category bar at any panel size; it keeps its height while the bar is hidden.
  void theBrowserAndTheBarKeepTheirMeasures() {
    PresetsFixture f;
    StylePresetsContentView* p = f.presets();
    // The parent of a view inside a scroll area is the viewport, and the viewport's parent is the
    // scroll area itself, hence the two steps up.
    QWidget* scroll = p->presetsBrowserView()->parentWidget()->parentWidget();
    // Measures the host anew on each call, so the same checks serve before and after the resize.
    // With a host 450 high the browser takes 0 to 418 and the bar the last 32.
    const auto column = [&] {
      const QRect host = p->viewForSubviews()->rect();
      QCOMPARE(scroll->geometry(), QRect(0, 0, host.width(), host.height() - 32));
      if (p->presetCategoryView()->isHidden()) return;  // nothing selected: no presets to lay out
      QCOMPARE(p->presetCategoryView()->geometry(), QRect(0, host.height() - 32, host.width(), 32));
      QCOMPARE(p->presetsBrowserView()->width(), qobject_cast<QAbstractScrollArea*>(scroll)->viewport()->width());
    };
    QVERIFY(p->presetCategoryView()->isHidden());
    // Runs while the bar is still hidden, so it covers only the browser's own geometry: the 32
    // points stay free although nothing is drawn there.
    column();
    f.select({f.rect("a")});
    QVERIFY(!p->presetCategoryView()->isHidden());
    column();
    f.container->resize(340, 450);
    settle();
    column();
  }

  void showsThePresetsOfTheSelectionAndKeepsTheCategoryByName() {
    PresetsFixture f;
    StylePresetsContentView* p = f.presets();
    QVERIFY(p->placeholderString().isEmpty());
    const auto a = f.rect("a");
    // Adding an object without selecting it is enough to change the message, since now there is
    // something to select.
    QCOMPARE(p->placeholderString(), Localized("_StylePresetsContentView_SelectObjectPlaceholder"));
    QVERIFY(p->presetCategoryView()->isHidden());
    f.select({a});
    // At least three categories are needed because the test chooses index 2 below.
    QVERIFY(p->filterPresetCategories().size() >= 3);
    QVERIFY(!p->presetCategoryView()->isHidden());
    QCOMPARE(p->presetCategoryView()->categoriesPopupButton()->count(), p->filterPresetCategories().size());
    QVERIFY(!f.shownPresets().isEmpty());
    // Identifiers: preset, the object's serial number and its content state.
    const QString id = p->presetsBrowserView()->items().last()->identifier();
    // With the object's content state in the identifier, a changed object gives new identifiers,
    // and an item made for the old look cannot be taken for a current one.
    QVERIFY(id.endsWith(QStringLiteral(" %1 %2").arg(a->objectIdentity()).arg(a->contentIsDirtyMagicNumber())));
    // Acts like the user picking the third entry in the popup. The name is remembered, not the
    // index, because the list of categories is built again for the next object.
    p->presetCategoryView()->categoriesPopupDidChange(2);
    const QString chosen = p->currentFilterPresetCategory().value("name").toString();
    QCOMPARE(p->presetCategoryView()->categoriesPopupButton()->currentIndex(), 2);
    const auto b = f.rect("b");
    f.select({b});
    QCOMPARE(p->currentFilterPresetCategory().value("name").toString(), chosen);
    f.select({});
    QVERIFY(p->filterPresetCategories().isEmpty());
    QVERIFY(p->presetsBrowserView()->items().isEmpty());
  }

  void aBurstOfChangesSetsTheItemsOnce() {
    PresetsFixture f;
    f.select({f.rect("a")});
    StylePresetsContentView* p = f.presets();
    // The counter goes up each time the items are set, including when they are set to nothing,
    // which is why the expected numbers below include the emptying.
    const int before = p->browserItemsSetCount();
    p->rebuild();
    p->rebuild();
    p->rebuild();
    // Each empties the grid at once; the items come once, a moment later.
    QCOMPARE(p->browserItemsSetCount(), before + 3);
    // Three rebuilds empty the grid three times but fill it once, giving before + 4 and not before
    // + 6. Running the timers again afterwards shows that no second filling is still waiting.
    QTRY_COMPARE(p->browserItemsSetCount(), before + 4);
    QVERIFY(EmbloraTest::runTimersDueWithin(10));
    QCOMPARE(p->browserItemsSetCount(), before + 4);
    QVERIFY(!p->presetsBrowserView()->items().isEmpty());
  }

  // A new outline of the selected object (another clip art, a new size) redraws the thumbnails on it; a move
  // leaves them as they are.
  void aNewOutlineRedrawsTheThumbnails() {
    PresetsFixture f;
    const auto a = f.rect("a");
    f.select({a});
    StylePresetsContentView* p = f.presets();
    // Both values are taken before any change: the counter shows whether the items were set again,
    // and the size gives the proportions to compare with later.
    const int before = p->browserItemsSetCount();
    const QSizeF previewed = p->objectToPreview()->size();
    a->setFrame(QRectF(200, 100, 40, 40));
    settle();
    QVERIFY(EmbloraTest::runTimersDueWithin(10));
    settle();
    // Checked only after the due timers have run, so a delayed rebuild caused by the move would
    // have been counted by now.
    QCOMPARE(p->browserItemsSetCount(), before);
    a->setFrame(QRectF(200, 100, 120, 40));
    QTRY_VERIFY(p->browserItemsSetCount() > before);
    const QSizeF now = p->objectToPreview()->size();
    // The preview is normalised, so its absolute size says little and the proportions are
    // compared. Going from 40 x 40 to 120 x 40 raises the ratio from 1 to 3, more than the factor
    // of two asked for.
    QVERIFY2(now.width() / now.height() > 2 * previewed.width() / previewed.height(),
             qPrintable(QStringLiteral("%1 × %2").arg(now.width()).arg(now.height())));
    // The grid empties at once and fills again a moment later.
    QTRY_VERIFY(!f.shownPresets().isEmpty());
  }

  // A group of many members is scaled on a worker: the preview and the cells are those made at once, and
  // the thumbnails follow it.
  void aLargeGroupIsPreviewedAsAtOnce() {
    PresetsFixture f;
    const auto g = f.group("g");
    // Lays the members out in 30 columns and 20 rows with varying sizes, so that a member left out
    // of the scaling or put in the wrong order shows up. Member 31 stands at (12, 9) and measures
    // 13 x 7.
    for (int i = 0; i < 600; ++i)
      f.rect(QString::number(i), g.get())->setFrame(QRectF(i % 30 * 12, i / 30 * 9, 10 + i % 7, 6 + i % 5));
    settle();
    bool counts = false;
    // The same static function makes the expected preview here at once. The panel's result must
    // match it, whichever thread did the scaling.
    const auto expected =
        std::dynamic_pointer_cast<ECGroupObject>(StylePresetsContentView::normalizedPreviewObject(g, &counts));
    QVERIFY(expected);
    // Selects directly and not through f.select(), which would settle and run timers, and so could
    // finish the preview before the state in between is checked.
    f.layer->setSelectedObjects(ECBaseObjectList{g});
    StylePresetsContentView* p = f.presets();
    // Meanwhile the panel asks for no selection.
    QVERIFY(!p->objectToPreview());
    QVERIFY(p->placeholderString() != Localized("_StylePresetsContentView_SelectObjectPlaceholder"));
    QTRY_VERIFY(p->objectToPreview());
    const auto preview = std::dynamic_pointer_cast<ECGroupObject>(p->objectToPreview());
    QVERIFY(preview);
    QCOMPARE(preview->subObjects().size(), expected->subObjects().size());
    // The members are compared by position, so the worker has to keep their order as well as their
    // frames.
    for (qsizetype i = 0; i < expected->subObjects().size(); ++i)
      QCOMPARE(preview->subObjects()[i]->frame(), expected->subObjects()[i]->frame());
    const QRectF outline = expected->transformedMaskRectWithAdditionalTransformToApply(std::nullopt);
    // The cell size must follow from the finished preview's outline and flag. A size worked out
    // while there was no preview yet would fail here.
    QCOMPARE(p->presetsBrowserView()->cellSize(),
             StylePresetsContentView::cellSizeForVisibleWidth(
                 p->presetsBrowserScrollView()->viewport()->width(), outline.width(), outline.height(), counts,
                 p->currentFilterPresetCategory().value("categoryKey").toString()));
    QTRY_VERIFY(!f.shownPresets().isEmpty());
  }

  void anEmptyGroupShowsNoItems() {
    PresetsFixture f;
    const auto g = f.group("g");
    f.select({g});
    QVERIFY(f.presets()->presetsBrowserView()->items().isEmpty());
    QCOMPARE(f.presets()->placeholderString(), Localized("_StylePresetsContentView_ObjectHasNoContentToPreview"));
    // Content arriving brings the thumbnails back.
    f.rect("inside", g.get());
    settle();
    QTRY_VERIFY(!f.presets()->presetsBrowserView()->items().isEmpty());
  }

  void thumbnailsRenderFromAPrivateCopy() {
    PresetsFixture f;
    f.select({f.rect("a")});
    StylePresetsContentView* p = f.presets();
    const ImageBrowserItemRef item = f.firstImageItem();
    QVERIFY(item);
    const ECRef<ECBaseObject> preview = p->objectToPreview();
    const ECObjectList filtersBefore = preview->filters();
    // The request gets the cell size and padding in a snapshot, so what it renders is fixed by the
    // values passed in.
    ImageBrowserViewSnapshot snapshot{p->presetsBrowserView(), p->presetsBrowserView()->cellSize(), p->presetsBrowserView()->innerCellPadding()};
    const QImage image = p->imageBrowserViewRequestsImageForItem(snapshot, item, 2.0);
    QVERIFY(!image.isNull());
    // The image is measured in pixels at scale 2, with 8 points of the cell's width left free. A
    // cell 56 wide allows (56 - 8) * 2 = 96 pixels, and one more for rounding.
    QVERIFY(image.width() <= int((snapshot.cellSize.width() - 8) * 2) + 1);
    // The preview object is shared by all the thumbnails. If rendering put the preset's filters on
    // it directly, one thumbnail would change the next.
    QCOMPARE(preview->filters(), filtersBefore);
    // Thumbnails reach the cells on their own.
    QTRY_VERIFY(!item->imageRef().isNull());
  }

  void clickingAppliesToEverySelectedObjectInOneStep() {
    PresetsFixture f;
    const auto a = f.rect("a"), b = f.rect("b");
    f.select({a, b});
    StylePresetsContentView* p = f.presets();
    const ImageBrowserItemRef item = std::dynamic_pointer_cast<ImageBrowserItem>(p->presetsBrowserView()->items().last());
    const auto preset = ecObjectFromVariant<ECFilterPreset>(item->representedObject());
    QVERIFY(preset);
    const ECObjectList aBefore = a->filters();
    // Forgets the steps recorded while the fixture was being set up, so that only the click can be
    // undone below.
    f.undo.removeAllActions();
    p->imageBrowserViewDidClickOnItem(p->presetsBrowserView(), item, nullptr);
    // The counts equal the preset's own, so its filters take the place of those on the object and
    // are not added to them.
    QCOMPARE(a->typedFilters().size(), preset->filters().size());
    QCOMPARE(b->typedFilters().size(), preset->filters().size());
    QVERIFY(a->filters() != aBefore);
    settle();
    QVERIFY(f.undo.undo());
    QCOMPARE(a->filters(), aBefore);
    // One undo has to use up everything the click recorded. A step for each object would leave a
    // second one here.
    QVERIFY(!f.undo.canUndo());
  }

  void clickingWithoutSelectionAsksForOne() {
    PresetsFixture f;
    const auto a = f.rect("a");
    f.select({a});
    StylePresetsContentView* p = f.presets();
    // Taken while something is selected, because clearing the selection empties the grid. The
    // shared reference keeps the item alive for the late click.
    const ImageBrowserItemRef item = std::dynamic_pointer_cast<ImageBrowserItem>(p->presetsBrowserView()->items().last());
    f.layer->setSelectedObjects({});
    QStringList asked;
    // Answers the alert in place of the user and notes its text, so the test neither blocks nor
    // shows a window.
    Alert::setTestResponder([&](const Alert& alert) -> std::optional<int> {
      asked << alert.messageText();
      return int(Alert::FirstButtonReturn);
    });
    const ECObjectList before = a->filters();
    p->imageBrowserViewDidClickOnItem(p->presetsBrowserView(), item, nullptr);
    settle();
    QCOMPARE(asked, QStringList{Localized("_PresetView_SelectALayerMessage")});
    QCOMPARE(a->filters(), before);
  }

  void userPresetsOfferDeletionAndDeletingRefreshes() {
    PresetsFixture f;
    const auto source = f.rect("source");
    source->addFilter(std::make_shared<ECStrokeFilter>(QColor(12, 34, 56)));
    const auto preset = ECFilterPreset::presetFromObjectFilters(source.get());
    QVERIFY(preset);
    preset->setName(QStringLiteral("Mine"));
    ECError error;
    QVERIFY(ECFilterPreset::saveFilterPresetToUserPresets(preset, &error));
    settle();
    // A different object is selected after the preset was saved, so the grid is built with the new
    // preset in it.
    f.select({f.rect("a")});
    StylePresetsContentView* p = f.presets();
    ImageBrowserItemRef user, builtIn;
    // Keeps the last user preset and the last built-in one it meets, passing over items without an
    // image or a preset. Both must be found before the menus are compared.
    for (const auto& base : p->presetsBrowserView()->items()) {
      const auto item = std::dynamic_pointer_cast<ImageBrowserItem>(base);
      const auto q = item ? ecObjectFromVariant<ECFilterPreset>(item->representedObject()) : nullptr;
      if (!q) continue;
      if (q->isUserPreset()) user = item;
      else builtIn = item;
    }
    QVERIFY(user && builtIn);
    // A null menu means that there is nothing to offer. Only user presets can be deleted from the
    // grid.
    QVERIFY(!p->contextualMenuForItem(builtIn, p->presetsBrowserView()));
    // The caller owns the returned menu, so it is held in a unique_ptr.
    std::unique_ptr<QMenu> menu(p->contextualMenuForItem(user, p->presetsBrowserView()));
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), Localized("_StylePresetsContentView_DeleteUserStylePreset"));
    menu->actions().first()->trigger();
    settle();
    // An empty grid would let the loop below pass without checking a single preset, so the test
    // waits for the refill first.
    QTRY_VERIFY(!f.shownPresets().isEmpty());  // the grid is refilled a moment later
    for (const auto& q : f.shownPresets()) QVERIFY(!q->isUserPreset());
  }

  void deletingABuiltInPresetShowsTheEnginesError() {
    PresetsFixture f;
    f.select({f.rect("a")});
    const auto builtIn = f.shownPresets().first();
    QStringList asked;
    Alert::setTestResponder([&](const Alert& alert) -> std::optional<int> {
      asked << alert.messageText();
      return int(Alert::FirstButtonReturn);
    });
    // Called directly, since the grid offers no menu for a built-in preset. The engine's refusal
    // must reach the user as exactly one alert with a text, not be dropped silently.
    f.presets()->deleteUserPreset(builtIn);
    settle();
    QCOMPARE(asked.size(), 1);
    QVERIFY(!asked.first().isEmpty());
  }

  void thumbnailChecksWaitWhileTheUserChangesObjects() {
    PresetsFixture f;
    f.select({f.rect("a")});
    StylePresetsContentView* p = f.presets();
    p->userDidBeginChangingObjects();
    // While a change is in progress the browser reports no missing images, so no thumbnails are
    // asked for in the middle of a drag. Ending the change has to start the checks again, which
    // the wait at the end confirms.
    QVERIFY(p->presetsBrowserView()->itemsWithMissingImage().isEmpty());
    p->userDidEndChangingObjects();
    const ImageBrowserItemRef item = f.firstImageItem();
    QVERIFY(item);
    QTRY_VERIFY(!item->imageRef().isNull());
  }

  // The second call must find nothing left to do and return without touching what the first one
  // released.
  void teardownTwice() {
    PresetsFixture f;
    f.presets()->teardown();
    f.presets()->teardown();
  }
};

// Written out in place of QTEST_MAIN because the environment has to be isolated before
// QApplication is constructed. The tests save and delete user presets, which belong in that
// separate environment.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestPresets test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_presets.moc"
