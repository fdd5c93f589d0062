#pragma once
// Object templates: predefined ones shipped under ":/core/templates/" and installed into
// "<data root>/Object Templates/Predefined/", and the user's own ".emblora" files in
// "<data root>/Object Templates/My Object Templates/". Template files are read as outside data.

#include "ECError.h"
#include "ECTypes.h"

#include <QColorSpace>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <memory>

class ECBaseObject;
class ECCanvasRootLayer;
class ECDocument;

inline const QString ECObjectTemplatesManager_TemplatesDidChangeNotificationName =
    QStringLiteral("ECObjectTemplatesManager_TemplatesDidChangeNotification");

/// One template file. Immutable; any thread may read it.
class ECObjectTemplate {
 public:
  ECObjectTemplate(const QString& filePath, bool isUserTemplate, const QDateTime& modificationDate);
  bool isUserTemplate() const { return m_isUserTemplate; }
  QString filePath() const { return m_filePath; }
  QDateTime modificationDate() const { return m_modificationDate; }
  /// The file read again, with the archive limits; none + error when it is damaged or no longer there.
  std::shared_ptr<ECDocument> readDocument(ECError* error = nullptr) const;
  /// The template's canvas fitted into maximumSize points at contentsScale pixels per point, without its
  /// background; null when the file cannot be read. Any thread.
  QImage createThumbnailWithMaximumSize(const QSizeF& maximumSize, float andContentsScaleFactor,
                                        const QColorSpace& andColorSpace = {}) const;

 private:
  QString m_filePath;
  bool m_isUserTemplate = false;
  QDateTime m_modificationDate;
};
using ECObjectTemplateRef = std::shared_ptr<const ECObjectTemplate>;
Q_DECLARE_METATYPE(ECObjectTemplateRef)

class ECObjectTemplatesManager : public QObject {
  Q_OBJECT
 public:
  static ECObjectTemplatesManager* sharedObjectsTemplatesManager();
  /// Template files larger than this are skipped.
  static constexpr qint64 maxTemplateFileBytes = qint64(64) << 20;

  QUrl userObjectTemplatesDirectoryURL() const;
  /// The folder of the templates installed from the predefined set.
  QUrl predefinedObjectTemplatesDirectoryURL() const;
  void createDirectoriesIfNecessary();
  /// Installs the built-in templates once per version; posts the change notice when it copied something.
  void copyPredefinedObjectTemplatesIfNecessary();
  /// The same without holding up the caller (the launch): the files are copied on a worker thread, each
  /// appearing whole; the version is stored and the notice posted on this object's thread once they are in
  /// place. A request while one is under way adds nothing.
  void copyPredefinedObjectTemplatesInBackgroundIfNecessary();

  /// Newest first. Files that are not readable templates (damaged, foreign, oversized) are skipped and logged.
  QList<ECObjectTemplateRef> userObjectTemplates() const;
  /// By file name.
  QList<ECObjectTemplateRef> predefinedObjectTemplates() const;
  /// Adds duplicates of the template's objects (new identifiers; one group when several) to the layer's
  /// container, centred in its visible rectangle, as one undo step. The added object, or none (+ error).
  std::shared_ptr<ECBaseObject> addTemplate(const ECObjectTemplateRef& objectTemplate, ECCanvasRootLayer* toCanvasRootLayer,
                                            ECError* error = nullptr);
  /// Moves a user template's file to the trash (else deletes it); the notice follows success only.
  bool removeTemplate(const ECObjectTemplateRef& objectTemplate, ECError* error = nullptr);
  /// Stores copies of the root objects of objects (each object's top-level ancestor, once, in order) as a
  /// new user template; the notice follows success only. None + error on failure (nothing is left behind).
  ECObjectTemplateRef createUserTemplateForObjects(const QList<std::shared_ptr<ECBaseObject>>& objects, ECError* error = nullptr);

 private:
  ECObjectTemplatesManager() = default;
  QList<ECObjectTemplateRef> templatesInFolder(const QString& folder, bool user) const;
  bool needsPredefinedObjectTemplates() const;
  void finishInstallingPredefinedObjectTemplates(bool copied);
  bool m_installing = false;
};
