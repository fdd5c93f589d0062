#pragma once
// Replacing a file so that a failure never costs the previous version. The bytes go to a new sibling file;
// every write, the sync to the device and the close are checked, and only when all of them succeeded is the
// sibling renamed over the target. A disk that fills up, a device error or a missing permission is answered
// as an error with the file as it was. QSaveFile does not do this: it ignores the errors of its final flush
// and of the sync, so a small file that sat in its buffer on a full disk replaced the target with nothing.

#include <QByteArray>
#include <QString>
#include <optional>

class ECAtomicFile {
 public:
  /// A link at path is followed: its target is replaced and the link stays.
  explicit ECAtomicFile(const QString& path);
  /// Removes the new file unless it was committed.
  ~ECAtomicFile();
  ECAtomicFile(const ECAtomicFile&) = delete;
  ECAtomicFile& operator=(const ECAtomicFile&) = delete;

  /// Creates the new sibling, with the permissions of the file it will replace (else the usual ones).
  bool open();
  bool write(const char* data, qint64 size);
  bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
  /// Syncs, closes and renames into place; false, with the target untouched, when any step failed now or
  /// before.
  bool commit();
  /// Drops what was written; the target stays as it was.
  void cancel();
  /// Why the last step failed (the system's text, such as "No space left on device").
  QString errorString() const { return m_error; }

  /// The whole of data in place of path; false and the reason in errorText when it could not be done.
  static bool writeFile(const QString& path, const QByteArray& data, QString* errorText = nullptr);

  /// A device that fails the way real ones do, for tests of every save path: it is full after capacity
  /// bytes of a file (the writes report ENOSPC), its sync reports EIO, or the rename is refused.
  struct FailingDevice {
    qint64 capacity = -1;  // bytes each file may take; -1 = no limit
    bool syncFails = false;
    bool renameFails = false;
  };
  /// Every ECAtomicFile of the process writes to such a device until this is called with none.
  static void setFailingDeviceForTesting(std::optional<FailingDevice> device);

 private:
  bool fail(int error);
  void discard();

  QString m_target;
  QByteArray m_temporary;
  int m_fd = -1;
  qint64 m_written = 0;
  bool m_failed = false;
  QString m_error;
};
