/*
 * Finds which keyed rectangles touch a point or a set of rectangles, mostly without reading them
 * all. Each key owns a slot in m_entries until reset; a grid of square cells lists the slots
 * reaching each cell, and rectangles that are too large or not finite go to m_oversized, which
 * queries check as well. A change takes the slot out of its cells, sets the rectangle and places
 * it again, and all cells are rebuilt larger once the mean size outgrows them.
 */
#include "ECObjectBoundsIndex.h"

#include <algorithm>
#include <cmath>

namespace {
// A rectangle over 16 × 16 cells still goes into the grid; 17 × 16 makes 272 and goes to
// m_oversized.
constexpr qint64 maxCellsPerRect = 256;

bool isFinite(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) && std::isfinite(r.bottom());
}
}  // namespace

void ECObjectBoundsIndex::reset(const QRectF& area, qsizetype count) {
  m_slots.clear();
  m_entries.clear();
  m_cells.clear();
  m_oversized.clear();
  m_seen.clear();
  m_extentSum = 0;
  m_extentCount = 0;
  // About four rectangles a cell when they are spread evenly.
  const double a = std::max(1.0, area.width() * area.height());
  // For 100 rectangles in 1000 × 1000 this is the root of 40000, so cells of side 200: 25 cells
  // with four rectangles each.
  m_cell = std::clamp(std::sqrt(4 * a / double(std::max<qsizetype>(1, count))), 4.0, 4096.0);
  m_slots.reserve(count);
  m_entries.reserve(size_t(std::max<qsizetype>(0, count)));
}

// Rounds down, so a small negative value falls in cell -1 and not in 0. The clamp keeps the
// result, and a span of 2000000001 cells, within int; callers must pass finite values.
int ECObjectBoundsIndex::cellOf(double v) const { return int(std::clamp(std::floor(v / m_cell), -1.0e9, 1.0e9)); }

qsizetype ECObjectBoundsIndex::orderOf(const void* key) const {
  const auto it = m_slots.constFind(key);
  return it == m_slots.cend() ? -1 : m_entries[size_t(*it)].order;
}

double ECObjectBoundsIndex::extentOf(const QRectF& r) { return (std::abs(r.width()) + std::abs(r.height())) / 2; }

void ECObjectBoundsIndex::fitCells() {
  // Few rectangles cost little in any cells; the mean must clearly outgrow the cells before all move.
  if (m_extentCount < 64) return;
  const double mean = m_extentSum / double(m_extentCount);
  // With cells of 10 a mean of 20 changes nothing, while 21 rebuilds with cells of 21. Cells only
  // grow until the next reset.
  if (!(mean > 2 * m_cell) || m_cell >= 4096) return;
  m_cell = std::min(mean, 4096.0);
  m_cells.clear();
  m_oversized.clear();
  // place() adds every extent again, so the totals start from nothing.
  m_extentSum = 0;
  m_extentCount = 0;
  for (int slot = 0; slot < int(m_entries.size()); ++slot) place(slot);
}

void ECObjectBoundsIndex::place(int slot) {
  Entry& e = m_entries[size_t(slot)];
  if (!isFinite(e.rect)) {
    e.oversized = true;
  } else {
    const QRectF r = e.rect.normalized();
    // Stored because unplace() goes by these cells instead of working them out again.
    e.left = cellOf(r.left()), e.right = cellOf(r.right());
    e.top = cellOf(r.top()), e.bottom = cellOf(r.bottom());
    e.oversized = qint64(e.right - e.left + 1) * qint64(e.bottom - e.top + 1) > maxCellsPerRect;
  }
  if (e.oversized) {
    m_oversized.append(slot);
    return;
  }
  // Only rectangles in cells count towards their mean size: a few huge ones do not make every cell huge.
  m_extentSum += extentOf(e.rect);
  ++m_extentCount;
  const Held held{slot, int(std::clamp<qsizetype>(e.order, -1, std::numeric_limits<int>::max()))};
  for (int x = e.left; x <= e.right; ++x) {
    for (int y = e.top; y <= e.bottom; ++y) m_cells[cellKey(x, y)].append(held);
  }
}

// Must run while the entry still has the rectangle it was placed with: the extent taken off here
// has to equal the one place() added.
void ECObjectBoundsIndex::unplace(int slot) {
  const Entry& e = m_entries[size_t(slot)];
  if (e.oversized) {
    m_oversized.removeOne(slot);
    return;
  }
  m_extentSum -= extentOf(e.rect);
  --m_extentCount;
  for (int x = e.left; x <= e.right; ++x) {
    for (int y = e.top; y <= e.bottom; ++y) {
      auto it = m_cells.find(cellKey(x, y));
      if (it == m_cells.end()) continue;
      auto& held = *it;
      for (qsizetype i = 0; i < held.size(); ++i) {
        if (held[i].slot != slot) continue;
        // The last one fills the hole, as the sequence within a cell means nothing; keysAt sorts
        // its hits.
        held[i] = held.back();
        held.removeLast();
        break;
      }
      // Empty cells go, so that m_cells.size() counts occupied ones when a query weighs its cost.
      if (held.isEmpty()) m_cells.erase(it);
    }
  }
}

void ECObjectBoundsIndex::insert(const void* key, const QRectF& rect, qsizetype order) {
  auto it = m_slots.find(key);
  if (it != m_slots.end()) {
    unplace(*it);
  } else {
    it = m_slots.insert(key, int(m_entries.size()));
    m_entries.push_back(Entry{});
    m_entries.back().key = key;
  }
  Entry& e = m_entries[size_t(*it)];
  e.rect = rect;
  e.order = order;
  place(*it);
  fitCells();
}

