// The label chooser of the property editor, the labels selection list, and the sheet base's tint.
#include "BaseSheet.h"
#include "ColorHandleValueEditor.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "ECLabel.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "ECUserDefaults.h"
#include "LabelsSelectionListView.h"
#include "PropertyEditorView.h"
#include "StructuralValueEditors.h"
#include "TestSupport.h"
#include "ToolkitAppearance.h"
#include "ToolkitTestObjects.h"
#include "VibrancyControls.h"

#include <QApplication>
#include <QDialog>
#include <QtTest>

using namespace ToolkitTest;
namespace K = ValueDescriptionKey;

namespace {
// Checks how widgets for labels, colour handles and sheets follow the model behind them, driving
// them by direct calls instead of mouse or keyboard input. The label tests each build a fresh
// fixture: a container with three titled labels, plus a list holding the same labels in the same
// order, so labels[1] is "Text" throughout. The tests then change a selection, a label, a keyed
// value or a preference and read the widget back. User defaults and the colour picker factory
// outlive a single test, so the tests that set them also undo that at their end.
struct Labels {
  Labels() {
    container = std::make_shared<ECObjectsContainer>();
    for (const char* t : {"Logo", "Text", "Draft"}) {
      auto l = std::make_shared<ECLabel>();
      l->setTitle(QString::fromLatin1(t));
      container->addLabel(l);
      labels << l;
    }
  }
  ECRef<ECObjectsContainer> container;
  QList<ECRef<ECLabel>> labels;
};
}  // namespace

class TestLabels : public QObject {
  Q_OBJECT
 private slots:
  // There are four rows: three labels and a last one, index 3, for objects without a label. An
  // empty optional stands for "everything checked", both when set and when read. Unchecking row 3
  // therefore turns the answer from an empty optional into an explicit set of the three labels.
  void listRowsAndAllTest() {
    Labels f;
    LabelsSelectionListView list(QRect(0, 0, 350, 300), f.container);
    int announced = 0;
    connect(&list, &LabelsSelectionListView::selectedLabelsChanged, this, [&] { ++announced; });
    QCOMPARE(list.numberOfRows(), 4);
    list.setSelectedLabelsForUseForObjectsContainer(std::nullopt);
    QVERIFY(!list.selectedLabelsForUseForObjectsContainer());
    list.toggleRow(3);  // the no-label row
    const auto three = list.selectedLabelsForUseForObjectsContainer();
    QVERIFY(three);
    QCOMPARE(*three, (QSet<ECLabel*>{f.labels[0].get(), f.labels[1].get(), f.labels[2].get()}));
    // One announcement came from setting the selection to all and one from the toggle.
    QCOMPARE(announced, 2);
    list.setSelectedLabels(list.selectedLabels());  // announced even when unchanged
    QCOMPARE(announced, 3);
  }

  // Qt Test runs the slot of the same name without "_data" once for each row here. Sizes shrink in
  // proportion until the longer side is 14 points, and smaller icons are not enlarged: 32 × 16 is
  // scaled by 14/32 to 14 × 7, and 10 × 40 by 14/40 to 3.5 × 14.
  void rowIconsFitFourteenPoints_data() {
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSizeF>("shown");
    QTest::newRow("32 × 16 shrinks") << QSize(32, 16) << qreal(1) << QSizeF(14, 7);
    QTest::newRow("10 × 10 stays") << QSize(10, 10) << qreal(1) << QSizeF(10, 10);
    QTest::newRow("14 × 14 stays") << QSize(14, 14) << qreal(1) << QSizeF(14, 14);
    QTest::newRow("tall") << QSize(10, 40) << qreal(1) << QSizeF(3.5, 14);
    QTest::newRow("32 × 16 points at twice the pixels") << QSize(64, 32) << qreal(2) << QSizeF(14, 7);
  }
  void rowIconsFitFourteenPoints() {
    QFETCH(QSize, pixels);
    QFETCH(qreal, ratio);
    QFETCH(QSizeF, shown);
    QImage icon(pixels, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::red);
    icon.setDevicePixelRatio(ratio);
    const QImage fitted = LabelsSelectionListView::fittedIcon(icon);
    // An image has whole pixels, so a width of 3.5 points cannot be met exactly at ratio 1; half a
    // point of tolerance admits 3 or 4.
    QVERIFY(std::abs(fitted.deviceIndependentSize().width() - shown.width()) <= 0.5);
    QVERIFY(std::abs(fitted.deviceIndependentSize().height() - shown.height()) <= 0.5);
    // Applies to the 10 × 10 and 14 × 14 rows. QImage copies that share their pixel data have the
    // same cache key, so equal keys show that no new image was made.
    if (shown == QSizeF(pixels) / ratio) QCOMPARE(fitted.cacheKey(), icon.cacheKey());  // untouched, not a copy
  }

