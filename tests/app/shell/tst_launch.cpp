/*
 * Drives one MyDocumentController through launch, settings migration, recent-document notices,
 * preference panes, embedded windows, reopening and termination, and checks the stored settings,
 * files, windows and posted notifications. The controller, the user defaults and the shared
 * startup window outlive each test, and Qt Test runs the slots in the order they are declared.
 * That order matters: the launch count is expected to be 1 in the first test, and the recent list
 * is expected to be empty until the test that adds five files. Checks on work that finishes in the
 * event loop use the QTRY macros, while checks that something does not happen first let the due
 * timers run.
 */
#include "ECDocument.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "ECFilterPreset.h"
#include "MainWindow.h"
#include "OVBasePreferencePane.h"
#include "PreferencePanes.h"
#include "MyDocument.h"
#include "MyDocumentController.h"
#include "MyEmbeddedDocument.h"
#include "NotificationCenter.h"
#include "ShellSettings.h"
#include "StartupWindowController.h"
#include "TestSupport.h"
#include "TestTimers.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

namespace {
// A failing QVERIFY returns from this helper only: the calling test is marked as failed but runs
// on. The file is closed, and so flushed, when f goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
  // Opening a file for writing does not create missing folders, so they are made first.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
}  // namespace

// The controller is made once in initTestCase, after main has built the application, and is shared
// by every slot below.
class TestLaunch : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;
  UserDefaults* defaults() { return UserDefaults::standardUserDefaults(); }

 private slots:
  void initTestCase() { controller = new MyDocumentController(); }

  void firstLaunchWritesSettingsOnce() {
    // Both values are stored before the launch and differ from what the checks expect for
    // untouched neighbours, such as true for OpenConfigForDistorters. A launch that overwrote
    // stored settings would therefore show.
    defaults()->setInteger(300, "CopyToClipboardResolution");
    defaults()->setBool(false, "OpenConfigForFilters");
    controller->applicationWillFinishLaunching();
    QCOMPARE(defaults()->integerForKey("LaunchCount"), 1);
    QCOMPARE(defaults()->integerForKey("CopyToClipboardResolution"), 300);  // a user's value stays
    QCOMPARE(defaults()->boolForKey("OpenConfigForFilters"), false);        // also a stored NO
    QCOMPARE(defaults()->boolForKey("OpenConfigForDistorters"), true);
    QCOMPARE(defaults()->integerForKey("CopyToClipboardAntiAliasing"), 2);
    QCOMPARE(defaults()->boolForKey("CopyToClipboardTransparentBackground"), true);
    QCOMPARE(defaults()->integerForKey("DefaultCanvasWidth"), 500);
    QCOMPARE(defaults()->integerForKey("DefaultCanvasHeight"), 500);
    // The check polls while events are processed, so the window may appear after the launch call
    // has returned.
    QTRY_VERIFY(StartupWindowController::sharedStartupWindowController()->isVisible());  // no document open
    QVERIFY(QFileInfo(ECDocument::urlToTemporaryDirectory().toLocalFile()).isDir());

    // 1000 differs from the 500 the first launch wrote, so a second launch that wrote its defaults
    // again would be caught.
    defaults()->setInteger(1000, "DefaultCanvasWidth");
    controller->applicationWillFinishLaunching();
    QCOMPARE(defaults()->integerForKey("LaunchCount"), 2);
    QCOMPARE(defaults()->integerForKey("DefaultCanvasWidth"), 1000);
  }

  void aFileOpenedAtLaunchKeepsTheStartupWindowAway() {
    // Earlier launches have shown this shared window. It has to be hidden first, or the check at
    // the end would see the old showing.
    StartupWindowController::sharedStartupWindowController()->hide();
    controller->applicationWillFinishLaunching();
    // As a file handed to the program opens: before the event loop turns.
    Document* opened = controller->makeUntitledDocumentOfType();
    QVERIFY(opened);
    // Running the timers that are due gives a delayed showing its chance; checked straight away,
    // the window would be hidden in any case.
    QVERIFY(EmbloraTest::runTimersDueWithin(50));
    QVERIFY(!StartupWindowController::sharedStartupWindowController()->isVisible());
    opened->close();
    // Lets work deferred by the close finish, so that the document does not reach into the next
    // test.
    QCoreApplication::processEvents();
  }

  void migrationCopiesOnlyExactExtensionsOnce() {
    const QString container = EmbloraTest::makeTempDir("previous-container");
    // The setting leads the migration to this temporary folder, in which the test lays out the old
    // folder structure.
    defaults()->setObject(container, ShellSettings::previousVersionContainerFolder.name());
    const QString presets = container + "/Data/Library/Application Support/Emblora 2/Filter Presets/My Presets/";
    writeFile(presets + "Glow.embloraFilterPreset", "new glow");
    // Differs from a wanted extension only in its capitals, which shows that the comparison is
    // case-sensitive.
    writeFile(presets + "Loud.EMBLORAFILTERPRESET", "capitals");
    writeFile(presets + "notes.txt", "text");
    writeFile(presets + "Kept.embloraFilterPreset", "from the old version");
    // File names are appended to this path without a separator, so it has to end in a slash.
    const QString target = ECFilterPreset::urlForUserSavedFilterPresets().toLocalFile();
    // The same name exists on both sides with different bytes, so the content read back tells
    // which file won.
    writeFile(target + "Kept.embloraFilterPreset", "already here");

    controller->migrateDataFromEmblora2IfNecessary();
    QVERIFY(defaults()->boolForKey(ShellSettings::didMigratePresetsAndTemplates.name()));
    QVERIFY(QFile::exists(target + "Glow.embloraFilterPreset"));
    QVERIFY(!QFile::exists(target + "Loud.EMBLORAFILTERPRESET"));
    QVERIFY(!QFile::exists(target + "notes.txt"));
    QFile kept(target + "Kept.embloraFilterPreset");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("already here"));

    // With the copy gone, a second run that ignored the flag would put Glow back.
    QFile::remove(target + "Glow.embloraFilterPreset");
    controller->migrateDataFromEmblora2IfNecessary();  // the flag stops a second run
    QVERIFY(!QFile::exists(target + "Glow.embloraFilterPreset"));
  }

  void recentDocumentsNoticeIsCoalesced() {
    int posts = 0;
    QElapsedTimer sinceLast;
    // Stays at -1 when no notice arrives, which also fails the lower bound checked below.
    qint64 delay = -1;
    // Declared after the variables that the observer captures by reference, so it is destroyed
    // before them.
    QObject context;
    NotificationCenter::defaultCenter()->addObserver(MyDocumentController_RecentDocumentsChangedNotificationName, nullptr, &context,
                                                     [&](const Notification&) {
                                                       ++posts;
                                                       // The clock was last restarted just before the fifth
                                                       // request, so this is the time from the last request
                                                       // to the notice, not from the first.
                                                       delay = sinceLast.elapsed();
                                                     });
    const QString dir = EmbloraTest::makeTempDir("recents");
    QList<QUrl> urls;
    for (int i = 0; i < 5; ++i) {
      const QString path = dir + QStringLiteral("/d%1.emblora").arg(i);
      writeFile(path, "x");
      urls << QUrl::fromLocalFile(path);
    }
    // A burst with no event processing in between: the coalescing timer cannot fire inside it however
    // busy the machine is.
    // The clock restarts before each request, so a pause of this thread after one cannot shorten the delay.
    for (const QUrl& url : urls) {
      sinceLast.restart();
      controller->noteNewRecentDocumentURL(url);
    }
    // Returns as soon as the count is 1, so on its own it would miss a second notice; running the
    // timers for longer and comparing again catches one.
    QTRY_COMPARE(posts, 1);
    QVERIFY(EmbloraTest::runTimersDueWithin(100));
    QCOMPARE(posts, 1);
    // 100 ms on a coarse timer, which may fire 5 % early.
    QVERIFY2(delay >= 94, qPrintable(QString::number(delay)));
    // The five paths are distinct, so each keeps an entry. The exact count relies on no earlier
    // test having recorded a file.
    QCOMPARE(controller->recentDocumentURLs().size(), 5);
  }

  void shippedFilesAreNotRecentButStillNotify() {
    int posts = 0;
    QObject context;
    NotificationCenter::defaultCenter()->addObserver(MyDocumentController_RecentDocumentsChangedNotificationName, nullptr, &context,
                                                     [&](const Notification&) { ++posts; });
    // The list may hold entries from the test before, so the whole list is compared rather than
    // its size.
    const QList<QUrl> before = controller->recentDocumentURLs();
    // The running test program stands for a file that ships with the application.
    controller->noteNewRecentDocumentURL(QUrl::fromLocalFile(QCoreApplication::applicationFilePath()));
    QCOMPARE(controller->recentDocumentURLs(), before);
    QTRY_COMPARE(posts, 1);
  }

  void quittingCancelsThePendingNotice() {
    int posts = 0;
    QObject context;
    NotificationCenter::defaultCenter()->addObserver(MyDocumentController_RecentDocumentsChangedNotificationName, nullptr, &context,
                                                     [&](const Notification&) { ++posts; });
    // No events are processed between the request and the termination, so the timer is still
    // pending when the controller has to cancel it.
    controller->postRecentDocumentChangedNotification();
    controller->applicationWillTerminate();
    QVERIFY(EmbloraTest::runTimersDueWithin(100));
    QCOMPARE(posts, 0);
    ECDocument::initTempPath();  // later tests still need the folder
  }

  void preferencePanesEditTheirSettings() {
    // Panes are created from their class names as strings, so the classes have to be registered
    // before the first one is requested.
    registerPreferencePaneClasses();
    auto layout = OVBasePreferencePane::createPaneWithClassName("PreferencePaneLayout");
    QVERIFY(layout);
    // The settings key doubles as the object name of the pane's control, which is how the combo
    // box is found further down.
    const QString stylesKey = MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName("StylesContentView");
    // 3 is the code of PanelPlacement::RightBottom. The layers panel gets a stored value and the
    // styles panel none, so one call shows both outcomes.
    defaults()->setInteger(3, MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName("LayersContentView"));
    layout->setDefaultPreferences();
    QCOMPARE(defaults()->integerForKey(stylesKey), 5);  // written when missing
    QCOMPARE(MainWindow::subViewPlacementForSubViewClassName("LayersContentView"),
             PanelPlacement::RightBottom);  // a user's value stays
    auto* stylesChoice = layout->contentView()->findChild<QComboBox*>(stylesKey);
    QVERIFY(stylesChoice);
    QCOMPARE(stylesChoice->currentData().toInt(), 5);

    auto clipboard = OVBasePreferencePane::createPaneWithClassName("PreferencePaneClipboard");
    auto* resolution = clipboard->contentView()->findChild<QSpinBox*>("CopyToClipboardResolution");
    QVERIFY(resolution);
    // Setting the value emits the same change signal as an edit by the user, and the setting must
    // follow at once without a separate apply step.
    resolution->setValue(150);
    QCOMPARE(defaults()->integerForKey("CopyToClipboardResolution"), 150);

    auto general = OVBasePreferencePane::createPaneWithClassName("PreferencePaneGeneral");
    auto* animate = general->contentView()->findChild<QCheckBox*>(EmbloraCorePreference_AnimateGUI);
    QVERIFY(animate);
    QVERIFY(animate->isChecked());  // a missing setting reads as on
    animate->setChecked(false);
    // Tells a stored "off" from a setting that is still missing, which the pane would show as on.
    QVERIFY(defaults()->contains(EmbloraCorePreference_AnimateGUI));
    QCOMPARE(defaults()->boolForKey(EmbloraCorePreference_AnimateGUI), false);
  }

  // The expected numbers are PanelPlacement codes. A panel name the window does not know falls
  // back to 0, the same as the layers panel.
  void missingPlacementReadsAsDefault_data() {
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("expected");
    QTest::newRow("layers") << "LayersContentView" << 0;
    QTest::newRow("style presets") << "StylePresetsContentView" << 1;
    QTest::newRow("inspector") << "InspectorContentView" << 2;
    QTest::newRow("styles") << "StylesContentView" << 5;
    QTest::newRow("unknown panel") << "SomethingElse" << 0;
  }
  void missingPlacementReadsAsDefault() {
    QFETCH(QString, panel);
    QFETCH(int, expected);
    // Other tests store placements. Without the removal, the layers row would read the 3 left by
    // the preference pane test instead of 0.
    defaults()->removeObjectForKey(MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(panel));
    QCOMPARE(int(MainWindow::subViewPlacementForSubViewClassName(panel)), expected);
  }

  // After launch the controller watches for removed embedded-document objects: removing one closes the
  // window of its document and no other.
  void deletingAnEmbeddedDocumentObjectClosesOnlyItsWindow() {
    controller->initEmbeddedDocuments();  // what the launch did (a second call changes nothing), for a run of this case alone
    auto* embedder = new MyDocument();
    controller->addDocument(embedder);
    embedder->makeWindowControllers();
    auto* other = new MyDocument();
    controller->addDocument(other);
    other->makeWindowControllers();
    ECObjectsContainer* container = embedder->objectsContainer();
    // Returns a shared reference, so the test keeps the object alive after it has left the
    // container and can look for it again after the undo.
    auto embed = [container] {
      auto object = std::make_shared<ECEmbeddedDocumentObject>(container);
      object->setEmbeddedDocument(ECDocument::configuredDocumentWithEmptyObjectsContainer());
      container->addObject(object);
      return object;
    };
    const auto first = embed(), second = embed();
    // Embedding the two objects may have recorded undo steps. Clearing them leaves the removal as
    // the only step that undo() can reverse.
    embedder->undoManager()->removeAllActions();
    // A QPointer becomes null when its document is destroyed, which is how the test sees that the
    // window's document is gone.
    QPointer<MyDocument> firstWindow = MyEmbeddedDocument::openEmbeddedDocumentForEmbedderDocument(embedder, first->embeddedDocument());
    QPointer<MyDocument> secondWindow = MyEmbeddedDocument::openEmbeddedDocumentForEmbedderDocument(embedder, second->embeddedDocument());
    QVERIFY(firstWindow && secondWindow && firstWindow != secondWindow);
    // The embedder, the other document and the two embedded ones.
    QCOMPARE(controller->documents().size(), 4);

    {
      // The group closes at the end of this block, so the removal is a finished undo step before
      // undo() is called.
      ECUndoGroupGuard group(embedder->undoManager());
      container->removeObject(first);  // as the Delete command removes it
    }
    QTRY_VERIFY(!firstWindow);
    QVERIFY(secondWindow);
    QCOMPARE(controller->documents(), (QList<Document*>{embedder, other, secondWindow.data()}));
    // Undoing brings the object back, not its window; the other embedded window stays as it was.
    embedder->undoManager()->undo();
    QVERIFY(container->containsObject(first.get()));
    QApplication::processEvents();
    // A count of 4 would mean that the undo had opened the removed object's window again.
    QCOMPARE(controller->documents().size(), 3);
    // Closing the embedder takes its remaining embedded window with it, while the unrelated
    // document has to be closed by itself.
    embedder->close();
    QTRY_VERIFY(!secondWindow);
    other->close();
    QApplication::processEvents();
  }

  void reopenWithoutWindowsShowsTheStartupWindow() {
    StartupWindowController::sharedStartupWindowController()->hide();
    // With no visible windows the call returns false and shows the startup window before it
    // returns, so the next check needs no waiting. No untitled document may be created on the way.
    QVERIFY(!controller->applicationShouldHandleReopen(false));
    QVERIFY(StartupWindowController::sharedStartupWindowController()->isVisible());
    QVERIFY(controller->documents().isEmpty());
    QVERIFY(controller->applicationShouldHandleReopen(true));
  }
};

// Written out instead of using QTEST_MAIN because the environment has to be isolated before the
// application object exists.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestLaunch t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_launch.moc"
