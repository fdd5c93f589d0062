// Each file of the corpus (one feature of what real files use) on the path a user's drawing takes: imported
// into a document's objects and drawn by the compositor, next to an independent renderer's picture of the
// same file (kept as a PNG beside it); then saved and reopened, which must give the same pixels.
#include "ECClassInfo.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECSVGImporter.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QtTest>

namespace {
QString corpus() { return QStringLiteral(EMBLORA_TEST_DATA_DIR "/fidelity/"); }

// A pixel differs when a channel is off by more than 12 %.
constexpr int tolerance = 31;

QImage onWhite(const QImage& image) {
  QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, image);
  return out;
}

QImage rendered(const ECDocument& document, const QSize& pixels) {
  const auto image = ECCompositor::imageFromObjectsContainer(document.objectsContainerRef(), QSizeF(pixels), 1, 1, true, false);
  if (!image) return {};
  QImage out = image->createCGImageRef();
  out.setDevicePixelRatio(1);
  return onWhite(out);
}
}  // namespace

class TestSVGFidelity : public QObject {
  Q_OBJECT
 private slots:
  void matchesReference_data();
  void matchesReference();
};

void TestSVGFidelity::matchesReference_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<double>("maxShare");  // of pixels differing by more than the tolerance
  // Glyphs are laid out and rasterised by each renderer's own text engine.
  const QHash<QString, double> looser{{QStringLiteral("text"), 0.03}, {QStringLiteral("outline-text"), 0.03}};
  const QStringList files = QDir(corpus()).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
  QVERIFY(!files.isEmpty());
  for (const QString& file : files) {
    const QString name = file.chopped(4);
    QTest::newRow(qPrintable(name)) << name << looser.value(name, 0.01);
  }
}

void TestSVGFidelity::matchesReference() {
  QFETCH(QString, name);
  QFETCH(double, maxShare);
  QImage expected = onWhite(QImage(corpus() + name + QStringLiteral(".png")).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  QVERIFY2(!expected.isNull(), "the reference picture is missing");

  const auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECSVGImporter importer(QUrl::fromLocalFile(corpus() + name + QStringLiteral(".svg")), document->objectsContainer());
  const auto failure = importer.import();
  importer.teardown();
  QVERIFY2(!failure, failure ? qPrintable(failure->localizedFailureReason) : "");

  const QSize requested = expected.size();
  QImage imported = rendered(*document, requested);
  // Canvas sizes that are not whole pixels are rounded up by the reference and fitted inside it by us.
  const QSize common = imported.size().boundedTo(expected.size());
  QVERIFY2((expected.size() - common).width() <= 1 && (expected.size() - common).height() <= 1, "the sizes differ");
  imported = imported.copy(QRect(QPoint(), common));
  expected = expected.copy(QRect(QPoint(), common));
  const double share = EmbloraTest::differingPixelShare(imported, expected, tolerance);
  if (share > maxShare) imported.save(QDir::temp().filePath(QStringLiteral("svg-fidelity-%1.png").arg(name)));
  QVERIFY2(share <= maxShare, qPrintable(QStringLiteral("%1 of the pixels differ").arg(share)));

  const QString path = EmbloraTest::makeTempDir(QStringLiteral("svg-fidelity")) + QStringLiteral("/") + name + QStringLiteral(".emblora");
  QVERIFY(!ECDocument::writeDocumentToPath(document.get(), path));
  ECError error;
  const auto reopened = ECDocument::unarchiveDocumentFromPath(path, &error);
  QVERIFY2(reopened, qPrintable(error.localizedFailureReason));
  const QImage again = rendered(*reopened, requested).copy(QRect(QPoint(), common));
  if (again != imported) again.save(QDir::temp().filePath(QStringLiteral("svg-fidelity-%1-reopened.png").arg(name)));
  QCOMPARE(EmbloraTest::maxChannelDifference(again, imported), 0);
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  ECRegisterCoreClasses();
  TestSVGFidelity test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_fidelity.moc"
