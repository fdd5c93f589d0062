/*
 * Joins a text container, which holds the text and its styling, to an object that can be drawn.
 * The object is the container's delegate: changes arrive in textContainerDidChange and are
 * announced as changes of this object. Outlines come from layout(), which keeps glyphs and
 * finished layout in separate caches so that moving a letter does not lay the text out again. The
 * caches are guarded by lockState() and handed to copies.
 */
#include "ECBaseTextObject.h"

#include "ECFilterPlanes.h"
#include "ECFilterPreset.h"
#include "ECKindStrings.h"
#include "ECValueDescription.h"

namespace {
// Everything the glyph layout depends on, as one comparable string.
QString glyphLayoutSignature(const ECTextLayoutInput& in) {
  QString s = in.text;
  // The null character marks where the text ends and the font description begins.
  s += QChar(0) + in.font.toString();
  // -1 stands for no wrap width.
  s += QStringLiteral("|%1|%2|%3|%4|%5").arg(in.fontSize).arg(in.alignment).arg(in.lineSpacing).arg(in.letterSpacing)
           .arg(in.wrapWidth ? *in.wrapWidth : -1.0);
  return s;
}

// ... and what the letters' transforms add to it.
QString layoutSignature(const QString& glyphSignature, const ECTextLayoutInput& in) {
  QString s = glyphSignature;
  for (const ECTextLetterTransform& t : in.letters) {
    // An untouched letter still adds a dot, so positions count: an identity followed by an offset
    // of (3, 0) with rotation 0 and scale 1 adds ".|3,0,0,1".
    if (!t.isIdentity()) s += QStringLiteral("|%1,%2,%3,%4").arg(t.offset.x()).arg(t.offset.y()).arg(t.rotation).arg(t.scale);
    else s += QLatin1Char('.');
  }
  return s;
}
}  // namespace

const ECClassInfo& ECBaseTextObject::staticClassInfo() {
  using T = ECBaseTextObject;
  // Reading hands out the container itself, while writing goes through adoptTextContainer so that
  // the delegate and caches follow. The font is computed and has no setter here.
  static const ECClassInfo* info =
      ECClassBuilder<T>("ECBaseTextObject", &ECBaseObject::staticClassInfo())
          .accessor<ECObjectRef>(
              "textContainer", [](const T& o) { return std::static_pointer_cast<ECObject>(o.m_textContainer); },
              [](T& o, const ECObjectRef& c) { o.adoptTextContainer(c); },
              {.flags = ECPropertyArchived | ECPropertyCopied | ECPropertyOwned,
               .objectClass = &ECTextContainer::staticClassInfo()})
          .computed<QFont>("font", [](const T& o) { return o.font(); })
          .build();
  return *info;
}

ECBaseTextObject::ECBaseTextObject(ECObjectsContainer* container)
    : ECBaseObject(container), m_textContainer(std::make_shared<ECTextContainer>()) {
  m_textContainer->setDelegate(this);
}

ECBaseTextObject::~ECBaseTextObject() {
  // The container is shared and may outlive this object, so it must not keep pointing here. The
  // check leaves it alone if another object has become its delegate.
  if (m_textContainer && m_textContainer->delegate() == this) m_textContainer->setDelegate(nullptr);
}

void ECBaseTextObject::teardown() {
  // Detached before the base is torn down, so container changes during that step no longer call
  // back here.
  if (m_textContainer && m_textContainer->delegate() == this) m_textContainer->setDelegate(nullptr);
  ECBaseObject::teardown();
}

void ECBaseTextObject::adoptTextContainer(const ECObjectRef& container) {
  // Only copies and archive readers set it: the values of another container become ours, so the
  // container's identity stays the object's for its whole life.
  auto other = std::dynamic_pointer_cast<ECTextContainer>(container);
  // Null, an object of another type and the current container are all ignored.
  if (!other || other == m_textContainer) return;
  if (m_textContainer->delegate() == this) m_textContainer->setDelegate(nullptr);
  m_textContainer = other;
  m_textContainer->setDelegate(this);
  // Serials of two containers cannot be compared, so the shortcut in layout() must not match. The
  // glyph cache may stay, because its signature decides whether it still fits.
  m_cachedLayout.reset();
  m_cachedInputSerial.reset();
}

void ECBaseTextObject::copyExtraStateInto(ECObject& target) const {
  ECBaseObject::copyExtraStateInto(target);
  // Snapshots for the workers draw without laying out again; the signatures still decide.
  auto* copy = dynamic_cast<ECBaseTextObject*>(&target);
  if (!copy) return;
  // Keeps this object's cached values consistent with each other while they are read.
  auto guard = lockState();
  copy->m_cachedGlyphs = m_cachedGlyphs;
  copy->m_cachedGlyphsSignature = m_cachedGlyphsSignature;
  copy->m_cachedLayout = m_cachedLayout;
  copy->m_cachedLayoutHasArea = m_cachedLayoutHasArea;
  copy->m_cachedSignature = m_cachedSignature;
  // With no serial, the copy's first layout() compares signatures; if they match, it keeps the
  // layout copied above.
  copy->m_cachedInputSerial.reset();  // serials are the original container's
}

void ECBaseTextObject::didCopy() {
  ECBaseObject::didCopy();
  // Makes the container report to this object after copying.
  m_textContainer->setDelegate(this);
}

