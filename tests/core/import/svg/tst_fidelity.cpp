// Each file of the corpus (one feature of what real files use) on the path a user's drawing takes: imported
// into a document's objects and drawn by the compositor, next to an independent renderer's picture of the
// same file (kept as a PNG beside it); then saved and reopened, which must give the same pixels. Root sizes
// in every unit are checked the same way against rsvg-convert run here, and through emblora-render.
#include "ECClassInfo.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECSVGImporter.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTcpServer>
#include <QtTest>

namespace {
// The trailing slash lets callers append a file name directly.
QString corpus() { return QStringLiteral(EMBLORA_TEST_DATA_DIR "/fidelity/"); }

// A pixel differs when a channel is off by more than 12 %.
constexpr int tolerance = 31;

// Puts the picture on opaque white, so transparency and painted white count as the same. A null
// picture stays null because the copy has no size either.
QImage onWhite(const QImage& image) {
  QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, image);
  return out;
}

// The canvas at two pixels a point, as the references are drawn.
QImage rendered(const ECDocument& document) {
  const auto image = ECCompositor::imageFromObjectsContainer(document.objectsContainerRef(), document.objectsContainer()->size(), 2, 1, true, false);
  // No picture from the compositor becomes a null image of size zero, which the size check in
  // compared then reports.
  if (!image) return {};
  QImage out = image->createCGImageRef();
  // With a ratio of two the painter would draw the image at half its size; at one, each of its
  // pixels lands on one pixel of the copy.
  out.setDevicePixelRatio(1);
  return onWhite(out);
}

// The imported drawing as the compositor draws it next to the reference picture, both cropped to their
// common size, and the share of their pixels that differ.
struct Comparison {
  QImage ours, reference;
  // When this is set the comparison stopped early: the pictures are uncropped and the share below
  // was not measured.
  QString problem;
  // Starts at the worst value, so a comparison that stopped early can never look like a match.
  double share = 1;
};

// Brings both pictures to the same format, background and size before counting. A missing
// reference is null and ends up as a size problem, so callers need no test of their own for it.
Comparison compared(const ECDocument& document, const QImage& picture) {
  Comparison c;
  c.reference = onWhite(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  c.ours = rendered(document);
  // Canvas sizes that are not whole pixels may be rounded either way.
  const QSize common = c.ours.size().boundedTo(c.reference.size());
  const QSize larger = c.ours.size().expandedTo(c.reference.size());
  // Each side may be off by one pixel: 283 × 284 against 284 × 283 passes and is compared on 283 ×
  // 283. Without this limit, cropping would hide a canvas of the wrong size.
  if ((larger - common).width() > 1 || (larger - common).height() > 1) {
    c.problem = QStringLiteral("the sizes differ: %1 × %2 against %3 × %4")
                    .arg(c.ours.width())
                    .arg(c.ours.height())
                    .arg(c.reference.width())
                    .arg(c.reference.height());
    return c;
  }
  c.ours = c.ours.copy(QRect(QPoint(), common));
  c.reference = c.reference.copy(QRect(QPoint(), common));
  c.share = EmbloraTest::differingPixelShare(c.ours, c.reference, tolerance);
  return c;
}

// rsvg-convert's picture of an SVG file at 96 dpi and the given zoom; the error text when it fails.
QString rsvgPicture(const QString& svg, double zoom, const QString& png) {
  // Both resolutions are fixed at 96 so that 1in is 96 pixels whatever the program's defaults are;
  // the zoom then scales that.
  return EmbloraTest::runProgram(QStringLiteral("rsvg-convert"), {QStringLiteral("-d"), QStringLiteral("96"), QStringLiteral("-p"), QStringLiteral("96"),
                                                                   QStringLiteral("-z"), QString::number(zoom), svg, QStringLiteral("-o"), png});
}

// What is wrong when the document differs from the picture in more than 1 % of its pixels (ours is then saved
// in the temporary folder under name); empty when it does not.
QString mismatch(const ECDocument& document, const QString& png, const QString& name) {
  const Comparison c = compared(document, QImage(png));
  // A size problem is returned first because there is no measured share to judge in that case.
  if (!c.problem.isEmpty()) return c.problem;
  if (c.share <= 0.01) return {};
  c.ours.save(QDir::temp().filePath(name + QStringLiteral(".png")));
  return QStringLiteral("%1 of the pixels differ").arg(c.share);
}
}  // namespace

class TestSVGFidelity : public QObject {
  Q_OBJECT
 private slots:
  void matchesReference_data();
  void matchesReference();
  void rootSizes_data();
  void rootSizes();
  void references_data();
  void references();
};

