#pragma once
// Path brushes: a pattern laid along an object's stroke line instead of a plain stroke. The pattern lives in
// pattern coordinates with its base line at y = 0 (the stroke line); laid along a path it is scaled so that
// its height becomes the object's brush width, and either stamped (repeated, fitted to a whole number of
// copies) or stretched once over the whole length. The result is a filled outline, so every style of the
// object draws it and vector output keeps it as vectors.
//
// Built-in brushes are made in code; user brushes are ".embloraBrush" files in userBrushPresetsFolder().
// Objects hold their own copy of a brush. Brushes have no undo of their own: the sheets edit copies.

#include "ECError.h"
#include "ECObject.h"

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QVariantList>

class QPainter;
class ECPathStrokesBrush;

inline const QString ECPathBrushChangedNotificationName = QStringLiteral("ECPathBrushChangedNotification");
inline const QString ECPathBrush_UserBrushPresetsChangedNotification = QStringLiteral("ECPathBrush_UserBrushPresetsChangedNotification");

/// A drawable of a brush's pattern (a new one per brushPattern() call), for editors and thumbnails.
class ECPathBrushPattern {
 public:
  explicit ECPathBrushPattern(QPainterPath pattern) : m_path(std::move(pattern)) {}
  /// The colour the pattern is filled with (brushes carry no styles of their own).
  void setPlatformFallbackColorIfNoFiltersArePreset(const QColor& color) { m_color = color; }
  /// Moves the pattern in place.
  void transformPathWithAffineTransform(const QTransform& transform) { m_path = transform.map(m_path); }
  void drawInContext(QPainter& painter) const;
  const QPainterPath& path() const { return m_path; }

 private:
  QPainterPath m_path;
  QColor m_color = Qt::black;
};

class ECPathBrush : public ECObject {
  EC_CLASS_INFO
 public:
  enum Mode : int { Stamped = 0, Stretched = 1 };
  static inline const QString fileExtension = QStringLiteral("embloraBrush");
  static inline const QString errorDomain = QStringLiteral("ECPathBrush");

  ECPathBrush() = default;

  // --- Presets ----------------------------------------------------------------------------------------------
  /// Built-in brushes (fresh objects) followed by the user's, in display order.
  static QList<ECRef<ECPathBrush>> allPresetBrushes();
  /// "<data root>/Brush Presets/".
  static QString userBrushPresetsFolder();
  /// Writes the brush into a new file of the user folder; posts the presets notification on success.
  static bool saveBrushPresetToUserPresets(const ECRef<ECPathBrush>& brush, ECError* error = nullptr);
  /// Moves the user brush's file to the trash (else removes it); built-in brushes are refused.
  static bool deleteBrushUserPreset(const ECRef<ECPathBrush>& brush, ECError* error = nullptr);
  /// Reads a brush file (validated); none and an error when it is not a usable brush.
  static ECRef<ECPathBrush> brushFromFile(const QString& path, ECError* error = nullptr);
  QByteArray encodedData() const;
  static ECRef<ECPathBrush> brushFromData(const QByteArray& data, ECError* error = nullptr);

  bool isUserPreset() const { return !m_filePath.isEmpty(); }
  /// Stable and unique: "builtin:<n>" or the user file's name.
  QString fileIdentifier() const { return m_fileIdentifier; }
  QString name() const { return m_name; }
  void setName(const QString& name) { setValueForKey(QStringLiteral("name"), name); }
  int mode() const { return m_mode; }
  void setMode(int mode) { setValueForKey(QStringLiteral("mode"), mode); }
  /// Stamped brushes: the gap between copies, as a share of the pattern's length (0…4).
  double spacing() const { return m_spacing; }
  void setSpacing(double spacing) { setValueForKey(QStringLiteral("spacing"), spacing); }

