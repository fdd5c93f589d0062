#include "ECAtomicFile.h"
#include "ECSaveTemporaries.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QMutex g_deviceMutex;
std::optional<ECAtomicFile::FailingDevice> g_device;

std::optional<ECAtomicFile::FailingDevice> failingDevice() {
  QMutexLocker lock(&g_deviceMutex);
  return g_device;
}

QString resolvedTarget(const QString& path) {
  const QFileInfo info(path);
  if (!info.isSymLink()) return path;
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// Temporaries are hidden siblings, ".<name>.saving-XXXXXX", locked while their save runs (ECSaveTemporaries.h).
constexpr qsizetype kSuffixLength = 6;
constexpr char kTag[] = ".saving-";

QByteArray randomSuffix() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QByteArray s(kSuffixLength, '\0');
  for (char& c : s) c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
  return s;
}

// ".<name>.saving-", short enough that the whole name fits where the target's does.
QByteArray temporaryPrefix(const QByteArray& fileName) {
  constexpr qsizetype room = NAME_MAX - 1 - qsizetype(sizeof kTag - 1) - kSuffixLength;
  return '.' + fileName.left(room) + kTag;
}

bool isSuffix(QByteArrayView s) {
  return s.size() == kSuffixLength && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// A temporary's name: of the file whose prefix is given, or (prefix empty) of any file.
bool isTemporaryName(const QByteArray& name, const QByteArray& prefix) {
  if (!prefix.isEmpty()) return name.startsWith(prefix) && isSuffix(QByteArrayView(name).sliced(prefix.size()));
  const qsizetype tail = qsizetype(sizeof kTag - 1) + kSuffixLength;
  return name.size() > 1 + tail && name.startsWith('.') && QByteArrayView(name).sliced(name.size() - tail).startsWith(kTag) &&
         isSuffix(QByteArrayView(name).last(kSuffixLength));
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the file when it is a plain file of the user's that no save holds: a save locks its temporary
// from creation to rename, and the lock ends with the process however it ends.
void removeIfStale(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held {}, named {};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(path.constData(), &named) == 0 && sameFile(held, named)) {
    ::unlink(path.constData());
  }
  ::close(fd);
}

void removeStaleIn(const QByteArray& folder, const QByteArray& prefix) {
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return;
  QList<QByteArray> names;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (isTemporaryName(name, prefix)) names.append(name);
  }
  ::closedir(dir);
  for (const QByteArray& name : names) removeIfStale(folder + '/' + name);
}
}  // namespace

ECAtomicFile::ECAtomicFile(const QString& path) : m_target(resolvedTarget(path)) {}

ECAtomicFile::~ECAtomicFile() { discard(); }

void ECAtomicFile::setFailingDeviceForTesting(std::optional<FailingDevice> device) {
  QMutexLocker lock(&g_deviceMutex);
  g_device = device;
}

bool ECAtomicFile::fail(int error) {
  m_failed = true;
  m_error = qt_error_string(error);
  return false;
}

void ECSaveTemporaries::removeStale(const QString& path) {
  const QFileInfo target(resolvedTarget(path));
  if (target.fileName().isEmpty()) return;
  removeStaleIn(QFile::encodeName(target.absolutePath()), temporaryPrefix(QFile::encodeName(target.fileName())));
}

void ECSaveTemporaries::removeStaleInFolder(const QString& folder) {
  if (!folder.isEmpty()) removeStaleIn(QFile::encodeName(QFileInfo(folder).absoluteFilePath()), QByteArray());
}

void ECAtomicFile::discard() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_temporary.isEmpty()) ::unlink(m_temporary.constData());
  m_temporary.clear();
}

bool ECAtomicFile::open() {
  discard();
  m_failed = false;
  m_written = 0;
  m_error.clear();
  if (m_target.isEmpty()) return fail(ENOENT);
  const QByteArray target = QFile::encodeName(m_target);
  // The permissions of the file replaced; a new file gets the usual ones (0666 less the umask, set by open).
  struct stat old {};
  const bool replaces = ::stat(target.constData(), &old) == 0;
  if (replaces && S_ISDIR(old.st_mode)) return fail(EISDIR);
  const QFileInfo info(m_target);
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  const QByteArray prefix = temporaryPrefix(QFile::encodeName(info.fileName()));
  removeStaleIn(folder, prefix);  // what earlier saves of this file left when they were killed
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QByteArray name = folder + '/' + prefix + randomSuffix();
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fail(errno);
    // Locked while the save runs, and a sweep takes only what is not; where the file system has no locks
    // the save goes on, and no sweep ever takes its temporary.
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    struct stat written {}, named {};
    if (taken || ::fstat(fd, &written) != 0 || ::lstat(name.constData(), &named) != 0 || !sameFile(written, named)) {
      ::close(fd);  // a sweep took it between its creation and the lock, and removes it
      continue;
    }
    m_fd = fd;
    m_temporary = name;
    if (replaces && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    return true;
  }
  return fail(EEXIST);
}

bool ECAtomicFile::write(const char* data, qint64 size) {
  if (m_failed) return false;
  if (m_fd < 0) return fail(EBADF);
  const std::optional<FailingDevice> device = failingDevice();
  while (size > 0) {
    qint64 chunk = std::min<qint64>(size, qint64(1) << 30);
    if (device && device->capacity >= 0) {
      chunk = std::min(chunk, device->capacity - m_written);
      if (chunk <= 0) return fail(ENOSPC);
    }
    const ssize_t n = ::write(m_fd, data, size_t(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) return fail(ENOSPC);
    data += n;
    size -= n;
    m_written += n;
  }
  return true;
}

bool ECAtomicFile::commit() {
  if (m_fd < 0 && !m_failed) fail(EBADF);
  const std::optional<FailingDevice> device = failingDevice();
  // Data the device has not taken yet is only known to be lost when the sync or the close reports it.
  if (!m_failed) {
    int syncError = 0;
    if (device && device->syncFails) syncError = EIO;
    else if (::fsync(m_fd) != 0 && errno != EINVAL) syncError = errno;  // EINVAL: a file that cannot be synced
    if (syncError) fail(syncError);
  }
  // The lock stays through the rename on a second descriptor: the written one is closed first, for its errors.
  const int lockFd = m_fd >= 0 ? ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0) : -1;
  const auto unlock = qScopeGuard([lockFd] {
    if (lockFd >= 0) ::close(lockFd);
  });
  if (m_fd >= 0) {
    const int closed = ::close(m_fd);
    const int closeError = errno;
    m_fd = -1;
    if (closed != 0 && closeError != EINTR && !m_failed) fail(closeError);
  }
  if (!m_failed) {
    const QByteArray target = QFile::encodeName(m_target);
    if (device && device->renameFails) fail(EACCES);
    else if (::rename(m_temporary.constData(), target.constData()) != 0) fail(errno);
    else {
      m_temporary.clear();
      // The new name reaches the disk with the folder; a folder that cannot be synced does not undo the save.
      const QByteArray folder = QFile::encodeName(QFileInfo(m_target).absolutePath());
      const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
      }
      return true;
    }
  }
  discard();
  return false;
}

void ECAtomicFile::cancel() {
  discard();
  m_failed = false;
}

bool ECAtomicFile::writeFile(const QString& path, const QByteArray& data, QString* errorText) {
  ECAtomicFile file(path);
  if (file.open() && file.write(data) && file.commit()) return true;
  if (errorText) *errorText = file.errorString();
  return false;
}