void ECObjectBoundsIndex::update(const void* key, const QRectF& rect) {
  const auto it = m_slots.constFind(key);
  if (it == m_slots.cend()) return;
  Entry& e = m_entries[size_t(*it)];
  // A small move mostly stays within the same cells: nothing to take out and put back then.
  if (!e.oversized && isFinite(rect)) {
    const QRectF r = rect.normalized();
    if (cellOf(r.left()) == e.left && cellOf(r.right()) == e.right && cellOf(r.top()) == e.top &&
        cellOf(r.bottom()) == e.bottom) {
      // Cells hold slots and orders but no rectangles, so only the entry and the running sum need
      // to change.
      m_extentSum += extentOf(rect) - extentOf(e.rect);
      e.rect = rect;
      return;
    }
  }
  unplace(*it);
  e.rect = rect;
  place(*it);
  fitCells();
}

bool ECObjectBoundsIndex::meets(const Entry& e, const QRectF& r) {
  const QRectF b = e.rect.normalized();
  if (e.oversized && !std::isfinite(b.width() + b.height())) return true;
  // Touching edges count: 0 to 10 meets 10 to 20, and a point works as a rectangle of no size.
  return b.left() <= r.right() && r.left() <= b.right() && b.top() <= r.bottom() && r.top() <= b.bottom();
}

QList<const void*> ECObjectBoundsIndex::keysAt(const QPointF& point) const {
  QList<QPair<qsizetype, const void*>> hits;
  const QRectF at(point, QSizeF(0, 0));
  auto consider = [&](int slot) {
    const Entry& e = m_entries[size_t(slot)];
    if (meets(e, at)) hits.append({e.order, e.key});
  };
  if (std::isfinite(point.x()) && std::isfinite(point.y())) {
    // One cell is enough: a rectangle that contains the point was also placed in the point's cell,
    // unless it is oversized.
    const auto it = m_cells.constFind(cellKey(cellOf(point.x()), cellOf(point.y())));
    if (it != m_cells.cend()) {
      for (const Held& h : *it) consider(h.slot);
    }
  }
  for (const int slot : m_oversized) consider(slot);
  std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<const void*> out;
  out.reserve(hits.size());
  for (const auto& h : hits) out.append(h.second);
  return out;
}

void ECObjectBoundsIndex::appendOrdersMeeting(const QList<QRectF>& rects, std::vector<qsizetype>& out, qsizetype fromOrder,
                                              qsizetype toOrder) const {
  if (m_entries.empty() || fromOrder >= toOrder) return;
  if (m_seen.size() != m_entries.size()) m_seen.assign(m_entries.size(), 0);
  // Stamps of earlier calls differ from m_query, so m_seen needs no clearing per call. At the wrap
  // to 0 old stamps could match again, hence the fresh start at 1. This const method writes both
  // members, so calls on one index must not overlap.
  if (++m_query == 0) {
    std::fill(m_seen.begin(), m_seen.end(), 0);
    m_query = 1;
  }
  auto consider = [&](int slot, const QRectF& r) {
    const Entry& e = m_entries[size_t(slot)];
    if (m_seen[size_t(slot)] == m_query || e.order < fromOrder || e.order >= toOrder || !meets(e, r)) return;
    m_seen[size_t(slot)] = m_query;
    out.push_back(e.order);
  };
  for (const QRectF& rectIn : rects) {
    const QRectF r = rectIn.normalized();
    if (!isFinite(r)) {
      for (int slot = 0; slot < int(m_entries.size()); ++slot) {
        const Entry& e = m_entries[size_t(slot)];
        if (m_seen[size_t(slot)] == m_query || e.order < fromOrder || e.order >= toOrder) continue;
        m_seen[size_t(slot)] = m_query;
        out.push_back(e.order);
      }
      // Every key in the order range has been added by now; further rectangles could add none.
      return;
    }
    const int left = cellOf(r.left()), right = cellOf(r.right()), top = cellOf(r.top()), bottom = cellOf(r.bottom());
    const qint64 cells = (qint64(right) - left + 1) * (qint64(bottom) - top + 1);
    if (cells > qint64(m_cells.size()) || cells > qint64(m_entries.size())) {
      // More cells than there are keys: reading every key costs less.
      for (int slot = 0; slot < int(m_entries.size()); ++slot) consider(slot, r);
      // The loop above read the oversized slots too, so their own pass below is skipped.
      continue;
    }
    for (int x = left; x <= right; ++x) {
      for (int y = top; y <= bottom; ++y) {
        const auto it = m_cells.constFind(cellKey(x, y));
        if (it == m_cells.cend()) continue;
        for (const Held& h : *it) {
          // Outside the range by the order held beside it; one held at int's end may lie past it and is read.
          if (h.order != std::numeric_limits<int>::max() && (h.order < fromOrder || h.order >= toOrder)) continue;
          consider(h.slot, r);
        }
      }
    }
    for (const int slot : m_oversized) consider(slot, r);
  }
}

std::optional<QRectF> ECObjectBoundsIndex::rectOf(const void* key) const {
  const auto it = m_slots.constFind(key);
  if (it == m_slots.cend()) return std::nullopt;
  return m_entries[size_t(*it)].rect;
}