  // --- The pattern ------------------------------------------------------------------------------------------
  /// The filled pattern in pattern coordinates; kinds supply it.
  virtual QPainterPath patternPath() const { return {}; }
  /// The pattern's bounds (pattern coordinates); may have zero width or height.
  QRectF brushPatternBounds() const { return patternPath().boundingRect(); }
  /// A new drawable of the pattern.
  std::unique_ptr<ECPathBrushPattern> brushPattern() const;
  /// The brush laid along centre (any coordinates, curves allowed), its pattern height scaled to width.
  /// Empty for an empty pattern or path. Remembers the last result, so repeated asks are cheap.
  QPainterPath outlineAlongPath(const QPainterPath& centre, double width) const;
  /// A stroke sample filling at most maximumSize pixels (transparent background); any thread.
  QImage createThumbnailWithMaximumSize(const QSize& maximumSize) const;
  QVariantList propertyEditDictionaries() const;

  /// Posts ECPathBrushChangedNotificationName for this brush and forgets the remembered outline.
  void brushDidChange();

 protected:
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;
  void didCopy() override;

 private:
  QString m_name;
  int m_mode = Stamped;
  double m_spacing = 0;
  QString m_fileIdentifier;
  QString m_filePath;

  mutable QMutex m_cacheLock;
  mutable QPainterPath m_cachedCentre;
  mutable double m_cachedWidth = -1;
  mutable QPainterPath m_cachedOutline;
  mutable bool m_cacheValid = false;
};

class ECPathStrokesBrushSegmentPoint : public ECObject {
  EC_CLASS_INFO
 public:
  ECPathStrokesBrushSegmentPoint() = default;
  QPointF position() const { return m_position; }
  void setPosition(const QPointF& p) { setValueForKey(QStringLiteral("position"), p); }
  /// The stroke's full thickness at this point, pattern units.
  double thickness() const { return m_thickness; }
  void setThickness(double t) { setValueForKey(QStringLiteral("thickness"), t); }
  /// The point's editor: position and thickness (target: the point).
  QVariantList customPropertyEditDictionaries() const;
  void setOwner(ECObject* segment);

 protected:
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;

 private:
  friend class ECPathStrokesBrushSegment;
  QPointF m_position;
  double m_thickness = 4;
  ECWeak<ECObject> m_owner;
};

class ECPathStrokesBrushSegment : public ECObject {
  EC_CLASS_INFO
 public:
  ECPathStrokesBrushSegment() = default;
  /// In segment order (the order the stroke runs through them).
  QList<ECRef<ECPathStrokesBrushSegmentPoint>> points() const;
  /// A point after the right-most one (x + 10, same y), appended.
  ECRef<ECPathStrokesBrushSegmentPoint> addNewPoint();
  void addPoint(const ECRef<ECPathStrokesBrushSegmentPoint>& point);
  void removePoint(const ECRef<ECPathStrokesBrushSegmentPoint>& point);
  /// By x, ties in list order.
  QList<ECRef<ECPathStrokesBrushSegmentPoint>> sortedPointsByXPosition() const;
  /// The segment's filled outline: a smooth stroke through the points with their thicknesses.
  QPainterPath createPathRefForSegment() const;
  void setOwner(ECObject* brush);
  /// Tells the owning brush (and so its observers) that the segment changed.
  void segmentDidChange();

 protected:
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;
  void didCopy() override;

 private:
  friend class ECPathStrokesBrush;
  ECObjectList m_points;
  ECWeak<ECObject> m_owner;
};

/// The editable brush kind: segments of points.
class ECPathStrokesBrush : public ECPathBrush {
  EC_CLASS_INFO
 public:
  ECPathStrokesBrush() = default;
  /// Key "segments".
  QList<ECRef<ECPathStrokesBrushSegment>> segments() const;
  /// A new segment of two points, appended.
  ECRef<ECPathStrokesBrushSegment> addNewSegment();
  /// Adds the segment (a copy when it belongs to another brush).
  void addSegment(const ECRef<ECPathStrokesBrushSegment>& segment);
  void removeSegment(const ECRef<ECPathStrokesBrushSegment>& segment);
  QPainterPath patternPath() const override;

 protected:
  void didCopy() override;

 private:
  void adoptSegments();
  ECObjectList m_segments;
};

using ECPathBrushRef = ECRef<ECPathBrush>;
