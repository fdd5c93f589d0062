/*
 * Tests MyDocument and its windows: the canvas size of new documents, reading and saving with
 * their failures, embedded and imported documents, zoom, fonts, menu commands and what closing
 * leaves behind. Tests that need a window add the document to one shared MyDocumentController and
 * then call makeWindowControllers; the others use a document on the stack without a window. After
 * each test or data row, cleanup closes whatever the controller still lists, but stored settings
 * stay. Reading and writing return an optional error, so an empty result means success and the
 * checks for success are written with a negation. Alerts and file panels are answered by test
 * responders that must be removed again, because they capture local variables.
 */
#include "ECBaseObject.h"
#include "CanvasSettings.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECGroupObject.h"
#include "ECImageObject.h"
#include "ECObjectsContainer.h"
#include "ECPackage.h"
#include "ECTextObject.h"
#include "Alert.h"
#include "FilePanels.h"
#include "ECUndoManager.h"
#include "MainWindow.h"
#include "MyDocument.h"
#include "MyDocumentController.h"
#include "Localized.h"
#include "MyEmbeddedDocument.h"
#include "SharedFontPanel.h"
#include "ShellSettings.h"
#include "StartupWindowController.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "WindowActivity.h"

#include <QAction>
#include <QFileInfo>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QPixmapCache>
#include <QStandardPaths>
#include <QtTest>

namespace {
QByteArray packageWithVersion(int version) { return EmbloraTest::documentPackageOfVersion(version); }

UserDefaults* defaults() { return UserDefaults::standardUserDefaults(); }

// A new document in a shown window, with the canvas size the settings give new documents.
MyDocument* openNewDocumentWindow(MyDocumentController* controller, const QSize& canvas) {
  // Both settings are stored before the document is constructed, because the constructor takes its
  // canvas size from them. They stay stored after the test.
  defaults()->setInteger(canvas.width(), QStringLiteral("DefaultCanvasWidth"));
  defaults()->setInteger(canvas.height(), QStringLiteral("DefaultCanvasHeight"));
  auto* doc = new MyDocument();
  // Once the controller lists the document, cleanup can find and close it.
  controller->addDocument(doc);
  doc->makeWindowControllers();
  return doc;
}

// Makes window the main window as a user's click does: focus reaches it and the application is active, both
// told by the window system in its own time (an earlier test may have left the application inactive).
void makeMain(QWidget* window) {
  // The QVERIFY and QTRY macros here return from this helper only, so callers ask
  // currentTestFailed() afterwards and stop there themselves.
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window));
  // The tracker is also told directly, so the result does not depend on a focus change being
  // signalled for a window that may already have the focus.
  WindowActivity::instance()->handleFocusWindowChanged(window->windowHandle());
  QTRY_COMPARE(WindowActivity::instance()->mainWindow(), window);
}

// The SVG file of svg opened through the controller, in a window; *opened stays null when it does not open.
// The drawing is opened from a file of its own, with picture (when given) beside it as "pic.png".
void openSVG(MyDocumentController* controller, const QByteArray& svg, MyDocument** opened, const QImage& picture = QImage()) {
  // Each call gets a folder of its own, and the picture is saved before the drawing is opened,
  // since the drawing refers to it by a relative path.
  const QString path = EmbloraTest::makeTempDir("svg") + "/drawing.svg";
  if (!picture.isNull()) QVERIFY(picture.save(QFileInfo(path).absolutePath() + "/pic.png"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(svg);
  // Closing writes out the buffered bytes before the controller reads the file.
  file.close();
  Document* document = nullptr;
  controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                            [&](Document* d, bool, const ECOptionalError&) { document = d; });
  // On a timeout the macro returns before *opened is assigned, so callers start with a null
  // pointer and verify it afterwards.
  QTRY_VERIFY(document);
  *opened = qobject_cast<MyDocument*>(document);
}

// Text and font are set before the object joins the container. The returned reference lets a test
// read the font back later without searching for the object.
ECRef<ECTextObject> addText(ECObjectsContainer* container, const QString& family, double size) {
  auto text = std::make_shared<ECTextObject>(container);
  text->textContainer()->setText(QStringLiteral("Logo"));
  QFont font(family);
  font.setPointSizeF(size);
  text->textContainer()->setFont(font);
  container->addObject(text);
  return text;
}
}  // namespace

