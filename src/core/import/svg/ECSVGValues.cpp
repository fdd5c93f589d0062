/*
 * Reads SVG attribute text into numbers, lengths, colours, transforms and view boxes. The parsers
 * for numbers, lengths, function arguments and transforms share one scanner that moves a position
 * through the text, and its number reader sets the syntax and range for all of them. Single-value
 * parsers demand that the whole text is used up, while list parsers return what they read before
 * the first item that fails. Lengths keep their unit until a caller supplies the font size and
 * percentage reference to convert them.
 */
#include "ECSVGValues.h"

#include <QtMath>
#include <charconv>
#include <cmath>

namespace {
constexpr double maxMagnitude = 1e9;

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
// ASCII digits only, unlike QChar::isDigit. readNumber subtracts '0' and narrows characters to
// bytes, which other scripts' digits would break.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
}  // namespace

void ECSVGScanner::skipSpaces() {
  while (!atEnd() && isSpace(m_text[m_pos])) ++m_pos;
}

// Takes one comma at most, so in "1,,2" the second comma stays and the next number read fails.
void ECSVGScanner::skipSeparator() {
  skipSpaces();
  if (peek() == u',') {
    ++m_pos;
    skipSpaces();
  }
}

// Works on a local position and stores it only on success. After a failure out is unchanged and at
// most leading spaces have been consumed.
bool ECSVGScanner::readNumber(double& out) {
  skipSpaces();
  qsizetype p = m_pos;
  const qsizetype n = m_text.size();
  const bool negative = p < n && m_text[p] == u'-';
  if (p < n && (m_text[p] == u'+' || m_text[p] == u'-')) ++p;
  // The digits also gather into an integer as they are scanned, for the exact case below.
  quint64 mantissa = 0;
  // digitCount covers both sides of the point, leading zeros included. A very long number wraps
  // the unsigned mantissa, but the mantissa is used only when digitCount is 15 or less.
  int digitCount = 0, fractionDigits = 0;
  const qsizetype intStart = p;
  for (; p < n && isDigit(m_text[p]); ++p, ++digitCount) mantissa = mantissa * 10 + (m_text[p].unicode() - u'0');
  bool digits = p > intStart;
  if (p < n && m_text[p] == u'.') {
    const qsizetype fracStart = ++p;
    for (; p < n && isDigit(m_text[p]); ++p, ++digitCount, ++fractionDigits) mantissa = mantissa * 10 + (m_text[p].unicode() - u'0');
    // Digits on either side of the point are enough: ".5" and "5." pass, a lone "." does not.
    digits = digits || p > fracStart;
  }
  if (!digits) return false;
  bool exponent = false;
  if (p < n && (m_text[p] == u'e' || m_text[p] == u'E')) {
    qsizetype e = p + 1;
    if (e < n && (m_text[e] == u'+' || m_text[e] == u'-')) ++e;
    const qsizetype expStart = e;
    while (e < n && isDigit(m_text[e])) ++e;
    if (e > expStart) {
      p = e;  // "1em" keeps the "em" for the unit
      exponent = true;
    }
  }
  // Up to 15 digits and no exponent: the integer and the power of ten are exact doubles, so one division
  // gives the correctly rounded value, the same that from_chars gives, at a fraction of its cost.
  if (!exponent && digitCount <= 15) {
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // For "-12.50" the mantissa is 1250 with two fraction digits, so 1250 / 100 gives 12.5 and the
    // sign is applied afterwards.
    double v = double(mantissa) / powersOfTen[fractionDigits];
    if (negative) v = -v;
    if (!ECSVGValues::isFiniteBounded(v)) return false;
    out = v;
    m_pos = p;
    return true;
  }
  // The scan above admits only ASCII digits, signs, '.' and an exponent, so the span converts to bytes as is;
  // from_chars rounds correctly, as the locale-aware conversion does, without its allocation and name checks.
  const qsizetype length = p - m_pos;
  char buffer[64];
  double v = 0;
  if (length < qsizetype(sizeof buffer)) {
    for (qsizetype i = 0; i < length; ++i) buffer[i] = char(m_text[m_pos + i].unicode());
    const char* first = buffer[0] == '+' ? buffer + 1 : buffer;  // from_chars takes no leading '+'
    // The whole span must convert. An exponent beyond the range of double, as in "1e999", reports
    // an error here and fails the read.
    const auto [end, ec] = std::from_chars(first, buffer + length, v);
    if (ec != std::errc() || end != buffer + length) return false;
  } else {
    // Spans of 64 characters or more don't fit the buffer and take Qt's conversion instead.
    bool ok = false;
    v = m_text.mid(m_pos, length).toDouble(&ok);
    if (!ok) return false;
  }
  // Values out of bounds are refused, not clamped.
  if (!ECSVGValues::isFiniteBounded(v)) return false;
  out = v;
  m_pos = p;
  return true;
}

