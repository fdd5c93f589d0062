#pragma once
// The text of a text object: its string, font and spacing, and a transform per letter (one code point each).
//
// A text object owns exactly one container for its whole life and is its delegate; writes by key register
// undo in the owner's document and are reported to the owner, which redraws and announces its own keys.

#include "ECObject.h"
#include "ECTextLayout.h"

#include <QFont>
#include <optional>

class ECTextContainer;
class ECUndoManager;

/// One letter's transform ("letterOffset" in points, "letterRotation" degrees −180…180, "letterScale" 0.1…4).
class ECTextLetter : public ECObject {
  EC_CLASS_INFO
 public:
  QPointF letterOffset() const { return m_offset; }
  double letterRotation() const { return m_rotation; }
  double letterScale() const { return m_scale; }
  ECTextLetterTransform transform() const { return {m_offset, m_rotation, m_scale}; }
  /// The code point this letter stands for (from its container's text).
  QString character() const;
  /// Back reference set by the container; cleared when it lets the letter go.
  void setContainer(ECTextContainer* container) { m_container = container; }

 protected:
  ECUndoManager* undoManagerForRegistration() const override;
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;

 private:
  friend class ECTextContainer;
  ECTextContainer* m_container = nullptr;
  QPointF m_offset;
  double m_rotation = 0;
  double m_scale = 1;
};

/// What a text object does for its container. Optional operations have empty defaults.
class ECTextContainerDelegate {
 public:
  virtual ~ECTextContainerDelegate() = default;
  /// The style preset that font previews show; none = plain previews.
  virtual std::optional<ECObjectRef> presetToUseWhenSelectingFontsForTextContainer(ECTextContainer* container) {
    return std::nullopt;
  }
  /// After any value of the container (or of one of its letters, key "letters") changed.
  virtual void textContainerDidChange(ECTextContainer* container, const QString& key) {}
  virtual ECUndoManager* undoManagerForTextContainer(const ECTextContainer* container) const { return nullptr; }
};

class ECTextContainer : public ECObject {
  EC_CLASS_INFO
 public:
  ECTextContainer();
  ~ECTextContainer() override;

  QString text() const { return m_text; }
  void setText(const QString& text) { setValueForKey(QStringLiteral("text"), text); }
  /// Setting keeps the size the font carries (its point size; a pixel size counts as points).
  QFont font() const { return m_font; }
  void setFont(const QFont& font) { setValueForKey(QStringLiteral("font"), font); }
  /// Points, 4…1000.
  double fontSize() const { return m_font.pointSizeF(); }
  void setFontSize(double size) { setValueForKey(QStringLiteral("fontSize"), size); }
  /// Sets the starting text and size of a new object: no undo, no announcement.
  void initialize(const QString& text, double fontSize);
  /// For an owner that scales the text as part of a change it registers itself.
  void setFontSizeWithoutUndo(double size) { setValueForKeyWithoutUndo(QStringLiteral("fontSize"), size); }
  /// ECTextAlignment.
  int alignment() const { return m_alignment; }
  void setAlignment(int alignment) { setValueForKey(QStringLiteral("alignment"), alignment); }
  /// Multiple of the font's line height, 0.5…4.
  double lineSpacing() const { return m_lineSpacing; }
  void setLineSpacing(double spacing) { setValueForKey(QStringLiteral("lineSpacing"), spacing); }
  /// Tracking: extra advance per letter as a share of the font size, −1…2.
  double letterSpacing() const { return m_letterSpacing; }
  void setLetterSpacing(double spacing) { setValueForKey(QStringLiteral("letterSpacing"), spacing); }

  /// One letter per code point of text, in order.
  QList<ECRef<ECTextLetter>> letters() const;
  int numberOfLetters() const;
  /// None outside 0…numberOfLetters() − 1.
  ECRef<ECTextLetter> letterAtIndex(int index) const;
  /// Back to no offset, rotation or scale for every letter; one undo step.
  void resetAllLetterTransformProperties();
  /// Gives several letters of this text new transforms at once: each letter announces its keys, the owner
  /// hears of it (and lays out again) once, and undo restores them all in one entry. Letters of other texts
  /// are ignored; values are clamped as their keys clamp them.
  using LetterTransformList = QList<QPair<ECRef<ECTextLetter>, ECTextLetterTransform>>;
  void setLetterTransforms(const LetterTransformList& transforms);

  /// The letters the canvas's letter tool has selected, in text order (key "selectedLetters"). View state:
  /// never archived, copied or undone; letters that left the text drop out.
  QList<ECRef<ECTextLetter>> selectedLetters() const;
  /// Where the selected letters stand among letters(), in text order.
  QList<int> selectedLetterIndexes() const;
  void setSelectedLetters(const QList<ECRef<ECTextLetter>>& letters);
  /// The value descriptions of the selected letters: offset, rotation and scale (observable under
  /// "customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer"); empty without a selection.
  QVariantList selectedLettersEditDescriptions() const;

  /// The font's identity: its PostScript name, else "family-style".
  static QString fontNameForFont(const QFont& font);

  ECTextContainerDelegate* delegate() const { return m_delegate; }
  void setDelegate(ECTextContainerDelegate* delegate) { m_delegate = delegate; }

  /// A snapshot of everything the layout needs (taken under the state lock; safe from workers on copies).
  ECTextLayoutInput layoutInput() const;
  /// Changes with every change of what layoutInput() holds (the latest state serial of the container and
  /// its letters): equal answers mean equal inputs.
  quint64 layoutInputSerial() const;

  void teardown() override;

 protected:
  ECUndoManager* undoManagerForRegistration() const override;
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;
  void didCopy() override;

 private:
  friend class ECTextLetter;
  void letterDidChange();
  void storeFont(const QFont& font);
  void storeLetters(const ECObjectList& letters);
  ECObjectList lettersMatching(const QString& oldText, const QString& newText) const;

  QString m_text;
  QFont m_font;
  int m_alignment = ECTextAlignLeft;
  double m_lineSpacing = 1;
  double m_letterSpacing = 0;
  ECObjectList m_letters;
  QList<ECWeak<ECTextLetter>> m_selectedLetters;
  int m_letterBatchDepth = 0;
  bool m_letterBatchChanged = false;
  ECTextContainerDelegate* m_delegate = nullptr;
};
