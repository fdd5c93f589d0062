/*
 * Turns an image into planes of Lab colour and alpha, then divides it into connected regions of
 * similar pixels. ECLabImage::fromImage fills the planes; ecComputeSuperpixels reads them, places
 * centres on a grid, alternately labels pixels by their nearest centre and moves the centres to
 * the mean of their pixels, and finally splits or merges the result into connected pieces. The
 * parallel parts need no locks because tasks write to separate rows or separate sums; the last
 * pass is serial, since a piece may span many rows.
 */
#include "ECSuperpixels.h"

#include "ECParallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {
constexpr int kIterations = 6;
constexpr float kCompactness = 10.0f;  // weight of distance against colour, in Lab units per region side
constexpr int kRowsPerTask = 32;

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float labF(float t) {
  // Both branches meet at e: its cube root is 6/29, and k times e is 8, so the line gives (8 + 16)
  // / 116, also 6/29. Changing one constant alone would open a step in dark colours.
  constexpr float e = 216.0f / 24389.0f, k = 24389.0f / 27.0f;
  return t > e ? std::cbrt(t) : (k * t + 16.0f) / 116.0f;
}

struct Centre {
  float L, a, b, alpha, x, y;
};

// Rounds up so that a short last band gets a task: 100 rows make 4 tasks, the last covering rows
// 96 to 99. The loops turn a task number back into rows with the same constant.
qsizetype rowTasks(int height) { return (height + kRowsPerTask - 1) / kRowsPerTask; }
}  // namespace

ECLabImage ECLabImage::fromImage(const QImage& source) {
  ECLabImage lab;
  if (source.isNull()) return lab;
  const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  lab.width = image.width();
  lab.height = image.height();
  const size_t n = size_t(lab.width) * size_t(lab.height);
  lab.L.resize(n);
  lab.a.resize(n);
  lab.b.resize(n);
  lab.alpha.resize(n);
  std::array<float, 256> linear{};
  for (int i = 0; i < 256; ++i) linear[size_t(i)] = srgbToLinear(i / 255.0f);
  ecParallelFor(rowTasks(lab.height), [&](qsizetype task) {
    const int y0 = int(task) * kRowsPerTask, y1 = std::min(lab.height, y0 + kRowsPerTask);
    for (int y = y0; y < y1; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < lab.width; ++x) {
        const QRgb p = row[x];
        const int white = 255 - qAlpha(p);  // premultiplied over white
        // The clamp keeps the index inside the table if a channel exceeds its alpha: 200 with
        // alpha 100 would otherwise ask for entry 355.
        const float r = linear[size_t(std::min(255, qRed(p) + white))];
        const float g = linear[size_t(std::min(255, qGreen(p) + white))];
        const float bl = linear[size_t(std::min(255, qBlue(p) + white))];
        // Dividing by 0.95047 and 1.08883, the sums of their matrix rows, makes white come out as
        // X = Y = Z = 1 and so with a and b at about zero.
        const float X = (0.4124564f * r + 0.3575761f * g + 0.1804375f * bl) / 0.95047f;
        const float Y = 0.2126729f * r + 0.7151522f * g + 0.0721750f * bl;
        const float Z = (0.0193339f * r + 0.1191920f * g + 0.9503041f * bl) / 1.08883f;
        const float fx = labF(X), fy = labF(Y), fz = labF(Z);
        const size_t i = size_t(y) * size_t(lab.width) + size_t(x);
        lab.L[i] = 116.0f * fy - 16.0f;
        lab.a[i] = 500.0f * (fx - fy);
        lab.b[i] = 200.0f * (fy - fz);
        lab.alpha[i] = qAlpha(p) * (100.0f / 255.0f);
      }
    }
  });
  return lab;
}

