#pragma once
// Converts between canvas points and a document's measurement unit, and formats values in that unit.
//
// Units (stable numbers, archived by the document): 0 points, 1 pixels (1 px = 1 pt), 2 millimetres,
// 3 centimetres, 4 inches. One manager per user (container view, sheet, widget); every manager follows the
// document's "measurementUnit" key and tells its delegates when it changes (also through undo).

#include "ECNumberFormatter.h"
#include "ECObject.h"
#include "ECObservation.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>

class ECMeasurementUnitManager;

enum ECMeasurementUnit : int {
  ECMeasurementUnitPoints = 0,
  ECMeasurementUnitPixels = 1,
  ECMeasurementUnitMillimeters = 2,
  ECMeasurementUnitCentimeters = 3,
  ECMeasurementUnitInches = 4,
};

class ECMeasurementUnitManagerDelegate {
 public:
  virtual ~ECMeasurementUnitManagerDelegate();
  /// After the document's unit changed; main thread.
  virtual void measurementUnitManagerDidChangeMeasurementUnit(ECMeasurementUnitManager* manager) = 0;

 private:
  friend class ECMeasurementUnitManager;
  QList<ECMeasurementUnitManager*> m_managers;
};

class ECMeasurementUnitManager : public QObject {
  Q_OBJECT
 public:
  /// document: any engine object with an int key "measurementUnit" (the document), held weakly; none = points.
  explicit ECMeasurementUnitManager(const ECRef<ECObject>& document = nullptr, QObject* parent = nullptr);
  ~ECMeasurementUnitManager() override;

  /// Delegates are weak and kept once; no call reaches a removed or destroyed delegate.
  void addDelegate(ECMeasurementUnitManagerDelegate* delegate);
  void removeDelegate(ECMeasurementUnitManagerDelegate* delegate);
  /// Stops observing the document and drops the delegates; safe to call twice.
  void teardown();

  /// The document's unit (0…4); points without a document or for values out of range.
  int measurementUnit() const;

  /// Each coordinate like a length; the origin stays at the canvas's top-left corner.
  QPointF convertPositionFromCanvasToMeasurementUnit(const QPointF& p) const;
  QPointF convertPositionToCanvasFromMeasurementUnit(const QPointF& p) const;
  /// Scale factors have no unit: unchanged.
  QSizeF convertScaleFromCanvasToMeasurementUnit(const QSizeF& s) const { return s; }
  QSizeF convertScaleToCanvasFromMeasurementUnit(const QSizeF& s) const { return s; }
  /// Points → unit and back.
  double convertLengthFromCanvasToMeasurementUnit(double points) const;
  double convertLengthToCanvasFromMeasurementUnit(double value) const;

  /// 1 fraction digit for points and pixels, 3 for inches, 2 otherwise; the user's locale.
  ECNumberFormatter numberFormatterForMeasurementUnit() const;
  /// "pt", "px", "mm", "cm", "in".
  QString abbreviationForMeasurementUnit() const;

  static QString localizedNameForMeasurementUnit(int unit);
  static QString abbreviationForMeasurementUnit(int unit);
  static QList<int> allAvailableMeasurementUnitEnumsAsNumbers();
  /// Points per unit (1 for points and pixels, 72/25.4 for millimetres, …).
  static double pointsPerUnit(int unit);
  static ECNumberFormatter numberFormatterForMeasurementUnit(int unit, const QLocale& locale = QLocale());

 private:
  void unitDidChange();

  ECWeak<ECObject> m_document;
  ECObservation m_unitObservation;
  QList<ECMeasurementUnitManagerDelegate*> m_delegates;
};
