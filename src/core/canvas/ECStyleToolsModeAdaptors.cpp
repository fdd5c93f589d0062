// Modes 1 and 2 (a gradient's axis; a pattern's offset, scale and rotation) and the canvas side of modes 3 and 4.

#include "ECBaseTextObject.h"
#include "ECCanvasRootLayer.h"
#include "ECCanvasToolIcons.h"
#include "ECFillFilters.h"
#include "ECGradient.h"
#include "ECGradientSingleObjectToolsModeAdaptor.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECOutlinePictures.h"
#include "ECPathObject.h"
#include "ECPatternSingleObjectToolsModeAdaptor.h"
#include "ECTextAndClipartToolsModes.h"
#include "ECTextContainer.h"
#include "ECUndoManager.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Hit distance in view points: the hit tests divide it by the zoom, so a handle stays equally easy
// to grab at any zoom. At zoom 2 it covers 3 canvas points, at zoom 0.5 it covers 12.
constexpr double kHandleReach = 6;  // view points
const QColor kAccent(0x1e, 0x88, 0xe5);

QString text(const char* key) { return ECLocalizedString(QString::fromLatin1(key)); }
double distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }
// Canvas y runs downwards, so angles grow clockwise: (1, 0) gives 0 and (0, 1) gives 90. The
// result lies within -180 to 180; callers shift it into the range their property uses.
double degrees(const QPointF& v) { return std::atan2(v.y(), v.x()) * 180 / std::numbers::pi; }
// Wraps a into the range from lo up to, but not including, hi. With -180 and 180, an input of 190
// gives fmod(370, 360) = 10 and so -170. fmod keeps the sign of its first operand, hence the added
// span for negative remainders. An input equal to hi comes back as lo.
double normalized(double a, double lo, double hi) {
  const double span = hi - lo;
  a = std::fmod(a - lo, span);
  if (a < 0) a += span;
  return a + lo;
}

// Scales first, then translates by where the canvas origin lies in the root layer; Qt applies the
// left factor of a product first. With zoom 2 and the origin at (30, 10), canvas point (5, 5)
// lands on (40, 20). Overlays map their points through this and draw in view points, so handle
// sizes and pen widths don't grow with the zoom.
QTransform canvasToView(const ECCanvasRootLayer& layer) {
  const QPointF o = layer.convertPointFromCanvasCoordinatesToRootLayer(QPointF());
  return QTransform::fromScale(layer.zoomFactor(), layer.zoomFactor()) * QTransform::fromTranslate(o.x(), o.y());
}

// c is in view points. This leaves its own pen and brush set on the painter, so a caller that
// draws on afterwards has to set its own again.
void drawHandle(QPainter& p, const QPointF& c, bool filled) {
  QPen pen(kAccent);
  pen.setWidthF(1.5);
  p.setPen(pen);
  p.setBrush(filled ? QBrush(kAccent) : QBrush(Qt::white));
  p.drawEllipse(c, 4.5, 4.5);
}
}  // namespace

// --- Gradient ---------------------------------------------------------------------------------------------------------

const ECClassInfo& ECGradientSingleObjectToolsModeAdaptor::staticClassInfo() {
  static const ECClassInfo* info =
      ECClassBuilder<ECGradientSingleObjectToolsModeAdaptor>("ECGradientSingleObjectToolsModeAdaptor", &ECObject::staticClassInfo())
          .computed<QVariant>("selectedGradientStep",
                              [](const ECGradientSingleObjectToolsModeAdaptor& a) {
                                // The step is cast up to its ECObject base so that the variant
                                // holds the base pointer type; setSelectedGradientStep wraps the
                                // old value the same way when it announces a change.
                                return QVariant::fromValue(std::static_pointer_cast<ECObject>(a.selectedGradientStep()));
                              })
          .build();
  return *info;
}

ECGradientSingleObjectToolsModeAdaptor::ECGradientSingleObjectToolsModeAdaptor(const ECRef<ECFillWithGradientFilter>& filter)
    : m_filter(filter) {
  m_tools = {std::make_shared<ECCanvasRootLayerSingleObjectTool>(QStringLiteral("gradientAxis"), text("_GradientTool_Axis"), ECCanvasToolTemplateIcon(QStringLiteral("gradientAxis")))};
  // Watches the step list of the gradient the fill has at construction, so that a selected step
  // that gets removed is deselected. Without a filter or a gradient there is nothing to watch and
  // the observation stays unset.
  if (const ECRef<ECGradient> g = gradient()) {
    m_stepsObservation = ECObservation(g, QStringLiteral("gradientSteps"),
                                       [this](ECObject*, const QString&, const QVariant&, const QVariant&) { gradientStepsDidChange(); });
  }
}

// A step that isn't in the current gradient counts as null, so passing a foreign step clears the
// selection. An unchanged selection returns early and announces nothing. The old value has to be
// wrapped before m_selectedStep is overwritten, because the announcement carries it.
void ECGradientSingleObjectToolsModeAdaptor::setSelectedGradientStep(const ECGradientStepRef& step) {
  const ECRef<ECGradient> g = gradient();
  const ECGradientStepRef next = step && g && g->gradientSteps().contains(step) ? step : nullptr;
  if (next == m_selectedStep) return;
  const QVariant old = QVariant::fromValue(std::static_pointer_cast<ECObject>(m_selectedStep));
  m_selectedStep = next;
  announceChange(QStringLiteral("selectedGradientStep"), old);
}

// Called on each change of the observed step list. It clears the selection only if the selected
// step has left the list or the gradient is gone; adding or reordering steps leaves it alone.
void ECGradientSingleObjectToolsModeAdaptor::gradientStepsDidChange() {
  const ECRef<ECGradient> g = gradient();
  if (m_selectedStep && (!g || !g->gradientSteps().contains(m_selectedStep))) setSelectedGradientStep(nullptr);
}

ECRef<ECGradient> ECGradientSingleObjectToolsModeAdaptor::gradient() const {
  const auto f = m_filter.lock();
  return f ? f->gradient() : nullptr;
}

QList<ECCanvasRootLayerSingleObjectToolRef> ECGradientSingleObjectToolsModeAdaptor::availableTools() const { return m_tools; }

// The returned pointer owns nothing: it comes from a strong reference that is released on return.
// Use it within the current call and don't store it.
ECBaseObject* ECGradientSingleObjectToolsModeAdaptor::toolModeObject() const {
  const auto f = m_filter.lock();
  return f ? f->object().get() : nullptr;
}

