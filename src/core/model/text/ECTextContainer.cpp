/*
 * Holds a text with its font and spacing and one letter object per character, and keeps the
 * letters in step with the text. A change arrives in didChangeValueForKey, which stores matching
 * letters when the text changed and then tells the delegate. Letters report their own changes
 * through a back pointer to the container, which storeLetters, didCopy and the destructor
 * maintain. Layout code reads copies taken under the state lock and compares a serial to see
 * whether its input changed.
 */
#include "ECTextContainer.h"

#include "ECLocalized.h"
#include "ECUndoManager.h"
#include "ECValueDescription.h"

#include <algorithm>
#include <cmath>

namespace {
// In points. The limits stand on the fontSize property and again in storeFont, because a whole
// font can be set without going through fontSize.
constexpr double kMinFontSize = 4;
constexpr double kMaxFontSize = 1000;
const QString kSelectionDescriptionsKey = QStringLiteral("customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer");

QFont defaultFont() {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSizeF(72);
  return f;
}
}  // namespace

// --- Letters ---------------------------------------------------------------------------------------------

const ECClassInfo& ECTextLetter::staticClassInfo() {
  using L = ECTextLetter;
  static const ECClassInfo* info = ECClassBuilder<L>("ECTextLetter", &ECObject::staticClassInfo())
                                       .factory([] { return std::make_shared<L>(); })
                                       .field("letterOffset", &L::m_offset)
                                       .field("letterRotation", &L::m_rotation, {.minValue = -180.0, .maxValue = 180.0})
                                       .field("letterScale", &L::m_scale, {.minValue = 0.1, .maxValue = 4.0, .defaultValue = 1.0})
                                       .computed<QString>("character", [](const L& l) { return l.character(); })
                                       .build();
  return *info;
}

// A letter does not know its character: it looks up its own position in the container and reads
// the same position of the split text. Each call walks the text. The result is empty without a
// container, or when the letter lies beyond the end of the text.
QString ECTextLetter::character() const {
  if (!m_container) return {};
  const QList<ECRef<ECTextLetter>> all = m_container->letters();
  const QStringList characters = ECSplitIntoLetters(m_container->text());
  for (int i = 0; i < all.size() && i < characters.size(); ++i) {
    if (all[i].get() == this) return characters[i];
  }
  return {};
}

// A letter has no undo manager of its own; its changes go to the one the container gets from its
// delegate.
ECUndoManager* ECTextLetter::undoManagerForRegistration() const {
  return m_container ? m_container->undoManagerForRegistration() : nullptr;
}

// Whichever property changed, the container treats it as a change of its letters.
void ECTextLetter::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  if (m_container) m_container->letterDidChange();
}

// --- Container -------------------------------------------------------------------------------------------

const ECClassInfo& ECTextContainer::staticClassInfo() {
  using C = ECTextContainer;
  // The font and its size are read from and written to the same QFont, so each names the other as
  // affected, and observers of one hear of changes made through the other.
  static const ECClassInfo* info =
      ECClassBuilder<C>("ECTextContainer", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<C>(); })
          .field("text", &C::m_text)
          .accessor<QFont>(
              "font", [](const C& c) { return c.m_font; }, [](C& c, const QFont& f) { c.storeFont(f); },
              {.affects = {"fontSize"}})
          .accessor<double>(
              "fontSize", [](const C& c) { return c.fontSize(); },
              [](C& c, const double& size) { c.m_font.setPointSizeF(size); },
              {.flags = ECPropertyUndoable, .minValue = kMinFontSize, .maxValue = kMaxFontSize, .affects = {"font"}})
          .field("alignment", &C::m_alignment, {.minValue = 0, .maxValue = 2})
          .field("lineSpacing", &C::m_lineSpacing, {.minValue = 0.5, .maxValue = 4.0, .defaultValue = 1.0})
          .field("letterSpacing", &C::m_letterSpacing, {.minValue = -1.0, .maxValue = 2.0})
          .accessor<ECObjectList>(
              "letters", [](const C& c) { return c.m_letters; },
              [](C& c, const ECObjectList& letters) { c.storeLetters(letters); },
              {.flags = ECPropertyStandard | ECPropertyOwned})
          .accessor<ECObjectList>(
              "selectedLetters",
              [](const C& c) {
                // Reads back in text order, without letters that have left the container.
                ECObjectList out;
                for (const auto& l : c.selectedLetters()) out.append(l);
                return out;
              },
              [](C& c, const ECObjectList& list) {
                // Only letters of this container are taken; others are dropped silently. The
                // property has no flags, so picking letters is not an undoable change.
                c.m_selectedLetters.clear();
                for (const auto& o : list) {
                  auto letter = std::dynamic_pointer_cast<ECTextLetter>(o);
                  if (letter && c.m_letters.contains(o)) c.m_selectedLetters.append(letter);
                }
              },
              {.flags = 0})
          .computed<QVariantList>("customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer",
                                  [](const C& c) { return c.selectedLettersEditDescriptions(); })
          .build();
  return *info;
}

