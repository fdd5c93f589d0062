#include "ECBaseObject.h"

#include "ECUndoManager.h"

#include <QPainter>
#include <cmath>

namespace {
bool isFinitePoint(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
bool isUsableFactor(double f) { return std::isfinite(f) && f > 0; }
// A quarter turn (or three) swaps which canvas axis a frame side lies along.
bool isQuarterTurned(double degrees) {
  const double r = std::fmod(std::abs(degrees), 180.0);
  return std::abs(r - 90.0) < 45.0;
}
}  // namespace

void ECBaseObject::storePosition(const QPointF& p) {
  if (isFinitePoint(p)) m_position = p;
}

void ECBaseObject::storeSize(const QSizeF& s) {
  const double w = std::isfinite(s.width()) ? std::max(0.0, s.width()) : 0.0;
  const double h = std::isfinite(s.height()) ? std::max(0.0, s.height()) : 0.0;
  m_size = QSizeF(w, h);
}

void ECBaseObject::storeRotation(double degrees) {
  if (!supportsRotation() || !std::isfinite(degrees)) {
    m_rotation = 0;
    return;
  }
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  if (r >= 360.0) r = 0;
  m_rotation = r;
}

void ECBaseObject::storeFrame(const QRectF& r) {
  storePosition(r.topLeft());
  storeSize(r.size());
}

QPainterPath ECBaseObject::localOutlinePath() const {
  QPainterPath path;
  const QSizeF s = size();
  if (s.width() > 0 || s.height() > 0) path.addRect(QRectF(QPointF(0, 0), s));
  return path;
}

QTransform ECBaseObject::objectToCanvasTransform() const {
  const QSizeF s = size();
  const QPointF p = position();
  QTransform t;
  t.translate(p.x() + s.width() / 2, p.y() + s.height() / 2);
  if (m_rotation != 0) t.rotate(m_rotation);
  if (m_flipHorizontal || m_flipVertical) t.scale(m_flipHorizontal ? -1 : 1, m_flipVertical ? -1 : 1);
  t.translate(-s.width() / 2, -s.height() / 2);
  return t;
}

QPainterPath ECBaseObject::canvasOutlinePath() const { return objectToCanvasTransform().map(localOutlinePath()); }

bool ECBaseObject::hasValidMaskRect() const {
  const QPainterPath path = localOutlinePath();
  if (path.isEmpty()) return false;
  const QRectF b = path.boundingRect();
  return b.width() > 0 || b.height() > 0;
}

QRectF ECBaseObject::transformedMaskRectWithAdditionalTransformToApply(std::optional<QTransform> extra) const {
  if (!hasValidMaskRect()) return QRectF(position(), QSizeF(0, 0));
  const QPainterPath path = canvasOutlinePath();
  return extra ? extra->map(path).boundingRect() : path.boundingRect();
}

void ECBaseObject::scaleByDelta(const QSizeF& factors) {
  double fx = factors.width();
  double fy = factors.height();
  if (!isUsableFactor(fx) || !isUsableFactor(fy)) return;
  const QPointF anchor = maskRect().topLeft();
  const QRectF f = frame();
  const QPointF c = f.center();
  const QPointF newCentre(anchor.x() + (c.x() - anchor.x()) * fx, anchor.y() + (c.y() - anchor.y()) * fy);
  if (isQuarterTurned(m_rotation)) std::swap(fx, fy);
  const QSizeF newSize(f.width() * fx, f.height() * fy);
  setFrame(QRectF(newCentre - QPointF(newSize.width() / 2, newSize.height() / 2), newSize));
}

void ECBaseObject::moveByDelta(const QPointF& delta) {
  if (!isFinitePoint(delta) || delta.isNull()) return;
  setPosition(position() + delta);
}

void ECBaseObject::mirrorHorizontal() {
  // Flipping about the frame centre and negating the rotation reflects the object across the vertical line
  // through the frame centre; shifting by twice the centres' distance moves that line to the mask's centre.
  const double shift = 2 * (maskRect().center().x() - frame().center().x());
  ECUndoGroupGuard group(undoManagerForRegistration());
  setFlipHorizontal(!m_flipHorizontal);
  if (m_rotation != 0) setRotation(360.0 - m_rotation);
  if (std::abs(shift) > 1e-9) moveByDelta(QPointF(shift, 0));
}

void ECBaseObject::mirrorVertical() {
  const double shift = 2 * (maskRect().center().y() - frame().center().y());
  ECUndoGroupGuard group(undoManagerForRegistration());
  setFlipVertical(!m_flipVertical);
  if (m_rotation != 0) setRotation(360.0 - m_rotation);
  if (std::abs(shift) > 1e-9) moveByDelta(QPointF(0, shift));
}

QColor ECBaseObject::defaultContentColor() { return QColor(0x4a, 0x90, 0xd9); }

void ECBaseObject::drawContent(QPainter& painter) const {
  painter.fillPath(canvasOutlinePath(), defaultContentColor());
}
