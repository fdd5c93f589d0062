#pragma once
// Base of the styles drawn in one document colour (fills, outlines, shadows, glows): the colour lives in
// the document's colours through an owned handle (key "colorHandle", stable for the style's life); "color"
// reads and writes it as a QColor.

#include "ECBaseFilter.h"
#include "ECStyleColor.h"

class ECColoredFilter : public ECBaseFilter {
  EC_CLASS_INFO
 public:
  /// Components 0…1 with alpha.
  QColor color() const { return m_styleColor.color(); }
  /// Writes through the handle on its behalf: a colour other styles share is split off first, so only this
  /// style changes. Undoable in the document.
  void setColor(const QColor& color) { m_styleColor.setColor(color); }
  /// Never null; the same handle for the style's life.
  ECColorHandleRef colorHandle() const { return m_styleColor.handle(); }

 protected:
  explicit ECColoredFilter(const QColor& initial) : m_styleColor(*this, "color", initial) {}
  /// A kind's default set in its constructor, before anyone observes.
  void setInitialColor(const QColor& color) { m_styleColor.setColorQuietly(color); }
  /// The colour well of the style's editor.
  QVariantMap colorDescription(int order) const;

 private:
  ECStyleColor m_styleColor;
};
