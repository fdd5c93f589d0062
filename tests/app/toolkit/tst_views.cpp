// Background, group, placeholder, fading-image and interface-loading views; the button bar's layout.
#include "BackgroundView.h"
#include "ButtonBar.h"
#include "FadingImageView.h"
#include "GroupView.h"
#include "NibLoadingView.h"
#include "PlaceholderView.h"
#include "TestSupport.h"
#include "VibrancyControls.h"

#include "ECUserDefaults.h"

#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QScrollBar>
#include <QtTest>

namespace {
// Drives the toolkit's widgets directly and checks their geometry, state and callbacks, mostly as
// exact pixel values. QtTest runs the private slots of the test class, feeding a slot from the
// function of the same name ending in _data where one exists. The button bar tests build their
// items with the two helpers here, so expected widths come from the same title font as the item
// views. Tests share the process-wide user defaults, so the animation setting is written before
// each run and the tint test removes its key at the end. Where a layout is asserted straight after
// a change, the code calls rebuild(false) instead of waiting for the scheduled rebuild.
ButtonBarItemRef item(const QString& id, int alignment, const QString& title, QSize icon = {}) {
  auto i = std::make_shared<ButtonBarItem>(id);
  i->setAlignment(alignment);
  i->setTitle(title);
  if (!icon.isEmpty()) {
    QImage img(icon, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    i->setIcon(img);
  }
  return i;
}

// Narrows to float before rounding up, so the result can be compared exactly with a view's width.
// Rounding the double instead could give one pixel more when the advance lies a hair above a whole
// number.
int titleWidth(const QString& title) { return int(std::ceil(float(QFontMetricsF(ButtonBarItemView::titleFont()).horizontalAdvance(title)))); }
}  // namespace

// QVERIFY and QCOMPARE return from the enclosing function on failure, so the remaining lines of
// that slot are skipped.
class TestViews : public QObject {
  Q_OBJECT
 private slots:
  // QtTest calls this before each test function and again for each data row. With animation off,
  // the assertions can read final states without waiting.
  void init() { ECPreferenceController::userDefaults()->setBool(false, EmbloraCorePreference_AnimateGUI); }

  // ---- vibrancy

  void vibrancyIsAllowedOnlyWhenAsked_data() {
    QTest::addColumn<QString>("kind");
    // The row names are matched as strings by the if chain in the test. A kind added here needs a
    // line there too, or its row checks nothing.
    for (const char* kind : {"TextField", "TabView", "ImageView", "TableView", "Slider", "SearchField", "PopUpButton", "TextView", "Button",
                             "ScrollView"})
      QTest::newRow(kind) << QString::fromLatin1(kind);
  }
  void vibrancyIsAllowedOnlyWhenAsked() {
    QFETCH(QString, kind);
    // Generic, so one body serves the different control classes. It takes a reference because the
    // widgets cannot be copied.
    auto check = [](auto& control) {
      QVERIFY(!control.shouldConsiderVibrancy());
      QVERIFY(!control.allowsVibrancy());  // off by default, whatever the platform would allow
      control.setShouldConsiderVibrancy(true);
      QVERIFY(control.allowsVibrancy());
      control.setShouldConsiderVibrancy(false);
      QVERIFY(!control.allowsVibrancy());
    };
    if (kind == "TextField") { VibrancyTextField c; check(c); }
    if (kind == "TabView") { VibrancyTabView c; check(c); }
    if (kind == "ImageView") { VibrancyImageView c; check(c); }
    if (kind == "TableView") { VibrancyTableView c; check(c); }
    if (kind == "Slider") { VibrancySlider c; check(c); }
    if (kind == "SearchField") { VibrancySearchField c; check(c); }
    if (kind == "PopUpButton") { VibrancyPopUpButton c; check(c); }
    if (kind == "TextView") { VibrancyTextView c; check(c); }
    if (kind == "Button") { VibrancyButton c; check(c); }
    if (kind == "ScrollView") { VibrancyScrollView c; check(c); }
  }

