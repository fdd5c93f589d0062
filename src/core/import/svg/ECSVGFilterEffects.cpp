#include "ECSVGFilterEffects.h"

#include "ECFilterPlanes.h"

#include <QHash>
#include <array>
#include <QPainter>
#include <cmath>

namespace {
QImage blank(const QSize& size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Pixels a line continues past the layer before and after it, taking the edge pixel's value there.
struct Continuation {
  qint64 before = 0, after = 0;
};

thread_local std::optional<QMarginsF> continuation;

// One box pass of radius r along rows or columns, all four premultiplied channels, edges fading out. However
// wide the box, a pass costs one step a pixel.
void boxPass(QImage& image, qint64 r, bool horizontal) {
  if (r <= 0) return;
  const int w = image.width(), h = image.height();
  const int n = horizontal ? w : h, lines = horizontal ? h : w;
  std::vector<quint32> line(size_t(n) * 4);
  const qint64 width = 2 * r + 1;
  // The window slides over the line only as far as the line goes.
  const qint64 reach = std::min<qint64>(r, n);
  uchar* bits = image.bits();
  const qsizetype bytesPerLine = image.bytesPerLine();
  for (int l = 0; l < lines; ++l) {
    auto px = [&](int i) -> QRgb& {
      return horizontal ? reinterpret_cast<QRgb*>(bits + l * bytesPerLine)[i] : reinterpret_cast<QRgb*>(bits + i * bytesPerLine)[l];
    };
    for (int i = 0; i < n; ++i) {
      const QRgb c = px(i);
      line[size_t(i) * 4] = qAlpha(c), line[size_t(i) * 4 + 1] = qRed(c), line[size_t(i) * 4 + 2] = qGreen(c), line[size_t(i) * 4 + 3] = qBlue(c);
    }
    qint64 sum[4] = {0, 0, 0, 0};
    for (int i = 0; i <= std::min<qint64>(reach, n - 1); ++i)
      for (int k = 0; k < 4; ++k) sum[k] += line[size_t(i) * 4 + k];
    for (int i = 0; i < n; ++i) {
      px(i) = qRgba(int(sum[1] / width), int(sum[2] / width), int(sum[3] / width), int(sum[0] / width));
      const qint64 add = i + reach + 1, sub = i - reach;
      for (int k = 0; k < 4; ++k) {
        if (add < n) sum[k] += line[size_t(add) * 4 + k];
        if (sub >= 0) sum[k] -= line[size_t(sub) * 4 + k];
      }
    }
  }
}

// The three passes of both directions on the layer as a part of an unbounded picture, which goes on past
// its edges as given: what they spread past the layer stays.
void unboundedBlur(QImage& image, qint64 rx, qint64 ry, const Continuation& horizontal, const Continuation& vertical) {
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0) return;
  constexpr double unit = 1 << 16;  // fixed point of the second direction, so that its sums stay exact
  std::vector<float> channels(size_t(w) * h * 4);
  std::vector<qint64> line(size_t(std::max(w, h)));
  std::vector<double> out(size_t(std::max(w, h)));
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int k = 0; k < 4; ++k) {
      const int shift = 24 - 8 * k;  // alpha, red, green, blue
      for (int x = 0; x < w; ++x) line[size_t(x)] = qint64((row[x] >> shift) & 0xff) << 16;
      if (rx > 0) ECRaster::unboundedBoxPasses(line.data(), w, rx, horizontal.before, horizontal.after, out.data());
      for (int x = 0; x < w; ++x) channels[(size_t(y) * w + x) * 4 + k] = float(rx > 0 ? out[size_t(x)] : double(line[size_t(x)]));
    }
  }
  for (int x = 0; x < w; ++x) {
    for (int k = 0; k < 4; ++k) {
      for (int y = 0; y < h; ++y) line[size_t(y)] = std::llround(channels[(size_t(y) * w + x) * 4 + k]);
      if (ry > 0) ECRaster::unboundedBoxPasses(line.data(), h, ry, vertical.before, vertical.after, out.data());
      for (int y = 0; y < h; ++y) channels[(size_t(y) * w + x) * 4 + k] = float(ry > 0 ? out[size_t(y)] : double(line[size_t(y)]));
    }
  }
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const float* c = &channels[(size_t(y) * w + x) * 4];
      auto value = [](double v, int most) { return std::clamp(int(std::lround(v / unit)), 0, most); };
      const int a = value(c[0], 255);
      row[x] = qRgba(value(c[1], a), value(c[2], a), value(c[3], a), a);
    }
  }
}

