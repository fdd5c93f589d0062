/*
 * Turns raw stored values into typed, range-checked settings and writes them back. value() fetches
 * the raw value from the setting's store and gives it to accepted(), which converts it by type,
 * checks it against the AppSettingRange and moves it to an end if that range clamps. An invalid
 * QVariant means "no usable value" along this path and leads to the fallback or the default. Each
 * AppSetting puts its own address into its table on construction, so it has to live as long as the
 * table is used.
 */
#include "AppSettings.h"

#include "ECUserDefaults.h"

#include <cmath>
#include <optional>
#include <utility>

// The ends are kept as given; with minimum above maximum the span would contain nothing.
AppSettingRange AppSettingRange::between(double minimum, double maximum) {
  AppSettingRange r;
  r.m_kind = Kind::Span;
  r.m_minimum = minimum;
  r.m_maximum = maximum;
  return r;
}

AppSettingRange AppSettingRange::clampedBetween(double minimum, double maximum) {
  AppSettingRange r = between(minimum, maximum);
  r.m_kind = Kind::Clamp;
  return r;
}

AppSettingRange AppSettingRange::oneOf(QVariantList values) {
  AppSettingRange r;
  r.m_kind = Kind::Choices;
  r.m_choices = std::move(values);
  return r;
}

AppSettingRange AppSettingRange::text(std::function<bool(const QString&)> accepts) {
  AppSettingRange r;
  r.m_kind = Kind::Text;
  r.m_accepts = std::move(accepts);
  return r;
}

AppSettingRange AppSettingRange::flag() {
  AppSettingRange r;
  r.m_kind = Kind::Flag;
  return r;
}

AppSettingRange AppSettingRange::anyDate() {
  AppSettingRange r;
  r.m_kind = Kind::Date;
  return r;
}

AppSettingRange AppSettingRange::anyData() {
  AppSettingRange r;
  r.m_kind = Kind::Data;
  return r;
}

AppSettingRange AppSettingRange::anyTexts() {
  AppSettingRange r;
  r.m_kind = Kind::Texts;
  return r;
}

// Expects a value that converted() has already brought to the setting's type; the number and text
// checks here do not notice a failed conversion.
bool AppSettingRange::contains(const QVariant& value) const {
  switch (m_kind) {
    case Kind::Undeclared:
      // A range that was never declared refuses every value, so its setting reads as the fallback
      // or default and is not registered.
      return false;
    case Kind::Span:
      return value.toDouble() >= m_minimum && value.toDouble() <= m_maximum;
    case Kind::Clamp:
      // Numbers beyond the ends pass here because bounded() pulls them in afterwards.
      return true;
    case Kind::Choices:
      // QVariant compares numbers by value, so choices written as int match the qint64 that
      // converted() produces.
      return m_choices.contains(value);
    case Kind::Text:
      return !m_accepts || m_accepts(value.toString());
    case Kind::Flag:
      return value.metaType().id() == QMetaType::Bool;
    case Kind::Date:
      return value.toDateTime().isValid();
    case Kind::Data:
    case Kind::Texts:
      return true;
  }
  return false;
}

// For a clamping range of 10 to 200, a stored 500 becomes 200 and a 3 becomes 10. An integer
// setting gets its end back as qint64, so the value keeps its type.
QVariant AppSettingRange::bounded(const QVariant& value) const {
  if (m_kind != Kind::Clamp) return value;
  const double d = value.toDouble();
  if (d >= m_minimum && d <= m_maximum) return value;
  const double end = d < m_minimum ? m_minimum : m_maximum;
  return value.metaType().id() == QMetaType::LongLong ? QVariant(qint64(end)) : QVariant(end);
}

