#pragma once
// The common base of the 24 parametric shapes: an outline computed from the kind's parameters inside the
// object's frame (object space, points, y down), optionally drawn as a border ("stroke mode").
//
// Stroke kinds (line, arc, wave and the three stroked kinds) are always in stroke mode; the filled kinds
// switch to it with "drawsOutline". In stroke mode localOutlinePath() is the area the border covers, kept
// inside the frame, and strokeCentrePath() is the line that dashes and brushes follow.

#include "ECBaseObject.h"

#include <QVariantMap>

class ECLineDashDescriptor;

class ECBaseShapeObject : public ECBaseObject {
  EC_CLASS_INFO
 public:
  explicit ECBaseShapeObject(ECObjectsContainer* container = nullptr) : ECBaseObject(container) {}

  /// Border width in points, 0.5…100 (used in stroke mode).
  double strokeWidth() const { return m_strokeWidth; }
  void setStrokeWidth(double width) { setValueForKey(QStringLiteral("strokeWidth"), width); }
  /// Filled kinds: draw the outline as a border instead of filling it.
  bool drawsOutline() const { return m_drawsOutline; }
  void setDrawsOutline(bool on) { setValueForKey(QStringLiteral("drawsOutline"), on); }
  /// True for the kinds that are always drawn as a border.
  virtual bool isStrokeKind() const { return false; }
  /// Key "isInStrokePathMode": the kind is drawn as a border now (enables the line-dash button).
  bool isInStrokePathMode() const { return isStrokeKind() || m_drawsOutline; }
  /// Key "lineDashDescriptor": the dash pattern of the border (owned; none = solid). A write stores a copy.
  ECRef<ECLineDashDescriptor> lineDashDescriptor() const;
  /// Brushes follow the stroke centre line, so they apply in stroke mode.
  bool supportsBrush() const override { return isInStrokePathMode(); }

  /// The kind's outline in object space; in stroke mode the area the border covers.
  QPainterPath computeLocalOutlinePath() const override;
  /// The centre line of the border in object space; empty when not in stroke mode.
  QPainterPath strokeCentrePath() const;
  /// The filled shape (stroke mode ignored), for conversions and hit tests of the filled form.
  QPainterPath filledOutlinePath() const { return shapeOutline(QRectF(QPointF(0, 0), size())); }

  /// 200 × 200 points; the line, the arc and the wave answer 200 × 100.
  std::optional<QSizeF> standardSize() const override { return QSizeF(200, 200); }
  bool supportsDistorter() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

 protected:
  /// The filled outline of the kind inside frame.
  virtual QPainterPath shapeOutline(const QRectF& frame) const = 0;
  /// Stroke kinds: the border's outline and its centre line inside frame.
  virtual QPainterPath strokeKindOutline(const QRectF& frame) const { return shapeOutline(frame); }
  virtual QPainterPath strokeKindCentreLine(const QRectF& frame) const { return {}; }
  /// The kind's own descriptions (orders 7000…1000); the base adds the stroke entries after them.
  virtual QVariantList kindDescriptions() const { return {}; }
  /// The outline reads the dash as well as the brush.
  quint64 outlineInputsSerial() const override;

  double m_strokeWidth = 8;
  bool m_drawsOutline = false;

 private:
  void storeLineDash(const ECObjectRef& dash);
  ECObjectRef m_lineDash;
};
