/*
 * Turns a name, its initials and a tagline into small logo documents in five categories, and links
 * the letters of each back to the input letters they came from. A request is frozen into a Run,
 * waits for the font catalogue if that is not loaded yet, and then computes on a pool thread; a
 * future watcher brings the list back to the thread that started it. There one maker per category
 * runs in parallel, picks faces and colours with its own random generator and places text and
 * shapes through ECTypographyLayout. A maker calls finish last, since that step centres the
 * members and records where the letters ended up. Results can later be copied, grouped by category
 * or asked which colour lies behind an object.
 */
#include "ECObjectsContainerNameTypographySuggestionsGenerator.h"

#include "ECBackgroundObject.h"
#include "ECDocument.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECParallel.h"
#include "ECRectObject.h"
#include "ECRegularConvexObject.h"
#include "ECBaseShapeObject.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "OVRandomHelper.h"

#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QHash>
#include <QRawFont>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <array>
#include <random>

using Generator = ECObjectsContainerNameTypographySuggestionsGenerator;
using Result = ECObjectsContainerNameTypographySuggestionsGeneratorResult;
using Input = ECObjectsContainerNameTypographySuggestionsGeneratorInput;
using LetterInformation = ECObjectsContainerNameTypographySuggestionsGeneratorLetterInformation;
using Role = Generator::FontRole;

namespace {
// The size a layout starts with. finish replaces it by one that fits the logo, and uses half of
// each side, 300 by 200, as the smallest canvas.
const QSizeF kCanvas(600, 400);

// Display order; each needs what its predicate asks of the input.
struct Category {
  // Must equal the string the category's maker gives its Layout:
  // orderedResultDictionaryByCategoryName compares the two and leaves out results that match no
  // entry.
  const char* key;
  const char* textKey;
};
constexpr std::array<Category, 5> kCategories{{{"wordmark", "_TypographySuggestions_Category_Wordmark"},
                                               {"tagline", "_TypographySuggestions_Category_Tagline"},
                                               {"monogram", "_TypographySuggestions_Category_Monogram"},
                                               {"initialsWithName", "_TypographySuggestions_Category_InitialsWithName"},
                                               {"badge", "_TypographySuggestions_Category_Badge"}}};

// Ink and accent pairs that read on white.
constexpr std::array<std::pair<QRgb, QRgb>, 7> kPalettes{{{0xff1f3a5f, 0xffc9a227},
                                                          {0xff2b2b2b, 0xffc0583a},
                                                          {0xff2e5e4e, 0xffd9a441},
                                                          {0xff7a1f2b, 0xff3c3c3c},
                                                          {0xff1f7a7a, 0xfff2a541},
                                                          {0xff4a2c6f, 0xffe0607e},
                                                          {0xff0d5c91, 0xff5bb5a2}}};

QString characters(const ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent& component) {
  return component.text();
}

// Faces by family, and which cover a text; one picker per run, used by one worker at a time per category.
class FacePicker {
 public:
  // Each family keeps the order of faces, which decides between faces of equal cost in faceOf.
  explicit FacePicker(const QList<ECFontFace>& faces) {
    for (const ECFontFace& f : faces) m_byFamily[f.familyName].append(f);
  }

  // One of the role's installed families that covers text, drawn by the run's generator; else DejaVu Sans
  // or Serif, else any.
  ECFontFace pick(Role role, const QString& text, bool bold, std::mt19937_64& rng) {
    // Only families that are installed and cover the text enter the draw. The generator advances
    // once if there is a candidate and not at all otherwise, so the installed fonts also influence
    // the later draws of the same category.
    QList<ECFontFace> candidates;
    for (const QString& family : Generator::familiesForRole(role)) {
      if (const auto face = faceOf(family, bold); face && covers(*face, text)) candidates.append(*face);
    }
    if (!candidates.isEmpty()) return candidates[qsizetype(rng() % quint64(candidates.size()))];
    const QString fallback = role == Role::Serif ? QStringLiteral("DejaVu Serif") : QStringLiteral("DejaVu Sans");
    // The role's fallback must still cover the text, but the DejaVu Sans after it is taken without
    // that check, so text that no face covers still gets a face.
    if (const auto face = faceOf(fallback, bold); face && covers(*face, text)) return *face;
    if (const auto face = faceOf(QStringLiteral("DejaVu Sans"), bold)) return *face;
    ECFontFace missing;  // not installed at all: Qt's own fallback draws it
    missing.familyName = QStringLiteral("DejaVu Sans");
    missing.fontName = QStringLiteral("DejaVuSans");
    missing.weight = bold ? QFont::Bold : QFont::Normal;
    return missing;
  }

