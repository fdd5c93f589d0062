#pragma once
// The start-up window's data: sections of subsections of tile documents (a shipped sample, a configurable
// preset, a recent document). A tile document renders its own thumbnail on any thread, keeps it under its
// own lock and opens itself; a section renders the missing thumbnails of its documents in parallel.
//
// Documents are shared: a rendering task holds the documents it renders, so replacing the Recent section's
// documents (or closing the window) while they render frees them only once the task is done, on the main
// thread. "thumbnail" (thumbnailChanged) is always announced on the main thread. Tasks still rendering when
// the application object goes are waited for: they draw with its fonts and report to it.

#include "ECError.h"
#include "ECObjectsContainerNameTypographySuggestionsGeneratorInput.h"

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <functional>
#include <memory>

class Document;
class ECBaseConfigurableObjectsContainerPreset;
class ECDocument;
class ECObjectsContainer;

class StartupWindowControllerSectionBaseDocument : public QObject {
  Q_OBJECT
 public:
  ~StartupWindowControllerSectionBaseDocument() override;
  /// Calls completion on the main thread once opening finished or was handed on.
  virtual void openWithCompletionHandler(std::function<void()> completion);
  bool hasThumbnailImage() const;
  QImage thumbnailImage() const;
  /// Called on the main thread before generateThumbnailWithSize: takes what the render must not read from a
  /// worker while the main thread may use it.
  virtual void prepareThumbnail() {}
  /// Renders the thumbnail fitted into maximumSize (points) at contentsScale; any thread, after prepareThumbnail.
  virtual void generateThumbnailWithSize(const QSizeF& maximumSize, double contentsScale) = 0;
  void lockThumbnailAccess() const { m_thumbnailLock.lock(); }
  void unlockThumbnailAccess() const { m_thumbnailLock.unlock(); }

 signals:
  void thumbnailChanged();

 protected:
  void setThumbnail(const QImage& image);
  /// The rendered canvas of container, or a null image.
  static QImage renderContainer(const std::shared_ptr<ECObjectsContainer>& container, const QSizeF& maximumSize,
                                double contentsScale);

 private:
  mutable QMutex m_thumbnailLock;
  QImage m_thumbnail;
};
using StartupDocumentRef = std::shared_ptr<StartupWindowControllerSectionBaseDocument>;

class StartupWindowControllerSectionSampleDocument : public StartupWindowControllerSectionBaseDocument {
  Q_OBJECT
 public:
  explicit StartupWindowControllerSectionSampleDocument(const QString& path) : m_path(path) {}
  QString path() const { return m_path; }
  /// Opens an untitled, unedited copy from the file's bytes; a failure shows the open error.
  void openWithCompletionHandler(std::function<void()> completion) override;
  void generateThumbnailWithSize(const QSizeF& maximumSize, double contentsScale) override;

 private:
  QString m_path;
};

class StartupWindowControllerSectionPresetDocument : public StartupWindowControllerSectionBaseDocument {
  Q_OBJECT
 public:
  explicit StartupWindowControllerSectionPresetDocument(
      std::shared_ptr<ECBaseConfigurableObjectsContainerPreset> preset);
  std::shared_ptr<ECBaseConfigurableObjectsContainerPreset> preset() const { return m_preset; }
  /// Opens the preset window for the preset's class.
  void openWithCompletionHandler(std::function<void()> completion) override;
  void prepareThumbnail() override;
  void generateThumbnailWithSize(const QSizeF& maximumSize, double contentsScale) override;

 private:
  std::shared_ptr<ECBaseConfigurableObjectsContainerPreset> m_preset;
  // A copy of the preset's container made on the main thread, rendered and released by the worker.
  std::shared_ptr<ECObjectsContainer> m_thumbnailSource;
  QMutex m_thumbnailSourceLock;
};

class StartupWindowControllerSectionRecentDocument : public StartupWindowControllerSectionBaseDocument {
  Q_OBJECT
 public:
  explicit StartupWindowControllerSectionRecentDocument(const QString& path) : m_path(path) {}
  QString path() const { return m_path; }
  void openWithCompletionHandler(std::function<void()> completion) override;
  /// The canvas on the canvas backdrop with the file's name in a band near the bottom.
  void generateThumbnailWithSize(const QSizeF& maximumSize, double contentsScale) override;

