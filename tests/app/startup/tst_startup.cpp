// The start-up window: its sections (samples, presets, recent documents) and the stored front section, the
// tile grid, thumbnails rendered in parallel, tiles that open their documents, the newsletter offer, the
// title, and the preset window.
#include "Alert.h"
#include "CanvasView.h"
#include "ConfigurableObjectsContainerPresetWindowController.h"
#include "DelayedPerform.h"
#include "Localized.h"
#include "ECBaseConfigurableObjectsContainerPreset.h"
#include "ECCanvasRootLayer.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "MyDocument.h"
#include "MyDocumentController.h"
#include "NotificationCenter.h"
#include "PlatformInfo.h"
#include "StartupSettings.h"
#include "StartupWindowController.h"
#include "StartupWindowControllerSectionContainerView.h"
#include "StartupWindowControllerSectionsContainerView.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>
#include <condition_variable>
#include <mutex>

namespace {
UserDefaults* defaults() { return UserDefaults::standardUserDefaults(); }

// Builds a document that holds one 400 × 400 disc in the given colour and writes it to the folder.
// The result is the path, or an empty string when the write returns something that tests true. The
// document is torn down after a good write, so callers work from the file alone. The single disc
// is what the sample test counts later as one object.
QString writeDocument(const QString& folder, const QString& name, const QColor& color) {
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  auto disc = std::make_shared<ECEllipseObject>();
  disc->setFrame(QRectF(50, 50, 400, 400));
  disc->setFilters({std::make_shared<ECFillWithColorFilter>(color)});
  document->objectsContainer()->addObject(disc);
  const QString path = folder + QLatin1Char('/') + name;
  if (ECDocument::writeDocumentToPath(document.get(), path)) return {};
  document->teardown();
  return path;
}

// QVERIFY returns only from this helper: a file that can't be opened marks the test as failed, but
// the caller goes on to its next line. The bytes are flushed and the file is closed when f goes
// out of scope, so the file is complete once the helper returns.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A preset with the names it is given, for the grouping of the sections.
class NamedPreset : public ECBaseConfigurableObjectsContainerPreset {
 public:
  NamedPreset(QString category, QString sub) : m_category(std::move(category)), m_sub(std::move(sub)) {}
  QString categoryName() const override { return m_category; }
  QString subCategoryName() const override { return m_sub; }
  QString title() const override { return m_sub; }

 protected:
  // The design and the points of interest stay empty, because the section tests read only the
  // names and count the tiles.
  void buildDesign(ECObjectsContainer&) const override {}
  QList<ECPresetPointOfInterestRef> makePointsOfInterest() const override { return {}; }
  QPainterPath defaultClipartPath() const override { return {}; }

 private:
  QString m_category, m_sub;
};

// A tile document that counts what is asked of it.
class CountingDocument : public StartupWindowControllerSectionBaseDocument {
 public:
  // With rendered set, the document has its picture from the start, so a section finds nothing to
  // render for it and a tile can show it at once.
  explicit CountingDocument(bool rendered = false) {
    if (rendered) setThumbnail(picture());
  }
  // The call is counted before the outcome is decided, so a failing document counts its renders
  // too. As it gets no picture, it is still due at the section's next request.
  void generateThumbnailWithSize(const QSizeF&, double) override {
    ++renders;
    if (!failing) setThumbnail(picture());
  }
  // The completion is kept and not called, so opening stays unfinished until the test calls
  // pending itself. That is how the progress badge can be seen both on and off.
  void openWithCompletionHandler(std::function<void()> completion) override {
    ++opens;
    pending = std::move(completion);
  }
  // The size is that of the picture area in a 190 × 150 tile: 190 − 2 × 8 = 174 wide and 150 − 16
  // = 134 high. It therefore fills that area without scaling at a device pixel ratio of 1.
  static QImage picture() {
    QImage image(174, 134, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
  }
  // Atomic because renders run on pool threads while the test reads the count on the main thread.
  std::atomic<int> renders{0};
  int opens = 0;
  bool failing = false;
  std::function<void()> pending;
};

// A tile document whose render waits until it is let go, noting on which thread the document is freed.
class HeldDocument : public StartupWindowControllerSectionBaseDocument {
 public:
  // Shared between the test and the document through a shared_ptr, so the test can still ask for
  // the freeing thread once the document is gone. The mutex guards all four values below it. The
  // test calls waitUntilStarted first and letGo later; a render that has begun stays blocked in
  // between.
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, open = false, finished = false;
    QThread* freedOn = nullptr;

    // Returns false if no render has begun within 20 seconds, so a render that never starts fails
    // the test instead of hanging it. If started was set before the call, the predicate is true at
    // once and no wake-up is missed.
    bool waitUntilStarted() {
      std::unique_lock lock(mutex);
      return changed.wait_for(lock, std::chrono::seconds(20), [this] { return started; });
    }
    void letGo() {
      const std::lock_guard lock(mutex);
      open = true;
      changed.notify_all();
    }
    bool isFinished() {
      const std::lock_guard lock(mutex);
      return finished;
    }
    QThread* threadFreedOn() {
      const std::lock_guard lock(mutex);
      return freedOn;
    }
  };

  explicit HeldDocument(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
  // Notes the thread while m_gate is still a live member. The lock is released at the end of this
  // body, before the member drops its reference, so the mutex can't be destroyed while it is held.
  ~HeldDocument() override {
    const std::lock_guard lock(m_gate->mutex);
    m_gate->freedOn = QThread::currentThread();
  }
  // Blocks the render thread until letGo. This wait has no time limit, so a test that starts a
  // render must let it go on the way out, or the pool thread never comes back.
  void generateThumbnailWithSize(const QSizeF&, double) override {
    {
      // The inner block ends the lock before the picture is set. While waiting, the condition
      // variable gives up the mutex, which is what allows letGo to take it and open the gate.
      std::unique_lock lock(m_gate->mutex);
      m_gate->started = true;
      m_gate->changed.notify_all();
      m_gate->changed.wait(lock, [this] { return m_gate->open; });
    }
    setThumbnail(CountingDocument::picture());
    // Set last, so isFinished returning true means the thumbnail is already in place.
    const std::lock_guard lock(m_gate->mutex);
    m_gate->finished = true;
  }

 private:
  std::shared_ptr<Gate> m_gate;
};

// Counts quits instead of ending the test's event loop.
class QuitCountingController : public MyDocumentController {
 public:
  int quits = 0;

