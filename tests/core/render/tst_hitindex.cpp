// Hit testing and rubber bands through the compositor's index of object bounds answer what a walk over every
// top-level object answers: on mixed drawings with rotated, grouped, stroked (strokes cut to one side too), locked
// objects and objects cut by the canvas edge or far past it, with border objects, and after moves, undo, deletes
// and reorders.
#include "../../../bench/support/BenchDrawing.h"
#include "ECCompositor.h"
#include "ECObjectBoundsIndex.h"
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
  // Four screen pixels in canvas units: 4 at zoom 1, about 1.3 at zoom 3 and 16 at zoom 0.25, so
  // the ring stays equally wide on screen.
  const double slop = 4 / zoom;
  for (const auto& o : c.objects()) {
    if (!ECRenderPlanner::isShown(*o, ECRenderSettings{}) || (o->locked() && !includeLocked)) continue;
    bool hit = o->canvasOutlinePath().contains(p);
    if (!hit && border.contains(o)) {
      const QRectF r = o->maskRect();
      // A border object is also hit near its frame: within the slop outside or inside the edge,
      // but not deeper in, where the outline alone decides.
      hit = r.adjusted(-slop, -slop, slop, slop).contains(p) && !r.adjusted(slop, slop, -slop, -slop).contains(p);
    }
    if (hit) out.append(o);
  }
  return out;
}
}  // namespace

