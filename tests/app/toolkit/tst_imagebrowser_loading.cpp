// Background thumbnail loading: batches of at most five within 100 of the visible area, one at a time; what
// a none answer, a hidden view, suspending, a new list, a requery, a delegate change and teardown do to a
// batch in flight; the device pixel ratio; bad delegate answers.
#include "ImageBrowserTestSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QWindow>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace ImageBrowserTest;

namespace {
/// Records every request (on whatever thread it comes) and can hold requests until released.
class RecordingDelegate : public ImageBrowserViewDelegateProtocol {
 public:
  struct Request {
    QString identifier;
    double scale = 0;
    QSizeF cellSize;
    int padding = 0;
  };

  void imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef&, ImageBrowserItemView*) override {}
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item, double scale) override {
    const QString id = item->identifier();
    std::unique_lock held(m_lock);
    m_requests.append({id, scale, browser.cellSize, browser.innerCellPadding});
    ++m_running;
    m_changed.notify_all();
    m_changed.wait(held, [this] { return !m_holding; });
    --m_running;
    m_changed.notify_all();
    if (id.startsWith("throw")) throw std::runtime_error("render failed");
    if (m_none.contains(id) || id.startsWith("none")) return {};
    return filled(Qt::blue, QSize(40, 30));
  }

  QStringList asked() const {
    std::lock_guard held(m_lock);
    QStringList out;
    for (const auto& r : m_requests) out << r.identifier;
    return out;
  }
  QList<Request> requests() const {
    std::lock_guard held(m_lock);
    return m_requests;
  }
  int running() const {
    std::lock_guard held(m_lock);
    return m_running;
  }
  void hold() {
    std::lock_guard held(m_lock);
    m_holding = true;
  }
  void release() {
    std::lock_guard held(m_lock);
    m_holding = false;
    m_changed.notify_all();
  }
  /// Waits (on a test thread) until n requests are running.
  bool waitForRunning(int n) {
    std::unique_lock held(m_lock);
    return m_changed.wait_for(held, std::chrono::seconds(5), [&] { return m_running >= n; });
  }
  void answerNoneFor(const QString& id) {
    std::lock_guard held(m_lock);
    m_none << id;
  }

 private:
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  QList<Request> m_requests;
  QStringList m_none;
  int m_running = 0;
  bool m_holding = false;
};

QList<ImageBrowserBaseItemRef> numbered(int count, const QString& prefix = "i") {
  QList<ImageBrowserBaseItemRef> out;
  for (int i = 0; i < count; ++i) out << image(prefix + QString::number(i));
  return out;
}

/// Lets queued hand-backs and the next batches run until nothing changes any more.
void settle(RecordingDelegate& d, ImageBrowserView* browser) {
  for (int i = 0; i < 400; ++i) {
    QTest::qWait(5);
    if (!browser->isCurrentlyCheckingForMissingImages() && d.running() == 0) {
      QTest::qWait(20);
      if (!browser->isCurrentlyCheckingForMissingImages()) return;
    }
  }
}

bool hasImage(const ImageBrowserBaseItemRef& item) { return !std::static_pointer_cast<ImageBrowserItem>(item)->imageRef().isNull(); }

/// A browser whose device pixel ratio the test sets.
class ScaledBrowser : public ImageBrowserView {
 public:
  double scale = 1;

 protected:
  double currentBackingScaleFactor() const override { return scale; }
};

QSet<QString> asSet(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }

QStringList ids(int from, int to, const QString& prefix = "i") {
  QStringList out;
  for (int i = from; i < to; ++i) out << prefix + QString::number(i);
  return out;
}
}  // namespace

class TestImageBrowserLoading : public QObject {
  Q_OBJECT
 private slots:
  void sevenOnScreenAreAskedAsFiveThenTwo() {
    RecordingDelegate d;
    ShownBrowser shown(300, 400);
    shown.browser->setDelegate(&d);
    shown.browser->setInnerCellPadding(3);
    d.hold();
    const auto items = numbered(7);
    shown.browser->setItems(items);
    QVERIFY(d.waitForRunning(5));
    QTest::qWait(50);
    QCOMPARE(d.asked().size(), 5);  // one batch in flight, nothing more
    QCOMPARE(asSet(d.asked()), asSet(ids(0, 5)));
    shown.browser->checkForMissingImages();  // a trigger while a batch is in flight waits for it
    QTest::qWait(20);
    QCOMPARE(d.asked().size(), 5);
    d.release();
    settle(d, shown.browser);
    QCOMPARE(d.asked().size(), 7);
    for (const auto& i : items) QVERIFY(hasImage(i));
    for (const auto& r : d.requests()) {
      QCOMPARE(r.cellSize, QSizeF(96, 64));  // captured for the workers
      QCOMPARE(r.padding, 3);
      QCOMPARE(r.scale, shown.browser->devicePixelRatioF());
    }
  }