ECTextContainer::ECTextContainer() : m_font(defaultFont()) {}

// Letters can outlive the container, for example in an undo entry, so their back pointers must be
// cleared.
ECTextContainer::~ECTextContainer() {
  for (const auto& l : m_letters) {
    if (auto letter = std::dynamic_pointer_cast<ECTextLetter>(l)) letter->setContainer(nullptr);
  }
}

// Storing leaves the announcement to the caller, so didChangeValueForKey does not fill in the
// letters and they are stored here. Matching against an empty old text gives each character a
// fresh letter.
void ECTextContainer::initialize(const QString& text, double fontSize) {
  storeValueForKey(QStringLiteral("text"), text);
  storeValueForKey(QStringLiteral("fontSize"), fontSize);
  storeValueForKey(QStringLiteral("letters"), QVariant::fromValue(lettersMatching(QString(), text)));
}

void ECTextContainer::teardown() {
  // Cleared first, so that nothing the base class does during teardown reaches the owner.
  m_delegate = nullptr;
  ECObject::teardown();
}

void ECTextContainer::storeFont(const QFont& font) {
  QFont f = font;
  // A QFont sized in pixels reports a point size of -1; its pixel number is then taken as points,
  // so 20 px becomes 20 pt. With neither, the current size stays.
  double size = f.pointSizeF() > 0 ? f.pointSizeF() : (f.pixelSize() > 0 ? f.pixelSize() : m_font.pointSizeF());
  // An infinite size passes the test above and would be clamped to 1000; the current size is kept
  // instead.
  if (!std::isfinite(size)) size = m_font.pointSizeF();
  f.setPointSizeF(std::clamp(size, kMinFontSize, kMaxFontSize));
  m_font = f;
}

void ECTextContainer::storeLetters(const ECObjectList& letters) {
  // The old letters are let go before the new ones are taken: a letter in both lists would
  // otherwise end up without its container.
  for (const auto& l : m_letters) {
    if (auto letter = std::dynamic_pointer_cast<ECTextLetter>(l)) letter->setContainer(nullptr);
  }
  m_letters.clear();
  for (const auto& l : letters) {
    auto letter = std::dynamic_pointer_cast<ECTextLetter>(l);
    if (!letter) continue;  // only letters, whatever an archive holds
    letter->setContainer(this);
    m_letters.append(letter);
  }
}

QList<ECRef<ECTextLetter>> ECTextContainer::letters() const {
  auto guard = lockState();
  QList<ECRef<ECTextLetter>> out;
  // The cast holds because storeLetters lets nothing but letters into the list.
  for (const auto& l : m_letters) out.append(std::static_pointer_cast<ECTextLetter>(l));
  return out;
}

int ECTextContainer::numberOfLetters() const {
  auto guard = lockState();
  return int(m_letters.size());
}

ECRef<ECTextLetter> ECTextContainer::letterAtIndex(int index) const {
  auto guard = lockState();
  if (index < 0 || index >= m_letters.size()) return nullptr;
  return std::static_pointer_cast<ECTextLetter>(m_letters[index]);
}

// Must run while m_letters still belongs to the old text, since old positions index into it.
ECObjectList ECTextContainer::lettersMatching(const QString& oldText, const QString& newText) const {
  // Letters before and after the edited stretch keep their transforms; the stretch gets fresh letters.
  const QStringList before = ECSplitIntoLetters(oldText), after = ECSplitIntoLetters(newText);
  // From "cat" to "cart" the prefix is 2 and the suffix 1: letters 0 and 1 stay, one fresh letter
  // follows, and old letter 3 - 1 + 0 = 2 comes last.
  int prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  // The suffix may use only what the prefix left over. From "aa" to "aaa" the prefix takes both
  // old letters, so the suffix is 0; without the limit a letter would appear twice.
  int suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  ECObjectList out;
  // The list may hold fewer letters than the old text has characters; fresh ones fill the gap.
  auto existing = [this](int i) -> ECObjectRef { return i < m_letters.size() ? m_letters[i] : std::make_shared<ECTextLetter>(); };
  for (int i = 0; i < prefix; ++i) out.append(existing(i));
  for (int i = prefix; i < after.size() - suffix; ++i) out.append(std::make_shared<ECTextLetter>());
  for (int i = 0; i < suffix; ++i) out.append(existing(int(before.size()) - suffix + i));
  return out;
}

