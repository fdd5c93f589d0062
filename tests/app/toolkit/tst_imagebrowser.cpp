// The image browser's grid and content: frames and heights for widths, spacings, cell sizes and lists;
// required sizes and widening; clamping of bad geometry; cells kept for the very same items; lookups; the
// view following its scroll view; the empty text and the spinner.
#include "ImageBrowserLayout.h"
#include "ImageBrowserTestSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <cmath>
#include <limits>

using namespace ImageBrowserTest;
using Cells = QList<ImageBrowserLayout::Cell>;
using Frames = QList<QRectF>;
Q_DECLARE_METATYPE(Cells)

namespace {
/// "I" an image cell, "H" a header, "L" a large header.
Cells cells(const QString& pattern) {
  // The number in a cell is its header height, and 0 marks an image. The expected frames further
  // down therefore count with 19 for H and 26 for L.
  Cells out;
  for (QChar c : pattern) out.append(ImageBrowserLayout::Cell{c == 'H' ? 19 : c == 'L' ? 26 : 0});
  return out;
}

QList<ImageBrowserBaseItemRef> itemsFor(const QString& pattern) {
  QList<ImageBrowserBaseItemRef> out;
  int n = 0;
  for (QChar c : pattern) {
    if (c == 'I') out << image(QStringLiteral("i%1").arg(n++));
    else out << header(QStringLiteral("h%1").arg(n++), c == 'L');
  }
  return out;
}
}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// it is named after. Slots that need a browser build their own, so no browser state passes from
// one test or row to the next.
class TestImageBrowser : public QObject {
  Q_OBJECT
 private slots:
  // The expected frames follow from two steps: an image row moves the next position down by 64 + 8
  // = 72, a header by its height + 8. "III" starts at 8, wraps to 80 after two images, and ends at
  // 80 + 64 + 8 = 152.
  void layout_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<QSizeF>("cell");
    QTest::addColumn<QString>("list");
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<double>("height");
    const QSizeF c(96, 64);
    // Two columns at 300: (300 − 8) / 104 = 2.8; offset 0.5 × trunc(300 + 4 − 208) = 48, so the left margin
    // (48) is 4 smaller than the right one (300 − 248 = 52).
    QTest::newRow("image first starts at the spacing")
        << 300.0 << 8 << c << "III" << Frames{{48, 8, 96, 64}, {152, 8, 96, 64}, {48, 80, 96, 64}} << 152.0;
    // No spacing goes above a leading header. The images follow at 19 + 8 = 27, and the height is
    // 27 + 64 + 8 = 99.
    QTest::newRow("header first starts at 0")
        << 300.0 << 8 << c << "HII" << Frames{{0, 0, 300, 19}, {48, 27, 96, 64}, {152, 27, 96, 64}} << 99.0;
    // The second header does not follow directly at 27: another 19 + 8 is left free first, which
    // puts it at 54. The image then comes at 54 + 27 = 81.
    QTest::newRow("two headers leave a header and a spacing")
        << 300.0 << 8 << c << "HHI" << Frames{{0, 0, 300, 19}, {0, 54, 300, 19}, {48, 81, 96, 64}} << 153.0;
    // The third image opens a row that is never filled. The header closes that row and starts at
    // 80 + 72 = 152, and the image after it begins again in the left column instead of taking the
    // free place.
    QTest::newRow("header below an unfinished row")
        << 300.0 << 8 << c << "IIIHI"
        << Frames{{48, 8, 96, 64}, {152, 8, 96, 64}, {48, 80, 96, 64}, {0, 152, 300, 19}, {48, 179, 96, 64}} << 251.0;
    // A row that is exactly full must be closed only once: the header comes at 8 + 72 = 80.
    // Closing it again would push the header to 152.
    QTest::newRow("header after a full row")
        << 300.0 << 8 << c << "IIHI" << Frames{{48, 8, 96, 64}, {152, 8, 96, 64}, {0, 80, 300, 19}, {48, 107, 96, 64}} << 179.0;
    // Only the header height differs from the ordinary case: 26 + 8 = 34 for the image, then 34 +
    // 72 = 106.
    QTest::newRow("large header") << 300.0 << 8 << c << "LI" << Frames{{0, 0, 300, 26}, {48, 34, 96, 64}} << 106.0;
    // (100 − 8) / 104 < 1: m = −1, every image starts a row at 0.5 × trunc(100 + 4).
    QTest::newRow("no whole column") << 100.0 << 8 << c << "II" << Frames{{52, 8, 96, 64}, {52, 80, 96, 64}} << 152.0;
        // Offsets of half a point are made whole outwards: the cell grows by a point.
    QTest::newRow("narrower than the spacing") << 5.0 << 8 << c << "I" << Frames{{4, 8, 97, 64}} << 80.0;
    // Without items there are no frames, yet the height is still that of one cell and one spacing,
    // 64 + 8 = 72.
    QTest::newRow("empty list") << 300.0 << 8 << c << "" << Frames{} << 72.0;
    // The offset is 0.5 × trunc(304 − 207) = 48.5, so the first cell spans 48.5 to 144 and the
    // second 152 to 247.5; rounded outwards, both are 96 wide. The total height keeps its
    // fraction: 8 + 63.25 + 8 = 79.25.
    QTest::newRow("fractional cells are made whole")
        << 300.0 << 8 << QSizeF(95.5, 63.25) << "II" << Frames{{48, 8, 96, 64}, {152, 8, 96, 64}} << 79.25;
    // Four columns of 50 fill the 200 exactly, so the offset is 0 and the fifth image wraps to y
    // 50.
    QTest::newRow("no spacing") << 200.0 << 0 << QSizeF(50, 50) << "IIIII"
                                << Frames{{0, 0, 50, 50}, {50, 0, 50, 50}, {100, 0, 50, 50}, {150, 0, 50, 50}, {0, 50, 50, 50}} << 100.0;
  }
  // Each row is checked twice: first the layout arithmetic on its own, then a real browser of the
  // same width given the same spacing, cell size and pattern. A failure in the second half alone
  // points at the view and not at the arithmetic.
  void layout() {
    QFETCH(double, width);
    QFETCH(int, spacing);
    QFETCH(QSizeF, cell);
    QFETCH(QString, list);
    QFETCH(Frames, frames);
    QFETCH(double, height);
    const auto grid = ImageBrowserLayout::layOut(cells(list), width, 0, spacing, cell);
    QCOMPARE(grid.frames, frames);
    QCOMPARE(grid.height, height);

    // The view places its cells by the same walk.
    ShownBrowser shown{int(width)};
    shown.browser->setCellSpacing(spacing);
    shown.browser->setCellSize(cell);
    shown.browser->setItems(itemsFor(list));
    Frames placed;
    // The cells come in list order, so both lists can be compared index by index. Widget geometry
    // is whole, which works here because the layout already rounds its frames to whole points.
    for (auto* v : shown.browser->itemViews()) placed << QRectF(v->geometry());
    QCOMPARE(placed, frames);
    // The fractional height is rounded up so that the last row is not cut (79.25 becomes 80), and
    // a short list still fills the viewport.
    QCOMPARE(shown.browser->height(), std::max(int(std::ceil(height)), shown.scroll->viewport()->height()));
  }

  // Heights here carry one spacing more than layOut() gives when a header comes first or the list
  // is empty; with an image first the two agree, as "II" shows with 8 + 64 + 8 = 80.
  void requiredSize_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("width");
    QTest::addColumn<QSizeF>("size");
    // Two columns need 2 × 104 + 8 = 216; the answer is one spacing more.
    QTest::newRow("two columns") << "HIII" << 300 << QSizeF(224, 8 + 19 + 8 + 72 + 72);
    // This row and the next sit on either side of the column boundary: (216 − 8) / 104 is exactly
    // 2, while (215 − 8) / 104 falls just short and drops to one column. The width becomes 104 + 8
    // + 8 = 120, and the two images take two rows, 8 + 72 + 72 = 152.
    QTest::newRow("exactly two columns") << "II" << 216 << QSizeF(224, 80);
    QTest::newRow("one column below that") << "II" << 215 << QSizeF(120, 152);
    // At least one column is counted even where the width holds none, so the answer may be wider
    // than the width asked about.
    QTest::newRow("no whole column still needs one") << "II" << 50 << QSizeF(120, 152);
    QTest::newRow("empty") << "" << 300 << QSizeF(224, 80);
  }
  void requiredSize() {
    QFETCH(QString, list);
    QFETCH(int, width);
    QFETCH(QSizeF, size);
    QCOMPARE(ImageBrowserLayout::requiredSize(cells(list), width, 8, QSizeF(96, 64)), size);
  }

  void requiredHeightIsOneSpacingMoreThanTheLayoutForAHeaderFirst() {
    // The viewport is only 50 high, so the browser's height comes from its content and not from
    // the minimum the viewport sets. The pattern mixes a full row, an unfinished row, two adjacent
    // headers and a large header at the end.
    ShownBrowser shown(300, 50);
    shown.browser->setItems(itemsFor("HIIIHHIL"));
    const auto grid = ImageBrowserLayout::layOut(cells("HIIIHHIL"), 300, 0, 8, QSizeF(96, 64));
    QCOMPARE(shown.browser->height(), int(grid.height));
    QCOMPARE(shown.browser->requiredSizeForEverythingVisibleForWidth(300).height(), grid.height + 8);
    QCOMPARE(shown.browser->x(), 0);  // nothing moved
  }

  void widening_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<QSizeF>("cell");
    QTest::addColumn<QSizeF>("widened");
    // Two columns share the room after the left spacing: (300 − 8) / 2 − 8 = 138. The height keeps
    // the proportion, 138 / 96 × 64 = 92.
    QTest::newRow("300 / 8 / 96 × 64") << 300.0 << QSizeF(96, 64) << QSizeF(138, 92);
    // (400 − 8) / 3 − 8 is 122.67, cut to a whole 122. Only the width is made whole; the height
    // stays fractional.
    QTest::newRow("three columns") << 400.0 << QSizeF(96, 64) << QSizeF(122, 122.0 / 96 * 64);
    QTest::newRow("already as wide as the view") << 104.0 << QSizeF(96, 64) << QSizeF(96, 64);
    // Wider than one cell but narrower than a cell and its spacing: no column to divide the room among.
    QTest::newRow("no whole column") << 300.0 << QSizeF(290, 64) << QSizeF(290, 64);
  }
  // The arithmetic is checked first, then the browser's own method, which has to end with the same
  // cell size. The browser's spacing is left as the fixture gives it and must match the 8 passed
  // to widenedCellSize().
  void widening() {
    QFETCH(double, width);
    QFETCH(QSizeF, cell);
    QFETCH(QSizeF, widened);
    QCOMPARE(ImageBrowserLayout::widenedCellSize(width, 8, cell), widened);
    ShownBrowser shown{int(width)};
    shown.browser->setCellSize(cell);
    shown.browser->setItems(itemsFor("II"));
    shown.browser->enlargeCellSizeForCurrentWidthToFillWidth();
    QCOMPARE(shown.browser->cellSize(), widened);
    QVERIFY(std::isfinite(shown.browser->itemViews().first()->geometry().width()));
  }

  // Width and height are clamped separately to 1 … 100000, and a spacing below 0 becomes 0. NaN
  // and infinity both become 1, the lower bound, so infinity is not treated as a very large size.
  // In the last row only the width is cut; the 64 stays.
  void badGeometryIsClamped_data() {
    QTest::addColumn<QSizeF>("cell");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<QSizeF>("clampedCell");
    QTest::addColumn<int>("clampedSpacing");
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("zero") << QSizeF(0, 0) << 0 << QSizeF(1, 1) << 0;
    QTest::newRow("negative") << QSizeF(-5, -1) << -3 << QSizeF(1, 1) << 0;
    QTest::newRow("not finite") << QSizeF(nan, inf) << 8 << QSizeF(1, 1) << 8;
    QTest::newRow("huge") << QSizeF(1e12, 64) << 1 << QSizeF(100000, 64) << 1;
  }
  void badGeometryIsClamped() {
    QFETCH(QSizeF, cell);
    QFETCH(int, spacing);
    QFETCH(QSizeF, clampedCell);
    QFETCH(int, clampedSpacing);
    ShownBrowser shown(300);
    shown.browser->setCellSize(cell);
    shown.browser->setCellSpacing(spacing);
    QCOMPARE(shown.browser->cellSize(), clampedCell);
    QCOMPARE(shown.browser->cellSpacing(), clampedSpacing);
    // The clamped values must also survive use: widening and measuring divide by sizes derived
    // from them, so the required size has to stay finite and each cell at least one point in both
    // directions.
    shown.browser->setItems(itemsFor("IHII"));
    shown.browser->enlargeCellSizeForCurrentWidthToFillWidth();
    const QSizeF required = shown.browser->requiredSizeForEverythingVisibleForWidth(300);
    QVERIFY(std::isfinite(required.width()) && std::isfinite(required.height()) && required.width() > 0);
    for (auto* v : shown.browser->itemViews()) QVERIFY(v->geometry().width() >= 1 && v->geometry().height() >= 1);
  }

  // Setting a new list reuses the cell of an item that is in both lists, matched by the item
  // object and not by its fields. Reordered items therefore keep their cells, while an equal but
  // separate item gets a new one.
  void cellsFollowTheVerySameItems() {
    ShownBrowser shown;
    auto a = image("a"), b = image("b");
    auto g = header("g");
    auto other = std::make_shared<ImageBrowserBaseItem>();  // neither kind: no cell
    shown.browser->setItems({a, g, b, other});
    QCOMPARE(shown.browser->itemViews().size(), 3);
    auto* cellA = shown.browser->itemViewForItem(a);
    auto* cellB = shown.browser->itemViewForItem(b);
    QVERIFY(cellA && cellB && !shown.browser->itemViewForItem(other));
    QVERIFY(qobject_cast<ImageBrowserGroupItemView*>(shown.browser->itemViewForItem(g)));
    a->setImageRef(filled(Qt::red));

    auto equalToA = image("a");  // equal in every field, but another item
    shown.browser->setItems({b, equalToA, a});
    QCOMPARE(shown.browser->itemViewForItem(a), cellA);
    QCOMPARE(shown.browser->itemViewForItem(b), cellB);
    QVERIFY(shown.browser->itemViewForItem(equalToA) != cellA);
    // The cells are listed in the order of the new list, although two of them were created for the
    // old one.
    QCOMPARE(shown.browser->itemViews(), (QList<ImageBrowserBaseItemView*>{cellB, shown.browser->itemViewForItem(equalToA), cellA}));
    QVERIFY(!a->imageRef().isNull());  // the thumbnail stays with its item
    // Deferred deletions wait for an event loop that does not run inside this test, so they are
    // delivered by hand before the remaining children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(shown.browser->findChildren<ImageBrowserGroupItemView*>().size(), 0);  // the dropped header's cell is gone
  }

  void lookups() {
    ShownBrowser shown;
    auto object = std::make_shared<ECObject>();
    // The third item has the same identifier as the first, so the lookup by identifier also shows
    // that the earlier item in the list wins.
    auto a = image("a"), b = image("b"), c = image("a");
    a->setRepresentedObject(ecVariantFromObject(object));
    b->setUserInfo(QVariantMap{{"k", 1}});
    c->setRepresentedObject(ecVariantFromObject(std::make_shared<ECObject>()));
    shown.browser->setItems({a, b, c});
    QCOMPARE(shown.browser->itemWithIdentifier("a"), ImageBrowserBaseItemRef(a));
    QCOMPARE(shown.browser->itemWithIdentifier("zz"), nullptr);
    QCOMPARE(shown.browser->itemWithRepresentedObject(ecVariantFromObject(object)), ImageBrowserBaseItemRef(a));
    QCOMPARE(shown.browser->itemWithRepresentedObject(ecVariantFromObject(std::make_shared<ECObject>())), nullptr);
    // The map is built anew for the lookup, so user info is matched by value. A represented object
    // is matched to the one stored: a fresh ECObject finds nothing.
    QCOMPARE(shown.browser->itemWithUserInfoEquals(QVariantMap{{"k", 1}}), ImageBrowserBaseItemRef(b));
    QCOMPARE(shown.browser->itemWithUserInfoEquals(QVariantMap{{"k", 2}}), nullptr);
    const QRect cellB = shown.browser->itemViewForItem(b)->geometry();
    QCOMPARE(shown.browser->findItemViewAtPoint(cellB.center()), shown.browser->itemViewForItem(b));
    QCOMPARE(shown.browser->findItemViewAtPoint(QPointF(1, 1)), nullptr);  // the margin
    shown.browser->setSelectedItems({b});
    QVERIFY(shown.browser->isItemSelected(b.get()) && !shown.browser->isItemSelected(a.get()));
  }

  // Forty images in two columns make 20 rows, hence the height 8 + 20 × 72 = 1448. The scroll
  // bar's width is added when resizing so that 420 remain for the browser; (420 − 8) / 104 is
  // 3.96, which gives three columns and puts the third image in the first row.
  void followsItsScrollViewAndScrollsItemsIntoView() {
    ShownBrowser shown(300, 200);
    QList<ImageBrowserBaseItemRef> items;
    for (int i = 0; i < 40; ++i) items << image(QString::number(i));
    shown.browser->setItems(items);
    QCOMPARE(shown.browser->width(), 300);
    QCOMPARE(shown.browser->height(), 8 + 20 * 72);
    shown.scroll->resize(420 + shown.scroll->verticalScrollBar()->width(), 200);
    QCOMPARE(shown.browser->width(), 420);  // now three columns
    QCOMPARE(shown.browser->itemViews()[2]->geometry().y(), 8);

    shown.browser->scrollItemToVisible(items[30]);  // row 10, at 728; shown with 16 around it
    const int top = shown.browser->itemViewForItem(items[30])->geometry().y();
    // With the row at 728, the bottom edge and its margin come to 728 + 64 + 16 = 808, so a
    // viewport of 200 scrolls to 608, just far enough to show them. For the first item the margin
    // would start above the content, and the value stops at 0.
    QCOMPARE(shown.scroll->verticalScrollBar()->value(), top + 64 + 16 - 200);
    shown.browser->scrollItemToVisible(items[0]);
    QCOMPARE(shown.scroll->verticalScrollBar()->value(), 0);
    shown.scrollTo(300);
    shown.browser->scrollItemToVisible(std::make_shared<ImageBrowserItem>());  // no cell: the top left
    QCOMPARE(shown.scroll->verticalScrollBar()->value(), 0);
    shown.scrollTo(300);
    // A null item leaves the scroll position alone, unlike an item without a cell, which scrolls
    // to the top left.
    shown.browser->scrollItemToVisible(nullptr);
    QCOMPARE(shown.scroll->verticalScrollBar()->value(), 300);
  }

  void emptyTextIsLightGreyWithinSeventyPercent_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << "No presets";
    QTest::newRow("wrapping") << "There are no clip-art drawings in this category yet; add some and they will show here";
  }
  // Seventy percent of 300 is 210, which centred leaves 45 on each side: ink is allowed from x 45
  // up to 254. The corner pixel stands for the background, and each pixel that differs from it
  // counts as ink. The least count of 20 keeps the test from passing when nothing is drawn.
  void emptyTextIsLightGreyWithinSeventyPercent() {
    QFETCH(QString, text);
    ShownBrowser shown(300, 200);
    shown.browser->setEmptyPlaceholderString(text);
    shown.browser->setItems({});
    const QImage shot = shown.browser->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int inked = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        const bool ink = c != shot.pixelColor(0, 0);
        if (!ink) continue;
        ++inked;
        QVERIFY2(x >= 45 && x < 255, qPrintable(QStringLiteral("ink at x %1").arg(x)));
        QVERIFY(y > 50 && y < 150);  // near the middle
        QVERIFY(qAbs(c.red() - c.blue()) < 8 && qAbs(c.red() - c.green()) < 8);
      }
    QVERIFY(inked > 20);
    // One image occupies y 8 to 72, so from y 80 down the browser must be plain background again,
    // with nothing left of the text.
    shown.browser->setItems({image("a")});
    const QImage withItems = shown.browser->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 80; y < 150; ++y)
      for (int x = 0; x < withItems.width(); ++x) QCOMPARE(withItems.pixelColor(x, y), shot.pixelColor(0, 0));
  }

  void spinnerLastsUntilTheNextRebuild() {
    ShownBrowser shown(300, 200);
    Spinner* spinner = shown.browser->showProgressIndicatorUntilRebuild(true);
    QVERIFY(spinner && spinner->isVisible() && spinner->isAnimating());
    // The spinner is 48 × 48 and centred: (300 − 48) / 2 = 126 and (200 − 48) / 2 = 76. After the
    // resize to 200 × 300 the two offsets change places.
    QCOMPARE(spinner->geometry(), QRect(126, 76, 48, 48));
    QCOMPARE(shown.browser->showProgressIndicatorUntilRebuild(false), spinner);  // the same one
    shown.scroll->resize(200 + shown.scroll->verticalScrollBar()->width(), 300);
    QCOMPARE(spinner->geometry(), QRect(76, 126, 48, 48));
    QPointer<Spinner> guard(spinner);
    shown.browser->setItems({image("a")});
    // No events are processed since setItems(), so the spinner has to be destroyed within that
    // call. The next line then gets a new one, which stays still because false is passed.
    QVERIFY(!guard);
    QVERIFY(!shown.browser->showProgressIndicatorUntilRebuild(false)->isAnimating());
  }

  void theEmptyTextWaitsForTheSpinnerToGo() {
    ShownBrowser shown(300, 200);
    shown.browser->setEmptyPlaceholderString("No presets");
    // Renders only what the browser paints itself: without DrawChildren in the flags the spinner,
    // a child widget, is left out. What differs from the corner pixel can then only be the empty
    // text.
    auto inked = [&] {
      QImage own(shown.browser->size(), QImage::Format_ARGB32);
      own.fill(Qt::white);
      shown.browser->render(&own, QPoint(), QRegion(), QWidget::DrawWindowBackground);  // without the spinner
      for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
          if (own.pixelColor(x, y) != own.pixelColor(0, 0)) return true;
      return false;
    };
    QVERIFY(inked());
    shown.browser->showProgressIndicatorUntilRebuild(true);
    QVERIFY(!inked());
    // Setting even an empty list counts as a rebuild: it removes the spinner, and the text may
    // show again.
    shown.browser->setItems({});  // still empty once built
    QVERIFY(inked());
  }

  // The browser is first given items, a selection and an empty text, so that each has something to
  // clear. The second teardown() must find the emptied state and leave it as it is.
  void teardownIsFinalAndSafeTwice() {
    ShownBrowser shown;
    auto a = image("a");
    shown.browser->setItems({a, header("h")});
    shown.browser->setSelectedItems({a});
    shown.browser->setEmptyPlaceholderString("x");
    shown.browser->teardown();
    shown.browser->teardown();
    QVERIFY(shown.browser->items().isEmpty());
    QVERIFY(shown.browser->itemViews().isEmpty());
    QVERIFY(shown.browser->selectedItems().isEmpty());
    QVERIFY(shown.browser->emptyPlaceholderString().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(shown.browser->findChildren<ImageBrowserBaseItemView*>().isEmpty());
  }
};

int main(int argc, char** argv) {
  // Done before QApplication is constructed, because Qt reads environment variables while it
  // starts up. The value returned from qExec() becomes the exit code, which is not 0 when a test
  // fails.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestImageBrowser t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_imagebrowser.moc"
