// maker-services-launch-ms: main-thread time of the first-launch check and the ads check at launch, with
// consent and a local server, in a fresh process (median of several processes).
// campaign-reply-parse-ms: a 64 KB campaign reply read and checked (median).
// newsletter-sheet-open-ms: openAsSheet to the sheet's first painted frame (median of fresh forms; the
// first, cold one is printed too).

#include "KLAds.h"
#include "../support/BenchTiming.h"
#include "KLAdsQuery.h"
#include "KLNewsletterSubscription.h"
#include "KelvaroFirstLaunchNotification.h"
#include "MakerServices.h"
#include "ServicesSettings.h"
#include "TestHttpsServer.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
using Bench::median;

// Fixed answers for the ads check. launchOnce keeps it on the stack until both requests have
// arrived, so it outlives the check that was given its address.
struct Delegate : KLAdsDelegateProtocol {
  QString applicationIdentifierForAds(KLAds*) override { return QStringLiteral("Emblora"); }
  QString applicationVersionForAds(KLAds*) override { return QStringLiteral("3.0.0"); }
  QString applicationLanguageIdentifierForAds(KLAds*) override { return QStringLiteral("en"); }
};

// One launch in this process: prints the milliseconds the two checks took on the main thread.
int launchOnce() {
  // The exit status tells launchFigure what happened: 0 with a figure on standard output, 1 when
  // the local server did not start, 2 when fewer than two requests arrived within 10 seconds.
  EmbloraTest::TestHttpsServer server;
  if (!server.start()) return 1;
  UserDefaults* defaults = UserDefaults::standardUserDefaults();
  // Both server addresses and both consents must be stored before the checks below run, so that
  // the requests go to the local server.
  defaults->setObject(server.baseUrl().toString(), ServicesSettings::firstLaunchServer.name());
  defaults->setObject(server.baseUrl().toString(), ServicesSettings::campaignServer.name());
  defaults->setBool(true, ServicesSettings::sendFirstLaunchNotice.name());
  defaults->setBool(true, ServicesSettings::showCampaigns.name());
  defaults->setDate(QDateTime::currentDateTimeUtc().addDays(-10), ServicesSettings::adsFirstLaunchDate.name());
  Delegate delegate;
  QElapsedTimer timer;
  timer.start();
  KelvaroFirstLaunchNotification::sharedFirstLaunch()->checkFirstLaunch();
  KLAds::sharedKLAds()->checkAndShowAdsWithDelegate(&delegate);
  // Read before waiting for the server, so the figure holds only what the two calls cost on this
  // thread and not the network round trip.
  const double ms = timer.nsecsElapsed() / 1e6;
  // Both requests must really have gone out, or the figure measured nothing.
  if (!server.waitForRequests(2, 10000)) return 2;
  std::printf("%.3f\n", ms);
  return 0;
}

// Starts this same executable nine times with --launch-once, because the checks go through shared
// objects that a second call in one process would find already created. One failed run abandons
// the figure and returns -1.
double launchFigure(const QString& self) {
  std::vector<double> runs;
  for (int i = 0; i < 9; ++i) {
    QProcess process;
    process.start(self, {QStringLiteral("--launch-once")});
    // waitForFinished is also false when the process never started. The 30 seconds leave room for
    // the child's own wait of up to 10 seconds for its requests.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
      std::fprintf(stderr, "the launch run failed: %s\n", process.readAllStandardError().constData());
      return -1;
    }
    runs.push_back(process.readAllStandardOutput().trimmed().toDouble());
  }
  return median(runs);
}

