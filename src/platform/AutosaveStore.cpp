#include "AutosaveStore.h"

#include "ECAtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>

Q_LOGGING_CATEGORY(lcEmbloraAutosave, "emblora.autosave")

namespace {
const QString kLockName = QStringLiteral("session.lock");
const QString kDataSuffix = QStringLiteral(".emblora");
const QString kMetaSuffix = QStringLiteral(".json");

bool isPlainId(const QString& id) {
  return !id.isEmpty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('-');
  });
}
}  // namespace

AutosaveStore::AutosaveStore(const QString& root, QObject* parent) : QObject(parent), m_root(root) {}

AutosaveStore::~AutosaveStore() {
  if (m_session.isEmpty() || !m_lock) return;
  QDir dir(m_session);
  const QStringList copies = dir.entryList({QStringLiteral("*") + kDataSuffix, QStringLiteral("*") + kMetaSuffix}, QDir::Files);
  if (!copies.isEmpty()) return;  // keep what is still unsaved (a quit without closing the documents)
  m_lock->unlock();
  dir.remove(kLockName);
  QDir(m_root).rmdir(QFileInfo(m_session).fileName());
}

namespace {
QPointer<AutosaveStore> g_shared;
}

AutosaveStore* AutosaveStore::shared() {
  if (!g_shared) g_shared = new AutosaveStore(defaultRoot(), QCoreApplication::instance());
  return g_shared;
}

void AutosaveStore::setShared(AutosaveStore* store) { g_shared = store; }

QString AutosaveStore::defaultRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Autosave");
}

bool AutosaveStore::ensureSession(QString* errorText) {
  if (!m_session.isEmpty()) return true;
  const QString folder = m_root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (!QDir().mkpath(folder)) {
    if (errorText) *errorText = QStringLiteral("cannot create %1").arg(folder);
    return false;
  }
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  auto lock = std::make_unique<QLockFile>(folder + QLatin1Char('/') + kLockName);
  lock->setStaleLockTime(0);  // stale only when the owning process is gone, however long it ran
  if (!lock->tryLock(0)) {
    if (errorText) *errorText = QStringLiteral("cannot lock %1").arg(folder);
    return false;
  }
  m_lock = std::move(lock);
  m_session = folder;
  return true;
}

bool AutosaveStore::write(QString* id, const QByteArray& data, const QUrl& originalUrl, const QString& displayName,
                          const QString& type, QString* errorText) {
  if (!id) return false;
  if (!ensureSession(errorText)) return false;
  if (id->isEmpty()) *id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (!isPlainId(*id)) {
    if (errorText) *errorText = QStringLiteral("bad recovery id");
    return false;
  }
  const QString base = m_session + QLatin1Char('/') + *id;
  if (!ECAtomicFile::writeFile(base + kDataSuffix, data, errorText)) return false;
  QJsonObject meta{{QStringLiteral("url"), originalUrl.toString(QUrl::FullyEncoded)},
                   {QStringLiteral("displayName"), displayName},
                   {QStringLiteral("type"), type},
                   {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
  return ECAtomicFile::writeFile(base + kMetaSuffix, QJsonDocument(meta).toJson(QJsonDocument::Compact), errorText);
}

void AutosaveStore::remove(const QString& id) {
  if (m_session.isEmpty() || !isPlainId(id)) return;
  QFile::remove(m_session + QLatin1Char('/') + id + kMetaSuffix);
  QFile::remove(m_session + QLatin1Char('/') + id + kDataSuffix);
}

bool AutosaveStore::contains(const QString& id) const {
  return !m_session.isEmpty() && isPlainId(id) && QFileInfo::exists(m_session + QLatin1Char('/') + id + kDataSuffix);
}

QStringList AutosaveStore::staleSessions() const {
  QDir root(m_root);
  QFileInfoList folders = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
  QStringList stale;
  for (const QFileInfo& folder : folders) {
    const QString path = folder.absoluteFilePath();
    if (path == m_session || folder.isSymLink()) continue;
    QLockFile probe(path + QLatin1Char('/') + kLockName);
    probe.setStaleLockTime(0);
    if (!probe.tryLock(0)) continue;  // a running instance holds it
    probe.unlock();
    stale << path;
  }
  return stale;
}

QList<AutosaveStore::Entry> AutosaveStore::entries(const QString& sessionFolder) {
  QList<Entry> result;
  QDir dir(sessionFolder);
  for (const QFileInfo& metaFile : dir.entryInfoList({QStringLiteral("*") + kMetaSuffix}, QDir::Files, QDir::Time | QDir::Reversed)) {
    const QString id = metaFile.completeBaseName();
    const QString dataPath = dir.filePath(id + kDataSuffix);
    if (!isPlainId(id) || !QFileInfo::exists(dataPath) || metaFile.size() > 64 * 1024) continue;
    QFile file(metaFile.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
      qCWarning(lcEmbloraAutosave) << "unreadable recovery description" << metaFile.absoluteFilePath();
      continue;
    }
    const QJsonObject meta = doc.object();
    Entry entry;
    entry.id = id;
    entry.originalUrl = QUrl(meta.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (!entry.originalUrl.isLocalFile()) entry.originalUrl = QUrl();
    entry.displayName = meta.value(QStringLiteral("displayName")).toString();
    entry.type = meta.value(QStringLiteral("type")).toString();
    entry.time = QDateTime::fromString(meta.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    entry.dataPath = dataPath;
    result << entry;
  }
  return result;
}

bool AutosaveStore::removeSession(const QString& sessionFolder) {
  const QFileInfo info(sessionFolder);
  if (info.absolutePath() != QFileInfo(m_root).absoluteFilePath() || sessionFolder == m_session) return false;
  QDir dir(sessionFolder);
  for (const QString& name : dir.entryList({QStringLiteral("*") + kDataSuffix, QStringLiteral("*") + kMetaSuffix, kLockName, kLockName + QStringLiteral(".rmlock")}, QDir::Files | QDir::Hidden))
    dir.remove(name);
  return QDir(m_root).rmdir(info.fileName());
}

void AutosaveStore::abandonForTesting() {
  if (m_lock) {
    m_lock->unlock();
    m_lock.reset();
  }
  m_session.clear();
}