// Makes one row for each SVG file found in the corpus folder, so a new file is tested without any
// change here as long as its PNG stands beside it. Names in the table get a wider limit, the
// others 1 %.
void TestSVGFidelity::matchesReference_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<double>("maxShare");  // of pixels differing by more than the tolerance
  // Glyphs are laid out and rasterised by each renderer's own text engine.
  // rsvg-convert lays each tspan out on its own, without kerning to its neighbours.
  const QHash<QString, double> looser{{QStringLiteral("text"), 0.03},
                                      {QStringLiteral("outline-text"), 0.03},
                                      {QStringLiteral("text-nested-tspans"), 0.02},
                                      // rsvg-convert resamples a picture to kernelUnitLength; we average its blocks.
                                      {QStringLiteral("filter-kernel-unit"), 0.03}};
  const QStringList files = QDir(corpus()).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
  // An empty or misplaced folder must fail here; otherwise there would be no rows and nothing
  // would be compared.
  QVERIFY(!files.isEmpty());
  for (const QString& file : files) {
    // Drops the four characters of ".svg", which the name filter guarantees; the rest names the
    // row, the reference and the saved pictures.
    const QString name = file.chopped(4);
    QTest::newRow(qPrintable(name)) << name << looser.value(name, 0.01);
  }
}

// Two checks run one after the other: the imported document against the reference, within the
// row's limit, and then the saved and reopened document against the imported one, with no limit at
// all.
void TestSVGFidelity::matchesReference() {
  QFETCH(QString, name);
  QFETCH(double, maxShare);
  const QImage expected(corpus() + name + QStringLiteral(".png"));
  QVERIFY2(!expected.isNull(), "the reference picture is missing");

  const auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECSVGImporter importer(QUrl::fromLocalFile(corpus() + name + QStringLiteral(".svg")), document->objectsContainer());
  const auto failure = importer.import();
  // Teardown comes before the check because a failed check returns at once and would skip it.
  importer.teardown();
  // The message expression tests failure itself, since the macro may evaluate it even when the
  // check passes and there is nothing to dereference.
  QVERIFY2(!failure, failure ? qPrintable(failure->localizedFailureReason) : "");

  const Comparison c = compared(*document, expected);
  QVERIFY2(c.problem.isEmpty(), qPrintable(c.problem));
  // Our picture is kept for inspection only when the row is about to fail.
  if (c.share > maxShare) c.ours.save(QDir::temp().filePath(QStringLiteral("svg-fidelity-%1.png").arg(name)));
  QVERIFY2(c.share <= maxShare, qPrintable(QStringLiteral("%1 of the pixels differ").arg(c.share)));

  const QString path = EmbloraTest::makeTempDir(QStringLiteral("svg-fidelity")) + QStringLiteral("/") + name + QStringLiteral(".emblora");
  // Writing returns an error on failure, so the empty result is the good one.
  QVERIFY(!ECDocument::writeDocumentToPath(document.get(), path));
  ECError error;
  const auto reopened = ECDocument::unarchiveDocumentFromPath(path, &error);
  QVERIFY2(reopened, qPrintable(error.localizedFailureReason));
  // The first picture was cropped to the size it shared with the reference, so the new one is cut
  // the same way before the two are compared.
  const QImage again = rendered(*reopened).copy(QRect(QPoint(), c.ours.size()));
  if (again != c.ours) again.save(QDir::temp().filePath(QStringLiteral("svg-fidelity-%1-reopened.png").arg(name)));
  // No difference is allowed here: both pictures come from the same compositor, so a single
  // changed channel means that saving or reading altered the drawing.
  QCOMPARE(EmbloraTest::maxChannelDifference(again, c.ours), 0);
}

