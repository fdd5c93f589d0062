// Each style and distorter kind drawn on a small shape and compared with a reference image, plus the
// drawing rules that must hold whatever the reference: gradient direction, empty gradients, colours
// outside 0…1, stroke positions and distorted outlines.
#include "ECCompositor.h"
#include "ECDistorters.h"
#include "ECEffectFilters.h"
#include "ECExtraStyles.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECShadedMaterial.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "ECNotificationCenter.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QtTest>

#include "ECEllipseObject.h"
#include "ECRectObject.h"

namespace {
// Builds small objects from filters, draws them off screen through ECCompositor and checks the
// resulting pixels. shapeWith attaches the filters, referenceObject turns a test name into a
// finished object, and render draws it on the shared 64 by 64 canvas. The image test sends its row
// names through that chain and compares the result with a PNG of the same name. The other tests
// set up their own filters and probe chosen pixels, outlines or undo counts. Class registration in
// initTestCase comes ahead of all of them.
const QRectF canvas(0, 0, 64, 64);

// Filters are added in list order, so a fill comes before the stroke or effect that goes with it.
// The object holds the filters it was given, not copies: tests keep their pointer, edit the filter
// afterwards and expect the next render to show the edit.
template <class S> ECRef<ECBaseObject> shapeWith(const QRectF& frame, const QList<ECBaseFilterRef>& filters) {
  auto o = std::make_shared<S>();
  o->setFrame(frame);
  for (const auto& f : filters) o->addFilter(f);
  return o;
}

// Canvas units stay the same at any scale; only the pixel count grows, so scale 2 gives a 128 by
// 128 image. At scale 1 a canvas coordinate is also a pixel index, which the pixel probes below
// depend on.
QImage render(const ECRef<ECBaseObject>& o, double scale = 1) {
  ECRenderSettings s;
  s.deviceScale = scale;
  s.areaOfInterest = canvas;
  const auto planes = ECCompositor::planesForObjects({o}, s, false);
  // The invalid QColor leaves the background transparent, so an alpha of 0 in the result means
  // that nothing was painted there.
  return ECCompositor::renderPlanes(planes, canvas, (canvas.size() * scale).toSize(), QColor(), false);
}

ECBaseFilterRef colourFill(const QColor& c) {
  auto f = std::make_shared<ECFillWithColorFilter>();
  f->setColor(c);
  return f;
}

// A name selects its object by exact match, one branch per kind. An unknown name is not reported
// here: it falls through to the last block and yields a plain filled rectangle with no distorter,
// so a new row needs its own branch.
ECRef<ECBaseObject> referenceObject(const QString& name) {
  const QRectF frame(12, 12, 40, 36);
  const auto fill = colourFill(QColor(0x3a, 0x7b, 0xd5));
  if (name == "fill-colour") return shapeWith<ECEllipseObject>(frame, {fill});
  if (name == "fill-gradient-linear" || name == "fill-gradient-radial" || name == "fill-gradient-angular") {
    auto g = std::make_shared<ECFillWithGradientFilter>();
    // The type follows from the end of the name: linear is 0, radial 1, and angular is what
    // remains, 2.
    g->setGradientType(name.endsWith("linear") ? 0 : name.endsWith("radial") ? 1 : 2);
    g->setAngle(-90);
    g->gradient()->setGradientSteps({std::make_shared<ECGradientStep>(0, QColor(0xff, 0x5f, 0x40)),
                                     std::make_shared<ECGradientStep>(0.5, QColor(0xff, 0xd0, 0x40)),
                                     std::make_shared<ECGradientStep>(1, QColor(0x30, 0x60, 0xd0))});
    return shapeWith<ECEllipseObject>(frame, {g});
  }
  if (name == "fill-pattern") return shapeWith<ECRectObject>(frame, {std::make_shared<ECFillWithPatternFilter>()});
  if (name == "stroke-inside" || name == "stroke-centre" || name == "stroke-outside" || name == "stroke-dashed") {
    auto s = std::make_shared<ECStrokeFilter>();
    s->setWidth(4);
    // "stroke-dashed" ends in neither "inside" nor "outside", so it gets position 1 and is a
    // centred stroke like "stroke-centre", apart from the dashes.
    s->setStrokePosition(name.endsWith("inside") ? 0 : name.endsWith("outside") ? 2 : 1);
    if (name.endsWith("dashed")) {
      auto dash = std::make_shared<ECLineDashDescriptor>();
      dash->setDashLengths({6, 3});
      s->setLineDashDescriptor(dash);
    }
    return shapeWith<ECRectObject>(frame, {fill, s});
  }
  if (name == "shadow") return shapeWith<ECEllipseObject>(frame, {fill, std::make_shared<ECShadowFilter>()});
  if (name == "inner-shadow") return shapeWith<ECEllipseObject>(frame, {fill, std::make_shared<ECInnerShadowFilter>()});
  // The smaller frame spans 20 to 44 and leaves 20 units free on each side, where the usual frame
  // leaves 12 at the left and right, so more of the glow fits on the canvas.
  if (name == "glow") return shapeWith<ECEllipseObject>(QRectF(20, 20, 24, 24), {fill, std::make_shared<ECGlowFilter>()});
  if (name == "long-shadow") {
    auto l = std::make_shared<ECLongShadowFilter>();
    // The rectangle ends at 40 on both axes; a shadow of length 14 reaches 54 at most and stays
    // inside the canvas.
    l->setLength(14);
    return shapeWith<ECRectObject>(QRectF(14, 14, 26, 26), {fill, l});
  }
  if (name == "bevel") return shapeWith<ECRectObject>(frame, {fill, std::make_shared<ECBevelFilter>()});
  if (name == "shaded-material") return shapeWith<ECEllipseObject>(frame, {std::make_shared<ECShadedMaterialFilter>()});
  if (name == "shaded-border") return shapeWith<ECRectObject>(frame, {fill, std::make_shared<ECShadedBorderFilter>()});
  if (name == "noise") return shapeWith<ECEllipseObject>(frame, {fill, std::make_shared<ECNoiseFilter>()});
  if (name == "double-stroke") return shapeWith<ECRectObject>(frame, {fill, std::make_shared<ECDoubleStrokeFilter>()});
  if (name == "outline-glow") return shapeWith<ECEllipseObject>(frame, {fill, std::make_shared<ECOutlineGlowFilter>()});
  if (name == "inner-glow") return shapeWith<ECEllipseObject>(frame, {fill, std::make_shared<ECInnerGlowFilter>()});
  if (name == "emboss") return shapeWith<ECRectObject>(frame, {fill, std::make_shared<ECEmbossFilter>()});
  // Placed high on the canvas: the ellipse ends at y = 34, which leaves 30 units below it for a
  // mirror image of its 28 units of height.
  if (name == "reflection") return shapeWith<ECEllipseObject>(QRectF(16, 6, 32, 28), {fill, std::make_shared<ECReflectionFilter>()});
  // The remaining names are distorters. They share one wide rectangle with a margin of 8 at the
  // sides and 16 above and below, and are attached with setDistorter instead of joining the filter
  // list.
  auto o = shapeWith<ECRectObject>(QRectF(8, 16, 48, 32), {fill});
  ECBaseFilterRef d;
  if (name == "arc") d = std::make_shared<ECArcDistorter>();
  if (name == "wave") d = std::make_shared<ECWaveDistorter>();
  if (name == "taper") d = std::make_shared<ECTaperDistorter>();
  if (name == "bulge") d = std::make_shared<ECBulgeDistorter>();
  if (name == "twist") d = std::make_shared<ECTwistDistorter>();
  if (name == "distorter-keystone") d = std::make_shared<ECPerspectiveDistorter>();
  if (name == "flag") d = std::make_shared<ECFlagDistorter>();
  if (d) o->setDistorter(d);
  return o;
}
}  // namespace

