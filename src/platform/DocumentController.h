#pragma once
// The one document controller (NSDocumentController), also the application delegate. The application's
// controller derives from it; the first instance made is sharedDocumentController().
//
// Files split by topic: DocumentController.cpp (documents, types, opening, quitting),
// DocumentController-Recents.cpp (recent documents), DocumentController-Launch.cpp (start-up, the single
// instance, recovery of autosaved documents, logout and SIGTERM).

#include "ECError.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// Opening a URL the controller cannot turn into a document (the document's own reading errors keep
// ECErrorDomain::Document).
namespace DocumentControllerErrors {
inline const QString Domain = QStringLiteral("DocumentController");
enum : int { NotLocal = 1, UnknownType = 2 };
}  // namespace DocumentControllerErrors

class ApplicationInstance;
class Document;
class QApplication;
class QWidget;

class DocumentController : public QObject {
  Q_OBJECT
 public:
  using Factory = std::function<Document*()>;
  /// Answers whether a file's first bytes (up to contentTestBytes) are of a type.
  using ContentTest = std::function<bool(const QByteArray& head)>;
  static constexpr qint64 contentTestBytes = 4096;
  /// error is none when the document opened (or was open already).
  using OpenCompletion = std::function<void(Document* document, bool wasAlreadyOpen, const ECOptionalError& error)>;

  explicit DocumentController(QObject* parent = nullptr);
  ~DocumentController() override;
  static DocumentController* sharedDocumentController();

  // ----- documents
  const QList<Document*>& documents() const { return m_documents; }
  virtual void addDocument(Document* document);
  virtual void removeDocument(Document* document);
  Document* documentForURL(const QUrl& url) const;
  /// The document of WindowActivity's main window.
  Document* currentDocument() const;
  Document* documentForWindow(const QWidget* widget) const;
  bool hasEditedDocuments() const;

  // ----- types
  /// A type the controller makes documents for; the first writable one is the default type. suffixes
  /// ("emblora", any case) and contentTest know it whatever the MIME database says.
  void registerDocumentType(const QString& mimeType, Factory factory, bool readable, bool writable, const QStringList& suffixes = {},
                            ContentTest contentTest = {});
  QString defaultType() const;
  QStringList readableTypes() const;
  /// The registered readable type of a local file: by its registered suffix, by the MIME database's glob, by
  /// the types' content tests, then by the database's guess from the contents (a registered type or one it
  /// inherits from). Empty when none.
  QString typeForContentsOfURL(const QUrl& url) const;
  Document* makeDocumentOfType(const QString& type) const;

  // ----- opening
  /// An untitled document of type (the default type when empty), added; nullptr for an unknown type.
  Document* makeUntitledDocumentOfType(const QString& type = {});
  /// Local files only. An open file (same canonical path) is raised. Otherwise reads it into a new document,
  /// notes it as recent, shows its window when display. The completion runs before this returns.
  void openDocumentWithContentsOfURL(const QUrl& url, bool display, OpenCompletion completion);
  /// Opens and displays url; a failure is shown as an alert once the event loop runs (recent documents,
  /// files handed to the program).
  void openDocumentShowingErrors(const QUrl& url);
  /// Shows a failed open as an alert (on the main window, or application-modal).
  void presentOpenError(const ECError& error);

  // ----- recent documents (DocumentController-Recents.cpp)
  virtual QList<QUrl> recentDocumentURLs() const;
  virtual void noteNewRecentDocument(Document* document);
  virtual void noteNewRecentDocumentURL(const QUrl& url);
  /// The title of a recent document in the lists that offer it: its file's name (with its extension when
  /// asked).
  virtual QString titleForRecentDocumentURL(const QUrl& url, bool withExtension) const;
  static constexpr int maximumRecentDocumentCount = 10;

  // ----- application hooks
  virtual void applicationWillFinishLaunching() {}
  virtual void applicationDidFinishLaunching() {}
  /// With visible windows the answer true makes the most recent main window come forward.
  virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) { return hasVisibleWindows; }
  virtual void applicationWillTerminate() {}
  virtual void applicationDidBecomeActive() {}
  virtual void applicationDidResignActive() {}

  // ----- launch (DocumentController-Launch.cpp)
  /// The program's main: application object, names and style, the single instance, the controller made by
  /// makeController, string tables, launch phase 1, the files of the command line, recovery, phase 2, the
  /// event loop. Answers the exit code.
  static int runApplication(int& argc, char** argv, const std::function<DocumentController*()>& makeController);
  /// Opens files handed to the program (command line, another launch) in order, showing errors.
  void openFilesFromOutside(const QStringList& paths);
  /// A second launch without files, or the desktop's activation: raise the most recent main window when
  /// applicationShouldHandleReopen agrees.
  void handleReopen();
  /// Adopts recovery copies left by crashed runs: each opens as edited (with its original URL, or
  /// untitled) and its copy becomes the document's own; a copy that cannot be opened is moved aside and
  /// logged. Once the event loop runs, an alert names the documents recovered and the copies kept aside.
  /// Answers the number of documents recovered.
  int adoptRecoveryAutosaves();
  /// Writes recovery copies of every edited document now (logout, SIGTERM).
  void autosaveAllEditedDocuments();
  /// Routes SIGTERM to autosave-and-quit, without prompts.
  void installTerminationHandlers();

 public slots:
  void newDocument(QObject* sender = nullptr);
  void openDocument(QObject* sender = nullptr);
  virtual void clearRecentDocuments(QObject* sender = nullptr);
  /// Quit: the save prompts (a review for several edited documents), then applicationWillTerminate, every
  /// document closed, quitApplication().
  void terminate(QObject* sender = nullptr);

 signals:
  void documentAdded(Document* document);
  void documentRemoved(Document* document);
  void recentDocumentsChanged();

 protected:
  /// Ends the process's event loop (tests override it).
  virtual void quitApplication();
  /// Quits without prompts after writing recovery copies (logout, SIGTERM).
  void terminateWithoutPrompts();

 private:
  struct DocumentType {
    QString mimeType;
    Factory factory;
    bool readable;
    bool writable;
    QStringList suffixes;
    ContentTest contentTest;
  };
  void finishTermination();
  /// The alert after adoption: the documents recovered, the copies kept aside (name and path).
  void presentRecoveryReport(const QStringList& recovered, const QStringList& keptAside);
  void reviewEditedDocuments(QList<QPointer<Document>> queue);

  QList<Document*> m_documents;
  QList<DocumentType> m_types;
  bool m_terminating = false;
};
