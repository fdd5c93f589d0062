// Group combine modes: time and accuracy of both boolean engines on the hard cases.
// Accuracy is the share of pixels where the filled result differs from the same layers composited with
// QPainter at 4 px per point (an independent raster answer).
#include "ECPathBoolean.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>

namespace {
using Layers = QList<QPair<QPainterPath, int>>;

QPainterPath ellipse(double x, double y, double w, double h) {
  QPainterPath p;
  p.addEllipse(QRectF(x, y, w, h));
  return p;
}

QPainterPath rect(double x, double y, double w, double h) {
  QPainterPath p;
  p.addRect(QRectF(x, y, w, h));
  return p;
}

// Ten rows of 20 ellipses, 18 apart but at least 26 across, so each overlaps its neighbours; odd
// rows shift by 6 and the sizes vary so that intersections don't repeat regularly. The farthest
// reach is x 394 and y 202 at most, inside the 420 × 220 bounds that main passes.
Layers manyCurves() {
  Layers layers;
  for (int i = 0; i < 200; ++i) {
    const double x = 10 + (i % 20) * 18 + (i / 20 % 2) * 6;
    const double y = 10 + (i / 20) * 18;
    layers.append({ellipse(x, y, 30 + (i % 7), 26 + (i % 5)), ECCombineAdd});
  }
  return layers;
}

// Antialiasing stays off, so a pixel is either opaque or empty.
QImage rasterOf(const QPainterPath& path, const QRectF& bounds) {
  QImage img(QSize(int(bounds.width() * 4), int(bounds.height() * 4)), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.scale(4, 4);
  // Set after the scale, so the offset is in path units: with a top left of (-5, -5) the path's
  // origin lands on pixel (20, 20).
  p.translate(-bounds.topLeft());
  p.fillPath(path, Qt::black);
  return img;
}

QImage referenceOf(const Layers& layers, const QRectF& bounds) {
  QImage img(QSize(int(bounds.width() * 4), int(bounds.height() * 4)), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  for (int i = 0; i < layers.size(); ++i) {
    const QImage layer = rasterOf(layers[i].first, bounds);
    QPainter p(&img);
    // The first layer has nothing below it to combine with, so its own mode is ignored.
    const int mode = i == 0 ? ECCombineAdd : layers[i].second;
    switch (mode) {
      case ECCombineSubtract: p.setCompositionMode(QPainter::CompositionMode_DestinationOut); break;
      case ECCombineIntersect: p.setCompositionMode(QPainter::CompositionMode_DestinationIn); break;
      case ECCombineExclude: p.setCompositionMode(QPainter::CompositionMode_Xor); break;
      default: p.setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    }
    // The layer is drawn as a full-size image, not as a filled path, because DestinationIn must
    // also clear the pixels outside the shape.
    p.drawImage(0, 0, layer);
  }
  return img;
}

// Both images must have the same size, as b is read at a's coordinates. The share is of the whole
// image, empty margin included: one pixel of a 440 × 360 raster prints as 0.00001.
double differingShare(const QImage& a, const QImage& b) {
  qint64 differ = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (std::abs(qAlpha(ra[x]) - qAlpha(rb[x])) > 128) ++differ;
    }
  }
  return double(differ) / double(a.width() * a.height());
}

int curveCount(const QPainterPath& p) {
  int n = 0;
  // A cubic takes three path elements, one CurveToElement and two data elements, so counting the
  // first kind gives one per segment. Straight lines are left out.
  for (int i = 0; i < p.elementCount(); ++i) n += p.elementAt(i).type == QPainterPath::CurveToElement;
  return n;
}

void measure(const char* name, const Layers& layers, const QRectF& bounds, int repeats) {
  const QImage reference = referenceOf(layers, bounds);
  for (const auto engine : {ECPathBooleanEngine::Geom, ECPathBooleanEngine::Qt}) {
    const char* engineName = engine == ECPathBooleanEngine::Geom ? "geom" : "qt";
    QPainterPath result;
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < repeats; ++r) result = ECPathBoolean::combineAll(layers, engine);
    // Read before the result is rasterised, so the figure is the mean time of combineAll alone.
    const double ms = double(timer.nsecsElapsed()) / 1e6 / repeats;
    std::printf("combine-%s-%s-ms: %.2f ms\n", name, engineName, ms);
    std::printf("combine-%s-%s-error: %.5f share\n", name, engineName, differingShare(rasterOf(result, bounds), reference));
    std::printf("combine-%s-%s-curves: %d segments\n", name, engineName, curveCount(result));
  }
}
}  // namespace

int main(int argc, char** argv) {
  // Must precede the application object, which picks its platform plugin while being constructed.
  // A platform set by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  measure("200-curves", manyCurves(), QRectF(0, 0, 420, 220), 3);
  measure("coincident-edges", {{rect(0, 0, 50, 50), 0}, {rect(50, 0, 50, 50), 0}, {rect(25, 50, 50, 30), 0}},
          QRectF(-5, -5, 110, 90), 20);
  measure("holes", {{rect(0, 0, 100, 100), 0}, {ellipse(20, 20, 30, 30), 1}, {ellipse(55, 55, 30, 30), 1}},
          QRectF(-5, -5, 110, 110), 20);
  measure("concentric-rings",
          {{ellipse(0, 0, 100, 100), 0}, {ellipse(10, 10, 80, 80), 3}, {ellipse(20, 20, 60, 60), 3}, {ellipse(30, 30, 40, 40), 3}},
          QRectF(-5, -5, 110, 110), 20);
  // All three circles meet at (50, 25): the first two touch there and the third has its topmost
  // point there.
  measure("touching-curves", {{ellipse(0, 0, 50, 50), 0}, {ellipse(50, 0, 50, 50), 0}, {ellipse(25, 25, 50, 50), 2}},
          QRectF(-5, -5, 110, 110), 20);
  // The figure with the goal: the engine the engine uses.
  QElapsedTimer timer;
  // Started before the layers are built, so their construction is shared out over the three runs.
  timer.start();
  const Layers layers = manyCurves();
  for (int r = 0; r < 3; ++r) ECPathBoolean::combineAll(layers);
  std::printf("combine-200-curves-ms: %.2f ms\n", double(timer.nsecsElapsed()) / 1e6 / 3);
  return 0;
}