void ECTextContainer::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  // The letter selection is the canvas's, not the text's: the owner neither redraws nor counts a change.
  // Its editor is told of every change, also one that leaves the descriptions equal (other targets).
  if (key == QLatin1String("selectedLetters")) {
    announceChange(kSelectionDescriptionsKey, QVariant());
    return;
  }
  // The descriptions derive from the selection, so the owner is not told of them either.
  if (key == kSelectionDescriptionsKey) return;
  // The selection is read through the letter list, so a new list can drop picked letters or move
  // them.
  if (key == QLatin1String("letters") && !m_selectedLetters.isEmpty()) announceChange(QStringLiteral("selectedLetters"), QVariant());
  const ECUndoManager* undo = undoManagerForRegistration();
  const bool replaying = undo && (undo->isUndoing() || undo->isRedoing());
  if (key == QLatin1String("text") && !replaying) {
    // The letters follow the text in the same undo step; undo and redo restore them with their own entry.
    setValueForKey(QStringLiteral("letters"), QVariant::fromValue(lettersMatching(oldValue.toString(), newValue.toString())));
  }
  // On a text change outside undo and redo the letters were set just above, so the delegate finds
  // both in step when it hears of the text.
  if (m_delegate) m_delegate->textContainerDidChange(this, key);
}

void ECTextContainer::letterDidChange() {
  // Inside setLetterTransforms the change is only noted; the delegate is told once at the end.
  if (m_letterBatchDepth > 0) {
    m_letterBatchChanged = true;
    return;
  }
  if (m_delegate) m_delegate->textContainerDidChange(this, QStringLiteral("letters"));
}

void ECTextContainer::resetAllLetterTransformProperties() {
  ECUndoGroupGuard group(undoManagerForRegistration());
  LetterTransformList identity;
  // Lists each letter, also untouched ones: setLetterTransforms leaves out those that do not
  // change, so resetting a text without transforms registers nothing.
  for (const auto& letter : letters()) identity.append({letter, ECTextLetterTransform()});
  setLetterTransforms(identity);
}

// Changes many letters as one step, with one undo entry and one notice to the delegate. Each
// letter still announces its own properties, so their observers stay current.
void ECTextContainer::setLetterTransforms(const LetterTransformList& transforms) {
  LetterTransformList previous;
  ++m_letterBatchDepth;
  for (const auto& entry : transforms) {
    const auto& letter = entry.first;  // a named reference: lambdas may not capture structured bindings in clang 14
    const auto& value = entry.second;
    // An undo entry may name letters that have since left this container; they are skipped.
    if (!letter || letter->m_container != this) continue;
    const ECTextLetterTransform before = letter->transform();
    ECTextLetterTransform wanted = value;
    // The offset has no limits in its field, unlike rotation and scale, so a value that is not
    // finite is caught here and the old offset stays.
    if (!std::isfinite(wanted.offset.x()) || !std::isfinite(wanted.offset.y())) wanted.offset = before.offset;
    bool changed = false;
    auto store = [&](const QString& key, const QVariant& oldValue, const QVariant& value) {
      const QVariant was = letter->valueForKey(key);
      // Storing may refuse or adjust a value, so the value read back decides whether the letter
      // changed, not the one asked for.
      if (!letter->storeValueForKey(key, value) || letter->valueForKey(key) == was) return;
      changed = true;
      letter->announceChange(key, oldValue);
    };
    store(QStringLiteral("letterOffset"), before.offset, wanted.offset);
    store(QStringLiteral("letterRotation"), before.rotation, wanted.rotation);
    store(QStringLiteral("letterScale"), before.scale, wanted.scale);
    if (changed) previous.append({letter, before});
  }
  --m_letterBatchDepth;
  // When no letter changed there is neither an undo entry nor a notice.
  if (previous.isEmpty()) {
    if (m_letterBatchDepth == 0) m_letterBatchChanged = false;
    return;
  }
  // One entry puts every letter back; undoing registers the way forward again through this same call.
  const ECWeak<ECTextContainer> weak = std::static_pointer_cast<ECTextContainer>(shared_from_this());
  // The entry holds the container weakly and does nothing once it is gone. It holds the letters
  // themselves, so undo reaches the same objects even if their positions have changed.
  registerUndo(
      [weak, previous] {
        if (const auto self = weak.lock()) self->setLetterTransforms(previous);
      },
      QStringLiteral("letters"));
  // The depth must be back at 0 here, or letterDidChange would only note the change again.
  if (m_letterBatchDepth == 0) {
    m_letterBatchChanged = false;
    letterDidChange();
  }
}

