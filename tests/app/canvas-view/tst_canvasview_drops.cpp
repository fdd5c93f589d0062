// Files, images, PDF data and text dropped or pasted on the canvas become objects: selected, named after
// their files, PDF files not centred; bad files end the drop and change nothing after the objects made so far.
#include "Alert.h"
#include "ECDocument.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECImageObject.h"
#include "ECObjectsContainer.h"
#include "ECPDFObject.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "CanvasTestFixture.h"
#include "MainWindow.h"
#include "MyDocument.h"
#include "TestSupport.h"
#include "WindowActivity.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// A drop arrives only at the widget that accepted the drag's entry.
bool drop(CanvasView* view, QMimeData* data) {
  // Entry and drop use the same point, which lies inside the 700 by 600 canvases of these cases.
  const QPoint p(200, 200);
  QDragEnterEvent enter(p, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &enter);
  // A refused entry ends here without a drop event. The events do not own the data, so it is freed
  // on this path as well as after the drop: callers hand over ownership and must not touch the
  // data afterwards.
  if (!enter.isAccepted()) {
    delete data;
    return false;
  }
  QDropEvent e(p, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &e);
  delete data;
  // The accepted flag lives in the event on the stack, so it can be read after the data is gone.
  return e.isAccepted();
}

// Turns local paths into file URLs in the given order, which is the order the multi-file case
// relies on. The files need not exist. The caller owns the result until it passes it to drop().
QMimeData* filesData(const QStringList& paths) {
  auto* m = new QMimeData;
  QList<QUrl> urls;
  for (const auto& p : paths) urls << QUrl::fromLocalFile(p);
  m->setUrls(urls);
  return m;
}

// Returns an empty string if the file cannot be opened. The bytes are flushed when the QFile goes
// out of scope, so the file is complete once the caller has the path.
QString writeFile(const QString& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir + QLatin1Char('/') + name;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(bytes);
  return path;
}

// Writes a real, decodable 30 by 20 image and returns an empty string if saving fails.
QString writePng(const QString& dir, const QString& name) {
  QImage image(30, 20, QImage::Format_ARGB32);
  image.fill(QColor(10, 120, 200));
  const QString path = dir + QLatin1Char('/') + name;
  return image.save(path, "PNG") ? path : QString();
}

// The painter is declared after the writer and so destroyed first on return. Its end finishes the
// page and the PDF, which is why a caller can read the file straight away.
QString writePdf(const QString& dir, const QString& name) {
  const QString path = dir + QLatin1Char('/') + name;
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QSizeF(100, 80), QPageSize::Point));
  QPainter p(&writer);
  p.fillRect(QRectF(0, 0, 50, 40), Qt::red);
  return path;
}

// Holds two shapes, a rectangle and a circle; the SVG case expects at least that many objects.
const char* kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
    "<rect x='10' y='10' width='30' height='30' fill='#c00'/><circle cx='70' cy='70' r='20' fill='#0c0'/></svg>";
}  // namespace

