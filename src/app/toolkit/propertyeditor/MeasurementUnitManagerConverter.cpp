/*
 * Passes conversions, number text and the unit abbreviation on to the engine's measurement-unit
 * manager and keeps no results of its own, so a change of unit takes effect on the next call. The
 * converter is registered as the manager's delegate from construction to destruction and turns the
 * manager's callback into the signal that makes property editors rebuild. The manager is held
 * through a guarded pointer: once it is gone, values pass through unchanged and text falls back to
 * the format and abbreviation for points.
 */
#include "MeasurementUnitManagerConverter.h"

MeasurementUnitManagerConverter::MeasurementUnitManagerConverter(ECMeasurementUnitManager* manager, QObject* parent)
    : PropertyEditorUnitConverter(parent), m_manager(manager) {
  if (manager) manager->addDelegate(this);
}

MeasurementUnitManagerConverter::~MeasurementUnitManagerConverter() {
  // The pointer is already null if the manager died first. Otherwise it must forget this delegate,
  // or its next unit change would call a destroyed object.
  if (m_manager) m_manager->removeDelegate(this);
}

QPointF MeasurementUnitManagerConverter::convertPositionFromCanvas(QPointF p) const {
  return m_manager ? m_manager->convertPositionFromCanvasToMeasurementUnit(p) : p;
}

QPointF MeasurementUnitManagerConverter::convertPositionToCanvas(QPointF p) const {
  return m_manager ? m_manager->convertPositionToCanvasFromMeasurementUnit(p) : p;
}

QPointF MeasurementUnitManagerConverter::convertScaleFromCanvas(QPointF s) const {
  if (!m_manager) return s;
  // The manager takes a scale as a size, so x travels as the width and y as the height, and both
  // are unpacked the same way.
  const QSizeF out = m_manager->convertScaleFromCanvasToMeasurementUnit(QSizeF(s.x(), s.y()));
  return QPointF(out.width(), out.height());
}

QPointF MeasurementUnitManagerConverter::convertScaleToCanvas(QPointF s) const {
  if (!m_manager) return s;
  const QSizeF out = m_manager->convertScaleToCanvasFromMeasurementUnit(QSizeF(s.x(), s.y()));
  return QPointF(out.width(), out.height());
}

double MeasurementUnitManagerConverter::convertLengthFromCanvas(double v) const {
  return m_manager ? m_manager->convertLengthFromCanvasToMeasurementUnit(v) : v;
}

double MeasurementUnitManagerConverter::convertLengthToCanvas(double v) const {
  return m_manager ? m_manager->convertLengthToCanvasFromMeasurementUnit(v) : v;
}

QString MeasurementUnitManagerConverter::formatNumber(double v) const {
  const ECNumberFormatter formatter =
      m_manager ? m_manager->numberFormatterForMeasurementUnit() : ECMeasurementUnitManager::numberFormatterForMeasurementUnit(ECMeasurementUnitPoints);
  return formatter.stringFromNumber(v);
}

std::optional<double> MeasurementUnitManagerConverter::parseNumber(const QString& text) const {
  const ECNumberFormatter formatter =
      m_manager ? m_manager->numberFormatterForMeasurementUnit() : ECMeasurementUnitManager::numberFormatterForMeasurementUnit(ECMeasurementUnitPoints);
  return formatter.numberFromString(text);
}

QString MeasurementUnitManagerConverter::abbreviation() const {
  return m_manager ? m_manager->abbreviationForMeasurementUnit() : ECMeasurementUnitManager::abbreviationForMeasurementUnit(ECMeasurementUnitPoints);
}

void MeasurementUnitManagerConverter::measurementUnitManagerDidChangeMeasurementUnit(ECMeasurementUnitManager* manager) {
  if (manager == m_manager) emit measurementUnitDidChange();
}
