#pragma once
// A background: always covers the whole canvas (its frame follows the container's size). Not grouped,
// combined, duplicated, mirrored or used as an instance root; several may exist.

#include "ECBaseObject.h"

class ECBackgroundObject : public ECBaseObject {
  EC_CLASS_INFO
 public:
  explicit ECBackgroundObject(ECObjectsContainer* container = nullptr);

  /// A background with its default style (a plain white fill), for the container (also a temporary one).
  static ECRef<ECBackgroundObject> backgroundWithDefaultStyle(ECObjectsContainer* container);

  /// (0, 0) and the canvas size; without a container the stored frame (500 × 500 by default).
  QPointF position() const override;
  QSizeF size() const override;
  bool canBeIncludedAsSubObjectInGroup(const ECGroupObject* group) const override { return false; }
  bool canMirrorObject() const override { return false; }
  bool supportsRotation() const override { return false; }
  /// No mask rectangle (it is not aligned, combined or hit as a shape), but it has a preview.
  bool hasValidMaskRect() const override { return false; }
  bool hasAnyContentToPreview() const override { return true; }
  void mirrorHorizontal() override {}
  void mirrorVertical() override {}
  void scaleByDelta(const QSizeF&) override {}
  void moveByDelta(const QPointF&) override {}
  QPainterPath computeLocalOutlinePath() const override;
  /// The frame follows the container.
  bool keepsOutline() const override { return false; }
  QString displayName() const override;
  void drawContent(QPainter& painter) const override;
  /// Opacity only.
  QVariantList propertyEditDictionaries() const override;
};

using ECBackgroundObjectRef = ECRef<ECBackgroundObject>;