ECSuperpixelLevel ecComputeSuperpixels(const ECLabImage& lab, int regionSide, const std::atomic<bool>& cancel,
                                       const std::function<void(double)>& progress) {
  ECSuperpixelLevel level;
  const int w = lab.width, h = lab.height;
  if (w <= 0 || h <= 0) return level;
  regionSide = std::max(1, regionSide);
  // The count is rounded first and the step derived from it, so the grid fills the image without a
  // narrow last column: width 100 with side 30 gives 3 columns of about 33.3 pixels.
  const int nx = std::max(1, int(std::lround(double(w) / regionSide)));
  const int ny = std::max(1, int(std::lround(double(h) / regionSide)));
  const float stepX = float(w) / nx, stepY = float(h) / ny;
  // Makes a distance of one region side cost as much as a colour difference of kCompactness: for
  // cells of 20 × 20 the weight is 100 / 400 = 0.25, and 20 pixels apart adds 0.25 × 400 = 100,
  // which is 10 squared.
  const float spatialWeight = (kCompactness * kCompactness) / (stepX * stepY);
  const size_t pixelCount = size_t(w) * size_t(h);
  const auto index = [w](int x, int y) { return size_t(y) * size_t(w) + size_t(x); };

  // Centres start on the grid, moved to the lowest colour gradient of their 3 × 3 neighbourhood so that
  // none starts on an edge.
  std::vector<Centre> centres(size_t(nx) * size_t(ny));
  const auto gradient = [&](int x, int y) {
    const size_t l = index(std::max(0, x - 1), y), r = index(std::min(w - 1, x + 1), y);
    const size_t u = index(x, std::max(0, y - 1)), d = index(x, std::min(h - 1, y + 1));
    const auto sq = [](float v) { return v * v; };
    return sq(lab.L[r] - lab.L[l]) + sq(lab.a[r] - lab.a[l]) + sq(lab.b[r] - lab.b[l]) + sq(lab.L[d] - lab.L[u]) +
           sq(lab.a[d] - lab.a[u]) + sq(lab.b[d] - lab.b[u]);
  };
  for (int cy = 0; cy < ny; ++cy) {
    for (int cx = 0; cx < nx; ++cx) {
      int bx = std::min(w - 1, int((cx + 0.5f) * stepX)), by = std::min(h - 1, int((cy + 0.5f) * stepY));
      float best = std::numeric_limits<float>::max();
      int px = bx, py = by;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = std::clamp(bx + dx, 0, w - 1), y = std::clamp(by + dy, 0, h - 1);
          const float g = gradient(x, y);
          if (g < best) best = g, px = x, py = y;
        }
      }
      const size_t i = index(px, py);
      centres[size_t(cy) * size_t(nx) + size_t(cx)] = {lab.L[i],     lab.a[i],  lab.b[i],
                                                       lab.alpha[i], float(px), float(py)};
    }
  }

  // Assignment looks at the centres of the 3 × 3 grid cells around a pixel's own cell (each centre stays near
  // its cell), so every pixel is decided independently and rows run in parallel.
  std::vector<int32_t> labels(pixelCount, 0);
  const int totalSteps = kIterations + 1;
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    if (cancel.load()) return {};
    ecParallelFor(rowTasks(h), [&](qsizetype task) {
      if (cancel.load()) return;
      const int y0 = int(task) * kRowsPerTask, y1 = std::min(h, y0 + kRowsPerTask);
      for (int y = y0; y < y1; ++y) {
        const int cy = std::min(ny - 1, int(y / stepY));
        for (int x = 0; x < w; ++x) {
          const int cx = std::min(nx - 1, int(x / stepX));
          const size_t i = index(x, y);
          const float L = lab.L[i], A = lab.a[i], B = lab.b[i], Al = lab.alpha[i];
          float best = std::numeric_limits<float>::max();
          int32_t bestLabel = int32_t(cy * nx + cx);
          for (int gy = std::max(0, cy - 1); gy <= std::min(ny - 1, cy + 1); ++gy) {
            for (int gx = std::max(0, cx - 1); gx <= std::min(nx - 1, cx + 1); ++gx) {
              const int32_t k = int32_t(gy * nx + gx);
              const Centre& c = centres[size_t(k)];
              const float dL = L - c.L, dA = A - c.a, dB = B - c.b, dAl = Al - c.alpha;
              const float dx = float(x) - c.x, dy = float(y) - c.y;
              const float d = dL * dL + dA * dA + dB * dB + dAl * dAl + spatialWeight * (dx * dx + dy * dy);
              if (d < best) best = d, bestLabel = k;
            }
          }
          labels[i] = bestLabel;
        }
      }
    });
    // Update: each centre moves to the mean of its pixels, summed per band of rows and then added up.
    const qsizetype bands = std::min<qsizetype>(8, rowTasks(h));
    std::vector<std::vector<double>> sums(size_t(bands), std::vector<double>(centres.size() * 7, 0.0));
    ecParallelFor(bands, [&](qsizetype band) {
      std::vector<double>& s = sums[size_t(band)];
      const int y0 = int(h * band / bands), y1 = int(h * (band + 1) / bands);
      for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < w; ++x) {
          const size_t i = index(x, y);
          double* c = &s[size_t(labels[i]) * 7];
          c[0] += lab.L[i], c[1] += lab.a[i], c[2] += lab.b[i], c[3] += lab.alpha[i], c[4] += x, c[5] += y, c[6] += 1;
        }
      }
    });
    for (size_t k = 0; k < centres.size(); ++k) {
      double t[7] = {};
      for (const auto& s : sums)
        for (int j = 0; j < 7; ++j) t[j] += s[k * 7 + size_t(j)];
      // A centre that won no pixels stays where it was; dividing by its zero count would make it
      // NaN, and it could never win a comparison again.
      if (t[6] <= 0) continue;
      centres[k] = {float(t[0] / t[6]), float(t[1] / t[6]), float(t[2] / t[6]),
                    float(t[3] / t[6]), float(t[4] / t[6]), float(t[5] / t[6])};
    }
    if (progress) progress(double(iteration + 1) / totalSteps);
  }
  // A flag raised during the last round makes tasks skip their rows and leaves the labels half
  // renewed; this check throws them away.
  if (cancel.load()) return {};

  // Connectivity: every 4-connected piece becomes its own label; pieces smaller than a quarter of a region
  // join the neighbouring label met before them in scan order.
  const size_t minimumPiece = size_t(std::max(1.0f, stepX * stepY / 4.0f));
  std::vector<int32_t> out(pixelCount, -1);
  std::vector<size_t> piece;
  std::vector<QRect> bounds;
  int32_t next = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t start = index(x, y);
      if (out[start] >= 0) continue;
      int32_t adjacent = -1;
      // The left or upper neighbour was scanned earlier and has its final label. The pixel at 0, 0
      // has neither, so its piece keeps a label of its own however small it is.
      if (x > 0)
        adjacent = out[start - 1];
      else if (y > 0)
        adjacent = out[start - size_t(w)];
      const int32_t original = labels[start];
      piece.clear();
      out[start] = next;
      piece.push_back(start);
      // piece is both the queue and the record of the flood fill; it grows during the loop, so it
      // is walked by index, which stays valid when the vector reallocates.
      for (size_t p = 0; p < piece.size(); ++p) {
        const size_t i = piece[p];
        const int px = int(i % size_t(w)), py = int(i / size_t(w));
        const auto visit = [&](size_t j) {
          if (out[j] < 0 && labels[j] == original) {
            out[j] = next;
            piece.push_back(j);
          }
        };
        if (px > 0) visit(i - 1);
        if (px + 1 < w) visit(i + 1);
        if (py > 0) visit(i - size_t(w));
        if (py + 1 < h) visit(i + size_t(w));
      }
      int32_t label = next;
      if (piece.size() < minimumPiece && adjacent >= 0) label = adjacent;
      int left = w, top = h, right = -1, bottom = -1;
      for (size_t i : piece) {
        out[i] = label;
        const int px = int(i % size_t(w)), py = int(i / size_t(w));
        left = std::min(left, px), right = std::max(right, px), top = std::min(top, py), bottom = std::max(bottom, py);
      }
      const QRect box(QPoint(left, top), QPoint(right, bottom));
      // A merged piece leaves next as it was, and the number goes to the following piece. Labels
      // thus stay without gaps and bounds[label] is the box of that label. With cells of 20 × 20,
      // a piece of 99 pixels merges and one of 100 stays.
      if (label == next) {
        bounds.push_back(box);
        ++next;
      } else {
        bounds[size_t(label)] |= box;
      }
    }
  }
  if (progress) progress(1.0);
  level.width = w;
  level.height = h;
  level.labels = std::move(out);
  level.bounds = std::move(bounds);
  return level;
}
