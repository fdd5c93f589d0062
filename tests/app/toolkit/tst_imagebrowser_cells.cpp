// The image browser's cells: the name badge and its frames, the image area, hover and its frames, clicks,
// double clicks and the context menu, the waiting image, and the look of a small grid against a reference.
#include "ImageBrowserTestSupport.h"
#include "TestSupport.h"
#include "TestTimers.h"

#include "ECUserDefaults.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>

using namespace ImageBrowserTest;

namespace {
// Writes each call to one list as a verb and the item's identifier, so a test can compare both the
// calls and their order. The two flags choose whether frames and menus are offered; a request is
// logged before the flag is looked at, so refused requests count as well.
class CellDelegate : public ImageBrowserViewDelegateProtocol {
 public:
  QStringList events;
  QList<QRectF> proposed;
  QList<QImage> frames;
  // Becomes null by itself when the menu is destroyed, which lets a test wait for that without
  // holding a dangling pointer.
  QPointer<QMenu> lastMenu;
  bool offersFrames = false;
  bool offersMenu = true;

  void imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item, ImageBrowserItemView* view) override {
    events << "click " + item->identifier();
    // A cell that does not belong to the clicked item adds an extra entry, which breaks the exact
    // list comparison in the click tests.
    if (view->item() != item) events << "wrong cell";
  }
  void imageBrowserViewDidDoubleClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item, ImageBrowserItemView*) override {
    events << "double " + item->identifier();
  }
  // Answers with a null image, so the thumbnails in these tests come only from what the test
  // itself sets on an item.
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot&, const ImageBrowserItemRef&, double) override { return {}; }
  std::optional<QList<QImage>> imageBrowserViewRequestsAnimationImagesForItem(ImageBrowserView*, const ImageBrowserItemRef& item,
                                                                             ImageBrowserItemView*) override {
    events << "frames " + item->identifier();
    // "No frames offered" is an empty optional and not an empty list; the hover test relies on it
    // to see that no animation starts.
    if (!offersFrames) return std::nullopt;
    return frames;
  }
  bool drawImage(QPainter&, const QImage&, const ImageBrowserItemRef&, const QRectF&, const QRectF& rect, bool, bool) override {
    // Keeps the rectangle the cell proposes for its image. Returning false leaves the drawing to
    // the cell, so the image still appears in renderings made with this delegate.
    proposed << rect;
    return false;
  }
  QMenu* contextualMenuForItem(const ImageBrowserItemRef& item, ImageBrowserView*) override {
    events << "menu " + item->identifier();
    if (!offersMenu) return nullptr;
    // The menu is created without a parent and handed over; the test checks that it is destroyed
    // after closing.
    auto* menu = new QMenu;
    menu->addAction("Rename");
    lastMenu = menu;
    return menu;
  }
};

ImageBrowserItemView* cellOf(ImageBrowserView* browser, const ImageBrowserBaseItemRef& item) {
  // The cast gives null for a header's cell, so callers pass image items only.
  return qobject_cast<ImageBrowserItemView*>(browser->itemViewForItem(item));
}

