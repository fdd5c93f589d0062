// The further style kinds: where each one draws (a double outline, glows along and inside the edge, an
// embossed relief against the bevel, a fading reflection) and the perspective and flag distorters' maps.
#include "ECCompositor.h"
#include "ECExtraStyles.h"
#include "ECFillFilters.h"
#include "ECRectObject.h"
#include "ECRenderPlanner.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>

Q_DECLARE_METATYPE(ECBaseFilterRef)

namespace {
const QRectF area(0, 0, 200, 200);
const QColor fillColour(0x3a, 0x7b, 0xd5);

ECRef<ECRectObject> rect(const QList<ECBaseFilterRef>& extra) {
  auto r = std::make_shared<ECRectObject>();
  r->setFrame(QRectF(50, 40, 100, 80));
  auto fill = std::make_shared<ECFillWithColorFilter>();
  fill->setColor(fillColour);
  r->addFilter(fill);
  for (const auto& f : extra) r->addFilter(f);
  return r;
}

QImage render(const ECBaseObjectRef& o) {
  ECRenderSettings s;
  return ECCompositor::renderPlanes(ECCompositor::planesForObjects({o}, s, false), area, area.size().toSize(), Qt::white, false);
}

QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
bool white(const QColor& c) { return c.red() > 250 && c.green() > 250 && c.blue() > 250; }
bool same(const QColor& a, const QColor& b) { return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 12; }
}  // namespace

class TestMoreKinds : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void catalogued_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("category");
    QTest::newRow("double stroke") << "ECDoubleStrokeFilter" << int(ECFilterCategoryStrokes);
    QTest::newRow("outline glow") << "ECOutlineGlowFilter" << int(ECFilterCategoryShadowsAndGlows);
    QTest::newRow("inner glow") << "ECInnerGlowFilter" << int(ECFilterCategoryShadowsAndGlows);
    QTest::newRow("emboss") << "ECEmbossFilter" << int(ECFilterCategoryShading);
    QTest::newRow("reflection") << "ECReflectionFilter" << int(ECFilterCategoryEffects);
    QTest::newRow("perspective") << "ECPerspectiveDistorter" << int(ECFilterCategoryDistorters);
    QTest::newRow("flag") << "ECFlagDistorter" << int(ECFilterCategoryDistorters);
  }
  void catalogued() {
    QFETCH(QString, className);
    QFETCH(int, category);
    const ECClassInfo* info = ECClassInfo::named(className);
    QVERIFY(info && ECBaseFilter::allFilterClasses().contains(info));
    QCOMPARE(ECBaseFilter::principalCategory(*info), category);
    const QString name = ECBaseFilter::displayName(*info);
    QVERIFY2(!name.isEmpty() && !name.startsWith(QLatin1Char('_')), qPrintable(name));
    const auto filter = ECBaseFilter::filterWithClass(*info, nullptr);
    const QVariantList descriptions = filter->propertyEditDictionaries();
    QVERIFY(!descriptions.isEmpty());
    for (const QVariant& d : descriptions) {
      const QString text = d.toMap().value(QStringLiteral("TextDescription")).toString();
      QVERIFY2(!text.startsWith(QLatin1Char('_')), qPrintable(text));
    }
  }

  void doubleStrokeDrawsTwoLines() {
    // Width 2, gap 4: lines centred 3 pt outside and inside the edge at x = 50.
    const QImage image = render(rect({std::make_shared<ECDoubleStrokeFilter>()}));
    QVERIFY(!white(at(image, 47, 80)) && !same(at(image, 47, 80), fillColour));  // outer line
    QVERIFY(same(at(image, 50, 80), fillColour));                                // the gap shows the fill
    QVERIFY(!same(at(image, 53, 80), fillColour));                               // inner line
    QVERIFY(white(at(image, 43, 80)));
  }

  void glowsAlongAndInsideTheEdge() {
    const QImage outline = render(rect({std::make_shared<ECOutlineGlowFilter>()}));
    QVERIFY(!white(at(outline, 47, 80)));               // outside, near the edge
    QVERIFY(white(at(outline, 20, 80)));                // far outside
    QVERIFY(same(at(outline, 100, 80), fillColour));    // the middle keeps its fill
    const QImage inner = render(rect({std::make_shared<ECInnerGlowFilter>()}));
    QVERIFY(white(at(inner, 46, 80)));                  // nothing outside
    QVERIFY(!same(at(inner, 52, 80), fillColour));      // lit just inside
    QVERIFY(same(at(inner, 100, 80), fillColour));
  }

  void embossLightsTheOppositeEdges() {
    const QImage bevel = render(rect({std::make_shared<ECBevelFilter>()}));
    const QImage emboss = render(rect({std::make_shared<ECEmbossFilter>()}));
    // The bevel's light comes from the upper left: its top edge is bright where the emboss's is dark.
    QVERIFY(qGray(at(bevel, 100, 42).rgb()) > qGray(at(emboss, 100, 42).rgb()) + 10);
    QVERIFY(qGray(at(bevel, 100, 118).rgb()) + 10 < qGray(at(emboss, 100, 118).rgb()));
  }

  void reflectionFadesBelow() {
    auto r = rect({std::make_shared<ECReflectionFilter>()});
    const QImage image = render(r);
    QVERIFY(!white(at(image, 100, 125)));  // just below the bottom edge (120 + gap 2)
    QVERIFY(white(at(image, 100, 185)));   // beyond 0.6 of the height
    QVERIFY(white(at(image, 100, 35)));    // nothing above
    QVERIFY(ECRenderPlanner::drawnBounds(*r).bottom() >= 120 + 2 + 80 * 0.6);
  }

  void distorterMaps_data() {
    QTest::addColumn<ECBaseFilterRef>("distorter");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    auto perspective = std::make_shared<ECPerspectiveDistorter>();  // horizontal 0.4: the top edge loses 20 % each side
    QTest::newRow("perspective top left") << ECBaseFilterRef(perspective) << QPointF(0, 0) << QPointF(20, 0);
    QTest::newRow("perspective top right") << ECBaseFilterRef(perspective) << QPointF(100, 0) << QPointF(80, 0);
    QTest::newRow("perspective bottom stays") << ECBaseFilterRef(perspective) << QPointF(100, 100) << QPointF(100, 100);
    auto flag = std::make_shared<ECFlagDistorter>();
    QTest::newRow("flag pole stays") << ECBaseFilterRef(flag) << QPointF(0, 30) << QPointF(0, 30);
  }
  void distorterMaps() {
    QFETCH(ECBaseFilterRef, distorter);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QPainterPath square;
    square.addRect(0, 0, 100, 100);
    const QPainterPath out = distorter->distortPath(square);
    QVERIFY(square.contains(from) || square.boundingRect().contains(from));
    double best = 1e9;
    // The mapped corner is on the result: the nearest point of the outline lies at `to`.
    for (const QPolygonF& p : out.toSubpathPolygons()) {
      for (const QPointF& v : p) best = std::min(best, std::hypot(v.x() - to.x(), v.y() - to.y()));
    }
    QVERIFY2(best < 0.5, qPrintable(QString::number(best)));
  }

  void flagWavesTheFreeEnd() {
    QPainterPath square;
    square.addRect(0, 0, 100, 100);
    const QPainterPath out = std::make_shared<ECFlagDistorter>()->distortPath(square);
    QVERIFY(out.boundingRect().top() < -2 || out.boundingRect().bottom() > 102);  // the free end swings out
    QVERIFY(std::abs(out.boundingRect().left()) < 0.5);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TestMoreKinds t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_more_kinds.moc"
