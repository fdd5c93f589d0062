// Optional parts loaded on first use: the loader finds the built modules, and a missing, broken or
// wrong module is an error the caller reports (placeholder, refused import, failed export, flattened
// booleans), never a crash or a lost document.
#include "ECDocument.h"
#include "ECGeomModule.h"
#include "ECHEIFModule.h"
#include "ECHEIFWriter.h"
#include "ECPDFModule.h"
#include "ECPDFObject.h"
#include "ECSVGModule.h"
#include "ECPathBoolean.h"
#include "OVImageHelper.h"
#include "OVModuleLoader.h"
#include "TestSupport.h"
#include "VectorExportFixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

using namespace VectorExportFixture;

namespace {
// Draws straight into pixels, one unit each, with no transform. The image starts fully
// transparent, so a pixel with alpha above 0 was painted by the object.
QImage render(const ECBaseObject& o, const QSize& size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  o.drawContent(p);
  return img;
}

// Points the loader at folder for the life of the guard.
struct SearchIn {
  // The folder list is shared by the whole process. The guard must be a named local: an unnamed
  // one would end with its own statement and undo the change before the test uses it.
  explicit SearchIn(const QStringList& folders) { OVModuleLoader::setSearchDirectories(folders); }
  // An empty list brings back the default folders, not the list set before, so guards must not be
  // nested.
  ~SearchIn() { OVModuleLoader::setSearchDirectories({}); }
};

QString emptyFolder() { return EmbloraTest::makeTempDir(QStringLiteral("no-modules")); }

// A folder holding a file named like each module with the given bytes.
QString folderWithFakeModules(const QByteArray& bytes) {
  const QString dir = EmbloraTest::makeTempDir(QStringLiteral("fake-modules"));
  for (const char* name : {"pdf", "heif", "geom"}) {
    QFile f(dir + QLatin1Char('/') + OVModuleLoader::fileNameForModule(QLatin1String(name)));
    // An empty string tells the caller that no folder could be prepared.
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(bytes);
  }
  return dir;
}

// A real library that is not our module: the entry point is missing. The loader's own search folders
// (build tree) are not used here; the test program's libraries are.
QString folderWithForeignLibrary() {
  const QString dir = EmbloraTest::makeTempDir(QStringLiteral("foreign-modules"));
  // This path exists only on some Linux layouts. Elsewhere the function returns an empty string
  // and the row that needs it is skipped.
  const QString zlib = QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1");
  if (!QFile::exists(zlib)) return {};
  // The copy takes the PDF module's file name, so the loader finds it and can load it, and fails
  // only when it looks up the entry point.
  if (!QFile::copy(zlib, dir + QLatin1Char('/') + OVModuleLoader::fileNameForModule(QStringLiteral("pdf")))) return {};
  return dir;
}
}  // namespace

