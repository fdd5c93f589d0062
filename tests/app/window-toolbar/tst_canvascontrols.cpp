// The controls around the canvas: the button bar's items, the zoom pop-up with its levels and extra entry,
// the render-mode pop-up and toggle, the canvas and layers context menus, and the Touch Bar's items and states.
#include "WindowFixture.h"

#include "ButtonBar.h"
#include "Alert.h"
#include "CanvasView.h"
#include "CommandValidator.h"
#include "DocumentCommandFactories.h"
#include "ECBackgroundObject.h"
#include "ECCanvasRootLayer.h"
#include "ECUndoManager.h"
#include "LayersContentView.h"
#include "PlatformSettings.h"
#include "TestSupport.h"
#include "TouchBar.h"
#include "UserDefaults.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QtTest>

// Each test builds its own WindowFixture on the one shared controller, and the fixture closes its
// document when the test function returns. What outlives a fixture is process-wide state: the
// default locale, the command factory table and the user defaults.
class TestCanvasControls : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;

 private slots:
  void initTestCase() {
    // Has to exist before the first fixture, whose constructor adds its document to this
    // controller.
    controller = new MyDocumentController();
    ECDocument::initTempPath();
  }
  // Qt Test runs this after each test function and each data row, even when a failed check
  // returned early. The German locale and a cleared command factory therefore do not reach the
  // next row.
  void cleanup() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    DocumentCommandFactories::resetToBuiltFactories();
  }

  void buttonBarItems() {
    WindowFixture f(controller);
    QStringList ids;
    QList<int> alignments;
    for (const auto& item : f.window()->canvasButtonBar()->items()) {
      ids << item->identifier();
      alignments << item->alignment();
    }
    // The order matters here: the two checks below pick the zoom and render-mode pop-ups by
    // position, 4 and 5.
    QCOMPARE(ids, (QStringList{"CanvasSettings", "SnappingSettings", "GridSettings", "LabelsSettings", "Zoom", "RenderMode"}));
    QCOMPARE(alignments, (QList<int>{0, 0, 0, 0, 2, 2}));
    QCOMPARE(f.window()->canvasButtonBar()->items().at(4)->customView(), static_cast<QWidget*>(f.window()->zoomPopupButton()));
    QCOMPARE(f.window()->canvasButtonBar()->items().at(5)->customView(), static_cast<QWidget*>(f.window()->mainWindowRenderModePopupButton()));
  }

  // Each row names the one button whose command is taken away; the test then expects that button
  // alone to grey out.
  void settingsButtonsFollowTheirCommands_data() {
    QTest::addColumn<QString>("missing");
    QTest::newRow("canvas sheet") << "CanvasSettings";
    QTest::newRow("snapping widget") << "SnappingSettings";
    QTest::newRow("grid widget") << "GridSettings";
    QTest::newRow("labels widget") << "LabelsSettings";
  }
  void settingsButtonsFollowTheirCommands() {
    QFETCH(QString, missing);
    WindowFixture f(controller);
    ButtonBar* bar = f.window()->canvasButtonBar();
    bar->rebuild(false);
    // Looks the item up afresh at each call instead of holding on to one. The callers use the
    // result with -> straight away, so an id passed here must be one the bar holds.
    const auto itemFor = [&](const QString& id) {
      for (const auto& item : bar->items())
        if (item->identifier() == id) return item;
      return ButtonBarItemRef();
    };
    const QStringList settings{"CanvasSettings", "SnappingSettings", "GridSettings", "LabelsSettings"};
    // The starting state: with the factories complete the four buttons are on, so a button found
    // off later can be put down to the missing command.
    for (const QString& id : settings) QVERIFY2(itemFor(id)->isEnabled(), qPrintable(id));

    // This is the shared table and not a copy, so clearing an entry affects the whole process
    // until resetToBuiltFactories() runs, below and again in cleanup().
    DocumentCommandFactories& table = DocumentCommandFactories::shared();
    if (missing == QLatin1String("CanvasSettings")) table.editCanvasSheet = nullptr;
    if (missing == QLatin1String("SnappingSettings")) table.snappingConfigurationWidget = nullptr;
    if (missing == QLatin1String("GridSettings")) table.gridConfigurationWidget = nullptr;
    if (missing == QLatin1String("LabelsSettings")) table.canvasLabelsConfigurationWidget = nullptr;
    // The window's one validation pass after a change drives the buttons as it drives the toolbar.
    CommandValidator::forWindow(f.window())->setNeedsValidation();
    WindowFixture::spin(20);  // a real loop: the pass runs at the end of the event cycle
    QVERIFY(!itemFor(missing)->isEnabled());
    // The other three staying on shows that the pass judges each button by its own command.
    for (const QString& id : settings)
      if (id != missing) QVERIFY2(itemFor(id)->isEnabled(), qPrintable(id));

    // The item's state is only half of it: the widget that draws the item and its accessibility
    // interface have to report the same.
    ButtonBarItemView* view = bar->findViewForItem(itemFor(missing));
    QVERIFY(view);
    QVERIFY(!view->isEnabled());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Button);
    QVERIFY(accessible->state().disabled);
    QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
    // A click on the greyed button does not reach the command (which would beep without its widget).
    const quint64 beeps = beepCount();
    // The click goes to the view's centre as a real mouse event, so it is the view's disabled
    // state that has to stop it. An unchanged beep count is the evidence that the command was not
    // run.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    QCOMPARE(beepCount(), beeps);

    // The way back needs its own validation pass, since restoring the table does not by itself
    // announce a change. The same view and accessibility pointers are checked again, so the
    // existing widget has to come back on.
    DocumentCommandFactories::resetToBuiltFactories();
    CommandValidator::forWindow(f.window())->setNeedsValidation();
    WindowFixture::spin(20);
    QVERIFY(itemFor(missing)->isEnabled());
    QVERIFY(view->isEnabled());
    QVERIFY(!accessible->state().disabled);
  }

  void windowContextMenus() {
    WindowFixture f(controller);
    const auto r = f.addRect(QRectF(20, 20, 60, 40));
    f.layer()->setSelectedObjects(ECBaseObjectList{r});
    WindowFixture::spin(20);
    // Collects object names and not titles, so the checks do not depend on the wording or language
    // of the menu. Separators are left out.
    const auto entries = [](const QMenu* menu) {
      QStringList names;
      for (const QAction* a : menu->actions())
        if (!a->isSeparator()) names << a->objectName();
      return names;
    };
    // A right click on the canvas over the rectangle: the objects menu with the objects under the pointer.
    CanvasView* view = f.window()->canvasView();
    // (50, 40) is the centre of the rectangle: 20 + 60 / 2 and 20 + 40 / 2. The point goes from
    // canvas to root layer coordinates, and subtracting the visible area's top left then gives the
    // viewport position the event needs.
    const QPointF inView = f.layer()->convertPointFromCanvasCoordinatesToRootLayer(QPointF(50, 40));
    const QPoint p = (inView - view->visibleRect().topLeft()).toPoint();
    QContextMenuEvent click(QContextMenuEvent::Mouse, p, view->viewport()->mapToGlobal(p));
    QApplication::sendEvent(view->viewport(), &click);
    // The menu can be found here only because it opens without blocking; one run with exec() would
    // hold sendEvent until it closed. The QPointer turns null when the menu is deleted, which the
    // wait below relies on.
    QPointer<QMenu> canvasMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(canvasMenu);
    QVERIFY(entries(canvasMenu).contains(QStringLiteral("contextualMenuDidSelectObjectContextMenuItem")));
    QVERIFY(entries(canvasMenu).contains(QStringLiteral("deleteObjectContextMenuItem")));
    canvasMenu->close();
    QTRY_VERIFY(!canvasMenu);  // it deletes itself on closing
    // A layers row: the same menu without the objects-under-the-pointer section.
    LayersContentView* layers = f.window()->layersContentView();
    QVERIFY(layers);
    LayersContentViewBaseRowView* row = layers->findRowForObject(r.get());
    QVERIFY(row);
    // This menu is never closed here, so the test deletes it itself at the end.
    QMenu* rowMenu = layers->menuForRow(row, layers);
    QVERIFY(rowMenu);
    QVERIFY(!entries(rowMenu).contains(QStringLiteral("contextualMenuDidSelectObjectContextMenuItem")));
    QVERIFY(entries(rowMenu).contains(QStringLiteral("deleteObjectContextMenuItem")));
    delete rowMenu;
  }

  // The extra column says whether the factor is missing from the fixed levels, in which case the
  // pop-up gains an entry of its own for it.
  void zoomPopUp_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("extra");
    QTest::newRow("50 %") << 0.5 << "en" << "50 %" << false;
    // An exact comparison with 0.5 would miss the fixed level and add a second "50 %" entry.
    QTest::newRow("close to 50 % through single precision") << 0.50000003 << "en" << "50 %" << false;
    QTest::newRow("12,5 % is a fixed title") << 0.125 << "de" << "12,5 %" << false;
    // 0.3333 is 33.33 percent, shown with one decimal; the decimal sign comes from the locale.
    QTest::newRow("one third, English") << 0.3333 << "en" << "33.3 %" << true;
    QTest::newRow("one third, German") << 0.3333 << "de" << "33,3 %" << true;
    // In double precision 1.1 * 100 is slightly more than 110, yet the title must show neither a
    // decimal nor a trailing zero.
    QTest::newRow("a whole number") << 1.1 << "en" << "110 %" << true;
  }
  void zoomPopUp() {
    QFETCH(double, zoom);
    QFETCH(QString, language);
    QFETCH(QString, shown);
    QFETCH(bool, extra);
    // Set before the fixture builds the window, so that titles made during construction already
    // use the row's decimal sign.
    QLocale::setDefault(language == QLatin1String("de") ? QLocale(QLocale::German, QLocale::Germany) : QLocale(QLocale::English, QLocale::UnitedStates));
    WindowFixture f(controller);
    CanvasView* view = f.window()->canvasView();
    // Turned off first, because while the view fits itself the pop-up shows the automatic entry
    // and not the factor.
    view->setAutoAdjustZoomSizeToFitIfViewIsResized(false);
    view->setZoomFactor(zoom);
    QComboBox* popUp = f.window()->zoomPopupButton();
    // Nothing calls updateZoomPopUpMenu() here: setting the factor has to refresh the pop-up by
    // itself.
    QCOMPARE(popUp->currentText(), shown);
    // 15 levels and entries, 3 separators; the extra entry comes with its own separator.
    QCOMPARE(popUp->count(), 17 + (extra ? 2 : 0));
  }

  void zoomPopUpChoices() {
    WindowFixture f(controller);
    CanvasView* view = f.window()->canvasView();
    QComboBox* popUp = f.window()->zoomPopupButton();
    view->setAutoAdjustZoomSizeToFitIfViewIsResized(true);
    view->setZoomFactor(0.75);
    // While the view fits itself, the automatic entry stays selected whatever the factor.
    f.window()->updateZoomPopUpMenu();
    QCOMPARE(popUp->currentIndex(), 0);
    // Setting the index from code does not emit QComboBox::activated, the signal of a user's
    // choice, so the handler is called directly.
    popUp->setCurrentIndex(popUp->findText(QStringLiteral("200 %")));
    f.window()->zoomPopUpButtonChanged(popUp);
    // Choosing a fixed level has to end the automatic fit, or the next resize would replace the
    // chosen factor.
    QVERIFY(!view->autoAdjustZoomSizeToFitIfViewIsResized());
    QCOMPARE(view->zoomFactor(), 2.0);
    QCOMPARE(popUp->currentText(), QStringLiteral("200 %"));
    popUp->setCurrentIndex(0);
    f.window()->zoomPopUpButtonChanged(popUp);
    QVERIFY(view->autoAdjustZoomSizeToFitIfViewIsResized());
  }

  // The mode shows in three places, the layer, the pop-up and the Touch Bar segment. The test
  // changes it from each control in turn and checks that the others follow.
  void renderModeControls() {
    WindowFixture f(controller);
    MainWindow* w = f.window();
    QComboBox* popUp = w->mainWindowRenderModePopupButton();
    TouchBarItem* segment = w->touchBar()->itemForIdentifier(QStringLiteral("RenderModeButton"));
    QVERIFY(segment);
    popUp->setCurrentIndex(2);
    w->setRenderMode(popUp);
    QCOMPARE(f.layer()->renderingMode(), ECRenderingMode::Wireframe);
    // After a choice in the pop-up the segment is refreshed by hand before it is read; after the
    // toggle below it is read without such a call.
    w->updateTouchBarItemStates();
    QCOMPARE(segment->selectedSegment(), 2);
    // From Wireframe the toggle leads to Full, and further down from PixelAligned to Wireframe.
    // The step from Full is not checked.
    w->toggleRenderMode(nullptr);
    QCOMPARE(f.layer()->renderingMode(), ECRenderingMode::Full);
    QCOMPARE(popUp->currentData().toInt(), 0);
    QCOMPARE(segment->selectedSegment(), 0);
    // Selecting a segment and triggering the item are separate steps: the trigger is what carries
    // the selection to the layer and the pop-up.
    segment->setSelectedSegment(1);
    segment->trigger();
    QCOMPARE(f.layer()->renderingMode(), ECRenderingMode::PixelAligned);
    QCOMPARE(popUp->currentData().toInt(), 1);
    w->toggleRenderMode(nullptr);
    QCOMPARE(f.layer()->renderingMode(), ECRenderingMode::Wireframe);
  }

  void touchBarItems() {
    WindowFixture f(controller);
    TouchBar* bar = f.window()->touchBar();
    QCOMPARE(bar->customizationIdentifier(), QStringLiteral("MainWindowTouchBar"));
    const QString space = QStringLiteral("NSTouchBarItemIdentifierFixedSpaceSmall");
    QCOMPARE(bar->defaultItemIdentifiers(), (QStringList{"UndoButton", "RedoButton", space, "DeleteButton", space, "GroupButton", space,
                                                         "RenderModeButton", space, "PresetsButton"}));
    // Allowed but not among the defaults above, so this item appears only if the user adds it.
    QVERIFY(bar->customizationAllowedItemIdentifiers().contains(QStringLiteral("InstanceButton")));
    // An unknown identifier gives null, so callers can test for an item before using it.
    QVERIFY(!bar->itemForIdentifier(QStringLiteral("Nothing")));
    QCOMPARE(bar->itemForIdentifier(QStringLiteral("DeleteButton"))->bezelColor(), QColor::fromRgbF(0.25f, 0, 0, 1));
    QCOMPARE(bar->itemForIdentifier(QStringLiteral("RenderModeButton"))->segmentLabels().size(), 3);
  }

  void touchBarStripFollowsTheSetting_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("off by default") << false;
    QTest::newRow("ShowTouchBarStrip YES") << true;
  }
  void touchBarStripFollowsTheSetting() {
    QFETCH(bool, shown);
    UserDefaults* defaults = UserDefaults::standardUserDefaults();
    // The off case removes the key instead of storing false, so it checks the default. Either way
    // the setting is in place before the window is built.
    if (shown)
      defaults->setObject(true, PlatformSettings::showTouchBarStrip.key());
    else
      defaults->removeObjectForKey(PlatformSettings::showTouchBarStrip.key());
    WindowFixture f(controller);
    TouchBarStrip* strip = f.window()->touchBarStrip();
    QCOMPARE(bool(strip), shown);
    if (shown) {
      QVERIFY(strip->controlForIdentifier(QStringLiteral("DeleteButton")));
      // Under the button bar, at the bottom of the canvas area.
      QVERIFY(strip->geometry().top() >= f.window()->canvasButtonBar()->geometry().bottom());
    }
    // cleanup() does not touch this key, so it is removed here for the tests that follow.
    defaults->removeObjectForKey(PlatformSettings::showTouchBarStrip.key());
  }

  // View ▸ Touch Bar Strip turns the strips of open windows on and off, and ticks what the setting says.
  void touchBarStripFromTheViewMenu() {
    UserDefaults* defaults = UserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(PlatformSettings::showTouchBarStrip.key());
    WindowFixture f(controller);
    f.window()->resize(900, 700);
    QAction* entry = f.window()->menuBar()->findChild<QAction*>(QStringLiteral("toggleTouchBarStripMenuItem"));
    QVERIFY(entry);
    QVERIFY(entry->isCheckable());
    QVERIFY(!entry->isChecked());
    QVERIFY(!f.window()->touchBarStrip());
    // Measured after the resize and before the strip exists, as the reference for both layout
    // checks below.
    const int barBottom = f.window()->canvasButtonBar()->geometry().bottom();

    entry->trigger();
    QVERIFY(defaults->boolForKey(PlatformSettings::showTouchBarStrip.key()));
    QVERIFY(entry->isChecked());
    TouchBarStrip* strip = f.window()->touchBarStrip();
    QVERIFY(strip);
    // isHidden() reports the strip's own hidden flag, whereas isVisible() would also depend on its
    // parents being shown.
    QVERIFY(!strip->isHidden());
    QVERIFY(strip->controlForIdentifier(QStringLiteral("DeleteButton")));
    QVERIFY(strip->geometry().top() >= f.window()->canvasButtonBar()->geometry().bottom());
    // The strip takes its height from the canvas area, so the button bar moves up by exactly
    // kHeight and returns to its old place once the strip goes.
    QCOMPARE(f.window()->canvasButtonBar()->geometry().bottom(), barBottom - TouchBarStrip::kHeight);

    entry->trigger();
    QVERIFY(!defaults->boolForKey(PlatformSettings::showTouchBarStrip.key()));
    QVERIFY(!entry->isChecked());
    // Read through the pointer taken while the strip was on: turning it off hides the widget and
    // must not delete it.
    QVERIFY(strip->isHidden());
    QCOMPARE(f.window()->canvasButtonBar()->geometry().bottom(), barBottom);
    defaults->removeObjectForKey(PlatformSettings::showTouchBarStrip.key());
  }

  void touchBarStates_data() {
    QTest::addColumn<QString>("selection");
    QTest::addColumn<bool>("deleteOn");
    QTest::addColumn<bool>("groupOn");
    QTest::addColumn<bool>("presetsOn");
    QTest::newRow("nothing") << "none" << false << false << false;
    QTest::newRow("a rectangle") << "rect" << true << true << true;
    // The background cannot be grouped: the group button follows the toolbar's rule.
    QTest::newRow("the background") << "background" << true << false << true;
  }
  // Both objects are added in each row, so the rows differ only in what is selected.
  void touchBarStates() {
    QFETCH(QString, selection);
    QFETCH(bool, deleteOn);
    QFETCH(bool, groupOn);
    QFETCH(bool, presetsOn);
    WindowFixture f(controller);
    TouchBar* bar = f.window()->touchBar();
    const auto rect = f.addRect();
    auto background = ECBackgroundObject::backgroundWithDefaultStyle(f.container());
    f.container()->addNewlyCreatedObject(background);
    WindowFixture::spin(20);
    if (selection == QLatin1String("rect")) f.layer()->setSelectedObjects(ECBaseObjectList{rect});
    if (selection == QLatin1String("background")) f.layer()->setSelectedObjects(ECBaseObjectList{background});
    // The item states are updated by the validation pass at the end of an event cycle, so the
    // selection needs a turn of the event loop before they are read.
    WindowFixture::spin(30);
    QCOMPARE(bar->itemForIdentifier(QStringLiteral("DeleteButton"))->isEnabled(), deleteOn);
    QCOMPARE(bar->itemForIdentifier(QStringLiteral("GroupButton"))->isEnabled(), groupOn);
    QCOMPARE(bar->itemForIdentifier(QStringLiteral("PresetsButton"))->isEnabled(), presetsOn);
    // Undo while an undo group is open stays off.
    QVERIFY(bar->itemForIdentifier(QStringLiteral("UndoButton"))->isEnabled());
    f.doc->undoManager()->beginUndoGrouping();
    // Refreshed directly, without a turn of the event loop, so the states are read while the group
    // is still open. The group is closed again before the Delete button is tried.
    f.window()->updateTouchBarItemStates();
    QVERIFY(!bar->itemForIdentifier(QStringLiteral("UndoButton"))->isEnabled());
    f.doc->undoManager()->endUndoGrouping();
    // The Delete button deletes through the document.
    if (selection == QLatin1String("rect")) {
      bar->trigger(QStringLiteral("DeleteButton"));
      // The test's own shared pointer keeps the rectangle alive after its removal, so the address
      // is still valid to look up.
      QVERIFY(!f.container()->containsObject(rect.get()));
    }
  }
};

int main(int argc, char** argv) {
  // Comes before QApplication and the first use of the user defaults, so both start in the
  // isolated environment.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestCanvasControls test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_canvascontrols.moc"