// Computes the axis ends from the fill's angle and the object's undistorted bounds. For bounds 200
// wide and 100 high at angle 0, the direction is (0, 1) and half is 50, so the axis runs from the
// middle of the top edge to the middle of the bottom edge. At angle 90 it points left and half is
// 100.
std::optional<QPair<QPointF, QPointF>> ECGradientSingleObjectToolsModeAdaptor::axisInCanvas() const {
  const auto f = m_filter.lock();
  const ECBaseObject* o = toolModeObject();
  if (!f || !o) return std::nullopt;
  const QRectF r = o->maskRect();
  // The stored angle is 90 degrees behind the axis direction measured from the x axis: angle 0
  // points down the canvas. toolModeMouseDragged subtracts the same 90, so the two have to change
  // together.
  const double a = (f->angle() + 90) * std::numbers::pi / 180;
  const QPointF dir(std::cos(a), std::sin(a));
  // Position 0 and 1 where the bounds' extreme corners project onto the axis.
  const double half = std::abs(r.width() / 2 * dir.x()) + std::abs(r.height() / 2 * dir.y());
  return QPair<QPointF, QPointF>{r.center() - dir * half, r.center() + dir * half};
}

void ECGradientSingleObjectToolsModeAdaptor::drawToolModeOverlay(ECCanvasRootLayer& layer, QPainter& p) const {
  const auto axis = axisInCanvas();
  if (!axis) return;
  const QTransform t = canvasToView(layer);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen line(kAccent);
  line.setWidthF(1.5);
  p.setPen(line);
  p.drawLine(t.map(axis->first), t.map(axis->second));
  drawHandle(p, t.map(axis->first), false);
  drawHandle(p, t.map(axis->second), true);
  p.restore();
}

bool ECGradientSingleObjectToolsModeAdaptor::toolModeMouseDown(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags, int) {
  // Kept because toolModeCancelDrag gets no layer but needs its undo manager.
  m_layer = &layer;
  const auto f = m_filter.lock();
  const auto axis = axisInCanvas();
  if (!f || !axis) return false;
  const double reach = kHandleReach / layer.zoomFactor();
  // A press away from both handles is still claimed when it falls on the object, but starts no
  // drag: m_dragging isn't set here, so the drag and release that follow do nothing.
  if (distance(canvasPoint, axis->first) > reach && distance(canvasPoint, axis->second) > reach) {
    const ECBaseObject* o = toolModeObject();
    return o && o->canvasOutlinePath().contains(canvasPoint);
  }
  m_dragging = true;
  // Both angles start out equal, so a click without movement passes the equality test in
  // toolModeMouseUp and leaves no undo step.
  m_startAngle = m_angle = f->angle();
  return true;
}

void ECGradientSingleObjectToolsModeAdaptor::toolModeMouseDragged(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) {
  const auto f = m_filter.lock();
  const ECBaseObject* o = toolModeObject();
  if (!m_dragging || !f || !o) return;
  // Either handle turns the axis: the angle follows the pointer around the centre.
  const QPointF c = o->maskRect().center();
  // At the centre the pointer has no direction: atan2 of two zeros is 0, which would make the
  // angle jump to -90.
  if (distance(canvasPoint, c) < 1e-6) return;
  double angle = degrees(canvasPoint - c) - 90;
  // Shift rounds to the nearest multiple of 15 before the wrap: 52 becomes 45, 53 becomes 60.
  if (flags & ECModifierShift) angle = std::round(angle / 15) * 15;
  m_angle = normalized(angle, -180, 180);
  // Intermediate angles go to the fill for live feedback but not to the undo history;
  // toolModeMouseUp registers the drag as a whole.
  ECUndoRegistrationDisabler off(layer.undoManager());
  f->setAngle(m_angle);
}

void ECGradientSingleObjectToolsModeAdaptor::toolModeMouseUp(ECCanvasRootLayer& layer, const QPointF&, ECModifierFlags) {
  const auto f = m_filter.lock();
  if (!m_dragging || !f) return;
  m_dragging = false;
  if (m_angle == m_startAngle) return;
  {
    // The fill holds the last dragged angle now. Putting the start angle back unregistered first
    // makes the registered change below run from start to end, so undo returns to the angle before
    // the drag. The block ends the disabler before that change is made.
    ECUndoRegistrationDisabler off(layer.undoManager());
    f->setAngle(m_startAngle);
  }
  ECUndoGroupGuard group(layer.undoManager());
  f->setAngle(m_angle);
}

// Ends the drag even when the style is already gone, and returns true whenever one was running.
// The start angle is put back without registering, as the steps of the drag weren't registered
// either.
bool ECGradientSingleObjectToolsModeAdaptor::toolModeCancelDrag() {
  const auto f = m_filter.lock();
  if (!m_dragging) return false;
  m_dragging = false;
  if (f) {
    ECUndoRegistrationDisabler off(m_layer ? m_layer->undoManager() : nullptr);
    f->setAngle(m_startAngle);
  }
  return true;
}

// --- Pattern -------------------------------------------------------------------------------------------------------------

const ECClassInfo& ECPatternSingleObjectToolsModeAdaptor::staticClassInfo() {
  using A = ECPatternSingleObjectToolsModeAdaptor;
  // The getter hands out the pattern as an ECObject. The setter casts back down, so an object of
  // another type becomes null, which setCurrentPattern ignores.
  static const ECClassInfo* info =
      ECClassBuilder<A>("ECPatternSingleObjectToolsModeAdaptor", &ECObject::staticClassInfo())
          .accessor<ECObjectRef>(
              "currentPattern", [](const A& a) { return std::static_pointer_cast<ECObject>(a.currentPattern()); },
              [](A& a, const ECObjectRef& p) { a.setCurrentPattern(std::dynamic_pointer_cast<ECPattern>(p)); }, {.flags = 0})
          .build();
  return *info;
}

ECPatternSingleObjectToolsModeAdaptor::ECPatternSingleObjectToolsModeAdaptor(const ECRef<ECFillWithPatternFilter>& filter)
    : m_filter(filter) {
  m_tools = {std::make_shared<ECCanvasRootLayerSingleObjectTool>(QStringLiteral("patternOffset"), text("_PatternTool_Move"), ECCanvasToolTemplateIcon(QStringLiteral("patternOffset")))};
}

QList<ECCanvasRootLayerSingleObjectToolRef> ECPatternSingleObjectToolsModeAdaptor::availableTools() const { return m_tools; }

// Offers the import with this adaptor as the target, so the adaptor must already be owned by a
// shared pointer when this is called. The const cast is needed because the method is const while
// the target is passed as a mutable object.
QList<QVariantMap> ECPatternSingleObjectToolsModeAdaptor::availableToolActions() const {
  return {{{QStringLiteral("title"), text("_PatternAction_Import")},
           {QStringLiteral("actionString"), QStringLiteral("importImageAsPattern")},
           {QStringLiteral("target"), QVariant::fromValue(std::const_pointer_cast<ECObject>(shared_from_this()))}}};
}

