/*
 * Drives real sheets and alerts on live windows and checks what callers can observe: geometry,
 * modality, parentage and response codes. A sheet goes through SheetPresenter, which fixes its
 * size, then its place, and keeps it registered on its window until it is rejected. An alert
 * numbers its buttons from 1000 in the order they were added and hands that number to a callback
 * or returns it from runModal. A test responder can answer alerts in place of the user; it is
 * static state shared by the tests, so each test that sets one takes it away again.
 */
#include "Alert.h"
#include "ECLocalized.h"
#include "SheetPresenter.h"
#include "TestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class TestSheets : public QObject {
  Q_OBJECT
 private slots:
  // With no limits given and resizing off, the one size passed serves as minimum and maximum too.
  // The sheet is centred across the parent and level with its top: x = 100 + (600 - 200) / 2 =
  // 300, y = 80.
  void sheetIsWindowModalAndPlacedBelowTheParentsTop() {
    QWidget window;
    window.setGeometry(100, 80, 600, 400);
    window.show();
    auto* sheet = new QDialog;
    SheetPresenter::present(sheet, &window, SheetSizes{QSize(200, 100), {}, {}, false});
    QCOMPARE(sheet->parentWidget(), &window);
    QVERIFY(sheet->isWindow());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->size(), QSize(200, 100));
    QCOMPARE(sheet->minimumSize(), QSize(200, 100));
    QCOMPARE(sheet->maximumSize(), QSize(200, 100));
    QCOMPARE(sheet->pos(), QPoint(100 + (600 - 200) / 2, 80));
    QCOMPARE(SheetPresenter::sheetOfWindow(&window), sheet);
    // Rejecting the sheet must also unregister it from its window at once; the lookup below runs
    // without returning to the event loop.
    sheet->reject();
    QVERIFY(!SheetPresenter::sheetOfWindow(&window));
    delete sheet;
  }

  // The asked size of 50 x 900 breaks both limits, one on each axis: the width rises to the
  // minimum of 100 and the height drops to the maximum of 500.
  void sizesAreClampedAndResizableSheetsKeepTheirLimits() {
    QWidget window;
    window.setGeometry(0, 0, 800, 600);
    window.show();
    QDialog sheet;
    SheetPresenter::present(&sheet, &window, SheetSizes{QSize(50, 900), QSize(100, 100), QSize(500, 500), true});
    QCOMPARE(sheet.size(), QSize(100, 500));
    QCOMPARE(sheet.minimumSize(), QSize(100, 100));
    QCOMPARE(sheet.maximumSize(), QSize(500, 500));
    sheet.reject();
  }

  void positionerMovesSheetsOfItsWindow() {
    QWidget window;
    window.setGeometry(10, 20, 400, 300);
    window.show();
    // The positioner receives the rectangle the presenter would have used and its result wins.
    // Proposed here is x = 10 + (400 - 100) / 2 = 160, y = 20, so moving it by 170 puts the sheet
    // at (160, 190).
    SheetPresenter::setPositioner(&window, [](QDialog*, const QRect& proposed) { return proposed.translated(0, 170); });
    QDialog sheet;
    SheetPresenter::present(&sheet, &window, SheetSizes{QSize(100, 50), {}, {}, false});
    QCOMPARE(sheet.pos(), QPoint(10 + 150, 20 + 170));
    sheet.reject();
    // An empty function removes the positioner, and the next sheet is back at the default place.
    SheetPresenter::setPositioner(&window, {});
    QDialog second;
    SheetPresenter::present(&second, &window, SheetSizes{QSize(100, 50), {}, {}, false});
    QCOMPARE(second.pos(), QPoint(160, 20));
    second.reject();
  }

  void sheetOnASheetIsParentedToTheSheet() {
    QWidget window;
    window.setGeometry(0, 0, 800, 600);
    window.show();
    QDialog first;
    SheetPresenter::present(&first, &window, SheetSizes{QSize(400, 300), {}, {}, false});
    QDialog second;
    // Passing a sheet as the parent makes the new one hang from that sheet, not from the window
    // below it. It is centred on the first sheet's own frame: (400 - 100) / 2 = 150 from its left
    // edge.
    SheetPresenter::present(&second, &first, SheetSizes{QSize(100, 100), {}, {}, false});
    QCOMPARE(second.parentWidget(), &first);
    QCOMPARE(second.pos(), QPoint(first.geometry().x() + 150, first.geometry().y()));
    second.reject();
    first.reject();
  }

  void alertResponsesFollowButtonIdentity() {
    QWidget window;
    window.show();
    auto* alert = new Alert;
    alert->setMessageText("Message");
    alert->setInformativeText("Details");
    // The return value is the button's index; the response later reported is 1000 plus that index.
    QCOMPARE(alert->addButtonWithTitle("Save"), 0);
    QCOMPARE(alert->addButtonWithTitle("Don't Save", Alert::ButtonKind::Destructive), 1);
    QCOMPARE(alert->addButtonWithTitle("Cancel", Alert::ButtonKind::Cancel), 2);
    // The guard watches the alert without owning it, because an alert shown as a sheet deletes
    // itself after its answer.
    QPointer<Alert> guard(alert);
    int response = 0;
    alert->beginSheetModalForWindow(&window, [&](int r) { response = r; });
    QMessageBox* box = alert->messageBox();
    QVERIFY(box);
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->text(), QString("Message"));
    QCOMPARE(box->informativeText(), QString("Details"));
    QCOMPARE(box->defaultButton()->text(), QString("Save"));
    QCOMPARE(box->escapeButton()->text(), QString("Cancel"));
    // The button is looked up by its text, since a message box may arrange buttons by role and not
    // in the order they were added.
    QAbstractButton* dontSave = nullptr;
    for (QAbstractButton* b : box->buttons())
      if (b->text() == "Don't Save") dontSave = b;
    QVERIFY(dontSave);
    dontSave->click();
    // The second button added has index 1, hence 1001, wherever the box placed it. The callback
    // has already run when click() returns; the deletion may come later, so that check polls.
    QCOMPARE(response, 1001);
    QTRY_VERIFY(!guard);
  }

  // Cancel is added second, so Escape has to report 1001, the same code as a click on it. The
  // starting value 0 matches no button and shows that an answer really came.
  void escapeAnswersTheCancelButton() {
    QWidget window;
    window.show();
    auto* alert = new Alert;
    alert->addButtonWithTitle("Revert");
    alert->addButtonWithTitle("Cancel", Alert::ButtonKind::Cancel);
    int response = 0;
    alert->beginSheetModalForWindow(&window, [&](int r) { response = r; });
    QMessageBox* box = alert->messageBox();
    QVERIFY(box);
    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_COMPARE(response, 1001);
  }

  void errorAlertTakesTheErrorsTexts() {
    ECError e = ECError::make("EmbloraDocument", 200, "The document could not be opened.", "It is damaged.");
    e.localizedRecoverySuggestion = "Try another copy.";
    // This alert is never shown, so it does not delete itself and the test owns it.
    std::unique_ptr<Alert> alert(Alert::alertWithError(e));
    QCOMPARE(alert->messageText(), e.localizedDescription);
    // The failure reason and the recovery suggestion are joined with a space; the description
    // stays apart as the message.
    QCOMPARE(alert->informativeText(), QString("It is damaged. Try another copy."));
    // Every failure looks the same: critical, with the one OK button in the user's language.
    QCOMPARE(alert->alertStyle(), Alert::Style::Critical);
    QCOMPARE(alert->buttonTitles(), QStringList{ECLocalizedString("_Common_OK")});
  }

  void presentedErrorContinuesAfterItsAnswer() {
    QStringList seen;
    // The lambda holds seen by reference while the responder outlives this function's scope, so it
    // is removed at the end.
    Alert::setTestResponder([&](const Alert& a) -> std::optional<int> {
      seen << a.messageText() + " | " + a.informativeText() + " | " + a.buttonTitles().join(',');
      return Alert::FirstButtonReturn;
    });
    QWidget window;
    bool done = false;
    Alert::presentError(ECError::make("ECExport", 1, "Cannot write.", "The folder is read-only."), &window,
                        [&] { done = true; });
    // The continuation runs from the event loop, so the test polls for it.
    QTRY_VERIFY(done);
    QCOMPARE(seen, QStringList{"Cannot write. | The folder is read-only. | " + ECLocalizedString("_Common_OK")});
    Alert::setTestResponder({});
  }

  void testResponderAnswersWithoutShowing() {
    QStringList seen;
    Alert::setTestResponder([&](const Alert& a) -> std::optional<int> {
      seen << a.messageText();
      // An empty optional stands for cancelling: the alert then answers with its Cancel button,
      // whatever that button's index is.
      return a.messageText() == "cancel me" ? std::nullopt : std::optional<int>(1000);
    });
    auto* a = new Alert;
    a->setMessageText("first");
    a->addButtonWithTitle("OK");
    a->addButtonWithTitle("Cancel", Alert::ButtonKind::Cancel);
    int r1 = 0;
    a->beginSheetModalForWindow(nullptr, [&](int r) { r1 = r; });
    QVERIFY(!a->messageBox());
    QCOMPARE(r1, 0);  // arrives on the next cycle, like a real sheet
    QTRY_COMPARE(r1, 1000);

    Alert b;
    b.setMessageText("cancel me");
    b.addButtonWithTitle("Cancel", Alert::ButtonKind::Cancel);
    b.addButtonWithTitle("Other");
    // Cancel was added first here, so cancelling gives 1000; "Other" would have been 1001. This
    // shows the code comes from the button's position and not from its kind.
    QCOMPARE(b.runModal(), 1000);
    QCOMPARE(seen, (QStringList{"first", "cancel me"}));
    Alert::setTestResponder({});
    QVERIFY(!Alert::hasTestResponder());
  }
};

// The environment is isolated before QApplication exists, so that nothing read while it starts up
// comes from the user's own setup.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestSheets t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_sheets.moc"
