#pragma once
// A uniform grid over rectangles, each with an order number: which of them may hold a point, front-most last.
// Rectangles that would cover many cells sit on a list of their own that every query reads.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QVarLengthArray>
#include <optional>
#include <vector>

class ECObjectBoundsIndex {
 public:
  /// Drops everything and sizes the cells for count rectangles spread over area.
  void reset(const QRectF& area, qsizetype count);
  /// Adds the key or moves it to rect; order is kept from its first insert unless given again.
  void insert(const void* key, const QRectF& rect, qsizetype order);
  void update(const void* key, const QRectF& rect);
  bool contains(const void* key) const { return m_entries.contains(key); }
  qsizetype orderOf(const void* key) const { return m_entries.value(key).order; }
  qsizetype size() const { return m_entries.size(); }
  /// The keys whose rectangle holds point (edges included), by order, back to front.
  QList<const void*> keysAt(const QPointF& point) const;
  /// Appends the orders of the keys whose rectangle meets rect (edges included; rectangles that are not
  /// finite meet everything), repeats possible: see sortOrders.
  void appendOrdersMeeting(const QRectF& rect, std::vector<qsizetype>& out) const;
  /// Sorts and thins out orders appendOrdersMeeting collected from several rectangles.
  static void sortOrders(std::vector<qsizetype>& orders);
  /// The rectangle last given for key; none for a key not held.
  std::optional<QRectF> rectOf(const void* key) const;

 private:
  struct Entry {
    QRectF rect;
    qsizetype order = -1;
    bool oversized = false;
    int left = 0, top = 0, right = -1, bottom = -1;  // cells covered
  };
  static quint64 cellKey(int x, int y) { return (quint64(quint32(x)) << 32) | quint32(y); }
  int cellOf(double v) const;
  static bool meets(const Entry& e, const QRectF& r);
  void place(const void* key, Entry& e);
  void unplace(const void* key, const Entry& e);

  double m_cell = 64;
  QHash<const void*, Entry> m_entries;
  QHash<quint64, QVarLengthArray<const void*, 4>> m_cells;
  QList<const void*> m_oversized;
};
