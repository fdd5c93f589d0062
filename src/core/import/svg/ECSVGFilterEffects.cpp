#include "ECSVGFilterEffects.h"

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

// One box pass of radius r along rows or columns, all four premultiplied channels, edges fading out.
void boxPass(QImage& image, int r, bool horizontal) {
  if (r <= 0) return;
  const int w = image.width(), h = image.height();
  const int n = horizontal ? w : h, lines = horizontal ? h : w;
  std::vector<quint32> line(size_t(n) * 4);
  const int width = 2 * r + 1;
  for (int l = 0; l < lines; ++l) {
    auto px = [&](int i) -> QRgb& {
      return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i] : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
    };
    for (int i = 0; i < n; ++i) {
      const QRgb c = px(i);
      line[size_t(i) * 4] = qAlpha(c), line[size_t(i) * 4 + 1] = qRed(c), line[size_t(i) * 4 + 2] = qGreen(c), line[size_t(i) * 4 + 3] = qBlue(c);
    }
    quint32 sum[4] = {0, 0, 0, 0};
    for (int i = 0; i <= std::min(r, n - 1); ++i)
      for (int k = 0; k < 4; ++k) sum[k] += line[size_t(i) * 4 + k];
    for (int i = 0; i < n; ++i) {
      px(i) = qRgba(int(sum[1] / width), int(sum[2] / width), int(sum[3] / width), int(sum[0] / width));
      const int add = i + r + 1, sub = i - r;
      for (int k = 0; k < 4; ++k) {
        if (add < n) sum[k] += line[size_t(add) * 4 + k];
        if (sub >= 0) sum[k] -= line[size_t(sub) * 4 + k];
      }
    }
  }
}

// Three box passes approximate a Gaussian of that standard deviation in pixels (the size rule of SVG).
QImage blurred(QImage image, double sx, double sy) {
  auto boxRadius = [](double sigma) { return sigma < 0.5 ? 0 : int(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5) / 2); };
  const int rx = boxRadius(sx), ry = boxRadius(sy);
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

void ECSVGFilterEffects::apply(QImage& layer, const ECSVGFilter& filter, const QTransform& userToDevice, const QRectF& deviceRegion) {
  const double sx = std::hypot(userToDevice.m11(), userToDevice.m12()), sy = std::hypot(userToDevice.m21(), userToDevice.m22());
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
      case ECSVGFilterPrimitive::Blur: out = blurred(input(p.in), p.stdDeviationX * sx, p.stdDeviationY * sy); break;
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