class TestModules : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this once before the other tests, so the classes are registered before a document
  // is archived or read back.
  void initTestCase() { ECRegisterCoreClasses(); }

  void builtModulesAreFound() {
    const QStringList dirs = OVModuleLoader::searchDirectories();
    QVERIFY(!dirs.isEmpty());
    // A relative folder would make the result depend on the directory the program was started
    // from.
    for (const QString& d : dirs) QVERIFY2(QDir::isAbsolutePath(d), qPrintable(d));
    QString error;
    QVERIFY2(ECPDFModule::shared(&error), qPrintable(error));
    QVERIFY2(ECHEIFModule::shared(&error), qPrintable(error));
    QVERIFY2(ECGeomModule::shared(&error), qPrintable(error));
    QVERIFY2(ECSVGModule::shared(&error), qPrintable(error));
  }

  // The HEIF module reads back what the writer wrote, and refuses damaged data and oversized images.
  void heifDecode() {
    ECHEIFModule* module = ECHEIFModule::shared();
    QVERIFY(module);
    // libheif can be installed without HEVC codecs. That is a property of the system, not an
    // error, so the test is skipped.
    if (!module->canEncode() || !module->canDecode()) QSKIP("libheif has no HEVC encoder or decoder here");
    const QString path = EmbloraTest::makeTempDir(QStringLiteral("heif-decode")) + QStringLiteral("/two.heic");
    ECRasterRows rows;
    rows.size = QSize(64, 32);
    // The writer asks for n rows starting at row y. Painting at -y moves the whole picture up by
    // that much: for y = 16 the band's row 0 shows picture row 16.
    rows.band = [](int y, int n) {
      QImage band(64, n, QImage::Format_ARGB32_Premultiplied);
      // A new QImage has undefined pixels, so the band is cleared first. The right half keeps this
      // transparency.
      band.fill(Qt::transparent);
      QPainter p(&band);
      p.fillRect(QRect(0, -y, 32, 32), QColor(200, 30, 30));
      p.fillRect(QRect(32, -y, 32, 32), QColor(0, 0, 0, 0));
      return band;
    };
    // write() returns an error or nothing, so a false result means success.
    QVERIFY(!ECHEIFWriter::write(path, rows, 0.95));
    const QByteArray data = EmbloraTest::fileContents(path);
    QSize size;
    QByteArray rgba;
    QCOMPARE(module->decode(data, 16384, &size, &rgba).code, ECHEIFModule::Status::OK);
    QCOMPARE(size, QSize(64, 32));
    QCOMPARE(rgba.size(), 64 * 32 * 4);
    // Pixels are four bytes each with no padding between rows: (10, 10) starts at byte (10 * 64 +
    // 10) * 4 = 2600.
    const auto at = [&](int x, int y) { return reinterpret_cast<const uchar*>(rgba.constData()) + (y * 64 + x) * 4; };
    // The compression is lossy, so colours get some room: red may be off by up to 11 and green may
    // rise from 30 to 44. Alpha must be exact. The point lies well away from the colour edge at x
    // = 32.
    QVERIFY(qAbs(at(10, 10)[0] - 200) < 12 && at(10, 10)[1] < 45 && at(10, 10)[3] == 255);
    QCOMPARE(int(at(50, 10)[3]), 0);
    // The limit is one less than the width of 64, so the same data that was decoded above must now
    // be refused.
    QCOMPARE(module->decode(data, 63, &size, &rgba).code, ECHEIFModule::Status::TooLarge);
    // No bytes, plain text, the first half and the first 40 bytes. Only failure is required, not a
    // certain code, because damage may be noticed at different stages.
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a heif file at all"), data.left(data.size() / 2), data.left(40)}) {
      const ECHEIFModule::Status st = module->decode(bad, 16384, &size, &rgba);
      QVERIFY(st.code != ECHEIFModule::Status::OK);
    }
  }

  void unusableModulesAreErrors_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("reason");
    // The rows stop the loader at its successive stages: no file found, a file that does not load,
    // and a library that loads but lacks the symbol.
    QTest::newRow("missing") << emptyFolder() << EC_PDF_MODULE_ENTRY << "not installed";
    QTest::newRow("not a library") << folderWithFakeModules("not an ELF file at all") << EC_PDF_MODULE_ENTRY << "could not be loaded";
    QTest::newRow("empty file") << folderWithFakeModules(QByteArray()) << EC_PDF_MODULE_ENTRY << "could not be loaded";
    QTest::newRow("another library") << folderWithForeignLibrary() << EC_PDF_MODULE_ENTRY << "no entry point";
    QTest::newRow("folder that does not exist") << QStringLiteral("/nonexistent/emblora/modules") << EC_PDF_MODULE_ENTRY << "not installed";
  }
  void unusableModulesAreErrors() {
    QFETCH(QString, folder);
    QFETCH(QString, symbol);
    QFETCH(QString, reason);
    // Only the row with the foreign library is meant to end here, on systems where that library
    // was not found.
    if (folder.isEmpty()) QSKIP("this system has no library to stand in for a foreign module");
    // A failing QVERIFY returns from the function, and the guard's destructor still restores the
    // default folders for the next test.
    SearchIn search({folder});
    QString error;
    QVERIFY(!OVModuleLoader::resolve(QStringLiteral("pdf"), symbol.toLatin1().constData(), &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.contains(OVModuleLoader::fileNameForModule(QStringLiteral("pdf"))), qPrintable(error));
    error.clear();
    // A module found by an earlier test must not be handed out again once the folders have
    // changed. The text was cleared above, so a filled one comes from this call.
    QVERIFY(!ECPDFModule::shared(&error));
    QVERIFY(!error.isEmpty());
  }

  void namesCannotLeaveTheFolders_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("a path") << QStringLiteral("../../lib/x86_64-linux-gnu/libz");
    QTest::newRow("absolute") << QStringLiteral("/tmp/evil");
  }
  void namesCannotLeaveTheFolders() {
    QFETCH(QString, name);
    QString error;
    // zlibVersion is a real zlib function. If a name did lead to the system's libz, the lookup
    // would succeed and this check would fail.
    QVERIFY(!OVModuleLoader::resolve(name, "zlibVersion", &error));
    QVERIFY(!error.isEmpty());
  }

  void searchAgainAfterTheFoldersChange() {
    const int before = OVModuleLoader::searchGeneration();
    {
      SearchIn search({emptyFolder()});
      // The number has to move when the folders change, so that a result kept from the old folders
      // can be told from a current one.
      QVERIFY(OVModuleLoader::searchGeneration() != before);
      QVERIFY(!ECPDFModule::shared());
    }
    // Back to the default folders: the module is found again.
    QVERIFY(ECPDFModule::shared());
  }

  void pdfObjectWithoutTheModule() {
    // The page is 200 by 100 and the frame 40 by 20, the same 2:1 shape, so (20, 10) is the middle
    // of the drawn page.
    const QByteArray data = EmbloraTest::onePagePdf(QSizeF(200, 100), Qt::black);
    // The module draws the page...
    auto drawn = std::make_shared<ECPDFObject>();
    drawn->setPdfData(data);
    drawn->setFrame(QRectF(0, 0, 40, 20));
    QVERIFY(drawn->hasReadablePage());
    QVERIFY(qGray(render(*drawn, QSize(40, 20)).pixel(20, 10)) < 60);
    // ...an archived document holding it is read back without it, keeping the bytes.
    auto document = std::make_shared<ECDocument>();
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(100, 100));
    container->addObject(drawn);
    document->setObjectsContainer(container);
    ECError error;
    const QByteArray archived = ECDocument::archiveDocument(document.get(), &error);
    QVERIFY2(!archived.isEmpty(), qPrintable(error.localizedDescription));

    // From here to the end of the function the module cannot be found. The archive was made before
    // this, with the module present, as a file from another computer might be.
    SearchIn search({emptyFolder()});
    auto placeholder = std::make_shared<ECPDFObject>();
    placeholder->setFrame(QRectF(0, 0, 40, 40));
    placeholder->setPdfData(data);
    QVERIFY(!placeholder->hasReadablePage());
    QVERIFY(placeholder->naturalSize().isEmpty());
    QVERIFY(!placeholder->standardSize());
    // The data cannot be checked, so it is not called bad, but new PDFs are refused with the reason.
    QVERIFY(placeholder->validationErrorAfterReading().isEmpty());
    // The return value is the reason for refusal. Reading an existing object is lenient, while
    // data offered as new is turned down when it cannot be checked.
    const QString refusal = ECPDFObject::validatePdfData(data);
    QVERIFY2(refusal.contains(QLatin1String("not available")), qPrintable(refusal));
    const QImage image = render(*placeholder, QSize(40, 40));
    QVERIFY(qAlpha(image.pixel(20, 20)) > 0);  // the placeholder frame
    // The bytes must stay unchanged although they cannot be drawn, or saving the document again
    // would lose the PDF.
    QCOMPARE(placeholder->pdfData(), data);

    const auto read = ECDocument::unarchiveDocumentWithData(archived, &error);
    QVERIFY2(read, qPrintable(error.localizedDescription));
    const auto objects = read->objectsContainer()->objects();
    QCOMPARE(objects.size(), 1);
    const auto readPdf = std::dynamic_pointer_cast<ECPDFObject>(objects[0]);
    QVERIFY(readPdf);
    QCOMPARE(readPdf->pdfData(), data);
    QCOMPARE(readPdf->frame(), drawn->frame());
  }

  void exportsWithoutTheirModule() {
    SearchIn search({emptyFolder()});
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("exports-without-modules"));
    // EPS needs poppler's converter.
    const QString eps = dir + QStringLiteral("/page.eps");
    const auto epsError = ECWriteEPSFile(requestFor(sampleContainer()), eps);
    QVERIFY(epsError);
    QVERIFY2(epsError->localizedDescription.contains(QLatin1String("EPS")), qPrintable(epsError->localizedDescription));
    // A failed export must not leave an empty or partial file behind.
    QVERIFY(!QFile::exists(eps));
    // HEIF needs libheif.
    QVERIFY(!ECHEIFWriter::canEncode());
    const QString heic = dir + QStringLiteral("/page.heic");
    ECRasterRows rows;
    rows.size = QSize(16, 16);
    // All rows are the same red, so the start row is ignored.
    rows.band = [](int, int n) {
      QImage band(16, n, QImage::Format_ARGB32_Premultiplied);
      band.fill(Qt::red);
      return band;
    };
    const auto heifError = ECHEIFWriter::write(heic, rows, 0.8);
    QVERIFY(heifError);
    QVERIFY(!QFile::exists(heic));
  }

  void booleansWithoutTheModuleStillCombine_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPointF>("inside");
    QTest::addColumn<QPointF>("outside");
    // The square covers 0 to 20 and the circle has its centre at (20, 20) with radius 10. (25, 20)
    // is in the circle only, (5, 5) in the square only, (15, 15) in both since it is about 7.1
    // from the centre, and (28, 2) in neither.
    QTest::newRow("add") << int(ECCombineAdd) << QPointF(25, 20) << QPointF(28, 2);
    QTest::newRow("subtract") << int(ECCombineSubtract) << QPointF(5, 5) << QPointF(15, 15);
    QTest::newRow("intersect") << int(ECCombineIntersect) << QPointF(15, 15) << QPointF(5, 5);
    QTest::newRow("exclude") << int(ECCombineExclude) << QPointF(5, 5) << QPointF(15, 15);
  }
  void booleansWithoutTheModuleStillCombine() {
    QFETCH(int, mode);
    QFETCH(QPointF, inside);
    QFETCH(QPointF, outside);
    QPainterPath a, b;
    a.addRect(0, 0, 20, 20);
    b.addEllipse(10, 10, 20, 20);
    // This must run before the guard is made, as it is the result to compare the fallback with.
    const QPainterPath withModule = ECPathBoolean::combine(a, b, mode);
    SearchIn search({emptyFolder()});
    // Makes sure the second combine() cannot use the module, or both results would come from the
    // same code.
    QVERIFY(!ECGeomModule::shared());
    const QPainterPath without = ECPathBoolean::combine(a, b, mode);
    for (const QPainterPath& p : {withModule, without}) {
      QVERIFY(p.contains(inside));
      QVERIFY(!p.contains(outside));
    }
    // The fallback flattens curves; the two agree on the outline's extent.
    const QRectF r1 = withModule.boundingRect(), r2 = without.boundingRect();
    // Straight pieces can fall slightly short of a curve's outermost points, so width and height
    // may differ by less than half a unit.
    QVERIFY(std::abs(r1.width() - r2.width()) < 0.5 && std::abs(r1.height() - r2.height()) < 0.5);
  }
};

int main(int argc, char** argv) {
  // The environment has to be set up before QGuiApplication is constructed, because Qt reads it
  // there. That is why the program has its own main().
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestModules t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_modules.moc"
