// The document window's toolbar: its identifiers and items, the pop-up menus, the export menu with its
// HEIF entry and sharing section (a fake xdg-email receives the picture, a missing one gives an alert), the
// vector check's reveal and the dark tint's background against stored images.
#include "WindowFixture.h"

#include "Alert.h"
#include "ECAppearanceHelper.h"
#include "ECEffectFilters.h"
#include "ECExtraStyles.h"
#include "ECShadowFilters.h"
#include "ECUserDefaults.h"
#include "ImagePopUpButton.h"
#include "Localized.h"
#include "MainWindowToolbar.h"
#include "OVImageHelper.h"
#include "ResponderChain.h"
#include "SharingService.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {
// A separator becomes "-" and any other entry its object name, so one list comparison checks
// names, order and grouping together: a menu of A, a separator and B gives "A", "-", "B". An entry
// without an object name gives an empty string, which exportMenu expects just before the share
// entry.
QStringList actionNames(const QMenu* menu) {
  QStringList out;
  for (const QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
  return out;
}
}  // namespace

class TestToolbar : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;

 private slots:
  // Qt Test calls this once, before the first test. The one controller serves the windows of the
  // tests below, and the temporary folder has to exist before a share writes its picture there.
  void initTestCase() {
    controller = new MyDocumentController();
    ECDocument::initTempPath();
  }
  // Runs after each test and each data row, also when a check has ended the test early. A forced
  // e-mail route would otherwise reach sharingSendsThePictureToTheMailProgram, which needs
  // emailRoute() to find the program by itself.
  void cleanup() { SharingService::setEmailRouteForTesting(std::nullopt); }

  void identifiersAndItems() {
    WindowFixture f(controller);
    MainWindow* w = f.window();
    const QStringList ids = MainWindow::toolbarDefaultItemIdentifiers();
    QCOMPARE(MainWindow::toolbarAllowedItemIdentifiers(), ids);
    // The flexible space is one identifier repeated, so count() gives how often it stands in the
    // list: 27 identifiers in all, 10 of them spaces and 17 of them items.
    QCOMPARE(ids.count(MainWindow::toolbarFlexibleSpaceItemIdentifier), 10);
    QCOMPARE(ids.size() - 10, 17);
    QVERIFY(!w->toolbarItemForItemIdentifier(QStringLiteral("Print")));
    // Pop-ups are one per window, buttons new per request.
    QCOMPARE(w->toolbarItemForItemIdentifier(QStringLiteral("Align")), w->toolbarItemForItemIdentifier(QStringLiteral("Align")));
    // Since each request makes a new Delete action, at most one of these two could be the one on
    // the toolbar. Tests that look at the shown state therefore ask toolbarItemOnToolbar instead.
    auto* a = w->toolbarItemForItemIdentifier(QStringLiteral("Delete"));
    auto* b = w->toolbarItemForItemIdentifier(QStringLiteral("Delete"));
    QVERIFY(a && b && a != b);
    // Every identifier of the list is on the toolbar, in order.
    QStringList shown;
    for (QAction* action : w->toolbar()->actions()) {
      // Actions of another class, the spaces among them, fail the cast and are left out. That is
      // why the expected list loses its ten flexible spaces before the two are compared.
      if (auto* item = qobject_cast<MainWindowCustomViewValidationToolbarItem*>(action)) shown << item->itemIdentifier();
    }
    QStringList expected = ids;
    expected.removeAll(MainWindow::toolbarFlexibleSpaceItemIdentifier);
    QCOMPARE(shown, expected);
    auto* popUp = qobject_cast<ToolbarPopupButton*>(w->toolbar()->widgetForAction(w->toolbarItemOnToolbar(QStringLiteral("AddShapePopUp"))));
    QVERIFY(popUp);
    QCOMPARE(popUp->popupMode(), QToolButton::InstantPopup);
  }

  void itemsFollowTheDocumentsRules() {
    WindowFixture f(controller);
    MainWindow* w = f.window();
    QStringList mismatched;  // the button the toolbar shows must follow its item
    // Answers the item's state and notes on the side whether its button disagrees. A QVERIFY
    // cannot stand in a lambda that returns a value, so mismatches are gathered by identifier and
    // checked once at the end of the test.
    const auto enabled = [&](const char* id) {
      auto* item = w->toolbarItemOnToolbar(QString::fromLatin1(id));
      QWidget* button = w->toolbar()->widgetForAction(item);
      if (!button || button->isEnabled() != item->isEnabled()) mismatched << QString::fromLatin1(id);
      return item->isEnabled();
    };
    // A disabled button looks it: its image in the disabled text colour, not the normal one.
    const QIcon deleteIcon = w->toolbarItemOnToolbar(QStringLiteral("Delete"))->icon();
    QVERIFY(deleteIcon.pixmap(24, QIcon::Disabled).toImage() != deleteIcon.pixmap(24, QIcon::Normal).toImage());
    QVERIFY(!enabled("Delete") && !enabled("AddGroup") && !enabled("Align") && enabled("AddPath"));
    const auto r1 = f.addRect(), r2 = f.addRect(QRectF(100, 100, 30, 30));
    f.layer()->setSelectedObjects(ECBaseObjectList{r1, r2});
    // Validation runs at the end of an event cycle: wait for it, not for a fixed time.
    const auto itemEnabled = [&](const char* id) { return w->toolbarItemOnToolbar(QString::fromLatin1(id))->isEnabled(); };
    // The edit's undo group closes at the end of its cycle too, and validation follows it.
    QVERIFY(WindowFixture::spinUntil([&] { return itemEnabled("Delete") && itemEnabled("Undo"); }));
    // Two selected objects are enough to delete, group and align, but not to distribute. Reading
    // the states through enabled() also compares each button with its item.
    QVERIFY(enabled("Delete") && enabled("AddGroup") && enabled("Align") && !enabled("Distribute") && !enabled("AddInstance"));
    QVERIFY(enabled("Undo"));
    // An undo group left open must turn Undo off. Validation is deferred, so it is asked for and
    // then awaited; the group is closed again below to keep begin and end in balance.
    f.doc->undoManager()->beginUndoGrouping();
    w->commandsNeedValidation();
    QVERIFY(WindowFixture::spinUntil([&] { return !itemEnabled("Undo"); }));
    QVERIFY(!enabled("Undo"));
    f.doc->undoManager()->endUndoGrouping();
    QVERIFY2(mismatched.isEmpty(), qPrintable(mismatched.join(QLatin1Char(' '))));
  }

  void shapeMenu() {
    WindowFixture f(controller);
    QMenu* menu = f.window()->menuForAddShapePopUpButton();
    const QList<QAction*> entries = menu->actions();
    QVERIFY(!entries.first()->isVisible());  // the pull-down's title entry
    // One hidden title entry, 24 shapes and 6 separators make 31 actions. The title is cut off
    // next with mid(1), so names[0] is the first shape.
    QCOMPARE(entries.size(), 1 + 24 + 6);
    const QStringList names = actionNames(menu).mid(1);
    QStringList separatorsAfter;
    // Each separator is recorded by the name of the entry before it. The loop starts at 1 so that
    // i - 1 exists, and the six names collected match the six separators counted above.
    for (int i = 1; i < names.size(); ++i) {
      if (names[i] == QLatin1String("-")) separatorsAfter << names[i - 1];
    }
    QCOMPARE(separatorsAfter, (QStringList{"AddLineMenuMenuItem", "AddLoopedRectMenuMenuItem", "AddStrokedTriangleMenuMenuItem",
                                           "AddArcMenuMenuItem", "AddArrowMenuMenuItem", "AddRegularConvexMenuMenuItem"}));
    // An entry adds its shape to the document.
    for (QAction* a : entries) {
      if (a->objectName() == QLatin1String("AddStarMenuMenuItem")) a->trigger();
    }
    QCOMPARE(f.container()->objects().size(), 1);
    QCOMPARE(f.container()->objects().first()->className(), QStringLiteral("ECStarObject"));
    delete menu;
  }

  void exportMenu_data() {
    QTest::addColumn<bool>("withSharing");
    QTest::newRow("no route for e-mail") << false;
    QTest::newRow("xdg-email") << true;
  }
  void exportMenu() {
    QFETCH(bool, withSharing);
    // The route is forced before the window is built, so the window and the menus filled below see
    // the same answer however early they ask for it.
    SharingService::setEmailRouteForTesting(withSharing ? SharingService::Route::XdgEmail : SharingService::Route::None);
    WindowFixture f(controller);
    MainWindow* w = f.window();
    QMenu menu;
    w->fillExportMenu(&menu, true);
    QStringList names = actionNames(&menu);
    QStringList expected = {"exportTitleMenuItem", "exportMenuItem", "batchExportMenuItem", "-", "exportAsPNGMenuItem", "exportAsJPGMenuItem"};
    // Whether HEIF can be encoded depends on the machine, so the expected list asks the same
    // function instead of fixing an answer. Without HEIF and sharing the list has 20 entries, with
    // both it has 24.
    if (OVImageHelper::supportsHEIFImageEncode()) expected << "exportAsHEIFMenuItem";
    expected << "-"
             << "exportAsPhotoshopMenuItem"
             << "exportAsLayersMenuItem"
             << "-"
             << "exportAsPDFMenuItem"
             << "exportAsEPSMenuItem"
             << "-"
             << "exportAsSVGMenuItem"
             << "-"
             << "exportAsBrandKitMenuItem"
             << "-"
             << "checkForVectorExportMenuItem"
             << "-"
             << "copyToClipboardMenuItem";
    // The sharing section is three entries: a separator, an entry without an object name and the
    // share entry. With no route for e-mail the whole section is missing, separator included, so
    // the menu does not end in a stray line.
    if (withSharing) expected << "-" << "" << "pictureSharingMenuItem";
    QCOMPARE(names, expected);
    // The check entry goes to the window, the others to the document.
    QCOMPARE(ResponderChain::targetForAction("checkForVectorExport", w), static_cast<QObject*>(w));
    for (const char* action : {"export", "batchExport", "exportAsPNG", "exportAsSVG", "copyToClipboard"})
      QCOMPARE(ResponderChain::targetForAction(action, w), static_cast<QObject*>(f.doc));
    // The title entry is the pull-down's face, which the toolbar's button draws: the list a user opens there
    // starts with a titled entry and has no untitled one.
    auto* exportButton = qobject_cast<QToolButton*>(w->exportToolbarButton());
    QVERIFY(exportButton && exportButton->menu());
    // Emitting the signal by hand runs what opening the menu would run, without a pop-up on screen
    // that would wait for input.
    emit exportButton->menu()->aboutToShow();
    QList<QAction*> shown;
    for (QAction* a : exportButton->menu()->actions()) {
      if (a->isVisible() && !a->isSeparator()) shown << a;
    }
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first()->objectName(), QStringLiteral("exportMenuItem"));
    for (QAction* a : shown) QVERIFY2(!a->text().isEmpty() || a->menu(), qPrintable(a->objectName()));
    // Without the toolbar's title entry (File ▸ Export).
    QMenu file;
    w->fillExportMenu(&file, false);
    QCOMPARE(actionNames(&file), expected.mid(1));
  }

  void onlyTheExportPopUpRebuildsItsMenu() {
    WindowFixture f(controller);
    MainWindow* w = f.window();
    auto* exportButton = qobject_cast<QToolButton*>(w->exportToolbarButton());
    auto* alignButton = qobject_cast<QToolButton*>(w->toolbar()->widgetForAction(w->toolbarItemOnToolbar(QStringLiteral("Align"))));
    QVERIFY(exportButton && alignButton);
    // A QPointer turns null when its action is deleted. Comparing plain addresses could miss a
    // rebuild, because a new action may be given the memory of an old one.
    const QList<QPointer<QAction>> before = [&] {
      QList<QPointer<QAction>> l;
      for (QAction* a : exportButton->menu()->actions()) l << a;
      return l;
    }();
    const QList<QAction*> alignBefore = alignButton->menu()->actions();
    emit alignButton->menu()->aboutToShow();
    QCOMPARE(alignButton->menu()->actions(), alignBefore);
    QVERIFY(std::all_of(before.begin(), before.end(), [](const QPointer<QAction>& a) { return !a.isNull(); }));
    emit exportButton->menu()->aboutToShow();
    QVERIFY(std::all_of(before.begin(), before.end(), [](const QPointer<QAction>& a) { return a.isNull(); }));
    // The same number as before shows that the entries were replaced. Had the rebuild appended to
    // the old ones, a menu of 20 would now hold 40.
    QCOMPARE(exportButton->menu()->actions().size(), before.size());
  }

  void sharingSendsThePictureToTheMailProgram() {
    // A fake xdg-email on PATH writes what it was given.
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("toolbar-xdg-email"));
    const QString record = QDir(dir).filePath(QStringLiteral("args.txt"));
    const QString script = QDir(dir).filePath(QStringLiteral("xdg-email"));
    QFile f1(script);
    QVERIFY(f1.open(QIODevice::WriteOnly));
    // The script writes one argument per line; quoting "$@" and "$a" keeps an argument with spaces
    // in one piece. The shell creates the record before the first echo writes to it, so the test
    // waits for the file first and for its size afterwards.
    f1.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1'\n").arg(record).toUtf8());
    f1.close();
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // The folder goes in front of the old PATH, so the fake is found before an xdg-email installed
    // on the machine. The next route check relies on this, as no route is forced here.
    qputenv("PATH", dir.toUtf8() + ':' + oldPath);
    WindowFixture f(controller);
    f.addRect();
    QCOMPARE(SharingService::emailRoute(), SharingService::Route::XdgEmail);
    QMenu menu;
    f.window()->fillExportMenu(&menu, false);
    // findChild only sees actions that the menu owns as a QObject parent. An action merely added
    // to the menu is still in actions(), which the loop below searches.
    QAction* share = menu.findChild<QAction*>(QStringLiteral("pictureSharingMenuItem"));
    if (!share) {
      for (QAction* a : menu.actions())
        if (a->objectName() == QLatin1String("pictureSharingMenuItem")) share = a;
    }
    QVERIFY(share);
    share->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 2000);
    QFile r(record);
    QVERIFY(r.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(r.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    qputenv("PATH", oldPath);
    QCOMPARE(args.size(), 2);
    QCOMPARE(args[0], QStringLiteral("--attach"));
    const QFileInfo png(args[1]);
    QCOMPARE(png.fileName(), f.doc->displayName() + QStringLiteral(".png"));
    // The picture is written inside the program's own temporary folder, under the document's
    // display name. Its size below equals the canvas size, so one canvas unit becomes one pixel.
    QVERIFY(png.absolutePath().startsWith(QFileInfo(ECDocument::urlToTemporaryDirectory().toLocalFile()).absoluteFilePath()));
    const QImage image(png.absoluteFilePath());
    QCOMPARE(image.size(), f.container()->size().toSize());
  }

  void sharingWithoutAMailProgramShowsAnAlert() {
    // The mail route chosen, but no xdg-email to be found when the share runs.
    const QString empty = EmbloraTest::makeTempDir(QStringLiteral("toolbar-no-mail"));
    const QByteArray oldPath = qgetenv("PATH");
    // Forcing the route makes the menu offer the share entry without looking for a program. That
    // separates the two moments: the entry exists, and the search fails only when it is triggered.
    SharingService::setEmailRouteForTesting(SharingService::Route::XdgEmail);
    WindowFixture f(controller);
    f.addRect();
    QStringList alerts;
    // Answers the alert in place of a user and keeps its two texts joined by "|". The lambda holds
    // a reference to the local list, so the responder is cleared before the test ends.
    Alert::setTestResponder([&](const Alert& alert) -> std::optional<int> {
      alerts << alert.messageText() + QLatin1Char('|') + alert.informativeText();
      return Alert::FirstButtonReturn;
    });
    QMenu menu;
    f.window()->fillExportMenu(&menu, false);
    QAction* share = nullptr;
    for (QAction* a : menu.actions())
      if (a->objectName() == QLatin1String("pictureSharingMenuItem")) share = a;
    QVERIFY(share);
    // With PATH naming just an empty folder, the search finds nothing. PATH is put back right
    // after trigger() returns, so the search has to happen within that call, while the alert may
    // follow later.
    qputenv("PATH", empty.toUtf8());
    share->trigger();
    qputenv("PATH", oldPath);
    QTRY_VERIFY(!alerts.isEmpty());  // the sheet comes up once the window's event cycle ends
    Alert::setTestResponder({});
    QCOMPARE(alerts, QStringList{Localized("_MainWindow_ShareFailed") + QLatin1Char('|') + Localized("_SharingService_NoMailProgram")});
  }

  void revealingAComplaint() {
    WindowFixture f(controller);
    const auto r = f.addRect();
    const auto other = f.addRect(QRectF(200, 200, 20, 20));
    f.layer()->setSelectedObjects(ECBaseObjectList{other});
    // Null names no object, so the selection has to stay as it is. A real object, in the next
    // step, replaces the selection and is not added to it.
    f.window()->vectorExportComplaintsWidgetWantsToRevealObject(nullptr);
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{other});
    f.window()->vectorExportComplaintsWidgetWantsToRevealObject(r);
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{r});
  }

  // The check opens from the export pull-down in a window of its own name, and a long reason wraps in its
  // column instead of being cut off.
  void theVectorCheckIsTitledAndWrapsItsReasons() {
    WindowFixture f(controller);
    const auto r = f.addRect(QRectF(20, 20, 120, 80));
    r->setUserName(QStringLiteral("badge"));
    // Five styles on one object are there to make its reason long. They share a single row, as the
    // row count of 1 below shows, and the text must exceed the column or the wrapping would not be
    // tested.
    for (const ECRef<ECBaseFilter>& filter : {ECRef<ECBaseFilter>(std::make_shared<ECShadowFilter>()), ECRef<ECBaseFilter>(std::make_shared<ECInnerShadowFilter>()),
                                              ECRef<ECBaseFilter>(std::make_shared<ECGlowFilter>()), ECRef<ECBaseFilter>(std::make_shared<ECNoiseFilter>()),
                                              ECRef<ECBaseFilter>(std::make_shared<ECInnerGlowFilter>())})
      r->addFilter(filter);
    f.window()->show();
    auto* exportButton = qobject_cast<QToolButton*>(f.window()->exportToolbarButton());
    QVERIFY(exportButton);
    emit exportButton->menu()->aboutToShow();
    QAction* check = exportButton->menu()->findChild<QAction*>(QStringLiteral("checkForVectorExportMenuItem"));
    if (!check) {
      for (QAction* a : exportButton->menu()->actions())
        if (a->objectName() == QLatin1String("checkForVectorExportMenuItem")) check = a;
    }
    QVERIFY(check && check->isEnabled());
    check->trigger();
    QTableView* table = nullptr;
    // The window is looked for among all top-level widgets by its table's name, as the action
    // hands nothing back. A hidden window with such a table does not count, and the search is
    // repeated while events are handled.
    QVERIFY(WindowFixture::spinUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* t = top->findChild<QTableView*>(QStringLiteral("complaintsTableView"));
        if (t && top->isVisible()) table = t;
      }
      return table != nullptr;
    }));
    QCOMPARE(table->window()->windowTitle(), Localized("_VectorExportComplaintsWidget_Title"));
    QVERIFY(table->window()->windowTitle() != Localized("_BaseFloatingWidget_DefaultTitleForWidget"));
    QCOMPARE(table->model()->rowCount(), 1);
    const QModelIndex reason = table->model()->index(0, 1);
    const QString text = reason.data().toString();
    const QRect cell = table->visualRect(reason);
    const QFontMetrics metrics(table->font());
    QVERIFY2(metrics.horizontalAdvance(text) > cell.width(), "the fixture's reason is longer than its column");
    // The whole reason, wrapped at the column's width (less the cell's margins), fits the row.
    const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    // The text is measured at the column's width less the cell margins; a style margin of 2 gives
    // 2 * (2 + 1) = 6 pixels. The 10000 leaves the height free, so the result is the height the
    // wrapped text needs.
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, cell.width() - margins, 10000), Qt::TextWordWrap, text);
    QVERIFY2(wrapped.height() <= cell.height(), qPrintable(QStringLiteral("%1 px of text in a %2 px row").arg(wrapped.height()).arg(cell.height())));
    table->window()->close();
  }

  void backgroundOnlyInTheDarkTint_data() {
    QTest::addColumn<int>("tint");
    QTest::newRow("light") << 0;
    QTest::newRow("dark") << 1;
  }
  void backgroundOnlyInTheDarkTint() {
    QFETCH(int, tint);
    // The preference alone does not reach a helper that already exists, so it is told to update.
    // Both steps come before the window is built, which then starts out in the row's tint.
    ECUserDefaults::standardUserDefaults()->setObject(tint, EmbloraCorePreference_GeneralTint);
    ECAppearanceHelper* helper = ECAppearanceHelper::sharedAppearanceHelper();
    helper->updateGeneralTint();
    QCOMPARE(helper->generalTint(), tint);
    WindowFixture f(controller);
    MainWindowToolbar* toolbar = f.window()->toolbar();
    QCOMPARE(toolbar->drawsGradientBackground(), tint == 1);
    // Wide enough for the flexible spaces to open up.
    f.window()->resize(1600, 900);
    // A pixel of an empty space (the flexible space after the text pop-up) in the top and bottom rows.
    QWidget* space = toolbar->findChild<QWidget*>(QStringLiteral("toolbarFlexibleSpace"));
    QVERIFY(space);
    QVERIFY(WindowFixture::spinUntil([&] { return space->width() >= 20; }));
    const QImage image = toolbar->grab().toImage();
    // Widget geometry counts logical pixels and the grabbed image device pixels. At a ratio of 2 a
    // centre at 300 is column 600 of the image.
    const int x = int(space->geometry().center().x() * image.devicePixelRatio());
    const QColor top = image.pixelColor(x, 1), bottom = image.pixelColor(x, image.height() - 2);
    if (tint == 1) {
      const bool active = false;
      const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 && std::abs(a.blue() - b.blue()) <= 4;
      };
      // Whether the window is active depends on the platform the test runs on, so the colours of
      // either state are accepted. Each channel may be off by up to 4 of 255.
      QVERIFY2(near(top, helper->opaqueHeaderGradientStartColor(active)) || near(top, helper->opaqueHeaderGradientStartColor(!active)),
               qPrintable(top.name()));
      QVERIFY2(near(bottom, helper->opaqueHeaderGradientEndColor(active)) || near(bottom, helper->opaqueHeaderGradientEndColor(!active)),
               qPrintable(bottom.name()));
    } else {
      // No gradient of ours: the light toolbar's own background, far from the dark header colours.
      QVERIFY(top.lightness() > 200 && bottom.lightness() > 150);
      QVERIFY(helper->opaqueHeaderGradientStartColor(true).lightness() < 200 || !toolbar->drawsGradientBackground());
    }
    // The background itself, a strip of the empty space from top to bottom, against the stored look.
    const QRect strip(x - 8, 0, 16, image.height());
    // The strip is 16 pixels wide around x. The wait above made the space at least 20 wide, so 8
    // pixels to either side still lie in it, and converting both images to one format makes their
    // pixels comparable.
    const QImage shot = image.copy(strip).convertToFormat(QImage::Format_ARGB32);
    const QString reference = QStringLiteral(EMBLORA_TEST_DATA_DIR "/toolbar-background-%1.png").arg(tint == 1 ? "dark" : "light");
    // With the variable set, the picture just taken becomes the reference and is then read back
    // and compared with itself, so such a run proves nothing about the look.
    if (qEnvironmentVariableIsSet("EMBLORA_WRITE_REFERENCES")) shot.save(reference);
    const QImage expected = QImage(reference).convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!expected.isNull(), qPrintable(reference));
    QCOMPARE(shot.size(), expected.size());
    // Less than one pixel in a hundred may differ, which leaves room for small rendering
    // differences between machines.
    QVERIFY2(EmbloraTest::differingPixelShare(shot, expected, 6) < 0.01, qPrintable(reference));
    ECUserDefaults::standardUserDefaults()->removeObjectForKey(EmbloraCorePreference_GeneralTint);
    helper->updateGeneralTint();
  }
};

int main(int argc, char** argv) {
  // The environment is isolated before the application object exists, because Qt reads environment
  // variables while it is being constructed.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestToolbar test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_toolbar.moc"
