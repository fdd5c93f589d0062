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
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// A drop arrives only at the widget that accepted the drag's entry.
bool drop(CanvasView* view, QMimeData* data) {
  const QPoint p(200, 200);
  QDragEnterEvent enter(p, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &enter);
  if (!enter.isAccepted()) {
    delete data;
    return false;
  }
  QDropEvent e(p, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &e);
  delete data;
  return e.isAccepted();
}

QMimeData* filesData(const QStringList& paths) {
  auto* m = new QMimeData;
  QList<QUrl> urls;
  for (const auto& p : paths) urls << QUrl::fromLocalFile(p);
  m->setUrls(urls);
  return m;
}

QString writeFile(const QString& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir + QLatin1Char('/') + name;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(bytes);
  return path;
}

QString writePng(const QString& dir, const QString& name) {
  QImage image(30, 20, QImage::Format_ARGB32);
  image.fill(QColor(10, 120, 200));
  const QString path = dir + QLatin1Char('/') + name;
  return image.save(path, "PNG") ? path : QString();
}

QString writePdf(const QString& dir, const QString& name) {
  const QString path = dir + QLatin1Char('/') + name;
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QSizeF(100, 80), QPageSize::Point));
  QPainter p(&writer);
  p.fillRect(QRectF(0, 0, 50, 40), Qt::red);
  return path;
}

const char* kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
    "<rect x='10' y='10' width='30' height='30' fill='#c00'/><circle cx='70' cy='70' r='20' fill='#0c0'/></svg>";
}  // namespace

class CanvasViewDropsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    m_dir = EmbloraTest::makeTempDir(QStringLiteral("drops"));
    Alert::setTestResponder([this](const Alert& alert) -> std::optional<int> {
      m_alerts << alert.messageText();
      return std::nullopt;
    });
  }
  void init() { m_alerts.clear(); }

  void aDroppedImageFileBecomesANamedSelectedImage() {
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    QVERIFY(drop(c.view, filesData({writePng(m_dir, "Sunset.png")})));
    QCOMPARE(c.container()->objects().size(), 1);
    auto image = std::dynamic_pointer_cast<ECImageObject>(c.container()->objects().first());
    QVERIFY(image);
    QCOMPARE(image->userName(), QStringLiteral("Sunset"));
    QCOMPARE(c.view->canvasRootLayer()->selectedObjects(), ECBaseObjectList{image});
  }

  void aDroppedPdfFileKeepsItsName() {
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    QVERIFY(drop(c.view, filesData({writePdf(m_dir, "Letterhead.pdf")})));
    QCOMPARE(c.container()->objects().size(), 1);
    auto pdf = std::dynamic_pointer_cast<ECPDFObject>(c.container()->objects().first());
    QVERIFY(pdf);
    QCOMPARE(pdf->userName(), QStringLiteral("Letterhead"));
    const QPointF fileCentre = pdf->frame().center();

    // Pasted PDF data: centred in the visible canvas and unnamed.
    QFile file(m_dir + QStringLiteral("/Letterhead.pdf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    auto* m = new QMimeData;
    m->setData(CanvasPasteboard::PDFMimeType, file.readAll());
    QGuiApplication::clipboard()->setMimeData(m);
    c.view->paste();
    QCOMPARE(c.container()->objects().size(), 2);
    auto pasted = std::dynamic_pointer_cast<ECPDFObject>(c.container()->objects().last());
    QVERIFY(pasted);
    QVERIFY(pasted->userName().isEmpty());
    QVERIFY(QLineF(pasted->frame().center(), c.visibleCentreInCanvas()).length() < 1.0);
    QVERIFY2(QLineF(fileCentre, c.visibleCentreInCanvas()).length() > 1.0, "the dropped file was centred");
  }

  void aDroppedSvgAddsItsObjectsUnselected() {
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    QVERIFY(drop(c.view, filesData({writeFile(m_dir, "mark.svg", kSvg)})));
    QVERIFY(c.container()->allObjectsIncludingSubObjects().size() >= 2);
    QVERIFY(c.view->canvasRootLayer()->selectedObjects().isEmpty());
    QVERIFY(m_alerts.isEmpty());
  }

  void aBrokenSvgSaysWhyAndAddsNothing() {
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    QVERIFY(!drop(c.view, filesData({writeFile(m_dir, "broken.svg", "<svg><rect")})));
    QVERIFY(c.container()->objects().isEmpty());
    QTRY_COMPARE(m_alerts.size(), 1);
  }

  void badFilesEndTheDropQuietlyAndKeepEarlierObjects_data() {
    QTest::addColumn<QString>("badName");
    QTest::addColumn<QByteArray>("badBytes");
    QTest::newRow("not an image") << QStringLiteral("fake.png") << QByteArray("this is text");
    QTest::newRow("not a document") << QStringLiteral("fake.emblora") << QByteArray("PK\x03\x04 nope");
    QTest::newRow("not a pdf") << QStringLiteral("fake.pdf") << QByteArray("%PDF-1.4 broken");
  }
  void badFilesEndTheDropQuietlyAndKeepEarlierObjects() {
    QFETCH(QString, badName);
    QFETCH(QByteArray, badBytes);
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    const QString good = writePng(m_dir, "first.png");
    const QString bad = writeFile(m_dir, badName, badBytes);
    const QString later = writePng(m_dir, "later.png");
    QVERIFY(!drop(c.view, filesData({good, bad, later})));
    QCOMPARE(c.container()->objects().size(), 1);  // the first file stays, the one after the failure is not read
    QVERIFY(m_alerts.isEmpty());
  }

  void aDroppedDocumentIsEmbedded() {
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    auto other = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    const QString path = m_dir + QStringLiteral("/Embedded.emblora");
    QVERIFY(!ECDocument::writeDocumentToPath(other.get(), path));
    QVERIFY(drop(c.view, filesData({path})));
    QCOMPARE(c.container()->objects().size(), 1);
    QVERIFY(std::dynamic_pointer_cast<ECEmbeddedDocumentObject>(c.container()->objects().first()));
  }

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
    auto text = std::dynamic_pointer_cast<ECTextObject>(c.container()->objects().last());
    QVERIFY(text);
    QCOMPARE(text->textContainer()->text(), QStringLiteral("Second line"));
    QCOMPARE(c.view->canvasRootLayer()->selectedObjects(), ECBaseObjectList{text});
  }

  void aDocumentWindowsCanvasAddsThroughItsDocument() {
    auto* doc = new MyDocument();
    doc->makeWindowControllers();
    QVERIFY(doc->mainWindow());
    CanvasView* view = doc->mainWindow()->canvasView();
    QVERIFY(view);
    doc->mainWindow()->show();
    QApplication::processEvents();
    QVERIFY(drop(view, filesData({writePng(m_dir, "Badge.png")})));
    QCOMPARE(doc->objectsContainer()->objects().size(), 1);
    const auto image = std::dynamic_pointer_cast<ECImageObject>(doc->objectsContainer()->objects().first());
    QVERIFY(image);
    QCOMPARE(image->userName(), QStringLiteral("Badge"));
    QCOMPARE(view->canvasRootLayer()->selectedObjects(), ECBaseObjectList{image});
    QVERIFY(doc->undoManager()->canUndo());
    doc->close();
  }

  void aPastedImageBecomesAnImageObject() {
    CanvasTestFixture c(QSize(700, 600), QSizeF(500, 500), {});
    QImage image(12, 8, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QGuiApplication::clipboard()->setImage(image);
    c.view->paste();
    QCOMPARE(c.container()->objects().size(), 1);
    QVERIFY(std::dynamic_pointer_cast<ECImageObject>(c.container()->objects().first()));
  }

 private:
  QString m_dir;
  QStringList m_alerts;
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  CanvasViewDropsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_canvasview_drops.moc"
