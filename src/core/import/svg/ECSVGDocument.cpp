#include "ECSVGDocument.h"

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
  if (clip) r = r.intersected(clip->boundingRect());
  return r;
}
