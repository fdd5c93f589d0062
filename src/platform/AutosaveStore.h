#pragma once
// Recovery copies of edited documents, never written over the user's files.
//
//   <root>/<session>/<id>.emblora   the bytes a save would write
//   <root>/<session>/<id>.json      {"url": original file URL or "", "displayName", "type", "time"}
//   <root>/<session>/session.lock   held (QLockFile) by the running process
//
// root is AppDataLocation/Autosave. A session folder whose lock is stale (its process is gone) or missing
// belongs to a crashed run: at the next launch the document controller opens each of its copies and moves
// it into its own session (the document's copy from then on), or moves a copy that cannot be opened aside
// into "Unopened Recovery Copies" beside root, and then removes the emptied folder. A copy is deleted only
// by its document (saved, reverted or closed); files the store did not write are never touched. Every write
// goes through ECAtomicFile.

#include <QDateTime>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class AutosaveStore : public QObject {
  Q_OBJECT
 public:
  struct Entry {
    QString id;
    QUrl originalUrl;  // empty for an untitled document
    QString displayName;
    QString type;
    QDateTime time;
    QString dataPath;  // where the copy's bytes are
    QString metaPath;  // its description; empty when it is missing or unreadable (then only dataPath is known)
  };

  explicit AutosaveStore(const QString& root = defaultRoot(), QObject* parent = nullptr);
  /// Removes this session's folder when no copies are left in it.
  ~AutosaveStore() override;

  static QString defaultRoot();
  /// The process's store (made on first use over defaultRoot(), owned by the application object).
  static AutosaveStore* shared();
  /// Replaces the process's store (tests); the caller keeps ownership.
  static void setShared(AutosaveStore* store);
  QString root() const { return m_root; }
  /// This process's session folder (created and locked at the first write); empty before.
  QString sessionFolder() const { return m_session; }

  /// Writes the copy of document id (a new id when empty; the id used is answered through id).
  bool write(QString* id, const QByteArray& data, const QUrl& originalUrl, const QString& displayName, const QString& type,
             QString* errorText = nullptr);
  /// Removes the copy of id from this session (nothing when there is none).
  void remove(const QString& id);
  bool contains(const QString& id) const;

  /// Session folders of other runs whose lock is stale or missing, oldest first.
  QStringList staleSessions() const;
  /// The copies of a session folder, oldest first: every data file with a plain id and a description, and
  /// every one named by a UUID whose description is missing or damaged (then only id and dataPath are set).
  static QList<Entry> entries(const QString& sessionFolder);
  /// Moves a copy of a stale session into this session under the same id (a new one when taken); answers
  /// the id there, or empty (with why) when it could not be moved, and then it stays where it was.
  QString adoptCopy(const Entry& entry, QString* errorText = nullptr);
  /// Where copies that could not be opened are kept: "Unopened Recovery Copies" beside root.
  QString keptAsideFolder() const;
  /// Moves a copy that could not be opened (and its description) into keptAsideFolder(), named after its
  /// document and time; answers its new path, or empty (with why) when it stays where it was.
  QString keepAside(const Entry& entry, QString* errorText = nullptr);
  /// Removes a stale session folder once its copies have gone: its lock files, then the folder if nothing
  /// else is left (a description without its copy, files of others). Answers whether the folder went.
  bool removeSession(const QString& sessionFolder);

  /// Tests: forget this session as a crash would, leaving its folder and copies behind without a lock.
  void abandonForTesting();

 private:
  bool ensureSession(QString* errorText);

  QString m_root;
  QString m_session;
  std::unique_ptr<QLockFile> m_lock;
};