  void allMeansEveryCurrentRow() {
    Labels f;
    LabelsSelectionListView list(QRect(0, 0, 350, 300), f.container);
    // As many members as rows, but one of them is not a row: not "all".
    auto stranger = std::make_shared<ECLabel>();
    // The null entry stands for the no-label row, and "Draft" is left out. Comparing counts alone
    // would see four members for four rows and wrongly report "all"; the answer must instead drop
    // the stranger and list the three checked rows.
    list.setSelectedLabels({f.labels[0].get(), f.labels[1].get(), stranger.get(), nullptr});
    const auto selection = list.selectedLabelsForUseForObjectsContainer();
    QVERIFY(selection);
    QCOMPARE(*selection, (QSet<ECLabel*>{f.labels[0].get(), f.labels[1].get(), nullptr}));
    // A label removed from the container drops out, and the remaining rows all checked is "all".
    list.setSelectedLabelsForUseForObjectsContainer(std::nullopt);
    f.container->removeLabel(f.labels[2]);
    QCOMPARE(list.numberOfRows(), 3);
    QVERIFY(!list.selectedLabelsForUseForObjectsContainer());
    list.deactivateAll();
    // Nothing checked is an empty set inside a filled optional, distinct from the empty optional
    // that means "all".
    QCOMPARE(list.selectedLabelsForUseForObjectsContainer()->size(), 0);
  }

  // Menu positions are offset by the first two entries: 0 is no label, 1 a separator, 2 to 4 the
  // labels, 5 a separator and 6 the edit command. Index 3 thus assigns labels[1].
  void labelChooserMenuEditsAndRenames() {
    Labels f;
    auto shape = makeShape();
    PropertyEditorView view;
    view.resize(300, 200);
    view.show();
    view.rebuildForValueDescriptionProperties(
        {QVariantMap{{K::PropertyEditorClassName, "AssignedLabelValueEditor"}, {K::ValueTargetKey, "assignedLabel"},
                     {K::ObjectsContainer, QVariant::fromValue<ECObjectRef>(f.container)}}},
        shape, false);
    auto* e = qobject_cast<AssignedLabelValueEditor*>(view.valueEditors().value(0));
    QVERIFY(e);
    VibrancyPopUpButton* popUp = e->popUpButton();
    // no label, separator, three labels, separator, edit
    QCOMPARE(popUp->count(), 7);
    QCOMPARE(popUp->itemText(2), QString("Logo"));
    QCOMPARE(popUp->currentIndex(), 0);
    e->popUpChanged(3);
    QCOMPARE(shape->assignedLabel, ECObjectRef(f.labels[1]));
    QCOMPARE(popUp->currentIndex(), 3);

    const void* requested = nullptr;
    QObject context;
    ECNotificationCenter::defaultCenter()->addObserver(ECLabelsEditRequestInObjectsContainerNotificationName, nullptr, &context,
                                                       [&](const ECNotification& n) { requested = n.object; });
    // The edit entry is a command, not a value: it posts a request naming the container, while the
    // assigned label and the shown entry stay as they were.
    e->popUpChanged(6);
    QCOMPARE(requested, static_cast<const void*>(f.container.get()));
    QCOMPARE(shape->assignedLabel, ECObjectRef(f.labels[1]));
    QCOMPARE(popUp->currentIndex(), 3);

    // Renaming the label must reach the existing menu entry without a rebuild of the view.
    f.labels[1]->setTitle("Headline");
    QCOMPARE(popUp->itemText(3), QString("Headline"));
    e->popUpChanged(0);
    QVERIFY(!shape->assignedLabel);
  }

