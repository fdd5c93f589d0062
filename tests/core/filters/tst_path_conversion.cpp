// Styles turned into path objects of their own: which styles can be, what the result covers and where it
// lands, one undo step, and the cases that give nothing.
#include "ECBaseFilter.h"
#include "ECEllipseObject.h"
#include "ECExtraStyles.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECPathObject.h"
#include "ECRectObject.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>

namespace {
// Looks the class up by its name and gives null for an unknown one, so a misspelt table row fails
// at the caller's check. The filter is made without an object.
ECBaseFilterRef make(const char* className) {
  const ECClassInfo* info = ECClassInfo::named(QString::fromLatin1(className));
  return info ? ECBaseFilter::filterWithClass(*info, nullptr) : nullptr;
}

// A container with its undo manager, built afresh for each test that uses it. The order of the
// members matters: undo comes first and so is destroyed last, after the container that points to
// it, and objects must exist before the reference container is bound to it.
struct Document {
  ECUndoManager undo;
  ECRef<ECObjectsContainer> objects = std::make_shared<ECObjectsContainer>();
  ECObjectsContainer& container = *objects;
  Document() { container.setUndoManager(&undo); }
  // Runs while both members are still alive, so the teardown can still reach the undo manager.
  ~Document() { container.teardown(); }
  ECRef<ECRectObject> rect(const QRectF& frame) {
    auto r = std::make_shared<ECRectObject>(&container);
    r->setFrame(frame);
    // Starts without any style, so that the filters a test counts later are the ones it added
    // itself.
    r->setFilters({});
    container.addObject(r);
    return r;
  }
};
}  // namespace

