#pragma once
// One open document with one window (NSDocument). The application's document class derives from it and
// fills in the hooks: readFromData, dataOfType, makeWindow, windowDidLoad, documentDidRevert, …
//
// Edited state: a change count moved by ChangeType (the framework's values), following the document's
// undo manager (a closed top-level group → ChangeDone, undo → ChangeUndone, redo → ChangeRedone), so that
// undoing back to the saved state clears the mark. The window shows it with setWindowModified.
//
// Saving is atomic (ECAtomicFile); data that is missing or empty is an error and leaves the old file (and the
// recovery copy) alone. Edited documents are copied to a recovery location (AutosaveStore) 30 s after the
// first unsaved change, never over the user's file; the copy goes when the document is saved, reverted or
// closed. Documents live on the main thread and are destroyed there (deleteLater); worker code holds a
// QPointer and never dereferences it off the main thread.
//
// Prompts (save changes, revert, file changed on disk, errors) are Alerts and file choices are FilePanels,
// both answerable by tests through their test responders.

#include "ECError.h"
#include "ECUndoManager.h"
#include "PrintInfo.h"
#include "ResponderChain.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QDialog;
class PrintOperation;

/// How a change moves the change count (the framework's values).
enum ChangeType {
  ChangeDone = 0,       // +1
  ChangeUndone = 1,     // −1
  ChangeCleared = 2,    // = 0 (saved, reverted, opened)
  ChangeAutosaved = 4,  // no effect on the edited state
  ChangeRedone = 5,     // +1
};

/// The modification time and size of a file when the document last read or wrote it.
struct FileStamp {
  QDateTime modified;
  qint64 size = -1;
  bool isValid() const { return size >= 0; }
  bool operator==(const FileStamp& o) const { return modified == o.modified && size == o.size; }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
  static FileStamp ofFile(const QString& path);
};

/// The type written by Save As and given to new documents.
inline const QString EmbloraDocumentMimeType = QStringLiteral("application/x-emblora");

class Document : public QObject, public UserInterfaceValidations {
  Q_OBJECT
 public:
  explicit Document(QObject* parent = nullptr);
  ~Document() override;

  // ----- state
  QUrl fileUrl() const { return m_fileUrl; }
  /// The file readFromUrl is reading, while its readFromData runs (a document opened from a file of another
  /// type may have no file of its own yet); empty otherwise.
  QUrl urlBeingRead() const { return m_urlBeingRead; }
  void setFileUrl(const QUrl& url);
  QString fileType() const { return m_fileType; }
  void setFileType(const QString& type) { m_fileType = type; }
  /// The file name without its extension; "Untitled", "Untitled 2", … for untitled documents (the
  /// lowest number not used by another open untitled document, fixed for the document's life).
  virtual QString displayName() const;
  /// An untitled document made from another file (an imported drawing) is named after that file and Save As
  /// opens in its folder; saving still asks where to put it.
  void setSourceOfUntitledDocument(const QUrl& url);
  int changeCount() const { return m_changeCount; }
  virtual bool isDocumentEdited() const { return m_changeCount != 0; }
  virtual void updateChangeCount(ChangeType change);
  ECUndoManager* undoManager() const { return m_undoManager; }
  QWidget* window() const { return m_window; }
  FileStamp fileStamp() const { return m_fileStamp; }
  void setFileStamp(const FileStamp& stamp) { m_fileStamp = stamp; }
  /// The id of the recovery copy; empty while there is none.
  QString autosaveId() const { return m_autosaveId; }
  bool hasEnteredVersionsBrowser() const { return false; }

  // ----- hooks for the subclass
  /// None once the document holds what data says; else why not (every failure has its error).
  virtual ECOptionalError readFromData(const QByteArray& data, const QString& type);
  virtual std::optional<QByteArray> dataOfType(const QString& type, ECError* error);
  /// Makes the document's window (called once, by makeWindowControllers).
  virtual QWidget* makeWindow() = 0;
  virtual void windowDidLoad(QWidget* window);
  /// After a revert re-read the file into this document (undo cleared, change count cleared).
  virtual void documentDidRevert();
  virtual bool autosavesInPlace() const { return false; }
  virtual bool autosavesDrafts() const { return true; }
  /// window:willPositionSheet:usingRect: for sheets shown on the document's window.
  virtual QRect positionSheet(QDialog* sheet, const QRect& proposed);
  /// Enabled state of the document's commands: saveDocument and saveDocumentAs always, revertDocumentToSaved
  /// with a file and edits; runPageLayout and printDocument off (a subclass that prints enables them);
  /// other actions are not answered.
  std::optional<bool> validateUserInterfaceItem(const QByteArray& action, QAction* item) override;
  /// The operation that prints the document (owned by the caller); none with error when it cannot print.
  virtual PrintOperation* printOperationWithSettings(const QVariantMap& settings, ECError* error);
  /// The document's print settings (the shared defaults until set).
  PrintInfo printInfo() const { return m_printInfo; }
  /// A change of the page setup or the settings counts as an edit.
  void setPrintInfo(const PrintInfo& info, bool markEdited = true);

