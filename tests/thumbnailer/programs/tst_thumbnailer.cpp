// The thumbnailer and emblora-render as the desktop runs them: fitted PNGs with the same pixels as a
// render in this process, and bad documents refused with a non-zero exit and no output file.
#include "../../../bench/support/BenchDrawing.h"
#include "ECAtomicFile.h"
#include "ECBrandKitExportControllerJob.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECExportControllerJobContainer.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECPDFObject.h"
#include "ECPackage.h"
#include "ECSVGImporter.h"
#include "ECShadowFilters.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "TestPrograms.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <algorithm>
#include <grp.h>
#include <sys/resource.h>
#include <QDirIterator>
#include <unistd.h>

#include "ECEllipseObject.h"
#include "ECRectObject.h"

namespace {
const QString thumbnailer = QStringLiteral(EMBLORA_BINARY_DIR "/bin/emblora-thumbnailer");
const QString renderer = QStringLiteral(EMBLORA_BINARY_DIR "/bin/emblora-render");

// Root ignores file modes: under root a program that must meet them runs as an unprivileged user, for whom
// they hold. That user must reach the program, and a checkout in a private folder keeps it out.
constexpr int kNoUser = 77, kProgramOutOfReach = 78;
const auto kReachableByAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                             QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                             QFileDevice::ExeGroup;

void runAsUnprivilegedUserUnderRoot(QProcess& p, const QString& program) {
  if (::geteuid() != 0) return;
  const QByteArray path = QFile::encodeName(program);
  p.setChildProcessModifier([path] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(kNoUser);
    if (::access(path.constData(), X_OK) != 0) ::_exit(kProgramOutOfReach);
  });
}

// Why a run of runAsUnprivilegedUserUnderRoot could not test anything; empty when it ran.
QString unprivilegedRunSkipped(const QProcess& p) {
  if (::geteuid() != 0) return {};
  if (p.exitCode() == kNoUser) return QStringLiteral("no unprivileged user to run as");
  if (p.exitCode() == kProgramOutOfReach)
    return QStringLiteral("the unprivileged user cannot reach the program in the build folder");
  return {};
}