 private:
  std::optional<ECFontFace> faceOf(const QString& family, bool bold) const {
    const auto it = m_byFamily.constFind(family);
    if (it == m_byFamily.constEnd() || it->isEmpty()) return std::nullopt;
    // The upright face nearest the weight asked for.
    const int want = bold ? QFont::Bold : QFont::Normal;
    const ECFontFace* best = nullptr;
    for (const ECFontFace& f : *it) {
      // The 1000 for a slanted face outweighs every weight difference, so one is taken only when
      // the family has no upright face. Asked for bold (700), Regular 400 costs 300, Bold 700
      // costs 0 and Bold Italic 1000; on a tie the earlier face stays.
      auto cost = [&](const ECFontFace& g) {
        return std::abs(g.weight - want) + (g.style != QFont::StyleNormal ? 1000 : 0);
      };
      if (!best || cost(f) < cost(*best)) best = &f;
    }
    return *best;
  }
  bool covers(const ECFontFace& face, const QString& text) {
    // The null character keeps the two parts apart: without it, face "AB" with text "C" and face
    // "A" with text "BC" would share a cache entry.
    const QString key = face.fontName + QChar(0) + text;
    if (const auto it = m_covers.constFind(key); it != m_covers.constEnd()) return *it;
    const QRawFont raw = QRawFont::fromFont(face.font(48));
    bool all = raw.isValid();
    // Goes by code points, not QChars, so that a character stored as a surrogate pair is looked up
    // whole. Spaces need no glyph; an empty text counts as covered if the raw font is valid.
    for (char32_t c : text.toUcs4()) {
      if (!all) break;
      if (c != ' ' && !raw.supportsCharacter(uint(c))) all = false;
    }
    m_covers.insert(key, all);
    return all;
  }

  QHash<QString, QList<ECFontFace>> m_byFamily;
  QHash<QString, bool> m_covers;
};

}  // namespace

// Builds one result's container; members are placed, then centred on the canvas as one group.
class ECTypographyLayout {
 public:
  explicit ECTypographyLayout(const QString& category) : m_result(std::make_shared<Result>()) {
    m_result->m_category = category;
    m_result->m_document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    m_container = m_result->m_document->objectsContainer();
    m_container->setSize(kCanvas);
  }
  ECObjectsContainer* container() const { return m_container; }

  // Makes the object but does not place it among the members; the caller positions it and calls
  // add. The family is noted once per result, in order of first use.
  ECRef<ECTextObject> text(const QString& string, const ECFontFace& face, double size, QColor color) {
    auto t = std::make_shared<ECTextObject>(m_container);
    // The text and size start as the object's own (unannounced): only the face's change lays it out,
    // instead of the default text in each of the face, the size and the text.
    t->textContainer()->initialize(string, size);
    t->textContainer()->setFont(face.font(size));
    t->textContainer()->setFontSize(size);
    t->textContainer()->setText(string);
    t->addFilter(std::make_shared<ECFillWithColorFilter>(color));
    if (!m_result->m_families.contains(face.familyName)) m_result->m_families.append(face.familyName);
    return t;
  }
  // The order of calls is the stacking order inside the group, later ones in front, and gives each
  // letter the index that copyResult uses to find it again.
  void add(const ECRef<ECBaseObject>& o) { m_members.append(o); }
  QRectF bounds() const {
    // Starting from a null rectangle is harmless: uniting with it returns the other one, so the
    // origin is not drawn into the bounds.
    QRectF r;
    for (const auto& o : m_members) r |= o->maskRect();
    return r;
  }

