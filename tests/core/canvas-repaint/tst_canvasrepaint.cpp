// Repainting only what the layer asks for, from its per-object bitmaps, must give the very pixels of a
// fresh layer painting everything: after drags, zooms, style, visibility and order changes, undo, and in
// every rendering mode. And the bitmaps must put the objects where, and in the order, the compositor
// draws them.

#include "ECCanvasRootLayer.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECEffectFilters.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECLabel.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECStrokeFilter.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QtTest>
#include <functional>

namespace {
const QSize kView(700, 500);

// A document of overlapping shapes, each with a colour fill and a stroke, and a layer showing it that
// repaints an image the way a view would: only the rectangles it is asked to.
struct Scene {
  ECUndoManager undo;
  ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECObjectsContainer* container = document->objectsContainer();
  ECBaseObjectList objects;
  ECCanvasRootLayer layer;
  QImage image{kView, QImage::Format_ARGB32_Premultiplied};
  QRegion dirty;

  Scene() {
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    {
      ECUndoRegistrationDisabler off(&undo);
      container->setSize(QSizeF(600, 420));
      container->setSnappingEnabled(false);
      for (int i = 0; i < 24; ++i) {
        ECRef<ECBaseObject> o;
        if (i % 2) o = std::make_shared<ECEllipseObject>(container);
        else o = std::make_shared<ECRectObject>(container);
        // Spread over the canvas and overlapping their neighbours in z.
        o->setFrame(QRectF(15 + (i * 53) % 480, 12 + (i * 37) % 330, 70 + (i % 5) * 9, 55 + (i % 3) * 13));
        auto fill = std::make_shared<ECFillWithColorFilter>();
        fill->setColor(QColor::fromHsv((i * 47) % 360, 170, 210));
        o->addFilter(fill);
        o->addFilter(std::make_shared<ECStrokeFilter>());
        container->addNewlyCreatedObject(o);
        objects.append(o);
      }
    }
    undo.removeAllActions();
    QObject::connect(&layer, &ECCanvasRootLayer::needsDisplayInRect, [this](const QRectF& r) { dirty += r.toAlignedRect(); });
    layer.setFrame(QRectF(QPointF(0, 0), kView));
    layer.setDocument(document);
    image.fill(Qt::black);
    dirty = QRect(QPoint(0, 0), kView);
    repaint();
  }
  ~Scene() { layer.teardown(); }

  void repaint() {
    // Changes reach the layer as the event loop delivers them, as in the application.
    QCoreApplication::processEvents();
    if (dirty.isEmpty()) return;
    QPainter p(&image);
    layer.paintRegion(p, dirty);
    dirty = QRegion();
  }
  QPointF view(const QPointF& canvas) const { return layer.convertPointFromCanvasCoordinatesToRootLayer(canvas); }

  // Everything painted by a new layer on the same document, in the same state.
  QImage freshPaint() const {
    ECCanvasRootLayer fresh;
    fresh.setFrame(QRectF(QPointF(0, 0), kView));
    fresh.setDocument(document);
    fresh.setZoomFactor(layer.zoomFactor());
    fresh.setRenderingMode(layer.renderingMode());
    fresh.setSelectedObjects(layer.selectedObjects());
    QImage out(kView, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    {
      QPainter p(&out);
      fresh.paintRegion(p, QRegion(QRect(QPoint(0, 0), kView)));
    }
    fresh.teardown();
    return out;
  }

  // Drags the objects at indices (selected) by a canvas delta in steps, repainting after each.
  void drag(const QList<int>& indices, const QPointF& delta, int steps = 5) {
    ECBaseObjectList chosen;
    for (int i : indices) chosen.append(objects[i]);
    layer.setSelectedObjects(chosen);
    repaint();
    // Grabbed where the first chosen object is topmost, so the press keeps the selection.
    const ECRef<ECBaseObject> top = chosen.last();
    const QPointF grab = top->maskRect().center();
    layer.mouseDownAtPoint(view(grab), ECModifierNone, 1);
    repaint();
    for (int s = 1; s <= steps; ++s) {
      layer.mouseDraggedToPoint(view(grab + delta * (double(s) / steps)), ECModifierNone);
      repaint();
    }
    layer.mouseUpAtPoint(view(grab + delta), ECModifierNone);
    repaint();
    // Off the canvas, so no object shows the hover outline a fresh layer would not draw.
    layer.mouseMovedToPoint(view(QPointF(-200, -200)), ECModifierNone);
    repaint();
  }
};

// Where two images differ, for the failure message.
QString firstDifference(const QImage& a, const QImage& b) {
  QRect where;
  int count = 0;
  QString first;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      if (first.isEmpty()) first = QStringLiteral("(%1, %2): %3 vs %4").arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16);
      where |= QRect(x, y, 1, 1);
      ++count;
    }
  }
  return QStringLiteral("%1 pixels differ within %2,%3 %4x%5, first %6")
      .arg(count).arg(where.x()).arg(where.y()).arg(where.width()).arg(where.height()).arg(first);
}
}  // namespace