// The folders from dir up to the temporary folder, and the document, readable by that user.
void letEveryoneReach(const QString& dir, const QString& document) {
  for (QString path = dir; path != QDir::tempPath() && path.size() > 1; path = QFileInfo(path).absolutePath())
    QFile::setPermissions(path, kReachableByAll);
  QFile::setPermissions(
      document, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
}

int run(const QString& program, const QStringList& args, const QString& workingDirectory = {}) {
  QProcess p;
  if (!workingDirectory.isEmpty()) p.setWorkingDirectory(workingDirectory);
  p.start(program, args);
  if (!p.waitForFinished(30000)) return -1;
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString writeSampleDocument(const QString& dir) {
  auto document = std::make_shared<ECDocument>();
  auto container = std::make_shared<ECObjectsContainer>();
  container->setSize(QSizeF(400, 200));
  container->setBackgroundColor(QColor(250, 240, 220));
  for (int i = 0; i < 3; ++i) {
    auto o = std::make_shared<ECEllipseObject>();
    o->setFrame(QRectF(30 + i * 110, 40, 100, 110));
    o->addFilter(std::make_shared<ECFillWithGradientFilter>());
    o->addFilter(std::make_shared<ECShadowFilter>());
    container->addObject(o);
  }
  // Text needs the application's fonts: the thumbnail must draw it as this process does.
  auto text = std::make_shared<ECTextObject>(container.get());
  text->textContainer()->setFont(QFont(QStringLiteral("DejaVu Serif")));
  text->textContainer()->setFontSize(48);
  text->textContainer()->setText(QStringLiteral("Logo"));
  text->setPosition(QPointF(140, 120));
  text->addFilter(std::make_shared<ECFillWithColorFilter>());
  container->addObject(text);
  document->setObjectsContainer(container);
  const QString path = dir + "/sample.emblora";
  return ECDocument::writeDocumentToPath(document.get(), path) ? QString() : path;
}
// A black PDF page on the left; on the right a green square with a round hole cut by a subtracting member.
// The page needs the "pdf" module and the hole the "geom" one (or its fallback).
QString writeDocumentNeedingModules(const QString& dir) {
  QByteArray pdf;
  {
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(100, 100), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    p.fillRect(QRectF(0, 0, 100, 100), Qt::black);
  }
  auto document = std::make_shared<ECDocument>();
  auto container = std::make_shared<ECObjectsContainer>();
  container->setSize(QSizeF(200, 100));
  container->setBackgroundColor(Qt::white);
  auto page = std::make_shared<ECPDFObject>(container.get());
  page->setPdfData(pdf);
  page->setFrame(QRectF(0, 0, 100, 100));
  container->addObject(page);
  auto group = std::make_shared<ECGroupObject>();
  auto square = std::make_shared<ECRectObject>();
  square->setFrame(QRectF(110, 10, 80, 80));
  square->addFilter(std::make_shared<ECFillWithColorFilter>());
  auto hole = std::make_shared<ECEllipseObject>();
  hole->setFrame(QRectF(130, 30, 40, 40));
  hole->addFilter(std::make_shared<ECFillWithColorFilter>());
  group->addSubObject(square);
  group->addSubObject(hole);
  hole->setEnclosingGroupObjectCombineMode(ECCombineSubtract);
  container->addObject(group);
  document->setObjectsContainer(container);
  const QString path = dir + "/modules.emblora";
  return ECDocument::writeDocumentToPath(document.get(), path) ? QString() : path;
}
}  // namespace

class TestThumbnailer : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
#ifdef EMBLORA_NO_OTHER_PROGRAMS
    QSKIP(EMBLORA_NO_OTHER_PROGRAMS);  // every check here runs the programs
#endif
    ECRegisterCoreClasses();
  }

  void fittedAndSamePixels_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("256") << 256 << QSize(256, 128);
    QTest::newRow("larger than the canvas") << 1000 << QSize(1000, 500);
    QTest::newRow("tiny") << 8 << QSize(8, 4);
  }
  void fittedAndSamePixels() {
    QFETCH(int, size);
    QFETCH(QSize, expected);
    const QString dir = EmbloraTest::makeTempDir("thumbs");
    const QString doc = writeSampleDocument(dir);
    QVERIFY(!doc.isEmpty());
    const QString out = dir + "/out.png";
    QCOMPARE(run(thumbnailer, {"-s", QString::number(size), doc, out}), 0);
    const QImage thumb(out);
    QCOMPARE(thumb.size(), expected);
    // The same document read and rendered here gives the same pixels.
    const auto read = ECDocument::unarchiveDocumentFromPath(doc);
    QVERIFY(read);
    const auto here = ECCompositor::imageFromObjectsContainer(read->objectsContainerRef(), QSizeF(size, size), 1, 1, true, false);
    QVERIFY(here);
    QVERIFY(EmbloraTest::maxChannelDifference(thumb.convertToFormat(QImage::Format_ARGB32),
                                              here->createCGImageRef().convertToFormat(QImage::Format_ARGB32)) <= 1);
    // Documents carry a thumbnail drawn the same way.
    const QImage stored = ECDocument::renderThumbnail(*read, size);
    QCOMPARE(stored.size(), expected);
    QVERIFY(EmbloraTest::maxChannelDifference(stored.convertToFormat(QImage::Format_ARGB32), thumb.convertToFormat(QImage::Format_ARGB32)) <= 1);
    // emblora-render writes the canvas at its own size by default.
    const QString rendered = dir + "/render.png";
    QCOMPARE(run(renderer, {doc, rendered}), 0);
    QCOMPARE(QImage(rendered).size(), QSize(400, 200));
    QCOMPARE(run(renderer, {doc, rendered, "--width", "100"}), 0);
    QCOMPARE(QImage(rendered).size(), QSize(100, 50));
  }

  // Desktops may start thumbnailers with little address space, and scripts may limit what renders take: a
  // small input needs little of it, whatever the largest input allowed.
  void smallAddressSpace_data() {
    QTest::addColumn<bool>("thumbnail");
    QTest::addColumn<bool>("svg");
    QTest::addColumn<int>("megabytes");
    QTest::newRow("thumbnail of a document") << true << false << 1024;
    QTest::newRow("render of an SVG file") << false << true << 512;
  }
  void smallAddressSpace() {
#ifdef EMBLORA_SANITIZED
    QSKIP("The sanitizers' shadow memory needs far more address space than the limit leaves.");
#endif
    QFETCH(bool, thumbnail);
    QFETCH(bool, svg);
    QFETCH(int, megabytes);
    const QString dir = EmbloraTest::makeTempDir("limited");
    QString input;
    if (svg) {
      input = dir + "/small.svg";
      QFile f(input);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60'><rect x='10' y='10' width='60' height='30' fill='#3a7'/></svg>");
    } else {
      input = writeSampleDocument(dir);
    }
    QVERIFY(!input.isEmpty());
    QProcess p;
    const rlim_t bytes = rlim_t(megabytes) << 20;
    p.setChildProcessModifier([bytes] {
      const rlimit limit{bytes, bytes};
      ::setrlimit(RLIMIT_AS, &limit);
    });
    if (thumbnail) {
      p.start(thumbnailer, {"-s", "64", input, dir + "/out.png"});
    } else {
      p.start(renderer, {input, dir + "/out.png"});
    }
    const bool finished = p.waitForFinished(30000);
    if (!finished) p.kill();
    QVERIFY2(finished, "the program never ended");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QImage(dir + "/out.png").size(), thumbnail ? QSize(64, 32) : QSize(120, 60));
  }

  // A drawing or a document whose objects would not fit in what the process may have is refused with the
  // limits' message, and nothing is written: not ended by the system halfway through. The document's
  // contents already need more room to be parsed than the limit leaves.
  void tooLargeForTheAddressSpace_data() {
    QTest::addColumn<bool>("svg");
    QTest::addColumn<QString>("said");
    QTest::newRow("SVG file") << true << "objects need about";
    QTest::newRow("document") << false << "contents need more memory";
    // Groups, texts and styles: Qt's parser, which cannot fail for want of memory, ended the process.
    QTest::newRow("document of mixed objects") << false << "contents need more memory";
    // Parts that each fit, all of them not: reading one ran out of room and ended the process.
    QTest::newRow("document of large parts") << false << "contents need more memory";
  }
  void tooLargeForTheAddressSpace() {
#ifdef EMBLORA_SANITIZED
    QSKIP("The sanitizers' shadow memory needs far more address space than the limit leaves.");
#endif
    QFETCH(bool, svg);
    QFETCH(QString, said);
    constexpr int objects = 120000;  // far more than 512 MB hold, far fewer than the object limit
    const QString dir = EmbloraTest::makeTempDir("too-large");
    const QString input = dir + (svg ? "/circles.svg" : "/rects.emblora");
    if (svg) {
      QFile f(input);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(EmbloraTest::svgOfCircles(objects));
    } else {
      auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
      const bool parts = QByteArrayView(QTest::currentDataTag()).contains("parts");
      if (parts) {
        const QByteArray part(200 << 20, ' ');  // deflates to almost nothing
        QString problem;
        const QByteArray package = ECPackage::write(
            "application/x-emblora", {{"document.json", part, true}, {"one.bin", part, true}, {"two.bin", part, true}},
            &problem);
        QVERIFY2(!package.isEmpty(), qPrintable(problem));
        QFile f(input);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(package);
      } else if (QByteArrayView(QTest::currentDataTag()).contains("mixed")) {
        document->objectsContainer()->setSize(QSizeF(1800, 1000));
        Bench::addDrawing(document->objectsContainer(), objects);
      } else {
        for (int i = 0; i < objects; ++i) {
          auto rect = std::make_shared<ECRectObject>();
          rect->setFrame(QRectF(i % 500, i / 500, 4, 4));
          document->objectsContainer()->addObject(rect);
        }
      }
      if (!parts) QVERIFY(!ECDocument::writeDocumentToPath(document.get(), input));
    }
    QProcess p;
    const rlim_t bytes = rlim_t(512) << 20;
    p.setChildProcessModifier([bytes] {
      const rlimit limit{bytes, bytes};
      ::setrlimit(RLIMIT_AS, &limit);
    });
    p.start(renderer, {input, dir + "/out.png"});
    const bool finished = p.waitForFinished(60000);
    if (!finished) p.kill();
    QVERIFY2(finished, "the program never ended");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY(p.exitCode() != 0);
    const QString error = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(error.contains(said), qPrintable(error));
    QVERIFY(!QFileInfo::exists(dir + "/out.png"));
  }

  // A document or a drawing with letters no font has (found in a browsed folder, say) is drawn, not a crash.
  void textsWithoutFonts_data() { EmbloraTest::addTextsWithoutFontsRows(); }
  void textsWithoutFonts() {
    QFETCH(QString, text);
    const QString dir = EmbloraTest::makeTempDir("scripts");
    auto document = std::make_shared<ECDocument>();
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(200, 100));
    auto object = std::make_shared<ECTextObject>(container.get());
    object->textContainer()->setText(text);
    object->textContainer()->setFontSize(40);
    object->addFilter(std::make_shared<ECFillWithColorFilter>());
    container->addObject(object);
    document->setObjectsContainer(container);
    const QString doc = dir + "/letters.emblora";
    QVERIFY(!ECDocument::writeDocumentToPath(document.get(), doc));
    QCOMPARE(run(thumbnailer, {"-s", "128", doc, dir + "/thumb.png"}), 0);
    QCOMPARE(QImage(dir + "/thumb.png").size(), QSize(128, 64));
    QCOMPARE(run(renderer, {doc, dir + "/render.png"}), 0);
    QCOMPARE(QImage(dir + "/render.png").size(), QSize(200, 100));
    QFile svg(dir + "/letters.svg");
    QVERIFY(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'><text x='5' y='30' font-size='20'>" +
              text.toHtmlEscaped().toUtf8() + "</text></svg>");
    svg.close();
    // A lone surrogate cannot be written as UTF-8: the file then holds a replacement character.
    QCOMPARE(run(renderer, {svg.fileName(), dir + "/svg.png"}), 0);
    QCOMPARE(QImage(dir + "/svg.png").size(), QSize(100, 50));
  }

  // Drawings that once took minutes end with their picture: the SVG file drawn by emblora-render, and the
  // document it imports into, saved, drawn by the thumbnailer. No clock here: the test's own time limit
  // catches a program that never ends.
  void costlyDrawingsEndWithTheirPicture_data() { EmbloraTest::addCostlyDrawingRows(); }
  void costlyDrawingsEndWithTheirPicture() {
    QFETCH(QByteArray, svg);
    QFETCH(QPolygon, points);
    QFETCH(QList<QRgb>, colors);
    const QString dir = EmbloraTest::makeTempDir("costly");
    const QString drawing = dir + "/drawing.svg";
    QFile file(drawing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(svg);
    file.close();
    auto ends = [](const QString& program, const QStringList& args) {
      QProcess p;
      p.start(program, args);
      return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QString why;
    QVERIFY(ends(renderer, {drawing, dir + "/render.png"}));
    const QImage rendered = QImage(dir + "/render.png").convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(rendered.size(), QSize(200, 200));
    QVERIFY2(EmbloraTest::showsColorsAt(rendered, points, colors, &why), qPrintable(why));

    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECSVGImporter importer(svg, document->objectsContainer());
    const auto failure = importer.import();
    importer.teardown();
    QVERIFY2(!failure, failure ? qPrintable(failure->localizedFailureReason) : "");
    const QString saved = dir + "/drawing.emblora";
    QVERIFY(!ECDocument::writeDocumentToPath(document.get(), saved));
    document->teardown();
    QVERIFY(ends(thumbnailer, {"-s", "200", saved, dir + "/thumb.png"}));
    const QImage thumb = QImage(dir + "/thumb.png").convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(thumb.size(), QSize(200, 200));
    QVERIFY2(EmbloraTest::showsColorsAt(thumb, points, colors, &why), qPrintable(why));
  }

  // File managers start thumbnailers in whatever folder they browse; libraries are never looked for there.
  void ignoresLibrariesInTheWorkingFolder() {
    const QString dir = EmbloraTest::makeTempDir("workdir");
    const QString doc = writeSampleDocument(dir);
    QVERIFY(!doc.isEmpty());
    for (const char* name : {"libQt6Gui.so.6", "libQt6Core.so.6", "libstdc++.so.6", "libminizip.so.1", "libcrypto.so.3", "libpng16.so.16"}) {
      QVERIFY(QFile::copy(QStringLiteral(DECOY_LIBRARY), dir + "/" + name));
    }
    const QString out = dir + "/out.png";
    QCOMPARE(run(thumbnailer, {"-s", "64", doc, out}, dir), 0);
    QCOMPARE(QImage(out).size(), QSize(64, 32));
    QVERIFY(!QFile::exists(dir + "/decoy-library-was-loaded"));
  }

  // The optional parts are loaded by the program itself, and draw as they do here.
  void documentNeedingModules() {
    const QString dir = EmbloraTest::makeTempDir("modules");
    const QString doc = writeDocumentNeedingModules(dir);
    QVERIFY(!doc.isEmpty());
    const QString out = dir + "/out.png";
    QCOMPARE(run(thumbnailer, {"-s", "200", doc, out}), 0);
    const QImage thumb = QImage(out).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(thumb.size(), QSize(200, 100));
    QVERIFY(qGray(thumb.pixel(50, 50)) < 40);            // the PDF page, not its placeholder
    QVERIFY(qGray(thumb.pixel(150, 50)) > 200);          // the hole shows the white canvas
    QVERIFY(thumb.pixel(120, 20) != thumb.pixel(150, 50));  // the square around it is filled
    const auto read = ECDocument::unarchiveDocumentFromPath(doc);
    QVERIFY(read);
    const auto here = ECCompositor::imageFromObjectsContainer(read->objectsContainerRef(), QSizeF(200, 200), 1, 1, true, false);
    QVERIFY(here);
    QVERIFY(EmbloraTest::maxChannelDifference(thumb, here->createCGImageRef().convertToFormat(QImage::Format_ARGB32)) <= 1);
  }

  // Reading an embedded document once archived it again, which waited for a thumbnail that waited for the
  // pool's only thread: the thumbnailer never ended on any document with an embedded document.
  void embeddedDocuments_data() {
    QTest::addColumn<int>("fanOut");
    QTest::addColumn<int>("depth");
    QTest::newRow("one embedded document") << 1 << 1;
    QTest::newRow("three in each of two levels") << 3 << 2;
    // 9,330 copies of a few kilobytes: past the expansion limit the rest are placeholders, with a warning.
    QTest::newRow("six in each of five levels") << 6 << 5;
  }
  void embeddedDocuments() {
    QFETCH(int, fanOut);
    QFETCH(int, depth);
    const QString dir = EmbloraTest::makeTempDir("embedded");
    const QString doc = dir + "/embedded.emblora";
    QFile file(doc);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(EmbloraTest::nestedEmbeddedDocuments(fanOut, depth));
    file.close();
    const auto read = ECDocument::unarchiveDocumentFromPath(doc);
    QVERIFY(read);
    const auto here = ECCompositor::imageFromObjectsContainer(read->objectsContainerRef(), QSizeF(128, 128), 1, 1, true, false);
    QVERIFY(here);
    const QImage expected = here->createCGImageRef().convertToFormat(QImage::Format_ARGB32);
    int expanded = 0;
    for (int level = 1, copies = 1; level <= depth; ++level) expanded += copies *= fanOut;
    const QString thumbnail = dir + "/thumbnail.png", render = dir + "/render.png";
    const QList<std::pair<QString, QStringList>> programs{{thumbnailer, {"-s", "128", doc, thumbnail}},
                                                          {renderer, {doc, render, "--width", "128"}}};
    for (const auto& [program, args] : programs) {
      QProcess p;
      p.start(program, args);
      QVERIFY(p.waitForFinished(60000));
      QCOMPARE(p.exitCode(), 0);
      QCOMPARE(p.readAllStandardError().contains("left unread"), expanded > ECLimits::maxEmbeddedDocuments);
    }
    for (const QString& output : {thumbnail, render}) {
      const QImage image = QImage(output).convertToFormat(QImage::Format_ARGB32);
      QCOMPARE(image.size(), expected.size());
      QVERIFY2(EmbloraTest::maxChannelDifference(image, expected) <= 1, qPrintable(output));
    }
  }

  // Refused with the reason on the thumbnailer's own line, as the file manager's log keeps it.
  void badInputLeavesNoOutput_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("says");
    const QStringList size{"-s", "128"};
    QTest::newRow("plain text") << EmbloraTest::dataPath("thumbnailer/programs/data/not-a-document.emblora") << size
                                << "The file is not a package or it is damaged.";
    QTest::newRow("empty file") << EmbloraTest::dataPath("thumbnailer/programs/data/empty.emblora") << size
                                << "The file is empty.";
    QTest::newRow("zip signature, no package") << EmbloraTest::dataPath("thumbnailer/programs/data/fake-zip.emblora")
                                               << size << "The file is not a package or it is damaged.";
    QTest::newRow("missing file") << QString("/nonexistent/none.emblora") << size << "The file does not exist";
    QTest::newRow("a folder") << QDir::tempPath() << size << "The file does not exist";
    QTest::newRow("no size") << EmbloraTest::dataPath("thumbnailer/programs/data/empty.emblora") << QStringList{}
                             << "usage:";
    QTest::newRow("size zero") << EmbloraTest::dataPath("thumbnailer/programs/data/empty.emblora")
                               << QStringList{"-s", "0"} << "usage:";
  }
  void badInputLeavesNoOutput() {
    QFETCH(QString, input);
    QFETCH(QStringList, extra);
    QFETCH(QString, says);
    const QString dir = EmbloraTest::makeTempDir("bad");
    const QString out = dir + "/out.png";
    QProcess p;
    p.start(thumbnailer, extra + QStringList{input, out});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY(p.exitCode() != 0);
    const QStringList said = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'));
    const auto own = std::find_if(said.begin(), said.end(), [](const QString& line) {
      return line.startsWith("emblora-thumbnailer:") || line.startsWith("usage:");
    });
    QVERIFY2(own != said.end() && own->contains(says), qPrintable(said.join(QLatin1Char('\n'))));
    QVERIFY(!QFile::exists(out));
    QCOMPARE(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);  // no temporary left either
    QVERIFY(run(renderer, {input, out}) != 0);
    QVERIFY(!QFile::exists(out));
  }

  // Instances linked by another program: a pair drawing each other is drawn with both references dropped,
  // saying so; a chain or a fan-out over its limit is refused, saying why.
  void instanceLinksFromOutside_data() {
    using namespace EmbloraTest;
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<QByteArray>("says");  // on standard error
    const QRectF f(10, 10, 40, 40);
    QTest::newRow("two instances of each other")
        << documentPackageWithObjects({archivedRectangle("r", f), archivedInstance("a", "b", f), archivedInstance("b", "a", f)}) << true
        << QByteArray("draws this instance again; the reference is dropped");
    QTest::newRow("a chain at the limit") << documentPackageWithObjects(archivedInstanceChain(ECLimits::maxInstanceChain)) << true
                                          << QByteArray();
    QTest::newRow("a chain over the limit") << documentPackageWithObjects(archivedInstanceChain(ECLimits::maxInstanceChain + 1)) << false
                                            << QString("Its instances are chained more than %1 deep").arg(ECLimits::maxInstanceChain).toUtf8();
    const QByteArray drawsTooMany = QString("Its instances draw more than %1 objects")
                                        .arg(QLocale().toString(ECLimits::maxInstanceExpansion))
                                        .toUtf8();
    // Within the limit: one at it draws a million objects (the core's tests take fan-outs to a smaller limit).
    QTest::newRow("a fan-out within the limit")
        << documentPackageWithObjects(archivedInstanceFanOut(16, 4)) << true << QByteArray();
    QTest::newRow("a fan-out over the limit")
        << documentPackageWithObjects(archivedInstanceFanOut(16, 4, ECLimits::maxInstanceExpansion + 1)) << false
        << drawsTooMany;
    QTest::newRow("32 instances of 32 instances, four levels")
        << documentPackageWithObjects(archivedInstanceFanOut(32, 4)) << false << drawsTooMany;
  }
  void instanceLinksFromOutside() {
    QFETCH(QByteArray, document);
    QFETCH(bool, drawn);
    QFETCH(QByteArray, says);
    const QString dir = EmbloraTest::makeTempDir("instances");
    const QString input = dir + "/links.emblora";
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(document) == document.size());
    file.close();
    for (const bool render : {false, true}) {
      const QString out = dir + (render ? "/render.png" : "/thumbnail.png");
      QProcess p;
      if (render) p.start(renderer, {input, out, "--width", "200"});
      else p.start(thumbnailer, {"-s", "128", input, out});
      QVERIFY(p.waitForFinished(60000));
      const QByteArray said = p.readAllStandardError();
      QCOMPARE(p.exitStatus(), QProcess::NormalExit);
      QVERIFY2((p.exitCode() == 0) == drawn, said.constData());
      QCOMPARE(QFile::exists(out), drawn);
      QVERIFY2(said.contains(says), said.constData());
    }
  }

  // emblora-render writes PNG only, compressed as the PNG export does; any other name is refused untouched.
  void renderWritesOnlyPNG_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::newRow("png") << "out.png" << 0;
    QTest::newRow("upper-case extension") << "OUT.PNG" << 0;
    QTest::newRow("svg") << "out.svg" << 2;
    QTest::newRow("pdf") << "out.pdf" << 2;
    QTest::newRow("no extension") << "out" << 2;
    QTest::newRow("png inside the name") << "out.png.jpg" << 2;
  }
  void renderWritesOnlyPNG() {
    QFETCH(QString, name);
    QFETCH(int, status);
    const QString dir = EmbloraTest::makeTempDir("render-output");
    const QString doc = writeSampleDocument(dir);
    QVERIFY(!doc.isEmpty());
    const QString out = dir + "/" + name;
    if (status != 0) {
      QFile existing(out);
      QVERIFY(existing.open(QIODevice::WriteOnly));
      existing.write("keep");
    }
    QProcess p;
    p.start(renderer, {doc, out, "--width", "1000"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), status);
    if (status != 0) {
      QVERIFY2(p.readAllStandardError().contains("PNG"), "the refusal names the format it writes");
      QFile existing(out);
      QVERIFY(existing.open(QIODevice::ReadOnly));
      QCOMPARE(existing.readAll(), QByteArray("keep"));
      return;
    }
    const QImage image(out);
    QCOMPARE(image.size(), QSize(1000, 500));
    // Stored rows would take at least 3 bytes a pixel.
    QVERIFY2(QFileInfo(out).size() < qint64(image.width()) * image.height() / 4, qPrintable(QString::number(QFileInfo(out).size())));
  }

  // emblora-render --brand-kit writes the kit's folder, or a ZIP of it, and never over something there.
  void renderWritesABrandKit_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("sizes");
    QTest::addColumn<QString>("groups");
    // The document's stored kit: no one-colour group, logos 100 pixels wide.
    QTest::addColumn<bool>("stored");
    QTest::newRow("folder") << "kit" << false << 0 << QString() << QString() << false;
    QTest::newRow("zip") << "kit.zip" << false << 0 << QString() << QString() << false;
    QTest::newRow("zip, two widths") << "kit.zip" << false << 0 << "128 256" << QString() << false;
    QTest::newRow("icons and sheet") << "kit" << false << 0 << QString() << "icons,brand-sheet" << false;
    QTest::newRow("the document's settings") << "kit.zip" << false << 0 << QString() << QString() << true;
    QTest::newRow("options over the document's") << "kit" << false << 0 << "300"
                                                 << "one-colour" << true;
    QTest::newRow("folder there") << "kit" << true << 2 << QString() << QString() << false;
    QTest::newRow("zip there") << "kit.zip" << true << 2 << QString() << QString() << false;
    QTest::newRow("no usable width") << "kit" << false << 1 << "many" << QString() << false;
    QTest::newRow("unknown group") << "kit" << false << 1 << QString() << "icons,stickers" << false;
  }
  void renderWritesABrandKit() {
    QFETCH(QString, name);
    QFETCH(bool, existing);
    QFETCH(int, status);
    QFETCH(QString, sizes);
    QFETCH(QString, groups);
    QFETCH(bool, stored);
    const QString dir = EmbloraTest::makeTempDir("render-kit");
    const QString doc = writeSampleDocument(dir);
    QVERIFY(!doc.isEmpty());
    if (stored) {
      const auto read = ECDocument::unarchiveDocumentFromPath(doc);
      QVERIFY(read);
      auto job = std::make_shared<ECBrandKitExportControllerJob>();
      job->setValueForKey("writesOneColor", false);
      job->setValueForKey("pngSizes", QStringLiteral("100"));
      read->exportControllerJobContainer()->setJobs({job}, ECExportControllerMode::brandKit);
      QVERIFY(ECDocument::writeDocumentToPath(read.get(), doc) == std::nullopt);
    }
    const QString out = dir + "/" + name;
    const bool zip = name.endsWith(".zip");
    if (existing) {
      if (zip)
        QVERIFY(ECAtomicFile::writeFile(out, "keep"));
      else
        QVERIFY(QDir().mkpath(out + "/mine"));
    }
    QProcess p;
    QStringList args{doc, "--brand-kit", out, "--icon-margin", "0.05", "--icon-background", "#ffffff"};
    if (!sizes.isEmpty()) args << "--png-sizes" << sizes;
    if (!groups.isEmpty()) args << "--groups" << groups;
    p.start(renderer, args);
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), status);
    // Nothing of the run is left beside the output.
    QStringList beside = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    beside.removeAll(QFileInfo(doc).fileName());
    QCOMPARE(beside, status == 1 ? QStringList{} : QStringList{name});
    if (status == 1) return;
    if (existing) {
      if (zip) {
        QFile kept(out);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep"));
      } else {
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"mine"});
      }
      return;
    }
    QStringList files;
    if (zip) {
      if (QStandardPaths::findExecutable("unzip").isEmpty()) QSKIP("unzip is not installed");
      QProcess list;
      list.start("unzip", {"-Z1", out});
      QVERIFY(list.waitForFinished(30000));
      QCOMPARE(list.exitCode(), 0);
      files = QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    } else {
      QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) files << QDir(out).relativeFilePath(it.next());
    }
    files.sort();
    QStringList expected;
    const QStringList widths = !sizes.isEmpty() ? sizes.split(' ')
                               : stored         ? QStringList{"100"}
                                                : QStringList{"512", "1024", "2048"};
    const QStringList written = !groups.isEmpty() ? groups.split(',')
                                : stored          ? QStringList{"full-colour", "icons", "brand-sheet"}
                                                  : QStringList{"full-colour", "one-colour", "icons", "brand-sheet"};
    QStringList logoGroups;
    if (written.contains("full-colour")) logoGroups << "full-colour";
    if (written.contains("one-colour")) logoGroups += QStringList{"one-colour-black", "one-colour-white"};
    for (const QString& group : logoGroups) {
      for (const QString& width : widths) expected << group + QStringLiteral("/logo-%1.png").arg(width);
      expected << group + "/logo.pdf" << group + "/logo.svg";
    }
    if (written.contains("brand-sheet")) expected << "brand-sheet.pdf";
    if (written.contains("icons")) {
      for (const char* icon :
           {"apple-touch-icon.png", "avatar-400.png", "favicon.ico", "favicon.svg", "icon-192.png", "icon-512.png"})
        expected << QStringLiteral("icons/") + icon;
    }
    expected.sort();
    QCOMPARE(files, expected);
    if (!zip && written.contains("icons")) {
      // The icons stand on the background asked for: white in the corner of the app icon.
      const QImage icon(out + "/icons/icon-512.png");
      QCOMPARE(icon.pixelColor(0, 0), QColor(Qt::white));
    }
    if (!zip && written.contains("full-colour")) {
      const int width = widths.first().toInt();
      QCOMPARE(QImage(out + QStringLiteral("/full-colour/logo-%1.png").arg(width)).size(), QSize(width, width / 2));
    }
  }

  // A folder the user may not write to: the kit, folder or ZIP, fails with the reason and leaves nothing
  // there.
  void aBrandKitInAReadOnlyFolderFails_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("folder") << "kit";
    QTest::newRow("zip") << "kit.zip";
  }
  void aBrandKitInAReadOnlyFolderFails() {
    QFETCH(QString, name);
    const QString dir = EmbloraTest::makeTempDir("render-kit-locked");
    const QString doc = writeSampleDocument(dir);
    QVERIFY(!doc.isEmpty());
    const QString locked = dir + "/locked";
    QVERIFY(QDir().mkpath(locked));
    letEveryoneReach(dir, doc);
    QFile::setPermissions(locked, kReachableByAll & ~QFileDevice::Permissions(QFileDevice::WriteOwner));
    QProcess p;
    runAsUnprivilegedUserUnderRoot(p, renderer);
    p.start(renderer, {doc, "--brand-kit", locked + "/" + name});
    QVERIFY(p.waitForFinished(120000));
    QFile::setPermissions(locked, kReachableByAll);
    if (const QString why = unprivilegedRunSkipped(p); !why.isEmpty()) QSKIP(qPrintable(why));
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains("permission"), err.constData());
    QCOMPARE(QDir(locked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
  }

  // What this version cannot read of a newer document comes back empty: both programs refuse it as the
  // application does, in its words, rather than draw a blank or partial picture.
  void aNewerVersionIsRefusedWithTheApplicationsReason_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("thumbnailer") << thumbnailer << QStringList{"-s", "128"};
    QTest::newRow("render") << renderer << QStringList{};
  }
  void aNewerVersionIsRefusedWithTheApplicationsReason() {
    QFETCH(QString, program);
    QFETCH(QStringList, options);
    const QString dir = EmbloraTest::makeTempDir("newer");
    QFile file(dir + "/newer.emblora");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(EmbloraTest::documentPackageOfVersion(ECDocument::currentDocumentVersion + 1));
    file.close();
    QProcess p;
    p.start(program, options + QStringList{file.fileName(), dir + "/out.png"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY(p.exitCode() != 0);
    const QString said = QString::fromUtf8(p.readAllStandardError());
    const ECError refusal = ECDocument::newerVersionError();
    QVERIFY(!refusal.localizedFailureReason.isEmpty());
    QVERIFY2(said.contains(refusal.localizedFailureReason) && said.contains(refusal.localizedDescription), qPrintable(said));
    QVERIFY(!QFile::exists(dir + "/out.png"));
    // The same package at the current version is drawn: the refusal is the version's.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(EmbloraTest::documentPackageOfVersion(ECDocument::currentDocumentVersion));
    file.close();
    QCOMPARE(run(program, options + QStringList{file.fileName(), dir + "/out.png"}), 0);
    QVERIFY(QFile::exists(dir + "/out.png"));
  }

  // Desktops run thumbnailers as the user, whose settings and caches may be read-only (a locked-down or
  // full home): a thumbnail needs nothing from there and writes nothing there.
  void worksWithAReadOnlyHome() {
    const QString dir = EmbloraTest::makeTempDir("readonly-home");
    const QString doc = writeSampleDocument(dir);
    QVERIFY(!doc.isEmpty());
    const QString home = dir + "/home";
    const QStringList xdg{"/.config", "/.cache", "/.local/share"};
    for (const QString& sub : xdg) QVERIFY(QDir().mkpath(home + sub));
    const QString out = dir + "/out";
    QVERIFY(QDir().mkpath(out));
    letEveryoneReach(dir, doc);
    const auto writableByAll = QFileDevice::Permissions(0x7777);
    QFile::setPermissions(out, writableByAll);
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther |
                          QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    for (const QString& sub : xdg) QFile::setPermissions(home + sub, readOnly);
    QFile::setPermissions(home + "/.local", readOnly);
    QFile::setPermissions(home, readOnly);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.remove("XDG_RUNTIME_DIR");
    p.setProcessEnvironment(env);
    runAsUnprivilegedUserUnderRoot(p, thumbnailer);
    p.start(thumbnailer, {"-s", "64", doc, out + "/thumb.png"});
    QVERIFY(p.waitForFinished(30000));
    if (const QString why = unprivilegedRunSkipped(p); !why.isEmpty()) QSKIP(qPrintable(why));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QCOMPARE(QImage(out + "/thumb.png").size(), QSize(64, 32));
    for (const QString& sub : xdg) QVERIFY(QDir(home + sub).isEmpty());
    QFile::setPermissions(home, writableByAll);  // so the test root can be removed
    for (const QString& sub : xdg) QFile::setPermissions(home + sub, writableByAll);
    QFile::setPermissions(home + "/.local", writableByAll);
  }

  // The canvas a file declares decides nothing about the memory a thumbnail takes: at the largest canvas and
  // beyond it, a small thumbnail fits in an address space far smaller than one canvas-sized bitmap.
  void declaredCanvasAtAndOverTheLimit_data() {
    QTest::addColumn<double>("side");
    QTest::newRow("at the limit") << ECLimits::maxCanvasSide;
    QTest::newRow("over the limit") << 1.0e9;
  }
  void declaredCanvasAtAndOverTheLimit() {
#ifdef EMBLORA_SANITIZED
    QSKIP("The sanitizers' shadow memory needs far more address space than the limit leaves.");
#endif
    QFETCH(double, side);
    const QString dir = EmbloraTest::makeTempDir("large-canvas");
    auto document = std::make_shared<ECDocument>();
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(ECLimits::maxCanvasSide, ECLimits::maxCanvasSide));
    container->setBackgroundColor(QColor(30, 90, 160));
    auto o = std::make_shared<ECEllipseObject>();
    o->setFrame(QRectF(1000, 1000, 14000, 14000));
    o->addFilter(std::make_shared<ECFillWithColorFilter>());
    container->addObject(o);
    document->setObjectsContainer(container);
    const QString path = dir + "/large.emblora";
    QVERIFY(!ECDocument::writeDocumentToPath(document.get(), path));
    if (side > ECLimits::maxCanvasSide) {
      // No writer makes such a file: the size is put into the package by hand.
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QString problem;
      auto entries = ECPackage::read(file.readAll(), "application/x-emblora", ECPackageLimits{}, &problem);
      file.close();
      QVERIFY2(entries, qPrintable(problem));
      for (ECPackageEntry& e : *entries) {
        if (e.name != "document.json") continue;
        QJsonObject root = QJsonDocument::fromJson(e.data).object();
        QJsonObject objects = root["objectsContainer"].toObject();
        QJsonObject properties = objects["properties"].toObject();
        QVERIFY(properties.contains("size"));
        properties["size"] = QJsonArray{side, side};
        objects["properties"] = properties;
        root["objectsContainer"] = objects;
        e.data = QJsonDocument(root).toJson();
      }
      entries->removeIf([](const ECPackageEntry& e) { return e.name == ECPackage::mimetypeEntryName; });
      const QByteArray patched = ECPackage::write("application/x-emblora", *entries, &problem);
      QVERIFY2(!patched.isEmpty(), qPrintable(problem));
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(patched);
    }
    QProcess p;
    p.setChildProcessModifier([] {
      const rlim_t bytes = rlim_t(1024) << 20;  // a canvas-sized bitmap alone is a gigabyte
      const rlimit limit{bytes, bytes};
      ::setrlimit(RLIMIT_AS, &limit);
    });
    p.start(thumbnailer, {"-s", "128", path, dir + "/out.png"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    const QImage thumb = QImage(dir + "/out.png").convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(thumb.size(), QSize(128, 128));
    QCOMPARE(thumb.pixel(2, 2), QColor(30, 90, 160).rgba());  // the document's own background, drawn
  }

  void truncatedDocument() {
    const QString dir = EmbloraTest::makeTempDir("truncated");
    const QString doc = writeSampleDocument(dir);
    QFile f(doc);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(f.size() / 2);
    f.close();
    QFile cut(dir + "/cut.emblora");
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(head);
    cut.close();
    QVERIFY(run(thumbnailer, {"-s", "64", cut.fileName(), dir + "/out.png"}) != 0);
    QVERIFY(!QFile::exists(dir + "/out.png"));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestThumbnailer test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_thumbnailer.moc"
