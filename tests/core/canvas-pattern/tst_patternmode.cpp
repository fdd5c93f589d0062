// The pattern fill's offset: the canvas handle that drags it (one undo step, Escape puts it back), its archive
// round trip (old files without it read as no offset), the tiles it moves when drawn, and the import hook.
#include "CanvasFixture.h"
#include "ECArchiveCoder.h"
#include "ECCompositor.h"
#include "ECFillFilters.h"
#include "ECPatternSingleObjectToolsModeAdaptor.h"
#include "ECRenderPlanner.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {
// These tests drive the pattern fill through the layer's mouse and tool calls, through the archive
// coder and through the compositor. The interactive ones build a PatternFixture, enter the single
// object tool mode for its fill, and only then ask for adaptor(), which has nothing to return
// before that. Setup is kept out of the undo manager, so undo counts belong to the tested action
// alone, and snapping is off, so a drag lands exactly where its numbers say.
struct PatternFixture : CanvasFixture {
  ECRef<ECRectObject> rect = addRect({100, 100, 120, 80});
  ECRef<ECFillWithPatternFilter> fill;
  PatternFixture() {
    ECUndoRegistrationDisabler off(&undo);
    container->setSnappingEnabled(false);
    rect->addFilter(std::make_shared<ECFillWithPatternFilter>(rect.get()));
    // Read back from the rectangle's own list, so the tests look at the filter the rectangle
    // holds, whichever instance addFilter kept.
    fill = std::dynamic_pointer_cast<ECFillWithPatternFilter>(rect->typedFilters().last());
  }
  // Null when the layer's current tool mode object is of another type or there is none. The
  // pointer owns nothing, so it is good only while the layer keeps that object.
  ECPatternSingleObjectToolsModeAdaptor* adaptor() const {
    return dynamic_cast<ECPatternSingleObjectToolsModeAdaptor*>(layer.objectForSingleObjectToolMode().get());
  }
};

// Draws the object alone on white, one pixel to a canvas unit, so an offset in canvas units can be
// compared as a distance in pixels.
QImage render(const ECBaseObjectRef& object, const QRectF& area) {
  ECRenderSettings settings;
  return ECCompositor::renderPlanes(ECCompositor::planesForObjects({object}, settings, false), area, area.size().toSize(), Qt::white,
                                    false);
}

// Encodes the filter, lets edit change its properties as a differently written file would have
// them, and decodes the result. Returns null if what comes back is not a pattern fill.
ECRef<ECFillWithPatternFilter> roundTrip(const ECFillWithPatternFilter& filter, const std::function<void(QJsonObject&)>& edit = {}) {
  ECArchiveWriter writer;
  QJsonObject json = writer.encodeObject(filter);
  if (edit) {
    QJsonObject properties = json.value(QStringLiteral("properties")).toObject();
    QJsonObject copy = json;
    edit(properties);
    // toObject() gave a copy, so the edited properties must be put back or the reader would see
    // the unedited ones.
    copy.insert(QStringLiteral("properties"), properties);
    json = copy;
  }
  ECArchiveReader reader(writer.resourceEntries());
  return std::dynamic_pointer_cast<ECFillWithPatternFilter>(reader.decodeObject(json, ECFillWithPatternFilter::staticClassInfo()));
}
}  // namespace

// Qt Test calls a slot once for each row its _data slot adds, so the locals of a test, fixture
// included, start afresh with every row.
class TestPatternMode : public QObject {
  Q_OBJECT
 private slots:
  void originHandleDragsTheOffsetInOneStep_data();
  void originHandleDragsTheOffsetInOneStep();
  void escapeDuringAnOffsetDragPutsItBack();
  void scaleHandleTurnsAboutTheTileOrigin();
  void offsetArchives_data();
  void offsetArchives();
  void offsetShiftsTheDrawnTiles();
  void importActionSetsTheCompletedPattern();
};

void TestPatternMode::originHandleDragsTheOffsetInOneStep_data() {
  QTest::addColumn<double>("zoom");
  QTest::addColumn<bool>("fromInside");
  QTest::addColumn<QPointF>("move");
  QTest::addColumn<int>("flags");
  QTest::addColumn<QPointF>("expected");
  QTest::newRow("100 %") << 1.0 << false << QPointF(15, -10) << int(ECModifierNone) << QPointF(15, -10);
  // The offset is in canvas units: at 400 % a move of 3.5 covers 14 view pixels, yet 3.5 is what
  // must be stored.
  QTest::newRow("400 %") << 4.0 << false << QPointF(3.5, 2.25) << int(ECModifierNone) << QPointF(3.5, 2.25);
  // Shift keeps the larger component of the move and zeroes the other: 20 against 6 leaves (20,
  // 0), and in the next row 4 against -18 leaves (0, -18).
  QTest::newRow("Shift keeps it horizontal") << 1.0 << false << QPointF(20, 6) << int(ECModifierShift) << QPointF(20, 0);
  QTest::newRow("Shift keeps it vertical") << 1.0 << false << QPointF(4, -18) << int(ECModifierShift) << QPointF(0, -18);
  QTest::newRow("from inside the object") << 1.0 << true << QPointF(-12, 8) << int(ECModifierNone) << QPointF(-12, 8);
}

