// Typography suggestions: the input's letters and their edits, and the generator's results — the categories
// the input allows, faces that are installed and cover what they set, the same results for the same seed,
// one completion on the main thread and none after teardown.
#include "ECBackgroundObject.h"
#include "ECBaseShapeObject.h"
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECFillFilters.h"
#include "ECFontCatalogue.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECObjectsContainerNameTypographySuggestionsGenerator.h"
#include "ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager.h"
#include "ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManager.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QRawFont>
#include <QtTest>

using Component = ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent;
using TextLetter = ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentTextLetter;
using Generator = ECObjectsContainerNameTypographySuggestionsGenerator;
using Input = ECObjectsContainerNameTypographySuggestionsGeneratorInput;

namespace {
// Builds the input for the tests below. The value returned by setText is ignored here, so a string
// of more than 51 letters would be cut without a word; the typedText rows show that limit.
ECTypographyInputRef input(const QString& name, const QString& initials, const QString& tagline) {
  auto in = std::make_shared<Input>();
  in->nameComponent()->setText(name);
  in->initialsComponent()->setText(initials);
  in->taglineComponent()->setText(tagline);
  return in;
}

// Walks nested objects too, because a result keeps its letters inside the logo group and not at
// the top level. The pointers own nothing, so a caller must keep the result alive while it uses
// the list.
QList<ECTextObject*> texts(const ECTypographyResultRef& r) {
  QList<ECTextObject*> out;
  for (const auto& o : r->resultObjectsContainer()->allObjectsIncludingSubObjects())
    if (auto* t = dynamic_cast<ECTextObject*>(o.get())) out.append(t);
  return out;
}

// What a result draws, without the identities that differ between runs.
QStringList signature(const QList<ECTypographyResultRef>& results) {
  // Gives one string per result, in the order of the results, so comparing two lists also compares
  // how many results there are and how they are ordered.
  QStringList out;
  for (const auto& r : results) {
    QString line = r->categoryKey() + u':';
    for (const auto& o : r->resultObjectsContainer()->allObjectsIncludingSubObjects()) {
      const QRectF f = o->maskRect();
      // Frames are rounded to two decimals, so a difference below that precision does not count as
      // a different drawing. Object pointers and identities are left out because two equal runs
      // create separate objects.
      line += o->className() + QString::asprintf("(%.2f %.2f %.2f %.2f)", f.x(), f.y(), f.width(), f.height());
      for (const auto& f : o->filters())
        if (const auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(f)) line += fill->color().name();
      for (const auto& f : o->filters())
        if (const auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(f)) line += fill->color().name();
      // Text objects also add their string and font family; without them, two results with equal
      // frames and colours but different faces would look the same.
      if (auto* t = dynamic_cast<ECTextObject*>(o.get()))
        line += t->textContainer()->text() + u'/' + t->textContainer()->font().family();
    }
    out.append(line);
  }
  return out;
}

// Where a letter object of a result stands on its base line, in canvas points.
double baselineInCanvas(
    const std::optional<ECObjectsContainerNameTypographySuggestionsGeneratorLetterInformation>& info) {
  // The cast is unchecked and the optional is read directly, so info must hold a value whose
  // letterObject is a text object with at least one laid out glyph. The glyph origin is relative
  // to the text object, so adding the object's y gives canvas points.
  const auto* text = static_cast<ECTextObject*>(info->letterObject.get());
  const ECTextGlyphLayout glyphs = ECLayOutGlyphs(text->textContainer()->layoutInput());
  return text->position().y() + glyphs.letterOrigins.first().y();
}

// Runs one generation to its end and hands back the results. Problems are reported with qWarning
// because QVERIFY expands to a plain return, which does not compile in a function that returns a
// list.
QList<ECTypographyResultRef> generate(const ECTypographyInputRef& in, quint64 seed) {
  Generator generator(in);
  generator.setSeed(seed);
  QList<ECTypographyResultRef> got;
  int calls = 0;
  // The handler writes to locals by reference, which works because the function stays in the wait
  // below until the handler has run or a minute has passed. The thread check is a Q_ASSERT and
  // vanishes in builds that define QT_NO_DEBUG.
  generator.generateWithCompletionHandler([&](QList<ECTypographyResultRef> results) {
    ++calls;
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    got = results;
  });
  if (!QTest::qWaitFor([&] { return calls > 0; }, 60000)) qWarning("no completion");
  // The wait ends at the first completion. One more round of events gives a wrongly queued second
  // one the chance to arrive, so that the count below can show it.
  QCoreApplication::processEvents();
  if (calls != 1) qWarning("completed %d times", calls);
  return got;
}
}  // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first, and
// feeds a slot from the function of the same name ending in _data. The tests share the
// process-wide font catalogue, so a test that changes it has to put it back.
class TestTypography : public QObject {
  Q_OBJECT
 private slots:
  // Generation picks its faces from the shared catalogue, so the tests start only once it is
  // loaded. A failure here makes Qt Test skip the remaining test functions.
  void initTestCase() {
    ECRegisterCoreClasses();
    QVERIFY(ECFontCatalogue::sharedCatalogue()->waitUntilLoaded());
  }

