#pragma once
// An export job: one output file (or folder) of one format with its settings. Jobs live on the main
// thread; a run reads a snapshot of the settings (ECExportJobSettings) on its worker.
//
// Sizes: raster output pixels = canvas × zoomFactor × dpi / 72 (dpi 72 for kinds without "dpi"); the
// vector page = canvas × zoomFactor points. Every setting is archived with the document except the target
// (a document never chooses where the application writes) and the consent to replace it.

#include "ECError.h"
#include "ECObject.h"

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <optional>

/// The export modes, as archived in job lists; each format's job class declares its own as the "mode" attribute,
/// and ECExportController's table of job kinds pairs them.
enum class ECExportControllerMode : int {
  batch = 0,
  png = 1,
  jpeg = 2,
  heif = 3,
  psd = 4,
  layeredPNG = 5,
  pdf = 6,
  eps = 7,
  svg = 8,
  brandKit = 9
};

class ECBaseExportControllerJob;
class ECDocument;
struct ECExportSource;
class ECObjectsContainer;

/// Receives a job's change reports on the main thread. Delegates are weak: the destructor of this base
/// removes itself from every job it was added to.
class ECBaseExportControllerJobDelegate {
 public:
  virtual ~ECBaseExportControllerJobDelegate();
  /// Zoom, dpi, anti-aliasing, image scale, background objects, background mode and colour, labels.
  virtual void exportControllerJobDidChangePropertiesAffectingCompositor(ECBaseExportControllerJob* job) = 0;
  /// Compression only.
  virtual void exportControllerJobDidChangePropertiesAffectingOnlyCompressionAfterCompositorIsDone(ECBaseExportControllerJob* job) = 0;
  /// The target.
  virtual void exportControllerJobDidChangePropertiesAffectingURLs(ECBaseExportControllerJob* job) = 0;
  /// After a run of this job finished (optional).
  virtual void exportControllerHasFinishedExecution(ECBaseExportControllerJob* job) {}

 private:
  friend class ECBaseExportControllerJob;
  QList<ECWeak<ECObject>> m_jobs;
};

/// The settings a run works from, copied on the main thread when the run starts.
struct ECExportJobSettings {
  QString className;
  ECExportControllerMode mode = ECExportControllerMode::batch;
  double zoomFactor = 1;
  double dpi = 72;
  double additionalContentScaleFactor = 2;
  double compression = 0.8;
  double imageScaleFactor = 1;
  bool showBackgroundObjects = true;
  int backgroundColorMode = 0;
  QColor customBackgroundColor;
  std::optional<QStringList> enabledLabelsIdentifiers;
  /// Where the result is written (the job's temporary file or folder).
  QString temporaryPath;
  /// Empty when the result stays in the temporary file.
  QString finalPath;
  bool mayReplaceFinalPath = false;
  bool resultIsFolder = false;
  /// A folder result that reaches its target as one ZIP file.
  bool finalResultIsZIP = false;
};

class ECBaseExportControllerJob : public ECObject {
  EC_CLASS_INFO
 public:
  ECBaseExportControllerJob();
  ~ECBaseExportControllerJob() override;

  // --- Class-level queries (also as class attributes "jobDisplayName", "resultPathExtension", "mode") --------
  /// The localized kind name ("PNG image").
  static QString jobDisplayNameForClass(const ECClassInfo& info);
  /// "png", "jpg", …; empty for layered PNG (a folder).
  static QString resultPathExtensionForClass(const ECClassInfo& info);
  /// A tintable template icon, side × side points drawn at the pixel ratio (32 × 32 pixels by default).
  static QImage jobPlatformIconForClass(const ECClassInfo& info, int side = 32, qreal devicePixelRatio = 1);
  QString jobDisplayName() const { return jobDisplayNameForClass(classInfo()); }
  /// The class's extension, or "zip" for a folder result packed into one archive.
  std::optional<QString> resultPathExtension() const;
  /// A folder result that the job packs into one ZIP at its target (the temporary result stays a folder).
  virtual bool packsResultIntoZIP() const { return false; }
  QImage jobPlatformIcon() const { return jobPlatformIconForClass(classInfo()); }
  /// The export mode of this kind (one of ECExportControllerMode, never batch).
  ECExportControllerMode exportMode() const;
  /// False when the format cannot be written on this system (HEIF without an encoder).
  virtual bool isAvailable() const { return true; }
  bool supportsDPI() const { return hasKey(QStringLiteral("dpi")); }
  bool supportsAntiAliasing() const;
  bool supportsCompression() const;
  bool supportsImageScale() const;
  bool supportsTransparentBackground() const;
  /// How the result is read back to be looked at (the class attribute "previewKind", see ECExportJobClass.h).
  virtual QString previewKind() const;
  /// The file a preview reads: the temporary result, or for a folder whose class names a "previewEntry" that
  /// file inside it.
  virtual QString temporaryResultPathForPreview() const;

  // --- Target -------------------------------------------------------------------------------------------------
  std::optional<QUrl> urlToFinallySaveTo() const { return m_url; }
  /// A local file URL or none. Tells every delegate; a new target withdraws the consent to replace it.
  void setUrlToFinallySaveTo(const std::optional<QUrl>& url);
  /// Whether a run may replace an existing file (or folder) at the target. The export sheet sets it once
  /// the user agreed (a save panel's replace question); without it a run refuses to overwrite. Not archived.
  bool mayReplaceExistingTarget() const { return m_mayReplace; }
  void setMayReplaceExistingTarget(bool on) { m_mayReplace = on; }
  /// The folder exists and is writable, and the target is absent or a writable regular file (a folder
  /// for layered PNG).
  bool checkIfURLToFinallySaveToIsWriteable() const;
  /// True when another job of jobs (by identity) has the same canonical target path.
  bool urlToFinallySaveToIsDuplicateInAllJobs(const QList<ECRef<ECBaseExportControllerJob>>& jobs) const;
  /// The row's info line: output size in pixels (raster) or points (vector), and resolution.
  QString infoStringForUserDisplayForDocument(const ECDocument* document) const;
  /// Output pixels for a canvas (raster kinds); vector kinds answer the page in points, rounded.
  QSize outputPixelSizeForCanvas(const QSizeF& canvas) const;