  void onlyCellsWithinReachAreAskedUntilAScroll() {
    RecordingDelegate d;
    ShownBrowser shown(300, 200);
    shown.browser->setDelegate(&d);
    const auto items = numbered(60);  // two a row, rows 72 apart from y 8
    shown.browser->setItems(items);
    settle(d, shown.browser);
    // Visible 0…200 grown by 100: rows starting below 300 (rows 0…4, as row 4 starts at 296).
    QCOMPARE(asSet(d.asked()), asSet(ids(0, 10)));
    QVERIFY(!hasImage(items[10]));
    shown.scrollTo(500);  // visible 500…700, reach 400…800: rows 6…10 (row 5 ends at 432, within reach)
    settle(d, shown.browser);
    QCOMPARE(d.asked().size(), 22);
    QVERIFY(hasImage(items[21]) && !hasImage(items[22]));
  }

  void aNoneAnswerIsAskedAgainOnlyAtTheNextCollection() {
    RecordingDelegate d;
    ShownBrowser shown(300, 400);
    shown.browser->setDelegate(&d);
    d.answerNoneFor("i1");
    const auto items = numbered(3);
    shown.browser->setItems(items);
    settle(d, shown.browser);
    QCOMPARE(d.asked().count("i1"), 1);
    QVERIFY(!hasImage(items[1]) && hasImage(items[2]));
    shown.scrollTo(10);
    shown.browser->checkForMissingImagesBecauseFrameChanged();
    settle(d, shown.browser);
    QCOMPARE(d.asked().count("i1"), 1);
    shown.browser->checkForMissingImages();
    settle(d, shown.browser);
    QCOMPARE(d.asked().count("i1"), 2);
    QCOMPARE(d.asked().size(), 4);  // only the missing one
  }

  void aHiddenViewAsksNothing() {
    RecordingDelegate d;
    ShownBrowser shown(300, 400);
    shown.browser->setDelegate(&d);
    shown.window->hide();
    shown.browser->setItems(numbered(3));
    shown.browser->checkForMissingImages();
    settle(d, shown.browser);
    QVERIFY(d.asked().isEmpty());
    shown.window->show();
    settle(d, shown.browser);
    QCOMPARE(d.asked().size(), 3);

    shown.browser->hide();
    shown.browser->setItems(numbered(2, "j"));
    settle(d, shown.browser);
    QCOMPARE(d.asked().size(), 3);
    shown.browser->show();  // unhidden
    settle(d, shown.browser);
    QCOMPARE(d.asked().size(), 5);
  }

