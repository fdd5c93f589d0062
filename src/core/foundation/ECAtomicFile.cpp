#include "ECAtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

QByteArray randomSuffix() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QByteArray s(6, '\0');
  for (char& c : s) c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
  return s;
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
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QByteArray name = target + '.' + randomSuffix();
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fail(errno);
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
