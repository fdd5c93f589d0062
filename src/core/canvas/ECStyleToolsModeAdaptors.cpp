// Modes 1 and 2 (a gradient's axis, a pattern's scale and rotation) and the canvas side of modes 3 and 4.

#include "ECBaseTextObject.h"
#include "ECCanvasRootLayer.h"
#include "ECFillFilters.h"
#include "ECGradient.h"
#include "ECGradientSingleObjectToolsModeAdaptor.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECPathObject.h"
#include "ECPatternSingleObjectToolsModeAdaptor.h"
#include "ECTextAndClipartToolsModes.h"
#include "ECTextContainer.h"
#include "ECUndoManager.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace {
constexpr double kHandleReach = 6;  // view points
const QColor kAccent(0x1e, 0x88, 0xe5);

QString text(const char* key) { return ECLocalizedString(QString::fromLatin1(key)); }
double distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }
double degrees(const QPointF& v) { return std::atan2(v.y(), v.x()) * 180 / std::numbers::pi; }
double normalized(double a, double lo, double hi) {
  const double span = hi - lo;
  a = std::fmod(a - lo, span);
  if (a < 0) a += span;
  return a + lo;
}

QTransform canvasToView(const ECCanvasRootLayer& layer) {
  const QPointF o = layer.convertPointFromCanvasCoordinatesToRootLayer(QPointF());
  return QTransform::fromScale(layer.zoomFactor(), layer.zoomFactor()) * QTransform::fromTranslate(o.x(), o.y());
}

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
      ECClassBuilder<ECGradientSingleObjectToolsModeAdaptor>("ECGradientSingleObjectToolsModeAdaptor", &ECObject::staticClassInfo()).build();
  return *info;
}

ECGradientSingleObjectToolsModeAdaptor::ECGradientSingleObjectToolsModeAdaptor(const ECRef<ECFillWithGradientFilter>& filter)
    : m_filter(filter) {
  m_tools = {std::make_shared<ECCanvasRootLayerSingleObjectTool>(QStringLiteral("gradientAxis"), text("_GradientTool_Axis"))};
}

ECRef<ECGradient> ECGradientSingleObjectToolsModeAdaptor::gradient() const {
  const auto f = m_filter.lock();
  return f ? f->gradient() : nullptr;
}

QList<ECCanvasRootLayerSingleObjectToolRef> ECGradientSingleObjectToolsModeAdaptor::availableTools() const { return m_tools; }

ECBaseObject* ECGradientSingleObjectToolsModeAdaptor::toolModeObject() const {
  const auto f = m_filter.lock();
  return f ? f->object().get() : nullptr;
}

std::optional<QPair<QPointF, QPointF>> ECGradientSingleObjectToolsModeAdaptor::axisInCanvas() const {
  const auto f = m_filter.lock();
  const ECBaseObject* o = toolModeObject();
  if (!f || !o) return std::nullopt;
  const QRectF r = o->maskRect();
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
  m_layer = &layer;
  const auto f = m_filter.lock();
  const auto axis = axisInCanvas();
  if (!f || !axis) return false;
  const double reach = kHandleReach / layer.zoomFactor();
  if (distance(canvasPoint, axis->first) > reach && distance(canvasPoint, axis->second) > reach) {
    const ECBaseObject* o = toolModeObject();
    return o && o->canvasOutlinePath().contains(canvasPoint);
  }
  m_dragging = true;
  m_startAngle = m_angle = f->angle();
  return true;
}

void ECGradientSingleObjectToolsModeAdaptor::toolModeMouseDragged(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) {
  const auto f = m_filter.lock();
  const ECBaseObject* o = toolModeObject();
  if (!m_dragging || !f || !o) return;
  // Either handle turns the axis: the angle follows the pointer around the centre.
  const QPointF c = o->maskRect().center();
  if (distance(canvasPoint, c) < 1e-6) return;
  double angle = degrees(canvasPoint - c) - 90;
  if (flags & ECModifierShift) angle = std::round(angle / 15) * 15;
  m_angle = normalized(angle, -180, 180);
  ECUndoRegistrationDisabler off(layer.undoManager());
  f->setAngle(m_angle);
}

