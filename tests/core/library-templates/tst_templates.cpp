// The object templates store: the user's folder as outside data, the built-in set, adding to a canvas.
#include "CanvasFixture.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECNotificationCenter.h"
#include "ECObjectTemplatesManager.h"
#include "ECUserDefaults.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>

namespace {
ECObjectTemplatesManager* manager() { return ECObjectTemplatesManager::sharedObjectsTemplatesManager(); }
QString userFolder() { return manager()->userObjectTemplatesDirectoryURL().toLocalFile(); }

// Removes the folder with all its content and makes it again, so the user's templates can be
// counted from zero.
void clearUserFolder() {
  QDir(userFolder()).removeRecursively();
  QDir().mkpath(userFolder());
}

// A failed QVERIFY leaves only this helper: the failure is recorded, but the calling test goes on.
// The file is closed when f goes out of scope, before the test reads the folder.
void writeFile(const QString& name, const QByteArray& data) {
  QFile f(QDir(userFolder()).filePath(name));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// The filter list is replaced as a whole, so the ellipse has this one fill and no other filter.
ECBaseObjectRef coloredEllipse(const QRectF& frame, const QColor& color) {
  auto e = std::make_shared<ECEllipseObject>();
  e->setFrame(frame);
  auto fill = std::make_shared<ECFillWithColorFilter>();
  fill->setColor(color);
  e->setFilters({fill});
  return e;
}

// Counts change notices while it exists. The callback holds the address of this object, so the
// counter must stay where it was made and not be copied. The count is declared before the
// observation, so it is set up first and outlives it.
struct NotificationCounter {
  int count = 0;
  ECNotificationObservation observation{ECObjectTemplatesManager_TemplatesDidChangeNotificationName, nullptr, nullptr,
                                        [this](const ECNotification&) { ++count; }};
};
}  // namespace

class TestObjectTemplates : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls init before each test function. Only the user's folder is cleared; the installed
  // predefined set stays from one test to the next.
  void init() { clearUserFolder(); }

  // Needs a state where the set is not installed yet, or the first call would post no notice. Qt
  // Test runs the functions in the order they are declared, so this one must stay ahead of those
  // that install it.
  void predefinedTemplatesInstallOnceAndDraw() {
    NotificationCounter notices;
    manager()->copyPredefinedObjectTemplatesIfNecessary();
    const auto predefined = manager()->predefinedObjectTemplates();
    QVERIFY(predefined.size() >= 4);
    QCOMPARE(notices.count, 1);
    manager()->copyPredefinedObjectTemplatesIfNecessary();
    QCOMPARE(notices.count, 1);
    for (const auto& t : predefined) {
      QVERIFY(!t->isUserTemplate());
      const QImage thumb = t->createThumbnailWithMaximumSize(QSizeF(100, 60), 2);
      QVERIFY2(!thumb.isNull(), qPrintable(t->filePath()));
      // The limit of 100 by 60 is in points; at scale 2 that makes at most 200 by 120 pixels.
      QVERIFY(thumb.width() <= 200 && thumb.height() <= 120);
    }
  }

