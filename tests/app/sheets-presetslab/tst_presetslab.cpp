// The presets lab: its halves, thumbnails on fresh opaque copies, the preview rebuilt from a fresh copy on
// every selection, Apply with the preset derived from the preview, user presets deleted, and the empty case.
#include "../sheets-support/SheetsTestSupport.h"

#include "Alert.h"
#include "ECColor.h"
#include "ECFillFilters.h"
#include "ECFilterPreset.h"
#include "ECRectObject.h"
#include "ImageBrowserItem.h"
#include "ObjectsContainerColorsAdjustView.h"
#include "PlaceholderView.h"
#include "PresetsLabSheet.h"
#include "SeparatorView.h"
#include "TestSupport.h"
#include "VibrancyControls.h"

#include <QDir>
#include <QPushButton>
#include <QtTest>

using namespace SheetsTest;

namespace {
struct LabDocument {
  DocumentWindow w{QSize(1002, 668)};
  QList<ECRef<ECBaseObject>> objects;
  explicit LabDocument(int count = 2) {
    for (int i = 0; i < count; ++i) {
      auto rect = std::make_shared<ECRectObject>(w.container());
      rect->setFrame(QRectF(30 + 120 * i, 40, 100, 80));
      rect->addFilter(std::make_shared<ECFillWithColorFilter>(QColor(200, 40, 40)));
      w.container()->addObject(rect);
      objects << rect;
    }
    w.forgetUndo();
  }
  PresetsLabSheet* open(const QList<ECRef<ECBaseObject>>& which) {
    auto* sheet = new PresetsLabSheet(which);
    sheet->openAsSheetModalForWindow(w.window.get());
    QApplication::processEvents();
    return sheet;
  }
  PresetsLabSheet* open() { return open(objects); }
};

QList<ImageBrowserItemRef> imageItems(PresetsLabSheet* sheet) {
  QList<ImageBrowserItemRef> out;
  for (const auto& i : sheet->presetsBrowserView()->items()) {
    if (auto item = std::dynamic_pointer_cast<ImageBrowserItem>(i)) out << item;
  }
  return out;
}

ECRef<ECFilterPreset> presetOf(const ImageBrowserItemRef& item) { return ecObjectFromVariant<ECFilterPreset>(item->representedObject()); }

/// The first listed preset of a category whose styles use colours the colours view can show.
ECRef<ECFilterPreset> presetInCategory(PresetsLabSheet* sheet, const QString& category, int skip = 0) {
  for (const auto& item : imageItems(sheet)) {
    const auto p = presetOf(item);
    if (p->categoryName() == category && skip-- == 0) return p;
  }
  return nullptr;
}

void click(PresetsLabSheet* sheet, const ECRef<ECFilterPreset>& preset) {
  const auto item = std::static_pointer_cast<ImageBrowserItem>(sheet->presetsBrowserView()->itemWithRepresentedObject(ecVariantFromObject(preset)));
  sheet->imageBrowserViewDidClickOnItem(sheet->presetsBrowserView(), item, nullptr);
}

int visiblePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 40;
  return n;
}

void clearUserPresets() { QDir(ECFilterPreset::urlForUserSavedFilterPresets().toLocalFile()).removeRecursively(); }
}  // namespace

