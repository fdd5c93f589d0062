// Taking colours from outside the window: the portal's one-shot pick (through a stand-in portal: a colour,
// a cancel, silence, garbage), the capability by session, and the system colour dialog's endings.
#include "ScreenColorSampler.h"
#include "SystemColorDialog.h"
#include "TestSupport.h"
#include "TestTimers.h"

#include <QApplication>
#include <QColorDialog>
#include <QtTest>

namespace {
// Runs the colour sampler and the system colour dialog against scripted endings. The portal class
// here answers a pick through the request's started and finished callbacks, in the way its Answer
// names; the tests install it with setPortal and take it out again at their end, because that
// portal is static state which the next test would inherit. Results land in locals captured by
// reference, so each test turns the timers or ends the dialog before it compares them. Data rows
// travel through Qt's meta-type columns, which is why an Answer is carried as an int.
class FakePortal : public ScreenColorPortal {
 public:
  // The order matters: a data row passes the plain number 1 and means Cancel.
  enum class Answer { Pick, Cancel, Silence, TakeThenSilence, Garbage };
  explicit FakePortal(Answer a) : answer(a) {}
  Answer answer;
  // The request is taken by value, so the delayed answer can keep its own copy after this call has
  // returned.
  void pickColor(const QString&, Request request) override {
    switch (answer) {
      case Answer::Pick:
        request.started();
        // 5 ms falls well inside the 50 ms time-out the tests pass. The lambda holds the request
        // and not the portal, so it does not depend on this object's lifetime.
        QTimer::singleShot(5, [request] { request.finished(0, {{"color", QVariantList{1.0, 0.4, 0.2}}}); });
        break;
      // Finishes without started and before pickColor returns, so the sampler has to cope with an
      // answer that arrives inside its own call.
      case Answer::Cancel: request.finished(1, {}); break;
      case Answer::Silence: break;
      case Answer::TakeThenSilence: request.started(); break;
      // Response 0 claims success, but the list has a word where a number belongs and only two
      // entries.
      case Answer::Garbage: request.finished(0, {{"color", QVariantList{"red", 0.4}}}); break;
    }
  }
  uint screenshotVersion() override { return 2; }
};
}  // namespace

