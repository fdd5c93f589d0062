/*
 * Checks the 24 shape kinds mostly through their reflected properties, so that one test body
 * serves every kind. make() builds a kind from its class name at its standard size,
 * kindParameters() lists what the kind adds to the base class, and valueInside() picks a value
 * within a property's range. The outline that results is then judged as a picture, by its path
 * elements and bounds, or by single points. Copies and archived shapes have to match the original
 * in both values and outline, and the remaining tests cover clamping, editor descriptions,
 * notifications and undo.
 */
#include "ECArchiveCoder.h"
#include "ECBaseShapeObject.h"
#include "ECLineDashDescriptor.h"
#include "ECStarObject.h"
#include "ECRectObject.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QtTest>
#include <cmath>

namespace {
// The list is built once, on the first call, and feeds each test whose data function calls
// kinds_data. A new kind is tested by those only after its name is added here.
const QStringList& allKinds() {
  static const QStringList kinds = {
      "ECLineObject",        "ECRectObject",      "ECStrokedRectObject",   "ECLoopedRectObject",     "ECTriangleObject",
      "ECStrokedTriangleObject", "ECEllipseObject", "ECStrokedEllipseObject", "ECArcObject",          "ECArrowObject",
      "ECStarObject",        "ECAtomObject",      "ECRadioactiveObject",   "ECShineObject",          "ECFlowerObject",
      "ECSnowFlakeObject",   "ECSpiderWebObject", "ECWhirlObject",         "ECDotCircleObject",      "ECCogwheelObject",
      "ECRegularConvexObject", "ECCloudObject",   "ECCrownObject",         "ECWaveObject"};
  return kinds;
}

// Gives null for an unregistered name and for a class that is not a shape. Everything but the size
// is left at the kind's defaults, which several tests rely on, such as the star's 5 points.
ECRef<ECBaseShapeObject> make(const QString& className) {
  const ECClassInfo* info = ECClassInfo::named(className);
  if (!info) return nullptr;
  auto shape = std::dynamic_pointer_cast<ECBaseShapeObject>(info->create());
  if (shape) shape->setSize(*shape->standardSize());
  return shape;
}

// The kind's own numeric and boolean keys (those declared below ECBaseShapeObject).
QList<const ECPropertyDescriptor*> kindParameters(const ECBaseShapeObject& shape) {
  // The filter asks only whether the base class knows the key. A property that a kind declares
  // again under a base key is therefore left out, and the type is not looked at, so valueInside
  // has to be able to give a value for whatever passes.
  QList<const ECPropertyDescriptor*> out;
  for (const ECPropertyDescriptor* d : shape.classInfo().allProperties()) {
    if (ECBaseShapeObject::staticClassInfo().property(d->key)) continue;
    out.append(d);
  }
  return out;
}

// The outline filled black on white at half size: what the reference images hold.
QImage renderOutline(const ECBaseShapeObject& shape) {
  const QSizeF s = shape.size();
  // The sides are cut to whole pixels: a 200 x 100 shape gives 100 x 50. A side below 2 would give
  // 0 pixels and with it a null image.
  QImage image(int(s.width() / 2), int(s.height() / 2), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(0.5, 0.5);
  // Filling is enough in stroke mode too, because the outline then already holds the border as an
  // area and not as a line to be stroked.
  p.fillPath(shape.localOutlinePath(), Qt::black);
  return image;
}

// The grey level 128 is the middle of the range, so an anti-aliased edge pixel counts once more
// than about half of it is covered. The comparison adds 0 or 1.
int blackPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128;
  }
  return n;
}

// A cubic curve takes three elements, two of them control points, so a control point that is NaN
// or infinite is found as well as an end point.
bool isFinite(const QPainterPath& path) {
  for (int i = 0; i < path.elementCount(); ++i) {
    const auto e = path.elementAt(i);
    if (!std::isfinite(e.x) || !std::isfinite(e.y)) return false;
  }
  return true;
}

