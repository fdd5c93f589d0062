/*
 * Follows which window counts as main while focus moves between document windows, panels and
 * sheets, and while the application goes inactive and returns. Each test gives its windows a role,
 * moves real focus or calls the activity object directly, then reads the main window, the active
 * look and the notices sent. The activity object is one shared instance, so listeners are tied to
 * a local context object that ends with the test.
 */
#include "NotificationCenter.h"
#include "TestSupport.h"
#include "WindowActivity.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>
#include <QtTest>

class TestWindowActivity : public QObject {
  Q_OBJECT

  static void focus(QWidget* w) {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    QTRY_COMPARE(QGuiApplication::focusWindow(), w->windowHandle());
  }

 private slots:
  // Without an explicit role the window's kind decides: a tool window is a panel, a dialog with a
  // parent is a sheet, and a bare widget is neither. setRole() overrides that default.
  void rolesDefaultFromTheWindowKind() {
    QWidget plain;
    QWidget tool(nullptr, Qt::Tool);
    QWidget parent;
    QDialog sheet(&parent);
    QCOMPARE(WindowActivity::role(&plain), WindowActivity::Role::Other);
    QCOMPARE(WindowActivity::role(&tool), WindowActivity::Role::Panel);
    QCOMPARE(WindowActivity::role(&sheet), WindowActivity::Role::Sheet);
    WindowActivity::setRole(&plain, WindowActivity::Role::Main);
    QCOMPARE(WindowActivity::role(&plain), WindowActivity::Role::Main);
  }

  void mainWindowSurvivesPanelsAndSheets() {
    auto* activity = WindowActivity::instance();
    QWidget doc1, doc2;
    WindowActivity::setRole(&doc1, WindowActivity::Role::Main);
    WindowActivity::setRole(&doc2, WindowActivity::Role::Main);
    QWidget panel(nullptr, Qt::Tool);
    QList<QPair<QWidget*, QWidget*>> changes;
    QStringList notices;
    // Declared after the lists the lambdas write to, so it is destroyed before them and its signal
    // connection ends while they still exist.
    QObject context;
    connect(activity, &WindowActivity::mainWindowChanged, &context, [&](QWidget* o, QWidget* n) { changes.append(qMakePair(o, n)); });
    // With null as the object the observer is not bound to one window; notices for both documents
    // arrive here and are told apart by their object.
    NotificationCenter::defaultCenter()->addObserver(WindowDidBecomeMainNotification, nullptr, &context, [&](const Notification& n) {
      notices << (n.object == &doc1 ? "become doc1" : n.object == &doc2 ? "become doc2" : "become ?");
    });
    NotificationCenter::defaultCenter()->addObserver(WindowDidResignMainNotification, nullptr, &context, [&](const Notification& n) {
      notices << (n.object == &doc1 ? "resign doc1" : n.object == &doc2 ? "resign doc2" : "resign ?");
    });

    focus(&doc1);
    QCOMPARE(activity->mainWindow(), &doc1);
    focus(&panel);
    QCOMPARE(activity->mainWindow(), &doc1);  // a panel taking focus leaves the main window
    QVERIFY(WindowActivity::windowIsInActiveState(&doc1));
    QVERIFY(WindowActivity::windowIsInActiveState(&panel));

    QDialog sheet(&doc1);
    // Never shown: its active state comes from the chain of parents, sheet to sheet to doc1, and
    // not from its own focus.
    QDialog sheetOnSheet(&sheet);
    focus(&sheet);
    QCOMPARE(activity->mainWindow(), &doc1);
    QVERIFY(WindowActivity::windowIsInActiveState(&sheet));
    QVERIFY(WindowActivity::windowIsInActiveState(&sheetOnSheet));
    sheet.hide();

    focus(&doc2);
    QCOMPARE(activity->mainWindow(), &doc2);
    QVERIFY(!WindowActivity::windowIsInActiveState(&doc1));
    // The sheet is inactive because doc1, the window it hangs from, is no longer main.
    QVERIFY(!WindowActivity::windowIsInActiveState(&sheet));
    QVERIFY(WindowActivity::windowIsInActiveState(&doc2));
    // One entry per real change: the visits to the panel and the sheet left no trace, and the old
    // window resigns before the new one becomes main.
    QCOMPARE(notices, (QStringList{"become doc1", "resign doc1", "become doc2"}));
    QCOMPARE(changes.last(), (QPair<QWidget*, QWidget*>(&doc1, &doc2)));
  }

