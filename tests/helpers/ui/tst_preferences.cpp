/*
 * Drives a preference window controller through real Qt widgets and checks which pane hooks run,
 * in what order, and what survives from one controller to the next. The probe panes append a line
 * per hook to one shared list, so a test clears the list, performs an action and compares the
 * whole sequence. Pane classes are registered under string names before the first test, because
 * the tests then add panes by name alone. The last selected pane and the window frame live in the
 * user defaults, which outlast a controller, so tests erase those keys where they need a fresh
 * start.
 */
#include "ECUserDefaults.h"
#include "HelpersSettings.h"
#include "OVBasePreferencePane.h"
#include "OVPreferenceWindowController.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>
#include <QtTest>

namespace {
// Shared by all pane instantiations and tests. Returning a reference lets callers append and clear
// in place, and the static inside the function is built on first use.
QStringList& events() {
  static QStringList list;
  return list;
}

// N tells the instantiations apart: ProbePane<2> is labelled "Pane 2", logs "load 2" and stores 2
// as its default. Separate types are needed because the controller refuses a second pane of the
// same class name.
template <int N>
class ProbePane : public OVBasePreferencePane {
 public:
  QString nibName() const override { return QStringLiteral("ProbePane%1").arg(N); }
  QString name() const override { return QStringLiteral("Pane %1").arg(N); }
  bool loadNib(QWidget* content) override {
    events() << QStringLiteral("load %1").arg(N);
    // Parented to content, which therefore owns the box and deletes it.
    auto* box = new QCheckBox(QStringLiteral("Option %1").arg(N), content);
    box->setObjectName("option");
    return true;
  }
  void paneWillBeShown() override { events() << QStringLiteral("shown %1").arg(N); }
  void paneWillBeRemoved() override { events() << QStringLiteral("removed %1").arg(N); }
  void setDefaultPreferences() override {
    // Logged before the check below, so the hook shows in the list even when an earlier test has
    // already stored the setting.
    events() << QStringLiteral("defaults %1").arg(N);
    auto* d = ECUserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("ProbePane%1Setting").arg(N);
    // Written only when absent, so a value already stored is not overwritten by the default.
    if (!d->contains(key)) d->setInteger(N, key);
  }
};

// A pane whose content cannot be loaded, for checking that the window still opens around it.
class BrokenPane : public OVBasePreferencePane {
 public:
  QString nibName() const override { return "BrokenPane"; }
  bool loadNib(QWidget*) override { return false; }
};

// Labels in toolbar order, which is the order the panes were added. The window and its toolbar
// must exist already, so call it after the window has been shown.
QStringList actionNames(OVPreferenceWindowController& c) {
  QStringList names;
  for (QAction* a : c.window()->findChild<QToolBar*>()->actions()) names << a->text();
  return names;
}
}  // namespace