ECRef<ECPattern> ECPatternSingleObjectToolsModeAdaptor::currentPattern() const {
  const auto f = m_filter.lock();
  return f ? f->pattern() : nullptr;
}

// Null never clears the pattern, and setting the pattern already in use does nothing, so neither
// reaches the style's setter.
void ECPatternSingleObjectToolsModeAdaptor::setCurrentPattern(const ECRef<ECPattern>& pattern) {
  const auto f = m_filter.lock();
  if (!f || !pattern || pattern == f->pattern()) return;
  f->setPattern(pattern);
}

void ECPatternSingleObjectToolsModeAdaptor::performToolAction(const QString& action) {
  if (action != QLatin1String("importImageAsPattern") || !m_import || !m_filter.lock()) return;
  // The completion may come after the mode (or the style) is gone: it holds the style weakly.
  const ECWeak<ECFillWithPatternFilter> weak = m_filter;
  // The closure captures only the weak style, not this adaptor, and so repeats the checks of
  // setCurrentPattern instead of calling it. A null pattern, as after a cancelled import, changes
  // nothing.
  m_import([weak](ECRef<ECPattern> pattern) {
    const auto f = weak.lock();
    if (f && pattern && pattern != f->pattern()) f->setPattern(pattern);
  });
}

ECBaseObject* ECPatternSingleObjectToolsModeAdaptor::toolModeObject() const {
  const auto f = m_filter.lock();
  return f ? f->object().get() : nullptr;
}

std::optional<QPointF> ECPatternSingleObjectToolsModeAdaptor::originInCanvas() const {
  const auto f = m_filter.lock();
  const ECBaseObject* o = toolModeObject();
  if (!f || !o) return std::nullopt;
  // Where the fill starts its tiles (the drawn outline's bounds; the undistorted ones stand in for them here).
  return o->maskRect().topLeft() + f->patternOffset();
}

// The handle's distance from the origin shows the scale and its direction the rotation. At scale
// 1.5 and rotation 90 it sits 40 * 1.5 = 60 canvas points straight below the origin. The
// ScaleAndRotation branch of toolModeMouseDragged reverses this formula.
std::optional<QPointF> ECPatternSingleObjectToolsModeAdaptor::scaleHandleInCanvas() const {
  const auto f = m_filter.lock();
  const auto origin = originInCanvas();
  if (!f || !origin) return std::nullopt;
  const double a = f->patternRotation() * std::numbers::pi / 180;
  return *origin + QPointF(std::cos(a), std::sin(a)) * tileSide * f->patternScale();
}

void ECPatternSingleObjectToolsModeAdaptor::drawToolModeOverlay(ECCanvasRootLayer& layer, QPainter& p) const {
  const auto origin = originInCanvas();
  const auto handle = scaleHandleInCanvas();
  if (!origin || !handle) return;
  const QTransform t = canvasToView(layer);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen line(kAccent);
  line.setWidthF(1.5);
  line.setStyle(Qt::DashLine);
  p.setPen(line);
  p.drawLine(t.map(*origin), t.map(*handle));
  // The origin as a cross-hair: it is the point the tiles hang from.
  const QPointF o = t.map(*origin);
  line.setStyle(Qt::SolidLine);
  p.setPen(line);
  p.drawLine(o - QPointF(9, 0), o + QPointF(9, 0));
  p.drawLine(o - QPointF(0, 9), o + QPointF(0, 9));
  // The origin is drawn first so that the scale handle lies on top where the two overlap, in
  // keeping with handleAtPoint, which prefers the scale handle on a tie.
  drawHandle(p, o, true);
  drawHandle(p, t.map(*handle), false);
  p.restore();
}

ECPatternSingleObjectToolsModeAdaptor::DragKind ECPatternSingleObjectToolsModeAdaptor::handleAtPoint(const ECCanvasRootLayer& layer,
                                                                                                     const QPointF& canvasPoint) const {
  const auto origin = originInCanvas();
  const auto handle = scaleHandleInCanvas();
  if (!origin || !handle) return DragKind::None;
  const double reach = kHandleReach / layer.zoomFactor();
  // At scale 0.1 the handles are 40 * 0.1 = 4 canvas points apart, less than the reach of 6 at
  // zoom 1, so one press can be within reach of both. That is why the distances are compared and
  // not just tested in turn.
  const double toHandle = distance(canvasPoint, *handle), toOrigin = distance(canvasPoint, *origin);
  if (toHandle > reach && toOrigin > reach) return DragKind::None;
  // At the smallest scales the two overlap: the nearer wins, the scale handle on a tie so it stays reachable.
  return toHandle <= toOrigin ? DragKind::ScaleAndRotation : DragKind::Offset;
}

// If the style is gone this yields the defaults: scale 1, rotation 0 and no offset.
ECPatternSingleObjectToolsModeAdaptor::Values ECPatternSingleObjectToolsModeAdaptor::currentValues() const {
  const auto f = m_filter.lock();
  if (!f) return {};
  return {f->patternScale(), f->patternRotation(), f->patternOffset()};
}

// Writes only the values that differ from what the style holds. A plain move therefore touches the
// offset alone, and the registered call in toolModeMouseUp leaves out properties the drag didn't
// change.
void ECPatternSingleObjectToolsModeAdaptor::applyValues(const Values& v) const {
  const auto f = m_filter.lock();
  if (!f) return;
  if (f->patternScale() != v.scale) f->setValueForKey(QStringLiteral("patternScale"), v.scale);
  if (f->patternRotation() != v.rotation) f->setValueForKey(QStringLiteral("patternRotation"), v.rotation);
  if (f->patternOffset() != v.offset) f->setPatternOffset(v.offset);
}

bool ECPatternSingleObjectToolsModeAdaptor::toolModeMouseDown(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags, int) {
  m_layer = &layer;
  const auto f = m_filter.lock();
  if (!f) return false;
  DragKind kind = handleAtPoint(layer, canvasPoint);
  if (kind == DragKind::None) {
    // Anywhere on the object the Move tool takes hold of the pattern itself.
    const ECBaseObject* o = toolModeObject();
    if (!o || !o->canvasOutlinePath().contains(canvasPoint)) return false;
    kind = DragKind::Offset;
  }
  m_drag = kind;
  m_dragStartPoint = canvasPoint;
  // m_start stays fixed for the whole drag: the steps compute from it and cancelling goes back to
  // it. m_values follows the pointer.
  m_start = m_values = currentValues();
  return true;
}

