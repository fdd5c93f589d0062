// Repainting only what the layer asks for, from its per-object bitmaps, must give the very pixels of a
// fresh layer painting everything: after drags, zooms, style, visibility and order changes, undo, and in
// every rendering mode. And the bitmaps must put the objects where, and in the order, the compositor
// draws them.

#include "../../../bench/support/BenchDrawing.h"
#include "ECBaseSmartGrid.h"
#include "ECCanvasRootLayer.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECEffectFilters.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECLabel.h"
#include "ECObjectsContainer.h"
#include "ECPathObject.h"
#include "ECRectObject.h"
#include "ECShadowFilters.h"
#include "ECStarObject.h"
#include "ECStrokeFilter.h"
#include "ECTextAndClipartToolsModes.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QtTest>
#include <climits>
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
  // Over the frames repainted so far: tiles shown again from an earlier picture, and objects left out of
  // the tiles as opaque ones hid them.
  int tilesShownAgain = 0;
  int leftOutAsHidden = 0;

  explicit Scene(int count = 24) {
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    {
      ECUndoRegistrationDisabler off(&undo);
      container->setSize(QSizeF(600, 420));
      container->setSnappingEnabled(false);
      for (int i = 0; i < count; ++i) {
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
    // Changes reach the layer as the event loop delivers them, as in the application; what it leaves for a
    // later frame it asks for again, until the picture is complete.
    for (int frame = 0; frame < 100000; ++frame) {
      QCoreApplication::processEvents();
      if (dirty.isEmpty()) return;
      QPainter p(&image);
      layer.paintRegion(p, dirty);
      dirty = QRegion();
      if (layer.compositor()) {
        tilesShownAgain += layer.compositor()->canvasTilesShownAgain();
        leftOutAsHidden += layer.compositor()->canvasObjectsLeftOutAsHidden();
      }
    }
    QFAIL("the canvas never came out complete");
  }
  QPointF view(const QPointF& canvas) const { return layer.convertPointFromCanvasCoordinatesToRootLayer(canvas); }

  // Everything painted by a new layer on the same document, in the same state. asWhileMoving: as a move
  // shows it, the selection outlined without handles (a layer that takes no edits shows none either).
  QImage freshPaint(bool asWhileMoving = false) const {
    ECCanvasRootLayer fresh;
    fresh.setFrame(QRectF(QPointF(0, 0), kView));
    fresh.setDocument(document);
    fresh.setZoomFactor(layer.zoomFactor());
    fresh.setRenderingMode(layer.renderingMode());
    fresh.setSelectedObjects(layer.selectedObjects());
    if (asWhileMoving) fresh.setIsUserEditible(false);
    QImage out(kView, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    QRegion asked(QRect(QPoint(0, 0), kView));
    QObject::connect(&fresh, &ECCanvasRootLayer::needsDisplayInRect, [&](const QRectF& r) { asked += r.toAlignedRect(); });
    for (int frame = 0; frame < 100000 && !asked.isEmpty(); ++frame) {
      {
        QPainter p(&out);
        const QRegion now = asked;
        asked = QRegion();
        fresh.paintRegion(p, now);
      }
      QCoreApplication::processEvents();
    }
    fresh.teardown();
    return out;
  }

  // Drags the objects at indices (selected) by a canvas delta in steps, repainting after each. With
  // eachStep, every step's picture is handed to it.
  void drag(const QList<int>& indices, const QPointF& delta, int steps = 5, const std::function<void(int)>& eachStep = {}) {
    ECBaseObjectList chosen;
    for (int i : indices) chosen.append(objects[i]);
    drag(chosen, delta, steps, eachStep);
  }
  void drag(const ECBaseObjectList& chosen, const QPointF& delta, int steps, const std::function<void(int)>& eachStep) {
    layer.setSelectedObjects(chosen);
    repaint();
    // Grabbed where a chosen object is the one a click takes, so the press keeps the selection.
    QPointF grab = chosen.last()->maskRect().center();
    bool found = false;
    for (const auto& o : chosen) {
      const QRectF m = o->maskRect();
      for (int i = 1; i < 8 && !found; ++i) {
        for (int j = 1; j < 8 && !found; ++j) {
          const QPointF at(m.left() + m.width() * i / 8, m.top() + m.height() * j / 8);
          if (layer.objectAtPoint(view(at)) == o) {
            grab = at;
            found = true;
          }
        }
      }
      if (found) break;
    }
    QVERIFY2(found, "no chosen object can be grabbed");
    layer.mouseDownAtPoint(view(grab), ECModifierNone, 1);
    repaint();
    QCOMPARE(layer.selectedObjects(), chosen);
    for (int s = 1; s <= steps; ++s) {
      layer.mouseDraggedToPoint(view(grab + delta * (double(s) / steps)), ECModifierNone);
      repaint();
      if (eachStep) eachStep(s);
    }
    layer.mouseUpAtPoint(view(grab + delta), ECModifierNone);
    repaint();
    // Off the canvas, so no object shows the hover outline a fresh layer would not draw.
    layer.mouseMovedToPoint(view(QPointF(-200, -200)), ECModifierNone);
    repaint();
  }
};

// A text among the scene's shapes, at order in z, added without an undo step.
ECRef<ECTextObject> addText(Scene& s, const QString& letters, double size, const QPointF& at, int order) {
  ECUndoRegistrationDisabler off(&s.undo);
  auto text = std::make_shared<ECTextObject>(s.container);
  text->textContainer()->setText(letters);
  text->textContainer()->setFontSize(size);
  text->setPosition(at);
  s.container->addNewlyCreatedObject(text);
  s.container->reorderObject(text, order);
  return text;
}

// An opaque shape in front of most of the scene's objects, which then need not be drawn where it hides them.
// Crossing: a path crossing itself at the middle of its bounds, two lobes whose corners hold those of a
// rectangle whose middle they leave open. GradientWithAGap: one colour of its table transparent, which a
// coarse drawing of the gradient steps over and a finer one shows as a line.
enum class Cover { Rectangle, Ellipse, Star, Rotated, Group, Gradient, Stroked, Crossing, GradientWithAGap };
ECBaseObjectRef addCover(Scene& s, Cover kind) {
  ECUndoRegistrationDisabler off(&s.undo);
  auto fill = [](const ECBaseObjectRef& o, const QColor& c) {
    auto f = std::make_shared<ECFillWithColorFilter>();
    f->setColor(c);
    o->addFilter(f);
  };
  ECBaseObjectRef cover;
  const QRectF frame(70.3, 48.6, 330, 240);
  switch (kind) {
    case Cover::Ellipse:
      cover = std::make_shared<ECEllipseObject>(s.container);
      break;
    case Cover::Star:
      cover = std::make_shared<ECStarObject>(s.container);
      break;
    case Cover::Crossing: {
      auto path = std::make_shared<ECPathObject>(s.container);
      QPainterPath lobes;
      lobes.addPolygon(QPolygonF({{25, 0}, {75, 100}, {100, 100}, {100, 0}, {75, 0}, {25, 100}, {0, 100}, {0, 0}}));
      lobes.closeSubpath();
      path->setPath(lobes);
      cover = path;
      break;
    }
    case Cover::Group: {
      auto group = std::make_shared<ECGroupObject>(s.container);
      for (const QRectF& r : {QRectF(60.5, 40.2, 180, 150), QRectF(210.7, 120.4, 200, 170)}) {
        auto member = std::make_shared<ECRectObject>(s.container);
        member->setFrame(r);
        fill(member, QColor(250, 250, 245));
        group->addSubObject(member);
      }
      s.container->addNewlyCreatedObject(group);
      return group;
    }
    default:
      cover = std::make_shared<ECRectObject>(s.container);
      break;
  }
  cover->setFrame(frame);
  if (kind == Cover::Rotated) cover->setRotation(27);
  if (kind == Cover::Gradient || kind == Cover::GradientWithAGap) {
    auto gradient = std::make_shared<ECFillWithGradientFilter>();
    QList<ECGradientStepRef> steps = {std::make_shared<ECGradientStep>(0.0, QColor(255, 255, 255)),
                                      std::make_shared<ECGradientStep>(1.0, QColor(230, 240, 255))};
    if (kind == Cover::GradientWithAGap) {
      // Only the table's colour 127 of 255 is transparent: 165 pixels across (330 points at 50 %) sample
      // none of it, 330 and more sample every colour.
      steps.insert(1, std::make_shared<ECGradientStep>(126.6 / 255, QColor(240, 245, 255)));
      steps.insert(2, std::make_shared<ECGradientStep>(127.0 / 255, QColor(240, 245, 255, 0)));
      steps.insert(3, std::make_shared<ECGradientStep>(127.4 / 255, QColor(240, 245, 255)));
    }
    gradient->gradient()->setGradientSteps(steps);
    cover->addFilter(gradient);
  } else {
    fill(cover, QColor(250, 250, 245));
  }
  if (kind == Cover::Stroked) {
    auto stroke = std::make_shared<ECStrokeFilter>();
    stroke->setWidth(12);
    stroke->setColor(QColor(0, 0, 0, 90));
    cover->addFilter(stroke);
  }
  s.container->addNewlyCreatedObject(cover);
  return cover;
}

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

// The layer's picture of the visible canvas against the compositor drawing every object's planes straight
// into one image, one pixel in from the edges (where the canvas's hairline frame lies): the largest
// difference of a channel, and where they differ.
std::pair<int, QString> differenceFromTheCompositorsDrawing(Scene& s) {
  const QRectF content = s.layer.currentFrameOfContentArea();
  const QRectF visibleCanvas =
      s.layer.convertRectFromRootLayerToCanvasCoordinates(content.intersected(QRectF(QPointF(0, 0), kView)));
  const ECImageDescriptor direct = s.layer.compositor()->compositeImageFromObjectRepresentationsOnlyIncludingObjects(
      std::nullopt, visibleCanvas, false, QColor(Qt::white), 1);
  const QImage expected = direct.createCGImageRef().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QRect shown = s.layer.convertRectFromCanvasCoordinatesToRootLayer(visibleCanvas).toAlignedRect();
  if (expected.size() != shown.size()) return {INT_MAX, QStringLiteral("the compositor drew another size")};
  const QRect inner = QRect(QPoint(0, 0), shown.size()).adjusted(1, 1, -1, -1);
  const QImage painted = s.image.copy(shown).copy(inner);
  return {EmbloraTest::maxChannelDifference(painted, expected.copy(inner)),
          firstDifference(painted, expected.copy(inner))};
}
}  // namespace

class TestCanvasRepaint : public QObject {
  Q_OBJECT
 private slots:
  void incrementalRepaintEqualsFreshPaint_data();
  void incrementalRepaintEqualsFreshPaint();
  void canvasDuringAMoveEqualsFreshPaint_data();
  void canvasDuringAMoveEqualsFreshPaint();
  void paintingInsideACallersClipChangesNoPixel_data();
  void paintingInsideACallersClipChangesNoPixel();
  void outlinesShowInRegionsThatOnlyGrazeThem_data();
  void outlinesShowInRegionsThatOnlyGrazeThem();
  void hoverOutlinesGoWhenThePointerLeavesTheirObject_data();
  void hoverOutlinesGoWhenThePointerLeavesTheirObject();
  void hoverOutlineBlendsEachOfItsPixelsOnce_data();
  void hoverOutlineBlendsEachOfItsPixelsOnce();
  void bitmapsMatchTheCompositorsDrawing_data();
  void bitmapsMatchTheCompositorsDrawing();
  void objectsHiddenBelowOthersShowWhereNothingHidesThem_data();
  void objectsHiddenBelowOthersShowWhereNothingHidesThem();
  void bitmapBudgetIsKeptAndChangesNoPixel();
  void overTheBudgetHiddenObjectsAreLeftOutAndChangeNoPixel_data();
  void overTheBudgetHiddenObjectsAreLeftOutAndChangeNoPixel();
  void objectsBlendingWithTheBackdropAreDrawnFromPlanes();
  void aSurfaceWithoutAlphaShowsTheSamePixels_data();
  void aSurfaceWithoutAlphaShowsTheSamePixels();
  void framesOfBoundedWorkCompleteTheFreshPicture_data();
  void framesOfBoundedWorkCompleteTheFreshPicture();
  void aZoomNeedingFewNewBitmapsIsSharpAtItsFirstFrame_data();
  void aZoomNeedingFewNewBitmapsIsSharpAtItsFirstFrame();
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
  // Plain vector planes are kept across zooms, the rest made again at each.
  auto zoomsAndBack = [](Scene& s) {
    {
      ECUndoRegistrationDisabler off(&s.undo);
      s.objects[4]->addFilter(std::make_shared<ECFillWithGradientFilter>());
      s.objects[9]->addFilter(std::make_shared<ECShadowFilter>());
      // Off the point grid: pixel alignment moves it by a different amount at each zoom.
      s.objects[14]->setFrame(QRectF(200.3, 150.6, 140, 33));
    }
    s.repaint();
    s.layer.setZoomFactor(0.75);
    s.repaint();
    auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(s.objects[7]->typedFilters().first());
    QVERIFY(fill);
    fill->setColor(QColor(20, 200, 40));
    s.repaint();
    // At a zoom none of the planes were made for.
    s.layer.setZoomFactor(2.0);
    s.repaint();
  };
  for (int mode : {0, 1, 2}) {
    // Wireframes show none of the styles changed.
    QTest::newRow("mode " + QByteArray::number(mode) + ": zooms, a change, back") << mode << 1.0 << Action(zoomsAndBack) << (mode != 2);
  }
  // The canvas below the objects: drawn into the pieces when it is opaque with nothing above it,
  // painted first otherwise; objects reach past the canvas when it does not clip.
  QTest::newRow("translucent canvas, a drag") << 0 << 1.0 << Action([](Scene& s) {
    s.container->setBackgroundColor(QColor(255, 240, 200, 120));
    s.repaint();
    s.drag({3, 4, 17}, QPointF(-20, 30));
    // Over what shows it, not in place of it: the view stays opaque where no object is.
    QCOMPARE(qAlpha(s.image.pixel(s.view(QPointF(590, 6)).toPoint())), 255);
  }) << true;
  QTest::newRow("grid below the objects, a drag") << 0 << 1.0 << Action([](Scene& s) {
    auto grid = std::make_shared<ECSquareSmartGrid>();
    grid->setSpacing(25);
    s.container->setGrid(grid);
    s.repaint();
    s.drag({3, 4, 17}, QPointF(-20, 30));
  }) << true;
  QTest::newRow("unclipped canvas, a drag past its edge") << 0 << 1.5 << Action([](Scene& s) {
    s.container->setClipsToBounds(false);
    s.container->setBackgroundColor(QColor(250, 250, 240));
    s.repaint();
    s.drag({0, 1}, QPointF(-36, -30), 4);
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
  // The first change of an object repaints everything; later ones repaint where it was and where it is,
  // so where it was must be where it was drawn.
  QTest::newRow("one object changed again and again") << 0 << 1.0 << Action([](Scene& s) {
    const ECBaseObjectRef o = s.objects[9];
    auto stroke = std::dynamic_pointer_cast<ECStrokeFilter>(o->typedFilters().last());
    QVERIFY(stroke);
    stroke->setWidth(14);
    s.repaint();
    stroke->setWidth(1);
    s.repaint();
    o->setFrame(o->frame().translated(-23.5, 17));
    s.repaint();
    stroke->setWidth(9);
    s.repaint();
    o->setFrame(o->frame().adjusted(0, 0, -30, -20));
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
  QTest::newRow("rotation change") << 0 << 1.0 << Action([](Scene& s) {
    s.objects[8]->setRotation(33);
    s.repaint();
  }) << true;
  // Strokes inside and outside are clipped to one side of the outline; outside ones reach further.
  QTest::newRow("stroke put outside, then inside") << 0 << 1.5 << Action([](Scene& s) {
    auto stroke = std::dynamic_pointer_cast<ECStrokeFilter>(s.objects[13]->typedFilters().last());
    QVERIFY(stroke);
    stroke->setWidth(8);
    stroke->setStrokePosition(ECStrokeOutside);
    s.repaint();
    stroke->setStrokePosition(ECStrokeInside);
    s.repaint();
  }) << true;
  QTest::newRow("text edited over and under shapes") << 0 << 1.0 << Action([](Scene& s) {
    auto text = std::make_shared<ECTextObject>(s.container);
    text->textContainer()->setText(QStringLiteral("North"));
    text->textContainer()->setFontSize(64);
    text->setPosition(QPointF(120, 160));
    s.container->addNewlyCreatedObject(text);
    s.container->reorderObject(text, 10);
    s.repaint();
    text->textContainer()->setText(QStringLiteral("Harbor Studio"));
    s.repaint();
    text->textContainer()->setFontSize(30);
    s.repaint();
  }) << true;
  // A text's bitmap is drawn again only where its letters changed; moved whole, it is drawn again whole.
  QTest::newRow("text moved whole and back by undo, then edited") << 0 << 1.0 << Action([](Scene& s) {
    const auto text = addText(s, QStringLiteral("North"), 64, QPointF(120, 160), 10);
    s.repaint();
    text->moveByDelta(QPointF(37.5, -21.25));
    s.repaint();
    s.undo.undo();
    s.repaint();
    text->textContainer()->setText(QStringLiteral("Norte"));
    s.repaint();
  }) << true;
  QTest::newRow("moved partly past the clipping canvas edge") << 0 << 1.0 << Action([](Scene& s) {
    s.container->setClipsToBounds(true);
    s.repaint();
    s.objects[0]->setFrame(s.objects[0]->frame().translated(-45, -30));
    s.repaint();
    s.objects[0]->setFrame(s.objects[0]->frame().translated(20, 50));
    s.repaint();
  }) << true;
  QTest::newRow("object removed") << 0 << 1.0 << Action([](Scene& s) {
    s.container->removeObject(s.objects[16]);
    s.repaint();
  }) << true;
  // The selection's outline and handles reach past the object, and the pointer may rest on it (the Delete
  // key, Undo from the menu): outlines and handles go with the object.
  for (double zoom : {1.0, 1.5}) {
    const QByteArray tag = " at zoom " + QByteArray::number(zoom);
    const auto hoverOver = [](Scene& s, const ECBaseObjectRef& o) {
      s.layer.mouseMovedToPoint(s.view(o->maskRect().center()), ECModifierNone);
      s.repaint();
    };
    QTest::newRow("selected object deleted" + tag) << 0 << zoom << Action([hoverOver](Scene& s) {
      s.layer.setSelectedObjects(ECBaseObjectList{s.objects[16]});
      hoverOver(s, s.objects[16]);
      s.layer.deleteSelection();
      s.repaint();
    }) << true;
    QTest::newRow("two selected objects deleted" + tag) << 0 << zoom << Action([hoverOver](Scene& s) {
      s.layer.setSelectedObjects(ECBaseObjectList{s.objects[3], s.objects[20]});
      hoverOver(s, s.objects[20]);
      s.layer.deleteSelection();
      s.repaint();
    }) << true;
    QTest::newRow("addition of a selected object undone" + tag) << 0 << zoom << Action([hoverOver](Scene& s) {
      s.repaint();
      const QImage before = s.image;
      auto rect = std::make_shared<ECRectObject>(s.container);
      rect->setFrame(QRectF(300.4, 200.7, 90, 60));
      rect->addFilter(std::make_shared<ECStrokeFilter>());
      s.undo.beginUndoGrouping();
      s.container->addNewlyCreatedObject(rect);
      s.undo.endUndoGrouping();
      s.layer.setSelectedObjects(ECBaseObjectList{rect});
      hoverOver(s, rect);
      s.undo.undo();
      s.repaint();
      QVERIFY2(s.image == before, qPrintable(firstDifference(s.image, before)));
    }) << false;
    // The selection's outlines, dashed bounds and handles follow changes that leave the selection as it is:
    // nudges, a member moved inside a selected group, a group dissolved under its selected member.
    QTest::newRow("selected groups nudged, a member moved, a group dissolved" + tag)
        << 0 << zoom << Action([](Scene& s) {
             const ECBaseObjectRef a = s.container->groupObjects({s.objects[2], s.objects[5], s.objects[9]});
             const ECBaseObjectRef b = s.container->groupObjects({s.objects[12], s.objects[17]});
             QVERIFY(a && b);
             s.layer.setSelectedObjects(ECBaseObjectList{a, b, s.objects[20]});
             s.repaint();
             for (int i = 0; i < 3; ++i) {
               s.layer.arrowKeyEventWithNormalizedDirection(QPointF(1, 0), ECModifierShift);
               s.repaint();
             }
             s.objects[9]->setFrame(s.objects[9]->frame().translated(45, 30));
             s.repaint();
             QVERIFY2(s.image == s.freshPaint(), "a moved member's group");
             s.layer.setSelectedObjects(ECBaseObjectList{s.objects[5], s.objects[17]});
             s.repaint();
             s.container->ungroupObjects({a});
             s.repaint();
             QCOMPARE(s.layer.allSelectedRootObjects(), (ECBaseObjectList{s.objects[5], b}));
           })
        << true;
  }
  // Changes of more objects than the layer joins rectangle by rectangle: their rectangles are gathered on a
  // grid of cells, which must still cover every place that changed.
  const auto addMany = [](Scene& s, int count) {
    ECUndoRegistrationDisabler off(&s.undo);
    for (int i = 0; i < count; ++i) {
      ECRef<ECBaseObject> o;
      if (i % 3) o = std::make_shared<ECRectObject>(s.container);
      else o = std::make_shared<ECEllipseObject>(s.container);
      o->setFrame(QRectF(3.3 + (i * 71) % 560 + i * 0.17, 2.6 + (i * 43) % 390, 11 + i % 7 * 3, 9 + i % 4 * 5));
      auto fill = std::make_shared<ECFillWithColorFilter>();
      fill->setColor(QColor::fromHsv((i * 29) % 360, 150, 200));
      o->addFilter(fill);
      if (i % 2) o->addFilter(std::make_shared<ECStrokeFilter>());
      s.container->addNewlyCreatedObject(o);
      s.objects.append(o);
    }
    s.repaint();
  };
  // Each step is compared, as a later step repaints much of what an earlier one missed.
  const auto repaintAndCompare = [](Scene& s) {
    s.repaint();
    const QImage fresh = s.freshPaint();
    QVERIFY2(s.image == fresh, qPrintable(firstDifference(s.image, fresh)));
  };
  // Moves made by a command rather than a drag, and their undo and redo: bitmaps that only moved by whole
  // pixels are moved along, the others made again.
  auto movesAndUndo = [repaintAndCompare](Scene& s) {
    {
      ECUndoRegistrationDisabler off(&s.undo);
      s.objects[0]->addFilter(std::make_shared<ECFillWithGradientFilter>());
      s.objects[9]->addFilter(std::make_shared<ECShadowFilter>());
    }
    const ECBaseObjectRef group = s.container->groupObjects({s.objects[3], s.objects[4], s.objects[11]});
    s.repaint();
    s.undo.removeAllActions();
    {
      ECUndoGroupGuard step(&s.undo);
      for (const int i : {2, 9, 16}) s.objects[i]->moveByDelta(QPointF(7, 5));
      group->moveByDelta(QPointF(10, -4));
      // Its raster plane reaches the canvas's edge.
      s.objects[0]->moveByDelta(QPointF(-14, 0));
    }
    repaintAndCompare(s);
    {
      ECUndoGroupGuard step(&s.undo);
      s.objects[4]->moveByDelta(QPointF(6, 0));
      s.objects[9]->moveByDelta(QPointF(0.5, 0.25));
    }
    repaintAndCompare(s);
    s.undo.undo();
    repaintAndCompare(s);
    s.undo.undo();
    repaintAndCompare(s);
    s.undo.redo();
    s.repaint();
  };
  for (int mode : {0, 1, 2}) {
    for (double zoom : {1.0, 1.5}) {
      QTest::newRow("mode " + QByteArray::number(mode) + " zoom " + QByteArray::number(zoom) +
                    ": moves, their undo and redo")
          << mode << zoom << Action(movesAndUndo) << true;
    }
  }
  for (double zoom : {1.0, 1.5}) {
    const QByteArray tag = " at zoom " + QByteArray::number(zoom);
    QTest::newRow("a move of 84 objects undone and redone" + tag) << 0 << zoom << Action([addMany, repaintAndCompare](Scene& s) {
      addMany(s, 60);
      {
        ECUndoGroupGuard group(&s.undo);
        for (const auto& o : s.objects) o->moveByDelta(QPointF(9.3, -6.6));
      }
      repaintAndCompare(s);
      s.undo.undo();
      repaintAndCompare(s);
      s.undo.redo();
      s.repaint();
    }) << true;
    // Tiles whose bitmaps are again those of an earlier picture show that picture: never where a bitmap over
    // them was made anew meanwhile, nor where an object is drawn from its planes.
    QTest::newRow("whole-pixel moves undone and redone around a restyle, over a blending object" + tag)
        << 0 << zoom << Action([addMany, repaintAndCompare](Scene& s) {
             addMany(s, 60);
             auto recolour = [](const ECBaseObjectRef& o, const QColor& c) {
               auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(o->typedFilters().first());
               QVERIFY(fill);
               fill->setColor(c);
             };
             {
               ECUndoRegistrationDisabler off(&s.undo);
               auto blend = std::make_shared<ECBlendFilter>();
               blend->setBlendMode(ECBlendFilter::Multiply);
               s.objects[30]->addFilter(blend);
             }
             s.repaint();
             {
               ECUndoGroupGuard group(&s.undo);
               for (qsizetype i = 0; i < s.objects.size(); i += 2) s.objects[i]->moveByDelta(QPointF(8, -6));
             }
             repaintAndCompare(s);
             s.tilesShownAgain = 0;
             s.undo.undo();
             repaintAndCompare(s);
             QVERIFY2(s.tilesShownAgain > 0, "the undo composed every tile again");
             // A tile a frame: the recoloured object's new bitmap is made for one of its tiles while another
             // waits, whose earlier picture has it where it is, as it was.
             s.layer.compositor()->setComposedTileWorkPerFrame(1);
             {
               // Not undoable, so the redo stays; made before the canvas shows them, they meet the redo's
               // earlier pictures with the objects where they were then: one with a new bitmap, one blending.
               ECUndoRegistrationDisabler off(&s.undo);
               recolour(s.objects[2], QColor(250, 30, 30));
               recolour(s.objects[30], QColor(30, 30, 250));
             }
             s.tilesShownAgain = 0;
             QVERIFY(s.undo.canRedo());
             s.undo.redo();
             repaintAndCompare(s);
             QVERIFY2(s.tilesShownAgain > 0, "the redo composed every tile again");
           })
        << true;
    // A zoom's tiles leave out what an opaque cover hides. An undone move of objects under it shows the
    // tiles' pictures again, as what they left out is still hidden; one left out and grown out from under
    // it since is not.
    QTest::newRow("whole-pixel moves under an opaque cover undone, then one left out grown from under it" + tag)
        << 0 << zoom << Action([repaintAndCompare, zoom](Scene& s) {
             ECBaseObjectRef grown;
             {
               ECUndoRegistrationDisabler off(&s.undo);
               grown = std::make_shared<ECRectObject>(s.container);
               grown->setFrame(QRectF(150, 200, 60, 50));
               auto fill = std::make_shared<ECFillWithColorFilter>();
               fill->setColor(QColor(200, 20, 20));
               grown->addFilter(fill);
               s.container->addNewlyCreatedObject(grown);
             }
             const ECBaseObjectRef cover = addCover(s, Cover::Rectangle);
             s.repaint();
             ECBaseObjectList under;
             for (const auto& o : s.objects) {
               if (cover->frame().adjusted(16, 16, -16, -16).contains(o->frame())) under.append(o);
             }
             QVERIFY(under.size() >= 3);
             // On a grid of its own, where the tiles are composed anew; whole pixels there.
             s.layer.setZoomFactor(zoom * 1.25);
             s.repaint();
             QVERIFY2(s.leftOutAsHidden > 0, "no tile left out what the cover hides");
             {
               ECUndoGroupGuard group(&s.undo);
               for (const auto& o : under) o->moveByDelta(QPointF(8, -8));
             }
             repaintAndCompare(s);
             s.tilesShownAgain = 0;
             s.undo.undo();
             repaintAndCompare(s);
             QVERIFY2(s.tilesShownAgain > 0, "the undo composed every tile again");
             {
               // Out from under the cover, where the tiles' pictures left it out.
               ECUndoRegistrationDisabler off(&s.undo);
               grown->setFrame(grown->frame().adjusted(0, 0, 0, 40));
             }
             repaintAndCompare(s);
           })
        << true;
    QTest::newRow("70 objects removed, the removal undone, some removed again" + tag)
        << 0 << zoom << Action([addMany, repaintAndCompare](Scene& s) {
             addMany(s, 60);
             {
               ECUndoGroupGuard group(&s.undo);
               s.container->removeObjects(s.objects.mid(0, 70));
             }
             repaintAndCompare(s);
             s.undo.undo();
             repaintAndCompare(s);
             s.container->removeObjects(s.objects.mid(20, 50));
             s.repaint();
           }) << true;
    QTest::newRow("84 objects selected" + tag) << 0 << zoom << Action([addMany](Scene& s) {
      addMany(s, 60);
      s.layer.selectAll();
      s.repaint();
    }) << true;
  }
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
  // What the canvas composed stays only while what it was composed of stays.
  QTest::newRow("canvas colour changed") << 0 << 1.0 << Action([](Scene& s) {
    s.container->setBackgroundColor(QColor(230, 245, 255));
    s.repaint();
  }) << true;
  QTest::newRow("canvas resized") << 0 << 1.0 << Action([](Scene& s) {
    s.container->setSize(QSizeF(520, 380));
    s.repaint();
  }) << true;
  QTest::newRow("a group's member restyled, then the group sent back") << 0 << 1.0 << Action([](Scene& s) {
    const ECBaseObjectRef group = s.container->groupObjects({s.objects[3], s.objects[4], s.objects[11]});
    s.repaint();
    auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(s.objects[4]->typedFilters().first());
    QVERIFY(fill);
    fill->setColor(QColor(10, 10, 200));
    s.repaint();
    s.container->sendToBack(group);
    s.repaint();
  }) << true;
  QTest::newRow("a drag, then pointing at other objects") << 0 << 1.0 << Action([](Scene& s) {
    s.drag({6, 15}, QPointF(-30, 25));
    for (int i : {20, 1, 6}) {
      s.layer.mouseMovedToPoint(s.view(s.objects[i]->maskRect().center()), ECModifierNone);
      s.repaint();
    }
    s.layer.mouseMovedToPoint(s.view(QPointF(-200, -200)), ECModifierNone);
    s.repaint();
  }) << true;
  QTest::newRow("a dense drawing: drags, a restyle, deletes, a reorder and their undo") << 0 << 1.0 << Action([](Scene& s) {
    const Bench::Drawing drawing = Bench::addDrawing(s.container, 900, 321);
    s.repaint();
    const auto& loose = drawing.loose;
    s.drag(ECBaseObjectList{loose.last(), loose[loose.size() / 2]}, QPointF(41, -17), 4, {});
    auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(loose[loose.size() - 3]->typedFilters().first());
    if (fill) fill->setColor(QColor(250, 20, 20));
    s.repaint();
    {
      ECUndoGroupGuard step(&s.undo);
      s.container->removeObjects({loose[10], loose[200], drawing.groups.first()});
      s.container->bringToFront(drawing.topLevel[5]);
    }
    s.repaint();
    s.undo.undo();
    s.repaint();
  }) << true;
  // A tool's drag changes its object at every step, with objects below and above it.
  QTest::newRow("letters dragged in a text among other objects") << 0 << 1.0 << Action([](Scene& s) {
    // Under half of the shapes, over the others.
    const auto text = addText(s, QStringLiteral("Harbor"), 70, QPointF(140, 120), 12);
    s.layer.enterSingleObjectToolModeForObject(text);
    auto* mode = dynamic_cast<ECTextContainerToolsMode*>(s.layer.singleObjectToolsMode());
    QVERIFY(mode);
    const auto letters = text->textContainer()->letters();
    text->textContainer()->setSelectedLetters({letters[1], letters[2], letters[4]});
    s.repaint();
    const QPolygonF box = mode->canvasPolygonOfLetter(1);
    const QPointF from = (box[0] + box[2]) / 2;
    s.layer.mouseDownAtPoint(s.view(from), ECModifierNone, 1);
    s.repaint();
    for (int step = 1; step <= 5; ++step) {
      s.layer.mouseDraggedToPoint(s.view(from + QPointF(step * 11, step * 7)), ECModifierNone);
      s.repaint();
    }
    s.layer.mouseUpAtPoint(s.view(from + QPointF(55, 35)), ECModifierNone);
    s.repaint();
    QVERIFY(!letters[1]->transform().offset.isNull());
    s.layer.exitSingleObjectToolMode();
    s.repaint();
  }) << true;
  // Objects wholly hidden below an opaque one are left out of the tiles, by where it was measured to be
  // opaque: once it changes, or moves, they show again, there and on the grid of the next zoom. Measured
  // at one zoom, left out at another.
  const auto coverChanged = [repaintAndCompare](const std::function<void(Scene&, const ECBaseObjectRef&)>& change,
                                                Cover kind = Cover::Rectangle) {
    return Action([change, kind, repaintAndCompare](Scene& s) {
      const ECBaseObjectRef cover = addCover(s, kind);
      s.objects.append(cover);
      s.repaint();
      s.layer.setZoomFactor(1.5);
      s.repaint();
      QVERIFY2(s.leftOutAsHidden > 0, "no tile left out what the cover hides");
      change(s, cover);
      if (QTest::currentTestFailed()) return;
      repaintAndCompare(s);
      s.layer.setZoomFactor(1.25);
      s.repaint();
    });
  };
  // The scene's objects wholly below the cover's middle.
  const auto under = [](Scene& s, const ECBaseObjectRef& cover) {
    ECBaseObjectList out;
    for (const auto& o : s.objects) {
      if (o != cover && cover->frame().adjusted(16, 16, -16, -16).contains(o->frame())) out.append(o);
    }
    return out;
  };
  QTest::newRow("an opaque cover made translucent")
      << 0 << 1.0 << coverChanged([](Scene&, const ECBaseObjectRef& cover) {
           auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(cover->typedFilters().first());
           QVERIFY(fill);
           fill->setColor(QColor(250, 250, 245, 70));
         })
      << true;
  QTest::newRow("an opaque cover faded") << 0 << 1.0 << coverChanged([](Scene&, const ECBaseObjectRef& cover) {
    cover->setOpacity(0.5);
  }) << true;
  QTest::newRow("an opaque cover made smaller") << 0 << 1.0 << coverChanged([](Scene&, const ECBaseObjectRef& cover) {
    cover->setFrame(cover->frame().adjusted(40, 30, -90, -60));
  }) << true;
  QTest::newRow("an opaque cover dragged off") << 0 << 1.0 << coverChanged([](Scene& s, const ECBaseObjectRef& cover) {
    s.drag(ECBaseObjectList{cover}, QPointF(150, 110), 4, {});
  }) << true;
  QTest::newRow("an opaque cover moved by a command, then changed")
      << 0 << 1.0 << coverChanged([](Scene& s, const ECBaseObjectRef& cover) {
           cover->setFrame(cover->frame().translated(-40, 25));
           s.repaint();
           auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(cover->typedFilters().first());
           QVERIFY(fill);
           fill->setColor(QColor(250, 250, 245, 70));
         })
      << true;
  QTest::newRow("an opaque cover's label hidden")
      << 0 << 1.0 << coverChanged([](Scene& s, const ECBaseObjectRef& cover) {
           auto label = std::make_shared<ECLabel>();
           {
             ECUndoRegistrationDisabler off(&s.undo);
             s.container->addLabel(label);
             cover->setAssignedLabel(label);
           }
           s.repaint();
           s.container->setVisibleLabelsOfObjects(QSet<ECLabel*>{nullptr});
         })
      << true;
  QTest::newRow("an opaque cover removed")
      << 0 << 1.0 << coverChanged([](Scene& s, const ECBaseObjectRef& cover) { s.container->removeObject(cover); })
      << true;
  QTest::newRow("an opaque cover removed, the removal undone, then hidden and shown")
      << 0 << 1.0 << coverChanged([](Scene& s, const ECBaseObjectRef& cover) {
           s.container->removeObject(cover);
           s.repaint();
           s.undo.undo();
           s.repaint();
           QVERIFY(s.container->objects().contains(cover));
           cover->setEnabled(false);
           s.repaint();
           cover->setEnabled(true);
         })
      << true;
  QTest::newRow("an opaque cover given a blend mode")
      << 0 << 1.0 << coverChanged([](Scene&, const ECBaseObjectRef& cover) {
           auto blend = std::make_shared<ECBlendFilter>();
           blend->setBlendMode(ECBlendFilter::Multiply);
           cover->addFilter(blend);
         })
      << true;
  QTest::newRow("an opaque cover sent to the back, the reorder undone")
      << 0 << 1.0 << coverChanged([](Scene& s, const ECBaseObjectRef& cover) {
           s.container->sendToBack(cover);
           s.repaint();
           s.undo.undo();
         })
      << true;
  QTest::newRow("an opaque group cover's member moved off")
      << 0 << 1.0
      << coverChanged(
             [](Scene&, const ECBaseObjectRef& cover) {
               const auto group = std::dynamic_pointer_cast<ECGroupObject>(cover);
               QVERIFY(group && !group->subObjects().isEmpty());
               const auto& member = group->subObjects().first();
               member->setFrame(member->frame().translated(0, 150));
             },
             Cover::Group)
      << true;
  QTest::newRow("an opaque cover moved past the clipping canvas edge and back")
      << 0 << 1.0 << coverChanged([](Scene& s, const ECBaseObjectRef& cover) {
           s.container->setClipsToBounds(true);
           s.repaint();
           cover->setFrame(cover->frame().translated(-120, -90));
           s.repaint();
           cover->setFrame(cover->frame().translated(100, 70));
         })
      << true;
  // What a tile left out and then drew once a change made it stale comes back as its earlier picture where
  // it is hidden again.
  QTest::newRow("objects below an opaque cover restyled, the restyle undone, then moved out")
      << 0 << 1.0 << coverChanged([under](Scene& s, const ECBaseObjectRef& cover) {
           const ECBaseObjectList below = under(s, cover);
           QVERIFY(below.size() >= 3);
           {
             ECUndoGroupGuard group(&s.undo);
             for (const auto& o : below) {
               auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(o->typedFilters().first());
               QVERIFY(fill);
               fill->setColor(QColor(20, 20, 20));
             }
           }
           s.repaint();
           s.tilesShownAgain = 0;
           s.undo.undo();
           s.repaint();
           QVERIFY2(s.tilesShownAgain > 0, "the undo composed every tile again");
           below.first()->setFrame(below.first()->frame().translated(0, 260));
         })
      << true;
  QTest::newRow("a text below an opaque cover edited, moved out, the move undone") << 0 << 1.0 << Action([](Scene& s) {
    const auto text = addText(s, QStringLiteral("Roast"), 40, QPointF(150, 120), 0);
    s.objects.append(addCover(s, Cover::Rectangle));
    s.repaint();
    s.layer.setZoomFactor(1.5);
    s.repaint();
    QVERIFY2(s.leftOutAsHidden > 0, "no tile left out what the cover hides");
    text->textContainer()->setText(QStringLiteral("Roasted"));
    s.repaint();
    text->moveByDelta(QPointF(0, 230));
    s.repaint();
    s.undo.undo();
  }) << true;
  QTest::newRow("rendering mode switched") << 0 << 1.0 << Action([](Scene& s) {
    s.layer.setRenderingMode(ECRenderingMode::Wireframe);
    s.repaint();
    s.layer.setRenderingMode(ECRenderingMode::Full);
    s.repaint();
  }) << false;
}

void TestCanvasRepaint::incrementalRepaintEqualsFreshPaint() {
  QFETCH(int, mode);
  QFETCH(double, zoom);
  QFETCH(Action, action);
  QFETCH(bool, changes);
  Scene s;
  s.layer.setRenderingMode(ECRenderingMode(mode));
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

// The outline of the object under the pointer, on an otherwise empty canvas, must go without a trace once
// the pointer is no longer over the object, however that comes about.
using Hover = std::function<ECBaseObjectRef(Scene&)>;
using Away = std::function<void(Scene&, const ECBaseObjectRef&)>;

void TestCanvasRepaint::hoverOutlinesGoWhenThePointerLeavesTheirObject_data() {
  QTest::addColumn<double>("zoom");
  QTest::addColumn<Hover>("hover");
  QTest::addColumn<Away>("away");
  // Lower-case letters without ascenders: the line box outlined reaches well past the letters drawn.
  const Hover text = [](Scene& s) {
    ECUndoRegistrationDisabler off(&s.undo);
    auto t = std::make_shared<ECTextObject>(s.container);
    t->textContainer()->setFont(QFont(QStringLiteral("DejaVu Sans")));
    t->textContainer()->setFontSize(90);
    t->textContainer()->setText(QStringLiteral("ace"));
    t->setPosition(QPointF(150, 120));
    auto fill = std::make_shared<ECFillWithColorFilter>();
    fill->setColor(QColor(30, 60, 160));
    t->addFilter(fill);
    s.container->addNewlyCreatedObject(t);
    return ECBaseObjectRef(t);
  };
  const Hover rect = [](Scene& s) {
    ECUndoRegistrationDisabler off(&s.undo);
    auto r = std::make_shared<ECRectObject>(s.container);
    r->setFrame(QRectF(200.4, 150.7, 90, 60));
    r->addFilter(std::make_shared<ECStrokeFilter>());
    s.container->addNewlyCreatedObject(r);
    return ECBaseObjectRef(r);
  };
  const Away moveOff = [](Scene& s, const ECBaseObjectRef&) { s.layer.mouseMovedToPoint(s.view(QPointF(560, 400)), ECModifierNone); };
  const Away exitView = [](Scene& s, const ECBaseObjectRef&) { s.layer.mouseExited(); };
  for (double zoom : {1.0, 1.5}) {
    const QByteArray tag = " at zoom " + QByteArray::number(zoom);
    QTest::newRow("text, the pointer moves off" + tag) << zoom << text << moveOff;
    QTest::newRow("text, the pointer leaves the view" + tag) << zoom << text << exitView;
    QTest::newRow("rectangle, the pointer moves off" + tag) << zoom << rect << moveOff;
    QTest::newRow("rectangle, the pointer leaves the view" + tag) << zoom << rect << exitView;
    // The pointer rests; the object goes from under it.
    QTest::newRow("move undone" + tag) << zoom << Hover([rect](Scene& s) {
      const ECBaseObjectRef r = rect(s);
      s.undo.beginUndoGrouping();
      r->setFrame(r->frame().translated(180, 120));
      s.undo.endUndoGrouping();
      s.repaint();
      return r;
    }) << Away([](Scene& s, const ECBaseObjectRef&) { s.undo.undo(); });
    QTest::newRow("nudged away by keys, then deselected" + tag) << zoom << Hover([rect](Scene& s) {
      const ECBaseObjectRef r = rect(s);
      s.layer.setSelectedObjects(ECBaseObjectList{r});
      return r;
    }) << Away([](Scene& s, const ECBaseObjectRef&) {
      for (int i = 0; i < 8; ++i) s.layer.arrowKeyEventWithNormalizedDirection(QPointF(1, 0), ECModifierShift);
      s.layer.endNudgeBurst();
      s.repaint();
      s.layer.setSelectedObjects({});
    });
    QTest::newRow("covered by an object moved over it" + tag) << zoom << Hover([rect](Scene& s) {
      const ECBaseObjectRef r = rect(s);
      ECUndoRegistrationDisabler off(&s.undo);
      auto above = std::make_shared<ECRectObject>(s.container);
      above->setFrame(QRectF(430, 300, 120, 90));
      above->addFilter(std::make_shared<ECFillWithColorFilter>());
      s.container->addNewlyCreatedObject(above);
      return r;
    }) << Away([](Scene& s, const ECBaseObjectRef& o) {
      s.container->objects().last()->setFrame(o->maskRect().adjusted(-10, -10, 10, 10));
    });
    QTest::newRow("hidden" + tag) << zoom << text << Away([](Scene&, const ECBaseObjectRef& o) { o->setEnabled(false); });
    QTest::newRow("locked" + tag) << zoom << rect << Away([](Scene&, const ECBaseObjectRef& o) { o->setLocked(true); });
    QTest::newRow("zoomed out under the pointer" + tag) << zoom << rect << Away([](Scene& s, const ECBaseObjectRef&) {
      s.layer.setZoomFactor(s.layer.zoomFactor() / 4);
    });
  }
}

void TestCanvasRepaint::hoverOutlinesGoWhenThePointerLeavesTheirObject() {
  QFETCH(double, zoom);
  QFETCH(Hover, hover);
  QFETCH(Away, away);
  Scene s(0);
  s.layer.setZoomFactor(zoom);
  s.repaint();
  const ECBaseObjectRef o = hover(s);
  if (QTest::currentTestFailed()) return;
  s.repaint();
  // On a letter (or the rectangle's edge): a point the object itself draws, near its frame's middle.
  const QRectF m = o->maskRect();
  QPointF at;
  for (int i = 0; i < 64 && at.isNull(); ++i) {
    const QPointF p(m.left() + m.width() * (0.3 + 0.4 * (i % 8) / 7), m.top() + m.height() * (0.3 + 0.4 * (i / 8) / 7));
    if (s.layer.objectAtPoint(s.view(p)) == o) at = p;
  }
  QVERIFY2(!at.isNull(), "nothing of the object can be pointed at");
  s.layer.mouseMovedToPoint(s.view(at), ECModifierNone);
  s.repaint();
  QCOMPARE(s.layer.hoveredObject(), o);
  const QImage hovered = s.image;
  away(s, o);
  s.repaint();
  QCOMPARE(s.layer.hoveredObject(), ECBaseObjectRef());
  QVERIFY2(s.image != hovered, "nothing changed on the canvas");
  const QImage fresh = s.freshPaint();
  if (s.image != fresh && qEnvironmentVariableIsSet("DUMP")) {
    s.image.save("/tmp/canvashover-inc.png");
    fresh.save("/tmp/canvashover-fresh.png");
  }
  QVERIFY2(s.image == fresh, qPrintable(firstDifference(s.image, fresh)));
}

// The outline of the object under the pointer is a ring one device pixel thick, each of its pixels blended
// once with the outline's colour, whatever the object's size (a tall side is filled in bands).
void TestCanvasRepaint::hoverOutlineBlendsEachOfItsPixelsOnce_data() {
  QTest::addColumn<QRectF>("frame");
  QTest::addColumn<double>("zoom");
  QTest::addColumn<int>("devicePixelRatio");
  for (int ratio : {1, 2}) {
    for (double zoom : {1.0, 1.25}) {
      const QByteArray tag = QByteArray(" at zoom ") + QByteArray::number(zoom) + ", " + QByteArray::number(ratio) +
                             " device pixels a point";
      QTest::newRow("tall" + tag) << QRectF(100.3, 60.6, 14, 250) << zoom << ratio;
      QTest::newRow("wide" + tag) << QRectF(60.5, 200, 330, 21.2) << zoom << ratio;
      QTest::newRow("small" + tag) << QRectF(300, 100, 40, 40) << zoom << ratio;
    }
  }
}

void TestCanvasRepaint::hoverOutlineBlendsEachOfItsPixelsOnce() {
  QFETCH(QRectF, frame);
  QFETCH(double, zoom);
  QFETCH(int, devicePixelRatio);
  Scene s(0);
  s.layer.compositor()->setComposedTileWorkPerFrame(0);
  s.layer.setContentsScale(devicePixelRatio);
  s.layer.setZoomFactor(zoom);
  {
    ECUndoRegistrationDisabler off(&s.undo);
    auto r = std::make_shared<ECRectObject>(s.container);
    r->setFrame(frame);
    auto fill = std::make_shared<ECFillWithColorFilter>();
    fill->setColor(QColor(200, 40, 30));
    r->addFilter(fill);
    s.container->addNewlyCreatedObject(r);
  }
  QCoreApplication::processEvents();
  QVERIFY2(
      QRectF(QPointF(2, 2), kView - QSize(4, 4)).contains(s.layer.convertRectFromCanvasCoordinatesToRootLayer(frame)),
      "the object reaches past the view");
  const auto paint = [&] {
    QImage out(kView * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(devicePixelRatio);
    out.fill(Qt::black);
    QPainter p(&out);
    s.layer.paintRegion(p, QRect(QPoint(0, 0), kView));
    return out;
  };
  const QImage before = paint();
  s.layer.mouseMovedToPoint(s.view(frame.center()), ECModifierNone);
  QVERIFY(s.layer.hoveredObject());
  QCoreApplication::processEvents();
  const QImage after = paint();
  QRect ring;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) {
      if (after.pixel(x, y) != before.pixel(x, y)) ring |= QRect(x, y, 1, 1);
    }
  }
  QVERIFY2(ring.width() > 2 && ring.height() > 2, "no outline was drawn");
  // Pixels alike before are alike after: none was blended twice.
  QHash<QRgb, QRgb> blended;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) {
      const bool onRing =
          ring.contains(x, y) && (x == ring.left() || x == ring.right() || y == ring.top() || y == ring.bottom());
      const QRgb was = before.pixel(x, y), is = after.pixel(x, y);
      if (!onRing) {
        QVERIFY2(is == was, qPrintable(QStringLiteral("pixel %1,%2 off the outline changed").arg(x).arg(y)));
        continue;
      }
      QVERIFY2(is != was, qPrintable(QStringLiteral("pixel %1,%2 of the outline was left out").arg(x).arg(y)));
      const auto seen = blended.constFind(was);
      if (seen == blended.constEnd())
        blended.insert(was, is);
      else
        QVERIFY2(*seen == is,
                 qPrintable(QStringLiteral("pixel %1,%2 of the outline was blended unlike its like").arg(x).arg(y)));
    }
  }
}

// Objects moved by whole device pixels keep their bitmaps, moved along; every frame of the move must
// still be what a fresh paint gives, also where a style hangs on device positions, where a shadow is
// cut at the canvas edge and for groups.
using Setup = std::function<ECBaseObjectList(Scene&)>;

void TestCanvasRepaint::canvasDuringAMoveEqualsFreshPaint_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<double>("zoom");
  QTest::addColumn<Setup>("setup");
  QTest::addColumn<QPointF>("delta");
  QTest::addColumn<int>("steps");
  auto pick = [](QList<int> indices) {
    return Setup([indices](Scene& s) {
      ECBaseObjectList out;
      for (int i : indices) out.append(s.objects[i]);
      return out;
    });
  };
  for (int mode : {0, 1, 2}) {
    const QByteArray tag = "mode " + QByteArray::number(mode);
    QTest::newRow(tag + ", 100 %: interleaved objects") << mode << 1.0 << pick({2, 9, 13, 20}) << QPointF(30, 18) << 6;
    // 2 points a step: 3 device pixels.
    QTest::newRow(tag + ", 150 %: interleaved objects") << mode << 1.5 << pick({2, 9, 13, 20}) << QPointF(12, -6) << 3;
  }
  QTest::newRow("grain, which hangs on device pixels") << 0 << 1.0 << Setup([](Scene& s) {
    ECUndoRegistrationDisabler off(&s.undo);
    s.objects[6]->addFilter(std::make_shared<ECNoiseFilter>());
    return ECBaseObjectList{s.objects[6], s.objects[7]};
  }) << QPointF(21, 14) << 7;
  QTest::newRow("shadow cut at the canvas edge, moved in") << 0 << 1.0 << Setup([](Scene& s) {
    ECUndoRegistrationDisabler off(&s.undo);
    auto shadow = std::make_shared<ECShadowFilter>();
    shadow->setOffset(QPointF(-6, -6));
    s.objects[0]->addFilter(shadow);
    s.objects[0]->setFrame(QRectF(-30, -20, 80, 60));
    return ECBaseObjectList{s.objects[0]};
  }) << QPointF(40, 30) << 5;
  QTest::newRow("shadow moved out over the canvas edge") << 0 << 1.0 << Setup([](Scene& s) {
    ECUndoRegistrationDisabler off(&s.undo);
    auto shadow = std::make_shared<ECShadowFilter>();
    s.objects[0]->addFilter(shadow);
    return ECBaseObjectList{s.objects[0]};
  }) << QPointF(-40, -30) << 5;
  QTest::newRow("a group") << 0 << 1.0 << Setup([](Scene& s) {
    ECUndoRegistrationDisabler off(&s.undo);
    const ECBaseObjectRef group = s.container->groupObjects({s.objects[3], s.objects[4], s.objects[11]});
    return ECBaseObjectList{group};
  }) << QPointF(-24, 12) << 4;
  // What lies above a moving object is composed once; where translucent pixels of it overlap, composing
  // them apart rounds otherwise than drawing them in turn.
  QTest::newRow("below translucent objects") << 0 << 1.0 << Setup([](Scene& s) {
    ECUndoRegistrationDisabler off(&s.undo);
    for (int i = 8; i < s.objects.size(); ++i) {
      auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(s.objects[i]->typedFilters().first());
      QColor c = fill->color();
      c.setAlpha(90 + i * 5);
      fill->setColor(c);
      s.objects[i]->removeFilter(s.objects[i]->typedFilters().last());
    }
    return ECBaseObjectList{s.objects[1], s.objects[2], s.objects[6]};
  }) << QPointF(42, 28) << 7;
}

void TestCanvasRepaint::canvasDuringAMoveEqualsFreshPaint() {
  QFETCH(int, mode);
  QFETCH(double, zoom);
  QFETCH(Setup, setup);
  QFETCH(QPointF, delta);
  QFETCH(int, steps);
  Scene s;
  s.layer.setRenderingMode(ECRenderingMode(mode));
  s.layer.setZoomFactor(zoom);
  const ECBaseObjectList chosen = setup(s);
  QVERIFY(!chosen.isEmpty() && chosen.first());
  s.dirty = QRect(QPoint(0, 0), kView);
  s.repaint();
  QString failure;
  QList<QPointF> before;
  for (const auto& o : chosen) before.append(o->maskRect().topLeft());
  qint64 around = 0;
  s.drag(chosen, delta, steps, [&](int step) {
    around += s.layer.compositor()->canvasPixelsDrawnAroundMovingObjects();
    if (!failure.isEmpty()) return;
    const QImage fresh = s.freshPaint(true);
    if (s.image != fresh) failure = QStringLiteral("step %1: %2").arg(step).arg(firstDifference(s.image, fresh));
  });
  if (QTest::currentTestFailed()) return;
  QVERIFY2(failure.isEmpty(), qPrintable(failure));
  if (QByteArray(QTest::currentDataTag()) == "below translucent objects")
    QVERIFY2(around > 0, "no step drew the objects alone");
  for (qsizetype i = 0; i < chosen.size(); ++i) QCOMPARE(chosen[i]->maskRect().topLeft(), before[i] + delta);
  QVERIFY2(s.image == s.freshPaint(), "after the move");
}

void TestCanvasRepaint::outlinesShowInRegionsThatOnlyGrazeThem_data() {
  QTest::addColumn<double>("zoom");
  QTest::addColumn<int>("devicePixelRatio");
  QTest::addColumn<bool>("rotated");
  QTest::addColumn<bool>("grouped");
  QTest::newRow("100 %") << 1.0 << 1 << false << false;
  QTest::newRow("150 %, two device pixels a point") << 1.5 << 2 << false << false;
  QTest::newRow("turned") << 1.0 << 1 << true << false;
  QTest::newRow("group, 150 %") << 1.5 << 1 << false << true;
}

// A repainted piece that reaches only a pixel or two onto a selection outline shows that outline's pixels
// there, as a paint of the whole view does.
void TestCanvasRepaint::outlinesShowInRegionsThatOnlyGrazeThem() {
  QFETCH(double, zoom);
  QFETCH(int, devicePixelRatio);
  QFETCH(bool, rotated);
  QFETCH(bool, grouped);
  Scene s;
  s.layer.compositor()->setComposedTileWorkPerFrame(0);
  s.layer.setContentsScale(devicePixelRatio);
  s.layer.setZoomFactor(zoom);
  ECBaseObjectRef chosen = s.objects[8];
  if (rotated) chosen->setRotation(27);
  if (grouped) chosen = s.container->groupObjects({s.objects[8], s.objects[15]});
  QVERIFY(chosen);
  s.layer.setSelectedObjects(ECBaseObjectList{chosen, s.objects[3]});
  s.dirty = QRegion();
  s.repaint();
  const auto paint = [&](const QRegion& region) {
    QImage out(kView * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(devicePixelRatio);
    out.fill(Qt::black);
    QPainter p(&out);
    s.layer.paintRegion(p, region);
    return out;
  };
  const QImage whole = paint(QRegion(QRect(QPoint(0, 0), kView)));
  // Pieces across the outline's edges and corners, three points wide and a point or two onto the line.
  const QRectF r = s.layer.convertRectFromCanvasCoordinatesToRootLayer(chosen->maskRect());
  const QPoint c = r.center().toPoint();
  QList<QRect> pieces;
  for (const int d : {-2, 0, 1}) {
    pieces << QRect(int(std::floor(r.left())) + d, c.y() - 6, 3, 12)
           << QRect(int(std::floor(r.right())) - d - 2, c.y() - 6, 3, 12)
           << QRect(c.x() - 6, int(std::floor(r.top())) + d, 12, 3)
           << QRect(c.x() - 6, int(std::floor(r.bottom())) - d - 2, 12, 3)
           << QRect(int(std::floor(r.left())) + d, int(std::floor(r.top())) + d, 3, 3);
  }
  int drawn = 0;
  for (const QRect& piece : pieces) {
    const QImage one = paint(QRegion(piece));
    const QRect device(piece.topLeft() * devicePixelRatio, piece.size() * devicePixelRatio);
    const QImage got = one.copy(device), expected = whole.copy(device);
    QVERIFY2(
        got == expected,
        qPrintable(
            QStringLiteral("piece %1,%2 %3x%4: ").arg(piece.x()).arg(piece.y()).arg(piece.width()).arg(piece.height()) +
            firstDifference(got, expected)));
    drawn += got != paint(QRegion()).copy(device);
  }
  QVERIFY(drawn > 0);
}

// Without a clip of the caller's, the layer bounds its fills and blits by the region's rectangles itself;
// within one it leaves that to the painter's clip. Both must give the same pixels.
void TestCanvasRepaint::paintingInsideACallersClipChangesNoPixel_data() {
  QTest::addColumn<double>("zoom");
  QTest::addColumn<bool>("snapLines");
  QTest::addColumn<int>("devicePixelRatio");
  // A scrolled view moves its painter by whole pixels.
  QTest::addColumn<QPoint>("scrolled");
  QTest::newRow("100 %") << 1.0 << false << 1 << QPoint();
  QTest::newRow("150 %") << 1.5 << false << 1 << QPoint();
  QTest::newRow("75 %, snap lines") << 0.75 << true << 1 << QPoint();
  QTest::newRow("100 %, two device pixels a point, snap lines") << 1.0 << true << 2 << QPoint();
  QTest::newRow("150 %, two device pixels a point") << 1.5 << false << 2 << QPoint();
  QTest::newRow("100 %, scrolled") << 1.0 << false << 1 << QPoint(37, 21);
  QTest::newRow("150 %, two device pixels a point, scrolled") << 1.5 << true << 2 << QPoint(-13, 8);
}

void TestCanvasRepaint::paintingInsideACallersClipChangesNoPixel() {
  QFETCH(double, zoom);
  QFETCH(bool, snapLines);
  QFETCH(int, devicePixelRatio);
  QFETCH(QPoint, scrolled);
  Scene s;
  // Both paints below compose everything they show, however much that is.
  s.layer.compositor()->setComposedTileWorkPerFrame(0);
  s.layer.setContentsScale(devicePixelRatio);
  s.layer.setZoomFactor(zoom);
  s.layer.setSelectedObjects(ECBaseObjectList{s.objects[1], s.objects[8], s.objects[15]});
  s.layer.setObjectsToHighlightIfNoneIsUnderMouse(ECBaseObjectList{s.objects[20]});
  if (snapLines) {
    s.container->setSnappingEnabled(true);
    const QPointF grab = s.objects[15]->maskRect().center();
    s.layer.mouseDownAtPoint(s.view(grab), ECModifierNone, 1);
    // Just short of another object's left edge, so the move snaps to it.
    const double edge = s.objects[16]->maskRect().left();
    s.layer.mouseDraggedToPoint(s.view(grab + QPointF(edge - s.objects[15]->maskRect().left() - 1, 9)), ECModifierNone);
    QVERIFY(!s.layer.activeVerticalSnapLines().isEmpty() || !s.layer.activeHorizontalSnapLines().isEmpty());
  }
  s.dirty = QRegion();
  s.repaint();
  // Scattered pieces, some across the canvas edge and the frame's.
  QRegion region;
  for (int i = 0; i < 14; ++i) region += QRect((i * 97) % 640 - 20, (i * 61) % 450 - 10, 40 + (i % 4) * 23, 30 + (i % 3) * 41);
  QImage free(kView * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
  free.setDevicePixelRatio(devicePixelRatio);
  free.fill(Qt::black);
  QImage clipped = free;
  {
    QPainter p(&free);
    p.translate(-scrolled);
    s.layer.paintRegion(p, region.translated(scrolled));
  }
  {
    QPainter p(&clipped);
    p.setClipRect(QRect(QPoint(-5, -5), kView + QSize(10, 10)));
    p.translate(-scrolled);
    s.layer.paintRegion(p, region.translated(scrolled));
  }
  QVERIFY2(free == clipped, qPrintable(firstDifference(free, clipped)));
  // Something was drawn, and nothing outside the region was touched.
  QImage untouched(free.size(), free.format());
  untouched.setDevicePixelRatio(devicePixelRatio);
  untouched.fill(Qt::black);
  QVERIFY(free != untouched);
  for (int y = 0; y < free.height(); y += 3) {
    for (int x = 0; x < free.width(); x += 3) {
      if (!region.contains(QPoint(x / devicePixelRatio, y / devicePixelRatio))) QCOMPARE(free.pixel(x, y), qRgb(0, 0, 0));
    }
  }
  if (snapLines) s.layer.cancelCurrentMouseAction();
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
  const auto [difference, where] = differenceFromTheCompositorsDrawing(s);
  QVERIFY2(difference <= 3, qPrintable(where));
}

void TestCanvasRepaint::objectsHiddenBelowOthersShowWhereNothingHidesThem_data() {
  QTest::addColumn<Cover>("cover");
  QTest::addColumn<double>("measuredAt");
  QTest::addColumn<double>("zoom");
  const QList<std::pair<const char*, Cover>> covers = {
      {"rectangle", Cover::Rectangle}, {"ellipse", Cover::Ellipse},
      {"star", Cover::Star},           {"rotated rectangle", Cover::Rotated},
      {"group", Cover::Group},         {"gradient", Cover::Gradient},
      {"stroked", Cover::Stroked},     {"path crossing itself", Cover::Crossing}};
  for (const auto& [name, cover] : covers) {
    for (double zoom : {0.5, 1.25, 3.0})
      QTest::newRow(QByteArray(name) + " at " + QByteArray::number(zoom)) << cover << 1.0 << zoom;
  }
  for (double zoom : {1.25, 2.0}) {
    QTest::newRow("gradient with a gap measured at 0.5, at " + QByteArray::number(zoom))
        << Cover::GradientWithAGap << 0.5 << zoom;
  }
}

void TestCanvasRepaint::objectsHiddenBelowOthersShowWhereNothingHidesThem() {
  // What is left out below an opaque shape must be hidden by it to the last pixel: against the compositor
  // drawing every object, a pixel of the objects below missing past its edge differs by far more than
  // rounding. Measured where the cover is first drawn (its planes made), and left out at the zoom.
  QFETCH(Cover, cover);
  QFETCH(double, measuredAt);
  QFETCH(double, zoom);
  Scene s;
  s.layer.setZoomFactor(measuredAt);
  s.repaint();
  addCover(s, cover);
  s.repaint();
  s.layer.setZoomFactor(zoom);
  s.repaint();
  const auto [difference, where] = differenceFromTheCompositorsDrawing(s);
  QVERIFY2(difference <= 3, qPrintable(where));
  // And the same pixels as a layer that hid nothing when it painted them first.
  const QImage fresh = s.freshPaint();
  QVERIFY2(s.image == fresh, qPrintable(firstDifference(s.image, fresh)));
}

void TestCanvasRepaint::bitmapBudgetIsKeptAndChangesNoPixel() {
  Scene roomy;
  QVERIFY(roomy.layer.compositor()->canvasBitmapBytes() > 0);
  QCOMPARE(roomy.layer.compositor()->canvasObjectsDrawnFromPlanes(), 0);
  for (qint64 budget : {qint64(0), qint64(40000)}) {
    Scene tight;
    tight.layer.compositor()->setCanvasBitmapBudget(budget);
    // Nor room for composed tiles, which would leave no object to draw after the first frame.
    tight.layer.compositor()->setComposedTileBudget(budget);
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

void TestCanvasRepaint::overTheBudgetHiddenObjectsAreLeftOutAndChangeNoPixel_data() {
  QTest::addColumn<bool>("coverMadeAgain");
  // The bitmap of the opaque rectangle over the changed one was let go for the budget, or made again since.
  QTest::newRow("under a bitmap let go") << false;
  QTest::newRow("under a bitmap made again") << true;
}

void TestCanvasRepaint::overTheBudgetHiddenObjectsAreLeftOutAndChangeNoPixel() {
  QFETCH(bool, coverMadeAgain);
  Scene s(0);
  // A rectangle wholly under a larger opaque one, and apart from them a heap of others that need more bitmaps
  // than the budget holds.
  auto recolour = [](const ECRef<ECBaseObject>& o, const QColor& color) {
    std::dynamic_pointer_cast<ECFillWithColorFilter>(o->typedFilters().first())->setColor(color);
  };
  auto rect = [&](const QRectF& frame, const QColor& color) {
    auto r = std::make_shared<ECRectObject>(s.container);
    r->setFrame(frame);
    auto fill = std::make_shared<ECFillWithColorFilter>();
    fill->setColor(color);
    r->addFilter(fill);
    r->addFilter(std::make_shared<ECStrokeFilter>());
    s.container->addNewlyCreatedObject(r);
    return r;
  };
  ECRef<ECBaseObject> hidden, cover;
  ECBaseObjectList heap;
  {
    ECUndoRegistrationDisabler off(&s.undo);
    hidden = rect({40, 60, 80, 60}, QColor(200, 40, 40));
    cover = rect({20, 40, 130, 110}, QColor(40, 40, 200));
    for (int i = 0; i < 20; ++i)
      heap.append(rect({300.0 + (i % 5) * 40, 20.0 + (i / 5) * 90, 100, 80}, QColor::fromHsv(i * 17, 150, 220)));
  }
  s.layer.compositor()->setCanvasBitmapBudget(300'000);
  s.dirty = QRect(QPoint(0, 0), kView);
  s.repaint();
  {
    // The heap changes throughout: its new bitmaps push out those of the two rectangles, used longest ago.
    ECUndoRegistrationDisabler off(&s.undo);
    for (const auto& o : heap) recolour(o, QColor(90, 160, 90));
  }
  s.repaint();
  if (coverMadeAgain) {
    ECUndoRegistrationDisabler off(&s.undo);
    recolour(cover, QColor(40, 120, 200));
  }
  s.repaint();
  const int leftOutBefore = s.leftOutAsHidden;
  {
    ECUndoRegistrationDisabler off(&s.undo);
    recolour(hidden, QColor(240, 200, 20));
  }
  s.repaint();
  QVERIFY2(s.leftOutAsHidden > leftOutBefore, "the changed rectangle under the opaque one was composed");
  QImage fresh = s.freshPaint();
  QVERIFY2(s.image == fresh, qPrintable(firstDifference(s.image, fresh)));
  // Moved off it, the cover shows what it hid.
  s.drag(ECBaseObjectList{cover}, QPointF(200, 240), 3, {});
  fresh = s.freshPaint();
  QVERIFY2(s.image == fresh, qPrintable("after the cover moved away: " + firstDifference(s.image, fresh)));
}

void TestCanvasRepaint::objectsBlendingWithTheBackdropAreDrawnFromPlanes() {
  // A blend style multiplies with what lies below: as a bitmap of its own it would have nothing below.
  Scene s;
  {
    ECUndoRegistrationDisabler off(&s.undo);
    auto blend = std::make_shared<ECBlendFilter>();
    blend->setBlendMode(ECBlendFilter::Multiply);
    s.objects[5]->addFilter(blend);
    // In front, where it can be grabbed, over what it multiplies with.
    s.container->bringToFront(s.objects[5]);
  }
  s.repaint();
  QVERIFY(s.layer.compositor()->canvasObjectsDrawnFromPlanes() >= 1);
  const QImage fresh = s.freshPaint();
  QVERIFY2(s.image == fresh, qPrintable(firstDifference(s.image, fresh)));
  s.drag({5}, QPointF(30, 20));
  QVERIFY2(s.image == s.freshPaint(), "after a drag of the blending object");
}

void TestCanvasRepaint::aSurfaceWithoutAlphaShowsTheSamePixels_data() {
  // A window's surface often has no alpha channel; opaque pieces then go out as opaque images.
  QTest::addColumn<Action>("setup");
  QTest::newRow("opaque canvas") << Action([](Scene&) {});
  QTest::newRow("an object blending with what lies below") << Action([](Scene& s) {
    auto blend = std::make_shared<ECBlendFilter>();
    blend->setBlendMode(ECBlendFilter::Multiply);
    s.objects[5]->addFilter(blend);
  });
  QTest::newRow("translucent canvas") << Action([](Scene& s) { s.container->setBackgroundColor(QColor(255, 255, 255, 120)); });
  QTest::newRow("zoomed in, scattered repaints") << Action([](Scene& s) {
    s.layer.setZoomFactor(1.5);
    s.repaint();
    s.drag({2, 9, 13}, QPointF(21, 13));
  });
}

void TestCanvasRepaint::aSurfaceWithoutAlphaShowsTheSamePixels() {
  QFETCH(Action, setup);
  Scene s;
  {
    ECUndoRegistrationDisabler off(&s.undo);
    setup(s);
  }
  s.repaint();
  QImage opaque(kView, QImage::Format_RGB32);
  opaque.fill(Qt::black);
  {
    QPainter p(&opaque);
    s.layer.paintRegion(p, QRegion(QRect(QPoint(0, 0), kView)));
  }
  const QImage expected = s.image.convertToFormat(QImage::Format_RGB32);
  QVERIFY2(opaque == expected, qPrintable(firstDifference(opaque, expected)));
}

// A frame composes only so much; the rest shows what it showed before (the last zoom's picture scaled, the
// objects as they were) and is asked for again, frame after frame, until the picture is the fresh one.
void TestCanvasRepaint::framesOfBoundedWorkCompleteTheFreshPicture_data() {
  QTest::addColumn<Action>("action");
  QTest::addColumn<bool>("showsScaled");
  // Bound to a few objects' bitmaps a frame, or (as the canvas is) to a share of the frame's time.
  QTest::addColumn<bool>("boundInPixels");
  // A change after the second frame, while tiles are still to come.
  QTest::addColumn<Action>("midway");
  const Action twoZooms = [](Scene& s) {
    s.layer.setZoomFactor(1.5);
    QPainter p(&s.image);
    s.layer.paintRegion(p, QRegion(QRect(QPoint(0, 0), kView)));
    s.dirty = QRegion();
    s.layer.setZoomFactor(0.8);
  };
  for (const bool pixels : {true, false}) {
    const char* bound = pixels ? "pixels" : "time";
    QTest::addRow("zoom in, bound in %s", bound)
        << Action([](Scene& s) { s.layer.setZoomFactor(1.25); }) << true << pixels << Action();
    QTest::addRow("zoom out, bound in %s", bound)
        << Action([](Scene& s) { s.layer.setZoomFactor(0.6); }) << true << pixels << Action();
    QTest::addRow("two zooms before the first is complete, bound in %s", bound)
        << twoZooms << true << pixels << Action();
  }
  // What the frames still to come find of an object (where it reaches, where it hides what is below) must
  // follow it: objects that hid others stop hiding them, and others move.
  const Action zoomIn = [](Scene& s) { s.layer.setZoomFactor(1.25); };
  QTest::newRow("zoom in, every other object faded midway") << zoomIn << true << true << Action([](Scene& s) {
    const auto objects = s.container->objects();
    for (qsizetype i = 0; i < objects.size(); i += 2) objects[i]->setOpacity(0.5);
  });
  QTest::newRow("zoom in, objects moved midway") << zoomIn << true << true << Action([](Scene& s) {
    const auto objects = s.container->objects();
    for (qsizetype i = 1; i < objects.size(); i += 3) objects[i]->moveByDelta(QPointF(13, -7));
  });
  QTest::newRow("zoom in, the front half removed midway") << zoomIn << true << true << Action([](Scene& s) {
    const auto objects = s.container->objects();
    s.container->removeObjects(objects.mid(objects.size() / 2));
  });
  // The objects in front take other places in the list.
  QTest::newRow("zoom in, objects at the back removed midway") << zoomIn << true << true << Action([](Scene& s) {
    const auto objects = s.container->objects();
    ECBaseObjectList back;
    for (qsizetype i = 0; i < objects.size() / 2; i += 3) back.append(objects[i]);
    s.container->removeObjects(back);
  });
  // The composed tiles go with the canvas colour, and the objects' changes are not told one by one.
  QTest::newRow("zoom in, the canvas colour changed and objects faded midway")
      << zoomIn << true << true << Action([](Scene& s) {
           s.container->setBackgroundColor(QColor(250, 250, 235));
           const auto objects = s.container->objects();
           for (qsizetype i = 0; i < objects.size(); i += 2) objects[i]->setOpacity(0.5);
         });
  QTest::newRow("a restyle of many objects") << Action([](Scene& s) {
    for (const auto& o : s.container->objects()) o->setOpacity(0.7);
  }) << false << true << Action();
}

void TestCanvasRepaint::framesOfBoundedWorkCompleteTheFreshPicture() {
  QFETCH(Action, action);
  QFETCH(bool, showsScaled);
  QFETCH(bool, boundInPixels);
  QFETCH(Action, midway);
  Scene s;
  Bench::addDrawing(s.container, 600, 99);
  s.repaint();
  if (boundInPixels) s.layer.compositor()->setComposedTileWorkPerFrame(4000);
  // A zoom this small would otherwise be composed at its first frame.
  s.layer.compositor()->setComposedAtOncePixels(0);
  action(s);
  s.dirty = QRect(QPoint(0, 0), kView);
  QCoreApplication::processEvents();
  {
    QPainter p(&s.image);
    s.layer.paintRegion(p, s.dirty);
    s.dirty = QRegion();
  }
  const QList<QRect> pending = s.layer.compositor()->pendingCanvasTiles();
  QVERIFY(!pending.isEmpty());
  if (showsScaled) {
    // A pending tile well inside the canvas shows objects, not the bare canvas.
    const QColor canvas = s.container->backgroundColor();
    bool showsSomething = false;
    for (const QRect& r : pending) {
      const QRect inView = r.translated(s.view(QPointF(0, 0)).toPoint()) & QRect(QPoint(40, 40), kView - QSize(80, 80));
      for (int y = inView.top(); y <= inView.bottom() && !showsSomething; y += 3) {
        for (int x = inView.left(); x <= inView.right() && !showsSomething; x += 3) showsSomething = s.image.pixelColor(x, y) != canvas;
      }
    }
    QVERIFY2(showsSomething, "the pending tiles show the bare canvas");
  }
  int frames = 0;
  int drawnAhead = 0;
  for (; frames < 100000; ++frames) {
    if (frames == 2 && midway) {
      QVERIFY(!s.layer.compositor()->pendingCanvasTiles().isEmpty());
      midway(s);
    }
    QCoreApplication::processEvents();
    if (s.dirty.isEmpty()) break;
    QPainter p(&s.image);
    s.layer.paintRegion(p, s.dirty);
    s.dirty = QRegion();
    drawnAhead += s.layer.compositor()->canvasBitmapsDrawnAhead();
  }
  // By time, what the first frame showed scaled may all come in the next.
  QVERIFY(frames > (boundInPixels ? 1 : 0));
  // A zoom's new bitmaps are drawn while its tiles are planned, from the planes kept from the last zoom.
  if (showsScaled) QVERIFY(drawnAhead > 0);
  QVERIFY(s.layer.compositor()->pendingCanvasTiles().isEmpty());
  const QImage fresh = s.freshPaint();
  QVERIFY2(s.image == fresh, qPrintable(firstDifference(s.image, fresh)));
}

// Under the time bound, a zoom whose new bitmaps come to no more than the compositor composes at once shows
// the fresh picture at its first frame and asks for no more; one needing more shows the last picture scaled.
void TestCanvasRepaint::aZoomNeedingFewNewBitmapsIsSharpAtItsFirstFrame_data() {
  QTest::addColumn<double>("zoom");
  QTest::addColumn<qint64>("atOncePixels");
  QTest::addColumn<bool>("sharpAtOnce");
  for (const double zoom : {1.25, 0.6}) {
    QTest::addRow("zoom to %g, within the bound", zoom) << zoom << qint64(8) * 1024 * 1024 << true;
    QTest::addRow("zoom to %g, past it", zoom) << zoom << qint64(10000) << false;
  }
}

void TestCanvasRepaint::aZoomNeedingFewNewBitmapsIsSharpAtItsFirstFrame() {
  QFETCH(double, zoom);
  QFETCH(qint64, atOncePixels);
  QFETCH(bool, sharpAtOnce);
  Scene s;
  s.layer.compositor()->setComposedAtOncePixels(atOncePixels);
  s.layer.setZoomFactor(zoom);
  s.dirty = QRect(QPoint(0, 0), kView);
  {
    QPainter p(&s.image);
    s.layer.paintRegion(p, s.dirty);
    s.dirty = QRegion();
  }
  QCOMPARE(s.layer.compositor()->pendingCanvasTiles().isEmpty(), sharpAtOnce);
  const QImage fresh = s.freshPaint();
  QCOMPARE(s.image == fresh, sharpAtOnce);
  QCoreApplication::processEvents();
  QCOMPARE(s.dirty.isEmpty(), sharpAtOnce);
  s.repaint();
  QVERIFY2(s.image == fresh, qPrintable(firstDifference(s.image, fresh)));
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestCanvasRepaint t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_canvasrepaint.moc"
