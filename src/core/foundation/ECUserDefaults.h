#pragma once
// The one settings store of the process, over QSettings ("Emblora"/"Emblora", INI format). Missing means
// nil: a key never written answers its registered default, else an invalid value. Every change is
// announced per key. The platform layer's UserDefaults is this class.

#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

inline const QString ECUserDefaultsDidChangeNotificationName = QStringLiteral("ECUserDefaultsDidChangeNotification");

class ECUserDefaults : public QObject {
  Q_OBJECT
 public:
  static ECUserDefaults* standardUserDefaults();
  /// Before first use: store the settings in this file (tests: a private, empty file).
  static void setStandardUserDefaultsPath(const QString& iniFile);
  /// Before first use: keep everything in memory and never touch a settings file (the thumbnailer).
  static void useVolatileStandardUserDefaults();
  /// The file behind the standard store; empty for a volatile store.
  static QString standardUserDefaultsPath();

  /// A store of its own (tests); empty path = volatile.
  explicit ECUserDefaults(const QString& iniFile, QObject* parent = nullptr);
  ~ECUserDefaults() override;

  QVariant objectForKey(const QString& key) const;
  QVariant valueForKey(const QString& key) const { return objectForKey(key); }
  bool contains(const QString& key) const;

  QString stringForKey(const QString& key) const;
  qint64 integerForKey(const QString& key) const;
  bool boolForKey(const QString& key) const;
  float floatForKey(const QString& key) const { return float(doubleForKey(key)); }
  double doubleForKey(const QString& key) const;
  QDateTime dateForKey(const QString& key) const;
  QStringList arrayForKey(const QString& key) const;
  QByteArray dataForKey(const QString& key) const;

  void setObject(const QVariant& value, const QString& key);
  void setValueForKey(const QString& key, const QVariant& value) { setObject(value, key); }
  void setInteger(qint64 value, const QString& key) { setObject(QVariant(value), key); }
  void setBool(bool value, const QString& key) { setObject(QVariant(value), key); }
  void setFloat(float value, const QString& key) { setObject(QVariant(double(value)), key); }
  void setDouble(double value, const QString& key) { setObject(QVariant(value), key); }
  void setDate(const QDateTime& value, const QString& key);
  void removeObjectForKey(const QString& key);

  /// Volatile fallbacks, read only while the stored value is missing.
  void registerDefaults(const QVariantMap& defaults);
  void synchronize();

  /// Calls fn after every change of key while context lives.
  void observe(const QString& key, QObject* context, std::function<void()> fn);

  /// The key as it is stored: '%', '/' and '\' escaped, long keys cut with a hash.
  static QString storedKey(const QString& key);

 signals:
  void valueChanged(const QString& key);

 private:
  QString storedForm(const QVariant& value) const;
  QVariant rawValue(const QString& key) const;
  void announce(const QString& key);

  std::unique_ptr<QSettings> m_settings;  // null for a volatile store
  QVariantMap m_volatile;
  QVariantMap m_registered;
};

/// The engine's preferences: which store it reads, where its user data lives.
class ECPreferenceController {
 public:
  static void setApplicationBundleName(const QString& name);
  static QString applicationBundleName();
  /// The engine's data root: AppDataLocation + "/" + the bundle name.
  static QString dataRootPath();
  /// None: the standard store, with the engine's defaults registered (in memory).
  static void setStandardUserDefaults(ECUserDefaults* defaults);
  static ECUserDefaults* userDefaults();
};

inline const QString EmbloraCorePreference_AnimateGUI = QStringLiteral("EmbloraCorePreference_AnimateGUI");
inline const QString EmbloraPreference_LastSelectedClipartCategory = QStringLiteral("EmbloraPreference_LastSelectedClipartCategory");
inline const QString EmbloraCorePreference_GeneralTint = QStringLiteral("EmbloraCorePreference_GeneralTint");
