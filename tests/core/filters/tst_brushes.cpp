// Path brushes: laying a pattern along lines (stamped and stretched, open and closed, bent), the objects
// that draw with them, the editable segments and points, user brush files and refusal of bad ones.
#include "ECArchiveCoder.h"
#include "ECCompositor.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECLineObject.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "ECPathBrush.h"
#include "ECPathObject.h"
#include "ECRenderPlanner.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>
#include <QtTest>

// Checks how a brush's pattern becomes an outline along a path, and how that outline reaches
// objects, pixels, undo, archives and preset files. Most tests build a small brush from number
// lists, ask it for an outline and probe points whose place follows from the pattern's measures.
// The object tests go one step further, through the compositor to an image. The preset tests share
// one folder on disk, so each counts on the environment set up in main and on what the folder
// holds when it starts.
Q_DECLARE_METATYPE(QPainterPath)

namespace {
// One point of a pattern: x runs along the base line, y is the offset from it, and thickness is
// the full height there. A point at y 5 with thickness 6 therefore inks from 2 to 8.
struct PointSpec {
  double x, y, thickness;
};

// Each inner list becomes one segment, its points in the given order. An empty outer list gives a
// brush with no segments, which the bounds test uses as a pattern with nothing to draw.
ECRef<ECPathStrokesBrush> brush(int mode, double spacing, const QList<QList<PointSpec>>& segments) {
  auto b = std::make_shared<ECPathStrokesBrush>();
  b->setMode(mode);
  b->setSpacing(spacing);
  for (const auto& points : segments) {
    auto s = std::make_shared<ECPathStrokesBrushSegment>();
    for (const auto& p : points) {
      auto point = std::make_shared<ECPathStrokesBrushSegmentPoint>();
      point->setPosition(QPointF(p.x, p.y));
      point->setThickness(p.thickness);
      s->addPoint(point);
    }
    b->addSegment(s);
  }
  return b;
}

// Spacing counts in pattern lengths: a dot 10 long with spacing 1 repeats every 20. The width
// asked for scales both, so at width 1 the dot is 1 long and the step is 2.
ECRef<ECPathStrokesBrush> dots() { return brush(ECPathBrush::Stamped, 1, {{{0, 0, 10}}}); }

QPainterPath line(QPointF a, QPointF b) {
  QPainterPath p;
  p.moveTo(a);
  p.lineTo(b);
  return p;
}

// Draws over white at one pixel per point. With an area starting at 0, 0, pixel coordinates equal
// canvas coordinates, which the caller relies on when it samples dots.
QImage render(const ECBaseObjectRef& object, const QRectF& area) {
  ECRenderSettings settings;
  const auto planes = ECCompositor::planesForObjects({object}, settings, false);
  return ECCompositor::renderPlanes(planes, area, area.size().toSize(), Qt::white, false);
}

}  // namespace

