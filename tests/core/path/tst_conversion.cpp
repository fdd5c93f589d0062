// Turning objects into path objects: which kinds qualify, and that the result draws the same in the same
// place, keeps the object's values and styles, and leaves the document's undo stack alone.
#include "ECCompositor.h"
#include "ECDistorters.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECImageObject.h"
#include "ECLabel.h"
#include "ECLineDashDescriptor.h"
#include "ECLineObject.h"
#include "ECObjectToPathConversion.h"
#include "ECObjectsContainer.h"
#include "ECPathObject.h"
#include "ECRectObject.h"
#include "ECRenderPlanner.h"
#include "ECStarObject.h"
#include "ECStrokedRectObject.h"
#include "ECTextObject.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>

// Lets QVariant, and so the QTest data table, hold a function. Maker below is an alias of the same
// type, so it needs no declaration of its own.
Q_DECLARE_METATYPE(std::function<ECBaseObjectRef()>)

namespace {
using Maker = std::function<ECBaseObjectRef()>;

// Makes a new filter on each call, because a filter points back to the object that owns it and
// cannot serve two shapes.
ECRef<ECBaseFilter> fill(const QColor& c) {
  auto f = std::make_shared<ECFillWithColorFilter>();
  f->setColor(c);
  return f;
}

// Every shape gets exactly one added fill, which makes it visible in the renderings and gives the
// style tests a known filter to look for.
template <class T> ECRef<T> shape(const QRectF& frame, double rotation = 0) {
  auto o = std::make_shared<T>();
  o->setFrame(frame);
  o->setRotation(rotation);
  o->addFilter(fill(Qt::darkBlue));
  return o;
}

ECBaseObjectRef text() {
  auto t = std::make_shared<ECTextObject>();
  // All three characters have enclosed holes, so a conversion that filled them in would show in
  // the rendering.
  t->textContainer()->setText(QStringLiteral("Ob8"));
  t->textContainer()->setFontSize(90);
  t->setPosition(QPointF(20, 30));
  t->addFilter(fill(Qt::darkRed));
  return t;
}

// A ring: a big ellipse with a smaller one cut out of it (booleans give an even-odd outline).
ECBaseObjectRef ring() {
  auto g = std::make_shared<ECGroupObject>();
  auto outer = shape<ECEllipseObject>(QRectF(20, 20, 160, 160));
  auto inner = shape<ECEllipseObject>(QRectF(60, 60, 80, 80));
  // The mode is set on the member being cut out, not on the group. It applies to the outer
  // ellipse, which is added first.
  inner->setEnclosingGroupObjectCombineMode(ECCombineSubtract);
  g->addSubObject(outer);
  g->addSubObject(inner);
  return g;
}

// Both the device scale and the image size use a factor of 2, so an area of 220 by 220 units
// becomes 440 by 440 pixels on white.
QImage render(const ECBaseObjectRef& object, const QRectF& area) {
  ECRenderSettings settings;
  settings.deviceScale = 2;
  const auto planes = ECCompositor::planesForObjects({object}, settings, false);
  return ECCompositor::renderPlanes(planes, area, (area.size() * 2).toSize(), Qt::white, false);
}
}  // namespace