  // Installed at launch without holding it up: the notice comes on the main thread once every file is in
  // place, once; a second request meanwhile or after adds nothing.
  void predefinedTemplatesInstallInTheBackground() {
    // The test before has already installed the set. Both the recorded version and the files are
    // removed, so that there is something to install again.
    ECPreferenceController::userDefaults()->removeObjectForKey(
        QStringLiteral("ECObjectTemplatesManager_InstalledPredefinedVersion"));
    QDir(manager()->predefinedObjectTemplatesDirectoryURL().toLocalFile()).removeRecursively();
    int notices = 0;
    bool onMainThread = false;
    // Starts at -1 to tell a notice that never came from one that came with an empty folder.
    int filesAtNotice = -1;
    // The callback writes to the locals above by reference, so they are declared first and outlive
    // the observation.
    ECNotificationObservation observation{
        ECObjectTemplatesManager_TemplatesDidChangeNotificationName, nullptr, nullptr, [&](const ECNotification&) {
          ++notices;
          onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
          filesAtNotice = int(manager()->predefinedObjectTemplates().size());
        }};
    manager()->copyPredefinedObjectTemplatesInBackgroundIfNecessary();
    manager()->copyPredefinedObjectTemplatesInBackgroundIfNecessary();
    manager()->copyPredefinedObjectTemplatesIfNecessary();  // the one under way does it
    // Keeps the event loop running while it waits, so that a notice handed over to the main thread
    // can be delivered. It ends as soon as the count is 1, and fails after 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(notices, 1, 30000);
    QVERIFY(onMainThread);
    // The expected number is counted from the built-in resources, not written down here, so adding
    // a template needs no change. Equality shows that no file was still to come when the notice
    // was posted.
    QDirIterator builtIn(QStringLiteral(":/core/templates"), {QStringLiteral("*.emblora")}, QDir::Files);
    int expected = 0;
    for (; builtIn.hasNext(); builtIn.next()) ++expected;
    QCOMPARE(filesAtNotice, expected);
    manager()->copyPredefinedObjectTemplatesInBackgroundIfNecessary();
    // Gives a notice already queued by the last request the chance to arrive, so that an unwanted
    // second one shows in the count.
    QCoreApplication::processEvents();
    QCOMPARE(notices, 1);
  }

  void createWritesThenNotifies() {
    CanvasFixture f;
    auto a = f.addRect(QRectF(10, 10, 50, 50));
    auto group = std::make_shared<ECGroupObject>();
    auto member = coloredEllipse(QRectF(100, 100, 40, 40), Qt::red);
    group->addSubObject(member);
    f.container->addNewlyCreatedObject(group);
    int noticesSeen = 0;
    bool fileExistedAtNotice = false;
    ECNotificationObservation observation(ECObjectTemplatesManager_TemplatesDidChangeNotificationName, nullptr, nullptr,
                                          [&](const ECNotification&) {
                                            ++noticesSeen;
                                            // Lists the store from within the callback: the new
                                            // template must already be readable when observers
                                            // hear of it, since they may reload the list at once.
                                            fileExistedAtNotice = manager()->userObjectTemplates().size() == 1;
                                          });
    // A member and its group give the group once: the template holds root objects.
    ECError error;
    // Three objects go in and two come out. The member stands for its group, which is also passed
    // itself, so the document below holds the group at index 0 and the rectangle at index 1.
    const auto created = manager()->createUserTemplateForObjects({member, a, group}, &error);
    QVERIFY2(created, qPrintable(error.localizedFailureReason));
    QVERIFY(created->isUserTemplate());
    QCOMPARE(noticesSeen, 1);
    QVERIFY(fileExistedAtNotice);
    const auto document = created->readDocument();
    QVERIFY(document);
    const auto& stored = document->objectsContainer()->objects();
    QCOMPARE(stored.size(), 2);
    QVERIFY(std::dynamic_pointer_cast<ECGroupObject>(stored[0]));
    QVERIFY(!std::dynamic_pointer_cast<ECGroupObject>(stored[1]));
    document->teardown();
    // The document itself is untouched.
    QCOMPARE(f.container->objects().size(), 2);
  }

