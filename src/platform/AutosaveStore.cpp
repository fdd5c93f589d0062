/*
 * Stores recovery copies in one locked folder per process and passes on those that ended processes
 * left behind. ensureSession() makes the folder at the first write() or adoptCopy(), and sets
 * m_session only once the lock is held. For older folders the calls run staleSessions(),
 * entries(), then adoptCopy() or keepAside() for each entry, and finally removeSession().
 * Throughout, the data file is what counts: a description that is missing or cannot be moved does
 * not make a copy fail.
 */
#include "AutosaveStore.h"

#include "ECAtomicFile.h"
#include "ECSaveTemporaries.h"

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

// Ids become file names, so this keeps them inside the session folder: without "/" and "." an id
// like "../a" is refused. A UUID without braces has 36 characters and fits the limit of 64.
bool isPlainId(const QString& id) {
  return !id.isEmpty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('-');
  });
}

// Ids this store makes: a copy named so is ours even when its description is gone.
bool isGeneratedId(const QString& id) { return !QUuid::fromString(id).isNull(); }

// QFile::rename does not overwrite, so an existing target makes this fail and the source stays
// where it was.
bool moveFile(const QString& from, const QString& to, QString* errorText) {
  QFile file(from);
  if (file.rename(to)) return true;
  if (errorText) *errorText = file.errorString();
  return false;
}

// A file name for a kept copy: the document's name without characters a folder cannot hold.
QString safeFileName(QString name) {
  // "a/b" becomes "a-b", an empty name becomes "Recovered", and ".a" becomes "Recovered.a", since
  // a leading dot would hide the file on Unix.
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  name.remove(QChar(0));
  name = name.trimmed().left(80);
  if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name.prepend(QStringLiteral("Recovered"));
  return name;
}
}  // namespace

AutosaveStore::AutosaveStore(const QString& root, QObject* parent) : QObject(parent), m_root(root) {}

AutosaveStore::~AutosaveStore() {
  if (m_session.isEmpty() || !m_lock) return;
  QDir dir(m_session);
  // If copies remain, the folder stays and destroying m_lock releases its lock, so the next launch
  // finds the session stale and can recover it.
  const QStringList copies = dir.entryList({QStringLiteral("*") + kDataSuffix, QStringLiteral("*") + kMetaSuffix}, QDir::Files);
  if (!copies.isEmpty()) return;  // keep what is still unsaved (a quit without closing the documents)
  // The lock file lies inside the folder and has to go first. rmdir removes only an empty folder,
  // so one with other files in it survives.
  m_lock->unlock();
  dir.remove(kLockName);
  QDir(m_root).rmdir(QFileInfo(m_session).fileName());
}