  void scrollViewKnobsFollowTheTint() {
    auto* defaults = ECPreferenceController::userDefaults();
    defaults->setInteger(0, EmbloraCorePreference_GeneralTint);
    VibrancyScrollView view;
    view.resize(200, 200);
    view.show();
    const QColor lightKnob = view.verticalScrollBar()->palette().color(QPalette::Button);
    // Being created and shown accounts for exactly one change. The later counts build on this
    // figure.
    QCOMPARE(view.appearanceChangeCount(), 1);
    view.initializeIfNecessary();  // a second set-up (an interface file's awake) registers nothing more
    QCOMPARE(view.appearanceChangeCount(), 1);
    // The notice has to arrive within this call, since no event loop runs before the count is
    // compared.
    defaults->setInteger(1, EmbloraCorePreference_GeneralTint);
    QCOMPARE(view.appearanceChangeCount(), 2);  // one notice, one change
    const QColor darkKnob = view.verticalScrollBar()->palette().color(QPalette::Button);
    QVERIFY(darkKnob.lightness() < lightKnob.lightness());
    QCOMPARE(view.horizontalScrollBar()->palette().color(QPalette::Button), darkKnob);
    defaults->setInteger(0, EmbloraCorePreference_GeneralTint);
    QCOMPARE(view.verticalScrollBar()->palette().color(QPalette::Button), lightKnob);
    // Takes the tint out of the shared defaults again, so later tests don't inherit a value set
    // here.
    defaults->removeObjectForKey(EmbloraCorePreference_GeneralTint);
  }

  void backgroundModes_data() {
    // The modes of a row are applied in order to one view, so two-entry rows test the transition
    // and not only the end state. The material of -1 is a filler that is not compared when no
    // effect view is expected.
    QTest::addColumn<QList<int>>("modes");
    QTest::addColumn<bool>("effectView");
    QTest::addColumn<int>("material");
    QTest::addColumn<bool>("hasColor");
    QTest::newRow("none") << QList<int>{0} << false << -1 << false;
    QTest::newRow("white") << QList<int>{1} << false << -1 << true;
    QTest::newRow("checkerboard") << QList<int>{2} << false << -1 << true;
    QTest::newRow("translucent") << QList<int>{5} << false << -1 << true;
    // Mode and material numbers are not a fixed distance apart: the rows here pair 6 with 0, 9
    // with 2 and 10 with 9.
    QTest::newRow("appearance material") << QList<int>{6} << true << 0 << false;
    QTest::newRow("ultra dark") << QList<int>{10} << true << 9 << false;
    QTest::newRow("material then opaque") << QList<int>{7, 3} << false << -1 << true;
    QTest::newRow("material to material") << QList<int>{7, 9} << true << 2 << false;
  }
  void backgroundModes() {
    QFETCH(QList<int>, modes);
    QFETCH(bool, effectView);
    QFETCH(int, material);
    QFETCH(bool, hasColor);
    BackgroundView view;
    view.resize(120, 80);
    view.show();
    QPointer<BackgroundViewEffectView> firstEffect;
    for (int m : modes) {
      view.setBackgroundMode(BackgroundMode(m));
      // Holds on to the first effect view that appears. The QPointer clears itself if that view is
      // destroyed, as may happen when a row ends in an opaque mode, so it never dangles.
      if (!firstEffect) firstEffect = view.visualEffectView();
    }
    QCOMPARE(view.visualEffectView() != nullptr, effectView);
    QCOMPARE(view.principalBackgroundColor().isValid(), hasColor);
    QWidget* content = view.viewForSubViews();
    // Geometry is relative to the parent widget, so the same rectangle is expected whether the
    // content sits in the effect view or directly in the background view.
    QCOMPARE(content->geometry(), QRect(0, 0, 120, 80));
    if (effectView) {
      QCOMPARE(view.visualEffectView()->material(), material);
      QCOMPARE(content->parentWidget(), view.visualEffectView());
      QCOMPARE(view.visualEffectView(), firstEffect.data());  // kept, only its material changes
    } else {
      QCOMPARE(content->parentWidget(), &view);
    }
    // The content must follow a later resize too, not just the size it had when the mode was set.
    // The view is visible, so the resize is handled at once.
    view.resize(200, 50);
    QCOMPARE(content->geometry(), QRect(0, 0, 200, 50));
  }