// One curve element is enough. An outline flattened to a polygon has only moves and lines and
// gives false.
bool hasCurves(const QPainterPath& path) {
  for (int i = 0; i < path.elementCount(); ++i) {
    if (path.elementAt(i).isCurveTo()) return true;
  }
  return false;
}

// Through the document archive's JSON form and back.
QVariant valueInside(const ECPropertyDescriptor& d, double share) {
  // A boolean has no range to take a share of, so it becomes true whatever the share is.
  if (d.type.id() == QMetaType::Bool) return true;
  // A property without a declared bound is treated as running from 0 to 1.
  const double lo = d.options.minValue.value_or(0), hi = d.options.maxValue.value_or(1);
  const double v = lo + share * (hi - lo);
  // Rounds to the nearest whole number, as the property's own setter does. The star's points run
  // from 3 to 50, so share 0.37 gives 3 + 0.37 * 47 = 20.39 and thus 20, and share 0.5 gives 26.5
  // and thus 27.
  if (d.type.id() == QMetaType::Int) return int(std::lround(v));
  return v;
}
}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name and the ending _data. Slots
// with that ending are not tests themselves, so kinds_data can be shared by several data
// functions.
class TestShapes : public QObject {
  Q_OBJECT
 private slots:
  void kinds_data() {
    QTest::addColumn<QString>("className");
    // The row carries the class name, so a failure names the kind and a single kind can be run by
    // itself.
    for (const QString& k : allKinds()) QTest::newRow(qPrintable(k)) << k;
  }

  // Every kind at its standard size against its reference image.
  void referenceImage_data() { kinds_data(); }
  // Compares with a tolerance in the share of differing pixels. A 200 x 200 kind is drawn as 100 x
  // 100, so fewer than 20 of its 10,000 pixels may differ.
  void referenceImage() {
    QFETCH(QString, className);
    const auto shape = make(className);
    QVERIFY2(shape, "kind not registered");
    const QImage image = renderOutline(*shape);
    const QString path = QStringLiteral(EMBLORA_TEST_DATA_DIR "/") + className + QStringLiteral(".png");
    // The file is written before it is read back, so a run with this variable set compares each
    // picture with itself. Only a later run without it tests anything.
    if (qEnvironmentVariableIsSet("EMBLORA_WRITE_REFERENCES")) image.save(path);
    const QImage reference(path);
    QVERIFY2(!reference.isNull(), qPrintable(path));
    // Equal sizes are settled first, because a pixel by pixel comparison has no meaning otherwise;
    // a failing QCOMPARE leaves the test here.
    QCOMPARE(image.size(), reference.size());
    // Anti-aliasing may differ by a level or two between machines; shapes may not.
    QVERIFY2(EmbloraTest::differingPixelShare(image, reference, 48) < 0.002, qPrintable(className));
  }