class TestCanvasRepaint : public QObject {
  Q_OBJECT
 private slots:
  void incrementalRepaintEqualsFreshPaint_data();
  void incrementalRepaintEqualsFreshPaint();
  void bitmapsMatchTheCompositorsDrawing_data();
  void bitmapsMatchTheCompositorsDrawing();
  void bitmapBudgetIsKeptAndChangesNoPixel();
  void objectsBlendingWithTheBackdropAreDrawnFromPlanes();
};

using Action = std::function<void(Scene&)>;

void TestCanvasRepaint::incrementalRepaintEqualsFreshPaint_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<double>("zoom");
  QTest::addColumn<Action>("action");
  QTest::addColumn<bool>("changes");
  auto dragInterleaved = [](Scene& s) { s.drag({2, 9, 13, 20}, QPointF(37, 23)); };
  auto dragFractional = [](Scene& s) { s.drag({5, 6}, QPointF(12.3, -7.6), 7); };
  for (int mode : {0, 1, 2}) {
    for (double zoom : {1.0, 1.5}) {
      const QByteArray tag = "mode " + QByteArray::number(mode) + " zoom " + QByteArray::number(zoom);
      QTest::newRow(tag + ": drag of interleaved objects") << mode << zoom << Action(dragInterleaved) << true;
      QTest::newRow(tag + ": drag by fractions of a pixel") << mode << zoom << Action(dragFractional) << true;
    }
  }
  QTest::newRow("zoom change, then a drag") << 0 << 1.0 << Action([](Scene& s) {
    s.layer.setZoomFactor(0.75);
    s.repaint();
    s.drag({3, 4, 17}, QPointF(-20, 30));
  }) << true;
  QTest::newRow("undo of a drag") << 0 << 1.0 << Action([](Scene& s) {
    s.drag({1, 8, 15}, QPointF(40, 10));
    s.undo.undo();
    s.repaint();
  }) << true;
  QTest::newRow("fill colour change") << 0 << 1.0 << Action([](Scene& s) {
    auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(s.objects[7]->typedFilters().first());
    QVERIFY(fill);
    fill->setColor(QColor(20, 200, 40));
    s.repaint();
  }) << true;
  QTest::newRow("style added") << 0 << 1.0 << Action([](Scene& s) {
    auto fill = std::make_shared<ECFillWithColorFilter>();
    fill->setColor(QColor(250, 250, 0, 160));
    s.objects[11]->addFilter(fill);
    s.repaint();
  }) << true;
  QTest::newRow("hidden object") << 0 << 1.0 << Action([](Scene& s) {
    s.objects[10]->setEnabled(false);
    s.repaint();
  }) << true;
  QTest::newRow("opacity change") << 0 << 1.0 << Action([](Scene& s) {
    s.objects[12]->setOpacity(0.4);
    s.repaint();
  }) << true;
  QTest::newRow("brought to front and sent to back") << 0 << 1.0 << Action([](Scene& s) {
    s.container->bringToFront(s.objects[0]);
    s.repaint();
    s.container->sendToBack(s.objects[23]);
    s.repaint();
  }) << true;
  QTest::newRow("frame change") << 0 << 1.0 << Action([](Scene& s) {
    s.objects[14]->setFrame(QRectF(200.25, 150.5, 140, 33));
    s.repaint();
  }) << true;
  QTest::newRow("object removed") << 0 << 1.0 << Action([](Scene& s) {
    s.container->removeObject(s.objects[16]);
    s.repaint();
  }) << true;
  QTest::newRow("objects of a label hidden") << 0 << 1.0 << Action([](Scene& s) {
    auto label = std::make_shared<ECLabel>();
    s.container->addLabel(label);
    s.objects[3]->setAssignedLabel(label);
    s.objects[18]->setAssignedLabel(label);
    s.repaint();
    // Only the objects without a label stay visible.
    s.container->setVisibleLabelsOfObjects(QSet<ECLabel*>{nullptr});
    s.repaint();
  }) << true;
  QTest::newRow("rendering mode switched") << 0 << 1.0 << Action([](Scene& s) {
    s.layer.setRenderingMode(2);
    s.repaint();
    s.layer.setRenderingMode(0);
    s.repaint();
  }) << false;
}

