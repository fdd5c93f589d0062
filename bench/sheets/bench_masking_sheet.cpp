// The masking sheet's interactive steps on a 4000 × 3000 image, each from the call to the repainted view
// (the report recomposes the changed part of the cached picture, the posted repaint draws it), median of 60:
// masking-wand-step-ms (one wand step of radius 20) and masking-brush-frame-ms (one brush drag step of radius 40).
#include "../support/BenchTiming.h"
#include "ECImageObject.h"
#include "ECObjectsContainer.h"
#include "ImageMaskingSheet.h"
#include "ImageMaskingSheetImageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollArea>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {
// Counts the view's paints: every step must end painted, or the figure would time nothing.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The highest resident memory the process has had so far, in kilobytes on Linux. It never goes
// down, so the difference of two readings shows only growth beyond the earlier peak.
long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Smooth waves with a little noise, then flat rectangles with hard edges on top. It is computed
// without random numbers, so every run segments the same picture.
QImage photoLikeImage(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    // Writing QRgb values straight into the row fits this 32-bit format, and as every pixel is
    // opaque, premultiplied and plain values are the same.
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const double t = std::sin(x * 0.01) * std::cos(y * 0.013);
      // t lies between -1 and 1, so red stays within 38 to 218, green within 40 to 160 and blue
      // within 70 to 226 with the noise of up to 16; no channel leaves 0 to 255.
      row[x] = qRgb(int(128 + 90 * t), int(100 + 60 * std::sin(y * 0.004)), int(140 - 70 * t) + (x * 13 + y * 7) % 17);
    }
  }
  QPainter p(&image);
  for (int i = 0; i < 30; ++i)
    p.fillRect((i * 431) % w, (i * 257) % h, 300, 200, QColor::fromHsv(i * 40 % 360, 160, 200));
  return image;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ECRegisterCoreClasses();
  QWidget window;
  window.resize(1602, 1068);
  window.show();
  auto image = std::make_shared<ECImageObject>();
  image->setImageRefFromPlatformImage(photoLikeImage(4000, 3000));
  auto* sheet = new ImageMaskingSheet(image);
  sheet->openAsSheetModalForWindow(&window);
  // Preparation ends while events are handled. Each call sleeps for up to 100 ms until something
  // arrives rather than spinning, and no mask step is made before the generator is ready.
  while (!sheet->imageSegmentationGenerator()->isPrepared())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  QCoreApplication::processEvents();
  auto* view = sheet->imageView();
  auto* generator = sheet->imageSegmentationGenerator();
  view->setAlwaysZoomToFit(false);
  view->setZoomFactor(1.0);
  QCoreApplication::processEvents();
  // Read only after the zoom change has been processed, since every point below is derived from
  // this rectangle.
  const QRectF visible = view->visibleRect();
  // Turns fractions of the visible area into image coordinates. The steps run from 0.2 to 0.79 of
  // the width, so each one changes a part that is on screen and has to be repainted.
  const auto imagePointAt = [&](double fx, double fy) {
    return view->pointInViewToPointInImage(visible.topLeft() + QPointF(visible.width() * fx, visible.height() * fy));
  };
  PaintCounter counter;
  view->installEventFilter(&counter);
  std::vector<double> wand, brush;
  // The wand steps and the brush steps each get their own start and done pair; keep every change
  // to the mask between such a pair.
  generator->startManipulatingMaskBytes();
  for (int i = 0; i < 60; ++i) {
    const QPointF p = imagePointAt(0.2 + 0.01 * i, 0.5);
    QElapsedTimer t;
    t.start();
    generator->addLabelsAtPointsToMask({p}, 20, 1);
    // Delivers the posted repaint, so the time covers the drawing as well as the mask change.
    QCoreApplication::processEvents();
    wand.push_back(t.nsecsElapsed() / 1e6);
  }
  generator->doneManipulatingMaskBytes(false);
  generator->startManipulatingMaskBytes();
  // Equal to the point of step 0, so the first stroke has no length; after that each stroke joins
  // the previous point to the new one.
  QPointF last = imagePointAt(0.2, 0.3);
  for (int i = 0; i < 60; ++i) {
    const QPointF p = imagePointAt(0.2 + 0.01 * i, 0.3 + 0.002 * i);
    QElapsedTimer t;
    t.start();
    generator->brushWithTargetPoint(p, last, 40, true);
    QCoreApplication::processEvents();
    brush.push_back(t.nsecsElapsed() / 1e6);
    last = p;
  }
  generator->doneManipulatingMaskBytes(false);
  // 60 wand steps and 60 brush steps should give at least 120 paints. Fewer only brings a warning;
  // the figures are still printed.
  if (counter.paints < 120) std::fprintf(stderr, "only %d of 120 steps painted\n", counter.paints);
  std::printf("masking-wand-step-ms: %.2f ms\n", Bench::median(wand));
  std::printf("masking-brush-frame-ms: %.2f ms\n", Bench::median(brush));
  sheet->close();
  QCoreApplication::processEvents();

  // The largest image the limits allow, in the sheet: the growth of the peak beyond the image itself.
  {
    // At 4 bytes a pixel this is 1 GiB of pixels.
    QImage huge(16384, 16384, QImage::Format_ARGB32_Premultiplied);
    huge.fill(Qt::white);
    // The temporary painter ends with this statement, so the image is no longer being painted on
    // when it is handed over.
    QPainter(&huge).fillRect(4000, 4000, 8000, 8000, QColor(30, 30, 60));
    auto big = std::make_shared<ECImageObject>();
    big->setImageRefFromPlatformImage(huge);
    // Lets go of this function's own hold on the pixels before the sheet starts to work.
    huge = QImage();
    // Read once the image exists, so its memory is already in the baseline and only what the sheet
    // adds is reported.
    const long before = peakKilobytes();
    auto* bigSheet = new ImageMaskingSheet(big);
    bigSheet->openAsSheetModalForWindow(&window);
    while (!bigSheet->imageSegmentationGenerator()->isPrepared())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QCoreApplication::processEvents();
    bigSheet->imageSegmentationGenerator()->addLabelsAtPointsToMask({QPointF(2000, 2000)}, 300, 1);
    bigSheet->imageSegmentationGenerator()->createShapeWithPoints({QPointF(100, 100), QPointF(3000, 3000)}, 1, 1);
    bigSheet->imageView()->setAlwaysZoomToFit(false);
    bigSheet->imageView()->setZoomFactor(1);
    QCoreApplication::processEvents();
    // Saving belongs to the measured span, as the peak is read again only afterwards.
    bigSheet->save();
    QCoreApplication::processEvents();
    // Kilobytes to megabytes: a growth of 1,536,000 prints 1500. If the sheet stays below the
    // earlier peak, this prints 0.
    std::printf("masking-sheet-16k-peak-mb: %.0f MB\n", (peakKilobytes() - before) / 1024.0);
  }
  return 0;
}