void ECGradientSingleObjectToolsModeAdaptor::toolModeMouseUp(ECCanvasRootLayer& layer, const QPointF&, ECModifierFlags) {
  const auto f = m_filter.lock();
  if (!m_dragging || !f) return;
  m_dragging = false;
  if (m_angle == m_startAngle) return;
  {
    ECUndoRegistrationDisabler off(layer.undoManager());
    f->setAngle(m_startAngle);
  }
  ECUndoGroupGuard group(layer.undoManager());
  f->setAngle(m_angle);
}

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
  static const ECClassInfo* info =
      ECClassBuilder<ECPatternSingleObjectToolsModeAdaptor>("ECPatternSingleObjectToolsModeAdaptor", &ECObject::staticClassInfo()).build();
  return *info;
}

ECPatternSingleObjectToolsModeAdaptor::ECPatternSingleObjectToolsModeAdaptor(const ECRef<ECFillWithPatternFilter>& filter)
    : m_filter(filter) {
  m_tools = {std::make_shared<ECCanvasRootLayerSingleObjectTool>(QStringLiteral("patternOffset"), text("_PatternTool_Move"))};
}

QList<ECCanvasRootLayerSingleObjectToolRef> ECPatternSingleObjectToolsModeAdaptor::availableTools() const { return m_tools; }

QList<QVariantMap> ECPatternSingleObjectToolsModeAdaptor::availableToolActions() const {
  return {{{QStringLiteral("title"), text("_PatternAction_Import")},
           {QStringLiteral("actionString"), QStringLiteral("importImageAsPattern")},
           {QStringLiteral("target"), QVariant::fromValue(std::const_pointer_cast<ECObject>(shared_from_this()))}}};
}

void ECPatternSingleObjectToolsModeAdaptor::performToolAction(const QString& action) {
  if (action == QLatin1String("importImageAsPattern") && m_import) {
    if (const auto f = m_filter.lock()) m_import(f);
  }
}

ECBaseObject* ECPatternSingleObjectToolsModeAdaptor::toolModeObject() const {
  const auto f = m_filter.lock();
  return f ? f->object().get() : nullptr;
}

std::optional<QPointF> ECPatternSingleObjectToolsModeAdaptor::originInCanvas() const {
  const ECBaseObject* o = toolModeObject();
  if (!o) return std::nullopt;
  return o->maskRect().center();
}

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
  drawHandle(p, t.map(*origin), true);
  drawHandle(p, t.map(*handle), false);
  p.restore();
}

bool ECPatternSingleObjectToolsModeAdaptor::toolModeMouseDown(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags, int) {
  m_layer = &layer;
  const auto f = m_filter.lock();
  const auto handle = scaleHandleInCanvas();
  if (!f || !handle) return false;
  if (distance(canvasPoint, *handle) > kHandleReach / layer.zoomFactor()) {
    const ECBaseObject* o = toolModeObject();
    return o && o->canvasOutlinePath().contains(canvasPoint);
  }
  m_dragging = true;
  m_startScale = m_scale = f->patternScale();
  m_startRotation = m_rotation = f->patternRotation();
  return true;
}

void ECPatternSingleObjectToolsModeAdaptor::toolModeMouseDragged(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) {
  const auto f = m_filter.lock();
  const auto origin = originInCanvas();
  if (!m_dragging || !f || !origin) return;
  const QPointF d = canvasPoint - *origin;
  const double len = std::hypot(d.x(), d.y());
  if (len < 1e-6) return;
  m_scale = std::clamp(len / tileSide, 0.1, 10.0);
  double rotation = normalized(degrees(d), 0, 360);
  if (flags & ECModifierShift) rotation = normalized(std::round(rotation / 15) * 15, 0, 360);
  m_rotation = rotation;
  ECUndoRegistrationDisabler off(layer.undoManager());
  f->setValueForKey(QStringLiteral("patternScale"), m_scale);
  f->setValueForKey(QStringLiteral("patternRotation"), m_rotation);
}