namespace {
// Numbers in a settings file are text; a stored truth value is "true" or "false".
std::optional<double> numberFrom(const QVariant& raw) {
  if (raw.metaType().id() == QMetaType::QString) {
    const QString s = raw.toString().trimmed();
    if (s == QLatin1String("true")) return 1;
    if (s == QLatin1String("false")) return 0;
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
  }
  bool ok = false;
  const double d = raw.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Lowercasing makes "Yes" and "TRUE" work too, since numberFrom() knows only the lowercase words.
// Other numbers are true unless zero: "2" is true, "0" is false, and empty text is no value.
std::optional<bool> flagFrom(const QVariant& raw) {
  if (raw.metaType().id() == QMetaType::Bool) return raw.toBool();
  const QString s = raw.toString().trimmed().toLower();
  if (s == QLatin1String("yes")) return true;
  if (s == QLatin1String("no")) return false;
  const std::optional<double> d = numberFrom(s);
  if (!d) return std::nullopt;
  return *d != 0;
}

// The result either has exactly the type asked for or is invalid, which the range check relies on.
QVariant converted(const QVariant& raw, AppSettingType type) {
  switch (type) {
    case AppSettingType::Bool: {
      const std::optional<bool> b = flagFrom(raw);
      return b ? QVariant(*b) : QVariant();
    }
    case AppSettingType::Integer: {
      // Whole numbers only: "2.5" or "true" is not an integer setting's value.
      bool ok = false;
      // Text is parsed straight to 64 bits instead of through double, which would lose digits
      // above 2^53: "9007199254740993" keeps its final 3.
      if (raw.metaType().id() == QMetaType::QString) {
        const qint64 i = raw.toString().trimmed().toLongLong(&ok);
        return ok ? QVariant(i) : QVariant();
      }
      const std::optional<double> d = numberFrom(raw);
      // The limit lies below the largest qint64 (about 9.22e18), so the cast cannot overflow.
      if (!d || *d != std::floor(*d) || std::abs(*d) > 9.0e18) return {};
      return QVariant(qint64(*d));
    }
    case AppSettingType::Double: {
      const std::optional<double> d = numberFrom(raw);
      return d ? QVariant(*d) : QVariant();
    }
    case AppSettingType::String:
      return raw.canConvert<QString>() ? QVariant(raw.toString()) : QVariant();
    case AppSettingType::Date: {
      const QDateTime date = raw.metaType().id() == QMetaType::QDateTime
                                 ? raw.toDateTime()
                                 : QDateTime::fromString(raw.toString(), Qt::ISODateWithMs);
      return date.isValid() ? QVariant(date) : QVariant();
    }
    case AppSettingType::Data: {
      if (raw.metaType().id() == QMetaType::QByteArray) return raw;
      // Aborting on errors makes one bad character refuse the whole text; the default decoding
      // would skip it and yield other bytes.
      const auto decoded =
          QByteArray::fromBase64Encoding(raw.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      return decoded ? QVariant(*decoded) : QVariant();
    }
    case AppSettingType::TextList: {
      // A settings file gives a list of one back as its single text.
      if (raw.metaType().id() == QMetaType::QString) {
        const QString text = raw.toString();
        // Empty text stands for an empty list, not for a list holding one empty text.
        return QVariant(text.isEmpty() ? QStringList() : QStringList{text});
      }
      if (raw.metaType().id() != QMetaType::QStringList && raw.metaType().id() != QMetaType::QVariantList) return {};
      const QVariantList items = raw.toList();
      QStringList texts;
      for (const QVariant& item : items) {
        // A single item that is not text refuses the whole list rather than being dropped.
        if (item.metaType().id() != QMetaType::QString) return {};
        texts << item.toString();
      }
      return QVariant(texts);
    }
  }
  return {};
}
}  // namespace

AppSetting::AppSetting(AppSettingsTable& table, const char* name, AppSettingType type, QVariant defaultValue,
                       AppSettingRange range)
    : m_table(&table),
      m_name(QString::fromLatin1(name)),
      m_type(type),
      m_default(std::move(defaultValue)),
      m_range(std::move(range)) {
  // The table keeps this pointer, in order of declaration; a copy would have another address,
  // which is why settings cannot be copied.
  table.m_settings.append(this);
}

AppSetting::AppSetting(AppSettingsTable& table, const QString& engineName, AppSettingType type, QVariant defaultValue,
                       AppSettingRange range)
    : m_table(&table),
      m_name(engineName),
      m_type(type),
      m_default(std::move(defaultValue)),
      m_range(std::move(range)),
      m_engine(true) {
  // Listed like any other setting, but m_engine sends reads and writes to the engine's store and
  // keeps the default out of registerDefaults().
  table.m_settings.append(this);
}

// The engine's settings are read where the engine reads them (a test may give it a store of its own).
ECUserDefaults* AppSetting::store() const {
  return m_engine ? ECPreferenceController::userDefaults() : ECUserDefaults::standardUserDefaults();
}

QString AppSetting::key(const QStringList& parts) const {
  if (!isFamily()) return m_name;
  // Both parts are filled in by one call, so a "%2" inside the first part is not replaced in turn.
  // "Frame %1 %2" with "Left" and "3" gives "Frame Left 3".
  if (parts.size() >= 2) return m_name.arg(parts.at(0), parts.at(1));
  // value(0) is an empty string when no part was given, so "%1" then simply vanishes.
  return m_name.arg(parts.value(0));
}

// Conversion comes first because the range check needs the typed value. For an integer setting
// from 0 to 10, the text "12" is refused by a plain span but becomes 10 in a clamping one.
QVariant AppSetting::accepted(const QVariant& raw) const {
  if (!raw.isValid()) return {};
  const QVariant value = converted(raw, m_type);
  return value.isValid() && m_range.contains(value) ? m_range.bounded(value) : QVariant();
}

QVariant AppSetting::value(const QStringList& parts, const QVariant& fallback) const {
  const QString k = key(parts);
  ECUserDefaults* defaults = store();
  const QVariant stored = defaults->contains(k) ? accepted(defaults->objectForKey(k)) : QVariant();
  if (stored.isValid()) return stored;
  // The fallback is returned as given, neither converted nor checked against the range.
  return fallback.isValid() ? fallback : m_default;
}

bool AppSetting::isStored(const QStringList& parts) const { return store()->contains(key(parts)); }

// Converts to the declared type but does not check the range: a number outside it is stored, and
// value() then answers the default or the nearer end.
void AppSetting::set(const QVariant& value, const QStringList& parts) const {
  const QString k = key(parts);
  switch (m_type) {
    case AppSettingType::Bool:
      store()->setBool(value.toBool(), k);
      break;
    case AppSettingType::Integer:
      store()->setInteger(value.toLongLong(), k);
      break;
    case AppSettingType::Double:
      store()->setDouble(value.toDouble(), k);
      break;
    case AppSettingType::String:
      store()->setObject(value.toString(), k);
      break;
    case AppSettingType::Date:
      store()->setDate(value.toDateTime(), k);
      break;
    case AppSettingType::Data:
      store()->setObject(value.toByteArray(), k);
      break;
    case AppSettingType::TextList:
      store()->setObject(value.toStringList(), k);
      break;
  }
}

void AppSetting::remove(const QStringList& parts) const { store()->removeObjectForKey(key(parts)); }

void AppSettingsTable::registerDefaults(ECUserDefaults* defaults) const {
  QVariantMap map;
  for (const AppSetting* setting : m_settings) {
    // A family's name is only a pattern, not a key that could hold a default.
    if (setting->isFamily() || setting->isEngineSetting()) continue;
    if (!setting->range().contains(setting->defaultValue())) continue;  // "none yet", such as a first launch's date
    map.insert(setting->name(), setting->defaultValue());
  }
  defaults->registerDefaults(map);
}
