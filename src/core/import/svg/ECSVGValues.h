#pragma once
// Parsers for SVG attribute values: numbers, lengths, colours, transforms, view boxes. Every parser accepts
// any text: malformed input answers false or none, numbers are finite and bounded (|v| ≤ 1e9).

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringView>
#include <QTransform>
#include <optional>

/// Consumes numbers, flags, commas and separators from the front of a string.
class ECSVGScanner {
 public:
  explicit ECSVGScanner(QStringView text) : m_text(text) {}
  bool atEnd() const { return m_pos >= m_text.size(); }
  QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }
  void skipSpaces();
  /// Spaces, then at most one comma, then spaces.
  void skipSeparator();
  bool readNumber(double& out);
  /// A single '0' or '1' (arc flags may be written without separators).
  bool readFlag(bool& out);
  void advance() { ++m_pos; }
  qsizetype position() const { return m_pos; }
  QStringView rest() const { return m_text.mid(m_pos); }

 private:
  QStringView m_text;
  qsizetype m_pos = 0;
};

enum class ECSVGUnit { None, Px, Pt, Pc, Mm, Cm, In, Em, Ex, Percent };

struct ECSVGLength {
  double value = 0;
  ECSVGUnit unit = ECSVGUnit::None;
};

/// Which side a percentage refers to.
enum class ECSVGAxis { X, Y, Diagonal };

namespace ECSVGValues {
bool isFiniteBounded(double v);
std::optional<double> parseNumber(QStringView text);
std::optional<ECSVGLength> parseLength(QStringView text);
QList<double> parseNumberList(QStringView text);
QList<ECSVGLength> parseLengthList(QStringView text);
/// In user units, which are CSS pixels (96 to the inch); fontSize for em/ex, reference for percentages.
double toUserUnits(const ECSVGLength& length, double fontSize, double percentReference);
/// pt, pc, mm, cm and in: the units of a physical size.
bool isAbsoluteUnit(ECSVGUnit unit);
/// Colour text: "#rgb", "#rrggbb", "rgb(…)", "rgba(…)", "hsl(…)", "hsla(…)", keywords, "transparent".
std::optional<QColor> parseColor(QStringView text);
/// A transform list, SVG's or CSS's (units, translateX and its kin); none when malformed.
std::optional<QTransform> parseTransform(QStringView text);
/// "min-x min-y width height" with positive sides; none otherwise.
std::optional<QRectF> parseViewBox(QStringView text);

struct AspectRatio {
  bool none = false;  // stretch
  double alignX = 0.5, alignY = 0.5;  // 0 min, 0.5 mid, 1 max
  bool slice = false;
};
AspectRatio parsePreserveAspectRatio(QStringView text);
/// Maps the view box into the viewport rectangle as preserveAspectRatio says.
QTransform viewBoxTransform(const QRectF& viewBox, const AspectRatio& ratio, const QRectF& viewport);
/// The id inside "url(#id)" (quotes allowed) and what follows it; empty id when not a local reference.
QString urlReference(QStringView text, QString* fallback = nullptr);
/// The text before the first space; all of it when there is none.
inline QStringView firstWord(QStringView text) {
  const qsizetype space = text.indexOf(u' ');
  return space < 0 ? text : text.left(space);
}
/// The id of a local href "#id"; empty for anything else (external references are never followed).
QString localHref(const QString& href);
}  // namespace ECSVGValues
