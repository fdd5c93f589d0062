/*
 * Stores preferences in an INI file, or in memory when no path is given, with registered defaults
 * beneath them. Typed getters go through objectForKey(), which prefers a stored value, and convert
 * from the text that an INI file gives back. Setters bring several types into text form, write
 * them under an escaped key and announce a change of the stored form. One standard store is
 * created on first use; the engine uses it unless ECPreferenceController is given another.
 */
#include "ECUserDefaults.h"

#include "ECNotificationCenter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

namespace {
QString g_standardPath;
bool g_pathChosen = false;
bool g_volatile = false;
ECUserDefaults* g_standard = nullptr;
// Not owned: either the standard store or one passed to setStandardUserDefaults(), which must live
// as long as it is used here.
ECUserDefaults* g_engineDefaults = nullptr;
QString g_bundleName = QStringLiteral("Emblora 3");

QString defaultSettingsPath() {
  // Where QSettings' native format keeps organisation "Emblora", application "Emblora" on Linux
  // ($XDG_CONFIG_HOME/Emblora/Emblora.conf), written in INI form so every value stays readable text.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Emblora/Emblora.conf");
}
}  // namespace

// The path is settled at the first call and kept until setStandardUserDefaultsPath() drops the
// store.
ECUserDefaults* ECUserDefaults::standardUserDefaults() {
  if (!g_standard) {
    QString path;
    if (g_volatile) path.clear();
    else if (g_pathChosen) path = g_standardPath;
    else path = defaultSettingsPath();
    g_standard = new ECUserDefaults(path);
  }
  return g_standard;
}

// An empty path means memory only. An existing standard store is deleted, so pointers to it, its
// observers and its registered defaults end here; the next use creates a new one.
void ECUserDefaults::setStandardUserDefaultsPath(const QString& iniFile) {
  g_standardPath = iniFile;
  g_pathChosen = true;
  g_volatile = iniFile.isEmpty();
  if (g_standard) {
    // userDefaults() then chooses the standard store again and registers the engine's defaults
    // with it.
    if (g_engineDefaults == g_standard) g_engineDefaults = nullptr;
    delete g_standard;
    g_standard = nullptr;
  }
}

void ECUserDefaults::useVolatileStandardUserDefaults() { setStandardUserDefaultsPath(QString()); }

QString ECUserDefaults::standardUserDefaultsPath() {
  if (g_volatile) return {};
  return g_pathChosen ? g_standardPath : defaultSettingsPath();
}

ECUserDefaults::ECUserDefaults(const QString& iniFile, QObject* parent) : QObject(parent) {
  // Without m_settings, reads and writes go to m_volatile.
  if (!iniFile.isEmpty()) m_settings = std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
}

ECUserDefaults::~ECUserDefaults() {
  if (m_settings) m_settings->sync();
}

// QSettings treats slashes as group separators, so they are escaped to keep each key flat. The
// percent sign goes first, or the escapes themselves would be escaped: "a/b%" becomes "a%2Fb%25".
QString ECUserDefaults::storedKey(const QString& key) {
  QString k = key;
  k.replace(QLatin1Char('%'), QStringLiteral("%25"));
  k.replace(QLatin1Char('/'), QStringLiteral("%2F"));
  k.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
  // The length is taken after escaping, so 70 slashes already count as 210. The hash covers the
  // whole original key and keeps keys with the same first 200 characters apart; the result has 217
  // characters.
  if (k.size() > 200) {
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    k = k.left(200) + QLatin1Char('#') + QString::fromLatin1(hash);
  }
  return k;
}

QVariant ECUserDefaults::rawValue(const QString& key) const {
  const QString k = storedKey(key);
  if (m_settings) return m_settings->value(k);
  return m_volatile.value(k);
}

bool ECUserDefaults::contains(const QString& key) const {
  const QString k = storedKey(key);
  return m_settings ? m_settings->contains(k) : m_volatile.contains(k);
}

// Registered defaults are looked up by the plain key, as registerDefaults() puts them in
// unescaped.
QVariant ECUserDefaults::objectForKey(const QString& key) const {
  if (contains(key)) return rawValue(key);
  return m_registered.value(key);
}

QString ECUserDefaults::stringForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  return v.isValid() ? v.toString() : QString();
}

qint64 ECUserDefaults::integerForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  if (!v.isValid()) return 0;
  // Numbers come back from the file as text. "true" counts as 1 because setObject() writes
  // booleans so, and "2.7" fails as an integer, parses as a double and gives 2.
  if (v.metaType().id() == QMetaType::QString) {
    const QString s = v.toString().trimmed();
    if (s == QLatin1String("true")) return 1;
    bool ok = false;
    const qint64 i = s.toLongLong(&ok);
    if (ok) return i;
    const double d = s.toDouble(&ok);
    return ok ? qint64(d) : 0;
  }
  return v.toLongLong();
}

bool ECUserDefaults::boolForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  if (!v.isValid()) return false;
  // QVariant::toBool() would take "no" for true; here text is true only as "true", "yes" or a
  // number other than 0, so "0.5" is true.
  if (v.metaType().id() == QMetaType::QString) {
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("yes")) return true;
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok && d != 0.0;
  }
  return v.toBool();
}

