// Hit testing and rubber bands through the compositor's index of object bounds answer what a walk over every
// top-level object answers: on mixed drawings with rotated, grouped, stroked (strokes cut to one side too), locked
// objects and objects cut by the canvas edge or far past it, with border objects, and after moves, undo, deletes
// and reorders.
#include "../../../bench/support/BenchDrawing.h"
#include "ECCompositor.h"
#include "ECRenderPlanner.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QtTest>

namespace {
// The rule hit testing applies, object by object, back to front.
ECBaseObjectList bruteForce(const ECObjectsContainer& c, const QPointF& p, double zoom, bool includeLocked,
                            const ECBaseObjectList& border) {
  ECBaseObjectList out;
  const double slop = 4 / zoom;
  for (const auto& o : c.objects()) {
    if (!ECRenderPlanner::isShown(*o, ECRenderSettings{}) || (o->locked() && !includeLocked)) continue;
    bool hit = o->canvasOutlinePath().contains(p);
    if (!hit && border.contains(o)) {
      const QRectF r = o->maskRect();
      hit = r.adjusted(-slop, -slop, slop, slop).contains(p) && !r.adjusted(slop, slop, -slop, -slop).contains(p);
    }
    if (hit) out.append(o);
  }
  return out;
}
}  // namespace

class TestHitIndex : public QObject {
  Q_OBJECT
 private slots:
  void agreesWithWalk_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<double>("zoom");
    QTest::newRow("small") << 100 << 7u << 1.0;
    QTest::newRow("dense, zoomed in") << 1000 << 4711u << 3.0;
    QTest::newRow("zoomed out") << 600 << 99u << 0.25;
  }
  void agreesWithWalk() {
    QFETCH(int, count);
    QFETCH(quint32, seed);
    QFETCH(double, zoom);
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    container->setSize(QSizeF(800, 600));
    const auto drawing = Bench::addDrawing(container.get(), count, seed);
    QRandomGenerator rng(seed);
    const auto& top = drawing.topLevel;
    for (int i = 0; i < top.size(); i += 7) top[i]->setRotation(rng.bounded(360));
    for (int i = 3; i < top.size(); i += 19) top[i]->setLocked(true);
    // Strokes cut to one side of the outline; objects cut by the canvas edge, and one far past it.
    container->setClipsToBounds(true);
    for (int i = 5; i < top.size(); i += 13) {
      auto stroke = std::make_shared<ECStrokeFilter>();
      stroke->setWidth(6);
      stroke->setStrokePosition(i % 2 ? ECStrokeOutside : ECStrokeInside);
      top[i]->addFilter(stroke);
    }
    for (int i = 4; i < top.size(); i += 17) top[i]->moveByDelta(QPointF(-top[i]->maskRect().left() - 30, 0));
    const ECBaseObjectRef far = top[top.size() / 2];
    far->moveByDelta(QPointF(4000, 2500));
    ECCompositor compositor(container);
    compositor.setZoomFactor(zoom);
    ECBaseObjectList border;
    for (int i = 0; i < top.size(); i += 11) border.append(top[i]);

    int hits = 0;
    int inBands = 0;
    auto check = [&](const char* when) {
      // Rubber bands: the objects whose outline meets a rectangle, of every size up to the whole canvas.
      for (int k = 0; k < 60; ++k) {
        const double w = rng.bounded(k % 4 == 0 ? 900.0 : 120.0), h = rng.bounded(k % 4 == 0 ? 700.0 : 90.0);
        const QRectF band(rng.bounded(900.0) - 50 - w / 2, rng.bounded(700.0) - 50 - h / 2, w, h);
        ECBaseObjectList expected, got;
        for (const auto& o : container->objects()) {
          if (o->canvasOutlinePath().intersects(band)) expected.append(o);
        }
        for (const auto& o : compositor.orderedObjectsWithBoundsMeetingRect(band)) {
          if (o->canvasOutlinePath().intersects(band)) got.append(o);
        }
        inBands += expected.size();
        QVERIFY2(got == expected, qPrintable(QStringLiteral("%1, band %2,%3 %4x%5: %6 objects, walk %7")
                                                 .arg(when)
                                                 .arg(band.x())
                                                 .arg(band.y())
                                                 .arg(w)
                                                 .arg(h)
                                                 .arg(got.size())
                                                 .arg(expected.size())));
      }
      for (int k = 0; k < 400; ++k) {
        const QPointF p = k == 0 ? far->maskRect().center() : QPointF(rng.bounded(900.0) - 50, rng.bounded(700.0) - 50);
        const bool locked = k % 2;
        const auto expected = bruteForce(*container, p, zoom, locked, border);
        const auto got = compositor.orderedObjectsOnPoint(p * zoom, locked, border);
        hits += expected.size();
        QVERIFY2(got == expected, qPrintable(QStringLiteral("%1 at %2,%3: %4 objects, walk %5")
                                                 .arg(when)
                                                 .arg(p.x())
                                                 .arg(p.y())
                                                 .arg(got.size())
                                                 .arg(expected.size())));
      }
    };
    check("fresh");
    if (QTest::currentTestFailed()) return;
    QVERIFY(hits > 0);
    QVERIFY(inBands > 0);

    // Loose shapes and group members move, some turn; one undo step takes them all back.
    {
      ECUndoGroupGuard step(&undo);
      for (int i = 0; i < drawing.loose.size(); i += 3)
        drawing.loose[i]->moveByDelta(QPointF(rng.bounded(200) - 100, 40));
      for (const auto& g : drawing.groups) {
        const auto members = std::static_pointer_cast<ECGroupObject>(g)->subObjects();
        if (!members.isEmpty()) members.first()->moveByDelta(QPointF(-60, rng.bounded(120) - 60));
      }
      for (int i = 1; i < top.size(); i += 9) top[i]->setRotation(rng.bounded(360));
    }
    check("moved");
    if (QTest::currentTestFailed()) return;
    QVERIFY(undo.undo());
    check("move undone");
    if (QTest::currentTestFailed()) return;

    ECBaseObjectList gone;
    for (int i = 2; i < top.size(); i += 5) gone.append(top[i]);
    {
      ECUndoGroupGuard step(&undo);
      container->removeObjects(gone);
      container->reorderObject(container->objects().first(), -1);
    }
    check("deleted and reordered");
    if (QTest::currentTestFailed()) return;
    QVERIFY(undo.undo());
    check("delete undone");
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestHitIndex t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_hitindex.moc"