// Qt Test finds the private slots by name and runs them in declaration order; a slot ending in
// _data supplies the rows for the slot of the same name without the suffix.
class TestBrushes : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void stampedDotsAlongALine() {
    // Dots of 10 with a gap of one dot: 200 pt hold 10 copies of 20 pt each.
    const QPainterPath out = dots()->outlineAlongPath(line({0, 0}, {200, 0}), 10);
    // Every dot is a closed subpath of its own, so the number of polygons is the number of copies.
    QCOMPARE(out.toSubpathPolygons().size(), 10);
    const QRectF b = out.boundingRect();
    QVERIFY(std::abs(b.top() + 5) < 0.5 && std::abs(b.bottom() - 5) < 0.5);
    for (int k = 0; k < 10; ++k) {
      // The first dot begins at the line's start rather than being centred on it. For k = 3 the
      // dot spans 60 to 70, so 65 is ink and 75 is the middle of the gap.
      QVERIFY2(out.contains(QPointF(20 * k + 5, 0)), qPrintable(QString::number(k)));  // a dot
      QVERIFY2(!out.contains(QPointF(20 * k + 15, 0)), qPrintable(QString::number(k)));  // the gap after it
    }
  }

  void stampedCopiesFitTheLength() {
    // 130 pt do not hold a whole number of 20 pt copies: the copies stretch so the line ends on a copy.
    const QPainterPath out = dots()->outlineAlongPath(line({0, 0}, {130, 0}), 10);
    const int copies = int(out.toSubpathPolygons().size());
    // 130 / 20 is 6.5, so rounding either way is accepted.
    QVERIFY(copies == 6 || copies == 7);
    QVERIFY(out.boundingRect().right() <= 130.5);
    // The last copy must reach into the final step. With 6 copies a step is 21.7, so the right
    // edge must pass 108.3; with 7 it must pass 111.4.
    QVERIFY(out.boundingRect().right() > 130 - 130.0 / copies);
  }

  void stretchedPatternCoversTheWholeLine() {
    // The pattern is 100 long and 10 high. Over 400 points at width 20 it is stretched four times
    // lengthwise but only doubled in height, so the middle reaches 10 to either side of y = 50.
    auto ink = brush(ECPathBrush::Stretched, 0, {{{0, 0, 0.5}, {20, 0, 10}, {80, 0, 10}, {100, 0, 0.5}}});
    const QPainterPath out = ink->outlineAlongPath(line({10, 50}, {410, 50}), 20);
    QCOMPARE(out.toSubpathPolygons().size(), 1);
    const QRectF b = out.boundingRect();
    QVERIFY(b.left() < 12 && b.right() > 408);
    QVERIFY(out.contains(QPointF(210, 59)));   // full width in the middle (20 pt high)
    QVERIFY(!out.contains(QPointF(14, 59)));   // tapered at the start
  }

  void patternSidesAndBends_data() {
    QTest::addColumn<QPainterPath>("centre");
    QTest::addColumn<QPointF>("inside");
    QTest::addColumn<QPointF>("outside");
    // A pattern that lies only below its base line (y 2…8): to the right of the direction of travel.
    QTest::newRow("left to right") << line({0, 100}, {200, 100}) << QPointF(100, 105) << QPointF(100, 95);
    // Y grows downwards, so reversing the direction swaps the sides: the same pattern now lies
    // above the line on the canvas.
    QTest::newRow("right to left") << line({200, 100}, {0, 100}) << QPointF(100, 95) << QPointF(100, 105);
    QPainterPath arc;
    arc.moveTo(0, 100);
    arc.quadTo(100, 0, 200, 100);  // bends up: the pattern follows the curve
    // At its middle the curve is at y = 0.25 · 100 + 0.5 · 0 + 0.25 · 100 = 50, so 55 lies just
    // below it and 45 just above.
    QTest::newRow("curve") << arc << QPointF(100, 55) << QPointF(100, 45);
  }
  void patternSidesAndBends() {
    QFETCH(QPainterPath, centre);
    QFETCH(QPointF, inside);
    QFETCH(QPointF, outside);
    auto below = brush(ECPathBrush::Stretched, 0, {{{0, 5, 6}, {100, 5, 6}}});
    const QPainterPath out = below->outlineAlongPath(centre, 8);  // pattern 8 high: 2…8 below the line
    QVERIFY(out.contains(inside));
    QVERIFY(!out.contains(outside));
  }

  void closedPathStaysOnItsRing() {
    QPainterPath circle;
    circle.addEllipse(QPointF(100, 100), 60, 60);
    const QPainterPath out = dots()->outlineAlongPath(circle, 8);
    QVERIFY(out.toSubpathPolygons().size() >= 10);
    for (const QPolygonF& p : out.toSubpathPolygons()) {
      for (const QPointF& v : p) {
        const double r = std::hypot(v.x() - 100, v.y() - 100);
        // Dots 8 high reach 4 to either side of the radius of 60; the other half point is
        // tolerance. Testing each vertex also catches a copy that cuts across the circle, which a
        // bounding box would miss.
        QVERIFY2(r > 60 - 4.5 && r < 60 + 4.5, qPrintable(QString::number(r)));
      }
    }
  }

  void workIsBoundedForHugeLines() {
    // A line far longer than the pattern: the copies are capped, the outline stays of bounded size.
    QElapsedTimer timer;
    timer.start();
    // At width 1 a step is 2 points, so without a cap this line would take 25 million copies, far
    // more than the two million elements allowed.
    const QPainterPath out = dots()->outlineAlongPath(line({0, 0}, {5e7, 0}), 1);
    QVERIFY(out.elementCount() < 2000000);
    QVERIFY(!out.isEmpty());
    // A width that is not a number, like a brush without segments, must give an empty path rather
    // than a broken outline.
    QVERIFY(dots()->outlineAlongPath(line({0, 0}, {100, 0}), std::nan("")).isEmpty());
    QVERIFY(brush(ECPathBrush::Stamped, 0, {})->outlineAlongPath(line({0, 0}, {100, 0}), 10).isEmpty());
  }

  void objectsDrawWithTheirBrush() {
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager undo;
    // Undo steps are then set by explicit groups alone, not by passes of an event loop, which this
    // test never runs.
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    auto lineObject = std::make_shared<ECLineObject>(container.get());
    lineObject->setFrame(QRectF(20, 40, 200, 0));
    lineObject->addFilter(std::make_shared<ECFillWithColorFilter>());
    container->addObject(lineObject);
    // Drops the steps recorded during setup, so the single undo below can only concern the brush.
    undo.removeAllActions();
    const QPainterPath plain = lineObject->localOutlinePath();
    QVERIFY(lineObject->supportsBrush());
    QVERIFY(lineObject->isNotInBrushMode());
    {
      // The group closes when the guard leaves this scope, which has to happen before undo() is
      // called. Brush and width then come back as one step.
      ECUndoGroupGuard group(&undo);
      lineObject->setBrush(dots());
      lineObject->setBrushWidth(10);
    }
    QVERIFY(!lineObject->isNotInBrushMode());
    QVERIFY(lineObject->localOutlinePath() != plain);
    // Dots and gaps on the canvas, drawn through the object's own fill.
    const QImage image = render(lineObject, QRectF(0, 0, 240, 80));
    // The start of the centre line is the first dot's left edge. Five points on is the middle of
    // the 10 point dot, and ten more is the middle of the gap, which must stay pure white.
    const QPointF firstDot = lineObject->objectToCanvasTransform().map(lineObject->strokeCentrePath().pointAtPercent(0)) + QPointF(5, 0);
    QVERIFY(qGray(image.pixel(firstDot.toPoint())) < 250);
    QVERIFY(qGray(image.pixel((firstDot + QPointF(10, 0)).toPoint())) == 255);
    // Undo removes brush and width in one step.
    undo.undo();
    QVERIFY(lineObject->isNotInBrushMode());
    QCOMPARE(lineObject->localOutlinePath(), plain);
    undo.redo();
    QVERIFY(!lineObject->isNotInBrushMode());

    // Copies and archives carry the brush.
    const auto copy = lineObject->copyAs<ECLineObject>();
    QCOMPARE(copy->localOutlinePath(), lineObject->localOutlinePath());
    // The outlines are equal but the brush instances differ, so editing the copy's brush cannot
    // change the original.
    QVERIFY(copy->brush() != lineObject->brush());
    const auto back = std::dynamic_pointer_cast<ECLineObject>(EmbloraTest::archivedAndRead(*lineObject));
    QVERIFY(back && back->brush());
    QCOMPARE(back->localOutlinePath(), lineObject->localOutlinePath());
  }

  void kindsWithoutStrokeLineRefuseBrushes() {
    auto e = std::make_shared<ECEllipseObject>();
    e->setFrame(QRectF(0, 0, 100, 100));
    QVERIFY(!e->supportsBrush());
    // Setting a brush on a kind that does not support one is ignored, leaving no brush behind.
    e->setBrush(dots());
    QVERIFY(!e->brush());
    bool hasBrushEntry = false;
    for (const QVariant& d : e->propertyEditDictionaries()) {
      hasBrushEntry |= d.toMap().value(QStringLiteral("PlaceholderType")) == QStringLiteral("EditBrushButtonPlaceholder");
    }
    QVERIFY(!hasBrushEntry);
    e->setDrawsOutline(true);  // now drawn along its outline
    QVERIFY(e->supportsBrush());
    e->setBrush(dots());
    QVERIFY(e->brush());
    auto path = std::make_shared<ECPathObject>();
    path->setPath(line({0, 0}, {100, 0}));
    QVERIFY(path->supportsBrush());
  }

  void segmentsAndPoints() {
    auto b = std::make_shared<ECPathStrokesBrush>();
    int posts = 0;
    QObject context;
    // Observes this one brush only. Edits to its segments and points count here only if they are
    // passed up to the brush that owns them.
    ECNotificationCenter::defaultCenter()->addObserver(ECPathBrushChangedNotificationName, b.get(), &context,
                                                       [&posts](const ECNotification&) { ++posts; });
    auto segment = b->addNewSegment();
    QCOMPARE(b->segments().size(), 1);
    QCOMPARE(segment->points().size(), 2);
    const QRectF bounds = b->brushPatternBounds();
    QVERIFY(bounds.width() > 0 && bounds.height() > 0);
    QVERIFY(bounds.top() < 0 && bounds.bottom() > 0);  // around the base line
    int before = posts;
    auto p = segment->addNewPoint();
    // A new point goes to the end of the list, 10 to the right of the point that was last.
    QCOMPARE(p->position(), segment->points()[1]->position() + QPointF(10, 0));
    // Compared with a snapshot rather than an exact number, since one edit may post more than
    // once.
    QVERIFY(posts > before);
    before = posts;
    p->setPosition(QPointF(5, 0));  // a drag step tells the brush's observers
    QVERIFY(posts > before);
    const auto sorted = segment->sortedPointsByXPosition();
    // Moving the new point to x = 5 puts it between the two starting points, so it sorts second
    // although it was added third.
    QCOMPARE(sorted[1], p);
    // Adding the same segment again duplicates it; removing takes exactly that one.
    b->addSegment(segment);
    QCOMPARE(b->segments().size(), 2);
    QVERIFY(b->segments()[1] != segment);
    b->removeSegment(segment);
    QCOMPARE(b->segments().size(), 1);
    segment->removePoint(p);
    QCOMPARE(segment->points().size(), 2);
    // A copy is independent and draws the same.
    const auto copy = b->copyAs<ECPathStrokesBrush>();
    QCOMPARE(copy->patternPath(), b->patternPath());
    // If the copy shared its points with the original, both patterns would move together and still
    // compare equal.
    copy->segments().first()->points().first()->setPosition(QPointF(-40, 0));
    QVERIFY(copy->patternPath() != b->patternPath());
    // The observer writes to a counter local to this function, so it must not outlive it.
    ECNotificationCenter::defaultCenter()->removeObserver(&context);
  }

  void presetsAndThumbnails() {
    const auto presets = ECPathBrush::allPresetBrushes();
    QVERIFY(presets.size() >= 8);
    QSet<QString> identifiers;
    for (const auto& brush : presets) {
      QVERIFY(!brush->name().isEmpty() && !brush->name().startsWith(QLatin1Char('_')));
      identifiers.insert(brush->fileIdentifier());
      const QImage thumbnail = brush->createThumbnailWithMaximumSize(QSize(120, 40));
      // The image has exactly the requested size, not merely one that fits within it.
      QCOMPARE(thumbnail.size(), QSize(120, 40));
      int drawn = 0;
      for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 120; ++x) drawn += qAlpha(thumbnail.pixel(x, y)) > 0;
      }
      QVERIFY2(drawn > 100, qPrintable(brush->name()));
    }
    // A set drops duplicates, so equal sizes mean that no two presets share an identifier.
    QCOMPARE(identifiers.size(), presets.size());
    // Thumbnails on a worker thread match the main thread's.
    const auto first = presets.first();
    const QImage here = first->createThumbnailWithMaximumSize(QSize(90, 30));
    // The worker draws its own copy of the brush, so the two threads share no instance while
    // drawing. result() waits for it to finish.
    const QImage there = QtConcurrent::run([first] { return first->copyAs<ECPathBrush>()->createThumbnailWithMaximumSize(QSize(90, 30)); }).result();
    QCOMPARE(here, there);
  }

  void userBrushFiles() {
    int posts = 0;
    QObject context;
    // No sender is given, so a change of the presets counts whichever brush caused it.
    ECNotificationCenter::defaultCenter()->addObserver(ECPathBrush_UserBrushPresetsChangedNotification, nullptr, &context,
                                                       [&posts](const ECNotification&) { ++posts; });
    const int builtIn = int(ECPathBrush::allPresetBrushes().size());
    auto mine = brush(ECPathBrush::Stamped, 0.25, {{{0, -2, 3}, {12, 2, 5}}});
    mine->setName(QStringLiteral("../../etc/passwd"));  // a name never becomes a path
    ECError error;
    QVERIFY(ECPathBrush::saveBrushPresetToUserPresets(mine, &error));
    QCOMPARE(posts, 1);
    const auto all = ECPathBrush::allPresetBrushes();
    QCOMPARE(all.size(), builtIn + 1);
    // User presets are listed after the built-in ones, so last() is the brush just saved and
    // first() is a built-in one.
    const auto saved = all.last();
    QVERIFY(saved->isUserPreset());
    QCOMPARE(saved->name(), mine->name());
    QCOMPARE(saved->patternPath(), mine->patternPath());
    QCOMPARE(saved->spacing(), 0.25);
    // The name survives unchanged inside the data, while the file is found by its identifier. The
    // folder path already ends in a separator, so the two are simply joined.
    QVERIFY(QFileInfo(ECPathBrush::userBrushPresetsFolder() + saved->fileIdentifier()).isFile());
    // Built-in brushes cannot be deleted; the user's can, and the notification follows.
    QVERIFY(!ECPathBrush::deleteBrushUserPreset(all.first(), &error));
    QCOMPARE(error.domain, QStringLiteral("ECPathBrush"));
    QCOMPARE(posts, 1);
    QVERIFY(ECPathBrush::deleteBrushUserPreset(saved, &error));
    QCOMPARE(posts, 2);
    QCOMPARE(ECPathBrush::allPresetBrushes().size(), builtIn);
    ECNotificationCenter::defaultCenter()->removeObserver(&context);
  }

  // A save the device fails is reported, posts no change and leaves no file behind.
  void savingOntoAFailingDevice_data() { EmbloraTest::addSaveFaultRows(); }
  void savingOntoAFailingDevice() {
    QFETCH(ECAtomicFile::FailingDevice, device);
    QFETCH(bool, large);
    int posts = 0;
    QObject context;
    ECNotificationCenter::defaultCenter()->addObserver(ECPathBrush_UserBrushPresetsChangedNotification, nullptr, &context,
                                                       [&posts](const ECNotification&) { ++posts; });
    QList<PointSpec> points;
    // Varying heights and thicknesses keep the points distinct. The check after this makes sure
    // that the large case really encodes to more than 65536 bytes.
    for (int i = 0; i < (large ? 1000 : 40); ++i) points.append({double(i), double(i % 7), 1.0 + i % 5});
    const auto mine = brush(ECPathBrush::Stamped, 0.5, {points});
    QVERIFY(mine->encodedData().size() > (large ? 1 << 16 : 100));
    const QString folder = ECPathBrush::userBrushPresetsFolder();
    // The folder must exist before it is listed, or creating it during the save would confuse the
    // comparison of entries.
    QDir().mkpath(folder);
    const QStringList before = EmbloraTest::folderEntries(folder);
    ECError error;
    {
      // The fault lasts only for this scope, so the folder is listed afterwards on a working
      // device.
      EmbloraTest::ScopedFailingDevice failing(device);
      QVERIFY(!ECPathBrush::saveBrushPresetToUserPresets(mine, &error));
    }
    QCOMPARE(error.domain, QStringLiteral("ECPathBrush"));
    QVERIFY(!error.localizedFailureReason.isEmpty());
    QCOMPARE(posts, 0);
    QCOMPARE(EmbloraTest::folderEntries(folder), before);
    ECNotificationCenter::defaultCenter()->removeObserver(&context);
  }

  void savingOntoAFullDisk() {
    const QString folder = ECPathBrush::userBrushPresetsFolder();
    EmbloraTest::SmallFilesystem disk(folder, 256 << 10);
    if (!disk.isMounted()) QSKIP(qPrintable(disk.whyNot()));
    disk.fill();
    ECError error;
    QVERIFY(!ECPathBrush::saveBrushPresetToUserPresets(dots(), &error));
    QCOMPARE(error.localizedFailureReason, qt_error_string(ENOSPC));
    // Only the file that fills the disk remains, so the failed save left no partial file.
    QCOMPARE(EmbloraTest::folderEntries(folder), QStringList{QStringLiteral(".filler")});
    disk.makeRoom();
    // The same save must succeed once there is room: the earlier failure leaves nothing that
    // blocks a retry.
    QVERIFY(ECPathBrush::saveBrushPresetToUserPresets(dots(), &error));
    QCOMPARE(EmbloraTest::folderEntries(folder).size(), 1);
  }

  void badBrushData_data() {
    QTest::addColumn<QByteArray>("data");
    const QByteArray good = brush(ECPathBrush::Stamped, 0, {{{0, 0, 4}, {10, 0, 4}}})->encodedData();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("{\"format\": ");
    QTest::newRow("another format") << QByteArray(good).replace("emblora-brush", "emblora-other");
    // The closing quote in the search text keeps the replacement from touching longer class names
    // that begin the same way, such as ECPathStrokesBrushSegment. The next row relies on the same
    // trick to spare the points.
    QTest::newRow("a shape instead of a brush") << QByteArray(good).replace("ECPathStrokesBrush\"", "ECRectObject\"");
    QTest::newRow("unknown class") << QByteArray(good).replace("ECPathStrokesBrushSegment\"", "NoSuchClass\"");
    // Depends on positions being written without spaces. If the encoding changed, the replacement
    // would match nothing, the data would stay valid and this row would fail.
    QTest::newRow("point far out") << QByteArray(good).replace("[10,0]", "[1e300,0]");
    QTest::newRow("too large") << QByteArray(3 * 1024 * 1024, ' ');
    // Too many segments.
    QList<QList<PointSpec>> many;
    for (int i = 0; i < 300; ++i) many.append({{0, double(i), 1}});
    QTest::newRow("too many segments") << brush(ECPathBrush::Stamped, 0, many)->encodedData();
  }
  void badBrushData() {
    QFETCH(QByteArray, data);
    ECError error;
    QVERIFY(!ECPathBrush::brushFromData(data, &error));
    QCOMPARE(error.domain, QStringLiteral("ECPathBrush"));
    // Every kind of bad data gives the same domain and code, so callers need not tell the cases
    // apart.
    QCOMPARE(error.code, 1);
    QVERIFY(!error.localizedDescription.startsWith(QLatin1Char('_')));
  }

  void goodDataRoundTrips() {
    const auto b = brush(ECPathBrush::Stretched, 0, {{{0, 0, 4}, {10, 0, 4}}});
    ECError error;
    const auto back = ECPathBrush::brushFromData(b->encodedData(), &error);
    QVERIFY2(back, qPrintable(error.localizedFailureReason));
    QCOMPARE(back->mode(), int(ECPathBrush::Stretched));
    QCOMPARE(back->patternPath(), b->patternPath());
    // A brush read from plain data is not marked as a user preset, unlike the one listed from the
    // user's folder in the test of saved files.
    QVERIFY(!back->isUserPreset());
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  // Has to be set before the application object is made, since Qt picks its platform plugin at
  // that moment. Offscreen lets the tests draw without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TestBrushes t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_brushes.moc"
