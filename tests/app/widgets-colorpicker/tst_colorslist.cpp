// The colours-list tab: its rows, the selection redirect from the add row, re-pointing the handle, the
// list's chooser, adding, deleting and renaming colours, and reloading when the document's colours change.
#include "ColorPickerView.h"
#include "ColorPickerViewColorsList.h"
#include "OVColorHelper.h"
#include "PickerFixture.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QtTest>

namespace {
// A picker opened on its colours-list tab is driven by clicks and typing, and the tests compare
// the list, the handle and the document's colours afterwards. The fixture makes two user colours
// and three canvas colours, points a handle at one of the latter, starts the picker and then
// empties the recorded events, so a test sees just what it caused. Control runs both ways: a
// selected row repoints the handle, and a change of the handle or of the document's colours
// reaches the rows and the selection. The picker is stopped before the objects it uses go away.
struct ListFixture {
  PickerDocument doc;
  ECRef<ECColor> sky, sun, grass, stone, night;
  ECRef<ECColorHandle> handle;
  RecordingPickerDelegate delegate;
  // Declared last and so destroyed first: the picker holds a plain pointer to the delegate above.
  std::unique_ptr<ColorPickerView> picker;

  ListFixture() {
    // The last argument makes a user colour; without it the colour is listed among those on the
    // canvas.
    sky = doc.color(0.2f, 0.4f, 0.8f, true);
    sun = doc.color(1.0f, 0.8f, 0.0f, true);
    grass = doc.color(0.1f, 0.6f, 0.2f);
    stone = doc.color(0.5f, 0.5f, 0.5f);
    night = doc.color(0.0f, 0.0f, 0.1f);
    handle = doc.handle(grass);
    doc.settle();
    picker = std::make_unique<ColorPickerView>(QRect(0, 0, 240, 430), handle, &delegate);
    picker->show();
    picker->selectTab(1);
    picker->start();
    // Opening and starting may have recorded events of their own, and the tests count from zero.
    delegate.events.clear();
  }
  ~ListFixture() {
    if (picker) picker->stop();
  }
  ColorPickerViewColorsListView* list() const { return picker->colorsTableView(); }
  ColorPickerViewColorsListModel* model() const { return picker->colorsListModel(); }
  // The answer is -1 without a selection, the same as rowForColor() gives for a colour that is not
  // listed.
  int selectedRow() const {
    const QModelIndexList rows = list()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
  }
  QRect rowRect(int row) const { return list()->visualRect(model()->index(row)); }
  // The offset counts from the row's top left corner. The default hits its left part, clear of the
  // add and delete buttons.
  void click(int row, QPoint offset = QPoint(5, 5)) {
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowRect(row).topLeft() + offset);
  }
};
}  // namespace

class TestColorsList : public QObject {
  Q_OBJECT
 private slots:
  void rowsOfTwoUserAndThreeCanvasColours() {
    ListFixture f;
    QCOMPARE(f.model()->rowCount(), 8);
    using Kind = ColorPickerViewColorsListModel::RowKind;
    // One title, two user colours, the add row, the second title and three canvas colours make 8
    // rows, which puts the titles at 0 and 4.
    const QList<Kind> kinds{Kind::UserTitle, Kind::UserColor, Kind::UserColor, Kind::AddButton,
                            Kind::CanvasTitle, Kind::CanvasColor, Kind::CanvasColor, Kind::CanvasColor};
    for (int row = 0; row < 8; ++row) {
      QCOMPARE(f.model()->kindOfRow(row), kinds[row]);
      const bool title = kinds[row] == Kind::UserTitle || kinds[row] == Kind::CanvasTitle;
      QCOMPARE(f.rowRect(row).height(), title ? 13 : 20);
      QCOMPARE(f.model()->colorForRow(row) != nullptr, kinds[row] == Kind::UserColor || kinds[row] == Kind::CanvasColor);
    }
    QCOMPARE(f.model()->data(f.model()->index(0), Qt::DisplayRole).toString(), QString("My Colors"));
    QCOMPARE(f.model()->data(f.model()->index(4), Qt::DisplayRole).toString(), QString("Colors on the Canvas"));
    // Only the group is checked, from row 1 or from row 5, as the order within a group is not what
    // this test is about.
    QCOMPARE(f.picker->rowForColor(f.sky.get()) >= 1, true);
    QCOMPARE(f.picker->rowForColor(f.grass.get()) >= 5, true);
    QCOMPARE(f.picker->rowForColor(nullptr), -1);
    // The handle's colour is selected from the start, and the list's chooser shows it.
    QCOMPARE(f.selectedRow(), f.picker->rowForColor(f.grass.get()));
    QVERIFY(f.picker->colorChooserViewInColorList()->isVisible());
  }

