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
    const Span s(r);
    if (s.empty) return;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      quint64* row = rowAt(y);
      if (s.first == s.last) {
        row[s.first] |= s.firstBits & s.lastBits;
        continue;
      }
      row[s.first] |= s.firstBits;
      std::fill(row + s.first + 1, row + s.last, ~quint64(0));
      row[s.last] |= s.lastBits;
    }
  }
  void clear() { std::fill(m_bits.begin(), m_bits.end(), 0); }
  /// Whether every pixel of r is covered.
  bool covers(const QRect& r) const {
    const Span s(r);
    if (s.empty) return true;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const quint64* row = rowAt(y);
      if (s.first == s.last) {
        const quint64 bits = s.firstBits & s.lastBits;
        if ((row[s.first] & bits) != bits) return false;
        continue;
      }
      if ((row[s.first] & s.firstBits) != s.firstBits || (row[s.last] & s.lastBits) != s.lastBits) return false;
      for (int w = s.first + 1; w < s.last; ++w) {
        if (row[w] != ~quint64(0)) return false;
      }
    }
    return true;
  }
  /// The bounds of what r leaves uncovered; empty when all of it is covered.
  QRect uncovered(const QRect& r) const {
    const Span s(r);
    if (s.empty) return {};
    int x0 = INT_MAX, x1 = INT_MIN, y0 = INT_MAX, y1 = INT_MIN;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const quint64* row = rowAt(y);
      bool open = false;
      for (int w = s.first; w <= s.last; ++w) {
        const quint64 bits = (w == s.first ? s.firstBits : ~quint64(0)) & (w == s.last ? s.lastBits : ~quint64(0));
        const quint64 gaps = ~row[w] & bits;
        if (!gaps) continue;
        x0 = std::min(x0, w * 64 + std::countr_zero(gaps));
        x1 = std::max(x1, w * 64 + 63 - std::countl_zero(gaps));
        open = true;
      }
      if (!open) continue;
      y0 = std::min(y0, y);
      y1 = y;
    }
    return y0 == INT_MAX ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
  }

 private:
  // The words a rectangle's columns fall in, and its bits in the first and the last of them: the same for
  // each of its rows.
  struct Span {
    explicit Span(const QRect& r) : empty(r.isEmpty()) {
      if (empty) return;
      first = r.left() / 64;
      last = r.right() / 64;
      firstBits = ~quint64(0) << (r.left() % 64);
      const int to = r.right() % 64;
      lastBits = to == 63 ? ~quint64(0) : (quint64(1) << (to + 1)) - 1;
    }
    bool empty;
    int first = 0, last = 0;
    quint64 firstBits = 0, lastBits = 0;
  };
  quint64* rowAt(int y) { return m_bits.data() + size_t(y) * size_t(m_words); }
  const quint64* rowAt(int y) const { return m_bits.data() + size_t(y) * size_t(m_words); }

  int m_words;
  std::vector<quint64> m_bits;
};