bool ECSVGScanner::readFlag(bool& out) {
  skipSpaces();
  // peek gives a null character at the end of the text, which equals neither digit, so no separate
  // end check is needed.
  if (peek() == u'0' || peek() == u'1') {
    out = peek() == u'1';
    ++m_pos;
    return true;
  }
  return false;
}

namespace ECSVGValues {

bool isFiniteBounded(double v) { return std::isfinite(v) && std::fabs(v) <= maxMagnitude; }

// Text after the number makes the result none, so "12px" is not a number here.
std::optional<double> parseNumber(QStringView text) {
  ECSVGScanner s(text.trimmed());
  double v = 0;
  if (!s.readNumber(v)) return std::nullopt;
  s.skipSpaces();
  if (!s.atEnd()) return std::nullopt;
  return v;
}

// Two different answers: no unit text gives ECSVGUnit::None, a valid plain number, while an
// unknown unit gives no value and fails the length.
static std::optional<ECSVGUnit> unitFromText(QStringView u) {
  if (u.isEmpty()) return ECSVGUnit::None;
  static const struct { const char* name; ECSVGUnit unit; } table[] = {
      {"px", ECSVGUnit::Px}, {"pt", ECSVGUnit::Pt}, {"pc", ECSVGUnit::Pc}, {"mm", ECSVGUnit::Mm}, {"cm", ECSVGUnit::Cm},
      {"in", ECSVGUnit::In}, {"em", ECSVGUnit::Em}, {"ex", ECSVGUnit::Ex}, {"%", ECSVGUnit::Percent}};
  for (const auto& e : table)
    if (u.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) return e.unit;
  return std::nullopt;
}

// The unit must touch the number, and the whole run of letters and '%' must be a known unit:
// "10pxx" fails instead of reading as 10px.
static bool readLength(ECSVGScanner& s, ECSVGLength& out) {
  double v = 0;
  if (!s.readNumber(v)) return false;
  qsizetype len = 0;
  const QStringView rest = s.rest();
  while (len < rest.size() && (rest[len].isLetter() || rest[len] == u'%')) ++len;
  const auto unit = unitFromText(rest.left(len));
  if (!unit) return false;
  for (qsizetype i = 0; i < len; ++i) s.advance();
  out = {v, *unit};
  return true;
}

// "10 px" is rejected: readLength takes 10 without a unit and "px" is left over.
std::optional<ECSVGLength> parseLength(QStringView text) {
  ECSVGScanner s(text.trimmed());
  ECSVGLength l;
  if (!readLength(s, l)) return std::nullopt;
  s.skipSpaces();
  if (!s.atEnd()) return std::nullopt;
  return l;
}

// Stops at the first text that isn't a number and keeps what came before: "1 2 x 3" gives 1 and 2.
// Separators are optional where a sign starts the next number, so "10-5" gives 10 and -5.
QList<double> parseNumberList(QStringView text) {
  QList<double> out;
  ECSVGScanner s(text);
  double v = 0;
  while (s.readNumber(v)) {
    out.append(v);
    s.skipSeparator();
  }
  return out;
}

QList<ECSVGLength> parseLengthList(QStringView text) {
  QList<ECSVGLength> out;
  ECSVGScanner s(text);
  ECSVGLength l;
  while (readLength(s, l)) {
    out.append(l);
    s.skipSeparator();
  }
  return out;
}

double toUserUnits(const ECSVGLength& length, double fontSize, double percentReference) {
  switch (length.unit) {
    case ECSVGUnit::None:
    case ECSVGUnit::Px: return length.value;
    // 72 points make an inch of 96 units, so 12pt becomes 16.
    case ECSVGUnit::Pt: return length.value * 96.0 / 72.0;
    case ECSVGUnit::Pc: return length.value * 16.0;
    case ECSVGUnit::Mm: return length.value * 96.0 / 25.4;
    case ECSVGUnit::Cm: return length.value * 96.0 / 2.54;
    case ECSVGUnit::In: return length.value * 96.0;
    case ECSVGUnit::Em: return length.value * fontSize;
    case ECSVGUnit::Ex: return length.value * fontSize / 2.0;
    // 50% with a reference of 200 gives 100; the caller picks the side that the percentage refers
    // to.
    case ECSVGUnit::Percent: return length.value * percentReference / 100.0;
  }
  return length.value;
}

bool isAbsoluteUnit(ECSVGUnit unit) {
  return unit == ECSVGUnit::Pt || unit == ECSVGUnit::Pc || unit == ECSVGUnit::Mm || unit == ECSVGUnit::Cm ||
         unit == ECSVGUnit::In;
}

// Components of "name(a, b, c[, d])": numbers with an optional '%' each.
static bool functionArguments(QStringView text, QStringView name, QList<double>& values, QList<bool>& percent) {
  // Fills values and percent in step, one flag per number. Both may be partly filled when it
  // returns false.
  if (!text.startsWith(name, Qt::CaseInsensitive)) return false;
  QStringView rest = text.mid(name.size()).trimmed();
  if (!rest.startsWith(u'(') || !rest.endsWith(u')')) return false;
  ECSVGScanner s(rest.mid(1, rest.size() - 2));
  double v = 0;
  while (s.readNumber(v)) {
    values.append(v);
    // The '%' is only recorded, because its scale depends on the component: a plain colour channel
    // runs to 255, a plain alpha to 1.
    bool isPercent = false;
    if (s.peek() == u'%') {
      isPercent = true;
      s.advance();
    } else if (s.rest().startsWith(QLatin1String("deg"))) {
      // The hue is already taken as degrees, so the unit is stepped over without scaling.
      for (int i = 0; i < 3; ++i) s.advance();
    }
    percent.append(isPercent);
    s.skipSeparator();
    // Accepts the slash before alpha, as in "rgb(1 2 3 / 50%)".
    if (s.peek() == u'/') {
      s.advance();
      s.skipSpaces();
    }
  }
  s.skipSpaces();
  return s.atEnd() && (values.size() == 3 || values.size() == 4);
}

static double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Tries function notation first, then hex digits, then colour keywords.
std::optional<QColor> parseColor(QStringView raw) {
  const QStringView text = raw.trimmed();
  if (text.isEmpty()) return std::nullopt;
  QList<double> v;
  QList<bool> pc;
  const bool hasAlpha = text.startsWith(QLatin1String("rgba"), Qt::CaseInsensitive) || text.startsWith(QLatin1String("hsla"), Qt::CaseInsensitive);
  const QStringView fname = text.left(hasAlpha ? 4 : 3);
  if (functionArguments(text, fname, v, pc)) {
    const double alpha = v.size() == 4 ? clamp01(pc[3] ? v[3] / 100.0 : v[3]) : 1.0;
    if (fname.startsWith(u'r') || fname.startsWith(u'R')) {
      // Percentages divide by 100 and plain numbers by 255, chosen per channel. Values outside the
      // range are clamped, so 300 counts as full.
      auto channel = [&](int i) { return clamp01(pc[i] ? v[i] / 100.0 : v[i] / 255.0); };
      return QColor::fromRgbF(float(channel(0)), float(channel(1)), float(channel(2)), float(alpha));
    }
    // Wraps any hue into one turn. For -90, the inner fmod keeps -90, adding 360 gives 270, and
    // the result is 0.75. The outer fmod brings positive hues back: 400 becomes 40, then 400, then
    // 40.
    const double h = std::fmod(std::fmod(v[0], 360.0) + 360.0, 360.0) / 360.0;
    return QColor::fromHslF(float(h), float(clamp01(v[1] / 100.0)), float(clamp01(v[2] / 100.0)), float(alpha));
  }
  if (text.startsWith(u'#')) {
    const QStringView hex = text.mid(1);
    if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return std::nullopt;
    int digits[8];
    for (qsizetype i = 0; i < hex.size(); ++i) {
      const char16_t c = hex[i].unicode();
      digits[i] = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digits[i] < 0) return std::nullopt;
    }
    // Short forms double each digit: d * 17 equals d * 16 + d, so 'a' gives 170 and 'f' gives 255.
    // Without an alpha digit the colour is opaque.
    if (hex.size() <= 4)
      return QColor(digits[0] * 17, digits[1] * 17, digits[2] * 17, hex.size() == 4 ? digits[3] * 17 : 255);
    auto pair = [&](int i) { return digits[i] * 16 + digits[i + 1]; };
    return QColor(pair(0), pair(2), pair(4), hex.size() == 8 ? pair(6) : 255);
  }
  for (QChar c : text)
    if (!c.isLetter()) return std::nullopt;
  const QColor named = QColor::fromString(text.toString().toLower());
  if (!named.isValid()) return std::nullopt;
  return named;
}

