// The grid, snapping, canvas labels and vector-export complaints widgets, on a document's container.
#include "../panels-layers/PanelsFixture.h"

#include "CanvasLabelsConfigurationWidget.h"
#include "ECBaseSmartGrid.h"
#include "ECImageObject.h"
#include "ECLabel.h"
#include "ECShadowFilters.h"
#include "EditLabelsSheet.h"
#include "GridConfigurationWidget.h"
#include "LabelsSelectionListView.h"
#include "PropertyEditorView.h"
#include "SnappingConfigurationWidget.h"
#include "VectorExportComplaintsWidget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QtTest>

using namespace PanelsTest;

namespace {
// Null when no tile has the identifier; choose() checks for that before it clicks.
ImageBrowserItemRef gridItem(GridConfigurationWidget& widget, const QString& identifier) {
  for (const auto& item : widget.imageBrowserView()->items()) {
    if (item->identifier() == identifier) return std::dynamic_pointer_cast<ImageBrowserItem>(item);
  }
  return nullptr;
}

// Calls the widget's click handler directly, without a mouse event, so the widget need not be on
// screen. A failed QVERIFY leaves only this helper: the test is marked as failed, but its next
// lines still run.
void choose(GridConfigurationWidget& widget, const QString& identifier) {
  const auto item = gridItem(widget, identifier);
  QVERIFY(item);
  widget.imageBrowserViewDidClickOnItem(widget.imageBrowserView(), item, nullptr);
}

// value() returns a default entry when the list is too short, and that is dereferenced at once, so
// these two need at least two grid classes to be available.
QString firstGrid() { return ECBaseSmartGrid::availableSmartGridClasses().value(0)->name(); }
QString secondGrid() { return ECBaseSmartGrid::availableSmartGridClasses().value(1)->name(); }
}  // namespace

