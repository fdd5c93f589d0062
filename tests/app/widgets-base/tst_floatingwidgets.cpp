// The floating widget base: the open-widgets list (closing before another opens, widgets that stay, opener
// identity), the order of hooks and delegate calls, the container with its bottom row, the show variants,
// the missing interface file, self-deletion, and the two small subclasses.
#include "BaseFloatingWidget.h"
#include "BaseSheet.h"
#include "ContainerView.h"
#include "ContainerViewContentRegistry.h"
#include "ContainerViewWidget.h"
#include "ExternalViewWidget.h"
#include "PanelPlaceholderContentView.h"
#include "TestSupport.h"
#include "WindowActivity.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {
// A widget whose interface file is a plain content view of 120 × 80.
class TestWidget : public BaseFloatingWidget {
  Q_OBJECT
 public:
  // The flag only matters when all widgets are closed without force. It does not change how the
  // widget reacts to its own close().
  explicit TestWidget(bool staysOpen = false) { setDoNotForceCloseWidgetIfOtherWidgetWillOpen(staysOpen); }
  QStringList hooks;
  QList<QWidget*> buttonsToAdd;
  // Optional outside log, not owned. Pointing it at the list a Recorder writes to puts the
  // widget's hooks and the delegate's calls in one sequence, so their relative order can be
  // compared.
  QStringList* shared = nullptr;

 protected:
  // This is the key under which initTestCase registers the factory. The two strings must match, or
  // no content view is found.
  QString nibName() const override { return QStringLiteral("TestWidgetInterface"); }
  // The hook itself is noted before any button is added. Since addBottomButton is called once per
  // list entry, a button listed twice is really offered twice.
  void addBottomButtons() override {
    note("addBottomButtons");
    for (QWidget* b : buttonsToAdd) addBottomButton(b);
  }
  void customizeWindowContentViewAfterCreation(QWidget*) override { note("customize"); }
  void nibDidLoad() override { note("nibDidLoad"); }
  void widgetDidOpen() override { note("didOpen"); }
  void widgetWillClose() override { note("willClose"); }
  void widgetDidClose() override { note("didClose"); }

 private:
  // Each hook lands in the widget's own list and, when set, in the shared one. A test can
  // therefore count hooks on one widget without wiring up a log.
  void note(const QString& hook) {
    hooks << hook;
    if (shared) *shared << hook;
  }
};

// A delegate that is not a QObject, so its destruction cannot be noticed through QPointer or the
// destroyed signal. A test that keeps one as a local has to wait for the widget to be gone before
// returning.
class Recorder : public BaseFloatingWidgetDelegate {
 public:
  QStringList* events;
  // One entry per will-close call, taken inside the callback, because the question is whether the
  // widget is still listed at that very moment and not afterwards.
  QList<bool> listedAtWillClose;
  explicit Recorder(QStringList* log) : events(log) {}
  void widgetWillOpen(BaseFloatingWidget*) override { *events << "delegate willOpen"; }
  void widgetWillClose(BaseFloatingWidget* w) override {
    *events << "delegate willClose";
    listedAtWillClose << BaseFloatingWidget::currentlyOpenWidgets().contains(w);
  }
  void widgetDidClose(BaseFloatingWidget*) override { *events << "delegate didClose"; }
};

// Being a QObject as well is the point here: its deletion can be observed, which lets a test
// delete it while the widget is still open.
class ObjectDelegate : public QObject, public BaseFloatingWidgetDelegate {
 public:
  int willClose = 0;
  void widgetWillClose(BaseFloatingWidget*) override { ++willClose; }
};

// A button with a fixed natural size, as sizeToFit gives it.
class FixedButton : public QWidget {
 public:
  explicit FixedButton(QSize s) : m_size(s) {}
  QSize sizeHint() const override { return m_size; }

 private:
  QSize m_size;
};

