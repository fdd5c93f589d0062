#pragma once
// A clip-art symbol: a fixed outline from the clip-art library, scaled into the object's frame.
//
// The outline (pathRef) is kept in the symbol's own coordinates; the object draws its bounds stretched to the
// frame, so resizing behaves like any shape and choosing another symbol (setPathRef) keeps the object's place.

#include "ECBaseShapeObject.h"

class ECPathClipartObject : public ECBaseShapeObject {
  EC_CLASS_INFO
 public:
  explicit ECPathClipartObject(ECObjectsContainer* container = nullptr) : ECBaseShapeObject(container) {}

  QString displayName() const override;

  /// Key "pathRef": the symbol's outline in its own coordinates (fill rule included).
  QPainterPath pathRef() const;
  /// Replaces the outline as one undoable step. The frame keeps its centre and longer side and takes the new
  /// outline's proportions; an empty or non-finite path is ignored.
  void setPathRef(const QPainterPath& path);
  /// Key "tempFilePath": an opaque identifier of the symbol ("<set>/<category>/<name>"); never opened as a path.
  QString tempFilePath() const { return m_tempFilePath; }
  void setTempFilePath(const QString& identifier) { setValueForKey(QStringLiteral("tempFilePath"), identifier); }

  /// The scale at which browsers show the symbol: its longer side becomes 128 points.
  double startSize() const;
  /// Sizes the frame to the outline's bounds times scale (top-left corner kept). Ignores scales that are not
  /// positive and finite.
  void setScale(double scale);

  /// The outline's proportions fitted into 200 × 200 points.
  std::optional<QSizeF> standardSize() const override;

 protected:
  QPainterPath shapeOutline(const QRectF& frame) const override;

 private:
  void storePathRef(const QPainterPath& path);
  QPainterPath m_pathRef;
  QString m_tempFilePath;
};