  void theAddRowRedirectsTheSelectionAndItsButtonAdds() {
    ListFixture f;
    const int handleRow = f.picker->rowForColor(f.grass.get());
    f.click(1);
    QCOMPARE(f.selectedRow(), 1);
    QCOMPARE(f.handle->color(), f.sky);  // selecting a row points the handle at it
    f.click(3, QPoint(5, 5));  // the add row, left of its button
    QCOMPARE(f.selectedRow(), 1);
    QCOMPARE(f.handle->color(), f.sky);
    // The button is in the middle of the row, so half the row's width hits it.
    f.click(3, QPoint(f.rowRect(3).width() / 2, 10));  // the button itself
    QCOMPARE(f.doc.colors->userCreatedColorsSortedByUsage().size(), 3);
    QCOMPARE(f.model()->rowCount(), 9);
    // The new colour adds a row and may shift the others, so the selection is looked up by colour
    // and not by the old row number.
    QCOMPARE(f.selectedRow(), f.picker->rowForColor(f.sky.get()));
    QCOMPARE(f.handle->color(), f.sky);
    Q_UNUSED(handleRow);
  }

  void selectingACanvasColourRepointsTheHandleInOneChange() {
    ListFixture f;
    const int row = f.picker->rowForColor(f.stone.get());
    f.click(row);
    QCOMPARE(f.handle->color(), f.stone);
    // One complete change: a single begin, a single change and a single end.
    QCOMPARE(f.delegate.events, QStringList({"will", "did", "end"}));
    ColorPickerColorChooserView* chooser = f.picker->colorChooserViewInColorList();
    QVERIFY(chooser->isVisible());
    const OVRGBComponents shown = convertHSVtoRGB(chooser->h(), chooser->s(), chooser->v());
    // The colour is a grey, so the chooser's value alone decides the red component, whatever hue
    // it kept.
    QCOMPARE(shown.r, 0.5f);
    // A title row hides the chooser and leaves the handle alone.
    f.click(4);
    QVERIFY(!chooser->isVisible());
    QCOMPARE(f.handle->color(), f.stone);
  }

  void theListsChooserEditsTheColourForAllItsUsers() {
    ListFixture f;
    const ECRef<ECColorHandle> other = f.doc.handle(f.grass);
    // The brightest component is the value in HSV, 0.6 here, and the wheel must leave it alone.
    const float value = f.grass->g();  // green is the brightest component
    QWidget* wheel = f.picker->colorChooserViewInColorList()->colorWheelView();
    const QRectF square = f.picker->colorChooserViewInColorList()->colorWheelView()->rectForColorWheel();
    // The drag ends 20 beyond the right edge at the height of the centre: hue 0 with the
    // saturation limited to 1, hence red at the old value with no green.
    drag(wheel, square.center().toPoint(), QPoint(int(square.right()) + 20, int(square.center().y())));
    // The rim to the right is red at the colour's brightness, for every user of the colour.
    QCOMPARE(other->color(), f.grass);
    QCOMPARE(f.handle->color(), f.grass);
    QCOMPARE(f.grass->r(), value);
    QCOMPARE(f.grass->g(), 0.0f);
    // Each step is a whole change of its own.
    QCOMPARE(f.delegate.events.count("will"), f.delegate.events.count("did") + 1);
    QVERIFY(f.delegate.events.count("did") >= 2);
  }

  void theListsChooserFollowsAnAlphaChange() {
    ListFixture f;
    ColorPickerColorChooserView* chooser = f.picker->colorChooserViewInColorList();
    // The colour is changed directly, past the picker, so the chooser can learn of it only by
    // listening to the colour.
    f.grass->setRGBA(f.grass->r(), f.grass->g(), f.grass->b(), 0.25f);
    QCOMPARE(chooser->a(), 0.25f);
  }

