// The brand kit's folder, each file read back by a program we did not write where one is installed: the
// groups chosen, the logo sizes with transparency, one ink only in the one-colour versions, the favicon's
// three sizes, icons fitted inside their margin and the avatar's safe circle, and a design with nothing to
// draw refused without leaving a folder.
#include "ECBrandKitExportControllerJob.h"
#include "ECExportErrors.h"
#include "ECICOWriter.h"
#include "ExportTestSupport.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QtTest>

using namespace ExportTest;

namespace {
QStringList filesUnder(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

const QStringList kFullColor{"full-colour/logo-1024.png", "full-colour/logo-2048.png", "full-colour/logo-512.png",
                             "full-colour/logo.pdf", "full-colour/logo.svg"};
const QStringList kOneColor{"one-colour-black/logo-1024.png", "one-colour-black/logo-2048.png",
                            "one-colour-black/logo-512.png",  "one-colour-white/logo-1024.png",
                            "one-colour-white/logo-2048.png", "one-colour-white/logo-512.png"};
const QStringList kIcons{"icons/apple-touch-icon.png", "icons/avatar-400.png", "icons/favicon.ico",
                         "icons/favicon.svg",          "icons/icon-192.png",   "icons/icon-512.png"};

QImage readPNG(const QString& path) {
  QImageReader reader(path);
  return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// The bounds of the pixels that are not transparent.
QRect drawnBounds(const QImage& image) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) bounds |= QRect(x, y, 1, 1);
  return bounds;
}
}  // namespace

class TestBrandKit : public QObject {
  Q_OBJECT

  struct Kit {
    QString folder;
    ExportTest::Outcome outcome;
  };
  Kit runKit(const ECRef<ECDocument>& doc, const std::function<void(ECBrandKitExportControllerJob&)>& configure = {}) {
    Kit kit;
    kit.folder = EmbloraTest::makeTempDir(QStringLiteral("brandkit")) + QStringLiteral("/Logo kit");
    auto job = std::make_shared<ECBrandKitExportControllerJob>();
    if (configure) configure(*job);
    job->setUrlToFinallySaveTo(QUrl::fromLocalFile(kit.folder));
    ECExportController controller(doc.get(), ECExportControllerMode::brandKit);
    kit.outcome = run(controller, {job}, true, 240000);
    return kit;
  }

 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void theModeIsInTheTable() {
    QVERIFY(
        ECExportController::allAvailableExportControllerModeEnumNumbers().contains(ECExportControllerMode::brandKit));
    QCOMPARE(ECExportController::jobClassForMode(ECExportControllerMode::brandKit),
             &ECBrandKitExportControllerJob::staticClassInfo());
    QCOMPARE(ECExportController::localizedModeName(ECExportControllerMode::brandKit), QStringLiteral("Brand Kit"));
    // Its settings are described for the sheet, its scale is not (the sizes are the kit's own).
    QStringList keys;
    for (const QVariant& d : ECBrandKitExportControllerJob().propertyEditDictionaries())
      keys << d.toMap().value("ValueTargetKey").toString();
    QVERIFY(keys.contains("iconMargin") && keys.contains("writesOneColor") && keys.contains("backgroundColorMode"));
    QVERIFY(!keys.contains("zoomFactor"));
  }