  void colorHandleEditorShowsTheRegisteredControl() {
    auto colors = std::make_shared<ECColorsContainer>();
    // The handles receive a bare pointer to the container, which the local shared pointer keeps
    // alive for the whole test.
    auto mine = std::make_shared<ECColorHandle>(colors.get());
    auto theirs = std::make_shared<ECColorHandle>(colors.get());
    auto shape = makeShape();
    shape->colorHandle = mine;
    PropertyEditorView view;
    view.resize(300, 100);
    view.show();
    // Without a registered picker control the editor shows none.
    view.rebuildForValueDescriptionProperties(
        {QVariantMap{{K::PropertyEditorClassName, "ColorHandleValueEditor"}, {K::ValueTargetKey, "colorHandle"}}}, shape, false);
    auto* e = qobject_cast<ColorHandleValueEditor*>(view.valueEditors().value(0));
    QVERIFY(e && !e->colorPickerControlView());
    QCOMPARE(e->colorHandle(), mine);

    // The registered control is made for the handle; a new handle at the key gets a new control.
    int made = 0;
    // The factory is shared by the whole class, not set per editor. Its lambda counts the controls
    // made and stores the canvas flag as a widget property, so the test can read back what the
    // editor passed.
    ColorHandleValueEditor::setColorPickerControlFactory([&](const ECRef<ECColorHandle>&, bool canvas, QWidget* parent) {
      ++made;
      auto* w = new QWidget(parent);
      w->setProperty("canvas", canvas);
      return w;
    });
    view.rebuildForValueDescriptionProperties(
        {QVariantMap{{K::PropertyEditorClassName, "ColorHandleValueEditor"}, {K::ValueTargetKey, "colorHandle"}}}, shape, false);
    e = qobject_cast<ColorHandleValueEditor*>(view.valueEditors().value(0));
    QVERIFY(e && e->colorPickerControlView());
    QCOMPARE(e->colorPickerControlView()->geometry(), QRect(105, 2, 183, 24));
    QCOMPARE(made, 1);
    // No rebuild follows this change, so the second control shows that the editor itself reacts to
    // the new value at its key.
    shape->setValueForKey("colorHandle", QVariant::fromValue<ECObjectRef>(theirs));
    QCOMPARE(made, 2);
    QCOMPARE(e->colorHandle(), theirs);
    QCOMPARE(e->colorPickerControlView()->property("canvas").toBool(), true);
    // The lambda refers to the local counter, so it must be unregistered before this function
    // returns.
    ColorHandleValueEditor::setColorPickerControlFactory(nullptr);
  }

  void sheetFollowsTheTint() {
    struct Sheet : BaseSheet {
      // A minimal content: one bare child, owned by the content widget, and true to report that
      // loading succeeded.
      bool loadNib(QWidget* content) override {
        new QWidget(content);
        return true;
      }
    };
    auto* defaults = ECPreferenceController::userDefaults();
    // The tint is fixed before the sheet opens, so the first colour read does not depend on an
    // earlier setting.
    defaults->setInteger(0, EmbloraCorePreference_GeneralTint);
    QWidget window;
    window.show();
    QPointer<Sheet> sheet = new Sheet;
    sheet->openAsSheetModalForWindow(&window);
    QVERIFY(sheet->sheet());
    const QColor light = sheet->sheet()->palette().color(QPalette::Window);
    QCOMPARE(light, ToolkitAppearance::opaqueBackgroundColor());
    // The sheet stays open during the change. Its colour must differ from the first one and also
    // match the current background colour, so a change to some unrelated colour would not pass.
    defaults->setInteger(1, EmbloraCorePreference_GeneralTint);
    QVERIFY(sheet->sheet()->palette().color(QPalette::Window) != light);
    QCOMPARE(sheet->sheet()->palette().color(QPalette::Window), ToolkitAppearance::opaqueBackgroundColor());
    sheet->close();
    defaults->removeObjectForKey(EmbloraCorePreference_GeneralTint);
  }
};

int main(int argc, char** argv) {
  // Runs before the application object exists, so its changes are in place when QApplication
  // starts up.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestLabels t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_labels.moc"