  void applicationDeactivationResignsAndReactivationRestores() {
    auto* activity = WindowActivity::instance();
    QWidget doc;
    WindowActivity::setRole(&doc, WindowActivity::Role::Main);
    focus(&doc);
    QCOMPARE(activity->mainWindow(), &doc);
    QStringList appNotices;
    QObject context;
    // Observed only after the document has focus, so that any activation notice from getting there
    // is not counted.
    NotificationCenter::defaultCenter()->addObserver(ApplicationDidResignActiveNotification, nullptr, &context,
                                                     [&](const Notification&) { appNotices << "resign"; });
    NotificationCenter::defaultCenter()->addObserver(ApplicationDidBecomeActiveNotification, nullptr, &context,
                                                     [&](const Notification&) { appNotices << "become"; });
    QWidget panel(nullptr, Qt::Tool);
    // Called directly in place of a real switch to another program, which a test could not bring
    // about reliably.
    activity->handleApplicationActive(false);
    QVERIFY(!activity->mainWindow());
    QVERIFY(!WindowActivity::windowIsInActiveState(&doc));
    // Panels keep the active look while another program is in front.
    QVERIFY(WindowActivity::windowIsInActiveState(&panel));
    // The document becomes main again without being focused anew, so the activity object must have
    // kept it in mind while inactive.
    activity->handleApplicationActive(true);
    QCOMPARE(activity->mainWindow(), &doc);
    QCOMPARE(appNotices, (QStringList{"resign", "become"}));
  }

  void closingOrDestroyingTheMainWindowClearsIt() {
    auto* activity = WindowActivity::instance();
    QWidget a;
    WindowActivity::setRole(&a, WindowActivity::Role::Main);
    focus(&a);
    QCOMPARE(activity->mainWindow(), &a);
    // Closing clears the main window at once, although the widget itself lives on until the end of
    // the test.
    a.close();
    QVERIFY(!activity->mainWindow());

    // Made on the heap so that it can be destroyed while it is still the main window.
    auto* b = new QWidget;
    WindowActivity::setRole(b, WindowActivity::Role::Main);
    focus(b);
    QCOMPARE(activity->mainWindow(), b);
    // The old pointers are only collected and counted, never followed, since the widget may be
    // partly destroyed when the signal comes.
    QList<QWidget*> olds;
    QObject context;
    connect(activity, &WindowActivity::mainWindowChanged, &context, [&](QWidget* o, QWidget*) { olds << o; });
    b->setAttribute(Qt::WA_DontShowOnScreen);  // keep the destructor from hiding it first
    delete b;
    QVERIFY(!activity->mainWindow());
    QVERIFY(!olds.isEmpty());
  }

  // A null widget and one not yet shown both give 1.0. Once shown, the factor depends on the
  // screen, so only the lower bound is checked.
  void backingScale() {
    QWidget w;
    QCOMPARE(WindowActivity::backingScaleFactorIfAvailable(&w), 1.0);
    QCOMPARE(WindowActivity::backingScaleFactorIfAvailable(nullptr), 1.0);
    w.show();
    QVERIFY(WindowActivity::backingScaleFactorIfAvailable(&w) >= 1.0);
  }
};

// As the windows must take real focus, a full QApplication is needed; the environment is isolated
// before it is made.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestWindowActivity t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_windowactivity.moc"
