/*
 * Finds the letters of a typography result that can be set differently, lists the other faces and
 * the other case for each, and applies the one that is chosen. A caller gets the letters with
 * their rectangles, asks for the substitutes of one letter, and hands a substitute back. Letters
 * are looked up by the identity of the input letter, which each substitute carries, so a choice
 * finds its letter again in the current result. Applying a choice edits a copy, makes it the
 * current result, raises a counter and then announces it; later queries read the new result.
 */
#include "ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManager.h"

#include "ECBaseFilter.h"
#include "ECDocument.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"

#include <QRawFont>
#include <array>
#include <utility>

using Manager = ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManager;
using Substitute = ECObjectsContainerNameTypographySuggestionsGeneratorSubstituteLetter;
using TextLetter = ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentTextLetter;
using LetterInformation = ECObjectsContainerNameTypographySuggestionsGeneratorLetterInformation;
using Role = ECObjectsContainerNameTypographySuggestionsGenerator::FontRole;

namespace {
// The order counts twice: categories are listed in it, and a family that serves two roles is
// offered under the earlier one.
constexpr std::array<std::pair<Role, const char*>, 6> kRoles{{{Role::Sans, "sans"},
                                                              {Role::Serif, "serif"},
                                                              {Role::Geometric, "geometric"},
                                                              {Role::CondensedDisplay, "condensedDisplay"},
                                                              {Role::Rounded, "rounded"},
                                                              {Role::Script, "script"}}};

// Null both when the letter has no object and when its object is not a text object; such letters
// are left out of substitution.
ECTextObject* textOf(const LetterInformation& info) { return dynamic_cast<ECTextObject*>(info.letterObject.get()); }

// The upright face of family nearest the regular weight, when installed.
std::optional<ECFontFace> regularFace(const QList<ECFontFace>& faces, const QString& family) {
  const ECFontFace* best = nullptr;
  auto cost = [](const ECFontFace& f) {
    // The 1000 outweighs the distance between weights: an upright face at 900 costs 500 and beats
    // an italic at 400, which costs 1000. An italic is still picked when the family has nothing
    // upright. On a tie the face listed first stays.
    return std::abs(f.weight - QFont::Normal) + (f.style != QFont::StyleNormal ? 1000 : 0);
  };
  for (const ECFontFace& f : faces)
    if (f.familyName == family && (!best || cost(f) < cost(*best))) best = &f;
  if (!best) return std::nullopt;
  return *best;
}

// Where a one-line text's base line lies below its top (points).
double baselineOf(const ECTextObject& text) {
  const ECTextGlyphLayout glyphs = ECLayOutGlyphs(text.textContainer()->layoutInput());
  return glyphs.letterOrigins.isEmpty() ? 0 : glyphs.letterOrigins.first().y();
}

// Checks by code point, so a character outside the basic plane is looked up whole and not as two
// surrogates. Coverage does not depend on the size, so one fixed size serves. A font that cannot
// be loaded covers nothing.
bool covers(const ECFontFace& face, const QString& character) {
  const QRawFont raw = QRawFont::fromFont(face.font(48));
  if (!raw.isValid()) return false;
  for (char32_t c : character.toUcs4())
    if (!raw.supportsCharacter(uint(c))) return false;
  return true;
}
}  // namespace

// --- Substitute letter -----------------------------------------------------------------------------------------

const ECClassInfo& Substitute::staticClassInfo() {
  static const ECClassInfo* info =
      ECClassBuilder<Substitute>("ECObjectsContainerNameTypographySuggestionsGeneratorSubstituteLetter",
                                 &TextLetter::staticClassInfo())
          .build();
  return *info;
}

// The substitute belongs to no component and sets no source identity here; identifier() is what
// leads back to the input letter.
Substitute::ECObjectsContainerNameTypographySuggestionsGeneratorSubstituteLetter(qint64 identifier,
                                                                                 const QString& letter,
                                                                                 const ECFontFace& face)
    : TextLetter(nullptr, letter), m_identifier(identifier), m_face(face) {}

