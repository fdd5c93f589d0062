/*
 * Runs chains of SVG filter primitives over a layer image, in software and in place. apply walks
 * the linked list of filters, and applyOne cuts each filter's region out of the layer, at a lower
 * density if the work would exceed its allowance, before an Evaluation computes the primitives and
 * the outcome is drawn back. Within an Evaluation each primitive yields a Result as large as the
 * whole working plane, which later primitives take up by name or as the previous result. Pixels
 * are premultiplied ARGB in 8 bits, and each Result notes whether they are in linear light or
 * sRGB. Three thread-local values are shared between calls: how far the layer's edges continue,
 * the work left and whether something was coarsened. resetWork restores the last two to their
 * starting values.
 */
#include "ECSVGFilterEffects.h"

#include "ECFilterPlanes.h"
#include "ECSVGPainter.h"

#include <QHash>
#include <array>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
// Images built here must start transparent, since QImage leaves new memory unset and many
// primitives write only inside their subregion.
QImage blank(const QSize& size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Pixels a line continues past the layer before and after it, taking the edge pixel's value there.
struct Continuation {
  qint64 before = 0, after = 0;
};

// In device pixels, set for a scope by ScopedDeviceContinuation and read in applyOne. While it is
// empty, blurs treat what lies past the layer's edges as transparent.
thread_local std::optional<QMarginsF> continuation;

// One box pass of radius r along rows or columns, all four premultiplied channels, edges fading out. However
// wide the box, a pass costs one step a pixel.
void boxPass(QImage& image, qint64 r, bool horizontal) {
  if (r <= 0) return;
  const int w = image.width(), h = image.height();
  const int n = horizontal ? w : h, lines = horizontal ? h : w;
  // The line is read from this copy because the results go straight back into the image, while the
  // window still has to subtract old values it has already passed.
  std::vector<quint32> line(size_t(n) * 4);
  // The divisor is the full width even where the window hangs over an end of the line, and that
  // makes the edges fade out. With r = 1 an alpha line of 0, 255, 0 has the sums 255, 255, 255 and
  // becomes 85, 85, 85.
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
    // The window of pixel 0 holds pixels 0 to reach. When the radius is at least the line's length
    // this is already the whole line; then neither add nor sub below falls inside the line, so the
    // sum stays constant, which is right for such a box.
    for (int i = 0; i <= std::min<qint64>(reach, n - 1); ++i)
      for (int k = 0; k < 4; ++k) sum[k] += line[size_t(i) * 4 + k];
    for (int i = 0; i < n; ++i) {
      // Integer division rounds down in all four channels alike. As a colour's sum is never above
      // the alpha's sum for premultiplied input, the result cannot hold more colour than alpha.
      px(i) = qRgba(int(sum[1] / width), int(sum[2] / width), int(sum[3] / width), int(sum[0] / width));
      // The sums are moved on after the pixel is written: add is the pixel entering the window of
      // i + 1 and sub the one leaving it.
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
  // A plane a channel (alpha, red, green, blue), so that the columns' pass reads lines of one channel. A
  // channel that is empty everywhere stays so (a shadow's alpha-only input, black shapes) and gets none.
  QRgb any = 0;
  // ORing the pixels together finds in one sweep which channels have a bit set anywhere; a channel
  // whose byte stays 0 gets no plane below.
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) any |= row[x];
  }
  std::array<std::vector<float>, 4> planes;
  for (int k = 0; k < 4; ++k) {
    // Planes are numbered alpha, red, green, blue, which are the bytes of a QRgb from the top:
    // shifts of 24, 16, 8 and 0.
    const int shift = 24 - 8 * k;
    if (!((any >> shift) & 0xff)) continue;
    std::vector<float>& plane = planes[size_t(k)];
    plane.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      float* to = &plane[size_t(y) * w];
      // The highest value, 255 · 65536 = 16711680, is below 2^24, so a float holds each starting
      // value exactly.
      for (int x = 0; x < w; ++x) to[x] = float(qint64((row[x] >> shift) & 0xff) << 16);
    }
    if (rx > 0) ECRaster::unboundedBoxPlane(plane.data(), w, h, rx, horizontal.before, horizontal.after, true, 1);
    // The columns' pass rounds to its fixed point also where it spreads nothing (a radius of 0).
    if (rx > 0 || ry > 0)
      ECRaster::unboundedBoxPlane(plane.data(), w, h, ry, vertical.before, vertical.after, false, 1);
  }
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    const size_t at = size_t(y) * w;
    for (int x = 0; x < w; ++x) {
      // An empty plane stands for a channel of zeros. The upper limit is the pixel's alpha for the
      // colours, because the planes are rounded apart from each other and a colour could otherwise
      // end above its alpha.
      auto value = [&](int k, int most) {
        const std::vector<float>& plane = planes[size_t(k)];
        return plane.empty() ? 0 : std::clamp(int(ECRaster::roundedNonNegative(plane[at + x] / unit)), 0, most);
      };
      // Alpha has to be worked out first, as it is the limit for the three colours.
      const int a = value(0, 255);
      row[x] = qRgba(value(1, a), value(2, a), value(3, a), a);
    }
  }
}

// Three box passes approximate a Gaussian of that standard deviation in pixels (the size rule of SVG).
QImage blurred(QImage image, double sx, double sy, const std::optional<std::pair<Continuation, Continuation>>& unbounded) {
  // Turns a deviation into a box radius: the box size is floor(sigma · 1.88 + 0.5), and half of
  // it, rounded down, is the radius. A sigma of 2 gives size 4 and radius 2, so a box 5 pixels
  // wide. The negated comparison sends NaN to 0 along with deviations under 0.5, and the cap holds
  // the radius at maxBoxRadius before the cast to an integer.
  auto boxRadius = [](double sigma) {
    return !(sigma >= 0.5) ? qint64(0) : qint64(std::min(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5), 2.0 * ECRaster::maxBoxRadius) / 2);
  };
  const qint64 rx = boxRadius(sx), ry = boxRadius(sy);
  // With a continuation the three passes of each direction happen inside unboundedBlur, on float
  // planes. Without one, they run here on the 8-bit pixels with transparent surroundings.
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

// The result is black with the source's alpha. Black is the same in sRGB and linear light, so
// converting such an image changes nothing.
QImage alphaOnly(const QImage& source) {
  QImage out = blank(source.size());
  for (int y = 0; y < source.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < source.width(); ++x) o[x] = qRgba(0, 0, 0, qAlpha(in[x]));
  }
  return out;
}

// Applies a matrix of 4 rows by 5 columns, so m must hold at least 20 values. The rows give red,
// green, blue and alpha, and the fifth column is a constant added to each.
QImage colourMatrix(const QImage& source, const QList<double>& m) {
  QImage out = blank(source.size());
  for (int y = 0; y < source.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      const double a = qAlpha(in[x]) / 255.0;
      // The matrix is defined on unpremultiplied colour: red 64 with alpha 128 enters as 0.5. A
      // fully transparent pixel enters with all four values 0, yet the constant column can still
      // make it visible.
      const double r = a > 0 ? qRed(in[x]) / 255.0 / a : 0, g = a > 0 ? qGreen(in[x]) / 255.0 / a : 0, b = a > 0 ? qBlue(in[x]) / 255.0 / a : 0;
      auto row = [&](int i) { return std::clamp(m[i * 5] * r + m[i * 5 + 1] * g + m[i * 5 + 2] * b + m[i * 5 + 3] * a + m[i * 5 + 4], 0.0, 1.0); };
      // The new alpha comes first since the three new colours are premultiplied by it.
      const double na = row(3);
      o[x] = qRgba(int(std::lround(row(0) * na * 255)), int(std::lround(row(1) * na * 255)), int(std::lround(row(2) * na * 255)),
                   int(std::lround(na * 255)));
    }
  }
  return out;
}

// Combines two images pixel by pixel as k1·a·b + k2·a + k3·b + k4, on premultiplied values. Both
// must have the same size: the loops follow a and read b at the same places. A positive k4 gives
// colour even where both inputs are transparent.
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
  // Built once, on the first call: table 0 leads from sRGB to linear light and table 1 back. An
  // sRGB level of 128 becomes 55 in linear light. Neighbouring dark levels can fall together in 8
  // bits, so a round trip need not return the same pixel.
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
      // Divides alpha out, looks the level up and multiplies alpha in again. The limit of 255
      // keeps the index inside the table should a pixel hold more colour than alpha, and the
      // result never exceeds a.
      auto c = [&](int v) { return table[std::min(255, v * 255 / a)] * a / 255; };
      row[x] = qRgba(c(qRed(row[x])), c(qGreen(row[x])), c(qBlue(row[x])), a);
    }
  }
}

// Going through a one-pixel image applies the same table and rounding as convert does to whole
// images, so a flood matches converted pixels of the same colour.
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

