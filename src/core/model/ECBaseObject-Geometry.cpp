#include "ECBaseObject.h"

#include "ECError.h"
#include "ECFilterPlanes.h"
#include "ECPathBrush.h"
#include "ECUndoManager.h"

#include <QPainter>
#include <QtMath>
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

void ECBaseObject::rotateAbout(const QPointF& pivot, double degrees) {
  if (!std::isfinite(degrees) || degrees == 0) return;
  const auto centre = [this] { return supportsRotation() ? frame().center() : maskRect().center(); };
  const double a = qDegreesToRadians(degrees);
  const QPointF d = centre() - pivot;
  const QPointF target =
      pivot + QPointF(d.x() * std::cos(a) - d.y() * std::sin(a), d.x() * std::sin(a) + d.y() * std::cos(a));
  if (supportsRotation()) {
    setValueForKey(QStringLiteral("rotation"), valueForKey(QStringLiteral("rotation")).toDouble() + degrees);
  }
  if (const QPointF now = centre(); target != now) moveByDelta(target - now);
}

void ECBaseObject::storeFrame(const QRectF& r) {
  storePosition(r.topLeft());
  storeSize(r.size());
}

QPainterPath ECBaseObject::computeLocalOutlinePath() const {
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

// --- The kept outline --------------------------------------------------------------------------------------------
//
// The object-space outline is kept with the size it was computed at and the serial of what it reads of owned
// objects; any other change of the object's values drops it (stateDidChangeForKey runs before observers, so
// they never see an old outline), except the keys that only place it. The canvas outline is kept with the
// exact transform it was mapped with.

namespace {

bool sameSize(const QSizeF& a, const QSizeF& b) { return a.width() == b.width() && a.height() == b.height(); }

// QTransform's own comparison allows for rounding; a kept outline must match the transform exactly.
bool sameTransform(const QTransform& a, const QTransform& b) {
  return a.m11() == b.m11() && a.m12() == b.m12() && a.m13() == b.m13() && a.m21() == b.m21() && a.m22() == b.m22() &&
         a.m23() == b.m23() && a.m31() == b.m31() && a.m32() == b.m32() && a.m33() == b.m33();
}

bool hasArea(const QPainterPath& path) {
  if (path.isEmpty()) return false;
  const QRectF b = path.boundingRect();
  return b.width() > 0 || b.height() > 0;
}
}  // namespace

bool ECBaseObject::keyOnlyPlacesOutline(const QString& key) const {
  const ECPropertyDescriptor* d = classInfo().property(key);
  return d && d->has(ECPropertyPlacesOutline);
}

namespace {
quint64 ownedTreeSerialOf(const ECObject& object, int depth) {
  quint64 serial = object.stateSerial();
  if (depth >= ECLimits::maxNestingDepth) return serial;
  for (const ECPropertyDescriptor* d : object.classInfo().allProperties()) {
    if (!d->has(ECPropertyOwned)) continue;
    const QVariant v = object.valueForKey(d->key);
    if (v.metaType() == QMetaType::fromType<ECObjectRef>()) {
      if (const ECObjectRef child = v.value<ECObjectRef>()) serial = std::max(serial, ownedTreeSerialOf(*child, depth + 1));
    } else if (v.metaType() == QMetaType::fromType<ECObjectList>()) {
      for (const ECObjectRef& child : v.value<ECObjectList>()) {
        if (child) serial = std::max(serial, ownedTreeSerialOf(*child, depth + 1));
      }
    }
  }
  return serial;
}
}  // namespace

quint64 ECBaseObject::ownedTreeSerial(const ECObjectRef& object) { return object ? ownedTreeSerialOf(*object, 0) : 0; }

// Brushes own their segments and points; a change anywhere in them reshapes the outline.
quint64 ECBaseObject::outlineInputsSerial() const { return ownedTreeSerial(m_brush); }

void ECBaseObject::stateDidChangeForKey(const QString& key) {
  ECObject::stateDidChangeForKey(key);
  dropKeptOutlineUnlessPlacing(key);
}

void ECBaseObject::dropKeptOutline() {
  // Nothing kept: no lock. A fill racing with this read holds the lock the change was made under, so it
  // already computes from the changed state.
  if (!m_hasKept.load(std::memory_order_acquire)) return;
  auto guard = lockState();
  m_kept = KeptOutline();
  m_hasKept.store(false, std::memory_order_release);
}

void ECBaseObject::dropKeptOutlineUnlessPlacing(const QString& key) {
  if (!m_hasKept.load(std::memory_order_acquire)) return;
  auto guard = lockState();
  if (m_kept.hasLocal && !keyOnlyPlacesOutline(key)) {
    m_kept = KeptOutline();
    m_hasKept.store(false, std::memory_order_release);
  }
}

const ECBaseObject::KeptOutline& ECBaseObject::keptLocalOutlineLocked() const {
  const QSizeF s = size();
  const quint64 inputs = outlineInputsSerial();
  if (!m_kept.hasLocal || !sameSize(m_kept.size, s) || m_kept.inputsSerial != inputs) {
    KeptOutline k;
    k.hasLocal = true;
    k.size = s;
    k.inputsSerial = inputs;
    k.local = computeLocalOutlinePath();
    k.validMask = hasArea(k.local);
    m_kept = std::move(k);
    m_hasKept.store(true, std::memory_order_release);
  }
  return m_kept;
}

const ECBaseObject::KeptOutline& ECBaseObject::keptCanvasOutlineLocked() const {
  keptLocalOutlineLocked();
  const QTransform t = objectToCanvasTransform();
  if (!m_kept.hasCanvas || !sameTransform(m_kept.transform, t)) {
    m_kept.transform = t;
    // Any other map makes a new path; the identity answers the kept one itself.
    m_kept.canvas = t.type() == QTransform::TxNone ? ecDetachedPath(m_kept.local) : t.map(m_kept.local);
    m_kept.canvasBounds = m_kept.canvas.boundingRect();
    m_kept.hasCanvas = true;
  }
  return m_kept;
}

QPainterPath ECBaseObject::localOutlinePath() const {
  if (!keepsOutline()) return ecDetachedPath(computeLocalOutlinePath());
  auto guard = lockState();
  return ecDetachedPath(keptLocalOutlineLocked().local);
}

QPainterPath ECBaseObject::canvasOutlinePath() const {
  if (!keepsOutline()) return objectToCanvasTransform().map(localOutlinePath());
  auto guard = lockState();
  return ecDetachedPath(keptCanvasOutlineLocked().canvas);
}

QRectF ECBaseObject::canvasOutlineBounds() const {
  if (!keepsOutline()) return canvasOutlinePath().boundingRect();
  auto guard = lockState();
  return keptCanvasOutlineLocked().canvasBounds;
}

bool ECBaseObject::hasValidMaskRect() const {
  if (!keepsOutline()) return hasArea(localOutlinePath());
  auto guard = lockState();
  return keptLocalOutlineLocked().validMask;
}

QRectF ECBaseObject::transformedMaskRectWithAdditionalTransformToApply(std::optional<QTransform> extra) const {
  if (!hasValidMaskRect()) return QRectF(position(), QSizeF(0, 0));
  if (!keepsOutline()) {
    const QPainterPath path = canvasOutlinePath();
    return extra ? extra->map(path).boundingRect() : path.boundingRect();
  }
  auto guard = lockState();
  const KeptOutline& k = keptCanvasOutlineLocked();
  return extra ? extra->map(k.canvas).boundingRect() : k.canvasBounds;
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
