// Objects wholly under opaque objects above them are left out of raster renders: which ones are, case by
// case, and that a dense drawing of every kind of object draws the same pixels as all its planes.
#include "ECCompositor.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECOpaqueCover.h"
#include "ECPathObject.h"
#include "ECRectObject.h"
#include "ECShadowFilters.h"
#include "ECStarObject.h"
#include "ECStrokeFilter.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>
#include <functional>

namespace {
ECRef<ECBaseObject> filled(ECRef<ECBaseObject> o, const QRectF& frame, const QColor& color) {
  o->setFrame(frame);
  auto fill = std::make_shared<ECFillWithColorFilter>();
  fill->setColor(color);
  o->addFilter(fill);
  return o;
}

ECRef<ECBaseObject> rect(const QRectF& frame, const QColor& color = QColor(200, 40, 40)) {
  return filled(std::make_shared<ECRectObject>(), frame, color);
}

ECRef<ECBaseObject> gradientFilled(ECRef<ECBaseObject> o, const QRectF& frame, int alpha, int type) {
  o->setFrame(frame);
  auto g = std::make_shared<ECFillWithGradientFilter>();
  g->gradient()->setGradientSteps({std::make_shared<ECGradientStep>(0.0, QColor(250, 200, 0)),
                                   std::make_shared<ECGradientStep>(1.0, QColor(0, 90, 200, alpha))});
  g->setGradientType(type);
  g->setAngle(30);
  o->addFilter(g);
  return o;
}

ECRef<ECGroupObject> group(const QList<ECRef<ECBaseObject>>& members) {
  auto g = std::make_shared<ECGroupObject>();
  for (const auto& m : members) g->addSubObject(m);
  return g;
}

// A fixed sequence of numbers: the same drawing every run.
struct Sequence {
  quint32 seed;
  int next(int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % quint32(n));
  }
};

// Kinds 0 to 3: an ellipse, a star, a gradient rectangle (gradientAlpha at its far end), a group of a rectangle
// and an ellipse; any other a rectangle.
ECRef<ECBaseObject> shapeOfKind(int kind, const QRectF& frame, const QColor& color, int gradientAlpha, Sequence& seq) {
  switch (kind) {
    case 0:
      return filled(std::make_shared<ECEllipseObject>(), frame, color);
    case 1:
      return filled(std::make_shared<ECStarObject>(), frame, color);
    case 2:
      return gradientFilled(std::make_shared<ECRectObject>(), frame, gradientAlpha, seq.next(3));
    case 3:
      return group({rect(frame, color), filled(std::make_shared<ECEllipseObject>(),
                                               frame.translated(frame.width() / 2, 3), color.darker())});
    default:
      return rect(frame, color);
  }
}

// Now and then turned, and now and then stroked, on either side of its outline or along it.
void turnAndStroke(const ECRef<ECBaseObject>& o, Sequence& seq) {
  if (seq.next(3) == 0) o->setRotation(seq.next(360) + seq.next(10) * 0.1);
  if (seq.next(3) == 0) {
    auto stroke = std::make_shared<ECStrokeFilter>();
    stroke->setWidth(1 + seq.next(6));
    stroke->setStrokePosition(seq.next(3));
    stroke->setLineJoin(seq.next(3));
    o->addFilter(stroke);
  }
}

// What is put above small objects in the middle of a 200 × 200 canvas.
using Top = std::function<QList<ECRef<ECBaseObject>>()>;
}  // namespace
Q_DECLARE_METATYPE(Top)
Q_DECLARE_METATYPE(ECRenderSettings)