// Colours of premultiplied pixels, unpremultiplied to 0…1 and back.
struct Colour {
  double r = 0, g = 0, b = 0, a = 0;
};
Colour unpremultiplied(QRgb p) {
  const int a = qAlpha(p);
  if (a == 0) return {};
  // Colour and alpha are both out of 255, so their quotient is already in 0…1. Only alpha itself
  // needs the division by 255.
  return {qRed(p) / double(a), qGreen(p) / double(a), qBlue(p) / double(a), a / 255.0};
}
// Accepts values out of range and clamps them. Alpha is clamped before the colours are multiplied
// by it, so a colour never rounds to more than the alpha.
QRgb premultiplied(double r, double g, double b, double a) {
  a = std::clamp(a, 0.0, 1.0);
  auto c = [&](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * a * 255)); };
  return qRgba(c(r), c(g), c(b), int(std::lround(a * 255)));
}

// 0…255 of an unpremultiplied channel through one transfer function.
std::array<quint8, 256> transferTable(const ECSVGFilterPrimitive::Transfer& t) {
  std::array<quint8, 256> out{};
  const qsizetype n = t.table.size();
  for (int i = 0; i < 256; ++i) {
    const double c = i / 255.0;
    double v = c;
    switch (t.type) {
      case ECSVGFilterPrimitive::Transfer::Identity:
        break;
      case ECSVGFilterPrimitive::Transfer::Table:
        // A table of n values forms n − 1 straight segments over 0…1. An empty table leaves v at
        // c, the identity.
        if (n == 1)
          v = t.table[0];
        else if (n > 1) {
          // The limit of n − 2 keeps k + 1 inside the table for c = 1. With three values, c · 2 =
          // 2 is drawn back to segment 1, and the fraction of 1 then lands exactly on the last
          // value.
          const qsizetype k = std::min<qsizetype>(qsizetype(c * (n - 1)), n - 2);
          v = t.table[k] + (c * (n - 1) - k) * (t.table[k + 1] - t.table[k]);
        }
        break;
      case ECSVGFilterPrimitive::Transfer::Discrete:
        // Here n values form n equal steps without blending: with four values, c = 0.6 gives 2.4
        // and takes entry 2. c = 1 would give entry n, so the index is held at n − 1.
        if (n > 0) v = t.table[std::min<qsizetype>(qsizetype(c * n), n - 1)];
        break;
      case ECSVGFilterPrimitive::Transfer::Linear:
        v = t.slope * c + t.intercept;
        break;
      case ECSVGFilterPrimitive::Transfer::Gamma:
        v = t.amplitude * std::pow(c, t.exponent) + t.offset;
        break;
    }
    // A gamma function with a negative exponent is infinite at c = 0. Such values, and NaN, become
    // 0 before the clamp, as rounding them to an integer would have no defined result.
    out[size_t(i)] = quint8(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 255));
  }
  return out;
}

QImage componentTransfer(const QImage& source, const std::array<ECSVGFilterPrimitive::Transfer, 4>& functions) {
  std::array<std::array<quint8, 256>, 4> tables;
  // A function depends on one 8-bit value alone, so 256 entries worked out beforehand replace a
  // pow for each pixel.
  for (size_t c = 0; c < 4; ++c) tables[c] = transferTable(functions[c]);
  QImage out = blank(source.size());
  for (int y = 0; y < source.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      const int a = qAlpha(in[x]);
      // Undoes the premultiplication, rounded to the nearest level: 64 at alpha 128 gives (16320 +
      // 64) / 128 = 128. A transparent pixel looks up entry 0, which matters when the alpha
      // function makes it visible.
      auto channel = [&](int v) { return a == 0 ? 0 : std::min(255, (v * 255 + a / 2) / a); };
      const int na = tables[3][size_t(a)];
      // Premultiplies with the new alpha, not the old one, since the alpha function may have
      // changed it.
      auto back = [&](int t) { return (t * na + 127) / 255; };
      o[x] = qRgba(back(tables[0][size_t(channel(qRed(in[x])))]), back(tables[1][size_t(channel(qGreen(in[x])))]),
                   back(tables[2][size_t(channel(qBlue(in[x])))]), na);
    }
  }
  return out;
}

// The minimum (erode) or maximum (dilate) of each channel over windows of 2 rx + 1 by 2 ry + 1 pixels, past
// the edges transparent; a step a pixel whatever the radii (van Herk and Gil-Werman's running blocks).
QImage morphology(const QImage& source, qint64 rx, qint64 ry, bool dilate) {
  QImage out = source.copy();
  // Works in place along one direction. A minimum or maximum over a rectangle equals one over rows
  // followed by one over columns, so two calls give the full window.
  auto pass = [&](qint64 r, bool horizontal) {
    const int w = out.width(), h = out.height();
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    if (r <= 0 || n <= 0) return;
    // A radius of n already reaches past both ends from any pixel, so a larger one gives the same
    // result. Limiting it keeps the padded buffers at no more than three times the line.
    r = std::min<qint64>(r, n);
    const qint64 k = 2 * r + 1, padded = n + 2 * r;
    const auto count = static_cast<size_t>(padded);
    std::vector<quint8> line(count), g(count), hBlock(count);
    auto better = [dilate](quint8 a, quint8 b) { return dilate ? std::max(a, b) : std::min(a, b); };
    // Taken once for the pass. Pixels are then addressed by index: along steps from pixel to pixel
    // of a line and across from line to line, so rows and columns share the same code.
    auto* base = reinterpret_cast<QRgb*>(out.bits());
    const qsizetype stride = out.bytesPerLine() / 4;
    // Pixel i of line l; past the edges transparent.
    const qsizetype along = horizontal ? 1 : stride, across = horizontal ? stride : 1;
    for (int l = 0; l < lines; ++l) {
      QRgb* first = base + l * across;
      for (int channel = 0; channel < 4; ++channel) {
        const int shift = 8 * channel;
        std::fill(line.begin(), line.begin() + r, quint8(0));
        std::fill(line.end() - r, line.end(), quint8(0));
        for (int i = 0; i < n; ++i) line[size_t(i + r)] = quint8((first[i * along] >> shift) & 0xff);
        // After the limit above this means r equals n. The block method is not needed, as one
        // value fits the whole line: the maximum for a dilation, and 0 for an erosion.
        if (r >= n) {
          // Every window holds the whole line (and transparency past it, which an erosion takes).
          quint8 v = dilate ? 0 : line[size_t(r)];
          for (int i = 0; i < n; ++i) v = better(v, line[size_t(i + r)]);
          if (!dilate) v = 0;
          for (int i = 0; i < n; ++i) {
            QRgb& p = first[i * along];
            p = (p & ~(QRgb(0xff) << shift)) | (QRgb(v) << shift);
          }
          continue;
        }
        // g holds the best value from the start of a block of k pixels up to i. A block has the
        // size of the window, so a window touches at most two blocks.
        for (qint64 i = 0, inBlock = 0; i < padded; ++i, inBlock = inBlock + 1 == k ? 0 : inBlock + 1)
          g[size_t(i)] = inBlock == 0 ? line[size_t(i)] : better(g[size_t(i - 1)], line[size_t(i)]);
        // hBlock holds the best value from i to the end of its block, filled backwards. The last
        // block may be incomplete, which is why the count starts at (padded − 1) % k and the last
        // pixel begins a run of its own.
        for (qint64 i = padded - 1, inBlock = (padded - 1) % k; i >= 0;
             --i, inBlock = inBlock == 0 ? k - 1 : inBlock - 1)
          hBlock[size_t(i)] =
              (inBlock == k - 1 || i == padded - 1) ? line[size_t(i)] : better(hBlock[size_t(i + 1)], line[size_t(i)]);
        // The window of pixel i is i … i + 2r in the padded line.
        for (int i = 0; i < n; ++i) {
          // The end of one block and the start of the next together cover the window. With r = 1
          // and k = 3, pixel 1 has the window 1 to 3: hBlock[1] covers 1 and 2, g[3] covers 3.
          // Replacing one byte leaves the other channels intact for their own turn.
          QRgb& p = first[i * along];
          p = (p & ~(QRgb(0xff) << shift)) | (QRgb(better(hBlock[size_t(i)], g[size_t(i + 2 * r)])) << shift);
        }
      }
    }
  };
  pass(rx, true);
  pass(ry, false);
  // Channels taken from different pixels may hold more colour than alpha.
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const int a = qAlpha(row[x]);
      row[x] = qRgba(std::min(qRed(row[x]), a), std::min(qGreen(row[x]), a), std::min(qBlue(row[x]), a), a);
    }
  }
  return out;
}

// The premultiplied colour at a point between pixel centres (pixel i at i), weighed from its four nearest
// pixels; past the image transparent.
QRgb sampled(const QImage& image, double x, double y) {
  // floor rather than a cast, so that positions left of or above the image round downwards too. At
  // x = 2.25, pixel 2 weighs 0.75 and pixel 3 weighs 0.25.
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const double tx = x - x0, ty = y - y0;
  double sum[4] = {0, 0, 0, 0};
  for (int j = 0; j < 2; ++j) {
    const int py = y0 + j;
    // Skipped neighbours add nothing and the weights are not scaled up in return, so the picture
    // fades to transparent across its border.
    if (py < 0 || py >= image.height()) continue;
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(py));
    for (int i = 0; i < 2; ++i) {
      const int px = x0 + i;
      if (px < 0 || px >= image.width()) continue;
      const double weight = (i ? tx : 1 - tx) * (j ? ty : 1 - ty);
      const QRgb c = row[px];
      const int channels[4] = {qRed(c), qGreen(c), qBlue(c), qAlpha(c)};
      for (int k = 0; k < 4; ++k) sum[k] += weight * channels[k];
    }
  }
  auto level = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
  return qRgba(level(sum[0]), level(sum[1]), level(sum[2]), level(sum[3]));
}

