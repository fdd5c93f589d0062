// The host layouts: frames by rule against the host's bounds, and a child that fills its host.
#include "HostLayouts.h"
#include "TestSupport.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

class TestLayouts : public QObject {
  Q_OBJECT
 private slots:
  void ruleFramesFollowTheHost_data() {
    QTest::addColumn<QSize>("host");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QRect>("expected");
    // Rule: 6 below the top, 36 high, 10 in from each side; the rest of the width, never negative.
    QTest::newRow("shown") << QSize(300, 200) << false << QRect(10, 6, 280, 36);
    QTest::newRow("hidden, placed all the same") << QSize(300, 200) << true << QRect(10, 6, 280, 36);
    QTest::newRow("narrower than the insets") << QSize(15, 200) << false << QRect(10, 6, 0, 36);
    QTest::newRow("odd size") << QSize(301, 99) << false << QRect(10, 6, 281, 36);
  }
  void ruleFramesFollowTheHost() {
    QFETCH(QSize, host);
    QFETCH(bool, hidden);
    QFETCH(QRect, expected);
    QWidget window;
    window.resize(50, 50);
    auto* child = new QWidget(&window);
    auto* frames = new ExactFrameLayout(&window);
    frames->addWidget(child,
                      [](const QRect& b) { return QRect(b.x() + 10, b.y() + 6, std::max(0, b.width() - 20), 36); });
    if (hidden) child->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(host);
    QTRY_COMPARE(window.size(), host);
    QCOMPARE(child->geometry(), expected);
    // Shown later, it stands where it belongs.
    if (hidden) {
      child->show();
      QCOMPARE(child->geometry(), expected);
    }
  }

  // A nested row gets its rule's frame and divides it among its own widgets.
  void aNestedLayoutGetsItsFrame() {
    QWidget window;
    auto* left = new QWidget(&window);
    auto* right = new QWidget(&window);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(left);
    row->addWidget(right);
    auto* frames = new ExactFrameLayout(&window);
    frames->addLayout(row, [](const QRect& b) { return QRect(20, b.bottom() + 1 - 64, b.width() - 40, 64); });
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(left->geometry(), QRect(20, 236, 180, 64));
    QCOMPARE(right->geometry(), QRect(200, 236, 180, 64));
  }

  // A child deleted or moved to another parent leaves the layout; the next resize places the others only.
  void aRemovedChildLeavesTheLayout() {
    QWidget window;
    QPointer<QWidget> gone = new QWidget(&window);
    auto* moved = new QWidget(&window);
    auto* kept = new QWidget(&window);
    auto* frames = new ExactFrameLayout(&window);
    frames->addWidget(gone, [](const QRect& b) { return b; });
    frames->addWidget(moved, [](const QRect& b) { return b.adjusted(1, 1, -1, -1); });
    frames->addWidget(kept, [](const QRect& b) { return QRect(0, 0, b.width() / 2, b.height()); });
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    delete gone.data();
    QWidget other;
    moved->setParent(&other);
    moved->setGeometry(5, 5, 10, 10);
    QCOMPARE(frames->count(), 1);
    window.resize(300, 80);
    QTRY_COMPARE(kept->geometry(), QRect(0, 0, 150, 80));
    QCOMPARE(moved->geometry(), QRect(5, 5, 10, 10));
  }

  // A child made before it is shown is at its host's size at once, and follows it.
  void aFillingChildIsPlacedWhileHidden() {
    QWidget host;
    host.resize(120, 80);
    auto* child = new QWidget(&host);
    child->hide();
    fillExactly(&host, child);
    QCOMPARE(child->geometry(), QRect(0, 0, 120, 80));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    host.resize(90, 60);
    QTRY_COMPARE(child->geometry(), QRect(0, 0, 90, 60));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestLayouts t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_layouts.moc"