ECRef<ECBaseObject> Substitute::objectToUseAsSubstitutionWithAdditionalLetterInformation(
    const LetterInformation& information) const {
  const ECTextObject* original = textOf(information);
  if (!original) return nullptr;
  auto t = std::make_shared<ECTextObject>();
  const double size = original->textContainer()->fontSize();
  t->textContainer()->setFont(m_face.font(size));
  t->textContainer()->setFontSize(size);
  t->textContainer()->setText(letter());
  // The filters are copied, so the new object does not share filter objects with the letter in the
  // result.
  for (const auto& f : original->filters()) t->addFilter(f->copyAs<ECBaseFilter>());
  // Placed from the corner of the original's mask rectangle; there is no base line alignment here,
  // unlike in a real substitution.
  t->setPosition(original->maskRect().topLeft());
  return t;
}

// --- Manager ---------------------------------------------------------------------------------------------------

const ECClassInfo& Manager::staticClassInfo() {
  // "result" is announced with each new result; its value counts them.
  static const ECClassInfo* info =
      ECClassBuilder<Manager>("ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManager",
                              &ECObject::staticClassInfo())
          .field("result", &Manager::m_serial, {.flags = ECPropertyReadOnly})
          .build();
  return *info;
}

// A null result is accepted: the queries then answer empty and a substitution does nothing.
Manager::ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManager(
    const ECTypographyResultRef& result)
    : m_result(result) {}

void Manager::teardown() {
  m_result.reset();
  ECObject::teardown();
}

bool Manager::canUseTextSubstitutionInResult(const ECTypographyResultRef& result) {
  if (!result || !result->setsNameLetterByLetter()) return false;
  return std::any_of(result->m_letters.begin(), result->m_letters.end(),
                     [](const LetterInformation& i) { return textOf(i); });
}

// The pointer leads into the current result's letter list, so it must not be used once m_result is
// replaced. The first match wins, and a match has a text object, which lets callers use textOf
// without a null check.
const LetterInformation* Manager::information(qint64 identifier) const {
  if (!m_result) return nullptr;
  // Read only: a detach here would write the list that a worker copying the result reads meanwhile.
  for (const LetterInformation& i : std::as_const(m_result->m_letters))
    if (i.inputLetterIdentity == identifier && textOf(i)) return &i;
  return nullptr;
}

QList<ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManagerInformation>
Manager::generateAllInputVisualizationInformations() const {
  QList<ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManagerInformation> out;
  if (!canUseTextSubstitutionInResult(m_result)) return out;
  for (const LetterInformation& i : std::as_const(m_result->m_letters)) {
    if (!textOf(i)) continue;
    auto letter = std::make_shared<TextLetter>(nullptr, i.character);
    // The lookup below goes by source identity; without this line it would use the new letter's
    // own identity and find nothing.
    letter->setSourceIdentity(i.inputLetterIdentity);
    QStringList keys;
    // The whole list of substitutes is built just to learn whether there are any, so the font
    // catalogue is walked for each letter.
    if (allSubstitutionLettersByCategoryForLetter(letter, &keys).isEmpty()) continue;
    out.append({i.rectInCanvas, letter, i.inputLetterIdentity});
  }
  return out;
}