// Perlin's turbulence as the filter rules give it: a seeded lattice of gradients, summed over octaves.
class Turbulence {
 public:
  // Fills the tables from one stream of random numbers: first the gradients of channel after
  // channel, then the shuffle of the lattice. The order of the draws is part of the result, as
  // another order gives another pattern for the same seed. The seed's fraction is dropped and its
  // range limited so that it fits a 32-bit long.
  explicit Turbulence(double seedValue) {
    long seed = setupSeed(long(std::clamp(std::trunc(seedValue), -2147483646.0, 2147483646.0)));
    int i = 0;
    for (int k = 0; k < 4; ++k) {
      for (i = 0; i < size; ++i) {
        m_lattice[size_t(i)] = i;
        for (int j = 0; j < 2; ++j)
          m_gradient[size_t(k)][size_t(i)][size_t(j)] = double(((seed = random(seed)) % (2 * size)) - size) / size;
        // Makes the gradient a unit vector. A vector of length 0 is left as it is to avoid
        // dividing by 0.
        auto& g = m_gradient[size_t(k)][size_t(i)];
        const double s = std::sqrt(g[0] * g[0] + g[1] * g[1]);
        if (s > 0) g[0] /= s, g[1] /= s;
      }
    }
    // Relies on i being 256 after the loop above, so it swaps entries 255 down to 1, each with one
    // drawn at random.
    while (--i) {
      const int k = m_lattice[size_t(i)];
      const int j = int((seed = random(seed)) % size);
      m_lattice[size_t(i)] = m_lattice[size_t(j)];
      m_lattice[size_t(j)] = k;
    }
    // The tables repeat their beginning past entry 255. noise adds two numbers of at most 255 to
    // index the lattice, and the sum of up to 510 then needs no masking.
    for (i = 0; i < size + 2; ++i) {
      m_lattice[size_t(size + i)] = m_lattice[size_t(i)];
      for (int k = 0; k < 4; ++k) m_gradient[size_t(k)][size_t(size + i)] = m_gradient[size_t(k)][size_t(i)];
    }
  }

  struct Stitch {
    int width = 0, height = 0, wrapX = 0, wrapY = 0;
  };

  // One channel's sum at a point (the frequencies already stitched when stitch is given).
  double sum(int channel, double x, double y, double fx, double fy, int octaves, bool fractal,
             std::optional<Stitch> stitch) const {
    // ratio doubles with each octave, so octaves count 1, 1/2, 1/4 and so on while their frequency
    // doubles. Turbulence adds absolute values, fractal noise signed ones.
    double total = 0, ratio = 1;
    double vx = x * fx, vy = y * fy;
    for (int o = 0; o < octaves; ++o) {
      const double n = noise(channel, vx, vy, stitch ? &*stitch : nullptr);
      total += (fractal ? n : std::fabs(n)) / ratio;
      vx *= 2, vy *= 2, ratio *= 2;
      if (stitch) {
        stitch->width *= 2, stitch->wrapX = 2 * stitch->wrapX - perlinN;
        stitch->height *= 2, stitch->wrapY = 2 * stitch->wrapY - perlinN;
      }
    }
    return total;
  }

  // Added to coordinates so that those from −4096 upwards are positive, where a cast to int rounds
  // down. It is a multiple of 256, so masking gives the same lattice cell as without it.
  static constexpr int perlinN = 0x1000;

 private:
  static constexpr int size = 0x100, mask = 0xff;
  static constexpr long randM = 2147483647, randA = 16807, randQ = 127773, randR = 2836;
  // Brings a seed into 1 … randM − 1, the range the generator works in. 0 becomes 1 and −5 becomes
  // 6. A state of 0 would not belong to the sequence.
  static long setupSeed(long seed) {
    if (seed <= 0) seed = -(seed % (randM - 1)) + 1;
    if (seed > randM - 1) seed = randM - 1;
    return seed;
  }
  static long random(long seed) {
    // Computes randA · seed modulo randM without forming the full product. The first term is at
    // most 16807 · 127772 = 2147464004, so even a 32-bit long does not overflow. A seed of 1 gives
    // 16807.
    long result = randA * (seed % randQ) - randR * (seed / randQ);
    if (result <= 0) result += randM;
    return result;
  }
  double noise(int channel, double x, double y, const Stitch* stitch) const {
    double t = x + perlinN;
    int bx0 = int(t) & mask, bx1 = (bx0 + 1) & mask;
    // rx0 is the distance from the lattice line on the left, in 0…1, and rx1 the negative distance
    // from the one on the right. The y direction below works alike.
    const double rx0 = t - std::floor(t), rx1 = rx0 - 1;
    t = y + perlinN;
    int by0 = int(t) & mask, by1 = (by0 + 1) & mask;
    const double ry0 = t - std::floor(t), ry1 = ry0 - 1;
    if (stitch) {
      if (bx0 >= stitch->wrapX) bx0 -= stitch->width;
      if (bx1 >= stitch->wrapX) bx1 -= stitch->width;
      if (by0 >= stitch->wrapY) by0 -= stitch->height;
      if (by1 >= stitch->wrapY) by1 -= stitch->height;
    }
    bx0 &= mask, bx1 &= mask, by0 &= mask, by1 &= mask;
    const int i = m_lattice[size_t(bx0)], j = m_lattice[size_t(bx1)];
    const int b00 = m_lattice[size_t(i + by0)], b10 = m_lattice[size_t(j + by0)], b01 = m_lattice[size_t(i + by1)],
              b11 = m_lattice[size_t(j + by1)];
    // A smooth step with slope 0 at both ends, so that neighbouring cells join without a visible
    // crease: 0.25 becomes 0.15625.
    auto curve = [](double v) { return v * v * (3 - 2 * v); };
    auto lerp = [](double f, double a, double b) { return a + f * (b - a); };
    const double sx = curve(rx0), sy = curve(ry0);
    const auto& g = m_gradient[size_t(channel)];
    // a blends the two corners on the upper lattice line and b those on the lower one, each corner
    // giving the product of its gradient with the offset from it. At a lattice point itself the
    // result is 0.
    const double a =
        lerp(sx, rx0 * g[size_t(b00)][0] + ry0 * g[size_t(b00)][1], rx1 * g[size_t(b10)][0] + ry0 * g[size_t(b10)][1]);
    const double b =
        lerp(sx, rx0 * g[size_t(b01)][0] + ry1 * g[size_t(b01)][1], rx1 * g[size_t(b11)][0] + ry1 * g[size_t(b11)][1]);
    return lerp(sy, a, b);
  }
  std::array<int, 2 * size + 2> m_lattice{};
  std::array<std::array<std::array<double, 2>, 2 * size + 2>, 4> m_gradient{};
};

// Octaves past this add less than an eighth of a level of 255.
constexpr int maxOctaves = 10;

// The filter's work, in steps of about a nanosecond a pixel, and what an image of the filter may take in all.
double primitiveWork(const ECSVGFilterPrimitive& p) {
  switch (p.kind) {
    case ECSVGFilterPrimitive::Blur:
      return 80;
    case ECSVGFilterPrimitive::DropShadow:
      return 90;
    case ECSVGFilterPrimitive::Morphology:
      return 60;
    case ECSVGFilterPrimitive::Turbulence:
      // The octaves are limited just as turbulence limits them, so the estimate follows the
      // octaves that are drawn. Ten octaves give 1600.
      return 4.0 * 40 * std::clamp(p.octaves, 0, maxOctaves);
    case ECSVGFilterPrimitive::ConvolveMatrix:
      // The cost grows with the number of kernel entries: a 3 × 3 matrix gives 4 · 2 · 9 + 10 =
      // 82.
      return 4.0 * 2 * double(p.matrix.size()) + 10;
    case ECSVGFilterPrimitive::DiffuseLighting:
    case ECSVGFilterPrimitive::SpecularLighting:
      return 80;
    case ECSVGFilterPrimitive::Image:
      return 20;
    default:
      return 10;
  }
}

// One filter of a list: its primitives, and its source and result converted.
double stageWork(const ECSVGFilter& filter) {
  double out = 20;
  for (const ECSVGFilterPrimitive& p : filter.primitives) out += primitiveWork(p);
  return out;
}
}  // namespace

// The former value is kept before the new one is set, so scopes can nest. They have to end in
// reverse order and on the thread that opened them.
ECSVGFilterEffects::ScopedDeviceContinuation::ScopedDeviceContinuation(const QMarginsF& pixels) : m_previous(continuation) {
  continuation = pixels;
}
ECSVGFilterEffects::ScopedDeviceContinuation::~ScopedDeviceContinuation() { continuation = m_previous; }

