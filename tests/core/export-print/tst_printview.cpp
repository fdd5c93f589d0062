// The document printer: the scale of each copy, x × y copies on a PDF page read back, the background
// switch, cut marks and borders, and settings that are missing.
#include "ECBackgroundObject.h"
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECMacPrintView.h"
#include "ECObjectsContainer.h"
#include "ECPDFModule.h"
#include "ECRectObject.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QtTest>

namespace {
// The rectangle is centred on the 200 × 100 canvas and leaves 50 points free at the sides and 25
// above and below. The tests rely on this: the centre of a copy is ink, and its corners show only
// the background, if there is one.
ECRef<ECDocument> documentWithRect(bool background) {
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECObjectsContainer* c = document->objectsContainer();
  c->setSize(QSizeF(200, 100));
  if (background) {
    auto b = ECBackgroundObject::backgroundWithDefaultStyle(c);
    // The default style is cleared so that the dark blue fill decides the colour; all its channels
    // lie under the limit of isInk.
    b->flushFilters();
    b->addFilter(std::make_shared<ECFillWithColorFilter>(QColor(20, 40, 160)));
    c->addNewlyCreatedObject(b);
  }
  auto r = std::make_shared<ECRectObject>(c);
  r->setFrame(QRectF(50, 25, 100, 50));
  c->addNewlyCreatedObject(r);
  return document;
}

ECPrintInfo infoWith(const QVariantMap& settings) {
  ECPrintInfo info;
  info.pageLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36), QPageLayout::Point);
  info.settings = settings;
  return info;
}

