// cold-start-ms: from starting the emblora process to its first painted window (the start-up window on a
// fresh profile), median of several runs, each with its own empty settings and data folders.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString program = QStringLiteral(EMBLORA_BINARY_DIR "/bin/emblora");
  std::vector<qint64> runs;
  for (int i = 0; i < 7; ++i) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      env.insert(QString::fromLatin1(var), home.path() + QLatin1Char('/') + QString::fromLatin1(var));
    }
    env.insert(QStringLiteral("EMBLORA_REPORT_FIRST_PAINT"), QStringLiteral("quit"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setArguments({QStringLiteral("--new-instance")});
    process.setProgram(program);
    QElapsedTimer timer;
    timer.start();
    process.start();
    bool painted = false;
    while (!painted && process.waitForReadyRead(10000)) {
      painted = process.readAllStandardOutput().contains("first-paint");
    }
    const qint64 elapsed = timer.elapsed();
    process.waitForFinished(5000);
    if (!painted) {
      std::fprintf(stderr, "emblora did not report its first paint\n");
      return 1;
    }
    if (i > 0) runs.push_back(elapsed);  // the first run warms the disk cache
  }
  std::sort(runs.begin(), runs.end());
  std::printf("cold-start-ms: %lld ms\n", static_cast<long long>(runs[runs.size() / 2]));
  return 0;
}