// Builds the longest reply of whole entries that does not exceed MaximumReplySize. Each pass
// assembles the full document with one more entry and measures it, header and closing tags
// included.
QByteArray campaignReplyOf64KB() {
  QByteArray inner = "<key>campaignID</key><string>spring-2030</string><key>campaignTitle</key><string>Spring &amp; Summer</string>"
                     "<key>displayURL</key><string>https://ads.example.org/spring?a=1&amp;b=2</string>"
                     "<key>promotedURL</key><string>https://shop.example.org/spring</string>";
  QByteArray reply;
  for (int i = 0;; ++i) {
    const QByteArray more = "<key>extra" + QByteArray::number(i) + "</key><array><string>value " + QByteArray::number(i) +
                            "</string><integer>" + QByteArray::number(i * 7) + "</integer><true/></array>\n";
    reply = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + inner + more + "</dict></plist>\n";
    // Leaves before inner takes the entry that went over. With a limit of 65,536, a reply of
    // 65,500 bytes and a next entry of 90, the measured 65,590 ends the loop and the 65,500-byte
    // reply is returned.
    if (reply.size() > MakerServices::MaximumReplySize) break;
    inner += more;
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + inner + "</dict></plist>\n";
}

// Parses the same buffer 60 times. The clock is read before the result is checked, and a single
// reply that gives no campaign makes the figure -1, which main turns into a failed run.
double parseFigure() {
  const QByteArray reply = campaignReplyOf64KB();
  std::vector<double> runs;
  for (int i = 0; i < 60; ++i) {
    QElapsedTimer timer;
    timer.start();
    const KLAdsCampaignRef campaign = KLAdsQuery::campaignFromReply(reply);
    runs.push_back(timer.nsecsElapsed() / 1e6);
    if (!campaign) return -1;
  }
  return median(runs);
}

// Notes that a paint event reached the watched window and returns false so the window still
// handles it. The flag rises just before the painting, but the waiting loop reads it only after
// processEvents has returned, when the paint is done.
class PaintWatcher : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

// Returns the median of the ten later openings and, apart from it, the first one. Both are -1 if a
// sheet is not painted within 5 seconds. The parent is shown and its events handled beforehand, so
// its own first paint is not timed.
std::pair<double, double> sheetFigures() {
  QMainWindow parent;
  parent.resize(900, 700);
  parent.show();
  QCoreApplication::processEvents();
  std::vector<double> runs;
  double first = 0;
  for (int i = 0; i < 11; ++i) {
    PaintWatcher watcher;
    QElapsedTimer timer;
    timer.start();
    auto* subscription = new KLNewsletterSubscription();
    subscription->openAsSheet(&parent);
    QDialog* window = subscription->window();
    window->installEventFilter(&watcher);
    // The window is still used below, so this relies on the form living on without the object that
    // opened it.
    delete subscription;
    while (!watcher.painted && timer.elapsed() < 5000) QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!watcher.painted) return {-1, -1};
    if (i == 0) first = ms;
    else runs.push_back(ms);
    window->removeEventFilter(&watcher);
    window->reject();
    QCoreApplication::processEvents();
    // processEvents leaves deferred deletions alone, so they are delivered by hand; otherwise
    // closed forms could pile up from pass to pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return {median(runs), first};
}
}  // namespace

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Emblora"));
  QCoreApplication::setApplicationVersion(QStringLiteral("3.0.0"));
  // Must come before launchFigure: a child that went past this line would start children of its
  // own without end.
  if (app.arguments().contains(QStringLiteral("--launch-once"))) return launchOnce();
  const double launch = launchFigure(QCoreApplication::applicationFilePath());
  const double parse = parseFigure();
  const auto [sheet, coldSheet] = sheetFigures();
  // One failed figure suppresses them all: nothing is printed and the exit status is 1.
  if (launch < 0 || parse < 0 || sheet < 0) return 1;
  std::printf("maker-services-launch-ms: %.3f ms\n", launch);
  std::printf("campaign-reply-parse-ms: %.3f ms\n", parse);
  std::printf("newsletter-sheet-open-ms: %.2f ms\n", sheet);
  std::printf("newsletter-sheet-open-cold-ms: %.2f ms\n", coldSheet);
  return 0;
}
