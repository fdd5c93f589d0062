#pragma once
// The property editor's unit conversion for a document: the engine's measurement-unit manager behind the
// editors' converter interface. Values are canvas points on the model side and the document's unit on the
// display side; when the document's unit changes (also through undo), every property editor that uses
// the converter rebuilds in the new unit.

#include "ECMeasurementUnitManager.h"
#include "MeasurementUnits.h"

#include <QPointer>

class MeasurementUnitManagerConverter : public PropertyEditorUnitConverter, public ECMeasurementUnitManagerDelegate {
  Q_OBJECT
 public:
  /// manager: not owned; once it is gone the converter shows canvas points.
  explicit MeasurementUnitManagerConverter(ECMeasurementUnitManager* manager, QObject* parent = nullptr);
  ~MeasurementUnitManagerConverter() override;

  ECMeasurementUnitManager* measurementUnitManager() const { return m_manager; }

  QPointF convertPositionFromCanvas(QPointF p) const override;
  QPointF convertPositionToCanvas(QPointF p) const override;
  QPointF convertScaleFromCanvas(QPointF s) const override;
  QPointF convertScaleToCanvas(QPointF s) const override;
  double convertLengthFromCanvas(double v) const override;
  double convertLengthToCanvas(double v) const override;
  QString formatNumber(double v) const override;
  std::optional<double> parseNumber(const QString& text) const override;
  QString abbreviation() const override;

  void measurementUnitManagerDidChangeMeasurementUnit(ECMeasurementUnitManager* manager) override;

 private:
  QPointer<ECMeasurementUnitManager> m_manager;
};
