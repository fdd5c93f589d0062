#pragma once
// Measurement-unit conversion and number text for value editors.
//
// PropertyEditorUnitConverter is what the property editor needs of a document's unit manager: an adapter
// over the engine's measurement-unit manager implements it. Values are in canvas points (y down) on the
// model side and in the document's unit on the display side.

#include <QObject>
#include <QPointF>
#include <QString>
#include <limits>
#include <optional>

class PropertyEditorUnitConverter : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual QPointF convertPositionFromCanvas(QPointF p) const = 0;
  virtual QPointF convertPositionToCanvas(QPointF p) const = 0;
  /// Scale pairs are unit-free in our units; adapters may still convert.
  virtual QPointF convertScaleFromCanvas(QPointF s) const { return s; }
  virtual QPointF convertScaleToCanvas(QPointF s) const { return s; }
  virtual double convertLengthFromCanvas(double v) const = 0;
  virtual double convertLengthToCanvas(double v) const = 0;
  /// Text of a number in the unit's format (locale, fraction digits).
  virtual QString formatNumber(double v) const = 0;
  /// None when the text does not parse.
  virtual std::optional<double> parseNumber(const QString& text) const = 0;
  virtual QString abbreviation() const = 0;

 signals:
  /// The document's unit changed; property editors rebuild to show the new unit.
  void measurementUnitDidChange();
};

/// The conversions and number text used by every editor, for one converter (or none).
namespace MeasurementUnitConversion {
/// The parse failure answer of interpretDouble: the largest finite double.
inline constexpr double kUnparsable = std::numeric_limits<double>::max();

/// One double ("Length") or a pair ("Position", "Scale"); unknown identifiers or no converter: unchanged.
void convertUnitsToDisplay(const PropertyEditorUnitConverter* c, bool toDisplay, double* values, int count, const QString& usage);
QString formatNumberForDisplay(const PropertyEditorUnitConverter* c, double v, const QString& usage, bool onlyInteger);
std::optional<double> interpretNumberFromDisplay(const PropertyEditorUnitConverter* c, const QString& text, const QString& usage,
                                                 bool onlyInteger);
double interpretDoubleFromDisplay(const PropertyEditorUnitConverter* c, const QString& text, const QString& usage, bool onlyInteger);
QString abbreviatedMeasurementUnit(const PropertyEditorUnitConverter* c, const QString& usage);
/// The plain format: user's locale, no grouping, up to 2 fraction digits (0 for onlyInteger), "-0" as "0".
QString formatPlainNumber(double v, bool onlyInteger);
std::optional<double> parsePlainNumber(const QString& text);
}  // namespace MeasurementUnitConversion