double ECUserDefaults::doubleForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  if (!v.isValid()) return 0;
  if (v.metaType().id() == QMetaType::QString && v.toString() == QLatin1String("true")) return 1;
  return v.toDouble();
}

QDateTime ECUserDefaults::dateForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  // A registered default may still be a QDateTime, while a stored date is ISO text. A missing or
  // unreadable one gives an invalid date.
  if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime();
  return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
}

QStringList ECUserDefaults::arrayForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  if (!v.isValid()) return {};
  // QSettings reads a list of one entry back from an INI file as a plain string.
  if (v.metaType().id() == QMetaType::QString) {
    const QString s = v.toString();
    return s.isEmpty() ? QStringList() : QStringList{s};
  }
  return v.toStringList();
}

QByteArray ECUserDefaults::dataForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  if (!v.isValid()) return {};
  // Raw bytes can come from a registered default; text is taken as Base64, the form setObject()
  // stores.
  if (v.metaType().id() == QMetaType::QByteArray) return v.toByteArray();
  return QByteArray::fromBase64(v.toString().toLatin1());
}

// Brings old and new values to one comparable text, so the number 5 equals "5" read from the file.
// The separator keeps the list "a", "b" distinct from the single entry "a,b".
QString ECUserDefaults::storedForm(const QVariant& value) const {
  if (value.metaType().id() == QMetaType::QStringList) return value.toStringList().join(QChar(0x1f));
  if (value.metaType().id() == QMetaType::QByteArray) return QString::fromLatin1(value.toByteArray().toBase64());
  return value.toString();
}

void ECUserDefaults::setObject(const QVariant& value, const QString& key) {
  if (!value.isValid()) {
    removeObjectForKey(key);
    return;
  }
  QVariant stored = value;
  switch (value.metaType().id()) {
    // Stored in UTC, so the text names the same moment whatever the time zone is when it is read.
    case QMetaType::QDateTime: stored = value.toDateTime().toUTC().toString(Qt::ISODateWithMs); break;
    case QMetaType::Bool: stored = value.toBool() ? QStringLiteral("true") : QStringLiteral("false"); break;
    case QMetaType::QByteArray: stored = QString::fromLatin1(value.toByteArray().toBase64()); break;
    case QMetaType::QVariantList: stored = value.toStringList(); break;
    default: break;
  }
  const bool existed = contains(key);
  // Taken before the write, which replaces it.
  const QString before = existed ? storedForm(rawValue(key)) : QString();
  const QString k = storedKey(key);
  if (m_settings) m_settings->setValue(k, stored);
  else m_volatile.insert(k, stored);
  // existed ignores registered defaults, so storing a value equal to its default is announced the
  // first time.
  if (!existed || before != storedForm(stored)) announce(key);
}

void ECUserDefaults::setDate(const QDateTime& value, const QString& key) { setObject(QVariant(value), key); }

// Getters fall back to the registered default afterwards, which is why observers are told.
void ECUserDefaults::removeObjectForKey(const QString& key) {
  if (!contains(key)) return;
  const QString k = storedKey(key);
  if (m_settings) m_settings->remove(k);
  else m_volatile.remove(k);
  announce(key);
}

// Adds to earlier defaults, replacing those of the same key, and announces nothing.
void ECUserDefaults::registerDefaults(const QVariantMap& defaults) {
  for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) m_registered.insert(it.key(), it.value());
}

void ECUserDefaults::synchronize() {
  if (m_settings) m_settings->sync();
}

void ECUserDefaults::observe(const QString& key, QObject* context, std::function<void()> fn) {
  // The connection ends with context, so fn may use it without being disconnected by hand.
  connect(this, &ECUserDefaults::valueChanged, context, [key, fn = std::move(fn)](const QString& changed) {
    if (changed == key) fn();
  });
}

void ECUserDefaults::announce(const QString& key) {
  emit valueChanged(key);
  ECNotificationCenter::defaultCenter()->post(ECUserDefaultsDidChangeNotificationName, this, {{QStringLiteral("key"), key}});
}

void ECPreferenceController::setApplicationBundleName(const QString& name) { g_bundleName = name; }

QString ECPreferenceController::applicationBundleName() { return g_bundleName; }

// Built at each call, so a later setApplicationBundleName() changes the answer. The folder is not
// created here.
QString ECPreferenceController::dataRootPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') + g_bundleName;
}

void ECPreferenceController::setStandardUserDefaults(ECUserDefaults* defaults) {
  g_engineDefaults = defaults ? defaults : ECUserDefaults::standardUserDefaults();
  // Animation is thus on until a value is stored for it.
  g_engineDefaults->registerDefaults({{EmbloraCorePreference_AnimateGUI, true}});
}

ECUserDefaults* ECPreferenceController::userDefaults() {
  if (!g_engineDefaults) setStandardUserDefaults(nullptr);
  return g_engineDefaults;
}