namespace {
// Set when applyOne lowers the density, and it stays set until takeCoarsened or resetWork clears
// it.
thread_local bool coarsened = false;
// Each thread has its own allowance. applyOne draws from it, and affordableScale looks at it
// without spending any.
thread_local double workLeft = ECSVGFilterEffects::maxWorkPerImport;

// One result of a chain: its pixels over the working area, the colour space they are in and its subregion.
struct Result {
  // The image always has the size of the whole plane, while area says which part of it counts. run
  // clears what lies outside area before the result can be used as an input.
  QImage image;
  bool linear = false;
  QRect area;
};

// Evaluates the primitives of one filter on a plane whose origin is the corner of the filter's
// area. It is meant for a single run: m_last, m_results and m_done build up from primitive to
// primitive. The filter is held by reference and must outlive the object.
class Evaluation {
 public:
  Evaluation(const ECSVGFilter& filter, const QImage& source, const QRect& region, const QTransform& userToPlane,
             const QTransform& canvasToPlane, const std::optional<std::pair<Continuation, Continuation>>& unbounded)
      : m_filter(filter),
        m_region(region),
        m_userToPlane(userToPlane),
        m_canvasToPlane(canvasToPlane),
        m_unbounded(unbounded) {
    m_source = Result{source, false, region};
    // With this start an empty input name, which means the previous result, gives the first
    // primitive the source graphic.
    m_last = m_source;
    // Lengths of the mapped unit vectors, that is plane pixels per user unit along each axis. They
    // hold under rotation too: a quarter turn with scale 2 has m11 = 0 and m12 = 2, which gives 2.
    m_sx = std::hypot(userToPlane.m11(), userToPlane.m12());
    m_sy = std::hypot(userToPlane.m21(), userToPlane.m22());
  }

  Result run() {
    for (const ECSVGFilterPrimitive& p : m_filter.primitives) {
      Result out = primitive(p);
      // Clipping comes before storing, so that both the next primitive and a later one by name see
      // the clipped pixels.
      clipTo(out.image, out.area);
      m_last = out;
      // Counted only after the primitive has run, because standard tells the first primitive by a
      // count of 0.
      ++m_done;
      // A name used twice refers to the latest result with it, as the insertion replaces the
      // earlier one.
      if (!p.result.isEmpty()) m_results.insert(p.result, out);
    }
    return m_last;
  }

 private:
  QSize size() const { return m_source.image.size(); }

  static void clipTo(QImage& image, const QRect& area) {
    if (area.contains(image.rect())) return;
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      // An empty area, with its bottom above its top, takes this branch for each row and clears
      // the image.
      if (y < area.top() || y > area.bottom()) {
        std::fill(row, row + image.width(), 0);
        continue;
      }
      std::fill(row, row + std::clamp(area.left(), 0, image.width()), 0);
      if (area.right() + 1 < image.width()) std::fill(row + std::max(0, area.right() + 1), row + image.width(), 0);
    }
  }

  // Whether an input is one of the sources (the first primitive's default input is the source graphic).
  bool standard(const QString& name) const {
    if (name == QLatin1String("SourceGraphic") || name == QLatin1String("SourceAlpha") ||
        name == QLatin1String("BackgroundImage") || name == QLatin1String("BackgroundAlpha") ||
        name == QLatin1String("FillPaint") || name == QLatin1String("StrokePaint"))
      return true;
    // While the first primitive runs no result is stored yet, so any name that is not a source
    // leads to the source graphic through m_last.
    return m_done == 0 && !m_results.contains(name);
  }

  Result named(const QString& name) const {
    if (name.isEmpty()) return m_last;
    if (name == QLatin1String("SourceGraphic")) return m_source;
    if (name == QLatin1String("SourceAlpha")) return Result{alphaOnly(m_source.image), false, m_region};
    // These inputs have no picture here and are taken as transparent. They still count as sources
    // in standard, so a primitive that uses them defaults to the filter region.
    if (name == QLatin1String("BackgroundImage") || name == QLatin1String("BackgroundAlpha") ||
        name == QLatin1String("FillPaint") || name == QLatin1String("StrokePaint"))
      return Result{blank(size()), false, m_region};
    // An unknown name is the previous result.
    return m_results.value(name, m_last);
  }

  // An input in the given colour space.
  Result input(const QString& name, bool linear) const {
    // What is stored keeps its own colour space and only the returned image is converted. Two
    // primitives in different spaces can therefore share an input, each paying for its own
    // conversion.
    Result r = named(name);
    if (r.linear != linear) {
      r.image = r.image.copy();
      convert(r.image, linear);
      r.linear = linear;
    }
    return r;
  }

  // The subregion: the sides the primitive gives, the others from the default (its inputs' union, or the
  // filter region for the sources and for primitives without inputs).
  QRect subregion(const ECSVGFilterPrimitive& p, const QList<QString>& inputs) const {
    QRect byDefault;
    bool whole = inputs.isEmpty() || p.kind == ECSVGFilterPrimitive::Tile;
    for (const QString& name : inputs) {
      whole = whole || standard(name);
      byDefault |= named(name).area;
    }
    if (whole) byDefault = m_region;
    // Without any given side the default is used as it is, which spares it the way through user
    // space and the rounding.
    if (!p.x && !p.y && !p.width && !p.height) return byDefault & m_region;
    bool invertible = false;
    const QTransform toUser = m_userToPlane.inverted(&invertible);
    if (!invertible) return {};
    // The default is taken back to user space because the given sides are in user units. A
    // primitive with only x and width then keeps the default's y and height.
    const QRectF user = toUser.mapRect(QRectF(byDefault));
    const double width = p.width.value_or(user.width()), height = p.height.value_or(user.height());
    // Written as a negation so that a NaN also leads to an empty subregion, which clipTo turns
    // into a transparent result.
    if (!(width > 0 && height > 0)) return {};
    const QRectF mapped = m_userToPlane.mapRect(QRectF(p.x.value_or(user.x()), p.y.value_or(user.y()), width, height));
    // The clamp keeps the rounded values within an int. The 1 is taken off because a QRect
    // includes its last pixel: edges at 2 and 5 cover the pixels 2, 3 and 4.
    const QRect rounded(QPoint(int(std::lround(std::clamp(mapped.left(), -1e6, 1e6))),
                               int(std::lround(std::clamp(mapped.top(), -1e6, 1e6)))),
                        QPoint(int(std::lround(std::clamp(mapped.right(), -1e6, 1e6))) - 1,
                               int(std::lround(std::clamp(mapped.bottom(), -1e6, 1e6))) - 1));
    return rounded & m_region;
  }

  QColor colourIn(const QColor& c, bool linear) const { return linear ? linearColour(c) : c; }