class TestPresetsLab : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }
  void init() { clearUserPresets(); }
  void cleanup() {
    Alert::setTestResponder(nullptr);
    clearUserPresets();
  }

  // The sheet is its window less (2, 68); the browser takes the left half, the preview the right half over a
  // 64-point strip of buttons (y down).
  void layout() {
    LabDocument d;
    QPointer<PresetsLabSheet> sheet = d.open();
    QCOMPARE(sheet->sheet()->size(), QSize(1000, 600));
    QCOMPARE(sheet->contentView()->size(), QSize(1000, 600));
    QCOMPARE(sheet->presetsBrowserViewScrollView()->geometry(), QRect(0, 0, 499, 600));
    QCOMPARE(sheet->presetsBrowserSeparatorView()->geometry(), QRect(499, 0, 1, 600));
    QCOMPARE(sheet->presetPreviewCanvasViewScrollViewContainerView()->geometry(), QRect(500, 0, 500, 536));
    QCOMPARE(sheet->deleteUserPresetButton()->x(), 515);
    QVERIFY(sheet->applyButton()->y() >= 536);
    // A wider sheet keeps the proportions.
    sheet->sheet()->resize(1201, 700);
    QApplication::processEvents();
    QCOMPARE(sheet->presetsBrowserViewScrollView()->geometry(), QRect(0, 0, 599, 700));
    QCOMPARE(sheet->presetPreviewCanvasViewScrollViewContainerView()->geometry(), QRect(601, 0, 600, 636));
    sheet->close();
  }

  // The strip's buttons: Delete Preset 16 right of the separator, Apply 20 from the right edge, Cancel 12 left
  // of Apply, all centred in the strip's height; a longer title widens its button and moves Cancel aside.
  void theButtonStripKeepsItsMeasures() {
    LabDocument d;
    QPointer<PresetsLabSheet> sheet = d.open();
    sheet->sheet()->resize(1201, 700);
    auto* cancel = sheet->contentView()->findChild<QPushButton*>(QStringLiteral("CancelButton"));
    QVERIFY(cancel);
    cancel->setText(cancel->text().repeated(4));
    QPushButton* apply = sheet->applyButton();
    QPushButton* remove = sheet->deleteUserPresetButton();
    QTRY_COMPARE(cancel->width(), cancel->sizeHint().width());
    QCOMPARE(remove->x(), sheet->presetsBrowserSeparatorView()->x() + 16);
    QCOMPARE(apply->x() + apply->width(), 1201 - 20);
    QCOMPARE(cancel->x() + cancel->width() + 12, apply->x());
    for (QPushButton* button : {remove, cancel, apply})
      QCOMPARE(button->y(),
               700 - PresetsLabSheet::buttonStripHeight + (PresetsLabSheet::buttonStripHeight - button->height()) / 2);
    sheet->close();
  }

  // At first: every valid preset grouped by category, nothing selected, the placeholder, Apply off.
  void startsWithoutASelection() {
    LabDocument d;
    QPointer<PresetsLabSheet> sheet = d.open();
    int presets = 0;
    for (const QVariantMap& c : sheet->filterPresetCategories()) presets += c.value("filterPresets").toList().size();
    QVERIFY(presets > 10);
    QCOMPARE(imageItems(sheet).size(), presets);
    QCOMPARE(sheet->presetsBrowserView()->items().size(), presets + sheet->filterPresetCategories().size());
    QVERIFY(!sheet->currentlySelectedPreset());
    QVERIFY(sheet->presetPreviewCanvasViewPlaceholder());
    QVERIFY(sheet->presetPreviewCanvasView()->isHidden());
    QVERIFY(!sheet->applyButton()->isEnabled());
    QVERIFY(sheet->deleteUserPresetButton()->isHidden());
    sheet->close();
  }

  void selectingShowsThePreview() {
    LabDocument d;
    QPointer<PresetsLabSheet> sheet = d.open();
    const ECRef<ECFilterPreset> preset = presetInCategory(sheet, "Fills");
    QVERIFY(preset);
    click(sheet, preset);
    QCOMPARE(sheet->currentlySelectedPreset(), preset);
    QVERIFY(!sheet->presetPreviewCanvasViewPlaceholder());
    QVERIFY(!sheet->presetPreviewCanvasView()->isHidden());
    QVERIFY(sheet->applyButton()->isEnabled());
    QVERIFY(sheet->deleteUserPresetButton()->isHidden());
    QCOMPARE(sheet->presetsBrowserView()->selectedItems().size(), 1);
    ECObjectsContainer* preview = sheet->objectsContainerForPreviewCanvasView();
    QCOMPARE(preview->objects().size(), 1);
    QVERIFY(preview->objects().first() != d.objects.first());
    QVERIFY(!preview->showRulers());
    QVERIFY(!sheet->presetPreviewCanvasView()->canvasRootLayer()->isUserEditible());
    // The colours view sits along the top of the right half, at most 200 high, the canvas under it.
    ObjectsContainerColorsAdjustView* colors = sheet->objectsContainerForPreviewColorAdjustView();
    QVERIFY(colors);
    QCOMPARE(colors->y(), 0);
    QVERIFY(colors->height() <= 200);
    QCOMPARE(sheet->presetPreviewCanvasView()->y(), colors->height());
    QCOMPARE(colors->height() + sheet->presetPreviewCanvasView()->height(), 536);
    // The document is untouched.
    QCOMPARE(d.w.undo.undoCount(), 0);
    // A second click on it changes nothing.
    click(sheet, preset);
    QCOMPARE(sheet->objectsContainerForPreviewCanvasView(), preview);
    sheet->close();
  }

  // A colour changed in the preview is gone once another preset, or the same one again, is selected.
  void colourChangeIsDiscardedOnReselect() {
    LabDocument d;
    QPointer<PresetsLabSheet> sheet = d.open();
    const ECRef<ECFilterPreset> a = presetInCategory(sheet, "Fills");
    const ECRef<ECFilterPreset> b = presetInCategory(sheet, "Fills", 1);
    click(sheet, a);
    QVERIFY(!sheet->objectsContainerForPreviewColorAdjustView()->colorViews().isEmpty());
    const ECRef<ECColor> color = sheet->objectsContainerForPreviewColorAdjustView()->colorViews().first()->color();
    const QColor original = color->platformColor();
    color->setRGBA(0.0f, 1.0f, 0.0f, 1.0f);
    click(sheet, b);
    click(sheet, a);
    const ECRef<ECColor> again = sheet->objectsContainerForPreviewColorAdjustView()->colorViews().first()->color();
    QCOMPARE(again->platformColor(), original);
    sheet->close();
  }

  // Apply uses a preset made from the preview as it is now, the stored preset stays as it was, and the
  // objects change in one undo step.
  void applyUsesTheDerivedPreset() {
    LabDocument d;
    QPointer<PresetsLabSheet> sheet = d.open();
    const ECRef<ECFilterPreset> preset = presetInCategory(sheet, "Fills");
    const QByteArray stored = preset->encodedData();
    click(sheet, preset);
    sheet->objectsContainerForPreviewColorAdjustView()->colorViews().first()->color()->setRGBA(0.0f, 0.0f, 1.0f, 1.0f);
    const ECBaseObjectRef preview = sheet->objectsContainerForPreviewCanvasView()->objects().first();
    const QByteArray derived = ECFilterPreset::presetFromObjectFilters(preview.get())->encodedData();
    QVERIFY(derived != stored);
    sheet->applyButton()->click();
    settle();
    QVERIFY(!sheet);
    for (const ECRef<ECBaseObject>& o : d.objects) QCOMPARE(ECFilterPreset::presetFromObjectFilters(o.get())->encodedData(), derived);
    QCOMPARE(preset->encodedData(), stored);
    QCOMPARE(d.w.undo.undoCount(), 1);
    QVERIFY(d.w.undo.undo());
    for (const ECRef<ECBaseObject>& o : d.objects) QCOMPARE(o->filters().size(), 1);
  }

  void cancelChangesNothing() {
    LabDocument d;
    const QByteArray before = ECFilterPreset::presetFromObjectFilters(d.objects.first().get())->encodedData();
    QPointer<PresetsLabSheet> sheet = d.open();
    click(sheet, presetInCategory(sheet, "Fills"));
    QTest::keyClick(sheet->sheet(), Qt::Key_Escape);
    settle();
    QVERIFY(!sheet);
    QCOMPARE(ECFilterPreset::presetFromObjectFilters(d.objects.first().get())->encodedData(), before);
    QCOMPARE(d.w.undo.undoCount(), 0);
  }

  // Thumbnails are made on fresh copies, fully opaque and enabled: a faded or disabled object still shows.
  void thumbnailsOfHiddenObjects_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<double>("opacity");
    QTest::newRow("disabled") << false << 1.0;
    QTest::newRow("transparent") << true << 0.0;
  }
  void thumbnailsOfHiddenObjects() {
    QFETCH(bool, enabled);
    QFETCH(double, opacity);
    LabDocument d(1);
    d.objects.first()->setEnabled(enabled);
    d.objects.first()->setOpacity(opacity);
    d.w.forgetUndo();
    QPointer<PresetsLabSheet> sheet = d.open();
    ImageBrowserViewSnapshot snapshot{sheet->presetsBrowserView(), QSizeF(150, 100), 4};
    QSet<QString> categories;
    for (const auto& item : imageItems(sheet)) {
      const QString category = presetOf(item)->categoryName();
      if (categories.contains(category)) continue;
      categories.insert(category);
      const QImage image = sheet->imageBrowserViewRequestsImageForItem(snapshot, item, 1.0);
      QVERIFY2(visiblePixels(image) > 100, qPrintable(category));
      QVERIFY(image.width() <= 142 && image.height() <= 92);
    }
    QVERIFY(categories.contains("Backgrounds"));
    // The object itself is as it was.
    QCOMPARE(d.objects.first()->enabled(), enabled);
    QCOMPARE(d.objects.first()->opacity(), opacity);
    sheet->close();
  }

  void userPresets() {
    LabDocument d;
    auto made = ECFilterPreset::presetFromObjectFilters(d.objects.first().get());
    made->setName("Mine");
    QVERIFY(ECFilterPreset::saveFilterPresetToUserPresets(made));
    QPointer<PresetsLabSheet> sheet = d.open();
    const int count = int(imageItems(sheet).size());
    ECRef<ECFilterPreset> user;
    for (const auto& item : imageItems(sheet))
      if (presetOf(item)->isUserPreset()) user = presetOf(item);
    QVERIFY(user);
    click(sheet, user);
    QVERIFY(!sheet->deleteUserPresetButton()->isHidden());
    // A failed delete (the file went meanwhile) shows the error and leaves the list.
    QStringList alerts;
    Alert::setTestResponder([&](const Alert& a) -> std::optional<int> {
      alerts << a.messageText();
      return Alert::FirstButtonReturn;
    });
    clearUserPresets();
    sheet->deleteUserPresetButton()->click();
    settle();
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(int(imageItems(sheet).size()), count);
    QCOMPARE(sheet->currentlySelectedPreset(), user);
    // The presets notice rebuilds the list and always clears the selection.
    QVERIFY(ECFilterPreset::saveFilterPresetToUserPresets(made));
    QVERIFY(!sheet->currentlySelectedPreset());
    QVERIFY(sheet->presetPreviewCanvasViewPlaceholder());
    for (const auto& item : imageItems(sheet))
      if (presetOf(item)->isUserPreset()) user = presetOf(item);
    click(sheet, user);
    sheet->deleteUserPresetButton()->click();
    QCOMPARE(int(imageItems(sheet).size()), count - 1);
    QVERIFY(!sheet->currentlySelectedPreset());
    QVERIFY(sheet->deleteUserPresetButton()->isHidden());
    sheet->close();
  }

  void withoutObjects() {
    LabDocument d(0);
    QPointer<PresetsLabSheet> sheet = d.open({});
    QVERIFY(imageItems(sheet).isEmpty());
    QVERIFY(sheet->presetPreviewCanvasViewPlaceholder());
    QVERIFY(!sheet->applyButton()->isEnabled());
    sheet->setCurrentlySelectedPreset(ECFilterPreset::allFilterPresets().first());
    QVERIFY(sheet->presetPreviewCanvasViewPlaceholder());
    QVERIFY(!sheet->applyButton()->isEnabled());
    sheet->applyPreset();
    QVERIFY(sheet->isOpen());
    sheet->close();
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestPresetsLab test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_presetslab.moc"
