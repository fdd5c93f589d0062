#include "ECTextContainer.h"

#include "ECUndoManager.h"

#include <cmath>

namespace {
constexpr double kMinFontSize = 4;
constexpr double kMaxFontSize = 1000;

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

QString ECTextLetter::character() const {
  if (!m_container) return {};
  const QList<ECRef<ECTextLetter>> all = m_container->letters();
  const QStringList characters = ECSplitIntoLetters(m_container->text());
  for (int i = 0; i < all.size() && i < characters.size(); ++i) {
    if (all[i].get() == this) return characters[i];
  }
  return {};
}

ECUndoManager* ECTextLetter::undoManagerForRegistration() const {
  return m_container ? m_container->undoManagerForRegistration() : nullptr;
}

void ECTextLetter::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  if (m_container) m_container->letterDidChange();
}

// --- Container -------------------------------------------------------------------------------------------

const ECClassInfo& ECTextContainer::staticClassInfo() {
  using C = ECTextContainer;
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
          .build();
  return *info;
}

ECTextContainer::ECTextContainer() : m_font(defaultFont()) {}

ECTextContainer::~ECTextContainer() {
  for (const auto& l : m_letters) {
    if (auto letter = std::dynamic_pointer_cast<ECTextLetter>(l)) letter->setContainer(nullptr);
  }
}

void ECTextContainer::initialize(const QString& text, double fontSize) {
  storeValueForKey(QStringLiteral("text"), text);
  storeValueForKey(QStringLiteral("fontSize"), fontSize);
  storeValueForKey(QStringLiteral("letters"), QVariant::fromValue(lettersMatching(QString(), text)));
}

void ECTextContainer::teardown() {
  m_delegate = nullptr;
  ECObject::teardown();
}

void ECTextContainer::storeFont(const QFont& font) {
  QFont f = font;
  double size = f.pointSizeF() > 0 ? f.pointSizeF() : (f.pixelSize() > 0 ? f.pixelSize() : m_font.pointSizeF());
  if (!std::isfinite(size)) size = m_font.pointSizeF();
  f.setPointSizeF(std::clamp(size, kMinFontSize, kMaxFontSize));
  m_font = f;
}

void ECTextContainer::storeLetters(const ECObjectList& letters) {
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

ECObjectList ECTextContainer::lettersMatching(const QString& oldText, const QString& newText) const {
  // Letters before and after the edited stretch keep their transforms; the stretch gets fresh letters.
  const QStringList before = ECSplitIntoLetters(oldText), after = ECSplitIntoLetters(newText);
  int prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  int suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  ECObjectList out;
  auto existing = [this](int i) -> ECObjectRef { return i < m_letters.size() ? m_letters[i] : std::make_shared<ECTextLetter>(); };
  for (int i = 0; i < prefix; ++i) out.append(existing(i));
  for (int i = prefix; i < after.size() - suffix; ++i) out.append(std::make_shared<ECTextLetter>());
  for (int i = 0; i < suffix; ++i) out.append(existing(int(before.size()) - suffix + i));
  return out;
}

void ECTextContainer::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  const ECUndoManager* undo = undoManagerForRegistration();
  const bool replaying = undo && (undo->isUndoing() || undo->isRedoing());
  if (key == QLatin1String("text") && !replaying) {
    // The letters follow the text in the same undo step; undo and redo restore them with their own entry.
    setValueForKey(QStringLiteral("letters"), QVariant::fromValue(lettersMatching(oldValue.toString(), newValue.toString())));
  }
  if (m_delegate) m_delegate->textContainerDidChange(this, key);
}

void ECTextContainer::letterDidChange() {
  if (m_delegate) m_delegate->textContainerDidChange(this, QStringLiteral("letters"));
}

void ECTextContainer::resetAllLetterTransformProperties() {
  ECUndoGroupGuard group(undoManagerForRegistration());
  for (const auto& letter : letters()) {
    letter->setValueForKey(QStringLiteral("letterOffset"), QPointF());
    letter->setValueForKey(QStringLiteral("letterRotation"), 0.0);
    letter->setValueForKey(QStringLiteral("letterScale"), 1.0);
  }
}

void ECTextContainer::didCopy() {
  // A copy's letters were copied with the list; they belong to the copy.
  for (const auto& l : m_letters) std::static_pointer_cast<ECTextLetter>(l)->setContainer(this);
}

ECUndoManager* ECTextContainer::undoManagerForRegistration() const {
  return m_delegate ? m_delegate->undoManagerForTextContainer(this) : nullptr;
}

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
    auto letterGuard = letter->lockState();
    in.letters.append(letter->transform());
  }
  return in;
}