  Result primitive(const ECSVGFilterPrimitive& p) {
    using P = ECSVGFilterPrimitive;
    const bool lin = p.linearRGB;
    // Each case starts from a transparent image, an empty area and the primitive's own colour
    // space. A case that leaves without setting area therefore yields nothing.
    Result out{blank(size()), lin, {}};
    switch (p.kind) {
      case P::Blur: {
        out.area = subregion(p, {p.in});
        const Result in = input(p.in, lin);
        const double sx = p.stdDeviationX * m_sx, sy = p.stdDeviationY * m_sy;
        // Mode 2 blurs with transparency round the input, or with the layer's continuation if
        // there is one. The other modes build their surroundings from the input itself.
        if (p.mode == 2) {
          out.image = blurred(in.image, sx, sy, m_unbounded);
        } else {
          // The input repeated past its edges as far as the blur reaches (at most half the plane or 512 pixels,
          // so the copy stays near the plane's size), blurred, and cut back.
          auto margin = [](double sigma, int side) { return int(std::ceil(std::min({3 * sigma, side / 2.0, 512.0}))) + 1; };
          // With a deviation of 10 and a side of 100 the margin is min(30, 50, 512) + 1 = 31
          // pixels on each side.
          const int mx = margin(sx, in.image.width()), my = margin(sy, in.image.height());
          // No continuation is passed, as the margin takes its place: the fading at the edges of
          // the wide copy begins in pixels that are cut off afterwards.
          const QImage wide = blurred(extendedEdges(in, p.mode == 1, mx, my), sx, sy, std::nullopt);
          out.image = wide.copy(QRect(QPoint(mx, my), in.image.size()));
        }
        break;
      }
      case P::Offset: {
        // Moving pixels does not depend on their colour space.
        const Result in = named(p.in);
        out.linear = in.linear;
        out.area = subregion(p, {p.in});
        QPainter painter(&out.image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // dx and dy form a vector, so they are mapped without the translation. With it, the
        // picture would also move by the element's position.
        painter.drawImage(linearPart().map(QPointF(p.dx, p.dy)), in.image);
        break;
      }
      case P::Flood: {
        out.area = subregion(p, {});
        out.image.fill(Qt::transparent);
        QPainter painter(&out.image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(out.area, colourIn(p.flood, lin));
        break;
      }
      case P::Composite: {
        // Indexed by the primitive's mode, 0 to 4, so the order of the entries matters. Mode 5 is
        // the arithmetic one and never reaches this table.
        static const QPainter::CompositionMode modes[] = {QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_SourceIn,
                                                          QPainter::CompositionMode_SourceOut, QPainter::CompositionMode_SourceAtop,
                                                          QPainter::CompositionMode_Xor};
        out.area = subregion(p, {p.in, p.in2});
        const QImage a = input(p.in, lin).image, b = input(p.in2, lin).image;
        out.image =
            p.mode == 5 ? arithmetic(a, b, p.k1, p.k2, p.k3, p.k4) : composed(a, b, modes[std::clamp(p.mode, 0, 4)]);
        break;
      }
      case P::Merge: {
        // A merge without inputs still needs a default subregion, and the empty name takes the
        // previous result's. The loop below then paints nothing.
        out.area = subregion(p, p.mergeInputs.isEmpty() ? QList<QString>{QString()} : p.mergeInputs);
        QPainter painter(&out.image);
        for (const QString& name : p.mergeInputs) painter.drawImage(0, 0, input(name, lin).image);
        break;
      }
      case P::ColorMatrix:
        out.area = subregion(p, {p.in});
        out.image = colourMatrix(input(p.in, lin).image, p.matrix);
        break;
      case P::ComponentTransfer:
        out.area = subregion(p, {p.in});
        out.image = componentTransfer(input(p.in, lin).image, p.transfer);
        break;
      case P::Blend: {
        out.area = subregion(p, {p.in, p.in2});
        const QImage top = input(p.in, lin).image, bottom = input(p.in2, lin).image;
        // Depends on the order of the enum: modes placed after Exclusion have no Qt composition
        // mode here and are mixed by ECSVGPainter. That works on the image handed over, hence the
        // copy of top.
        if (p.mode > ECSVGNode::Exclusion) {
          out.image = top.copy();
          ECSVGPainter::mixNonSeparable(out.image, bottom, ECSVGNode::BlendMode(p.mode), 1);
        } else {
          out.image = composed(top, bottom, ECSVGPainter::compositionMode(ECSVGNode::BlendMode(p.mode)));
        }
        break;
      }
      case P::DropShadow: {
        out.area = subregion(p, {p.in});
        const QImage in = input(p.in, lin).image;
        const QImage shadow = blurred(alphaOnly(in), p.stdDeviationX * m_sx, p.stdDeviationY * m_sy, m_unbounded);
        QImage coloured = blank(size());
        {
          QPainter painter(&coloured);
          painter.drawImage(linearPart().map(QPointF(p.dx, p.dy)), shadow);
          // Replaces the shadow's black by the flood colour and multiplies both alphas: a flood of
          // alpha 0.5 over a shadow of alpha 0.5 leaves 0.25.
          painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
          painter.fillRect(coloured.rect(), colourIn(p.flood, lin));
        }
        // The shadow goes first and the input over it, both in the primitive's colour space.
        QPainter painter(&out.image);
        painter.drawImage(0, 0, coloured);
        painter.drawImage(0, 0, in);
        break;
      }
      case P::Morphology: {
        out.area = subregion(p, {p.in});
        const Result in = input(p.in, lin);
        auto pixels = [](double r) { return qint64(std::clamp(std::round(r), 0.0, 1e9)); };
        const qint64 rx = pixels(p.radiusX * m_sx), ry = pixels(p.radiusY * m_sy);
        // Unless both radii are above 0 the input passes unchanged. A positive radius that rounds
        // to 0 pixels only switches off its own direction.
        out.image = p.radiusX > 0 && p.radiusY > 0 ? morphology(in.image, rx, ry, p.mode == 1) : in.image;
        break;
      }
      case P::Tile: {
        // Tiling moves pixels without mixing them, so the input is taken in its own colour space
        // and the result keeps it.
        const Result in = named(p.in);
        out.linear = in.linear;
        out.area = subregion(p, {p.in});
        const QRect tile = in.area & in.image.rect();
        if (tile.isEmpty()) break;
        for (int y = out.area.top(); y <= out.area.bottom(); ++y) {
          // The remainder is taken twice because in C++ it is negative left of or above the tile.
          // With top 4 and height 3, row 2 gives −2, then 1, and reads row 5.
          const int sy = tile.top() + ((y - tile.top()) % tile.height() + tile.height()) % tile.height();
          const auto* src = reinterpret_cast<const QRgb*>(in.image.constScanLine(sy));
          auto* row = reinterpret_cast<QRgb*>(out.image.scanLine(y));
          for (int x = out.area.left(); x <= out.area.right(); ++x)
            row[x] = src[tile.left() + ((x - tile.left()) % tile.width() + tile.width()) % tile.width()];
        }
        break;
      }
      case P::Image: {
        out.area = subregion(p, {});
        if (p.image) {
          QPainter painter(&out.image);
          painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
          // Set before the transform, so that the rectangle is read in plane pixels and not in
          // canvas units.
          painter.setClipRect(out.area);
          painter.setWorldTransform(m_canvasToPlane);
          ECSVGPainter::draw(*p.image, painter);
        }
        // The picture is painted as sRGB and converted afterwards, since a Result flagged as
        // linear must hold linear pixels.
        if (lin) convert(out.image, true);
        break;
      }
      case P::Turbulence:
        turbulence(p, out);
        break;
      case P::DisplacementMap: {
        // The map's colour space is the primitive's; what it moves keeps its own.
        const Result in = named(p.in);
        const QImage map = input(p.in2, lin).image;
        out.linear = in.linear;
        out.area = subregion(p, {p.in, p.in2});
        const double scaleX = p.scale * m_sx, scaleY = p.scale * m_sy;
        const int w = size().width(), h = size().height();
        for (int y = out.area.top(); y <= out.area.bottom(); ++y) {
          const auto* m = reinterpret_cast<const QRgb*>(map.constScanLine(y));
          auto* row = reinterpret_cast<QRgb*>(out.image.scanLine(y));
          for (int x = out.area.left(); x <= out.area.right(); ++x) {
            const int a = qAlpha(m[x]);
            auto channel = [&](int c) {
              // Alpha is used as it is, while colours have their alpha divided out. A transparent
              // map pixel gives 0, which shifts by −scale / 2 just as a black one does.
              if (c == 3) return a / 255.0;
              const int v = c == 0 ? qRed(m[x]) : c == 1 ? qGreen(m[x]) : qBlue(m[x]);
              return a == 0 ? 0.0 : std::min(1.0, double(v) / a);
            };
            // A channel of 0.5 means no shift: with scaleX = 20 a full channel reads 10 pixels
            // further right. From −2 or w + 1 all neighbours lie outside the image, so the clamp
            // leaves the transparent result as it is and keeps the position within an int.
            const double fx = std::clamp(x + scaleX * (channel(p.xChannel) - 0.5), -2.0, w + 1.0);
            const double fy = std::clamp(y + scaleY * (channel(p.yChannel) - 0.5), -2.0, h + 1.0);
            row[x] = sampled(in.image, fx, fy);
          }
        }
        break;
      }
      case P::ConvolveMatrix:
        convolve(p, out);
        // Has to follow the primitive's own step, as it reads the area and the pixels that were
        // just written and replaces them.
        smoothBlocks(p, out, true);
        break;
      case P::DiffuseLighting:
      case P::SpecularLighting:
        light(p, out);
        smoothBlocks(p, out, false);
        break;
    }
    return out;
  }

  // The transform without its translation, for mapping offsets rather than positions.
  QTransform linearPart() const {
    return QTransform(m_userToPlane.m11(), m_userToPlane.m12(), m_userToPlane.m21(), m_userToPlane.m22(), 0, 0);
  }

  void turbulence(const ECSVGFilterPrimitive& p, Result& out) const {
    out.area = subregion(p, {});
    bool invertible = false;
    const QTransform toUser = m_userToPlane.inverted(&invertible);
    if (!invertible || out.area.isEmpty()) return;
    const Turbulence noise(p.seed);
    double fx = p.baseFrequencyX, fy = p.baseFrequencyY;
    std::optional<Turbulence::Stitch> stitch;
    if (p.stitchTiles) {
      // The frequencies that fit whole periods into the tile, and where the lattice wraps.
      const QRectF tile = toUser.mapRect(QRectF(out.area));
      // Rounds the number of periods in a side to a whole one, up or down, whichever changes the
      // frequency by the smaller ratio. With side 100 and f = 0.034 there are 3.4 periods: 0.034 /
      // 0.03 is about 1.13 and 0.04 / 0.034 about 1.18, so 0.03 is taken. Below one period lo is 0
      // and hi is used.
      auto fitted = [](double f, double side) {
        if (f == 0 || side <= 0) return f;
        const double lo = std::floor(side * f) / side, hi = std::ceil(side * f) / side;
        return lo > 0 && f / lo < hi / f ? lo : hi;
      };
      fx = fitted(fx, tile.width()), fy = fitted(fy, tile.height());
      Turbulence::Stitch s;
      s.width = int(tile.width() * fx + 0.5);
      s.wrapX = int(tile.x() * fx + Turbulence::perlinN + s.width);
      s.height = int(tile.height() * fy + 0.5);
      s.wrapY = int(tile.y() * fy + Turbulence::perlinN + s.height);
      stitch = s;
    }
    const int octaves = std::clamp(p.octaves, 0, maxOctaves);
    const bool fractal = p.mode == 1;
    for (int y = out.area.top(); y <= out.area.bottom(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(out.image.scanLine(y));
      for (int x = out.area.left(); x <= out.area.right(); ++x) {
        // The noise is read at the pixel's place in user space, so the pattern scales and turns
        // with the element and does not depend on the plane's density.
        const QPointF u = toUser.map(QPointF(x, y));
        double c[4];
        for (int k = 0; k < 4; ++k) {
          const double v = noise.sum(k, u.x(), u.y(), fx, fy, octaves, fractal, stitch);
          // Fractal noise is signed and is moved from −1…1 to 0…1. The sum over octaves can go
          // past these ends; premultiplied clamps it, taking the four values as unpremultiplied
          // colour and alpha.
          c[k] = fractal ? (v + 1) / 2 : v;
        }
        row[x] = premultiplied(c[0], c[1], c[2], c[3]);
      }
    }
  }

  void convolve(const ECSVGFilterPrimitive& p, Result& out) const {
    const Result in = input(p.in, p.linearRGB);
    out.area = subregion(p, {p.in});
    // A kernel in error passes its input through.
    if (p.matrix.isEmpty()) {
      out.image = in.image;
      return;
    }
    double divisor = p.divisor;
    // A divisor of 0 stands for the sum of the kernel. Kernels that add up to 0, such as those
    // that find edges, are divided by 1.
    if (divisor == 0) {
      for (double k : p.matrix) divisor += k;
      if (divisor == 0) divisor = 1;
    }
    // The edge rules apply at the border of the input's own area, not at the plane's. Coordinates
    // in pixels are therefore counted from the corner of this rectangle.
    const QRect edges = in.area & in.image.rect();
    if (edges.isEmpty()) return;
    const int w = edges.width(), h = edges.height();
    // Unpremultiplied colours when alpha is kept, else the premultiplied channels.
    std::vector<std::array<float, 4>> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(in.image.constScanLine(edges.top() + y));
      for (int x = 0; x < w; ++x) {
        const QRgb c = row[edges.left() + x];
        if (p.preserveAlpha) {
          const Colour u = unpremultiplied(c);
          pixels[size_t(y) * w + x] = {float(u.r), float(u.g), float(u.b), float(u.a)};
        } else {
          pixels[size_t(y) * w + x] = {qRed(c) / 255.f, qGreen(c) / 255.f, qBlue(c) / 255.f, qAlpha(c) / 255.f};
        }
      }
    }
    // Gives the value at a place that may lie outside the input: none in mode 2, from the opposite
    // side in mode 1, else from the nearest edge pixel. The caller skips a null, which counts as
    // transparent.
    auto at = [&](int x, int y) -> const std::array<float, 4>* {
      if (x < 0 || y < 0 || x >= w || y >= h) {
        if (p.mode == 2) return nullptr;
        if (p.mode == 1)
          x = ((x % w) + w) % w, y = ((y % h) + h) % h;
        else
          x = std::clamp(x, 0, w - 1), y = std::clamp(y, 0, h - 1);
      }
      return &pixels[size_t(y) * w + x];
    };
    // A matrix that is not empty must hold orderX · orderY values, as the loops below read that
    // many.
    const int n = p.orderX * p.orderY;
    const auto [stepX, stepY] = kernelSteps(p);
    averageBlocks(pixels, w, h, edges.left(), edges.top(), stepX, stepY, p.preserveAlpha);
    for (int y = out.area.top(); y <= out.area.bottom(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(out.image.scanLine(y));
      for (int x = out.area.left(); x <= out.area.right(); ++x) {
        double sum[4] = {0, 0, 0, 0};
        for (int i = 0; i < p.orderY; ++i) {
          for (int j = 0; j < p.orderX; ++j) {
            const auto* s = at(x - edges.left() + (j - p.targetX) * stepX, y - edges.top() + (i - p.targetY) * stepY);
            if (!s) continue;
            // The kernel is applied turned by 180 degrees, as a convolution demands: for 3 × 3 the
            // top left neighbour meets entry 8 and the bottom right one entry 0.
            const double k = p.matrix[n - 1 - (i * p.orderX + j)];
            for (int c = 0; c < 4; ++c) sum[c] += k * (*s)[size_t(c)];
          }
        }
        auto value = [&](int c) { return std::clamp(sum[c] / divisor + p.bias, 0.0, 1.0); };
        if (p.preserveAlpha) {
          // With preserveAlpha the kernel changes the colours alone and alpha comes from the pixel
          // itself. In mode 2 a pixel outside the input has none and stays transparent.
          const auto* own = at(x - edges.left(), y - edges.top());
          row[x] = premultiplied(value(0), value(1), value(2), own ? (*own)[3] : 0);
        } else {
          const double a = value(3);
          // Each channel is clamped on its own, so the colours are also held at the new alpha to
          // stay valid premultiplied values.
          auto c = [&](int k) { return int(std::lround(std::min(value(k), a) * 255)); };
          row[x] = qRgba(c(0), c(1), c(2), int(std::lround(a * 255)));
        }
      }
    }
  }

  // The picture at the kernel's resolution: each block of step × step pixels, from the plane's origin, holds
  // its mean (the kernel then reads one value a cell).
  // alphaWeighted: colours are unpremultiplied, so each counts by its alpha.
  template <typename Value>
  static void averageBlocks(std::vector<Value>& pixels, int w, int h, int originX, int originY, int stepX, int stepY,
                            bool alphaWeighted = false) {
    if (stepX <= 1 && stepY <= 1) return;
    // The start of the first block relative to the array's first pixel, which is 0 or negative.
    // With origin 5 and step 4 it is 4 − 5 = −1, so the first block covers 3 pixels of the array.
    const int firstX = floorDiv(originX, stepX) * stepX - originX, firstY = floorDiv(originY, stepY) * stepY - originY;
    for (int by = firstY; by < h; by += stepY) {
      for (int bx = firstX; bx < w; bx += stepX) {
        const int x0 = std::max(bx, 0), y0 = std::max(by, 0), x1 = std::min(bx + stepX, w), y1 = std::min(by + stepY, h);
        Value mean{};
        // Blocks cut off at the border are divided by the pixels they really have, so their mean
        // does not darken.
        const float count = float((x1 - x0) * (y1 - y0));
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x) {
            const Value& v = pixels[size_t(y) * w + x];
            if constexpr (std::is_same_v<Value, float>) {
              mean += v / count;
            } else {
              const float weight = alphaWeighted ? v[3] : 1;
              for (size_t c = 0; c < 3; ++c) mean[c] += v[c] * weight / count;
              mean[3] += v[3] / count;
            }
          }
        }
        if constexpr (!std::is_same_v<Value, float>) {
          // Dividing by the mean alpha ends the weighting. Without the weights, the meaningless
          // colour of transparent pixels would tint the mean of the visible ones.
          if (alphaWeighted)
            for (size_t c = 0; c < 3; ++c) mean[c] = mean[3] > 0 ? mean[c] / mean[3] : 0;
        }
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) pixels[size_t(y) * w + x] = mean;
      }
    }
  }