  // Steps one component through its edits and counts the "letters" notices along the way. The
  // steps build on each other, so changing one changes the expected text of those after it.
  void componentEdits() {
    Component c;
    int notices = 0;
    const auto token = c.addObserver(QStringLiteral("letters"), [&](const auto&...) { ++notices; });
    // The tab becomes a plain space and the outer spaces stay, which gives six letters: space, a,
    // b, space, c, space.
    QVERIFY(c.setText(QStringLiteral(" ab\tc ")));
    QCOMPARE(c.letterCount(), 6);
    QCOMPARE(c.text(), QStringLiteral(" ab c "));
    // Ranges are a start and a length, clipped to the letters that exist, and separators are left
    // out of the string. Start -5 with length 7 covers indices -5 to 1; only 0 and 1 exist, a
    // space and "a", so the answer is "a".
    QCOMPARE(c.stringOfTextLetterCharactersInRange(0, 100), QStringLiteral("abc"));
    QCOMPARE(c.stringOfTextLetterCharactersInRange(-5, 7), QStringLiteral("a"));
    c.trimWhitespaces();
    QCOMPARE(c.text(), QStringLiteral("ab c"));
    auto x = std::make_shared<TextLetter>(&c, QStringLiteral("x"));
    QVERIFY(c.addLetterAtIndex(x, 99));  // clamped to the end
    QCOMPARE(c.text(), QStringLiteral("ab cx"));
    // The same letter object is already in the component, so it is moved and not inserted twice:
    // the text still has five letters.
    QVERIFY(c.addLetterAtIndex(x, -3));  // moves, clamped to the start
    QCOMPARE(c.text(), QStringLiteral("xab c"));
    // From "xab c", start 3 with length 100 removes the space and the "c". The next call covers
    // indices -1 and 0, so it removes just the "x".
    c.removeLettersInRange(3, 100);
    QCOMPARE(c.text(), QStringLiteral("xab"));
    c.removeLettersInRange(-1, 2);
    QCOMPARE(c.text(), QStringLiteral("ab"));
    c.removeLetter(x);  // no longer there
    QCOMPARE(c.text(), QStringLiteral("ab"));
    const auto copy = c.copyComponent();
    QCOMPARE(copy->text(), c.text());
    // A copy has letter objects of its own, but each remembers the letter it came from through
    // sourceIdentity. Edits to one list therefore leave the other alone while the two can still be
    // matched.
    QVERIFY(copy->letters().first() != c.letters().first());
    QCOMPARE(copy->letters().first()->sourceIdentity(), c.letters().first()->objectIdentity());
    c.removeAllLetters();
    QVERIFY(!c.hasAnyLetters());
    // The seven notices are setText, the trim, the insert, the move, the two range removals and
    // the final clearing. Removing a letter that is no longer there sends none, and neither does
    // copying.
    QCOMPARE(notices, 7);
    c.removeObserver(token);
  }

