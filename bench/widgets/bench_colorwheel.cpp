// The colour wheel's bitmap: a 300-point wheel at pixel ratio 2, made again as a lightness drag does at
// every step. Prints "color-wheel-bitmap-ms: <median> ms".
#include "ColorPickerColorChooserColorWheelView.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::vector<double> times;
  qint64 checksum = 0;
  for (int run = 0; run < 31; ++run) {
    QElapsedTimer timer;
    timer.start();
    const QImage image = ColorPickerColorChooserColorWheelView::colorWheelImageForSize(QSizeF(300, 300), 2, 0.3f + 0.02f * run);
    times.push_back(timer.nsecsElapsed() / 1e6);
    checksum += qAlpha(image.pixel(300, 300));
  }
  std::sort(times.begin(), times.end());
  std::printf("color-wheel-bitmap-ms: %.2f ms\n", times[times.size() / 2]);
  return checksum > 0 ? 0 : 1;
}
