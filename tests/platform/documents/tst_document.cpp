/*
 * Takes documents through their whole life: editing, saving, reverting, closing, autosaving and
 * recovery after a crash. One controller and one autosave store serve all tests; alerts and file
 * panels never appear, as responders installed at the start record each request and reply from
 * queues that a test fills beforehand. An empty queue means cancel. Many replies arrive through
 * the event loop, so tests wait for a result, and call settle() where something must not have
 * happened. Each test ends by closing its documents and clearing the deferred deletions, so the
 * next one starts with none.
 */
#include "Alert.h"
#include "AutosaveStore.h"
#include "FilePanels.h"
#include "PlatformSettings.h"
#include "TestSupport.h"
#include "TestTimers.h"
#include "TextDocument.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {
// An unreadable file gives a marker instead of empty bytes, so a comparison can tell a missing
// file from an empty one.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
// A failed check here returns only from this helper: the test is marked as failed, but the caller
// carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
}  // namespace

class TestDocument : public QObject {
  Q_OBJECT

  TestController* controller = nullptr;
  // The store currently shared with the documents. The crash test replaces it, so later tests must
  // go through this member and not keep a copy of the pointer.
  AutosaveStore* store = nullptr;
  QString autosaveRoot;
  QStringList prompts;            // messages of the alerts shown
  QStringList details;            // their informative texts
  QList<int> answers;             // responses to give, in order (empty: cancel)
  QList<QUrl> savePanelAnswers;   // files the save panel answers, in order (empty: cancelled)
  int savePanels = 0;