void TestPatternMode::originHandleDragsTheOffsetInOneStep() {
  QFETCH(double, zoom);
  QFETCH(bool, fromInside);
  QFETCH(QPointF, move);
  QFETCH(int, flags);
  QFETCH(QPointF, expected);
  PatternFixture f;
  f.layer.setZoomFactor(zoom);
  f.layer.enterSingleObjectToolModeForObject(f.fill);
  QVERIFY(f.adaptor());
  QCOMPARE(f.layer.currentTool()->identifier(), QStringLiteral("patternOffset"));
  const QPointF origin = *f.adaptor()->originInCanvas();
  QCOMPARE(origin, f.rect->maskRect().topLeft());
  const double scaleBefore = f.fill->patternScale();
  // A press away from the handle must move the offset by the drag's distance, not make the origin
  // jump to the pointer.
  const QPointF from = fromInside ? f.rect->maskRect().center() : origin;
  f.drag(from, from + move, ECModifierFlags(flags));
  QCOMPARE(f.fill->patternOffset(), expected);
  // The drag must not have been taken by the scale handle.
  QCOMPARE(f.fill->patternScale(), scaleBefore);
  QCOMPARE(*f.adaptor()->originInCanvas(), origin + expected);
  QVERIFY(f.layer.isInSingleObjectToolMode());
  QCOMPARE(f.undo.undoCount(), 1);
  f.undo.undo();
  QCOMPARE(f.fill->patternOffset(), QPointF());
  f.undo.redo();
  QCOMPARE(f.fill->patternOffset(), expected);
}

void TestPatternMode::escapeDuringAnOffsetDragPutsItBack() {
  PatternFixture f;
  f.layer.enterSingleObjectToolModeForObject(f.fill);
  const QPointF origin = *f.adaptor()->originInCanvas();
  // The mouse events are sent one by one, as the cancel has to come between the move and the
  // release.
  f.layer.mouseDownAtPoint(f.view(origin), ECModifierNone, 1);
  f.layer.mouseDraggedToPoint(f.view(origin + QPointF(30, 30)), ECModifierNone);
  QCOMPARE(f.fill->patternOffset(), QPointF(30, 30));
  f.layer.cancelCurrentMouseAction();
  QCOMPARE(f.fill->patternOffset(), QPointF());
  // The release still arrives after the cancel, and must not apply the dropped offset again.
  f.layer.mouseUpAtPoint(f.view(origin + QPointF(30, 30)), ECModifierNone);
  QCOMPARE(f.fill->patternOffset(), QPointF());
  QVERIFY(!f.undo.canUndo());
}

void TestPatternMode::scaleHandleTurnsAboutTheTileOrigin() {
  PatternFixture f;
  {
    // Unregistered, so that the count of 1 at the end is the handle's drag alone.
    ECUndoRegistrationDisabler off(&f.undo);
    f.fill->setPatternOffset({10, 20});
  }
  f.layer.enterSingleObjectToolModeForObject(f.fill);
  const QPointF origin = *f.adaptor()->originInCanvas();
  QCOMPARE(origin, f.rect->maskRect().topLeft() + QPointF(10, 20));
  const double side = ECPatternSingleObjectToolsModeAdaptor::tileSide;
  QCOMPARE(*f.adaptor()->scaleHandleInCanvas(), origin + QPointF(side, 0));
  // The handle goes from one side to the right of the origin to 1.5 sides below it. The distance
  // grows from side to 1.5 * side, giving scale 1.5, and with y pointing down the turn from right
  // to down is +90 degrees.
  f.drag(origin + QPointF(side, 0), origin + QPointF(0, 1.5 * side));
  QVERIFY(std::abs(f.fill->patternScale() - 1.5) < 1e-9);
  QVERIFY(std::abs(f.fill->patternRotation() - 90) < 1e-9);
  // The tile origin is the pivot, so scaling and turning leave the offset alone.
  QCOMPARE(f.fill->patternOffset(), QPointF(10, 20));
  QCOMPARE(f.undo.undoCount(), 1);
}

void TestPatternMode::offsetArchives_data() {
  QTest::addColumn<QPointF>("offset");
  QTest::addColumn<QString>("edit");
  QTest::addColumn<QPointF>("expected");
  QTest::newRow("kept") << QPointF(12.5, -7.25) << QString() << QPointF(12.5, -7.25);
  QTest::newRow("older file without it") << QPointF(12.5, -7.25) << QStringLiteral("remove") << QPointF();
  // Each coordinate is limited by itself and keeps its sign: 1e300 reads as 1e6 and -1e300 as
  // -1e6.
  QTest::newRow("far out of range is limited") << QPointF() << QStringLiteral("huge") << QPointF(1e6, -1e6);
}