  void backgroundFollowsItsCurrentWindow() {
    struct Counting : BackgroundView {
      int changes = 0;
      void principalBackgroundColorDidChange() override { ++changes; }
    };
    QWidget first, second;
    auto* view = new Counting;
    view->setParent(&first);
    first.show();
    // Taken as a baseline because the number of calls during the first set-up is not fixed here.
    // Only the increase after the move matters.
    const int before = view->changes;
    view->setParent(&second);
    second.show();
    // QWidget::setParent hides the widget, so it has to be shown again in its new window.
    view->show();
    QVERIFY(view->changes > before);  // moving to another window runs the hook again
    delete view;
  }

  void groupViewGeometry() {
    GroupView group(QRect(0, 0, 300, 200), nullptr);
    group.show();
    QCOMPARE(group.headerView()->geometry(), QRect(0, 0, 300, 24));
    // The header takes 24 pixels and a border one pixel on each side: y is 24 + 1 = 25, the width
    // 300 - 2 = 298 and the height 200 - 24 - 2 = 174.
    QCOMPARE(group.viewForSubviews()->geometry(), QRect(1, 25, 298, 174));
    QCOMPARE(GroupView::availableContentWidthForGroupViewWidth(300), 298);
    // 1 - 2 would be negative, so the width is held at 0.
    QCOMPARE(GroupView::availableContentWidthForGroupViewWidth(1), 0);
    // The inverse of the content height: 100 + 24 for the header + 2 for the border = 126.
    QCOMPARE(GroupView::groupViewHeightForContentHeight(100), 126);
    // Ten pixels are less than the 26 that header and border need, so the content height must stop
    // at 0 instead of going to -16.
    group.resize(20, 10);
    QCOMPARE(group.viewForSubviews()->height(), 0);
    group.teardown();
    // A repeated teardown must be harmless.
    group.teardown();
  }

  void placeholderCentresWrappedMessage() {
    QWidget area;
    area.resize(400, 300);
    area.show();
    PlaceholderView* p = PlaceholderView::displayPlaceholderInViewSuperview(&area, "Select an object to edit its properties.");
    QCOMPARE(p->parentWidget(), &area);
    // The starting frame is a fixed 100 by 100 at the origin. Placing it properly takes the
    // separate centring call below.
    QCOMPARE(p->geometry(), QRect(0, 0, 100, 100));
    p->centerInCurrentSuperview();
    // 368 is the area's 400 less a margin of 16 on each side. The height depends on font and
    // wrapping, so it is asked for instead of written as a number.
    const int h = p->requiredHeightForWidth(368);
    QVERIFY(h > 0);
    QCOMPARE(p->geometry().size(), QSize(368, h));
    // QRect::center works in whole pixels: 16 to 383 and 0 to 399 both give 199 horizontally.
    QCOMPARE(p->geometry().center(), QRect(0, 0, 400, 300).center());
    p->centerInBounds(QRect(0, 0, 10, 10));  // narrower than the margins: nothing negative
    QVERIFY(p->width() >= 0 && p->height() >= 0);
    p->removePlaceholderFromSuperview();
    QVERIFY(!p->parentWidget());
  }

  void fadingImageShowsOutlineWithoutImage() {
    FadingImageView view;
    view.resize(40, 30);
    view.show();
    // The outline is expected with the flag off as well as on, so the flag alone does not decide
    // whether something is shown.
    for (bool on : {false, true}) {
      view.setDisplayPlaceholderIfNoImageIsPresent(on);
      QVERIFY(view.isShowingPlaceholder());
      QVERIFY(!view.currentContents().isNull());
    }
    QImage img(10, 10, QImage::Format_ARGB32);
    img.fill(Qt::red);
    view.setImage(img);
    QVERIFY(!view.isShowingPlaceholder());
    // QImage compares by content, so this also shows that the 10 by 10 image is held unscaled
    // although the view is 40 by 30.
    QCOMPARE(view.currentContents(), img);
    view.setImage(QImage());
    QVERIFY(view.isShowingPlaceholder());
  }