  // --- Delegates ------------------------------------------------------------------------------------------------
  void addDelegate(ECBaseExportControllerJobDelegate* delegate);
  void removeDelegate(ECBaseExportControllerJobDelegate* delegate);
  /// Called by the controller on the main thread after a run of this job ended.
  void notifyHasFinishedExecution();

  // --- Temporary result -------------------------------------------------------------------------------------------
  /// In the engine's temporary folder, unique per job object (a folder for layered PNG). Valid until the
  /// job is destroyed or runs again.
  QUrl temporaryURLToSaveExecuteWithDocumentResultTo() const;
  /// Size of the last result (a folder's total); below 1 = none.
  qint64 byteSizeOfTemporaryResult() const;

  // --- Settings (registered keys) -------------------------------------------------------------------------------
  double zoomFactor() const { return m_zoomFactor; }
  void setZoomFactor(double z) { setValueForKey(QStringLiteral("zoomFactor"), z); }
  /// 72 for kinds without "dpi".
  double dpi() const { return supportsDPI() ? m_dpi : 72.0; }
  void setDpi(double d) { setValueForKey(QStringLiteral("dpi"), d); }
  double additionalContentScaleFactor() const { return m_antiAliasing; }
  void setAdditionalContentScaleFactor(double f) { setValueForKey(QStringLiteral("additionalContentScaleFactor"), f); }
  double compression() const { return m_compression; }
  void setCompression(double c) { setValueForKey(QStringLiteral("compression"), c); }
  double imageScaleFactor() const { return m_imageScale; }
  /// Ignored unless 0 < v < 1000. Also as the key "imageResolution": the same setting in dpi (72 × v).
  void setImageScaleFactor(double v);
  bool showBackgroundObjects() const { return m_showBackgroundObjects; }
  void setShowBackgroundObjects(bool on) { setValueForKey(QStringLiteral("showBackgroundObjects"), on); }
  /// 0 transparent, 1 the canvas colour, 2 custom colour, 3 white.
  int backgroundColorMode() const { return m_backgroundMode; }
  void setBackgroundColorMode(int mode) { setValueForKey(QStringLiteral("backgroundColorMode"), mode); }
  QColor platformCustomBackgroundColor() const { return m_customColor; }
  void setPlatformCustomBackgroundColor(const QColor& c) { setValueForKey(QStringLiteral("platformCustomBackgroundColor"), c); }
  /// Identifiers of the labels whose objects are written ("ECNoLabel" = objects without label); none = all.
  std::optional<QStringList> enabledLabelsIdentifiers() const;
  void setEnabledLabelsIdentifiers(const std::optional<QStringList>& identifiers);
  /// 1.0 = 100 %. Preview state; calls no delegate.
  double previewZoomFactor() const { return m_previewZoom; }
  void setPreviewZoomFactor(double z) { setValueForKey(QStringLiteral("previewZoomFactor"), z); }
  /// 0 canvas pattern, 1 white, 2 grey, 3 black. Calls no delegate.
  int previewBackgroundMode() const { return m_previewBackground; }
  void setPreviewBackgroundMode(int mode) { setValueForKey(QStringLiteral("previewBackgroundMode"), mode); }

  /// The colour drawn behind the objects for container (invalid = transparent), after the kind's rules
  /// (JPEG writes transparent as white, EPS has no transparency).
  QColor effectiveBackgroundColorForContainer(const ECObjectsContainer& container) const;

  /// The job's settings as value descriptions for the property editor, in display order.
  virtual QVariantList propertyEditDictionaries() const;

  /// The settings a run reads on its worker.
  ECExportJobSettings snapshotSettings() const;

  /// Identifies a job's settings for change detection (class and every archived value).
  QByteArray settingsSignature() const;

  /// Writes the result for source at path (a file, or a folder for layered PNG). Runs on a run's worker
  /// on a copy of the job; on failure nothing is left at path.
  virtual std::optional<ECError> writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                                   const QString& path) const;

  void teardown() override;

 protected:
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;
  void copyExtraStateInto(ECObject& target) const override;
  /// Kinds whose default background is the canvas colour call this from their constructor.
  void setDefaultBackgroundColorMode(int mode) { m_backgroundMode = mode; }

  template <class C> friend class ECClassBuilder;
  friend struct ECExportJobClassSupport;
  friend class ECBaseExportControllerJobDelegate;

  double m_zoomFactor = 1;
  double m_dpi = 72;
  double m_antiAliasing = 2;
  double m_compression = 0.8;
  double m_imageScale = 1;
  bool m_showBackgroundObjects = true;
  int m_backgroundMode = 0;
  QColor m_customColor{Qt::white};
  bool m_filtersByLabels = false;
  QStringList m_labelIdentifiers;
  double m_previewZoom = 1;
  int m_previewBackground = 0;

 private:
  void removeTemporaryResult();
  QList<ECBaseExportControllerJobDelegate*> liveDelegates() const;

  std::optional<QUrl> m_url;
  bool m_mayReplace = false;
  mutable QString m_temporaryPath;
  QList<ECBaseExportControllerJobDelegate*> m_delegates;
  int m_delegateSuspension = 0;
};

using ECExportJobRef = ECRef<ECBaseExportControllerJob>;
using ECExportJobList = QList<ECExportJobRef>;
