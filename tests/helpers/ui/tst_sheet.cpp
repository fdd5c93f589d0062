/*
 * Follows a sheet from opening to deferred deletion and checks its hooks, sizes, delegate and
 * ownership. Opening loads the content, runs the hooks and shows a window-modal dialog; closing
 * tells the delegate while the dialog is still visible, hides it and deletes the sheet later
 * through the event loop. Tests therefore hold sheets in QPointers and call settle() before
 * expecting them gone. The probe classes log what happens to them, and their logs and counters
 * belong to the test and must outlive the sheet.
 */
#include "OVBaseSheet.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>

namespace {
// Records the hooks in the order they run.
class ProbeSheet : public OVBaseSheet {
 public:
  // Not owned. Hooks write to it for as long as the sheet lives, which is until its deferred
  // deletion.
  QStringList* log;
  bool failLoad = false;
  bool resizable = false;
  QSizeF initial{300, 200};
  QWidget* windowSeenBySizing = nullptr;
  explicit ProbeSheet(QStringList* l) : log(l) {}
  // The suffix is dropped by the base class: the content view's object name and the load warning
  // both say "ProbeSheet".
  QString nibName() const override { return "ProbeSheet.nib"; }
  QString title() const override { return "Probe"; }
  bool isResizable() const override { return resizable; }
  QSizeF initialSize() const override {
    // Notes which window is known at the time of sizing. The cast is needed because the hook is
    // const; it is well defined since the tests create their sheets as non-const objects.
    const_cast<ProbeSheet*>(this)->windowSeenBySizing = windowForSheet();
    return initial;
  }
  QSizeF minSheetSize() const override { return {200, 100}; }
  QSizeF maxSheetSize() const override { return {800, 600}; }
  bool loadNib(QWidget* content) override {
    *log << "loadNib";
    if (failLoad) return false;
    new QLineEdit(content);
    return true;
  }
  // Logs a different word if either view is missing, so the order check in the tests also covers
  // that both exist by now.
  void nibDidLoad() override { *log << (sheet() && contentView() ? "nibDidLoad" : "nibDidLoad-without-views"); }
  void sheetWillAppear() override { *log << "willAppear"; }
  void sheetDidAppear() override { *log << "didAppear"; }
  // Logged before the base class acts, so calls that it goes on to ignore are recorded too.
  void close(QObject* sender) override {
    *log << "close";
    OVBaseSheet::close(sender);
  }
};

class ProbeDelegate : public OVBaseSheetDelegate {
 public:
  QList<OVBaseSheet*> closed;
  bool sheetStillOpenWhenTold = false;
  void sheetWillClose(OVBaseSheet* sheet) override {
    closed << sheet;
    // Read during the callback, because the dialog is hidden by the time the test could look.
    sheetStillOpenWhenTold = sheet->sheet() && sheet->sheet()->isVisible();
  }
};

// Watches its own dialog as a styled sheet does, up to the events of the dialog's destruction.
class WatchingSheet : public ProbeSheet {
 public:
  WatchingSheet(QStringList* log, int* eventsOfAGoneDialog, int* gonePassedAsDialog)
      : ProbeSheet(log), m_gone(eventsOfAGoneDialog), m_passed(gonePassedAsDialog) {}
  void nibDidLoad() override {
    ProbeSheet::nibDidLoad();
    // The sheet filters its own dialog, and the filter stays installed while the dialog is being
    // destroyed.
    sheet()->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Once the QDialog destructor has run, the object is only a plain widget or less, and the cast
    // gives null. That marks the events that arrive during destruction.
    if (!qobject_cast<QDialog*>(watched)) {
      ++*m_gone;
      // Counts the times sheet() still answers with a dialog although the object is no longer one.
      if (sheet()) ++*m_passed;
    }
    return ProbeSheet::eventFilter(watched, event);
  }

 private:
  int* m_gone;
  int* m_passed;
};

// Deferred deletions are sent explicitly, since processEvents outside a running event loop may
// leave them pending. Several rounds are run because one deletion can queue another.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}
}  // namespace

