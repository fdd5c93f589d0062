// The benchmarks' drawing of EMBLORA_BENCH_OBJECTS objects written as SVG, then turned into a PNG 1000 pixels
// wide by emblora-render and by rsvg-convert, each program's whole process, alternating, three rounds; the
// best round of each. Prints:
//   svg-png-N-vs-rsvg           our wall time / rsvg-convert's
//   svg-png-N-peak-mb-vs-rsvg   our peak resident memory / rsvg-convert's
//   svg-png-N-peak-mb           our peak resident memory
#include "../support/BenchDrawing.h"
#include "../support/BenchProcess.h"
#include "ECClassInfo.h"
#include "ECVectorExportRequest.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ECRegisterCoreClasses();
  const int count = Bench::objectCount();
  auto name = [count](const char* pattern) { return Bench::sizedName(pattern, count); };
  const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
  if (rsvg.isEmpty()) {
    std::printf("%s: skipped (rsvg-convert not installed)\n", name("svg-png-%d-vs-rsvg").constData());
    return 0;
  }
  QTemporaryDir dir;
  const QString svg = dir.filePath(QStringLiteral("drawing.svg"));
  {
    ECVectorExportRequest request;
    request.container = std::make_shared<ECObjectsContainer>();
    request.container->setSize(QSizeF(1800, 1000));
    Bench::addDrawing(request.container.get(), count);
    if (const auto error = ECWriteSVGFile(request, svg)) {
      std::fprintf(stderr, "writing the drawing: %s\n", qPrintable(error->localizedFailureReason));
      return 1;
    }
  }
  Bench::ProcessCost ours, theirs;
  for (int round = 0; round < 3; ++round) {
    if (!Bench::measureProcess({QStringLiteral(EMBLORA_RENDER), svg, dir.filePath(QStringLiteral("ours.png")),
                                QStringLiteral("--width"), QStringLiteral("1000")},
                               ours) ||
        !Bench::measureProcess({rsvg, QStringLiteral("-w"), QStringLiteral("1000"), svg, QStringLiteral("-o"),
                                dir.filePath(QStringLiteral("rsvg.png"))},
                               theirs)) {
      std::fprintf(stderr, "a render of the %d-object drawing failed\n", count);
      return 1;
    }
  }
  std::fprintf(stderr, "%d objects: wall %.0f / %.0f ms, peak %.0f / %.0f MB\n", count, ours.wallMs, theirs.wallMs,
               ours.peakMb, theirs.peakMb);
  std::printf("%s: %.2f ratio\n", name("svg-png-%d-vs-rsvg").constData(), ours.wallMs / theirs.wallMs);
  std::printf("%s: %.2f ratio\n", name("svg-png-%d-peak-mb-vs-rsvg").constData(), ours.peakMb / theirs.peakMb);
  std::printf("%s: %.1f MB\n", name("svg-png-%d-peak-mb").constData(), ours.peakMb);
  return 0;
}
