#pragma once
// A bit per pixel of an area: which of its pixels an opaque drawing covers. Rectangles are in its pixels and
// lie inside the area.

#include <QRect>
#include <QSize>
#include <QtGlobal>
#include <algorithm>
#include <bit>
#include <climits>
#include <vector>

class ECCoverMask {
 public:
  explicit ECCoverMask(const QSize& size)
      : m_words((size.width() + 63) / 64), m_bits(size_t(m_words) * size_t(std::max(size.height(), 0)), 0) {}

  void cover(const QRect& r) {
    forEachWord(r, [](quint64& word, quint64 bits, int, int) {
      word |= bits;
      return true;
    });
  }
  void clear() { std::fill(m_bits.begin(), m_bits.end(), 0); }
  /// Whether every pixel of r is covered.
  bool covers(const QRect& r) {
    bool all = true;
    forEachWord(r, [&](quint64& word, quint64 bits, int, int) { return all = (word & bits) == bits; });
    return all;
  }
  /// The bounds of what r leaves uncovered; empty when all of it is covered.
  QRect uncovered(const QRect& r) {
    int x0 = INT_MAX, x1 = INT_MIN, y0 = INT_MAX, y1 = INT_MIN;
    forEachWord(r, [&](quint64& word, quint64 bits, int x, int y) {
      const quint64 open = ~word & bits;
      if (!open) return true;
      x0 = std::min(x0, x + std::countr_zero(open));
      x1 = std::max(x1, x + 63 - std::countl_zero(open));
      y0 = std::min(y0, y);
      y1 = y;
      return true;
    });
    return y0 == INT_MAX ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
  }

 private:
  // f(word, the bits of r in it, the word's first column, its row) for each word that r meets, until f
  // answers false.
  template <typename F>
  void forEachWord(const QRect& r, F f) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      quint64* row = m_bits.data() + size_t(y) * size_t(m_words);
      for (int w = r.left() / 64; w <= r.right() / 64; ++w) {
        const int from = std::max(r.left(), w * 64) - w * 64, to = std::min(r.right(), w * 64 + 63) - w * 64;
        const quint64 bits = (to == 63 ? ~quint64(0) : (quint64(1) << (to + 1)) - 1) & ~((quint64(1) << from) - 1);
        if (!f(row[w], bits, w * 64, y)) return;
      }
    }
  }

  int m_words;
  std::vector<quint64> m_bits;
};