void ECPatternSingleObjectToolsModeAdaptor::toolModeMouseDragged(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) {
  const auto f = m_filter.lock();
  const ECBaseObject* o = toolModeObject();
  if (m_drag == DragKind::None || !f || !o) return;
  Values next = m_values;
  if (m_drag == DragKind::Offset) {
    // The offset is the start offset plus the total movement since the press, not the previous
    // step's offset plus a little more, so errors don't add up and returning to the start point
    // restores the start offset.
    QPointF offset = m_start.offset + (canvasPoint - m_dragStartPoint);
    // Shift keeps the move horizontal or vertical.
    if (flags & ECModifierShift) {
      const QPointF d = canvasPoint - m_dragStartPoint;
      // The larger component wins and a tie goes horizontal: a movement of (30, -12) becomes (30,
      // 0).
      offset = m_start.offset + (std::abs(d.x()) >= std::abs(d.y()) ? QPointF(d.x(), 0) : QPointF(0, d.y()));
    }
    next.offset = offset;
  } else {
    // Measured from the origin as it was at the press, which this kind of drag leaves where it is.
    const QPointF d = canvasPoint - (o->maskRect().topLeft() + m_start.offset);
    const double len = std::hypot(d.x(), d.y());
    // A pointer on the origin gives no direction to read a rotation from, so the last values stay
    // in place.
    if (len < 1e-6) return;
    // A pointer 100 canvas points from the origin gives scale 2.5. One at 2 points would give 0.05
    // and is held at 0.1, so the handle can't collapse onto the origin.
    next.scale = std::clamp(len / tileSide, 0.1, 10.0);
    double rotation = normalized(degrees(d), 0, 360);
    // Rounding can leave the range again, hence the second wrap: 355 rounds to 360, which becomes
    // 0.
    if (flags & ECModifierShift) rotation = normalized(std::round(rotation / 15) * 15, 0, 360);
    next.rotation = rotation;
  }
  m_values = next;
  ECUndoRegistrationDisabler off(layer.undoManager());
  applyValues(m_values);
}

void ECPatternSingleObjectToolsModeAdaptor::toolModeMouseUp(ECCanvasRootLayer& layer, const QPointF&, ECModifierFlags) {
  const auto f = m_filter.lock();
  // The drag state is cleared before the early return, so a drag whose style has vanished doesn't
  // linger.
  const DragKind kind = m_drag;
  m_drag = DragKind::None;
  if (kind == DragKind::None || !f) return;
  // Read back what the style kept (its setters clamp), then register the whole drag as one step.
  const Values final = currentValues();
  if (final == m_start) return;
  {
    // Goes back to the start values unregistered, so that the undo step records them as the old
    // state and not those of the last mouse move.
    ECUndoRegistrationDisabler off(layer.undoManager());
    applyValues(m_start);
  }
  // The group joins the separate scale and rotation changes of one drag, so a single undo reverts
  // both.
  ECUndoGroupGuard group(layer.undoManager());
  applyValues(final);
}

bool ECPatternSingleObjectToolsModeAdaptor::toolModeCancelDrag() {
  if (m_drag == DragKind::None) return false;
  m_drag = DragKind::None;
  ECUndoRegistrationDisabler off(m_layer ? m_layer->undoManager() : nullptr);
  applyValues(m_start);
  return true;
}

std::optional<Qt::CursorShape> ECPatternSingleObjectToolsModeAdaptor::toolModeCursorAtPoint(ECCanvasRootLayer& layer,
                                                                                            const QPointF& canvasPoint,
                                                                                            ECModifierFlags) const {
  // During a drag the kind chosen at the press decides, so the cursor doesn't flicker when the
  // pointer runs off the handle.
  DragKind kind = m_drag != DragKind::None ? m_drag : handleAtPoint(layer, canvasPoint);
  if (kind == DragKind::None) {
    const ECBaseObject* o = toolModeObject();
    if (o && o->canvasOutlinePath().contains(canvasPoint)) kind = DragKind::Offset;
  }
  switch (kind) {
    case DragKind::Offset: return Qt::SizeAllCursor;
    case DragKind::ScaleAndRotation: return Qt::CrossCursor;
    case DragKind::None: break;
  }
  return std::nullopt;
}

// --- Text container -------------------------------------------------------------------------------------------------------

namespace {
constexpr double kLetterRotationHandleStandOff = 18;  // view points above the letter's top edge
constexpr double kFramePieceLength = 240;             // view points, a whole number of dashes: pieces join in step

// A letter is a string and may hold several QChars, all of which must be spaces. An empty string
// also counts as whitespace, so letterShapes never marks it as pickable.
bool isWhitespaceLetter(const QString& letter) {
  for (const QChar c : letter) {
    if (!c.isSpace()) return false;
  }
  return true;
}
}  // namespace

// The state of one mouse drag, from press to release or cancel; a null m_drag means no drag is
// running. The pivot is fixed at the press, so Rotate and Scale measure against a steady point
// while the letter's own box changes. grabbed is the index of the letter under the pointer.
struct ECTextContainerToolsMode::Drag {
  DragKind kind = DragKind::None;
  int grabbed = -1;
  QPointF startPoint;
  QPointF pivot;  // the grabbed letter's centre on the canvas
  // The letters selected at the press, each with its transform at that time. Each step computes
  // from these, and cancel and release write them back.
  ECTextContainer::LetterTransformList start;
};

ECTextContainerToolsMode::ECTextContainerToolsMode(const ECRef<ECBaseTextObject>& text)
    : m_text(text), m_outlinePictures(std::make_unique<ECOutlinePictures>()) {
  // The constructor's parameter text hides the helper function of the same name, hence the leading
  // colons.
  m_tools = {std::make_shared<ECCanvasRootLayerSingleObjectTool>(QStringLiteral("letters"), ::text("_TextTool_Letters"), ECCanvasToolTemplateIcon(QStringLiteral("letters")))};
}

// Defined here because the unique pointer to Drag needs the complete type to destroy it, and Drag
// is only defined in this source.
ECTextContainerToolsMode::~ECTextContainerToolsMode() = default;

ECBaseObject* ECTextContainerToolsMode::toolModeObject() const { return m_text.lock().get(); }

QList<QVariantMap> ECTextContainerToolsMode::availableToolActions() const {
  const auto t = m_text.lock();
  return {{{QStringLiteral("title"), text("_TextAction_ResetLetters")},
           {QStringLiteral("actionString"), QStringLiteral("resetLetters")},
           {QStringLiteral("target"), t ? QVariant::fromValue(std::static_pointer_cast<ECObject>(t->textContainer())) : QVariant()}}};
}

