#pragma once
// The generated-pattern fill: one motif (any outline, typically a chosen clip art) repeated over the object
// in rows, drawn as vectors and clipped to the object's outline. The motif is a part of the fill; the
// canvas's clip-art mode sets it through setPathRef().

#include "ECBaseFilter.h"
#include "ECStyleColor.h"

class ECGeneratedPattern : public ECStylePart {
  EC_CLASS_INFO
 public:
  ECGeneratedPattern();

  /// Key "pathRef": the motif in its own coordinates (only its shape and proportions count).
  QPainterPath pathRef() const;
  /// Replaces the motif (undoable through the fill's object). Empty, non-finite or oversized outlines are
  /// ignored.
  void setPathRef(const QPainterPath& path);
  /// The longer side of one motif, points (2…400).
  double motifSize() const { return m_motifSize; }
  void setMotifSize(double size) { setValueForKey(QStringLiteral("motifSize"), size); }
  /// The gap between motifs as a share of the motif size (0…4).
  double spacing() const { return m_spacing; }
  void setSpacing(double spacing) { setValueForKey(QStringLiteral("spacing"), spacing); }
  /// How far every second row shifts, as a share of one cell (0…1; 0.5 = brick layout).
  double rowOffset() const { return m_rowOffset; }
  /// Degrees each motif is turned by (0…360).
  double motifRotation() const { return m_motifRotation; }
  /// The motifs' colour in the document's colours (key "colorHandle"), stable for the pattern's life.
  ECColorHandleRef colorHandle() const { return m_color.handle(); }
  /// The motifs' colour with alpha (key "color"), through the handle.
  QColor color() const { return m_color.color(); }
  void setColor(const QColor& color) { m_color.setColor(color); }
  /// Behind the motifs; transparent by default (the styles below show through).
  QColor backgroundColor() const { return m_backgroundColor; }

  /// The motifs covering area (canvas points), laid out from origin. The number of motifs is bounded: a
  /// huge area draws them larger rather than without end.
  QPainterPath tiledPath(const QRectF& area, const QPointF& origin) const;

  /// A motif fitting into a box of side 1, centred on (0, 0); the default motif when none is set.
  QPainterPath normalizedMotif() const;

  static bool isUsableMotif(const QPainterPath& path);

 private:
  void storePathRef(const QPainterPath& path);
  QPainterPath m_pathRef;
  double m_motifSize = 24;
  double m_spacing = 0.5;
  double m_rowOffset = 0.5;
  double m_motifRotation = 0;
  ECStyleColor m_color;
  QColor m_backgroundColor{0, 0, 0, 0};
};

class ECFillWithGeneratedPatternFilter : public ECBaseFilter {
  EC_CLASS_INFO
 public:
  explicit ECFillWithGeneratedPatternFilter(const ECBaseObject* object = nullptr);
  /// The repeated motif (stable for the fill's life; a mode-4 target answering setPathRef).
  ECRef<ECGeneratedPattern> generatedPattern() const;
  /// The motifs' colour handle (the pattern's).
  ECColorHandleRef colorHandle() const;
  double opacity() const { return m_opacity; }
  void setOpacity(double v) { setValueForKey(QStringLiteral("opacity"), v); }
  void buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const override;
  QVariantList propertyEditDictionaries() const override;

 protected:
  void adaptToObject(const ECBaseObject* object) override;

 private:
  ECObjectRef m_pattern;
  double m_opacity = 1;
};
