// The segmentation mask generator's preparation: masking-prepare-4mp-ms, a generated, textured 2000 × 2000
// image prepared at three detail levels (start to the completion block), median of 5; and the peak memory
// of preparing and masking the largest image the limits allow (masking-16k-peak-mb, the growth of the
// process's peak beyond the image itself).
#include "ECImageSegmentationMaskGenerator.h"
#include "../support/BenchTiming.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>

namespace {
// Built from formulas without a random generator, so every run prepares the same pixels.
QImage texturedImage(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const double t = std::sin(x * 0.05) * std::cos(y * 0.07) + std::sin((x + y) * 0.013);
      const int noise = int((x * 7919 + y * 104729) % 23);
      // The clamp is needed at the bright end: with t near 2 and noise 22, red would come to 262.
      row[x] = qRgb(std::clamp(int(120 + 60 * t) + noise, 0, 255), std::clamp(int(90 + 40 * t) + noise, 0, 255),
                    std::clamp(140 - int(50 * t) + noise, 0, 255));
    }
  }
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 40; ++i) {
    p.setBrush(QColor::fromHsv((i * 37) % 360, 180, 200));
    p.setPen(Qt::NoPen);
    // The remainders keep every centre inside the image, though an ellipse may run over its edge.
    p.drawEllipse(QPointF((i * 277) % w, (i * 491) % h), 40 + (i * 13) % 120, 30 + (i * 29) % 90);
  }
  return image;
}

// Construction of the generator is not timed. The wait keeps the event loop running until the
// block sets done; after ten minutes it gives up, and the time waited is still returned as a run.
double prepare(const QImage& image) {
  ECImageSegmentationMaskGenerator generator(ECImageDescriptor(image), std::nullopt, 3);
  bool done = false;
  QElapsedTimer t;
  t.start();
  generator.startWithCompletionBlock([&done] { done = true; });
  if (!QTest::qWaitFor([&] { return done; }, 600000)) std::fprintf(stderr, "preparation never completed\n");
  return t.nsecsElapsed() / 1e6;
}

// Linux reports this in kilobytes. It is a high-water mark that never falls, so only growth past
// every earlier peak shows up in a difference.
long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QImage image = texturedImage(2000, 2000);
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) runs.push_back(prepare(image));
  std::printf("masking-prepare-4mp-ms: %.1f ms\n", Bench::median(runs));

  QImage huge(16384, 16384, QImage::Format_ARGB32_Premultiplied);
  // Filling writes to all 16384 × 16384 × 4 bytes, 1024 MB, so the image is already part of the
  // peak when the starting value is read.
  huge.fill(Qt::white);
  {
    QPainter p(&huge);
    p.fillRect(4000, 4000, 8000, 8000, QColor(30, 30, 60));
  }
  const long before = peakKilobytes();
  {
    ECImageSegmentationMaskGenerator generator(ECImageDescriptor(huge), std::nullopt, 3);
    bool done = false;
    generator.startWithCompletionBlock([&done] { done = true; });
    if (!QTest::qWaitFor([&] { return done; }, 600000)) std::fprintf(stderr, "preparation never completed\n");
    // The masking steps work on the prepared image, hence the wait above. This point and the shape
    // below both lie in the white area, clear of the dark square that starts at 4000.
    generator.addLabelsAtPointsToMask({QPointF(2000, 2000)}, 200, 1);
    generator.createShapeWithPoints({QPointF(100, 100), QPointF(3000, 3000)}, 1, 1);
    generator.selectSimilarColorsWithThreshold(0.1);
    generator.expandMaskByPixels(5);
  }
  // The generator is gone by now, but the peak it caused remains readable.
  std::printf("masking-16k-peak-mb: %.0f MB\n", (peakKilobytes() - before) / 1024.0);
  return 0;
}