  void interfaceLoadsOnceByRegisteredName() {
    struct Panel : NibLoadingView {
      QString name;
      int loads = 0;
      QString nibName() const override { return name; }
      void nibDidLoad() override { ++loads; }
    };
    int built = 0;
    InterfaceRegistry::registerInterface("ToolkitTestPanel", [&](QObject*) {
      ++built;
      return new QWidget;
    });
    QWidget host;
    host.resize(90, 60);
    host.show();
    // Declared after the host, so it is destroyed first. A stack widget still parented to the host
    // would otherwise be deleted by it.
    Panel panel;
    panel.name = "ToolkitTestPanel";
    NibLoadingView::createInSuperview(&panel, &host);
    // The counts below cover this call and createInSuperview together: whichever of them loads,
    // the builder and nibDidLoad must run once in total.
    QVERIFY(panel.loadNib());
    QCOMPARE(built, 1);
    QCOMPARE(panel.loads, 1);
    QCOMPARE(panel.contentView()->geometry(), QRect(0, 0, 90, 60));
    panel.removeContentFromView();
    QVERIFY(!panel.contentView()->parentWidget());
    // Once removed, the content has no parent to delete it, yet contentView() still returns it, so
    // the test frees it.
    delete panel.contentView();

    Panel missing;
    missing.name = "NoSuchInterface";
    // Must come before the call that warns. QtTest also fails the test if the announced message
    // never appears, so the warning itself is being checked.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Nib named 'NoSuchInterface' failed loading from Class"));
    QVERIFY(!missing.loadNib());
    QVERIFY(!missing.contentView());
  }

  // ---- button bar

  void buttonWidths_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("icon");
    QTest::addColumn<bool>("condensed");
    QTest::addColumn<int>("border");
    QTest::addColumn<int>("expected");  // -1: icon + 4 + title width
    // With neither icon nor title the width falls back to a floor of 16.
    QTest::newRow("minimum") << "" << QSize() << false << 0 << 16;
    QTest::newRow("icon only") << "" << QSize(20, 16) << false << 0 << 20;
    QTest::newRow("icon and title") << "Grid" << QSize(20, 16) << false << 0 << -1;
    QTest::newRow("condensed drops the title") << "Grid" << QSize(20, 16) << true << 0 << 20;
    // The padding applies on both sides: 20 + 2 * 8 = 36.
    QTest::newRow("border pads 8") << "" << QSize(20, 16) << false << 1 << 36;
    // Two hundred wide letters measure far more than 500, so the upper limit decides.
    QTest::newRow("maximum") << QString(200, 'W') << QSize() << false << 0 << 500;
  }
  void buttonWidths() {
    QFETCH(QString, title);
    QFETCH(QSize, icon);
    QFETCH(bool, condensed);
    QFETCH(int, border);
    QFETCH(int, expected);
    auto i = item("a", 0, title, icon);
    i->setBorder(border);
    ButtonBarItemView view(i);
    view.setShouldShowCondensed(condensed);
    // Title widths depend on the machine's font, so they can't stand in the table. For "Grid" this
    // gives 20 + 4 + the measured title.
    if (expected < 0) expected = icon.width() + 4 + titleWidth(title);
    QCOMPARE(int(view.requiredWidthForHeight(20)), expected);
    // A title-only button keeps its title when condensed.
    auto t = item("t", 0, "Zoom");
    ButtonBarItemView titleOnly(t);
    titleOnly.setShouldShowCondensed(true);
    QCOMPARE(int(titleOnly.requiredWidthForHeight(20)), titleWidth("Zoom"));
  }

  // The measured title width is kept per item: a title set afterwards is measured anew.
  void aNewTitleIsMeasuredAnew() {
    auto i = item("t", 0, "Zoom");
    ButtonBarItemView view(i);
    QCOMPARE(int(view.requiredWidthForHeight(20)), titleWidth("Zoom"));
    // The view has already measured "Zoom", so a stale stored width would show up in the next
    // comparison.
    i->setTitle("Render Mode");
    QCOMPARE(int(view.requiredWidthForHeight(20)), titleWidth("Render Mode"));
  }

