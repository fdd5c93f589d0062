// Images, PDF pages, SVG content and documents from files and from pasted data: the right object, placed,
// selected and named; bad files give an error and leave the document as it was; no document embeds itself.
#include "CommandsFixture.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECGroupObject.h"
#include "ECImageObject.h"
#include "ECPDFObject.h"
#include "ECRectObject.h"
#include "ECTextObject.h"
#include "Localized.h"
#include "TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>

namespace {
// The directory is made on the first call and kept in a static, so every helper and test row
// shares it. File names therefore have to differ wherever two files must exist side by side,
// because writing a name again replaces the earlier content.
QString folder() {
  static const QString dir = EmbloraTest::makeTempDir(QStringLiteral("document-commands-import"));
  return dir;
}

// The file is closed and flushed when the local QFile goes out of scope at the return, so the
// caller can hand the path to an import straight away. Truncate makes a repeated name start from
// nothing instead of leaving the tail of longer old content.
QString writeFile(const QString& name, const QByteArray& bytes) {
  const QString path = QDir(folder()).filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(bytes);
  return path;
}

// The format is passed explicitly, so the bytes are PNG whatever suffix the name carries.
QString writePNG(const QString& name, QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(QColor(20, 120, 220));
  const QString path = QDir(folder()).filePath(name);
  image.save(path, "PNG");
  return path;
}

const QByteArray kSVG =
    "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'>"
    "<rect x='10' y='10' width='40' height='30' fill='#c00'/><circle cx='90' cy='40' r='20' fill='#00c'/></svg>";

// The path fills the whole 80 × 40 bounding box, so a converted page has content right up to its
// edges.
const QByteArray kEPS =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 80 40\n"
    "newpath 0 0 moveto 80 0 lineto 80 40 lineto 0 40 lineto closepath 1 0 0 setrgbcolor fill\nshowpage\n%%EOF\n";

// The callback fills the document before it is written, and without one the file holds a document
// with no objects. A failed write is only logged and the path is returned all the same, so the
// failure shows in the test that opens the file. The document is torn down only after writing,
// since the writer still needs its contents.
QString writeDocument(const QString& name, const std::function<void(ECDocument&)>& fill = {}) {
  const auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  if (fill) fill(*document);
  const QString path = QDir(folder()).filePath(name);
  if (const auto error = ECDocument::writeDocumentToPath(document.get(), path)) qWarning() << error->localizedDescription;
  document->teardown();
  return path;
}

QUrl url(const QString& path) { return QUrl::fromLocalFile(path); }
}  // namespace