// One controller, made in initTestCase, serves all the tests, and a test with data rows gets a new
// document for each row.
class TestMyDocument : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;

 private slots:
  void initTestCase() {
    controller = new MyDocumentController();
    // This suite never runs the controller's launch step, so the temporary folder is prepared
    // here.
    ECDocument::initTempPath();
  }

  void cleanup() {
    // Closing changes the controller's own list, so the loop runs over a copy.
    const QList<Document*> open = controller->documents();
    for (Document* d : open) d->close();
    // Lets deferred closing and deletion finish before the next test looks at windows or
    // documents.
    QCoreApplication::processEvents();
  }

  void defaultCanvasSize_data() {
    QTest::addColumn<QVariant>("width");
    QTest::addColumn<QVariant>("height");
    QTest::addColumn<QSizeF>("expected");
    // One side below 17 rejects both: 16 by 800 gives 500 by 500, not 500 by 800. The next row
    // shows that 17 itself is accepted.
    QTest::newRow("below 17 in one direction") << QVariant(16) << QVariant(800) << QSizeF(500, 500);
    QTest::newRow("17 by 17") << QVariant(17) << QVariant(17) << QSizeF(17, 17);
    // An invalid QVariant stands for a setting that has no value.
    QTest::newRow("missing") << QVariant() << QVariant() << QSizeF(500, 500);
    QTest::newRow("user size") << QVariant(1200) << QVariant(300) << QSizeF(1200, 300);
  }
  void defaultCanvasSize() {
    QFETCH(QVariant, width);
    QFETCH(QVariant, height);
    QFETCH(QSizeF, expected);
    defaults()->setObject(width, "DefaultCanvasWidth");
    defaults()->setObject(height, "DefaultCanvasHeight");
    // Constructed only after the settings are stored, because the size is read during
    // construction.
    MyDocument doc;
    QCOMPARE(doc.objectsContainer()->size(), expected);
    QCOMPARE(doc.undoManager()->levelsOfUndo(), 0);
    // Giving the new canvas its size must not leave a step the user could undo.
    QVERIFY(!doc.undoManager()->canUndo());
    // Container and document have to share one undo manager, or edits to the objects would be
    // recorded where the document's Undo does not look.
    QCOMPARE(doc.objectsContainer()->undoManager(), doc.undoManager());
  }

  // An empty reason skips the check of the wording. A reason that ends in ". " is only the general
  // part, and the test then asks for more text after it.
  void readingFailures_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");  // how the failure reason begins
    const QString notOurs = "This is not an Emblora document.";
    const QString damaged = "This Emblora document is damaged. ";
    QString text;
    // The package itself is well formed, but its document.json breaks off in the middle, so the
    // failure comes from parsing the contents and not from opening the package.
    const QByteArray badContents =
        ECPackage::write("application/x-emblora", {{QStringLiteral("document.json"), QByteArray("{\"format\": "), true}}, &text);
    // One version above the current one is the smallest that has to be refused, and it has a code
    // of its own, 100, where the other rows expect 200.
    QTest::newRow("newer version") << packageWithVersion(ECDocument::currentDocumentVersion + 1) << "application/x-emblora" << "EmbloraDocument" << 100 << "";
    QTest::newRow("random bytes") << QByteArray(4096, '\x5a') << "application/x-emblora" << "EmbloraDocument" << 200 << notOurs;
    // A valid package of another media type has to be reported as foreign, not as damaged.
    QTest::newRow("another package") << ECPackage::write("application/zip", {{QStringLiteral("a.txt"), QByteArray("a"), true}}, &text)
                                     << "application/x-emblora" << "EmbloraDocument" << 200 << notOurs;
    // The first 60 bytes are still recognised as an Emblora package, so the message speaks of
    // damage instead of a foreign file.
    QTest::newRow("truncated") << packageWithVersion(1).left(60) << "application/x-emblora" << "EmbloraDocument" << 200 << damaged;
    QTest::newRow("damaged contents") << badContents << "application/x-emblora" << "EmbloraDocument" << 200
                                      << damaged + "The document contents are damaged.";
    QTest::newRow("empty") << QByteArray() << "application/x-emblora" << "EmbloraDocument" << 200 << notOurs;
    QTest::newRow("unrelated type") << QByteArray("hello") << "text/plain" << "EmbloraDocument" << 200 << notOurs;
    // One link more than the limit, so the row follows the constant when it changes.
    QTest::newRow("instances chained over the limit")
        << EmbloraTest::documentPackageWithObjects(EmbloraTest::archivedInstanceChain(ECLimits::maxInstanceChain + 1))
        << "application/x-emblora" << "EmbloraDocument" << 200
        << damaged + QString("Its instances are chained more than %1 deep").arg(ECLimits::maxInstanceChain);
    // The limit in the expected text goes through QLocale because the message shows the number in
    // the locale's format, with its group separators.
    QTest::newRow("instances drawing too many objects")
        << EmbloraTest::documentPackageWithObjects(EmbloraTest::archivedInstanceFanOut(32, 4))
        << "application/x-emblora"
        << "EmbloraDocument" << 200
        << damaged + QString("Its instances draw more than %1 objects")
                         .arg(QLocale().toString(ECLimits::maxInstanceExpansion));
  }
  void readingFailures() {
    QFETCH(QByteArray, data);
    QFETCH(QString, type);
    QFETCH(QString, domain);
    QFETCH(int, code);
    QFETCH(QString, reason);
    MyDocument doc;
    // Holding a reference keeps the old document alive, so a replacement could not sit at the same
    // address and pass the comparison at the end.
    const ECRef<ECDocument> before = doc.document();
    const ECOptionalError failed = doc.readFromData(data, type);
    QVERIFY(failed);
    const ECError& error = *failed;
    QCOMPARE(error.domain, domain);
    QCOMPARE(error.code, code);
    if (code) QVERIFY(!error.localizedFailureReason.isEmpty());
    if (!reason.isEmpty()) QVERIFY2(error.localizedFailureReason.startsWith(reason), qPrintable(error.localizedFailureReason));
    if (reason.endsWith(". ")) QVERIFY(error.localizedFailureReason.size() > reason.size());  // the reader's reason follows
    QCOMPARE(doc.document(), before);  // nothing replaced
  }

  // A document whose instances draw each other opens in a window and is drawn, the references that loop
  // dropped with a warning.
  void instancesOfEachOtherOpenWithoutTheLoop() {
    // The second frame is shifted by 50: the first spans x 10 to 50 and the second 60 to 100, so
    // the two instances do not cover each other.
    const QRectF frame(10, 10, 40, 40);
    const QByteArray data = EmbloraTest::documentPackageWithObjects(
        {EmbloraTest::archivedInstance("a", "b", frame), EmbloraTest::archivedInstance("b", "a", frame.translated(50, 0))});
    // Each ignoreMessage call accounts for one warning, and the test fails when an announced
    // warning does not come. Two calls therefore demand two warnings, one for each dropped
    // reference.
    const QRegularExpression warning(QStringLiteral("draws this instance again; the reference is dropped$"));
    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::ignoreMessage(QtWarningMsg, warning);
    auto* doc = new MyDocument();
    QVERIFY(!doc->readFromData(data, MyDocumentTypeEmblora));
    controller->addDocument(doc);
    doc->makeWindowControllers();
    QWidget* window = doc->window();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Grabbing renders the window, so the contents are really drawn and not just loaded.
    QVERIFY(!window->grab().isNull());
    QCOMPARE(doc->objectsContainer()->objects().size(), 2);
    // Both objects survive, but each has lost its reference to the other: the loop is cut on both
    // sides, not just at one of them.
    for (const auto& o : doc->objectsContainer()->objects()) QCOMPARE(o->valueForKey("rootObjectUniqueIdentifier").toString(), QString());
  }

  void roundTripThroughTheArchive() {
    MyDocument doc;
    // An unusual size that the settings would not give a new document, so a match in the second
    // document can only come from the data.
    doc.objectsContainer()->setSize(QSizeF(321, 123));
    ECError error;
    const std::optional<QByteArray> data = doc.dataOfType(MyDocumentTypeEmblora, &error);
    QVERIFY(data && !data->isEmpty());
    MyDocument other;
    QVERIFY(!other.readFromData(*data, MyDocumentTypeEmblora));
    QCOMPARE(other.objectsContainer()->size(), QSizeF(321, 123));
    // Reading replaces the document's contents, so the new container has to be connected to the
    // existing undo manager again.
    QCOMPARE(other.objectsContainer()->undoManager(), other.undoManager());
    QVERIFY(!other.undoManager()->canUndo());
  }

  // The application's save on a device that fails: the error names the document's failure and the previous
  // file stays as it was.
  void savingOntoAFailingDevice_data() { EmbloraTest::addSaveFaultRows(); }
  void savingOntoAFailingDevice() {
    QFETCH(ECAtomicFile::FailingDevice, device);
    QFETCH(bool, large);
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("device"));
    const QUrl url = QUrl::fromLocalFile(dir + QStringLiteral("/Logo.emblora"));
    MyDocument doc;
    // The first save runs on a working device and gives the file whose bytes must survive the
    // failing one.
    QVERIFY(!doc.writeToUrl(url, MyDocumentTypeEmblora));
    QFile file(url.toLocalFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    auto image = std::make_shared<ECImageObject>();
    // Noise compresses poorly, so the large rows have to write far more data than those with a 4
    // by 4 picture.
    image->setImageRefFromPlatformImage(large ? EmbloraTest::noiseImage(500) : QImage(4, 4, QImage::Format_ARGB32));
    doc.objectsContainer()->addObject(image);
    ECOptionalError failed;
    {
      // The simulated fault lasts for this block only. The file is read back after it ends, so the
      // fault cannot disturb the checks.
      EmbloraTest::ScopedFailingDevice failing(device);
      failed = doc.writeToUrl(url, MyDocumentTypeEmblora);
    }
    QVERIFY(failed);
    const ECError& error = *failed;
    QCOMPARE(error.domain, QStringLiteral("EmbloraDocument"));
    QCOMPARE(error.code, 300);
    QVERIFY(!error.localizedFailureReason.isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // The folder must hold just the document: a failed save may not leave a partial or temporary
    // file beside it.
    QCOMPARE(EmbloraTest::folderEntries(dir), QStringList{QStringLiteral("Logo.emblora")});
  }

  // A document the reader could not open again is not saved: the user is told why and the file stays.
  void savingOverTheLimitsKeepsThePreviousFile() {
    const QString path = EmbloraTest::makeTempDir("over-limits") + "/Logo.emblora";
    auto* doc = new MyDocument();
    controller->addDocument(doc);
    doc->makeWindowControllers();
    // With a file URL set, the save goes to this path and needs no file panel.
    doc->setFileUrl(QUrl::fromLocalFile(path));
    QVERIFY(!ECDocument::writeDocumentToPath(doc->document().get(), path));
    // Taken after the file has been written, so the stamp describes the file that is now on disk.
    doc->setFileStamp(FileStamp::ofFile(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Groups one level deeper than a document may hold.
    ECRef<ECBaseObject> inner = std::make_shared<ECBaseObject>();
    // Wraps one plain object in as many groups as the limit allows levels. With a limit of 3 this
    // would give group(group(group(object))), which is four levels.
    for (int level = 1; level <= ECLimits::maxNestingDepth; ++level) {
      auto group = std::make_shared<ECGroupObject>();
      group->addSubObject(inner);
      inner = group;
    }
    doc->objectsContainer()->addObject(inner);
    // Marks the document as edited, so the check further down can show that a failed save does not
    // clear the mark.
    doc->updateChangeCount(ChangeDone);

    QStringList shown;
    // Answers for the user, so the alert does not wait for a click, and records what it said. It
    // captures shown by reference and is removed again once the save has reported.
    Alert::setTestResponder([&](const Alert& a) -> std::optional<int> {
      shown << a.messageText() + " | " + a.informativeText();
      return Alert::FirstButtonReturn;
    });
    // An empty value means that the completion has not run yet, which a plain bool could not tell
    // apart from a failed save.
    std::optional<bool> saved;
    doc->saveDocumentWithCompletion([&](bool ok) { saved = ok; });
    QTRY_VERIFY(saved.has_value());
    Alert::setTestResponder({});
    QCOMPARE(*saved, false);
    // The user is told exactly once, not again for each step of the save.
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains("more than"), qPrintable(shown.first()));
    QVERIFY(doc->isDocumentEdited());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
  }

  // Reading data into an open document swaps its container, as a revert does. If the new container
  // did not report to the document, later changes would not mark it as edited.
  void revertMovesTheDelegateToTheNewContainer() {
    auto* doc = new MyDocument();
    controller->addDocument(doc);
    doc->makeWindowControllers();
    ECObjectsContainer* oldContainer = doc->objectsContainer();
    const QByteArray data = *doc->dataOfType(MyDocumentTypeEmblora, nullptr);
    QVERIFY(!doc->readFromData(data, MyDocumentTypeEmblora));
    ECObjectsContainer* newContainer = doc->objectsContainer();
    QVERIFY(newContainer != oldContainer);
    // A change the core saves without undo reaches the document through its new container only.
    QVERIFY(!doc->isDocumentEdited());
    newContainer->noteObjectChangedWithoutUndo(newContainer);
    QTRY_VERIFY(doc->isDocumentEdited());
  }

  void changeWithoutUndoMarksEdited() {
    MyDocument doc;
    QVERIFY(!doc.isDocumentEdited());
    // Calls the delegate method directly, without waiting for a container to deliver the change,
    // so the mark is expected at once.
    doc.objectDidChangeWithoutAnUndoRegistrationButRequiringObjectsContainerToBeSaved(doc.objectsContainer());
    QVERIFY(doc.isDocumentEdited());
  }

  void embeddedDocumentWindows() {
    auto* embedder = new MyDocument();
    controller->addDocument(embedder);
    embedder->makeWindowControllers();
    const ECRef<ECDocument> inner = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    // One object in the inner document lets the last check prove that closing the windows did not
    // empty it.
    inner->objectsContainer()->addObject(std::make_shared<ECBaseObject>());
    MyDocument* opened = MyEmbeddedDocument::openEmbeddedDocumentForEmbedderDocument(embedder, inner);
    auto* embedded = qobject_cast<MyEmbeddedDocument*>(opened);
    QVERIFY(embedded);
    QCOMPARE(MyEmbeddedDocument::openEmbeddedDocumentForEmbedderDocument(embedder, inner), opened);  // no second window
    QCOMPARE(embedded->displayName(), LocalizedFormat("_EmbeddedDocumentName", embedder->displayName()));
    // These commands act on a file, which an embedded document does not have of its own. The
    // expected value is an explicit false; an empty optional would not compare equal to it.
    for (const char* action : {"saveDocument", "saveDocumentAs", "revertDocumentToSaved"}) {
      QCOMPARE(embedded->validateUserInterfaceItem(action, nullptr), std::optional<bool>(false));
    }
    // An edit in the embedded window belongs to the embedder's file.
    embedded->objectsContainer()->setSize(QSizeF(99, 99));
    // The change travels from the embedded window to the embedder, so the test waits for it, then
    // checks that the embedded document itself stays unedited.
    QTRY_VERIFY(embedder->isDocumentEdited());
    QVERIFY(!embedded->isDocumentEdited());
    // Becomes null when the embedded document is destroyed, so the test can see that closing the
    // embedder takes it along.
    QPointer<MyEmbeddedDocument> watch(embedded);
    embedder->close();
    QTRY_VERIFY(!watch);
    // The embedded window's end leaves the embedder's objects alone.
    QVERIFY(inner->objectsContainer());
    QCOMPARE(inner->objectsContainer()->size(), QSizeF(99, 99));
    QCOMPARE(inner->objectsContainer()->objects().size(), 1);
  }

  void svgOpensAsAnUntitledDocument() {
    MyDocument* doc = nullptr;
    // Its picture is named by a path beside the file.
    QImage picture(8, 4, QImage::Format_ARGB32);
    // The pixels of a new QImage are uninitialised, so the picture is filled before it is saved.
    picture.fill(Qt::blue);
    openSVG(controller, "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'>"
                        "<rect x='10' y='10' width='50' height='30' fill='red'/><image x='70' y='10' href='pic.png'/></svg>", &doc, picture);
    QVERIFY(doc);
    QCOMPARE(doc->objectsContainer()->size(), QSizeF(120, 80));
    QCOMPARE(doc->objectsContainer()->objects().size(), 2);
    // Objects keep the order of the drawing, so the image element, written after the rectangle,
    // comes last.
    QVERIFY(std::dynamic_pointer_cast<ECImageObject>(doc->objectsContainer()->objects().last()));
    // Saving must ask for a place: the document is untitled and of our own type.
    QCOMPARE(doc->fileType(), MyDocumentTypeEmblora);
    QVERIFY(doc->fileUrl().isEmpty());
    QVERIFY(!doc->undoManager()->canUndo());
    // It keeps the drawing's name, and Save As offers the drawing's folder.
    QCOMPARE(doc->displayName(), QStringLiteral("drawing"));
    FilePanelRequest asked;
    // An empty list is the answer of a user who cancels. The request is kept so that its proposed
    // name and folder can be checked.
    FilePanels::setTestResponder([&](const FilePanelRequest& r) {
      asked = r;
      return QList<QUrl>();
    });
    // File ▸ Save As… has the desktops' keys even where Qt's key table gives it none.
    QAction* saveAs = nullptr;
    // Commands are recognised by their emblora_action property and not by their title, which
    // depends on the language.
    for (QAction* a : doc->mainWindow()->menuBar()->findChildren<QAction*>())
      if (a->property("emblora_action").toByteArray() == "saveDocumentAs") saveAs = a;
    QVERIFY(saveAs);
    QCOMPARE(saveAs->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    saveAs->trigger();
    // asked starts with an empty title, so a title shows that the panel request has arrived.
    QTRY_VERIFY(!asked.title.isEmpty());
    FilePanels::setTestResponder({});
    QCOMPARE(asked.proposedName, QStringLiteral("drawing"));
    // After the cancelled panel the document still has no file.
    QVERIFY(doc->fileUrl().isEmpty());
    // File ▸ Open Recent and the start window offer it again as what it is: a drawing that opening imports.
    QUrl drawing;
    // The path was made inside openSVG, so the recent list is searched by file name to learn the
    // folder.
    for (const QUrl& url : controller->recentDocumentURLs())
      if (url.fileName() == QLatin1String("drawing.svg")) drawing = url;
    QVERIFY(drawing.isLocalFile());
    QCOMPARE(asked.directory, QFileInfo(drawing.toLocalFile()).absolutePath());
    QMenu* recent = nullptr;
    for (QMenu* m : doc->mainWindow()->menuBar()->findChildren<QMenu*>())
      if (m->title() == Localized("_Menu_OpenRecent")) recent = m;
    QVERIFY(recent);
    // The menu is filled when it is about to show. Emitting the signal does that without opening
    // it on the screen.
    emit recent->aboutToShow();
    QStringList titles;
    for (QAction* a : recent->actions()) titles << a->text();
    QVERIFY2(titles.contains(LocalizedFormat("_RecentDocuments_ImportedEntry", QStringLiteral("drawing.svg"))), qPrintable(titles.join(", ")));
    // An Emblora document is listed by its own name.
    const QString saved = QFileInfo(drawing.toLocalFile()).absolutePath() + "/bakery.emblora";
    QVERIFY(!ECDocument::writeDocumentToPath(doc->document().get(), saved));
    controller->noteNewRecentDocumentURL(QUrl::fromLocalFile(saved));
    // The second argument decides whether the extension is kept: bakery.emblora with true, bakery
    // with false.
    QCOMPARE(controller->titleForRecentDocumentURL(QUrl::fromLocalFile(saved), true), QStringLiteral("bakery.emblora"));
    QCOMPARE(controller->titleForRecentDocumentURL(QUrl::fromLocalFile(saved), false), QStringLiteral("bakery"));
  }

  // Drawings that once took minutes to draw open in a window and show their picture.
  void costlySVGsOpenWithTheirPicture_data() { EmbloraTest::addCostlyDrawingRows(); }
  void costlySVGsOpenWithTheirPicture() {
    // Each row brings a drawing, the points to probe and the colours expected at those points.
    QFETCH(QByteArray, svg);
    QFETCH(QPolygon, points);
    QFETCH(QList<QRgb>, colors);
    MyDocument* doc = nullptr;
    openSVG(controller, svg, &doc);
    QVERIFY(doc);
    QTRY_VERIFY(doc->mainWindow());
    // The canvas draws it as the window is shown.
    QVERIFY(QTest::qWaitForWindowExposed(doc->mainWindow()));
    // Rendered separately from the window, so the colours do not depend on the window's zoom or
    // scroll position.
    const auto image = ECCompositor::imageFromObjectsContainer(doc->document()->objectsContainerRef(), QSizeF(200, 200), 1, 1, true, false);
    QVERIFY(image);
    QString why;
    // Converted to ARGB32 so that the pixels are read in a known format.
    QVERIFY2(EmbloraTest::showsColorsAt(image->createCGImageRef().convertToFormat(QImage::Format_ARGB32), points, colors, &why), qPrintable(why));
  }

  void aNewWindowOpensFittedAndCentred_data() {
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<bool>("autoAdjustIsDefault");
    QTest::addColumn<bool>("smallestZoom");
    QTest::newRow("larger than the window") << QSize(600, 400) << false << false;
    QTest::newRow("smaller than the window, auto-fit by default") << QSize(120, 80) << true << false;
    // A canvas this large would need a zoom below the smallest allowed, so the zoom stops at that
    // limit and the canvas remains larger than the view.
    QTest::newRow("too large even at the smallest zoom") << QSize(16000, 16000) << false << true;
  }
  void aNewWindowOpensFittedAndCentred() {
    QFETCH(QSize, canvas);
    QFETCH(bool, autoAdjustIsDefault);
    QFETCH(bool, smallestZoom);
    // Stored before the window is opened, because loading the window reads it.
    defaults()->setBool(autoAdjustIsDefault, CanvasSettings::autoAdjustZoomLevelIsDefault.name());
    MyDocument* doc = openNewDocumentWindow(controller, canvas);
    CanvasView* view = doc->mainWindow()->canvasView();
    QVERIFY(doc->mainWindow()->isVisible());
    const QRectF visible = view->visibleRect();
    const double margin = 48;  // twice the canvas's content spacing; no rulers
    // The smaller ratio wins, so both directions fit. For a visible area of 888 by 648 and a
    // canvas of 600 by 400, (888 - 48) / 601 is about 1.398 and (648 - 48) / 401 about 1.496, so
    // the zoom would be 1.398.
    const double fit = std::min((visible.width() - margin) / (canvas.width() + 1), (visible.height() - margin) / (canvas.height() + 1));
    if (smallestZoom) {
      QCOMPARE(view->zoomFactor(), CanvasView::minimumZoomFactor);
    } else {
      QVERIFY2(std::abs(view->zoomFactor() - fit) < 1e-6, qPrintable(QStringLiteral("zoom %1, fit %2").arg(view->zoomFactor()).arg(fit)));
    }
    QCOMPARE(view->autoAdjustZoomSizeToFitIfViewIsResized(), autoAdjustIsDefault);
    // Loading reads the setting and leaves it as the user set it.
    QCOMPARE(defaults()->boolForKey(CanvasSettings::autoAdjustZoomLevelIsDefault.name()), autoAdjustIsDefault);
    // Pending layout and scrolling have to finish before the position is measured.
    QApplication::processEvents();
    // Compares the two centres in one coordinate system; a difference of up to 1 in either
    // direction is allowed for rounding.
    const QPointF offset = view->canvasRootLayer()->currentFrameOfContentArea().center() - view->visibleRect().center();
    QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
             qPrintable(QStringLiteral("the canvas is %1, %2 off the centre").arg(offset.x()).arg(offset.y())));
    // A canvas larger than the view can only be centred by scrolling, so an origin of 0, 0 would
    // mean that it was never scrolled.
    if (smallestZoom) QVERIFY(view->visibleRect().topLeft() != QPointF(0, 0));  // scrolled to the middle
  }

  void theFontCommandOpensThePanelAndConvertsEverySelectedText() {
    MyDocument* doc = openNewDocumentWindow(controller, QSize(500, 500));
    MainWindow* window = doc->mainWindow();
    // Font choices go to the canvas of the main window, so this window has to be the main one
    // before the command is used.
    makeMain(window);
    if (QTest::currentTestFailed()) return;
    const QStringList families = QFontDatabase::families();
    // Without these families Qt would silently substitute another, and the comparisons of names
    // further down would mislead.
    QVERIFY(families.contains(QStringLiteral("DejaVu Sans")) && families.contains(QStringLiteral("DejaVu Serif")));
    ECObjectsContainer* container = doc->objectsContainer();
    const auto sans = addText(container, QStringLiteral("DejaVu Sans"), 20);
    const auto serif = addText(container, QStringLiteral("DejaVu Serif"), 40);
    // Adding the texts may have left undo steps. With these cleared, canUndo() below reports only
    // what the font panel does.
    doc->undoManager()->removeAllActions();
    // The sans text comes first both in the container and in the selection, and it is the one
    // whose family and size the panel is expected to show.
    window->canvasRootLayer()->setSelectedObjects(ECBaseObjectList{sans, serif});

    auto* command = window->findChild<QAction*>(QStringLiteral("orderFrontFontPanelAction"));
    QVERIFY(command);
    command->trigger();
    SharedFontPanel* panel = SharedFontPanel::sharedFontPanel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->dialog()->currentFont().family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(panel->dialog()->currentFont().pointSizeF(), 20.0);
    QVERIFY(!panel->dialog()->currentFont().italic());  // the face the text draws with, not the family's first
    QCOMPARE(WindowActivity::instance()->mainWindow(), window);  // the panel leaves the document window main
    QVERIFY(!doc->undoManager()->canUndo());  // showing the selection's font changed nothing

    // A new size: every selected text takes it and keeps its own family.
    QFont bigger = panel->dialog()->currentFont();
    bigger.setPointSizeF(55);
    // Just the size differs from the font shown before, so just the size is applied: the serif
    // text goes from 40 to 55 and stays serif.
    panel->dialog()->setCurrentFont(bigger);
    QCOMPARE(sans->font().pointSizeF(), 55.0);
    QCOMPARE(serif->font().pointSizeF(), 55.0);
    QCOMPARE(serif->font().family(), QStringLiteral("DejaVu Serif"));
    QVERIFY(!sans->font().italic() && !serif->font().italic());
    QCOMPARE(serif->font().weight(), QFont::Normal);
    // A new family: sizes stay.
    QFont mono = bigger;
    mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
    // Now the family alone differs, so both texts change family and keep the size of 55.
    panel->dialog()->setCurrentFont(mono);
    QCOMPARE(sans->font().family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(serif->font().family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(serif->font().pointSizeF(), 55.0);

    // Each choice is one undo step for all texts.
    doc->undoManager()->undo();
    QCOMPARE(sans->font().family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(serif->font().family(), QStringLiteral("DejaVu Serif"));
    // Steps come back in reverse order. The serif text goes from Sans Mono 55 to Serif 55 with the
    // first undo and to Serif 40 with the second.
    doc->undoManager()->undo();
    QCOMPARE(sans->font().pointSizeF(), 20.0);
    QCOMPARE(serif->font().pointSizeF(), 40.0);

    // Another window's canvas is not the main one: a choice leaves its texts alone.
    MyDocument* other = openNewDocumentWindow(controller, QSize(500, 500));
    const auto otherText = addText(other->objectsContainer(), QStringLiteral("DejaVu Serif"), 30);
    other->mainWindow()->canvasRootLayer()->setSelectedObjects(ECBaseObjectList{otherText});
    window->canvasRootLayer()->setSelectedObjects(ECBaseObjectList{sans});
    // Opening the second window may have made that one main, so the first is made main again
    // before the next choice.
    makeMain(window);
    if (QTest::currentTestFailed()) return;
    QFont small = panel->dialog()->currentFont();
    small.setPointSizeF(12);
    panel->dialog()->setCurrentFont(small);
    QCOMPARE(sans->font().pointSizeF(), 12.0);
    QCOMPARE(otherText->font().pointSizeF(), 30.0);
    // The panel is shared by the whole application, so it is hidden for the tests that follow.
    panel->dialog()->hide();
  }

  // A family picked in the font panel's list gives the texts its regular face, not the family's first style
  // or the style the text had; the sample line is tall enough for the size shown.
  void choosingAFamilyGivesItsRegularStyle() {
    MyDocument* doc = openNewDocumentWindow(controller, QSize(500, 500));
    MainWindow* window = doc->mainWindow();
    makeMain(window);
    if (QTest::currentTestFailed()) return;
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")));
    // A bold serif: the sans family has a bold style too, which the dialog would keep.
    const auto text = addText(doc->objectsContainer(), QStringLiteral("DejaVu Serif"), 72);
    // The bold style is applied to a copy of the text's font and set back before the panel opens,
    // so the panel starts from a bold face.
    QFont bold = text->font();
    bold.setBold(true);
    text->textContainer()->setFont(bold);
    window->canvasRootLayer()->setSelectedObjects(ECBaseObjectList{text});
    auto* command = window->findChild<QAction*>(QStringLiteral("orderFrontFontPanelAction"));
    QVERIFY(command);
    command->trigger();
    QFontDialog* dialog = SharedFontPanel::sharedFontPanel()->dialog();
    QVERIFY(dialog && dialog->isVisible());
    // The family list, as a click in it picks.
    QListView* families = nullptr;
    QModelIndex sans;
    for (QListView* list : dialog->findChildren<QListView*>()) {
      // The dialog has several lists, and only the one with this entry is the family list. The
      // exact match keeps "DejaVu Sans Mono" from being taken for it.
      const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("DejaVu Sans"), 1, Qt::MatchExactly);
      if (!found.isEmpty()) families = list, sans = found.first();
    }
    QVERIFY(families);
    // Setting the current index goes through the list's selection handling, so the dialog reacts
    // as it does to a choice by the user.
    families->setCurrentIndex(sans);
    QCOMPARE(text->font().family(), QStringLiteral("DejaVu Sans"));
    // Book is the name DejaVu Sans gives its regular style. QFontInfo describes the font really in
    // use, while QFont would only repeat what was asked for.
    QCOMPARE(QFontInfo(text->font()).styleName(), QStringLiteral("Book"));
    QVERIFY(!QFontInfo(text->font()).italic() && QFontInfo(text->font()).weight() == QFont::Normal);
    // Choosing a family leaves the size of 72 alone.
    QCOMPARE(text->font().pointSizeF(), 72.0);
    // The sample shows the whole height of its letters.
    QLineEdit* sample = nullptr;
    // The sample line is the line edit that sits directly in a group box; the dialog's other line
    // edits have a different parent.
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
      if (qobject_cast<QGroupBox*>(edit->parentWidget())) sample = edit;
    QVERIFY(sample);
    // The layout adapts to the large sample font through events, so the height is polled.
    QTRY_VERIFY2(sample->height() >= QFontMetrics(sample->font()).height(),
                 qPrintable(QStringLiteral("%1 px for %2 px letters").arg(sample->height()).arg(QFontMetrics(sample->font()).height())));
    dialog->hide();
  }

  // Commands that cannot work are off, from the moment the window is built (a shortcut pressed before a
  // menu was opened included); help entries whose target is missing are not shown.
  void commandsThatCannotWorkAreOff_data() {
    // Disabled and hidden are separate columns, because a help entry without its target must be
    // both.
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<bool>("provideTarget");  // a user guide file, a support address
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");
    // A document prints through the core's print view: both work, so both are on.
    QTest::newRow("page setup works") << QByteArray("runPageLayout") << false << true << true;
    QTest::newRow("print works") << QByteArray("printDocument") << false << true << true;
    QTest::newRow("new from template") << QByteArray("newDocumentFromTemplate") << false << true << true;
    QTest::newRow("user guide missing") << QByteArray("openUserGuide") << false << false << false;
    QTest::newRow("user guide installed") << QByteArray("openUserGuide") << true << true << true;
    QTest::newRow("support page unset") << QByteArray("contactSupport") << false << false << false;
    QTest::newRow("support page set") << QByteArray("contactSupport") << true << true << true;
    QTest::newRow("save still works") << QByteArray("saveDocument") << false << true << true;
  }
  void commandsThatCannotWorkAreOff() {
    QFETCH(QByteArray, action);
    QFETCH(bool, provideTarget);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);
    const QString guideFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/doc";
    const QString guide = guideFolder + "/Emblora_" + Localized("_UserGuideName") + ".pdf";
    // Each row starts with neither target present, whatever an earlier row left behind.
    QFile::remove(guide);
    defaults()->removeObjectForKey(ShellSettings::supportPageURL.name());
    // The file is closed at the end of this block and is therefore complete before the window is
    // built.
    if (provideTarget && action == "openUserGuide") {
      QVERIFY(QDir().mkpath(guideFolder));
      QFile file(guide);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(EmbloraTest::onePagePdf(QSizeF(100, 100), Qt::white));
    }
    if (provideTarget && action == "contactSupport")
      defaults()->setObject(QStringLiteral("https://support.example.com"), ShellSettings::supportPageURL.name());

    // The window is opened only after the targets are in place, because the state of the commands
    // is checked as it stands right after building.
    MyDocument* doc = openNewDocumentWindow(controller, QSize(300, 200));
    QAction* item = nullptr;
    QMenu* menu = nullptr;
    for (QAction* top : doc->mainWindow()->menuBar()->actions()) {
      if (!top->menu()) continue;
      // Looks at the entries directly inside the top-level menus and not at submenus. The owning
      // menu is remembered so that its aboutToShow can be emitted later.
      for (QAction* a : top->menu()->actions()) {
        if (a->property("emblora_action").toByteArray() == action) {
          item = a;
          menu = top->menu();
        }
      }
    }
    QVERIFY(item);
    // Checked once before any menu has opened, which is the state a shortcut meets, and again
    // after aboutToShow has refreshed the menu.
    QCOMPARE(item->isEnabled(), enabled);
    QCOMPARE(item->isVisible(), visible);
    emit menu->aboutToShow();
    QCOMPARE(item->isEnabled(), enabled);
    QCOMPARE(item->isVisible(), visible);
    QFile::remove(guide);
    defaults()->removeObjectForKey(ShellSettings::supportPageURL.name());
  }

  // Closing the last document leaves nothing of its window behind (the canvas bar's pop-ups included), and
  // the pictures cached while it was open go with it.
  void closingTheLastDocumentLeavesNothingOfItsWindow() {
    StartupWindowController* startup = StartupWindowController::sharedStartupWindowController();
    // The startup window is shown before the widgets are listed, so its own widgets count as
    // present beforehand and are not reported as left over.
    startup->show();
    QTRY_VERIFY(startup->isVisible());
    const QWidgetList widgets = QApplication::allWidgets();
    // Kept as a set of addresses for the comparison at the end; the pointers are only compared,
    // not followed.
    const QSet<QWidget*> before(widgets.begin(), widgets.end());
    MyDocument* doc = nullptr;
    openSVG(controller,
            "<svg xmlns='http://www.w3.org/2000/svg' width='80' height='60'><rect width='40' height='30'/></svg>",
            &doc);
    QVERIFY(doc && doc->mainWindow());
    // These pointers turn null when the pop-ups are destroyed. They are looked up while the window
    // is open, as afterwards there is nothing left to search.
    const QPointer<QComboBox> zoom = doc->mainWindow()->findChild<QComboBox*>(QStringLiteral("zoomPopupButton"));
    const QPointer<QComboBox> renderMode =
        doc->mainWindow()->findChild<QComboBox*>(QStringLiteral("renderModePopupButton"));
    QVERIFY(zoom && renderMode);
    // Until the canvas bar has laid out its items, which then hold the pop-ups.
    QTRY_VERIFY(zoom->parentWidget()->inherits("ButtonBarItemView") &&
                renderMode->parentWidget()->inherits("ButtonBarItemView"));
    // Stands for a picture cached while drawing. It must be gone from the application-wide cache
    // once the last document has closed.
    QVERIFY(QPixmapCache::insert(QStringLiteral("drawn while open"), QPixmap(8, 8)));
    doc->close();
    QTRY_VERIFY(startup->isVisible());
    // The widgets may be deleted through the event loop, so the test waits for both to go before
    // it lists what is left.
    QTRY_VERIFY(!zoom && !renderMode);
    QStringList left;
    // Collects class and object names instead of stopping at the first hit, so a failure names
    // everything that stayed behind.
    for (QWidget* w : QApplication::allWidgets()) {
      if (!before.contains(w))
        left << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    QPixmap cached;
    QVERIFY(!QPixmapCache::find(QStringLiteral("drawn while open"), &cached));
  }

  void startupWindowReturnsAfterTheLastDocument() {
    auto* doc = new MyDocument();
    controller->addDocument(doc);
    doc->makeWindowControllers();
    // Making the document's window has to leave the startup window hidden, so that its return
    // after the close means something.
    QVERIFY(!StartupWindowController::sharedStartupWindowController()->isVisible());
    doc->close();
    // The window may come back a little after the close, so it is given up to two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(StartupWindowController::sharedStartupWindowController()->isVisible(), 2000);
  }
};

// The environment is isolated before the application object is built, so settings and folders are
// redirected by the time Qt starts up.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestMyDocument t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_mydocument.moc"
