#pragma once
// Superpixels by simple linear iterative clustering (SLIC) in CIELAB with alpha, on a working copy of the
// image. Our own implementation: Debian's only packaged one (OpenCV's contrib modules) brings in Qt 5.

#include <QImage>
#include <QRect>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

/// A working copy in CIELAB (L 0…100, a and b about −100…100) with alpha scaled to 0…100; colours are
/// composited over white first so that transparent pixels look alike.
struct ECLabImage {
  int width = 0;
  int height = 0;
  std::vector<float> L, a, b, alpha;

  static ECLabImage fromImage(const QImage& image);
};

/// One detail level: a label per working pixel (0 … count − 1, each label one 4-connected region) and each
/// label's bounding box in working pixels.
struct ECSuperpixelLevel {
  int width = 0;
  int height = 0;
  std::vector<int32_t> labels;
  std::vector<QRect> bounds;

  int labelCount() const { return int(bounds.size()); }
  int labelAt(int x, int y) const { return labels[size_t(y) * size_t(width) + size_t(x)]; }
};

/// Clusters into regions of about regionSide × regionSide pixels. progress(fraction of this level) may be
/// called from any thread; a set cancel flag ends early with an empty level.
ECSuperpixelLevel ecComputeSuperpixels(const ECLabImage& lab, int regionSide, const std::atomic<bool>& cancel,
                                       const std::function<void(double)>& progress);
