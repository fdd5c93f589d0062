/*
 * Runs the document controller through opening, type detection, the recent list, quitting,
 * recovery copies and reopening. One controller serves the whole run, and two test responders
 * stand in for alerts and file panels: they record what was asked and hand out answers queued
 * beforehand. A test therefore queues its answers first, triggers the controller, then polls for
 * the result where alerts or panels are involved. The hooks around each test reset the shared
 * queues, counters and recent list and close whatever documents are left.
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
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
// The path comes back whether or not the file could be opened. The local QFile closes at return,
// so the bytes are flushed before the controller reads them.
QString makeFile(const QString& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir + "/" + name;
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  return path;
}
}  // namespace

class TestDocumentController : public QObject {
  Q_OBJECT

  TestController* controller = nullptr;
  QStringList prompts;
  // Button codes used front to back, one per alert. With the list empty the responder gives no
  // code, which the quit tests rely on as a cancel.
  QList<int> answers;
  QList<QUrl> panelAnswers;

  // Keeps the callback's arguments for checking afterwards. The defaults hold neither document nor
  // error, so a callback that never ran fails the success checks and the failure checks alike.
  struct Opened {
    Document* document = nullptr;
    bool wasOpen = false;
    ECOptionalError error;
  };
  // The callback writes to a local by reference, so this helper depends on the controller calling
  // back before the open call returns. Passing false opens the document without showing it.
  Opened open(const QString& path) {
    Opened result;
    controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false, [&](Document* d, bool wasOpen, const ECOptionalError& e) {
      result = Opened{d, wasOpen, e};
    });
    return result;
  }
  // Creating the document through the controller puts it in documents(), where quitting and
  // autosaving find it. Its window is made but not shown, and the cast relies on the test
  // controller producing TextDocument objects.
  TextDocument* editedDocument(const QString& text) {
    auto* d = static_cast<TextDocument*>(controller->makeUntitledDocumentOfType());
    d->makeWindowControllers();
    d->edit(text);
    return d;
  }

 private slots:
  void initTestCase() {
    // Must be the first controller created, because the first one becomes the shared one. The
    // autosave store below also takes it as an argument.
    controller = new TestController;
    AutosaveStore::setShared(new AutosaveStore(EmbloraTest::makeTempDir("autosave"), controller));
    Alert::setTestResponder([this](const Alert& a) -> std::optional<int> {
      // Recorded before looking for an answer, so an unanswered alert still counts in prompts.
      prompts << a.messageText();
      if (answers.isEmpty()) return std::nullopt;
      return answers.takeFirst();
    });
    FilePanels::setTestResponder([this](const FilePanelRequest&) {
      // Copied and then cleared, so one queued selection serves one panel and a later panel gets
      // an empty list.
      QList<QUrl> urls = panelAnswers;
      panelAnswers.clear();
      return urls;
    });
  }
  void init() {
    prompts.clear();
    answers.clear();
    controller->quits = 0;
    controller->willTerminate = 0;
    // The recent list lives in user defaults and not in this object, so it would otherwise carry
    // over from one test to the next.
    UserDefaults::standardUserDefaults()->removeObjectForKey(PlatformSettings::recentDocumentURLs.key());
  }
  void cleanup() {
    const QList<Document*> open = controller->documents();  // closing removes each from the list
    for (Document* d : open) d->close();
    // Delivers pending deleteLater() requests now, so that closed documents do not linger into the
    // next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void theFirstControllerIsShared() {
    QCOMPARE(DocumentController::sharedDocumentController(), controller);
    // Still alive during the next check, which shows that a later controller does not take over
    // the shared role.
    TestController second;
    QCOMPARE(DocumentController::sharedDocumentController(), controller);
    QCOMPARE(controller->defaultType(), EmbloraDocumentMimeType);
    QCOMPARE(controller->readableTypes(), (QStringList{EmbloraDocumentMimeType, "text/plain"}));
  }

  void openingReadsTheFileAndNotesItAsRecent() {
    const QString dir = EmbloraTest::makeTempDir("open");
    const QString path = makeFile(dir, "Logo.emblora", "TEXT:hello");
    const Opened first = open(path);
    QVERIFY(first.document);
    QVERIFY(!first.wasOpen);
    QVERIFY(!first.error);
    auto* d = static_cast<TextDocument*>(first.document);
    QCOMPARE(d->text, QString("hello"));
    QCOMPARE(d->fileType(), EmbloraDocumentMimeType);
    QCOMPARE(d->displayName(), QString("Logo"));
    QVERIFY(!d->isDocumentEdited());
    QVERIFY(d->fileStamp().isValid());
    QCOMPARE(controller->documents(), QList<Document*>{d});
    QCOMPARE(controller->recentDocumentURLs(), QList<QUrl>{QUrl::fromLocalFile(path)});
    QVERIFY(!d->window());  // not displayed

    // The same file through another path is the same document.
    QVERIFY(QFile::link(path, dir + "/alias.emblora"));
    // Combines a parent step with a symbolic link: for a dir of /t/x the path is
    // /t/x/../x/alias.emblora. Both must resolve before the comparison with open documents.
    const Opened again = open(dir + "/../" + QFileInfo(dir).fileName() + "/alias.emblora");
    QCOMPARE(again.document, d);
    QVERIFY(again.wasOpen);
    QCOMPARE(controller->documents().size(), 1);
    QCOMPARE(controller->documentForURL(QUrl::fromLocalFile(path)), d);
  }

  void typesAreKnownBySuffixThenDatabaseThenContent_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("type");
    // The contents lack the TEXT: marker, so only the suffix can give this type.
    QTest::newRow("suffix") << "Logo.emblora" << QByteArray("anything") << EmbloraDocumentMimeType;
    QTest::newRow("upper-case suffix") << "LOGO.EMBLORA" << QByteArray("anything") << EmbloraDocumentMimeType;
    QTest::newRow("no suffix, our content") << "logo" << QByteArray("TEXT:hello") << EmbloraDocumentMimeType;
    QTest::newRow("unknown suffix, our content") << "logo.bak" << QByteArray("TEXT:hello") << EmbloraDocumentMimeType;
    // Bytes 1 and 2 are not readable text, so the answer has to come from the suffix, in upper
    // case here.
    QTest::newRow("text by suffix") << "notes.TXT" << QByteArray("\x01\x02", 2) << "text/plain";
    // The explicit length is needed because the first byte is zero, which would otherwise end the
    // string and leave the array empty.
    QTest::newRow("binary without suffix") << "blob" << QByteArray("\x00\x01\x02\xff", 4) << "";
    QTest::newRow("empty without suffix") << "empty" << QByteArray() << "";
  }
  void typesAreKnownBySuffixThenDatabaseThenContent() {
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, type);
    const QString path = makeFile(EmbloraTest::makeTempDir("types"), name, contents);
    QCOMPARE(controller->typeForContentsOfURL(QUrl::fromLocalFile(path)), type);
  }

  void openingFailuresAreErrorsWithoutADocument() {
    const QString dir = EmbloraTest::makeTempDir("bad");
    const Opened unknown = open(makeFile(dir, "picture.xyz", QByteArray("\x00\x01\x02\xff", 4)));
    QVERIFY(!unknown.document);
    QVERIFY(unknown.error);
    QCOMPARE(unknown.error->localizedFailureReason, QString("Emblora cannot open files of this type."));
    const Opened damaged = open(makeFile(dir, "damaged.emblora", "garbage"));
    QVERIFY(!damaged.document);
    QVERIFY(damaged.error);
    QCOMPARE(damaged.error->domain, QString("EmbloraDocument"));
    QCOMPARE(damaged.error->code, 200);
    QCOMPARE(damaged.error->localizedDescription, QString("The document “damaged” could not be opened."));
    QCOMPARE(damaged.error->localizedFailureReason, QString("This is not a text document"));
    const Opened missing = open(dir + "/missing.emblora");
    QVERIFY(!missing.document);
    QVERIFY(missing.error);
    Opened remote;
    // Called directly because open() builds only local file URLs. The checks follow at once, so
    // the refusal must arrive before the call returns.
    controller->openDocumentWithContentsOfURL(QUrl("https://example.org/a.emblora"), true, [&](Document* d, bool w, const ECOptionalError& e) {
      remote = Opened{d, w, e};
    });
    QVERIFY(!remote.document);
    QVERIFY(remote.error);
    QVERIFY(controller->documents().isEmpty());
    QVERIFY(controller->recentDocumentURLs().isEmpty());
    controller->presentOpenError(*damaged.error);
    QTRY_COMPARE(prompts, QStringList{"The document “damaged” could not be opened."});
  }

  void openCommandOpensTheChosenFiles() {
    const QString dir = EmbloraTest::makeTempDir("panel");
    panelAnswers << QUrl::fromLocalFile(makeFile(dir, "a.emblora", "TEXT:a")) << QUrl::fromLocalFile(makeFile(dir, "b.txt", "TEXT:b"));
    controller->openDocument();
    QTRY_COMPARE(controller->documents().size(), 2);
    // Index 1 is b.txt, so documents are expected in the order the panel returned them.
    QCOMPARE(controller->documents()[1]->fileType(), QString("text/plain"));
    QVERIFY(controller->documents()[0]->window());
  }

  void recentDocumentsRules() {
    const QString dir = EmbloraTest::makeTempDir("recents");
    QStringList paths;
    for (int i = 0; i < 12; ++i) paths << makeFile(dir, QString("d%1.emblora").arg(i), "TEXT:");
    for (const QString& p : paths) controller->noteNewRecentDocumentURL(QUrl::fromLocalFile(p));
    QList<QUrl> recents = controller->recentDocumentURLs();
    // Twelve files are noted in the order d0 to d11 and ten are kept: d11 is at the front, d2 at
    // the back, and d0 and d1 have dropped out.
    QCOMPARE(recents.size(), 10);
    QCOMPARE(recents.first(), QUrl::fromLocalFile(paths[11]));  // newest first
    QCOMPARE(recents.last(), QUrl::fromLocalFile(paths[2]));
    // Noting a listed file again (through a symbolic link) moves it to the front without a duplicate.
    QVERIFY(QFile::link(paths[5], dir + "/link.emblora"));
    controller->noteNewRecentDocumentURL(QUrl::fromLocalFile(dir + "/link.emblora"));
    recents = controller->recentDocumentURLs();
    QCOMPARE(recents.size(), 10);
    // The entry is the link's target, not the link itself. d5 was already listed, so it moves and
    // nothing drops off the end.
    QCOMPARE(recents.first(), QUrl::fromLocalFile(paths[5]));
    QCOMPARE(recents.count(QUrl::fromLocalFile(paths[5])), 1);
    // Missing files stay listed.
    QFile::remove(paths[11]);
    QVERIFY(controller->recentDocumentURLs().contains(QUrl::fromLocalFile(paths[11])));
    // Files of the installation's data folders are never noted.
    const QString data = EmbloraTest::makeTempDir("installed");
    qputenv("EMBLORA_DATA_DIR", data.toUtf8());
    controller->noteNewRecentDocumentURL(QUrl::fromLocalFile(makeFile(data, "Sample.emblora", "TEXT:")));
    QCOMPARE(controller->recentDocumentURLs().first(), QUrl::fromLocalFile(paths[5]));
    // This folder's path begins with the data folder's path but lies outside it, so comparing
    // plain string prefixes would wrongly leave the file out.
    controller->noteNewRecentDocumentURL(QUrl::fromLocalFile(makeFile(data + "-mine", "Near.emblora", "TEXT:")));
    QCOMPARE(controller->recentDocumentURLs().first().fileName(), QString("Near.emblora"));
    // The variable belongs to the process and would affect later tests if left set.
    qunsetenv("EMBLORA_DATA_DIR");
    // Stored as a string list of file URLs; names with commas survive the settings file.
    controller->noteNewRecentDocumentURL(QUrl::fromLocalFile(makeFile(dir, "a, b.emblora", "TEXT:")));
    UserDefaults::standardUserDefaults()->synchronize();
    QCOMPARE(controller->recentDocumentURLs().first().fileName(), QString("a, b.emblora"));
    // Attached only now, so the notes above are not counted and clearing must account for exactly
    // one signal.
    QSignalSpy changed(controller, &DocumentController::recentDocumentsChanged);
    controller->clearRecentDocuments();
    QVERIFY(controller->recentDocumentURLs().isEmpty());
    QCOMPARE(changed.size(), 1);
  }

  void quitWithoutEditedDocumentsQuitsAtOnce() {
    controller->makeUntitledDocumentOfType();
    controller->terminate();
    // Checked without polling: with nothing edited, the quit has to complete inside terminate().
    QCOMPARE(controller->quits, 1);
    QCOMPARE(controller->willTerminate, 1);
    QVERIFY(prompts.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(controller->documents().isEmpty());
  }

  void quitWithOneEditedDocumentUsesItsPrompt() {
    editedDocument("x");
    controller->terminate();  // Cancel
    QTRY_COMPARE(prompts.size(), 1);
    // Polling cannot prove that something does not happen. Running the timers already due gives a
    // late quit its chance to show before the count is compared with zero.
    QVERIFY(EmbloraTest::runTimersDueWithin(0));
    QCOMPARE(controller->quits, 0);
    QCOMPARE(controller->documents().size(), 1);
    answers << Alert::SecondButtonReturn;  // Don't Save
    controller->terminate();
    QTRY_COMPARE(controller->quits, 1);
    QCOMPARE(prompts.last(), QString("Do you want to save the changes made to the document “Untitled”?"));
  }

  // The same button codes mean different things in the two alerts. In the summary alert the first
  // starts the review, the second discards everything and the third cancels; in a document's own
  // alert the second is Don't Save and the third cancels.
  void quitWithSeveralEditedDocumentsOffersAReview() {
    editedDocument("a");
    editedDocument("b");
    controller->makeUntitledDocumentOfType();  // not edited
    answers << Alert::ThirdButtonReturn;      // Cancel the quit
    controller->terminate();
    QTRY_COMPARE(prompts.size(), 1);
    QCOMPARE(prompts.first(), QString("You have 2 documents with unsaved changes. Do you want to review these changes before quitting?"));
    QVERIFY(EmbloraTest::runTimersDueWithin(0));
    QCOMPARE(controller->quits, 0);

    // Review: the first is discarded (and closes), the second cancelled, which stops the quit.
    prompts.clear();
    // Taken in order: the first code starts the review, the second discards “Untitled”, the third
    // cancels at “Untitled 2”.
    answers << Alert::FirstButtonReturn << Alert::SecondButtonReturn << Alert::ThirdButtonReturn;
    controller->terminate();
    QTRY_COMPARE(prompts.size(), 3);
    QVERIFY(EmbloraTest::runTimersDueWithin(0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(controller->quits, 0);
    // Of three documents only the discarded one is gone; “Untitled 2” and the unedited one remain.
    QCOMPARE(controller->documents().size(), 2);
    QCOMPARE(prompts[1], QString("Do you want to save the changes made to the document “Untitled”?"));
    QCOMPARE(prompts[2], QString("Do you want to save the changes made to the document “Untitled 2”?"));

    // One edited document left: its own prompt, no review.
    prompts.clear();
    answers << Alert::SecondButtonReturn;
    controller->terminate();
    QTRY_COMPARE(controller->quits, 1);
    QCOMPARE(prompts.size(), 1);
  }

  void discardChangesQuitsAndClosesEverything() {
    editedDocument("a");
    editedDocument("b");
    // A single answer is enough because it goes to the summary alert. If each document asked as
    // well, the empty queue would act as a cancel and the quit would never come.
    answers << Alert::SecondButtonReturn;
    controller->terminate();
    QTRY_COMPARE(controller->quits, 1);
    QCOMPARE(controller->willTerminate, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(controller->documents().isEmpty());
  }

  void logoutWritesRecoveryCopiesWithoutPrompts() {
    TextDocument* d = editedDocument("unsaved");
    controller->autosaveAllEditedDocuments();
    // The id links the document to its copy in the shared store, which initTestCase placed in a
    // temporary folder.
    QVERIFY(!d->autosaveId().isEmpty());
    QVERIFY(AutosaveStore::shared()->contains(d->autosaveId()));
    QVERIFY(prompts.isEmpty());
  }

  void reopenRaisesAVisibleDocumentWindow() {
    TextDocument* d = editedDocument("r");
    controller->handleReopen();  // nothing visible: nothing happens
    d->showWindows();
    // Showing a window completes asynchronously in the window system, so the second reopen waits
    // until it is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(d->window()));
    controller->handleReopen();
    QVERIFY(d->window()->isVisible());
  }
};

// Written by hand because QTEST_MAIN would create the application first, while the environment has
// to be isolated before QApplication starts. The controller is created later, in initTestCase,
// once the application exists.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestDocumentController t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_documentcontroller.moc"
