// The open-widgets list of the floating widget base: closing before another opens, widgets that stay,
// opener identity, the order of the open and close callbacks, and self-deletion after closing.
#include "BaseFloatingWidget.h"
#include "TestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

namespace {
class TestWidget : public BaseFloatingWidget {
 public:
  explicit TestWidget(bool staysOpen = false) : m_staysOpen(staysOpen) {}
  bool doNotForceCloseWidgetIfOtherWidgetWillOpen() const override { return m_staysOpen; }
  int opened = 0;

 protected:
  void widgetDidOpen() override { ++opened; }

 private:
  bool m_staysOpen;
};

class Recorder : public BaseFloatingWidgetDelegate {
 public:
  QStringList events;
  QList<bool> listedAtWillClose;
  void widgetWillOpen(BaseFloatingWidget*) override { events << "willOpen"; }
  void widgetWillClose(BaseFloatingWidget* w) override {
    events << "willClose";
    listedAtWillClose << BaseFloatingWidget::openWidgets().contains(w);
  }
  void widgetDidClose(BaseFloatingWidget*) override { events << "didClose"; }
};
}  // namespace

class FloatingWidgetsTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(1);
    m_anchorWindow = std::make_unique<QWidget>();
    m_anchorWindow->resize(300, 200);
    m_anchorWindow->show();
  }
  void cleanup() {
    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
    QTest::qWait(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_anchorWindow.reset();
  }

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
    QPointer<TestWidget> plain = new TestWidget(false);
    QPointer<TestWidget> sticky = new TestWidget(true);
    plain->showAttachedToView(m_anchorWindow.get(), QSizeF(100, 80), BaseFloatingWidget::MaxYEdge);
    sticky->showAttachedToView(m_anchorWindow.get(), QSizeF(100, 80), BaseFloatingWidget::MinYEdge);
    QVERIFY(BaseFloatingWidget::isAnyWidgetVisible());
    QCOMPARE(BaseFloatingWidget::openWidgets().size(), 2);

    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(force);
    QCOMPARE(plain && plain->isOpen(), plainStaysOpen);
    QCOMPARE(sticky && sticky->isOpen(), stickyStaysOpen);
    QCOMPARE(BaseFloatingWidget::isAnyWidgetVisible(), plainStaysOpen || stickyStaysOpen);
    // Closed widgets delete themselves once their close has been delivered.
    QTRY_VERIFY(plain.isNull());
  }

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
    BaseFloatingWidget::closeCurrentlyOpenWidgets();
    QVERIFY(!BaseFloatingWidget::isAnyWidgetVisibleWithOpenerInformation(&opener));
  }

  void callbacksArriveInOrder() {
    Recorder recorder;
    QPointer<TestWidget> w = new TestWidget;
    w->setDelegate(&recorder);
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(120, 90), BaseFloatingWidget::MaxXEdge);
    QCOMPARE(w->size(), QSize(120, 90));
    // Showing an open widget again only resizes it.
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(140, 95), BaseFloatingWidget::MaxXEdge);
    QCOMPARE(w->opened, 1);
    QCOMPARE(w->size(), QSize(140, 95));
    w->closeWidget();
    w->closeWidget();  // a second close does nothing
    QCOMPARE(recorder.events, QStringList({"willOpen", "willClose"}));
    QCOMPARE(recorder.listedAtWillClose, QList<bool>{true});
    QVERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
    QTRY_COMPARE(recorder.events, QStringList({"willOpen", "willClose", "didClose"}));
    QTRY_VERIFY(w.isNull());
  }

  void hidingByTheWindowSystemClosesTheWidget() {
    Recorder recorder;
    QPointer<TestWidget> w = new TestWidget;
    w->setDelegate(&recorder);
    w->showAttachedToView(nullptr, QSizeF(50, 50), BaseFloatingWidget::MaxYEdge);
    w->hide();
    QVERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
    QTRY_COMPARE(recorder.events, QStringList({"willOpen", "willClose", "didClose"}));
  }

  void escapeClosesTheWidget() {
    QPointer<TestWidget> w = new TestWidget;
    w->showAttachedToView(m_anchorWindow.get(), QSizeF(50, 50), BaseFloatingWidget::MaxYEdge);
    QTest::keyClick(w.data(), Qt::Key_Escape);
    QVERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
  }

 private:
  std::unique_ptr<QWidget> m_anchorWindow;
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  FloatingWidgetsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_floatingwidgets.moc"