QList<int> ECTextContainer::selectedLetterIndexes() const {
  auto guard = lockState();
  // The picked letters once, then the letters once in text order, whatever order they were picked in: the
  // canvas asks at every step of a drag.
  std::vector<const ECObject*> picked;
  picked.reserve(size_t(m_selectedLetters.size()));
  for (const auto& weak : m_selectedLetters) {
    // Letters that no longer exist are passed over.
    if (const auto letter = weak.lock()) picked.push_back(letter.get());
  }
  // Sorted by address only to allow the binary search below. The result follows the text: picking
  // letter 5 and then letter 1 gives 1, 5.
  std::sort(picked.begin(), picked.end());
  QList<int> out;
  if (picked.empty()) return out;
  for (qsizetype i = 0; i < m_letters.size(); ++i) {
    if (std::binary_search(picked.begin(), picked.end(), m_letters[i].get())) out.append(int(i));
  }
  return out;
}

QList<ECRef<ECTextLetter>> ECTextContainer::selectedLetters() const {
  // Held across both steps so that the indexes still fit the list. selectedLetterIndexes locks
  // again inside, so the lock must let the same thread in twice.
  auto guard = lockState();
  QList<ECRef<ECTextLetter>> out;
  for (const int i : selectedLetterIndexes()) out.append(std::static_pointer_cast<ECTextLetter>(m_letters[i]));
  return out;
}

void ECTextContainer::setSelectedLetters(const QList<ECRef<ECTextLetter>>& letters) {
  ECObjectList list;
  for (const auto& l : letters) {
    // Null letters and repeats are dropped before comparing, so they alone do not count as a new
    // selection.
    if (l && !list.contains(l)) list.append(l);
  }
  ECObjectList current;
  for (const auto& l : selectedLetters()) current.append(l);
  if (list == current) return;
  setValueForKey(QStringLiteral("selectedLetters"), QVariant::fromValue(list));
}

QVariantList ECTextContainer::selectedLettersEditDescriptions() const {
  const auto letters = selectedLetters();
  if (letters.isEmpty()) return {};
  // Written on every selected letter; the first one supplies the class and the limits.
  const ECTextLetter& letter = *letters.first();
  using D = ECValueDescription;
  return {D::point(letter, "letterOffset", 300, "_TextLetter_Offset").usage(ValueDescriptionUsage::Position).deltas(),
          D::slider(letter, "letterRotation", 299, "_TextLetter_Rotation").deltas(),
          D::slider(letter, "letterScale", 298, "_TextLetter_Scale")};
}

void ECTextContainer::didCopy() {
  // A copy's letters were copied with the list; they belong to the copy.
  for (const auto& l : m_letters) std::static_pointer_cast<ECTextLetter>(l)->setContainer(this);
}

ECUndoManager* ECTextContainer::undoManagerForRegistration() const {
  // Null without a delegate, hence also after teardown; didChangeValueForKey checks for that.
  return m_delegate ? m_delegate->undoManagerForTextContainer(this) : nullptr;
}

// The highest serial among the container and its letters, so a change to a single letter shows: a
// container at 12 with letters at 9 and 15 gives 15. This relies on a changed object getting a
// higher serial than the others had before.
quint64 ECTextContainer::layoutInputSerial() const {
  auto guard = lockState();
  quint64 serial = stateSerial();
  for (const auto& l : m_letters) serial = std::max(serial, l->stateSerial());
  return serial;
}

// Copies what the layout reads under one lock, so text and letters come from the same moment. A
// new property that affects the layout has to be added here.
ECTextLayoutInput ECTextContainer::layoutInput() const {
  auto guard = lockState();
  ECTextLayoutInput in;
  in.text = m_text;
  in.font = m_font;
  in.fontSize = m_font.pointSizeF();
  in.alignment = m_alignment;
  in.lineSpacing = m_lineSpacing;
  in.letterSpacing = m_letterSpacing;
  in.letters.reserve(m_letters.size());
  for (const auto& l : m_letters) {
    const auto letter = std::static_pointer_cast<ECTextLetter>(l);
    // Each letter has its own lock, taken while the container's is held; code that needs both
    // should keep that order.
    auto letterGuard = letter->lockState();
    in.letters.append(letter->transform());
  }
  return in;
}
