#pragma once
// Thin outlines of an overlay kept as pictures of their own, for overlays of many outlines of which a step
// changes few (the letter boxes of a text).

#include <QHash>
#include <QImage>
#include <QPen>
#include <QPolygonF>

class QPainter;

/// Each outline drawn once, alone and unclipped, into a picture of its device pixels; later draws blit the
/// picture. A blit leaves the same pixels however the painter's clip cuts the area, so a repaint of a few
/// pieces shows what a paint of everything shows, while a stroke through a clip of many pieces costs the
/// painter far more than a blit. Only cosmetic pens (their width is in device pixels); painters whose
/// device transform turns or shears, and outlines too large for a picture, are stroked directly.
class ECOutlinePictures {
 public:
  /// Strokes the outlines (the painter's coordinates), back to front, closed ones as polygons.
  void draw(QPainter& painter, const QList<QPolygonF>& outlines, const QPen& pen, bool closed);
  /// Bytes the pictures hold; the least recently drawn go first beyond the budget.
  qint64 bytes() const { return m_bytes; }
  void setBudget(qint64 bytes) { m_budget = bytes; }

 private:
  // An outline relative to its picture's origin, with what else its pixels depend on.
  struct Key {
    QPolygonF outline;
    QRgb colour = 0;
    double width = 0;
    int style = 0;
    bool closed = false;
    bool operator==(const Key&) const = default;
  };
  friend size_t qHash(const Key& key, size_t seed);
  struct Picture {
    QImage image;
    quint64 lastDrawn = 0;
  };
  const Picture& pictureFor(const Key& key, const QSize& size, const QPen& pen);
  void keepWithinBudget();

  QHash<Key, Picture> m_pictures;
  qint64 m_bytes = 0;
  qint64 m_budget = 32ll << 20;
  quint64 m_draws = 0;
};
