// What drawing an object costs is bounded by the reader's limits, whatever a file asks for: the number of
// lights of a material, of styles on one object and of dashes along a line. Each case is checked by the
// work it leaves (counts); the clock only guards against a hang, far above what any case takes (the
// figures live in the benchmarks).
#include "ECArchiveCoder.h"
#include "ECBaseShapeObject.h"
#include "ECCompositor.h"
#include "ECDistorters.h"
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECLineDashDescriptor.h"
#include "ECObjectsContainer.h"
#include "ECPackage.h"
#include "ECPathObject.h"
#include "ECRectObject.h"
#include "ECSVGImporter.h"
#include "ECShadedMaterial.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "ECStrokeRaster.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <cmath>

namespace {
constexpr qint64 kHangGuardMs = 60000;

// A document of one object whose archived form has the list at key (inside the style at styleIndex when
// given) repeated to count entries.
QByteArray documentRepeating(const ECBaseObjectRef& object, const QString& key, int count, int styleIndex = -1) {
  ECArchiveWriter writer;
  QJsonObject archived = writer.encodeObject(*object);
  QJsonObject properties = archived.value("properties").toObject();
  auto repeat = [count](QJsonObject owner, const QString& listKey) {
    QJsonObject props = owner.value("properties").toObject();
    const QJsonArray one = props.value(listKey).toArray();
    QJsonArray many;
    for (int i = 0; i < count; ++i) many.append(one.at(i % one.size()));
    props.insert(listKey, many);
    owner.insert("properties", props);
    return owner;
  };
  if (styleIndex < 0) {
    archived = repeat(archived, key);
  } else {
    QJsonArray filters = properties.value("filters").toArray();
    QJsonObject style = filters.at(styleIndex).toObject();
    QJsonObject styleProps = style.value("properties").toObject();
    styleProps.insert("shadedMaterial", repeat(styleProps.value("shadedMaterial").toObject(), key));
    style.insert("properties", styleProps);
    filters.replace(styleIndex, style);
    properties.insert("filters", filters);
    archived.insert("properties", properties);
  }
  const QJsonObject root{{"format", "emblora"},
                         {"version", 1},
                         {"document", QJsonObject{{"measurementUnit", 0}}},
                         {"objectsContainer", QJsonObject{{"class", "ECObjectsContainer"},
                                                          {"properties", QJsonObject{{"size", QJsonArray{1000, 1000}},
                                                                                     {"objects", QJsonArray{archived}}}}}}};
  QList<ECPackageEntry> entries = writer.resourceEntries();
  entries.prepend({QStringLiteral("document.json"), QJsonDocument(root).toJson(QJsonDocument::Compact), true});
  QString problem;
  return ECPackage::write("application/x-emblora", entries, &problem);
}

ECRef<ECRectObject> square() {
  auto o = std::make_shared<ECRectObject>();
  o->setFrame(QRectF(100, 100, 800, 800));
  o->addFilter(std::make_shared<ECFillWithColorFilter>());
  return o;
}

// A style of the class, every number of its own (but its opacity) at the top of its range.
ECBaseFilterRef heaviestStyle(const QString& className) {
  auto filter = std::dynamic_pointer_cast<ECBaseFilter>(ECClassInfo::named(className)->create());
  for (const ECPropertyDescriptor* d : filter->classInfo().allProperties()) {
    const bool number = d->type.id() == QMetaType::Int || d->type.id() == QMetaType::Double;
    if (number && d->isWritable() && d->options.maxValue && d->key != QLatin1String("opacity")) filter->setValueForKey(d->key, *d->options.maxValue);
  }
  return filter;
}

// The document drawn at 1000 pixels, within the hang guard.
void drawsPromptly(const ECRef<ECObjectsContainer>& container) {
  QElapsedTimer clock;
  clock.start();
  QVERIFY(ECCompositor::imageFromObjectsContainer(container, QSizeF(1000, 1000), 1, 1, true, false));
  QVERIFY2(clock.elapsed() < kHangGuardMs, qPrintable(QString::number(clock.elapsed())));
}
}  // namespace