class TestConversion : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void whichKindsConvert_data() {
    // The table holds functions instead of objects, so an object is built when its row runs and no
    // row sees another's changes.
    QTest::addColumn<Maker>("make");
    QTest::addColumn<bool>("convertible");
    QTest::newRow("star") << Maker([] { return shape<ECStarObject>(QRectF(0, 0, 100, 100)); }) << true;
    QTest::newRow("line") << Maker([] { return shape<ECLineObject>(QRectF(0, 0, 100, 40)); }) << true;
    QTest::newRow("text") << Maker(text) << true;
    QTest::newRow("empty text") << Maker([] {
      auto t = std::make_shared<ECTextObject>();
      t->textContainer()->setText(QString());
      return t;
    }) << false;
    QTest::newRow("group of shapes") << Maker(ring) << true;
    // With no members there is no outline to build a path from, just as with the empty text above.
    QTest::newRow("empty group") << Maker([] { return std::make_shared<ECGroupObject>(); }) << false;
    // One member without an outline is enough to rule out the whole group, even next to a
    // rectangle that could be converted alone.
    QTest::newRow("group holding an image") << Maker([] {
      auto g = std::make_shared<ECGroupObject>();
      g->addSubObject(shape<ECRectObject>(QRectF(0, 0, 50, 50)));
      auto image = std::make_shared<ECImageObject>();
      image->setFrame(QRectF(60, 0, 50, 50));
      g->addSubObject(image);
      return g;
    }) << false;
    QTest::newRow("image") << Maker([] {
      auto image = std::make_shared<ECImageObject>();
      image->setFrame(QRectF(0, 0, 50, 50));
      return image;
    }) << false;
    // A path object is already the target kind, so it is reported as not convertible and gives no
    // result.
    QTest::newRow("path") << Maker([] {
      auto p = std::make_shared<ECPathObject>();
      QPainterPath r;
      r.addRect(0, 0, 40, 40);
      p->setPath(r);
      return p;
    }) << false;
  }
  void whichKindsConvert() {
    QFETCH(Maker, make);
    QFETCH(bool, convertible);
    const ECBaseObjectRef object = make();
    // The question and the conversion itself must agree: where the answer is no, the conversion
    // has to return null.
    QCOMPARE(ECCanConvertObjectToPathObject(*object), convertible);
    QCOMPARE(bool(ECPathObjectConvertedFromObject(object)), convertible);
  }

  // The path draws what the object drew, where it drew it.
  void drawsTheSame_data() {
    QTest::addColumn<Maker>("make");
    QTest::newRow("rotated star") << Maker([] { return shape<ECStarObject>(QRectF(40, 30, 120, 140), 30); });
    QTest::newRow("flipped star") << Maker([] {
      auto s = shape<ECStarObject>(QRectF(40, 30, 120, 140), 10);
      s->setFlipVertical(true);
      return s;
    });
    QTest::newRow("text with holes") << Maker(text);
    QTest::newRow("ring from a subtracting group") << Maker(ring);
    QTest::newRow("stroked rectangle") << Maker([] { return shape<ECStrokedRectObject>(QRectF(30, 30, 140, 100), 15); });
    // Here the ellipse is drawn as a 12 unit wide stroke instead of a filled area, so the path has
    // to carry over that way of drawing.
    QTest::newRow("ellipse drawn as outline") << Maker([] {
      auto e = shape<ECEllipseObject>(QRectF(30, 40, 140, 100));
      e->setDrawsOutline(true);
      e->setStrokeWidth(12);
      return e;
    });
  }
  void drawsTheSame() {
    QFETCH(Maker, make);
    const ECBaseObjectRef object = make();
    const auto path = ECPathObjectConvertedFromObject(object);
    QVERIFY(path);
    // The same area is used for both renderings, so a path that kept its shape but moved would
    // differ too.
    const QRectF area(0, 0, 220, 220);
    const QImage before = render(object, area), after = render(path, area);
    QVERIFY(EmbloraTest::differingPixelShare(before, QImage(before.size(), before.format()), 8) > 0.02);
    // Edges may differ by a pixel where joins or flattening differ; no area may.
    QVERIFY2(EmbloraTest::differingPixelShare(before, after, 96) < 0.01,
             qPrintable(QString::number(EmbloraTest::differingPixelShare(before, after, 96))));
    // Each edge may be off by up to 1.5, and as a width or height depends on two edges, sizes may
    // differ by up to 3.
    const QRectF a = object->maskRect(), b = path->maskRect();
    QVERIFY2(std::abs(a.left() - b.left()) < 1.5 && std::abs(a.top() - b.top()) < 1.5 &&
                 std::abs(a.width() - b.width()) < 3 && std::abs(a.height() - b.height()) < 3,
             qPrintable(QStringLiteral("%1,%2 %3x%4 vs %5,%6 %7x%8")
                            .arg(a.left()).arg(a.top()).arg(a.width()).arg(a.height())
                            .arg(b.left()).arg(b.top()).arg(b.width()).arg(b.height())));
  }

  void keepsValuesAndStyles() {
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager undo;
    // No event loop runs in this test, so undo groups must not wait for one to close them.
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    auto star = shape<ECStarObject>(QRectF(10, 10, 100, 100));
    container->addObject(star);
    // Adding the star may have recorded an undo step. Clearing it lets the check at the end speak
    // for the conversion alone.
    undo.removeAllActions();
    {
      // The changes to the star are not recorded, and the block ends before the conversion.
      // Recording is then on again, so a step left by the conversion would be caught by canUndo()
      // below.
      ECUndoRegistrationDisabler off(&undo);
      star->setUserName(QStringLiteral("Badge"));
      star->setOpacity(0.4);
      star->setEnabled(false);
      auto label = std::make_shared<ECLabel>();
      star->setAssignedLabel(label);
      star->setDistorter(std::make_shared<ECTwistDistorter>());
    }
    const auto path = ECPathObjectConvertedFromObject(star);
    QVERIFY(path);
    QCOMPARE(path->userName(), QStringLiteral("Badge"));
    QCOMPARE(path->opacity(), 0.4);
    QVERIFY(!path->enabled());
    // The label is shared with the star, unlike the filter and the distorter, which must be
    // separate copies.
    QCOMPARE(path->assignedLabel(), star->assignedLabel());
    QCOMPARE(path->typedFilters().size(), 1);
    QVERIFY(path->typedFilters().first() != star->typedFilters().first());  // a copy, owned by the path
    // The copied filter must point back to the path. If it still pointed to the star, later edits
    // to it would reach the wrong object.
    QCOMPARE(path->typedFilters().first()->object().get(), path.get());
    QVERIFY(path->distorter() && path->distorter() != star->distorter());
    // The path already knows the container but is not in its list. Putting it in the star's place
    // is left to the caller.
    QCOMPARE(path->objectsContainer(), container.get());
    QVERIFY(!container->objects().contains(path));
    QVERIFY(!undo.canUndo());
    QCOMPARE(star->typedFilters().size(), 1);  // the source is left as it was
  }

  void lineStaysALine() {
    auto line = shape<ECLineObject>(QRectF(0, 0, 200, 100));
    line->setStrokeWidth(9);
    auto dash = std::make_shared<ECLineDashDescriptor>();
    // The descriptor is set by key, wrapped in a variant. The check below asks only that the path
    // has one.
    line->setValueForKey(QStringLiteral("lineDashDescriptor"), ecVariantFromObject(dash));
    const auto path = ECPathObjectConvertedFromObject(line);
    QVERIFY(path);
    // A line has no area to fill, so it must stay a stroke with its width of 9 and not become the
    // outline of that stroke.
    QVERIFY(path->isInStrokePathMode());
    QCOMPARE(path->strokeWidth(), 9.0);
    QVERIFY(path->lineDashDescriptor());
  }

  void groupLendsItsMembersStyle() {
    auto g = std::static_pointer_cast<ECGroupObject>(ring());
    const auto path = ECPathObjectConvertedFromObject(g);
    QVERIFY(path);
    // ring() gives the group no fill of its own, while both ellipses have one. The path must end
    // up with a single fill, not one for each member.
    QCOMPARE(path->typedFilters().size(), 1);
    // The outline is relative to the path's position, so that is subtracted from the test point.
    // (100, 100) is the centre of both ellipses, while (30, 100) is 70 away from it, between the
    // radii 40 and 80.
    QVERIFY(!path->localOutlinePath().contains(QPointF(100, 100) - path->position()));  // the hole stays
    QVERIFY(path->localOutlinePath().contains(QPointF(30, 100) - path->position()));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  // Selects Qt's offscreen platform so that no display is needed. It must be set before the
  // application object is created, which is when the platform is chosen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TestConversion t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_conversion.moc"