  void standardSizeAndName_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QString>("name");
    QTest::newRow("star") << "ECStarObject" << QSizeF(200, 200) << "Star";
    QTest::newRow("line") << "ECLineObject" << QSizeF(200, 100) << "Line";
    QTest::newRow("arc") << "ECArcObject" << QSizeF(200, 100) << "Arc";
    QTest::newRow("wave") << "ECWaveObject" << QSizeF(200, 100) << "Wave";
    QTest::newRow("rect") << "ECRectObject" << QSizeF(200, 200) << "Rectangle";
    QTest::newRow("cogwheel") << "ECCogwheelObject" << QSizeF(200, 200) << "Cogwheel";
  }
  void standardSizeAndName() {
    QFETCH(QString, className);
    QFETCH(QSizeF, size);
    QFETCH(QString, name);
    const auto shape = make(className);
    QCOMPARE(*shape->standardSize(), size);
    QCOMPARE(shape->displayName(), name);
    // The name is read by key as well as through the getter, so that code working by key sees the
    // same text.
    QCOMPARE(shape->valueForKey("displayName").toString(), name);
  }

  // At every extreme of every parameter, in fill and in stroke mode, the outline is finite, not empty, keeps
  // its curves where it has them and stays inside the frame.
  void outlineStaysInsideFrame_data() { kinds_data(); }
  void outlineStaysInsideFrame() {
    QFETCH(QString, className);
    // A square, a flat and a narrow frame, each with three shares and both modes, make 18 cases
    // for a kind.
    for (const QSizeF frame : {QSizeF(200, 200), QSizeF(300, 40), QSizeF(12, 180)}) {
      for (const double share : {0.0, 1.0, 0.5}) {
        for (const bool outline : {false, true}) {
          // A new shape for each case keeps the values of one case out of the next.
          const auto shape = make(className);
          shape->setSize(frame);
          for (const ECPropertyDescriptor* d : kindParameters(*shape)) shape->setValueForKey(d->key, valueInside(*d, share));
          shape->setDrawsOutline(outline);
          // At the highest share the stroke is 100 wide, more than the 40 and 12 of the small
          // frame sides. The border still has to fit inside the frame.
          shape->setStrokeWidth(share == 1.0 ? 100 : 6);
          const QPainterPath path = shape->localOutlinePath();
          const QString where = QStringLiteral("%1 %2x%3 share %4 outline %5")
                                    .arg(className).arg(frame.width()).arg(frame.height()).arg(share).arg(outline);
          QVERIFY2(!path.isEmpty() && shape->hasValidMaskRect(), qPrintable(where));
          // Comes before the bounds, which mean nothing once a coordinate is NaN.
          QVERIFY2(isFinite(path), qPrintable(where));
          const QRectF bounds = path.boundingRect();
          // Allows half a unit on each side for rounding. boundingRect follows the curve itself,
          // so control points outside the frame do no harm.
          QVERIFY2(QRectF(QPointF(0, 0), frame).adjusted(-0.5, -0.5, 0.5, 0.5).contains(bounds), qPrintable(where));
        }
      }
    }
  }

  // With a height of 0 the outline gets its height from the stroke alone, so a width of 6 has to
  // give bounds 6 high, reaching beyond the frame. A mask rectangle taken from the frame would be
  // empty and the line would vanish.
  void flatLineKeepsItsWidth() {
    const auto line = make("ECLineObject");
    line->setSize(QSizeF(200, 0));
    line->setStrokeWidth(6);
    const QRectF bounds = line->localOutlinePath().boundingRect();
    QVERIFY(line->hasValidMaskRect());
    QVERIFY(qAbs(bounds.height() - 6) < 0.01);
    QVERIFY(bounds.width() > 190);
    // A filled kind without height has nothing to fill.
    const auto star = make("ECStarObject");
    // The same flat frame has the opposite result here: a filled star without height covers no
    // area, so it has no valid mask rectangle.
    star->setSize(QSizeF(200, 0));
    QVERIFY(!star->hasValidMaskRect());
  }

  void curvesStayCurves_data() {
    QTest::addColumn<QString>("className");
    for (const char* k : {"ECEllipseObject", "ECFlowerObject", "ECCloudObject", "ECArcObject", "ECWaveObject",
                          "ECCogwheelObject", "ECWhirlObject", "ECStrokedEllipseObject"}) {
      QTest::newRow(k) << QString::fromLatin1(k);
    }
  }
  void curvesStayCurves() {
    QFETCH(QString, className);
    // The kinds listed have rounded parts at their defaults. If their outlines were turned into
    // polygons the corners would show when enlarged, which the reference images at half size could
    // miss.
    QVERIFY(hasCurves(make(className)->localOutlinePath()));
  }

  // Points of the standard frame (as fractions) that must be filled or empty.
  void filledAndEmptyPoints_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("filled");
    QTest::newRow("stroked rect centre empty") << "ECStrokedRectObject" << QPointF(0.5, 0.5) << false;
    // Fractions make a row independent of the kind's standard size. With x at 0.01 the point lies
    // 2 units from the left edge of a shape 200 wide, so it is inside the border.
    QTest::newRow("stroked rect border") << "ECStrokedRectObject" << QPointF(0.01, 0.5) << true;
    QTest::newRow("stroked ellipse centre empty") << "ECStrokedEllipseObject" << QPointF(0.5, 0.5) << false;
    QTest::newRow("stroked ellipse border") << "ECStrokedEllipseObject" << QPointF(0.5, 0.99) << true;
    QTest::newRow("stroked triangle centre empty") << "ECStrokedTriangleObject" << QPointF(0.5, 0.7) << false;
    QTest::newRow("stroked triangle base") << "ECStrokedTriangleObject" << QPointF(0.5, 0.99) << true;
    QTest::newRow("cogwheel hole") << "ECCogwheelObject" << QPointF(0.5, 0.5) << false;
    QTest::newRow("cogwheel body") << "ECCogwheelObject" << QPointF(0.5, 0.25) << true;
    QTest::newRow("atom nucleus") << "ECAtomObject" << QPointF(0.5, 0.5) << true;
    // Lies on the horizontal through the centre, far enough from the nucleus to be in the open
    // part of an orbit.
    QTest::newRow("atom inside orbit") << "ECAtomObject" << QPointF(0.5 + 0.3, 0.5) << false;
    QTest::newRow("radioactive disc") << "ECRadioactiveObject" << QPointF(0.5, 0.5) << true;
    QTest::newRow("snowflake centre") << "ECSnowFlakeObject" << QPointF(0.5, 0.5) << true;
    QTest::newRow("spider web between rings") << "ECSpiderWebObject" << QPointF(0.5 + 0.07, 0.5 - 0.17) << false;
    QTest::newRow("dot circle centre") << "ECDotCircleObject" << QPointF(0.5, 0.5) << false;
    QTest::newRow("star centre") << "ECStarObject" << QPointF(0.5, 0.5) << true;
    QTest::newRow("line middle") << "ECLineObject" << QPointF(0.5, 0.5) << true;
    QTest::newRow("line off the line") << "ECLineObject" << QPointF(0.1, 0.1) << false;
    // The area under an arc must stay empty because an arc is a stroke. In its 200 x 100 frame the
    // point is (100, 60).
    QTest::newRow("arc inside its curve") << "ECArcObject" << QPointF(0.5, 0.6) << false;
  }
  void filledAndEmptyPoints() {
    QFETCH(QString, className);
    QFETCH(QPointF, point);
    QFETCH(bool, filled);
    const auto shape = make(className);
    const QPointF p(point.x() * shape->size().width(), point.y() * shape->size().height());
    const QPainterPath path = shape->localOutlinePath();
    // Under the winding rule overlapping parts of the same direction stay filled, and a hole
    // appears only where directions cancel. With the odd-even rule each overlap of two parts would
    // become a hole, so the rule is part of the outline's meaning.
    QCOMPARE(path.fillRule(), Qt::WindingFill);
    QCOMPARE(path.contains(p), filled);
  }

  void clampsToRanges_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("expected");
    // Together with the next row this fixes the star's range at 3 to 50: 1 is raised to 3 and 1000
    // lowered to 50.
    QTest::newRow("star points low") << "ECStarObject" << "numberOfPoints" << QVariant(1) << QVariant(3);
    QTest::newRow("star points high") << "ECStarObject" << "numberOfPoints" << QVariant(1000) << QVariant(50);
    // A fraction given to a whole-number property is rounded, not cut: 6.6 becomes 7.
    QTest::newRow("star points from double") << "ECStarObject" << "numberOfPoints" << QVariant(6.6) << QVariant(7);
    QTest::newRow("star inner radius") << "ECStarObject" << "innerRadius" << QVariant(-2.0) << QVariant(0.0);
    QTest::newRow("cogwheel teeth") << "ECCogwheelObject" << "numberOfTeeth" << QVariant(2) << QVariant(4);
    QTest::newRow("rect edge mode") << "ECRectObject" << "edgeMode" << QVariant(9) << QVariant(4);
    QTest::newRow("rect corner radius") << "ECRectObject" << "cornerRadius" << QVariant(3.0) << QVariant(0.5);
    // The same key has another range in another kind: edgeMode goes up to 4 for the filled
    // rectangle and only to 3 for the stroked one.
    QTest::newRow("stroked rect mode 4 not allowed") << "ECStrokedRectObject" << "edgeMode" << QVariant(4) << QVariant(3);
    QTest::newRow("stroke width low") << "ECStrokedEllipseObject" << "strokeWidth" << QVariant(0) << QVariant(0.5);
    QTest::newRow("stroke width high") << "ECLineObject" << "strokeWidth" << QVariant(1e9) << QVariant(100.0);
    QTest::newRow("line cap") << "ECLineObject" << "endCap" << QVariant(7) << QVariant(3);
    QTest::newRow("arc angle") << "ECArcObject" << "endAngle" << QVariant(400.0) << QVariant(360.0);
    QTest::newRow("cloud seed") << "ECCloudObject" << "randomSeed" << QVariant(-5) << QVariant(0);
    // Numbers are accepted for booleans: 0 is false, and 2 in the next row is true, not only 1.
    QTest::newRow("atom nucleus from number") << "ECAtomObject" << "showsNucleus" << QVariant(0) << QVariant(false);
    QTest::newRow("arrow double from number") << "ECArrowObject" << "doubleHeaded" << QVariant(2) << QVariant(true);
    QTest::newRow("web rings") << "ECSpiderWebObject" << "numberOfRings" << QVariant(50) << QVariant(20);
    QTest::newRow("snowflake branches") << "ECSnowFlakeObject" << "branchLevels" << QVariant(-1) << QVariant(0);
    QTest::newRow("dots") << "ECDotCircleObject" << "numberOfDots" << QVariant(5000) << QVariant(200);
  }
  void clampsToRanges() {
    QFETCH(QString, className);
    QFETCH(QString, key);
    QFETCH(QVariant, input);
    QFETCH(QVariant, expected);
    const auto shape = make(className);
    shape->setValueForKey(key, input);
    // Reading back by key shows that a value out of range is neither refused nor stored as given,
    // but replaced by the nearest bound.
    QCOMPARE(shape->valueForKey(key), expected);
  }

  // Input that is not a number has no nearest bound, so the star keeps the 5 points it started
  // with.
  void nonNumbersAreIgnored() {
    const auto star = make("ECStarObject");
    star->setValueForKey("numberOfPoints", QStringLiteral("many"));
    // NaN compares false with both bounds, so clamping by comparison alone would let it through
    // and into the outline's coordinates.
    star->setValueForKey("innerRadius", std::nan(""));
    QCOMPARE(star->valueForKey("numberOfPoints").toInt(), 5);
    QVERIFY(std::isfinite(star->valueForKey("innerRadius").toDouble()));
  }

  // Every value a kind has, set away from its default, survives copy() and gives the same outline.
  void copyKeepsValues_data() { kinds_data(); }
  void copyKeepsValues() {
    QFETCH(QString, className);
    const auto shape = make(className);
    // Position, size, rotation and stroke width are all moved off their usual values, so a copy
    // that falls back to defaults cannot match by chance.
    shape->setFrame(QRectF(12, 34, 150, 90));
    shape->setRotation(30);
    shape->setStrokeWidth(13);
    // A share inside the range avoids both ends. The star gets 20 points here, not its default of
    // 5.
    for (const ECPropertyDescriptor* d : kindParameters(*shape)) shape->setValueForKey(d->key, valueInside(*d, 0.37));
    const auto copy = std::dynamic_pointer_cast<ECBaseShapeObject>(shape->copy());
    QVERIFY(copy);
    QCOMPARE(copy->className(), className);
    for (const ECPropertyDescriptor* d : kindParameters(*shape)) QCOMPARE(copy->valueForKey(d->key), shape->valueForKey(d->key));
    QCOMPARE(copy->strokeWidth(), 13.0);
    QCOMPARE(copy->frame(), QRectF(12, 34, 150, 90));
    QCOMPARE(copy->rotation(), 30.0);
    // Equal outlines also catch state that shapes the path but has no key of its own.
    QCOMPARE(copy->localOutlinePath(), shape->localOutlinePath());
  }

  void archiveKeepsValues_data() { kinds_data(); }
  void archiveKeepsValues() {
    QFETCH(QString, className);
    const auto shape = make(className);
    shape->setFrame(QRectF(12, 34, 150, 90));
    shape->setStrokeWidth(13);
    shape->setDrawsOutline(true);
    // Uses another share than the copy test: 3 + 0.63 * 47 = 32.61 gives the star 33 points.
    for (const ECPropertyDescriptor* d : kindParameters(*shape)) shape->setValueForKey(d->key, valueInside(*d, 0.63));
    const auto back = std::dynamic_pointer_cast<ECBaseShapeObject>(EmbloraTest::archivedAndRead(*shape));
    QVERIFY(back);
    QCOMPARE(back->className(), className);
    for (const ECPropertyDescriptor* d : kindParameters(*shape)) QCOMPARE(back->valueForKey(d->key), shape->valueForKey(d->key));
    QCOMPARE(back->frame(), shape->frame());
    QCOMPARE(back->drawsOutline(), true);
    // The paths are compared element by element, so a number that lost digits on its way through
    // the archive would show here.
    QCOMPARE(back->localOutlinePath(), shape->localOutlinePath());
  }

  void descriptions_data() { kinds_data(); }
  // Checks both directions between editors and properties: an editor's key has to exist on the
  // shape, and each parameter of the kind needs an editor. The dictionaries hold keys as text, so
  // a misspelt one would not be noticed when building.
  void descriptions() {
    QFETCH(QString, className);
    const auto shape = make(className);
    const QVariantList list = shape->propertyEditDictionaries();
    QSet<QString> identifiers;
    QSet<QString> describedKeys;
    for (const QVariant& v : list) {
      const QVariantMap d = v.toMap();
      const QString editor = d.value("PropertyEditorClassName").toString();
      QVERIFY(!editor.isEmpty());
      const QString id = d.value("Identifier").toString();
      // Identifiers have to be unique in the whole list, those from the base class included.
      QVERIFY2(!identifiers.contains(id), qPrintable(id));
      identifiers.insert(id);
      const QString key = d.value("ValueTargetKey").toString();
      if (!key.isEmpty()) {
        QVERIFY2(shape->hasKey(key), qPrintable(key));
        describedKeys.insert(key);
      }
      if (d.contains("ValueEnabledKey")) QVERIFY(shape->hasKey(d.value("ValueEnabledKey").toString()));
      // Entries whose identifier lacks the kind's prefix, and placeholders, are exempt from the
      // naming rule. The others are named after class and key, as in ECStarObject.numberOfPoints.
      if (id.startsWith(className + ".") && !d.contains("PlaceholderType")) {
        QCOMPARE(id, className + "." + key);
        const int order = d.value("Order").toInt();
        QVERIFY(order >= 1000 && order <= 7000);
        QVERIFY(!d.value("TextDescription").toString().startsWith("_"));
      }
      if (editor == "SliderValueEditor") {
        const ECPropertyDescriptor* p = shape->classInfo().property(key);
        QVERIFY(d.contains("MinValue") && d.contains("MaxValue"));
        // A slider wider than the property's range would offer values that the setter then clamps
        // away, and a narrower one would hide valid values. Without a declared bound there is
        // nothing to compare with.
        if (p->options.minValue) QCOMPARE(d.value("MinValue").toDouble(), *p->options.minValue);
        if (p->options.maxValue) QCOMPARE(d.value("MaxValue").toDouble(), *p->options.maxValue);
        // Rounding has to be on for whole-number properties and off for the others, where it would
        // make fractions unreachable.
        QCOMPARE(d.value("RoundValue").toBool(), p->type.id() == QMetaType::Int);
      }
    }
    // The way back: a parameter that no editor targets could not be changed by the user.
    for (const ECPropertyDescriptor* d : kindParameters(*shape)) QVERIFY2(describedKeys.contains(d->key), qPrintable(d->key));
    QVERIFY(describedKeys.contains("strokeWidth"));
    QVERIFY(identifiers.contains(className + ".lineDashDescriptor"));
  }

  void strokeMode_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("strokeKind");
    QTest::newRow("line") << "ECLineObject" << true;
    QTest::newRow("arc") << "ECArcObject" << true;
    QTest::newRow("wave") << "ECWaveObject" << true;
    QTest::newRow("stroked rect") << "ECStrokedRectObject" << true;
    QTest::newRow("star") << "ECStarObject" << false;
    QTest::newRow("rect") << "ECRectObject" << false;
  }
  void strokeMode() {
    QFETCH(QString, className);
    QFETCH(bool, strokeKind);
    const auto shape = make(className);
    QCOMPARE(shape->valueForKey("isInStrokePathMode").toBool(), strokeKind);
    // The centre path exists exactly when the shape is drawn as a stroke, so a filled kind has
    // none until it is switched.
    QCOMPARE(shape->strokeCentrePath().isEmpty(), !strokeKind);
    QList<bool> seen;
    // The observer is added after the first checks and before the switch, so the list holds only
    // what the switch itself announces.
    shape->addObserver("isInStrokePathMode", [&seen](ECObject*, const QString&, const QVariant&, const QVariant& v) {
      seen.append(v.toBool());
    });
    // Has to be counted before the switch, as it is the measure for the border drawn afterwards.
    const int filledPixels = blackPixels(renderOutline(*shape));
    shape->setDrawsOutline(true);
    QVERIFY(shape->isInStrokePathMode());
    QVERIFY(!shape->strokeCentrePath().isEmpty());
    if (strokeKind) {
      QVERIFY(seen.isEmpty());  // nothing changed
    } else {
      // One switch gives one report, and it carries the new value.
      QCOMPARE(seen, QList<bool>{true});
      // A border covers less than the filled shape.
      QVERIFY(blackPixels(renderOutline(*shape)) < filledPixels * 0.8);
    }
  }

  // A dash leaves gaps in the border; each object keeps its own copy; copies and archives keep it.
  void dashedBorder_data() {
    QTest::addColumn<QString>("className");
    QTest::newRow("stroked ellipse") << "ECStrokedEllipseObject";
    QTest::newRow("line") << "ECLineObject";
    QTest::newRow("star drawn as outline") << "ECStarObject";
  }
  void dashedBorder() {
    QFETCH(QString, className);
    const auto shape = make(className);
    shape->setDrawsOutline(true);
    // The solid border is the measure for the dashed one, so it is counted before the dash is set.
    const int solid = blackPixels(renderOutline(*shape));
    auto dash = std::make_shared<ECLineDashDescriptor>();
    // Dash and gap are equally long, so about half of the border should remain. The limits of a
    // quarter and three quarters below leave room for line caps and for dashes cut at the ends.
    dash->setDashLengths({20, 20});
    shape->setValueForKey("lineDashDescriptor", ecVariantFromObject(dash));
    QVERIFY(shape->lineDashDescriptor());
    // A different pointer shows that the shape does not share the descriptor, so later changes to
    // the one passed in cannot reach it.
    QVERIFY(shape->lineDashDescriptor() != dash);
    const int dashed = blackPixels(renderOutline(*shape));
    QVERIFY2(dashed < solid * 0.75 && dashed > solid * 0.25, qPrintable(QStringLiteral("%1 of %2").arg(dashed).arg(solid)));
    // Dashing must not push the border out of the frame; the half unit of tolerance is the one
    // used for solid outlines.
    QVERIFY(QRectF(QPointF(0, 0), shape->size()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(shape->localOutlinePath().boundingRect()));
    const auto copy = std::dynamic_pointer_cast<ECBaseShapeObject>(shape->copy());
    QCOMPARE(copy->lineDashDescriptor()->dashLengths(), (QList<double>{20, 20}));
    QCOMPARE(copy->localOutlinePath(), shape->localOutlinePath());
    const auto back = std::dynamic_pointer_cast<ECBaseShapeObject>(EmbloraTest::archivedAndRead(*shape));
    QVERIFY(back && back->lineDashDescriptor());
    QCOMPARE(back->localOutlinePath(), shape->localOutlinePath());
    // None is solid again.
    shape->setValueForKey("lineDashDescriptor", QVariant());
    // The count has to be exactly the first one, so nothing of the dash may remain in the shape.
    QCOMPARE(blackPixels(renderOutline(*shape)), solid);
  }

  void plainRectangleHidesCornerSettings() {
    const auto rect = make("ECRectObject");
    int announced = 0;
    rect->addObserver("propertyEditDictionaries", [&announced](ECObject*, const QString&, const QVariant&, const QVariant&) { ++announced; });
    // Asks for the list anew on each call, since its content depends on the current edgeMode.
    auto identifiers = [&rect] {
      QStringList ids;
      for (const QVariant& v : rect->propertyEditDictionaries()) ids << v.toMap().value("Identifier").toString();
      return ids;
    };
    QVERIFY(identifiers().contains("ECRectObject.cornerRadius"));
    rect->setValueForKey("edgeMode", 4);
    // Mode 4 removes the corner entries, so the list of editors itself is announced as changed.
    // Without that an open panel would keep showing settings that have no effect.
    QCOMPARE(announced, 1);
    QVERIFY(!identifiers().contains("ECRectObject.cornerRadius"));
    QVERIFY(!identifiers().contains("ECRectObject.edgeMode"));
    rect->setValueForKey("edgeMode", 1);
    QCOMPARE(announced, 2);
    rect->setValueForKey("edgeMode", 2);
    // Going from 1 to 2 leaves the same entries in place, so nothing is announced. Only entering
    // or leaving mode 4 counts, which is why the number stays at 2.
    QCOMPARE(announced, 2);
  }

  void parameterChangeIsUndoable() {
    // Declared before the container that points to it, so it is destroyed after it.
    ECUndoManager undo;
    // Groups are opened and closed by the test itself, because no event loop runs here to close
    // them.
    undo.setGroupsByEvent(false);
    auto container = std::make_shared<ECObjectsContainer>();
    container->setUndoManager(&undo);
    // The star is given the container without being added to it. That link is how its changes
    // reach the undo manager.
    const auto star = std::make_shared<ECStarObject>(container.get());
    {
      // Setting the size is not recorded, so the single undo below takes back the number of points
      // and nothing else. Registration is on again when the block ends.
      ECUndoRegistrationDisabler off(&undo);
      star->setSize(QSizeF(200, 200));
    }
    const QPainterPath before = star->localOutlinePath();
    const qint64 magic = star->contentIsDirtyMagicNumber();
    undo.beginUndoGrouping();
    star->setNumberOfPoints(9);
    undo.endUndoGrouping();
    // The number has to move with a change of content, or whoever keeps a picture for the old
    // number would go on showing it.
    QVERIFY(star->contentIsDirtyMagicNumber() != magic);
    QVERIFY(star->localOutlinePath() != before);
    QVERIFY(undo.undo());
    QCOMPARE(star->numberOfPoints(), 5);
    // The outline has to follow the restored value; one kept from the 9 points would differ here.
    QCOMPARE(star->localOutlinePath(), before);
    QVERIFY(undo.redo());
    QCOMPARE(star->numberOfPoints(), 9);
  }
};

int main(int argc, char** argv) {
  // Comes before the application object, so that the application already starts in the isolated
  // environment.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestShapes t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_shapes.moc"
