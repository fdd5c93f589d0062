/*
 * Holds the text of a typography request as lists of letters, one list each for name, initials and
 * tagline, where a letter is one character or a separator. Text enters through setText, which
 * splits it into letters; later edits build a changed copy of the list and hand it to
 * replaceLetters, which stores it, ties the letters to the component and announces the change. For
 * generation, copyTrimmed duplicates the three components and trims the duplicates, leaving the
 * original untouched. Copied letters keep a source identity that links them to the letters they
 * came from.
 */
#include "ECObjectsContainerNameTypographySuggestionsGeneratorInput.h"

#include <algorithm>

using BaseLetter = ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentBaseLetter;
using TextLetter = ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentTextLetter;
using SeparatorLetter = ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentSeparatorLetter;
using Component = ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent;
using Input = ECObjectsContainerNameTypographySuggestionsGeneratorInput;

// The registry serves observation only: none of these is archived or made from a name.

const ECClassInfo& BaseLetter::staticClassInfo() {
  static const ECClassInfo* info =
      ECClassBuilder<BaseLetter>("ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentBaseLetter",
                                 &ECObject::staticClassInfo())
          .build();
  return *info;
}

BaseLetter::ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentBaseLetter(Component* component)
    : m_component(component) {}

const ECClassInfo& TextLetter::staticClassInfo() {
  // Built on the first call and then reused. Passing the address of the base's staticClassInfo()
  // result runs that function first, so a parent's info exists before its subclass is built.
  static const ECClassInfo* info =
      ECClassBuilder<TextLetter>("ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentTextLetter",
                                 &BaseLetter::staticClassInfo())
          .field("letter", &TextLetter::m_letter, {.flags = 0})
          .build();
  return *info;
}

TextLetter::ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentTextLetter(Component* component,
                                                                                         const QString& letter)
    : BaseLetter(component), m_letter(firstCharacter(letter)) {}

// Sets by key instead of assigning m_letter, so the change goes through the registered field.
// Longer input is cut to its first character.
void TextLetter::setLetter(const QString& letter) { setValueForKey(QStringLiteral("letter"), firstCharacter(letter)); }

// Composes before cutting, so "e" followed by U+0301 gives the single character "é". Where no
// composed form exists the combining mark is lost, as one code point is kept.
QString TextLetter::firstCharacter(const QString& text) {
  const QString nfc = text.normalized(QString::NormalizationForm_C);
  if (nfc.isEmpty()) return QString();
  // A code point above U+FFFF takes two UTF-16 units: U+1F600 gives length 2, "A" gives 1.
  const int length = nfc.at(0).isHighSurrogate() && nfc.size() > 1 && nfc.at(1).isLowSurrogate() ? 2 : 1;
  if (length == 1 && nfc.at(0).isSurrogate()) return QString();  // half a pair is no character
  return nfc.left(length);
}

const ECClassInfo& SeparatorLetter::staticClassInfo() {
  static const ECClassInfo* info =
      ECClassBuilder<SeparatorLetter>(
          "ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentSeparatorLetter",
          &BaseLetter::staticClassInfo())
          .build();
  return *info;
}

SeparatorLetter::ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentSeparatorLetter(Component* component)
    : BaseLetter(component) {}

// --- Component -------------------------------------------------------------------------------------------------

const ECClassInfo& Component::staticClassInfo() {
  static const ECClassInfo* info =
      ECClassBuilder<Component>("ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent",
                                &ECObject::staticClassInfo())
          .field("letters", &Component::m_letters, {.flags = ECPropertyReadOnly})
          .build();
  return *info;
}

Component::ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent() = default;

QList<ECTypographyLetterRef> Component::letters() const {
  QList<ECTypographyLetterRef> out;
  out.reserve(m_letters.size());
  // The cast is unchecked: it relies on m_letters holding nothing but BaseLetter objects, which
  // whoever fills the list must keep true.
  for (const auto& o : m_letters) out.append(std::static_pointer_cast<BaseLetter>(o));
  return out;
}

void Component::replaceLetters(const ECObjectList& letters) {
  // Taken before the assignment below, because the announcement needs the previous list.
  const QVariant old = QVariant::fromValue(m_letters);
  m_letters = letters;
  for (const auto& o : m_letters) std::static_pointer_cast<BaseLetter>(o)->m_component = this;
  announceChange(QStringLiteral("letters"), old);
}

bool Component::addLetterAtIndex(const ECTypographyLetterRef& letter, int index) {
  if (!letter) return false;
  ECObjectList next = m_letters;
  // A letter already in the list is moved, not added twice. A move works even at the maximum
  // count, since the list does not grow.
  const qsizetype existing = next.indexOf(letter);
  if (existing >= 0) {
    next.removeAt(existing);
    // The index counts positions before the removal. Moving A to 3 in A B C D first leaves B C D,
    // so the index drops to 2 and the result is B C A D, with A still just ahead of D.
    if (existing < index) --index;
  } else if (next.size() >= maximumLetterCount) {
    return false;
  }
  // A negative index inserts at the front, one past the end appends.
  next.insert(std::clamp<qsizetype>(index, 0, next.size()), letter);
  replaceLetters(next);
  return true;
}

void Component::removeLetter(const ECTypographyLetterRef& letter) {
  const qsizetype i = m_letters.indexOf(letter);
  if (i < 0) return;
  ECObjectList next = m_letters;
  next.removeAt(i);
  replaceLetters(next);
}