  // ----- window
  /// Makes the window once (makeWindow), titles it, registers it as a main window and calls windowDidLoad.
  void makeWindowControllers();
  void showWindows();

  // ----- reading and writing
  /// Reads the whole file into the document (readFromData) and records its stamp.
  ECOptionalError readFromUrl(const QUrl& url, const QString& type);
  /// Writes dataOfType(type) to url through ECAtomicFile. Fails, leaving the file as it was, when the data
  /// is missing or empty or cannot be written. Does not change the document's state.
  ECOptionalError writeToUrl(const QUrl& url, const QString& type);
  /// Save (Save As when untitled), with the changed-on-disk question and error alerts; completion(true)
  /// once saved.
  void saveDocumentWithCompletion(std::function<void(bool saved)> completion);
  /// Save As through a save panel, then writes as saveDocumentWithCompletion does.
  void runSaveAs(std::function<void(bool saved)> completion);

  // ----- closing
  /// The save prompt when edited: completion(true) when the document may close (saved or Don't Save).
  void canCloseDocument(std::function<void(bool mayClose)> completion);
  /// Closes at once: removes the recovery copy, closes and releases the window, leaves the controller and
  /// deletes itself later. Subclasses do their own steps first, then call this.
  virtual void close();
  bool isClosing() const { return m_closed; }

  // ----- autosave
  /// Whether this document keeps recovery copies.
  bool keepsRecoveryCopies() const { return autosavesInPlace() || autosavesDrafts(); }
  /// Writes the recovery copy now when edited; failures are logged and retried at the next change.
  bool autosaveNow();
  /// Delay between the first unsaved change and the recovery copy (30 s; tests shorten it).
  static void setAutosaveDelay(int ms);
  static int autosaveDelay();
  /// Takes over a recovery id (adoption after a crash).
  void setAutosaveId(const QString& id) { m_autosaveId = id; }

  /// The open document whose window is widget's window, or null.
  static Document* documentForWindow(const QWidget* widget);
  /// Where a new document window of size goes that was to open at proposed: steps down and right while
  /// another document window's top left is there (taken), starting over at the top left of area when it
  /// would leave it; proposed when every place it tries is taken.
  static QPoint cascadedWindowPosition(QPoint proposed, const QSize& size, const QList<QPoint>& taken, const QRect& area);

 public slots:
  void saveDocument(QObject* sender = nullptr);
  void saveDocumentAs(QObject* sender = nullptr);
  void revertDocumentToSaved(QObject* sender = nullptr);
  void runPageLayout(QObject* sender = nullptr);
  void printDocument(QObject* sender = nullptr);
  void performClose(QObject* sender = nullptr);

 signals:
  void editedChanged(bool edited);
  void displayNameChanged();
  void didSave();
  void didRevert();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// The window's title: displayName() + "[*]".
  void updateWindowTitle();
  /// Shows err as a window-modal alert on the document's window; then completion.
  void presentError(const ECError& error, std::function<void()> completion = {});

 private:
  friend class DocumentController;
  void undoManagerClosedGroup();
  void writeAndFinish(const QUrl& url, const QString& type, bool isSaveAs, std::function<void(bool)> completion);
  void removeRecoveryCopy();
  void scheduleAutosave();
  int untitledNumber() const;
  /// Moves a new window off the other visible document windows, as desktops cascade them.
  void cascadeWindow(QWidget* window);

  ECUndoManager* m_undoManager = nullptr;
  PrintInfo m_printInfo = PrintInfo::sharedPrintInfo();
  QPointer<QWidget> m_window;
  QUrl m_fileUrl;
  QUrl m_urlBeingRead;
  QUrl m_untitledSourceUrl;
  QString m_fileType = EmbloraDocumentMimeType;
  int m_changeCount = 0;
  bool m_lastEdited = false;
  FileStamp m_fileStamp;
  QString m_autosaveId;
  QTimer m_autosaveTimer;
  bool m_autosaveFailed = false;
  mutable int m_untitledNumber = 0;  // 0 = not chosen yet
  bool m_closed = false;
  bool m_windowClosing = false;
  bool m_promptOpen = false;
};