void ECTextContainerToolsMode::performToolAction(const QString& action) {
  const auto t = m_text.lock();
  if (action == QLatin1String("resetLetters") && t && t->textContainer()) {
    // A drag left running would write transforms computed from its old start values at the next
    // mouse move and so overwrite the reset. Cancelling first also puts the letters back
    // unregistered, so the reset starts from the state before the drag.
    if (m_drag) toolModeCancelDrag();
    t->textContainer()->resetAllLetterTransformProperties();
    if (m_layer) m_layer->setNeedsDisplay();
  }
}

QVariantList ECTextContainerToolsMode::customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(ECCanvasRootLayer*) const {
  const auto t = m_text.lock();
  return t ? t->textContainer()->selectedLettersEditDescriptions() : QVariantList();
}

QList<ECObjectRef> ECTextContainerToolsMode::objectsForCustomPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(
    ECCanvasRootLayer*) const {
  const auto t = m_text.lock();
  QList<ECObjectRef> out;
  if (t) {
    for (const auto& l : t->textContainer()->selectedLetters()) out.append(l);
  }
  return out;
}

QList<int> ECTextContainerToolsMode::selectedIndexes() const {
  const auto t = m_text.lock();
  return t ? t->textContainer()->selectedLetterIndexes() : QList<int>();
}

// Returns each letter's box as a canvas polygon, plus whether it can be picked. The two lists have
// the same length and are indexed like the letters, so whitespace keeps its place. The result is
// kept and reused while the container's serial, the object's transform and its size are all
// unchanged; anything else that comes to affect a box must join that key.
ECTextContainerToolsMode::LetterShapes ECTextContainerToolsMode::letterShapes() const {
  // One layout and one snapshot of the letters for all of them: hover and drawing ask for every letter, and
  // a step of a drag asks several times for the same.
  const auto t = m_text.lock();
  if (!t) return {};
  const quint64 serial = t->textContainer()->layoutInputSerial();
  const QTransform toCanvas = t->objectToCanvasTransform();
  const QSizeF size = t->size();
  if (m_shapes && m_shapes->serial == serial && m_shapes->toCanvas == toCanvas && m_shapes->size == size)
    return m_shapes->shapes;
  LetterShapes shapes;
  const ECTextLayoutResult layout = t->layout();
  const ECTextLayoutInput input = t->textContainer()->layoutInput();
  const QStringList characters = ECSplitIntoLetters(input.text);
  // The shorter list sets the limit, so the loop can't run past either the laid-out boxes or the
  // letters' transforms. Callers check their indexes against the boxes for the same reason.
  const int count = int(std::min(layout.letterRects.size(), input.letters.size()));
  shapes.boxes.reserve(count);
  shapes.pickable.reserve(count);
  for (int i = 0; i < count; ++i) {
    const QRectF box = layout.letterRects[i];
    // The same transform the layout applies to the letter's glyphs.
    shapes.boxes.append((ECTransformOfLetter(input.letters[i], box) * toCanvas).map(QPolygonF(box)));
    // Empty boxes and whitespace can't be hit by the pointer, yet their polygons are still stored
    // so that the indexes match.
    shapes.pickable.append(box.width() > 0 && box.height() > 0 && i < characters.size() && !isWhitespaceLetter(characters[i]));
  }
  m_shapes = KeptShapes{serial, toCanvas, size, shapes};
  return shapes;
}

// An index out of range yields an empty polygon, which the handle functions below turn into
// nullopt because it has fewer than four points.
QPolygonF ECTextContainerToolsMode::canvasPolygonOfLetter(int index) const {
  const LetterShapes shapes = letterShapes();
  return index >= 0 && index < shapes.boxes.size() ? shapes.boxes[index] : QPolygonF();
}

std::optional<int> ECTextContainerToolsMode::letterIndexAtPoint(const QPointF& canvasPoint) const {
  const LetterShapes shapes = letterShapes();
  // Later letters are drawn over earlier ones.
  for (qsizetype i = shapes.boxes.size() - 1; i >= 0; --i) {
    // The test uses the transformed polygon and not its bounding rectangle, so the empty corners
    // around a turned letter don't catch the click.
    if (shapes.pickable[i] && shapes.boxes[i].containsPoint(canvasPoint, Qt::OddEvenFill)) return int(i);
  }
  return std::nullopt;
}

std::optional<QPointF> ECTextContainerToolsMode::scaleHandleOfBox(const QPolygonF& box) {
  if (box.size() < 4) return std::nullopt;
  // A polygon made from a rectangle runs top left, top right, bottom right, bottom left. Index 2
  // is thus the letter's own bottom right corner, wherever turning or mirroring has put it.
  return box[2];
}

// Steps outwards from the middle of the top edge, away from the centre. For a box from (0, 0) to
// (20, 10) at zoom 2 the centre is (10, 5), the edge's middle (10, 0) and the direction (0, -1);
// 18 / 2 = 9 puts the handle at (10, -9). Since the direction comes from the box, the handle turns
// with the letter.
std::optional<QPointF> ECTextContainerToolsMode::rotationHandleOfBox(const QPolygonF& box, double zoom) {
  if (box.size() < 4 || !(zoom > 0)) return std::nullopt;
  const QPointF centre = (box[0] + box[2]) / 2, top = (box[0] + box[1]) / 2;
  QPointF out = top - centre;
  const double len = std::hypot(out.x(), out.y());
  // A box without height has its top edge on its centre and thus no direction; the handle then
  // goes straight up instead of dividing by zero.
  out = len > 1e-9 ? out / len : QPointF(0, -1);
  return top + out * (kLetterRotationHandleStandOff / zoom);
}

std::optional<QPointF> ECTextContainerToolsMode::scaleHandleOfLetter(int index) const { return scaleHandleOfBox(canvasPolygonOfLetter(index)); }

std::optional<QPointF> ECTextContainerToolsMode::rotationHandleOfLetter(const ECCanvasRootLayer& layer, int index) const {
  return rotationHandleOfBox(canvasPolygonOfLetter(index), layer.zoomFactor());
}

std::optional<std::pair<ECTextContainerToolsMode::DragKind, int>> ECTextContainerToolsMode::handleAtPoint(
    const ECCanvasRootLayer& layer, const QPointF& canvasPoint) const {
  const double reach = kHandleReach / layer.zoomFactor();
  const QList<int> selected = selectedIndexes();
  const LetterShapes shapes = letterShapes();
  // Runs backwards because drawToolModeOverlay draws the selected letters in forward order: where
  // handles overlap, the one on top is found first. Within one letter the rotation handle goes
  // before the scale handle.
  for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
    if (*it >= shapes.boxes.size()) continue;
    const QPolygonF& box = shapes.boxes[*it];
    if (const auto r = rotationHandleOfBox(box, layer.zoomFactor()); r && distance(*r, canvasPoint) <= reach) return std::pair{DragKind::Rotate, *it};
    if (const auto h = scaleHandleOfBox(box); h && distance(*h, canvasPoint) <= reach) return std::pair{DragKind::Scale, *it};
  }
  return std::nullopt;
}