  // A line of text: one object per letter (their letters kept for substitution), or one object for the
  // whole line with its letters' places measured along it. Answers the line's bounds, top-left at origin.
  QRectF line(const ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent& component, bool upper,
              const ECFontFace& face, double size, QColor color, QPointF origin, bool letterByLetter, double tracking) {
    const QList<ECTypographyLetterRef> letters = component.letters();
    auto shown = [&](const ECTypographyLetterRef& l) { return upper ? l->character().toUpper() : l->character(); };
    QRectF all;
    // Lines count from 1. A line set as one object takes a number too, although its letter records
    // do not carry it; measuring uses a separate layout and leaves this count alone.
    ++m_lines;
    if (letterByLetter) {
      const double space = QFontMetricsF(face.font(size)).horizontalAdvance(QLatin1Char(' '));
      double x = origin.x();
      for (const auto& l : letters) {
        // A separator gets no object and no letter record; it only widens the gap by a space and
        // the tracking.
        if (l->isSeparator()) {
          x += space + tracking;
          continue;
        }
        auto t = text(shown(l), face, size, color);
        t->setPosition(QPointF(x, origin.y()));
        add(t);
        m_letterObjects.append({l, t, face.familyName, m_lines});
        all |= t->maskRect();
        // The next letter starts after this object's own width plus the tracking, so the spacing
        // does not depend on which letters meet.
        x += t->size().width() + tracking;
      }
      return all;
    }
    QString string;
    for (const auto& l : letters) string += shown(l);
    auto t = text(string, face, size, color);
    t->setPosition(origin);
    add(t);
    // Each letter's share of the line, by the face's advances (independent of the device's resolution).
    const QFontMetricsF metrics(face.font(size));
    // The lower limit prevents a division by zero for an empty line. With advances 30, 10 (a
    // space) and 40 the total is 80: the first letter gets start 0 and width 0.375, the last start
    // 0.5 and width 0.5. Kerning can make the total differ a little from the sum of the advances.
    const double total = std::max(1e-6, metrics.horizontalAdvance(string));
    double before = 0;
    for (const auto& l : letters) {
      const double advance = metrics.horizontalAdvance(shown(l));
      // Separators are not recorded, but their advance still counts below, or the letters after
      // them would be placed too far left.
      if (!l->isSeparator()) m_letterShares.append({l, t, face.familyName, before / total, advance / total});
      before += advance;
    }
    return t->maskRect();
  }

  // Call once, after the last add: it moves the members, hands them to the group and appends to
  // the letter records, so a second call would do all of that again.
  ECTypographyResultRef finish(bool background, QColor backgroundColor) {
    // The canvas fits the logo with a margin; hosts scale the logo to their own canvas.
    const QRectF b = bounds();
    // For bounds of 500 by 100 the margin is 60 and the canvas 620 by 220; for 100 by 50 the
    // margin is 24 and the smallest canvas, 300 by 200, applies.
    const double margin = std::max(24.0, 0.12 * std::max(b.width(), b.height()));
    const QSizeF canvas(std::max(kCanvas.width() / 2, b.width() + 2 * margin),
                        std::max(kCanvas.height() / 2, b.height() + 2 * margin));
    m_container->setSize(canvas);
    const QPointF delta = QPointF(canvas.width() / 2, canvas.height() / 2) - b.center();
    auto group = std::make_shared<ECGroupObject>(m_container);
    for (const auto& o : m_members) {
      // The same delta for every member keeps their distances. The group is filled in the order of
      // m_members, so an index there is also the index among the group's sub-objects.
      o->moveByDelta(delta);
      group->addSubObject(o);
    }
    // The background goes in before the group so that it lies behind it, and so that the group is
    // the container's last object, which is where copyResult looks for the logo.
    if (background) {
      auto bg = std::make_shared<ECBackgroundObject>(m_container);
      bg->addFilter(std::make_shared<ECFillWithColorFilter>(backgroundColor));
      m_container->addObject(bg);
    }
    m_container->addObject(group);
    m_result->m_logo = group;
    // Read only now, because the mask rectangles are final only after the move above; the frames
    // are therefore in canvas coordinates.
    for (const auto& [letter, object, family, line] : m_letterObjects)
      m_result->m_letters.append({letter->sourceIdentity(), letter->character(), family, object->maskRect(), object,
                                  int(m_members.indexOf(object)), line});
    for (const auto& s : m_letterShares) {
      // Cuts the letter's slice out of the line's rectangle: with a line at x 100 and 80 wide,
      // start 0.5 and width 0.5 give 140 to 180. The slice has the full height of the line. The
      // letter gets no object, as the whole line shares one.
      const QRectF r = s.object->maskRect();
      m_result->m_letters.append({s.letter->sourceIdentity(), s.letter->character(), s.family,
                                  QRectF(r.x() + r.width() * s.start, r.y(), r.width() * s.width, r.height()),
                                  nullptr});
    }
    return m_result;
  }

  // Only marks the result; how a line is set is decided by the argument of line. Taglines, for
  // instance, mark it although only the name is split into letters.
  void setLetterByLetter(bool on) { m_result->m_letterByLetter = on; }

  // The bounds a line would take at the origin, to centre it before it is set.
  static QRectF measure(const ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent& component, bool upper,
                        const ECFontFace& face, double size, bool letterByLetter, double tracking) {
    // Lays the line out in a throwaway document, so nothing reaches the real result. Pass the same
    // face, size, case and tracking as for the real line, or the centring will be off.
    ECTypographyLayout scratch(QStringLiteral("measure"));
    return scratch.line(component, upper, face, size, Qt::black, {0, 0}, letterByLetter, tracking);
  }