class TestStyles : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void referenceImages_data() {
    QTest::addColumn<QString>("name");
    for (const char* n : {"fill-colour", "fill-gradient-linear", "fill-gradient-radial", "fill-gradient-angular", "fill-pattern",
                          "stroke-inside", "stroke-centre", "stroke-outside", "stroke-dashed", "shadow", "inner-shadow", "glow",
                          "long-shadow", "bevel", "noise", "shaded-material", "shaded-border", "arc", "wave", "taper", "bulge", "twist", "double-stroke", "outline-glow", "inner-glow",
                          "emboss", "reflection", "distorter-keystone", "flag"}) {
      // The row name doubles as the key for referenceObject and as the base name of the PNG, so
      // all three must be spelled alike.
      QTest::newRow(n) << QString::fromLatin1(n);
    }
  }
  void referenceImages() {
    QFETCH(QString, name);
    const QImage actual = render(referenceObject(name), 2);
    const QString path = QStringLiteral(EMBLORA_TEST_DATA_DIR "/") + name + ".png";
    // With the variable set, the fresh render overwrites the reference before it is loaded, so the
    // comparison below then checks the image against itself. A new kind needs one such run, since
    // a missing file fails the test.
    if (qEnvironmentVariableIsSet("EMBLORA_WRITE_REFERENCES")) actual.save(path);
    const QImage expected(path);
    QVERIFY2(!expected.isNull(), qPrintable("missing reference " + path));
    // Anti-aliasing may differ by a few levels between Qt builds; shapes and effects may not.
    const double share = EmbloraTest::differingPixelShare(actual.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                                          expected.convertToFormat(QImage::Format_ARGB32_Premultiplied), 24);
    // At 128 by 128 there are 16384 pixels, so at most 81 may differ by more than the tolerance. A
    // failing render is kept in the temporary folder to be compared with the reference by eye.
    if (share > 0.005) actual.save(QDir::temp().filePath("emblora-" + name + "-actual.png"));
    QVERIFY2(share <= 0.005, qPrintable(QString("%1 of the pixels differ").arg(share)));
  }

  void gradientRunsAlongTheAngle_data() {
    QTest::addColumn<double>("angle");
    QTest::addColumn<QPoint>("redAt");
    QTest::addColumn<QPoint>("blueAt");
    QTest::newRow("-90 left to right") << -90.0 << QPoint(2, 32) << QPoint(61, 32);
    QTest::newRow("0 top to bottom") << 0.0 << QPoint(32, 2) << QPoint(32, 61);
    QTest::newRow("90 right to left") << 90.0 << QPoint(61, 32) << QPoint(2, 32);
  }
  void gradientRunsAlongTheAngle() {
    QFETCH(double, angle);
    QFETCH(QPoint, redAt);
    QFETCH(QPoint, blueAt);
    auto g = std::make_shared<ECFillWithGradientFilter>();
    g->setAngle(angle);
    g->gradient()->setGradientSteps({std::make_shared<ECGradientStep>(0, Qt::red), std::make_shared<ECGradientStep>(1, Qt::blue)});
    const QImage image = render(shapeWith<ECRectObject>(canvas, {g}));
    // The probes sit just inside the ends, so the colour is nearly pure but not quite. Pixel 2 has
    // its centre at 2.5 / 64, about 0.04 along the gradient, which gives red near 245 and blue
    // near 10.
    QVERIFY(qRed(image.pixel(redAt)) > 230 && qBlue(image.pixel(redAt)) < 25);
    QVERIFY(qBlue(image.pixel(blueAt)) > 230 && qRed(image.pixel(blueAt)) < 25);
  }

  void emptyAndSingleStepGradients() {
    auto g = std::make_shared<ECFillWithGradientFilter>();
    auto o = shapeWith<ECRectObject>(QRectF(8, 8, 48, 48), {g});
    for (const auto& s : g->gradient()->gradientSteps()) g->gradient()->removeGradientStep(s);
    QCOMPARE(g->gradient()->gradientSteps().size(), 0);
    const QImage empty = render(o);
    // A gradient without steps paints nothing at all, rather than falling back to some default
    // colour.
    QCOMPARE(qAlpha(empty.pixel(32, 32)), 0);
    // A single step colours the whole shape. The two probes lie near opposite corners, at about
    // 0.09 and 0.89 of the frame, so they cover both sides of the step's position 0.3.
    g->gradient()->setGradientSteps({std::make_shared<ECGradientStep>(0.3, QColor(10, 200, 30))});
    const QImage solid = render(o);
    QCOMPARE(solid.pixelColor(12, 12), QColor(10, 200, 30));
    QCOMPARE(solid.pixelColor(50, 50), QColor(10, 200, 30));
    // A new step sits in the largest gap and takes the colour there.
    g->gradient()->setGradientSteps({std::make_shared<ECGradientStep>(0, Qt::black), std::make_shared<ECGradientStep>(1, Qt::white)});
    const auto added = g->gradient()->addGradientStep();
    // The only gap runs from 0 to 1, so the new step lands at 0.5 with a mid grey. The tolerance
    // of 0.02 admits either 8-bit neighbour, 127 / 255 or 128 / 255.
    QCOMPARE(added->position(), 0.5f);
    QVERIFY(std::abs(added->color().redF() - 0.5) < 0.02);
  }

  void coloursAboveOneAreClamped() {
    // Components outside 0…1 make QColor keep an extended RGB value instead of rejecting it, so
    // the clamping has to happen in the drawing code.
    const QColor extended = QColor::fromRgbF(1.8f, -0.5f, 0.5f, 1.0f);
    QCOMPARE(ecClampedColor(extended).redF(), 1.0f);
    QCOMPARE(ecClampedColor(extended).greenF(), 0.0f);
    const QImage over = render(shapeWith<ECRectObject>(canvas, {colourFill(extended)}));
    const QImage exact = render(shapeWith<ECRectObject>(canvas, {colourFill(QColor::fromRgbF(1, 0, 0.5f))}));
    QCOMPARE(EmbloraTest::maxChannelDifference(over, exact), 0);
    auto g = std::make_shared<ECFillWithGradientFilter>();
    // Both ends are equally far out of range, so the middle is white only if the steps are clamped
    // too, not just plain fills.
    g->gradient()->setGradientSteps({std::make_shared<ECGradientStep>(0, QColor::fromRgbF(3, 3, 3)),
                                     std::make_shared<ECGradientStep>(1, QColor::fromRgbF(3, 3, 3))});
    const QImage white = render(shapeWith<ECRectObject>(canvas, {g}));
    QCOMPARE(white.pixelColor(32, 32), QColor(Qt::white));
  }

  void strokePositions_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<bool>("outside");
    QTest::newRow("inside") << 0 << true << false;
    QTest::newRow("centre") << 1 << true << true;
    QTest::newRow("outside") << 2 << false << true;
  }
  void strokePositions() {
    QFETCH(int, position);
    QFETCH(bool, inside);
    QFETCH(bool, outside);
    auto s = std::make_shared<ECStrokeFilter>();
    s->setColor(Qt::black);
    s->setWidth(6);
    // With width 6 on the edge at x = 16, an inside stroke covers 16 to 22, a centred one 13 to 19
    // and an outside one 10 to 16. Pixel 18 is therefore painted by the first two and pixel 13 by
    // the last two.
    s->setStrokePosition(position);
    // A transparent fill replaces the object's own content, so only the stroke shows.
    const QImage image = render(shapeWith<ECRectObject>(QRectF(16, 16, 32, 32), {colourFill(Qt::transparent), s}));
    // Two points a couple of points inside and outside the left edge (x = 16).
    QCOMPARE(qAlpha(image.pixel(18, 32)) > 200, inside);
    QCOMPARE(qAlpha(image.pixel(13, 32)) > 200, outside);
  }

  void shadedMaterial() {
    auto material = std::make_shared<ECShadedMaterial>();
    // The default key light sits at the upper left: that side of the sphere is brighter.
    const QImage sphere = material->sphereMapWithSuggestedSize(QSize(64, 64), 0);
    QVERIFY(qGray(sphere.pixel(20, 20)) > qGray(sphere.pixel(44, 44)) + 30);
    // The corner lies outside the sphere's disc and must stay transparent.
    QCOMPARE(qAlpha(sphere.pixel(1, 1)), 0);
    // Turning by 180 degrees swaps the bright and dark sides, so the same two probes trade places.
    const QImage turned = material->sphereMapWithSuggestedSize(QSize(64, 64), 180);
    QVERIFY(qGray(turned.pixel(44, 44)) > qGray(turned.pixel(20, 20)) + 30);
    // Edits are undoable in the material's own manager and announced.
    ECUndoManager* undo = material->undoManager();
    int notices = 0;
    QObject context;
    ECNotificationCenter::defaultCenter()->addObserver(ECShadedMaterialChangedNotificationName, material.get(), &context,
                                                       [&](const ECNotification&) { ++notices; });
    auto light = std::make_shared<ECShadedMaterialLight>(material.get());
    {
      // The guard closes the group at the end of the block, which makes the addition a single undo
      // step, separate from the light's edit that follows.
      ECUndoGroupGuard group(undo);
      material->addLight(light);
    }
    // A new material starts with two lights, so the addition makes three and undoing it returns to
    // two.
    QCOMPARE(material->lights().size(), 3);
    QVERIFY(notices >= 1);
    const OVNormalValue defaultNormal = light->normal();
    light->setNormal(OVNormalValue{0, 0, 5});
    QCOMPARE(light->normal().z, 1.0f);  // normalised
    // The light's own edit is the material's too: undone first, then the addition.
    QVERIFY(undo->undo());
    QCOMPARE(light->normal(), defaultNormal);
    QVERIFY(undo->undo());
    QCOMPARE(material->lights().size(), 2);
    // A cloned light belongs to no material until it is added to one.
    QVERIFY(!light->clone()->shadedMaterial());
    // While the sheet edits, the style draws the material as it was; closing registers one document step.
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager documentUndo;
    // Without grouping by event, the step's limits are those of the ECUndoGroupGuard below and do
    // not depend on an event loop, which this test does not run.
    documentUndo.setGroupsByEvent(false);
    container->setUndoManager(&documentUndo);
    auto shaded = std::make_shared<ECShadedMaterialFilter>();
    auto object = shapeWith<ECEllipseObject>(QRectF(12, 12, 40, 36), {shaded});
    container->addObject(object);
    // Adding the object may have registered actions of its own. Clearing them ensures that the
    // undo further down can only revert the material change.
    documentUndo.removeAllActions();
    const QImage before = render(object);
    shaded->setDisableUpdatesFromShadedMaterial(true);
    shaded->shadedMaterial()->setBackgroundColor(QColor(0x20, 0x90, 0x40));
    QCOMPARE(EmbloraTest::maxChannelDifference(render(object), before), 0);
    {
      ECUndoGroupGuard group(&documentUndo);
      // Turning updates back on is what hands the edited material to the style and registers the
      // change, so it must happen inside the document's group.
      shaded->setDisableUpdatesFromShadedMaterial(false);
    }
    QVERIFY(EmbloraTest::maxChannelDifference(render(object), before) > 40);
    QVERIFY(documentUndo.undo());
    QCOMPARE(EmbloraTest::maxChannelDifference(render(object), before), 0);
    // A filter's copy owns its own material.
    auto filter = std::make_shared<ECShadedMaterialFilter>();
    QVERIFY(filter->copyAs<ECShadedMaterialFilter>()->shadedMaterial() != filter->shadedMaterial());
  }

  // Every edit of the material sheet, its lights' included, registers in the material's own manager, so
  // cancelling the sheet reverts a turned light and the document gets no step of its own for it.
  void shadedMaterialLightEditsUndoInTheMaterial() {
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager documentUndo;
    documentUndo.setGroupsByEvent(false);
    container->setUndoManager(&documentUndo);
    auto shaded = std::make_shared<ECShadedMaterialFilter>();
    auto object = shapeWith<ECEllipseObject>(QRectF(12, 12, 40, 36), {shaded});
    container->addObject(object);
    // Empties the document's history so that the count of 0 checked later speaks for the light
    // edits alone.
    documentUndo.removeAllActions();
    ECRef<ECShadedMaterial> material = shaded->shadedMaterial();
    ECRef<ECShadedMaterialLight> light = material->lights().first();
    const OVNormalValue before = light->normal();
    ECUndoManager* own = material->undoManager();
    {
      ECUndoGroupGuard group(own);
      light->setNormal(OVNormalValue{0, 0, 1});
      // An edit by key has to register just like the setter above; grouped together, the two make
      // one step, and one undo restores both the normal and the intensity of 1.0.
      light->setValueForKey("intensity", 0.2);
    }
    QCOMPARE(documentUndo.undoCount(), 0);
    QCOMPARE(own->undoCount(), 1);
    QVERIFY(own->undo());
    QCOMPARE(light->normal().x, before.x);
    QCOMPARE(light->normal().z, before.z);
    QCOMPARE(light->intensity(), 1.0);
  }

  void distortersKeepVectors() {
    auto o = std::make_shared<ECRectObject>();
    o->setFrame(QRectF(0, 0, 100, 50));
    auto arc = std::make_shared<ECArcDistorter>();
    arc->setBend(1);
    const QPainterPath bent = arc->distortPath(o->canvasOutlinePath());
    // A bent edge needs many short pieces, while a plain rectangle's outline has only a handful of
    // elements. The count shows that the outline was subdivided and is still a path.
    QVERIFY(bent.elementCount() > 100);
    // Full bend: the bottom edge's middle rises above its ends.
    const QRectF b = bent.boundingRect();
    QVERIFY(b.height() > 50);
    arc->setBend(0);
    // No bend must return the outline unchanged, element for element, without the subdivision seen
    // above.
    QCOMPARE(arc->distortPath(o->canvasOutlinePath()), o->canvasOutlinePath());
    auto taper = std::make_shared<ECTaperDistorter>();
    taper->setHorizontal(1);
    const QPainterPath tapered = taper->distortPath(o->canvasOutlinePath());
    // The outline narrows towards the right: 15 units above the middle line at y = 25 is already
    // outside at x = 99, yet still inside at x = 2.
    QVERIFY(!tapered.contains(QPointF(99, 10)));
    QVERIFY(tapered.contains(QPointF(2, 10)));
  }
};

int main(int argc, char** argv) {
  // Has to come before the application object, because Qt reads its environment settings while
  // that is constructed.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestStyles test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_styles.moc"