class TestPreferences : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // The string is the key that addPreferencePaneWithClass looks up, so it has to match the names
    // used in the tests.
    OVBasePreferencePane::registerPaneClass<ProbePane<1>>("ProbePane1");
    OVBasePreferencePane::registerPaneClass<ProbePane<2>>("ProbePane2");
    OVBasePreferencePane::registerPaneClass<BrokenPane>("BrokenPane");
  }
  void init() {
    events().clear();
    // Without this, a test that ends on ProbePane2 would make the next one open there, while
    // showingAndSwitching expects to start on ProbePane1.
    ECUserDefaults::standardUserDefaults()->removeObjectForKey(HelpersSettings::preferenceWindowLastSelectedPane.key());
  }

  void registrationWritesDefaultsOnceAndSkipsUnknown() {
    OVPreferenceWindowController c;
    QVERIFY(c.addPreferencePaneWithClass("ProbePane1"));
    // The expectation has to be set before the call that warns; QtTest fails the test if the
    // message never comes.
    QTest::ignoreMessage(QtWarningMsg, "No preference pane class named NoSuchPane");
    QVERIFY(!c.addPreferencePaneWithClass("NoSuchPane"));
    QTest::ignoreMessage(QtWarningMsg, "Preference pane ProbePane1 is already added");
    QVERIFY(!c.addPreferencePaneWithClass("ProbePane1"));
    QVERIFY(c.addPreferencePaneWithClass("ProbePane2"));
    // Four adds were tried and two succeeded, so there are two lines: neither the unknown name nor
    // the duplicate ran the defaults hook again.
    QCOMPARE(events(), (QStringList{"defaults 1", "defaults 2"}));  // nothing loaded before it is shown
    QCOMPARE(c.panes().size(), 2);
    QCOMPARE(ECUserDefaults::standardUserDefaults()->integerForKey("ProbePane2Setting"), 2);
  }

  void showingAndSwitching() {
    OVPreferenceWindowController c;
    c.addPreferencePaneWithClass("ProbePane1");
    c.addPreferencePaneWithClass("ProbePane2");
    // Drops the "defaults" lines logged by the adds, leaving only what showing the window causes.
    events().clear();
    c.showPreferenceWindowWithTitle("Preferences");
    QVERIFY(c.window()->isVisible());
    QCOMPARE(c.window()->windowTitle(), QString("Preferences"));
    QCOMPARE(actionNames(c), (QStringList{"Pane 1", "Pane 2"}));
    QCOMPARE(c.selectedPane()->paneClassName(), QString("ProbePane1"));
    QCOMPARE(events(), (QStringList{"load 1", "shown 1"}));

    events().clear();
    // Triggering the action takes the same path as a click on the toolbar button; index 1 is the
    // second pane added.
    c.window()->findChild<QToolBar*>()->actions().at(1)->trigger();
    QCOMPARE(c.selectedPane()->paneClassName(), QString("ProbePane2"));
    // The outgoing pane is told first, and only then is the incoming one loaded and announced.
    QCOMPARE(events(), (QStringList{"removed 1", "load 2", "shown 2"}));
    auto* stack = c.window()->findChild<QStackedWidget*>();
    QCOMPARE(stack->currentWidget()->objectName(), QString("ProbePane2"));
    QVERIFY(c.window()->findChild<QToolBar*>()->actions().at(1)->isChecked());

    events().clear();
    QVERIFY(c.selectPaneWithClass("ProbePane1"));  // content is built only once
    QVERIFY(c.selectPaneWithClass("ProbePane1"));  // choosing the shown pane again does nothing
    // Two calls give one pair of lines: the second call finds the pane already shown, and "load 1"
    // is missing because its content was kept.
    QCOMPARE(events(), (QStringList{"removed 2", "shown 1"}));
    QVERIFY(!c.selectPaneWithClass("NoSuchPane"));

    events().clear();
    c.window()->close();
    QCOMPARE(events(), QStringList{"removed 1"});
    c.showPreferenceWindowWithTitle("Preferences");
    // The list was not cleared after closing, so its first line is still the one from the close;
    // reopening added only "shown 1".
    QCOMPARE(events(), (QStringList{"removed 1", "shown 1"}));
  }

  // The inner scope destroys the first controller before the second exists, so the choice can
  // travel only through the stored defaults. ProbePane1 is added first both times and would be
  // selected if nothing were remembered.
  void lastPaneIsRemembered() {
    {
      OVPreferenceWindowController c;
      c.addPreferencePaneWithClass("ProbePane1");
      c.addPreferencePaneWithClass("ProbePane2");
      c.showPreferenceWindowWithTitle("Preferences");
      c.selectPaneWithClass("ProbePane2");
    }
    OVPreferenceWindowController again;
    again.addPreferencePaneWithClass("ProbePane1");
    again.addPreferencePaneWithClass("ProbePane2");
    again.showPreferenceWindowWithTitle("Preferences");
    QCOMPARE(again.selectedPane()->paneClassName(), QString("ProbePane2"));
  }

  // "Gone" names no pane added here, so the stored choice cannot be honoured and the first pane is
  // taken instead.
  void staleRememberedPaneFallsBackToFirst() {
    ECUserDefaults::standardUserDefaults()->setObject(QString("Gone"),
                                                      HelpersSettings::preferenceWindowLastSelectedPane.key());
    OVPreferenceWindowController c;
    c.addPreferencePaneWithClass("ProbePane2");
    c.showPreferenceWindowWithTitle("Preferences");
    QCOMPARE(c.selectedPane()->paneClassName(), QString("ProbePane2"));
  }

  // The window first opens over the window it was asked from, never over that window's menu bar, and
  // stays on the screen; later it opens where it was.
  void firstOpensBelowTheMenuBarOfItsWindow_data() {
    QTest::addColumn<QRect>("documentWindow");  // empty: no window asked for it
    QTest::newRow("no document window") << QRect();
    QTest::newRow("a window at the top left") << QRect(0, 0, 500, 300);
    QTest::newRow("a window in the middle") << QRect(150, 120, 400, 300);
    // Covers rows 520 to 919, so it passes the bottom of a screen that starts at 0 and is less
    // than 920 pixels high.
    QTest::newRow("a low window reaching past the screen") << QRect(100, 520, 600, 400);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::bottom() is the last row inside the area, so this window's top lies 40 pixels above
    // it and hardly any room is left below the menu bar.
    QTest::newRow("a window whose menu bar is at the screen's bottom") << QRect(100, screen.bottom() - 40, 600, 300);
  }
  void firstOpensBelowTheMenuBarOfItsWindow() {
    QFETCH(QRect, documentWindow);
    // A stored frame would bring the window back to its old place, so it is erased to get the
    // first-time placement in each row.
    ECUserDefaults::standardUserDefaults()->removeObjectForKey(HelpersSettings::preferenceWindowFrame.key());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow main;
    QMenuBar* bar = main.menuBar();
    bar->addMenu("File");
    if (!documentWindow.isNull()) {
      main.setGeometry(documentWindow);
      main.show();
      main.activateWindow();
      // The controller is never handed this window; being the active one is what singles it out.
      // Activation arrives through the event loop, hence the wait.
      QVERIFY(QTest::qWaitForWindowActive(&main));
    }
    OVPreferenceWindowController c;
    c.addPreferencePaneWithClass("ProbePane1");
    c.showPreferenceWindowWithTitle("Preferences");
    const QRect frame = c.window()->frameGeometry();
    QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    // Centred within the few pixels of a window frame, which the window has only once shown.
    if (documentWindow.isNull()) {
      QVERIFY(std::abs(frame.center().x() - screen.center().x()) <= 4);
    } else {
      // Mapped to global coordinates because the preference window's frame is in them too.
      const QRect barArea(bar->mapToGlobal(QPoint(0, 0)), bar->size());
      QVERIFY2(!frame.intersects(barArea), qPrintable(QStringLiteral("top %1, menu bar %2 to %3").arg(frame.top()).arg(barArea.top()).arg(barArea.bottom())));
      QVERIFY(std::abs(frame.center().x() - main.frameGeometry().center().x()) <= 4);
    }
    // An offset the first placement would not produce, so finding it again after reopening shows
    // that the position was stored and not worked out anew.
    c.window()->move(frame.topLeft() + QPoint(7, 9));
    c.window()->close();
    c.showPreferenceWindowWithTitle("Preferences");
    QCOMPARE(c.window()->frameGeometry().topLeft(), frame.topLeft() + QPoint(7, 9));
    c.window()->close();
  }

  // The toolbar already exists when the second pane is added, so the add itself has to extend it.
  void paneAddedWhileShownGetsAButton() {
    OVPreferenceWindowController c;
    c.addPreferencePaneWithClass("ProbePane1");
    c.showPreferenceWindowWithTitle("Preferences");
    c.addPreferencePaneWithClass("ProbePane2");
    QCOMPARE(actionNames(c), (QStringList{"Pane 1", "Pane 2"}));
  }

  void brokenPaneShowsEmptyAndLogs() {
    OVPreferenceWindowController c;
    c.addPreferencePaneWithClass("BrokenPane");
    QTest::ignoreMessage(QtWarningMsg, "Nib named 'BrokenPane' failed loading from Class BrokenPane");
    c.showPreferenceWindowWithTitle("Preferences");
    QVERIFY(c.window()->isVisible());
    QVERIFY(c.selectedPane()->contentView());
  }

  // With no panes the window still opens and nothing is selected. Teardown drops the window, and a
  // second teardown must cope with finding none.
  void emptyWindowAndTeardownTwice() {
    OVPreferenceWindowController c;
    c.showPreferenceWindowWithTitle("Preferences");
    QVERIFY(c.window()->isVisible());
    QVERIFY(!c.selectedPane());
    c.teardown();
    c.teardown();
    QVERIFY(!c.window());
  }

  void sharedControllerIsOne() {
    QCOMPARE(OVPreferenceWindowController::sharedPreferenceWindowController(),
             OVPreferenceWindowController::sharedPreferenceWindowController());
  }
};

// The environment is isolated before the application object is created, so nothing is set up from
// the user's own. The result of qExec is zero only when no test failed, and it becomes the exit
// code.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestPreferences t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_preferences.moc"
