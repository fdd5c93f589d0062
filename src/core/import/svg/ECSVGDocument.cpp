/*
 * Works out where a pattern's tiles and their content lie, and a node's outline and bounds on the
 * canvas. The tile from tileFor is what contentTransform expects as t, with the same box for both.
 * canvasPath and canvasBounds descend through groups, but only canvasBounds applies a node's clip.
 */
#include "ECSVGDocument.h"

#include "ECSVGValues.h"

QRectF ECSVGPattern::tileFor(const QRectF& box) const {
  if (!tileInBoundingBox) return tile;
  // Box (10, 20, 200 × 100) with tile (0.25, 0, 0.5 × 0.5) gives (60, 20, 100 × 50).
  return QRectF(box.x() + tile.x() * box.width(), box.y() + tile.y() * box.height(), tile.width() * box.width(),
                tile.height() * box.height());
}

QTransform ECSVGPattern::contentTransform(const QRectF& t, const QRectF& box) const {
  // Content starts at the tile's corner.
  if (viewBox) {
    ECSVGValues::AspectRatio ratio;
    ratio.none = stretch;
    ratio.slice = slice;
    ratio.alignX = alignX;
    ratio.alignY = alignY;
    return ECSVGValues::viewBoxTransform(*viewBox, ratio, QRectF(QPointF(), t.size())) * QTransform::fromTranslate(t.x(), t.y());
  }
  const QTransform units = contentInBoundingBox ? QTransform::fromScale(box.width(), box.height()) : QTransform();
  return units * QTransform::fromTranslate(t.x(), t.y());
}

QPainterPath ECSVGNode::canvasPath() const {
  switch (kind) {
    case Shape: return transform.map(path);
    case Text: return transform.map(textPath());
    case Image: {
      QPainterPath p;
      p.addRect(imageClip.isEmpty() ? imageRect : imageRect.intersected(imageClip));
      return transform.map(p);
    }
    case Group: break;
  }
  QPainterPath out;
  // The group's own transform is not applied, since each child's already leads to canvas points.
  for (const auto& c : children) out.addPath(c->canvasPath());
  return out;
}

QRectF ECSVGNode::canvasBounds() const {
  QRectF r;
  switch (kind) {
    case Shape: r = transform.map(path).boundingRect(); break;
    case Text: r = transform.map(textPath()).boundingRect(); break;
    case Image: r = transform.mapRect(imageClip.isEmpty() ? imageRect : imageRect.intersected(imageClip)); break;
    case Group:
      for (const auto& c : children) r = r.isNull() ? c->canvasBounds() : r.united(c->canvasBounds());
      break;
  }
  // Only the clip's bounding rectangle counts, so a round clip leaves bounds larger than what
  // shows.
  if (clip) r = r.intersected(clip->boundingRect());
  return r;
}
