#pragma once
// Text flowed inside a frame: lines wrap at the frame's width.

#include "ECBaseTextObject.h"

class ECTextBoxObject : public ECBaseTextObject {
  EC_CLASS_INFO
 public:
  /// Starts as "Text" at 24 pt.
  explicit ECTextBoxObject(ECObjectsContainer* container = nullptr);

  /// 300 × 150 points.
  std::optional<QSizeF> standardSize() const override { return QSizeF(300, 150); }
  /// Its box is what the user places: its letters may fill only the box's top corner.
  bool isPlacedByFrame() const override { return true; }
  QString displayName() const override;

 protected:
  std::optional<double> wrapWidth() const override { return m_size.width(); }
};