// Prints to a PDF file and reads its page back at 72 dpi.
QImage printAndReadBack(const ECMacPrintView& view, QSizeF* pageSize) {
  const QString path = QDir(EmbloraTest::makeTempDir(QStringLiteral("print-view"))).filePath(QStringLiteral("out.pdf"));
  {
    // The block destroys the writer before the file is opened for reading, so the PDF is finished
    // by then.
    QPdfWriter writer(path);
    // At 300 dpi a device unit is 0.24 points, so the copies land where the tests look only if the
    // view allows for the printer's resolution.
    writer.setResolution(300);
    // Each failure from here on answers a null image and leaves pageSize untouched, so callers
    // check the image first.
    if (!view.printWithPrinter(&writer)) return {};
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  ECPDFModule* module = ECPDFModule::shared();
  if (!module) return {};
  auto pdf = module->loadDocument(file.readAll());
  if (!pdf) return {};
  *pageSize = pdf->firstPageSize();
  // One pixel per point, so page positions in points serve directly as pixel positions.
  QImage image(pageSize->toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  pdf->drawFirstPage(p);
  return image;
}

// One channel under 230 is enough, so saturated colours count as ink while white and very pale
// edge pixels count as paper.
bool isInk(const QColor& c) { return c.red() < 230 || c.green() < 230 || c.blue() < 230; }
}  // namespace

class TestPrintView : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECDocument::initTempPath(); }

  void scaling_data() {
    QTest::addColumn<QSizeF>("canvas");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<double>("margins");
    QTest::addColumn<double>("scale");
    // A4 less 36 pt on each side: 523.28 × 769.89 pt.
    QTest::newRow("fits: never enlarged") << QSizeF(200, 100) << 1 << 1 << 0.0 << 1.0;
    QTest::newRow("too wide") << QSizeF(1046.56, 100) << 1 << 1 << 0.0 << 0.5;
    // The gap is a share of one copy's size and lies only between copies: 2 + 1 × 0.05 = 2.05
    // widths, 615 points, so the scale is about 0.851. A factor of 0 stands for the default 0.05.
    QTest::newRow("2 × 1 with no gap set (0.05)") << QSizeF(300, 100) << 2 << 1 << 0.0 << 523.28 / (300 * 2.05);
    // Here the height decides: 3 copies + 2 gaps of 0.5 make 4 heights, 1600 points, so the scale
    // is about 0.481, while the width of 100 fits easily.
    QTest::newRow("1 × 3 with a gap of 0.5") << QSizeF(100, 400) << 1 << 3 << 0.5 << 769.89 / (400 * 4.0);
  }
  void scaling() {
    QFETCH(QSizeF, canvas);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(double, margins);
    QFETCH(double, scale);
    const ECPrintInfo info = infoWith({{ECPrintInfo::xCopiesKey, x}, {ECPrintInfo::yCopiesKey, y}, {ECPrintInfo::marginsFactorKey, margins}});
    // paintRectPoints() answers whole points, so the result can be slightly off the exact figure:
    // 523 / 1046.56 is about 0.4997, not 0.5. The tolerance covers that.
    QVERIFY(std::abs(ECMacPrintView::scalingFor(canvas, info, info.pageLayout.paintRectPoints().size()) - scale) < 0.001);
  }

  void scaleIsAnnounced() {
    ECMacPrintView view(documentWithRect(false), infoWith({}));
    QCOMPARE(view.scalingForDisplayForEachElement(), 1.0);
    // The spy is attached after construction, so only changes made through setPrintInfo are
    // counted.
    QSignalSpy spy(&view, &ECMacPrintView::scalingForDisplayForEachElementChanged);
    // Four copies of 200 points need at least 800 of about 523 points, so the scale must fall
    // below 1. Setting the same values again leaves it unchanged and must stay silent.
    view.setPrintInfo(infoWith({{ECPrintInfo::xCopiesKey, 4}}));
    QCOMPARE(spy.count(), 1);
    QVERIFY(view.scalingForDisplayForEachElement() < 1.0);
    view.setPrintInfo(infoWith({{ECPrintInfo::xCopiesKey, 4}}));
    QCOMPARE(spy.count(), 1);
  }

  void copiesOnThePage_data() {
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<int>("copies");
    QTest::newRow("no settings: one copy") << QVariantMap() << 1;
    QTest::newRow("2 × 3 copies") << QVariantMap{{ECPrintInfo::xCopiesKey, 2}, {ECPrintInfo::yCopiesKey, 3}} << 6;
  }
  void copiesOnThePage() {
    QFETCH(QVariantMap, settings);
    QFETCH(int, copies);
    ECMacPrintView view(documentWithRect(false), infoWith(settings));
    QSizeF page;
    const QImage image = printAndReadBack(view, &page);
    QVERIFY(!image.isNull());
    QCOMPARE(page.toSize(), QPageSize(QPageSize::A4).sizePoints());
    const QList<QRectF> rects = view.copyRectsForPaintableSize(infoWith(settings).pageLayout.paintRectPoints().size());
    QCOMPARE(rects.size(), copies);
    int inked = 0;
    for (QRectF r : rects) {
      // The rectangles are relative to the paintable area, while the image shows the whole sheet,
      // so the 36 point margins are added.
      r.translate(36, 36);
      // The rectangle sits in the middle of each copy; the copy's corners are paper.
      if (isInk(image.pixelColor(r.center().toPoint()))) ++inked;
      QVERIFY(!isInk(image.pixelColor((r.topLeft() + QPointF(2, 2)).toPoint())));
    }
    QCOMPARE(inked, copies);
    // Nothing is drawn outside the copies (no border, no cut marks by default).
    QVERIFY(!isInk(image.pixelColor(10, 10)));
  }

  void backgroundBorderAndCutMarks_data() {
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<bool>("background");
    QTest::addColumn<bool>("border");
    QTest::addColumn<bool>("cutMarks");
    QTest::newRow("missing: the background prints") << QVariantMap() << true << false << false;
    QTest::newRow("background off") << QVariantMap{{ECPrintInfo::printBackgroundObjectsKey, false}} << false << false << false;
    QTest::newRow("border and cut marks")
        << QVariantMap{{ECPrintInfo::printCanvasBorderKey, true}, {ECPrintInfo::printCutMarksKey, true}} << true << true << true;
  }
  void backgroundBorderAndCutMarks() {
    QFETCH(QVariantMap, settings);
    QFETCH(bool, background);
    QFETCH(bool, border);
    QFETCH(bool, cutMarks);
    ECMacPrintView view(documentWithRect(true), infoWith(settings));
    QSizeF page;
    const QImage image = printAndReadBack(view, &page);
    QVERIFY(!image.isNull());
    // The canvas fits unscaled, so the probes below are canvas points: (6, 6) lies outside the
    // rectangle, which begins at (50, 25), and only a background can ink it.
    const QRectF r = view.copyRectsForPaintableSize(infoWith(settings).pageLayout.paintRectPoints().size()).first().translated(36, 36);
    QCOMPARE(isInk(image.pixelColor((r.topLeft() + QPointF(6, 6)).toPoint())), background);
    // A background reaches the edge of the copy and inks this point even without a border, hence
    // the "or".
    QCOMPARE(isInk(image.pixelColor(QPointF(r.center().x(), r.top()).toPoint())), border || background);
    // A cut mark runs from 3 to 15 points left of the top-left corner, along the top edge.
    QCOMPARE(isInk(image.pixelColor(QPointF(r.left() - 9, r.top()).toPoint())), cutMarks);
  }
};

// Qt Test's result becomes the exit code, so a failed check makes the program end with a value
// other than 0.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestPrintView test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_printview.moc"