  // The input over the plane and margins of mx, my pixels round it, with what lies outside its area repeated
  // from its edges (edgeMode duplicate) or wrapped round from the other side (wrap).
  static QImage extendedEdges(const Result& in, bool wrap, int mx, int my) {
    QImage out(in.image.width() + 2 * mx, in.image.height() + 2 * my, in.image.format());
    const QRect area = in.area & in.image.rect();
    // The image is null when it could not be allocated, and an empty area offers no pixels to
    // repeat. Both leave before anything is read.
    if (out.isNull() || area.isEmpty()) {
      out.fill(Qt::transparent);
      return out;
    }
    const int w = area.width(), h = area.height();
    // Leads a coordinate back into the area. With first = 10 and size = 5, position 8 wraps to 13
    // and clamps to 10.
    auto inside = [&](int v, int first, int size) {
      return wrap ? first + ((v - first) % size + size) % size : std::clamp(v, first, first + size - 1);
    };
    for (int y = 0; y < out.height(); ++y) {
      const auto* from = reinterpret_cast<const QRgb*>(in.image.constScanLine(inside(y - my, area.top(), h)));
      auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < out.width(); ++x) row[x] = from[inside(x - mx, area.left(), w)];
    }
    return out;
  }

  // Rounds towards minus infinity for a positive b, where plain division rounds towards 0: −1 by 4
  // gives −1, so blocks left of the origin get numbers of their own.
  static int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

  // A result worked at the kernel's resolution (one value a block) brought back to the plane's: each pixel
  // blends the values of the four nearest blocks' centres. fromEdges: blocks count from the input's area (the
  // convolution's), else from the plane's origin.
  void smoothBlocks(const ECSVGFilterPrimitive& p, Result& out, bool fromEdges) const {
    const auto [stepX, stepY] = kernelSteps(p);
    const QRect area = out.area & out.image.rect();
    if ((stepX <= 1 && stepY <= 1) || area.isEmpty()) return;
    QPoint origin;
    if (fromEdges) origin = (named(p.in).area & out.image.rect()).topLeft();
    const int bx0 = floorDiv(area.left() - origin.x(), stepX), by0 = floorDiv(area.top() - origin.y(), stepY);
    const int bx1 = floorDiv(area.right() - origin.x(), stepX), by1 = floorDiv(area.bottom() - origin.y(), stepY);
    const int bw = bx1 - bx0 + 1, bh = by1 - by0 + 1;
    // Each block's value, read where the block lies inside the area.
    std::vector<std::array<float, 4>> blocks(size_t(bw) * bh);
    for (int j = 0; j < bh; ++j) {
      for (int i = 0; i < bw; ++i) {
        const int x = std::clamp(origin.x() + (bx0 + i) * stepX, area.left(), area.right());
        const int y = std::clamp(origin.y() + (by0 + j) * stepY, area.top(), area.bottom());
        const QRgb c = reinterpret_cast<const QRgb*>(out.image.constScanLine(y))[x];
        blocks[size_t(j) * bw + i] = {float(qRed(c)), float(qGreen(c)), float(qBlue(c)), float(qAlpha(c))};
      }
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(out.image.scanLine(y));
      // The pixel's centre measured in blocks, with whole numbers at the blocks' centres. With
      // step 4 and by0 = 0, row 5 gives 5.5 / 4 − 0.5 = 0.875, so block 1 weighs 0.875 and block 0
      // the rest. The clamp makes pixels before the first centre or past the last one take that
      // block's value unblended.
      const double fy = std::clamp((y - origin.y() + 0.5) / stepY - 0.5 - by0, 0.0, double(bh - 1));
      const int j = std::min(int(fy), bh - 1), j2 = std::min(j + 1, bh - 1);
      const double ty = fy - j;
      for (int x = area.left(); x <= area.right(); ++x) {
        const double fx = std::clamp((x - origin.x() + 0.5) / stepX - 0.5 - bx0, 0.0, double(bw - 1));
        const int i = std::min(int(fx), bw - 1), i2 = std::min(i + 1, bw - 1);
        const double tx = fx - i;
        int v[4];
        for (size_t c = 0; c < 4; ++c) {
          const double top = blocks[size_t(j) * bw + i][c] * (1 - tx) + blocks[size_t(j) * bw + i2][c] * tx;
          const double bottom = blocks[size_t(j2) * bw + i][c] * (1 - tx) + blocks[size_t(j2) * bw + i2][c] * tx;
          v[c] = int(std::lround(top * (1 - ty) + bottom * ty));
        }
        row[x] = qRgba(std::min(v[0], v[3]), std::min(v[1], v[3]), std::min(v[2], v[3]), v[3]);
      }
    }
  }

  // Pixels between kernel cells: one, or what kernelUnitLength asks for at the plane's density.
  std::pair<int, int> kernelSteps(const ECSVGFilterPrimitive& p) const {
    if (!p.kernelUnit) return {1, 1};
    // A unit of 1.5 at 2 pixels per user unit gives a step of 3. The lower limit of 1 matters, as
    // the steps are used as divisors and loop increments.
    auto step = [](double pixels) { return int(std::clamp(std::lround(pixels), 1L, 1024L)); };
    return {step(p.kernelUnit->first * m_sx), step(p.kernelUnit->second * m_sy)};
  }

  void light(const ECSVGFilterPrimitive& p, Result& out) const {
    using L = ECSVGFilterPrimitive::Light;
    // Lighting reads the input's alpha alone, as a height map, so no conversion to the primitive's
    // colour space is needed.
    const Result in = named(p.in);
    out.area = subregion(p, {p.in});
    if (out.area.isEmpty()) return;
    const int w = size().width(), h = size().height();
    std::vector<float> alpha(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(in.image.constScanLine(y));
      for (int x = 0; x < w; ++x) alpha[size_t(y) * w + x] = float(qAlpha(row[x]) / 255.0);
    }
    // Neighbours past the plane take the value of the edge pixel, so the surface is level there
    // rather than dropping to 0.
    auto a = [&](int x, int y) { return double(alpha[size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)]); };
    const QColor c = colourIn(p.flood, p.linearRGB).toRgb();
    const double lr = c.redF(), lg = c.greenF(), lb = c.blueF();
    const L& light = p.light;
    // Heights have no axis in the plane, so they are scaled by the mean of the two horizontal
    // scales.
    const double zScale = (m_sx + m_sy) / 2;
    const QPointF position = m_userToPlane.map(QPointF(light.x, light.y)),
                  target = m_userToPlane.map(QPointF(light.pointsAtX, light.pointsAtY));
    const double lz = light.z * zScale, tz = light.pointsAtZ * zScale;
    // The spot light's axis, from the light to the point it aims at. If both coincide it stays a
    // zero vector, and the test for minusLS below then gives no light.
    double sx = target.x() - position.x(), sy = target.y() - position.y(), sz = tz - lz;
    const double sLength = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (sLength > 0) sx /= sLength, sy /= sLength, sz /= sLength;
    // A cosine is never below −2, so without a cone angle the comparison below cuts off nothing.
    const double cone = light.coneAngle ? std::cos(qDegreesToRadians(std::fabs(*light.coneAngle))) : -2;
    const double az = qDegreesToRadians(light.azimuth), el = qDegreesToRadians(light.elevation);
    const bool specular = p.kind == ECSVGFilterPrimitive::SpecularLighting;
    const auto [u, v] = kernelSteps(p);
    averageBlocks(alpha, w, h, 0, 0, u, v);
    for (int y = out.area.top(); y <= out.area.bottom(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(out.image.scanLine(y));
      for (int x = out.area.left(); x <= out.area.right(); ++x) {
        // A Sobel slope with the weights 1, 2, 1, which add up to 4. If alpha rises from 0 on the
        // left to 1 on the right with a surfaceScale of 1, nx is −1 and the normal leans towards
        // the lower side.
        const double nx = -p.surfaceScale / 4 *
                          ((a(x + u, y - v) + 2 * a(x + u, y) + a(x + u, y + v)) -
                           (a(x - u, y - v) + 2 * a(x - u, y) + a(x - u, y + v)));
        const double ny = -p.surfaceScale / 4 *
                          ((a(x - u, y + v) + 2 * a(x, y + v) + a(x + u, y + v)) -
                           (a(x - u, y - v) + 2 * a(x, y - v) + a(x + u, y - v)));
        // The normal's z is always 1, so the length is at least 1 and safe as a divisor.
        const double nLength = std::sqrt(nx * nx + ny * ny + 1);
        double vx, vy, vz;
        double r = lr, g = lg, b = lb;
        if (light.type == L::Distant) {
          vx = std::cos(az) * std::cos(el), vy = std::sin(az) * std::cos(el), vz = std::sin(el);
        } else {
          // Points from the surface at its own height to the light, so raised parts of the surface
          // are closer to a low light.
          vx = position.x() - x, vy = position.y() - y, vz = lz - p.surfaceScale * a(x, y);
          const double length = std::sqrt(vx * vx + vy * vy + vz * vz);
          if (length > 0) vx /= length, vy /= length, vz /= length;
          if (light.type == L::Spot) {
            const double minusLS = -(vx * sx + vy * sy + vz * sz);
            // minusLS is the cosine of the angle between the spot's axis and the ray to this
            // pixel. Points behind the light or outside the cone get nothing; the others fade with
            // the exponent.
            const double f = minusLS <= 0 || minusLS < cone ? 0 : std::pow(minusLS, light.spotExponent);
            r *= f, g *= f, b *= f;
          }
        }
        if (specular) {
          // The halfway vector between the light and a viewer straight above, whose direction is
          // (0, 0, 1).
          double hx = vx, hy = vy, hz = vz + 1;
          const double hLength = std::sqrt(hx * hx + hy * hy + hz * hz);
          if (hLength > 0) hx /= hLength, hy /= hLength, hz /= hLength;
          const double nh = (nx * hx + ny * hy + hz) / nLength;
          // Slopes facing away are held at 0 before the power, as a negative base with a
          // fractional exponent gives NaN.
          const double f = p.lightingConstant * std::pow(std::max(0.0, nh), p.specularExponent);
          const double cr = std::min(1.0, f * r), cg = std::min(1.0, f * g), cb = std::min(1.0, f * b);
          // The colour is what the highlight adds, premultiplied by its brightest channel.
          auto level = [](double v) { return int(std::lround(v * 255)); };
          row[x] = qRgba(level(cr), level(cg), level(cb), level(std::max({cr, cg, cb})));
        } else {
          // Diffuse light is opaque whatever its brightness: unlit parts come out black, not
          // transparent. The specular branch instead leaves them transparent.
          const double f = p.lightingConstant * std::max(0.0, (nx * vx + ny * vy + vz) / nLength);
          row[x] = premultiplied(f * r, f * g, f * b, 1);
        }
      }
    }
  }

  const ECSVGFilter& m_filter;
  QRect m_region;
  QTransform m_userToPlane, m_canvasToPlane;
  // First the continuation along the rows, then along the columns, in pixels of the plane.
  std::optional<std::pair<Continuation, Continuation>> m_unbounded;
  Result m_source, m_last;
  QHash<QString, Result> m_results;
  int m_done = 0;
  double m_sx = 1, m_sy = 1;
};