// Each row gives the root's attributes, the content and the canvas expected from them. The content
// reaches close to the edges or has parts off centre, so a wrong scale or offset moves enough
// pixels to be noticed.
void TestSVGFidelity::rootSizes_data() {
  QTest::addColumn<QString>("root");  // the root's attributes
  QTest::addColumn<QString>("content");
  QTest::addColumn<QSizeF>("canvas");  // in points
  // A size in physical units is measured in true points (a CSS pixel is 3/4 of one), any other in pixels
  // taken as points; the reference is drawn at 96 dpi accordingly.
  QTest::addColumn<double>("pointsPerPixel");
  // Fits a root of 50mm, which is about 189 pixels: the circle spans 4 to 184.
  const QString circle = QStringLiteral("<circle cx='94' cy='94' r='90' fill='#c00'/>");
  const QString wide = QStringLiteral("<rect x='10' y='10' width='180' height='100' fill='#36c'/><circle cx='100' cy='60' r='40' fill='#c00'/>");
  const QString inViewBox = QStringLiteral("<circle cx='50' cy='50' r='45' fill='#c00'/><rect width='30' height='30' fill='#36c'/>");
  // 50mm is 50 / 25.4 × 72 = 141.732 points.
  QTest::newRow("mm without view box") << "width='50mm' height='50mm'" << circle << QSizeF(141.732, 141.732) << 0.75;
  QTest::newRow("cm without view box") << "width='5cm' height='5cm'" << circle << QSizeF(141.732, 141.732) << 0.75;
  // 2in by 1.25in is 192 by 120 pixels, or 144 by 90 points.
  QTest::newRow("in without view box") << "width='2in' height='1.25in'" << wide << QSizeF(144, 90) << 0.75;
  QTest::newRow("pt without view box") << "width='150pt' height='90pt'" << wide << QSizeF(150, 90) << 0.75;
  // A pica is 12 points: 12.5 × 12 = 150 and 7.5 × 12 = 90.
  QTest::newRow("pc without view box") << "width='12.5pc' height='7.5pc'" << wide << QSizeF(150, 90) << 0.75;
  QTest::newRow("px without view box") << "width='200px' height='120px'" << wide << QSizeF(200, 120) << 1.0;
  QTest::newRow("plain numbers without view box") << "width='200' height='120'" << wide << QSizeF(200, 120) << 1.0;
  // The root's own font size counts: 10 × 20 = 200 and 6 × 20 = 120.
  QTest::newRow("em without view box") << "width='10em' height='6em' font-size='20'" << wide << QSizeF(200, 120) << 1.0;
  // An ex is taken as half an em: 20 × 10 = 200 and 12 × 10 = 120.
  QTest::newRow("ex without view box") << "width='20ex' height='12ex' font-size='20'" << wide << QSizeF(200, 120) << 1.0;
  // One physical length is enough to measure the whole canvas in true points, so the plain 120
  // becomes 120 × 0.75 = 90.
  QTest::newRow("mm and px without view box") << "width='50mm' height='120'" << wide << QSizeF(141.732, 90) << 0.75;
  // With no view box there is nothing to take a percentage of; the expected canvas is the extent
  // of the content, here that of the rectangle.
  QTest::newRow("percentages without view box") << "width='100%' height='100%'"
                                                 << "<rect width='200' height='120' fill='#36c'/><circle cx='60' cy='60' r='50' fill='#c00'/>"
                                                 << QSizeF(200, 120) << 1.0;
  // The canvas is the view box's own 100 by 100, not half of it.
  QTest::newRow("percentages with view box") << "width='50%' height='50%' viewBox='0 0 100 100'" << inViewBox << QSizeF(100, 100) << 1.0;
  // The square view box is fitted to the height and centred, which leaves (170.079 - 85.039) / 2 =
  // 42.52 points free on each side.
  QTest::newRow("mm with view box") << "width='60mm' height='30mm' viewBox='0 0 100 100'" << inViewBox << QSizeF(170.079, 85.039) << 0.75;
  // The missing height follows from the view box's proportions: 50.8mm is 2in or 144 points, and
  // half of that is 72.
  QTest::newRow("width only with view box") << "width='50.8mm' viewBox='0 0 200 100'"
                                            << "<rect x='10' y='10' width='180' height='80' fill='#36c'/>" << QSizeF(144, 72) << 0.75;
  QTest::newRow("height only with view box") << "height='100' viewBox='0 0 200 100'"
                                             << "<rect x='10' y='10' width='180' height='80' fill='#36c'/>" << QSizeF(200, 100) << 1.0;
  // A square view box goes into a wide and a tall root with each value. In the wide one, 200 by
  // 100 pixels, meet leaves 100 pixels to share out across and slice cuts 100 pixels off the
  // height; the tall one swaps the axes. Together they exercise both halves of the alignment
  // names.
  const QStringList ratios{"xMinYMin", "xMidYMid", "xMaxYMax", "xMinYMax meet", "xMaxYMin", "xMidYMid slice",
                           "xMinYMin slice", "xMaxYMax slice", "none"};
  for (const QString& ratio : ratios) {
    QTest::addRow("wide pt, %s", qPrintable(ratio)) << QStringLiteral("width='150pt' height='75pt' viewBox='0 0 100 100' preserveAspectRatio='%1'").arg(ratio)
                                                    << inViewBox << QSizeF(150, 75) << 0.75;
    QTest::addRow("tall px, %s", qPrintable(ratio)) << QStringLiteral("width='80' height='160' viewBox='0 0 100 100' preserveAspectRatio='%1'").arg(ratio)
                                                    << inViewBox << QSizeF(80, 160) << 1.0;
  }
  // Units inside the drawing are still converted at 96 dpi although the root is in pixels: 1in is
  // 96, 36pt is 48 and 2pc is 32.
  QTest::newRow("mm inside a px root") << "width='200' height='100'"
                                       << "<rect x='5mm' y='5mm' width='20mm' height='10mm' fill='#36c'/><rect x='1in' y='10' width='36pt' height='2pc' fill='#c00'/>"
                                       << QSizeF(200, 100) << 1.0;
  // The first inner viewport scales by 10, so its circle of radius 6 around 5 runs from -1 to 11
  // and is cut at the left, top and bottom, but not at the right, where the viewport is wider. In
  // the second, only 50 by 50 of the rectangle is left.
  QTest::newRow("nested svg viewports clip") << "width='80mm' height='40mm'"
                                             << "<svg x='10' y='10' width='40mm' height='100' viewBox='0 0 10 10' preserveAspectRatio='xMinYMid meet'>"
                                                "<circle cx='5' cy='5' r='6' fill='#c00'/></svg>"
                                                "<svg x='170' y='10' width='100' height='100'><rect x='50' y='50' width='100' height='100' fill='#36c'/></svg>"
                                             << QSizeF(226.772, 113.386) << 0.75;
  // The percentages refer to the outer 200 by 100: the first viewport starts at 100 and is 100
  // wide. The second is 50 by 50 at scale 5, and its circle spills 10 pixels past the right and
  // bottom edges because overflow is visible.
  QTest::newRow("nested svg in percentages") << "width='200' height='100'"
                                             << "<svg x='50%' width='50%' height='100%' viewBox='0 0 10 10' preserveAspectRatio='none'>"
                                                "<rect x='1' y='1' width='8' height='8' fill='#36c'/></svg>"
                                                "<svg width='25%' height='50%' viewBox='0 0 10 10' preserveAspectRatio='xMidYMid slice' overflow='visible'>"
                                                "<circle cx='5' cy='5' r='7' fill='#c00'/></svg>"
                                             << QSizeF(200, 100) << 1.0;
}