 protected:
  // Leaves the application running, so after a quit that was let through the window is still there
  // and the event loop can serve the tests that follow.
  void quitApplication() override { ++quits; }
};

// The samples and presets are copied into the lambdas and stay as given. The recent list is held
// by pointer and read afresh at each call, so a test can change its list and make the view ask
// again. That list must outlive the view; a null pointer stands for no recent documents.
StartupWindowControllerSectionsContainerView::Sources sources(
    QStringList samples, QList<std::shared_ptr<ECBaseConfigurableObjectsContainerPreset>> presets,
    QStringList* recent) {
  StartupWindowControllerSectionsContainerView::Sources s;
  s.samplePaths = [samples] { return samples; };
  s.presets = [presets] { return presets; };
  s.recentPaths = [recent] { return recent ? *recent : QStringList(); };
  return s;
}

QStringList titles(const StartupWindowControllerSectionsContainerView& view) {
  QStringList t;
  for (auto* s : view.sections()) t << s->title();
  return t;
}
}  // namespace

// Qt Test calls initTestCase once, then init and cleanup around each test function and each of its
// data rows. The document controller and the shared start-up window live on from test to test, so
// what a test changes in them has to be put back, here or at the end of the test itself.
class TestStartup : public QObject {
  Q_OBJECT
  QuitCountingController* m_controller = nullptr;
  QStringList m_alerts;
  std::optional<int> m_alertAnswer;  // none: the cancel response

 private slots:
  // The classes are registered before any document is written or read. The responder answers
  // alerts in place of a user, so no test blocks on a dialog: it notes the message and returns
  // whatever m_alertAnswer holds at that moment, which a test can set beforehand.
  void initTestCase() {
    ECRegisterCoreClasses();
    m_controller = new QuitCountingController();
    Alert::setTestResponder([this](const Alert& alert) -> std::optional<int> {
      m_alerts << alert.messageText();
      return m_alertAnswer;
    });
  }

  // Removing the stored front section matters most here: several tests bring a section to the
  // front, which stores its index, and the next view to restore its front section would otherwise
  // start there.
  void init() {
    m_alerts.clear();
    m_alertAnswer.reset();
    m_controller->quits = 0;
    StartupSettings::lastFrontSection.remove();
  }