/// The cell's part of its browser on a transparent image (grab() would fill the window colour under it).
QImage rendered(ImageBrowserBaseItemView* cell) {
  // The image is as large as the cell, and rendering the cell's region puts its top left corner at
  // (0, 0). Pixel positions in the tests are therefore relative to the cell. Leaving out the
  // window background keeps untouched pixels transparent, so alpha can be checked.
  QImage image(cell->geometry().size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  cell->view()->render(&image, QPoint(), QRegion(cell->geometry()), QWidget::DrawChildren);
  return image.convertToFormat(QImage::Format_ARGB32);
}

/// A point of a cell in its browser.
QPoint in(ImageBrowserBaseItemView* cell, QPoint at) { return cell->geometry().topLeft() + at; }

/// What the window system delivers for a double click: press, release, double-click press, release.
void doubleClick(ImageBrowserBaseItemView* cell, QPoint at) {
  // Mouse events go to the browser, which has to find the cell from the position; that is why each
  // point is converted with in().
  QWidget* browser = cell->view();
  QTest::mousePress(browser, Qt::LeftButton, {}, in(cell, at));
  QTest::mouseRelease(browser, Qt::LeftButton, {}, in(cell, at));
  // Built by hand because QTest::mousePress() would send an ordinary press, and the browser would
  // see two single clicks. The constructor needs the global position as well as the local one.
  QMouseEvent second(QEvent::MouseButtonDblClick, in(cell, at), browser->mapToGlobal(in(cell, at)), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(browser, &second);
  QTest::mouseRelease(browser, Qt::LeftButton, {}, in(cell, at));
}

// Lengthens the name until its text plus 10 is at least as wide as asked. The result can overshoot
// by up to one " long", so tests should leave room and not expect the exact width. If the badge
// font has no pixel size the loop does not run, and the name stays "Name".
QString nameOfWidth(int atLeast) {
  QString name = "Name";
  while (ImageBrowserItemViewNameBadge::badgeFont().pixelSize() > 0 &&
         QFontMetricsF(ImageBrowserItemViewNameBadge::badgeFont()).horizontalAdvance(name) + 10 < atLeast)
    name += " long";
  return name;
}
}  // namespace

class TestImageBrowserCells : public QObject {
  Q_OBJECT
 private slots:
  // Runs before each test function and each data row. The preference is shared by the whole
  // process, so the tint is put back to 0 to keep colours the same for all tests.
  void init() { ECPreferenceController::userDefaults()->setInteger(0, EmbloraCorePreference_GeneralTint); }

  void badgeFrames_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("nameWidth");
    QTest::addColumn<QString>("expect");
    // Two columns at 300: cells at x 48 and 152.
    QTest::newRow("short name keeps the cell width less 8") << 0 << 30 << "cell";
    // The first cell's centre is at 48 + 48 = 96, so a badge 150 wide spans about 21 to 171 and
    // fits without being moved.
    QTest::newRow("wider name is centred on its cell") << 0 << 150 << "centred";
    // Centred on 96, a badge of 260 would start at −34, so it is moved to start at 0.
    QTest::newRow("long name at the left edge") << 0 << 260 << "left";
    // The second cell's centre is at 200, so a badge of 260 would end at 330 and is moved back to
    // end at 300.
    QTest::newRow("long name at the right edge") << 1 << 260 << "right";
  }
  void badgeFrames() {
    QFETCH(int, index);
    QFETCH(int, nameWidth);
    QFETCH(QString, expect);
    ShownBrowser shown(300, 200);
    const QString name = nameOfWidth(nameWidth);
    const QList<ImageBrowserBaseItemRef> items{image("a", name), image("b", name)};
    shown.browser->setItems(items);
    auto* cell = cellOf(shown.browser, items[index]);
    auto* badge = cell->nameBadge();
    QVERIFY(badge);
    const QRect f = cell->geometry();
    // Badge rectangles are in the browser's coordinates, not the cell's. For the first cell, at
    // (48, 8) and 96 × 64, the normal one is (52, 50, 88, 20): 4 in from either side and 2 above
    // the bottom edge.
    QCOMPARE(cell->normalRectForNameBadge(), QRect(f.x() + 4, f.y() + f.height() - 22, f.width() - 8, 20));
    QCOMPARE(badge->geometry(), cell->normalRectForNameBadge());
    const QRect e = cell->expandedRectForNameBadge();
    QCOMPARE(e.y(), f.y() + f.height() - 22);
    QCOMPARE(e.height(), 20);
    // Widening never makes a badge narrower than its normal width, so a short name gives the same
    // rectangle in both states.
    QCOMPARE(e.width(), std::max(f.width() - 8, badge->requiredWidth()));
    if (expect == "cell") QCOMPARE(e, cell->normalRectForNameBadge());
    if (expect == "centred") QCOMPARE(e.x(), int(std::floor(f.x() + (f.width() - e.width()) / 2.0)));
    if (expect == "left") QCOMPARE(e.x(), 0);
    if (expect == "right") QCOMPARE(e.x() + e.width(), 300);
    // Holds for every row: however long the name, the widened badge must stay within the browser's
    // 300.
    QVERIFY(e.x() >= 0 && e.x() + e.width() <= 300);

    // The badge widens and returns within these calls, with no waiting, unlike the animation
    // frames, which start after a delay.
    cell->mouseEntered();
    QVERIFY(badge->hovered());
    QCOMPARE(badge->geometry(), e);
    cell->mouseExited();
    QVERIFY(!badge->hovered());
    QCOMPARE(badge->geometry(), cell->normalRectForNameBadge());
  }

  void aWidenedBadgeHidesTheNeighboursItCovers() {
    ShownBrowser shown(300, 200);
    shown.browser->setItemBackgroundMode(ImageBrowserItemBackground::None);
    // The right cell's centre is at 200, so a badge of at least 204 is pushed against the right
    // edge and starts at 96 or further left. The left badge spans 52 to 140, so the two overlap.
    auto left = image("l", "Shape"), right = image("r", nameOfWidth(204));
    shown.browser->setItems({left, right});
    auto* wide = cellOf(shown.browser, right);
    wide->mouseEntered();
    const QRect plate = wide->nameBadge()->geometry();
    const QRect neighbour = cellOf(shown.browser, left)->nameBadge()->geometry();
    // Both conditions are needed for the pixel check: the badges must overlap, and a strip of the
    // left one must remain uncovered where leftover text could be seen.
    QVERIFY(plate.intersects(neighbour) && plate.left() > neighbour.left());
    const QImage shot = shown.browser->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // A pixel near the corner of the hidden badge supplies the background colour. It serves again
    // after the hover, where pixels that differ from it show that the badge has come back.
    const QColor fill = shot.pixelColor(neighbour.left() + 1, neighbour.top() + 1);
    for (int y = neighbour.top(); y <= neighbour.bottom(); ++y)
      for (int x = neighbour.left(); x < plate.left(); ++x) QCOMPARE(shot.pixelColor(x, y), fill);  // no part of "Shape"
    wide->mouseExited();
    const QImage after = shown.browser->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int ink = 0;
    for (int y = neighbour.top(); y <= neighbour.bottom(); ++y)
      for (int x = neighbour.left(); x <= neighbour.right(); ++x) ink += after.pixelColor(x, y) != fill;
    QVERIFY(ink > 10);  // back again
  }

  void imageArea_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("nameLater");
    QTest::addColumn<int>("padding");
    QTest::addColumn<bool>("badge");
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QRectF>("rect");
    // A square image in a 96 × 64 cell, unless said otherwise.
    const QSize square(30, 30);
    // The 30 × 30 image is scaled up to the full height of 64 and centred: (96 − 64) / 2 = 16.
    QTest::newRow("no name: the whole cell, no badge") << "" << false << 0 << false << square << QRectF(16, 0, 64, 64);
    // With a name only 40 of the 64 points of height are left, so the image becomes 40 × 40 at x
    // (96 − 40) / 2 = 28.
    QTest::newRow("a name leaves the badge strip") << "Star" << false << 0 << true << square << QRectF(28, 0, 40, 40);
    // The badge is decided when the items are set, while the image area follows the item's present
    // name. A name given afterwards therefore takes the strip without creating a badge.
    QTest::newRow("a later name: no badge, but the strip") << "Star" << true << 0 << false << square << QRectF(28, 0, 40, 40);
    // Five on each side leave 86 × 54, so the square is 54 wide at x 5 + (86 − 54) / 2 = 21.
    QTest::newRow("padding insets the image") << "" << false << 5 << false << square << QRectF(21, 5, 54, 54);
    // 200 × 20 scaled by 0.48: 96 × 9.6 at y 27.2, each value rounded down.
    QTest::newRow("a wide image is fitted") << "" << false << 0 << false << QSize(200, 20) << QRectF(0, 27, 96, 9);
    QTest::newRow("a huge image is fitted") << "" << false << 0 << false << QSize(4000, 4000) << QRectF(16, 0, 64, 64);
  }
  void imageArea() {
    QFETCH(QString, name);
    QFETCH(bool, nameLater);
    QFETCH(int, padding);
    QFETCH(bool, badge);
    QFETCH(QSize, imageSize);
    QFETCH(QRectF, rect);
    // Declared before the browser so that it is destroyed after it; the browser is handed only its
    // address.
    CellDelegate d;
    ShownBrowser shown(300, 200);
    shown.browser->setDelegate(&d);
    shown.browser->setInnerCellPadding(padding);
    auto item = image("a", nameLater ? QString() : name, filled(Qt::red, imageSize));
    shown.browser->setItems({item});
    if (nameLater) item->setDisplayName(name);
    auto* cell = cellOf(shown.browser, item);
    QCOMPARE(cell->nameBadge() != nullptr, badge);
    // Grabbing paints at once, which makes the cell propose its rectangle to the delegate. Earlier
    // paints may have added entries, so only the last one is compared.
    shown.browser->grab();
    QCOMPARE(d.proposed.last(), rect);
  }

  void hoverFrames() {
    CellDelegate d;
    d.offersFrames = true;
    d.frames = {filled(Qt::red), QImage(), filled(Qt::green)};  // a missing frame shows the thumbnail
    ShownBrowser shown(300, 200);
    shown.browser->setDelegate(&d);
    auto item = image("a", "A", filled(Qt::blue));
    shown.browser->setItems({item});
    auto* cell = cellOf(shown.browser, item);

    // Left before the 0.1 s a hover takes: not asked, however late the machine runs the hover's timer.
    cell->mouseEntered();
    cell->mouseExited();
    QVERIFY(EmbloraTest::runTimersDueWithin(100));
    QVERIFY(!d.events.contains("frames a"));

    cell->mouseEntered();
    QTRY_VERIFY(cell->isAnimating());
    // One hover asks the delegate once, however many frames are shown afterwards.
    QCOMPARE(d.events.count("frames a"), 1);
    QCOMPARE(cell->animationImages().size(), 3);
    const int first = cell->currentAnimationImageIndex();
    QTRY_VERIFY(cell->currentAnimationImageIndex() != first);  // 20 frames a second
    QTRY_COMPARE(cell->currentAnimationImageIndex(), 1);
    // No events run between reaching index 1 and this rendering, so the frame cannot advance. The
    // name leaves an image area 40 high, and (48, 20) is its middle.
    QCOMPARE(rendered(cell).pixelColor(48, 20), QColor(Qt::blue));  // the null frame falls back
    cell->mouseExited();
    QVERIFY(!cell->isAnimating());
    // Leaving the cell drops the frames as well as stopping them, so the next hover has to ask the
    // delegate again; the count of 2 below shows it.
    QVERIFY(cell->animationImages().isEmpty());

    d.offersFrames = false;  // none: no frame timer
    cell->mouseEntered();
    QTRY_COMPARE(d.events.count("frames a"), 2);
    QVERIFY(EmbloraTest::runTimersDueWithin(50));  // a frame's time
    QVERIFY(!cell->isAnimating());
  }

  void aCellMovedUnderTheRestingPointerIsHovered() {
    ShownBrowser shown(300, 200);
    QList<ImageBrowserBaseItemRef> items;
    for (int i = 0; i < 20; ++i) items << image(QString::number(i));
    shown.browser->setItems(items);
    auto* top = cellOf(shown.browser, items[0]);
    QCursor::setPos(shown.browser->mapToGlobal(top->geometry().center()));
    QCoreApplication::processEvents();
    // Brings the browser up to date with the new pointer position without relying on a mouse event
    // being delivered for it.
    shown.browser->align();
    QTRY_VERIFY(top->isHovered());
    // One row is 64 + 8 = 72, so after scrolling the third item lies exactly where the first one
    // was. The hover must change during the scroll itself, as nothing is waited for before the two
    // checks.
    shown.scrollTo(72);  // the next row comes under the pointer
    auto* below = cellOf(shown.browser, items[2]);
    QVERIFY(below->isHovered());
    QVERIFY(!top->isHovered());
    // Moves the pointer away so that cells of later tests do not start out hovered.
    QCursor::setPos(QPoint(-500, -500));
  }

  void clicksDoubleClicksAndMenus() {
    CellDelegate d;
    ShownBrowser shown(300, 200);
    shown.browser->setDelegate(&d);
    auto a = image("a"), b = image("b");
    shown.browser->setItems({a, b});
    auto* cell = cellOf(shown.browser, a);
    const QPoint inside(20, 20);
    QWidget* browser = shown.browser;
    QTest::mousePress(browser, Qt::LeftButton, {}, in(cell, inside));
    QVERIFY(d.events.isEmpty());  // the press does nothing
    QTest::mouseRelease(browser, Qt::LeftButton, {}, in(cell, inside));
    QCOMPARE(d.events, QStringList{"click a"});

    d.events.clear();
    doubleClick(cell, inside);
    // The first release gives the click and the second press the double click; the final release
    // must not add another click.
    QCOMPARE(d.events, (QStringList{"click a", "double a"}));

    d.events.clear();
    QTest::mousePress(browser, Qt::LeftButton, {}, in(cell, inside));
    // Thirty to the left of the cell is x 18, in the browser's margin. A click needs both press
    // and release on the cell, so nothing is reported.
    QTest::mouseRelease(browser, Qt::LeftButton, {}, in(cell, QPoint(-30, 20)));  // released outside
    QVERIFY(d.events.isEmpty());

    // The menu is requested on the press, without waiting for a release. It appears a little
    // later, hence the waiting check on its visibility.
    QTest::mousePress(browser, Qt::RightButton, {}, in(cellOf(shown.browser, b), inside));
    QCOMPARE(d.events, QStringList{"menu b"});
    QTRY_VERIFY(d.lastMenu && d.lastMenu->isVisible());
    QPointer<QMenu> menu = d.lastMenu;
    menu->close();
    QTRY_VERIFY(!menu);  // a menu without parent goes once closed
    d.offersMenu = false;
    QTest::mousePress(browser, Qt::RightButton, {}, in(cellOf(shown.browser, b), inside));
    // The delegate is asked again although it now returns no menu, and the null answer must be
    // accepted.
    QCOMPARE(d.events.count("menu b"), 2);

    // A click that replaces the list (the cell goes) is safe.
    d.events.clear();
    struct Replacing : CellDelegate {
      void imageBrowserViewDidClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) override {
        // The base version runs first because it reads the item from the cell, which setItems() is
        // about to drop while the browser is still handling its release.
        CellDelegate::imageBrowserViewDidClickOnItem(browser, item, view);
        browser->setItems({image("other")});
      }
    } replacing;
    shown.browser->setDelegate(&replacing);
    QTest::mouseClick(browser, Qt::LeftButton, {}, in(cellOf(shown.browser, a), inside));
    QCOMPARE(replacing.events, QStringList{"click a"});
    // Delivers the deletion of the replaced cell now, so a late access to it would show up inside
    // this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(shown.browser->itemViews().size(), 1);
    shown.browser->setDelegate(nullptr);  // before the delegate goes: its requests may still run
  }

  void waitingImageThenThumbnail() {
    ShownBrowser shown(300, 200);
    shown.browser->setItemBackgroundMode(ImageBrowserItemBackground::None);  // no background: only the image shows
    shown.browser->setAutoFillBackground(false);  // the scroll view's fill
    auto item = image("a");
    shown.browser->setItems({item});
    auto* cell = cellOf(shown.browser, item);
    const QImage waiting = rendered(cell);
    // The template spokes, tinted dark for the light look, at half opacity around the centre.
    int spokes = 0;
    // The unnamed item uses the whole 96 × 64 cell, so its centre is (48, 32), and the loops cover
    // 12 points to each side of it. Half of 255 is about 128; the limit of 130 leaves a little
    // room for rounding.
    for (int y = 20; y < 44; ++y)
      for (int x = 36; x < 60; ++x) {
        const QColor c = waiting.pixelColor(x, y);
        if (c.alpha() > 0) {
          ++spokes;
          QVERIFY(c.alpha() <= 130);
          QVERIFY(c.lightness() < 80);
        }
      }
    QVERIFY(spokes > 30);
    QCOMPARE(waiting.pixelColor(5, 5).alpha(), 0);
    item->setImageRef(filled(Qt::red, QSize(48, 32)));
    // Setting the image on the item is enough: the same cell draws it at the next rendering
    // without a new setItems(). The 48 × 32 image has the cell's proportions and is doubled, so
    // even a pixel near the left edge is red.
    const QImage thumbnail = rendered(cell);
    QCOMPARE(thumbnail.pixelColor(48, 32), QColor(Qt::red));
    QCOMPARE(thumbnail.pixelColor(2, 32), QColor(Qt::red));  // fitted: 96 × 64, the whole cell
  }

  // Combines a bold header, a selected cell, a widened badge and a waiting cell in one picture. At
  // 240 wide there are two columns, (240 − 8) / 104 = 2.2, so the two stars share a row and the
  // waiting item starts the next.
  void smallGridLooksAsItShould() {
    ShownBrowser shown(240, 190);
    const auto star = [] {
      QImage i(96, 64, QImage::Format_ARGB32_Premultiplied);
      i.fill(Qt::transparent);
      QPainter p(&i);
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(QColor(230, 120, 40));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(28, 6, 40, 40));
      return i;
    }();
    auto group = header("Shapes");
    group->setUseBoldFont(true);
    auto selected = image("a", "Star", star);
    auto named = image("b", "A rather long name for a cell", star);
    auto waiting = image("c");
    shown.browser->setCellSize(QSizeF(96, 64));
    shown.browser->setItems({group, selected, named, waiting});
    shown.browser->setSelectedItems({selected});
    cellOf(shown.browser, named)->mouseEntered();  // its badge widened over the neighbours
    const QImage shot = shown.browser->grab(QRect(0, 0, 240, 190)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QString reference = QStringLiteral(EMBLORA_TEST_DATA_DIR "/imagebrowser-grid.png");
    // With this variable set the reference is overwritten first and then compared with what was
    // just drawn. Such a run updates the picture and says nothing about whether the look has
    // changed.
    if (qEnvironmentVariableIsSet("EMBLORA_WRITE_REFERENCES")) shot.save(reference);
    const QImage expected = QImage(reference).convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!expected.isNull(), qPrintable(reference));
    // The pixel comparison needs equal sizes, so a mismatch, for instance from a different device
    // pixel ratio, fails here first. Less than one percent of 240 × 190 = 45600 pixels may differ,
    // which is at most 455.
    QCOMPARE(shot.size(), expected.size());
    // Text rasterizes a little differently with other font versions.
    QVERIFY2(EmbloraTest::differingPixelShare(shot, expected, 40) < 0.01, "the grid looks different from imagebrowser-grid.png");
  }
};

int main(int argc, char** argv) {
  // Must come before QApplication for the same reason as any environment setup: Qt takes its
  // platform and style settings from the environment as it starts.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestImageBrowserCells t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_imagebrowser_cells.moc"
