// Untrusted SVG input: hostile and broken files give the right error (or a harmless result), never a crash,
// a hang or a read of anything outside the given bytes.
#include "ECSVGPainter.h"
#include "ECSVGResolver.h"
#include "TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QtTest>

namespace {
QByteArray hostile(const QString& name) {
  QFile f(QStringLiteral(EMBLORA_TEST_DATA_DIR "/hostile/") + name);
  if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
  return f.readAll();
}

int countNodes(const ECSVGNode& n, ECSVGNode::Kind kind) {
  int c = n.kind == kind ? 1 : 0;
  for (const auto& child : n.children) c += countNodes(*child, kind);
  return c;
}
}  // namespace

class TestSVGReader : public QObject {
  Q_OBJECT
 private slots:
  void rejectsBadInput_data();
  void rejectsBadInput();
  void deepNestingIsRefused();
  void externalReferencesAreNeverFollowed();
  void externalEntityIsNotRead();
  void referenceCyclesEnd();
  void hugeCanvasIsClampedAndScaled();
  void badNumbersDrawOnlyWhatIsValid();
  void canvasSize_data();
  void canvasSize();
  void foreignElementsAreSkipped();
};

void TestSVGReader::rejectsBadInput_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("code");
  QTest::newRow("billion laughs") << "billion-laughs.svg" << 3;
  QTest::newRow("truncated XML") << "truncated.svg" << 2;
  QTest::newRow("not UTF-8") << "not-utf8.svg" << 2;
  QTest::newRow("not SVG") << "not-svg.svg" << 2;
  QTest::newRow("empty") << "empty.svg" << 2;
  QTest::newRow("exponential use expansion") << "use-bomb.svg" << 3;
}

void TestSVGReader::rejectsBadInput() {
  QFETCH(QString, file);
  QFETCH(int, code);
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(hostile(file), &error);
  QVERIFY(!doc);
  QCOMPARE(error.domain, QStringLiteral("ECSVGImporter"));
  QCOMPARE(error.code, code);
  QVERIFY(!error.localizedDescription.isEmpty());
}

void TestSVGReader::deepNestingIsRefused() {
  QByteArray data = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
  for (int i = 0; i < 100000; ++i) data += "<g>";
  data += "<rect width=\"1\" height=\"1\"/>";
  for (int i = 0; i < 100000; ++i) data += "</g>";
  data += "</svg>";
  ECError error;
  QVERIFY(!ECSVGResolver::documentFromData(data, &error));
  QCOMPARE(error.code, 3);

  // Just inside the limit still reads.
  QByteArray ok = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
  for (int i = 0; i < 62; ++i) ok += "<g>";
  ok += "<rect width=\"1\" height=\"1\"/>";
  for (int i = 0; i < 62; ++i) ok += "</g>";
  ok += "</svg>";
  const auto doc = ECSVGResolver::documentFromData(ok, &error);
  QVERIFY(doc);
  QCOMPARE(countNodes(*doc->root, ECSVGNode::Shape), 1);
}

void TestSVGReader::externalReferencesAreNeverFollowed() {
  // The fixture folder holds the referenced files, so following any reference would show up here.
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(hostile("external-href.svg"), &error);
  QVERIFY(doc);
  QCOMPARE(countNodes(*doc->root, ECSVGNode::Image), 0);
  QCOMPARE(countNodes(*doc->root, ECSVGNode::Shape), 1);  // only the rect, painted with its fallback colour
  const ECSVGNode& rect = *doc->root->children.at(0);
  QCOMPARE(rect.fill.kind, ECSVGPaint::Color);
  QCOMPARE(rect.fill.color, QColor("#00cc00"));
}

void TestSVGReader::externalEntityIsNotRead() {
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(hostile("external-entity.svg"), &error);
  QVERIFY(doc);
  QCOMPARE(countNodes(*doc->root, ECSVGNode::Text), 0);  // the entity stays unresolved: no text
  QCOMPARE(countNodes(*doc->root, ECSVGNode::Shape), 1);
}