void ECPatternSingleObjectToolsModeAdaptor::toolModeMouseUp(ECCanvasRootLayer& layer, const QPointF&, ECModifierFlags) {
  const auto f = m_filter.lock();
  if (!m_dragging || !f) return;
  m_dragging = false;
  if (m_scale == m_startScale && m_rotation == m_startRotation) return;
  {
    ECUndoRegistrationDisabler off(layer.undoManager());
    f->setValueForKey(QStringLiteral("patternScale"), m_startScale);
    f->setValueForKey(QStringLiteral("patternRotation"), m_startRotation);
  }
  ECUndoGroupGuard group(layer.undoManager());
  f->setValueForKey(QStringLiteral("patternScale"), m_scale);
  f->setValueForKey(QStringLiteral("patternRotation"), m_rotation);
}

bool ECPatternSingleObjectToolsModeAdaptor::toolModeCancelDrag() {
  const auto f = m_filter.lock();
  if (!m_dragging) return false;
  m_dragging = false;
  if (f) {
    ECUndoRegistrationDisabler off(m_layer ? m_layer->undoManager() : nullptr);
    f->setValueForKey(QStringLiteral("patternScale"), m_startScale);
    f->setValueForKey(QStringLiteral("patternRotation"), m_startRotation);
  }
  return true;
}

// --- Text container -------------------------------------------------------------------------------------------------------

ECTextContainerToolsMode::ECTextContainerToolsMode(const ECRef<ECBaseTextObject>& text) : m_text(text) {
  m_tools = {std::make_shared<ECCanvasRootLayerSingleObjectTool>(QStringLiteral("letters"), ::text("_TextTool_Letters"))};
}

ECBaseObject* ECTextContainerToolsMode::toolModeObject() const { return m_text.lock().get(); }

QList<QVariantMap> ECTextContainerToolsMode::availableToolActions() const {
  const auto t = m_text.lock();
  return {{{QStringLiteral("title"), text("_TextAction_ResetLetters")},
           {QStringLiteral("actionString"), QStringLiteral("resetLetters")},
           {QStringLiteral("target"), t ? QVariant::fromValue(std::static_pointer_cast<ECObject>(t->textContainer())) : QVariant()}}};
}

void ECTextContainerToolsMode::performToolAction(const QString& action) {
  const auto t = m_text.lock();
  if (action == QLatin1String("resetLetters") && t && t->textContainer()) t->textContainer()->resetAllLetterTransformProperties();
}

void ECTextContainerToolsMode::drawToolModeOverlay(ECCanvasRootLayer& layer, QPainter& p) const {
  const auto t = m_text.lock();
  if (!t) return;
  QPainterPath frame;
  frame.addPolygon(t->objectToCanvasTransform().map(QPolygonF(QRectF(QPointF(0, 0), t->size()))));
  frame.closeSubpath();
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(kAccent);
  pen.setCosmetic(true);
  pen.setStyle(Qt::DashLine);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(canvasToView(layer).map(frame));
  p.restore();
}

bool ECTextContainerToolsMode::toolModeMouseDown(ECCanvasRootLayer&, const QPointF& canvasPoint, ECModifierFlags, int) {
  // Clicks inside the text stay in the mode.
  const auto t = m_text.lock();
  return t && t->canvasOutlinePath().contains(canvasPoint);
}

// --- Objects that take a path (clip art) ----------------------------------------------------------------------------------

ECPathTakingObjectToolsMode::ECPathTakingObjectToolsMode(const ECRef<ECBaseObject>& object) : m_object(object) {}

void ECPathTakingObjectToolsMode::drawToolModeOverlay(ECCanvasRootLayer& layer, QPainter& p) const {
  const auto o = m_object.lock();
  if (!o) return;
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
      if (e.type == QPainterPath::CurveToDataElement && (i + 1 < outline.elementCount() && outline.elementAt(i + 1).type == QPainterPath::CurveToDataElement)) {
        continue;  // a control point, not the curve's end
      }
      p.drawRect(QRectF(QPointF(e.x, e.y) - QPointF(2.5, 2.5), QSizeF(5, 5)));
    }
  }
  p.restore();
}

bool ECPathTakingObjectToolsMode::toolModeMouseDown(ECCanvasRootLayer&, const QPointF& canvasPoint, ECModifierFlags, int) {
  const auto o = m_object.lock();
  return o && o->canvasOutlinePath().contains(canvasPoint);
}
