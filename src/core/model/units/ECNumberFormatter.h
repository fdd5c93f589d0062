#pragma once
// Formats and parses numbers in the user's locale for one measurement unit: no grouping, between the
// minimum and maximum count of fraction digits, half-even rounding, and "-0" shown as "0".

#include <QLocale>
#include <QString>
#include <optional>

class ECNumberFormatter {
 public:
  explicit ECNumberFormatter(int maximumFractionDigits = 2, int minimumFractionDigits = 0, const QLocale& locale = QLocale());

  int maximumFractionDigits() const { return m_maxDigits; }
  int minimumFractionDigits() const { return m_minDigits; }
  const QLocale& locale() const { return m_locale; }

  /// Non-finite values format as an empty string.
  QString stringFromNumber(double value) const;
  /// None for text that is not a number in this locale (also accepts the C locale's form).
  std::optional<double> numberFromString(const QString& text) const;

 private:
  int m_maxDigits;
  int m_minDigits;
  QLocale m_locale;
};