  void groupsWritten_data() {
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("one");
    QTest::addColumn<bool>("icons");
    QTest::newRow("everything") << true << true << true;
    QTest::newRow("full colour only") << true << false << false;
    QTest::newRow("one colour only") << false << true << false;
    QTest::newRow("icons only") << false << false << true;
  }
  void groupsWritten() {
    QFETCH(bool, full);
    QFETCH(bool, one);
    QFETCH(bool, icons);
    const Kit kit = runKit(sampleDocument(), [&](ECBrandKitExportControllerJob& job) {
      job.setValueForKey("writesFullColor", full);
      job.setValueForKey("writesOneColor", one);
      job.setValueForKey("writesIcons", icons);
    });
    QVERIFY2(kit.outcome.completed && !kit.outcome.error,
             kit.outcome.error ? qPrintable(kit.outcome.error->localizedFailureReason) : "");
    QStringList expected;
    if (full) expected << kFullColor;
    if (icons) expected << kIcons;
    if (one) expected << kOneColor;
    expected.sort();
    QCOMPARE(filesUnder(kit.folder), expected);
    // Nothing of the run stays beside the target.
    QCOMPARE(
        QDir(QFileInfo(kit.folder).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{QFileInfo(kit.folder).fileName()});
  }

  void nothingToDrawLeavesNothing() {
    auto doc = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    const Kit kit = runKit(doc);
    QVERIFY(kit.outcome.completed);
    QVERIFY(kit.outcome.error);
    QCOMPARE(kit.outcome.error->domain, ECErrorDomain::Export);
    QVERIFY(!QFileInfo::exists(kit.folder));
  }

  void filesReadBack() {
    const Kit kit = runKit(sampleDocument());
    QVERIFY2(kit.outcome.completed && !kit.outcome.error,
             kit.outcome.error ? qPrintable(kit.outcome.error->localizedFailureReason) : "");
    // The logos: pixels wide, the canvas's proportions (200 × 100), with alpha.
    for (const QString& group :
         {QStringLiteral("full-colour"), QStringLiteral("one-colour-black"), QStringLiteral("one-colour-white")}) {
      for (int width : ECBrandKitExportControllerJob::logoWidths()) {
        const QString path = kit.folder + "/" + group + QStringLiteral("/logo-%1.png").arg(width);
        if (haveTool("identify")) {
          const Tool t = runTool("identify", {"-format", "%w %h %A", path});
          QCOMPARE(t.exitCode, 0);
          QVERIFY2(t.out.startsWith(QStringLiteral("%1 %2 ").arg(width).arg(width / 2).toLatin1()), t.out.constData());
          QVERIFY2(!t.out.endsWith("False") && !t.out.endsWith("Undefined"), t.out.constData());
        } else {
          QCOMPARE(QImageReader(path).size(), QSize(width, width / 2));
        }
      }
    }
    // Transparent around the design, the red box in full colour.
    const QImage full = readPNG(kit.folder + "/full-colour/logo-512.png");
    QCOMPARE(qAlpha(full.pixel(2, 2)), 0);
    QCOMPARE(full.pixelColor(128, 102), QColor(220, 20, 20));
    if (haveTool("identify")) {
      const Tool ico = runTool("identify", {"-format", "%wx%h\n", kit.folder + "/icons/favicon.ico"});
      QCOMPARE(ico.exitCode, 0);
      QCOMPARE(ico.out.trimmed().split('\n'), (QList<QByteArray>{"16x16", "32x32", "48x48"}));
    }
    if (haveTool("rsvg-convert")) {
      for (const QString& svg : {QStringLiteral("/full-colour/logo.svg"), QStringLiteral("/icons/favicon.svg")}) {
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
        if (qAlpha(p) == 0) continue;
        QCOMPARE(QColor(qRed(p), qGreen(p), qBlue(p)), ink);
        solid += qAlpha(p) == 255;
      }
    }
    // The red box and the half-opaque ellipse are both drawn in ink.
    QCOMPARE(qAlpha(image.pixel(128, 102)), 255);
    QVERIFY(qAlpha(image.pixel(358, 140)) > 0);
    QVERIFY(solid > 512 * 256 / 5);
  }

  // Icons show the design's bounds (10…180 × 10…90 of the sample) centred within the margin; the avatar's
  // design fits inside a circle of 80 % of the side.
  void iconsFitTheirSquare_data() {
    QTest::addColumn<double>("margin");
    QTest::newRow("no margin") << 0.0;
    QTest::newRow("10 %") << 0.1;
    QTest::newRow("25 %") << 0.25;
  }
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
    const int inset = int(std::lround(512 * margin));
    QVERIFY2(std::abs(drawn.left() - inset) <= 3 && std::abs(511 - drawn.right() - inset) <= 3,
             qPrintable(QStringLiteral("%1…%2").arg(drawn.left()).arg(drawn.right())));
    QVERIFY(std::abs(drawn.center().y() - 256) <= 3);
    QCOMPARE(readPNG(kit.folder + "/icons/apple-touch-icon.png").size(), QSize(180, 180));
    QCOMPARE(readPNG(kit.folder + "/icons/icon-192.png").size(), QSize(192, 192));
    const QImage avatar = readPNG(kit.folder + "/icons/avatar-400.png");
    QCOMPARE(avatar.size(), QSize(400, 400));
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x)
        if (qAlpha(avatar.pixel(x, y)) > 0) QVERIFY(std::hypot(x + 0.5 - 200, y + 0.5 - 200) <= 0.4 * 400 + 2);
  }

  void icoLayout() {
    // The directory names each image's side (0 for 256), its size and where it starts.
    const QByteArray ico = ECICOWriter::encode({16, 256}, {QByteArray("aaaa"), QByteArray("bbbbbb")});
    QCOMPARE(ico.size(), 6 + 2 * 16 + 4 + 6);
    QCOMPARE(ico.mid(0, 6), QByteArray::fromHex("000001000200"));
    QCOMPARE(ico.mid(6, 16), QByteArray::fromHex("10100000010020000400000026000000"));
    QCOMPARE(ico.mid(22, 16), QByteArray::fromHex("000000000100200006000000"
                                                  "2a000000"));
    QCOMPARE(ico.mid(38), QByteArray("aaaabbbbbb"));
    QVERIFY(ECICOWriter::encode({16}, {}).isEmpty());
    QVERIFY(ECICOWriter::encode({300}, {QByteArray("x")}).isEmpty());
  }
};

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  TestBrandKit t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_brandkit.moc"
