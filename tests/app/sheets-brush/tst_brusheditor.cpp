// The path-strokes brush editor: segments, the pattern's translation into the view (y down), frame and
// translation frozen during a drag, point handles and the place of a new point, cancel and apply.
#include "../sheets-support/SheetsTestSupport.h"

#include "ECPathBrush.h"
#include "EditPathStrokesBrushSheet.h"
#include "PropertyEditorView.h"
#include "TestSupport.h"

#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

using namespace SheetsTest;

namespace {
// Builds a point in pattern coordinates; the view adds its translation to them when it places the
// point.
ECRef<ECPathStrokesBrushSegmentPoint> point(double x, double y, double thickness = 2) {
  auto p = std::make_shared<ECPathStrokesBrushSegmentPoint>();
  p->setPosition(QPointF(x, y));
  p->setThickness(thickness);
  return p;
}

// Each inner list becomes one segment, in order. An empty inner list gives a segment without
// points, which segmentWithoutPoints uses.
ECRef<ECPathStrokesBrush> brushWithSegments(const QList<QList<QPointF>>& segments) {
  auto brush = std::make_shared<ECPathStrokesBrush>();
  for (const QList<QPointF>& points : segments) {
    auto segment = std::make_shared<ECPathStrokesBrushSegment>();
    for (const QPointF& p : points) segment->addPoint(point(p.x(), p.y()));
    brush->addSegment(segment);
  }
  return brush;
}

// Opens the sheet on a window of its own for the length of one test. The sheet deletes itself once
// it has closed, so it is held by a QPointer.
struct Editor {
  DocumentWindow w;
  QPointer<EditPathStrokesBrushSheet> sheet;
  explicit Editor(const ECRef<ECPathStrokesBrush>& brush) {
    sheet = new EditPathStrokesBrushSheet(brush);
    sheet->openAsSheetModalForWindow(w.window.get());
    // Lets the opening and layout finish, so the sizes the tests read are settled.
    QApplication::processEvents();
  }
  // Runs before the members are destroyed, so a sheet that is still open closes while its window
  // exists. After cancelAndApply the pointer is already null and there is nothing to do.
  ~Editor() {
    if (sheet) sheet->close();
  }
  EditPathStrokesBrushSheetEditView* view() const { return sheet->editView(); }
};
}  // namespace