 private:
  QString m_path;
};

/// Opens data (a document archive) as a new untitled document with its window; edited marks it changed.
/// Nothing is written to disk or noted as recent. A failure shows the open error (naming name) and answers
/// null.
Document* openUntitledDocumentWithData(const QByteArray& data, const QString& name, bool edited);
/// A new untitled document window on a copy of container with rulers and ruler guides shown, counting as
/// edited (closing it asks to save); an archive failure is presented. name names the document in that error.
Document* openUntitledDocumentWithCopyOfContainer(const ECRef<ECObjectsContainer>& container, const QString& name);

// ---- sections ----

class StartupWindowControllerBaseSection : public QObject {
  Q_OBJECT
 public:
  explicit StartupWindowControllerBaseSection(const QString& title) : m_title(title) {}
  QString title() const { return m_title; }
  /// The name of the view class that shows the section (one of the closed registry's names).
  virtual QString viewClass() const = 0;

 private:
  QString m_title;
};

class StartupWindowControllerSubSection {
 public:
  explicit StartupWindowControllerSubSection(const QString& title = {}) : m_title(title) {}
  QString title() const { return m_title; }
  const QList<StartupDocumentRef>& documents() const { return m_documents; }
  void addDocument(const StartupDocumentRef& document) { m_documents << document; }
  void removeAllDocuments() { m_documents.clear(); }

 private:
  QString m_title;
  QList<StartupDocumentRef> m_documents;
};
using StartupSubSectionRef = std::shared_ptr<StartupWindowControllerSubSection>;

class StartupWindowControllerSection : public StartupWindowControllerBaseSection {
  Q_OBJECT
 public:
  using StartupWindowControllerBaseSection::StartupWindowControllerBaseSection;
  ~StartupWindowControllerSection() override;
  QString viewClass() const override { return QStringLiteral("StartupWindowControllerSectionContainerView"); }
  const QList<StartupSubSectionRef>& subSections() const { return m_subSections; }
  void addSubSection(const StartupSubSectionRef& subSection) { m_subSections << subSection; }
  QString noDocumentsPlaceholderString() const { return m_placeholder; }
  void setNoDocumentsPlaceholderString(const QString& text) { m_placeholder = text; }
  bool hasDocuments() const;

  /// Renders the missing thumbnails in parallel; a request while rendering is repeated 0.5 s later.
  void startQueryingImages();
  /// The tasks rendering now (of every section) start no other document; any thread.
  static void stopRenderingThumbnails();
  /// Waits (at most 30 s) until no task renders or is about to report; main thread.
  static void waitForThumbnails();
  bool isQueryingThumbnails() const { return m_querying; }
  /// The thumbnails' size and the screens' scale used for them.
  static QSizeF sizeToRequestThumbnail() { return QSizeF(174, 134); }
  static double contentsScaleForThumbnails();

 signals:
  /// After a rendering request finished (main thread): documents rendered and seconds taken.
  void thumbnailsRendered(int count, double seconds);

 private:
  QList<StartupSubSectionRef> m_subSections;
  QString m_placeholder;
  bool m_querying = false;
};

/// The typography wizard's section. Its input lives as long as the section, so what the user typed survives
/// switching sections.
class StartupWindowControllerTypographySuggestionsSection : public StartupWindowControllerBaseSection {
  Q_OBJECT
 public:
  using StartupWindowControllerBaseSection::StartupWindowControllerBaseSection;
  QString viewClass() const override {
    return QStringLiteral("StartupWindowControllerTypographySuggestionsSectionContainerView");
  }
  const ECTypographyInputRef& input() const { return m_input; }

 private:
  ECTypographyInputRef m_input = std::make_shared<ECObjectsContainerNameTypographySuggestionsGeneratorInput>();
};

/// The Showcase's samples: files of the data folders' "samples" ending exactly in ".emblora", sorted by
/// plain string comparison (capitals first).
QStringList startupSamplePaths(const QStringList& dataDirectories);