// Three box passes approximate a Gaussian of that standard deviation in pixels (the size rule of SVG).
QImage blurred(QImage image, double sx, double sy, const std::optional<std::pair<Continuation, Continuation>>& unbounded) {
  auto boxRadius = [](double sigma) {
    return !(sigma >= 0.5) ? qint64(0) : qint64(std::min(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5), 2.0 * ECRaster::maxBoxRadius) / 2);
  };
  const qint64 rx = boxRadius(sx), ry = boxRadius(sy);
  if (unbounded) {
    unboundedBlur(image, rx, ry, unbounded->first, unbounded->second);
    return image;
  }
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(image, rx, true);
    boxPass(image, ry, false);
  }
  return image;
}

QImage alphaOnly(const QImage& source) {
  QImage out = blank(source.size());
  for (int y = 0; y < source.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < source.width(); ++x) o[x] = qRgba(0, 0, 0, qAlpha(in[x]));
  }
  return out;
}

QImage colourMatrix(const QImage& source, const QList<double>& m) {
  QImage out = blank(source.size());
  for (int y = 0; y < source.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      const double a = qAlpha(in[x]) / 255.0;
      const double r = a > 0 ? qRed(in[x]) / 255.0 / a : 0, g = a > 0 ? qGreen(in[x]) / 255.0 / a : 0, b = a > 0 ? qBlue(in[x]) / 255.0 / a : 0;
      auto row = [&](int i) { return std::clamp(m[i * 5] * r + m[i * 5 + 1] * g + m[i * 5 + 2] * b + m[i * 5 + 3] * a + m[i * 5 + 4], 0.0, 1.0); };
      const double na = row(3);
      o[x] = qRgba(int(std::lround(row(0) * na * 255)), int(std::lround(row(1) * na * 255)), int(std::lround(row(2) * na * 255)),
                   int(std::lround(na * 255)));
    }
  }
  return out;
}

QImage arithmetic(const QImage& a, const QImage& b, double k1, double k2, double k3, double k4) {
  QImage out = blank(a.size());
  for (int y = 0; y < a.height(); ++y) {
    const auto* i1 = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* i2 = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      auto channel = [&](int c1, int c2) {
        const double v1 = c1 / 255.0, v2 = c2 / 255.0;
        return std::clamp(k1 * v1 * v2 + k2 * v1 + k3 * v2 + k4, 0.0, 1.0);
      };
      const double al = channel(qAlpha(i1[x]), qAlpha(i2[x]));
      // Premultiplied results cannot hold more colour than alpha.
      auto c = [&](double v) { return int(std::lround(std::min(v, al) * 255)); };
      o[x] = qRgba(c(channel(qRed(i1[x]), qRed(i2[x]))), c(channel(qGreen(i1[x]), qGreen(i2[x]))),
                   c(channel(qBlue(i1[x]), qBlue(i2[x]))), int(std::lround(al * 255)));
    }
  }
  return out;
}

// Between sRGB and linear light, on premultiplied pixels (through their unpremultiplied colour).
void convert(QImage& image, bool toLinear) {
  static const auto tables = [] {
    std::array<std::array<quint8, 256>, 2> t{};
    for (int i = 0; i < 256; ++i) {
      const double v = i / 255.0;
      t[0][i] = quint8(std::lround(255 * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4))));
      t[1][i] = quint8(std::lround(255 * (v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055)));
    }
    return t;
  }();
  const auto& table = tables[toLinear ? 0 : 1];
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int a = qAlpha(row[x]);
      if (a == 0) continue;
      auto c = [&](int v) { return table[std::min(255, v * 255 / a)] * a / 255; };
      row[x] = qRgba(c(qRed(row[x])), c(qGreen(row[x])), c(qBlue(row[x])), a);
    }
  }
}

QColor linearColour(const QColor& c) {
  QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
  one.fill(c);
  convert(one, true);
  return one.pixelColor(0, 0);
}

// top drawn onto a copy of bottom in mode.
QImage composed(const QImage& top, const QImage& bottom, QPainter::CompositionMode mode) {
  QImage out = bottom.copy();
  QPainter p(&out);
  p.setCompositionMode(mode);
  p.drawImage(0, 0, top);
  return out;
}
}  // namespace

ECSVGFilterEffects::ScopedDeviceContinuation::ScopedDeviceContinuation(const QMarginsF& pixels) : m_previous(continuation) {
  continuation = pixels;
}
ECSVGFilterEffects::ScopedDeviceContinuation::~ScopedDeviceContinuation() { continuation = m_previous; }

