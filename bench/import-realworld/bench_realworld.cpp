// emblora-render against rsvg-convert on the real-world drawings of the import check: each file through
// each program's whole process at 2000 pixels wide, the two programs alternating, three rounds. Per file the
// best round of each; the figures are the medians over the files of our wall time, CPU time (user and
// system) and peak resident memory divided by rsvg-convert's, and the wall time's ratio on the file where it is
// largest.
#include "../support/BenchProcess.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {
using Cost = Bench::ProcessCost;
using Bench::measureProcess;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
}  // namespace

int main() {
  const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
  QFile list(QStringLiteral(EMBLORA_REALWORLD_LIST));
  if (rsvg.isEmpty() || !list.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::printf("svg-realworld-render-vs-rsvg: skipped (rsvg-convert or the file list missing)\n");
    return 0;
  }
  const QString out = QStringLiteral("/tmp/emblora-bench-realworld-%1").arg(getpid());
  std::vector<double> wall, cpu, peak;
  QString worstPath;
  while (!list.atEnd()) {
    const QString line = QString::fromUtf8(list.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const QString path = QStringLiteral("/usr/share/") + line.section(u' ', 0, 0);
    if (!QFile::exists(path)) continue;
    Cost ours, theirs;
    bool ok = true;
    for (int round = 0; round < 3 && ok; ++round) {
      ok = measureProcess({QStringLiteral(EMBLORA_RENDER), path, out + QStringLiteral(".png"), QStringLiteral("--width"), QStringLiteral("2000")}, ours) &&
           measureProcess({rsvg, QStringLiteral("-w"), QStringLiteral("2000"), path, QStringLiteral("-o"), out + QStringLiteral("-rsvg.png")}, theirs);
    }
    if (!ok) {
      std::fprintf(stderr, "%s: a render failed\n", qPrintable(path));
      continue;
    }
    std::fprintf(stderr, "%-90s wall %6.0f / %6.0f ms  cpu %6.0f / %6.0f ms  peak %5.0f / %5.0f MB\n", qPrintable(path), ours.wallMs,
                 theirs.wallMs, ours.cpuMs, theirs.cpuMs, ours.peakMb, theirs.peakMb);
    if (wall.empty() || ours.wallMs / theirs.wallMs > *std::max_element(wall.begin(), wall.end())) worstPath = path;
    wall.push_back(ours.wallMs / theirs.wallMs);
    cpu.push_back(ours.cpuMs / std::max(theirs.cpuMs, 1.0));
    peak.push_back(ours.peakMb / theirs.peakMb);
  }
  QFile::remove(out + QStringLiteral(".png"));
  QFile::remove(out + QStringLiteral("-rsvg.png"));
  if (wall.empty()) {
    std::printf("svg-realworld-render-vs-rsvg: skipped (no file could be rendered)\n");
    return 0;
  }
  std::printf("svg-realworld-render-vs-rsvg: %.2f ratio\n", median(wall));
  std::fprintf(stderr, "slowest against rsvg-convert: %s\n", qPrintable(worstPath));
  std::printf("svg-realworld-worst-vs-rsvg: %.2f ratio\n", *std::max_element(wall.begin(), wall.end()));
  std::printf("svg-render-cpu-vs-rsvg: %.2f ratio\n", median(cpu));
  std::printf("svg-render-peak-mb-vs-rsvg: %.2f ratio\n", median(peak));
  return 0;
}