  void typedText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("whole");
    // The literal is split because a hex escape takes in as many hex digits as follow: "\x01b" in
    // one piece would be read as a single character. The control characters are dropped, yet
    // setText still returns true.
    QTest::newRow("control characters") << QStringLiteral(
                                               "a\x01"
                                               "b\x7f")
                                        << QStringLiteral("ab") << true;
    // The carriage return and the line feed each turn into a space, so "\r\n" leaves two spaces
    // between b and c.
    QTest::newRow("line breaks") << QStringLiteral("a\nb\r\nc") << QStringLiteral("a b  c") << true;
    QTest::newRow("emoji is one letter") << QString::fromUtf8("a\xF0\x9F\x8D\x9E")
                                         << QString::fromUtf8("a\xF0\x9F\x8D\x9E") << true;
    // A plain e followed by the combining acute accent is stored as the single composed character.
    QTest::newRow("NFC") << QString::fromUtf8("e\xCC\x81") << QString::fromUtf8("\xC3\xA9") << true;
    // A high surrogate without its partner is not a character, so it is dropped. That does not
    // count as a cut, and setText returns true.
    QTest::newRow("half a pair") << QString(QChar(0xD83C)) + u'b' << QStringLiteral("b") << true;
    // Of 60 letters the first 51 are kept, and false tells the caller that something was lost.
    QTest::newRow("cut at 51") << QString(60, u'm') << QString(51, u'm') << false;
  }
  void typedText() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(bool, whole);
    Component c;
    QCOMPARE(c.setText(typed), whole);
    QCOMPARE(c.text(), kept);
  }

  void categoriesFollowTheInput_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::addColumn<QString>("tagline");
    QTest::addColumn<QStringList>("categories");
    QTest::newRow("name only") << "Northwind"
                               << ""
                               << "" << QStringList{"wordmark", "badge"};
    QTest::newRow("initials only") << ""
                                   << "NW"
                                   << "" << QStringList{"monogram"};
    QTest::newRow("name and tagline") << "Northwind"
                                      << ""
                                      << "Since 1998" << QStringList{"wordmark", "tagline", "badge"};
    QTest::newRow("everything") << "Northwind Coffee Roasters"
                                << "NCR"
                                << "Since 1998"
                                << QStringList{"wordmark", "tagline", "monogram", "initialsWithName", "badge"};
    // Text made only of spaces allows no category at all. The completion must still arrive, with
    // an empty list, or generate would wait out its full minute.
    QTest::newRow("spaces only") << "   "
                                 << " "
                                 << "" << QStringList{};
  }
  void categoriesFollowTheInput() {
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QFETCH(QString, tagline);
    QFETCH(QStringList, categories);
    const auto results = generate(input(name, initials, tagline), 7);
    QStringList got;
    // Comparing the keys as a list checks their order as well as their presence. The size check
    // inside the loop holds each category that appears to between 4 and 8 results.
    for (const auto& group : Generator::orderedResultDictionaryByCategoryName(results)) {
      got.append(group.categoryKey);
      QVERIFY(!group.categoryName.isEmpty());
      QVERIFY(group.results.size() >= 4 && group.results.size() <= 8);
    }
    QCOMPARE(got, categories);
    QVERIFY(results.size() <= Generator::maximumResultCount);
    for (const auto& r : results) {
      // One group for the logo; a background only on badges, outside the group.
      const auto objects = r->resultObjectsContainer()->objects();
      QVERIFY(dynamic_cast<ECGroupObject*>(r->logoRootObject().get()));
      // The logo group comes last in the list, so on a badge the background is the first of two
      // objects.
      QCOMPARE(objects.last(), r->logoRootObject());
      QCOMPARE(objects.size(), r->categoryKey() == u"badge" ? 2 : 1);
      QVERIFY(r->documentToUseForPreview());
      // The logo has to overlap the canvas but need not lie wholly inside it.
      QVERIFY(QRectF(QPointF(0, 0), r->resultObjectsContainer()->size()).intersects(r->logoRootObject()->maskRect()));
    }
  }

  void sameSeedSameResults() {
    const auto in =
        input(QStringLiteral("Northwind Coffee Roasters"), QStringLiteral("NCR"), QStringLiteral("Since 1998"));
    // The same input object is used for all three runs, so only the seed can account for a
    // difference. Seed 43 guards against a generator that ignores the seed, which the comparison
    // of a and b alone would let through.
    const QStringList a = signature(generate(in, 42)), b = signature(generate(in, 42)), c = signature(generate(in, 43));
    QVERIFY(!a.isEmpty());
    QCOMPARE(a, b);
    QVERIFY(a != c);
  }

  void facesInstalledAndCovering() {
    QSet<QString> installed;
    for (const ECFontFace& f : ECFontCatalogue::sharedCatalogue()->faces()) installed.insert(f.familyName);
    // The name holds accented Latin letters that not every face covers, which makes the coverage
    // check below meaningful. The literal is split before the "d" because d is a hex digit and
    // would otherwise join the escape.
    const auto results = generate(input(QString::fromUtf8("Caf\xC3\xA9 \xC5\x81\xC3\xB3" "d\xC5\xBA"),
                                        QStringLiteral("CL"), QStringLiteral("Est. 2024")),
                                  3);
    QVERIFY(!results.isEmpty());
    for (const auto& r : results) {
      for (ECTextObject* t : texts(r)) {
        const QFont font = t->textContainer()->font();
        QVERIFY2(installed.contains(font.family()), qPrintable(font.family()));
        const QRawFont raw = QRawFont::fromFont(font);
        // The text is read as UCS-4 so that a character outside the basic plane is tested as one
        // code point and not as two surrogates. Spaces are exempt from the check.
        for (char32_t c : t->textContainer()->text().toUcs4())
          QVERIFY2(c == ' ' || raw.supportsCharacter(uint(c)),
                   qPrintable(font.family() + u' ' + t->textContainer()->text()));
      }
    }
  }

  void letterInformationForEveryNameLetter() {
    const auto in = input(QStringLiteral("Ab Cd"), QStringLiteral("AC"), QString());
    const auto results = generate(in, 5);
    QVERIFY(!results.isEmpty());
    for (const auto& r : results) {
      // A monogram is set from the initials, so its letter information is keyed by the letters of
      // that component. The other categories are looked up by the letters of the name.
      const auto& component = r->categoryKey() == u"monogram" ? in->initialsComponent() : in->nameComponent();
      for (const auto& letter : component->letters()) {
        const auto info = r->additionalLetterInformationForInputComponentLetter(letter);
        // In "Ab Cd" the space must give no information and the four letters must each give some.
        // The loop then passes over the space, since there is nothing to read.
        QCOMPARE(bool(info), !letter->isSeparator());
        if (!info) continue;
        // Case is ignored because a result may set the name in capitals.
        QCOMPARE(info->character.toUpper(), letter->character().toUpper());
        QVERIFY(!info->rectInCanvas.isEmpty());
        // The frame of the logo is widened by one point on each side, so small rounding
        // differences do not fail the check.
        QVERIFY(r->logoRootObject()->maskRect().adjusted(-1, -1, 1, 1).contains(info->rectInCanvas));
        if (r->setsNameLetterByLetter() && info->letterObject)
          QCOMPARE(info->letterObject->maskRect(), info->rectInCanvas);
      }
    }
  }

  void substitutionChangesOneLetter() {
    using Manager = ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManager;
    const auto in = input(QStringLiteral("Bakery"), QString(), QString());
    const auto results = generate(in, 11);
    ECTypographyResultRef result;
    // There is no break, so the last wordmark that allows substitution is the one used. Later
    // casts to ECTextObject rely on such a result having a text object for each letter they look
    // at.
    for (const auto& r : results)
      if (r->categoryKey() == u"wordmark" && Manager::canUseTextSubstitutionInResult(r)) result = r;
    QVERIFY(result);
    Manager manager(result);
    int announced = 0;
    const auto token = manager.addObserver(QStringLiteral("result"), [&](const auto&...) { ++announced; });
    const auto infos = manager.generateAllInputVisualizationInformations();
    QVERIFY(infos.size() >= 3);
    const auto letters = in->nameComponent()->letters();
    const ECTypographyLetterRef second = letters[1];
    QStringList keys;
    const auto substitutes = manager.allSubstitutionLettersByCategoryForLetter(second, &keys);
    QVERIFY(!keys.isEmpty());
    // The keys come back separately to give the categories an order; as a set they must match the
    // keys of the map exactly, so that lookups by key in the loops below find an entry.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()), QSet<QString>(substitutes.keyBegin(), substitutes.keyEnd()));
    ECTypographySubstituteRef pick;
    // Takes the first substitute of the first category other than "case". Calling first() needs a
    // list with at least one entry.
    for (const QString& key : keys)
      if (key != u"case" && !pick) pick = substitutes[key].first();
    QVERIFY(pick);
    // The information is read before the substitution so that the checks below can compare both
    // the old result and the new one with it.
    const auto before2 = result->additionalLetterInformationForInputComponentLetter(second);
    const auto before3 = result->additionalLetterInformationForInputComponentLetter(letters[2]);
    const auto before1 = result->additionalLetterInformationForInputComponentLetter(letters[0]);
    manager.substituteLetterWithSameIdentifierInInputWithLetter(pick);
    QCOMPARE(announced, 1);
    const auto next = manager.result();
    QVERIFY(next != result);
    // The old result is untouched; the new one sets only that letter in the substitute's face.
    QCOMPARE(result->additionalLetterInformationForInputComponentLetter(second)->fontFamily, before2->fontFamily);
    const auto after2 = next->additionalLetterInformationForInputComponentLetter(second);
    const auto after3 = next->additionalLetterInformationForInputComponentLetter(letters[2]);
    const auto after1 = next->additionalLetterInformationForInputComponentLetter(letters[0]);
    QCOMPARE(after2->fontFamily, pick->face().familyName);
    QCOMPARE(static_cast<ECTextObject*>(after2->letterObject.get())->textContainer()->font().family(),
             pick->face().familyName);
    QCOMPARE(after1->fontFamily, before1->fontFamily);
    QCOMPARE(after1->rectInCanvas, before1->rectInCanvas);
    QCOMPARE(after2->rectInCanvas, after2->letterObject->maskRect());
    // The gap after the changed letter's advance is the gap it had.
    auto gap = [](const auto& a, const auto& b) {
      // The gap runs from the right edge of the left letter to the position of the next. With a
      // letter at 10 and 20 wide and the next at 33, the gap is 3; if the substitute is 26 wide,
      // the next letter must move to 39.
      const auto* left = static_cast<ECTextObject*>(a->letterObject.get());
      return b->letterObject->position().x() - (left->position().x() + left->size().width());
    };
    QCOMPARE(gap(after2, after3), gap(before2, before3));
    QVERIFY(after3->letterObject->position().x() != before3->letterObject->position().x());
    // Whatever face it takes, the letter stays on the base line of its neighbours.
    for (const QString& key : keys)
      for (const ECTypographySubstituteRef& substitute : substitutes[key]) {
        // The substitutes were listed before the first change and are applied one after another to
        // the same manager. They stay usable because they refer to the input's letter, which is
        // the same in each new result.
        manager.substituteLetterWithSameIdentifierInInputWithLetter(substitute);
        const auto changed = manager.result()->additionalLetterInformationForInputComponentLetter(second);
        const auto neighbour = manager.result()->additionalLetterInformationForInputComponentLetter(letters[0]);
        QVERIFY2(qAbs(baselineInCanvas(changed) - baselineInCanvas(neighbour)) < 1e-6,
                 qPrintable(substitute->face().familyName));
      }
    manager.removeObserver(token);
  }

  void styledVariantsKeepTheLayout() {
    using Styles = ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager;
    const auto results = generate(input(QStringLiteral("Northwind"), QString(), QStringLiteral("Since 1998")), 4);
    QVERIFY(!results.isEmpty());
    const ECTypographyResultRef base = results.first();
    // Runs one styling pass over the base result. The manager lives only inside this lambda, so it
    // stays in the wait until the completion has filled the list.
    auto styled = [&](quint64 seed) {
      Styles styles(base);
      styles.setSeed(seed);
      QList<ECTypographyResultRef> got;
      int calls = 0;
      styles.generateWithCompletionHandler([&](QList<ECTypographyResultRef> r) {
        ++calls;
        got = r;
      });
      if (!QTest::qWaitFor([&] { return calls > 0; }, 60000)) qWarning("no completion");
      return got;
    };
    const QStringList baseSignature = signature({base});
    const auto variants = styled(1);
    QCOMPARE(variants.size(), Styles::variantCount);
    // Leaves colours and added objects out of the comparison: a variant may change those, but the
    // strings, families, positions and order of its texts must equal the base.
    auto textsAndFrames = [](const ECTypographyResultRef& r) {
      QStringList out;
      for (ECTextObject* t : texts(r))
        out.append(t->textContainer()->text() + t->textContainer()->font().family() +
                   QString::asprintf(" %.2f %.2f", t->position().x(), t->position().y()));
      return out;
    };
    QSet<QString> looks;
    for (const auto& v : variants) {
      QCOMPARE(textsAndFrames(v), textsAndFrames(base));
      looks.insert(signature({v}).first());
    }
    // Repeated looks collapse in the set, so a few variants may coincide as long as six different
    // ones remain.
    QVERIFY(looks.size() >= 6);                  // the variants differ from each other
    QCOMPARE(signature({base}), baseSignature);  // the base result is left as it was
    QCOMPARE(signature(styled(1)), signature(variants));
  }

  // Every styled text shows on what lies behind it (a solid shape, a monogram's, the variant's background, or
  // the white of a canvas without one): no white on white, no dark letters on a dark badge.
  void styledTextsReadOnWhatIsBehindThem() {
    using Styles = ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager;
    const auto results = generate(input(QStringLiteral("Northwind Coffee"), QStringLiteral("NC"), QString()), 5);
    // Relative luminance as WCAG defines it: each channel is turned from sRGB to linear light,
    // then weighted, with green counting most. Black gives 0 and white gives 1.
    auto luminance = [](const QColor& c) {
      auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
      return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    auto contrast = [&](const QColor& a, const QColor& b) {
      const double la = luminance(a), lb = luminance(b);
      // The ratio runs from 1 for equal luminance to 21 for black and white, (1 + 0.05) / (0 +
      // 0.05). The order of the two colours does not matter.
      return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    // Gives the colour of the first solid fill among the filters, or nothing if the object has
    // none.
    auto fillOf = [](const ECBaseObject* o) -> std::optional<QColor> {
      for (const auto& f : o->filters())
        if (const auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(f)) return fill->color();
      return std::nullopt;
    };
    auto behind = [&](const ECTypographyResultRef& v, const ECTextObject* text) {
      // Starts from the white of a bare canvas and lets later objects in the list override earlier
      // ones. Shapes count only when they are filled and contain the centre of the text; a
      // background counts wherever the text stands.
      QColor colour = Qt::white;
      for (const auto& o : v->resultObjectsContainer()->allObjectsIncludingSubObjects()) {
        const auto* shape = dynamic_cast<const ECBaseShapeObject*>(o.get());
        const bool under = dynamic_cast<ECBackgroundObject*>(o.get()) ||
                           (shape && !shape->drawsOutline() && o->maskRect().contains(text->maskRect().center()));
        if (under && fillOf(o.get())) colour = *fillOf(o.get());
      }
      return colour;
    };
    QSet<QString> categories;
    int checked = 0;
    for (const auto& base : results) {
      // One base result per category is enough here, since each is styled with eight seeds and a
      // run is waited for before the next begins.
      if (categories.contains(base->categoryKey())) continue;
      categories.insert(base->categoryKey());
      for (quint64 seed = 1; seed <= 8; ++seed) {
        Styles styles(base);
        styles.setSeed(seed);
        QList<ECTypographyResultRef> variants;
        bool done = false;
        styles.generateWithCompletionHandler([&](QList<ECTypographyResultRef> r) {
          variants = r;
          done = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return done; }, 60000));
        for (const auto& v : variants)
          for (ECTextObject* t : texts(v)) {
            const std::optional<QColor> ink = fillOf(t);
            // A text without a solid fill has no single ink colour to measure, so it is passed
            // over.
            if (!ink) continue;
            const QColor under = behind(v, t);
            // On white the limit of 1.5 lets through a luminance up to 1.05 / 1.5 - 0.05 = 0.65.
            // It catches text that can hardly be seen and does not demand comfortable reading
            // contrast.
            QVERIFY2(contrast(*ink, under) >= 1.5, qPrintable(QStringLiteral("%1, seed %2: %3 on %4")
                                                                  .arg(base->categoryKey())
                                                                  .arg(seed)
                                                                  .arg(ink->name(), under.name())));
            ++checked;
          }
      }
    }
    // Keeps the test from passing on nothing: the monogram and badge, where text can stand on a
    // shape or a background, must have been generated, and at least one filled text must have been
    // measured.
    QVERIFY(categories.contains(QStringLiteral("monogram")) && categories.contains(QStringLiteral("badge")));
    QVERIFY(checked > 0);
  }

  void fewFontsStillGiveResults() {
    // Replaces the loader behind the shared catalogue with one that offers a single family. The
    // wait that follows is needed so that generation sees the reduced list.
    ECFontCatalogue::setSharedLoader([] {
      QList<ECFontFace> faces;
      for (const ECFontFace& f : ECFontCatalogue::installedFaces())
        if (f.familyName == u"DejaVu Sans") faces.append(f);
      return faces;
    });
    QVERIFY(ECFontCatalogue::sharedCatalogue()->waitUntilLoaded());
    const auto results =
        generate(input(QStringLiteral("Northwind"), QStringLiteral("NW"), QStringLiteral("Since 1998")), 9);
    // An empty loader brings back the normal catalogue. This comes before the results are checked,
    // because a failing check returns from the function at once and would leave the tests after it
    // with one family.
    ECFontCatalogue::setSharedLoader({});
    QVERIFY(ECFontCatalogue::sharedCatalogue()->waitUntilLoaded());
    QVERIFY(!results.isEmpty());
    for (const auto& r : results)
      for (ECTextObject* t : texts(r)) QCOMPARE(t->textContainer()->font().family(), QStringLiteral("DejaVu Sans"));
  }

  void nothingAfterTeardown() {
    // The counter is declared outside the inner block so that it outlives the generator and a late
    // completion would still have somewhere to be counted.
    int calls = 0;
    {
      Generator generator(input(QStringLiteral("Northwind"), QString(), QString()));
      generator.generateWithCompletionHandler([&](QList<ECTypographyResultRef>) { ++calls; });
      // Called straight after the start, before this function returns to the event loop, so a
      // completion queued for the main thread cannot have been delivered yet.
      generator.teardown();
      generator.teardown();  // twice is fine
    }
    // The workers finish; nothing reaches the caller.
    QTest::qWait(0);
    QThreadPool::globalInstance()->waitForDone(60000);
    // A completion posted to the main thread would wait in its event queue. Running the queue
    // after the pool is done gives it the chance to arrive before the count is checked.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
  }
};

int main(int argc, char** argv) {
  // This has to come before the application object, because Qt reads environment variables such as
  // QT_QPA_PLATFORM while constructing it.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestTypography test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_typography.moc"