void Component::removeLettersInRange(int start, int length) {
  const qsizetype from = std::clamp<qsizetype>(start, 0, m_letters.size());
  // Widened before adding so that a large start and length cannot overflow int. Start -2 with
  // length 5 ends at 3, so letters 0 to 2 are removed; a negative length removes nothing.
  const qsizetype to = std::clamp<qsizetype>(qsizetype(start) + std::max(0, length), from, m_letters.size());
  if (to <= from) return;
  ECObjectList next = m_letters;
  next.remove(from, to - from);
  replaceLetters(next);
}

void Component::removeAllLetters() {
  if (!m_letters.isEmpty()) replaceLetters({});
}

QString Component::stringOfTextLetterCharactersInRange(int start, int length) const {
  const qsizetype from = std::clamp<qsizetype>(start, 0, m_letters.size());
  const qsizetype to = std::clamp<qsizetype>(qsizetype(start) + std::max(0, length), from, m_letters.size());
  QString out;
  for (qsizetype i = from; i < to; ++i) {
    // Positions count separators although the output leaves them out: start 0, length 3 on "A B"
    // gives "AB".
    const auto* letter = static_cast<const BaseLetter*>(m_letters[i].get());
    if (!letter->isSeparator()) out += letter->character();
  }
  return out;
}

QString Component::text() const {
  QString out;
  for (const auto& o : m_letters) out += static_cast<const BaseLetter*>(o.get())->character();
  return out;
}

QList<ECTypographyLetterRef> Component::lettersForText(const QString& text, bool skipSeparators, int maximum,
                                                      bool* cut) {
  const QString nfc = text.normalized(QString::NormalizationForm_C);
  QList<ECTypographyLetterRef> out;
  if (cut) *cut = false;
  for (qsizetype i = 0; i < nfc.size(); ++i) {
    const bool pair = nfc.at(i).isHighSurrogate() && i + 1 < nfc.size() && nfc.at(i + 1).isLowSurrogate();
    const char32_t code = pair ? QChar::surrogateToUcs4(nfc.at(i), nfc.at(i + 1)) : nfc.at(i).unicode();
    const QString character = nfc.mid(i, pair ? 2 : 1);
    if (pair) ++i;
    // Other spaces, such as U+00A0, are not separators here; they become text letters, which
    // trimWhitespaces keeps.
    const bool separator =
        code == '\t' || code == '\n' || code == '\r' || code == 0x2028 || code == 0x2029 || code == ' ';
    // Separators are decided first because tab and newline are control characters too and would
    // otherwise be dropped. For a pair, i already stands on the low half, hence the !pair test.
    const bool dropped =
        separator ? skipSeparators : QChar::category(code) == QChar::Other_Control || (!pair && nfc.at(i).isSurrogate());
    if (dropped) continue;
    // Checked after the drops, so a cut is reported only when a letter that would have been kept
    // is left out. A negative maximum means no limit.
    if (maximum >= 0 && out.size() >= maximum) {
      if (cut) *cut = true;
      break;
    }
    if (separator) {
      out.append(std::make_shared<SeparatorLetter>(this));
    } else {
      out.append(std::make_shared<TextLetter>(this, character));
    }
  }
  return out;
}

// False means the text was too long; the letters that fit are set all the same.
bool Component::setText(const QString& text) {
  bool cut = false;
  ECObjectList next;
  for (const auto& letter : lettersForText(text, false, maximumLetterCount, &cut)) next.append(letter);
  replaceLetters(next);
  return !cut;
}

ECTypographyComponentRef Component::copyComponent() const {
  auto copy = std::make_shared<Component>();
  for (const auto& o : m_letters) {
    const auto* letter = static_cast<const BaseLetter*>(o.get());
    ECRef<BaseLetter> c;
    if (letter->isSeparator())
      c = std::make_shared<SeparatorLetter>(copy.get());
    else
      c = std::make_shared<TextLetter>(copy.get(), letter->character());
    c->m_sourceIdentity = letter->sourceIdentity();
    // Appended directly, without an announcement, since nobody else holds the new component yet.
    copy->m_letters.append(c);
  }
  return copy;
}

void Component::trimWhitespaces() {
  qsizetype from = 0, to = m_letters.size();
  auto separator = [&](qsizetype i) { return static_cast<const BaseLetter*>(m_letters[i].get())->isSeparator(); };
  while (from < to && separator(from)) ++from;
  while (to > from && separator(to - 1)) --to;
  // Nothing to trim, so no change is announced. If the list is all separators, from meets to and
  // the result is empty; separators between letters stay.
  if (from == 0 && to == m_letters.size()) return;
  replaceLetters(m_letters.mid(from, to - from));
}

// --- Input -----------------------------------------------------------------------------------------------------

Input::ECObjectsContainerNameTypographySuggestionsGeneratorInput()
    : m_name(std::make_shared<Component>()),
      m_initials(std::make_shared<Component>()),
      m_tagline(std::make_shared<Component>()) {}

ECTypographyInputRef Input::copyTrimmed() const {
  auto copy = std::make_shared<Input>();
  copy->m_name = m_name->copyComponent();
  copy->m_initials = m_initials->copyComponent();
  copy->m_tagline = m_tagline->copyComponent();
  for (const auto& c : {copy->m_name, copy->m_initials, copy->m_tagline}) c->trimWhitespaces();
  return copy;
}