  void userTemplatesNewestFirstAndBadFilesSkipped() {
    CanvasFixture f;
    auto a = f.addRect(QRectF(10, 10, 50, 50));
    const auto older = manager()->createUserTemplateForObjects({a});
    QVERIFY(older);
    {
      QFile file(older->filePath());
      QVERIFY(file.open(QIODevice::ReadWrite));
      // Sets the older file back by an hour. Two files written moments apart could carry the same
      // time, and their order would then prove nothing. The file has to be open for the time to be
      // set.
      QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const auto newer = manager()->createUserTemplateForObjects({a});
    QVERIFY(newer);
    writeFile(QStringLiteral("damaged.emblora"), QByteArray("PK\x03\x04 not really a zip"));
    writeFile(QStringLiteral("foreign.emblora"), QByteArray("%PDF-1.4\n"));
    writeFile(QStringLiteral("empty.emblora"), QByteArray());
    QByteArray truncated;
    {
      QFile good(newer->filePath());
      QVERIFY(good.open(QIODevice::ReadOnly));
      truncated = good.readAll();
      // Half of a real template: it begins like a good file and shows its damage only further in,
      // unlike the files above that are wrong from the start.
      truncated.truncate(truncated.size() / 2);
    }
    writeFile(QStringLiteral("truncated.emblora"), truncated);
    writeFile(QStringLiteral("notes.txt"), QByteArray("hello"));
    // Seven files are in the folder now, and only the two the manager wrote may be listed, the
    // newer first.
    const auto list = manager()->userObjectTemplates();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0]->filePath(), newer->filePath());
    QCOMPARE(list[1]->filePath(), older->filePath());
  }

  void removeTrashesAndRefusesPredefined() {
    CanvasFixture f;
    auto a = f.addRect(QRectF(10, 10, 50, 50));
    const auto t = manager()->createUserTemplateForObjects({a});
    QVERIFY(t);
    NotificationCounter notices;
    ECError error;
    QVERIFY(manager()->removeTemplate(t, &error));
    // The template object still knows its path after the removal, which makes this check and the
    // second attempt below possible.
    QVERIFY(!QFile::exists(t->filePath()));
    QCOMPARE(notices.count, 1);
    QVERIFY(manager()->userObjectTemplates().isEmpty());
    // Gone already, or not the user's: an error and no notice.
    QVERIFY(!manager()->removeTemplate(t, &error));
    QVERIFY(error.isError());
    // Makes sure there is a predefined template to refuse. The tests above have installed the set
    // already, so this call posts no notice and the count below stays 1.
    manager()->copyPredefinedObjectTemplatesIfNecessary();
    const auto predefined = manager()->predefinedObjectTemplates();
    QVERIFY(!predefined.isEmpty());
    QVERIFY(!manager()->removeTemplate(predefined.first(), &error));
    QVERIFY(QFile::exists(predefined.first()->filePath()));
    QCOMPARE(notices.count, 1);
  }

  void createFailureLeavesNothing() {
    CanvasFixture f;
    ECError error;
    // With no objects there is nothing to store, so an error must come back instead of an empty
    // template.
    QVERIFY(!manager()->createUserTemplateForObjects({}, &error));
    QVERIFY(error.isError());
    // A file where the folder should be: the save fails with an error and the list stays as it was.
    QDir(userFolder()).removeRecursively();
    // Only the parent is made again, so the blocking file can take the folder's place. cleanPath
    // drops a trailing slash, which matters here: the path() of "a/b/" is "a/b", while that of
    // "a/b" is the parent "a".
    QDir().mkpath(QFileInfo(QDir::cleanPath(userFolder())).path());
    {
      QFile blocker(QDir::cleanPath(userFolder()));
      QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    NotificationCounter notices;
    QVERIFY(!manager()->createUserTemplateForObjects({f.addRect(QRectF(0, 0, 5, 5))}, &error));
    QVERIFY(error.isError());
    QCOMPARE(notices.count, 0);
    // The blocking file has to go, because clearUserFolder only deals with folders and could not
    // make one here for the next test.
    QFile::remove(QDir::cleanPath(userFolder()));
  }

  void addDuplicatesGroupsAndIsOneUndoStep() {
    CanvasFixture source;
    auto a = source.addRect(QRectF(10, 10, 50, 50));
    auto b = source.addRect(QRectF(100, 10, 50, 50));
    const auto single = manager()->createUserTemplateForObjects({a});
    const auto several = manager()->createUserTemplateForObjects({a, b});
    QVERIFY(single && several);

    CanvasFixture f;
    // A template with one object adds that object itself; the one with two objects, added further
    // down, arrives wrapped in a group.
    const auto addedSingle = manager()->addTemplate(single, &f.layer);
    QVERIFY(addedSingle);
    QVERIFY(!std::dynamic_pointer_cast<ECGroupObject>(addedSingle));
    // What is added is a copy with an identifier of its own. The same template can therefore be
    // added twice without two objects sharing one, and the members of the group below follow the
    // same rule.
    QVERIFY(addedSingle->uniqueIdentifier() != a->uniqueIdentifier());
    const auto again = manager()->addTemplate(single, &f.layer);
    QVERIFY(again && again->uniqueIdentifier() != addedSingle->uniqueIdentifier());

    const auto addedGroup = std::dynamic_pointer_cast<ECGroupObject>(manager()->addTemplate(several, &f.layer));
    QVERIFY(addedGroup);
    QCOMPARE(addedGroup->subObjects().size(), 2);
    for (const auto& m : addedGroup->subObjects()) QVERIFY(m->uniqueIdentifier() != a->uniqueIdentifier() && m->uniqueIdentifier() != b->uniqueIdentifier());
    // Two single objects and one group make three; the two members inside the group do not count
    // as root objects.
    QCOMPARE(f.container->objects().size(), 3);
    // Centred in the visible canvas.
    const QPointF centre = addedGroup->maskRect().center();
    const QPointF canvasCentre(250, 200);
    // Compares the distance between the centres and leaves less than one unit for rounding.
    QVERIFY2(QLineF(centre, canvasCentre).length() < 1, qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
    // A single undo takes the group away with both its members, from 3 objects to 2, and leaves
    // the two added earlier. The redo brings it back in one step as well.
    QVERIFY(f.undo.undo());
    QCOMPARE(f.container->objects().size(), 2);
    QVERIFY(!f.container->containsObject(addedGroup.get()));
    QVERIFY(f.undo.redo());
    QCOMPARE(f.container->objects().size(), 3);
  }

  void addingADamagedTemplateFails() {
    writeFile(QStringLiteral("x.emblora"), QByteArray("garbage"));
    // Built by hand from the path, because the manager's list leaves out files it cannot read and
    // would never return this one.
    const auto broken = std::make_shared<ECObjectTemplate>(QDir(userFolder()).filePath(QStringLiteral("x.emblora")), true, QDateTime());
    CanvasFixture f;
    ECError error;
    QVERIFY(!manager()->addTemplate(broken, &f.layer, &error));
    QVERIFY(error.isError());
    QVERIFY(f.container->objects().isEmpty());
    QVERIFY(broken->createThumbnailWithMaximumSize(QSizeF(50, 50), 1).isNull());
  }

  void workerThumbnailEqualsMainThreadOne() {
    CanvasFixture source;
    auto e = coloredEllipse(QRectF(0, 0, 80, 40), QColor(20, 120, 200));
    source.container->addNewlyCreatedObject(e);
    const auto t = manager()->createUserTemplateForObjects({e});
    QVERIFY(t);
    // The picture drawn on the main thread is the reference for the ones from the workers, so it
    // is made with the same size and scale.
    const QImage main = t->createThumbnailWithMaximumSize(QSizeF(103, 62), 2);
    QVERIFY(!main.isNull());
    const QList<int> runs{0, 1, 2, 3};
    // Four jobs draw the same template, possibly at the same time; the number passed to each is
    // not used. The call returns only when all are done. The lambda holds its own shared pointer
    // to the template, and each picture must match the reference pixel by pixel.
    const QList<QImage> workers = QtConcurrent::blockingMapped(runs, [t](int) { return t->createThumbnailWithMaximumSize(QSizeF(103, 62), 2); });
    for (const QImage& w : workers) QCOMPARE(w, main);
  }
};

int main(int argc, char** argv) {
  // Comes first, before the application object or the manager exists, because the tests delete the
  // user's template folder and must not reach a real one.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  ECRegisterCoreClasses();
  TestObjectTemplates t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_templates.moc"