class TestColorSampling : public QObject {
  Q_OBJECT
 private slots:
  void portalAnswers_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QColor>("color");
    // An invalid QColor in the last column stands for "no colour"; only this row expects one.
    QTest::newRow("response 0: the colour") << int(FakePortal::Answer::Pick) << true << QColor::fromRgbF(1.0f, 0.4f, 0.2f);
    QTest::newRow("response 1: none") << 1 << true << QColor();
    QTest::newRow("silence: none after the time-out") << int(FakePortal::Answer::Silence) << true << QColor();
    // Once started has been called the 50 ms limit no longer ends the pick, so the callback count
    // stays 0.
    QTest::newRow("taken, still choosing: no answer yet") << int(FakePortal::Answer::TakeThenSilence) << false << QColor();
    QTest::newRow("results that are not a colour: none") << int(FakePortal::Answer::Garbage) << true << QColor();
  }
  void portalAnswers() {
    QFETCH(int, answer);
    QFETCH(bool, answered);
    QFETCH(QColor, color);
    ScreenColorSampler::setPortal(std::make_unique<FakePortal>(FakePortal::Answer(answer)));
    int calls = 0;
    std::optional<QColor> got;
    QObject context;
    ScreenColorSampler::pickOnce(nullptr, &context, [&](std::optional<QColor> c) {
      ++calls;
      got = c;
    }, 50);
    // The stand-in answers on a shorter timer than the time-out's.
    QVERIFY(EmbloraTest::runTimersDueWithin(50));
    // Counting the calls also catches a pick that is answered and then timed out as well.
    QCOMPARE(calls, answered ? 1 : 0);
    QCOMPARE(got.has_value(), color.isValid());
    // Compared as 8-bit channels, here 255, 102, 51, so rounding in the floating-point form does
    // not matter.
    if (got) QCOMPARE(got->rgb(), color.rgb());
    ScreenColorSampler::setPortal(nullptr);
  }

  void nothingRunsAfterTheContextWent() {
    ScreenColorSampler::setPortal(std::make_unique<FakePortal>(FakePortal::Answer::Pick));
    int calls = 0;
    auto context = std::make_unique<QObject>();
    ScreenColorSampler::pickOnce(nullptr, context.get(), [&](std::optional<QColor>) { ++calls; }, 50);
    // The context goes before the 5 ms answer is due. The portal still calls finished, but the
    // callback must not run; calls outlives the wait, so a wrong call would be counted.
    context.reset();
    QVERIFY(EmbloraTest::runTimersDueWithin(50));
    QCOMPARE(calls, 0);
    ScreenColorSampler::setPortal(nullptr);
  }

  void portalResultsAreValidated_data() {
    QTest::addColumn<QVariantMap>("results");
    QTest::addColumn<bool>("valid");
    QTest::newRow("three numbers") << QVariantMap{{"color", QVariantList{0.0, 0.5, 1.0}}} << true;
    // -1.0 becomes 0 and 7.0 becomes 1: bad range is corrected, while a bad count or a NaN rejects
    // the whole result.
    QTest::newRow("out of range is clamped") << QVariantMap{{"color", QVariantList{-1.0, 0.5, 7.0}}} << true;
    QTest::newRow("two numbers") << QVariantMap{{"color", QVariantList{0.0, 0.5}}} << false;
    QTest::newRow("not finite") << QVariantMap{{"color", QVariantList{0.0, qQNaN(), 1.0}}} << false;
    QTest::newRow("missing") << QVariantMap{} << false;
  }
  void portalResultsAreValidated() {
    QFETCH(QVariantMap, results);
    QFETCH(bool, valid);
    const std::optional<QColor> c = ScreenColorSampler::colorFromPortalResults(results);
    QCOMPARE(c.has_value(), valid);
    // Red and blue are the two channels the clamping row pushes out of range, one below 0 and one
    // above 1.
    if (c) QVERIFY(c->redF() >= 0 && c->blueF() <= 1);
  }

  void capabilityFollowsTheSession() {
    // Offscreen tests have no screen to read.
    QCOMPARE(ScreenColorSampler::capability(), ScreenColorSampler::Capability::None);
    ScreenColorSampler::setCapabilityForTesting(ScreenColorSampler::Capability::OneShot);
    QCOMPARE(ScreenColorSampler::capability(), ScreenColorSampler::Capability::OneShot);
    // An empty optional lifts the override, which would otherwise stay in force for later tests.
    ScreenColorSampler::setCapabilityForTesting(std::nullopt);
    // A point far off every screen must give an empty result from both calls.
    QVERIFY(ScreenColorSampler::grabAt(QPoint(-100000, -100000)).isNull());
    QVERIFY(!ScreenColorSampler::colorAt(QPoint(-100000, -100000)));
  }

  void dialogEndings_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("chosen") << "accept";
    QTest::newRow("cancelled") << "reject";
    QTest::newRow("gone with its window") << "destroy";
  }
  // Each row ends the same dialog in another way. The live list collects every colour step, the
  // finished list each ending with its accepted flag and colour.
  void dialogEndings() {
    QFETCH(QString, ending);
    // Held by pointer so that the "destroy" row can delete the window while the dialog is open.
    auto window = std::make_unique<QWidget>();
    window->show();
    QList<QColor> live;
    QList<std::pair<bool, QColor>> finished;
    const QColor initial(10, 20, 30);
    QColorDialog* dialog = SystemColorDialog::run(window.get(), initial, false, [&](const QColor& c) { live << c; },
                                                  [&](bool accepted, const QColor& c) { finished.append({accepted, c}); });
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QVERIFY(dialog->testOption(QColorDialog::DontUseNativeDialog));
    dialog->setCurrentColor(QColor(200, 100, 50));
    QCOMPARE(live, QList<QColor>{QColor(200, 100, 50)});
    // Nothing below touches the dialog pointer, since the last branch takes its window away.
    if (ending == "accept") dialog->accept();
    else if (ending == "reject") dialog->reject();
    else window.reset();
    // Checked without turning the event loop: each ending must be reported once, and
    // synchronously.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0].first, ending == "accept");
    QCOMPARE(finished[0].second, ending == "accept" ? QColor(200, 100, 50) : initial);
    // A cancel shows the first colour again before it ends; a lost window reports no step.
    QCOMPARE(live.last(), ending == "reject" ? initial : QColor(200, 100, 50));
    // Lets the event loop deliver deferred deletions while the lists captured by the callbacks
    // still exist.
    QTest::qWait(1);
  }
};

// The environment is prepared before QApplication, which reads environment variables as it is
// constructed. The count of failed tests becomes the exit code.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestColorSampling test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_colorsampling.moc"