// Cases share one temporary folder and the alert lists, while each builds its own canvas or
// document window. Files of different cases therefore have different names unless the content may
// be replaced.
class CanvasViewDropsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    m_dir = EmbloraTest::makeTempDir(QStringLiteral("drops"));
    // The responder stands in for the user: it notes both texts of an alert and picks no button.
    // One alert adds one entry to each list, so equal indexes belong together.
    Alert::setTestResponder([this](const Alert& alert) -> std::optional<int> {
      m_alerts << alert.messageText();
      m_informative << alert.informativeText();
      return std::nullopt;
    });
  }
  void init() {
    QApplication::processEvents();  // alerts of the previous case are answered a turn later
    // Cleared after the events have run. In the other order an alert still on its way would land
    // in the fresh lists and spoil the next case's count.
    m_alerts.clear();
    m_informative.clear();
  }

  void aDroppedImageFileBecomesANamedSelectedImage() {
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    // The name is expected without its extension: Sunset.png gives Sunset.
    QVERIFY(drop(c.view, filesData({writePng(m_dir, "Sunset.png")})));
    QCOMPARE(c.container()->objects().size(), 1);
    auto image = std::dynamic_pointer_cast<ECImageObject>(c.container()->objects().first());
    QVERIFY(image);
    QCOMPARE(image->userName(), QStringLiteral("Sunset"));
    QCOMPARE(c.view->canvasRootLayer()->selectedObjects(), ECBaseObjectList{image});
  }

  // The same PDF arrives twice, first as a file and then as raw data, to pin down how the two
  // routes differ in name and place.
  void aDroppedPdfFileKeepsItsName() {
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    QVERIFY(drop(c.view, filesData({writePdf(m_dir, "Letterhead.pdf")})));
    QCOMPARE(c.container()->objects().size(), 1);
    auto pdf = std::dynamic_pointer_cast<ECPDFObject>(c.container()->objects().first());
    QVERIFY(pdf);
    QCOMPARE(pdf->userName(), QStringLiteral("Letterhead"));
    // Kept for the last check, which compares the dropped object's place with the centre of the
    // visible canvas.
    const QPointF fileCentre = pdf->frame().center();

    // Pasted PDF data: centred in the visible canvas and unnamed.
    QFile file(m_dir + QStringLiteral("/Letterhead.pdf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    auto* m = new QMimeData;
    // Raw bytes carry no file name, so there is nothing to name the pasted object after.
    m->setData(CanvasPasteboard::PDFMimeType, file.readAll());
    // The clipboard takes ownership of the data, so unlike in drop() nothing is deleted here.
    QGuiApplication::clipboard()->setMimeData(m);
    c.view->paste();
    QCOMPARE(c.container()->objects().size(), 2);
    auto pasted = std::dynamic_pointer_cast<ECPDFObject>(c.container()->objects().last());
    QVERIFY(pasted);
    QVERIFY(pasted->userName().isEmpty());
    // Allows a distance of less than one canvas point, which leaves room for rounding.
    QVERIFY(QLineF(pasted->frame().center(), c.visibleCentreInCanvas()).length() < 1.0);
    QVERIFY2(QLineF(fileCentre, c.visibleCentreInCanvas()).length() > 1.0, "the dropped file was centred");
  }

  void aDroppedSvgAddsItsObjectsUnselected() {
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    QVERIFY(drop(c.view, filesData({writeFile(m_dir, "mark.svg", kSvg)})));
    // Sub-objects are counted too, so the check holds whether the shapes arrive loose or inside a
    // group.
    QVERIFY(c.container()->allObjectsIncludingSubObjects().size() >= 2);
    QVERIFY(c.view->canvasRootLayer()->selectedObjects().isEmpty());
    QVERIFY(m_alerts.isEmpty());
  }

  void aBrokenSvgSaysWhyAndAddsNothing() {
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    // The markup stops in the middle of a tag, so it cannot be parsed.
    QVERIFY(!drop(c.view, filesData({writeFile(m_dir, "broken.svg", "<svg><rect")})));
    QVERIFY(c.container()->objects().isEmpty());
    // The alert comes up after the drop has returned, so the check keeps processing events until
    // it is there or the time runs out.
    QTRY_COMPARE(m_alerts.size(), 1);
  }

  // Each row gives a file whose extension promises a format that its bytes do not deliver, except
  // the last: that one is a document package whose version is one above the current one.
  void badFilesEndTheDropWithAnAlertNamingTheFile_data() {
    QTest::addColumn<QString>("badName");
    QTest::addColumn<QByteArray>("badBytes");
    QTest::newRow("not an image") << QStringLiteral("fake.png") << QByteArray("this is text");
    QTest::newRow("not a document") << QStringLiteral("fake.emblora") << QByteArray("PK\x03\x04 nope");
    QTest::newRow("not a pdf") << QStringLiteral("fake.pdf") << QByteArray("%PDF-1.4 broken");
    QTest::newRow("a document of a newer version")
        << QStringLiteral("newer.emblora") << EmbloraTest::documentPackageOfVersion(ECDocument::currentDocumentVersion + 1);
  }
  void badFilesEndTheDropWithAnAlertNamingTheFile() {
    QFETCH(QString, badName);
    QFETCH(QByteArray, badBytes);
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    const QString good = writePng(m_dir, "first.png");
    // The bad file sits between two good ones, so the case can show both that earlier work is kept
    // and that later files are left alone.
    const QString bad = writeFile(m_dir, badName, badBytes);
    const QString later = writePng(m_dir, "later.png");
    // The drop as a whole counts as refused although its first file was added.
    QVERIFY(!drop(c.view, filesData({good, bad, later})));
    QCOMPARE(c.container()->objects().size(), 1);  // the first file stays, the one after the failure is not read
    QVERIFY(std::dynamic_pointer_cast<ECImageObject>(c.container()->objects().first()));
    // Exactly one alert, however many files follow the bad one.
    QTRY_COMPARE(m_alerts.size(), 1);
    QVERIFY2(m_alerts.first().contains(badName), qPrintable(m_alerts.first()));
    QVERIFY(!m_informative.first().isEmpty());  // and why
  }

  // What can be read depends on the machine, so the expected answers are looked up first: a gs
  // program on the path for EPS, a Qt image plugin for PSD.
  void epsAndPhotoshopFilesAreAcceptedOnlyWhereTheyCanBeRead() {
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    const bool ghostscript = !QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty();
    const bool photoshop = QImageReader::supportedImageFormats().contains("psd");
    // Neither file has been written at this point, so the answer has to come from the name and the
    // readers installed. The upper-case extension checks that case does not matter where PSD can
    // be read.
    for (const auto& [name, readable] : {std::pair{QStringLiteral("Mark.eps"), ghostscript}, std::pair{QStringLiteral("Layers.PSD"), photoshop}}) {
      // This data does not pass through drop(), which would free it, so it needs an owner here.
      std::unique_ptr<QMimeData> data(filesData({m_dir + QLatin1Char('/') + name}));
      QCOMPARE(c.view->canAcceptDrop(CanvasPasteboard(data.get())), readable);
    }
    // QSKIP leaves the function, but the loop above has already run, so the refusal is still
    // checked on machines without Ghostscript.
    if (!ghostscript) QSKIP("Ghostscript is not installed: EPS files are refused at entry");
    // What entry accepts, the canvas reads: the EPS comes in as a vector page named after its file.
    const QByteArray eps =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 80 40\n"
        "newpath 0 0 moveto 80 0 lineto 80 40 lineto 0 40 lineto closepath 1 0 0 setrgbcolor fill\nshowpage\n%%EOF\n";
    QVERIFY(drop(c.view, filesData({writeFile(m_dir, "Mark.eps", eps)})));
    QCOMPARE(c.container()->objects().size(), 1);
    // An EPS file ends up as the same object class as a PDF file.
    auto pdf = std::dynamic_pointer_cast<ECPDFObject>(c.container()->objects().first());
    QVERIFY(pdf);
    QCOMPARE(pdf->userName(), QStringLiteral("Mark"));
  }

  void aDroppedDocumentIsEmbedded() {
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    auto other = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    const QString path = m_dir + QStringLiteral("/Embedded.emblora");
    // Success is the absence of an error, hence the negation.
    QVERIFY(!ECDocument::writeDocumentToPath(other.get(), path));
    // A document file is not merged into the canvas: it arrives as one object.
    QVERIFY(drop(c.view, filesData({path})));
    QCOMPARE(c.container()->objects().size(), 1);
    QVERIFY(std::dynamic_pointer_cast<ECEmbeddedDocumentObject>(c.container()->objects().first()));
  }

  // Text takes both routes here, the drop first and the clipboard second, and each must add one
  // object of its own.
  void droppedAndPastedTextBecomesOneSelectedTextObject() {
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    auto* m = new QMimeData;
    m->setText(QStringLiteral("Acme Bakery"));
    QVERIFY(drop(c.view, m));
    QCOMPARE(c.container()->objects().size(), 1);
    // A text's frame follows its laid-out lines after placing, so its centre may drift by a few points.
    QVERIFY(QLineF(c.container()->objects().first()->frame().center(), c.visibleCentreInCanvas()).length() < 8.0);
    QGuiApplication::clipboard()->setText(QStringLiteral("Second line"));
    c.view->paste();
    QCOMPARE(c.container()->objects().size(), 2);
    // The newest object is the last in the container, so this is the pasted text and not the
    // dropped one.
    auto text = std::dynamic_pointer_cast<ECTextObject>(c.container()->objects().last());
    QVERIFY(text);
    QCOMPARE(text->textContainer()->text(), QStringLiteral("Second line"));
    // The paste replaces the selection: the dropped text must not be in it.
    QCOMPARE(c.view->canvasRootLayer()->selectedObjects(), ECBaseObjectList{text});
  }

  // The same drop as into the bare fixture, but into a window that belongs to a document. Checks
  // that the object lands in that document's container and can be undone.
  void aDocumentWindowsCanvasAddsThroughItsDocument() {
    auto* doc = new MyDocument();
    doc->makeWindowControllers();
    QVERIFY(doc->mainWindow());
    CanvasView* view = doc->mainWindow()->canvasView();
    QVERIFY(view);
    doc->mainWindow()->show();
    // Lets the window's show and layout events run before the drop is sent to its viewport.
    QApplication::processEvents();
    QVERIFY(drop(view, filesData({writePng(m_dir, "Badge.png")})));
    QCOMPARE(doc->objectsContainer()->objects().size(), 1);
    const auto image = std::dynamic_pointer_cast<ECImageObject>(doc->objectsContainer()->objects().first());
    QVERIFY(image);
    QCOMPARE(image->userName(), QStringLiteral("Badge"));
    QCOMPARE(view->canvasRootLayer()->selectedObjects(), ECBaseObjectList{image});
    // The container is the document's own, so the drop has to be on the document's undo manager.
    QVERIFY(doc->undoManager()->canUndo());
    doc->close();
  }

  // Pasted text, images and PDF data become one object, centred in the visible canvas and selected, in a
  // preview canvas of its own as in a document window.
  void pastedContentBecomesOneCentredSelectedObject_data() {
    // The kinds are 0 for text, 1 for an image and 2 for PDF data. Crossed with the two places
    // this makes six rows.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("inDocumentWindow");
    QTest::addColumn<QString>("className");
    for (bool window : {false, true}) {
      const char* where = window ? "document window" : "canvas";
      // addRow formats the name like printf, giving for example "text, canvas".
      QTest::addRow("text, %s", where) << 0 << window << "ECTextObject";
      QTest::addRow("image, %s", where) << 1 << window << "ECImageObject";
      QTest::addRow("pdf, %s", where) << 2 << window << "ECPDFObject";
    }
  }
  void pastedContentBecomesOneCentredSelectedObject() {
    QFETCH(int, kind);
    QFETCH(bool, inDocumentWindow);
    QFETCH(QString, className);
    // Just one of fixture and doc is set in a row. The steps after the branch use only view, so
    // they are the same for both places.
    std::unique_ptr<CanvasTestFixture> fixture;
    QPointer<MyDocument> doc;
    CanvasView* view = nullptr;
    if (inDocumentWindow) {
      doc = new MyDocument();
      // Much larger than a window, so that there is somewhere to scroll to and the visible centre
      // can differ from the canvas's middle.
      doc->objectsContainer()->setSize(QSizeF(3000, 2000));
      doc->makeWindowControllers();
      view = doc->mainWindow()->canvasView();
      view->setZoomFactor(1);
      view->scrollRectToVisible(QRectF(1200, 300, 10, 10));  // not the canvas's middle
    } else {
      // An empty list replaces the default rectangles, so the pasted object is the only one in the
      // container.
      fixture = std::make_unique<CanvasTestFixture>(QSize(700, 600), QSizeF(1500, 1500), QList<QRectF>{});
      view = fixture->view;
      view->scrollRectToVisible(QRectF(600, 500, 10, 10));
    }
    // The scrolling has to settle before the paste, because the visible area decides where the
    // object goes.
    QApplication::processEvents();
    ECObjectsContainer* container = view->objectsContainer();
    auto* m = new QMimeData;
    if (kind == 0) m->setText(QStringLiteral("Acme Bakery"));
    if (kind == 1) {
      QImage image(40, 30, QImage::Format_ARGB32);
      // A new QImage has undefined pixels, so it is filled before use.
      image.fill(Qt::green);
      m->setImageData(image);
    }
    if (kind == 2) m->setData(CanvasPasteboard::PDFMimeType, EmbloraTest::onePagePdf(QSizeF(100, 80), Qt::red));
    QGuiApplication::clipboard()->setMimeData(m);
    view->paste();
    QCOMPARE(container->objects().size(), 1);
    const ECBaseObjectRef added = container->objects().first();
    QCOMPARE(added->className(), className);
    QCOMPARE(view->canvasRootLayer()->selectedObjects(), ECBaseObjectList{added});
    const QPointF visibleCentre = view->canvasRootLayer()->convertPointFromRootLayerToCanvasCoordinates(view->visibleRect().center());
    // In the 1500 wide fixture canvas the middle is at 750, so an object centred on the canvas
    // instead of the visible area would fail the distance check below.
    QVERIFY(visibleCentre.x() > 800);  // the test scrolled away from the canvas's middle
    // A text's frame follows its laid-out lines after placing, so its centre may drift by a few points.
    const double tolerance = kind == 0 ? 8.0 : 1.0;
    // The message gives both points, so a failure shows in which direction the object is off.
    QVERIFY2(QLineF(added->frame().center(), visibleCentre).length() < tolerance,
             qPrintable(QStringLiteral("%1, %2 against %3, %4").arg(added->frame().center().x()).arg(added->frame().center().y())
                            .arg(visibleCentre.x()).arg(visibleCentre.y())));
    QVERIFY(m_alerts.isEmpty());
    // Rows without a document window leave the pointer null.
    if (doc) doc->close();
  }

  // The paste counterpart of the broken files: the data has the right type but cannot be read, so
  // the canvas stays empty and one alert appears.
  void unreadablePastedDataSaysWhy() {
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    auto* m = new QMimeData;
    m->setData(CanvasPasteboard::PDFMimeType, "%PDF-1.4 broken");
    QGuiApplication::clipboard()->setMimeData(m);
    c.view->paste();
    QVERIFY(c.container()->objects().isEmpty());
    QTRY_COMPARE(m_alerts.size(), 1);
  }

 private:
  // Set once in initTestCase() and used by all cases that write files.
  QString m_dir;
  // Refilled for each case: init() empties both lists.
  QStringList m_alerts;
  QStringList m_informative;
};

int main(int argc, char** argv) {
  // Comes before the application object, which already reads the environment while it is being
  // built.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  CanvasViewDropsTest test;
  // qExec returns the number of failed cases, so the exit code is 0 only when all pass.
  return QTest::qExec(&test, argc, argv);
}

#include "tst_canvasview_drops.moc"
