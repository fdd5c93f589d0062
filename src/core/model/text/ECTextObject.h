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
  void storedValuesDidFinish() override;

 private:
  // A reader sets the size before the text (the base's keys come first), so the size would scale the
  // starting text, which the text read then replaces: it waits for the end of reading, and applies only
  // where no text was read.
  std::optional<QSizeF> m_readSize;
  ECWeak<ECTextContainer> m_readSizeText;
};