class TestOpaqueCover : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void whatHidesWhat_data() {
    QTest::addColumn<Top>("above");
    QTest::addColumn<bool>("belowKept");
    const QRectF middle(40, 40, 120, 120);
    QTest::newRow("an opaque rectangle") << Top([=] { return QList{rect(middle)}; }) << false;
    QTest::newRow("a translucent fill") << Top([=] { return QList{rect(middle, QColor(200, 40, 40, 254))}; }) << true;
    QTest::newRow("a faded rectangle") << Top([=] {
      auto r = rect(middle);
      r->setOpacity(0.99);
      return QList{r};
    }) << true;
    QTest::newRow("a fill at less than full opacity") << Top([=] {
      auto r = std::make_shared<ECRectObject>();
      r->setFrame(middle);
      auto fill = std::make_shared<ECFillWithColorFilter>();
      fill->setColor(Qt::red);
      fill->setOpacity(0.5);
      r->addFilter(fill);
      return QList<ECRef<ECBaseObject>>{r};
    }) << true;
    QTest::newRow("a disabled rectangle") << Top([=] {
      auto r = rect(middle);
      r->setEnabled(false);
      return QList{r};
    }) << true;
    QTest::newRow("a rectangle with a shadow") << Top([=] {
      auto r = rect(middle);
      r->addFilter(std::make_shared<ECShadowFilter>());
      return QList{r};
    }) << true;
    QTest::newRow("a stroked rectangle") << Top([=] {
      auto r = rect(middle);
      r->addFilter(std::make_shared<ECStrokeFilter>());
      return QList{r};
    }) << false;
    QTest::newRow("an opaque gradient") << Top([=] {
      return QList{gradientFilled(std::make_shared<ECRectObject>(), middle, 255, 0)};
    }) << false;
    QTest::newRow("a gradient into transparency")
        << Top([=] { return QList{gradientFilled(std::make_shared<ECRectObject>(), middle, 200, 1)}; }) << true;
    QTest::newRow("an ellipse's inside") << Top([=] {
      return QList{filled(std::make_shared<ECEllipseObject>(), QRectF(20, 20, 160, 160), Qt::blue)};
    }) << false;
    // Two lobes crossing at the middle: the corners of a rectangle across the waist lie in them, its middle in
    // the gaps above and below the waist, over the shapes below.
    QTest::newRow("a path crossing itself") << Top([=] {
      auto path = std::make_shared<ECPathObject>();
      QPainterPath lobes;
      lobes.addPolygon(QPolygonF({{25, 0}, {75, 100}, {100, 100}, {100, 0}, {75, 0}, {25, 100}, {0, 100}, {0, 0}}));
      lobes.closeSubpath();
      path->setPath(lobes);
      return QList{filled(path, QRectF(20, 20, 160, 160), Qt::blue)};
    }) << true;
    QTest::newRow("a rectangle leaving an edge") << Top([=] { return QList{rect(QRectF(62, 40, 120, 120))}; }) << true;
    QTest::newRow("a rotated rectangle") << Top([=] {
      auto r = rect(QRectF(20, 20, 160, 160));
      r->setRotation(45);
      return QList{r};
    }) << false;
    QTest::newRow("a plain group") << Top([=] {
      return QList<ECRef<ECBaseObject>>{group({rect(QRectF(0, 0, 10, 10)), rect(middle)})};
    }) << false;
    QTest::newRow("a group of translucent fills") << Top([=] {
      return QList<ECRef<ECBaseObject>>{group(
          {rect(middle, QColor(200, 40, 40, 254)), gradientFilled(std::make_shared<ECRectObject>(), middle, 200, 0)})};
    }) << true;
    QTest::newRow("a faded group") << Top([=] {
      auto g = group({rect(middle)});
      g->setOpacity(0.5);
      return QList<ECRef<ECBaseObject>>{g};
    }) << true;
    QTest::newRow("a subtracting group") << Top([=] {
      auto cut = rect(QRectF(90, 90, 20, 20));
      cut->setEnclosingGroupObjectCombineMode(ECCombineSubtract);
      return QList<ECRef<ECBaseObject>>{group({rect(middle), cut})};
    }) << true;
  }
  void whatHidesWhat() {
    QFETCH(Top, above);
    QFETCH(bool, belowKept);
    // Below: a plain shape, a shadowed one (its reach unknown to the cover) and a group, all well inside
    // the middle; and one off the canvas, which draws nothing in the render either way.
    QList<ECRef<ECBaseObject>> objects{rect(QRectF(60, 60, 30, 30), Qt::black)};
    auto shadowed = rect(QRectF(100, 60, 30, 30), Qt::black);
    shadowed->addFilter(std::make_shared<ECShadowFilter>());
    objects.append(group({filled(std::make_shared<ECStarObject>(), QRectF(60, 100, 40, 40), Qt::black)}));
    objects.append(rect(QRectF(400, 400, 30, 30)));
    const qsizetype below = objects.size();
    const QList<ECRef<ECBaseObject>> top = above();
    objects += top;
    objects.insert(1, shadowed);
    const QList<ECRef<ECBaseObject>> kept =
        ecObjectsNotHidden(objects, ECRenderSettings(), QRectF(0, 0, 200, 200), QSize(200, 200));
    for (const auto& o : top) QCOMPARE(kept.contains(o), o->enabled());
    QVERIFY(!kept.contains(objects[below]));  // off the canvas
    QVERIFY(kept.contains(shadowed));
    QCOMPARE(kept.contains(objects[0]), belowKept);
    QCOMPARE(kept.contains(objects[2]), belowKept);
  }

  // What an object claims to hide it fills whatever lies under it: over black and over white those pixels
  // come out the same and opaque. Shapes of every outline the cover reads, from a pixel to many across.
  void opaquePixelsDoNotShowWhatIsUnder_data() {
    QTest::addColumn<double>("scale");
    QTest::newRow("thumbnail") << 0.14;
    QTest::newRow("small") << 0.43;
    QTest::newRow("actual size") << 1.0;
    QTest::newRow("enlarged") << 2.5;
  }
  void opaquePixelsDoNotShowWhatIsUnder() {
    QFETCH(double, scale);
    const QRectF canvas(0, 0, 400, 300);
    const QSize pixels(int(std::lround(400 * scale)), int(std::lround(300 * scale)));
    ECRenderSettings s;
    s.deviceScale = scale;
    s.areaOfInterest = canvas;
    Sequence seq{5};
    int claimed = 0;
    for (int i = 0; i < 300; ++i) {
      const QRectF frame(seq.next(400) - 10 + seq.next(100) * 0.0137, seq.next(300) - 10 + seq.next(100) * 0.0191,
                         2 + seq.next(80) + seq.next(10) * 0.07, 2 + seq.next(80) + seq.next(10) * 0.03);
      const auto o = shapeOfKind(seq.next(5), frame, QColor::fromHsv(seq.next(360), 200, 200), 255, seq);
      turnAndStroke(o, seq);
      const QList<ECPlaneList> planes{ECRenderPlanner::planesForObject(o, s)};
      const QImage overBlack = ECCompositor::renderPlanes(planes, canvas, pixels, Qt::black, false);
      const QImage overWhite = ECCompositor::renderPlanes(planes, canvas, pixels, Qt::white, false);
      for (const QRect& r : ecOpaquePixels(*o, s, canvas, pixels)) {
        QVERIFY(QRect(QPoint(0, 0), pixels).contains(r));
        for (int y = r.top(); y <= r.bottom(); ++y) {
          for (int x = r.left(); x <= r.right(); ++x) {
            ++claimed;
            QVERIFY2(overBlack.pixel(x, y) == overWhite.pixel(x, y),
                     qPrintable(QStringLiteral("object %1, pixel %2, %3").arg(i).arg(x).arg(y)));
          }
        }
      }
    }
    QVERIFY(claimed > 1000);  // the shapes do claim pixels
  }

  // At a tenth of a pixel per point an object of a few points fills no pixel wholly: one under it shows.
  void nothingSmallerThanAPixelHides() {
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(200, 200));
    const auto below = rect(QRectF(101, 101, 4, 4), Qt::black);
    container->addObject(below);
    container->addObject(rect(QRectF(102, 102, 5, 5), Qt::white));
    ECRenderSettings s = ecRenderSettingsForContainer(*container);
    s.deviceScale = 0.1;
    s.areaOfInterest = QRectF(0, 0, 200, 200);
    QVERIFY(ecObjectsNotHidden(container->objects(), s, s.areaOfInterest, QSize(20, 20)).contains(below));
    const auto render = ECCompositor::imageFromUnsharedObjectsContainer(container, QSizeF(20, 20), 1, 1, true, false);
    QVERIFY(render);
    const QImage all = ECCompositor::renderPlanes(ECCompositor::planesForObjects(container->objects(), s),
                                                  s.areaOfInterest, QSize(20, 20), container->backgroundColor());
    QCOMPARE(EmbloraTest::maxChannelDifference(render->createCGImageRef(), all), 0);
  }

  // Everything but the raster render in the full mode keeps every object: outlines, one ink and vector
  // output draw what is under an opaque fill too.
  void otherModesKeepAll_data() {
    QTest::addColumn<ECRenderSettings>("settings");
    ECRenderSettings wire;
    wire.renderingMode = ECRenderingMode::Wireframe;
    ECRenderSettings aligned;
    aligned.renderingMode = ECRenderingMode::PixelAligned;
    ECRenderSettings ink;
    ink.ink = Qt::black;
    ECRenderSettings vector;
    vector.vectorOutput = true;
    QTest::newRow("outlines") << wire;
    QTest::newRow("pixel aligned") << aligned;
    QTest::newRow("one ink") << ink;
    QTest::newRow("vector") << vector;
  }
  void otherModesKeepAll() {
    QFETCH(ECRenderSettings, settings);
    const QList<ECRef<ECBaseObject>> objects{rect(QRectF(60, 60, 30, 30)), rect(QRectF(0, 0, 200, 200))};
    QCOMPARE(ecObjectsNotHidden(objects, settings, QRectF(0, 0, 200, 200), QSize(200, 200)).size(), 2);
  }

  // A dense drawing of every kind the cover knows and some it does not, rendered small (a thumbnail), with
  // supersampling and in tiles: the pixels of all planes drawn.
  void denseDrawingsDrawAsAllPlanes_data() {
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<double>("supersampling");
    QTest::newRow("thumbnail") << QSize(256, 171) << 1.0;
    QTest::newRow("odd size") << QSize(97, 65) << 1.0;
    QTest::newRow("supersampled") << QSize(256, 171) << 2.0;
    QTest::newRow("tiles") << QSize(1200, 800) << 1.0;
  }
  void denseDrawingsDrawAsAllPlanes() {
    QFETCH(QSize, pixels);
    QFETCH(double, supersampling);
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(600, 400));
    Sequence seq{17};
    int hidden = 0;
    for (int i = 0; i < 3000; ++i) {
      const QRectF frame(seq.next(600) - 20 + seq.next(10) * 0.13, seq.next(400) - 20 + seq.next(10) * 0.17,
                         8 + seq.next(90), 8 + seq.next(90));
      const QColor color = QColor::fromHsv(seq.next(360), 150, 220, seq.next(6) == 0 ? 180 : 255);
      ECRef<ECBaseObject> o;
      switch (const int kind = seq.next(9)) {
        case 4: {
          auto text = std::make_shared<ECTextObject>();
          text->textContainer()->setFont(QFont(QStringLiteral("DejaVu Sans")));
          text->textContainer()->setText(QStringLiteral("Mm"));
          text->setPosition(frame.topLeft());
          o = text;
          break;
        }
        case 5:
          o = rect(frame, color);
          if (seq.next(2))
            o->addFilter(std::make_shared<ECShadowFilter>());
          else
            o->setOpacity(0.7);
          break;
        default:
          o = shapeOfKind(kind, frame, color, seq.next(2) ? 255 : 120, seq);
          break;
      }
      turnAndStroke(o, seq);
      container->addObject(o);
    }
    ECRenderSettings s = ecRenderSettingsForContainer(*container);
    const QSize drawn(int(std::lround(pixels.width() * supersampling)),
                      int(std::lround(pixels.height() * supersampling)));
    s.deviceScale = drawn.width() / 600.0;
    s.areaOfInterest = QRectF(0, 0, 600, 400);
    hidden =
        int(container->objects().size() - ecObjectsNotHidden(container->objects(), s, s.areaOfInterest, drawn).size());
    QVERIFY2(hidden > 300, qPrintable(QString::number(hidden)));  // the drawing is dense enough to hide many

    const auto render =
        ECCompositor::imageFromUnsharedObjectsContainer(container, QSizeF(pixels), 1, supersampling, true, false);
    QVERIFY(render);
    QImage all = ECCompositor::renderPlanes(ECCompositor::planesForObjects(container->objects(), s), s.areaOfInterest,
                                            drawn, container->backgroundColor());
    if (drawn != pixels) all = all.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QCOMPARE(EmbloraTest::maxChannelDifference(render->createCGImageRef(), all), 0);
  }
};

QTEST_MAIN(TestOpaqueCover)
#include "tst_opaquecover.moc"