  void duringABatch_data() {
    QTest::addColumn<QString>("event");
    QTest::newRow("suspend") << "suspend";
    QTest::newRow("new list") << "setItems";
    QTest::newRow("same items in a new list") << "setSameItems";
    QTest::newRow("requery") << "requery";
    QTest::newRow("delegate change") << "delegate";
  }
  void duringABatch() {
    QFETCH(QString, event);
    RecordingDelegate d, other;
    ShownBrowser shown(300, 400);
    shown.browser->setDelegate(&d);
    d.hold();
    const auto items = numbered(7);
    shown.browser->setItems(items);
    QVERIFY(d.waitForRunning(5));
    const auto fresh = numbered(2, "n");
    if (event == "suspend") shown.browser->suspendCheckForMissingImages();
    else if (event == "setItems") shown.browser->setItems(fresh);
    else if (event == "setSameItems") shown.browser->setItems(items);
    // Back while the held requests still run: the main thread never waited for them.
    if (event != "delegate" && event != "requery") QCOMPARE(d.running(), 5);
    if (event == "delegate" || event == "requery") {
      // A delegate change and a requery wait for the requests already running: release them from another thread.
      std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        d.release();
      });
      if (event == "delegate") shown.browser->setDelegate(&other);
      else shown.browser->requeryAllImages();
      QCOMPARE(d.running(), 0);
      releaser.join();
    }
    d.release();
    settle(d, shown.browser);
    settle(other, shown.browser);
    if (event == "suspend") {
      // The running batch completes; nothing else starts until the next collection.
      for (int i = 0; i < 5; ++i) QVERIFY(hasImage(items[i]));
      QCOMPARE(d.asked().size(), 5);
      shown.browser->checkForMissingImages();
      settle(d, shown.browser);
      QCOMPARE(d.asked().size(), 7);
    } else if (event == "setItems") {
      for (const auto& i : items) QVERIFY(!hasImage(i));  // the old batch's results were dropped
      QCOMPARE(asSet(d.asked().mid(5)), asSet({"n0", "n1"}));  // asked in parallel, in any order
      for (const auto& i : fresh) QVERIFY(hasImage(i));
    } else if (event == "setSameItems" || event == "requery") {
      for (const auto& i : items) QVERIFY(hasImage(i));
      QCOMPARE(d.asked().size(), 12);  // the five again, then the other two
    } else {
      QCOMPARE(d.asked().size(), 5);
      QCOMPARE(other.asked().size(), 7);  // the old delegate's answers were not used
      for (const auto& i : items) QVERIFY(hasImage(i));
    }
  }

  void teardownDuringABatchStopsEverything() {
    auto* d = new RecordingDelegate;
    auto shown = std::make_unique<ShownBrowser>(300, 400);
    shown->browser->setDelegate(d);
    d->hold();
    const auto items = numbered(40);
    shown->browser->setItems(items);
    QVERIFY(d->waitForRunning(5));
    std::thread releaser([d] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      d->release();
    });
    shown->browser->teardown();  // waits only for the requests already running
    releaser.join();
    QCOMPARE(d->running(), 0);
    const int asked = int(d->asked().size());
    QCOMPARE(asked, 5);
    delete d;  // owners let go of the delegate right after teardown
    QTest::qWait(100);
    QCoreApplication::processEvents();
    for (const auto& i : items) QVERIFY(!hasImage(i));
    shown->browser->setItems(numbered(3));  // a torn-down view asks nothing
    shown->browser->checkForMissingImages();
    shown->browser->requeryAllImages();
    QTest::qWait(50);
    QVERIFY(!shown->browser->isCurrentlyCheckingForMissingImages());
    shown.reset();
  }

  void destroyingTheViewDuringABatch() {
    RecordingDelegate d;
    auto shown = std::make_unique<ShownBrowser>(300, 400);
    shown->browser->setDelegate(&d);
    d.hold();
    shown->browser->setItems(numbered(7));
    QVERIFY(d.waitForRunning(5));
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      d.release();
    });
    shown.reset();  // the view goes while its batch runs; the hand-back finds nothing
    releaser.join();
    QTest::qWait(50);
    QCOMPARE(d.asked().size(), 5);
  }

  void aRatioChangeRequeriesButTheFirstRatioDoesNot() {
    RecordingDelegate d;
    auto* scaled = new ScaledBrowser;
    ShownBrowser shown(300, 400, scaled);
    scaled->setDelegate(&d);
    const auto items = numbered(3);
    scaled->setItems(items);
    settle(d, scaled);
    QCOMPARE(d.asked().size(), 3);
    QWindow* handle = shown.window->windowHandle();
    QVERIFY(handle);
    emit handle->screenChanged(handle->screen());  // the same ratio: nothing
    settle(d, scaled);
    QCOMPARE(d.asked().size(), 3);
    scaled->scale = 2;
    emit handle->screenChanged(handle->screen());
    settle(d, scaled);
    QCOMPARE(d.asked().size(), 6);
    for (const auto& r : d.requests().mid(3)) QCOMPARE(r.scale, 2.0);
    for (const auto& i : items) QVERIFY(hasImage(i));
  }

  void badAnswersKeepTheWaitingImage() {
    RecordingDelegate d;
    ShownBrowser shown(300, 400);
    shown.browser->setDelegate(&d);
    const QList<ImageBrowserBaseItemRef> items{image("throw0"), image("none0"), image("ok")};
    shown.browser->setItems(items);
    settle(d, shown.browser);
    QCOMPARE(d.asked().size(), 3);
    QVERIFY(!hasImage(items[0]) && !hasImage(items[1]) && hasImage(items[2]));
    QVERIFY(!shown.browser->isCurrentlyCheckingForMissingImages());
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  // Every request of a batch runs at once, whatever the machine: the tests hold them and count.
  ImageBrowserView::thumbnailThreadPool()->setMaxThreadCount(8);
  TestImageBrowserLoading t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_imagebrowser_loading.moc"
