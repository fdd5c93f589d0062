// Combine modes as path booleans on the hard cases (coincident edges, holes, concentric rings, touching
// curves, many curves), compared with reference images made by compositing the layers with QPainter.
// EMBLORA_WRITE_REFERENCES=1 rewrites the images in data/ from that compositing.
#include "ECGroupObject.h"
#include "ECPathBoolean.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QtTest>

namespace {
using Layers = QList<QPair<QPainterPath, int>>;
// With the 60 × 60 box below this makes images of 120 × 120 pixels.
constexpr double kScale = 2.0;  // pixels per point in the reference images
const QRectF kBox(0, 0, 60, 60);

QPainterPath ellipse(double x, double y, double w, double h) {
  QPainterPath p;
  p.addEllipse(QRectF(x, y, w, h));
  return p;
}

QPainterPath rect(double x, double y, double w, double h) {
  QPainterPath p;
  p.addRect(QRectF(x, y, w, h));
  return p;
}

// Each pair holds a shape and the mode that joins it to the result of the layers before it. A name
// that matches no branch, as "many-curves" does, gets the grid of 36 ellipses.
Layers layersFor(const QString& name) {
  // The first two squares share the edge x = 30, and the third rectangle's top lies on their
  // bottom edge at y = 30, so whole edges coincide rather than cross.
  if (name == "coincident-edges") return {{rect(5, 5, 25, 25), 0}, {rect(30, 5, 25, 25), 0}, {rect(15, 30, 30, 20), 0}, {rect(30, 20, 10, 20), 1}};
  if (name == "holes") return {{rect(5, 5, 50, 50), 0}, {ellipse(10, 10, 18, 18), 1}, {ellipse(32, 32, 18, 18), 1}};
  if (name == "concentric-rings") return {{ellipse(5, 5, 50, 50), 0}, {ellipse(12, 12, 36, 36), 3}, {ellipse(19, 19, 22, 22), 3}, {ellipse(26, 26, 8, 8), 3}};
  // The first two circles meet in the single point (30, 27.5), and the third shape covers that
  // point.
  if (name == "touching-curves") return {{ellipse(5, 15, 25, 25), 0}, {ellipse(30, 15, 25, 25), 0}, {ellipse(17, 5, 26, 50), 2}};
  if (name == "shared-arc") return {{ellipse(5, 5, 50, 50), 0}, {ellipse(5, 5, 50, 50), 1}, {ellipse(15, 15, 30, 30), 0}};
  Layers many;
  // Six rows of six at a pitch of 8. Each ellipse is 12 × 11, so neighbours overlap. The condition
  // holds for i = 4, 13, 22 and 31, which punch holes that later ellipses partly cover again.
  for (int i = 0; i < 36; ++i) many.append({ellipse(4 + (i % 6) * 8, 4 + (i / 6) * 8, 12, 11), i % 9 == 4 ? 1 : 0});
  return many;
}

// Fills with black on transparent, so alpha alone tells what is covered and the results of both
// routes can be compared directly.
QImage filled(const QPainterPath& path) {
  QImage img((kBox.size() * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(kScale, kScale);
  p.fillPath(path, Qt::black);
  return img;
}

QImage composited(const Layers& layers) {
  QImage img((kBox.size() * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  for (int i = 0; i < layers.size(); ++i) {
    QPainter p(&img);
    // Nothing lies below the first layer, so its own mode is ignored and it is painted as it is.
    const int mode = i == 0 ? ECCombineAdd : layers[i].second;
    if (mode == ECCombineSubtract) p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    if (mode == ECCombineIntersect) p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    if (mode == ECCombineExclude) p.setCompositionMode(QPainter::CompositionMode_Xor);
    // The layer is drawn as an image of the full size, transparent parts included. DestinationIn
    // has to reach the pixels outside the shape to clear them, which filling the path directly
    // would not do.
    p.drawImage(0, 0, filled(layers[i].first));
  }
  return img;
}

// Counts one per cubic: the further points of a curve are stored as CurveToDataElement and are not
// counted.
int curveSegments(const QPainterPath& p) {
  int n = 0;
  for (int i = 0; i < p.elementCount(); ++i) n += p.elementAt(i).type == QPainterPath::CurveToElement;
  return n;
}
}  // namespace

class TestBooleans : public QObject {
  Q_OBJECT
 private slots:
  void matchesReference_data();
  void matchesReference();
  void curvesStayCurves();
  void emptySidesAndBadInput();
  void groupOutlineHonoursModes();
};

// Both engines are held to the same six images, so there are twelve rows.
void TestBooleans::matchesReference_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("engine");
  for (const char* name : {"coincident-edges", "holes", "concentric-rings", "touching-curves", "shared-arc", "many-curves"}) {
    QTest::newRow(qPrintable(QStringLiteral("%1 lib2geom").arg(QLatin1String(name)))) << QString::fromLatin1(name) << int(ECPathBooleanEngine::Geom);
    QTest::newRow(qPrintable(QStringLiteral("%1 Qt").arg(QLatin1String(name)))) << QString::fromLatin1(name) << int(ECPathBooleanEngine::Qt);
  }
}

void TestBooleans::matchesReference() {
  QFETCH(QString, name);
  QFETCH(int, engine);
  const Layers layers = layersFor(name);
  const QString path = QStringLiteral(EMBLORA_TEST_DATA_DIR "/") + name + QStringLiteral(".png");
  // Written before it is read back, so a run that renews the references also compares the engines
  // with the new image.
  if (qEnvironmentVariableIsSet("EMBLORA_WRITE_REFERENCES")) QVERIFY(composited(layers).save(path));
  const QImage reference = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // A missing or unreadable file gives a null image; the message then names the path that was
  // tried.
  QVERIFY2(!reference.isNull(), qPrintable(path));
  const QImage result = filled(ECPathBoolean::combineAll(layers, ECPathBooleanEngine(engine)));
  // Anti-aliased edges differ a little between a filled outline and composited layers; wrong regions
  // differ in whole areas.
  const double share = EmbloraTest::differingPixelShare(result, reference, 96);
  if (share > 0.01 && qEnvironmentVariableIsSet("EMBLORA_KEEP_RESULTS")) {
    result.save(qEnvironmentVariable("EMBLORA_KEEP_RESULTS") + QLatin1Char('/') + name + QStringLiteral("-result.png"));
  }
  // One per cent of 120 × 120 pixels is 144.
  QVERIFY2(share <= 0.01, qPrintable(QStringLiteral("%1 of the pixels differ").arg(share)));
}

void TestBooleans::curvesStayCurves() {
  // Two circles of radius 20 with centres at (20, 20) and (40, 20). The point (30, 20) lies in
  // both and must go; (5, 20) lies in the first alone and must stay.
  const QPainterPath result = ECPathBoolean::combine(ellipse(0, 0, 40, 40), ellipse(20, 0, 40, 40), ECCombineSubtract);
  QVERIFY(curveSegments(result) > 0);
  // An arc turned into short lines and fitted again could still hold curves, so their number is
  // limited too.
  QVERIFY(curveSegments(result) < 20);  // pieces of the arcs, not a polygon
  QVERIFY(!result.contains(QPointF(30, 20)));
  QVERIFY(result.contains(QPointF(5, 20)));
}

void TestBooleans::emptySidesAndBadInput() {
  const QPainterPath a = rect(0, 0, 10, 10);
  // With nothing below, there is nothing to intersect with or subtract from, while adding gives
  // the upper side unchanged.
  QVERIFY(ECPathBoolean::combine(QPainterPath(), a, ECCombineIntersect).isEmpty());
  QVERIFY(ECPathBoolean::combine(QPainterPath(), a, ECCombineSubtract).isEmpty());
  QVERIFY(ECPathBoolean::combine(QPainterPath(), a, ECCombineAdd).contains(QPointF(5, 5)));
  QVERIFY(ECPathBoolean::combine(a, QPainterPath(), ECCombineExclude).contains(QPointF(5, 5)));
  QVERIFY(ECPathBoolean::combine(a, a, 99).contains(QPointF(5, 5)));  // unknown mode adds
  // Non-finite coordinates never reach lib2geom.
  QPainterPath bad;
  bad.moveTo(0, 0);
  bad.lineTo(qInf(), 5);
  bad.lineTo(5, 5);
  // The call must return with the lower square still covering (5, 2), even though the upper path
  // has an infinite point.
  const QPainterPath r = ECPathBoolean::combine(a, bad, ECCombineSubtract);
  QVERIFY(r.contains(QPointF(5, 2)));
}

// The point (20, 20) lies in both squares and (5, 5) in the larger one alone, so the two tell the
// modes apart. The mode is changed on the living member, so the group's outline must follow
// without being built anew.
void TestBooleans::groupOutlineHonoursModes() {
  auto group = std::make_shared<ECGroupObject>();
  auto back = std::make_shared<ECBaseObject>();
  back->setFrame(QRectF(0, 0, 40, 40));
  auto hole = std::make_shared<ECBaseObject>();
  hole->setFrame(QRectF(10, 10, 20, 20));
  group->addSubObject(back);
  group->addSubObject(hole);
  QVERIFY(group->canvasOutlinePath().contains(QPointF(20, 20)));
  hole->setEnclosingGroupObjectCombineMode(ECCombineSubtract);
  QVERIFY(!group->canvasOutlinePath().contains(QPointF(20, 20)));
  QVERIFY(group->canvasOutlinePath().contains(QPointF(5, 5)));
  // Intersecting leaves just the inner square, the reverse of the subtraction before it.
  hole->setEnclosingGroupObjectCombineMode(ECCombineIntersect);
  QVERIFY(group->canvasOutlinePath().contains(QPointF(20, 20)));
  QVERIFY(!group->canvasOutlinePath().contains(QPointF(5, 5)));
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestBooleans test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_booleans.moc"
