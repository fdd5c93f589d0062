#pragma once
// What the two text kinds share: one text container for the object's whole life (copied with the object),
// its glyph outlines as the object's outline, and the inspector's text entries.

#include "ECBaseObject.h"
#include "ECTextContainer.h"

class ECBaseTextObject : public ECBaseObject, public ECTextContainerDelegate {
  EC_CLASS_INFO
 public:
  explicit ECBaseTextObject(ECObjectsContainer* container = nullptr);
  ~ECBaseTextObject() override;

  /// The same container for the object's life.
  ECRef<ECTextContainer> textContainer() const { return m_textContainer; }
  /// The container's font (key "font", announced when the font or its size changes).
  QFont font() const { return m_textContainer->font(); }

  /// The glyph outlines in object space; empty for an empty text.
  QPainterPath computeLocalOutlinePath() const override;
  /// The layout keeps itself, checked against everything it reads of the text container.
  bool keepsOutline() const override { return false; }
  /// Whether the glyph outlines cover an area, kept with the layout.
  bool hasValidMaskRect() const override;
  /// The layout is in object space: the position only places it.
  bool drawsTheSameWhenMoved() const override { return true; }
  bool supportsDistorter() const override { return true; }
  QVariantList propertyEditDictionaries() const override;

  /// The layout at the object's current size (cached; the same for equal inputs).
  ECTextLayoutResult layout() const;

  void teardown() override;

  // ECTextContainerDelegate
  void textContainerDidChange(ECTextContainer* container, const QString& key) override;
  ECUndoManager* undoManagerForTextContainer(const ECTextContainer* container) const override;
  /// A preset of this object's styles; none without styles.
  std::optional<ECObjectRef> presetToUseWhenSelectingFontsForTextContainer(ECTextContainer* container) override;

 protected:
  /// The width lines wrap at; none for a line of text.
  virtual std::optional<double> wrapWidth() const = 0;
  /// Called after the container changed, once its announcements are due.
  virtual void announceTextLayoutChange();
  void didCopy() override;
  void copyExtraStateInto(ECObject& target) const override;
  /// The first line of the text, shortened, for display names.
  QString textForDisplayName() const;

 private:
  void adoptTextContainer(const ECObjectRef& container);

  ECRef<ECTextContainer> m_textContainer;
  // Layout caches; the glyph layout outlives changes of letter transforms. A text read from a file is laid
  // out on first use, on whichever thread reads the document first (saving's thumbnail beside its batches,
  // the canvas's and exports' workers): the caches are filled under the object's state lock, which every
  // model object holds anyway, so concurrent first uses lay out once and the others take that result, as
  // copies. Laying out on the main thread before any concurrent reader starts would need every such reader
  // to be known, and a new one to remember it.
  mutable std::optional<ECTextLayoutResult> m_cachedLayout;
  // Whether the kept layout's outline has an area: style panels ask for every preset they show at every
  // step of a letter drag, and the answer from the outline walks all of it.
  mutable bool m_cachedLayoutHasArea = false;
  mutable QString m_cachedSignature;
  mutable std::optional<ECTextGlyphLayout> m_cachedGlyphs;
  mutable QString m_cachedGlyphsSignature;
  // The container's input serial and the wrap width the kept layout was last found current for: while
  // both hold, the signatures need not be built again.
  mutable std::optional<quint64> m_cachedInputSerial;
  mutable std::optional<double> m_cachedWrapWidth;
};