// A control that fades (a toolbar button that hides with the pointer away, say).
class FadingAnchor : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue NOTIFY alphaValueChanged)
 public:
  using QWidget::QWidget;
  double alphaValue() const { return m_alpha; }
  void setAlphaValue(double a) {
    // Only a real change emits. A listener that writes the value back from the signal therefore
    // settles: 0.3 emits, the listener writes 1, that emits once more, and the next write of 1
    // returns here.
    if (a == m_alpha) return;
    m_alpha = a;
    emit alphaValueChanged();
  }
 signals:
  void alphaValueChanged();

 private:
  double m_alpha = 1;
};

// Lets the event loop turn for about a millisecond, then delivers the pending DeferredDelete
// events explicitly, so that objects which asked for deleteLater are gone before the caller checks
// its QPointers.
void settle() {
  QTest::qWait(1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
}  // namespace

class FloatingWidgetsTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once, before the first test. The factory builds a new view for each call, so widgets do
  // not share content. Its 120 × 80 is the basis of the default sizes expected further down.
  void initTestCase() {
    BaseFloatingWidget::registerInterfaceFile("TestWidgetInterface", [](BaseFloatingWidget*) {
      auto* view = new QWidget;
      view->resize(120, 80);
      return view;
    });
  }
  // Every test and every data row gets a fresh anchor window, so properties such as isFlipped and
  // child anchors do not leak from one to the next.
  void init() {
    m_anchorWindow = std::make_unique<QWidget>();
    // The 300 × 200 size is used in later expectations: the centre is (150, 100), and a 32 × 32
    // rectangle around it starts at (134, 84).
    m_anchorWindow->setGeometry(200, 150, 300, 200);
    WindowActivity::setRole(m_anchorWindow.get(), WindowActivity::Role::Main);
    m_anchorWindow->show();
  }
  void cleanup() {
    // Forced, so that widgets marked to stay open go too. It comes before the anchor window is
    // reset, so leftovers are closed by this call and not by losing their anchor.
    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
    // Closing works in stages: the popover hides, did-close follows, then the widget deletes
    // itself. One stage may post the next, so a second round picks up what the first has queued.
    settle();
    settle();
    // The open list is static and shared by all tests, so a widget left in it would distort the
    // next test's counts.
    QVERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
    m_anchorWindow.reset();
  }

  // Each row gives the force argument and which of the two widgets should still be open directly
  // after the call. Only the unforced close tells the two apart.
  void closingSparesWidgetsThatStayOpen_data() {
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("plainStaysOpen");
    QTest::addColumn<bool>("stickyStaysOpen");
    QTest::newRow("normal close") << false << false << true;
    QTest::newRow("forced close") << true << false << false;
  }
  void closingSparesWidgetsThatStayOpen() {
    QFETCH(bool, force);
    QFETCH(bool, plainStaysOpen);
    QFETCH(bool, stickyStaysOpen);
    // A closed widget deletes itself by default, so the tests hold it through a QPointer, which
    // turns null instead of dangling. This is also why the checks below test the pointer before
    // asking isOpen().
    QPointer<TestWidget> plain = new TestWidget(false);
    QPointer<TestWidget> sticky = new TestWidget(true);
    plain->showAttachedToView(m_anchorWindow.get(), QSizeF(100, 80), BaseFloatingWidget::MaxYEdge);
    sticky->showAttachedToView(m_anchorWindow.get(), QSizeF(100, 80), BaseFloatingWidget::MinYEdge);
    QCOMPARE(BaseFloatingWidget::currentlyOpenWidgets().size(), 2);

    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(force);
    QCOMPARE(plain && plain->isOpen(), plainStaysOpen);
    QCOMPARE(sticky && sticky->isOpen(), stickyStaysOpen);
    // Closing ones stay listed until their popover has finished closing.
    QVERIFY(BaseFloatingWidget::isAnyWidgetVisible());
    // The plain widget closes in both rows, so it is the one that can be waited for. Waiting for
    // the sticky one would time out in the unforced row.
    QTRY_VERIFY(plain.isNull());
    QCOMPARE(BaseFloatingWidget::isAnyWidgetVisible(), plainStaysOpen || stickyStaysOpen);
  }

  // Covers re-entrancy: the list of open widgets is being worked through when one of its later
  // members closes from inside an earlier one's signal. The third must still be reached, and the
  // second must cope with being closed already.
  void aWidgetClosingDuringCloseAllDoesNotDisturbTheOthers() {
    QPointer<TestWidget> first = new TestWidget;
    QPointer<TestWidget> second = new TestWidget;
    QPointer<TestWidget> third = new TestWidget;
    for (TestWidget* w : {first.data(), second.data(), third.data()})
      w->showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
    // The first one's close also closes the second.
    connect(first->popover(), &PopoverWindow::willClose, second, [second] { second->close(); });
    BaseFloatingWidget::closeCurrentlyOpenWidgets();
    QVERIFY(!first->isOpen() && !second->isOpen() && !third->isOpen());
    QTRY_VERIFY(first.isNull() && second.isNull() && third.isNull());
  }

  void hooksAndDelegateRunInOrder() {
    QStringList log;
    Recorder recorder(&log);
    QPointer<TestWidget> w = new TestWidget;
    // The hooks and the recorder now write to the same list, which is what makes the order between
    // them visible.
    w->shared = &log;
    w->setDelegate(&recorder);
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MaxXEdge);
    // On opening, the content is built completely before the delegate hears of it, and the
    // widget's own didOpen comes last. On closing, the widget's hook runs ahead of the delegate's
    // call each time.
    QCOMPARE(log, QStringList({"addBottomButtons", "customize", "nibDidLoad", "delegate willOpen", "didOpen"}));
    QVERIFY(w->isOpen());
    QVERIFY(BaseFloatingWidget::isAnyWidgetVisible());
    // Clearing here lets the later comparisons state only the closing sequence.
    log.clear();
    w->close();
    w->close();  // a second close does nothing
    QCOMPARE(log, QStringList({"willClose", "delegate willClose"}));
    // A single entry also shows that the second close() did not reach the delegate again.
    QCOMPARE(recorder.listedAtWillClose, QList<bool>{true});
    QVERIFY(!w->isOpen());
    // Listed until did-close, which arrives after the hide.
    QVERIFY(BaseFloatingWidget::isAnyWidgetVisible());
    QTRY_COMPARE(log, QStringList({"willClose", "delegate willClose", "didClose", "delegate didClose"}));
    QVERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
    // The widget still points at log and recorder, which are locals of this test, so the test must
    // not return before the widget is gone.
    QTRY_VERIFY(w.isNull());
  }

  void aSecondShowIsIgnored() {
    QPointer<TestWidget> w = new TestWidget;
    QWidget other;
    other.setGeometry(600, 400, 100, 100);
    other.show();
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(120, 90), BaseFloatingWidget::MaxYEdge);
    const QPoint placed = w->popover()->pos();
    // View, size and edge all differ from the first call, so if the second show took effect, the
    // anchor or the position compared below would change.
    w->showAttachedToView(&other, QSizeF(140, 95), BaseFloatingWidget::MaxXEdge);
    QCOMPARE(w->hooks.count("didOpen"), 1);
    QCOMPARE(w->attachedToView(), m_anchorWindow.get());
    QCOMPARE(w->popover()->pos(), placed);
    QCOMPARE(BaseFloatingWidget::currentlyOpenWidgets().size(), 1);
  }

  void bottomRowIsLaidOutAlongTheBottom() {
    auto* w = new TestWidget;
    auto* b1 = new FixedButton(QSize(60, 20));
    auto* b2 = new FixedButton(QSize(80, 24));
    w->buttonsToAdd = {b1, b2, b1};  // adding a button twice keeps one
    // Registering a name again replaces its factory. The wider view leaves room for both buttons
    // in the row.
    BaseFloatingWidget::registerInterfaceFile("TestWidgetInterface", [](BaseFloatingWidget*) {
      auto* view = new QWidget;
      view->resize(284, 100);
      return view;
    });
    // Builds the views without showing anything, so the layout can be checked without a placed
    // popover.
    w->loadNibAndCreateViewsNow();
    // The 120 × 80 factory is put back before the first QCOMPARE. A failing check returns from the
    // function at once, and a later restore would then be skipped, leaving the wide view to the
    // other tests.
    BaseFloatingWidget::registerInterfaceFile("TestWidgetInterface", [](BaseFloatingWidget*) {
      auto* view = new QWidget;
      view->resize(120, 80);
      return view;
    });
    QCOMPARE(w->bottomButtons().size(), 2);
    QWidget* container = w->containerView();
    // Content 284 × 100 with m 8: the container is 300 wide and 100 + 16 + 32 high.
    QCOMPARE(container->size(), QSize(300, 148));
    QCOMPARE(w->contentView()->geometry(), QRect(8, 8, 284, 100));
    // Each button is 8 wider than its size hint: 60 becomes 68 and 80 becomes 88. The start is
    // (300 - 68 - 88) / 2 = 72. The second follows after a gap of 8, at 72 + 68 + 8 = 148. In the
    // row of 32, a height of 20 leaves 6 above and a height of 24 leaves 4.
    QCOMPARE(b1->geometry(), QRect(72, 148 - 32 + 6, 68, 20));
    QCOMPARE(b2->geometry(), QRect(148, 148 - 32 + 4, 88, 24));
    QCOMPARE(w->popover()->contentSize(), QSize(300, 148));
    // currentSize() reports the content alone, without margins or button row, and resizeToSize()
    // takes the same measure.
    QCOMPARE(w->currentSize(), QSizeF(284, 100));
    // A resize keeps the row at the bottom and centred.
    w->resizeToSize(QSizeF(384, 60));
    // 384 + 16 = 400 wide and 60 + 16 + 32 = 108 high. The first button then starts at (400 - 156)
    // / 2 = 122.
    QCOMPARE(w->popover()->contentSize(), QSize(400, 108));
    QCOMPARE(w->contentView()->geometry(), QRect(8, 8, 384, 60));
    QCOMPARE(b1->geometry(), QRect(122, 108 - 32 + 6, 68, 20));
    QCOMPARE(w->currentSize(), QSizeF(384, 60));
    // This widget was never shown, so no close will make it delete itself.
    delete w;
  }

  void withoutButtonsThePopoverIsTheContentPlusTheMargin_data() {
    QTest::addColumn<QSizeF>("asked");
    QTest::addColumn<QSize>("content");
    QTest::newRow("zero size keeps the interface's") << QSizeF() << QSize(120, 80);
    // One missing dimension discards the whole request: the width of 200 is not used either, and
    // both values come from the interface.
    QTest::newRow("zero height keeps it too") << QSizeF(200, 0) << QSize(120, 80);
    QTest::newRow("a size at the first show is kept") << QSizeF(150, 60) << QSize(150, 60);
  }
  void withoutButtonsThePopoverIsTheContentPlusTheMargin() {
    QFETCH(QSizeF, asked);
    QFETCH(QSize, content);
    auto* w = new TestWidget;
    w->showAttachedToView(m_anchorWindow.get(), asked, BaseFloatingWidget::MaxYEdge);
    // The margin of 8 on every side explains both checks: the content starts at (8, 8), and the
    // popover is 16 larger each way, for example 120 × 80 in 136 × 96.
    QCOMPARE(w->contentView()->geometry(), QRect(QPoint(8, 8), content));
    QCOMPARE(w->popover()->contentSize(), content + QSize(16, 16));
    QCOMPARE(w->currentSize(), QSizeF(content));
  }

  // With a content view already present, the interface is not loaded. The log therefore lacks
  // addBottomButtons, customize and nibDidLoad, while the open and close hooks still run. The
  // popover is 50 + 16 by 40 + 16.
  void contentSetBeforeTheShowSparesTheInterfaceHooks() {
    QStringList log;
    auto* w = new TestWidget;
    w->shared = &log;
    auto* view = new QWidget;
    view->resize(50, 40);
    w->setContentView(view);
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
    QCOMPARE(w->popover()->contentSize(), QSize(66, 56));
    QPointer<TestWidget> guard(w);
    w->close();
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(log, QStringList({"didOpen", "willClose", "didClose"}));
  }

  void aMissingInterfaceFileIsLogged() {
    // Must be set up before the show that triggers the warning. QTest also fails the test if the
    // message does not arrive, so this line is a check as well as a filter.
    QTest::ignoreMessage(QtWarningMsg, "Widget NIB BaseFloatingWidget not found");
    QPointer<BaseFloatingWidget> w = new BaseFloatingWidget;
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
    QVERIFY(w->isOpen());
    QVERIFY(!w->contentView());
    // Without content only the two margins of 8 remain. The widget still opens, so the caller gets
    // an empty popover and not a refusal.
    QCOMPARE(w->popover()->contentSize(), QSize(16, 16));
  }

  // The pointer position is first clamped to the view, then a 32 × 32 rectangle is centred on it.
  // With a view of 300 × 200, x = -40 becomes 0 and the rectangle starts at -16, while (500, 900)
  // becomes (300, 200) and gives (284, 184).
  void showVariantsAnchorWhereAsked_data() {
    QTest::addColumn<QPoint>("cursor");  // in the anchor window
    QTest::addColumn<QRect>("expected");  // the positioning rectangle
    QTest::newRow("inside") << QPoint(100, 50) << QRect(84, 34, 32, 32);
    QTest::newRow("left of the view") << QPoint(-40, 50) << QRect(-16, 34, 32, 32);
    QTest::newRow("below and right") << QPoint(500, 900) << QRect(284, 184, 32, 32);
  }
  void showVariantsAnchorWhereAsked() {
    QFETCH(QPoint, cursor);
    QFETCH(QRect, expected);
    QCursor::setPos(m_anchorWindow->mapToGlobal(cursor));
    // Some platforms ignore setPos. The position is read back, and the row is skipped when it did
    // not arrive, since the expected rectangle would then be meaningless.
    if (m_anchorWindow->mapFromGlobal(QCursor::pos()) != cursor) QSKIP("this platform does not move the pointer");
    auto* w = new TestWidget;
    w->showAtCursorPositionInView(m_anchorWindow.get());
    QCOMPARE(w->popover()->positioningRect(), expected);
    w->moveToPoint(QPointF(10, 10));
    // The rectangle may reach outside the view: 10 - 16 = -6 on both axes.
    QCOMPARE(w->popover()->positioningRect(), QRect(-6, -6, 32, 32));
  }

  // The smallest y is the lower edge when y grows upwards and the upper edge when the view is
  // flipped, so the same call opens on opposite sides. The edge is passed as an int, which QTest
  // can print when a comparison fails.
  void showAtPointUsesTheMinYEdgeOfTheAnchor_data() {
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<int>("edge");
    QTest::newRow("unflipped anchor: below") << false << int(PopoverEdge::Bottom);
    QTest::newRow("flipped anchor: above") << true << int(PopoverEdge::Top);
  }
  void showAtPointUsesTheMinYEdgeOfTheAnchor() {
    QFETCH(bool, flipped);
    QFETCH(int, edge);
    // A dynamic property on the anchor decides the orientation, so it has to be set before the
    // show.
    m_anchorWindow->setProperty("isFlipped", flipped);
    auto* w = new TestWidget;
    w->showAtPoint(QPointF(150, 100), m_anchorWindow.get());
    QCOMPARE(w->popover()->positioningRect(), QRect(134, 84, 32, 32));
    QCOMPARE(int(w->popover()->currentEdge()), edge);
  }

  void aShowWithoutAViewUsesTheMainWindow() {
    // Reports the focus change by hand, so the test does not depend on the window system really
    // activating the window. The window handle exists because init has already shown the window.
    WindowActivity::instance()->handleFocusWindowChanged(m_anchorWindow->windowHandle());
    auto* w = new TestWidget;
    w->showAttachedToView(nullptr, QSizeF(), BaseFloatingWidget::MaxYEdge);
    QVERIFY(w->isOpen());
    QCOMPARE(w->popover()->anchor(), m_anchorWindow.get());
    // With no view or point given, the rectangle sits in the middle of the main window: 300 / 2 -
    // 16 = 134 and 200 / 2 - 16 = 84.
    QCOMPARE(w->popover()->positioningRect(), QRect(134, 84, 32, 32));
  }

  void aShowWithoutAnyWindowLeavesNothingBehind() {
    // Both the window and the recorded focus must go, so that there is nothing left to anchor to.
    m_anchorWindow.reset();
    WindowActivity::instance()->handleFocusWindowChanged(nullptr);
    QPointer<TestWidget> w = new TestWidget;
    w->showAttachedToView(nullptr, QSizeF(), BaseFloatingWidget::MaxYEdge);
    QVERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
    settle();
    // Nobody called close() here: the widget whose show could not take place gets rid of itself.
    QVERIFY(w.isNull());
  }

  void aDroppedWidgetLivesUntilItCloses() {
    QPointer<TestWidget> w = new TestWidget;
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
    // The QPointer does not own the widget, so nothing in the test keeps it alive. Two rounds of
    // events would carry out any deletion that was already pending.
    settle();
    settle();
    QVERIFY(w && w->isOpen());
    w->close();
    QTRY_VERIFY(w.isNull());
  }

  void aKeptWidgetShowsAgainWithItsViews() {
    TestWidget w;
    // Required for a widget on the stack: deleting itself after the close would free memory that
    // was not allocated with new.
    w.setDeletesItselfAfterClosing(false);
    w.showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
    QWidget* content = w.contentView();
    w.close();
    // The second show has to wait for did-close. Until then the widget is still listed as open,
    // although close() has returned.
    QTRY_VERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
    settle();
    w.showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
    QVERIFY(w.isOpen());
    QCOMPARE(w.contentView(), content);
    // The same content pointer and a single nibDidLoad show that the views survive the close and
    // are not built again.
    QCOMPARE(w.hooks.count("nibDidLoad"), 1);
    w.close();
    QTRY_VERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
  }

  // The two objects are plain QObjects that differ only by address, so a match can only come from
  // the pointer. Setting the information is not enough, the widget must also be open, and a null
  // query gives false.
  void openerInformationIsMatchedByIdentity() {
    QObject opener;
    QObject lookalike;
    auto* w = new TestWidget;
    w->setOpenerInformation(&opener);
    QVERIFY(!BaseFloatingWidget::isAnyWidgetVisibleWithOpenerInformation(&opener));  // not open yet
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
    QVERIFY(BaseFloatingWidget::isAnyWidgetVisibleWithOpenerInformation(&opener));
    QVERIFY(!BaseFloatingWidget::isAnyWidgetVisibleWithOpenerInformation(&lookalike));
    QVERIFY(!BaseFloatingWidget::isAnyWidgetVisibleWithOpenerInformation(nullptr));
  }

  // The rows differ in how far away a press may land and still close the popover: nowhere, in
  // either window, or only in the anchor's window.
  void closingBehaviours_data() {
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<bool>("staysOpen");  // the stay-open flag affects only closing all
    QTest::addColumn<bool>("closedByPressInAnchorWindow");
    QTest::addColumn<bool>("closedByPressElsewhere");
    QTest::newRow("application-defined") << 0 << false << false << false;
    QTest::newRow("transient") << 1 << false << true << true;
    QTest::newRow("transient that stays open when others open") << 1 << true << true << true;
    QTest::newRow("semi-transient") << 2 << false << true << false;
  }
  void closingBehaviours() {
    QFETCH(int, behaviour);
    QFETCH(bool, staysOpen);
    QFETCH(bool, closedByPressInAnchorWindow);
    QFETCH(bool, closedByPressElsewhere);
    QWidget elsewhere;
    elsewhere.setGeometry(700, 500, 50, 50);
    elsewhere.show();
    // Every row is played twice with a new widget, because a press that closes the popover would
    // spoil the second check.
    for (bool inAnchorWindow : {false, true}) {
      QPointer<TestWidget> w = new TestWidget(staysOpen);
      w->setPopOverClosingBehaviour(behaviour);
      QCOMPARE(w->popOverClosingBehaviour(), behaviour);
      w->showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
      // A press inside the popover never closes it.
      QTest::mousePress(w->contentView(), Qt::LeftButton, {}, QPoint(5, 5));
      QVERIFY(w->popover()->isShown());
      QTest::mousePress(inAnchorWindow ? m_anchorWindow.get() : &elsewhere, Qt::LeftButton, {}, QPoint(5, 5));
      // A popover that closes itself leaves the widget open until its close has finished.
      QCOMPARE(!w->popover()->isShown(), inAnchorWindow ? closedByPressInAnchorWindow : closedByPressElsewhere);
      // Ends the rounds in which the press left the popover open, so each one starts without an
      // earlier widget on screen.
      w->close();
      QTRY_VERIFY(w.isNull());
    }
  }

  // Unlike a press outside, Escape makes no difference between transient and semi-transient. Only
  // behaviour 0 keeps its popover.
  void escapeClosesAllButApplicationDefinedWidgets() {
    for (int behaviour : {0, 1, 2}) {
      QPointer<TestWidget> w = new TestWidget;
      w->setPopOverClosingBehaviour(behaviour);
      w->showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
      QTest::keyClick(w->contentView(), Qt::Key_Escape);
      QCOMPARE(w->popover()->isShown(), behaviour == 0);
      w->close();
      QTRY_VERIFY(w.isNull());
    }
  }

  void aClosingSheetClosesTheWidgets() {
    struct Sheet : BaseSheet {
      // Adds one child and reports success, which is all the sheet needs here in place of a real
      // interface.
      bool loadNib(QWidget* content) override {
        new QWidget(content);
        return true;
      }
    };
    QPointer<TestWidget> w = new TestWidget;
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
    auto* sheet = new Sheet;
    sheet->openAsSheetModalForWindow(m_anchorWindow.get());
    // Opening the sheet must leave the widget alone. Checking this first makes sure that it is the
    // sheet's close which ends it.
    QVERIFY(w->isOpen());
    sheet->close();
    QVERIFY(!w->isOpen());
    QTRY_VERIFY(w.isNull());
  }

  void theAnchorGoingAwayClosesTheWidget() {
    auto* anchor = new QWidget(m_anchorWindow.get());
    anchor->setGeometry(10, 10, 40, 20);
    anchor->show();
    QPointer<TestWidget> w = new TestWidget;
    w->showAttachedToView(anchor, QSizeF(), BaseFloatingWidget::MaxYEdge);
    delete anchor;
    // The popover hides during the anchor's destruction, while the widget itself is deleted later,
    // so it can still be asked here.
    QVERIFY(!w->popover()->isShown());
    QTRY_VERIFY(w.isNull());
  }

  void theAttachedViewIsHeldVisibleWhileOpen() {
    auto* anchor = new FadingAnchor(m_anchorWindow.get());
    anchor->setGeometry(10, 10, 60, 30);
    anchor->show();
    QPointer<TestWidget> w = new TestWidget;
    w->showAttachedToView(anchor, QSizeF(), BaseFloatingWidget::MaxYEdge);
    anchor->setAlphaValue(0.3);
    // The change is undone before setAlphaValue() returns to the test, so no event processing is
    // needed in between.
    QCOMPARE(anchor->alphaValue(), 1.0);
    w->close();
    // Held visible only while open; then it fades out as it wanted to.
    QTRY_COMPARE(anchor->alphaValue(), 0.0);
    // The value ended at 0 and not at the 0.3 asked for earlier. Once released, the control
    // follows new values again, which shows that the hold has been lifted.
    anchor->setAlphaValue(0.5);
    QCOMPARE(anchor->alphaValue(), 0.5);
  }

  void aDelegateObjectThatGoesAwayIsForgotten() {
    QPointer<TestWidget> w = new TestWidget;
    auto* d = new ObjectDelegate;
    w->setDelegate(d);
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
    delete d;
    QVERIFY(!w->delegate());
    w->close();  // no call reaches the deleted delegate
    QTRY_VERIFY(w.isNull());
  }

  void replacedActionsAndCommit() {
    QStringList log;
    Recorder recorder(&log);
    auto* w = new TestWidget;
    w->setDelegate(&recorder);
    // The action takes the place of the delegate's own call: the log below has no "delegate
    // willOpen". The other delegate calls are not affected.
    w->setWidgetWillOpenAction([&log](BaseFloatingWidgetDelegate*, BaseFloatingWidget*) { log << "replaced willOpen"; });
    w->setCommitAction([&log](BaseFloatingWidget*) { log << "commit"; });
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
    QPointer<TestWidget> guard(w);
    w->commit();
    // commit() runs its action first and then closes the widget. The did-close call is absent
    // because it arrives later.
    QCOMPARE(log, QStringList({"replaced willOpen", "commit", "delegate willClose"}));
    QVERIFY(!w->isOpen());
    QTRY_VERIFY(guard.isNull());
  }

  void externalViewIsHandedBackAndItsDestructionCloses() {
    auto view = std::make_unique<QWidget>();
    view->resize(70, 30);
    QPointer<ExternalViewWidget> w = new ExternalViewWidget(view.get());
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MinXEdge);
    QCOMPARE(w->popover()->contentSize(), QSize(86, 46));
    QCOMPARE(int(w->popover()->currentEdge()), int(PopoverEdge::Left));
    w->close();
    QTRY_VERIFY(w.isNull());
    // The view must have no parent again, or the widget's container would have deleted it along
    // with itself and the unique_ptr would do so a second time.
    QVERIFY(view->parentWidget() == nullptr);  // the caller still has it

    w = new ExternalViewWidget(view.get());
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MinXEdge);
    // Destroys the view while the widget shows it. The popover hides at once, and the widget
    // follows once its close has finished.
    view.reset();
    QVERIFY(!w->popover()->isShown());
    QTRY_VERIFY(w.isNull());
  }

  void containerViewWidgetHostsOnePanel() {
    QPointer<ContainerViewWidget> w = new ContainerViewWidget(QStringLiteral("LayersContentView"), nullptr, QVariant(42));
    ContainerView* container = w->containerViewForContentViewClass();
    // The container and its panel exist straight after construction, before any show, so callers
    // can set them up first.
    QVERIFY(container);
    QCOMPARE(w->contentView(), container);
    QCOMPARE(container->size(), QSize(500, 600));
    QCOMPARE(container->backgroundMode(), BackgroundMode::None);
    QCOMPARE(container->userDataForContentViews(), QVariant(42));
    QCOMPARE(container->contentViewClassNames(), QStringList{"LayersContentView"});
    QCOMPARE(container->allContentViews().size(), 1);
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(), BaseFloatingWidget::MaxYEdge);
    // The container's 500 × 600 plus the margin of 8 on each side.
    QCOMPARE(w->popover()->contentSize(), QSize(516, 616));
    w->close();
    QTRY_VERIFY(w.isNull());
  }

 private:
  // Null after a test that reset it itself. The reset in cleanup then does nothing, and init makes
  // a new one.
  std::unique_ptr<QWidget> m_anchorWindow;
};

int main(int argc, char** argv) {
  // Comes before the QApplication, so whatever it changes in the environment is in place when Qt
  // starts up.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  FloatingWidgetsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_floatingwidgets.moc"