class TestSheet : public QObject {
  Q_OBJECT
 private slots:
  void openRunsHooksInOrderAndSizes() {
    QWidget window;
    window.resize(900, 700);
    window.show();
    QStringList log;
    auto* sheet = new ProbeSheet(&log);
    QPointer<OVBaseSheet> alive(sheet);
    sheet->openAsSheetModalForWindow(&window);
    QCOMPARE(log, (QStringList{"loadNib", "nibDidLoad", "willAppear", "didAppear"}));
    QCOMPARE(sheet->windowSeenBySizing, &window);
    QVERIFY(sheet->isOpen());
    QVERIFY(sheet->sheet()->isVisible());
    QCOMPARE(sheet->sheet()->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->sheet()->parentWidget(), &window);
    QCOMPARE(sheet->sheet()->windowTitle(), QString("Probe"));
    QCOMPARE(sheet->contentView()->objectName(), QString("ProbeSheet"));
    // The initial size lies within the limits of 200 × 100 and 800 × 600, so it is used unchanged.
    QCOMPARE(sheet->sheet()->size(), QSize(300, 200));
    QCOMPARE(sheet->sheet()->minimumSize(), sheet->sheet()->maximumSize());  // not resizable: fixed
    sheet->openAsSheetModalForWindow(&window);  // already open: nothing
    // Still the four entries of the first opening: no hook ran again.
    QCOMPARE(log.size(), 4);
    sheet->close(nullptr);
    settle();
    QVERIFY(alive.isNull());
  }

  void resizableSheetKeepsLimits() {
    QWidget window;
    window.show();
    QStringList log;
    auto* sheet = new ProbeSheet(&log);
    sheet->resizable = true;
    sheet->initial = {1000, 50};  // outside the limits: clamped
    sheet->openAsSheetModalForWindow(&window);
    // The width of 1000 is cut to the maximum of 800, and the height of 50 is raised to the
    // minimum of 100.
    QCOMPARE(sheet->sheet()->size(), QSize(800, 100));
    QCOMPARE(sheet->sheet()->minimumSize(), QSize(200, 100));
    QCOMPARE(sheet->sheet()->maximumSize(), QSize(800, 600));
    sheet->close(nullptr);
    settle();
  }

