#pragma once
// Gradients of styles: steps (position 0…1, colour) kept in insertion order; drawing sorts them by
// position (ties by list order). Zero steps draw nothing, one step draws a solid colour.
//
// Raster drawing uses the gradient's own 256-entry colour table into an image brush: Qt's gradient brushes
// share one process-wide colour-table cache behind a lock, which would serialise parallel tiles. Vector
// output uses Qt's gradient brushes, which PDF writes as shadings.

#include "ECBaseFilter.h"
#include "ECStyleColor.h"

#include <QBrush>
#include <QColor>
#include <QRectF>
#include <algorithm>
#include <array>

inline const QString ECGradientChangedNotificationName = QStringLiteral("ECGradientChangedNotification");

enum ECGradientType : int { ECGradientLinear = 0, ECGradientRadial = 1, ECGradientAngular = 2 };

class ECGradientStep : public ECStylePart {
  EC_CLASS_INFO
 public:
  ECGradientStep() : m_color(*this, "color", Qt::black) {}
  ECGradientStep(double position, const QColor& color)
      : m_position(float(std::clamp(position, 0.0, 1.0))), m_color(*this, "color", color) {}
  /// 0…1, clamped.
  float position() const { return m_position; }
  void setPosition(float p) { setValueForKey(QStringLiteral("position"), p); }
  /// The step's colour in the document's colours (key "colorHandle"); the same handle for the step's life.
  ECColorHandleRef colorHandle() const { return m_color.handle(); }
  /// The step's colour with alpha (key "color"), read through the handle.
  QColor color() const { return m_color.color(); }
  /// Writes through the handle on its behalf (a shared colour is split off first).
  void setColor(const QColor& c) { m_color.setColor(c); }

 private:
  float m_position = 0;
  ECStyleColor m_color;
};

using ECGradientStepRef = ECRef<ECGradientStep>;

class ECGradient : public ECStylePart {
  EC_CLASS_INFO
 public:
  ECGradient();
  /// A gradient from start to end colour.
  ECGradient(const QColor& start, const QColor& end);

  /// In insertion order.
  QList<ECGradientStepRef> gradientSteps() const;
  void setGradientSteps(const QList<ECGradientStepRef>& steps);
  /// Appends a step at the middle of the largest gap (0.5 with fewer than two), coloured as the gradient
  /// there; undoable.
  ECGradientStepRef addGradientStep();
  void removeGradientStep(const ECGradientStepRef& step);

  /// The colour at position (clamped colours); transparent without steps.
  QColor colorAtPosition(double position) const;
  /// Premultiplied colours at 256 positions; all transparent without steps.
  std::array<QRgb, 256> colorTable() const;

  /// Draws into rect (points) with the angle convention of the canvas: the gradient runs along
  /// (cos(θ + 90°), sin(θ + 90°)), so −90 runs left to right. Blend modes: 0 normal, 1 multiply, 2 screen,
  /// 3 overlay.
  void drawInRect(const QRectF& rect, float withAngle, QPainter& inContext, int withBlendMode) const;
  /// A raster image of the gradient over rect at scale (pixels per point); null without steps.
  QImage renderImage(const QRectF& rect, double angle, int type, double scale) const;
  /// The image brush raster output fills rect with for a gradient of this colour table (colorTable()) of two
  /// steps or more; NoBrush where there is no room for its image.
  static QBrush rasterBrush(const std::array<QRgb, 256>& table, const QRectF& rect, double angle, int type,
                            double scale);
  /// A brush filling rect: an image brush (raster) or a Qt gradient (vector output). NoBrush without steps.
  QBrush brushForRect(const QRectF& rect, double angle, int type, double scale, bool vector) const;

 void partDidChange() override;

 private:
  QList<std::pair<double, QColor>> sortedStops() const;
  ECObjectList m_steps;
};

using ECGradientRef = ECRef<ECGradient>;
