#include "ECObjectBoundsIndex.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr qint64 maxCellsPerRect = 256;
}

void ECObjectBoundsIndex::reset(const QRectF& area, qsizetype count) {
  m_entries.clear();
  m_cells.clear();
  m_oversized.clear();
  // About four rectangles a cell when they are spread evenly.
  const double a = std::max(1.0, area.width() * area.height());
  m_cell = std::clamp(std::sqrt(4 * a / double(std::max<qsizetype>(1, count))), 4.0, 4096.0);
  m_entries.reserve(count);
}

int ECObjectBoundsIndex::cellOf(double v) const { return int(std::clamp(std::floor(v / m_cell), -1.0e9, 1.0e9)); }

void ECObjectBoundsIndex::place(const void* key, Entry& e) {
  if (!std::isfinite(e.rect.left()) || !std::isfinite(e.rect.top()) || !std::isfinite(e.rect.right()) ||
      !std::isfinite(e.rect.bottom())) {
    e.oversized = true;
  } else {
    const QRectF r = e.rect.normalized();
    e.left = cellOf(r.left()), e.right = cellOf(r.right());
    e.top = cellOf(r.top()), e.bottom = cellOf(r.bottom());
    e.oversized = qint64(e.right - e.left + 1) * qint64(e.bottom - e.top + 1) > maxCellsPerRect;
  }
  if (e.oversized) {
    m_oversized.append(key);
    return;
  }
  for (int x = e.left; x <= e.right; ++x) {
    for (int y = e.top; y <= e.bottom; ++y) m_cells[cellKey(x, y)].append(key);
  }
}

void ECObjectBoundsIndex::unplace(const void* key, const Entry& e) {
  if (e.oversized) {
    m_oversized.removeOne(key);
    return;
  }
  for (int x = e.left; x <= e.right; ++x) {
    for (int y = e.top; y <= e.bottom; ++y) {
      auto it = m_cells.find(cellKey(x, y));
      if (it == m_cells.end()) continue;
      auto& keys = *it;
      for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i] != key) continue;
        keys[i] = keys.back();
        keys.removeLast();
        break;
      }
      if (keys.isEmpty()) m_cells.erase(it);
    }
  }
}

void ECObjectBoundsIndex::insert(const void* key, const QRectF& rect, qsizetype order) {
  auto it = m_entries.find(key);
  if (it != m_entries.end())
    unplace(key, *it);
  else
    it = m_entries.insert(key, Entry{});
  it->rect = rect;
  it->order = order;
  place(key, *it);
}

void ECObjectBoundsIndex::update(const void* key, const QRectF& rect) {
  auto it = m_entries.find(key);
  if (it == m_entries.end()) return;
  unplace(key, *it);
  it->rect = rect;
  place(key, *it);
}

QList<const void*> ECObjectBoundsIndex::keysAt(const QPointF& point) const {
  QList<QPair<qsizetype, const void*>> hits;
  auto consider = [&](const void* key) {
    const Entry& e = m_entries.find(key).value();
    const QRectF r = e.rect.normalized();
    if (e.oversized && !std::isfinite(r.width() + r.height())) {
      hits.append({e.order, key});
    } else if (point.x() >= r.left() && point.x() <= r.right() && point.y() >= r.top() && point.y() <= r.bottom()) {
      hits.append({e.order, key});
    }
  };
  if (std::isfinite(point.x()) && std::isfinite(point.y())) {
    const auto it = m_cells.constFind(cellKey(cellOf(point.x()), cellOf(point.y())));
    if (it != m_cells.cend()) {
      for (const void* key : *it) consider(key);
    }
  }
  for (const void* key : m_oversized) consider(key);
  std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<const void*> out;
  out.reserve(hits.size());
  for (const auto& h : hits) out.append(h.second);
  return out;
}

bool ECObjectBoundsIndex::meets(const Entry& e, const QRectF& r) {
  const QRectF b = e.rect.normalized();
  if (e.oversized && !std::isfinite(b.width() + b.height())) return true;
  return b.left() <= r.right() && r.left() <= b.right() && b.top() <= r.bottom() && r.top() <= b.bottom();
}

void ECObjectBoundsIndex::appendOrdersMeeting(const QRectF& rectIn, std::vector<qsizetype>& out) const {
  const QRectF r = rectIn.normalized();
  if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.right()) || !std::isfinite(r.bottom())) {
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) out.push_back(it->order);
    return;
  }
  const int left = cellOf(r.left()), right = cellOf(r.right()), top = cellOf(r.top()), bottom = cellOf(r.bottom());
  const qint64 cells = (qint64(right) - left + 1) * (qint64(bottom) - top + 1);
  if (cells > qint64(m_cells.size()) || cells > qint64(m_entries.size())) {
    // More cells than there are keys: reading every key costs less.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
      if (meets(*it, r)) out.push_back(it->order);
    }
    return;
  }
  for (int x = left; x <= right; ++x) {
    for (int y = top; y <= bottom; ++y) {
      const auto it = m_cells.constFind(cellKey(x, y));
      if (it == m_cells.cend()) continue;
      for (const void* key : *it) {
        const Entry& e = m_entries.find(key).value();
        if (meets(e, r)) out.push_back(e.order);
      }
    }
  }
  for (const void* key : m_oversized) {
    const Entry& e = m_entries.find(key).value();
    if (meets(e, r)) out.push_back(e.order);
  }
}

void ECObjectBoundsIndex::sortOrders(std::vector<qsizetype>& orders) {
  std::sort(orders.begin(), orders.end());
  orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
}

std::optional<QRectF> ECObjectBoundsIndex::rectOf(const void* key) const {
  const auto it = m_entries.constFind(key);
  if (it == m_entries.cend()) return std::nullopt;
  return it->rect;
}
