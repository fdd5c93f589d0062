// SVG import speed: a generated drawing of 5 000 paths (about 1 MB), imported into a fresh container, and
// import plus render at 1000 × 1000 against rsvg-convert on the same file. Also small drawings whose cost
// once grew with their numbers, imported and drawn at 200 × 200 (median of 5):
//   svg-huge-dash-ms   a dashed circle stroked 100,000 points wide (goal < 100)
//   svg-huge-blur-ms   a square blurred a million points wide in a filter region of 100,000 % (goal < 250)
//   svg-heavy-filters-ms  a drawing 1000 points wide whose filters need far more than an import's work: a
//                      60 × 60 convolution, noise of a billion octaves, a dilation a billion wide and lighting
//                      over the whole drawing, then displaced (goal < 2000, what the import's bound allows)
#include "ECBaseObject.h"
#include "ECCompositor.h"
#include "ECObjectsContainer.h"
#include "ECSVGImporter.h"
#include "ECSVGResolver.h"
#include "../support/BenchTiming.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

QByteArray generatedDrawing(int paths) {
  QRandomGenerator random(7);
  QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\">\n";
  for (int i = 0; i < paths; ++i) {
    const double x = random.bounded(950.0), y = random.bounded(950.0);
    QByteArray d = QByteArray("M") + QByteArray::number(x, 'f', 2) + ' ' + QByteArray::number(y, 'f', 2);
    for (int k = 0; k < 4; ++k)
      d += QByteArray(" c") + QByteArray::number(random.bounded(40.0) - 20, 'f', 2) + ',' +
           QByteArray::number(random.bounded(40.0) - 20, 'f', 2) + ' ' + QByteArray::number(random.bounded(40.0) - 20, 'f', 2) +
           ',' + QByteArray::number(random.bounded(40.0) - 20, 'f', 2) + ' ' + QByteArray::number(random.bounded(40.0) - 10, 'f', 2) +
           ',' + QByteArray::number(random.bounded(40.0) - 10, 'f', 2);
    d += 'z';
    svg += "<path d=\"" + d + "\" fill=\"#" + QByteArray::number(random.bounded(0xffffff) | 0x101010, 16) +
           "\" stroke=\"#203040\" stroke-width=\"0.5\" opacity=\"0.9\"/>\n";
  }
  return svg + "</svg>\n";
}

double importMilliseconds(const QByteArray& data, ECRef<ECObjectsContainer>* keep = nullptr) {
  auto container = std::make_shared<ECObjectsContainer>();
  QElapsedTimer timer;
  timer.start();
  ECSVGImporter importer(data, container.get());
  const auto error = importer.import();
  importer.teardown();
  const double ms = timer.nsecsElapsed() / 1e6;
  if (error) std::fprintf(stderr, "import failed: %s\n", qPrintable(error->localizedFailureReason));
  if (keep) *keep = container;
  else container->teardown();
  return ms;
}

// Import and render at 200 × 200, median of 5 runs.
double importAndRenderMilliseconds(const QByteArray& data) {
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer timer;
    timer.start();
    ECRef<ECObjectsContainer> container;
    importMilliseconds(data, &container);
    const auto image = ECCompositor::imageFromObjectsContainer(container, QSizeF(200, 200), 1, 1, true, false);
    runs.push_back(timer.nsecsElapsed() / 1e6);
    container->teardown();
    if (!image) return -1;
  }
  return Bench::median(runs);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QByteArray data = generatedDrawing(5000);
  std::fprintf(stderr, "generated %.2f MB\n", data.size() / 1048576.0);

  importMilliseconds(data);  // warm-up: fonts, allocators
  double best = 1e300;
  for (int i = 0; i < 3; ++i) best = std::min(best, importMilliseconds(data));
  std::printf("svg-import-5000-paths-ms: %.1f ms\n", best);

  // The same without adding to the container: reading, resolving and building the objects.
  double build = 1e300;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer timer;
    timer.start();
    ECError error;
    const auto document = ECSVGResolver::documentFromData(data, &error);
    const auto objects = document ? ECSVGImporter::objectsFromDocument(*document, &error) : std::nullopt;
    build = std::min(build, timer.nsecsElapsed() / 1e6);
    for (const auto& o : objects.value_or(QList<ECRef<ECBaseObject>>())) o->teardown();
  }
  std::printf("svg-import-5000-paths-build-ms: %.1f ms\n", build);

  std::printf("svg-huge-dash-ms: %.1f ms\n",
              importAndRenderMilliseconds("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'><circle cx='100' cy='100' "
                                          "r='50' stroke='#00f' stroke-width='100000' stroke-dasharray='1' fill='none'/></svg>"));
  std::printf("svg-huge-blur-ms: %.1f ms\n",
              importAndRenderMilliseconds("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'><filter id='f' x='-50000%' "
                                          "y='-50000%' width='100000%' height='100000%'><feGaussianBlur stdDeviation='1000000'/>"
                                          "</filter><rect x='50' y='50' width='100' height='100' fill='#c00' filter='url(#f)'/></svg>"));

  QByteArray kernel;
  for (int i = 0; i < 60 * 60; ++i) kernel += i % 7 ? "1 " : "-2 ";
  const QByteArray heavy =
      "<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'><filter id='f'>"
      "<feConvolveMatrix order='60' kernelMatrix='" +
      kernel +
      "'/><feMorphology operator='dilate' radius='1e9'/><feTurbulence numOctaves='1000000000' "
      "baseFrequency='0.05' result='t'/><feDiffuseLighting in='t'><fePointLight x='500' y='100' z='300'/>"
      "</feDiffuseLighting><feDisplacementMap in2='t' scale='40'/></filter>"
      "<rect width='1000' height='1000' fill='#c00' filter='url(#f)'/></svg>";
  std::printf("svg-heavy-filters-ms: %.1f ms\n", importAndRenderMilliseconds(heavy));

  const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
  if (rsvg.isEmpty()) {
    std::printf("svg-import-render-vs-rsvg: skipped (rsvg-convert not installed)\n");
    return 0;
  }
  QTemporaryDir dir;
  const QString input = dir.filePath(QStringLiteral("drawing.svg"));
  QFile f(input);
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return 1;
  f.close();

  QElapsedTimer timer;
  timer.start();
  ECRef<ECObjectsContainer> container;
  importMilliseconds(data, &container);
  const auto image = ECCompositor::imageFromObjectsContainer(container, QSizeF(1000, 1000), 1, 1, true, false);
  const double ours = timer.nsecsElapsed() / 1e6;
  container->teardown();

  timer.restart();
  QProcess process;
  process.start(rsvg, {QStringLiteral("-w"), QStringLiteral("1000"), QStringLiteral("-h"), QStringLiteral("1000"),
                       QStringLiteral("-o"), dir.filePath(QStringLiteral("out.png")), input});
  process.waitForFinished(120000);
  const double theirs = timer.nsecsElapsed() / 1e6;
  if (!image || process.exitCode() != 0) {
    std::printf("svg-import-render-vs-rsvg: skipped (a render failed)\n");
    return 0;
  }
  std::printf("svg-import-render-vs-rsvg: %.2f ratio\n", ours / theirs);
  return 0;
}