void TestPatternMode::offsetArchives() {
  QFETCH(QPointF, offset);
  QFETCH(QString, edit);
  QFETCH(QPointF, expected);
  auto filter = std::make_shared<ECFillWithPatternFilter>();
  filter->setPatternOffset(offset);
  // The key is required for a zero offset too, which is what the "huge" row sets. It also makes
  // sure that "remove" has something to remove.
  QVERIFY(ECArchiveWriter().encodeObject(*filter).value(QStringLiteral("properties")).toObject().contains(QStringLiteral("patternOffset")));
  const auto read = roundTrip(*filter, [&](QJsonObject& properties) {
    // The "kept" row has an empty edit, matches neither name and passes through unchanged.
    if (edit == QLatin1String("remove")) properties.remove(QStringLiteral("patternOffset"));
    // A point as the writer writes it, with values no canvas holds.
    if (edit == QLatin1String("huge")) properties.insert(QStringLiteral("patternOffset"), QJsonArray{1e300, -1e300});
  });
  QVERIFY(read);
  QCOMPARE(read->patternOffset(), expected);
  QCOMPARE(read->patternScale(), filter->patternScale());
}

void TestPatternMode::offsetShiftsTheDrawnTiles() {
  auto rect = std::make_shared<ECRectObject>();
  rect->setFrame(QRectF(0, 0, 160, 120));
  auto fill = std::make_shared<ECFillWithPatternFilter>(rect.get());
  rect->addFilter(fill);
  fill = std::dynamic_pointer_cast<ECFillWithPatternFilter>(rect->typedFilters().last());
  // Without a tile to draw, the pictures below would have nothing to shift.
  QVERIFY(fill->pattern() && !fill->pattern()->tile().isNull());
  const QRectF area(0, 0, 160, 120);
  const QImage plain = render(rect, area);
  const QPoint shift(9, 5);
  fill->setPatternOffset(shift);
  const QImage shifted = render(rect, area);
  // A fill of one even colour would pass the pixel comparison below at any shift, so the pictures
  // must differ first.
  QVERIFY(plain != shifted);
  // Inside the shape, away from its edges, every pixel is the unshifted one moved by the offset.
  int compared = 0;
  // The ranges leave room for the shift: x reaches 139 + 9 = 148 of 160 and y reaches 99 + 5 = 104
  // of 120, so both samples stay inside the shape.
  for (int y = 10; y < 100; ++y) {
    for (int x = 10; x < 140; ++x) {
      const QRgb a = plain.pixel(x, y), b = shifted.pixel(x + shift.x(), y + shift.y());
      // Up to 2 levels a channel are allowed for rounding.
      QVERIFY2(std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2,
               qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
      ++compared;
    }
  }
  QVERIFY(compared > 0);
}

void TestPatternMode::importActionSetsTheCompletedPattern() {
  PatternFixture f;
  f.layer.enterSingleObjectToolModeForObject(f.fill);
  auto* adaptor = f.adaptor();
  const auto before = f.fill->pattern();
  // Without a hook the action does nothing.
  adaptor->performToolAction(QStringLiteral("importImageAsPattern"));
  QCOMPARE(f.fill->pattern(), before);

  QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
  tile.fill(Qt::red);
  const auto imported = std::make_shared<ECPattern>(QStringLiteral("imported"), tile);
  std::function<void(ECRef<ECPattern>)> completion;
  int calls = 0;
  // The hook only stores the completion, so the test decides when the import finishes and with
  // what.
  adaptor->setImportImageAsPatternBlock([&](std::function<void(ECRef<ECPattern>)> done) {
    ++calls;
    completion = std::move(done);
  });
  // Other action names must not reach the hook.
  adaptor->performToolAction(QStringLiteral("somethingElse"));
  QCOMPARE(calls, 0);
  adaptor->performToolAction(QStringLiteral("importImageAsPattern"));
  QCOMPARE(calls, 1);
  QCOMPARE(f.fill->pattern(), before);  // nothing until the completion
  completion(nullptr);                   // cancelled
  QCOMPARE(f.fill->pattern(), before);
  QVERIFY(!f.undo.canUndo());
  completion(imported);
  QCOMPARE(f.fill->pattern(), imported);
  QCOMPARE(adaptor->currentPattern(), imported);
  // The import is the only registered change, so one undo brings back the first pattern.
  f.undo.undo();
  QCOMPARE(f.fill->pattern(), before);
  // A completion after the style is gone changes nothing and does not crash.
  {
    // A registered removal could keep the fill alive in its undo step, and the weak reference
    // would never expire.
    ECUndoRegistrationDisabler off(&f.undo);
    f.rect->removeFilter(f.fill);
  }
  const ECWeak<ECFillWithPatternFilter> weak = f.fill;
  f.fill.reset();
  // With the fill still alive, the call below would not exercise a completion that outlives it, so
  // the test is skipped rather than passed.
  if (!weak.expired()) QSKIP("the removed style is still held elsewhere");
  completion(imported);
}

int main(int argc, char** argv) {
  // Comes before the application object, which reads environment variables while it is
  // constructed.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestPatternMode t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_patternmode.moc"
