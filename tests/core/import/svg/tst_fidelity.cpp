// Our reading of each feature drawn next to an independent renderer's picture of the same file (kept as
// PNGs beside the fixtures): the resolved drawing must match within a small tolerance.
#include "ECSVGPainter.h"
#include "ECSVGResolver.h"
#include "TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QtTest>

namespace {
QString fixture(const QString& name) { return QStringLiteral(EMBLORA_TEST_DATA_DIR "/fidelity/") + name; }

QImage onWhite(const QImage& image) {
  QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, image);
  return out;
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
  QTest::addColumn<double>("maxShare");  // of pixels differing by more than 48 in a channel
  for (const char* name : {"shapes", "path", "transforms", "viewbox", "use", "css", "units", "gradients", "strokes",
                           "fillrule", "opacity", "display", "clip", "mask", "image"})
    QTest::newRow(name) << QString::fromLatin1(name) << 0.01;
  QTest::newRow("text") << QStringLiteral("text") << 0.03;  // glyph rasterisation differs between renderers
}

void TestSVGFidelity::matchesReference() {
  QFETCH(QString, name);
  QFETCH(double, maxShare);
  QFile file(fixture(name + QStringLiteral(".svg")));
  QVERIFY(file.open(QIODevice::ReadOnly));
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(file.readAll(), &error);
  QVERIFY2(doc, qPrintable(error.localizedFailureReason));
  const QImage expected = onWhite(QImage(fixture(name + QStringLiteral(".png"))).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  QVERIFY(!expected.isNull());
  QCOMPARE(doc->size, QSizeF(expected.size()));
  const QImage actual = onWhite(ECSVGPainter::render(*doc, expected.size()));
  const double share = EmbloraTest::differingPixelShare(actual, expected, 48);
  if (share > maxShare) actual.save(QDir::temp().filePath(QStringLiteral("svg-fidelity-%1.png").arg(name)));
  QVERIFY2(share <= maxShare, qPrintable(QStringLiteral("%1 of the pixels differ").arg(share)));
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestSVGFidelity test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_fidelity.moc"
