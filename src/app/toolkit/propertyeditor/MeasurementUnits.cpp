/*
 * Converts editor values between canvas points and the display unit, and turns numbers into text
 * and back. With both a converter and a usage name the converter does the work; otherwise values
 * stay as they are and text uses the plain locale format. Integer fields use the plain format even
 * when there is a converter. No state is kept, so text must be parsed with the same usage and
 * onlyInteger it was formatted with to follow the same rules.
 */
#include "MeasurementUnits.h"

#include <QLocale>
#include <cmath>

namespace MeasurementUnitConversion {
namespace {
bool usesConverter(const PropertyEditorUnitConverter* c, const QString& usage) { return c && !usage.isEmpty(); }

QString withoutNegativeZero(QString s) {
  // "-0", "-0.0" and the like are shown as their unsigned form.
  bool allZero = s.startsWith(QLatin1Char('-'));
  // Only digits count, so the locale's decimal point does not matter: "-0,00" loses its sign,
  // "-0,05" keeps it because of the 5.
  for (int i = 1; allZero && i < s.size(); ++i) {
    if (s[i].isDigit() && s[i] != QLatin1Char('0')) allZero = false;
  }
  return allZero ? s.mid(1) : s;
}
}  // namespace

void convertUnitsToDisplay(const PropertyEditorUnitConverter* c, bool toDisplay, double* values, int count, const QString& usage) {
  if (!c || usage.isEmpty() || !values) return;
  // A pair is converted as a whole and in place. With fewer than two values it stays untouched.
  if ((usage == QLatin1String("Position") || usage == QLatin1String("Scale")) && count >= 2) {
    const QPointF in(values[0], values[1]);
    QPointF out;
    if (usage == QLatin1String("Position")) out = toDisplay ? c->convertPositionFromCanvas(in) : c->convertPositionToCanvas(in);
    else out = toDisplay ? c->convertScaleFromCanvas(in) : c->convertScaleToCanvas(in);
    values[0] = out.x();
    values[1] = out.y();
  } else if (usage == QLatin1String("Length") && count >= 1) {
    values[0] = toDisplay ? c->convertLengthFromCanvas(values[0]) : c->convertLengthToCanvas(values[0]);
  }
}

QString formatPlainNumber(double v, bool onlyInteger) {
  if (!std::isfinite(v)) return QString();
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  // Round half to even at the last shown digit, as the platform's formatter does.
  const double scale = onlyInteger ? 1.0 : 100.0;
  const double scaled = v * scale;
  // Ties go to the even neighbour: 0.125 scales to 12.5 and shows as 0.12, 0.375 scales to 37.5
  // and shows as 0.38.
  double rounded = std::nearbyint(scaled);
  if (std::fabs(scaled) < 1e15) {
    const double diff = std::fabs(scaled - std::trunc(scaled));
    if (std::fabs(diff - 0.5) > 1e-9) rounded = std::round(scaled);
  }
  QString s = locale.toString(rounded / scale, 'f', onlyInteger ? 0 : 2);
  if (!onlyInteger) {
    const QString point = locale.decimalPoint();
    // Trailing zeros go first, then a bare decimal point: 1.50 becomes 1.5, and 2.00 becomes 2.
    if (s.contains(point)) {
      while (s.endsWith(QLatin1Char('0'))) s.chop(1);
      if (s.endsWith(point)) s.chop(point.size());
    }
  }
  return withoutNegativeZero(s);
}

std::optional<double> parsePlainNumber(const QString& text) {
  QLocale locale;
  locale.setNumberOptions(QLocale::RejectGroupSeparator);
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  double v = locale.toDouble(t, &ok);
  // Second try in the C format: under a German locale 1.5 is rejected above, where the point is a
  // group separator, and is read here.
  if (!ok) v = QLocale::c().toDouble(t, &ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

QString formatNumberForDisplay(const PropertyEditorUnitConverter* c, double v, const QString& usage, bool onlyInteger) {
  if (usesConverter(c, usage) && !onlyInteger) return withoutNegativeZero(c->formatNumber(v));
  return formatPlainNumber(v, onlyInteger);
}

std::optional<double> interpretNumberFromDisplay(const PropertyEditorUnitConverter* c, const QString& text, const QString& usage,
                                                 bool onlyInteger) {
  if (usesConverter(c, usage) && !onlyInteger) {
    auto v = c->parseNumber(text);
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
  }
  return parsePlainNumber(text);
}

double interpretDoubleFromDisplay(const PropertyEditorUnitConverter* c, const QString& text, const QString& usage, bool onlyInteger) {
  const auto v = interpretNumberFromDisplay(c, text, usage, onlyInteger);
  return v ? *v : kUnparsable;
}

QString abbreviatedMeasurementUnit(const PropertyEditorUnitConverter* c, const QString& usage) {
  if (!c || usage.isEmpty()) return QString();
  return c->abbreviation();
}
}  // namespace MeasurementUnitConversion