// One filter of a list on the layer.
void applyOne(QImage& layer, const ECSVGFilter& filter, const QTransform& userToDevice,
              const QTransform& canvasToDevice) {
  const QRectF deviceRegion = canvasToDevice.mapRect(filter.region);
  // Rounds outwards to whole pixels, so pixels covered in part are kept: 2.3 to 5.1 gives the
  // pixels 2 to 5. The clamps keep huge regions within an int.
  const QRect whole(QPoint(int(std::floor(std::clamp(deviceRegion.left(), -1e9, 1e9))),
                           int(std::floor(std::clamp(deviceRegion.top(), -1e9, 1e9)))),
                    QPoint(int(std::ceil(std::clamp(deviceRegion.right(), -1e9, 1e9))) - 1,
                           int(std::ceil(std::clamp(deviceRegion.bottom(), -1e9, 1e9))) - 1));
  // Only the part of the region on the layer is worked on: the rest draws nothing here.
  const QRect area = whole & layer.rect();
  if (filter.primitives.empty() || area.isEmpty()) {
    layer.fill(Qt::transparent);  // an empty chain draws nothing
    return;
  }
  // A filter that would take more work than an image of it may is worked on at a lower density.
  // So does one that would take more than what is left of this thread's import: however many filters a
  // drawing holds, they take about the same time in all as the largest one alone could.
  const double work = stageWork(filter) * double(area.width()) * area.height();
  // Even when the thread's allowance is used up a filter may take leastWork, so late filters are
  // still drawn, though coarsely.
  const double allowed = std::max(ECSVGFilterEffects::leastWork, std::min(ECSVGFilterEffects::maxWork, workLeft));
  // Work grows with the area, hence the square root: a filter at four times its allowance runs at
  // half the density, with a quarter of the pixels.
  const double density = work > allowed ? std::sqrt(allowed / work) : 1;
  if (density < 1) coarsened = true;
  workLeft = std::max(0.0, workLeft - std::min(work, allowed));
  const QSize planeSize(std::max(1, int(std::ceil(area.width() * density))),
                        std::max(1, int(std::ceil(area.height() * density))));
  // Qt applies the left factor first, so the area's corner moves to the origin before the scaling.
  const QTransform layerToPlane =
      QTransform::fromTranslate(-area.x(), -area.y()) * QTransform::fromScale(density, density);
  // A coarser source is taken by its nearest pixels: a step for each of its own, however large the area.
  QImage source = density < 1 ? layer.copy(area).scaled(planeSize, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              : layer.copy(area);
  // Blurs continue past the edges where the area reaches the layer's and the layer goes on.
  std::optional<std::pair<Continuation, Continuation>> unbounded;
  if (continuation) {
    // A side counts only where the area touches the layer's edge. Elsewhere the region itself ends
    // there, and a blur must see transparency past it. Distances are scaled to the plane like the
    // pixels.
    auto pixels = [&](double d, bool atEdge) {
      return atEdge ? qint64(std::clamp(std::floor(d * density), 0.0, double(ECRaster::maxBoxRadius))) : qint64(0);
    };
    unbounded = std::pair(Continuation{pixels(continuation->left(), area.left() == 0),
                                       pixels(continuation->right(), area.right() == layer.width() - 1)},
                          Continuation{pixels(continuation->top(), area.top() == 0),
                                       pixels(continuation->bottom(), area.bottom() == layer.height() - 1)});
  }
  Evaluation evaluation(filter, source, QRect(QPoint(), planeSize), userToDevice * layerToPlane,
                        canvasToDevice * layerToPlane, unbounded);
  Result result = evaluation.run();
  // Layers are held in sRGB between filters, so the last result leaves linear light here.
  if (result.linear) convert(result.image, false);
  // The result replaces the layer instead of being painted over it, which also clears whatever lay
  // outside the filter's region.
  layer.fill(Qt::transparent);
  QPainter p(&layer);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(area), result.image, QRectF(QPointF(), QSizeF(planeSize)));
  // A region turned or skewed with the element is a parallelogram within the area: what lies past its
  // edges goes, smoothly.
  if (userToDevice.type() > QTransform::TxScale) {
    // Under the odd-even rule the polygon becomes a hole in the rectangle, and DestinationOut
    // erases all but that hole. The rectangle is one pixel larger on each side so that its own
    // smoothed border stays clear of the area.
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(QRectF(area).adjusted(-1, -1, 1, 1));
    outside.addPolygon(userToDevice.map(QPolygonF(filter.userRegion)));
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillPath(outside, Qt::black);
  }
}
}  // namespace

