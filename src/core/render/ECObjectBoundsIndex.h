#pragma once
// A uniform grid over rectangles, each with an order number: which of them may hold a point, front-most last.
// Rectangles that would cover many cells sit on a list of their own that every query reads. Cells start sized
// for the count of rectangles and grow to their mean size when they turn out larger: rectangles much larger
// than a cell would sit in many cells each, and every query would read each of them many times.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QVarLengthArray>
#include <limits>
#include <optional>
#include <vector>

class ECObjectBoundsIndex {
 public:
  /// Drops everything and sizes the cells for count rectangles spread over area.
  void reset(const QRectF& area, qsizetype count);
  /// Adds the key or moves it to rect; order is kept from its first insert unless given again.
  void insert(const void* key, const QRectF& rect, qsizetype order);
  void update(const void* key, const QRectF& rect);
  bool contains(const void* key) const { return m_slots.contains(key); }
  qsizetype orderOf(const void* key) const;
  qsizetype size() const { return m_slots.size(); }
  /// The keys whose rectangle holds point (edges included), by order, back to front.
  QList<const void*> keysAt(const QPointF& point) const;
  /// Appends, each once, the orders within [fromOrder, toOrder) of the keys whose rectangle meets one of rects
  /// (edges included; rectangles that are not finite meet everything), in no particular order.
  void appendOrdersMeeting(const QList<QRectF>& rects, std::vector<qsizetype>& out, qsizetype fromOrder = 0,
                           qsizetype toOrder = std::numeric_limits<qsizetype>::max()) const;
  /// The rectangle last given for key; none for a key not held.
  std::optional<QRectF> rectOf(const void* key) const;

 private:
  struct Entry {
    const void* key = nullptr;
    QRectF rect;
    qsizetype order = -1;
    bool oversized = false;
    int left = 0, top = 0, right = -1, bottom = -1;  // cells covered
  };
  static quint64 cellKey(int x, int y) { return (quint64(quint32(x)) << 32) | quint32(y); }
  int cellOf(double v) const;
  static bool meets(const Entry& e, const QRectF& r);
  void place(int slot);
  void unplace(int slot);
  static double extentOf(const QRectF& r);
  /// Cells far smaller than the rectangles' mean size are made as large as it.
  void fitCells();

  double m_cell = 64;
  QHash<const void*, int> m_slots;  // into m_entries
  std::vector<Entry> m_entries;
  // Each cell's entries with their order beside them: a query for a range of orders (the objects above a
  // drag's lowest) passes over the others without reading their entries, a cache miss each at 100,000.
  struct Held {
    int slot;
    int order;  // clamped into int; an entry past it is read to tell
  };
  QHash<quint64, QVarLengthArray<Held, 4>> m_cells;
  QList<int> m_oversized;
  // The sum of the mean sides of the rectangles in cells (not oversized), and their number.
  double m_extentSum = 0;
  qsizetype m_extentCount = 0;
  // Per entry, the query that reported it last, so that a query reports each once.
  mutable std::vector<quint32> m_seen;
  mutable quint32 m_query = 0;
};
