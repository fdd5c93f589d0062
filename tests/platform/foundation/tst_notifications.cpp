/*
 * Checks the notification center shared by the application and the engine: filtering by name and
 * sender, the lifetime of observers, and delivery on the main thread. The tests register lambdas
 * with a context object, post, and count the calls. Because the center outlives each test,
 * observers are tied to local contexts whose destruction removes them.
 */
#include "NotificationCenter.h"
#include "TestSupport.h"

#include <QtConcurrent>
#include <QtTest>

class TestNotifications : public QObject {
  Q_OBJECT
 private slots:
  void isTheEnginesOneCenter() {
    QVERIFY(NotificationCenter::defaultCenter() == ECNotificationCenter::defaultCenter());
    static_assert(std::is_same_v<Notification, ECNotification>);
  }

  void namesAndSendersFilter() {
    auto* center = NotificationCenter::defaultCenter();
    QObject context;
    QObject a, b;
    int plain = 0;
    QStringList every;
    int fromA = 0;
    center->addObserver("N", nullptr, &context, [&](const Notification&) { ++plain; });
    center->addObserver(QString(), nullptr, &context, [&](const Notification& n) { every << n.name; });
    center->addObserver("N", &a, &context, [&](const Notification& n) {
      ++fromA;
      QCOMPARE(n.object, static_cast<const void*>(&a));
      QCOMPARE(n.userInfo.value("k").toInt(), 1);
    });
    center->post("N", &a, {{"k", 1}});
    center->post("N", &b, {{"k", 2}});
    center->post("M", &a);
    // A null sender accepts both "N" posts, while the observer bound to one sender gets one. The
    // observer with an empty name gets all three, in posting order.
    QCOMPARE(plain, 2);
    QCOMPARE(fromA, 1);
    QCOMPARE(every, (QStringList{"N", "N", "M"}));
  }

  void engineObjectsAreSendersByIdentity() {
    // A plain struct, not a QObject, serves as sender; it is matched by its address alone.
    struct PlainModelObject { int x = 0; } model;
    QObject context;
    int hits = 0;
    NotificationCenter::defaultCenter()->addObserver("Model", &model, &context, [&](const Notification& n) {
      hits += n.objectAs<PlainModelObject>() == &model;
    });
    NotificationCenter::defaultCenter()->post("Model", &model);
    QCOMPARE(hits, 1);
  }

  void observersGoWithTheirContextAndCanBeRemovedDuringAPost() {
    auto* center = NotificationCenter::defaultCenter();
    // The center is shared, so the final count is compared with this one rather than with zero.
    const int before = center->observerCount();
    int first = 0, second = 0, added = 0;
    auto* context = new QObject;
    QObject other;
    // Declared before the first lambda, which captures it by reference; the real token is stored
    // before the post that reads it.
    ObserverToken secondToken = 0;
    center->addObserver("R", nullptr, context, [&](const Notification&) {
      ++first;
      center->removeObserver(secondToken);
      center->addObserver("R", nullptr, &other, [&](const Notification&) { ++added; });
    });
    secondToken = center->addObserver("R", nullptr, context, [&](const Notification&) { ++second; });
    center->post("R");
    QCOMPARE(first, 1);
    QCOMPARE(second, 0);  // removed during the post: gets nothing more
    QCOMPARE(added, 0);   // added during the post: does not get that post
    // Takes the first observer with it, so the second post adds no further observer. Only the one
    // registered on the other context is left, and it is called once.
    delete context;
    center->post("R");
    QCOMPARE(first, 1);
    QCOMPARE(added, 1);
    center->removeObserver(&other);
    QCOMPARE(center->observerCount(), before);
  }

  void postOnMainThreadFromAWorker() {
    QObject context;
    auto* sender = new QObject;
    QObject* senderSeen = nullptr;
    QThread* threadSeen = nullptr;
    int gone = 0;
    NotificationCenter::defaultCenter()->addObserver("Worker", nullptr, &context, [&](const Notification& n) {
      // The notification holds its sender as a const void pointer, so the cast is right only
      // because this sender was posted as a QObject.
      senderSeen = static_cast<QObject*>(const_cast<void*>(n.object));
      threadSeen = QThread::currentThread();
    });
    NotificationCenter::defaultCenter()->addObserver("WorkerGone", nullptr, &context, [&](const Notification&) { ++gone; });
    // Waiting covers the worker's call, not the delivery, which needs this thread's event loop;
    // the retrying check below runs it.
    QtConcurrent::run([sender] { NotificationCenter::defaultCenter()->postOnMainThread("Worker", sender); }).waitForFinished();
    QTRY_VERIFY(senderSeen);
    QCOMPARE(senderSeen, sender);
    QCOMPARE(threadSeen, QCoreApplication::instance()->thread());
    // This wait runs no events here, so the notification is still queued when the sender is
    // deleted.
    QtConcurrent::run([sender] { NotificationCenter::defaultCenter()->postOnMainThread("WorkerGone", sender); }).waitForFinished();
    delete sender;  // gone before the queued post runs: dropped
    QCoreApplication::sendPostedEvents();
    QCOMPARE(gone, 0);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QCoreApplication app(argc, argv);
  TestNotifications t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_notifications.moc"