namespace {
// Becomes null when the store is destroyed, by its parent or by a test, so shared() makes a new
// one instead of returning a dangling pointer.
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

// The members are set last, so after a failure m_session is still empty and the next write tries
// again with a new folder.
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

// The caller has to keep the id it gets back: passing it again replaces the same copy, while an
// empty one starts another.
bool AutosaveStore::write(QString* id, const QByteArray& data, const QUrl& originalUrl, const QString& displayName,
                          const QString& type, QString* errorText) {
  if (!id) return false;
  if (!ensureSession(errorText)) return false;
  // The new id stays with the caller even if the writing below fails, so a retry uses the same
  // name.
  if (id->isEmpty()) *id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (!isPlainId(*id)) {
    if (errorText) *errorText = QStringLiteral("bad recovery id");
    return false;
  }
  const QString base = m_session + QLatin1Char('/') + *id;
  // The bytes go before the description. A crash between the two leaves a UUID-named data file,
  // which entries() still lists; the other order could leave a description of nothing.
  if (!ECAtomicFile::writeFile(base + kDataSuffix, data, errorText)) return false;
  QJsonObject meta{{QStringLiteral("url"), originalUrl.toString(QUrl::FullyEncoded)},
                   {QStringLiteral("displayName"), displayName},
                   {QStringLiteral("type"), type},
                   {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
  return ECAtomicFile::writeFile(base + kMetaSuffix, QJsonDocument(meta).toJson(QJsonDocument::Compact), errorText);
}

void AutosaveStore::remove(const QString& id) {
  if (m_session.isEmpty() || !isPlainId(id)) return;
  // The description goes first for the same reason: an interruption leaves bytes that can still be
  // recovered.
  QFile::remove(m_session + QLatin1Char('/') + id + kMetaSuffix);
  QFile::remove(m_session + QLatin1Char('/') + id + kDataSuffix);
}

bool AutosaveStore::contains(const QString& id) const {
  return !m_session.isEmpty() && isPlainId(id) && QFileInfo::exists(m_session + QLatin1Char('/') + id + kDataSuffix);
}

QStringList AutosaveStore::staleSessions() const {
  QDir root(m_root);
  // QDir::Time alone puts the newest first; Reversed turns that into oldest first.
  QFileInfoList folders = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
  QStringList stale;
  for (const QFileInfo& folder : folders) {
    const QString path = folder.absoluteFilePath();
    if (path == m_session || folder.isSymLink()) continue;
    QLockFile probe(path + QLatin1Char('/') + kLockName);
    probe.setStaleLockTime(0);
    // Taking the lock is the test. It also succeeds in a folder without a lock file, which is how
    // a missing lock counts as stale; unlock() then removes the file the probe made.
    if (!probe.tryLock(0)) continue;  // a running instance holds it
    probe.unlock();
    stale << path;
  }
  return stale;
}

QList<AutosaveStore::Entry> AutosaveStore::entries(const QString& sessionFolder) {
  QList<Entry> result;
  QDir dir(sessionFolder);
  for (const QFileInfo& dataFile : dir.entryInfoList({QStringLiteral("*") + kDataSuffix}, QDir::Files, QDir::Time | QDir::Reversed)) {
    // Only the last suffix is cut, so "a.b.emblora" gives "a.b", which isPlainId() refuses because
    // of the dot.
    const QString id = dataFile.completeBaseName();
    if (!isPlainId(id)) continue;
    Entry entry;
    entry.id = id;
    entry.dataPath = dataFile.absoluteFilePath();
    const QFileInfo metaFile(dir.filePath(id + kMetaSuffix));
    QJsonDocument doc;
    // An oversized description is not read; doc stays null, and the copy is handled as if its
    // description were missing.
    if (metaFile.isFile() && metaFile.size() <= 64 * 1024) {
      QFile file(metaFile.absoluteFilePath());
      if (file.open(QIODevice::ReadOnly)) doc = QJsonDocument::fromJson(file.readAll());
    }
    if (!doc.isObject()) {
      // Without its description the copy is still the user's work; a file not named as ours is left alone.
      if (!isGeneratedId(id)) continue;
      qCWarning(lcEmbloraAutosave) << "recovery copy without a readable description" << entry.dataPath;
      // metaPath stays empty even if a damaged description exists, so adoptCopy() and keepAside()
      // leave that file in place.
      result << entry;
      continue;
    }
    const QJsonObject meta = doc.object();
    entry.metaPath = metaFile.absoluteFilePath();
    entry.originalUrl = QUrl(meta.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    // A URL that is not a local file is cleared, which makes the copy look like that of an
    // untitled document.
    if (!entry.originalUrl.isLocalFile()) entry.originalUrl = QUrl();
    entry.displayName = meta.value(QStringLiteral("displayName")).toString();
    entry.type = meta.value(QStringLiteral("type")).toString();
    entry.time = QDateTime::fromString(meta.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    result << entry;
  }
  return result;
}

QString AutosaveStore::adoptCopy(const Entry& entry, QString* errorText) {
  if (!ensureSession(errorText)) return {};
  QString id = entry.id;
  // An id already used in this session gets replaced, since the move would fail on the existing
  // file.
  if (!isPlainId(id) || QFileInfo::exists(m_session + QLatin1Char('/') + id + kDataSuffix)) {
    id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  }
  const QString base = m_session + QLatin1Char('/') + id;
  // This move alone decides the result, and on failure nothing has been touched yet. A description
  // that cannot follow is deleted, as it would otherwise keep the old folder from being removed.
  if (!moveFile(entry.dataPath, base + kDataSuffix, errorText)) return {};
  // A copy without its description gets one at the document's next autosave.
  if (!entry.metaPath.isEmpty() && !moveFile(entry.metaPath, base + kMetaSuffix, nullptr)) QFile::remove(entry.metaPath);
  return id;
}

QString AutosaveStore::keptAsideFolder() const {
  return QDir::cleanPath(m_root + QStringLiteral("/../Unopened Recovery Copies"));
}

QString AutosaveStore::keepAside(const Entry& entry, QString* errorText) {
  const QString folder = keptAsideFolder();
  if (!QDir().mkpath(folder)) {
    if (errorText) *errorText = QStringLiteral("cannot create %1").arg(folder);
    return {};
  }
  // Without a usable time from the description, the data file's modification time goes into the
  // name.
  const QDateTime time = entry.time.isValid() ? entry.time.toLocalTime() : QFileInfo(entry.dataPath).lastModified();
  const QString name = safeFileName(entry.displayName.isEmpty() ? entry.id : entry.displayName) + QLatin1Char(' ') +
                       time.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
  QString target = folder + QLatin1Char('/') + name + kDataSuffix;
  // Tries "name", then "name 2" up to "name 999". If all are taken, moveFile() fails on the
  // existing target, and no kept copy is overwritten.
  for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n) target = folder + QStringLiteral("/%1 %2%3").arg(name).arg(n).arg(kDataSuffix);
  if (!moveFile(entry.dataPath, target, errorText)) return {};
  // Derived from the final target, so the description carries the same counter as its data file.
  if (!entry.metaPath.isEmpty()) moveFile(entry.metaPath, target.chopped(kDataSuffix.size()) + kMetaSuffix, nullptr);
  return target;
}

bool AutosaveStore::removeSession(const QString& sessionFolder) {
  const QFileInfo info(sessionFolder);
  // Accepts only direct children of the root and never this process's own session.
  if (info.absolutePath() != QFileInfo(m_root).absoluteFilePath() || sessionFolder == m_session) return false;
  ECSaveTemporaries::removeStaleInFolder(sessionFolder);  // copies whose writing was killed
  QDir dir(sessionFolder);
  // QLockFile uses a ".rmlock" file while it clears a stale lock; a process killed at that point
  // can leave one behind.
  for (const QString& name : dir.entryList({kLockName, kLockName + QStringLiteral(".rmlock")}, QDir::Files | QDir::Hidden)) dir.remove(name);
  // rmdir fails on a folder with anything left in it, so a copy that was not moved is kept and the
  // answer is false.
  return QDir(m_root).rmdir(info.fileName());
}

void AutosaveStore::abandonForTesting() {
  if (m_lock) {
    m_lock->unlock();
    m_lock.reset();
  }
  // With m_session empty the destructor leaves the folder alone, and the next write starts a new
  // session.
  m_session.clear();
}