// Mapping both points and subtracting cancels the translation and leaves only the turn, scale and
// mirroring. On an object turned by 90 degrees, a canvas move of (10, 0) becomes (0, -10) in the
// object. If the transform can't be inverted, the delta is zero and nothing moves.
QPointF ECTextContainerToolsMode::objectDelta(const QPointF& canvasFrom, const QPointF& canvasTo) const {
  const auto t = m_text.lock();
  if (!t) return {};
  bool ok = false;
  const QTransform toObject = t->objectToCanvasTransform().inverted(&ok);
  return ok ? toObject.map(canvasTo) - toObject.map(canvasFrom) : QPointF();
}

std::optional<QRectF> ECTextContainerToolsMode::toolModeOverlayViewBounds(const ECCanvasRootLayer& layer) const {
  const auto t = m_text.lock();
  if (!t) return QRectF();
  // The frame and every letter's box; the handles stand off from the selected boxes by a fixed view distance.
  QRectF canvas = t->objectToCanvasTransform().map(QPolygonF(QRectF(QPointF(0, 0), t->size()))).boundingRect();
  for (const QPolygonF& box : letterShapes().boxes) canvas |= box.boundingRect();
  // 18 + 12 = 30 view points on each side cover the stand-off, the handle's radius of 4.5 and its
  // pen. The margin is added after the mapping to view points, so it doesn't depend on the zoom.
  const double reach = kLetterRotationHandleStandOff + 12;
  return canvasToView(layer).mapRect(canvas).adjusted(-reach, -reach, reach, reach);
}

// Lists the frame first, then the letters that drawToolModeOverlay draws. Both must follow the
// same conditions and sizes: if something drawn changes without changing a digest, or lies outside
// its part's rectangle, a partial repaint could leave old pixels behind.
std::optional<QList<ECToolModeOverlayPart>> ECTextContainerToolsMode::toolModeOverlayViewParts(
    const ECCanvasRootLayer& layer) const {
  QList<ECToolModeOverlayPart> parts;
  const auto t = m_text.lock();
  if (!t) return parts;
  // What drawToolModeOverlay draws, piece by piece: a part's digest is the polygon drawn (view points) and
  // whether it has handles, which follow from the polygon and the zoom.
  const QTransform toView = canvasToView(layer);
  auto part = [](const QPolygonF& view, bool handles, const QRectF& reach) {
    size_t digest = qHash(handles);
    for (const QPointF& point : view) digest = qHashMulti(digest, point.x(), point.y());
    return ECToolModeOverlayPart{reach, digest};
  };
  const QPolygonF frame = toView.map(t->objectToCanvasTransform().map(QPolygonF(QRectF(QPointF(0, 0), t->size()))));
  parts.append(part(frame, false, frame.boundingRect().adjusted(-2, -2, 2, 2)));
  const QList<int> selected = selectedIndexes();
  const LetterShapes shapes = letterShapes();
  for (qsizetype i = 0; i < shapes.boxes.size(); ++i) {
    // The binary search relies on the selected indexes being in ascending order.
    const bool chosen = std::binary_search(selected.begin(), selected.end(), int(i));  // in text order
    // Whitespace and empty letters get a part only while selected, because otherwise nothing is
    // drawn for them.
    if (!shapes.pickable[i] && !chosen) continue;
    const QPolygonF view = toView.map(shapes.boxes[i]);
    QRectF reach = view.boundingRect();
    if (chosen) {
      if (const auto rotation = rotationHandleOfBox(shapes.boxes[i], layer.zoomFactor()))
        reach |= QRectF(toView.map(*rotation), QSizeF()).adjusted(-6, -6, 6, 6);
      reach.adjust(-6, -6, 6, 6);  // the scale handle and the wider pen
    }
    parts.append(part(view, chosen, reach.adjusted(-2, -2, 2, 2)));
  }
  return parts;
}

void ECTextContainerToolsMode::drawToolModeOverlay(ECCanvasRootLayer& layer, QPainter& p) const {
  const auto t = m_text.lock();
  if (!t) return;
  const QTransform toView = canvasToView(layer);
  const QPolygonF frame = toView.map(t->objectToCanvasTransform().map(QPolygonF(QRectF(QPointF(0, 0), t->size()))));
  const QList<int> selected = selectedIndexes();
  const LetterShapes shapes = letterShapes();
  QList<QPolygonF> faintBoxes;  // view points
  for (qsizetype i = 0; i < shapes.boxes.size(); ++i) {
    // Selected letters are left out here, as they are drawn later with the stronger pen and their
    // handles.
    if (shapes.pickable[i] && !std::binary_search(selected.begin(), selected.end(), int(i)))
      faintBoxes.append(toView.map(shapes.boxes[i]));
  }
  QPen framePen(kAccent);
  framePen.setCosmetic(true);
  framePen.setStyle(Qt::DashLine);
  QColor faint = kAccent;
  faint.setAlpha(70);
  QPen letterPen(faint);
  letterPen.setCosmetic(true);
  QPen selectedPen(kAccent);
  selectedPen.setWidthF(1.5);
  // What lies within area (none: everything): the frame, every letter's box faintly, so that the letters
  // can be told apart, and the selected ones with their handles. The frame and the faint boxes are blitted
  // from pictures of their own (a step's repaint cuts the view into many pieces, and strokes through such a
  // clip cost the painter far more); the frame's edges in pieces, so that a picture stays small.
  auto drawWithin = [&](const std::optional<QRegion>& area) {
    // The 3 extra points cover the pen's width. They also give area to horizontal and vertical
    // edges, whose bounds have no height or width and might otherwise meet no region at all.
    auto meets = [&](const QRectF& r) { return !area || area->intersects(r.toAlignedRect().adjusted(-3, -3, 3, 3)); };
    QList<QPolygonF> pieces;
    for (qsizetype i = 0; i < frame.size(); ++i) {
      const QPointF from = frame[i], to = frame[(i + 1) % frame.size()];
      const double length = distance(from, to);
      // The polygon closes on its first point: that edge, like any of no length, draws nothing.
      for (double at = 0; at < length; at += kFramePieceLength) {
        // An edge 500 points long becomes pieces from 0 to 240, 240 to 480 and 480 to 500; the min
        // cuts the last one at the edge's end.
        const QPolygonF piece{from + (to - from) * (at / length),
                              from + (to - from) * (std::min(at + kFramePieceLength, length) / length)};
        if (meets(piece.boundingRect())) pieces.append(piece);
      }
    }
    m_outlinePictures->draw(p, pieces, framePen, false);
    QList<QPolygonF> boxes;
    for (const QPolygonF& view : faintBoxes) {
      if (meets(view.boundingRect())) boxes.append(view);
    }
    m_outlinePictures->draw(p, boxes, letterPen, true);
    // The selected letters come last, so their outlines and handles lie over the frame and the
    // faint boxes.
    for (const int i : selected) {
      if (i >= shapes.boxes.size() || shapes.boxes[i].size() < 4) continue;
      const QPolygonF& box = shapes.boxes[i];
      const auto rotation = rotationHandleOfBox(box, layer.zoomFactor());
      QRectF reach = toView.map(box).boundingRect();
      if (rotation) reach |= QRectF(toView.map(*rotation), QSizeF());
      if (!meets(reach.adjusted(-8, -8, 8, 8))) continue;
      p.setPen(selectedPen);
      // Must be reset for each letter: the handles of the one before leave a white brush, which
      // would fill this polygon and cover the glyphs.
      p.setBrush(Qt::NoBrush);
      p.drawPolygon(toView.map(box));
      if (rotation) {
        p.drawLine(toView.map((box[0] + box[1]) / 2), toView.map(*rotation));
        drawHandle(p, toView.map(*rotation), false);
      }
      if (const auto scale = scaleHandleOfBox(box)) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(toView.map(*scale) - QPointF(3.5, 3.5), QSizeF(7, 7)));
      }
    }
  };
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // A step repaints the few parts that changed: what lies outside the painter's clip is left out.
  drawWithin(p.hasClipping() ? std::optional(p.clipRegion()) : std::nullopt);
  p.restore();
}