// Checks one root in three ways: the canvas size in points, the pixels drawn by the compositor,
// and the size of the file written by the command line program.
void TestSVGFidelity::rootSizes() {
  QFETCH(QString, root);
  QFETCH(QString, content);
  QFETCH(QSizeF, canvas);
  QFETCH(double, pointsPerPixel);
  const QString dir = EmbloraTest::makeTempDir(QStringLiteral("svg-root-sizes"));
  const QString svg = dir + QStringLiteral("/drawing.svg");
  {
    // The file is closed at the end of this scope, so its content is on disk before the importer
    // and the other programs read it.
    QFile f(svg);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' %1>%2</svg>").arg(root, content).toUtf8());
  }
  const auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECSVGImporter importer(QUrl::fromLocalFile(svg), document->objectsContainer());
  const auto failure = importer.import();
  importer.teardown();
  QVERIFY2(!failure, failure ? qPrintable(failure->localizedFailureReason) : "");
  const QSizeF size = document->objectsContainer()->size();
  // The expected sizes are rounded to three decimals, for example 141.732 for 141.73228, so an
  // exact comparison would fail.
  QVERIFY2(std::abs(size.width() - canvas.width()) < 0.01 && std::abs(size.height() - canvas.height()) < 0.01,
           qPrintable(QStringLiteral("the canvas is %1 × %2 points").arg(size.width()).arg(size.height())));

  // rsvg-convert's picture at two pixels a point.
  const QString reference = dir + QStringLiteral("/rsvg.png");
  // For 50mm the reference is 188.976 × 2 × 0.75 = 283.46 pixels wide, twice the 141.732 points of
  // the canvas.
  QString problem = rsvgPicture(svg, 2 * pointsPerPixel, reference);
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
  problem = mismatch(*document, reference, QStringLiteral("svg-root-size-") + QTest::currentDataTag());
  QVERIFY2(problem.isEmpty(), qPrintable(problem));

  // emblora-render writes a point a pixel, as rsvg-convert does at the same scale.
  const QString ours = dir + QStringLiteral("/ours.png");
  problem = EmbloraTest::runProgram(QStringLiteral(EMBLORA_BINARY_DIR "/bin/emblora-render"), {svg, ours});
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
  // Writes over the first reference, which is no longer needed once the pixels have been compared.
  problem = rsvgPicture(svg, pointsPerPixel, reference);
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
  // Only the sizes are compared here; the content has been checked through the compositor above.
  const QSize rendered = QImage(ours).size(), expected = QImage(reference).size();
  QVERIFY2(std::abs(rendered.width() - expected.width()) <= 1 && std::abs(rendered.height() - expected.height()) <= 1,
           qPrintable(QStringLiteral("emblora-render wrote %1 × %2 pixels, rsvg-convert %3 × %4")
                          .arg(rendered.width())
                          .arg(rendered.height())
                          .arg(expected.width())
                          .arg(expected.height())));
}