 private:
  struct LetterObject {
    ECTypographyLetterRef letter;
    ECRef<ECBaseObject> object;
    QString family;
    int line;
  };
  struct LetterShare {
    ECTypographyLetterRef letter;
    // The object of the whole line, shared by its letters.
    ECRef<ECBaseObject> object;
    QString family;
    // Fractions of the line's width, from 0 at its left edge, so they still hold after the line
    // has moved.
    double start, width;
  };
  ECTypographyResultRef m_result;
  // Borrowed from the document that m_result holds.
  ECObjectsContainer* m_container = nullptr;
  ECBaseObjectList m_members;
  QList<LetterObject> m_letterObjects;
  QList<LetterShare> m_letterShares;
  int m_lines = 0;
};

namespace {
using Layout = ECTypographyLayout;
using Rng = std::mt19937_64;
// Uses exactly one draw, so adding or removing a call shifts every later choice of that category
// for the same seed. N must not be 0.
template <class T, size_t N>
const T& choose(Rng& rng, const std::array<T, N>& from) {
  return from[rng() % N];
}

// The roles whose names may be set in capitals; with Serif, Script and Rounded these makers keep
// the name as typed. Badges and monograms use capitals whatever the role.
bool caseMatters(Role role) { return role == Role::Geometric || role == Role::CondensedDisplay || role == Role::Sans; }

// What one maker works with. Each has its own picker, random generator and output list, so the
// parallel makers need no locks; the input is shared and only read.
struct Context {
  const Input& input;
  FacePicker faces;
  Rng rng;
  QList<ECTypographyResultRef> out;
};

void wordmarks(Context& c) {
  // Serif and Geometric come twice but differ: Geometric is bold capitals at index 0 and a regular
  // weight as typed, in the accent colour, at index 7; Serif is regular at 1 and bold at 6.
  constexpr std::array<Role, 8> roles{Role::Geometric, Role::Serif, Role::CondensedDisplay, Role::Script, Role::Sans,
                                      Role::Rounded,   Role::Serif, Role::Geometric};
  const QString name = characters(*c.input.nameComponent());
  for (size_t i = 0; i < roles.size(); ++i) {
    const Role role = roles[i];
    const bool upper = caseMatters(role) && (i % 2 == 0 || role == Role::CondensedDisplay);
    const auto [ink, accent] = choose(c.rng, kPalettes);
    Layout layout(QStringLiteral("wordmark"));
    // Coverage is tested on the text as it will be shown, because capitals may need glyphs that
    // the typed text does not.
    const ECFontFace face =
        c.faces.pick(role, upper ? name.toUpper() : name, role != Role::Script && i % 3 != 1, c.rng);
    // Script faces join their letters: one object for the word keeps the joins.
    const bool byLetter = role != Role::Script;
    layout.setLetterByLetter(byLetter);
    layout.line(*c.input.nameComponent(), upper, face, 64, QColor::fromRgba(i % 4 == 3 ? accent : ink), {0, 0},
                byLetter, upper ? 6 : 1);
    c.out.append(layout.finish(false, {}));
  }
}

void taglines(Context& c) {
  constexpr std::array<std::pair<Role, Role>, 3> pairs{
      {{Role::Serif, Role::Sans}, {Role::Geometric, Role::Serif}, {Role::CondensedDisplay, Role::Sans}}};
  const auto& name = *c.input.nameComponent();
  const auto& tagline = *c.input.taglineComponent();
  for (int style = 0; style < 3; ++style) {
    for (int variant = 0; variant < 2; ++variant) {
      // Styles 0, 1 and 2 use pairs 0 and 1, 1 and 2, 2 and 0, so each pair appears twice, in two
      // different arrangements.
      const auto [nameRole, tagRole] = pairs[size_t((style + variant) % 3)];
      const auto [ink, accent] = choose(c.rng, kPalettes);
      const bool upper = caseMatters(nameRole);
      Layout layout(QStringLiteral("tagline"));
      layout.setLetterByLetter(true);
      const ECFontFace nameFace = c.faces.pick(nameRole, upper ? name.text().toUpper() : name.text(), true, c.rng);
      const ECFontFace tagFace = c.faces.pick(tagRole, tagline.text().toUpper(), false, c.rng);
      // The name is set first because the rules and the tagline are placed from its bounds.
      const QRectF n = layout.line(name, upper, nameFace, 56, QColor::fromRgba(ink), {0, 0}, true, upper ? 4 : 1);
      if (style == 1) {  // inline: name, a rule, the tagline
        auto rule = std::make_shared<ECRectObject>(layout.container());
        // The rule starts 16 after the name and is 3 wide, and the tagline starts at 35, so there
        // is a gap of 16 on both sides. It covers the middle 70 percent of the name's height.
        rule->setFrame(QRectF(n.right() + 16, n.top() + n.height() * 0.15, 3, n.height() * 0.7));
        rule->addFilter(std::make_shared<ECFillWithColorFilter>(QColor::fromRgba(accent)));
        layout.add(rule);
        const QRectF natural = Layout::measure(tagline, true, tagFace, 20, false, 2);
        layout.line(tagline, true, tagFace, 20, QColor::fromRgba(ink),
                    {n.right() + 35, n.center().y() - natural.height() / 2}, false, 2);
      } else {
        // Stacked: the tagline centred under the name.
        const QRectF natural = Layout::measure(tagline, true, tagFace, 20, false, 3);
        // Style 2 leaves 22 under the name instead of 10 and takes the accent colour for the
        // tagline, matching the rules beside it.
        const QRectF t =
            layout.line(tagline, true, tagFace, 20, QColor::fromRgba(style == 2 ? accent : ink),
                        {n.center().x() - natural.width() / 2, n.bottom() + (style == 2 ? 22 : 10)}, false, 3);
        if (style == 2) {  // rules on each side of the tagline
          for (int side = 0; side < 2; ++side) {
            auto rule = std::make_shared<ECRectObject>(layout.container());
            const double y = t.center().y() - 1;
            // Each rule is 44 long and 16 away from the words: for a tagline from 100 to 200 they
            // run from 40 to 84 and from 216 to 260. They are 2 high, hence the 1 taken off the
            // centre above.
            rule->setFrame(side == 0 ? QRectF(t.left() - 60, y, 44, 2) : QRectF(t.right() + 16, y, 44, 2));
            rule->addFilter(std::make_shared<ECFillWithColorFilter>(QColor::fromRgba(accent)));
            layout.add(rule);
          }
        }
      }
      c.out.append(layout.finish(false, {}));
    }
  }
}

// The engine shape a monogram sits in, with its fill or outline.
ECRef<ECBaseObject> monogramShape(ECObjectsContainer* container, int kind, const QRectF& frame, QColor color,
                                  bool outline) {
  ECRef<ECBaseObject> shape;
  switch (kind % 4) {
    case 0:
      shape = std::make_shared<ECEllipseObject>(container);
      break;
    case 1: {
      auto r = std::make_shared<ECRectObject>(container);
      r->setCornerRadius(0.25);
      shape = r;
      break;
    }
    case 2: {
      auto h = std::make_shared<ECRegularConvexObject>(container);
      h->setNumberOfCorners(6);
      shape = h;
      break;
    }
    default: {
      auto d = std::make_shared<ECRegularConvexObject>(container);
      d->setNumberOfCorners(4);
      shape = d;
      break;
    }
  }
  shape->setFrame(frame);
  if (outline) {  // the fill colours the border
    // The cast is unchecked, so each kind made above must derive from ECBaseShapeObject; keep to
    // that when adding one.
    auto* s = static_cast<ECBaseShapeObject*>(shape.get());
    s->setDrawsOutline(true);
    s->setStrokeWidth(6);
  }
  shape->addFilter(std::make_shared<ECFillWithColorFilter>(color));
  return shape;
}

// Initials centred in a shape of side side at origin; answers the shape's frame.
QRectF monogram(Context& c, Layout& layout, int kind, bool outline, Role role, QPointF origin, double side, QRgb ink) {
  const auto& initials = *c.input.initialsComponent();
  const QRectF frame(origin, QSizeF(side, side));
  // The shape is added before the letters so that they lie in front of it; colourBehindObject
  // relies on that order too.
  layout.add(monogramShape(layout.container(), kind, frame, QColor::fromRgba(ink), outline));
  const ECFontFace face = c.faces.pick(role, initials.text().toUpper(), true, c.rng);
  // Three or more initials are set smaller to fit: on a side of 180, two letters get size 81 and
  // three get 57.6.
  const double size = side * (initials.letterCount() > 2 ? 0.32 : 0.45);
  const QRectF natural = Layout::measure(initials, true, face, size, true, 2);
  // Subtracts the measured centre rather than half the size, so an offset of the letters' bounds
  // from the origin cancels out.
  const QPointF at = frame.center() - natural.center();
  // Inside an outline the letters take the outline's colour, as nothing is filled behind them; on
  // a filled shape they are white.
  layout.line(initials, true, face, size, outline ? QColor::fromRgba(ink) : QColor(Qt::white), at, true, 2);
  return frame;
}

void monograms(Context& c) {
  constexpr std::array<Role, 6> roles{Role::Serif, Role::Geometric, Role::CondensedDisplay,
                                      Role::Serif, Role::Sans,      Role::Rounded};
  for (int i = 0; i < 6; ++i) {
    const auto [ink, accent] = choose(c.rng, kPalettes);
    Layout layout(QStringLiteral("monogram"));
    layout.setLetterByLetter(true);
    // Numbers 2 and 5 are outlined, which gives a hexagon and a rounded rectangle; the other four
    // are filled. Even numbers use the ink and odd ones the accent.
    monogram(c, layout, i, i % 3 == 2, roles[size_t(i)], {0, 0}, 180, i % 2 ? accent : ink);
    c.out.append(layout.finish(false, {}));
  }
}

void initialsWithName(Context& c) {
  const auto& name = *c.input.nameComponent();
  for (int i = 0; i < 4; ++i) {
    const auto [ink, accent] = choose(c.rng, kPalettes);
    Layout layout(QStringLiteral("initialsWithName"));
    layout.setLetterByLetter(true);
    const Role role = i % 2 ? Role::Serif : Role::Geometric;
    // The monogram goes first because its frame decides where the name is set. It takes the accent
    // and the name the ink; only the last of the four is outlined.
    const QRectF m = monogram(c, layout, i, i == 3, role, {0, 0}, 110, accent);
    const bool upper = caseMatters(role);
    const ECFontFace face = c.faces.pick(role, upper ? name.text().toUpper() : name.text(), true, c.rng);
    if (i < 2) {  // beside: the name on the monogram's middle
      const QRectF natural = Layout::measure(name, upper, face, 44, true, 2);
      layout.line(name, upper, face, 44, QColor::fromRgba(ink), {m.right() + 24, m.center().y() - natural.height() / 2},
                  true, 2);
    } else {  // below, centred
      const QRectF natural = Layout::measure(name, upper, face, 40, true, 2);
      layout.line(name, upper, face, 40, QColor::fromRgba(ink), {m.center().x() - natural.width() / 2, m.bottom() + 18},
                  true, 2);
    }
    c.out.append(layout.finish(false, {}));
  }
}

void badges(Context& c) {
  const auto& name = *c.input.nameComponent();
  const auto& tagline = *c.input.taglineComponent();
  for (int i = 0; i < 5; ++i) {
    const auto [ink, accent] = choose(c.rng, kPalettes);
    Layout layout(QStringLiteral("badge"));
    layout.setLetterByLetter(true);
    const Role role = i % 2 ? Role::Serif : Role::CondensedDisplay;
    const ECFontFace face = c.faces.pick(role, name.text().toUpper(), true, c.rng);
    // White text, readable only because finish is asked below for a background in the ink colour.
    const QRectF n = layout.line(name, true, face, 54, Qt::white, {0, 0}, true, 5);
    QRectF all = n;
    // Badges are made for a name alone as well, so the tagline may be empty; the frame then
    // surrounds just the name.
    if (tagline.hasAnyLetters()) {
      const ECFontFace tagFace = c.faces.pick(Role::Sans, tagline.text().toUpper(), false, c.rng);
      const QRectF natural = Layout::measure(tagline, true, tagFace, 18, false, 3);
      all |= layout.line(tagline, true, tagFace, 18, QColor::fromRgba(accent),
                         {n.center().x() - natural.width() / 2, n.bottom() + 12}, false, 3);
    }
    // A frame around the words.
    auto frame = std::make_shared<ECRectObject>(layout.container());
    // Comes after the words because it is sized from them: bounds of 300 by 80 give a frame of 356
    // by 124. Being an outline, it does not cover them although it lies in front.
    frame->setFrame(all.adjusted(-28, -22, 28, 22));
    frame->setCornerRadius(i % 2 ? 0.1 : 0);
    frame->setDrawsOutline(true);
    frame->setStrokeWidth(3);
    frame->addFilter(std::make_shared<ECFillWithColorFilter>(QColor::fromRgba(accent)));
    layout.add(frame);
    c.out.append(layout.finish(true, QColor::fromRgba(ink)));
  }
}
}  // namespace