  // The cast holds because both factories in TestController create a TextDocument. The window is
  // made at once, since many tests look at it.
  TextDocument* newDocument() {
    auto* d = static_cast<TextDocument*>(controller->makeUntitledDocumentOfType());
    d->makeWindowControllers();
    return d;
  }
  // Writes the file and opens it as a user would, so the document has a location and starts
  // unedited. The result is null if opening fails, which callers check before going on.
  TextDocument* savedDocument(const QString& name, const QString& text) {
    const QString path = EmbloraTest::makeTempDir("docs") + "/" + name;
    writeFile(path, "TEXT:" + text.toUtf8());
    TextDocument* result = nullptr;
    // The callback has to run before this call returns, because result is a local captured by
    // reference and is read right below.
    controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false, [&](Document* d, bool, const ECOptionalError& e) {
      QVERIFY2(!e, qPrintable(e ? e->localizedFailureReason : QString()));
      result = static_cast<TextDocument*>(d);
    });
    if (result) result->makeWindowControllers();
    return result;
  }
  // Runs what the event loop has queued: for checking that an answer left something undone.
  static void settle() { QVERIFY(EmbloraTest::runTimersDueWithin(0)); }

 private slots:
  void initTestCase() {
    controller = new TestController;
    autosaveRoot = EmbloraTest::makeTempDir("autosave");
    store = new AutosaveStore(autosaveRoot);
    // Has to be in place before the first document autosaves, as documents write to the shared
    // store.
    AutosaveStore::setShared(store);
    Alert::setTestResponder([this](const Alert& a) -> std::optional<int> {
      // Recorded before the answer is chosen, so cancelled alerts are listed as well.
      prompts << a.messageText();
      details << a.informativeText();
      if (answers.isEmpty()) return std::nullopt;
      return answers.takeFirst();
    });
    FilePanels::setTestResponder([this](const FilePanelRequest& r) -> QList<QUrl> {
      // Counts panels of any kind, including cancelled ones, though only save panels can be given
      // an answer.
      ++savePanels;
      if (r.kind != FilePanelRequest::Kind::Save || savePanelAnswers.isEmpty()) return {};
      return {savePanelAnswers.takeFirst()};
    });
  }
  void init() {
    prompts.clear();
    details.clear();
    answers.clear();
    savePanelAnswers.clear();
    savePanels = 0;
    // Thirty seconds is long enough to keep the autosave timer out of tests that call autosaveNow
    // themselves. It also undoes the short delays that two tests set.
    Document::setAutosaveDelay(30000);
  }
  void cleanup() {
    const QList<Document*> open = controller->documents();  // closing removes each from the list
    // Unlike performClose, close does not ask about unsaved changes, so edited documents go
    // without an alert.
    for (Document* d : open) d->close();
    QTest::qWait(1);
    // Destroys the closed documents now, so none of them reaches into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The numbers are pinned one by one because 3 is not among them: default numbering would give
  // ChangeAutosaved 3 instead of 4.
  void changeTypeValuesAreTheFrameworks() {
    QCOMPARE(int(ChangeDone), 0);
    QCOMPARE(int(ChangeUndone), 1);
    QCOMPARE(int(ChangeCleared), 2);
    QCOMPARE(int(ChangeAutosaved), 4);
    QCOMPARE(int(ChangeRedone), 5);
  }

  void editedStateFollowsTheUndoManager() {
    TextDocument* d = newDocument();
    QSignalSpy edited(d, &Document::editedChanged);
    QVERIFY(!d->isDocumentEdited());
    d->edit("a");
    QVERIFY(d->isDocumentEdited());
    QVERIFY(d->window()->isWindowModified());
    d->undoManager()->undo();
    QCOMPARE(d->text, QString());
    QVERIFY(!d->isDocumentEdited());  // undone back to the saved state
    QVERIFY(!d->window()->isWindowModified());
    d->undoManager()->undo();          // nothing left: no change
    QVERIFY(!d->isDocumentEdited());
    d->undoManager()->redo();
    QVERIFY(d->isDocumentEdited());
    // A recovery copy is not a save, so the document remains edited.
    d->updateChangeCount(ChangeAutosaved);
    QVERIFY(d->isDocumentEdited());
    d->updateChangeCount(ChangeCleared);
    QVERIFY(!d->isDocumentEdited());
    // Clearing made the redone text the saved state, so undoing it now leaves that state.
    d->undoManager()->undo();  // undo past the saved state marks it again
    QVERIFY(d->isDocumentEdited());
    // The signal fires only when the state flips: edit, undo, redo, clear and the last undo. The
    // undo with nothing left and the autosave do not count.
    QCOMPARE(edited.size(), 5);
  }

  void oneWindowPerDocumentTitledWithTheEditedMark() {
    TextDocument* d = newDocument();
    // newDocument has already made the window, so this second call must not add another.
    d->makeWindowControllers();
    QCOMPARE(d->windowsMade, 1);
    // Qt replaces "[*]" with an asterisk while the window is marked as modified, so the title
    // itself need not change with each edit.
    QCOMPARE(d->window()->windowTitle(), d->displayName() + "[*]");
    QCOMPARE(Document::documentForWindow(d->window()), d);
    QCOMPARE(controller->documentForWindow(d->window()), d);
  }

  void cascadedWindowPositions_data() {
    QTest::addColumn<QPoint>("proposed");
    QTest::addColumn<QList<QPoint>>("taken");
    QTest::addColumn<QPoint>("expected");
    const QList<QPoint> none;
    QTest::newRow("the first window") << QPoint(100, 100) << none << QPoint(100, 100);
    QTest::newRow("another window elsewhere") << QPoint(100, 100) << QList<QPoint>{{400, 300}} << QPoint(100, 100);
    QTest::newRow("on top of one") << QPoint(100, 100) << QList<QPoint>{{100, 100}} << QPoint(124, 124);
    // Off by only 3 and 1 pixels, which still counts as covering the other window; an exact
    // comparison would leave the two nearly on top of each other.
    QTest::newRow("nearly on top of one") << QPoint(100, 100) << QList<QPoint>{{103, 101}} << QPoint(124, 124);
    // The taken positions are listed in reverse on purpose: after moving from 100 to 124, the
    // search has to look at the whole list again to reach 148.
    QTest::newRow("on top of a cascade") << QPoint(100, 100) << QList<QPoint>{{124, 124}, {100, 100}} << QPoint(148, 148);
    // A 1000 × 700 window in a 1200 × 900 area starting at (0, 30): (200, 234) would reach past its bottom.
    QTest::newRow("off the area: over again at its top left") << QPoint(176, 210) << QList<QPoint>{{176, 210}} << QPoint(0, 30);
    // The restart position is tested like any other, so it moves on by 24 in both directions, from
    // (0, 30) to (24, 54).
    QTest::newRow("the top left taken too") << QPoint(176, 210) << QList<QPoint>{{176, 210}, {0, 30}} << QPoint(24, 54);
    // Three taken places in a row lead to (72, 102), which still fits, as 72 + 1000 is within 1200
    // and 102 + 700 is within 930.
    QTest::newRow("down the cascade from there") << QPoint(176, 210) << QList<QPoint>{{176, 210}, {0, 30}, {24, 54}, {48, 78}} << QPoint(72, 102);
  }
  void cascadedWindowPositions() {
    QFETCH(QPoint, proposed);
    QFETCH(QList<QPoint>, taken);
    QFETCH(QPoint, expected);
    // With this window and area a position fits as long as its left edge is at most 200 and its
    // top at most 230.
    QCOMPARE(Document::cascadedWindowPosition(proposed, QSize(1000, 700), taken, QRect(0, 30, 1200, 900)), expected);
  }

  // A second window opens offset from the first, not on top of it; a window not shown takes no place.
  void documentWindowsCascade() {
    TextDocument* a = newDocument();
    a->makeWindowControllers();
    a->window()->show();
    const QPoint first = a->window()->pos();
    TextDocument* hidden = newDocument();
    hidden->makeWindowControllers();
    TextDocument* b = newDocument();
    b->makeWindowControllers();
    b->window()->show();
    TextDocument* c = newDocument();
    c->makeWindowControllers();
    // Placed while only the first window was visible, so it is one step away from it.
    QCOMPARE(hidden->window()->pos(), first + QPoint(24, 24));
    // The same place as the hidden window, which takes none because it was never shown.
    QCOMPARE(b->window()->pos(), first + QPoint(24, 24));
    // Two visible windows now occupy the first two steps, so this one takes the third.
    QCOMPARE(c->window()->pos(), first + QPoint(48, 48));
  }

  void untitledNamesTakeTheLowestUnusedNumber() {
    TextDocument* a = newDocument();
    TextDocument* b = newDocument();
    TextDocument* c = newDocument();
    QCOMPARE(a->displayName(), QString("Untitled"));
    QCOMPARE(b->displayName(), QString("Untitled 2"));
    QCOMPARE(c->displayName(), QString("Untitled 3"));
    b->close();
    TextDocument* d = newDocument();
    // Closing b freed number 2 while 3 is still in use, so the gap is filled instead of counting
    // on to 4.
    QCOMPARE(d->displayName(), QString("Untitled 2"));
    a->close();
    QCOMPARE(c->displayName(), QString("Untitled 3"));  // fixed for the document's life
    TextDocument* e = newDocument();
    QCOMPARE(e->displayName(), QString("Untitled"));
  }

  void saveIsAtomicAndClearsTheEditedState() {
    TextDocument* d = savedDocument("save.emblora", "old");
    QVERIFY(d);
    // The name shown is the file name without its extension.
    QCOMPARE(d->displayName(), QString("save"));
    d->edit("new");
    QVERIFY(d->autosaveNow());
    // Kept in a local because saving empties the document's own id, and the store is asked about
    // the old copy afterwards.
    const QString copyId = d->autosaveId();
    QVERIFY(store->contains(copyId));
    QSignalSpy saved(d, &Document::didSave);
    d->saveDocument();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(readAll(d->fileUrl().toLocalFile()), QByteArray("TEXT:new"));
    QVERIFY(!d->isDocumentEdited());
    QVERIFY(!store->contains(copyId));  // the recovery copy goes with a save
    QVERIFY(d->autosaveId().isEmpty());
    // The stamp is renewed by the save; otherwise the next one would take the document's own write
    // for a change by another application.
    QCOMPARE(d->fileStamp(), FileStamp::ofFile(d->fileUrl().toLocalFile()));
    QVERIFY(prompts.isEmpty());
    const QStringList leftovers = QDir(QFileInfo(d->fileUrl().toLocalFile()).absolutePath()).entryList(QDir::Files);
    QCOMPARE(leftovers, QStringList{"save.emblora"});  // no temporary file left beside it
  }

  void failedSaveKeepsTheOldFileAndTheRecoveryCopy_data() {
    QTest::addColumn<int>("failure");
    QTest::newRow("no data") << 0;
    QTest::newRow("empty data") << 1;
    QTest::newRow("unwritable folder") << 2;
  }
  void failedSaveKeepsTheOldFileAndTheRecoveryCopy() {
    QFETCH(int, failure);
    TextDocument* d = savedDocument("keep.emblora", "old");
    QVERIFY(d);
    const QString path = d->fileUrl().toLocalFile();
    d->edit("new");
    QVERIFY(d->autosaveNow());
    const QString copyId = d->autosaveId();
    const QString folder = QFileInfo(path).absolutePath();
    if (failure == 0) d->failNextData = true;
    if (failure == 1) d->emptyNextData = true;
    // Without write permission on the folder no new file can be created beside the old one,
    // although the old file itself stays writable.
    if (failure == 2) QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    bool result = true;
    bool called = false;
    d->saveDocumentWithCompletion([&](bool ok) {
      called = true;
      result = ok;
    });
    QTRY_VERIFY(called);
    // Restored before the checks that follow, since any of them may return early and leave a
    // folder that cannot be emptied.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Permission bits do not bind root, so the save succeeds there and the row has nothing to
    // show.
    if (failure == 2 && readAll(path) == "TEXT:new") QSKIP("running as root: the folder stays writable");
    QVERIFY(!result);
    QCOMPARE(readAll(path), QByteArray("TEXT:old"));
    QVERIFY(d->isDocumentEdited());
    QVERIFY(store->contains(copyId));
    QCOMPARE(prompts, QStringList{"The document “keep” could not be saved."});
  }

  // The device fails the save, before or after the bytes left a write buffer: the error is shown with the
  // system's reason, and the file, the edited state and the recovery copy stay.
  void saveOntoAFailingDevice_data() { EmbloraTest::addSaveFaultRows(); }
  void saveOntoAFailingDevice() {
    QFETCH(ECAtomicFile::FailingDevice, device);
    QFETCH(bool, large);
    // The old content is what must still be on disk after the failure.
    TextDocument* d = savedDocument("device.emblora", "old");
    QVERIFY(d);
    const QString path = d->fileUrl().toLocalFile();
    d->edit(large ? QString(300000, QLatin1Char('n')) : QStringLiteral("new, ") + QString(120, QLatin1Char('s')));
    QVERIFY(d->autosaveNow());
    const QString copyId = d->autosaveId();
    bool result = true;
    {
      EmbloraTest::ScopedFailingDevice failing(device);
      d->saveDocumentWithCompletion([&](bool ok) { result = ok; });
      // Waiting inside the block keeps the device failing until the save has ended and reported
      // its error.
      QTRY_COMPARE(prompts.size(), 1);
    }
    QVERIFY(!result);
    QCOMPARE(prompts, QStringList{"The document “device” could not be saved."});
    // The reason differs with the kind of fault, so the test only asks that there is one.
    QVERIFY(!details.first().isEmpty());
    QCOMPARE(readAll(path), QByteArray("TEXT:old"));
    QCOMPARE(EmbloraTest::folderEntries(QFileInfo(path).absolutePath()), QStringList{"device.emblora"});
    QVERIFY(d->isDocumentEdited());
    QVERIFY(store->contains(copyId));
  }

  void saveOntoAFullDisk_data() {
    QTest::addColumn<bool>("large");
    QTest::newRow("small") << false;
    QTest::newRow("large") << true;
  }
  void saveOntoAFullDisk() {
    QFETCH(bool, large);
    const QString folder = EmbloraTest::makeTempDir("full");
    // One mebibyte: quickly filled, yet with enough room for the large text of about 300000 bytes
    // once space is freed.
    EmbloraTest::SmallFilesystem disk(folder, 1 << 20);
    if (!disk.isMounted()) QSKIP(qPrintable(disk.whyNot()));
    // Written only after mounting, because a mount hides whatever the folder held before.
    const QString path = folder + "/full.emblora";
    writeFile(path, "TEXT:old");
    TextDocument* d = nullptr;
    // Opened directly instead of through savedDocument, which would put the file in a folder
    // outside the small disk.
    controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false, [&](Document* opened, bool, const ECOptionalError&) {
      d = static_cast<TextDocument*>(opened);
    });
    QVERIFY(d);
    d->makeWindowControllers();
    disk.fill();
    d->edit(large ? QString(300000, QLatin1Char('n')) : QStringLiteral("new"));
    bool result = true;
    d->saveDocumentWithCompletion([&](bool ok) { result = ok; });
    QTRY_COMPARE(prompts.size(), 1);
    QVERIFY(!result);
    // Here the cause is known, so the system's own text for a full disk is expected word for word.
    QCOMPARE(details, QStringList{qt_error_string(ENOSPC)});
    QCOMPARE(readAll(path), QByteArray("TEXT:old"));
    QVERIFY(d->isDocumentEdited());
    // With room again the same save goes through.
    disk.makeRoom();
    d->saveDocumentWithCompletion([&](bool ok) { result = ok; });
    QTRY_VERIFY(result);
    // "TEXT:" is 5 bytes, so the sizes are 5 + 300000 = 300005 for the large text and 5 + 3 = 8
    // for "new".
    QCOMPARE(readAll(path).size(), large ? 300005 : 8);
    // Closed here and not left to cleanup, as the disk goes away when this function ends.
    d->close();
  }

  // A recovery copy that cannot be written leaves the one before it.
  void recoveryCopyOntoAFailingDevice_data() { EmbloraTest::addSaveFaultRows(); }
  void recoveryCopyOntoAFailingDevice() {
    QFETCH(ECAtomicFile::FailingDevice, device);
    QFETCH(bool, large);
    TextDocument* d = savedDocument("copy.emblora", "disk");
    QVERIFY(d);
    d->edit("first unsaved edit, " + QString(120, QLatin1Char('f')));
    QVERIFY(d->autosaveNow());
    const QString id = d->autosaveId();
    // A copy is stored in the session folder under the document's autosave id, which lets the test
    // read it directly.
    const QString copy = store->sessionFolder() + "/" + id + ".emblora";
    const QByteArray first = readAll(copy);
    const QStringList before = EmbloraTest::folderEntries(store->sessionFolder());
    d->edit(large ? QString(300000, QLatin1Char('x')) : QStringLiteral("second unsaved edit, ") + QString(120, QLatin1Char('s')));
    {
      EmbloraTest::ScopedFailingDevice failing(device);
      QVERIFY(!d->autosaveNow());
    }
    QCOMPARE(readAll(copy), first);
    // The same listing as before: the failed attempt neither left a partial file nor removed one.
    QCOMPARE(EmbloraTest::folderEntries(store->sessionFolder()), before);
    // The id is kept, so the next autosave replaces this copy instead of starting a second one.
    QCOMPARE(d->autosaveId(), id);
    QVERIFY(d->autosaveNow());  // the next try, on a sound device
    QVERIFY(readAll(copy).startsWith(large ? "TEXT:xxx" : "TEXT:second"));
  }

  void saveAsTakesTheNewLocationAndNotesItAsRecent() {
    // Emptied first, so that the entry found at the front later can come only from this save.
    UserDefaults::standardUserDefaults()->removeObjectForKey(PlatformSettings::recentDocumentURLs.key());
    TextDocument* d = newDocument();
    d->edit("fresh");
    const QString target = EmbloraTest::makeTempDir("saveas") + "/Logo.emblora";
    savePanelAnswers << QUrl::fromLocalFile(target);
    d->setFileType("image/svg+xml");  // an SVG import: untitled, saved in the default type
    bool saved = false;
    d->saveDocumentWithCompletion([&](bool ok) { saved = ok; });  // untitled: Save asks for a location
    QTRY_VERIFY(saved);
    QCOMPARE(savePanels, 1);
    QCOMPARE(d->fileUrl(), QUrl::fromLocalFile(target));
    // The imported type is not kept: after the save the document has the default type, matching
    // the file just written.
    QCOMPARE(d->fileType(), EmbloraDocumentMimeType);
    QCOMPARE(d->displayName(), QString("Logo"));
    QCOMPARE(d->window()->windowTitle(), QString("Logo[*]"));
    QCOMPARE(readAll(target), QByteArray("TEXT:fresh"));
    QCOMPARE(controller->recentDocumentURLs().value(0), QUrl::fromLocalFile(target));

    bool cancelled = true;
    d->runSaveAs([&](bool ok) { cancelled = !ok; });  // panel cancelled
    QTRY_COMPARE(savePanels, 2);
    QTRY_VERIFY(cancelled);
    QCOMPARE(d->fileUrl(), QUrl::fromLocalFile(target));
  }

  void fileChangedOnDiskAsksBeforeSaving() {
    TextDocument* d = savedDocument("disk.emblora", "mine");
    QVERIFY(d);
    const QString path = d->fileUrl().toLocalFile();
    d->edit("edited");
    // Written behind the document's back, so the file no longer matches the stamp taken when it
    // was opened.
    writeFile(path, "TEXT:written by another program");
    bool result = true;
    bool done = false;
    d->saveDocumentWithCompletion([&](bool ok) { done = true; result = ok; });  // no answer: Cancel
    QTRY_VERIFY(done);
    QVERIFY(!result);
    QCOMPARE(prompts, QStringList{"The file has been changed by another application. Save anyway?"});
    QCOMPARE(readAll(path), QByteArray("TEXT:written by another program"));
    answers << Alert::FirstButtonReturn;  // Save Anyway
    done = false;
    d->saveDocumentWithCompletion([&](bool ok) { done = true; result = ok; });
    QTRY_VERIFY(done);
    QVERIFY(result);
    QCOMPARE(readAll(path), QByteArray("TEXT:edited"));
  }

  void revertReReadsIntoTheSameDocumentAndWindow() {
    TextDocument* d = savedDocument("revert.emblora", "saved");
    QVERIFY(d);
    QWidget* window = d->window();
    // With no changes there is nothing to go back to, so the command is disabled until the edit
    // below.
    QCOMPARE(d->validateUserInterfaceItem("revertDocumentToSaved", nullptr), std::optional<bool>(false));
    d->edit("changed");
    QVERIFY(d->autosaveNow());
    const QString copyId = d->autosaveId();
    QCOMPARE(d->validateUserInterfaceItem("revertDocumentToSaved", nullptr), std::optional<bool>(true));
    d->revertDocumentToSaved();  // Cancel
    QTRY_COMPARE(prompts.size(), 1);
    // The answer was to cancel, so queued work is run first; a revert that was only delayed would
    // show up in the next check.
    settle();
    QCOMPARE(d->text, QString("changed"));
    QCOMPARE(prompts.first(), QString("Do you want to revert to the most recently saved version of “revert”?"));
    answers << Alert::FirstButtonReturn;  // Revert
    QSignalSpy reverted(d, &Document::didRevert);
    d->revertDocumentToSaved();
    QTRY_COMPARE(reverted.size(), 1);
    QCOMPARE(d->text, QString("saved"));
    QVERIFY(!d->isDocumentEdited());
    // The undo steps belong to the text that was thrown away, so they must go with it.
    QVERIFY(!d->undoManager()->canUndo());
    QCOMPARE(d->reverts, 1);
    // The document is read again in place: its window is kept, not replaced.
    QCOMPARE(d->window(), window);
    QVERIFY(!store->contains(copyId));
  }

  void closingAnEditedDocumentAsks_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    // The buttons in order are save, don't save and cancel; only the last keeps the document open.
    QTest::newRow("cancel") << int(Alert::ThirdButtonReturn) << false;
    QTest::newRow("don't save") << int(Alert::SecondButtonReturn) << true;
    QTest::newRow("save") << int(Alert::FirstButtonReturn) << true;
  }
  void closingAnEditedDocumentAsks() {
    QFETCH(int, answer);
    QFETCH(bool, closes);
    TextDocument* d = savedDocument("close.emblora", "before");
    QVERIFY(d);
    const QString path = d->fileUrl().toLocalFile();
    d->showWindows();
    d->edit("after");
    QVERIFY(d->autosaveNow());
    const QString copyId = d->autosaveId();
    // Guards for both objects, since two of the three rows destroy them before the checks.
    QPointer<TextDocument> guard(d);
    QPointer<QWidget> window(d->window());
    answers << answer;
    QCloseEvent event;
    QApplication::sendEvent(window, &event);  // the window's close button
    // The close event is refused in each row, because the answer comes later; the document then
    // closes the window itself if that is what was chosen.
    QVERIFY(!event.isAccepted());               // the window never closes by itself
    QTRY_COMPARE(prompts.size(), 1);
    QCOMPARE(prompts.first(), QString("Do you want to save the changes made to the document “close”?"));
    if (closes) QTRY_VERIFY(!guard && !window);
    // Needed for the cancel row, where nothing is waited for: a close still queued would happen
    // here and be noticed.
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(!guard, closes);
    QCOMPARE(!window, closes);
    // The pointer may be dangling by now; it is only compared with the list entries and never
    // followed.
    QCOMPARE(controller->documents().contains(d), !closes);
    QCOMPARE(readAll(path), answer == Alert::FirstButtonReturn ? QByteArray("TEXT:after") : QByteArray("TEXT:before"));
    QCOMPARE(store->contains(copyId), !closes);  // closed, saved or not: the copy goes
  }

  void closingAnUneditedDocumentDoesNotAsk() {
    TextDocument* d = newDocument();
    QPointer<TextDocument> guard(d);
    // With no changes the document closes without going through an alert, so no answer is queued.
    d->performClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
    QVERIFY(prompts.isEmpty());
  }

  // Choosing to save starts a chain of alert, panel and write, and the document closes only if the
  // whole chain succeeds. A cancelled panel breaks it, so the second round has to answer both the
  // alert and the panel.
  void savingAnUntitledDocumentFromThePromptNeedsALocation() {
    TextDocument* d = newDocument();
    d->edit("x");
    QPointer<TextDocument> guard(d);
    answers << Alert::FirstButtonReturn;  // Save, then the panel is cancelled
    d->performClose();
    QTRY_COMPARE(savePanels, 1);
    settle();
    QVERIFY(guard);  // not saved, so not closed
    const QString target = EmbloraTest::makeTempDir("prompt") + "/Saved.emblora";
    answers << Alert::FirstButtonReturn;
    savePanelAnswers << QUrl::fromLocalFile(target);
    d->performClose();
    QTRY_VERIFY(!guard);
    QCOMPARE(readAll(target), QByteArray("TEXT:x"));
  }

  void autosaveCopiesEditedDocumentsAwayFromTheirFile() {
    Document::setAutosaveDelay(150);
    TextDocument* d = savedDocument("auto.emblora", "on disk");
    QVERIFY(d);
    const QString path = d->fileUrl().toLocalFile();
    d->edit("v1");
    // Steady editing does not push the copy back: it is written 150 ms after the first change, before a
    // timer falling due later, however late a busy machine runs both and the edits between them.
    int n = 2;
    QTimer editing;
    // Precise, because Qt's default coarse timers may fire some percent early or late, which
    // matters with intervals this short.
    editing.setTimerType(Qt::PreciseTimer);
    // The document is the context object, so the connection ends with it and the edit never
    // reaches a deleted document.
    connect(&editing, &QTimer::timeout, d, [&] { d->edit(QString("v%1").arg(n++)); });
    editing.start(30);
    QVERIFY(EmbloraTest::runTimersDueWithin(150));
    editing.stop();
    // At least one edit came between the first change and the copy; without it the test would not
    // show that steady editing leaves the deadline alone.
    QVERIFY(n > 2);
    QVERIFY(!d->autosaveId().isEmpty());
    const QList<AutosaveStore::Entry> entries = AutosaveStore::entries(store->sessionFolder());
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().originalUrl, d->fileUrl());
    QCOMPARE(entries.first().displayName, QString("auto"));
    QCOMPARE(entries.first().type, EmbloraDocumentMimeType);
    // Which version was copied depends on timing, so only the start of the text is compared.
    QVERIFY(readAll(entries.first().dataPath).startsWith("TEXT:v"));
    QCOMPARE(readAll(path), QByteArray("TEXT:on disk"));
    QVERIFY(d->isDocumentEdited());
    d->close();
    // Closing removes the copy even though the edits were never saved, so the next launch has
    // nothing to offer.
    QVERIFY(AutosaveStore::entries(store->sessionFolder()).isEmpty());
  }

  void documentsWithoutRecoveryAreNeverCopied() {
    Document::setAutosaveDelay(10);
    TextDocument* d = newDocument();
    d->recovers = false;
    d->edit("x");
    QVERIFY(EmbloraTest::runTimersDueWithin(10));
    // The refusal covers a direct request as well, not only the timer.
    QVERIFY(!d->autosaveNow());
    QVERIFY(d->autosaveId().isEmpty());
  }

  // Plays a crash and the launch after it with two stores on the same root folder. One document
  // has a file and one has none, so both kinds must come back edited, each with a copy in the new
  // session.
  void recoveryCopiesOfACrashedRunAreAdopted() {
    TextDocument* titled = savedDocument("crash.emblora", "disk");
    QVERIFY(titled);
    titled->edit("unsaved edits");
    QVERIFY(titled->autosaveNow());
    TextDocument* untitled = newDocument();
    untitled->edit("draft");
    QVERIFY(untitled->autosaveNow());
    const QString oldSession = store->sessionFolder();
    // The crash: the session is left behind without its lock; the documents are gone without cleanup.
    store->abandonForTesting();
    // Without an id the documents no longer know their copies, so closing them leaves those on
    // disk, as a crash would.
    titled->setAutosaveId({});
    untitled->setAutosaveId({});
    titled->close();
    untitled->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QFileInfo::exists(oldSession));

    auto* next = new AutosaveStore(autosaveRoot);  // the next launch
    AutosaveStore::setShared(next);
    QCOMPARE(controller->adoptRecoveryAutosaves(), 2);
    // Both copies now belong to the new session, so nothing is left to keep the old folder for.
    QVERIFY(!QFileInfo::exists(oldSession));
    QCOMPARE(controller->documents().size(), 2);
    QStringList texts;
    for (Document* doc : controller->documents()) {
      auto* t = static_cast<TextDocument*>(doc);
      texts << t->text;
      // Recovered text has never been saved to the document's own file, so it has to count as
      // edited or closing would drop it without asking.
      QVERIFY(t->isDocumentEdited());
      QVERIFY(next->contains(t->autosaveId()));
      if (t->text == "unsaved edits") {
        QCOMPARE(QFileInfo(t->fileUrl().toLocalFile()).fileName(), QString("crash.emblora"));
        // The user's file still holds the old text; recovery changes only the document in memory.
        QCOMPARE(readAll(t->fileUrl().toLocalFile()), QByteArray("TEXT:disk"));
      } else {
        QVERIFY(t->fileUrl().isEmpty());
      }
    }
    // Sorted because the order in which the copies are adopted is not part of what is tested.
    texts.sort();
    QCOMPARE(texts, (QStringList{"draft", "unsaved edits"}));
    // The user is told which documents came back.
    QTRY_COMPARE(prompts.size(), 1);
    QVERIFY2(details.first().contains("crash") && details.first().contains("Untitled"), qPrintable(details.first()));
    QCOMPARE(controller->adoptRecoveryAutosaves(), 0);  // a live session is never adopted
    for (Document* doc : controller->documents()) doc->close();
    // The old store goes only after the documents are closed and the new one is shared; the member
    // then points to the store that later tests use.
    delete store;
    store = next;
  }

  // Whatever a crashed session's folder holds, nothing of the user's is deleted: copies that open are the
  // documents' own from then on, the others are kept aside and named, and files that are not ours stay.
  void recoveryFoldersWithOddFiles_data() {
    QTest::addColumn<QStringList>("files");      // name=contents; contents "@meta" is a valid description
    QTest::addColumn<QStringList>("opened");     // texts of the documents opened
    QTest::addColumn<QStringList>("keptAside");  // contents moved aside
    QTest::addColumn<QStringList>("staying");    // names left in the session folder
    const QString id = "6f1c2a4e-0b7d-4c1e-9a55-3d2f8e6b1c01";
    // The first copy opens; the second does not start with "TEXT:", so it is refused and moved
    // aside with its contents unchanged.
    QTest::newRow("readable and damaged") << QStringList{"a-1.emblora=TEXT:mine", "a-1.json=@meta", "b-2.emblora=garbage", "b-2.json=@meta"}
                                          << QStringList{"mine"} << QStringList{"garbage"} << QStringList{};
    // An empty copy is no valid document either, yet it is still moved aside and not dropped.
    QTest::newRow("empty copy") << QStringList{"c-3.emblora=", "c-3.json=@meta"} << QStringList{} << QStringList{""} << QStringList{};
    // A description without its copy leaves nothing to open or move, so it simply stays where it
    // is.
    QTest::newRow("missing copy") << QStringList{"d-4.json=@meta"} << QStringList{} << QStringList{} << QStringList{"d-4.json"};
    // The text can be opened without its description. The unreadable description is left in place,
    // and so the folder remains.
    QTest::newRow("damaged description") << QStringList{id + ".emblora=TEXT:kept", id + ".json=not json"} << QStringList{"kept"}
                                         << QStringList{} << QStringList{id + ".json"};
    // Without a description only the name can mark a file as a recovery copy. A UUID is accepted
    // here, while "logo.emblora" in the next row is left alone although its contents are valid.
    QTest::newRow("no description") << QStringList{id + ".emblora=TEXT:alone"} << QStringList{"alone"} << QStringList{} << QStringList{};
    QTest::newRow("foreign files") << QStringList{"notes.txt=mine", "My Logo.emblora=TEXT:user", "logo.emblora=TEXT:user"}
                                   << QStringList{} << QStringList{} << QStringList{"My Logo.emblora", "logo.emblora", "notes.txt"};
  }
  void recoveryFoldersWithOddFiles() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, opened);
    QFETCH(QStringList, keptAside);
    QFETCH(QStringList, staying);
    const QString session = autosaveRoot + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(session);
    for (const QString& f : files) {
      const QString name = f.section('=', 0, 0);
      // Everything after the first "=" counts as contents, so contents may hold that sign
      // themselves.
      const QString contents = f.section('=', 1);
      writeFile(session + "/" + name, contents == "@meta" ? QByteArray(R"({"url":"","displayName":"Lost Logo","type":"application/x-emblora"})")
                                                          : contents.toUtf8());
    }
    const QString aside = store->keptAsideFolder();
    // The folder for files kept aside is shared by all rows, so its state is noted first and only
    // new names are compared later.
    const QStringList asideBefore = QDir(aside).entryList({"*.emblora"}, QDir::Files);

    QCOMPARE(controller->adoptRecoveryAutosaves(), int(opened.size()));
    QStringList texts;
    for (Document* d : controller->documents()) {
      texts << static_cast<TextDocument*>(d)->text;
      QVERIFY(d->isDocumentEdited());
      QVERIFY(store->contains(d->autosaveId()));  // the copy is the document's own now
    }
    // Compared without sorting, which works because no row opens more than one document.
    QCOMPARE(texts, opened);
    QStringList moved;
    for (const QString& name : QDir(aside).entryList({"*.emblora"}, QDir::Files)) {
      if (!asideBefore.contains(name)) moved << QString::fromUtf8(readAll(aside + "/" + name));
    }
    QCOMPARE(moved, keptAside);
    QStringList left = QDir(session).entryList(QDir::Files);
    left.sort();
    QCOMPARE(left, staying);
    // The session folder disappears only when it has become empty; a single file left in it keeps
    // it.
    QCOMPARE(QFileInfo::exists(session), !staying.isEmpty());

    // One report once the event loop runs, naming what was recovered and where the rest went.
    if (opened.isEmpty() && keptAside.isEmpty()) {
      // There is nothing to report, so due timers are run once to show that no alert is on its
      // way.
      QVERIFY(EmbloraTest::runTimersDueWithin(0));
      QVERIFY(prompts.isEmpty());
      return;
    }
    QTRY_COMPARE(prompts.size(), 1);
    if (!opened.isEmpty()) QVERIFY2(details.first().contains("Open again"), qPrintable(details.first()));
    if (!keptAside.isEmpty()) {
      // The space at the end shows that the file's name goes on after the document's name, which
      // keeps files of the same title apart.
      QVERIFY2(details.first().contains("“Lost Logo” at " + aside + "/Lost Logo "), qPrintable(details.first()));
    }
  }

  void sessionsWithAStaleLockAreAdoptedAndLiveOnesAreNot() {
    // A lock file of a process that no longer runs.
    const QString crashed = autosaveRoot + "/11111111-2222-3333-4444-555555555555";
    QDir().mkpath(crashed);
    // A lock file as QLockFile writes it: process id, application name and host name. With this
    // machine's name in it, the id can be checked, and a lock whose process is not running counts
    // as stale.
    writeFile(crashed + "/session.lock", "999999\nEmblora\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    writeFile(crashed + "/aaaa.emblora", "TEXT:stale");
    writeFile(crashed + "/aaaa.json", R"({"url":"","displayName":"Untitled","type":"application/x-emblora","time":"2026-01-01T00:00:00Z"})");
    // A folder locked by this (running) process.
    const QString live = autosaveRoot + "/live-session";
    QDir().mkpath(live);
    // Held until the end of the function, so the folder counts as in use throughout the adoption.
    QLockFile liveLock(live + "/session.lock");
    QVERIFY(liveLock.tryLock(0));
    writeFile(live + "/bbbb.emblora", "TEXT:live");
    writeFile(live + "/bbbb.json", R"({"url":"","type":"application/x-emblora"})");
    // Garbage beside them is skipped.
    writeFile(crashed + "/cccc.json", "not json");
    // Only the copy "aaaa" counts: "bbbb" belongs to a live session, and "cccc" has an unreadable
    // description and no copy.
    QCOMPARE(controller->adoptRecoveryAutosaves(), 1);
    QCOMPARE(static_cast<TextDocument*>(controller->documents().first())->text, QString("stale"));
    QVERIFY(QFileInfo::exists(live + "/bbbb.emblora"));
    QTRY_COMPARE(prompts.size(), 1);
  }

  // A panel opens in the folder asked for, else the folder of the saved document whose window (or sheet) it
  // is for, else where a panel last chose a file, else the documents folder, else home.
  void panelsOpenWhereTheUserKeepsFiles_data() {
    QTest::addColumn<bool>("requestedExists");
    QTest::addColumn<QString>("window");  // "none", "saved", "saved sheet", "untitled"
    QTest::addColumn<bool>("lastUsedExists");
    QTest::addColumn<bool>("documentsExists");
    QTest::addColumn<QString>("expected");  // "requested", "document", "last", "documents" or "home"
    QTest::newRow("the request's folder") << true << "saved" << true << true << "requested";
    QTest::newRow("a saved document's folder") << false << "saved" << true << true << "document";
    QTest::newRow("a sheet on a saved document's window") << false << "saved sheet" << true << true << "document";
    QTest::newRow("an untitled document: the last used folder") << false << "untitled" << true << true << "last";
    QTest::newRow("no window: the last used folder") << false << "none" << true << true << "last";
    QTest::newRow("a missing folder: documents") << false << "none" << false << true << "documents";
    QTest::newRow("no documents folder: home") << false << "untitled" << false << false << "home";
  }
  void panelsOpenWhereTheUserKeepsFiles() {
    QFETCH(bool, requestedExists);
    QFETCH(QString, window);
    QFETCH(bool, lastUsedExists);
    QFETCH(bool, documentsExists);
    QFETCH(QString, expected);
    QTemporaryDir scratch;
    const QString requested = scratch.path() + "/chosen";
    if (requestedExists) QVERIFY(QDir().mkpath(requested));
    // The last used folder is what a panel's answer leaves behind.
    const QString last = scratch.path() + "/last";
    QVERIFY(QDir().mkpath(last));
    // Assigned, not appended, so this is the only answer and the panel below is sure to get it.
    savePanelAnswers = {QUrl::fromLocalFile(last + "/picked.txt")};
    bool answered = false;
    FilePanelRequest save;
    save.kind = FilePanelRequest::Kind::Save;
    FilePanels::beginSave(save, [&](std::optional<QUrl> url) { answered = url.has_value(); });
    QTRY_VERIFY(answered);
    QCOMPARE(FilePanels::lastUsedDirectory(), last);
    // Removed only after the panel has remembered it, so the stored folder is known but gone and
    // has to be passed over.
    if (!lastUsedExists) QVERIFY(QDir(last).removeRecursively());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Only ever inside the test's own home folder, never a real one.
    QVERIFY(QDir::homePath().startsWith(QDir::tempPath()) && documents.startsWith(QDir::homePath() + "/"));
    if (documentsExists) QVERIFY(QDir().mkpath(documents));
    else QDir(documents).removeRecursively();
    TextDocument* doc = window == "none" ? nullptr : window == "untitled" ? newDocument() : savedDocument("logo.txt", "x");
    // A child of the document's window, as an open sheet would be; finding the document means
    // going up from the dialog to its parent.
    QDialog* sheet = window == "saved sheet" ? new QDialog(doc->window()) : nullptr;
    FilePanelRequest request;
    // Set in each row, even where the folder was never created: a request for a missing folder
    // must fall through to the next choice.
    request.directory = requested;
    request.window = sheet ? static_cast<QWidget*>(sheet) : doc ? doc->window() : nullptr;
    const QString answer = FilePanels::initialDirectory(request);
    const QString folder = doc ? QFileInfo(doc->fileUrl().toLocalFile()).absolutePath() : QString();
    QCOMPARE(answer, expected == "requested" ? requested
                     : expected == "document" ? folder
                     : expected == "last"     ? last
                     : expected == "documents" ? documents
                                               : QDir::homePath());
    // The working directory depends on how the program was started, so it must not turn up as a
    // fallback.
    QVERIFY(answer != QDir::currentPath());
    delete sheet;
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestDocument t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_document.moc"
