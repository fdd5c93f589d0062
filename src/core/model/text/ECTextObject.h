#pragma once
// A line (or lines, at line breaks) of text whose size follows the text: setting the size scales the font.

#include "ECBaseTextObject.h"

class ECTextObject : public ECBaseTextObject {
  EC_CLASS_INFO
 public:
  /// Starts as "Text" at 72 pt.
  explicit ECTextObject(ECObjectsContainer* container = nullptr);

  /// The text's own size at its font size.
  QSizeF size() const override;
  /// The size of the current text at 72 pt.
  std::optional<QSizeF> standardSize() const override;
  /// The first letters of the text, or the kind's name for an empty text.
  QString displayName() const override;

 protected:
  std::optional<double> wrapWidth() const override { return std::nullopt; }
  void storeSize(const QSizeF& s) override;
  void announceTextLayoutChange() override;
};