double ECSVGFilterEffects::reach(const ECSVGFilter& filter, const QTransform& userToCanvas) {
  const double sx = std::hypot(userToCanvas.m11(), userToCanvas.m12()), sy = std::hypot(userToCanvas.m21(), userToCanvas.m22());
  const double scale = std::max(sx, sy);
  double out = 0;
  for (const ECSVGFilterPrimitive& p : filter.primitives) {
    // Three boxes of a Gaussian's size reach about three standard deviations.
    if (p.kind == ECSVGFilterPrimitive::Blur) out += 3 * std::max(p.stdDeviationX * sx, p.stdDeviationY * sy);
    if (p.kind == ECSVGFilterPrimitive::Offset) out += std::hypot(p.dx, p.dy) * scale;
  }
  return std::isfinite(out) ? out : HUGE_VAL;
}

void ECSVGFilterEffects::apply(QImage& layer, const ECSVGFilter& filter, const QTransform& userToDevice, const QRectF& wholeRegion) {
  const double sx = std::hypot(userToDevice.m11(), userToDevice.m12()), sy = std::hypot(userToDevice.m21(), userToDevice.m22());
  std::optional<std::pair<Continuation, Continuation>> unbounded;
  if (continuation) {
    auto pixels = [](double d) { return qint64(std::clamp(std::floor(d), 0.0, double(ECRaster::maxBoxRadius))); };
    unbounded = std::pair(Continuation{pixels(continuation->left()), pixels(continuation->right())},
                          Continuation{pixels(continuation->top()), pixels(continuation->bottom())});
  }
  // The region's parts past the layer draw nothing here.
  const QRectF deviceRegion = wholeRegion & QRectF(-1, -1, layer.width() + 2, layer.height() + 2);
  QImage source = layer;
  if (filter.linearRGB) convert(source, true);
  QHash<QString, QImage> results;
  QImage last = source;
  auto input = [&](const QString& name) -> QImage {
    if (name.isEmpty()) return last;
    if (name == QLatin1String("SourceGraphic")) return source;
    if (name == QLatin1String("SourceAlpha")) return alphaOnly(source);
    const auto it = results.constFind(name);
    // An unknown name is the previous result, as renderers treat it.
    return it != results.cend() ? *it : last;
  };
  QPainterPath region;
  region.addRect(deviceRegion);
  for (const ECSVGFilterPrimitive& p : filter.primitives) {
    QImage out;
    switch (p.kind) {
      case ECSVGFilterPrimitive::Blur:
        out = blurred(input(p.in), p.stdDeviationX * sx, p.stdDeviationY * sy, unbounded);
        break;
      case ECSVGFilterPrimitive::Offset: {
        out = blank(layer.size());
        QPainter painter(&out);
        const QPointF d = QTransform(userToDevice.m11(), userToDevice.m12(), userToDevice.m21(), userToDevice.m22(), 0, 0).map(QPointF(p.dx, p.dy));
        painter.drawImage(d, input(p.in));
        break;
      }
      case ECSVGFilterPrimitive::Flood: {
        out = blank(layer.size());
        QPainter painter(&out);
        painter.fillPath(region, filter.linearRGB ? linearColour(p.flood) : p.flood);
        break;
      }
      case ECSVGFilterPrimitive::Composite: {
        static const QPainter::CompositionMode modes[] = {QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_SourceIn,
                                                          QPainter::CompositionMode_SourceOut, QPainter::CompositionMode_SourceAtop,
                                                          QPainter::CompositionMode_Xor};
        out = p.mode == 5 ? arithmetic(input(p.in), input(p.in2), p.k1, p.k2, p.k3, p.k4)
                          : composed(input(p.in), input(p.in2), modes[std::clamp(p.mode, 0, 4)]);
        break;
      }
      case ECSVGFilterPrimitive::Merge: {
        out = blank(layer.size());
        QPainter painter(&out);
        for (const QString& name : p.mergeInputs) painter.drawImage(0, 0, input(name));
        break;
      }
      case ECSVGFilterPrimitive::ColorMatrix: out = colourMatrix(input(p.in), p.matrix); break;
      case ECSVGFilterPrimitive::Blend: {
        static const QPainter::CompositionMode modes[] = {QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Multiply,
                                                          QPainter::CompositionMode_Screen, QPainter::CompositionMode_Darken,
                                                          QPainter::CompositionMode_Lighten};
        out = composed(input(p.in), input(p.in2), modes[std::clamp(p.mode, 0, 4)]);
        break;
      }
    }
    last = out;
    if (!p.result.isEmpty()) results.insert(p.result, out);
  }
  // Nothing of the result reaches past the filter region.
  layer = blank(layer.size());
  if (filter.primitives.empty()) return;  // an empty chain draws nothing
  if (filter.linearRGB) convert(last, false);
  QPainter painter(&layer);
  painter.setClipPath(region);
  painter.drawImage(0, 0, last);
}