void TestCanvasRepaint::incrementalRepaintEqualsFreshPaint() {
  QFETCH(int, mode);
  QFETCH(double, zoom);
  QFETCH(Action, action);
  QFETCH(bool, changes);
  Scene s;
  s.layer.setRenderingMode(mode);
  s.layer.setZoomFactor(zoom);
  s.repaint();
  const QImage before = s.image;
  action(s);
  if (QTest::currentTestFailed()) return;
  const QImage fresh = s.freshPaint();
  if (changes) QVERIFY2(s.image != before, "the action changed nothing on the canvas");
  if (s.image != fresh && qEnvironmentVariableIsSet("DUMP")) {
    s.image.save("/tmp/canvasperf-inc.png");
    fresh.save("/tmp/canvasperf-fresh.png");
  }
  QVERIFY2(s.image == fresh, qPrintable(firstDifference(s.image, fresh)));
}

void TestCanvasRepaint::bitmapsMatchTheCompositorsDrawing_data() {
  QTest::addColumn<double>("zoom");
  QTest::newRow("100 %") << 1.0;
  QTest::newRow("200 %") << 2.0;
  QTest::newRow("50 %") << 0.5;
}

void TestCanvasRepaint::bitmapsMatchTheCompositorsDrawing() {
  // Against the compositor drawing every object's planes straight into one image: only rounding may
  // differ, a wrong place or order would differ by far more.
  QFETCH(double, zoom);
  Scene s;
  s.layer.setZoomFactor(zoom);
  s.repaint();
  const QRectF content = s.layer.currentFrameOfContentArea();
  const QRectF visibleCanvas = s.layer.convertRectFromRootLayerToCanvasCoordinates(content.intersected(QRectF(QPointF(0, 0), kView)));
  const ECImageDescriptor direct = s.layer.compositor()->compositeImageFromObjectRepresentationsOnlyIncludingObjects(
      std::nullopt, visibleCanvas, false, QColor(Qt::white), 1);
  const QImage expected = direct.createCGImageRef().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QRect shown = s.layer.convertRectFromCanvasCoordinatesToRootLayer(visibleCanvas).toAlignedRect();
  QCOMPARE(expected.size(), shown.size());
  // One pixel in from the edges, where the canvas's hairline frame lies.
  const QRect inner = QRect(QPoint(0, 0), shown.size()).adjusted(1, 1, -1, -1);
  const QImage painted = s.image.copy(shown).copy(inner);
  QVERIFY(EmbloraTest::maxChannelDifference(painted, expected.copy(inner)) <= 3);
}

void TestCanvasRepaint::bitmapBudgetIsKeptAndChangesNoPixel() {
  Scene roomy;
  QVERIFY(roomy.layer.compositor()->canvasBitmapBytes() > 0);
  QCOMPARE(roomy.layer.compositor()->canvasObjectsDrawnFromPlanes(), 0);
  for (qint64 budget : {qint64(0), qint64(40000)}) {
    Scene tight;
    tight.layer.compositor()->setCanvasBitmapBudget(budget);
    tight.dirty = QRect(QPoint(0, 0), kView);
    tight.repaint();
    tight.drag({2, 9, 13}, QPointF(25, 14));
    QVERIFY(tight.layer.compositor()->canvasBitmapBytes() <= budget);
    QVERIFY(tight.layer.compositor()->canvasObjectsDrawnFromPlanes() > 0);
    roomy.drag({2, 9, 13}, QPointF(25, 14));
    // Drawn from planes rather than blitted: the same up to rounding.
    QVERIFY(EmbloraTest::maxChannelDifference(tight.image, roomy.image) <= 3);
    roomy.undo.undo();
    roomy.repaint();
  }
}

void TestCanvasRepaint::objectsBlendingWithTheBackdropAreDrawnFromPlanes() {
  // A blend style multiplies with what lies below: as a bitmap of its own it would have nothing below.
  Scene s;
  {
    ECUndoRegistrationDisabler off(&s.undo);
    auto blend = std::make_shared<ECBlendFilter>();
    blend->setBlendMode(ECBlendFilter::Multiply);
    s.objects[5]->addFilter(blend);
  }
  s.repaint();
  QVERIFY(s.layer.compositor()->canvasObjectsDrawnFromPlanes() >= 1);
  const QImage fresh = s.freshPaint();
  QVERIFY2(s.image == fresh, qPrintable(firstDifference(s.image, fresh)));
  s.drag({5}, QPointF(30, 20));
  QVERIFY2(s.image == s.freshPaint(), "after a drag of the blending object");
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestCanvasRepaint t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_canvasrepaint.moc"
