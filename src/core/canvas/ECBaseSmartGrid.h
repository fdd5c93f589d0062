#pragma once
// Canvas grids: drawn below or above the objects, snapped to by moved and resized objects. A grid's
// settings are registered keys (archived with the container that uses it, undoable there).

#include "ECObject.h"

#include <QColor>
#include <QImage>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

class ECObjectsContainer;
class QPainter;

class ECBaseSmartGrid : public ECObject {
  EC_CLASS_INFO
 public:
  ECBaseSmartGrid() = default;

  /// In display order: square, isometric, radial, golden ratio.
  static QList<const ECClassInfo*> availableSmartGridClasses();
  /// The tile caption of a grid class (its "title" attribute, localized).
  static QString title(const ECClassInfo& gridClass);
  /// The "no grid" tile; any thread.
  static QImage noGridImage(const QSizeF& size = QSizeF(64, 64), float contentsScale = 2);
  /// A tile preview of this grid's settings on a small white canvas; any thread.
  QImage generatePreviewImageWithSize(const QSizeF& size, float withContentsScale) const;

  bool floatsAboveObjects() const { return m_floatsAboveObjects; }
  void setFloatsAboveObjects(bool on) { setValueForKey(QStringLiteral("floatsAboveObjects"), on); }
  /// Points between main lines.
  double spacing() const { return m_spacing; }
  void setSpacing(double s) { setValueForKey(QStringLiteral("spacing"), s); }
  /// Finer lines between main lines (1 = none).
  int subdivisions() const { return m_subdivisions; }
  void setSubdivisions(int n) { setValueForKey(QStringLiteral("subdivisions"), n); }
  QColor color() const { return m_color; }
  void setColor(const QColor& c) { setValueForKey(QStringLiteral("color"), c); }
  double opacity() const { return m_opacity; }
  void setOpacity(double o) { setValueForKey(QStringLiteral("opacity"), o); }
  /// The grid's value descriptions (spacing, subdivisions, colour, opacity, above objects).
  virtual QVariantList propertyEditorDictionaries() const;

  /// Draws the part of the grid inside visibleCanvasRect; painter in canvas points; zoom decides how dense
  /// lines may get before finer ones are left out.
  virtual void drawInCanvas(QPainter& painter, const QSizeF& canvasSize, const QRectF& visibleCanvasRect, double zoom) const = 0;
  /// The nearest point of the grid (line intersection, point on a line) to p.
  virtual QPointF nearestGridPoint(const QPointF& p, const QSizeF& canvasSize) const = 0;
  /// The nearest grid line of one axis (a vertical line's x for Qt::Horizontal) to value at the other
  /// coordinate other; none when the grid has no straight lines of that axis there (then the nearest
  /// grid point decides).
  virtual std::optional<double> nearestLine(Qt::Orientation axis, double value, double other, const QSizeF& canvasSize) const;

  void setObjectsContainer(ECObjectsContainer* container) { m_container = container; }
  ECObjectsContainer* objectsContainer() const { return m_container; }

 protected:
  ECUndoManager* undoManagerForRegistration() const override;
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;
  /// Lines closer than this on screen are not drawn.
  static constexpr double minimumLineGap = 4.0;
  QPen linePen(double zoom, bool major) const;

  bool m_floatsAboveObjects = false;
  double m_spacing = 20;
  int m_subdivisions = 1;
  QColor m_color{0x4a, 0x90, 0xd9};
  double m_opacity = 0.5;
  ECObjectsContainer* m_container = nullptr;
};

class ECSquareSmartGrid : public ECBaseSmartGrid {
  EC_CLASS_INFO
 public:
  ECSquareSmartGrid() = default;
  void drawInCanvas(QPainter& painter, const QSizeF& canvasSize, const QRectF& visibleCanvasRect, double zoom) const override;
  QPointF nearestGridPoint(const QPointF& p, const QSizeF& canvasSize) const override;
  std::optional<double> nearestLine(Qt::Orientation axis, double value, double other, const QSizeF& canvasSize) const override;
};

/// Lines at 30°, 90° and 150°, so the crossings form equilateral triangles of side spacing.
class ECIsometricSmartGrid : public ECBaseSmartGrid {
  EC_CLASS_INFO
 public:
  ECIsometricSmartGrid() = default;
  void drawInCanvas(QPainter& painter, const QSizeF& canvasSize, const QRectF& visibleCanvasRect, double zoom) const override;
  QPointF nearestGridPoint(const QPointF& p, const QSizeF& canvasSize) const override;
  std::optional<double> nearestLine(Qt::Orientation axis, double value, double other, const QSizeF& canvasSize) const override;
};

/// Rings spacing apart around the canvas centre and rays (key "numberOfRays").
class ECRadialSmartGrid : public ECBaseSmartGrid {
  EC_CLASS_INFO
 public:
  ECRadialSmartGrid() = default;
  int numberOfRays() const { return m_rays; }
  void setNumberOfRays(int n) { setValueForKey(QStringLiteral("numberOfRays"), n); }
  QVariantList propertyEditorDictionaries() const override;
  void drawInCanvas(QPainter& painter, const QSizeF& canvasSize, const QRectF& visibleCanvasRect, double zoom) const override;
  QPointF nearestGridPoint(const QPointF& p, const QSizeF& canvasSize) const override;

 private:
  int m_rays = 12;
};

/// The golden sections of the canvas, nested "levels" deep from each edge (spacing unused).
class ECGoldenRatioSmartGrid : public ECBaseSmartGrid {
  EC_CLASS_INFO
 public:
  ECGoldenRatioSmartGrid() = default;
  int levels() const { return m_levels; }
  void setLevels(int n) { setValueForKey(QStringLiteral("levels"), n); }
  QVariantList propertyEditorDictionaries() const override;
  void drawInCanvas(QPainter& painter, const QSizeF& canvasSize, const QRectF& visibleCanvasRect, double zoom) const override;
  QPointF nearestGridPoint(const QPointF& p, const QSizeF& canvasSize) const override;
  std::optional<double> nearestLine(Qt::Orientation axis, double value, double other, const QSizeF& canvasSize) const override;
  /// The line positions along a side of length extent, sorted.
  QList<double> linePositions(double extent) const;

 private:
  int m_levels = 2;
};

using ECBaseSmartGridRef = ECRef<ECBaseSmartGrid>;