void TestSVGReader::referenceCyclesEnd() {
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(hostile("use-cycle.svg"), &error);
  QVERIFY(doc);
  QVERIFY(countNodes(*doc->root, ECSVGNode::Shape) >= 1);
  QVERIFY(doc->nodeCount < 100);
}

void TestSVGReader::hugeCanvasIsClampedAndScaled() {
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(hostile("huge-canvas.svg"), &error);
  QVERIFY(doc);
  QCOMPARE(doc->size, QSizeF(16384, 16384));
  // The drawing is scaled with the canvas, not cut off: the rect still covers the upper half.
  const QRectF bounds = doc->root->canvasBounds();
  QVERIFY(qAbs(bounds.width() - 16384) < 1);
  QVERIFY(qAbs(bounds.height() - 8192) < 1);
}

void TestSVGReader::badNumbersDrawOnlyWhatIsValid() {
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(hostile("bad-numbers.svg"), &error);
  QVERIFY(doc);
  QVERIFY(doc->size.width() >= 1 && doc->size.width() <= 16384);
  QVERIFY(doc->size.height() >= 1 && doc->size.height() <= 16384);
  std::vector<const ECSVGNode*> stack{doc->root.get()};
  while (!stack.empty()) {
    const ECSVGNode* n = stack.back();
    stack.pop_back();
    const QRectF b = n->canvasBounds();
    QVERIFY(qIsFinite(b.x()) && qIsFinite(b.y()) && qIsFinite(b.width()) && qIsFinite(b.height()));
    QVERIFY(qIsFinite(n->stroke.width));
    for (const auto& c : n->children) stack.push_back(c.get());
  }
  const QImage image = ECSVGPainter::render(*doc, QSize(20, 20));
  QVERIFY(!image.isNull());
}

void TestSVGReader::canvasSize_data() {
  QTest::addColumn<QByteArray>("attributes");
  QTest::addColumn<QSizeF>("size");
  QTest::newRow("width and height") << QByteArray("width=\"30\" height=\"20\"") << QSizeF(30, 20);
  QTest::newRow("units") << QByteArray("width=\"1in\" height=\"2.54cm\"") << QSizeF(72, 72);
  QTest::newRow("view box only") << QByteArray("viewBox=\"0 0 50 25\"") << QSizeF(50, 25);
  QTest::newRow("width and view box") << QByteArray("width=\"100\" viewBox=\"0 0 50 25\"") << QSizeF(100, 50);
  QTest::newRow("percentages of the view box") << QByteArray("width=\"100%\" height=\"50%\" viewBox=\"0 0 40 40\"") << QSizeF(40, 20);
  QTest::newRow("tiny") << QByteArray("width=\"0.01\" height=\"0.5\"") << QSizeF(1, 1);
  QTest::newRow("nothing: the drawing's extent") << QByteArray() << QSizeF(12, 8);
}

void TestSVGReader::canvasSize() {
  QFETCH(QByteArray, attributes);
  QFETCH(QSizeF, size);
  const QByteArray data = "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attributes +
                          "><rect x=\"2\" y=\"3\" width=\"10\" height=\"5\"/></svg>";
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(data, &error);
  QVERIFY2(doc, qPrintable(error.localizedFailureReason));
  QCOMPARE(doc->size, size);
}

void TestSVGReader::foreignElementsAreSkipped() {
  const QByteArray data =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:x=\"urn:other\" width=\"10\" height=\"10\">"
      "<x:layer><rect width=\"5\" height=\"5\"/></x:layer><metadata><rect width=\"5\" height=\"5\"/></metadata>"
      "<rect x:attr=\"1\" width=\"5\" height=\"5\"/></svg>";
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(data, &error);
  QVERIFY(doc);
  QCOMPARE(countNodes(*doc->root, ECSVGNode::Shape), 1);
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestSVGReader test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_reader.moc"