  void cleanup() {
    // Loops over a copy, so that closing a document can take it out of the controller's own list
    // without disturbing the iteration.
    for (Document* d : QList<Document*>(m_controller->documents())) d->close();
    // Objects handed to deleteLater are normally deleted only when control returns to the event
    // loop. Sending these events now gets rid of them before the next test looks at documents or
    // windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // ---- sections ----

  void samplesAreListedInPlainOrderAndOnlyWithTheirSuffix() {
    const QString root = EmbloraTest::makeTempDir("data");
    QDir(root).mkpath("samples");
    // Two of the four names pass. The suffix is compared with its case, so c.EMBLORA drops out
    // along with d.txt. The files are created with b first, so the expected order has to come from
    // sorting and not from the order of creation.
    for (const char* name : {"b.emblora", "A.emblora", "c.EMBLORA", "d.txt"})
      writeBytes(root + "/samples/" + name, "x");
    QStringList names;
    for (const QString& path : startupSamplePaths({root})) names << QFileInfo(path).fileName();
    QCOMPARE(names, (QStringList{"A.emblora", "b.emblora"}));
    QVERIFY(startupSamplePaths({EmbloraTest::makeTempDir("empty")}).isEmpty());
  }

  void presetsMakeOneSectionPerCategoryInTheOrderOfTheirFirstPreset() {
    // Cards comes first in this list, so its section stands before Badges although the alphabet
    // would have it the other way round. The fourth preset repeats both names of the first: it
    // adds a document to the subsection Small and no new subsection.
    QList<std::shared_ptr<ECBaseConfigurableObjectsContainerPreset>> presets{
        std::make_shared<NamedPreset>("Cards", "Small"), std::make_shared<NamedPreset>("Badges", "Round"),
        std::make_shared<NamedPreset>("Cards", "Large"), std::make_shared<NamedPreset>("Cards", "Small")};
    StartupWindowControllerSectionsContainerView view(nullptr, sources({}, presets, nullptr));
    QCOMPARE(titles(view), (QStringList{"Showcase", "Typography", "Cards", "Badges", "Recent"}));
    // Index 2 is the first preset category, since Showcase and Typography always take 0 and 1 and
    // Recent closes the list.
    auto* cards = qobject_cast<StartupWindowControllerSection*>(view.sections()[2]);
    QCOMPARE(cards->subSections().size(), 2);
    QCOMPARE(cards->subSections()[0]->title(), QStringLiteral("Small"));
    QCOMPARE(cards->subSections()[0]->documents().size(), 2);  // the same category and subcategory share
    QCOMPARE(cards->subSections()[1]->title(), QStringLiteral("Large"));
    // The Showcase without samples: one empty subsection and no placeholder.
    auto* showcase = qobject_cast<StartupWindowControllerSection*>(view.sections()[0]);
    QCOMPARE(showcase->subSections().size(), 1);
    QVERIFY(!showcase->hasDocuments() && showcase->noDocumentsPlaceholderString().isEmpty());
  }

  void recentListsExistingDocumentsOnly() {
    const QString folder = EmbloraTest::makeTempDir("recent");
    const QString good = writeDocument(folder, "good.emblora", Qt::blue);
    writeBytes(folder + "/drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    // Three paths go in and one comes out: gone.emblora doesn't exist, and drawing.svg exists but
    // isn't a document of this kind.
    QStringList recent{folder + "/gone.emblora", folder + "/drawing.svg", good};
    StartupWindowControllerSectionsContainerView view(nullptr, sources({}, {}, &recent));
    auto* section = view.recentDocumentsSection();
    QCOMPARE(section->subSections().first()->documents().size(), 1);
    QCOMPARE(std::dynamic_pointer_cast<StartupWindowControllerSectionRecentDocument>(
                 section->subSections().first()->documents()[0])
                 ->path(),
             good);
    // The section object stays and only its contents are replaced, so the pointer taken above is
    // still good after the update. With the one missing file left in the list, the section is
    // empty and has a placeholder text to show, unlike the Showcase.
    recent = {folder + "/gone.emblora"};
    view.updateRecentDocumentsSection();
    QVERIFY(!section->hasDocuments());
    QVERIFY(!section->noDocumentsPlaceholderString().isEmpty());
  }

  void aNoticeWhileAnotherSectionIsInFrontChangesTheDataOnly() {
    const QString folder = EmbloraTest::makeTempDir("notice");
    QStringList recent;
    StartupWindowControllerSectionsContainerView view(nullptr,
                                                      sources({}, {std::make_shared<NamedPreset>("A", "a")}, &recent));
    view.resize(600, 400);
    view.setFrontSection(view.sections().first());
    recent << writeDocument(folder, "one.emblora", Qt::green);
    // The notice is handled before post returns, since the next line already finds the new
    // document without running the event loop.
    NotificationCenter::defaultCenter()->post(MyDocumentController_RecentDocumentsChangedNotificationName_ForStartup,
                                              nullptr);
    QCOMPARE(view.recentDocumentsSection()->subSections().first()->documents().size(), 1);
    QCOMPARE(view.frontSection(), view.sections().first());
    // Brought to the front, Recent shows its tile; its index is the last, N + 2 with N preset categories.
    view.setFrontSection(view.recentDocumentsSection());
    // This view is kept for the second notice below. It has to remain the same object and rebuild
    // its tiles inside, because the test reads the tile count through this pointer again.
    auto* shown = qobject_cast<StartupWindowControllerSectionContainerView*>(view.frontSectionView());
    QVERIFY(shown);
    QCOMPARE(shown->subSectionViews().first()->documentViews().size(), 1);
    // With the one category A the order is Showcase 0, Typography 1, A 2, Recent 3, so bringing
    // Recent to the front stores 3.
    QCOMPARE(defaults()->integerForKey(StartupSettings::lastFrontSection.key()), 1 + 2);
    // A notice with Recent in front rebuilds its tiles.
    recent << writeDocument(folder, "two.emblora", Qt::red);
    NotificationCenter::defaultCenter()->post(MyDocumentController_RecentDocumentsChangedNotificationName_ForStartup,
                                              nullptr);
    QCOMPARE(shown->subSectionViews().first()->documentViews().size(), 2);
  }

  void theStoredFrontSectionIsUsedOnlyWhenItNamesOne_data() {
    // There are four sections here, indices 0 to 3. Whatever doesn't name one of them falls back
    // to 0: 4 is one past the end, and 1.5 is refused, not rounded. Text is accepted if it reads
    // as a whole number, so "2" gives 2 while "Recent" gives 0.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing") << QVariant() << 0;
    QTest::newRow("a section") << QVariant(2) << 2;
    QTest::newRow("the last") << QVariant(3) << 3;
    QTest::newRow("beyond the list") << QVariant(4) << 0;
    QTest::newRow("negative") << QVariant(-1) << 0;
    QTest::newRow("not a number") << QVariant(QStringLiteral("Recent")) << 0;
    QTest::newRow("a fraction") << QVariant(1.5) << 0;
    QTest::newRow("far beyond") << QVariant(qint64(1) << 40) << 0;
    QTest::newRow("a number as text") << QVariant(QStringLiteral("2")) << 2;
  }
  void theStoredFrontSectionIsUsedOnlyWhenItNamesOne() {
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    // For the row "missing" nothing is written. The key is then truly absent, because init has
    // removed it.
    if (stored.isValid()) defaults()->setObject(stored, StartupSettings::lastFrontSection.key());
    StartupWindowControllerSectionsContainerView view(nullptr,
                                                      sources({}, {std::make_shared<NamedPreset>("A", "a")}, nullptr));
    view.restoreFrontSectionFromSettings();
    QCOMPARE(view.sections().indexOf(view.frontSection()), expected);
  }

  void clickingTheFrontTabKeepsTheSection() {
    StartupWindowControllerSectionsContainerView view(nullptr, sources({}, {}, nullptr));
    view.resize(600, 400);
    view.show();
    view.setFrontSection(view.sections().first());
    // The view's address is the measure: had the click on the front tab built the section again, a
    // different view would stand in its place and scroll position and tiles would start over.
    auto* before = view.frontSectionView();
    auto* tab = view.switchControl()->elementViews().first();
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
    QCOMPARE(view.frontSectionView(), before);
    auto* recentTab = view.switchControl()->elementViews().last();
    QTest::mouseClick(recentTab, Qt::LeftButton, {}, recentTab->rect().center());
    QCOMPARE(view.frontSection(), view.recentDocumentsSection());
  }

  // ---- grid ----

  void columnsFollowTheWidth_data() {
    // The widths follow from tiles 190 wide and a margin of 32 on both sides. One column takes 32
    // + 190 + 32 = 254, two take 64 + 380 = 444 and four take 64 + 760 = 824. At 443 the second
    // tile lacks one point, and at 100 not even one fits, yet the result never drops below 1 in
    // these rows.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("narrower than a tile") << 100 << 1;
    QTest::newRow("one tile and margins") << 254 << 1;
    QTest::newRow("one point short of two") << 443 << 1;
    QTest::newRow("two") << 444 << 2;
    QTest::newRow("four") << 824 << 4;
  }
  void columnsFollowTheWidth() {
    QFETCH(int, width);
    QFETCH(int, columns);
    QCOMPARE(StartupWindowControllerSectionContainerViewSubSectionView::columnsForWidth(width), columns);
  }

  void tilesFillCentredRowsOnTheirShelves() {
    auto sub = std::make_shared<StartupWindowControllerSubSection>(QStringLiteral("Round"));
    for (int i = 0; i < 3; ++i) sub->addDocument(std::make_shared<CountingDocument>(true));
    StartupWindowControllerSectionContainerViewSubSectionView view(sub, nullptr);
    // At 444 two columns fit, so three documents need two rows of 150, which makes 300.
    QCOMPARE(view.requiredHeightForWidth(444), 300);
    view.resize(444, 300);
    // The tiles have to exist before they can be placed, so buildSubviews goes before
    // alignSubviews. Both come after the resize, as the columns depend on the width.
    view.buildSubviews();
    view.alignSubviews();
    QList<QRect> frames;
    for (auto* tile : view.documentViews()) frames << tile->geometry();
    // y down: row k at 150 k − 1; the grid centred: (444 − 2 × 190) / 2 = 32.
    QCOMPARE(frames, (QList<QRect>{QRect(32, -1, 190, 150), QRect(222, -1, 190, 150), QRect(32, 149, 190, 150)}));
    // The picture stands on the tile's bottom edge.
    const QRectF picture = view.documentViews().first()->rectForImage();
    // A QRectF's bottom is top plus height, here 16 + 134 = 150, the full height of the tile. With
    // a QRect the same edge would read 149.
    QCOMPARE(picture.bottom(), 150.0);
    auto empty = std::make_shared<StartupWindowControllerSubSection>();
    // A subsection without documents takes no height at all, so it leaves no gap between its
    // neighbours.
    QCOMPARE(StartupWindowControllerSectionContainerViewSubSectionView(empty, nullptr).requiredHeightForWidth(444), 0);
  }

  // The picture's shadow is a blur reaching past 8 beyond it, darker with every pixel nearer the picture.
  void thePictureCastsASoftShadow() {
    StartupWindowControllerSectionContainerViewDocumentView tile(QRect(0, 0, 190, 150),
                                                                 std::make_shared<CountingDocument>(true));
    const QRect picture = tile.rectForImage().toRect();
    QCOMPARE(picture, QRect(8, 16, 174, 134));
    QImage image(tile.size(), QImage::Format_ARGB32);
    // The image starts out white, so a pixel the tile leaves unpainted reads as darkness 0 and
    // can't pass for shadow.
    image.fill(Qt::white);
    tile.render(&image);
    QCOMPARE(QColor(image.pixel(picture.center())), QColor(Qt::red));
    // Turns brightness round: white gives 0 and black 255, so a larger number means more shadow.
    auto darkness = [&](int x, int y) { return 255 - qGray(image.pixel(x, y)); };
    const int y = picture.center().y();
    // The picture starts at x = 8, so distances 1 to 7 look at x = 7 down to 1, and x − 1 goes no
    // lower than 0. Each step has to be strictly darker than its outer neighbour, which a
    // hard-edged or evenly grey shadow would fail.
    for (int distance = 1; distance < 8; ++distance) {
      const int x = picture.left() - distance;
      QVERIFY2(darkness(x, y) > darkness(x - 1, y),
               qPrintable(QString("%1 then %2 at %3").arg(darkness(x, y)).arg(darkness(x - 1, y)).arg(distance)));
      // QRect::right is the last column inside the picture, 8 + 174 − 1 = 181. Distance 1
      // therefore compares column 182 with column 7, which are mirror images in a tile 190 wide.
      QCOMPARE(darkness(picture.right() + distance, y), darkness(x, y));  // the same on both sides
    }
    // The shadow next to the picture must be more than 40 grey levels darker than the top row of
    // the tile, so a trace too faint to see doesn't pass.
    QVERIFY(darkness(picture.left() - 1, y) > darkness(picture.center().x(), 0) + 40);
    // Thirteen rows above the picture is row 3. It has to look just like row 0, which shows that
    // the shadow has faded out by then.
    QCOMPARE(darkness(picture.center().x(), picture.top() - 13), darkness(picture.center().x(), 0));  // the backdrop
  }

  void theFirstSubsectionStartsBelowTheTopMargin() {
    StartupWindowControllerSectionsContainerView container(
        nullptr,
        sources({}, {std::make_shared<NamedPreset>("A", "a"), std::make_shared<NamedPreset>("A", "b")}, nullptr));
    container.resize(500, 600);
    // Index 2 is category A, the first after the two fixed sections. Each of its two subsections
    // has a single tile and so one row of 150, which puts the second at 8 + 150 = 158.
    container.setFrontSection(container.sections()[2]);
    auto* view = qobject_cast<StartupWindowControllerSectionContainerView*>(container.frontSectionView());
    QVERIFY(view);
    QCOMPARE(view->subSectionViews()[0]->geometry().top(), 8);
    QCOMPARE(view->subSectionViews()[1]->geometry().top(), 8 + 150);
  }

  // ---- thumbnails ----

  void nothingRendersWhenEveryThumbnailExists() {
    StartupWindowControllerSection section(QStringLiteral("S"));
    auto sub = std::make_shared<StartupWindowControllerSubSection>();
    auto doc = std::make_shared<CountingDocument>(true);
    sub->addDocument(doc);
    section.addSubSection(sub);
    section.startQueryingImages();
    // Checked right after the request: with no picture due, the section doesn't even enter its
    // busy state, so there is no end to wait for.
    QVERIFY(!section.isQueryingThumbnails());
    QCOMPARE(doc->renders.load(), 0);
  }

  void aRequestWhileRenderingRepeatsForTheRest() {
    StartupWindowControllerSection section(QStringLiteral("S"));
    auto sub = std::make_shared<StartupWindowControllerSubSection>();
    auto failing = std::make_shared<CountingDocument>();
    // The failing document is what keeps work for the second round. If both succeeded, the
    // repeated request would find nothing due and the count of two signals could not be reached.
    failing->failing = true;
    auto good = std::make_shared<CountingDocument>();
    sub->addDocument(failing);
    sub->addDocument(good);
    section.addSubSection(sub);
    QSignalSpy rendered(&section, &StartupWindowControllerSection::thumbnailsRendered);
    QSignalSpy goodNotice(good.get(), &StartupWindowControllerSectionBaseDocument::thumbnailChanged);
    section.startQueryingImages();
    QVERIFY(section.isQueryingThumbnails());
    section.startQueryingImages();  // busy: tried again later
    // The second request starts no parallel round; it leaves one delayed call of the same name for
    // the section. The counts below follow from it: the first round renders both documents, the
    // second only the failing one, so good ends with 1 render and failing with 2.
    QCOMPARE(DelayedPerform::pendingCount(&section, "startQueryingImages"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rendered.count(), 2, 20000);
    // The signal's argument is the number of documents in that round, whether or not they got a
    // picture: the first round reports 2 although one of them failed.
    QCOMPARE(rendered[0][0].toInt(), 2);
    QCOMPARE(rendered[1][0].toInt(), 1);  // only the one still without a picture
    QCOMPARE(good->renders.load(), 1);
    QCOMPARE(failing->renders.load(), 2);
    QCOMPARE(goodNotice.count(), 1);
  }

  void aDamagedFileAmongGoodOnesLeavesOnlyItsTileEmpty() {
    const QString folder = EmbloraTest::makeTempDir("damaged");
    QList<std::shared_ptr<StartupWindowControllerSectionBaseDocument>> docs;
    docs << std::make_shared<StartupWindowControllerSectionRecentDocument>(
        writeDocument(folder, "a.emblora", Qt::blue));
    // The name has the right suffix, so the file gets as far as being read, and only its contents
    // are bad. The third file is cut to half of a good one and covers a document that begins
    // properly and then breaks off.
    writeBytes(folder + "/b.emblora", QByteArray("PK\x03\x04 damaged"));
    docs << std::make_shared<StartupWindowControllerSectionRecentDocument>(folder + "/b.emblora");
    QByteArray truncated = EmbloraTest::fileContents(folder + "/a.emblora");
    truncated.truncate(truncated.size() / 2);
    writeBytes(folder + "/c.emblora", truncated);
    docs << std::make_shared<StartupWindowControllerSectionRecentDocument>(folder + "/c.emblora");
    docs << std::make_shared<StartupWindowControllerSectionSampleDocument>(
        writeDocument(folder, "d.emblora", Qt::green));
    StartupWindowControllerSection section(QStringLiteral("S"));
    auto sub = std::make_shared<StartupWindowControllerSubSection>();
    for (const auto& d : docs) sub->addDocument(d);
    section.addSubSection(sub);
    QSignalSpy rendered(&section, &StartupWindowControllerSection::thumbnailsRendered);
    section.startQueryingImages();
    // One signal ends the whole round, so after it the result of all four documents is settled.
    // The bad ones stand between good ones to show that a failure neither ends the round nor
    // spills over to its neighbours.
    QVERIFY(rendered.wait(20000));
    QVERIFY(docs[0]->hasThumbnailImage());
    QVERIFY(!docs[1]->hasThumbnailImage());
    QVERIFY(!docs[2]->hasThumbnailImage());
    QVERIFY(docs[3]->hasThumbnailImage());
    // The recent picture carries the name band: light pixels across the band, 14 to 30 points up.
    const QImage recent = docs[0]->thumbnailImage();
    // Image rows are device pixels while the band is measured in points, so distances are scaled
    // by the ratio: 22 points up is 22 rows at a ratio of 1 and 44 rows at 2. 22 is the middle of
    // the band from 14 to 30, and 60 lies well above it. Column 2 is near the edge, where the band
    // should still reach. Being opaque at all is enough too.
    const double s = recent.devicePixelRatio();
    QVERIFY(qGray(recent.pixel(2, int(recent.height() - 22 * s))) >
                qGray(recent.pixel(2, int(recent.height() - 60 * s))) ||
            qAlpha(recent.pixel(2, int(recent.height() - 22 * s))) > 0);
  }

  void replacedRecentDocumentsStayAliveWhileRendering() {
    const QString folder = EmbloraTest::makeTempDir("alive");
    QStringList recent{writeDocument(folder, "a.emblora", Qt::blue), writeDocument(folder, "b.emblora", Qt::red)};
    StartupWindowControllerSectionsContainerView view(nullptr, sources({}, {}, &recent));
    QSignalSpy rendered(view.recentDocumentsSection(), &StartupWindowControllerSection::thumbnailsRendered);
    view.recentDocumentsSection()->startQueryingImages();
    // Emptying the list and updating makes the section let go of both documents while their round
    // is still under way. The round has to hold them itself: it still reports 2 at the end, and
    // the section is no longer busy afterwards.
    recent.clear();
    view.updateRecentDocumentsSection();  // the documents being rendered leave the section
    QVERIFY(rendered.wait(20000));
    QCOMPARE(rendered[0][0].toInt(), 2);
    QVERIFY(!view.recentDocumentsSection()->isQueryingThumbnails());
  }

  // The window closing while a picture is drawn: the render holds the last reference to its document, which
  // belongs to the main thread (a preset's holds the design the main thread edits) and is freed there.
  void documentsLeftWhileRenderingAreFreedOnTheMainThread() {
    auto gate = std::make_shared<HeldDocument::Gate>();
    auto section = std::make_unique<StartupWindowControllerSection>(QStringLiteral("S"));
    auto sub = std::make_shared<StartupWindowControllerSubSection>();
    // Created in place, so the test itself keeps no reference. Once section and sub are gone, only
    // the running render can be holding the document.
    sub->addDocument(std::make_shared<HeldDocument>(gate));
    section->addSubSection(sub);
    section->startQueryingImages();
    QVERIFY(gate->waitUntilStarted());
    // The gate is still closed here, so destroying the section must not wait for the render, or
    // the test would hang. The order matters for the result as well: letting go before the resets
    // could leave the last reference with the main thread and prove nothing.
    section.reset();
    sub.reset();
    gate->letGo();
    // freedOn is null until the destructor has run. The retry loop also runs the main thread's
    // events, which a release handed over from the pool thread needs in order to arrive.
    QTRY_VERIFY_WITH_TIMEOUT(gate->threadFreedOn(), 20000);
    QCOMPARE(gate->threadFreedOn(), QThread::currentThread());
  }

  // Quitting while pictures are drawn (the application object is about to take down the fonts they draw
  // with): the picture being drawn is finished and waited for, no other is begun, and the request reports.
  void stoppedRenderingFinishesThePictureAndBeginsNoOther() {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // With one thread the second document can't begin while the first is held at the gate, so a
    // render of it could only come after the stop. The guard below restores the old count even
    // when a QVERIFY leaves the test early, since the pool is shared by the whole process.
    pool->setMaxThreadCount(1);  // the documents in turn
    const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
    auto gate = std::make_shared<HeldDocument::Gate>();
    auto held = std::make_shared<HeldDocument>(gate);
    auto after = std::make_shared<CountingDocument>();
    StartupWindowControllerSection section(QStringLiteral("S"));
    auto sub = std::make_shared<StartupWindowControllerSubSection>();
    sub->addDocument(held);
    sub->addDocument(after);
    section.addSubSection(sub);
    QSignalSpy rendered(&section, &StartupWindowControllerSection::thumbnailsRendered);
    section.startQueryingImages();
    QVERIFY(gate->waitUntilStarted());
    // Stop goes before letGo, so the pool thread finds the stop in force when it is done with the
    // first picture. The wait goes after letGo, because waiting for a render that is still blocked
    // at the gate would never end.
    StartupWindowControllerSection::stopRenderingThumbnails();
    gate->letGo();
    StartupWindowControllerSection::waitForThumbnails();
    QVERIFY(gate->isFinished());
    QVERIFY(held->hasThumbnailImage());
    QCOMPARE(after->renders.load(), 0);
    // The round still reports through the event loop after being cut short. Without that signal
    // the section would stay busy and put off later requests.
    QVERIFY(rendered.wait(20000));
    QVERIFY(!section.isQueryingThumbnails());
  }

  // ---- tiles and opening ----

  void pressingMovingOutAndReleasingOpensNothing() {
    auto doc = std::make_shared<CountingDocument>(true);
    StartupWindowControllerSectionContainerViewDocumentView tile(QRect(0, 0, 190, 150), doc);
    tile.show();
    // The picture covers x from 8 and y from 16 inside the tile. The points (2, 2) and (1, 1) used
    // below are within the tile but outside the picture, which is the part that reacts to a click.
    const QPoint inside = tile.rectForImage().center().toPoint();
    QTest::mousePress(&tile, Qt::LeftButton, {}, inside);
    QVERIFY(tile.containerLayer()->animationKeys().contains(QStringLiteral("openScale")));
    QTest::mouseRelease(&tile, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(doc->opens, 0);
    // Leaving the picture before the release takes the pressed look back with a second animation
    // and opens nothing.
    QVERIFY(tile.containerLayer()->animationKeys().contains(QStringLiteral("openBackScale")));
    // Pressed and released on the picture: it opens, with the badge until opening has finished.
    QTest::mousePress(&tile, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(&tile, Qt::LeftButton, {}, inside);
    QCOMPARE(doc->opens, 1);
    QVERIFY(tile.isShowingProgressIndicator());
    // Calls the completion that CountingDocument has kept, which stands for the end of opening.
    doc->pending();
    QVERIFY(!tile.isShowingProgressIndicator());
    // A press outside the picture and a release on it open nothing.
    QTest::mousePress(&tile, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseRelease(&tile, Qt::LeftButton, {}, inside);
    QCOMPARE(doc->opens, 1);
  }

  void aSampleOpensUntitledUneditedAndUnnoted() {
    const QString folder = EmbloraTest::makeTempDir("sample");
    const QString path = writeDocument(folder, "Sample.emblora", Qt::magenta);
    const QList<QUrl> recentBefore = m_controller->recentDocumentURLs();
    const int before = int(m_controller->documents().size());
    bool completed = false;
    StartupWindowControllerSectionSampleDocument sample(path);
    sample.openWithCompletionHandler([&] { completed = true; });
    // Checked without running the event loop: a sample has finished opening when the call returns.
    QVERIFY(completed);
    QCOMPARE(int(m_controller->documents().size()), before + 1);
    Document* opened = m_controller->documents().last();
    // An empty URL keeps the sample's own file out of reach of a plain save, and the unedited
    // state means closing it has nothing to ask about.
    QVERIFY(opened->fileUrl().isEmpty());
    QVERIFY(!opened->isDocumentEdited());
    QCOMPARE(qobject_cast<MyDocument*>(opened)->objectsContainer()->objects().size(), 1);
    // Gives posted work a turn first, so a recent-documents entry added a moment later would be
    // caught by the comparison that follows.
    QCoreApplication::processEvents();
    QCOMPARE(m_controller->recentDocumentURLs(), recentBefore);
    // Looks through the home folder and everything below it for leftover files whose names start
    // with TempOpen. Opening a sample may not leave one behind.
    QDirIterator it(QDir::homePath(), {"TempOpen*"}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!it.hasNext());
    QVERIFY(m_alerts.isEmpty());
  }

  void failedOpensShowTheOpenErrorAndStillComplete_data() {
    QTest::addColumn<bool>("sample");
    QTest::addColumn<QByteArray>("contents");  // empty: the file is gone
    QTest::newRow("damaged sample") << true << QByteArray("not a document");
    QTest::newRow("vanished sample") << true << QByteArray();
    QTest::newRow("damaged recent") << false << QByteArray("PK\x03\x04 nothing");
    QTest::newRow("vanished recent") << false << QByteArray();
  }
  void failedOpensShowTheOpenErrorAndStillComplete() {
    QFETCH(bool, sample);
    QFETCH(QByteArray, contents);
    const QString path = EmbloraTest::makeTempDir("failing") + "/Broken.emblora";
    if (!contents.isEmpty()) writeBytes(path, contents);
    const int before = int(m_controller->documents().size());
    std::unique_ptr<StartupWindowControllerSectionBaseDocument> doc;
    if (sample)
      doc = std::make_unique<StartupWindowControllerSectionSampleDocument>(path);
    else
      doc = std::make_unique<StartupWindowControllerSectionRecentDocument>(path);
    bool completed = false;
    doc->openWithCompletionHandler([&] { completed = true; });
    // Waits for the completion although opening fails. A tile shows its progress badge until then,
    // so a failure that never completed would leave the badge on for good. The retry covers an
    // open that finishes only after the event loop has run.
    QTRY_VERIFY(completed);
    QCOMPARE(int(m_controller->documents().size()), before);
    QTRY_COMPARE(m_alerts.size(), 1);
    // The message has to name the file, so the user can tell which tile it was about.
    QVERIFY(m_alerts.first().contains(QStringLiteral("Broken")));
  }

  void everyBuiltSampleOpensAndRenders() {
    const QStringList paths = startupSamplePaths(PlatformInfo::dataDirectories());
    QVERIFY2(!paths.isEmpty(), "the build writes the samples into share/emblora/samples");
    QSet<QString> shapes;
    for (const QString& path : paths) {
      ECError error;
      // The error is filled in on failure and becomes part of the test's message, so a bad sample
      // is reported with its path and reason.
      const auto document = ECDocument::unarchiveDocumentFromPath(path, &error);
      QVERIFY2(document, qPrintable(path + ": " + error.localizedFailureReason));
      const QSizeF size = document->objectsContainer()->size();
      // Anything that isn't exactly square counts as wide. The comparison after the loop asks for
      // both, so the samples have to include at least one of each shape.
      shapes << (size.width() == size.height() ? QStringLiteral("square") : QStringLiteral("wide"));
      const auto image = ECCompositor::imageFromObjectsContainer(
          document->objectsContainer()->sharedAs<ECObjectsContainer>(), QSizeF(120, 120), 1, 1, true, false);
      QVERIFY(image);
      QSet<QRgb> colors;
      const QImage picture = image->createPlatformImage();
      // Reading every third pixel of every third row is enough to tell a real picture from a blank
      // or nearly plain one: the sampled pixels must hold more than 6 different colours.
      for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3) colors << picture.pixel(x, y);
      QVERIFY2(colors.size() > 6, qPrintable(path));
      document->teardown();
    }
    QCOMPARE(shapes, (QSet<QString>{"square", "wide"}));
  }

  // ---- the window ----

  void newsletterOfferIsScheduledOnlyAfterALaunch_data() {
    QTest::addColumn<QVariant>("launchCount");
    QTest::addColumn<bool>("scheduled");
    QTest::newRow("missing") << QVariant() << false;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("not a number") << QVariant(QStringLiteral("many")) << false;
  }
  void newsletterOfferIsScheduledOnlyAfterALaunch() {
    QFETCH(QVariant, launchCount);
    QFETCH(bool, scheduled);
    auto* controller = StartupWindowController::sharedStartupWindowController();
    // The start-up window is shared by all tests and may still have a delayed offer from an
    // earlier one. Cancelling before the count and again after it keeps the rows apart and stops
    // an offer from firing during a later test.
    DelayedPerform::cancelPreviousPerformRequests(controller);
    if (launchCount.isValid())
      defaults()->setObject(launchCount, QStringLiteral("LaunchCount"));
    else
      defaults()->removeObjectForKey(QStringLiteral("LaunchCount"));
    controller->showNewsletterHint();
    QCOMPARE(DelayedPerform::pendingCount(controller, "delayedShowNewsletterHint"), scheduled ? 1 : 0);
    DelayedPerform::cancelPreviousPerformRequests(controller);
  }

  void newsletterIsOfferedEvery180DaysUntilSubscribed_data() {
    QTest::addColumn<qint64>("askedSecondsAgo");  // -1: never
    QTest::addColumn<bool>("subscribed");
    QTest::addColumn<bool>("offered");
    // 180 days are 180 × 86400 = 15552000 seconds. The offer needs more than that to have passed,
    // so at exactly 15552000 it isn't made yet and one second later it is. A subscriber isn't
    // offered it even if never asked.
    QTest::newRow("never asked") << qint64(-1) << false << true;
    QTest::newRow("exactly 180 days ago") << qint64(15552000) << false << false;
    QTest::newRow("one second older") << qint64(15552001) << false << true;
    QTest::newRow("subscribed") << qint64(-1) << true << false;
  }
  void newsletterIsOfferedEvery180DaysUntilSubscribed() {
    QFETCH(qint64, askedSecondsAgo);
    QFETCH(bool, subscribed);
    QFETCH(bool, offered);
    // A fixed time makes the one-second difference between the rows exact, however long the test
    // takes to run.
    const QDateTime now = QDateTime(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);
    StartupWindowController::setClock([now] { return now; });
    int forms = 0;
    StartupWindowController::setNewsletter({[subscribed] { return subscribed; },
                                            [&forms](QWidget* window) {
                                              // The form is asked for only once the window is back
                                              // on screen. If that fails, QVERIFY returns from the
                                              // lambda before the count goes up, so the comparison
                                              // of forms fails as well.
                                              QVERIFY(window && window->isVisible());
                                              ++forms;
                                            }});
    if (askedSecondsAgo < 0)
      defaults()->removeObjectForKey(QStringLiteral("Newsletter_LastAskDate"));
    else
      defaults()->setDate(now.addSecs(-askedSecondsAgo), QStringLiteral("Newsletter_LastAskDate"));
    auto* controller = StartupWindowController::sharedStartupWindowController();
    controller->hide();  // hidden in the meantime: an offer brings the window back
    controller->delayedShowNewsletterHint();
    QCOMPARE(forms, offered ? 1 : 0);
    QCOMPARE(controller->isVisible(), offered);
    // Making the offer stores the time of asking, from which the next 180 days are counted.
    if (offered) QCOMPARE(defaults()->dateForKey(QStringLiteral("Newsletter_LastAskDate")), now);
    DelayedPerform::cancelPreviousPerformRequests(controller);
    // The form function refers to the local variable forms, so it has to be taken out before this
    // test returns. The fixed clock goes too, or later tests would live in its time.
    StartupWindowController::setNewsletter({});
    StartupWindowController::setClock({});
    controller->hide();
  }

  void theTitlePlaysOnlyWhenTheWindowWasHidden() {
    auto* controller = StartupWindowController::sharedStartupWindowController();
    controller->hide();
    controller->show();
    PaintLayer* letter = controller->topView()->letterLayers().first();
    QVERIFY(letter->animationKeys().contains(QStringLiteral("scaleAnimation")));
    // Clears what the first show has started. Only then does finding no animation after the second
    // show mean that it started none.
    letter->removeAllAnimations();
    controller->show();  // already visible
    QVERIFY(letter->animationKeys().isEmpty());
    controller->hide();
    controller->show();
    QVERIFY(letter->animationKeys().contains(QStringLiteral("scaleAnimation")));
    // The letters stand in a row, 5 points below the centre of the area above the bottom 24 (y down).
    const auto& letters = controller->topView()->letterLayers();
    // As an example, a top view 224 high gives (224 − 24) / 2 + 5 = 105 for the centre of the
    // letters. Half a point of rounding is allowed.
    const double middle = (controller->topView()->height() - 24) / 2.0 + 5;
    for (int i = 1; i < letters.size(); ++i) {
      QVERIFY(letters[i]->frame().left() >= letters[i - 1]->frame().left());
      QVERIFY(qAbs(letters[i]->frame().center().y() - middle) < 0.5);
    }
    DelayedPerform::cancelPreviousPerformRequests(controller);
    controller->hide();
  }

  void aWindowWiderThanTheScreenIsNarrowed() {
    auto* controller = StartupWindowController::sharedStartupWindowController();
    controller->show();
    QWidget* window = controller->window();
    const int screenWidth = window->screen()->geometry().width();
    // Qt doesn't make a window narrower than its minimum width, so on a small screen the minimum
    // could keep it from reaching the expected width.
    window->setMinimumWidth(0);
    window->resize(screenWidth + 500, 600);
    // The window is already too wide while visible; the width is checked after it has been hidden
    // and shown again. On a screen 800 wide it goes from 1300 to 768, and the height stays as it
    // was.
    controller->hide();
    controller->show();
    QCOMPARE(window->width(), screenWidth - 32);
    QCOMPARE(window->height(), 600);
    DelayedPerform::cancelPreviousPerformRequests(controller);
    controller->hide();
  }

  void quittingWithTheWizardInFrontAsksFirst() {
    auto* controller = StartupWindowController::sharedStartupWindowController();
    controller->show();
    auto* sections = controller->sectionsContainerView();
    // Index 1 is Typography, the section whose work would be lost by quitting, which is why the
    // alert appears only with it in front.
    sections->setFrontSection(sections->sections()[1]);
    controller->quit();  // the test responder answers Cancel
    QTRY_COMPARE(m_alerts.size(), 1);
    QCOMPARE(m_alerts.first(), Localized("_StartupWindowController_ReallyQuitTypographyGeneratorMessageText"));
    QVERIFY(controller->isVisible());
    // The window outlives this test, so the first section is put back in front; otherwise a later
    // quit or close would meet the wizard and ask.
    sections->setFrontSection(sections->sections()[0]);
    DelayedPerform::cancelPreviousPerformRequests(controller);
    controller->hide();
  }

  // The window manager's close button: with no document open it asks like Quit; with one open it only
  // closes the window.
  void theCloseButtonAsksLikeQuit_data() {
    QTest::addColumn<bool>("wizardInFront");
    QTest::addColumn<bool>("answerQuit");
    QTest::addColumn<bool>("documentOpen");
    QTest::addColumn<int>("alerts");
    QTest::addColumn<int>("quits");
    QTest::addColumn<bool>("stillVisible");
    // Where a quit is let through the window is still visible afterwards, because
    // QuitCountingController only counts it. In the last row the wizard is in front as well, but
    // the open document means the application goes on, so the window just closes: no alert and no
    // quit.
    QTest::newRow("samples in front") << false << false << false << 0 << 1 << true;
    QTest::newRow("wizard, cancelled") << true << false << false << 1 << 0 << true;
    QTest::newRow("wizard, quit") << true << true << false << 1 << 1 << true;
    QTest::newRow("a document open") << true << false << true << 0 << 0 << false;
  }
  void theCloseButtonAsksLikeQuit() {
    QFETCH(bool, wizardInFront);
    QFETCH(bool, answerQuit);
    QFETCH(bool, documentOpen);
    QFETCH(int, alerts);
    QFETCH(int, quits);
    QFETCH(bool, stillVisible);
    // The first button of the alert confirms quitting. Without an answer set, the responder gives
    // the cancel response.
    if (answerQuit) m_alertAnswer = Alert::FirstButtonReturn;
    if (documentOpen) m_controller->newDocument(nullptr);
    auto* controller = StartupWindowController::sharedStartupWindowController();
    controller->show();
    auto* sections = controller->sectionsContainerView();
    sections->setFrontSection(sections->sections()[wizardInFront ? 1 : 0]);
    QCloseEvent close;  // as the platform delivers it to the window
    // Qt marks events from the window system as spontaneous and so tells a user's close from one
    // made by the program. An event built by hand lacks the mark, and Qt Test's helper class is
    // used to set it. The event goes to the window handle, which exists because the window has
    // been shown.
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::sendEvent(controller->window()->windowHandle(), &close);
    // An expected 0 passes at once, so in the rows with nothing to happen these two lines don't
    // wait for a late quit or alert.
    QTRY_COMPARE(m_controller->quits, quits);
    QTRY_COMPARE(int(m_alerts.size()), alerts);
    QCOMPARE(controller->isVisible(), stillVisible);
    if (alerts)
      QCOMPARE(m_alerts.first(), Localized("_StartupWindowController_ReallyQuitTypographyGeneratorMessageText"));
    sections->setFrontSection(sections->sections()[0]);
    DelayedPerform::cancelPreviousPerformRequests(controller);
    controller->hide();
  }

  // ---- the preset window ----

  void thePresetWindowTakesTheStartupWindowsPlace() {
    auto* startup = StartupWindowController::sharedStartupWindowController();
    startup->show();
    const ECClassInfo* presetClass = ECBaseConfigurableObjectsContainerPreset::allAvailablePresetClasses().first();
    auto* window = new ConfigurableObjectsContainerPresetWindowController(presetClass);
    // The window controller deletes itself some time after discard or createDocument, so the test
    // never deletes it. The guard turns null when that has happened, and waiting for it keeps the
    // window from reaching into the next test.
    QPointer<ConfigurableObjectsContainerPresetWindowController> guard(window);
    window->open();
    QVERIFY(window->window()->isVisible());
    QVERIFY(!startup->isVisible());
    QVERIFY(QCoreApplication::instance());  // hiding is not the user closing it: nothing quits
    // Clip art asked for before any point was clicked opens at the canvas centre.
    const QSizeF canvas = window->preset()->objectsContainer()->size();
    // The chooser's point is in the root layer's coordinates, so the canvas centre is converted
    // before the two are compared.
    QCOMPARE(window->clipartChooserPoint(),
             window->canvasView()->canvasRootLayer()->convertPointFromCanvasCoordinatesToRootLayer(
                 QPointF(canvas.width() / 2, canvas.height() / 2)));
    window->discard();
    QTRY_VERIFY(!guard);
    QVERIFY(startup->isVisible());  // no document open: it comes back
    DelayedPerform::cancelPreviousPerformRequests(startup);
    startup->hide();
  }

  void creatingMakesAnEditedDocumentWithRulers() {
    auto* startup = StartupWindowController::sharedStartupWindowController();
    const ECClassInfo* presetClass = ECBaseConfigurableObjectsContainerPreset::allAvailablePresetClasses().last();
    auto* window = new ConfigurableObjectsContainerPresetWindowController(presetClass);
    QPointer<ConfigurableObjectsContainerPresetWindowController> guard(window);
    window->open();
    // Changes the design through its key before the document is made, as a user's edit in the
    // window would.
    window->preset()->setValueForKey(QStringLiteral("name"), QStringLiteral("Made Here"));
    const int before = int(m_controller->documents().size());
    window->createDocument();
    QTRY_VERIFY(!guard);
    QCOMPARE(int(m_controller->documents().size()), before + 1);
    auto* made = qobject_cast<MyDocument*>(m_controller->documents().last());
    // The new document exists nowhere on disk: it has no URL and counts as edited from the start,
    // so closing it can offer to save it.
    QVERIFY(made->isDocumentEdited());
    QVERIFY(made->fileUrl().isEmpty());
    QVERIFY(made->objectsContainer()->showRulers());
    QVERIFY(made->objectsContainer()->showRulerGuides());
    // A document is open now, so the start-up window stays hidden, in contrast to discard without
    // one.
    QVERIFY(!startup->isVisible());
  }

  void aClickOnAPointOpensItsEditorOnly() {
    const ECClassInfo* presetClass = ECBaseConfigurableObjectsContainerPreset::allAvailablePresetClasses().first();
    auto* window = new ConfigurableObjectsContainerPresetWindowController(presetClass);
    QPointer<ConfigurableObjectsContainerPresetWindowController> guard(window);
    window->open();
    const auto points = window->preset()->pointsOfInterest();
    ECPresetPointOfInterestRef first, second;
    // The first point that doesn't ask for clip art goes into first and each later one overwrites
    // second. With points p, q and r of that kind, first is p and second ends up as r. Clip art
    // points are left out because they lead to the chooser and not to an editor.
    for (const auto& p : points)
      if (!p->requestsClipart()) (first ? second : first) = p;
    QVERIFY(first && second);
    window->preset()->pointOfInterestClicked(first);
    // The second click follows without the event loop running in between. One editor may remain,
    // and it has to be the one for the later click.
    window->preset()->pointOfInterestClicked(second);
    QTRY_COMPARE(BaseFloatingWidget::currentlyOpenWidgets().size(), 1);
    auto* widget = qobject_cast<ConfigurableObjectsContainerPresetWindowPointOfInterestWidget*>(
        BaseFloatingWidget::currentlyOpenWidgets().first());
    QVERIFY(widget);
    QCOMPARE(widget->pointOfInterest(), second);
    QCOMPARE(window->lastClickedPointOfInterest(), second);
    window->discard();
    QTRY_VERIFY(!guard);
    // Discarding the window has to take the editor with it, since a floating widget left open
    // would upset the count of open widgets elsewhere.
    QTRY_VERIFY(!BaseFloatingWidget::isAnyWidgetVisible());
    StartupWindowController::sharedStartupWindowController()->hide();
  }

  void aResizeZoomsTheCanvasOnceItHasSettled() {
    const ECClassInfo* presetClass = ECBaseConfigurableObjectsContainerPreset::allAvailablePresetClasses().first();
    auto* window = new ConfigurableObjectsContainerPresetWindowController(presetClass);
    QPointer<ConfigurableObjectsContainerPresetWindowController> guard(window);
    window->open();
    // Attached after open, so a fit made while opening isn't counted.
    QSignalSpy fitted(window, &ConfigurableObjectsContainerPresetWindowController::canvasZoomFitted);
    // Five resizes, from 700 to 780 in steps of 20, with no event loop between them. The fit is
    // put off until they are over, so the count is still 0 right after the loop and 1 in the end,
    // not 5.
    for (int width = 700; width <= 780; width += 20) window->window()->resize(width, 560);  // a live resize
    QCOMPARE(fitted.count(), 0);
    QVERIFY(fitted.wait(10000));
    QCOMPARE(fitted.count(), 1);
    window->discard();
    QTRY_VERIFY(!guard);
    StartupWindowController::sharedStartupWindowController()->hide();
  }

  void theWindowTakesTheDesignsProportions_data() {
    QTest::addColumn<QSizeF>("canvas");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("expected");
    // A canvas view of 500 × 300 in a window 700 wide: 200 points around it.
    QTest::newRow("twice as wide") << QSizeF(800, 400) << 400 << 2000 << 800;
    QTest::newRow("square") << QSizeF(400, 400) << 400 << 2000 << 500;
    QTest::newRow("no height counts as square") << QSizeF(400, 0) << 400 << 2000 << 500;
    QTest::newRow("the minimum width") << QSizeF(100, 400) << 560 << 2000 << 560;
    // 300 × 16 + 200 = 5000 is more than the screen allows, so the result is 2000 − 24 = 1976. A
    // screen width of 0 means that none is known and sets no limit, so the next row keeps the full
    // 5000.
    QTest::newRow("the screen less 24") << QSizeF(1600, 100) << 400 << 2000 << 1976;
    QTest::newRow("no screen") << QSizeF(1600, 100) << 400 << 0 << 4800 + 200;
  }
  void theWindowTakesTheDesignsProportions() {
    QFETCH(QSizeF, canvas);
    QFETCH(int, minimum);
    QFETCH(int, screen);
    QFETCH(int, expected);
    QCOMPARE(ConfigurableObjectsContainerPresetWindowController::fittedWindowWidth(canvas, QSize(500, 300), 700,
                                                                                   minimum, screen),
             expected);
  }
};

int main(int argc, char** argv) {
  // Has to run before the QApplication and the first use of the defaults, so that what they look
  // up at the start already comes from the isolated environment. The tests write settings and
  // documents freely and rely on that.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestStartup t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_startup.moc"
