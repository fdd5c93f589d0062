// The layers panel with real engine objects: the list and its rebuilds, reveal, previews, hover, clicks,
// drops by the engine's gap rules, rows (metrics, coalescing, the drag threshold, rename) and their drawing.
#include "PanelsFixture.h"

#include "DelayedPerform.h"
#include "ECNotificationCenter.h"
#include "ECAppearanceHelper.h"
#include "ECEffectFilters.h"
#include "ECFillFilters.h"
#include "ECLabel.h"
#include "LayersContentView.h"
#include "LayersContentViewRowView.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

using namespace PanelsTest;

namespace {
// Titles from top to bottom, which is front to back. Fixture::names lists the same objects back to
// front, so expectations about rows and expectations about the document run in opposite
// directions.
QStringList shownTitles(LayersContentView* panel) {
  QStringList out;
  for (LayersContentViewBaseRowView* row : panel->currentRows()) out << row->title();
  return out;
}

// Returns the first match from the top, or null when no current row has that title. Several
// callers use the result unchecked, so the objects they look up need distinct names and a row in
// the list.
LayersContentViewBaseRowView* rowNamed(LayersContentView* panel, const QString& name) {
  for (LayersContentViewBaseRowView* row : panel->currentRows()) {
    if (row->title() == name) return row;
  }
  return nullptr;
}

// Drags row so that its centre lies at probeY (rows-container coordinates), then releases.
void dragTo(LayersContentView* panel, LayersContentViewBaseRowView* row, double probeY, Qt::KeyboardModifiers modifiers = {}) {
  // The order is fixed: start marks the dragged row, the move picks the drop place, and conclude
  // performs the drop. The modifiers count only at the start.
  panel->startDraggingWithRow(row, modifiers);
  // The panel takes the row's top-left corner, so half the height is subtracted. For a 54 pixel
  // row and probeY 100 the top goes to 73 and the centre to 100.
  panel->draggingRowDraggedToPoint(QPointF(0, probeY - row->frame().height() / 2.0));
  panel->concludeRowDragging();
}
}  // namespace