bool ECTextContainerToolsMode::toolModeMouseDown(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags, int) {
  m_layer = &layer;
  m_drag.reset();
  const auto t = m_text.lock();
  if (!t) return false;
  ECTextContainer* container = t->textContainer().get();
  const auto letters = container->letters();
  // Each selection change made by the mouse goes through here, so that the layer is told along
  // with the container.
  auto select = [&](const QList<ECRef<ECTextLetter>>& next) {
    container->setSelectedLetters(next);
    layer.toolModeSelectionDidChange();
  };
  // Call this only after the selection has its final state: it records the transforms of the
  // letters selected at that moment, and just those are moved, turned or scaled.
  auto beginDrag = [&](DragKind kind, int grabbed) {
    m_drag = std::make_unique<Drag>();
    m_drag->kind = kind;
    m_drag->grabbed = grabbed;
    m_drag->startPoint = canvasPoint;
    const QPolygonF box = canvasPolygonOfLetter(grabbed);
    m_drag->pivot = box.size() >= 4 ? (box[0] + box[2]) / 2 : canvasPoint;
    for (const auto& l : container->selectedLetters()) m_drag->start.append({l, l->transform()});
  };

  // Handles are tested before letters, because a rotation handle stands outside its own letter and
  // may lie over a neighbour, which would otherwise take the click.
  if (const auto handle = handleAtPoint(layer, canvasPoint)) {
    beginDrag(handle->first, handle->second);
    return true;
  }
  if (const auto index = letterIndexAtPoint(canvasPoint); index && *index < letters.size()) {
    const auto letter = letters[*index];
    QList<ECRef<ECTextLetter>> selection = container->selectedLetters();
    if (flags & ECModifierShift) {
      // A Shift click on a selected letter removes it and starts no drag, so a following mouse
      // move has no effect. On an unselected letter, Shift adds it and goes on to a drag of the
      // whole selection.
      if (selection.contains(letter)) {
        selection.removeAll(letter);
        select(selection);
        return true;
      }
      selection.append(letter);
      select(selection);
    } else if (!selection.contains(letter)) {
      // Without Shift an unselected letter replaces the selection. A letter that is already
      // selected leaves it as it is, so that several letters can be dragged by any one of them.
      select({letter});
    }
    beginDrag(DragKind::Move, *index);
    return true;
  }
  // Between the letters the click stays in the mode and, without Shift, clears the letter selection.
  const QPolygonF frame = t->objectToCanvasTransform().map(QPolygonF(QRectF(QPointF(0, 0), t->size())));
  if (frame.containsPoint(canvasPoint, Qt::OddEvenFill) || t->canvasOutlinePath().contains(canvasPoint)) {
    if (!(flags & ECModifierShift)) select({});
    return true;
  }
  return false;
}

// Each step computes the new transforms from those stored at the press, not from the letters'
// current ones, so repeated steps don't accumulate and clamping at a limit loses nothing when the
// pointer comes back.
void ECTextContainerToolsMode::toolModeMouseDragged(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) {
  const auto t = m_text.lock();
  if (!m_drag || !t) return;
  const Drag& d = *m_drag;
  ECTextContainer::LetterTransformList next;
  switch (d.kind) {
    case DragKind::Move: {
      QPointF canvasDelta = canvasPoint - d.startPoint;
      // Shift keeps the move horizontal or vertical on the canvas.
      if (flags & ECModifierShift) {
        canvasDelta = std::abs(canvasDelta.x()) >= std::abs(canvasDelta.y()) ? QPointF(canvasDelta.x(), 0) : QPointF(0, canvasDelta.y());
      }
      // Shift has already limited the movement on the canvas, before this conversion. The other
      // way round, the move would follow the axes of a turned object instead of the canvas.
      const QPointF delta = objectDelta(d.startPoint, d.startPoint + canvasDelta);
      for (auto [letter, value] : d.start) {
        value.offset += delta;
        next.append({letter, value});
      }
      break;
    }
    case DragKind::Rotate: {
      const QPointF a = d.startPoint - d.pivot, b = canvasPoint - d.pivot;
      if (std::hypot(a.x(), a.y()) < 1e-6 || std::hypot(b.x(), b.y()) < 1e-6) return;
      // The difference can jump by a full turn where atan2 wraps, and the wrap below absorbs it:
      // from 170 to -170 degrees delta is -340, and a letter at 0 ends at 20.
      double delta = degrees(b) - degrees(a);
      // On a mirrored object a turn on the canvas is the opposite turn of the letter.
      if (t->flipHorizontal() != t->flipVertical()) delta = -delta;
      double grabbedStart = 0;
      for (const auto& [letter, start] : d.start) {
        if (t->textContainer()->letterAtIndex(d.grabbed) == letter) grabbedStart = start.rotation;
      }
      // Shift snaps the grabbed letter's resulting rotation, not the amount of turn. Starting at
      // 10 with a delta of 12, 22 rounds to 15 and delta becomes 5. The other selected letters
      // turn by the same 5 and keep their angles to one another.
      if (flags & ECModifierShift) delta = std::round((grabbedStart + delta) / 15) * 15 - grabbedStart;
      for (auto [letter, value] : d.start) {
        value.rotation = normalized(value.rotation + delta, -180, 180);
        next.append({letter, value});
      }
      break;
    }
    case DragKind::Scale: {
      const double from = distance(d.startPoint, d.pivot), to = distance(canvasPoint, d.pivot);
      // A press right on the pivot has no distance to compare with, and the division below would
      // blow up.
      if (from < 1e-6) return;
      const double factor = to / from;
      for (auto [letter, value] : d.start) {
        // The factor is the ratio of the distances to the pivot: from 20 to 30 points gives 1.5,
        // so a letter at scale 2 goes to 3, while one at 3 stops at the limit of 4. Each letter
        // scales on its own value.
        value.scale = std::clamp(value.scale * factor, 0.1, 4.0);
        next.append({letter, value});
      }
      break;
    }
    case DragKind::None: return;
  }
  ECUndoRegistrationDisabler off(layer.undoManager());
  t->textContainer()->setLetterTransforms(next);
}