// Clip paths, masks, filters and images that point nowhere, at themselves, round a cycle, at the wrong kind of element
// or outside the document's folder get what the SVG rules say, shown by a drawing that means the same
// (rsvg-convert's picture of it). In the drawings %1 is a local server's port (which must never be
// connected to), %2 the document's folder and %3 the folder above it. A picture left out is a warning.
void TestSVGFidelity::references_data() {
  QTest::addColumn<QString>("drawing");
  QTest::addColumn<QString>("equivalent");
  QTest::addColumn<bool>("warned");
  const QString full = QStringLiteral("<rect width='120' height='100' fill='#c00'/>");
  // Empty content gives a blank sheet, the picture of an element that is not drawn at all.
  const QString nothing;
  // The red rectangle fills the whole 120 by 100 sheet, so whatever a clip path, mask or filter
  // takes away shows up as white.
  auto clipped = [](const QString& ref) { return QStringLiteral("<rect width='120' height='100' fill='#c00' clip-path='url(%1)'/>").arg(ref); };
  auto masked = [](const QString& ref) { return QStringLiteral("<rect width='120' height='100' fill='#c00' mask='url(%1)'/>").arg(ref); };
  const QString square = QStringLiteral("<rect width='50' height='50' fill='#c00'/>");
  // The overlap of the two areas in the rows that use it: 0 to 60 and 30 to 100 share 30 to 60 on
  // both axes.
  const QString middle = QStringLiteral("<rect x='30' y='30' width='30' height='30' fill='#c00'/>");

  QTest::newRow("clip path pointing nowhere") << clipped("#nowhere") << full << false;
  QTest::newRow("clip path of the wrong kind") << "<linearGradient id='g'/>" + clipped("#g") << full << false;
  // The drawing has a clip path with the same id, so looking up only the part after # would cut
  // the rectangle to 5 by 5 and fail the row.
  QTest::newRow("clip path in another file") << "<clipPath id='c'><rect width='5' height='5'/></clipPath>" + clipped("other.svg#c") << full << false;
  // The link back to itself is ignored, but the clip path keeps its own 50 by 50 square.
  QTest::newRow("clip path clipped by itself") << "<clipPath id='c' clip-path='url(#c)'><rect width='50' height='50'/></clipPath>" + clipped("#c") << square << false;
  // The first clip path is still cut by the second; only the second's link back to the first is
  // dropped. Ignoring both links would leave 60 by 60.
  QTest::newRow("clip paths clipping each other") << "<clipPath id='a' clip-path='url(#b)'><rect width='60' height='60'/></clipPath>"
                                                     "<clipPath id='b' clip-path='url(#a)'><rect x='30' y='30' width='70' height='70'/></clipPath>" + clipped("#a")
                                                  << middle << false;
  QTest::newRow("clip path member clipped by its own clip path") << "<clipPath id='c'><rect width='50' height='50' clip-path='url(#c)'/></clipPath>" + clipped("#c")
                                                                 << square << false;
  // The member's own clip narrows it: 50 by 50 cut by a strip 30 wide leaves 30 by 50.
  QTest::newRow("clip path member clipped by another") << "<clipPath id='n'><rect width='30' height='100'/></clipPath>"
                                                          "<clipPath id='c'><rect width='50' height='50' clip-path='url(#n)'/></clipPath>" + clipped("#c")
                                                       << "<rect width='30' height='50' fill='#c00'/>" << false;
  // A group does not count as a shape here, so the clip path is valid but empty and hides
  // everything. That is the opposite of a reference to nothing, which clips nothing.
  QTest::newRow("group inside a clip path") << "<clipPath id='c'><g><rect width='50' height='50'/></g></clipPath>" + clipped("#c") << nothing << false;
  QTest::newRow("use of a group inside a clip path") << "<defs><g id='g'><rect width='50' height='50'/></g></defs><clipPath id='c'><use href='#g'/></clipPath>" + clipped("#c")
                                                     << nothing << false;
  QTest::newRow("use pointing nowhere inside a clip path") << "<clipPath id='c'><use href='#nowhere'/></clipPath>" + clipped("#c") << nothing << false;

  QTest::newRow("mask pointing nowhere") << masked("#nowhere") << full << false;
  QTest::newRow("mask of the wrong kind") << "<clipPath id='c'><rect width='50' height='50'/></clipPath>" + masked("#c") << full << false;
  QTest::newRow("mask in another file") << masked("other.svg#m") << full << false;
  // White members let the red through unchanged, so a mask gives the same picture here as a clip
  // path of the same shape.
  QTest::newRow("mask member masked by its own mask") << "<mask id='m'><rect width='50' height='50' fill='#fff' mask='url(#m)'/></mask>" + masked("#m") << square << false;
  QTest::newRow("masks masking each other") << "<mask id='a' mask='url(#b)'><rect width='60' height='60' fill='#fff'/></mask>"
                                               "<mask id='b' mask='url(#a)'><rect x='30' y='30' width='70' height='70' fill='#fff'/></mask>" + masked("#a")
                                            << middle << false;

  // Filters: a reference to nothing or to another kind leaves the element unfiltered, a filter in error
  // (empty, or a region of no size) draws nothing, a primitive turned off by its values passes its input on.
  auto filtered = [](const QString& value) {
    return QStringLiteral("<rect width='120' height='100' fill='#c00' style='filter: %1'/>").arg(value);
  };
  // The filter keeps its default region, which reaches a tenth of the element's size past each
  // edge.
  auto withFilter = [&](const QString& filter) {
    return "<filter id='f'>" + filter + "</filter>" + filtered("url(#f)");
  };
  // The full rectangle shifted by 10. Rows expecting it put an offset after the primitive under
  // test, so the shift proves that the filter ran on and that the primitive handed its input to
  // the next one.
  const QString moved = QStringLiteral("<rect x='10' width='120' height='100' fill='#c00'/>");
  QTest::newRow("filter pointing nowhere") << filtered("url(#nowhere)") << full << false;
  QTest::newRow("filter of the wrong kind")
      << "<clipPath id='c'><rect width='5' height='5'/></clipPath>" + filtered("url(#c)") << full << false;
  QTest::newRow("filter in another file") << filtered("url(other.svg#f)") << full << false;
  // One bad reference switches off the whole list: the valid filter before it would shift the
  // rectangle, yet the picture stays unmoved.
  QTest::newRow("filter list with a reference to nothing")
      << "<filter id='f'><feOffset dx='10'/></filter>" + filtered("url(#f) url(#nowhere)") << full << false;
  QTest::newRow("filter function in error") << filtered("blur(-2px)") << full << false;
  QTest::newRow("unknown filter function") << filtered("glow(2px)") << full << false;
  // Here the filter exists but is in error, so the element disappears instead of being drawn
  // unfiltered.
  QTest::newRow("filter without primitives") << withFilter("") << nothing << false;
  QTest::newRow("filter region of no width")
      << "<filter id='f' width='0'><feOffset dx='10'/></filter>" + filtered("url(#f)") << nothing << false;
  QTest::newRow("filter region of negative height")
      << "<filter id='f' height='-1'><feOffset dx='10'/></filter>" + filtered("url(#f)") << nothing << false;
  QTest::newRow("primitive subregion of no width")
      << withFilter("<feFlood flood-color='#0a0' width='0'/>") << nothing << false;
  QTest::newRow("primitive subregion of negative height")
      << withFilter("<feFlood flood-color='#0a0' height='-5'/>") << nothing << false;
  QTest::newRow("negative blur") << withFilter("<feGaussianBlur stdDeviation='-3'/><feOffset dx='10'/>") << moved
                                 << false;
  QTest::newRow("blur that is not a number")
      << withFilter("<feGaussianBlur stdDeviation='NaN'/><feOffset dx='10'/>") << moved << false;
  QTest::newRow("negative morphology radius")
      << withFilter("<feMorphology operator='dilate' radius='-2'/><feOffset dx='10'/>") << moved << false;
  // An order of 3 needs nine numbers and only two are given, so the primitive passes its input on.
  QTest::newRow("convolution kernel of the wrong size")
      << withFilter("<feConvolveMatrix order='3' kernelMatrix='1 1'/><feOffset dx='10'/>") << moved << false;
  // A blur over its element's box that repeats the box's edges, or wraps round, keeps a plain fill plain.
  auto boxBlur = [&](const QString& edges) {
    return "<filter id='f' x='0' y='0' width='1' height='1'><feGaussianBlur stdDeviation='6' " + edges +
           "/></filter>" + filtered("url(#f)");
  };
  QTest::newRow("blur repeating its edges") << boxBlur("edgeMode='duplicate'") << full << false;
  QTest::newRow("blur wrapping round its edges") << boxBlur("edgeMode='wrap'") << full << false;
  // Compared with the same blur without the attribute, because the faded edges have no simple
  // drawing to stand for them.
  QTest::newRow("blur seeing nothing past its edges") << boxBlur("edgeMode='none'") << boxBlur("") << false;
  // A kernel unit that is not a positive number leaves the kernel on the picture's own pixels.
  QTest::newRow("negative kernel unit")
      << withFilter("<feConvolveMatrix kernelMatrix='0 0 0 0 1 0 0 0 0' kernelUnitLength='-2'/><feOffset dx='10'/>")
      << moved << false;
  // Covers both a word and a number too large to represent.
  QTest::newRow("kernel unit that is not a number")
      << withFilter("<feConvolveMatrix kernelMatrix='0 0 0 0 1 0 0 0 0' kernelUnitLength='x 1e999'/><feOffset dx='10'/>")
      << moved << false;
  // An unknown input name on the first primitive falls back to the element itself.
  QTest::newRow("result pointing nowhere") << withFilter("<feOffset in='nowhere' dx='10'/>") << moved << false;
  QTest::newRow("unknown primitive") << withFilter("<feFoo/><feOffset dx='10'/>") << moved << true;
  QTest::newRow("lighting without a light") << withFilter("<feDiffuseLighting/>") << full << false;
  // If they ran, the 65 steps would shift the rectangle by 65. The whole filter is dropped
  // instead, with a warning, and the element stays where it was.
  QTest::newRow("primitives past the limit")
      << withFilter(QStringLiteral("<feOffset dx='1'/>").repeated(65)) << full << true;
  QTest::newRow("filter image of its own element") << "<filter id='f'><feImage href='#r'/></filter><rect id='r' "
                                                      "width='120' height='100' fill='#c00' filter='url(#f)'/>"
                                                   << nothing << false;
  // Drawing a needs b, whose filter needs a again. The cycle must end with nothing drawn, and it
  // gives no warning.
  QTest::newRow("filter images round a cycle")
      << "<defs><rect id='b' width='120' height='100' fill='#0a0' filter='url(#g)'/></defs>"
         "<filter id='g'><feImage href='#a'/></filter><filter id='f'><feImage href='#b'/></filter>"
         "<rect id='a' width='120' height='100' fill='#c00' filter='url(#f)'/>"
      << nothing << false;
  // The image that was not found is an empty picture, so compositing it over the source leaves the
  // element as it was.
  QTest::newRow("filter image pointing nowhere")
      << withFilter("<feImage href='#nowhere'/><feComposite in2='SourceGraphic'/>") << full << false;
  QTest::newRow("filter image over http")
      << withFilter("<feImage href='http://127.0.0.1:%1/pic.png'/>") << nothing << true;
  QTest::newRow("filter image file outside the folder")
      << withFilter("<feImage href='../outside.png'/>") << nothing << true;
  // The picture fills the default filter region: 10 % of 120 by 100 on each side gives -12, -10
  // and a size of 144 by 120.
  QTest::newRow("filter image file in the folder")
      << withFilter("<feImage preserveAspectRatio='none' href='pic.png'/>")
      << "<image width='144' height='120' x='-12' y='-10' preserveAspectRatio='none' href='pic.png'/>" << false;

  const QString own = QStringLiteral("<circle cx='30' cy='30' r='20' fill='#06c'/>");
  QTest::newRow("image file missing") << "<image width='120' height='100' href='missing.png'/>" << nothing << true;
  // The file exists and can be read, so this covers a failure to decode, unlike the missing file
  // above.
  QTest::newRow("image that is not a picture") << "<image width='120' height='100' href='notes.txt'/>" << nothing << true;
  // The image draws nothing; what remains is the small rectangle itself in its default black.
  QTest::newRow("image of a local element") << "<rect id='r' width='10' height='10'/><image width='120' height='100' href='#r'/>"
                                            << "<rect width='10' height='10'/>" << false;
  QTest::newRow("image over http") << "<image width='120' height='100' href='http://127.0.0.1:%1/pic.png'/>" << nothing << true;
  QTest::newRow("image over https") << "<image width='120' height='100' href='https://127.0.0.1:%1/pic.png'/>" << nothing << true;
  QTest::newRow("image file outside the folder") << "<image width='120' height='100' href='../outside.png'/>" << nothing << true;
  QTest::newRow("image file URL outside the folder") << "<image width='120' height='100' href='file://%3/outside.png'/>" << nothing << true;
  QTest::newRow("image path outside the folder") << "<image width='120' height='100' href='%3/outside.png'/>" << nothing << true;
  // The link lies in the folder but its target does not, so the path has to be resolved before it
  // is judged.
  QTest::newRow("image link leading outside the folder") << "<image width='120' height='100' href='link.png'/>" << nothing << true;
  // Both sides use the same markup, since the row only has to show that such a file is read
  // without a warning.
  QTest::newRow("image file in a subfolder") << "<image width='120' height='100' preserveAspectRatio='none' href='sub/pic.png'/>"
                                             << "<image width='120' height='100' preserveAspectRatio='none' href='sub/pic.png'/>" << false;
  QTest::newRow("image file URL inside the folder") << "<image width='120' height='100' preserveAspectRatio='none' href='file://%2/pic.png'/>"
                                                    << "<image width='120' height='100' preserveAspectRatio='none' href='pic.png'/>" << false;
  // A drawing used as an image reads no files of its own, and says so.
  QTest::newRow("image of its own drawing") << own + "<image x='60' y='50' width='60' height='50' href='drawing.svg'/>"
                                            << own + "<svg x='60' y='50' width='60' height='50' viewBox='0 0 120 100'>" + own + "</svg>" << true;
  // The first drawing's green square appears, while the second, whose red would cover the sheet,
  // is not read.
  QTest::newRow("images round a cycle") << "<image width='120' height='100' href='a.svg'/>"
                                        << "<rect x='10' y='10' width='40' height='40' fill='#0a0'/>" << true;
  QTest::newRow("image of a drawing that is not readable")
      << "<image width='120' height='100' href='data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciPjxyZWN0'/>" << nothing << true;
  // The inner drawing is kept apart from the picture it could not show, and its warning still
  // reaches the importer's list.
  QTest::newRow("image of a drawing with a picture left out")
      << "<image width='120' height='100' href='data:image/svg+xml;base64,"
         "PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciIHdpZHRoPSIxMjAiIGhlaWdodD0iMTAwIj48cmVjdCB3aWR0"
         "aD0iNTAiIGhlaWdodD0iNTAiIGZpbGw9IiNjMDAiLz48aW1hZ2Ugd2lkdGg9IjEwIiBoZWlnaHQ9IjEwIiBocmVmPSJwaWMucG5n"
         "Ii8+PC9zdmc+'/>"
      << square << true;
}