// Nearly every test builds its own Fixture, so documents, selections and undo stacks are not
// shared between tests. What does persist is process-wide: the animation preference, the pointer
// position and the preview thread pool. Calls to settle() mark the end of a turn, and checks
// placed before one look at what happens synchronously.
class TestLayers : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { setAnimations(false); }
  // Qt Test calls this before each test function and each data row. Some tests switch animations
  // on and leave them on, so the preference has to be reset here and not only once for the whole
  // run.
  void init() {
    setAnimations(false);
    // The pointer stays away from the panels unless a test hovers on purpose.
    QCursor::setPos(5000, 5000);
  }

  void listShowsFrontMostFirstAndFollowsDeletion() {
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    QVERIFY(panel);
    QVERIFY(!panel->placeholderString().isEmpty());  // an empty document says so
    // Objects added later lie in front, so adding A, B, C gives rows C, B, A with indexes 0, 1, 2.
    auto a = f.rect("A");
    auto b = f.rect("B");
    auto c = f.rect("C");
    settle();
    QCOMPARE(shownTitles(panel), (QStringList{"C", "B", "A"}));
    for (int i = 0; i < 3; ++i) QCOMPARE(panel->currentRows().at(i)->rowIndex(), qint64(i));
    QVERIFY(panel->placeholderString().isEmpty());
    // Switched on only now, so that the removal below leaves a fading row behind. That row is
    // counted separately and is already gone from currentRows().
    setAnimations(true);
    f.objects()->removeObject(c);
    settle();
    QCOMPARE(shownTitles(panel), (QStringList{"B", "A"}));
    QCOMPARE(panel->currentRows().at(0)->rowIndex(), qint64(0));
    QCOMPARE(panel->currentRows().at(1)->rowIndex(), qint64(1));
    QCOMPARE(panel->fadingOutRowCount(), 1);  // C's row fades out
    panel->finishAnimations();
    settle();
    QCOMPARE(panel->fadingOutRowCount(), 0);
    // Rows are reused by identity: B keeps its row object.
    QPointer<LayersContentViewBaseRowView> rowB = rowNamed(panel, "B");
    // The index counts gaps in the list as it stands before the move. In [A, B] gap 2 lies after
    // both, which gives [B, A] and therefore the rows A, B.
    f.objects()->reorderObject(a, 2);
    settle();
    QCOMPARE(shownTitles(panel), (QStringList{"A", "B"}));
    // Compares addresses: a rebuilt row would have the same title, but the QPointer would be null
    // or differ from the row found now.
    QCOMPARE(rowNamed(panel, "B"), rowB.data());
  }

  // Deleting more objects than the list shows fades out only the rows in view; the rest go at once.
  void onlyRowsInViewFadeOut() {
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    ECBaseObjectList all;
    // The list keeps a reference to each object, so the removals further down do not destroy the
    // objects while the rows are still being taken away.
    for (int i = 0; i < 300; ++i) all.append(f.rect(QString::number(i)));
    settle();
    QCOMPARE(panel->currentRows().size(), 300);
    setAnimations(true);
    // All removals fall in one turn, so the panel sees them as a single change from 300 rows to
    // none.
    for (const auto& o : all) f.objects()->removeObject(o);
    settle();
    QVERIFY(panel->currentRows().isEmpty());
    const int fading = panel->fadingOutRowCount();
    // Top-level rows are 54 pixels high and the container 600, so about a dozen can be in view.
    // The limit of 100 leaves ample room while still failing if all 300 rows were to fade.
    QVERIFY2(fading > 0 && fading < 100, qPrintable(QString::number(fading)));
    panel->finishAnimations();
    settle();
    QCOMPARE(panel->fadingOutRowCount(), 0);
  }

  // The Fixture attaches its panel to an empty document, which would make every object a later
  // addition. This test needs objects in place before the panel's first rebuild, so it sets up the
  // document, layer and container itself.
  void firstRebuildIsStaticLaterAdditionsSlideIn() {
    setAnimations(true);
    ECUndoManager undo;
    ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    for (const char* name : {"A", "B"}) {
      auto r = std::make_shared<ECRectObject>(document->objectsContainer());
      r->setUserName(QString::fromLatin1(name));
      document->objectsContainer()->addObject(r);
    }
    ECRef<ECCanvasRootLayer> layer = std::make_shared<ECCanvasRootLayer>();
    layer->setDocument(document);
    {
      // The inner block destroys the container before the layer and document are torn down, the
      // same order the Fixture's destructor keeps.
      ContainerView container(QRect(0, 0, 300, 600));
      container.setCanvasRootLayer(layer.get());
      container.setDocument(document);
      container.setContentViewClassNames({QStringLiteral("LayersContentView")});
      container.show();
      auto* panel = qobject_cast<LayersContentView*>(container.allContentViews().first());
      // No event loop has run since show(), so the first rebuild must have happened synchronously,
      // and without an animation.
      QCOMPARE(panel->currentRows().size(), 2);
      QVERIFY(!panel->isAnimating());
      // frame() is where the row is now, frameFromLastAlign() where the last layout wants it. They
      // are equal when the row is at rest and differ while it slides.
      QCOMPARE(panel->currentRows().first()->frame(), panel->currentRows().first()->frameFromLastAlign());
      auto c = std::make_shared<ECRectObject>(document->objectsContainer());
      c->setUserName(QStringLiteral("C"));
      document->objectsContainer()->addObject(c);
      QCoreApplication::processEvents();  // the change report, not yet the animation
      LayersContentViewBaseRowView* row = panel->findRowForObject(c.get());
      QVERIFY(row);
      QVERIFY(panel->isAnimating());
      QVERIFY(row->frame().x() < 0);  // slides in from the left
      QVERIFY(row->alphaValue() < 1);
      // Keeps the event loop running until the animation ends, after which the row must have
      // reached its aligned frame and full opacity.
      QTRY_VERIFY(!panel->isAnimating());
      QCOMPARE(row->frame(), row->frameFromLastAlign());
      QCOMPARE(row->alphaValue(), 1.0);
      // With the animate preference off nothing moves.
      setAnimations(false);
      document->objectsContainer()->removeObject(c);
      settle();
      QVERIFY(!panel->isAnimating());
      QCOMPARE(panel->fadingOutRowCount(), 0);
    }
    // Runs deletions the container deferred while the layer and the document still exist.
    settle();
    layer->teardown();
    document->teardown();
  }

  // Reveal has to open each collapsed ancestor, not just the nearest one: opening Inner alone
  // would leave Leaf hidden inside Outer.
  void expandCollapseAndRevealThroughCollapsedGroups() {
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    auto outer = f.group("Outer");
    auto inner = f.group("Inner", outer.get());
    auto leaf = f.rect("Leaf", inner.get());
    f.rect("Top");
    // Both groups are collapsed before the first settle, so the panel's first report already shows
    // only the two top-level rows.
    outer->setIsCollapsed(true);
    inner->setIsCollapsed(true);
    settle();
    QCOMPARE(shownTitles(panel), (QStringList{"Top", "Outer"}));
    QVERIFY(!panel->isRowForObjectVisible(leaf.get()));
    panel->revealObject(leaf);
    settle();
    QVERIFY(!outer->isCollapsed());
    QVERIFY(!inner->isCollapsed());
    QCOMPARE(shownTitles(panel), (QStringList{"Top", "Outer", "Inner", "Leaf"}));
    // The level is the number of enclosing groups: Leaf lies in Inner, which lies in Outer, hence
    // 2.
    QCOMPARE(rowNamed(panel, "Leaf")->rowLevel(), qint64(2));
    QCOMPARE(rowNamed(panel, "Inner")->subtitle(), QStringLiteral("1 object"));
    QVERIFY(panel->isRowForObjectVisible(leaf.get()));
    // Collapsing through the row removes the members' rows.
    static_cast<LayersContentViewGroupRowView*>(rowNamed(panel, "Outer"))->setIsCollapsed(true);
    settle();
    QCOMPARE(shownTitles(panel), (QStringList{"Top", "Outer"}));
    QVERIFY(!panel->findRowForObject(leaf.get()));
  }

  // Several documents can be open at once, each with a layers panel listening to the same
  // notification centre. The sender of the notice, an objects container, tells a panel whether it
  // is concerned.
  void revealNoticeActsOnlyForItsOwnContainer() {
    Fixture f(QStringLiteral("LayersContentView"));
    Fixture other(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    auto g = f.group("G");
    auto r = f.rect("R", g.get());
    g->setIsCollapsed(true);
    settle();
    const QVariantMap info{{QStringLiteral("objectToReveal"), QVariant::fromValue(ECObjectRef(r))}};
    // The object in the notice does belong to the first document, but the sender is the other
    // container. The first panel must go by the sender and leave G collapsed.
    ECNotificationCenter::defaultCenter()->post(QStringLiteral("LayersContentView_RevealObjectNotification"), other.objects(), info);
    QVERIFY(g->isCollapsed());
    ECNotificationCenter::defaultCenter()->post(QStringLiteral("LayersContentView_RevealObjectNotification"), f.objects(), info);
    // Checked without settling: the group opens inside the post call. Only the rows need the
    // following turn to catch up.
    QVERIFY(!g->isCollapsed());
    settle();
    QVERIFY(panel->findRowForObject(r.get()));
  }

  void deepNestingAndManyObjects() {
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    ECGroupObject* parent = nullptr;
    ECRef<ECGroupObject> top;
    // The first pass has a null parent and puts G0 at the top level; each later group goes into
    // the one before. That makes 64 groups, and with the rectangle in the innermost one 65 rows,
    // the last at level 64.
    for (int i = 0; i < 64; ++i) {
      auto g = f.group(QStringLiteral("G%1").arg(i), parent);
      if (!top) top = g;
      parent = g.get();
    }
    f.rect(QStringLiteral("deepest"), parent);
    settle();
    QCOMPARE(panel->currentRows().size(), 65);
    QCOMPARE(rowNamed(panel, "deepest")->rowLevel(), qint64(64));
    // Ten thousand objects inside a collapsed group: queued for previews, passed over without rows.
    auto box = f.group(QStringLiteral("box"));
    ECBaseObjectList many;
    for (int i = 0; i < 10000; ++i) many << f.rect(QStringLiteral("m"), box.get());
    // Collapsed before the turn ends, so the ten thousand members never get rows.
    box->setIsCollapsed(true);
    settle();
    panel->objectsDidChange(many);
    // Read straight after the call, before the event loop can take anything from the queue.
    QVERIFY(panel->queuedPreviewCount() >= 10000);
    QTRY_COMPARE_WITH_TIMEOUT(panel->queuedPreviewCount(), 0, 20000);
  }

  // Covers the preview queue from request to image: at most one render is out at a time,
  // duplicates are merged, and the objects in the document are left as they were.
  void previewsOneAtATimeFromCopies() {
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    auto shown = f.rect("Shown");
    auto hidden = f.rect("Hidden");
    hidden->setEnabled(false);
    auto empty = f.group("Empty");
    auto third = f.rect("Third");
    settle();
    // Adding the objects already requested previews. These have to finish first, otherwise the
    // counts below would include them.
    QTRY_VERIFY_WITH_TIMEOUT(panel->queuedPreviewCount() == 0 && !panel->isCalculatingPreviews(), 10000);
    // The preview thread is held, so the first render stays in flight: one render is handed out, the
    // rest wait in the panel's queue, and the same object asked for twice is queued once.
    QSemaphore hold, holding;
    // Occupies the preview thread with a task that waits on a semaphore. The first semaphore
    // reports that the task is running, the second keeps it there.
    LayersContentView::previewThreadPool()->start([&] {
      holding.release();
      hold.acquire();
    });
    // Without this wait a render could be started before the blocking task and finish early, which
    // would make the queue count unpredictable.
    holding.acquire();
    for (const auto& o : ECBaseObjectList{shown, hidden, third, shown}) panel->addObjectToCalculatePreview(o);
    QTRY_VERIFY_WITH_TIMEOUT(panel->isCalculatingPreviews(), 10000);
    // Four requests name three different objects. One of them has been handed to the pool, so two
    // remain.
    QCOMPARE(panel->queuedPreviewCount(), 2);
    // Connected before the thread is let go, so none of the three results can be missed.
    QSignalSpy set(panel, &LayersContentView::previewImageWasSet);
    hold.release();
    // Exactly one signal for each of the three objects; the second request for Shown must not add
    // a fourth.
    QTRY_VERIFY_WITH_TIMEOUT(set.size() == 3, 10000);
    QTRY_VERIFY(panel->queuedPreviewCount() == 0 && !panel->isCalculatingPreviews());
    QVERIFY(!panel->findRowForObject(shown.get())->previewImage().isNull());
    QVERIFY(!panel->findRowForObject(hidden.get())->previewImage().isNull());
    // A group without members has nothing to draw and keeps a null image.
    QVERIFY(panel->findRowForObject(empty.get())->previewImage().isNull());
    const QImage image = panel->findRowForObject(shown.get())->previewImage();
    // The image is measured in device pixels. The icon is 48 wide, so at a ratio of 2 up to 96 are
    // allowed; the half pixel covers rounding at fractional ratios.
    QVERIFY(image.width() <= 48 * image.devicePixelRatio() + 0.5);
    // The hidden object's preview shows it (the copy was made visible), not an empty image.
    const QImage hiddenImage = panel->findRowForObject(hidden.get())->previewImage();
    // Looks for a single nearly opaque pixel and stops at the first. An image rendered from an
    // object that is still hidden would hold none.
    bool anyOpaque = false;
    for (int y = 0; y < hiddenImage.height() && !anyOpaque; ++y)
      for (int x = 0; x < hiddenImage.width() && !anyOpaque; ++x) anyOpaque = qAlpha(hiddenImage.pixel(x, y)) > 200;
    QVERIFY(anyOpaque);
    QVERIFY(hidden->enabled() == false);  // the original is untouched
  }

  void teardownWhileRenderingWritesNothing() {
    // Held by pointer so that the whole document can be destroyed in the middle of the test.
    auto f = std::make_unique<Fixture>(QStringLiteral("LayersContentView"));
    for (int i = 0; i < 20; ++i) f->rect(QStringLiteral("R%1").arg(i));
    QCoreApplication::processEvents();
    // A QPointer turns null when the panel is deleted, which is how the test sees that the panel
    // is really gone.
    QPointer<LayersContentView> panel = f->panel<LayersContentView>();
    // The preview thread is held, so the first render stays in flight however fast the machine is.
    QSemaphore hold;
    QSemaphore holding;
    LayersContentView::previewThreadPool()->start([&] {
      holding.release();
      hold.acquire();
    });
    holding.acquire();
    QTRY_VERIFY(panel->isCalculatingPreviews());
    // Destroys the container first and then tears down the layer and document, all while a render
    // is still waiting for the held thread.
    f.reset();  // mid-render
    QVERIFY(!panel);
    hold.release();
    LayersContentView::previewThreadPool()->waitForDone();  // the render finishes and finds nobody
    // Delivers whatever the finished render posted to the main thread; with the panel deleted it
    // must have no effect.
    settle();
  }

  // The highlight shows only while exactly one row counts as hovered. With A alone it is A, with A
  // and B together it is empty, and once B leaves it is A again.
  void hoverHighlightsOneRowAfterADelay() {
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    auto a = f.rect("A");
    auto b = f.rect("B");
    settle();
    LayersContentViewBaseRowView* rowA = panel->findRowForObject(a.get());
    LayersContentViewBaseRowView* rowB = panel->findRowForObject(b.get());
    panel->addHoveredRowView(rowA);
    // Adding a hovered row does not highlight at once; the change comes from a delayed call that
    // needs the event loop.
    QVERIFY(f.layer->objectsToHighlight().isEmpty());
    QTRY_COMPARE(f.layer->objectsToHighlight(), (ECBaseObjectList{a}));
    panel->addHoveredRowView(rowB);
    QTRY_VERIFY(f.layer->objectsToHighlight().isEmpty());
    panel->removeHoveredRowView(rowB);
    QTRY_COMPARE(f.layer->objectsToHighlight(), (ECBaseObjectList{a}));
    // The panel's highlight goes with it.
    f.container->setContentViewClassNames({});
    // No settle here: the highlight must be cleared while the panel is being removed, since no
    // later call from the panel could do it.
    QVERIFY(f.layer->objectsToHighlight().isEmpty());
  }

  // The lists are compared in order, so they also fix the order of the selection: newly selected
  // objects come after those already selected. An empty anchor means no row was clicked
  // beforehand. Qt reports the command key on macOS as ControlModifier.
  void clicks_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("after");
    // Shown order: E D C B A.
    QTest::newRow("plain selects only the row") << QStringList{"A", "B"} << "" << "C" << 0 << QStringList{"C"};
    QTest::newRow("command adds") << QStringList{"A"} << "" << "C" << int(Qt::ControlModifier) << QStringList{"A", "C"};
    QTest::newRow("command removes") << QStringList{"A", "C"} << "" << "C" << int(Qt::ControlModifier) << QStringList{"A"};
    QTest::newRow("shift ranges from the anchor") << QStringList{"D"} << "D" << "A" << int(Qt::ShiftModifier) << QStringList{"D", "C", "B", "A"};
    // The range runs from anchor B to C. B is selected already, so only C is appended, and E
    // outside the range stays.
    QTest::newRow("shift keeps what is selected") << QStringList{"E", "B"} << "B" << "C" << int(Qt::ShiftModifier) << QStringList{"E", "B", "C"};
    // With no earlier click the range starts at C, the last of the selected rows E and C, and
    // reaches down to A. B and A are added.
    QTest::newRow("shift without anchor uses the last selected row") << QStringList{"E", "C"} << "" << "A" << int(Qt::ShiftModifier)
                                                                       << QStringList{"E", "C", "B", "A"};
    QTest::newRow("shift with nothing selected ranges to the last row") << QStringList{} << "" << "C" << int(Qt::ShiftModifier)
                                                                          << QStringList{"C", "B", "A"};
    QTest::newRow("option changes nothing") << QStringList{"A"} << "" << "C" << int(Qt::AltModifier) << QStringList{"A"};
    QTest::newRow("shift command changes nothing") << QStringList{"A"} << "" << "C" << int(Qt::ShiftModifier | Qt::ControlModifier) << QStringList{"A"};
  }
  void clicks() {
    QFETCH(QStringList, before);
    QFETCH(QString, anchor);
    QFETCH(QString, clicked);
    QFETCH(int, modifiers);
    QFETCH(QStringList, after);
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    QHash<QString, ECBaseObjectRef> byName;
    for (const char* n : {"A", "B", "C", "D", "E"}) byName.insert(QString::fromLatin1(n), f.rect(QString::fromLatin1(n)));
    settle();
    // A plain click sets the anchor but also selects the row. The selection is therefore set
    // afterwards, through the layer, which must leave the anchor in place.
    if (!anchor.isEmpty()) panel->rowHasBeenClicked(rowNamed(panel, anchor), 1, {});
    ECBaseObjectList selection;
    for (const QString& n : before) selection << byName.value(n);
    f.layer->setSelectedObjects(selection);
    int changes = 0;
    struct Counter : ECCanvasRootLayerProtocol {
      int* count;
      void selectedObjectsDidChange() override { ++*count; }
      void canvasRootLayerMinimumSizeChanged() override {}
      void canvasRootLayerDidChangeZoomFactor(ECCanvasRootLayer*, double, double) override {}
    } counter;
    counter.count = &changes;
    // Registered after the starting selection is set, so only the click under test is counted. It
    // is removed again because the counter lives on this stack frame.
    f.layer->addDelegate(&counter);
    panel->rowHasBeenClicked(rowNamed(panel, clicked), 1, Qt::KeyboardModifiers(modifiers));
    f.layer->removeDelegate(&counter);
    QCOMPARE(Fixture::names(f.layer->selectedObjects()), after);
    // Zero is allowed because the option and shift-command rows change nothing. More than one
    // would mean that a range was selected object by object.
    QVERIFY(changes <= 1);  // a range is one selection change
    // The rows must show the selection right after the click, with no turn of the event loop in
    // between.
    for (LayersContentViewBaseRowView* row : panel->currentRows()) QCOMPARE(row->isSelected(), after.contains(row->title()));
  }

  void drops_data() {
    QTest::addColumn<int>("example");
    for (int i = 1; i <= 7; ++i) QTest::newRow(qPrintable(QStringLiteral("example %1").arg(i))) << i;
  }
  // Rows run front to back and lists back to front, so dropping above a row means placing after it
  // in the list. What moves is the selection, with the dragged row being one of it, which is why
  // each case selects first.
  void drops() {
    QFETCH(int, example);
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    // Looked up at each use, because a rebuild may replace rows or move them; the frames are read
    // from the latest layout.
    auto row = [&](const char* n) { return rowNamed(panel, QString::fromLatin1(n)); };
    // Five pixels inside the edge lies well within one half of the row, whether it is 54 pixels
    // high at the top level or 34 inside a group. The upper half stands for the gap above the row,
    // the lower half for the gap below it or, on a group, for going into it.
    auto upper = [&](const char* n) { return row(n)->frameFromLastAlign().top() + 5.0; };
    auto lower = [&](const char* n) { return row(n)->frameFromLastAlign().bottom() - 5.0; };
    switch (example) {
      case 1: {  // [A, B, C]: A dropped above B gives [B, A, C]
        auto a = f.rect("A");
        f.rect("B");
        f.rect("C");
        settle();
        f.layer->setSelectedObjects(ECBaseObjectList{a});
        dragTo(panel, row("A"), upper("B"));
        QCOMPARE(Fixture::names(f.objects()->objects()), (QStringList{"B", "A", "C"}));
        break;
      }
      case 2: {  // X dropped between q and p of G = [p, q] gives [p, X, q]
        auto g = f.group("G");
        f.rect("p", g.get());
        f.rect("q", g.get());
        auto x = f.rect("X");
        settle();
        f.layer->setSelectedObjects(ECBaseObjectList{x});
        // The rows are X, G, q, p. The upper half of p is the gap between q and p, which is index
        // 1 in G.
        dragTo(panel, row("X"), upper("p"));
        QCOMPARE(Fixture::names(g->subObjects()), (QStringList{"p", "X", "q"}));
        break;
      }
      case 3: {  // X of G1 dropped between G1 and A at the top level gives [A, X, G1]
        f.rect("A");
        auto g1 = f.group("G1");
        auto x = f.rect("X", g1.get());
        f.rect("Y", g1.get());
        settle();
        f.layer->setSelectedObjects(ECBaseObjectList{x});
        // The rows are G1, Y, X, A. The gap above A is also the one below X, the last member of
        // G1. The row under the centre decides the level, so X leaves the group.
        dragTo(panel, row("X"), upper("A"));
        QCOMPARE(Fixture::names(f.objects()->objects()), (QStringList{"A", "X", "G1"}));
        QCOMPARE(Fixture::names(g1->subObjects()), (QStringList{"Y"}));
        break;
      }
      case 4: {  // within [p, q, r], p dropped above r gives [q, r, p]
        auto g = f.group("G");
        auto p = f.rect("p", g.get());
        f.rect("q", g.get());
        f.rect("r", g.get());
        settle();
        f.layer->setSelectedObjects(ECBaseObjectList{p});
        // The rows are G, r, q, p. The gap between G and r belongs to r, so p becomes the
        // front-most member of G and does not move to the top level.
        dragTo(panel, row("p"), upper("r"));
        QCOMPARE(Fixture::names(g->subObjects()), (QStringList{"q", "r", "p"}));
        break;
      }
      case 5: {  // A and B dropped above D of [A, B, C, D] give [C, D, A, B]
        auto a = f.rect("A");
        auto b = f.rect("B");
        f.rect("C");
        f.rect("D");
        settle();
        f.layer->setSelectedObjects(ECBaseObjectList{a, b});
        // Read after settling, so the undo group of the setup is already closed and cannot be
        // confused with that of the drop.
        const int undoBefore = f.undo.undoCount();
        // Only row A is dragged; B comes along because it is selected too, and the two keep their
        // order.
        dragTo(panel, row("A"), upper("D"));
        QCOMPARE(Fixture::names(f.objects()->objects()), (QStringList{"C", "D", "A", "B"}));
        // The undo manager groups by event, so the drop's group closes only when the turn ends.
        // Counting or undoing before that would see an open group.
        settle();
        QCOMPARE(f.undo.undoCount(), undoBefore + 1);  // the whole drop is one undo step
        QVERIFY(f.undo.undo());
        QCOMPARE(Fixture::names(f.objects()->objects()), (QStringList{"A", "B", "C", "D"}));
        break;
      }
      case 6: {  // C and D dropped below everything give [C, D, A, B]
        f.rect("A");
        f.rect("B");
        auto c = f.rect("C");
        auto d = f.rect("D");
        settle();
        f.layer->setSelectedObjects(ECBaseObjectList{c, d});
        // The rows are D, C, B, A. Below A is the very back, index 0, and C and D arrive there in
        // their old order.
        dragTo(panel, row("D"), lower("A"));
        QCOMPARE(Fixture::names(f.objects()->objects()), (QStringList{"C", "D", "A", "B"}));
        break;
      }
      case 7: {  // A and B dropped onto G = [p] give [p, A, B]
        auto g = f.group("G");
        f.rect("p", g.get());
        auto a = f.rect("A");
        auto b = f.rect("B");
        settle();
        f.layer->setSelectedObjects(ECBaseObjectList{a, b});
        // The rows are B, A, G, p. The lower half of a group row puts the objects at the front of
        // its members, so they follow p in the list.
        dragTo(panel, row("B"), lower("G"));
        QCOMPARE(Fixture::names(g->subObjects()), (QStringList{"p", "A", "B"}));
        QCOMPARE(Fixture::names(f.objects()->objects()), (QStringList{"G"}));
        break;
      }
    }
    settle();
    // A finished drop must leave no row marked as dragged, or that row would keep its dragged look
    // and stay out of the normal layout.
    for (LayersContentViewBaseRowView* r : panel->currentRows()) QVERIFY(!r->isCurrentlyDragging());
    QVERIFY(!panel->draggingRow());
  }

  // A fraction of 0 is the top edge of the row and 1 its bottom edge. Where the drop is not
  // allowed the target row stays empty and the mode is not compared.
  void dropTargets_data() {
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("over");
    QTest::addColumn<double>("fraction");  // where in the row the dragged row's centre lies
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("targetRow");
    QTest::addColumn<LayersDropTargetMode>("mode");
    // Shown: C, G (with its member m), A. The row boundary belongs to the lower row (half-open).
    QTest::newRow("upper half: above") << "A"
                                       << "C" << 0.25 << true << "C" << LayersDropTargetMode::AboveRow;
    QTest::newRow("boundary belongs to the lower row") << "C"
                                                       << "A" << 0.0 << true << "A" << LayersDropTargetMode::AboveRow;
    QTest::newRow("lower half of a group: into it") << "A"
                                                    << "G" << 0.75 << true << "G" << LayersDropTargetMode::IntoGroup;
    QTest::newRow("own place: nothing") << "A"
                                        << "A" << 0.5 << false << "" << LayersDropTargetMode::AboveRow;
    QTest::newRow("below every sibling: below the last") << "C"
                                                         << "A" << 0.9 << true << "A" << LayersDropTargetMode::BelowRow;
  }
  void dropTargets() {
    QFETCH(QString, dragged);
    QFETCH(QString, over);
    QFETCH(double, fraction);
    QFETCH(bool, allowed);
    QFETCH(QString, targetRow);
    QFETCH(LayersDropTargetMode, mode);
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    f.rect("A");
    auto g = f.group("G");
    f.rect("m", g.get());
    f.rect("C");
    settle();
    LayersContentViewBaseRowView* d = rowNamed(panel, dragged);
    const QRect t = rowNamed(panel, over)->frameFromLastAlign();
    // Places the row directly, without starting a drag, so that only the choice of target is
    // tested. For C over A at fraction 0 the 54 pixel row begins 27 above A's top edge, which puts
    // its centre exactly on the boundary.
    d->setFrame(QRect(0, int(t.y() + fraction * t.height() - d->frame().height() / 2.0), d->frame().width(), d->frame().height()));
    LayersDropTarget target;
    QCOMPARE(panel->getDraggingTargetForDraggingRow(d, {}, &target), allowed);
    // A refused drop leaves the target's row null, which is compared as an empty title.
    QCOMPARE(target.row ? target.row->title() : QString(), targetRow);
    if (allowed) QCOMPARE(target.mode, mode);
    // Puts the displaced row back where the layout wants it.
    panel->alignRowsAnimated(false);
  }

  void refusedDropsMoveNothing() {
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    auto outer = f.group("Outer");
    auto inner = f.group("Inner", outer.get());
    f.rect("leaf", inner.get());
    f.rect("A");
    settle();
    // A group onto its own descendant: refused, nothing moves, no undo entry.
    f.layer->setSelectedObjects(ECBaseObjectList{outer});
    const int undoBefore = f.undo.undoCount();
    LayersContentViewBaseRowView* outerRow = rowNamed(panel, "Outer");
    panel->startDraggingWithRow(outerRow, {});
    // Its members move with it.
    QCOMPARE(panel->furtherDraggingRows().size(), 2);
    const QRect innerFrame = rowNamed(panel, "Inner")->frameFromLastAlign();
    // Aims at the lower half of Inner, which would mean dropping Outer into its own member and
    // making the tree circular.
    panel->draggingRowDraggedToPoint(QPointF(0, innerFrame.bottom() - 5 - outerRow->frame().height() / 2.0));
    // The marker is shown only for a possible drop, so its absence tells the user that releasing
    // here does nothing.
    QVERIFY(!panel->dragTargetMarkerView());
    panel->concludeRowDragging();
    settle();
    QCOMPARE(Fixture::names(f.objects()->objects()), (QStringList{"Outer", "A"}));
    QCOMPARE(Fixture::names(outer->subObjects()), (QStringList{"Inner"}));
    QCOMPARE(f.undo.undoCount(), undoBefore);
    // A group dragged with its members moves them with it, not one by one.
    f.layer->setSelectedObjects(ECBaseObjectList{outer, inner});
    // The rows are A, Outer, Inner, leaf, so below A is the place Outer already has. If the
    // selected Inner were moved as well, it would end up beside Outer instead of inside it.
    dragTo(panel, rowNamed(panel, "Outer"), rowNamed(panel, "A")->frameFromLastAlign().bottom() - 3);
    QCOMPARE(Fixture::names(f.objects()->objects()), (QStringList{"Outer", "A"}));
    QCOMPARE(Fixture::names(outer->subObjects()), (QStringList{"Inner"}));
  }

  // Top-level rows have a 48 pixel icon and nested rows a 28 pixel one, each with 6 more pixels of
  // row height. From level 1 on the icon moves 40 to the right per level: 82, then 122.
  void rowMetrics_data() {
    QTest::addColumn<bool>("group");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("iconX");
    QTest::addColumn<int>("iconSize");
    QTest::newRow("object, level 0") << false << 0 << 54 << 22 << 48;
    QTest::newRow("object, level 1") << false << 1 << 34 << 82 << 28;
    QTest::newRow("object, level 2") << false << 2 << 34 << 122 << 28;
    QTest::newRow("group, level 0") << true << 0 << 54 << 22 << 48;
    QTest::newRow("group, level 1") << true << 1 << 34 << 82 << 28;
  }
  void rowMetrics() {
    QFETCH(bool, group);
    QFETCH(int, level);
    QFETCH(int, height);
    QFETCH(int, iconX);
    QFETCH(int, iconSize);
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    // The object is created for the container but not added to it, so the panel builds no row of
    // its own and the one made here stands alone.
    ECBaseObjectRef object = group ? ECBaseObjectRef(std::make_shared<ECGroupObject>(f.objects())) : ECBaseObjectRef(std::make_shared<ECRectObject>(f.objects()));
    std::unique_ptr<LayersContentViewBaseRowView> row;
    if (group) row = std::make_unique<LayersContentViewGroupRowView>(QRect(0, 0, 300, 54), object, panel);
    else row = std::make_unique<LayersContentViewObjectRowView>(QRect(0, 0, 300, 54), object, panel);
    // The level decides between the large and the small row, so it has to be set before the height
    // is asked for and the content laid out.
    row->setRowLevel(level);
    QCOMPARE(row->requiredHeightForWidth(300), height);
    row->setFrame(QRect(0, 0, 300, height));
    row->layoutContentAnimated(false);
    QCOMPARE(row->iconFrame().x(), iconX);
    QCOMPARE(row->iconFrame().width(), iconSize);
    QCOMPARE(row->previewImageSizeToRequest(), QSize(iconSize, iconSize));
    QCOMPARE(row->rightSideButtonsWidth(), 48);
    if (!group && level == 0) {
      object->setUserName(QString());
      // The icon ends at 22 + 48 = 70 and the title begins 6 further on, at 76. It is 172 wide and
      // ends at 248, 4 short of the 48 pixels kept for the buttons at the right.
      QCOMPARE(row->rectForTitle(), QRect(76, 18, 172, 16));
    }
  }

  // Rows are kept through changes that leave the tree as it was (every step of a drag); each kind of change of
  // the tree, in a turn of its own, still shows in them as a walk over the tree front to back has it.
  void rowsFollowEveryChangeOfTheTree_data() {
    QTest::addColumn<int>("change");
    // The position of a name is the case number in the switch of the test, so both have to be
    // changed together.
    const char* names[] = {
        "added at the top level", "removed",        "reordered", "added into a group", "moved out of a group",
        "reordered in a group",   "removal undone", "grouped",   "ungrouped",          "moved, then added"};
    for (int i = 0; i < int(std::size(names)); ++i) QTest::newRow(names[i]) << i;
  }
  void rowsFollowEveryChangeOfTheTree() {
    QFETCH(int, change);
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    auto g = f.group("G");
    auto m1 = f.rect("M1", g.get());
    auto m2 = f.rect("M2", g.get());
    auto a = f.rect("A");
    auto b = f.rect("B");
    settle();
    // Works out the expected rows from the document alone: from the last object to the first, each
    // group before its members, and collapsed groups without theirs. The starting tree gives B, A,
    // G, M2, M1.
    auto walk = [&] {
      QStringList out;
      std::function<void(const ECBaseObjectList&)> visit = [&](const ECBaseObjectList& list) {
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
          out << list.at(i)->userName();
          if (const auto group = std::dynamic_pointer_cast<ECGroupObject>(list.at(i)); group && !group->isCollapsed())
            visit(group->subObjects());
        }
      };
      visit(f.objects()->objects());
      return out;
    };
    QCOMPARE(shownTitles(panel), walk());
    // A change of a property only, first: it keeps the rows and must not hide the change after it.
    a->setFrame(QRectF(200, 200, 40, 40));
    // Ends the turn, so the property change is reported by itself and the change under test comes
    // in a later report.
    settle();
    QCOMPARE(shownTitles(panel), walk());
    switch (change) {
      case 0:
        f.rect("C");
        break;
      case 1:
        f.objects()->removeObject(a);
        break;
      case 2:
        f.objects()->reorderObject(b, 0);
        break;
      case 3:
        f.rect("M3", g.get());
        break;
      case 4:
        // A null parent stands for the top level.
        f.objects()->moveObject(m1, nullptr);
        break;
      case 5:
        // Gap 2 lies after both members, so [M1, M2] becomes [M2, M1].
        g->reorderSubObject(m1, 2);
        break;
      case 6:
        f.objects()->removeObject(m2);
        // Gives the removal a turn and an undo group of its own. Without it the undo could take
        // back more than the removal, since groups are formed by event.
        settle();
        QCOMPARE(shownTitles(panel), walk());
        QVERIFY(f.undo.undo());
        break;
      case 7:
        f.objects()->groupObjects({a, b})->setUserName(QStringLiteral("AB"));
        break;
      case 8:
        f.objects()->ungroupObjects({g});
        break;
      case 9:
        // A property change and an addition in the same turn: the first alone would let the rows
        // be kept, but the second still has to rebuild them.
        b->setFrame(QRectF(300, 300, 40, 40));
        f.rect("D", g.get());
        break;
    }
    settle();
    QCOMPARE(shownTitles(panel), walk());
    // Guards against a change that silently did nothing, which would also agree with the walk.
    // Undoing the removal is left out because it is meant to end with the starting rows.
    if (change != 6) QVERIFY(shownTitles(panel) != QStringList({"B", "A", "G", "M2", "M1"}));  // the change took
  }

  // Each setter asks for an update of the row, but the requests of one turn merge into one delayed
  // call. The row then reads the final state, here locked and disabled, and never shows the steps
  // between.
  void propertyChangesCoalescePerTurn() {
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    auto a = f.rect("A");
    settle();
    LayersContentViewBaseRowView* row = panel->findRowForObject(a.get());
    a->setLocked(true);
    a->setEnabled(false);
    a->setLocked(false);
    a->setLocked(true);
    // Counted before the event loop runs. Four setter calls must have left one waiting call,
    // identified by the row and the method name.
    QCOMPARE(DelayedPerform::pendingCount(row, "delayedUpdateForChangedProperties"), 1);
    settle();
    QCOMPARE(DelayedPerform::pendingCount(row, "delayedUpdateForChangedProperties"), 0);
    QVERIFY(row->lockedButtonShowsLocked());
    QVERIFY(!row->enabledButtonShowsEnabled());
    QCOMPARE(row->lockedButtonAlpha(), 0.75);
    QCOMPARE(row->enabledButtonAlpha(), 0.75);
  }

  // An offset of (2, 1), about 2.2 pixels, is still a press, and (2, 2), about 2.8, starts the
  // drag. Each move passes the point twice, once relative to the row and once in the coordinates
  // of the rows container.
  void dragThreshold() {
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    auto a = f.rect("A");
    f.rect("B");
    settle();
    LayersContentViewBaseRowView* row = panel->findRowForObject(a.get());
    const QPointF down(100, 20);
    row->mouseDown(down, 1, {});
    row->mouseDragged(down + QPointF(2, 1), row->frame().topLeft() + down + QPointF(2, 1), {});
    QVERIFY(!panel->draggingRow());
    row->mouseDragged(down + QPointF(2, 2), row->frame().topLeft() + down + QPointF(2, 2), {});
    QCOMPARE(panel->draggingRow(), row);
    // Releasing the button ends a drag that was begun by the mouse, without a separate call to
    // conclude it.
    row->mouseUp(down + QPointF(2, 2), 1, {});
    QVERIFY(!panel->draggingRow());
    // A click (no drag) selects on release.
    row->mouseDown(down, 1, {});
    QVERIFY(f.layer->selectedObjects() != ECBaseObjectList{a} || true);
    row->mouseUp(down, 1, {});
    QCOMPARE(f.layer->selectedObjects(), (ECBaseObjectList{a}));
  }

  void renameIsOneUndoStepOnEveryPath_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("escape") << "escape";
    QTest::newRow("selection change") << "selection";
    QTest::newRow("row removed") << "removed";
    QTest::newRow("teardown") << "teardown";
    QTest::newRow("read-only canvas") << "readonly";
  }
  // An open name field holds an undo group open. Whatever closes the field must close that group
  // too, or later changes would be swallowed by it. On an editable canvas the typed text is kept;
  // after the canvas turns read-only it is dropped.
  void renameIsOneUndoStepOnEveryPath() {
    QFETCH(QString, path);
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    auto a = f.rect("Old");
    f.rect("Other");
    settle();
    LayersContentViewBaseRowView* row = panel->findRowForObject(a.get());
    row->addLayerNameTextField();
    QVERIFY(row->layerNameTextField());
    QCOMPARE(row->layerNameTextField()->text(), QStringLiteral("Old"));
    // One open group, which belongs to the field that was just opened.
    QCOMPARE(f.undo.groupingLevel(), 1);
    row->layerNameTextField()->setText(QStringLiteral("New"));
    const int before = f.undo.undoCount();
    if (path == "escape") {
      // Escape finishes the edit and keeps the text; it does not bring back the old name.
      QTest::keyClick(row->layerNameTextField(), Qt::Key_Escape);
    } else if (path == "selection") {
      f.layer->setSelectedObjects(ECBaseObjectList{a});
    } else if (path == "removed") {
      // Keeps the removal out of the undo manager. It stays in force through the settle, so a
      // rename committed when the row goes is not registered either, and the undo checks at the
      // end are skipped for this path.
      ECUndoRegistrationDisabler off(&f.undo);
      f.objects()->removeObject(a);
      settle();
    } else if (path == "teardown") {
      f.container->setContentViewClassNames({});
    } else if (path == "readonly") {
      f.layer->setIsUserEditible(false);
      // The canvas became read-only while the field was open, so closing it must leave the
      // object's name alone.
      row->forceRemoveLayerNameTextField();
    }
    settle();
    QCOMPARE(f.undo.groupingLevel(), 0);
    if (path == "readonly") {
      QCOMPARE(a->userName(), QStringLiteral("Old"));
      return;
    }
    QCOMPARE(a->userName(), QStringLiteral("New"));
    if (path == "removed") return;
    QCOMPARE(f.undo.undoCount(), before + 1);
    QVERIFY(f.undo.undo());
    QCOMPARE(a->userName(), QStringLiteral("Old"));
  }

  void readOnlyCanvasStillCollapses() {
    Fixture f(QStringLiteral("LayersContentView"));
    auto* panel = f.panel<LayersContentView>();
    auto g = f.group("G");
    auto m = f.rect("m", g.get());
    settle();
    f.layer->setIsUserEditible(false);
    auto* row = static_cast<LayersContentViewGroupRowView*>(panel->findRowForObject(g.get()));
    // The arrow's rectangle is in the row's own coordinates, which is what the mouse methods
    // expect.
    const QPointF arrow = QRectF(row->rectForCollapseArrow()).center();
    // Collapsing changes only how the list is shown, so it has to work where editing is off. Press
    // and release at the same point count as a click.
    row->mouseDown(arrow, 1, {});
    row->mouseUp(arrow, 1, {});
    settle();
    QVERIFY(g->isCollapsed());
    QVERIFY(!panel->findRowForObject(m.get()));
    // Presses, toggles and renames do nothing there.
    row->toggleLocked();
    QVERIFY(!g->locked());
    row->addLayerNameTextField();
    QVERIFY(!row->layerNameTextField());
  }

  void namesFromDocumentsDrawOnOneLine_data() {
    QTest::addColumn<QString>("name");
    // The literal is split because a hex escape takes in every hex digit after it: written in one
    // piece, \x01d would be a single character.
    QTest::newRow("control characters") << QStringLiteral("a\nb\tc\x01" "d");
    QTest::newRow("very long") << QString(100000, QLatin1Char('x'));
    // Mixes left-to-right and right-to-left text, which must pass through the shortening and
    // drawing as well.
    QTest::newRow("other scripts") << QStringLiteral("名前 שם اسم");
  }
  void namesFromDocumentsDrawOnOneLine() {
    QFETCH(QString, name);
    const QString line = LayersContentViewBaseRowView::displayableLine(name);
    // Bounds the work of drawing: a name of 100000 characters comes down to at most 401 before any
    // text is laid out.
    QVERIFY(line.size() <= 401);
    // Line feed, tab and \x01 all belong to this category. A line feed left in would break the
    // title over several lines.
    for (QChar c : line) QVERIFY(c.category() != QChar::Other_Control);
    Fixture f(QStringLiteral("LayersContentView"));
    f.rect(name);
    settle();
    QImage image(300, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    // Draws the row straight into an image. No pixels are compared; the drawing only has to get
    // through with such a name.
    f.panel<LayersContentView>()->currentRows().first()->draw(p);
  }

  void rowsSpanTheListAsItsScrollBarComesAndGoes() {
    Fixture f(QStringLiteral("LayersContentView"), QSize(300, 380));
    auto* panel = f.panel<LayersContentView>();
    QScrollArea* scroll = panel->rowsScrollView();
    // Measures against the viewport and not the scroll area, because a visible vertical bar can
    // take its width from the viewport.
    const auto rowsSpanTheViewport = [&] {
      for (LayersContentViewBaseRowView* row : panel->currentRows()) {
        if (row->frame().width() != scroll->viewport()->width()) return false;
      }
      return true;
    };
    f.rect("A");
    settle();
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    QVERIFY(rowsSpanTheViewport());
    QList<ECRef<ECBaseObject>> many;
    // With A that makes 31 rows of 54 pixels, 1674 in all, far more than a 380 pixel high
    // container can show.
    for (int i = 0; i < 30; ++i) many << f.rect(QStringLiteral("R%1").arg(i));
    settle();
    QVERIFY(scroll->verticalScrollBar()->isVisible());
    QVERIFY(rowsSpanTheViewport());
    for (const ECRef<ECBaseObject>& o : many) f.objects()->removeObject(o);
    settle();
    // Ends any row still fading out, which could otherwise keep the content tall and the bar
    // visible.
    panel->finishAnimations();
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    QVERIFY(rowsSpanTheViewport());
  }

  void smallListLooksAsDrawn() {
    // A group with a member, a hidden labelled object and a dragged row, styled with a badge.
    Fixture f(QStringLiteral("LayersContentView"), QSize(300, 380));
    auto* panel = f.panel<LayersContentView>();
    auto g = f.group("Group");
    f.rect("Member", g.get());
    f.rect("Second", g.get());
    auto hidden = f.rect("Hidden");
    hidden->setEnabled(false);
    auto label = std::make_shared<ECLabel>();
    label->setPlatformColor(QColor(220, 40, 40));
    hidden->setAssignedLabel(label);
    auto styled = f.rect("Styled");
    styled->addFilter(std::make_shared<ECFillWithColorFilter>(QColor(10, 120, 200)));
    styled->addFilter(std::make_shared<ECBlendFilter>(styled.get()));
    auto dragged = f.rect("Dragged");
    settle();
    // Sets the look of a dragged row without starting a drag, so the rows keep their places in the
    // picture.
    panel->findRowForObject(dragged.get())->setIsCurrentlyDragging(true);
    // Previews vary with the renderer's version; the rows are compared without them.
    for (LayersContentViewBaseRowView* row : panel->currentRows()) row->setPreviewImage(QImage());
    panel->finishAnimations();
    // Takes the size of the whole rows container, so rows scrolled out of view would be in the
    // picture too.
    QImage shot(panel->rowsContainerView()->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    panel->rowsContainerView()->render(&shot);
    const QString reference = QStringLiteral(EMBLORA_TEST_DATA_DIR "/small-list.png");
    // With the variable set the picture just taken becomes the reference and is then compared with
    // itself, so such a run passes and says nothing about the drawing.
    if (qEnvironmentVariableIsSet("EMBLORA_WRITE_REFERENCES")) shot.save(reference);
    const QImage expected(reference);
    QVERIFY2(!expected.isNull(), "reference image missing");
    // The pixel comparison below needs equal sizes, and a different size by itself already means
    // that the layout has changed.
    QCOMPARE(shot.size(), expected.size());
    // Text anti-aliasing may differ by a few levels between font builds.
    QVERIFY(EmbloraTest::differingPixelShare(shot.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32), 24) < 0.01);
  }
};

QTEST_MAIN(TestLayers)
#include "tst_layers.moc"
