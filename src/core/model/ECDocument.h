#pragma once
// A document: one objects container plus what is stored with it (print settings, display unit), and the
// reading and writing of ".emblora" files.
//
// Files are ZIP packages: "mimetype" (stored, first), "document.json", "resources/<content hash>.<ext>" for binary
// values and "Thumbnails/thumbnail.png". Reading is bounded and validating; see unarchiveDocumentWithData.

#include "ECError.h"
#include "ECObject.h"
#include "ECPrintInfo.h"

#include <QImage>
#include <QUrl>
#include <functional>
#include <optional>

class ECExportControllerJobContainer;
class ECObjectsContainer;
class ECUndoManager;
class ECUnpackedDocument;

class ECDocument : public ECObject {
  EC_CLASS_INFO
 public:
  static constexpr int currentDocumentVersion = 1;
  static inline const QString mimeType = QStringLiteral("application/x-emblora");
  static inline const QString fileExtension = QStringLiteral("emblora");
  static constexpr int thumbnailSide = 256;

  /// A plain document with an empty container.
  ECDocument();
  ~ECDocument() override;

  // --- The process's temporary folder ---------------------------------------------------------------------
  /// Creates the private temporary folder (mode 0700, "emblora-XXXXXX" under the system temp path); once.
  static void initTempPath();
  /// Removes that folder and everything in it.
  static void teardownTempPath();
  /// The folder of initTempPath (created on demand), existing and writable.
  static QUrl urlToTemporaryDirectory();

  /// A new document with an empty container: 500 × 500 pt, points, rulers and guides off, white, no labels.
  static ECRef<ECDocument> configuredDocumentWithEmptyObjectsContainer();

  // --- Reading and writing ----------------------------------------------------------------------------------
  /// File contents from outside. none + error ("EmbloraDocument", 200) when it is not a document, is damaged or
  /// breaks a limit. A document of a newer version is answered so that the caller can read documentVersion
  /// (when this build cannot read its contents, it is answered with an empty container: report, don't show).
  /// Any thread; each call yields its own document.
  static ECRef<ECDocument> unarchiveDocumentWithData(const QByteArray& data, ECError* error = nullptr,
                                                     const ECArchiveLimits& limits = ECArchiveLimits{});
  /// True when data (a file's first bytes; 64 suffice) begins as every document package does. A damaged
  /// document still answers true; it tells "damaged" from "not a document" and finds documents by content.
  static bool dataLooksLikeDocument(const QByteArray& data);
  /// The same from a regular file (anything else is refused).
  static ECRef<ECDocument> unarchiveDocumentFromPath(const QString& path, ECError* error = nullptr,
                                                     const ECArchiveLimits& limits = ECArchiveLimits{});
  /// Reading in two halves. The first opens the package and parses its contents, with the same checks, and
  /// makes no objects: it needs no application object, so it can run on any thread while the application
  /// starts. problem (when given) says why nothing is answered.
  static std::shared_ptr<const ECUnpackedDocument> unpackDocumentData(const QByteArray& data, QString* problem = nullptr);
  static std::shared_ptr<const ECUnpackedDocument> unpackDocumentFromPath(const QString& path, QString* problem = nullptr);
  /// The second half: the document made from what the first half unpacked.
  static ECRef<ECDocument> unarchiveUnpackedDocument(const ECUnpackedDocument& unpacked, ECError* error = nullptr,
                                                     const ECArchiveLimits& limits = ECArchiveLimits{});
  /// The whole file; empty data + error ("EmbloraDocument", 300) on failure, never partial data. A document
  /// that the reader would refuse with the same limits is refused here, saying why. Without a thumbnail for
  /// a document inside another (nothing shows those; a thousand embedded copies would draw a thousand).
  static QByteArray archiveDocument(const ECDocument* document, ECError* error = nullptr, const ECArchiveLimits& limits = ECArchiveLimits{},
                                    bool withThumbnail = true);
  /// Archives and writes atomically: on any failure the previous file at path is left as it was.
  static std::optional<ECError> writeDocumentToPath(const ECDocument* document, const QString& path,
                                                    const ECArchiveLimits& limits = ECArchiveLimits{});

  /// Renders the thumbnail written with every archive (at most thumbnailSide pixels per side). Archiving
  /// draws it on a thread of its own while it writes the contents: the document is only read, and must
  /// not change until the archive is made.
  using ThumbnailRenderer = std::function<QImage(const ECDocument& document, int maxSide)>;
  /// Replaces the built-in renderer (a plain drawing of each object's content); null restores it.
  static void setThumbnailRenderer(ThumbnailRenderer renderer);
  static QImage renderThumbnail(const ECDocument& document, int maxSide = thumbnailSide);

  /// The version stored in the file read (currentDocumentVersion for new documents).
  int documentVersion() const { return m_documentVersion; }
  /// Whether a newer version wrote it. Such a document is refused, not shown: what this version cannot read
  /// of it comes back empty, and drawing or editing the rest would pass for the whole.
  bool isFromNewerVersion() const { return m_documentVersion > currentDocumentVersion; }
  /// The refusal of a newer version's document, as every program that reads documents words it.
  static ECError newerVersionError();

  // --- Contents ----------------------------------------------------------------------------------------------
  ECObjectsContainer* objectsContainer() const { return m_container.get(); }
  ECRef<ECObjectsContainer> objectsContainerRef() const { return m_container; }
  /// Holds the container and becomes its document; the old container is not torn down (the caller does).
  void setObjectsContainer(const ECRef<ECObjectsContainer>& container);

  /// The stored print settings; none = use the default.
  std::optional<ECPrintInfo> createPrintInfoFromPrintInfoData() const;
  void setPrintInfoDataFromPrintInfo(const ECPrintInfo& info);

  /// Unit number: 0 pt, 1 px, 2 mm, 3 cm, 4 in. Observable key "measurementUnit".
  int measurementUnit() const { return m_measurementUnit; }
  /// Registers its undo in manager (none: not undoable).
  void setMeasurementUnit(int unit, ECUndoManager* withUndoManager);

  /// The export jobs per mode, archived with the document (made on first use).
  ECExportControllerJobContainer* exportControllerJobContainer() const;

  /// Tears the container down; safe to call twice.
  void teardown() override;

 private:
  friend struct ECDocumentArchive;
  void storeMeasurementUnit(int unit);

  ECRef<ECObjectsContainer> m_container;
  mutable ECRef<ECExportControllerJobContainer> m_exportJobContainer;
  QVariantMap m_printInfoData;
  int m_measurementUnit = 0;
  int m_documentVersion = currentDocumentVersion;
};

using ECDocumentRef = ECRef<ECDocument>;