// Builds a folder with permitted pictures inside and a forbidden one above it, imports the row's
// drawing from there, and compares it with the reference picture of the equivalent drawing.
// Connections and warnings are checked first, since a matching picture alone would not reveal
// them.
void TestSVGFidelity::references() {
  QFETCH(QString, drawing);
  QFETCH(QString, equivalent);
  QFETCH(bool, warned);
  QTcpServer server;
  // Listening starts before the import, so an attempt to fetch a picture would find a real server
  // and leave a pending connection behind.
  QVERIFY(server.listen(QHostAddress::LocalHost));
  const QString base = EmbloraTest::makeTempDir(QStringLiteral("svg-references"));
  const QString folder = base + QStringLiteral("/doc");
  QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
  const QString picture = corpus() + QStringLiteral("pictures/blocks.png");
  // The file outside the folder is a valid picture too, so a row that wrongly reads it shows its
  // pixels instead of a blank sheet.
  for (const QString& copy : {folder + QStringLiteral("/pic.png"), folder + QStringLiteral("/sub/pic.png"), base + QStringLiteral("/outside.png")})
    QVERIFY(QFile::copy(picture, copy));
  QVERIFY(QFile::link(base + QStringLiteral("/outside.png"), folder + QStringLiteral("/link.png")));
  auto write = [&](const QString& name, const QString& content) {
    QFile f(folder + u'/' + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='120' height='100'>%1</svg>").arg(content).toUtf8());
  };
  {
    QFile notes(folder + QStringLiteral("/notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
  }
  // The two files refer to each other and give the cycle row its loop; they are written for every
  // row.
  write(QStringLiteral("a.svg"), QStringLiteral("<rect x='10' y='10' width='40' height='40' fill='#0a0'/><image width='120' height='100' href='b.svg'/>"));
  write(QStringLiteral("b.svg"), QStringLiteral("<image width='120' height='100' href='a.svg'/><rect width='120' height='100' fill='#c00'/>"));
  drawing.replace(QStringLiteral("%1"), QString::number(server.serverPort()));
  // Replacing text leaves rows without these markers unchanged. The markers become absolute paths
  // because the temporary folder is known only now.
  write(QStringLiteral("drawing.svg"), drawing.replace(QStringLiteral("%2"), folder).replace(QStringLiteral("%3"), base));
  write(QStringLiteral("equivalent.svg"), equivalent);

  const auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECSVGImporter importer(QUrl::fromLocalFile(folder + QStringLiteral("/drawing.svg")), document->objectsContainer());
  const auto failure = importer.import();
  // The warnings are copied before teardown, so the check below does not depend on what the
  // importer keeps afterwards.
  const QStringList warnings = importer.warnings();
  importer.teardown();
  QVERIFY2(!failure, failure ? qPrintable(failure->localizedFailureReason) : "");
  // A timeout of zero does not wait; it only asks whether a connection is already pending.
  QVERIFY2(!server.waitForNewConnection(0), "the import connected to a server");
  // Passes when there are warnings exactly if the row expects them, so a needless warning fails as
  // well as a missing one.
  QVERIFY2(warnings.isEmpty() != warned, qPrintable(warnings.join(u' ')));

  const QString reference = folder + QStringLiteral("/equivalent.png");
  // The sheet's sizes are plain pixels, taken as points, so a zoom of 2 gives 240 by 200 and
  // matches the compositor's two pixels a point.
  QString problem = rsvgPicture(folder + QStringLiteral("/equivalent.svg"), 2, reference);
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
  problem = mismatch(*document, reference, QStringLiteral("svg-reference-") + QTest::currentDataTag());
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  ECRegisterCoreClasses();
  TestSVGFidelity test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_fidelity.moc"