  void barLayout_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("condensed");
    QTest::newRow("fits") << 600 << false;
    QTest::newRow("too narrow") << 120 << true;
  }
  void barLayout() {
    QFETCH(int, width);
    QFETCH(bool, condensed);
    ButtonBar bar;
    bar.resize(width, 28);
    bar.show();
    auto l1 = item("l1", 0, "Canvas", QSize(16, 16)), l2 = item("l2", 0, "Grid", QSize(16, 16));
    auto c = item("c", 1, "Labels", QSize(16, 16));
    auto r1 = item("r1", 2, "Zoom"), r2 = item("r2", 2, "", QSize(16, 16));
    bar.setItems({l1, l2, c, r1, r2});
    // Lays the bar out at once. The item views looked up below come from this rebuild.
    bar.rebuild(false);
    auto* v1 = bar.findViewForItem(l1);
    auto* v2 = bar.findViewForItem(l2);
    auto* vc = bar.findViewForItem(c);
    auto* vr1 = bar.findViewForItem(r1);
    auto* vr2 = bar.findViewForItem(r2);
    QCOMPARE(v1->shouldShowCondensed(), condensed);
    // The side margin is 8, and a 20 pixel button in a 28 pixel bar leaves (28 - 20) / 2 = 4 above
    // it.
    QCOMPARE(v1->geometry().topLeft(), QPoint(8, 4));
    QCOMPARE(v1->height(), 20);
    // Neighbours are 12 apart. Condensed, the first button is 16 wide, so the second starts at 8 +
    // 16 + 12 = 36.
    QCOMPARE(v2->x(), 8 + v1->width() + 12);
    QCOMPARE(vr1->x() + vr1->width(), width - 8);  // the first right item is the rightmost
    // Right-aligned items run inwards from the edge in list order, so the second one ends 12
    // pixels before the first begins.
    QCOMPARE(vr2->x() + vr2->width(), vr1->x() - 12);
    QCOMPARE(vr1->width(), titleWidth("Zoom"));  // title-only keeps its title
    // At a width of 120 the condensed button is 16 wide and starts at 60 - 8 = 52.
    QCOMPARE(vc->x(), width / 2 - vc->width() / 2);  // centred on what is placed
    QCOMPARE(v1->width(), condensed ? 16 : 16 + 4 + titleWidth("Canvas"));
  }

  // At its condensed width, reported before any view exists, every item keeps a place of its own inside
  // the bar, whichever side the wider group is on and with a group in the middle.
  void barAtItsCondensedWidth_data() {
    QTest::addColumn<QList<int>>("alignments");
    QTest::newRow("left and right") << QList<int>{0, 0, 2, 2};
    QTest::newRow("a wider right side") << QList<int>{0, 2, 2, 2};
    QTest::newRow("a centre, a wider right side") << QList<int>{0, 1, 2, 2, 2};
    QTest::newRow("a centre, a wider left side") << QList<int>{0, 0, 0, 1, 2};
    QTest::newRow("only the left") << QList<int>{0, 0, 0};
  }
  void barAtItsCondensedWidth() {
    QFETCH(QList<int>, alignments);
    ButtonBar bar;
    QList<ButtonBarItemRef> items;
    // Icons with titles (dropped when condensed) and a title-only item (kept).
    for (int i = 0; i < alignments.size(); ++i)
      items << item(QString::number(i), alignments[i], i == 1 ? QStringLiteral("Zoom") : QStringLiteral("Snapping"),
                    i == 1 ? QSize() : QSize(16, 16));
    bar.setItems(items);
    // Rounded up because widget sizes are whole pixels. Cutting off a fraction would leave the bar
    // narrower than the width it asked for.
    const int width = int(std::ceil(bar.condensedWidth()));
    bar.resize(width, 28);
    bar.show();
    bar.rebuild(false);
    QList<QRect> frames;
    for (const auto& i : items) frames << bar.findViewForItem(i)->geometry();
    for (int i = 0; i < frames.size(); ++i) {
      QVERIFY2(bar.rect().contains(frames[i]), qPrintable(QString::number(i)));
      // Compares each pair once. QRect counts whole pixels, so frames that merely touch, such as 8
      // to 23 and 24 to 39, do not intersect.
      for (int j = i + 1; j < frames.size(); ++j)
        QVERIFY2(!frames[i].intersects(frames[j]), qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
    }
  }

  void barRebuildsOnceForABurst() {
    ButtonBar bar;
    bar.resize(300, 28);
    auto a = item("a", 0, "A");
    bar.addItem(a);
    // Adding the same item again must not create a second entry, so the list below holds two items
    // after three calls.
    bar.addItem(a);
    bar.addItem(item("b", 0, "B"));
    QCOMPARE(bar.items().size(), 2);
    QVERIFY(bar.hasPendingRebuild());
    // Runs the event loop until the count reaches 1. The rebuild is deferred, which is how several
    // additions collapse into one.
    QTRY_COMPARE(bar.rebuildCount(), 1);
    bar.setItems(bar.items());  // equal: nothing scheduled
    QVERIFY(!bar.hasPendingRebuild());
    bar.removeItem(a);
    // Rebuilds directly so that the lookup below does not depend on the event loop.
    bar.rebuild(false);
    QVERIFY(!bar.findViewForItem(a));
    bar.teardown();
    bar.teardown();
    QVERIFY(bar.items().isEmpty());
  }

  void pressSendsActionsOnlyForPressesInside() {
    QObject target;
    QStringList calls;
    ButtonBarItemView* pressedView = nullptr;
    auto i = item("a", 0, "A");
    i->setTarget(&target);
    i->setMouseDownAction([&](ButtonBarItemView* v) { calls << "down"; pressedView = v; });
    i->setMouseUpAction([&](ButtonBarItemView*) { calls << "up"; });
    ButtonBarItemView view(i);
    view.resize(40, 20);
    view.show();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(view.isPressed());
    // The view is 40 wide, so x = 100 lies outside. The press has already sent its action, but the
    // release must send none.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(100, 5));  // released outside
    QCOMPARE(calls, QStringList{"down"});
    QCOMPARE(pressedView, &view);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));
    // The earlier lone "down" stays in the list, and the full click adds one "down" and one "up".
    QCOMPARE(calls, (QStringList{"down", "down", "up"}));
    i->setTarget(nullptr);  // no target: nothing is sent
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(calls.size(), 3);
  }

  void disabledItemIsGreyedAndTakesNoClicks() {  // nor presses from assistive tools
    QObject target;
    int calls = 0;
    auto i = item("a", 0, "A", QSize(16, 16));
    i->setTarget(&target);
    i->setMouseDownAction([&](ButtonBarItemView*) { ++calls; });
    i->setMouseUpAction([&](ButtonBarItemView*) { ++calls; });
    ButtonBarItemView view(i);
    view.resize(40, 20);
    view.show();
    // Sums the alpha of all pixels as a measure of how strongly the item is drawn, so greying can
    // be tested without naming colours.
    const auto inkOf = [&] {
      // Without the window background: only what the item draws.
      QImage image(view.size(), QImage::Format_ARGB32);
      image.fill(Qt::transparent);
      // Passing only DrawChildren leaves out the window background, which would otherwise fill the
      // transparent image and swamp the difference.
      view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      qint64 ink = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += qAlpha(image.pixel(x, y));
      return ink;
    };
    const qint64 enabledInk = inkOf();
    QVERIFY(enabledInk > 0);

    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(calls, 1);
    i->setEnabled(false);  // disabled while held: the release sends nothing and the press ends
    QVERIFY(!view.isEnabled());
    QVERIFY(!view.isPressed());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));
    // Still the one call from the press made while enabled. Neither the late release nor the full
    // click may add to it.
    QCOMPARE(calls, 1);
    QVERIFY(inkOf() < enabledInk / 2);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("A"));
    QCOMPARE(accessible->role(), QAccessible::Button);
    QVERIFY(accessible->state().disabled);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().isEmpty());
    // Invoked although the action is no longer listed, since a client may still ask for it. The
    // call must be ignored.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(calls, 1);

    i->setEnabled(true);
    // The interface obtained while the item was disabled is reused, so its state has to be read
    // live from the view.
    QVERIFY(!accessible->state().disabled);
    // Exact equality: enabling must restore the original drawing completely.
    QCOMPARE(inkOf(), enabledInk);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));
    // One from the first press plus two from this click, down and up.
    QCOMPARE(calls, 3);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
    // An accessible press counts as a full click and sends both actions, taking 3 to 5.
    QCOMPARE(calls, 5);
  }
};

int main(int argc, char** argv) {
  // Runs before the QApplication is built, so whatever it sets up is in place before Qt starts and
  // before a test touches the user defaults.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestViews t;
  // The result becomes the exit code and is non-zero when tests fail.
  return QTest::qExec(&t, argc, argv);
}

#include "tst_views.moc"