  void closeTellsDelegateOnceThenDeletes() {
    QWidget window;
    window.show();
    QStringList log;
    ProbeDelegate delegate;
    auto* sheet = new ProbeSheet(&log);
    QPointer<OVBaseSheet> alive(sheet);
    sheet->setDelegate(&delegate);
    QSignalSpy didClose(sheet, &OVBaseSheet::sheetDidClose);
    sheet->openAsSheetModalForWindow(&window);
    QPointer<QDialog> dialog = sheet->sheet();
    sheet->close(sheet);
    // The pointer is still valid here because deletion waits for the event loop.
    sheet->close(sheet);  // a second close while closing does nothing
    QCOMPARE(delegate.closed, (QList<OVBaseSheet*>{sheet}));
    QVERIFY(delegate.sheetStillOpenWhenTold);
    QCOMPARE(didClose.count(), 1);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!alive.isNull());  // deleted later, not under the caller's feet
    settle();
    QVERIFY(alive.isNull());
    QVERIFY(dialog.isNull());
  }

  void escapeAndWindowCloseGoThroughClose_data() {
    QTest::addColumn<bool>("useEscape");
    QTest::newRow("escape") << true;
    QTest::newRow("title bar close") << false;
  }
  void escapeAndWindowCloseGoThroughClose() {
    QFETCH(bool, useEscape);
    QWidget window;
    window.show();
    QStringList log;
    ProbeDelegate delegate;
    auto* sheet = new ProbeSheet(&log);
    QPointer<OVBaseSheet> alive(sheet);
    sheet->setDelegate(&delegate);
    sheet->openAsSheetModalForWindow(&window);
    if (useEscape) QTest::keyClick(sheet->sheet(), Qt::Key_Escape);
    else sheet->sheet()->close();
    // The virtual close was called, so a subclass that overrides it also sees Escape and the title
    // bar, not only direct calls.
    QCOMPARE(log.last(), QString("close"));
    QCOMPARE(delegate.closed.size(), 1);
    settle();
    QVERIFY(alive.isNull());
  }

  void failedLoadLogsAndDeletes() {
    QWidget window;
    window.show();
    QStringList log;
    auto* sheet = new ProbeSheet(&log);
    sheet->failLoad = true;
    QPointer<OVBaseSheet> alive(sheet);
    QTest::ignoreMessage(QtWarningMsg, "Nib named 'ProbeSheet' failed loading from Class ProbeSheet");
    sheet->openAsSheetModalForWindow(&window);
    // Loading failed, so none of the later hooks ran. The sheet can still be questioned here
    // because its deletion is deferred.
    QCOMPARE(log, QStringList{"loadNib"});
    QVERIFY(!sheet->isOpen());
    QVERIFY(!SheetPresenter_hasSheet(&window));
    settle();
    QVERIFY(alive.isNull());
  }

  void windowDestroyedWhileOpen() {
    auto* window = new QWidget;
    window->show();
    QStringList log;
    ProbeDelegate delegate;
    auto* sheet = new ProbeSheet(&log);
    QPointer<OVBaseSheet> alive(sheet);
    sheet->setDelegate(&delegate);
    sheet->openAsSheetModalForWindow(window);
    // The dialog is a child of the window and dies at once; the sheet outlives it briefly and
    // follows in settle().
    delete window;
    QVERIFY(!sheet->isOpen());
    settle();
    QVERIFY(alive.isNull());
    QVERIFY(delegate.closed.isEmpty());  // the delegate may be half gone with the window
  }

  void sheetOnSheet() {
    QWidget window;
    window.show();
    QStringList outerLog, innerLog;
    auto* outer = new ProbeSheet(&outerLog);
    outer->openAsSheetModalForWindow(&window);
    auto* inner = new ProbeSheet(&innerLog);
    QPointer<OVBaseSheet> innerAlive(inner);
    inner->openAsSheetModalForWindow(outer->sheet());
    QCOMPARE(inner->windowForSheet(), outer->sheet());
    QCOMPARE(inner->sheet()->parentWidget(), outer->sheet());
    // The inner dialog is a child of the outer one, so it is destroyed along with it, and the
    // inner sheet is deleted without ever being closed itself.
    outer->close(nullptr);  // closing the outer sheet takes the inner one with it
    settle();
    QVERIFY(innerAlive.isNull());
  }

  // Events still reach a sheet's filters while its dialog is destroyed with the window under it, when it is
  // no longer a dialog: sheet() must not answer it as one then.
  void noDialogWhileItIsDestroyed() {
    auto* window = new QWidget;
    window->show();
    QStringList log;
    int eventsOfAGoneDialog = 0, gonePassedAsDialog = 0;
    auto* sheet = new WatchingSheet(&log, &eventsOfAGoneDialog, &gonePassedAsDialog);
    QPointer<OVBaseSheet> alive(sheet);
    sheet->openAsSheetModalForWindow(window);
    QVERIFY(sheet->sheet());
    delete window;
    // Guards the next check: with no event seen during destruction, a count of zero there would
    // mean nothing.
    QVERIFY(eventsOfAGoneDialog > 0);
    QCOMPARE(gonePassedAsDialog, 0);
    settle();
    QVERIFY(alive.isNull());
  }

  void deletingAnOpenSheetRemovesItsDialog() {
    QWidget window;
    window.show();
    QStringList log;
    auto* sheet = new ProbeSheet(&log);
    sheet->openAsSheetModalForWindow(&window);
    QPointer<QDialog> dialog = sheet->sheet();
    delete sheet;
    QVERIFY(dialog.isNull());
  }

 private:
  // Searches children at any depth and counts only visible dialogs, so one that was created but
  // never shown does not matter.
  static bool SheetPresenter_hasSheet(QWidget* window) {
    for (QDialog* d : window->findChildren<QDialog*>())
      if (d->isVisible()) return true;
    return false;
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestSheet t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_sheet.moc"