// Tests the index at two levels: on its own with plain rectangles, and behind the compositor with
// a real drawing. Both tests keep a simple model beside the index, change the two alike, and run
// the same check after each kind of change, so a failure names the step that broke the agreement.
class TestHitIndex : public QObject {
  Q_OBJECT
 private slots:
  // The index alone against a walk over its rectangles, where their sizes make its cells grow as they come
  // (and as they move and grow later), with a few huge and unbounded ones among them.
  void indexAgreesWithWalk_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("side");
    QTest::newRow("cells as the count sizes them") << 300 << 4.0;
    QTest::newRow("cells grow as rectangles grow") << 3000 << 80.0;
    QTest::newRow("cells grow as rectangles come") << 3000 << 200.0;
    QTest::newRow("few and large") << 100 << 300.0;
  }
  void indexAgreesWithWalk() {
    QFETCH(int, count);
    QFETCH(double, side);
    QRandomGenerator rng(static_cast<quint32>(count));
    const QRectF area(0, 0, 1000, 800);
    std::vector<QRectF> rects(static_cast<size_t>(count));
    std::vector<int> keys(static_cast<size_t>(count));  // their addresses are the keys
    std::vector<qsizetype> orders(static_cast<size_t>(count));
    // Mixes awkward shapes in by index: huge ones, one kind of infinite width, some without a
    // minimum width, and every fourth with a negative width, which has to count as its normalized
    // form.
    auto randomRect = [&](int i, double scale) {
      if (i % 97 == 5) return QRectF(-1e6, -1e6, 2e6, 2e6);
      if (i % 131 == 7) return QRectF(0, 0, qInf(), 10);
      const double w = rng.bounded(scale * side) + (i % 3 == 0 ? 0 : 1), h = rng.bounded(scale * side);
      return QRectF(rng.bounded(1100.0) - 50, rng.bounded(900.0) - 50, i % 4 == 0 ? -w : w, h);
    };
    ECObjectBoundsIndex index;
    index.reset(area, count);
    for (int i = 0; i < count; ++i) {
      rects[size_t(i)] = randomRect(i, 1);
      orders[size_t(i)] = i;
      index.insert(&keys[size_t(i)], rects[size_t(i)], i);
    }
    auto check = [&](const char* when) {
      for (int k = 0; k < 80; ++k) {
        const QRectF band(rng.bounded(1100.0) - 50, rng.bounded(900.0) - 50, rng.bounded(k % 5 ? 60.0 : 700.0),
                          rng.bounded(80.0));
        // The range of orders is half open. Most bands start at 0, every third at a random order,
        // and the even ones end at a random distance from the start, which may lie past the count.
        const qsizetype from = k % 3 ? 0 : rng.bounded(count), to = k % 2 ? count : from + rng.bounded(count);
        std::vector<qsizetype> got;
        // An object that meets both bands must be reported once, as the walk adds it once and the
        // comparison would show a duplicate.
        index.appendOrdersMeeting({band, band.translated(30, 10)}, got, from, to);
        // The index may return orders in any sequence here, so both lists are sorted before they
        // are compared.
        std::sort(got.begin(), got.end());
        std::vector<qsizetype> expected;
        for (int i = 0; i < count; ++i) {
          if (orders[size_t(i)] < from || orders[size_t(i)] >= to) continue;
          const QRectF r = rects[size_t(i)].normalized();
          auto meets = [&](const QRectF& b) {
            // Rectangles without a finite size meet everything. For the others, touching edges
            // count, unlike with QRectF::intersects(), so the index has to include its borders.
            return !std::isfinite(r.width() + r.height()) ||
                   (r.left() <= b.right() && b.left() <= r.right() && r.top() <= b.bottom() && b.top() <= r.bottom());
          };
          if (meets(band) || meets(band.translated(30, 10))) expected.push_back(orders[size_t(i)]);
        }
        std::sort(expected.begin(), expected.end());
        QVERIFY2(got == expected, qPrintable(QStringLiteral("%1, band %2: %3 found, %4 meet")
                                                 .arg(when)
                                                 .arg(k)
                                                 .arg(got.size())
                                                 .arg(expected.size())));
        const QPointF p = band.center();
        std::vector<std::pair<qsizetype, const void*>> byOrder;
        for (int i = 0; i < count; ++i) {
          const QRectF r = rects[size_t(i)].normalized();
          if (!std::isfinite(r.width() + r.height()) ||
              (r.left() <= p.x() && p.x() <= r.right() && r.top() <= p.y() && p.y() <= r.bottom()))
            byOrder.emplace_back(orders[size_t(i)], &keys[size_t(i)]);
        }
        // Sorts by order, which no two rectangles share, so the address never decides.
        std::sort(byOrder.begin(), byOrder.end());
        QList<const void*> at;
        for (const auto& [order, key] : byOrder) at.append(key);
        // Compared without sorting the answer: for points the index itself must return the keys in
        // ascending order.
        QVERIFY2(index.keysAt(p) == at, qPrintable(QStringLiteral("%1, point %2").arg(when).arg(k)));
      }
    };
    check("built");
    // A failed check inside the lambda leaves just the lambda, so the test has to stop itself here
    // before it changes anything more.
    if (QTest::currentTestFailed()) return;
    // Small moves within their cells, moves far off, and rectangles growing four times over.
    for (int i = 0; i < count; i += 2) {
      // Of the even indices, 2, 10, 18 and so on are nudged; the rest get a new place and sides up
      // to four times as long, 320 instead of 80 in the second row.
      rects[size_t(i)] = i % 8 == 2 ? rects[size_t(i)].translated(0.5, -0.25) : randomRect(i, 4);
      index.update(&keys[size_t(i)], rects[size_t(i)]);
    }
    check("moved and grown");
    if (QTest::currentTestFailed()) return;
    for (int i = 1; i < count; i += 3) {
      rects[size_t(i)] = randomRect(i, 2);
      // These keys are already in the index, so inserting them again has to replace the old
      // rectangle; an entry left behind would show as a duplicate or a false hit.
      index.insert(&keys[size_t(i)], rects[size_t(i)], i);
    }
    check("inserted again");
    if (QTest::currentTestFailed()) return;
    // Orders given anew where they stand (a restack): every fifth past all the others, in reverse.
    for (int i = 0; i < count; i += 5) {
      // With 300 rectangles, index 0 gets order 600, 5 gets 595 and 295 gets 305, so all stay
      // distinct and above the untouched ones.
      orders[size_t(i)] = 2 * count - i;
      index.insert(&keys[size_t(i)], rects[size_t(i)], orders[size_t(i)]);
    }
    check("ordered anew");
  }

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
    // Undo steps are bounded by the guards further down, not by passes of an event loop, which
    // this test does not run.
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
      // Odd indices get the stroke outside and even ones inside: 5 outside, 18 inside, 31 outside.
      stroke->setStrokePosition(i % 2 ? ECStrokeOutside : ECStrokeInside);
      top[i]->addFilter(stroke);
    }
    // Puts the left edge at -30 wherever it was: an object starting at 200 moves by -230.
    for (int i = 4; i < top.size(); i += 17) top[i]->moveByDelta(QPointF(-top[i]->maskRect().left() - 30, 0));
    const ECBaseObjectRef far = top[top.size() / 2];
    far->moveByDelta(QPointF(4000, 2500));
    // One compositor serves all the checks, so its index has to follow every later move, undo,
    // delete and reorder.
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
        // Placed by its centre, which ranges from -50 to 850 across and -50 to 650 down, so bands
        // also hang over the 800 × 600 canvas or lie outside it.
        const QRectF band(rng.bounded(900.0) - 50 - w / 2, rng.bounded(700.0) - 50 - h / 2, w, h);
        ECBaseObjectList expected, got;
        for (const auto& o : container->objects()) {
          if (o->canvasOutlinePath().intersects(band)) expected.append(o);
        }
        // The compositor picks candidates by bounds alone. It may name too many, which the outline
        // test removes, but must not miss one, and has to keep the stacking order.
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
      // Random points, and points on the rings of the border objects and near their positions.
      QList<QPointF> points;
      for (int k = 0; k < 400; ++k)
        points.append(k == 0 ? far->maskRect().center() : QPointF(rng.bounded(900.0) - 50, rng.bounded(700.0) - 50));
      // Half the slop of 4 / zoom, so at any zoom these points fall inside the ring rather than on
      // its limit.
      const double ring = 2 / zoom;
      for (const auto& b : border) {
        const QRectF r = b->maskRect();
        points.append({r.center().x(), r.top() - ring});
        points.append({r.right() - ring, r.center().y()});
        points.append(b->position() + QPointF(ring, -ring));
      }
      for (qsizetype k = 0; k < points.size(); ++k) {
        const QPointF p = points[k];
        const bool locked = k % 2;
        const auto expected = bruteForce(*container, p, zoom, locked, border);
        // Points are passed in zoomed view coordinates, while the walk takes canvas ones: at zoom
        // 3, (100, 50) becomes (300, 150). The bands above are given in canvas coordinates.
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
    // Guards against a check that passes because neither side ever found anything.
    QVERIFY(hits > 0);
    QVERIFY(inBands > 0);

    // Loose shapes and group members move, some turn; one undo step takes them all back.
    {
      // Gathers all the changes in this block into one step, so the single undo() after it has to
      // take back every move and rotation.
      ECUndoGroupGuard step(&undo);
      for (int i = 0; i < drawing.loose.size(); i += 3)
        drawing.loose[i]->moveByDelta(QPointF(rng.bounded(200) - 100, 40));
      for (const auto& g : drawing.groups) {
        const auto members = std::static_pointer_cast<ECGroupObject>(g)->subObjects();
        // Moves a member and not its group, so the index has to notice that the bounds of the
        // top-level object changed through something inside it.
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
    // An index such as 22 is also in the border list, so rings of removed objects are still probed
    // and must no longer answer.
    for (int i = 2; i < top.size(); i += 5) gone.append(top[i]);
    {
      ECUndoGroupGuard step(&undo);
      container->removeObjects(gone);
      container->reorderObject(container->objects().first(), -1);
    }
    check("deleted and reordered");
    if (QTest::currentTestFailed()) return;
    // Brings back the removed objects and the old stacking order together; as results are compared
    // in order, a wrong position fails even if every object is there.
    QVERIFY(undo.undo());
    check("delete undone");
  }
};

int main(int argc, char** argv) {
  // Comes before the application object and any use of shared state, so both start out in the
  // isolated environment.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestHitIndex t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_hitindex.moc"