// --- Result ----------------------------------------------------------------------------------------------------

ECRef<ECObjectsContainer> Result::resultObjectsContainer() const {
  return m_document ? m_document->objectsContainerRef() : nullptr;
}

// The member-wise copy first shares the document and the objects; then a copied container goes
// into a new document, and the logo and letter objects are pointed at their counterparts there.
// With no container to copy, the returned result keeps sharing.
ECTypographyResultRef Result::copyResult() const {
  auto copy = std::make_shared<Result>(*this);
  const auto container = m_document ? m_document->objectsContainer()->copyContainer() : nullptr;
  if (!container) return copy;
  copy->m_document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  copy->m_document->setObjectsContainer(container);
  // Counts on finish having added the logo group last. If the last object is not a group, the copy
  // has no logo and its letters have no objects.
  const auto group =
      container->objects().isEmpty() ? nullptr : std::dynamic_pointer_cast<ECGroupObject>(container->objects().last());
  copy->m_logo = group;
  const ECBaseObjectList members = group ? group->subObjects() : ECBaseObjectList();
  for (LetterInformation& l : copy->m_letters)
    l.letterObject = l.memberIndex >= 0 && l.memberIndex < members.size() ? members[l.memberIndex] : nullptr;
  return copy;
}

// Walks the objects from back to front and keeps the last fill found under the object's centre. A
// background counts wherever it lies; an outlined shape does not count, so an initial in a filled
// monogram gets the shape's colour and one in an outlined monogram gets none. An object that is
// not in the container is treated as lying in front of everything.
std::optional<QColor> Result::colourBehindObject(const ECBaseObject& object) const {
  const ECRef<ECObjectsContainer> container = resultObjectsContainer();
  if (!container) return std::nullopt;
  // The first plain colour fill counts. A shape without one leaves the colour found further back
  // in place.
  auto fillOf = [](const ECBaseObject& o) -> std::optional<QColor> {
    for (const auto& f : o.filters())
      if (const auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(f)) return fill->color();
    return std::nullopt;
  };
  const QPointF centre = object.maskRect().center();
  std::optional<QColor> behind;
  for (const auto& o : container->allObjectsIncludingSubObjects()) {
    if (o.get() == &object) break;  // what comes after it lies in front
    const auto* shape = dynamic_cast<const ECBaseShapeObject*>(o.get());
    const bool under = dynamic_cast<const ECBackgroundObject*>(o.get()) ||
                       (shape && !shape->drawsOutline() && o->maskRect().contains(centre));
    if (under && fillOf(*o)) behind = fillOf(*o);
  }
  return behind;
}

