/*
 * Resolves relative resource names against one process-wide, mutex-guarded list of root folders
 * and resource prefixes. A lookup first builds its candidate relative paths, then tries all of
 * them in one root before going on to the next, so an earlier root wins over a later one. Each
 * candidate goes through pathInsideRoot, which checks the name as text, then the joined path and,
 * for folders on disk, the place its links end. Every refusal or miss is answered with an empty
 * string.
 */
#include "OVFilesHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {
struct SearchList {
  QMutex lock;
  QStringList roots;
};

// The list is created on first use, which C++ makes thread-safe; its roots may be touched only
// while its lock is held.
SearchList& searchList() {
  static SearchList list;
  return list;
}

bool isResourcePath(const QString& path) { return path.startsWith(QLatin1Char(':')); }

QString normalizedRoot(const QString& root) {
  QString r = root.trimmed();
  if (r.startsWith(QLatin1String("qrc:"))) r = r.mid(3);  // "qrc:/x" -> ":/x"
  if (r.isEmpty()) return QString();
  if (isResourcePath(r)) {
    QString cleaned = QDir::cleanPath(r);
    if (cleaned == QLatin1String(":")) cleaned = QStringLiteral(":/");
    return cleaned;
  }
  const QFileInfo info(r);
  // The absolute, cleaned form makes "/a/b/" and "/a/b" the same entry, and ties a relative root
  // to the working directory at the time of the call.
  return QDir::cleanPath(info.absoluteFilePath());
}

bool isInside(const QString& root, const QString& path) {
  if (path == root) return false;  // the root itself is no file below it
  // The closing slash makes the prefix end at a whole step: below "/a/b" lies "/a/b/x" but not
  // "/a/bc/x". A root such as ":/" already ends in one.
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  return path.startsWith(prefix);
}
}  // namespace

void OVFilesHelper::addBundleToSearchBundles(const QString& root) {
  const QString r = normalizedRoot(root);
  if (r.isEmpty()) return;
  SearchList& list = searchList();
  QMutexLocker locker(&list.lock);
  if (!list.roots.contains(r)) list.roots.append(r);
}

QStringList OVFilesHelper::searchBundles() {
  SearchList& list = searchList();
  QMutexLocker locker(&list.lock);
  return list.roots;
}

void OVFilesHelper::removeAllSearchBundles() {
  SearchList& list = searchList();
  QMutexLocker locker(&list.lock);
  list.roots.clear();
}

bool OVFilesHelper::isSafeRelativeName(const QString& name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char(':')) || name.startsWith(QLatin1Char('~'))) {
    return false;
  }
  for (const QChar c : name) {
    if (c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  }
  const QStringList steps = name.split(QLatin1Char('/'));
  for (const QString& step : steps) {
    // Empty steps come from a doubled or trailing slash, so "a//b" and "a/" are refused as well as
    // "a/../b".
    if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String("..")) return false;
  }
  return true;
}

QString OVFilesHelper::pathInsideRoot(const QString& root, const QString& relative) {
  if (!isSafeRelativeName(relative)) return QString();
  const QString r = normalizedRoot(root);
  if (r.isEmpty()) return QString();
  const QString joined = QDir::cleanPath(r + QLatin1Char('/') + relative);
  if (!isInside(r, joined)) return QString();
  const QFileInfo info(joined);
  if (!info.isFile()) return QString();
  if (isResourcePath(r)) return joined;  // resources have no links
  // Links inside a root may point anywhere; follow them and check where they end.
  const QString canonicalRoot = QFileInfo(r).canonicalFilePath();
  // Both sides are made canonical, because a root that is itself reached through a link would
  // otherwise not be a prefix of its own files.
  const QString canonicalFile = info.canonicalFilePath();
  if (canonicalRoot.isEmpty() || canonicalFile.isEmpty() || !isInside(canonicalRoot, canonicalFile)) return QString();
  return joined;
}

QString OVFilesHelper::pathForResource(const QString& name, const QString& ofType, const QString& inDirectory) {
  return pathForResource(name, ofType, QStringList{inDirectory});
}

QStringList OVFilesHelper::imageDirectories() { return {QString(), QStringLiteral("icons"), QStringLiteral("images")}; }

QString OVFilesHelper::pathForResource(const QString& name, const QString& ofType, const QStringList& inDirectories) {
  QString file = name;
  if (!ofType.isEmpty()) {
    const QString type = ofType.startsWith(QLatin1Char('.')) ? ofType.mid(1) : ofType;
    // The comparison is case-sensitive: with type "png", "a.png" stays as it is while "a.PNG"
    // becomes "a.PNG.png".
    if (!file.endsWith(QLatin1Char('.') + type)) file += QLatin1Char('.') + type;
  }
  if (!isSafeRelativeName(file)) return QString();
  QStringList candidates;
  for (const QString& directory : inDirectories) {
    // Name "a.png" with directories "" and "icons" gives "a.png" and "icons/a.png"; an unsafe
    // directory is skipped and the others are still tried.
    if (directory.isEmpty()) candidates << file;
    else if (isSafeRelativeName(directory)) candidates << directory + QLatin1Char('/') + file;
  }
  // searchBundles answers a copy, so the lock is not held during the file checks.
  for (const QString& root : searchBundles()) {
    for (const QString& relative : candidates) {
      const QString path = pathInsideRoot(root, relative);
      if (!path.isEmpty()) return path;
    }
  }
  return QString();
}
