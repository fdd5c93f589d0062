#pragma once
// Style presets: a named stack of styles (and a distorter) that can be applied to objects. Built-in presets
// are made in code by category; user presets are ".embloraFilterPreset" files in
// urlForUserSavedFilterPresets(). The clipboard carries styles as "ECFilterPresetData"
// (application/x-emblora-filter-preset). Every reader validates through the archive's closed registry.

#include "ECBaseFilter.h"
#include "ECError.h"

#include <QColorSpace>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>

/// A preset that could not be read, written or deleted; the reason says which file and why.
namespace ECFilterPresetErrors {
inline const QString Domain = QStringLiteral("ECFilterPreset");
enum : int { FileFailed = 1 };
}  // namespace ECFilterPresetErrors

class ECBaseObject;
class ECPathBrush;

inline const QString ECFilterPreset_UserFilterPresetsChangedNotification = QStringLiteral("ECFilterPreset_UserFilterPresetsChangedNotification");

class ECFilterPreset : public ECObject {
  EC_CLASS_INFO
 public:
  ECFilterPreset() = default;
  static inline const QString pasteboardType = QStringLiteral("ECFilterPresetData");
  static inline const QString pasteboardMimeType = QStringLiteral("application/x-emblora-filter-preset");
  static inline const QString fileExtension = QStringLiteral("embloraFilterPreset");

  /// "<data root>/Filter Presets/My Presets/"; callers create it when they write into it.
  static QUrl urlForUserSavedFilterPresets();

  // --- Catalogue ----------------------------------------------------------------------------------------------
  /// Built-in presets (fresh list, the same preset objects per run) followed by the user's.
  static QList<ECRef<ECFilterPreset>> allFilterPresets();
  /// Category dictionaries {"name", "localizedCategoryName", "categoryKey", "sortingOrder", "filterPresets"}
  /// holding the presets valid for every object, by sortingOrder; empty categories left out; withAllCategory
  /// adds "All" (sortingOrder −1) first.
  static QList<QVariantMap> allFilterPresetsValidForObjects(const QList<ECRef<ECBaseObject>>& objects, bool withAllCategory);
  /// A new unsaved preset from the object's styles; none without styles.
  static ECRef<ECFilterPreset> presetFromObjectFilters(const ECBaseObject* object);

  // --- User presets -------------------------------------------------------------------------------------------
  static bool saveFilterPresetToUserPresets(const ECRef<ECFilterPreset>& preset, ECError* error = nullptr);
  static bool deleteUserPreset(const ECRef<ECFilterPreset>& preset, ECError* error = nullptr);
  /// Reads a preset file (validated); none + error when it is not one.
  static ECRef<ECFilterPreset> presetFromFile(const QString& path, ECError* error = nullptr);

  // --- Clipboard ----------------------------------------------------------------------------------------------
  static void copyFilterPresetToPasteboardFromObject(const ECBaseObject* object);
  static void applyFilterPresetFromPasteboardFromObject(const ECRef<ECBaseObject>& object);
  static bool canApplyFiltersFromPasteboard();

  // --- Data ---------------------------------------------------------------------------------------------------
  /// The preset as bytes (JSON with the styles through the registry); a preset from bytes, validated.
  QByteArray encodedData() const;
  static ECRef<ECFilterPreset> presetFromData(const QByteArray& data, ECError* error = nullptr);

  // --- Instance -----------------------------------------------------------------------------------------------
  /// Replaces the object's styles (and distorter) by copies of the preset's that suit the object, and lays
  /// the preset's brush along its stroke line where it draws one; one undo step on document objects. An
  /// object that suits none of them keeps its styles.
  void applyToObject(const ECRef<ECBaseObject>& object) const;
  bool isUserPreset() const { return !m_filePath.isEmpty(); }
  /// Internal key ("Fills", "Backgrounds", "Image…"), not localized.
  QString categoryName() const { return m_category; }
  QString localizedCategoryName() const;
  QString name() const { return m_name; }
  void setName(const QString& name) { m_name = name; }
  /// Stable and unique: the file name for user presets, "builtin:<category>/<n>" for built-ins.
  QString fileIdentifier() const { return m_fileIdentifier; }
  QList<ECBaseFilterRef> filters() const { return m_filters; }
  ECBaseFilterRef distorter() const { return m_distorter; }
  void setFilters(const QList<ECBaseFilterRef>& filters, const ECBaseFilterRef& distorter);
  /// The path brush the preset lays along stroke lines (none for most presets) and the width it is drawn at.
  ECRef<ECPathBrush> brush() const { return m_brush; }
  double brushWidth() const { return m_brushWidth; }
  /// Keeps a copy of brush; the width is clamped to 0.5…100 points.
  void setBrush(const ECRef<ECPathBrush>& brush, double width);
  /// True when every style (and the distorter, and the brush) suits every object.
  bool isValidForObjects(const QList<ECRef<ECBaseObject>>& objects) const;

  // Thumbnails (any thread): the preset on a rectangle of the size's proportions, on the category's sample
  // (a rounded square), or on a further copy of the given detached object; fitted into size (points).
  QImage rectThumbnailWithContentsScale(double scale, const QSizeF& maximumSize, const QColorSpace& colorSpace = {}) const;
  QImage sampleImageThumbnailWithContentsScale(double scale, const QSizeF& maximumSize, const QColorSpace& colorSpace = {}) const;
  QImage thumbnailWithObject(const ECRef<ECBaseObject>& object, double scale, const QSizeF& maximumSize,
                             const QColorSpace& colorSpace = {}) const;

 private:
  friend struct ECBuiltInPresets;
  QString m_name;
  QString m_category = QStringLiteral("My Presets");
  QString m_fileIdentifier;
  QString m_filePath;
  QList<ECBaseFilterRef> m_filters;
  ECBaseFilterRef m_distorter;
  ECRef<ECPathBrush> m_brush;
  double m_brushWidth = 10;
};

using ECFilterPresetRef = ECRef<ECFilterPreset>;