// Adds up the spread of the primitives in all filters of the list as if each fed the next, so
// branches that run side by side are counted too. At scale 1 a blur of deviation 2 followed by an
// offset of (3, 4) gives 6 + 5 = 11.
double ECSVGFilterEffects::reach(const ECSVGFilter& filter, const QTransform& userToCanvas) {
  const double sx = std::hypot(userToCanvas.m11(), userToCanvas.m12()),
               sy = std::hypot(userToCanvas.m21(), userToCanvas.m22());
  const double scale = std::max(sx, sy);
  double out = 0;
  for (const ECSVGFilter* f = &filter; f; f = f->next.get()) {
    for (const ECSVGFilterPrimitive& p : f->primitives) {
      using P = ECSVGFilterPrimitive;
      // Three boxes of a Gaussian's size reach about three standard deviations.
      if (p.kind == P::Blur || p.kind == P::DropShadow) out += 3 * std::max(p.stdDeviationX * sx, p.stdDeviationY * sy);
      if (p.kind == P::Offset || p.kind == P::DropShadow) out += std::hypot(p.dx, p.dy) * scale;
      if (p.kind == P::Morphology) out += std::max(p.radiusX * sx, p.radiusY * sy);
      // A map channel shifts by at most half the scale either way, as 0.5 means no shift.
      if (p.kind == P::DisplacementMap) out += std::fabs(p.scale) * scale / 2;
      if (p.kind == P::ConvolveMatrix) out += std::max(p.orderX, p.orderY);
      if (p.kind == P::DiffuseLighting || p.kind == P::SpecularLighting) out += 1;
      // A tile repeats what lies anywhere in the region.
      if (p.kind == P::Tile) return HUGE_VAL;
    }
  }
  // An infinite or NaN sum is reported as boundless, so callers have one value to test for.
  return std::isfinite(out) ? out : HUGE_VAL;
}

// Each filter clears the layer outside its own region, so the last one in the list decides where
// pixels can remain.
QRectF ECSVGFilterEffects::outputRegion(const ECSVGFilter& filter) {
  const ECSVGFilter* f = &filter;
  while (f->next) f = f->next.get();
  return f->region;
}

// Tells whether a chain may paint where its input is transparent. The kinds listed first move,
// spread or mix what is there. Any other kind answers true without a look at its values or at
// whether its result is used.
bool ECSVGFilterEffects::fillsRegion(const ECSVGFilter& filter) {
  for (const ECSVGFilter* f = &filter; f; f = f->next.get()) {
    for (const ECSVGFilterPrimitive& p : f->primitives) {
      using P = ECSVGFilterPrimitive;
      switch (p.kind) {
        case P::Blur:
        case P::Offset:
        case P::Merge:
        case P::Blend:
        case P::Morphology:
        case P::DropShadow:
        case P::DisplacementMap:
          break;
        case P::Composite:
          // With two transparent inputs the arithmetic result is k4 alone, so a positive k4
          // colours empty places.
          if (p.mode == 5 && p.k4 > 0) return true;
          break;
        default:
          return true;
      }
    }
  }
  return false;
}

// Lowers a scale so that the filters of the list, taken together, fit the allowance applyOne would
// grant now. The estimate goes with the square of the scale: four times too much work halves it.
// Nothing is taken from the allowance.
double ECSVGFilterEffects::affordableScale(const ECSVGFilter& filter, const QRectF& area, double scale) {
  double work = 0;
  for (const ECSVGFilter* f = &filter; f; f = f->next.get()) work += stageWork(*f);
  work *= area.width() * area.height() * scale * scale;
  const double allowed = std::max(leastWork, std::min(maxWork, workLeft));
  return work > allowed ? scale * std::sqrt(allowed / work) : scale;
}

// Reading also clears the flag, so a second call returns false unless another filter was coarsened
// in between.
bool ECSVGFilterEffects::takeCoarsened() { return std::exchange(coarsened, false); }

// Affects the calling thread alone, so it belongs on the thread that runs the import, before its
// first filter.
void ECSVGFilterEffects::resetWork() {
  workLeft = maxWorkPerImport;
  coarsened = false;
}

// Each filter works on what the one before it left in the layer, so the order of the list matters
// and the layer ends up holding the last result.
void ECSVGFilterEffects::apply(QImage& layer, const ECSVGFilter& filter, const QTransform& userToDevice,
                               const QTransform& canvasToDevice) {
  for (const ECSVGFilter* f = &filter; f; f = f->next.get()) applyOne(layer, *f, userToDevice, canvasToDevice);
}
