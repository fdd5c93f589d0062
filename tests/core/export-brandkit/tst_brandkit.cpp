// The brand kit's folder, each file read back by a program we did not write where one is installed: the
// groups chosen, the logo sizes with transparency, one ink only in the one-colour versions, the favicon's
// three sizes, icons fitted inside their margin and the avatar's safe circle, and a design with nothing to
// draw refused without leaving a folder.
#include "ECBrandKitExportControllerJob.h"
#include "../../../bench/support/BenchDrawing.h"
#include "ECAtomicFile.h"
#include "ECBrandKitCheck.h"
#include "ECBrandSheet.h"
#include "ECRenderPlanner.h"
#include "ECExportErrors.h"
#include "ECFillFilters.h"
#include "ECGradient.h"
#include "ECShadowFilters.h"
#include "ECTextObject.h"
#include "ECICOWriter.h"
#include "ECImageObject.h"
#include "ECExportController.h"
#include "ECExportControllerJobContainer.h"
#include "ECRectObject.h"
#include "ExportTestSupport.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QtTest>
#include <lcms2.h>

using namespace ExportTest;

namespace {
// Paths are relative to the folder and sorted, so they can be compared directly with a sorted
// list. Folders themselves are not listed, and hidden files are not either, as the filter does not
// ask for them.
QStringList filesUnder(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

// In the order of sort(), which compares as text: "logo-1024" comes before "logo-512".
const QStringList kFullColor{"full-colour/logo-1024.png", "full-colour/logo-2048.png", "full-colour/logo-512.png",
                             "full-colour/logo.pdf", "full-colour/logo.svg"};
const QStringList kOneColor{"one-colour-black/logo-1024.png", "one-colour-black/logo-2048.png",
                            "one-colour-black/logo-512.png",  "one-colour-black/logo.pdf",
                            "one-colour-black/logo.svg",      "one-colour-white/logo-1024.png",
                            "one-colour-white/logo-2048.png", "one-colour-white/logo-512.png",
                            "one-colour-white/logo.pdf",      "one-colour-white/logo.svg"};
const QStringList kIcons{"icons/apple-touch-icon.png", "icons/avatar-400.png", "icons/favicon.ico",
                         "icons/favicon.svg",          "icons/icon-192.png",   "icons/icon-512.png"};

// Converted to the format with straight alpha, so a half-transparent pixel still shows its full
// ink colour. A file that cannot be read gives a null image, which the size checks and the check
// for empty bounds then catch.
QImage readPNG(const QString& path) {
  QImageReader reader(path);
  return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// The bounds of the pixels that are not transparent.
QRect drawnBounds(const QImage& image) {
  // Starts as a null rectangle, which leaves a union unchanged, so an image with nothing drawn
  // returns an empty one. The faintest anti-aliased pixel counts, which is why callers allow a few
  // pixels of difference.
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) bounds |= QRect(x, y, 1, 1);
  return bounds;
}
}  // namespace

// Most tests go through runKit(), which exports a document into a new temporary place and returns
// the folder with the outcome; they then read the files back. Tests that need another target, a
// second run or a cancelled one set up the job and the controller themselves.
class TestBrandKit : public QObject {
  Q_OBJECT

  struct Kit {
    // The target the kit was asked to go to. After a refused export it does not exist.
    QString folder;
    ExportTest::Outcome outcome;
  };
  // Runs one export with a fresh job, so what configure leaves alone has its default value. The
  // controller ends with this function; the files stay for the caller to read.
  Kit runKit(const ECRef<ECDocument>& doc, const std::function<void(ECBrandKitExportControllerJob&)>& configure = {}) {
    Kit kit;
    // The kit gets a temporary directory as its parent, so a test can also look for things left
    // beside it. The last part, "Logo kit", is the title the brand sheet is expected to carry.
    kit.folder = EmbloraTest::makeTempDir(QStringLiteral("brandkit")) + QStringLiteral("/Logo kit");
    auto job = std::make_shared<ECBrandKitExportControllerJob>();
    if (configure) configure(*job);
    job->setUrlToFinallySaveTo(QUrl::fromLocalFile(kit.folder));
    ECExportController controller(doc.get(), ECExportControllerMode::brandKit);
    kit.outcome = run(controller, {job}, true, 240000);
    return kit;
  }

 private slots:
  // QtTest calls this once before the other slots, so the classes are registered before a document
  // is made or read.
  void initTestCase() { ECRegisterCoreClasses(); }

  void theModeIsInTheTable() {
    QVERIFY(
        ECExportController::allAvailableExportControllerModeEnumNumbers().contains(ECExportControllerMode::brandKit));
    // Compares the addresses of the static class descriptions, so it has to be this very class and
    // not one with an equal name.
    QCOMPARE(ECExportController::jobClassForMode(ECExportControllerMode::brandKit),
             &ECBrandKitExportControllerJob::staticClassInfo());
    QCOMPARE(ECExportController::localizedModeName(ECExportControllerMode::brandKit), QStringLiteral("Brand Kit"));
    // Its settings are described for the sheet, its scale is not (the sizes are the kit's own).
    QStringList keys;
    // Collects the keys that the settings sheet would offer, from a job that has neither document
    // nor target.
    for (const QVariant& d : ECBrandKitExportControllerJob().propertyEditDictionaries())
      keys << d.toMap().value("ValueTargetKey").toString();
    QVERIFY(keys.contains("iconMargin") && keys.contains("writesOneColor") && keys.contains("backgroundColorMode"));
    QVERIFY(!keys.contains("zoomFactor"));
  }