void ECTextContainerToolsMode::toolModeMouseUp(ECCanvasRootLayer& layer, const QPointF&, ECModifierFlags) {
  const auto t = m_text.lock();
  if (!m_drag || !t) {
    m_drag.reset();
    return;
  }
  // What the letters hold now (their keys clamp) becomes one undo step from the drag's start.
  ECTextContainer::LetterTransformList finals;
  bool changed = false;
  for (const auto& [letter, start] : m_drag->start) {
    const ECTextLetterTransform now = letter->transform();
    finals.append({letter, now});
    if (now.offset != start.offset || now.rotation != start.rotation || now.scale != start.scale) changed = true;
  }
  if (changed) {
    {
      ECUndoRegistrationDisabler off(layer.undoManager());
      // Back to the start values without registering, so that the grouped change below records
      // them as what undo restores.
      t->textContainer()->setLetterTransforms(m_drag->start);
    }
    ECUndoGroupGuard group(layer.undoManager());
    t->textContainer()->setLetterTransforms(finals);
  }
  m_drag.reset();
}

// Returns true only if a drag was running. The drag is dropped even if the text has gone, in which
// case there is nothing to put back.
bool ECTextContainerToolsMode::toolModeCancelDrag() {
  if (!m_drag) return false;
  if (const auto t = m_text.lock()) {
    ECUndoRegistrationDisabler off(m_layer ? m_layer->undoManager() : nullptr);
    t->textContainer()->setLetterTransforms(m_drag->start);
  }
  m_drag.reset();
  return true;
}

std::optional<Qt::CursorShape> ECTextContainerToolsMode::toolModeCursorAtPoint(ECCanvasRootLayer& layer, const QPointF& canvasPoint,
                                                                               ECModifierFlags) const {
  const DragKind kind = m_drag ? m_drag->kind : [&] {
    if (const auto h = handleAtPoint(layer, canvasPoint)) return h->first;
    return letterIndexAtPoint(canvasPoint) ? DragKind::Move : DragKind::None;
  }();
  switch (kind) {
    case DragKind::Move: return Qt::SizeAllCursor;
    case DragKind::Rotate: return Qt::CrossCursor;
    case DragKind::Scale: return Qt::SizeFDiagCursor;
    case DragKind::None: break;
  }
  return std::nullopt;
}

bool ECTextContainerToolsMode::toolModeNudge(const QPointF& delta) {
  const auto t = m_text.lock();
  // Refused during a drag, since the next drag step would compute from the stored start values and
  // wipe out the nudge.
  if (!t || m_drag) return false;
  const auto selection = t->textContainer()->selectedLetters();
  if (selection.isEmpty()) return false;
  // The layer groups a burst of nudges into one undo step.
  const QPointF d = objectDelta(QPointF(), delta);
  ECTextContainer::LetterTransformList next;
  for (const auto& letter : selection) {
    ECTextLetterTransform value = letter->transform();
    value.offset += d;
    next.append({letter, value});
  }
  t->textContainer()->setLetterTransforms(next);
  return true;
}

void ECTextContainerToolsMode::toolModeWillExit() {
  // Cancelled before the selection is cleared, so that leaving the mode halfway through a drag
  // doesn't keep a change that no undo step covers.
  if (m_drag) toolModeCancelDrag();
  if (const auto t = m_text.lock()) t->textContainer()->setSelectedLetters({});
}

// --- Objects that take a path (clip art) ----------------------------------------------------------------------------------

ECPathTakingObjectToolsMode::ECPathTakingObjectToolsMode(const ECRef<ECBaseObject>& object) : m_object(object) {}

void ECPathTakingObjectToolsMode::drawToolModeOverlay(ECCanvasRootLayer& layer, QPainter& p) const {
  const auto o = m_object.lock();
  if (!o) return;
  // Mapped to view points before drawing, so the line and the squares keep their size at any zoom.
  const QPainterPath outline = canvasToView(layer).map(o->canvasOutlinePath());
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(kAccent);
  pen.setCosmetic(true);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(outline);
  // The outline's on-curve points.
  p.setBrush(Qt::white);
  for (int i = 0; i < outline.elementCount(); ++i) {
    const auto e = outline.elementAt(i);
    if (e.isMoveTo() || e.isLineTo() || e.type == QPainterPath::CurveToDataElement) {
      // QPainterPath stores a cubic curve as three elements: a CurveToElement for the first
      // control point, then two CurveToDataElements for the second control point and the end. The
      // first fails the outer test; a data element followed by another one is the second control
      // point, so only the curve's end gets a square.
      if (e.type == QPainterPath::CurveToDataElement && (i + 1 < outline.elementCount() && outline.elementAt(i + 1).type == QPainterPath::CurveToDataElement)) {
        continue;  // a control point, not the curve's end
      }
      p.drawRect(QRectF(QPointF(e.x, e.y) - QPointF(2.5, 2.5), QSizeF(5, 5)));
    }
  }
  p.restore();
}

// Claims presses inside the outline without starting a drag; if the object is gone, no press is
// claimed.
bool ECPathTakingObjectToolsMode::toolModeMouseDown(ECCanvasRootLayer&, const QPointF& canvasPoint, ECModifierFlags, int) {
  const auto o = m_object.lock();
  return o && o->canvasOutlinePath().contains(canvasPoint);
}
