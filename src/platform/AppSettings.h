#pragma once
// The settings of the platform, helpers and interface layers, each declared once in its folder's table (name,
// type, default, range) and read
// through its declaration: a missing value, one of another type or one outside the range reads as the
// default, so a settings file edited by hand never reaches the code as nonsense. The stored names are those
// users' settings files already hold. A family is a name with "%1" (and "%2") parts filled in at use, such
// as one placement per panel; families have no registered default.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class ECUserDefaults;
class AppSettingsTable;

enum class AppSettingType { Bool, Integer, Double, String, Date, Data, TextList };

/// The values a setting may take.
class AppSettingRange {
 public:
  /// Numbers from minimum to maximum, both included.
  static AppSettingRange between(double minimum, double maximum);
  /// Numbers from minimum to maximum; a number outside reads as the nearer end.
  static AppSettingRange clampedBetween(double minimum, double maximum);
  /// Exactly these values (integers or texts).
  static AppSettingRange oneOf(QVariantList values);
  /// Any text the function accepts; without one, any text.
  static AppSettingRange text(std::function<bool(const QString&)> accepts = {});
  /// Both truth values; any valid date; any bytes; any list of texts.
  static AppSettingRange flag();
  static AppSettingRange anyDate();
  static AppSettingRange anyData();
  static AppSettingRange anyTexts();

  AppSettingRange() = default;
  bool isDeclared() const { return m_kind != Kind::Undeclared; }
  /// The ends of a span (0 for other ranges).
  double minimum() const { return m_minimum; }
  double maximum() const { return m_maximum; }
  /// value already has the setting's type.
  bool contains(const QVariant& value) const;
  /// value, or the nearer end of a clamping range.
  QVariant bounded(const QVariant& value) const;

 private:
  enum class Kind { Undeclared, Span, Clamp, Choices, Text, Flag, Date, Data, Texts };
  Kind m_kind = Kind::Undeclared;
  double m_minimum = 0;
  double m_maximum = 0;
  QVariantList m_choices;
  std::function<bool(const QString&)> m_accepts;
};

class AppSetting {
 public:
  /// Declares the setting in table; name is the stored name (or a family's pattern).
  AppSetting(AppSettingsTable& table, const char* name, AppSettingType type, QVariant defaultValue,
             AppSettingRange range);
  /// A setting the engine declares (its name constant), read by the interface through the same rules.
  AppSetting(AppSettingsTable& table, const QString& engineName, AppSettingType type, QVariant defaultValue,
             AppSettingRange range);
  AppSetting(const AppSetting&) = delete;
  AppSetting& operator=(const AppSetting&) = delete;

  const QString& name() const { return m_name; }
  AppSettingType type() const { return m_type; }
  const QVariant& defaultValue() const { return m_default; }
  const AppSettingRange& range() const { return m_range; }
  bool isFamily() const { return m_name.contains(QLatin1String("%1")); }
  /// Declared by the engine: its default is the engine's business and is not registered again.
  bool isEngineSetting() const { return m_engine; }
  const AppSettingsTable& table() const { return *m_table; }

  /// The stored name: the name itself, or the family's pattern with its parts filled in.
  QString key(const QStringList& parts = {}) const;

  /// The stored value converted to the type, when it converts and lies in the range; else fallback when
  /// given, else the default.
  QVariant value(const QStringList& parts = {}, const QVariant& fallback = {}) const;
  bool boolValue(const QStringList& parts = {}) const { return value(parts).toBool(); }
  qint64 integerValue(const QStringList& parts = {}, const QVariant& fallback = {}) const {
    return value(parts, fallback).toLongLong();
  }
  double doubleValue(const QStringList& parts = {}) const { return value(parts).toDouble(); }
  QString stringValue(const QStringList& parts = {}) const { return value(parts).toString(); }
  QDateTime dateValue(const QStringList& parts = {}) const { return value(parts).toDateTime(); }
  QByteArray dataValue(const QStringList& parts = {}) const { return value(parts).toByteArray(); }
  QStringList textListValue(const QStringList& parts = {}) const { return value(parts).toStringList(); }
  /// A value is stored (valid or not).
  bool isStored(const QStringList& parts = {}) const;

  void set(const QVariant& value, const QStringList& parts = {}) const;
  void remove(const QStringList& parts = {}) const;

  /// raw (as a settings file or a volatile store gives it) converted to the type; invalid when it does not
  /// convert or lies outside the range.
  QVariant accepted(const QVariant& raw) const;

 private:
  ECUserDefaults* store() const;

  const AppSettingsTable* m_table;
  QString m_name;
  AppSettingType m_type;
  QVariant m_default;
  AppSettingRange m_range;
  bool m_engine = false;
};

/// One folder's settings, in the order declared.
class AppSettingsTable {
 public:
  explicit AppSettingsTable(const char* folder) : m_folder(QString::fromLatin1(folder)) {}
  AppSettingsTable(const AppSettingsTable&) = delete;
  AppSettingsTable& operator=(const AppSettingsTable&) = delete;

  const QString& folder() const { return m_folder; }
  const QList<const AppSetting*>& settings() const { return m_settings; }
  /// Registers the default of every setting but families and the engine's, as the engine does its own.
  void registerDefaults(ECUserDefaults* defaults) const;

 private:
  friend class AppSetting;
  QString m_folder;
  QList<const AppSetting*> m_settings;
};
