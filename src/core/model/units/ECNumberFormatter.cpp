#include "ECNumberFormatter.h"

#include <cfenv>
#include <cmath>

ECNumberFormatter::ECNumberFormatter(int maximumFractionDigits, int minimumFractionDigits, const QLocale& locale)
    : m_maxDigits(std::clamp(maximumFractionDigits, 0, 10)),
      m_minDigits(std::clamp(minimumFractionDigits, 0, std::clamp(maximumFractionDigits, 0, 10))),
      m_locale(locale) {
  m_locale.setNumberOptions(QLocale::OmitGroupSeparator);
}

QString ECNumberFormatter::stringFromNumber(double value) const {
  if (!std::isfinite(value)) return QString();
  const double scale = std::pow(10.0, m_maxDigits);
  // Scaling first keeps ties exact for the values people type (0.125, 2.5); nearbyint rounds half to even.
  const double scaled = value * scale;
  double rounded = std::nearbyint(scaled);
  if (std::abs(scaled - rounded) > 0.5) rounded = scaled;  // the rounding mode was changed by someone
  if (rounded == 0) rounded = 0;  // drops the sign of -0
  QString text = m_locale.toString(rounded / scale, 'f', m_maxDigits);
  // Trim trailing zeros down to the minimum count of fraction digits.
  const QString point = m_locale.decimalPoint();
  const int dot = int(text.lastIndexOf(point));
  if (dot >= 0) {
    int keep = int(text.size());
    const int minEnd = dot + int(point.size()) + m_minDigits;
    const QString zero = m_locale.zeroDigit();
    while (keep > minEnd && text.mid(keep - int(zero.size()), int(zero.size())) == zero) keep -= int(zero.size());
    if (keep == dot + int(point.size())) keep = dot;
    text.truncate(keep);
  }
  return text;
}

std::optional<double> ECNumberFormatter::numberFromString(const QString& text) const {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  double v = m_locale.toDouble(trimmed, &ok);
  if (!ok) v = QLocale::c().toDouble(trimmed, &ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}
