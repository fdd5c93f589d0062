// Every seed of the fuzz corpus and every input the fuzzers or the sanitizers ever found goes through the
// readers' entry points again, so a fault found once stays mended. Seeds are files the readers must accept;
// found inputs must only end with an answer (accepted or refused), never a crash, a hang or a sanitizer's
// report, within the fuzzers' budget of 2 s of processor time per input (the sanitizers' builds, several times
// slower, get ten times that). Processor time rather than the clock: a busy machine slows an input down and
// costs it little more. Documents and drawings also go through the real programs inside their stated
// address spaces (the thumbnailer in 1 GB, emblora-render in 2 GB) and the same budget, their start included.
#include "EmbloraFuzzEntries.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace {
// Only for inputs that wait for ever (a deadlock uses no processor time): far beyond any budget.
constexpr qint64 kHangGuardMs = 120000;
#ifdef EMBLORA_SANITIZED
constexpr double kBudgetSeconds = 20;
#else
constexpr double kBudgetSeconds = 2;
#endif
// What starting a program costs before it reads its input.
constexpr double kProgramStartSeconds = 1;
const QString fuzzDir = QStringLiteral(EMBLORA_FUZZ_DIR);

void addRows(bool withPrograms) {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("seed");
  int rows = 0;
  for (const QString& kind : {QStringLiteral("corpus"), QStringLiteral("found")}) {
    for (const EmbloraFuzz::Target& t : EmbloraFuzz::targets()) {
      const QString name = QString::fromLatin1(t.name);
      if (withPrograms && name != QLatin1String("document") && name != QLatin1String("thumbnail") && name != QLatin1String("svg")) continue;
      QDirIterator it(fuzzDir + QLatin1Char('/') + kind + QLatin1Char('/') + name, QDir::Files | QDir::Hidden);
      QStringList files;
      while (it.hasNext()) files.append(it.next());
      files.sort();
      for (const QString& file : files) {
        QTest::newRow(qPrintable(kind + QLatin1Char('/') + name + QLatin1Char('/') + QFileInfo(file).fileName())) << name << file << (kind == QLatin1String("corpus"));
        ++rows;
      }
    }
  }
  // An empty table would pass without replaying anything.
  if (!rows) QTest::newRow("no inputs") << QString() << QString() << true;
}

double processorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Ends the process, naming the input, when an input keeps running far past its budget or waits for ever:
// the row would never end to fail by itself.
class Watchdog {
 public:
  explicit Watchdog(const QString& input) : m_input(input.toLocal8Bit()), m_thread([this] { watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }

 private:
  void watch() {
    const double start = processorSeconds();
    QElapsedTimer clock;
    clock.start();
    std::unique_lock lock(m_mutex);
    while (!m_changed.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_done; })) {
      if (processorSeconds() - start > 3 * kBudgetSeconds || clock.elapsed() > kHangGuardMs) {
        // Not abort(): Qt's handler would start a debugger, which the 1 GB address space starves.
        std::fprintf(stderr, "FAIL: %s never ended within its budget\n", m_input.constData());
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
      }
    }
  }

  QByteArray m_input;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_done = false;
  std::thread m_thread;
};

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

class TestFuzzReplay : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { EmbloraFuzz::prepare(); }

  void entryPoints_data() { addRows(false); }
  void entryPoints() {
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFETCH(bool, seed);
    const EmbloraFuzz::Target* t = EmbloraFuzz::target(target);
    QVERIFY2(t, "every folder is named after a target");
    const QByteArray data = contents(path);
    bool accepted = false;
    double used = 0;
    {
      const Watchdog watchdog(path);
      const double start = processorSeconds();
      accepted = t->run(data);
      used = processorSeconds() - start;
    }
    QVERIFY2(used <= kBudgetSeconds, qPrintable(QStringLiteral("%1 s of processor time").arg(used)));
    // A seed that is refused would only teach the fuzzer the reader's first check.
    if (seed) QVERIFY2(accepted, "a seed of the corpus is a file the reader accepts");
  }

  void programsWithinTheirAddressSpace_data() { addRows(true); }
  void programsWithinTheirAddressSpace() {
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFETCH(bool, seed);
#ifdef EMBLORA_SANITIZED
    QSKIP("The sanitizers' shadow memory needs far more address space than the budget.");
#endif
    const bool svg = target == QLatin1String("svg");
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("replay"));
    // The programs pick their reader by the name's extension.
    const QString input = dir + (svg ? QStringLiteral("/input.svg") : QStringLiteral("/input.emblora"));
    QVERIFY(QFile::copy(path, input));
    const rlim_t bytes = rlim_t(svg ? 2048 : 1024) << 20;
    // Over the budget the kernel stops the program (SIGXCPU), which fails the row as a crash does.
    const rlim_t seconds = rlim_t(std::ceil(kBudgetSeconds + kProgramStartSeconds));
    QProcess p;
    p.setChildProcessModifier([bytes, seconds] {
      const rlimit limit{bytes, bytes}, time{seconds, seconds + 1};
      ::setrlimit(RLIMIT_AS, &limit);
      ::setrlimit(RLIMIT_CPU, &time);
    });
    const QString bin = QStringLiteral(EMBLORA_BINARY_DIR "/bin/");
    if (svg) p.start(bin + QStringLiteral("emblora-render"), {input, dir + QStringLiteral("/out.png"), QStringLiteral("--width"), QStringLiteral("256")});
    else p.start(bin + QStringLiteral("emblora-thumbnailer"), {QStringLiteral("-s"), QStringLiteral("256"), input, dir + QStringLiteral("/out.png")});
    const bool finished = p.waitForFinished(int(kHangGuardMs));
    if (!finished) p.kill();
    QVERIFY2(finished, "the program never ended");
    const QString why = QStringLiteral("crashed or ran over %1 s of processor time: ").arg(seconds);
    QVERIFY2(p.exitStatus() == QProcess::NormalExit, qPrintable(why + QString::fromLocal8Bit(p.readAllStandardError())));
    if (seed) QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
#ifndef EMBLORA_SANITIZED
  // The entry points run in the thumbnailer's budget; the programs started set their own. The thumbnailer
  // draws on one thread, these on every core: each thread's malloc arena reserves 64 MB of address space, so
  // the arenas of fifteen threads would take most of the budget before anything is read.
  mallopt(M_ARENA_MAX, 4);
  const rlimit limit{rlim_t(1) << 30, RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
#endif
  QGuiApplication app(argc, argv);
  TestFuzzReplay test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_replay.moc"