// Empty text gives the identity, while any malformed item discards the whole list.
std::optional<QTransform> parseTransform(QStringView text) {
  QTransform result;
  ECSVGScanner s(text);
  s.skipSpaces();
  while (!s.atEnd()) {
    qsizetype len = 0;
    const QStringView rest = s.rest();
    while (len < rest.size() && rest[len].isLetter()) ++len;
    const QString name = rest.left(len).toString();
    for (qsizetype i = 0; i < len; ++i) s.advance();
    s.skipSpaces();
    if (s.peek() != u'(') return std::nullopt;
    s.advance();
    QList<double> a;
    double v = 0;
    s.skipSpaces();
    while (s.readNumber(v)) {
      // CSS writes units: angles in deg, rad, grad or turn, lengths in px.
      qsizetype unit = 0;
      const QStringView after = s.rest();
      while (unit < after.size() && after[unit].isLetter()) ++unit;
      if (unit > 0) {
        const QStringView u = after.left(unit);
        // Zero marks an unknown unit, which fails the parse. Angles end up in degrees: 0.25turn
        // becomes 90.
        const double f = u == QLatin1String("deg") || u == QLatin1String("px") ? 1
                         : u == QLatin1String("rad")                           ? 180 / M_PI
                         : u == QLatin1String("grad")                          ? 0.9
                         : u == QLatin1String("turn")                          ? 360
                                                                               : 0;
        if (f == 0) return std::nullopt;
        v *= f;
        for (qsizetype i = 0; i < unit; ++i) s.advance();
      }
      a.append(v);
      s.skipSeparator();
    }
    s.skipSpaces();
    if (s.peek() != u')') return std::nullopt;
    s.advance();
    QTransform t;
    const qsizetype n = a.size();
    // Each branch checks the argument count before indexing, and a known name with the wrong count
    // ends in the same none as an unknown one. A missing second argument means 0 for translate and
    // skew but repeats the first for scale.
    if (name == QLatin1String("matrix") && n == 6)
      t = QTransform(a[0], a[1], a[2], a[3], a[4], a[5]);
    else if (name == QLatin1String("translate") && (n == 1 || n == 2))
      t.translate(a[0], n == 2 ? a[1] : 0);
    else if (name == QLatin1String("translateX") && n == 1)
      t.translate(a[0], 0);
    else if (name == QLatin1String("translateY") && n == 1)
      t.translate(0, a[0]);
    else if (name == QLatin1String("scale") && (n == 1 || n == 2))
      t.scale(a[0], n == 2 ? a[1] : a[0]);
    else if (name == QLatin1String("scaleX") && n == 1)
      t.scale(a[0], 1);
    else if (name == QLatin1String("scaleY") && n == 1)
      t.scale(1, a[0]);
    else if (name == QLatin1String("skew") && (n == 1 || n == 2))
      t.shear(std::tan(qDegreesToRadians(a[0])), n == 2 ? std::tan(qDegreesToRadians(a[1])) : 0);
    else if (name == QLatin1String("rotate") && (n == 1 || n == 3)) {
      // QTransform calls act on points in reverse order, so the centre moves to the origin, the
      // rotation happens, and the centre moves back. With rotate(90, 10, 10), the point (20, 10)
      // goes to (10, 0), (0, 10) and then (10, 20).
      if (n == 3) t.translate(a[1], a[2]);
      t.rotate(a[0]);
      if (n == 3) t.translate(-a[1], -a[2]);
    } else if (name == QLatin1String("skewX") && n == 1)
      t.shear(std::tan(qDegreesToRadians(a[0])), 0);
    else if (name == QLatin1String("skewY") && n == 1)
      t.shear(0, std::tan(qDegreesToRadians(a[0])));
    else
      return std::nullopt;
    // For "translate(10) scale(2)", x = 1 is scaled to 2 first and then moved to 12.
    result = t * result;  // later items apply first to the content
    s.skipSeparator();
  }
  return result;
}