// Checks the geometry first through the view's static functions, then through a real sheet opened
// by Editor. The sheet edits the very brush it is given, so a test can keep its own reference, act
// on the sheet through buttons, methods or mouse events, and read the outcome from the brush. The
// current segment and the current point tie the two together: selecting a segment makes its first
// point current, and the point buttons and the point's property editor follow from there.
class TestBrushEditor : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  // The pattern is centred vertically while it fits between the paddings, else it starts at the top
  // padding and the view grows to hold it.
  void translationAndFrame_data() {
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QSizeF>("content");
    QTest::addColumn<QPointF>("translation");
    QTest::addColumn<QSizeF>("frame");
    // The padding is 16. Across, the pattern's left edge is moved to 16. Down, (200 - 40) / 2 = 80
    // is where its top belongs, and the top at -20 adds 20, which gives 100.
    QTest::newRow("40 high in 200: centred") << QRectF(0, -20, 100, 40) << QSizeF(300, 200) << QPointF(16, 80 + 20) << QSizeF(300, 200);
    QTest::newRow("below the base line") << QRectF(5, 10, 50, 40) << QSizeF(300, 200) << QPointF(11, 80 - 10) << QSizeF(300, 200);
    // 190 plus two paddings of 16 is 222, more than the 200 there are, so the view grows to 222
    // and the top at -95 lands on 16.
    QTest::newRow("190 high: from the top padding") << QRectF(0, -95, 100, 190) << QSizeF(300, 200) << QPointF(16, 16 + 95)
                                                     << QSizeF(300, 222);
    // 600 + 32 = 632 widens the view, while the height still fits and stays centred: (200 - 10) /
    // 2 = 95, plus 5 for the top at -5.
    QTest::newRow("wider than the view") << QRectF(-10, -5, 600, 10) << QSizeF(300, 200) << QPointF(26, 95 + 5) << QSizeF(632, 200);
    // The limit itself: 168 + 32 = 200 fills the height exactly, and centring gives the same 16 as
    // the top padding.
    QTest::newRow("just fits: from the top") << QRectF(0, 0, 10, 168) << QSizeF(300, 200) << QPointF(16, 16) << QSizeF(300, 200);
    // With no height at all the pattern sits on the middle line, at 200 / 2 = 100.
    QTest::newRow("empty pattern") << QRectF() << QSizeF(300, 200) << QPointF(16, 100) << QSizeF(300, 200);
  }
  void translationAndFrame() {
    QFETCH(QRectF, bounds);
    QFETCH(QSizeF, content);
    QFETCH(QPointF, translation);
    QFETCH(QSizeF, frame);
    // The frame comes first, because the translation is worked out from the height the view ends
    // up with, not from the height of the content area.
    const QSizeF f = EditPathStrokesBrushSheetEditView::frameSizeForPattern(bounds, content);
    QCOMPARE(f, frame);
    QCOMPARE(EditPathStrokesBrushSheetEditView::translationForPattern(bounds, f.height()), translation);
  }

  // In the sheet: the view fills the scroll area and the pattern's bounds land where the translation says.
  void viewPlacesThePattern() {
    Editor e(brushWithSegments({{QPointF(0, 0), QPointF(40, 10)}}));
    EditPathStrokesBrushSheetEditView* view = e.view();
    auto* scroll = e.sheet->contentView()->findChild<QScrollArea*>("editViewScrollView");
    QCOMPARE(view->size(), scroll->viewport()->size());
    const QRectF b = e.sheet->brush()->brushPatternBounds();
    const QPointF t = view->translationForBrushPath();
    QCOMPARE(t, EditPathStrokesBrushSheetEditView::translationForPattern(b, view->height()));
    QCOMPARE(b.left() + t.x(), 16.0);
    // Position and bounds are floating-point sums, so the centring is compared with a small
    // tolerance.
    QVERIFY(std::abs((b.top() + t.y()) - (view->height() - b.height()) / 2) < 1e-6);
    // Growing the sheet grows the view with it.
    e.sheet->sheet()->resize(e.sheet->sheet()->size() + QSize(100, 80));
    QApplication::processEvents();
    QCOMPARE(view->size(), scroll->viewport()->size());
  }

  // An empty brush has to be editable: the buttons change nothing, drawing works, and the first
  // segment added becomes the current one.
  void brushWithoutSegments() {
    Editor e(std::make_shared<ECPathStrokesBrush>());
    QVERIFY(!e.sheet->currentSegment());
    QVERIFY(!e.view()->currentPoint());
    // Remove and duplicate need a current segment.
    e.sheet->contentView()->findChild<QPushButton*>("removeSegmentButton")->click();
    e.sheet->contentView()->findChild<QPushButton*>("duplicateSegmentButton")->click();
    QVERIFY(e.sheet->brush()->segments().isEmpty());
    e.view()->grab();  // draws without a pattern
    e.sheet->addSegment();
    QCOMPARE(e.sheet->brush()->segments().size(), 1);
    QCOMPARE(e.sheet->currentSegment(), e.sheet->brush()->segments().first());
  }

  void segmentWithoutPoints() {
    auto brush = brushWithSegments({{QPointF(0, 0), QPointF(30, 0)}, {}});
    Editor e(brush);
    // Opened with the first segment selected.
    QCOMPARE(e.sheet->currentSegment(), brush->segments().first());
    e.sheet->selectSegment(brush->segments().at(1));
    QCOMPARE(e.sheet->currentSegment(), brush->segments().at(1));
    QVERIFY(!e.view()->currentPoint());
    // The height of a property editor with nothing in it serves as the measure, so the test does
    // not depend on the style's sizes.
    const double empty = PropertyEditorView().requiredHeightForWidth(300);
    QCOMPARE(e.sheet->pointPropertyEditorView()->requiredHeightForWidth(300), empty);
    // Selecting the other segment makes its first point current, with its editor.
    e.sheet->selectSegment(brush->segments().at(0));
    QCOMPARE(e.view()->currentPoint(), brush->segments().at(0)->points().first());
    QVERIFY(e.sheet->pointPropertyEditorView()->requiredHeightForWidth(300) > empty);
  }

  // A duplicate goes to the end of the list and becomes the selected segment, so the removal that
  // follows takes the copy and leaves the original.
  void duplicateAndRemoveSegments() {
    auto brush = brushWithSegments({{QPointF(0, 0), QPointF(30, 0)}, {QPointF(0, 8), QPointF(30, 8)}});
    Editor e(brush);
    const ECRef<ECPathStrokesBrushSegment> first = brush->segments().first();
    e.sheet->selectSegment(first);
    e.sheet->duplicateSegment();
    QCOMPARE(brush->segments().size(), 3);
    const ECRef<ECPathStrokesBrushSegment> copy = brush->segments().last();
    // The copy has to be an object of its own; otherwise editing it would change the original as
    // well.
    QVERIFY(copy != first);
    QCOMPARE(copy->points().size(), first->points().size());
    QCOMPARE(e.sheet->currentSegment(), copy);
    QCOMPARE(e.sheet->segmentsListView()->selectionModel()->selectedRows().size(), 1);
    e.sheet->removeSegment();
    QCOMPARE(brush->segments().size(), 2);
    QVERIFY(!brush->segments().contains(copy));
    // Its neighbour takes the selection; removing the last one leaves none.
    QCOMPARE(e.sheet->currentSegment(), brush->segments().last());
    // Two segments are left here. Each call removes the current one, so this relies on the
    // selection having moved on after the first.
    e.sheet->removeSegment();
    e.sheet->removeSegment();
    QVERIFY(brush->segments().isEmpty());
    QVERIFY(!e.sheet->currentSegment());
  }

  // A new point goes 20 points right of the right-most point the segment had before.
  void newPointsPlace_data() {
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QPointF>("expected");
    QTest::newRow("in order") << QList<QPointF>({{0, 0}, {10, 2}, {30, -4}}) << QPointF(50, -4);
    // The right-most point by x counts, not the last in the list: (40, 3) gives (60, 3), taking
    // over its y, although the list ends with (10, 2).
    QTest::newRow("right-most not last") << QList<QPointF>({{40, 3}, {0, 0}, {10, 2}}) << QPointF(60, 3);
    QTest::newRow("one point") << QList<QPointF>({{5, 5}}) << QPointF(25, 5);
  }
  void newPointsPlace() {
    QFETCH(QList<QPointF>, points);
    QFETCH(QPointF, expected);
    Editor e(brushWithSegments({points}));
    e.sheet->selectSegment(e.sheet->brush()->segments().first());
    e.sheet->contentView()->findChild<QPushButton*>("addPointButton")->click();
    const auto now = e.sheet->currentSegment()->points();
    QCOMPARE(now.size(), points.size() + 1);
    QCOMPARE(e.view()->currentPoint()->position(), expected);
    // Only membership is checked, so the place of the new point within the segment is left open.
    QVERIFY(now.contains(e.view()->currentPoint()));
    // Removes the current point, which is the one just added. Afterwards no point is current, not
    // even a neighbour, unlike with segments.
    e.sheet->contentView()->findChild<QPushButton*>("removePointButton")->click();
    QCOMPARE(e.sheet->currentSegment()->points().size(), points.size());
    QVERIFY(!e.view()->currentPoint());
  }

  // Pressing a handle makes its point current; dragging moves it with frame and translation frozen until
  // the release, which fits them to the changed pattern.
  void dragIsFrozenUntilRelease() {
    auto brush = brushWithSegments({{QPointF(0, 0), QPointF(40, 0)}});
    Editor e(brush);
    e.sheet->selectSegment(brush->segments().first());
    EditPathStrokesBrushSheetEditView* view = e.view();
    const ECRef<ECPathStrokesBrushSegmentPoint> second = brush->segments().first()->points().at(1);
    const QPointF t = view->translationForBrushPath();
    const QSize size = view->size();
    // The handle is pressed at its centre, so the point moves to exactly where the pointer goes,
    // without an offset from the grab.
    const QPointF handle = view->rectForPoint(second.get()).center();
    press(view, handle);
    QCOMPARE(view->currentPoint(), second);
    QCOMPARE(view->mouseDownPoint(), second.get());
    // Beyond the right edge, so that the view has to grow once the drag is over.
    const QPointF far = QPointF(size.width() + 300, handle.y() + 60);
    drag(view, far);
    // The view's place is the position plus the translation, so the position is the pointer's
    // place minus it. With a translation of (16, 100), a pointer at (616, 160) would mean the
    // point (600, 60).
    QCOMPARE(second->position(), far - t);
    QCOMPARE(view->translationForBrushPath(), t);
    QCOMPARE(view->size(), size);
    release(view, far);
    QVERIFY(!view->isMouseDown());
    QVERIFY(view->width() > size.width());
    QCOMPARE(view->translationForBrushPath(), EditPathStrokesBrushSheetEditView::translationForPattern(brush->brushPatternBounds(), view->height()));
  }

  void clickBetweenHandlesSelectsNothing() {
    auto brush = brushWithSegments({{QPointF(0, 0), QPointF(60, 0)}});
    Editor e(brush);
    e.sheet->selectSegment(brush->segments().first());
    EditPathStrokesBrushSheetEditView* view = e.view();
    const auto points = brush->segments().first()->points();
    // The points are 60 apart, so the press lands 30 from either centre.
    const QPointF between = (view->rectForPoint(points[0].get()).center() + view->rectForPoint(points[1].get()).center()) / 2;
    const QPointF a = points[0]->position(), b = points[1]->position();
    press(view, between);
    QVERIFY(!view->mouseDownPoint());
    // The first point is still current from selecting the segment; a press that misses leaves it
    // so, and the drag that follows moves nothing.
    QCOMPARE(view->currentPoint(), points[0]);
    drag(view, between + QPointF(15, 25));
    release(view, between + QPointF(15, 25));
    QCOMPARE(points[0]->position(), a);
    QCOMPARE(points[1]->position(), b);
  }

  // Any change of the brush, from wherever, brings frame and drawing up to date.
  void followsTheBrushNotice() {
    auto brush = brushWithSegments({{QPointF(0, 0), QPointF(40, 0)}});
    Editor e(brush);
    const QPointF before = e.view()->translationForBrushPath();
    // Changes the point directly, past the sheet. The left edge of the pattern moves from 0 to
    // -50, so the translation has to grow by 50 to keep it at the padding, and it has to do so
    // before setPosition returns.
    brush->segments().first()->points().first()->setPosition(QPointF(-50, 0));
    QCOMPARE(e.view()->translationForBrushPath().x(), before.x() + 50);
  }

  // Points far out and huge thicknesses lay out without a crash, within a widget's size.
  void farOutPointsLayOut() {
    // The points lie 2e7 apart, more than the largest size Qt allows a widget, so the view cannot
    // simply grow to hold the pattern.
    auto brush = brushWithSegments({{QPointF(-1e7, 0), QPointF(1e7, 1e6)}});
    Editor e(brush);
    e.sheet->selectSegment(brush->segments().first());
    QVERIFY(e.view()->width() <= 16000 && e.view()->height() <= 16000);
    e.view()->grab();
  }

  // Besides the two keys, the first column holds the object name of the button to click, which is
  // looked up as it stands.
  void cancelAndApply_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("canceled");
    QTest::newRow("cancel button") << "CancelButton" << true;
    QTest::newRow("escape") << "escape" << true;
    QTest::newRow("apply button") << "ApplyButton" << false;
    QTest::newRow("return") << "return" << false;
  }
  void cancelAndApply() {
    QFETCH(QString, how);
    QFETCH(bool, canceled);
    Editor e(brushWithSegments({{QPointF(0, 0), QPointF(40, 0)}}));
    bool heard = false;
    bool heardCanceled = false;
    struct Delegate : OVBaseSheetDelegate {
      std::function<void(OVBaseSheet*)> f;
      void sheetWillClose(OVBaseSheet* s) override { f(s); }
    } delegate;
    delegate.f = [&](OVBaseSheet* s) {
      heard = true;
      // Read while the sheet is closing, because it deletes itself soon afterwards.
      heardCanceled = static_cast<EditPathStrokesBrushSheet*>(s)->hasBeenCanceled();
    };
    e.sheet->setDelegate(&delegate);
    if (how == "escape") QTest::keyClick(e.sheet->sheet(), Qt::Key_Escape);
    else if (how == "return") QTest::keyClick(e.sheet->sheet(), Qt::Key_Return);
    else e.sheet->contentView()->findChild<QPushButton*>(how)->click();
    QVERIFY(heard);
    QCOMPARE(heardCanceled, canceled);
    // Gives the sheet time to delete itself after closing, which then shows as a null pointer.
    settle();
    QVERIFY(!e.sheet);
  }
};

// Follows the same order as the newsletter test: the isolated environment first, then the
// application, then the test object that opens widgets.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestBrushEditor test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_brusheditor.moc"