class TestDrawingCost : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void manyLightsAreCut() {
    auto o = square();
    o->addFilter(std::make_shared<ECShadedMaterialFilter>());
    ECError error;
    const auto document = ECDocument::unarchiveDocumentWithData(documentRepeating(o, "lights", 90000, 1), &error);
    QVERIFY2(document, qPrintable(error.localizedFailureReason));
    const auto read = std::dynamic_pointer_cast<ECBaseObject>(document->objectsContainer()->objects().value(0));
    QVERIFY(read);
    const auto style = std::dynamic_pointer_cast<ECShadedMaterialFilter>(read->filters().value(1));
    QVERIFY(style);
    QCOMPARE(style->shadedMaterial()->lights().size(), ECLimits::maxLights);
    drawsPromptly(document->objectsContainerRef());
    // Nothing adds one past the limit either.
    const auto material = style->shadedMaterial();
    material->addLight(std::make_shared<ECShadedMaterialLight>());
    QCOMPARE(material->lights().size(), ECLimits::maxLights);
  }

  // Every kind of style, its values at the top of their ranges (the longest shadows, the widest glows).
  void manyStylesAreCut_data() {
    QTest::addColumn<QString>("style");
    ECRegisterCoreClasses();
    for (const ECClassInfo* c : ECClassInfo::subclassesOf(ECBaseFilter::staticClassInfo())) {
      if (c->canCreate() && !c->isSubclassOf(ECBaseDistorter::staticClassInfo())) QTest::newRow(qPrintable(c->name())) << c->name();
    }
  }
  void manyStylesAreCut() {
    QFETCH(QString, style);
    auto o = square();
    o->setFilters({heaviestStyle(style)});
    ECError error;
    const auto document = ECDocument::unarchiveDocumentWithData(documentRepeating(o, "filters", 2000), &error);
    QVERIFY2(document, qPrintable(error.localizedFailureReason));
    const auto read = std::dynamic_pointer_cast<ECBaseObject>(document->objectsContainer()->objects().value(0));
    QVERIFY(read);
    QCOMPARE(read->filters().size(), ECLimits::maxStylesPerObject);
    drawsPromptly(document->objectsContainerRef());
  }

  // Every kind of style at its heaviest on the most complex outline a shape makes (path booleans on it
  // once took minutes).
  void stylesOnALargeOutline_data() { manyStylesAreCut_data(); }
  void stylesOnALargeOutline() {
    QFETCH(QString, style);
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(1000, 1000));
    auto web = std::dynamic_pointer_cast<ECBaseShapeObject>(ECClassInfo::named(QStringLiteral("ECSpiderWebObject"))->create());
    for (const ECPropertyDescriptor* d : web->classInfo().allProperties()) {
      const bool number = d->type.id() == QMetaType::Int || d->type.id() == QMetaType::Double;
      if (!ECBaseShapeObject::staticClassInfo().property(d->key) && number && d->isWritable() && d->options.maxValue) web->setValueForKey(d->key, *d->options.maxValue);
    }
    web->setFrame(QRectF(0, 0, 1000, 1000));
    QVERIFY(web->localOutlinePath().elementCount() > 20000);
    web->setFilters({std::make_shared<ECFillWithColorFilter>(), heaviestStyle(style)});
    container->addObject(web);
    drawsPromptly(container);
    container->teardown();
  }

  // A long shadow, laid as copies of runs of stamps, still covers every pixel of its length and no more.
  void longShadowsReachTheirLength_data() {
    QTest::addColumn<double>("length");
    QTest::newRow("one pixel") << 1.0;
    QTest::newRow("odd length") << 77.0;
    QTest::newRow("longest") << 500.0;
  }
  void longShadowsReachTheirLength() {
    QFETCH(double, length);
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(1000, 300));
    container->setBackgroundColor(Qt::white);
    auto o = std::make_shared<ECRectObject>();
    o->setFrame(QRectF(100, 100, 100, 100));
    auto fill = std::make_shared<ECFillWithColorFilter>();
    fill->setColor(Qt::blue);
    auto shadow = std::make_shared<ECLongShadowFilter>();
    shadow->setColor(Qt::red);
    shadow->setLength(length);
    shadow->setValueForKey("angle", 0.0);
    o->setFilters({fill, shadow});
    container->addObject(o);
    const auto drawn = ECCompositor::imageFromObjectsContainer(container, QSizeF(1000, 300), 1, 1, true, false);
    QVERIFY(drawn);
    const QImage image = drawn->createCGImageRef().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(1000, 300));
    for (int x = 201; x < 200 + int(length) - 1; ++x) QVERIFY2(qRed(image.pixel(x, 150)) > 200 && qGreen(image.pixel(x, 150)) < 60, qPrintable(QString::number(x)));
    QCOMPARE(image.pixel(200 + int(length) + 2, 150), qRgb(255, 255, 255));
    container->teardown();
  }

  // The importer's outline of a dashed line has a bounded number of dashes, however fine the pattern.
  void dashedSVGStrokes_data() {
    QTest::addColumn<QByteArray>("svg");
    QTest::newRow("hairline dashes along a long open line")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='16384' height='16384'><path d='M0 0L16384 16384' "
                      "stroke='#000' stroke-width='0.001' stroke-dasharray='0.001' fill='none'/></svg>");
    QTest::newRow("fine dashes on a curve")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'><path d='M0 500C0 -500 1000 1500 1000 500' "
                      "stroke='#000' stroke-width='200' stroke-dasharray='0.001 0.001' fill='none'/></svg>");
    QTest::newRow("zero dashes") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><path d='M0 0L100 100' "
                                               "stroke='#000' stroke-width='3' stroke-dasharray='0 0' fill='none'/></svg>");
  }
  void dashedSVGStrokes() {
    QFETCH(QByteArray, svg);
    auto container = std::make_shared<ECObjectsContainer>();
    QElapsedTimer clock;
    clock.start();
    ECSVGImporter importer(svg, container.get());
    const auto failure = importer.import();
    importer.teardown();
    QVERIFY2(clock.elapsed() < kHangGuardMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(!failure, failure ? qPrintable(failure->localizedFailureReason) : "");
    for (const auto& o : container->objects()) {
      if (const auto path = std::dynamic_pointer_cast<ECPathObject>(o)) {
        // Each dash is a short closed outline of a few elements.
        QVERIFY2(path->path().elementCount() <= ECLimits::maxDashes * 16, qPrintable(QString::number(path->path().elementCount())));
      }
    }
    drawsPromptly(container);
    container->teardown();
  }

  // Our own dashed borders and dashed strokes along very long lines.
  void dashedBordersAndStrokes_data() {
    QTest::addColumn<bool>("border");
    QTest::newRow("border of the largest square") << true;
    QTest::newRow("stroke style along a long spiral") << false;
  }
  void dashedBordersAndStrokes() {
    QFETCH(bool, border);
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(ECLimits::maxCanvasSide, ECLimits::maxCanvasSide));
    auto dash = std::make_shared<ECLineDashDescriptor>();
    dash->setDashLengths({1, 1});
    ECBaseObjectRef object;
    if (border) {
      auto rect = std::make_shared<ECRectObject>();
      rect->setFrame(QRectF(0, 0, ECLimits::maxCanvasSide, ECLimits::maxCanvasSide));
      rect->setDrawsOutline(true);
      rect->setValueForKey("lineDashDescriptor", ecVariantFromObject(dash));
      rect->addFilter(std::make_shared<ECFillWithColorFilter>());
      QVERIFY(rect->localOutlinePath().elementCount() <= ECLimits::maxOutlineElements);
      object = rect;
    } else {
      // A spiral of 400 turns, some ten million points long.
      QPainterPath spiral;
      const QPointF centre(ECLimits::maxCanvasSide / 2, ECLimits::maxCanvasSide / 2);
      spiral.moveTo(centre);
      for (int i = 1; i <= 400 * 16; ++i) {
        const double a = i * 3.14159265358979 / 8, r = i * ECLimits::maxCanvasSide / 2 / (400 * 16);
        spiral.lineTo(centre + QPointF(r * std::cos(a), r * std::sin(a)));
      }
      auto path = std::make_shared<ECPathObject>();
      path->setPath(spiral);
      auto stroke = std::make_shared<ECStrokeFilter>();
      stroke->setValueForKey("lineDashDescriptor", ecVariantFromObject(dash));
      path->setFilters({stroke});
      object = path;
    }
    container->addObject(object);
    drawsPromptly(container);
    container->teardown();
  }

  void dashPatternsAreStretchedOnlyWhenNeeded_data() {
    QTest::addColumn<QList<qreal>>("pattern");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("stretch");
    QTest::newRow("short line") << QList<qreal>{2, 1} << 1000.0 << 1.0;
    QTest::newRow("at the limit") << QList<qreal>{2, 1} << 3.0 * ECLimits::maxDashes << 1.0;
    QTest::newRow("twice the limit") << QList<qreal>{2, 1} << 6.0 * ECLimits::maxDashes << 2.0;
    QTest::newRow("odd pattern, twice the limit") << QList<qreal>{1, 2, 3} << 8.0 * ECLimits::maxDashes << 2.0;
  }
  void dashPatternsAreStretchedOnlyWhenNeeded() {
    QFETCH(QList<qreal>, pattern);
    QFETCH(double, length);
    QFETCH(double, stretch);
    QList<qreal> bounded = pattern;
    qreal offset = 0.5;
    ecBoundDashPattern(bounded, offset, length);
    QCOMPARE(bounded.size(), pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) QCOMPARE(bounded[i], pattern[i] * stretch);
    QCOMPARE(offset, 0.5 * stretch);
  }

  // Wide pens on large paths are filled as their outline, in pieces and tiles; the picture is the one the
  // painter's own pen gives, up to a tenth on a few edge pixels (drawn at other than one pixel per point,
  // the painter offsets curves a little differently).
  void wideStrokesDrawAsThePenDoes_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("join");
    QTest::addColumn<int>("cap");
    QTest::addColumn<bool>("dashed");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("clipped");
    QTest::newRow("narrow, round, twice the density") << 5.0 << int(Qt::RoundJoin) << int(Qt::RoundCap) << false << 2.0 << false;
    QTest::newRow("thin: the painter's own") << 3.0 << int(Qt::RoundJoin) << int(Qt::RoundCap) << false << 1.0 << false;
    QTest::newRow("wide, round") << 60.0 << int(Qt::RoundJoin) << int(Qt::RoundCap) << false << 1.0 << false;
    QTest::newRow("wide, mitred, square caps") << 30.0 << int(Qt::MiterJoin) << int(Qt::SquareCap) << false << 1.0 << false;
    QTest::newRow("bevelled, flat caps, dashed") << 12.0 << int(Qt::BevelJoin) << int(Qt::FlatCap) << true << 1.5 << false;
    QTest::newRow("inside a clip, translucent") << 40.0 << int(Qt::RoundJoin) << int(Qt::RoundCap) << false << 1.0 << true;
  }
  void wideStrokesDrawAsThePenDoes() {
    QFETCH(double, width);
    QFETCH(int, join);
    QFETCH(int, cap);
    QFETCH(bool, dashed);
    QFETCH(double, scale);
    QFETCH(bool, clipped);
    // A spiral of short segments and curves crossing itself: the outline overlaps heavily.
    QPainterPath path;
    path.moveTo(200, 200);
    for (int i = 1; i < 1600; ++i) {
      const double a = i * 0.11, r = 20 + i * 0.1;
      const QPointF p(200 + r * std::cos(a), 200 + r * std::sin(a * 1.07));
      if (i % 3) path.lineTo(p);
      else path.quadTo(path.currentPosition() + QPointF(5, -7), p);
    }
    QVERIFY(path.elementCount() >= ECStrokeRaster::minElements);
    // A new pen each time: a pen's shared data is filled in on first use, by whichever tile comes first.
    const auto newPen = [&] {
      QPen pen(QColor(30, 90, 200), width, dashed ? Qt::DashLine : Qt::SolidLine, Qt::PenCapStyle(cap), Qt::PenJoinStyle(join));
      pen.setMiterLimit(6);
      return pen;
    };
    const QPen pen = newPen();
    ECPlane plane;
    plane.path = path;
    plane.pen = pen;
    plane.brush = QColor(250, 200, 40);
    plane.opacity = clipped ? 0.6 : 1;
    if (clipped) {
      plane.clip.addEllipse(QPointF(180, 210), 150, 120);
      plane.hasClip = true;
    }
    ECPlaneList planes;
    planes.append(plane);
    const QRectF canvas(0, 0, 400, 400);
    const QSize pixels = (canvas.size() * scale).toSize();
    // Through the compositor: tiles drawn in parallel, sharing one outline.
    const QImage fast = ECCompositor::renderPlanes({planes}, canvas, pixels, Qt::white);
    // Drawn again, the tiles on other threads and in another order, the pixels are the very same.
    for (int again = 0; again < 3; ++again) {
      ECPlane copy = plane;
      copy.pen = newPen();
      ECPlaneList same;
      same.append(copy);
      QCOMPARE(ECCompositor::renderPlanes({same}, canvas, pixels, Qt::white), fast);
    }
    QImage reference(pixels, QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::white);
    {
      QPainter p(&reference);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(scale, scale);
      // Dashed and thin pens stay the painter's own.
      QCOMPARE(ECStrokeRaster::appliesTo(p, path, pen), !dashed && width * scale >= ECStrokeRaster::minDeviceWidth);
      p.setOpacity(plane.opacity);
      if (clipped) p.setClipPath(plane.clip);
      p.setPen(pen);
      p.setBrush(plane.brush);
      p.drawPath(path);
    }
    QCOMPARE(fast.size(), reference.size());
    int differing = 0, largest = 0;
    for (int y = 0; y < fast.height(); ++y) {
      for (int x = 0; x < fast.width(); ++x) {
        const QRgb a = fast.pixel(x, y), b = reference.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        differing += d > 2;
        largest = std::max(largest, d);
      }
    }
    QVERIFY2(largest <= 24 && differing <= fast.width() * fast.height() / 500,
             qPrintable(QStringLiteral("%1 pixels differ, by up to %2").arg(differing).arg(largest)));
  }

  // Blurs of the styles reaching far past the canvas are drawn from what lies within the canvas's width of it,
  // taking the silhouette to go on past that: the canvas shows what a canvas showing everything around does.
  void blursWiderThanTheCanvas_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("key");
    QTest::newRow("shadow") << "ECShadowFilter" << "blur";
    QTest::newRow("glow") << "ECGlowFilter" << "radius";
    QTest::newRow("outline glow") << "ECOutlineGlowFilter" << "radius";
  }
  void blursWiderThanTheCanvas() {
    QFETCH(QString, style);
    QFETCH(QString, key);
    // A reach of 300 points on a canvas of 200 and, around it, on one of 840 that holds the whole reach.
    auto drawn = [&](double side) {
      auto container = std::make_shared<ECObjectsContainer>();
      container->setSize(QSizeF(side, side));
      container->setBackgroundColor(Qt::white);
      auto o = std::make_shared<ECRectObject>();
      o->setFrame(QRectF(QPointF(side / 2 - 110, side / 2 - 20), QSizeF(80, 60)));
      o->setValueForKey("effectsScaling", 2.0);
      auto blur = std::dynamic_pointer_cast<ECBaseFilter>(ECClassInfo::named(style)->create());
      blur->setValueForKey(key, 100.0);
      o->setFilters({std::make_shared<ECFillWithColorFilter>(), blur});
      container->addObject(o);
      const auto image = ECCompositor::imageFromObjectsContainer(container, QSizeF(side, side), 1, 1, true, false);
      container->teardown();
      return image ? image->createCGImageRef().convertToFormat(QImage::Format_ARGB32) : QImage();
    };
    const QImage shown = drawn(200), around = drawn(840);
    QCOMPARE(shown.size(), QSize(200, 200));
    const int largest = EmbloraTest::maxChannelDifference(shown, around.copy(320, 320, 200, 200));
    QVERIFY2(largest <= 2, qPrintable(QStringLiteral("pixels differ by up to %1").arg(largest)));
  }

  // Shapes reaching far past the view are cut down to it before the painter fills them: the same picture
  // as the painter's own fill of the whole shape, on cases small enough for both.
  void farReachingShapesDrawAsThePainterDoes_data() {
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<QBrush>("brush");
    QTest::addColumn<QPen>("pen");
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<bool>("clipped");
    QPainterPath circle;
    circle.addEllipse(QPointF(100, 100), 50, 50);
    QPainterPathStroker dasher;
    dasher.setWidth(2400);
    dasher.setDashPattern({0.002, 0.002});
    const QPainterPath dashes = dasher.createStroke(circle);
    QPainterPath rings;
    rings.setFillRule(Qt::OddEvenFill);
    rings.addEllipse(QPointF(90, 110), 900, 700);
    rings.addEllipse(QPointF(120, 80), 60, 40);
    rings.addRect(QRectF(-2000, 95, 4000, 10));
    QLinearGradient gradient(0, 0, 200, 200);
    gradient.setColorAt(0, QColor(200, 30, 60));
    gradient.setColorAt(1, QColor(20, 160, 90));
    QPen dashedPen(QColor(30, 90, 200), 2400, Qt::CustomDashLine, Qt::FlatCap);
    dashedPen.setDashPattern({0.002, 0.003});
    const QPen none(Qt::NoPen);
    QTest::newRow("wide dashes as their outline") << dashes << QBrush(QColor(30, 90, 200)) << none << QTransform() << false;
    QTest::newRow("wide dashes of a pen, in a gradient fill") << circle << QBrush(gradient) << dashedPen << QTransform() << false;
    QTest::newRow("odd-even curves, rotated and scaled") << rings << QBrush(QColor(250, 200, 40)) << none
                                                        << QTransform().translate(100, 100).rotate(30).scale(1.5, 1.5).translate(-100, -100) << false;
    QTest::newRow("gradient, inside a clip, translucent") << rings << QBrush(gradient) << none << QTransform() << true;
  }
  void farReachingShapesDrawAsThePainterDoes() {
    QFETCH(QPainterPath, path);
    QFETCH(QBrush, brush);
    QFETCH(QPen, pen);
    QFETCH(QTransform, transform);
    QFETCH(bool, clipped);
    ECPlane plane;
    plane.path = path;
    plane.brush = brush;
    plane.pen = pen;
    plane.opacity = clipped ? 0.6 : 1;
    if (clipped) {
      plane.clip.addEllipse(QPointF(110, 90), 80, 60);
      plane.hasClip = true;
    }
    auto drawn = [&](bool cut) {
      QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.setTransform(transform);
      // What the compositor's tile gives: a clip of the tile's own area.
      p.setClipRect(transform.inverted().mapRect(QRectF(0, 0, 200, 200)));
      if (cut) {
        [&] {
          QVERIFY(ECStrokeRaster::reachesFarPastView(p, path.boundingRect()) ||
                  (pen.style() != Qt::NoPen && ECStrokeRaster::isFarWiderThanView(p, pen.widthF())));
        }();
        plane.draw(p);
      } else {
        p.setOpacity(plane.opacity);
        if (clipped) p.setClipPath(plane.clip, Qt::IntersectClip);
        p.setPen(pen);
        p.setBrush(brush);
        p.drawPath(path);
      }
      return image;
    };
    const QImage cut = drawn(true);
    const QImage whole = drawn(false);
    // Edges stay where they were: only curves the cut flattens itself may move an edge pixel a little.
    const int largest = EmbloraTest::maxChannelDifference(cut, whole);
    const double share = EmbloraTest::differingPixelShare(cut, whole, 8);
    QVERIFY2(largest <= 64 && share <= 0.002, qPrintable(QStringLiteral("%1 of the pixels differ, by up to %2").arg(share).arg(largest)));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestDrawingCost test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_drawingcost.moc"