std::optional<LetterInformation> Result::additionalLetterInformationForInputComponentLetter(
    const ECTypographyLetterRef& letter) const {
  // Compares identities, not pointers, because the results are built from a copy of the input. If
  // an identity occurs more than once the first record wins, and letters with objects of their own
  // come before those measured along a line.
  if (!letter) return std::nullopt;
  const qint64 id = letter->sourceIdentity();
  for (const LetterInformation& info : m_letters)
    if (info.inputLetterIdentity == id) return info;
  return std::nullopt;
}

// --- Generator -------------------------------------------------------------------------------------------------

struct Generator::Run {
  // A Run holds what one request needs, fixed when it is made, and is shared by the callbacks
  // until the results are delivered.
  Completion completion;
  ECTypographyInputRef input;
  quint64 seed = 0;
};

// The two 31-bit numbers do not overlap: the first fills bits 31 to 61 of the seed and the second
// bits 0 to 30. Callbacks hold m_alive weakly and check it before they touch the generator or call
// the completion.
Generator::ECObjectsContainerNameTypographySuggestionsGenerator(const ECTypographyInputRef& input)
    : m_input(input),
      m_seed((quint64(quint32(OVRandomHelper::randomInt31())) << 31) ^ quint64(quint32(OVRandomHelper::randomInt31()))),
      m_alive(std::make_shared<bool>(true)) {}