  void deletingAColour_data() {
    QTest::addColumn<bool>("used");
    QTest::newRow("used: it moves to the canvas colours") << true;
    QTest::newRow("unused: it goes") << false;
  }
  void deletingAColour() {
    QFETCH(bool, used);
    ListFixture f;
    // The extra handle keeps the colour in use and has to live until the checks are done.
    const ECRef<ECColorHandle> user = used ? f.doc.handle(f.sun) : nullptr;
    const int row = f.picker->rowForColor(f.sun.get());
    // The rectangle comes from the delegate that places the button, so the click follows its
    // geometry.
    const QRect button = ColorPickerViewColorsTableViewCellDelegate::deleteButtonRect(f.rowRect(row));
    QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, {}, button.center());
    QCOMPARE(f.doc.colors->colors().contains(f.sun), used);
    // A colour still in use must have lost its user mark. For one that is gone the mark is of no
    // interest, and the condition holds either way.
    QVERIFY(!f.sun->isUserCreated() || !used);
    QCOMPARE(f.model()->userCreatedColors().size(), 1);
    QCOMPARE(f.model()->autogeneratedColors().contains(f.sun), used);
    QCOMPARE(f.handle->color(), f.grass);  // the press on the button selected nothing
  }

  void aLiveRenameShowsAtOnce() {
    ListFixture f;
    const int row = f.picker->rowForColor(f.sky.get());
    // The double click is passed on as a row number, without mouse events.
    f.picker->colorsTableViewDoubleClicked(row);
    QLineEdit* field = f.list()->colorUserDescriptionNameTextField();
    QVERIFY(field);
    QTest::keyClicks(field, "Sky");
    QCOMPARE(f.sky->userColorDescription(), QString("Sky"));
    // The hex digits come from the components times 255: 0.2 is 51 or 33, 0.4 is 102 or 66, and
    // 0.8 is 204 or CC.
    QCOMPARE(f.model()->data(f.model()->index(row), Qt::DisplayRole).toString(), QString("Sky (#3366CC)"));
    // A name of any length is kept whole.
    const QString longName = QString("Evening sky over the hills ").repeated(12);
    field->setText(QString());
    QTest::keyClicks(field, longName);
    QCOMPARE(f.sky->userColorDescription(), longName);
    // Canvas colours and titles are not renamed.
    f.list()->forceEndEditingColorUserDescriptionName();
    f.picker->colorsTableViewDoubleClicked(f.picker->rowForColor(f.stone.get()));
    f.picker->colorsTableViewDoubleClicked(0);
    QVERIFY(!f.list()->colorUserDescriptionNameTextField());
  }

  void anOpenRenameEndsBeforeTheListReloads() {
    ListFixture f;
    f.picker->colorsTableViewDoubleClicked(f.picker->rowForColor(f.sun.get()));
    QLineEdit* field = f.list()->colorUserDescriptionNameTextField();
    QVERIFY(field);
    QTest::keyClicks(field, "Sun");
    // The row under the open field disappears. The field has to close before the rows are rebuilt,
    // or it would stay over a row that is no longer its own.
    f.doc.colors->removeColor(f.sun);  // gone while its name was being edited
    QVERIFY(!f.list()->colorUserDescriptionNameTextField());
    QCOMPARE(f.model()->userCreatedColors().size(), 1);
    QCOMPARE(f.picker->rowForColor(f.sun.get()), -1);
    // The rows below moved up by one, and the selection must follow its colour and not its old
    // number.
    QCOMPARE(f.selectedRow(), f.picker->rowForColor(f.grass.get()));
  }

  void theListFollowsTheDocumentsColours() {
    ListFixture f;
    // The colour is made after the picker has started, so its row can only come from a reload.
    const ECRef<ECColor> added = f.doc.color(0.9f, 0.1f, 0.5f);
    QVERIFY(f.picker->rowForColor(added.get()) > 0);
    // The handle pointed elsewhere from outside: the selection follows.
    f.handle->setColor(f.night);
    QCOMPARE(f.selectedRow(), f.picker->rowForColor(f.night.get()));
  }
};

// Widgets need a QApplication, which is made after the isolation and outlives the test object.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestColorsList test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_colorslist.moc"