// QMap orders its keys alphabetically, which would put "condensedDisplay" before "sans";
// sortedKeys keeps the order in which the categories were first filled. It is cleared before the
// early return, so the caller is not left with keys from an earlier letter.
QMap<QString, QList<ECTypographySubstituteRef>> Manager::allSubstitutionLettersByCategoryForLetter(
    const ECTypographyLetterRef& letter, QStringList* sortedKeys) const {
  QMap<QString, QList<ECTypographySubstituteRef>> out;
  if (sortedKeys) sortedKeys->clear();
  const LetterInformation* info = letter ? information(letter->sourceIdentity()) : nullptr;
  if (!info) return out;
  const ECTextObject* text = textOf(*info);
  // Read from the drawn object and not from info->character, which a substitution leaves as it
  // was: an "a" already changed to "A" is offered "a" next.
  const QString shown = text->textContainer()->text();
  const QList<ECFontFace> faces = ECFontCatalogue::sharedCatalogue()->faces();
  auto add = [&](const QString& key, const ECTypographySubstituteRef& s) {
    // Has to be tested before out[key] below, which creates the entry.
    if (!out.contains(key) && sortedKeys) sortedKeys->append(key);
    out[key].append(s);
  };
  // The other case, in the face it is set in now.
  const QString other = shown == shown.toUpper() ? shown.toLower() : shown.toUpper();
  // Characters without case, such as digits, come back unchanged and get no "case" entry.
  if (other != shown) {
    if (const auto face = regularFace(faces, info->fontFamily); face && covers(*face, other))
      add(QStringLiteral("case"), std::make_shared<Substitute>(info->inputLetterIdentity, other, *face));
  }
  for (const auto& [role, key] : kRoles) {
    for (const QString& family : ECObjectsContainerNameTypographySuggestionsGenerator::familiesForRole(role)) {
      if (family == info->fontFamily) continue;
      const auto face = regularFace(faces, family);
      if (!face || !covers(*face, shown)) continue;
      bool listed = false;  // a family serving two roles is offered once
      for (const auto& list : std::as_const(out))
        for (const auto& s : list) listed |= s->face().familyName == family && s->letter() == shown;
      if (!listed) add(QString::fromLatin1(key), std::make_shared<Substitute>(info->inputLetterIdentity, shown, *face));
    }
  }
  return out;
}

// All checks come before m_result is touched, so a substitute that no longer fits its letter
// leaves the result alone and announces nothing.
void Manager::substituteLetterWithSameIdentifierInInputWithLetter(const ECTypographySubstituteRef& substitute) {
  const LetterInformation* info = substitute ? information(substitute->identifier()) : nullptr;
  if (!info || info->memberIndex < 0) return;
  const auto next = m_result->copyResult();
  const auto group = std::dynamic_pointer_cast<ECGroupObject>(next->m_logo);
  if (!group || info->memberIndex >= group->subObjects().size()) return;
  // The list holds references into the copied logo, so changing a member here changes the new
  // result and not the old one.
  const ECBaseObjectList members = group->subObjects();
  auto* target = dynamic_cast<ECTextObject*>(members[info->memberIndex].get());
  if (!target) return;
  // The letter takes the substitute's face and character and stays on its line's base line (faces rise
  // above it by different heights); the letters after it on its line move by the change of its width, so the
  // spacing stays.
  const double before = target->size().width();
  const double baseline = baselineOf(*target);
  const double size = target->textContainer()->fontSize();
  target->textContainer()->setFont(substitute->face().font(size));
  target->textContainer()->setFontSize(size);
  target->textContainer()->setText(substitute->letter());
  target->moveByDelta(QPointF(0, baseline - baselineOf(*target)));
  const double delta = target->size().width() - before;
  // Walks the old result's letters, whose rectangles still show the places before the change,
  // while the objects moved belong to the copy. A width going from 30 to 26 gives a delta of -4,
  // so the letters to the right on this line move 4 to the left; the replaced letter itself fails
  // the x test.
  for (const LetterInformation& other : std::as_const(m_result->m_letters)) {
    if (other.line == info->line && other.memberIndex >= 0 && other.memberIndex < members.size() &&
        other.rectInCanvas.x() > info->rectInCanvas.x())
      members[other.memberIndex]->moveByDelta(QPointF(delta, 0));
  }
  // Runs after all moves, because the next substitution compares these rectangles to tell which
  // letters follow. The family changes only where identity and member index both match.
  for (LetterInformation& l : next->m_letters) {
    if (l.letterObject) l.rectInCanvas = l.letterObject->maskRect();
    if (l.inputLetterIdentity == info->inputLetterIdentity && l.memberIndex == info->memberIndex)
      l.fontFamily = substitute->face().familyName;
  }
  if (!next->m_families.contains(substitute->face().familyName)) next->m_families.append(substitute->face().familyName);
  const QVariant old = QVariant::fromValue(m_serial);
  // info points into the old result's letters, so this must come after its last use. Observers are
  // told only when the result and the counter are both new.
  m_result = next;
  ++m_serial;
  announceChange(QStringLiteral("result"), old);
}