  void groupsWritten_data() {
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("one");
    QTest::addColumn<bool>("icons");
    QTest::addColumn<bool>("sheet");
    QTest::newRow("everything") << true << true << true << true;
    QTest::newRow("full colour only") << true << false << false << false;
    QTest::newRow("one colour only") << false << true << false << false;
    QTest::newRow("icons only") << false << false << true << false;
    QTest::newRow("brand sheet only") << false << false << false << true;
  }
  // All four switches are set in each row, so the result does not depend on their defaults.
  void groupsWritten() {
    QFETCH(bool, full);
    QFETCH(bool, one);
    QFETCH(bool, icons);
    QFETCH(bool, sheet);
    const Kit kit = runKit(sampleDocument(), [&](ECBrandKitExportControllerJob& job) {
      job.setValueForKey("writesFullColor", full);
      job.setValueForKey("writesOneColor", one);
      job.setValueForKey("writesIcons", icons);
      job.setValueForKey("writesBrandSheet", sheet);
    });
    QVERIFY2(kit.outcome.completed && !kit.outcome.error,
             kit.outcome.error ? qPrintable(kit.outcome.error->localizedFailureReason) : "");
    // Built from the same switches and sorted as filesUnder() sorts, since the groups are appended
    // in another order than their paths have.
    QStringList expected;
    if (full) expected << kFullColor;
    if (icons) expected << kIcons;
    if (one) expected << kOneColor;
    if (sheet) expected << "brand-sheet.pdf";
    expected.sort();
    // The whole lists are compared, so a file too many fails as well as a missing one.
    QCOMPARE(filesUnder(kit.folder), expected);
    // Nothing of the run stays beside the target.
    QCOMPARE(
        QDir(QFileInfo(kit.folder).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{QFileInfo(kit.folder).fileName()});
  }

  // A design of which nothing shows is refused with a reason, and no folder is made.
  void nothingToDrawLeavesNothing_data() {
    QTest::addColumn<QString>("design");
    QTest::newRow("no objects") << "no objects";
    QTest::newRow("hidden") << "hidden";
    QTest::newRow("no opacity") << "no opacity";
    QTest::newRow("transparent fill") << "transparent fill";
  }
  void nothingToDrawLeavesNothing() {
    QFETCH(QString, design);
    auto doc = sampleDocument();
    auto* c = doc->objectsContainer();
    // Each design reaches "nothing shows" by another way: no objects, objects switched off,
    // objects without opacity, or fills that are clear.
    for (const auto& o : c->objects()) {
      if (design == "no objects") c->removeObject(o);
      if (design == "hidden") o->setEnabled(false);
      if (design == "no opacity") o->setOpacity(0);
      if (design == "transparent fill") {
        for (const auto& f : o->filters()) {
          // Filters without a colour of their own are passed over by the cast.
          if (auto* colored = dynamic_cast<ECColoredFilter*>(f.get())) colored->setColor(QColor(0, 0, 0, 0));
        }
      }
    }
    const Kit kit = runKit(doc);
    // A refusal still has to end the run: completion is reported and carries the error.
    QVERIFY(kit.outcome.completed);
    QVERIFY(kit.outcome.error);
    QCOMPARE(kit.outcome.error->domain, ECErrorDomain::Export);
    QVERIFY(!kit.outcome.error->localizedFailureReason.isEmpty());
    // Not even an empty folder may be left at the target.
    QVERIFY(!QFileInfo::exists(kit.folder));
  }

  // Designs at the edges each make a whole kit: every file, the icons not empty.
  void unusualDesignsWork_data() {
    QTest::addColumn<QString>("design");
    QTest::newRow("one colour") << "one colour";
    QTest::newRow("only an image") << "only an image";
    QTest::newRow("only text") << "only text";
    QTest::newRow("1 x 1 canvas") << "1 x 1 canvas";
    QTest::newRow("10,000 objects") << "10,000 objects";
  }
  // Builds each design on an empty document instead of the sample. No switch is set, so this also
  // shows that a new job writes all four groups.
  void unusualDesignsWork() {
    QFETCH(QString, design);
    auto doc = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    auto* c = doc->objectsContainer();
    c->setSize(QSizeF(200, 100));
    // Makes a new filter on each call, so no two objects share one.
    const auto fill = [](const QColor& color) {
      auto f = std::make_shared<ECFillWithColorFilter>();
      f->setColor(color);
      return f;
    };
    if (design == "one colour" || design == "1 x 1 canvas") {
      if (design == "1 x 1 canvas") c->setSize(QSizeF(1, 1));
      auto rect = std::make_shared<ECRectObject>();
      // On the small canvas the rectangle fills it completely, so a single point is enlarged to a
      // logo up to 2048 pixels wide.
      rect->setFrame(design == "1 x 1 canvas" ? QRectF(0, 0, 1, 1) : QRectF(10, 10, 80, 60));
      rect->addFilter(fill(QColor(30, 90, 160)));
      c->addObject(rect);
    } else if (design == "only an image") {
      // The picture is 40 × 20 and its frame 120 × 60, the same proportions, so it is not
      // distorted.
      QImage picture(40, 20, QImage::Format_ARGB32);
      picture.fill(QColor(250, 120, 0));
      auto image = std::make_shared<ECImageObject>();
      image->setImageRefFromPlatformImage(picture);
      image->setFrame(QRectF(20, 20, 120, 60));
      c->addObject(image);
    } else if (design == "only text") {
      auto text = std::make_shared<ECTextObject>();
      // The font is named, so the test does not hang on the system's default.
      text->textContainer()->setFont(QFont(QStringLiteral("DejaVu Sans")));
      text->textContainer()->setFontSize(40);
      text->textContainer()->setText(QStringLiteral("Acme"));
      text->setPosition(QPointF(10, 20));
      text->addFilter(fill(QColor(20, 20, 20)));
      c->addObject(text);
    } else {
      // The canvas is enlarged before the drawing is added, because the 200 × 100 set above is
      // meant for the small designs.
      c->setSize(QSizeF(1000, 700));
      Bench::addDrawing(c, 10000);
    }
    const Kit kit = runKit(doc);
    QVERIFY2(kit.outcome.completed && !kit.outcome.error,
             kit.outcome.error ? qPrintable(kit.outcome.error->localizedFailureReason) : "");
    QStringList expected = kFullColor + kOneColor + kIcons;
    expected << "brand-sheet.pdf";
    expected.sort();
    QCOMPARE(filesUnder(kit.folder), expected);
    // One icon and one single-ink logo stand for their groups: they must contain something, not
    // merely exist.
    QVERIFY(!drawnBounds(readPNG(kit.folder + "/icons/icon-192.png")).isEmpty());
    QVERIFY(!drawnBounds(readPNG(kit.folder + "/one-colour-black/logo-512.png")).isEmpty());
  }

  void filesReadBack() {
    const Kit kit = runKit(sampleDocument());
    QVERIFY2(kit.outcome.completed && !kit.outcome.error,
             kit.outcome.error ? qPrintable(kit.outcome.error->localizedFailureReason) : "");
    // The logos: pixels wide, the canvas's proportions (200 × 100), with alpha.
    for (const QString& group :
         {QStringLiteral("full-colour"), QStringLiteral("one-colour-black"), QStringLiteral("one-colour-white")}) {
      // Takes the widths from the job's own list, so a width added there is checked here without a
      // change.
      for (int width : ECBrandKitExportControllerJob::logoWidths()) {
        const QString path = kit.folder + "/" + group + QStringLiteral("/logo-%1.png").arg(width);
        if (haveTool("identify")) {
          const Tool t = runTool("identify", {"-format", "%w %h %A", path});
          QCOMPARE(t.exitCode, 0);
          // The canvas is twice as wide as high, so a logo 1024 pixels wide must be 512 high. The
          // space after the height keeps 512 from matching a longer number.
          QVERIFY2(t.out.startsWith(QStringLiteral("%1 %2 ").arg(width).arg(width / 2).toLatin1()), t.out.constData());
          // Looks for the answers that mean "no alpha" rather than for one word that means alpha,
          // because ImageMagick has more than one of those.
          QVERIFY2(!t.out.endsWith("False") && !t.out.endsWith("Undefined"), t.out.constData());
        } else {
          // Without the tool the size is still checked, by Qt's own reader; the alpha is then left
          // to the pixel check below.
          QCOMPARE(QImageReader(path).size(), QSize(width, width / 2));
        }
      }
    }
    // Transparent around the design, the red box in full colour.
    const QImage full = readPNG(kit.folder + "/full-colour/logo-512.png");
    // At 512 pixels for 200 points a point is 2.56 pixels. Pixel (2, 2) is therefore less than one
    // point from the corner, outside a design that starts at 10.
    QCOMPARE(qAlpha(full.pixel(2, 2)), 0);
    // Pixel (128, 102) is about the point (50, 40), the middle of the red box.
    QCOMPARE(full.pixelColor(128, 102), QColor(220, 20, 20));
    if (haveTool("identify")) {
      const Tool ico = runTool("identify", {"-format", "%wx%h\n", kit.folder + "/icons/favicon.ico"});
      QCOMPARE(ico.exitCode, 0);
      // The order is checked too: the smallest image comes first in the file.
      QCOMPARE(ico.out.trimmed().split('\n'), (QList<QByteArray>{"16x16", "32x32", "48x48"}));
    }
    if (haveTool("rsvg-convert")) {
      for (const QString& svg : {QStringLiteral("/full-colour/logo.svg"), QStringLiteral("/icons/favicon.svg")}) {
        // Written beside the kit and not into it, and removed again after each of the two files.
        const QString png = kit.folder + "/../check.png";
        // At 72 dpi a point is a pixel.
        const Tool t = runTool("rsvg-convert", {"--dpi-x", "72", "--dpi-y", "72", "-o", png, kit.folder + svg});
        QCOMPARE(t.exitCode, 0);
        QCOMPARE(QImageReader(png).size(), QSize(200, 100));
        QFile::remove(png);
      }
    }
    if (haveTool("pdfinfo")) {
      const Tool t = runTool("pdfinfo", {kit.folder + "/full-colour/logo.pdf"});
      QCOMPARE(t.exitCode, 0);
      // The page is as large as the canvas, one point for one point. The run of spaces is how
      // pdfinfo pads its columns.
      QVERIFY2(t.out.contains("Page size:       200 x 100 pts"), t.out.constData());
    }
  }

  void oneColorHoldsOnlyItsInk_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QColor>("ink");
    QTest::newRow("black") << "one-colour-black" << QColor(Qt::black);
    QTest::newRow("white") << "one-colour-white" << QColor(Qt::white);
  }
  void oneColorHoldsOnlyItsInk() {
    QFETCH(QString, group);
    QFETCH(QColor, ink);
    // Icons and the full-colour logos are switched off to save time; both one-colour folders are
    // written in each row.
    const Kit kit = runKit(sampleDocument(), [](ECBrandKitExportControllerJob& job) {
      job.setValueForKey("writesFullColor", false);
      job.setValueForKey("writesIcons", false);
    });
    QVERIFY(kit.outcome.completed && !kit.outcome.error);
    const QImage image = readPNG(kit.folder + "/" + group + "/logo-512.png");
    int solid = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        // A fully transparent pixel has no meaningful colour, so it is left out of the comparison.
        if (qAlpha(p) == 0) continue;
        // Compared exactly, edges included: black and white come back from premultiplied alpha
        // without rounding errors, so even a faint edge pixel must carry the pure ink.
        QCOMPARE(QColor(qRed(p), qGreen(p), qBlue(p)), ink);
        solid += qAlpha(p) == 255;
      }
    }
    // The red box and the half-opaque ellipse are both drawn in ink.
    QCOMPARE(qAlpha(image.pixel(128, 102)), 255);
    QVERIFY(qAlpha(image.pixel(358, 140)) > 0);
    // A fifth of the image is 26,214 pixels. The red box alone, 80 × 60 of 200 × 100 points,
    // covers 24 per cent, about 31,457, so it passes without the half-opaque ellipse, which does
    // not count as solid.
    QVERIFY(solid > 512 * 256 / 5);
  }

  // Every one-colour file in one ink: a hard black shadow (20 points below and right of the red box) goes, a
  // gradient becomes solid ink. The vectors are drawn by rsvg-convert and pdftoppm.
  void oneColorVectorsAndShadows_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QColor>("ink");
    for (const auto& [group, ink] : {std::pair{QStringLiteral("one-colour-black"), QColor(Qt::black)},
                                     std::pair{QStringLiteral("one-colour-white"), QColor(Qt::white)}}) {
      for (const QString file : {"logo-512.png", "logo.svg", "logo.pdf"})
        QTest::newRow(qPrintable(group + "/" + file)) << group << file << ink;
    }
    // The control row. It has no valid ink, and that is how the test knows to check for the shadow
    // instead of for its absence.
    QTest::newRow("full colour keeps the shadow") << "full-colour"
                                                  << "logo-512.png" << QColor();
  }
  void oneColorVectorsAndShadows() {
    QFETCH(QString, group);
    QFETCH(QString, file);
    QFETCH(QColor, ink);
    auto doc = sampleDocument();
    auto* c = doc->objectsContainer();
    auto box = c->objects().first();
    auto shadow = std::make_shared<ECShadowFilter>();
    shadow->setOffset(QPointF(20, 20));
    // Without blur the shadow has a hard edge, so one pixel well inside it is enough to tell
    // whether it was drawn.
    shadow->setBlur(0);
    shadow->setColor(QColor(0, 0, 0));
    box->addFilter(shadow);
    auto bar = std::make_shared<ECRectObject>();
    // The bar lies below the box, from 80 to 90, and is added last so that nothing covers it.
    bar->setFrame(QRectF(20, 80, 160, 10));
    bar->addFilter(std::make_shared<ECFillWithGradientFilter>());
    c->addObject(bar);
    const Kit kit = runKit(doc, [](ECBrandKitExportControllerJob& job) { job.setValueForKey("writesIcons", false); });
    QVERIFY2(kit.outcome.completed && !kit.outcome.error,
             kit.outcome.error ? qPrintable(kit.outcome.error->localizedFailureReason) : "");
    QString png = kit.folder + "/" + group + "/" + file;
    if (file.endsWith(".svg") || file.endsWith(".pdf")) {
      const QString tool = file.endsWith(".svg") ? "rsvg-convert" : "pdftoppm";
      // Skips this row alone; the rows for PNG files need no tool.
      if (!haveTool(tool)) QSKIP(qPrintable(tool + " is not installed"));
      // A PDF page is white: only the black ink can be told from it.
      if (file.endsWith(".pdf") && ink != QColor(Qt::black)) QSKIP("white ink on a white page");
      const QString out = kit.folder + "/../drawn";
      // rsvg-convert gets the full file name, while pdftoppm with -singlefile adds ".png" to the
      // name it is given. Both end up at the same path, and both draw 512 pixels wide, so one set
      // of positions fits all files.
      const Tool t = file.endsWith(".svg")
                         ? runTool(tool, {"-w", "512", "-o", out + ".png", png})
                         : runTool(tool, {"-png", "-singlefile", "-scale-to-x", "512", "-scale-to-y", "256", png, out});
      QCOMPARE(t.exitCode, 0);
      png = out + ".png";
    }
    const QImage image = readPNG(png);
    QCOMPARE(image.size(), QSize(512, 256));
    // The point (95, 75) is inside the shadow, which covers 30 to 110 by 30 to 90. It is outside
    // the box, which ends at 90 and 70, and above the bar at 80.
    const QRgb inShadow = image.pixel(int(95 * 2.56), int(75 * 2.56));  // right of and below the box
    const QRgb inBox = image.pixel(int(50 * 2.56), int(40 * 2.56));
    const QRgb inBar = image.pixel(int(60 * 2.56), int(85 * 2.56));
    // In full colour the same pixel must be opaque. That proves the position is right, so finding
    // nothing there in the one-colour files means that the shadow was dropped.
    if (!ink.isValid()) {
      QCOMPARE(qAlpha(inShadow), 255);
      return;
    }
    const bool onPage = file.endsWith(".pdf");
    // QColor made from a QRgb ignores the alpha, so opacity is tested separately.
    const auto isInk = [&](QRgb p) { return QColor(p).rgb() == ink.rgb() && qAlpha(p) == 255; };
    QVERIFY2(isInk(inBox), qPrintable(QColor::fromRgba(inBox).name(QColor::HexArgb)));
    QVERIFY2(isInk(inBar), qPrintable(QColor::fromRgba(inBar).name(QColor::HexArgb)));
    // Where the shadow would fall a PDF shows the white paper, while the other files must be fully
    // transparent.
    QVERIFY2(onPage ? QColor(inShadow) == QColor(Qt::white) : qAlpha(inShadow) == 0,
             qPrintable(QColor::fromRgba(inShadow).name(QColor::HexArgb)));
    // Only the ink (at any opacity) and, for the page, white and the greys between.
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (onPage) {
          // Black ink on white paper gives equal channels at each edge pixel; a remainder of
          // colour would pull them apart.
          QVERIFY(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
        } else if (qAlpha(p) > 8) {
          // A difference of 2 per channel is allowed for the rounding of other programs'
          // renderers, and pixels that are nearly clear are left out.
          QVERIFY2(
              std::abs(qRed(p) - ink.red()) <= 2 && std::abs(qGreen(p) - ink.green()) <= 2 &&
                  std::abs(qBlue(p) - ink.blue()) <= 2,
              qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(QColor::fromRgba(p).name(QColor::HexArgb))));
        }
      }
    }
  }

  // Icons show the design's bounds (10…180 × 10…90 of the sample) centred within the margin; the avatar's
  // design fits inside a circle of 80 % of the side.
  void iconsFitTheirSquare_data() {
    QTest::addColumn<double>("margin");
    QTest::newRow("no margin") << 0.0;
    QTest::newRow("10 %") << 0.1;
    QTest::newRow("25 %") << 0.25;
  }
  // The sample's bounds are 170 × 80, so the width is what limits the size. Left and right must
  // touch the margin, while the height can just be checked for being centred.
  void iconsFitTheirSquare() {
    QFETCH(double, margin);
    const Kit kit = runKit(sampleDocument(), [margin](ECBrandKitExportControllerJob& job) {
      job.setValueForKey("writesFullColor", false);
      job.setValueForKey("writesOneColor", false);
      job.setIconMargin(margin);
    });
    QVERIFY(kit.outcome.completed && !kit.outcome.error);
    const QImage icon = readPNG(kit.folder + "/icons/icon-512.png");
    QCOMPARE(icon.size(), QSize(512, 512));
    const QRect drawn = drawnBounds(icon);
    // The margin is a share of the side, on each edge: 0.1 gives 51 pixels and 0.25 gives 128.
    const int inset = int(std::lround(512 * margin));
    // The last column is 511, so 511 minus the right edge is the space on the right. Three pixels
    // are allowed for anti-aliasing and rounding.
    QVERIFY2(std::abs(drawn.left() - inset) <= 3 && std::abs(511 - drawn.right() - inset) <= 3,
             qPrintable(QStringLiteral("%1…%2").arg(drawn.left()).arg(drawn.right())));
    QVERIFY(std::abs(drawn.center().y() - 256) <= 3);
    QCOMPARE(readPNG(kit.folder + "/icons/apple-touch-icon.png").size(), QSize(180, 180));
    QCOMPARE(readPNG(kit.folder + "/icons/icon-192.png").size(), QSize(192, 192));
    const QImage avatar = readPNG(kit.folder + "/icons/avatar-400.png");
    QCOMPARE(avatar.size(), QSize(400, 400));
    // Measures from the middle of each pixel to the centre at (200, 200). The radius is 0.4 × 400
    // = 160, with 2 pixels more for soft edges. It holds for each of the margins, so a margin of
    // zero must not push the design out of the circle.
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x)
        if (qAlpha(avatar.pixel(x, y)) > 0) QVERIFY(std::hypot(x + 0.5 - 200, y + 0.5 - 200) <= 0.4 * 400 + 2);
  }

  // Commas, semicolons and spaces, single or repeated, all separate the numbers. The result is in
  // rising order without repeats.
  void pngWidthsFromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("widths");
    QTest::newRow("two") << "256, 512" << QList<int>{256, 512};
    QTest::newRow("spaces, repeats, any order") << "2048 512  512;1024" << QList<int>{512, 1024, 2048};
    // 12 is too small, 99999 too large and "big" is no number; each is dropped without spoiling
    // the 300.
    QTest::newRow("out of range and words left out") << "12, big, 99999, 300" << QList<int>{300};
    // Ten usable widths are given and the first eight are kept. The row also shows that 16 is
    // still accepted.
    QTest::newRow("at most eight") << "16 17 18 19 20 21 22 23 24 25" << QList<int>{16, 17, 18, 19, 20, 21, 22, 23};
    QTest::newRow("nothing usable") << "none" << QList<int>{};
  }
  void pngWidthsFromText() {
    QFETCH(QString, text);
    QFETCH(QList<int>, widths);
    QCOMPARE(ECBrandKitExportControllerJob::logoWidthsFromText(text), widths);
    ECBrandKitExportControllerJob job;
    job.setValueForKey("pngSizes", text);
    // A text without a usable width must not lead to a kit without PNGs, so the job falls back to
    // its standard widths, while the parser itself returns an empty list.
    QCOMPARE(job.pngWidths(), widths.isEmpty() ? ECBrandKitExportControllerJob::logoWidths() : widths);
  }

  // The widths named are the PNGs each logo group writes; the icons keep their own sizes.
  void chosenPNGWidthsAreWritten() {
    const Kit kit = runKit(sampleDocument(), [](ECBrandKitExportControllerJob& job) {
      job.setValueForKey("pngSizes", "300, 64");
      job.setValueForKey("writesIcons", false);
    });
    QVERIFY(kit.outcome.completed && !kit.outcome.error);
    for (const QString group : {"full-colour", "one-colour-black", "one-colour-white"}) {
      // The names are sorted as text, so 300 comes before 64. Listing all PNGs also shows that the
      // standard widths are not written in addition.
      QCOMPARE(QDir(kit.folder + "/" + group).entryList({"*.png"}, QDir::Files, QDir::Name),
               (QStringList{"logo-300.png", "logo-64.png"}));
      // The height follows the canvas, so a width of 64 gives 32.
      QCOMPARE(QImageReader(kit.folder + "/" + group + "/logo-64.png").size(), QSize(64, 32));
    }
  }

  // Only the selection: the red box alone, the ellipse left out; a selection of nothing that is still
  // there has nothing to export; the stored choice with nothing selected (a document opened again, the
  // command line) writes the whole design.
  void onlyTheSelection_data() {
    QTest::addColumn<QString>("selection");
    QTest::newRow("the box") << "box";
    QTest::newRow("an object that is gone") << "gone";
    QTest::newRow("nothing selected") << "";
  }
  void onlyTheSelection() {
    QFETCH(QString, selection);
    auto doc = sampleDocument();
    // The box is the first object of the sample, and objects are selected by their identifiers.
    const QString box = doc->objectsContainer()->objects().first()->uniqueIdentifier();
    const Kit kit = runKit(doc, [&](ECBrandKitExportControllerJob& job) {
      job.setValueForKey("selectionOnly", true);
      // "gone" is passed on as an identifier that no object bears; the empty row passes an empty
      // list.
      job.setValueForKey("selectedObjectIdentifiers",
                         selection.isEmpty() ? QStringList{} : QStringList{selection == "box" ? box : selection});
      job.setValueForKey("writesOneColor", false);
    });
    QVERIFY(kit.outcome.completed);
    // A selection that matches nothing is refused like an empty design. It must not fall back to
    // the whole design, which would export what was not asked for.
    if (selection == "gone") {
      QVERIFY(kit.outcome.error);
      QVERIFY(!QFileInfo::exists(kit.folder));
      return;
    }
    QVERIFY(!kit.outcome.error);
    if (selection.isEmpty()) {
      // The ellipse is not the box, so finding it drawn shows that the whole design was written.
      QVERIFY(qAlpha(readPNG(kit.folder + "/full-colour/logo-512.png").pixel(358, 140)) > 0);  // the ellipse
      return;
    }
    const QImage full = readPNG(kit.folder + "/full-colour/logo-512.png");
    QCOMPARE(full.pixelColor(128, 102), QColor(220, 20, 20));
    // Transparent here, where the row without a selection has the ellipse. The box stays at its
    // place on the canvas, as the line above shows, so the logo is not cropped to the selection.
    QCOMPARE(qAlpha(full.pixel(358, 140)), 0);  // the ellipse's middle
    // The icons fit the box alone: 80 × 60 points centred, its width across the content square.
    const QRect drawn = drawnBounds(readPNG(kit.folder + "/icons/icon-512.png"));
    // The content square is 512 × 0.8, about 410 pixels, which leaves a tenth on each side by
    // default.
    QVERIFY2(std::abs(drawn.width() - 512 * 0.8) <= 3, qPrintable(QString::number(drawn.width())));
    // The selection is the opener's, never stored with the job.
    ECBrandKitExportControllerJob job;
    job.setValueForKey("selectedObjectIdentifiers", QStringList{box});
    // The property can be set but has no archived mark, which is what keeps it out of a saved
    // document.
    QVERIFY(!job.classInfo().property("selectedObjectIdentifiers")->has(ECPropertyArchived));
  }

  // The kit's settings are stored with the document as every mode's are; its target and the selection are not.
  void settingsAreStoredWithTheDocument() {
    auto doc = sampleDocument();
    // The switches for one colour and the sheet are turned off and the other two left alone, so
    // both kinds can be told apart after reading.
    auto job = std::make_shared<ECBrandKitExportControllerJob>();
    job->setIconMargin(0.2);
    job->setValueForKey("writesOneColor", false);
    job->setValueForKey("writesBrandSheet", false);
    job->setValueForKey("writesZIP", true);
    job->setValueForKey("pngSizes", QStringLiteral("64, 300"));
    job->setValueForKey("selectionOnly", true);
    job->setValueForKey("selectedObjectIdentifiers", QStringList{QStringLiteral("picked")});
    job->setBackgroundColorMode(2);
    job->setPlatformCustomBackgroundColor(QColor(10, 20, 30));
    // The path carries a word found nowhere else in the document, so the archive's bytes can be
    // searched for it below.
    job->setUrlToFinallySaveTo(QUrl::fromLocalFile(QStringLiteral("/tmp/never-archived-kit")));
    doc->exportControllerJobContainer()->setJobs({job}, ECExportControllerMode::brandKit);
    ECError error;
    const QByteArray data = ECDocument::archiveDocument(doc.get(), &error);
    QVERIFY2(!data.isEmpty(), qPrintable(error.localizedFailureReason));
    auto read = ECDocument::unarchiveDocumentWithData(data, &error);
    QVERIFY2(read, qPrintable(error.localizedFailureReason));
    const auto jobs = read->exportControllerJobContainer()->jobsForMode(ECExportControllerMode::brandKit, false);
    QCOMPARE(jobs.size(), 1);
    // The job must come back as its own class, otherwise its settings would be lost behind a base
    // type.
    const auto back = std::dynamic_pointer_cast<ECBrandKitExportControllerJob>(jobs.first());
    QVERIFY(back);
    QCOMPARE(back->iconMargin(), 0.2);
    QVERIFY(back->writesFullColor() && !back->writesOneColor() && back->writesIcons() && !back->writesBrandSheet());
    QVERIFY(back->writesZIP());
    QCOMPARE(back->pngWidths(), (QList<int>{64, 300}));
    QCOMPARE(back->backgroundColorMode(), 2);
    QCOMPARE(back->platformCustomBackgroundColor(), QColor(10, 20, 30));
    // The choice was set to true before saving, but without identifiers the job does not count as
    // exporting a selection.
    QVERIFY(back->selectedObjectIdentifiers().isEmpty() && !back->exportsSelectionOnly());
    QVERIFY(!data.contains("never-archived-kit") && !data.contains("picked"));
    // Both documents are torn down, the one read back and the one it was written from.
    read->teardown();
    doc->teardown();
  }

  // A ZIP instead of the folder: the target is one archive holding every file of the kit, and the
  // temporary result the preview reads stays a folder.
  void aZIPInsteadOfTheFolder() {
    const QString target = EmbloraTest::makeTempDir(QStringLiteral("brandkit")) + QStringLiteral("/Logo kit.zip");
    auto job = std::make_shared<ECBrandKitExportControllerJob>();
    job->setValueForKey("writesZIP", true);
    // The extension follows the switch, so the job asks for a ".zip" target as soon as the setting
    // is on.
    QCOMPARE(job->resultPathExtension(), std::optional<QString>(QStringLiteral("zip")));
    job->setUrlToFinallySaveTo(QUrl::fromLocalFile(target));
    // The target does not exist yet, and its folder can be written to.
    QVERIFY(job->checkIfURLToFinallySaveToIsWriteable());
    const auto doc = sampleDocument();
    ECExportController controller(doc.get(), ECExportControllerMode::brandKit);
    const Outcome outcome = run(controller, {job}, true, 240000);
    QVERIFY2(outcome.completed && !outcome.error,
             outcome.error ? qPrintable(outcome.error->localizedFailureReason) : "");
    QVERIFY(QFileInfo(target).isFile());
    // The path handed to the preview must name an existing file, not a folder.
    QVERIFY(QFileInfo(job->temporaryResultPathForPreview()).isFile());
    QStringList expected = kFullColor + kOneColor + kIcons;
    expected << "brand-sheet.pdf";
    expected.sort();
    if (haveTool("zipinfo")) {
      const Tool t = runTool("zipinfo", {"-1", target});
      QCOMPARE(t.exitCode, 0);
      QStringList listed = QString::fromUtf8(t.out).split('\n', Qt::SkipEmptyParts);
      // The listing is compared as it comes, so the entries must be stored in sorted order and the
      // archive may hold no separate entries for folders.
      QCOMPARE(listed, expected);
    }
    // An existing archive is replaced only with consent.
    const Outcome again = run(controller, {job}, true, 240000);
    // The same job runs a second time against its own result. Nobody has called
    // setMayReplaceExistingTarget(), so it must end with an error.
    QVERIFY(again.error);
  }

  // The sheet: one A4 page whose text (read by pdftotext) holds each colour's HEX value, the CMYK profile and
  // the font with its licence.
  void theBrandSheetReads() {
    auto doc = sampleDocument();
    auto text = std::make_shared<ECTextObject>();
    text->textContainer()->setFont(QFont(QStringLiteral("DejaVu Sans")));
    text->textContainer()->setFontSize(20);
    text->textContainer()->setText(QStringLiteral("Logo"));
    text->setPosition(QPointF(20, 20));
    auto fill = std::make_shared<ECFillWithColorFilter>();
    // These three bytes are the value the sheet must print as #1E9040.
    fill->setColor(QColor(0x1e, 0x90, 0x40));
    text->addFilter(fill);
    doc->objectsContainer()->addObject(text);
    // Set bold by weight, as imported text is: its face is the bold one.
    auto bold = std::make_shared<ECTextObject>();
    QFont boldFont(QStringLiteral("DejaVu Sans"));
    // The weight is set on the font without naming a bold face, so the sheet has to work out
    // itself that the face in use is "DejaVu Sans Bold".
    boldFont.setBold(true);
    bold->textContainer()->setFont(boldFont);
    bold->textContainer()->setFontSize(20);
    bold->textContainer()->setText(QStringLiteral("Co"));
    bold->setPosition(QPointF(20, 50));
    auto boldFill = std::make_shared<ECFillWithColorFilter>();
    // The same red as the box, which makes it the one colour used twice in this document.
    boldFill->setColor(QColor(220, 20, 20));
    bold->addFilter(boldFill);
    doc->objectsContainer()->addObject(bold);
    const Kit kit = runKit(doc, [](ECBrandKitExportControllerJob& job) {
      job.setValueForKey("writesFullColor", false);
      job.setValueForKey("writesOneColor", false);
      job.setValueForKey("writesIcons", false);
    });
    QVERIFY2(kit.outcome.completed && !kit.outcome.error,
             kit.outcome.error ? qPrintable(kit.outcome.error->localizedFailureReason) : "");
    const QString sheet = kit.folder + "/brand-sheet.pdf";
    // The kit has been exported by now, so a run without the tools still checks that the sheet can
    // be written.
    if (!haveTool("pdfinfo") || !haveTool("pdftotext")) QSKIP("poppler-utils are not installed");
    const Tool info = runTool("pdfinfo", {sheet});
    QCOMPARE(info.exitCode, 0);
    // Runs of spaces become one, so the lines can be compared without pdfinfo's padding. The title
    // is the name of the target folder.
    const QString described = QString::fromUtf8(info.out).simplified();
    for (const char* line : {"Pages: 1", "Page size: 595 x 842 pts (A4)", "Title: Logo kit"})
      QVERIFY2(described.contains(QLatin1String(line)), qPrintable(described));
    // The last argument sends the text to standard output; -layout keeps what stands side by side
    // on one line.
    const Tool words = runTool("pdftotext", {"-layout", sheet, "-"});
    QCOMPARE(words.exitCode, 0);
    const QString out = QString::fromUtf8(words.out);
    // Red appears in two notations: 220, 20, 20 is DC, 14, 14 in hexadecimal.
    for (const char* expected : {"#DC1414", "#1428E6", "#1E9040", "RGB 220, 20, 20", "DejaVu Sans Regular",
                                 "DejaVu Sans Bold", "default_cmyk.icc"})
      QVERIFY2(out.contains(QLatin1String(expected)),
               qPrintable(QStringLiteral("%1 missing in:\n%2").arg(expected, out)));
    // The expected numbers come from the same function the sheet uses, so this checks that they
    // are rounded and printed correctly. Whether the conversion is right is the matter of
    // cmykMatchesLittleCMS().
    const auto red = ECBrandSheet::cmykOf(QColor(220, 20, 20));
    QVERIFY(red);
    const QString cmyk = QStringLiteral("C %1 M %2 Y %3 K %4")
                             .arg(std::lround((*red)[0]))
                             .arg(std::lround((*red)[1]))
                             .arg(std::lround((*red)[2]))
                             .arg(std::lround((*red)[3]));
    QVERIFY2(out.simplified().contains(cmyk), qPrintable(cmyk + " missing in:\n" + out));
    // The palette by usage: the red of the box and the bold text first, then the others once each.
    const auto palette = ECBrandSheet::paletteOfObjects(doc->objectsContainer()->objects());
    // Red, blue and green. The red of the box and of the bold text is one entry with a usage of 2,
    // not two entries.
    QCOMPARE(palette.size(), 3);
    QCOMPARE(palette.first().color, QColor(220, 20, 20));
    QCOMPARE(palette.first().usage, 2);
  }

  // CMYK as LittleCMS gives it through the same profile and intent, for pure red, white and black.
  void cmykMatchesLittleCMS_data() {
    QTest::addColumn<QColor>("color");
    QTest::newRow("red") << QColor(255, 0, 0);
    QTest::newRow("white") << QColor(255, 255, 255);
    QTest::newRow("black") << QColor(0, 0, 0);
  }
  void cmykMatchesLittleCMS() {
    QFETCH(QColor, color);
    // The path comes from ECBrandSheet, so both sides of the comparison use the same profile. A
    // file that cannot be opened gives a null handle and the row is skipped.
    cmsHPROFILE cmyk = cmsOpenProfileFromFile(QFile::encodeName(ECBrandSheet::cmykProfilePath()).constData(), "r");
    if (!cmyk) QSKIP("Ghostscript's default CMYK profile is not installed");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // The double format gives ink in per cent, 0 to 100, which is the scale cmykOf() must use as
    // well.
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, cmyk, TYPE_CMYK_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    const quint8 rgb[3] = {quint8(color.red()), quint8(color.green()), quint8(color.blue())};
    double expected[4] = {};
    cmsDoTransform(t, rgb, expected, 1);
    // The values have been copied into the array, so the transform and both profiles can be
    // released before the comparison.
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(cmyk);
    const auto got = ECBrandSheet::cmykOf(color);
    QVERIFY(got);
    // The transform may go slightly outside the range, so it is clamped before comparing. The tiny
    // tolerance leaves no room for a detour through whole numbers.
    for (int i = 0; i < 4; ++i) QVERIFY(std::abs((*got)[size_t(i)] - std::clamp(expected[i], 0.0, 100.0)) < 1e-9);
    // Two checks that do not lean on the transform: white needs next to no ink, and black must
    // come mainly with the black ink.
    if (color == QColor(Qt::white)) QVERIFY((*got)[0] + (*got)[1] + (*got)[2] + (*got)[3] < 1);
    if (color == QColor(Qt::black)) QVERIFY((*got)[3] > 60);
    QVERIFY(!ECBrandSheet::cmykProfileDescription().isEmpty());
  }

  void fontLicences() {
    // A family that is not installed has no name table to ask.
    QCOMPARE(ECBrandSheet::licenceOfFace(QStringLiteral("No Such Family Anywhere"), QString()),
             QStringLiteral("licence not stated"));
    // DejaVu's faces state theirs (name table entry 13 or 14).
    const QString dejavu = ECBrandSheet::licenceOfFace(QStringLiteral("DejaVu Sans"), QStringLiteral("Book"));
    // The wording is the font's own, so the test asks just that something was found and that it is
    // not the fallback text.
    QVERIFY2(dejavu != QStringLiteral("licence not stated") && !dejavu.isEmpty(), qPrintable(dejavu));
  }

  // The small-size check on fixtures: the sample reads, and so do two like greys apart or only sharing a
  // box; tiny text, two touching greys, a light grey weak on white and a navy weak on black each say so.
  void smallSizeCheck_data() {
    // Three columns: the fixture to build, the beginning of each warning in order, and the
    // one-line verdict. An empty list means that no warning at all is allowed.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("warningsStartWith");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("clean") << "clean" << QStringList{} << "reads at 32 px";
    QTest::newRow("small text") << "small text" << QStringList{"Text “tiny”"} << "at 32 px: text too small";
    QTest::newRow("touching greys") << "touching greys" << QStringList{"#808080 touches #8A8A8A"}
                                    << "at 32 px: touching colours too alike";
    QTest::newRow("light grey") << "light grey"
                                << QStringList{"The full colour design is mostly under 3:1 against white"}
                                << "at 32 px: weak on white";
    QTest::newRow("navy") << "navy" << QStringList{"The full colour design is mostly under 3:1 against black"}
                          << "at 32 px: weak on black";
    // The same two greys apart do not touch, nor do two round ones whose boxes overlap.
    QTest::newRow("greys apart") << "greys apart" << QStringList{} << "reads at 32 px";
    QTest::newRow("greys sharing a box") << "greys sharing a box" << QStringList{} << "reads at 32 px";
  }
  // All fixtures start from the sample. Most add something to it; the two about contrast replace
  // it.
  void smallSizeCheck() {
    QFETCH(QString, fixture);
    QFETCH(QStringList, warningsStartWith);
    QFETCH(QString, verdict);
    auto doc = sampleDocument();
    auto* c = doc->objectsContainer();
    const auto rect = [&](const QRectF& frame, const QColor& color) {
      auto r = std::make_shared<ECRectObject>();
      r->setFrame(frame);
      auto fill = std::make_shared<ECFillWithColorFilter>();
      fill->setColor(color);
      r->addFilter(fill);
      c->addObject(r);
    };
    if (fixture == "small text") {
      auto text = std::make_shared<ECTextObject>();
      text->textContainer()->setFont(QFont(QStringLiteral("DejaVu Sans")));
      // Shrunk so that the canvas of 200 points is 32 pixels wide, text of 4 points is 4 × 32 /
      // 200 = 0.64 pixels high.
      text->textContainer()->setFontSize(4);
      text->textContainer()->setText(QStringLiteral("tiny"));
      text->setPosition(QPointF(120, 5));
      auto fill = std::make_shared<ECFillWithColorFilter>();
      fill->setColor(QColor(220, 20, 20));
      text->addFilter(fill);
      c->addObject(text);
    } else if (fixture == "touching greys") {
      // The first rectangle ends at x = 60 and the second starts at 55, so they overlap by 5
      // points. The warning names the lower one first.
      rect(QRectF(20, 75, 40, 20), QColor(0x80, 0x80, 0x80));
      rect(QRectF(55, 75, 40, 20), QColor(0x8a, 0x8a, 0x8a));
    } else if (fixture == "greys sharing a box") {
      // The boxes share the square from (40, 96) to (44, 100), but the circles do not meet: their
      // centres are √(20² + 20²) ≈ 28.3 apart and the radii add up to 24. A check that compared
      // boxes alone would warn here.
      for (const auto& [frame, grey] :
           {std::pair{QRectF(20, 76, 24, 24), 0x80}, std::pair{QRectF(40, 96, 24, 24), 0x8a}}) {
        auto circle = std::make_shared<ECEllipseObject>();
        circle->setFrame(frame);
        auto fill = std::make_shared<ECFillWithColorFilter>();
        fill->setColor(QColor(grey, grey, grey));
        circle->addFilter(fill);
        c->addObject(circle);
      }
    } else if (fixture == "greys apart") {
      // Here the second grey starts 120 points to the right of where the first ends.
      rect(QRectF(20, 75, 20, 20), QColor(0x80, 0x80, 0x80));
      rect(QRectF(160, 5, 20, 10), QColor(0x8a, 0x8a, 0x8a));
    } else {
      // The sample's own colours would change what the design mostly is, so they are removed and
      // one large rectangle is left to decide the contrast.
      for (const auto& o : c->objects()) c->removeObject(o);
      if (fixture == "light grey") rect(QRectF(10, 10, 180, 80), QColor(0xdd, 0xdd, 0xdd));
      if (fixture == "navy") rect(QRectF(10, 10, 180, 80), QColor(10, 20, 90));
    }
    // The check works on a copy of the container, which belongs to this test and is torn down at
    // the end.
    const auto snapshot = doc->objectsContainer()->copyContainer();
    const ECBrandKitCheck check = ECBrandKitCheck::runOnContainer(snapshot);
    QCOMPARE(check.pictures.size(), 4);
    // One square picture for each of the sizes, in the same order as the list of sizes.
    for (int i = 0; i < 4; ++i) QCOMPARE(check.pictures[i].size(), QSize(1, 1) * ECBrandKitCheck::sizes()[i]);
    QCOMPARE(check.verdict, verdict);
    // Compared before the loop, so that indexing the warnings stays in range; an extra warning
    // fails here too.
    QCOMPARE(check.warnings.size(), warningsStartWith.size());
    for (int i = 0; i < warningsStartWith.size(); ++i)
      QVERIFY2(check.warnings[i].startsWith(warningsStartWith[i]), qPrintable(check.warnings.join('\n')));
    snapshot->teardown();
  }

  // Cancelled as its first file is under way (the sheet tears its controller down): no half kit is left at
  // the target, in the job's temporary result or beside it.
  void cancelLeavesNothing() {
    const QString folder = EmbloraTest::makeTempDir(QStringLiteral("brandkit")) + QStringLiteral("/Logo kit");
    auto doc = sampleDocument();
    auto job = std::make_shared<ECBrandKitExportControllerJob>();
    job->setUrlToFinallySaveTo(QUrl::fromLocalFile(folder));
    // Asked for before the run, so the test knows where to look for remains once the controller
    // has been torn down.
    const QString temporary = job->temporaryURLToSaveExecuteWithDocumentResultTo().toLocalFile();
    const QDir temporaryFolder = QFileInfo(temporary).dir();
    const QString temporaryName = QFileInfo(temporary).fileName();
    // On the heap, because it is torn down from inside its own callback and must live until the
    // worker has stopped and the checks are done.
    auto* controller = new ECExportController(doc.get(), ECExportControllerMode::brandKit);
    bool completed = false;
    bool cancelled = false;
    controller->executeJobs(
        {job}, true,
        [&](int, int, QString, double) {
          // Progress may be reported again before the teardown takes effect, so the flag makes
          // sure that it is called once.
          if (cancelled) return;
          cancelled = true;
          controller->teardown();
        },
        [&](std::optional<ECError>) { completed = true; });
    // Waits with the event loop running, so that progress can arrive. The time limit is generous
    // because it bounds a hang and not the speed.
    QTRY_VERIFY_WITH_TIMEOUT(cancelled, 120000);
    // The worker stops at its next check and removes what it wrote.
    QTRY_VERIFY_WITH_TIMEOUT(
        temporaryFolder.entryList({temporaryName + "*"}, QDir::AllEntries | QDir::Hidden).isEmpty(), 120000);
    QVERIFY(!QFileInfo::exists(folder));
    // Cancelling is not an outcome: after the teardown the completion callback must not be called,
    // either with an error or without.
    QVERIFY(!completed);
    delete controller;
  }

  // A full disk at any file of the kit (each ECAtomicFile of the process writes to a failing device): the
  // run reports it, and a previous kit at the target, folder or ZIP, stays as it was.
  void aFullDiskLeavesThePreviousKit_data() {
    // The capacity says how much the failing device takes before it is full: 0 fails at once, 100
    // in the course of a file.
    QTest::addColumn<bool>("zip");
    QTest::addColumn<qint64>("capacity");
    QTest::newRow("folder, nothing fits") << false << qint64(0);
    QTest::newRow("folder, full part-way") << false << qint64(100);
    QTest::newRow("ZIP, nothing fits") << true << qint64(0);
    QTest::newRow("ZIP, full part-way") << true << qint64(100);
  }
  void aFullDiskLeavesThePreviousKit() {
    QFETCH(bool, zip);
    QFETCH(qint64, capacity);
    const QString target = EmbloraTest::makeTempDir(QStringLiteral("brandkit")) +
                           (zip ? QStringLiteral("/kit.zip") : QStringLiteral("/kit"));
    // The previous kit.
    if (zip) {
      // The old kit is written while the device still works; the failure is switched on just
      // before the run.
      QVERIFY(ECAtomicFile::writeFile(target, "previous"));
    } else {
      QVERIFY(QDir().mkpath(target + "/full-colour"));
      QVERIFY(ECAtomicFile::writeFile(target + "/full-colour/logo.svg", "previous"));
    }
    auto doc = sampleDocument();
    auto job = std::make_shared<ECBrandKitExportControllerJob>();
    job->setValueForKey("writesZIP", zip);
    job->setUrlToFinallySaveTo(QUrl::fromLocalFile(target));
    // With consent given, the existing target is no reason to refuse. The error checked below must
    // then come from the full disk.
    job->setMayReplaceExistingTarget(true);
    ECExportController controller(doc.get(), ECExportControllerMode::brandKit);
    ECAtomicFile::setFailingDeviceForTesting(ECAtomicFile::FailingDevice{capacity, false, false});
    const Outcome outcome = run(controller, {job}, true, 240000);
    // The setting holds for the whole process. It is taken back before the first check, since a
    // failing check returns from the function and would leave the device failing for the tests
    // that follow.
    ECAtomicFile::setFailingDeviceForTesting(std::nullopt);
    QVERIFY(outcome.completed);
    QVERIFY(outcome.error);
    QVERIFY2(!outcome.error->localizedFailureReason.isEmpty() || !outcome.error->localizedDescription.isEmpty(),
             "no message");
    const QString kept = zip ? target : target + "/full-colour/logo.svg";
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The content is compared, not just the file's presence: a file cut short or half replaced
    // would fail.
    QCOMPARE(file.readAll(), QByteArray("previous"));
    // In the folder no new file may have been mixed with the old one.
    if (!zip) QCOMPARE(filesUnder(target), QStringList{"full-colour/logo.svg"});
    // Nothing of the run beside the target.
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QFileInfo(target).fileName()});
  }

  // An object that draws nothing above the box (a fill with no opacity) widens the drawn bounds but not
  // what shows: the icon centres the box.
  void iconsCentreWhatShows() {
    auto doc = sampleDocument();
    auto* c = doc->objectsContainer();
    // Keeps the first object, the red box, and removes the others, so that the box alone shows.
    for (const auto& o : c->objects().mid(1)) c->removeObject(o);
    auto clear = std::make_shared<ECRectObject>();
    // Lies directly on top of the box, from y = 0 to 10. If it counted, the bounds would be 70
    // points high instead of 60 and the box would sit 5 points too low, about 26 pixels at 512 ×
    // 0.8 / 80 = 5.12 pixels per point.
    clear->setFrame(QRectF(10, 0, 80, 10));
    auto fill = std::make_shared<ECFillWithColorFilter>();
    fill->setColor(QColor(0, 0, 0, 0));
    clear->addFilter(fill);
    c->addObject(clear);
    const Kit kit = runKit(doc, [](ECBrandKitExportControllerJob& job) {
      job.setValueForKey("writesFullColor", false);
      job.setValueForKey("writesOneColor", false);
      job.setValueForKey("writesBrandSheet", false);
    });
    QVERIFY(kit.outcome.completed && !kit.outcome.error);
    // The space above is compared with the space below, and left with right. Two pixels are
    // allowed, far less than the shift that the clear rectangle would cause.
    const QRect drawn = drawnBounds(readPNG(kit.folder + "/icons/icon-512.png"));
    QVERIFY2(
        std::abs(drawn.top() - (511 - drawn.bottom())) <= 2 && std::abs(drawn.left() - (511 - drawn.right())) <= 2,
        qPrintable(QStringLiteral("%1,%2 %3×%4").arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())));
    // The box's width now fills the content square.
    QVERIFY2(std::abs(drawn.width() - 512 * 0.8) <= 3, qPrintable(QString::number(drawn.width())));
  }

  void icoLayout() {
    // The directory names each image's side (0 for 256), its size and where it starts.
    const QByteArray ico = ECICOWriter::encode({16, 256}, {QByteArray("aaaa"), QByteArray("bbbbbb")});
    // A header of 6 bytes, an entry of 16 for each image, then the images one after the other: 6 +
    // 32 + 4 + 6 = 48.
    QCOMPARE(ico.size(), 6 + 2 * 16 + 4 + 6);
    QCOMPARE(ico.mid(0, 6), QByteArray::fromHex("000001000200"));
    QCOMPARE(ico.mid(6, 16), QByteArray::fromHex("10100000010020000400000026000000"));
    QCOMPARE(ico.mid(22, 16), QByteArray::fromHex("000000000100200006000000"
                                                  "2a000000"));
    // The images start at 38, right behind the two entries, without padding between them; the
    // second one begins 4 bytes later, at 42.
    QCOMPARE(ico.mid(38), QByteArray("aaaabbbbbb"));
    // Input that cannot be written gives an empty result, not a damaged file: fewer images than
    // sides, or a side above 256.
    QVERIFY(ECICOWriter::encode({16}, {}).isEmpty());
    QVERIFY(ECICOWriter::encode({300}, {QByteArray("x")}).isEmpty());
  }
};

int main(int argc, char** argv) {
  // The application object comes before the tests, because fonts and text need it. The core
  // classes are registered in initTestCase().
  QGuiApplication app(argc, argv);
  TestBrandKit t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_brandkit.moc"