// Checks from cheap to costly. With serial and wrap width unchanged, the kept layout is returned
// at once. Otherwise signatures are compared: moving one letter changes only the full signature
// and reapplies the transforms, while a new font size also changes the glyph signature and lays
// out the glyphs again.
ECTextLayoutResult ECBaseTextObject::layout() const {
  auto guard = lockState();
  const quint64 inputSerial = m_textContainer->layoutInputSerial();
  // The wrap width comes from this object, not the container, so the serial does not cover it and
  // it is compared separately.
  const std::optional<double> wrap = wrapWidth();
  if (m_cachedLayout && m_cachedInputSerial == inputSerial && m_cachedWrapWidth == wrap) return *m_cachedLayout;
  ECTextLayoutInput in = m_textContainer->layoutInput();
  in.wrapWidth = wrap;
  const QString glyphSignature = glyphLayoutSignature(in);
  const QString signature = layoutSignature(glyphSignature, in);
  if (!m_cachedLayout || signature != m_cachedSignature) {
    if (!m_cachedGlyphs || glyphSignature != m_cachedGlyphsSignature) {
      m_cachedGlyphs = ECLayOutGlyphs(in);
      m_cachedGlyphsSignature = glyphSignature;
    }
    m_cachedLayout = ECApplyLetterTransforms(*m_cachedGlyphs, in.letters);
    // Bounds of a copy: the kept outline is shared with snapshots that other threads draw from.
    const QPainterPath outline = ecDetachedPath(m_cachedLayout->outline);
    const QRectF bounds = outline.isEmpty() ? QRectF() : outline.boundingRect();
    // One dimension above zero is enough, so a perfectly flat outline counts but a single point
    // does not.
    m_cachedLayoutHasArea = !outline.isEmpty() && (bounds.width() > 0 || bounds.height() > 0);
    m_cachedSignature = signature;
  }
  // Stored even when the signature matched, so that the next call can take the short way.
  m_cachedInputSerial = inputSerial;
  m_cachedWrapWidth = wrap;
  return *m_cachedLayout;
}

QPainterPath ECBaseTextObject::computeLocalOutlinePath() const { return layout().outline; }

bool ECBaseTextObject::hasValidMaskRect() const {
  // Held across both steps so the flag belongs to the layout just checked. layout() locks again,
  // so the lock must allow nesting on one thread.
  auto guard = lockState();
  layout();
  return m_cachedLayoutHasArea;
}

void ECBaseTextObject::textContainerDidChange(ECTextContainer*, const QString& key) {
  // A text change is announced under displayName first, then as a layout change, which follows for
  // whatever key arrives.
  if (key == QLatin1String("text")) announceChange(QStringLiteral("displayName"), QVariant());
  if (key == QLatin1String("font") || key == QLatin1String("fontSize")) announceChange(QStringLiteral("font"), QVariant());
  announceTextLayoutChange();
}

void ECBaseTextObject::announceTextLayoutChange() {
  // Reaches the container's change report and the dirty number through the base's change hook.
  announceChange(QStringLiteral("hasAnyContentToPreview"), QVariant());
}

ECUndoManager* ECBaseTextObject::undoManagerForTextContainer(const ECTextContainer*) const {
  return undoManagerForRegistration();
}

std::optional<ECObjectRef> ECBaseTextObject::presetToUseWhenSelectingFontsForTextContainer(ECTextContainer*) {
  // Font previews show the text's own styles; plain previews when it has none.
  if (ECRef<ECFilterPreset> preset = ECFilterPreset::presetFromObjectFilters(this)) return ECObjectRef(preset);
  return std::nullopt;
}

QString ECBaseTextObject::textForDisplayName() const {
  // Only the first line counts, with its whitespace collapsed. 24 characters are kept as they are;
  // 25 become the first 23 plus an ellipsis.
  const QString first = m_textContainer->text().section(QLatin1Char('\n'), 0, 0).simplified();
  return first.size() > 24 ? first.left(23) + QChar(0x2026) : first;
}

QVariantList ECBaseTextObject::propertyEditDictionaries() const {
  using D = ECValueDescription;
  QVariantList list = ECBaseObject::propertyEditDictionaries();
  // Dotted keys lead through the textContainer property to the container's own values.
  list.append(D::text(*this, "textContainer.text", 7000, "_TextProperty_text"));
  // The family and style are chosen in the font panel, which the inspector opens from here.
  list.append(D::button(*this, "font", 6950, "ShowFontsButtonPlaceholder", "_TextProperty_Font"));
  list.append(
      D::slider(*this, "textContainer.fontSize", 6900, "_TextProperty_fontSize").usage(ValueDescriptionUsage::Length));
  list.append(D::slider(*this, "textContainer.letterSpacing", 6800, "_TextProperty_letterSpacing"));
  list.append(D::slider(*this, "textContainer.lineSpacing", 6700, "_TextProperty_lineSpacing"));
  list.append(D::popUp(*this, "textContainer.alignment", 6600, "_TextProperty_alignment",
                       {ECKindString("_TextProperty_Align_Left"), ECKindString("_TextProperty_Align_Centre"),
                        ECKindString("_TextProperty_Align_Right")}));
  list.append(D::toolMode(*this, "letters", 6500, "_TextProperty_EditLetters", *m_textContainer));
  return list;
}