Generator::~ECObjectsContainerNameTypographySuggestionsGenerator() { teardown(); }

// Silences requests on their way, but does not stop a worker, whose results are then dropped. The
// flag is a plain bool, so call this on the thread that delivers the callbacks. Calling it again
// changes nothing.
void Generator::teardown() { *m_alive = false; }

// The order is no preference: pick draws among all families of the list that are installed and
// cover the text.
QStringList Generator::familiesForRole(FontRole role) {
  switch (role) {
    case Role::Sans:
      return {QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    case Role::Serif:
      return {QStringLiteral("EB Garamond"),  QStringLiteral("C059"),        QStringLiteral("P052"),
              QStringLiteral("Nimbus Roman"), QStringLiteral("URW Bookman"), QStringLiteral("Liberation Serif"),
              QStringLiteral("DejaVu Serif")};
    case Role::Geometric:
      return {QStringLiteral("League Spartan"), QStringLiteral("URW Gothic")};
    case Role::CondensedDisplay:
      return {QStringLiteral("Bebas Neue"), QStringLiteral("Nimbus Sans Narrow")};
    case Role::Rounded:
      return {QStringLiteral("Comfortaa"), QStringLiteral("URW Gothic")};
    case Role::Script:
      return {QStringLiteral("Lobster Two"), QStringLiteral("Dancing Script"), QStringLiteral("Kaushan Script"),
              QStringLiteral("Z003")};
  }
  return {};
}

// Uses only its arguments, so it can run on a worker after the generator is gone. The same input,
// faces and seed lead to the same choices.
QList<ECTypographyResultRef> Generator::generateResults(const Input& input, const QList<ECFontFace>& faces,
                                                        quint64 seed) {
  const bool name = input.nameComponent()->hasAnyLetters();
  const bool initials = input.initialsComponent()->hasAnyLetters();
  const bool tagline = input.taglineComponent()->hasAnyLetters();
  // The order must match makers below, as both are read with the same index.
  const std::array<bool, 5> allowed{name, name && tagline, initials, initials && name, name};
  using Maker = void (*)(Context&);
  constexpr std::array<Maker, 5> makers{wordmarks, taglines, monograms, initialsWithName, badges};
  // Each category draws from a generator of its own, so the order the workers run in changes nothing.
  std::array<QList<ECTypographyResultRef>, 5> made;
  ecParallelFor(qsizetype(makers.size()), [&](qsizetype k) {
    if (!allowed[size_t(k)]) return;
    // The factor k + 1 gives each category a different seed; with k alone the first would use the
    // plain seed.
    Context c{input, FacePicker(faces), Rng(seed ^ (0x9E3779B97F4A7C15ull * quint64(k + 1))), {}};
    makers[size_t(k)](c);
    // Each worker writes only its own slot, and the slots are read after the loop has ended.
    made[size_t(k)] = c.out;
  });
  QList<ECTypographyResultRef> out;
  for (const auto& list : made) out += list;
  // The makers give at most 8, 6, 6, 4 and 5 results, 29 in all. A cut takes them from the end, so
  // badges go first.
  if (out.size() > maximumResultCount) out.resize(maximumResultCount);
  return out;
}

// Results keep their order within a category; null results are skipped, and a category without
// results gets no entry.
QList<ECTypographyCategoryResults> Generator::orderedResultDictionaryByCategoryName(
    const QList<ECTypographyResultRef>& results) {
  QList<ECTypographyCategoryResults> out;
  for (const Category& category : kCategories) {
    ECTypographyCategoryResults group{
        ECLocalizedString(QString::fromLatin1(category.textKey)), QString::fromLatin1(category.key), {}};
    for (const auto& r : results)
      if (r && r->categoryKey() == group.categoryKey) group.results.append(r);
    if (!group.results.isEmpty()) out.append(group);
  }
  return out;
}

void Generator::generateWithCompletionHandler(Completion completion) {
  auto run = std::make_shared<Run>();
  run->completion = std::move(completion);
  // The copy keeps later edits of the input away from the worker. The seed is not advanced here,
  // so repeating the request with the same seed, input and faces repeats the suggestions.
  run->input = m_input ? m_input->copyTrimmed() : std::make_shared<Input>();
  run->seed = m_seed;
  ECFontCatalogue* catalogue = ECFontCatalogue::sharedCatalogue();
  // Even with the faces at hand the completion does not run inside this call, because the watcher
  // reports through the event loop.
  if (catalogue->isLoaded()) {
    start(run);
    return;
  }
  // The faces arrive later: generate then, unless torn down meanwhile.
  const std::weak_ptr<bool> alive = m_alive;
  QObject::connect(
      catalogue, &ECFontCatalogue::facesDidChange, catalogue,
      [this, alive, run] {
        // The connection belongs to the catalogue and can outlive the generator, so the flag has
        // to be checked before this is used.
        if (const auto a = alive.lock(); a && *a) start(run);
      },
      Qt::SingleShotConnection);
}

void Generator::start(const std::shared_ptr<Run>& run) {
  // The list is taken here, before the worker starts, so the worker reads its own copy and not the
  // catalogue.
  const QList<ECFontFace> faces = ECFontCatalogue::sharedCatalogue()->faces();
  auto* watcher = new QFutureWatcher<QList<ECTypographyResultRef>>();
  const std::weak_ptr<bool> alive = m_alive;
  // Connected before setFuture so that even a quick run cannot finish unnoticed. The watcher has
  // no parent and deletes itself here, whether or not the results are still wanted.
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, alive, run] {
    const QList<ECTypographyResultRef> results = watcher->result();
    watcher->deleteLater();
    if (const auto a = alive.lock(); a && *a && run->completion) run->completion(results);
  });
  const ECTypographyInputRef input = run->input;
  const quint64 seed = run->seed;
  // Captures the input, faces and seed but not the generator, which may therefore be destroyed
  // while the worker runs.
  watcher->setFuture(QtConcurrent::run([input, faces, seed] { return generateResults(*input, faces, seed); }));
}
