/*
 * Holds one symbol outline in its own coordinates and maps it onto the object's frame when the
 * shape is asked for. Writes by key go through storePathRef and change the outline alone, while
 * setPathRef also refits the frame and joins both changes into one undo step. Sizes for browsing,
 * scaling and the standard frame are worked out from the outline's bounds on each call, so nothing
 * has to be kept in step.
 */
#include "ECPathClipartObject.h"

#include "ECKindStrings.h"
#include "ECUndoManager.h"

#include <cmath>

namespace {

constexpr double browserSide = 128;
constexpr double standardSide = 200;

// A flat line passes, since one side above zero is enough; infinite or NaN bounds do not, because
// they would spoil every later scale.
bool isUsableOutline(const QPainterPath& path) {
  if (path.isEmpty()) return false;
  const QRectF bounds = path.boundingRect();
  return std::isfinite(bounds.x()) && std::isfinite(bounds.y()) && std::isfinite(bounds.width()) && std::isfinite(bounds.height()) &&
         (bounds.width() > 0 || bounds.height() > 0);
}

// Proportions 50 × 100 with a longer side of 200 give 100 × 200. Without any extent the result is
// a square.
QSizeF fitted(const QSizeF& proportions, double longerSide) {
  const double longer = std::max(proportions.width(), proportions.height());
  if (!(longer > 0)) return QSizeF(longerSide, longerSide);
  return QSizeF(proportions.width() * longerSide / longer, proportions.height() * longerSide / longer);
}

}  // namespace

const ECClassInfo& ECPathClipartObject::staticClassInfo() {
  using C = ECPathClipartObject;
  // The setter must stay storePathRef: setPathRef itself writes through this key, so using it here
  // would recurse.
  static const ECClassInfo* info =
      ECClassBuilder<C>("ECPathClipartObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<C>(); })
          .accessor<QPainterPath>(
              "pathRef", [](const C& o) { return o.pathRef(); }, [](C& o, const QPainterPath& p) { o.storePathRef(p); })
          .field("tempFilePath", &C::m_tempFilePath)
          .build();
  return *info;
}

QString ECPathClipartObject::displayName() const { return ECKindString("_ObjectName_Clipart"); }

QPainterPath ECPathClipartObject::pathRef() const {
  auto guard = lockState();
  return m_pathRef;
}

void ECPathClipartObject::storePathRef(const QPainterPath& path) {
  auto guard = lockState();
  // Archives and the clipboard come from outside: an unusable outline leaves the object empty, not broken.
  m_pathRef = isUsableOutline(path) ? path : QPainterPath();
}

void ECPathClipartObject::setPathRef(const QPainterPath& path) {
  if (!isUsableOutline(path)) return;
  // Taken before the new outline is stored, as the refit below starts from the old place and size.
  const QRectF old = frame();
  ECUndoGroupGuard group(undoManagerForRegistration());
  setValueForKey(QStringLiteral("pathRef"), QVariant::fromValue(path));
  // A 200 × 100 frame given a 50 × 100 outline becomes 100 × 200 around the same centre.
  if (old.width() > 0 || old.height() > 0) {
    const QSizeF size = fitted(path.boundingRect().size(), std::max(old.width(), old.height()));
    setFrame(QRectF(old.center() - QPointF(size.width() / 2, size.height() / 2), size));
  } else {
    setFrame(QRectF(old.topLeft(), *standardSize()));
  }
}

double ECPathClipartObject::startSize() const {
  const QRectF bounds = pathRef().boundingRect();
  const double longer = std::max(bounds.width(), bounds.height());
  return longer > 0 ? browserSide / longer : 1.0;
}

void ECPathClipartObject::setScale(double scale) {
  if (!std::isfinite(scale) || scale <= 0) return;
  const QSizeF natural = pathRef().boundingRect().size();
  if (natural.isEmpty() && natural.width() <= 0 && natural.height() <= 0) return;
  setFrame(QRectF(position(), natural * scale));
}

// Always holds a value, which setPathRef relies on when it dereferences the result.
std::optional<QSizeF> ECPathClipartObject::standardSize() const { return fitted(pathRef().boundingRect().size(), standardSide); }

QPainterPath ECPathClipartObject::shapeOutline(const QRectF& frame) const {
  const QPainterPath outline = pathRef();
  const QRectF bounds = outline.boundingRect();
  if (outline.isEmpty() || frame.isEmpty()) return {};
  // A flat symbol (a single line) keeps its thickness of zero along that side.
  const double sx = bounds.width() > 0 ? frame.width() / bounds.width() : 1;
  const double sy = bounds.height() > 0 ? frame.height() / bounds.height() : 1;
  // Applied to the outline from the last call to the first: the bounds' corner moves to the
  // origin, is stretched, then moves to the frame's corner.
  QTransform t;
  t.translate(frame.x(), frame.y());
  t.scale(sx, sy);
  t.translate(-bounds.x(), -bounds.y());
  return t.map(outline);
}