std::optional<QRectF> parseViewBox(QStringView text) {
  const QList<double> v = parseNumberList(text);
  if (v.size() != 4 || v[2] <= 0 || v[3] <= 0) return std::nullopt;
  return QRectF(v[0], v[1], v[2], v[3]);
}

AspectRatio parsePreserveAspectRatio(QStringView text) {
  AspectRatio r;
  const QList<QStringView> parts = text.trimmed().split(u' ', Qt::SkipEmptyParts);
  int i = 0;
  if (i < parts.size() && parts[i] == QLatin1String("defer")) ++i;
  if (i < parts.size()) {
    const QStringView align = parts[i++];
    if (align == QLatin1String("none")) {
      r.none = true;
    } else if (align.size() == 8) {
      // In "xMidYMax" characters 1 to 3 are "Mid" and 5 to 7 are "Max", giving 0.5 and 1. Anything
      // unrecognised falls to the middle.
      auto axis = [](QStringView v) { return v == QLatin1String("Min") ? 0.0 : v == QLatin1String("Max") ? 1.0 : 0.5; };
      r.alignX = axis(align.mid(1, 3));
      r.alignY = axis(align.mid(5, 3));
    }
  }
  if (i < parts.size() && parts[i] == QLatin1String("slice")) r.slice = true;
  return r;
}

