/*
 * Checks a progress sheet from both sides: the fraction set by the worker and shown on the bar,
 * and the cancel request that goes back to a target object and a handler. Cancelling only reports
 * the wish; the sheet stays open until its owner closes it, and opening it again starts a fresh
 * run.
 */
#include "OVProgressSheet.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {
// The sheet is given the member's name as a string, so cancel has to be a slot that Qt's
// meta-object system can find.
class CancelTarget : public QObject {
  Q_OBJECT
 public:
  int calls = 0;
 public slots:
  void cancel() { ++calls; }
};
}  // namespace

class TestProgress : public QObject {
  Q_OBJECT
 private slots:
  void progressValues_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("stored");
    QTest::addColumn<int>("barValue");
    // The bar runs from 0 to 1000, so 0.5 shows as 500.
    QTest::newRow("half") << 0.5 << 0.5 << 500;
    QTest::newRow("above one") << 3.0 << 1.0 << 1000;
    QTest::newRow("below zero") << -1.0 << 0.0 << 0;
    // NaN compares false with both limits, so it cannot be clamped like the rows above; the value
    // set before it stays.
    QTest::newRow("NaN keeps the last") << std::nan("") << 0.25 << 250;
  }
  void progressValues() {
    QFETCH(double, fraction);
    QFETCH(double, stored);
    QFETCH(int, barValue);
    OVProgressSheet sheet;
    QVERIFY(sheet.isIndeterminate());
    QCOMPARE(sheet.progressBar()->maximum(), 0);  // busy bar until progress is known
    // Gives the NaN row something to keep: 0.25, or 250 on the bar.
    sheet.setProgress(0.25);
    sheet.setProgress(fraction);
    QCOMPARE(sheet.progress(), stored);
    QVERIFY(!sheet.isIndeterminate());
    QCOMPARE(sheet.progressBar()->value(), barValue);
    sheet.setIndeterminate(true);
    QCOMPARE(sheet.progressBar()->maximum(), 0);
  }

  void cancelReachesTargetOnce_data() {
    QTest::addColumn<bool>("useEscape");
    QTest::newRow("button") << false;
    QTest::newRow("escape") << true;
  }
  void cancelReachesTargetOnce() {
    QFETCH(bool, useEscape);
    QWidget window;
    window.show();
    CancelTarget target;
    int handlerCalls = 0;
    OVProgressSheet sheet;
    sheet.setMessage("Rendering");
    sheet.setCancelButtonTarget(&target);
    sheet.setCancelButtonSelector("cancel");
    sheet.setCancelHandler([&] { ++handlerCalls; });
    sheet.openAsSheetForWindow(&window);
    QVERIFY(sheet.isOpen());
    QCOMPARE(sheet.sheet()->windowModality(), Qt::WindowModal);
    // The second round must change nothing, which the counts of 1 below confirm.
    for (int i = 0; i < 2; ++i) {
      if (useEscape) QTest::keyClick(sheet.sheet(), Qt::Key_Escape);
      else sheet.cancelButton()->click();
    }
    QCOMPARE(target.calls, 1);
    QCOMPARE(handlerCalls, 1);
    QVERIFY(sheet.wasCancelled());
    QVERIFY(sheet.isOpen());  // the owner closes it when the work has stopped
    sheet.close();
    QVERIFY(!sheet.isOpen());
    sheet.openAsSheetForWindow(&window);  // reopened: a fresh run
    QVERIFY(sheet.isOpen());
    QVERIFY(!sheet.wasCancelled());
    QVERIFY(sheet.cancelButton()->isEnabled());
  }

  void missingOrDeletedTargetIsHarmless() {
    OVProgressSheet sheet;
    auto* target = new CancelTarget;
    sheet.setCancelButtonTarget(target);
    sheet.setCancelButtonSelector("noSuchMember");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no member"));
    sheet.cancelButton()->click();
    // The sheet still holds this target. Reopening clears the earlier cancel, so the click after
    // it really tries to reach the deleted object.
    delete target;
    sheet.openAsSheetForWindow(nullptr);
    sheet.cancelButton()->click();
    QVERIFY(sheet.wasCancelled());
    sheet.close();
  }

  void deletingWhileOpenRemovesTheDialog() {
    QWidget window;
    window.show();
    auto* sheet = new OVProgressSheet;
    sheet->openAsSheetForWindow(&window);
    // A QPointer turns null when the dialog is destroyed, so the check touches no freed memory.
    QPointer<QDialog> dialog = sheet->sheet();
    delete sheet;
    QVERIFY(dialog.isNull());
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestProgress t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_progress.moc"