// Opens each widget on a fresh Fixture document and checks the traffic in both directions: an
// operation on a control must reach the objects container, and a change of the container must show
// in the control. The complaints widget is different, since it lists objects and reports a
// selected one through a callback. Most widgets here are never shown, so visibility is asked
// relative to their content view. A test that needs saved settings or a second document builds
// another widget or Fixture beside the first.
class TestDocumentWidgets : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  // --- Grid ---------------------------------------------------------------------------------------------------

  void gridChosenAgainKeepsItsSettings() {
    Fixture f(QStringLiteral("LayersContentView"));
    GridConfigurationWidget widget(f.document);
    // One tile for each grid class and one more for "no grid".
    QCOMPARE(widget.imageBrowserView()->items().size(), ECBaseSmartGrid::availableSmartGridClasses().size() + 1);
    // No grid: the placeholder stands in for the editor, and "no grid" is the chosen tile.
    QVERIFY(!widget.propertyEditorScrollView()->isVisibleTo(widget.contentView()));
    QVERIFY(widget.noPropertiesPlaceholderTextField()->isVisibleTo(widget.contentView()));
    QCOMPARE(widget.imageBrowserView()->selectedItems().value(0)->identifier(), GridConfigurationWidget::noGridIdentifier);

    choose(widget, firstGrid());
    const auto grid = f.objects()->grid();
    QVERIFY(grid);
    QVERIFY(grid->floatsAboveObjects());  // a first grid floats above the objects
    QVERIFY(widget.propertyEditorScrollView()->isVisibleTo(widget.contentView()));
    QVERIFY(!widget.noPropertiesPlaceholderTextField()->isVisibleTo(widget.contentView()));
    // 37 serves as a marker: the other document's grid is checked below not to have it.
    grid->setSpacing(37);
    choose(widget, GridConfigurationWidget::noGridIdentifier);
    QVERIFY(!f.objects()->grid());
    QVERIFY(widget.noPropertiesPlaceholderTextField()->isVisibleTo(widget.contentView()));
    choose(widget, firstGrid());
    // The very same grid object returns, so it was kept while "no grid" was chosen, together with
    // its spacing.
    QCOMPARE(f.objects()->grid(), grid);
    QCOMPARE(f.objects()->grid()->spacing(), 37.0);

    // Another document gets a grid of its own with the initial settings.
    Fixture other(QStringLiteral("LayersContentView"));
    GridConfigurationWidget otherWidget(other.document);
    choose(otherWidget, firstGrid());
    QVERIFY(other.objects()->grid() && other.objects()->grid() != grid);
    QVERIFY(other.objects()->grid()->spacing() != 37.0);
    QCOMPARE(f.objects()->grid(), grid);
  }

  void gridTypeChangeCarriesFloatingAndTiles() {
    Fixture f(QStringLiteral("LayersContentView"));
    GridConfigurationWidget widget(f.document);
    choose(widget, firstGrid());
    // A first grid floats, so only the value false can show that the setting was carried over and
    // not set afresh.
    f.objects()->grid()->setFloatsAboveObjects(false);
    choose(widget, secondGrid());
    QCOMPARE(f.objects()->grid()->classInfo().name(), secondGrid());
    QVERIFY(!f.objects()->grid()->floatsAboveObjects());
    QCOMPARE(widget.imageBrowserView()->selectedItems().value(0)->identifier(), secondGrid());
    // A widget opened on a document with a grid starts on that grid's tile, its settings in the editor.
    GridConfigurationWidget again(f.document);
    QCOMPARE(again.imageBrowserView()->selectedItems().value(0)->identifier(), secondGrid());
    QVERIFY(again.propertyEditorView()->requiredHeightForWidth(300) > 0);
    const ImageBrowserViewSnapshot snapshot{widget.imageBrowserView(), QSizeF(105, 105), 12};
    // Includes the "no grid" tile, which needs a picture as well.
    for (const auto& item : widget.imageBrowserView()->items()) {
      QVERIFY(!widget.imageBrowserViewRequestsImageForItem(snapshot, std::dynamic_pointer_cast<ImageBrowserItem>(item), 2).isNull());
    }
  }

  // --- Snapping -----------------------------------------------------------------------------------------------

  void snappingControlsAndKeysBothWays_data() {
    QTest::addColumn<QString>("key");
    // One row for each key the widget names, so a key added there is tested without a change here.
    for (const QString& key : SnappingConfigurationWidget::booleanKeys()) QTest::newRow(qPrintable(key)) << key;
  }
  void snappingControlsAndKeysBothWays() {
    QFETCH(QString, key);
    Fixture f(QStringLiteral("LayersContentView"));
    // With the master switch off, boxes such as snapsToGrid are disabled, and click() does nothing
    // on a disabled box.
    f.objects()->setValueForKey(QStringLiteral("snappingEnabled"), true);
    settle();
    SnappingConfigurationWidget widget(f.objects()->sharedAs<ECObjectsContainer>());
    QCheckBox* box = widget.checkBoxForKey(key);
    QVERIFY(box);
    // Read from the container, not assumed, so the test holds for keys that start on and keys that
    // start off.
    const bool initial = f.objects()->valueForKey(key).toBool();
    QCOMPARE(box->isChecked(), initial);
    settle();
    box->click();
    QCOMPARE(f.objects()->valueForKey(key).toBool(), !initial);
    settle();
    // One undo step, and the control follows the undo.
    QVERIFY(f.undo.canUndo());
    f.undo.undo();
    QCOMPARE(f.objects()->valueForKey(key).toBool(), initial);
    QCOMPARE(box->isChecked(), initial);
    // A change from elsewhere (the menu) shows at once.
    f.objects()->setValueForKey(key, !initial);
    // Checked without settle() in between: the box has to follow within the call that sets the
    // value.
    QCOMPARE(box->isChecked(), !initial);
  }

  void snappingDistanceAndMasterSwitch() {
    Fixture f(QStringLiteral("LayersContentView"));
    f.objects()->setSnappingEnabled(true);
    SnappingConfigurationWidget widget(f.objects()->sharedAs<ECObjectsContainer>());
    QCOMPARE(widget.snappingDistanceField()->value(), f.objects()->snappingDistance());
    // Both directions with different numbers: 12 goes from the field to the container, 3 comes
    // back from the container to the field.
    widget.snappingDistanceField()->setValue(12);
    QCOMPARE(f.objects()->snappingDistance(), 12.0);
    f.objects()->setSnappingDistance(3);
    QCOMPARE(widget.snappingDistanceField()->value(), 3.0);
    QVERIFY(widget.checkBoxForKey(QStringLiteral("snapsToGrid"))->isEnabled());
    // The master switch only disables the other boxes here; whether they stay checked is not
    // tested.
    f.objects()->setSnappingEnabled(false);
    QVERIFY(!widget.checkBoxForKey(QStringLiteral("snapsToGrid"))->isEnabled());
  }

  // --- Labels -------------------------------------------------------------------------------------------------

  void labelsWrittenAtOnce() {
    Fixture f(QStringLiteral("LayersContentView"));
    auto red = std::make_shared<ECLabel>();
    red->setTitle(QStringLiteral("Red"));
    auto blue = std::make_shared<ECLabel>();
    blue->setTitle(QStringLiteral("Blue"));
    f.objects()->addLabel(red);
    f.objects()->addLabel(blue);
    QWidget window;
    CanvasLabelsConfigurationWidget widget(f.layer.get(), &window);
    LabelsSelectionListView* list = widget.labelsListView();
    // Rows follow the order in which the labels were added: 0 is Red, 1 is Blue, and 2 stands for
    // objects without a label.
    QCOMPARE(list->numberOfRows(), 3);
    // An empty optional means no restriction. That differs from an empty set, which would be a
    // choice of nothing.
    QVERIFY(!f.objects()->visibleLabelsOfObjects());  // all
    list->deactivateAll();
    list->toggleRow(0);
    QCOMPARE(f.objects()->visibleLabelsOfObjects(), std::optional<QSet<ECLabel*>>(QSet<ECLabel*>{red.get()}));
    list->toggleRow(2);  // objects without label
    // In the set a null pointer stands for the objects without a label.
    QCOMPARE(f.objects()->visibleLabelsOfObjects(), std::optional<QSet<ECLabel*>>(QSet<ECLabel*>{red.get(), nullptr}));
    list->activateAll();
    // With each row active the container goes back to the empty optional instead of a set naming
    // them all.
    QVERIFY(!f.objects()->visibleLabelsOfObjects());
    // The list opens with the container's choice.
    f.objects()->setVisibleLabelsOfObjects(QSet<ECLabel*>{blue.get()});
    CanvasLabelsConfigurationWidget again(f.layer.get(), &window);
    QCOMPARE(again.labelsListView()->selectedLabelsForUseForObjectsContainer(), f.objects()->visibleLabelsOfObjects());
  }

  void tintBoxBothWaysAndTheSheet() {
    Fixture f(QStringLiteral("LayersContentView"));
    f.objects()->setTintSelectionAndHighlightColorsAccordingToAssignedLabels(true);
    QWidget window;
    window.resize(600, 400);
    window.show();
    // Shown, the widget goes away by itself once closed.
    QPointer<CanvasLabelsConfigurationWidget> widget = new CanvasLabelsConfigurationWidget(f.layer.get(), &window);
    QVERIFY(widget->tintSelectionCheckbox()->isChecked());
    widget->tintSelectionCheckbox()->click();
    QVERIFY(!f.objects()->tintSelectionAndHighlightColorsAccordingToAssignedLabels());
    f.objects()->setTintSelectionAndHighlightColorsAccordingToAssignedLabels(true);
    QVERIFY(widget->tintSelectionCheckbox()->isChecked());
    widget->showAttachedToView(&window, QSizeF(), BaseFloatingWidget::MaxYEdge);
    settle();
    QVERIFY(widget->isOpen());
    QPointer<EditLabelsSheet> sheet = widget->editLabels();
    settle();
    QVERIFY(sheet && sheet->isOpen());
    QCOMPARE(sheet->windowForSheet(), &window);
    QCOMPARE(sheet->objectsContainer().get(), f.objects());
    // Opening the sheet must not close the widget it came from.
    QVERIFY(widget && widget->isOpen());
    // Sheet and widget are closed while window and f still exist; both are locals and go at the
    // end of this function.
    sheet->cancelOperation();
    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
    settle();
  }

  // --- Vector-export complaints -------------------------------------------------------------------------------

  void complaintsListAndReveal() {
    Fixture f(QStringLiteral("LayersContentView"));
    const auto plain = f.rect("plain");
    auto image = std::make_shared<ECImageObject>(f.objects());
    QImage pixels(8, 8, QImage::Format_ARGB32);
    pixels.fill(Qt::green);
    image->setImageRefFromPlatformImage(pixels);
    image->setFrame(QRectF(100, 100, 20, 20));
    f.objects()->addNewlyCreatedObject(image);
    const auto shadowed = f.rect("shadowed");
    shadowed->addFilter(std::make_shared<ECShadowFilter>());
    settle();
    QList<ECRef<ECBaseObject>> revealed;
    VectorExportComplaintsWidget widget(f.objects()->sharedAs<ECObjectsContainer>(), [&](const ECRef<ECBaseObject>& o) { revealed.append(o); });
    // The image and the shadow each give an entry; the plain rectangle gives none, or there would
    // be three.
    QCOMPARE(widget.complaints().size(), 2);
    QVERIFY(widget.complaintsTableView()->isVisibleTo(widget.contentView()));
    QVERIFY(!widget.everythingIsVectorMessageTextField()->isVisibleTo(widget.contentView()));
    QAbstractItemModel* model = widget.complaintsTableView()->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->columnCount(), 2);
    // The order of the entries is not taken for granted: the row is looked up, and 1 - shadowRow
    // is the other one.
    int shadowRow = widget.complaints().at(0).objectToSelect == shadowed ? 0 : 1;
    QCOMPARE(model->index(shadowRow, 0).data().toString(), widget.complaints().at(shadowRow).objectDisplayName);
    QVERIFY(model->index(shadowRow, 0).data().toString().contains(QStringLiteral("shadowed")));
    QVERIFY(!model->index(shadowRow, 1).data().toString().isEmpty());
    // Selecting a row is what calls the reveal callback, here without a click.
    widget.complaintsTableView()->selectRow(shadowRow);
    QCOMPARE(revealed, (QList<ECRef<ECBaseObject>>{shadowed}));
    // An entry whose object was deleted since: nothing is revealed, the list stays as it was.
    f.objects()->removeObject(image);
    settle();
    widget.complaintsTableView()->selectRow(1 - shadowRow);
    // Still the one reveal from the selection above.
    QCOMPARE(revealed.size(), 1);
    QCOMPARE(widget.complaints().size(), 2);
    Q_UNUSED(plain);
  }

  void everythingVectorShowsTheMessage() {
    Fixture f(QStringLiteral("LayersContentView"));
    f.rect("plain");
    VectorExportComplaintsWidget widget(f.objects()->sharedAs<ECObjectsContainer>(), {});
    QVERIFY(widget.complaints().isEmpty());
    QVERIFY(!widget.complaintsTableView()->isVisibleTo(widget.contentView()));
    QVERIFY(widget.everythingIsVectorMessageTextField()->isVisibleTo(widget.contentView()));
  }

  void withoutRevealEntriesCannotBeSelected() {
    Fixture f(QStringLiteral("LayersContentView"));
    const auto shadowed = f.rect("shadowed");
    shadowed->addFilter(std::make_shared<ECShadowFilter>());
    VectorExportComplaintsWidget widget(f.objects()->sharedAs<ECObjectsContainer>(), {});
    QCOMPARE(widget.complaints().size(), 1);
    // An empty callback makes the rows unselectable, so even a selection made in code leaves
    // nothing selected, though the entry is listed.
    widget.complaintsTableView()->selectRow(0);
    QVERIFY(widget.complaintsTableView()->selectionModel()->selectedRows().isEmpty());
  }
};

QTEST_MAIN(TestDocumentWidgets)
#include "tst_documentwidgets.moc"