QTransform viewBoxTransform(const QRectF& viewBox, const AspectRatio& ratio, const QRectF& viewport) {
  // Guards the divisions below; the identity is returned for a view box without area.
  if (viewBox.width() <= 0 || viewBox.height() <= 0) return {};
  double sx = viewport.width() / viewBox.width();
  double sy = viewport.height() / viewBox.height();
  double tx = viewport.x(), ty = viewport.y();
  if (!ratio.none) {
    // The smaller scale fits the whole view box inside the viewport, the larger one covers the
    // viewport. For 100 × 50 into 200 × 200 the scales are 2 and 4; fitting uses 2, leaves 100
    // units of height, and middle alignment shifts by 50. When slicing, the leftover is negative
    // and the overflow is shared out the same way.
    const double s = ratio.slice ? std::max(sx, sy) : std::min(sx, sy);
    tx += (viewport.width() - viewBox.width() * s) * ratio.alignX;
    ty += (viewport.height() - viewBox.height() * s) * ratio.alignY;
    sx = sy = s;
  }
  // Applied to points from the last call up: the view box origin goes to zero, then scaling, then
  // the shift into the viewport.
  QTransform t;
  t.translate(tx, ty);
  t.scale(sx, sy);
  t.translate(-viewBox.x(), -viewBox.y());
  return t;
}

QString urlReference(QStringView text, QString* fallback) {
  QStringView t = text.trimmed();
  if (!t.startsWith(QLatin1String("url("))) return {};
  const qsizetype close = t.indexOf(u')');
  if (close < 0) return {};
  QStringView inner = t.mid(4, close - 4).trimmed();
  // The size check stops a single quote character from counting as both the opening and the
  // closing one.
  if (inner.size() >= 2 && (inner.front() == u'"' || inner.front() == u'\'') && inner.back() == inner.front())
    inner = inner.mid(1, inner.size() - 2);
  // Set before the '#' test, so the fallback is available even when the reference isn't local:
  // "url(#a) red" gives "a" and "red". It stays untouched when there is no complete url(…).
  if (fallback) *fallback = t.mid(close + 1).trimmed().toString();
  if (!inner.startsWith(u'#')) return {};
  return inner.mid(1).toString();
}

QString localHref(const QString& href) {
  const QString t = href.trimmed();
  return t.startsWith(u'#') ? t.mid(1) : QString();
}

}  // namespace ECSVGValues