// The conversion is asked of the filter, which finds its object by itself, so a test first adds
// the style to an object and then calls convertToPathObjectUsingCompositor. Both arguments are
// null throughout.
class TestPathConversion : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void whichStylesConvert_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("convertible");
    QTest::newRow("stroke") << "ECStrokeFilter" << true;
    QTest::newRow("double outline") << "ECDoubleStrokeFilter" << true;
    QTest::newRow("glow") << "ECGlowFilter" << true;
    QTest::newRow("outline glow") << "ECOutlineGlowFilter" << true;
    QTest::newRow("shadow") << "ECShadowFilter" << false;
    QTest::newRow("colour fill") << "ECFillWithColorFilter" << false;
    QTest::newRow("shaded material") << "ECShadedMaterialFilter" << false;
  }
  void whichStylesConvert() {
    QFETCH(QString, className);
    QFETCH(bool, convertible);
    // The Latin-1 bytes are a temporary that lives until the end of this statement, long enough
    // for make to read the name.
    const ECBaseFilterRef filter = make(className.toLatin1().constData());
    QVERIFY(filter);
    QCOMPARE(filter->filterCanBeConvertedToPathObjectWithPlanesFromCompositor(), convertible);
  }

  void strokeBecomesItsOutlineAboveTheObject() {
    Document doc;
    // Neighbours on both sides in the stacking order show that the path lands directly above its
    // object, not merely at the top.
    const auto below = doc.rect(QRectF(0, 0, 20, 20));
    const auto r = doc.rect(QRectF(100, 100, 100, 60));
    const auto above = doc.rect(QRectF(0, 0, 20, 20));
    auto stroke = std::make_shared<ECStrokeFilter>(QColor(200, 10, 10));
    stroke->setWidth(10);
    stroke->setStrokePosition(ECStrokeCentre);
    r->addFilter(stroke);
    // Forgets the steps that built the scene, leaving the conversion as the only thing to undo.
    doc.undo.removeAllActions();

    const ECRef<ECPathObject> path = stroke->convertToPathObjectUsingCompositor(nullptr, nullptr);
    QVERIFY(path);
    QCOMPARE(doc.container.objects(), (ECBaseObjectList{below, r, path, above}));
    const QPainterPath outline = path->canvasOutlinePath();
    // The ring of the pen: the edge is covered 5 pt either side, the middle and the far outside are not.
    QVERIFY(outline.contains(QPointF(100, 130)));
    QVERIFY(outline.contains(QPointF(96, 130)));
    QVERIFY(outline.contains(QPointF(150, 104)));
    QVERIFY(!outline.contains(QPointF(150, 130)));
    QVERIFY(!outline.contains(QPointF(90, 130)));
    // A centred pen of 10 reaches 5 beyond the frame: the left edge lies at 100 - 5 = 95 and the
    // width is 100 + 2 * 5 = 110.
    QVERIFY(qAbs(outline.boundingRect().left() - 95) < 0.5);
    QVERIFY(qAbs(outline.boundingRect().width() - 110) < 0.5);
    // Filled as drawn, and the object keeps its stroke.
    const auto fills = path->typedFilters();
    QCOMPARE(fills.size(), 1);
    const auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(fills.first());
    QVERIFY(fill);
    QCOMPARE(fill->color(), QColor(200, 10, 10));
    QCOMPARE(r->typedFilters().size(), 1);
    // One step.
    QTRY_VERIFY(doc.undo.canUndo());
    doc.undo.undo();
    // A single undo takes the path away and leaves the three rectangles, so the conversion was
    // recorded as one step.
    QCOMPARE(doc.container.objects(), (ECBaseObjectList{below, r, above}));
  }

  void insideStrokeIsClippedAsDrawnAndGroupsKeepTheResult() {
    Document doc;
    auto group = std::make_shared<ECGroupObject>(&doc.container);
    doc.container.addObject(group);
    auto e = std::make_shared<ECEllipseObject>(&doc.container);
    e->setFrame(QRectF(0, 0, 100, 100));
    e->setFilters({});
    group->addSubObject(e);
    auto stroke = std::make_shared<ECStrokeFilter>(QColor(Qt::blue));
    stroke->setWidth(8);
    stroke->setStrokePosition(ECStrokeInside);
    e->addFilter(stroke);
    const ECRef<ECPathObject> path = stroke->convertToPathObjectUsingCompositor(nullptr, nullptr);
    QVERIFY(path);
    QCOMPARE(path->enclosingGroupObject(), group.get());
    // Inside a group the same rule holds among the group's own children: the path comes right
    // after the ellipse.
    QCOMPARE(group->subObjects().indexOf(path), group->subObjects().indexOf(e) + 1);
    const QPainterPath outline = path->canvasOutlinePath();
    QVERIFY(outline.contains(QPointF(3, 50)));
    // A centred pen of 8 would cover -4 to 4 and so include -2; the inside stroke covers only 0 to
    // 8, where 3 lies.
    QVERIFY(!outline.contains(QPointF(-2, 50)));
    QVERIFY(!outline.contains(QPointF(50, 50)));
  }

  void glowIsTraced() {
    Document doc;
    const auto r = doc.rect(QRectF(50, 50, 40, 40));
    auto glow = std::make_shared<ECGlowFilter>();
    glow->setValueForKey(QStringLiteral("radius"), 10.0);
    r->addFilter(glow);
    const ECRef<ECPathObject> path = glow->convertToPathObjectUsingCompositor(nullptr, nullptr);
    QVERIFY(path);
    const QRectF bounds = path->canvasOutlinePath().boundingRect();
    // Reaches beyond the object, not as far as the blur's full extent.
    QVERIFY2(bounds.left() < 50 && bounds.left() > 30, qPrintable(QString::number(bounds.left())));
    QVERIFY(bounds.contains(QPointF(70, 70)));
  }

  void nothingToConvertAnswersNone() {
    Document doc;
    // Detached.
    auto loose = std::make_shared<ECStrokeFilter>(QColor(Qt::black));
    QVERIFY(!loose->convertToPathObjectUsingCompositor(nullptr, nullptr));
    // Not convertible.
    const auto r = doc.rect(QRectF(0, 0, 50, 50));
    // This filter is attached to an object, so the null answer can only come from its kind, unlike
    // the detached stroke above.
    auto shadow = std::make_shared<ECShadowFilter>();
    r->addFilter(shadow);
    QVERIFY(!shadow->convertToPathObjectUsingCompositor(nullptr, nullptr));
    // A stroke on an empty group draws nothing.
    auto group = std::make_shared<ECGroupObject>(&doc.container);
    doc.container.addObject(group);
    auto stroke = std::make_shared<ECStrokeFilter>(QColor(Qt::black));
    group->addFilter(stroke);
    // Counted after the group has gone in, so that the last check catches a path added in spite of
    // the null answer.
    const qsizetype count = doc.container.objects().size();
    // Rules out the detached case, so that the null answer below is due to the group having
    // nothing to draw.
    QVERIFY(stroke->object());
    QVERIFY(!stroke->convertToPathObjectUsingCompositor(nullptr, nullptr));
    QCOMPARE(doc.container.objects().size(), count);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestPathConversion test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_path_conversion.moc"