// Each test builds its own CommandsFixture on the shared controller, puts the files a user would
// choose into panelAnswer and runs a command by its slot name. It then reads the result from the
// container, the layer's selection and the lists of alerts and revealed objects that the fixture
// collects. Refusals are proved by comparing a snapshot taken before the command with one taken
// after it. Pasted and dropped content skips the panel and calls the document directly, so there
// the return value and the ECError carry the outcome.
class TestImportCommands : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;

 private slots:
  // Qt Test calls this once before the other tests, so the controller exists before any fixture
  // asks for it and the temp path is set before any document is written. Data functions that write
  // documents rely on this too.
  void initTestCase() {
    controller = new MyDocumentController();
    ECDocument::initTempPath();
  }

  // The image panel: the kind follows the content, the name follows the file.
  void imagePanel_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << writePNG(QStringLiteral("logo.png"), QSize(60, 40)) << "ECImageObject" << "logo";
    QTest::newRow("pdf") << writeFile(QStringLiteral("page.pdf"), EmbloraTest::onePagePdf(QSizeF(200, 100), Qt::red, QRectF(10, 10, 50, 30))) << "ECPDFObject" << "page";
    // The kind must be found whatever the case of the suffix, while the object's name keeps the
    // case of the file: PAGE2.PDF gives PAGE2, not page2.
    QTest::newRow("PDF in capitals") << writeFile(QStringLiteral("PAGE2.PDF"), EmbloraTest::onePagePdf(QSizeF(200, 100), Qt::red, QRectF(10, 10, 50, 30))) << "ECPDFObject" << "PAGE2";
    // Only the last suffix is cut off, so my.logo.png becomes my.logo and not my.
    QTest::newRow("two dots") << writePNG(QStringLiteral("my.logo.png"), QSize(10, 10)) << "ECImageObject" << "my.logo";
    // This row exists only where a gs executable is on the search path. On other machines it is
    // left out, so a missing tool does not count as a failure.
    if (!QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty()) {
      QTest::newRow("eps as a pdf page") << writeFile(QStringLiteral("art.eps"), kEPS) << "ECPDFObject" << "art";
    }
  }
  void imagePanel() {
    QFETCH(QString, path);
    QFETCH(QString, className);
    QFETCH(QString, name);
    CommandsFixture f(controller);
    f.panelAnswer = {url(path)};
    // The count is taken as a baseline because the test should not depend on how many steps a new
    // fixture already holds. Adding the object, selecting it and naming it must together make one
    // step, which the single undo below then takes back.
    const int undoBefore = f.undo()->undoCount();
    f.run("addImage");
    QCOMPARE(f.panelsShown, 1);
    QVERIFY2(f.alertMessages.isEmpty(), qPrintable(f.alertMessages.join(QLatin1Char('\n'))));
    QCOMPARE(f.container()->objects().size(), 1);
    const ECBaseObjectRef added = f.container()->objects().first();
    QCOMPARE(added->className(), className);
    QCOMPARE(added->userName(), name);
    // The class name alone would also match a PDF object whose data cannot be drawn, so the page
    // itself is checked as well.
    if (auto pdf = std::dynamic_pointer_cast<ECPDFObject>(added)) QVERIFY(pdf->hasReadablePage());
    // The new object has to be the whole selection, be revealed exactly once and lie fully inside
    // the visible part of the canvas.
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{added});
    QCOMPARE(f.revealed, QList<ECObjectRef>{added});
    QVERIFY(f.layer()->currentlyVisibleRect().contains(added->frame()));
    QCOMPARE(f.undo()->undoCount(), undoBefore + 1);
    QVERIFY(f.undo()->undo());
    QVERIFY(f.container()->objects().isEmpty());
  }

  // The image is 4 times as wide as it is high, and shrinking must keep that ratio. If the visible
  // canvas were 800 wide, the image could be at most 800 × 200. The width is compared with a
  // tolerance of 0.01 because the fitted size is a floating point result.
  void largeImagesShrinkToTheVisibleCanvas() {
    CommandsFixture f(controller);
    f.panelAnswer = {url(writePNG(QStringLiteral("wide.png"), QSize(4000, 1000)))};
    f.run("addImage");
    const ECBaseObjectRef added = f.container()->objects().value(0);
    QVERIFY(added);
    const QRectF visible = f.layer()->currentlyVisibleRect();
    QVERIFY(added->frame().width() <= visible.width() + 0.01);
    QVERIFY(qAbs(added->frame().width() / added->frame().height() - 4.0) < 0.01);
  }

  // Bad files: a clear message, and the document exactly as it was.
  void badFilesChangeNothing_data() {
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QString>("path");
    QTest::newRow("garbage png") << QByteArray("addImage") << writeFile(QStringLiteral("bad.png"), QByteArray(300, 'x'));
    QTest::newRow("empty file") << QByteArray("addImage") << writeFile(QStringLiteral("empty.jpg"), QByteArray());
    // A PDF keeps its cross-reference table and trailer at the end, so cutting it to 200 bytes
    // leaves a start that looks right and a file that cannot be read. Checking the header alone
    // would let it through.
    QTest::newRow("truncated pdf") << QByteArray("addImage") << writeFile(QStringLiteral("cut.pdf"), EmbloraTest::onePagePdf(QSizeF(100, 100), Qt::red, QRectF(10, 10, 50, 30)).left(200));
    QTest::newRow("text named pdf") << QByteArray("addImage") << writeFile(QStringLiteral("fake.pdf"), "hello");
    // The header and the bounding box are well formed, and the fault is an operator that does not
    // exist, so it only shows when the program is run. Unlike the good EPS, this row does not
    // depend on gs: an error is expected with or without it.
    QTest::newRow("broken eps") << QByteArray("addImage")
                                << writeFile(QStringLiteral("broken.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n/x nosuchoperator\n");
    // The path is built but nothing is written there. No other row may create a file of this name,
    // or the case would turn into a readable image.
    QTest::newRow("missing file") << QByteArray("addImage") << QDir(folder()).filePath(QStringLiteral("nothing-here.png"));
    QTest::newRow("a folder") << QByteArray("addImage") << folder();
    QTest::newRow("broken svg") << QByteArray("importSVG") << writeFile(QStringLiteral("bad.svg"), "<svg><rect></svg");
    // The file starts with the eight bytes of the PNG signature, so the content contradicts the
    // suffix and the SVG import has to refuse it by what it reads.
    QTest::newRow("image named svg") << QByteArray("importSVG") << writeFile(QStringLiteral("image.svg"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, '\0'));
    QTest::newRow("not a document") << QByteArray("embedAsCopy") << writeFile(QStringLiteral("bad.emblora"), "PK not really");
    QTest::newRow("link to a bad document") << QByteArray("embedAsFileLink") << writeFile(QStringLiteral("bad2.emblora"), QByteArray(64, '\0'));
  }
  void badFilesChangeNothing() {
    QFETCH(QByteArray, slot);
    QFETCH(QString, path);
    CommandsFixture f(controller);
    // The rectangle gives the document an object and a selection to lose. On an empty document a
    // command that cleared either of them would still compare equal.
    f.run("addRect");
    const QString before = f.snapshot();
    const ECBaseObjectList selection = f.layer()->selectedObjects();
    f.panelAnswer = {url(path)};
    f.run(slot.constData());
    // Exactly one message is wanted: none would leave the user without a reason, and two would
    // report the same failure twice.
    QCOMPARE(f.alertMessages.size(), 1);
    QVERIFY(!f.alertMessages.first().isEmpty());
    QCOMPARE(f.snapshot(), before);
    QCOMPARE(f.layer()->selectedObjects(), selection);
  }

  void cancelledPanelsChangeNothing_data() {
    QTest::addColumn<QByteArray>("slot");
    for (const char* slot : {"addImage", "importSVG", "embedAsCopy", "embedAsFileLink"}) QTest::newRow(slot) << QByteArray(slot);
  }
  void cancelledPanelsChangeNothing() {
    QFETCH(QByteArray, slot);
    CommandsFixture f(controller);
    const QString before = f.snapshot();
    // An empty list stands for a cancelled panel.
    f.panelAnswer = {};
    f.run(slot.constData());
    // Without this check the test would also pass if the command did nothing at all and never
    // reached its panel.
    QCOMPARE(f.panelsShown, 1);
    QCOMPARE(f.snapshot(), before);
    QVERIFY(f.alertMessages.isEmpty());
    // The panel's end with another result than OK changes nothing either.
    f.doc->addImagePanelDidEnd({url(writePNG(QStringLiteral("unused.png"), QSize(4, 4)))}, 0);
    QCOMPARE(f.snapshot(), before);
  }

  void svgObjectsAreAddedButNotSelected() {
    CommandsFixture f(controller);
    f.run("addRect");
    const ECBaseObjectList selection = f.layer()->selectedObjects();
    // Adding the rectangle may have revealed it, so the list is emptied and what it holds later
    // can only come from the import.
    f.revealed.clear();
    const int undoBefore = f.undo()->undoCount();
    f.panelAnswer = {url(writeFile(QStringLiteral("two.svg"), kSVG))};
    f.run("importSVG");
    QVERIFY(f.alertMessages.isEmpty());
    // The rectangle counts as one, so two means that at least one object came from the file. The
    // test leaves open whether the two shapes arrive as separate objects, giving 3, or inside one,
    // giving 2.
    QVERIFY(f.container()->objects().size() >= 2);
    QCOMPARE(f.layer()->selectedObjects(), selection);
    QVERIFY(f.revealed.isEmpty());
    // However many objects the file brings, they make one undo step, and taking it back leaves
    // only the rectangle.
    QCOMPARE(f.undo()->undoCount(), undoBefore + 1);
    QVERIFY(f.undo()->undo());
    QCOMPARE(f.container()->objects().size(), 1);
  }

  void embedAsCopyAndAsLink() {
    const QString other = writeDocument(QStringLiteral("other.emblora"), [](ECDocument& d) {
      d.objectsContainerRef()->addObject(std::make_shared<ECRectObject>());
    });
    CommandsFixture f(controller);
    f.panelAnswer = {url(other)};
    f.run("embedAsCopy");
    // value() gives a null pointer when the index is out of range, so a failed import stops at the
    // next check instead of reading past the end of the list.
    auto copy = std::dynamic_pointer_cast<ECEmbeddedDocumentObject>(f.container()->objects().value(0));
    QVERIFY(copy);
    QVERIFY(copy->embeddedDocument());
    // The empty URL is what tells a copy from a link: the copy carries its own document, here with
    // the one rectangle, and keeps no tie to the file.
    QVERIFY(copy->fileURL().isEmpty());
    QCOMPARE(copy->embeddedDocument()->objectsContainerRef()->objects().size(), 1);
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{copy});
    // The panel answer is still set, so the same file is embedded a second time. The copy stays at
    // index 0 and the link comes after it at index 1.
    f.run("embedAsFileLink");
    auto link = std::dynamic_pointer_cast<ECEmbeddedDocumentObject>(f.container()->objects().value(1));
    QVERIFY(link);
    QCOMPARE(link->fileURL().toLocalFile(), other);
    QCOMPARE(f.layer()->selectedObjects(), ECBaseObjectList{link});
    // Embedding selects the new object but does not scroll to it, unlike the image panel, which
    // reveals what it adds.
    QVERIFY(f.revealed.isEmpty());
    QVERIFY(f.alertMessages.isEmpty());
  }

  void embedsJoinTheSelectionsGroupButPastedDocumentsDoNot() {
    const QString other = writeDocument(QStringLiteral("grouped.emblora"));
    CommandsFixture f(controller);
    auto group = std::make_shared<ECGroupObject>(f.container());
    auto member = std::make_shared<ECRectObject>(f.container());
    f.container()->addNewlyCreatedObject(group);
    // The group joins the container first and the member is then added to the group. Only the
    // member is selected below, so the command has to find the group through the selected object.
    group->addSubObject(member);
    f.layer()->setSelectedObjects(ECBaseObjectList{member});
    f.panelAnswer = {url(other)};
    f.run("embedAsCopy");
    const ECBaseObjectRef embedded = f.layer()->selectedObjects().value(0);
    QVERIFY(embedded && embedded->className() == QStringLiteral("ECEmbeddedDocumentObject"));
    QCOMPARE(embedded->enclosingGroupObject(), group.get());

    // Embedding moved the selection to the new object, so it is set back to give both ways of
    // adding the same starting point.
    f.layer()->setSelectedObjects(ECBaseObjectList{member});
    QVERIFY(f.doc->addEmbeddedDocumentFromURL(url(other)));
    const ECBaseObjectRef pasted = f.layer()->selectedObjects().value(0);
    // Being different from the first object proves that the paste made and selected a new one.
    // Otherwise the check for no enclosing group could be looking at an old object.
    QVERIFY(pasted && pasted != embedded);
    QVERIFY(!pasted->enclosingGroupObject());
  }

  // A document never embeds itself: not by a link to its own file, nor through a file that links back.
  void aDocumentCannotEmbedItself_data() {
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<bool>("throughAnotherFile");
    QTest::newRow("link to its own file") << QByteArray("embedAsFileLink") << false;
    QTest::newRow("link to a file linking back") << QByteArray("embedAsFileLink") << true;
    QTest::newRow("copy of a file linking back") << QByteArray("embedAsCopy") << true;
  }
  void aDocumentCannotEmbedItself() {
    QFETCH(QByteArray, slot);
    QFETCH(bool, throughAnotherFile);
    CommandsFixture f(controller);
    // The row's tag becomes part of the name, with spaces turned into hyphens, so each row has its
    // own file: the first one uses own-link-to-its-own-file.emblora.
    const QString own = QDir(folder()).filePath(QStringLiteral("own-%1.emblora").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    QVERIFY(!ECDocument::writeDocumentToPath(f.doc->document().get(), own));
    // The open document takes the URL it was just saved under. Only then does a link to that file
    // lead back to the document itself.
    f.doc->setFileUrl(url(own));
    QString chosen = own;
    if (throughAnotherFile) {
      chosen = writeDocument(QStringLiteral("back-%1.emblora").arg(QString::fromLatin1(slot)), [&](ECDocument& d) {
        // The second file holds nothing but a link to the first, which closes a loop of two steps:
        // own to back to own. Finding it takes a look inside the chosen file, since its URL
        // differs from the document's own.
        auto back = std::make_shared<ECEmbeddedDocumentObject>();
        back->setFileURL(url(own));
        d.objectsContainerRef()->addObject(back);
      });
    }
    const QString before = f.snapshot();
    f.panelAnswer = {url(chosen)};
    f.run(slot.constData());
    QCOMPARE(f.alertMessages.size(), 1);
    QCOMPARE(f.snapshot(), before);
  }

  // A document of a newer version would be embedded empty: every way of embedding refuses it and says why.
  void aDocumentOfANewerVersionIsNotEmbedded_data() {
    QTest::addColumn<QByteArray>("slot");
    QTest::newRow("embed as a copy") << QByteArray("embedAsCopy");
    QTest::newRow("embed as a link") << QByteArray("embedAsFileLink");
    // An empty slot name selects the direct call that dropped and pasted documents go through,
    // where no panel or alert is involved.
    QTest::newRow("dropped or pasted") << QByteArray();
  }
  void aDocumentOfANewerVersionIsNotEmbedded() {
    QFETCH(QByteArray, slot);
    // One above the current version is the smallest number that has to be refused, so the test
    // also catches a limit that is off by one.
    const QString newer = writeFile(QStringLiteral("Newer.emblora"), EmbloraTest::documentPackageOfVersion(ECDocument::currentDocumentVersion + 1));
    CommandsFixture f(controller);
    const QString before = f.snapshot();
    if (slot.isEmpty()) {
      ECError error;
      // The direct call hands its reason back in the error instead of showing it. The description
      // has to name the file and the failure reason has to be the text for newer versions.
      QVERIFY(!f.doc->addEmbeddedDocumentFromURL(url(newer), QPointF(10, 10), &error));
      QCOMPARE(error.domain, QStringLiteral("EmbloraDocument"));
      QCOMPARE(error.code, 100);
      QVERIFY(error.localizedDescription.contains(QStringLiteral("Newer.emblora")));
      QCOMPARE(error.localizedFailureReason, Localized("_MyDocument_NewerVersion"));
    } else {
      f.panelAnswer = {url(newer)};
      f.run(slot.constData());
      QCOMPARE(f.alertMessages.size(), 1);
      QVERIFY(f.alertMessages.first().contains(QStringLiteral("Newer.emblora")));
    }
    QCOMPARE(f.snapshot(), before);
  }

  // The entry points the canvas uses for pasted and dropped content.
  void pastedContent() {
    CommandsFixture f(controller);
    QVERIFY(f.doc->addTextWithString(QStringLiteral("Hello")));
    auto text = std::dynamic_pointer_cast<ECTextObject>(f.layer()->selectedObjects().value(0));
    QVERIFY(text);
    QCOMPARE(text->textContainer()->text(), QStringLiteral("Hello"));
    // Without a point the text is centred on the visible part of the canvas, not on the canvas as
    // a whole.
    QVERIFY(QLineF(text->maskRect().center(), f.layer()->currentlyVisibleRect().center()).length() < 0.01);

    ECError error;
    QImage image(30, 20, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QVERIFY(f.doc->addImageWithPlatformImage(image, QPointF(100, 120), &error));
    auto imageObject = std::dynamic_pointer_cast<ECImageObject>(f.layer()->selectedObjects().value(0));
    QVERIFY(imageObject);
    // With a point, the centre of the image goes there, not its top left corner.
    QCOMPARE(imageObject->frame().center(), QPointF(100, 120));

    QVERIFY(f.doc->addPDFWithData(EmbloraTest::onePagePdf(QSizeF(100, 50), Qt::red, QRectF(10, 10, 50, 30)), std::nullopt, &error));
    QCOMPARE(f.layer()->selectedObjects().value(0)->className(), QStringLiteral("ECPDFObject"));
    // Pasted data has no file behind it, so there is nothing to take a name from and it stays
    // empty.
    QVERIFY(f.layer()->selectedObjects().value(0)->userName().isEmpty());
  }

  void refusedPastes_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("empty text") << 0;
    QTest::newRow("only spaces") << 1;
    QTest::newRow("null image") << 2;
    QTest::newRow("garbage pdf data") << 3;
    QTest::newRow("empty pdf data") << 4;
    QTest::newRow("unreadable image file") << 5;
    QTest::newRow("remote url") << 6;
  }
  void refusedPastes() {
    QFETCH(int, kind);
    CommandsFixture f(controller);
    const QString before = f.snapshot();
    ECError error;
    // Starting from true means that a kind without a case in the switch fails the test instead of
    // passing as a refusal.
    bool added = true;
    switch (kind) {
      case 0: added = f.doc->addTextWithString(QString()); break;
      case 1: added = f.doc->addTextWithString(QStringLiteral(" \n\t ")); break;
      case 2: added = f.doc->addImageWithPlatformImage(QImage(), std::nullopt, &error); break;
      case 3: added = f.doc->addPDFWithData("%PDF-1.4 nonsense", std::nullopt, &error); break;
      case 4: added = f.doc->addPDFWithData(QByteArray(), std::nullopt, &error); break;
      case 5: added = f.doc->addObjectFromFileURL(url(writeFile(QStringLiteral("x.gif"), "GIF89a")), QPointF(1, 1), &error); break;
      case 6: added = f.doc->addObjectFromFileURL(QUrl(QStringLiteral("https://example.com/a.png")), std::nullopt, &error); break;
    }
    QVERIFY(!added);
    QCOMPARE(f.snapshot(), before);
    QVERIFY(f.alertMessages.isEmpty());
    // The two text kinds have no error parameter, so for them only the return value counts. For
    // the remote URL the test asks for a refusal but leaves open whether an error is filled in.
    if (kind >= 2 && kind <= 5) QVERIFY(error.isError());
  }

  // Files dropped on the canvas, by extension.
  void droppedFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("selected");
    QTest::newRow("png") << writePNG(QStringLiteral("drop.png"), QSize(20, 20)) << "ECImageObject" << true;
    QTest::newRow("pdf") << writeFile(QStringLiteral("drop.pdf"), EmbloraTest::onePagePdf(QSizeF(600, 600), Qt::red, QRectF(10, 10, 50, 30))) << "ECPDFObject" << true;
    // The class name stays empty because it is not read: an import that selects nothing leaves the
    // test before the comparison.
    QTest::newRow("svg") << writeFile(QStringLiteral("drop.svg"), kSVG) << "" << false;
    QTest::newRow("document") << writeDocument(QStringLiteral("drop.emblora")) << "ECEmbeddedDocumentObject" << true;
  }
  void droppedFiles() {
    QFETCH(QString, path);
    QFETCH(QString, className);
    QFETCH(bool, selected);
    CommandsFixture f(controller);
    ECError error;
    QVERIFY2(f.doc->addObjectFromFileURL(url(path), QPointF(300, 200), &error), qPrintable(error.localizedDescription));
    QVERIFY(!f.container()->objects().isEmpty());
    if (!selected) {
      QVERIFY(f.layer()->selectedObjects().isEmpty());
      return;
    }
    const ECBaseObjectRef added = f.layer()->selectedObjects().value(0);
    QVERIFY(added);
    QCOMPARE(added->className(), className);
    // Whatever the size of the content, its centre has to land on the drop point.
    QVERIFY(QLineF(added->maskRect().center(), QPointF(300, 200)).length() < 0.01);
  }

  void aPDFFileWithoutADropPointKeepsItsPlace() {
    CommandsFixture f(controller);
    // At zoom 1 the two possible rules would give the same size. At zoom 2 they differ: 600 × 300
    // fitted into 300 × 300 is halved to 300 × 150, and dividing by the zoom as well would give
    // 150 × 75.
    f.layer()->setZoomFactor(2);
    QVERIFY(f.doc->addPDFFromURL(url(writeFile(QStringLiteral("kept.pdf"), EmbloraTest::onePagePdf(QSizeF(600, 300), Qt::red, QRectF(10, 10, 50, 30))))));
    const ECBaseObjectRef added = f.container()->objects().value(0);
    QVERIFY(added);
    // Standard size (fitted into 300 × 300) not divided by the zoom, not centred.
    QCOMPARE(added->size(), QSizeF(300, 150));
    QCOMPARE(added->position(), QPointF(0, 0));
    QCOMPARE(added->userName(), QStringLiteral("kept"));
  }
};

int main(int argc, char** argv) {
  // The environment is set up before QApplication is built, because Qt reads environment variables
  // while the application starts.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestImportCommands test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_import.moc"
