/*
 * Checks the text engine from plain layout up to whole documents, mostly by comparing outlines and
 * sizes that the engine itself produces. Test helpers build an ECTextLayoutInput, ECLayOutText
 * turns it into an outline, a size and letter rectangles, and the tests measure those. The object
 * tests go through ECTextObject or ECTextBoxObject, whose text container holds text, font and
 * letters, and ask for the outline again after a change. Undo, copying and archiving are tested
 * the same way: change something, then compare with the state before or with the source object.
 */
#include "ECArchiveCoder.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECTextBoxObject.h"
#include "ECTextObject.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGlyphRun>
#include <QJsonDocument>
#include <QTextLayout>
#include <QtTest>

namespace {
// Sizes are in points and may be fractional, hence setPointSizeF. The default of 72 is the size
// that the figures in the tests below rely on.
QFont dejaVu(double size = 72) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSizeF(size);
  return f;
}

// The size goes in twice, in the font and in fontSize, so that both agree. Tests start from this
// input and then change single fields.
ECTextLayoutInput input(const QString& text, double size = 72) {
  ECTextLayoutInput in;
  in.text = text;
  in.font = dejaVu(size);
  in.fontSize = size;
  return in;
}

// Through the document archive's JSON form and back.
// The outline's horizontal extent on the line at height y (points), or an empty range.
QPair<double, double> inkRange(const QPainterPath& outline, double y0, double y1) {
  // The band reaches 100000 points to either side, so it cuts the outline by height alone and the
  // bounds that remain are the horizontal extent. If no ink lies between y0 and y1, the
  // intersection is empty and both ends come out as 0.
  const QRectF band = outline.intersected([&] {
                                QPainterPath p;
                                p.addRect(QRectF(-1e5, y0, 2e5, y1 - y0));
                                return p;
                              }()).boundingRect();
  return {band.left(), band.right()};
}
}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data supplies the rows for
// the test of the same name, which then runs once per row and reads its values with QFETCH.
class TestText : public QObject {
  Q_OBJECT
 private slots:
  // Letters no installed font has draw with Qt's fallback or as boxes, in a layout, a text object on the
  // canvas and a document read back, and never crash.
  void textsWithoutFonts_data() { EmbloraTest::addTextsWithoutFontsRows(); }
  // Takes one text through three stages: bare layout, an object rendered on a canvas, and the same
  // document archived, read back and rendered again with its thumbnail. A failure therefore shows
  // at which stage the letters become a problem.
  void textsWithoutFonts() {
    QFETCH(QString, text);
    ECRegisterCoreClasses();
    // One family is expected to be installed and the other does not exist, so the lookup is tried
    // both with a real starting face and with nothing but a substitute.
    for (const QString& family : {QStringLiteral("DejaVu Sans"), QStringLiteral("No Such Family")}) {
      ECTextLayoutInput in = input(text);
      in.font = QFont(family);
      const ECTextLayoutResult laidOut = ECLayOutText(in);
      QVERIFY(std::isfinite(laidOut.size.width()) && std::isfinite(laidOut.size.height()));
      // Letters without a glyph still get a rectangle. Code that indexes letterRects by letter
      // depends on the two counts being equal.
      QCOMPARE(laidOut.letterRects.size(), ECSplitIntoLetters(text).size());
      QVERIFY(!ECTextContainer::fontNameForFont(in.font).isEmpty());
    }
    auto document = std::make_shared<ECDocument>();
    auto container = std::make_shared<ECObjectsContainer>();
    container->setSize(QSizeF(300, 100));
    // The object is given its container as a plain pointer, which does not keep the container
    // alive. The shared pointer above has to stay in scope while the object is used.
    auto object = std::make_shared<ECTextObject>(container.get());
    object->textContainer()->setText(text);
    object->textContainer()->setFontSize(40);
    object->setPosition(QPointF(10, 10));
    object->addFilter(std::make_shared<ECFillWithColorFilter>());
    container->addObject(object);
    document->setObjectsContainer(container);
    QVERIFY(ECCompositor::imageFromObjectsContainer(container, QSizeF(300, 100), 1, 1, true, false));
    ECError error;
    const auto read = ECDocument::unarchiveDocumentWithData(ECDocument::archiveDocument(document.get()), &error);
    // The failure reason goes into the test message, so a document that cannot be read says why.
    QVERIFY2(read, qPrintable(error.localizedFailureReason));
    QVERIFY(ECCompositor::imageFromObjectsContainer(read->objectsContainerRef(), QSizeF(300, 100), 1, 1, true, false));
    QVERIFY(!ECDocument::renderThumbnail(*read, 256).isNull());
  }

  void emptyOrBlankTextHasNoOutline_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << QStringLiteral("   ");
    QTest::newRow("line breaks") << QStringLiteral("\n\n");
  }
  // Blank text is treated like empty text: no outline, no mask and nothing to preview. The display
  // name is the exception and must never be empty, since it has to show something even without
  // letters.
  void emptyOrBlankTextHasNoOutline() {
    QFETCH(QString, text);
    for (const bool box : {false, true}) {
      ECRef<ECBaseTextObject> object;
      if (box) object = std::make_shared<ECTextBoxObject>();
      else object = std::make_shared<ECTextObject>();
      object->setSize(QSizeF(300, 150));
      object->textContainer()->setText(text);
      QVERIFY(object->localOutlinePath().isEmpty());
      QVERIFY(!object->hasValidMaskRect());
      QVERIFY(!object->hasAnyContentToPreview());
      QVERIFY(!object->displayName().isEmpty());
    }
  }

  // Whether the outline covers an area follows the text through blank and back, in copies too.
  void maskFollowsTheText() {
    // Both object kinds are run through the same steps.
    for (const bool box : {false, true}) {
      ECRef<ECBaseTextObject> object;
      if (box)
        object = std::make_shared<ECTextBoxObject>();
      else
        object = std::make_shared<ECTextObject>();
      object->setSize(QSizeF(300, 150));
      // The texts alternate between ink and no ink, so the expected answer flips at every step:
      // true, false, true, false. An answer kept from the previous text would be wrong each time.
      for (const QString& text : {QStringLiteral("Hi"), QStringLiteral("  "), QStringLiteral("Ho"), QString()}) {
        object->textContainer()->setText(text);
        const bool inked = !text.trimmed().isEmpty();
        QCOMPARE(object->hasValidMaskRect(), inked);
        // The copy is taken after the original has been asked, so anything the original remembers
        // about its mask at that point must also be right for the copy.
        const auto copy = std::dynamic_pointer_cast<ECBaseTextObject>(object->copy());
        QVERIFY(copy);
        QCOMPARE(copy->hasValidMaskRect(), inked);
        QCOMPARE(copy->maskRect().isEmpty(), !inked);
      }
    }
  }

  // Uses two letters with different shapes and no descender, so the bounds can be checked against
  // a single line.
  void outlineIsGlyphs() {
    const ECTextLayoutResult r = ECLayOutText(input(QStringLiteral("Aa")));
    QVERIFY(!r.outline.isEmpty());
    // With winding fill, overlapping contours stay solid. Odd-even fill would punch holes where
    // they overlap.
    QCOMPARE(r.outline.fillRule(), Qt::WindingFill);
    QCOMPARE(r.letterRects.size(), 2);
    // A 72 pt line is roughly 72 pt high, and its ink sits inside the line.
    QVERIFY(r.size.height() > 60 && r.size.height() < 100);
    // The rectangle runs from x = -2 to the full line width: moving it left by 2 takes 2 off the
    // right edge, and adjusted() puts that back. Ink may thus overhang the left edge by up to 2
    // points, but not the right, top or bottom.
    QVERIFY(QRectF(QPointF(-2, 0), r.size).adjusted(0, 0, 2, 0).contains(r.outline.boundingRect()));
  }

  // 80 is four times 20, so every length must grow by 4. Rounding glyph advances at the real font
  // size would break this, because the error at 20 points would be multiplied.
  void scalesExactlyWithFontSize() {
    const ECTextLayoutResult small = ECLayOutText(input(QStringLiteral("Emblora"), 20));
    const ECTextLayoutResult large = ECLayOutText(input(QStringLiteral("Emblora"), 80));
    // The width tolerance is relative, one millionth of the large width. The height below uses a
    // fixed thousandth of a point.
    QVERIFY(qAbs(large.size.width() - 4 * small.size.width()) < 1e-6 * large.size.width());
    QVERIFY(qAbs(large.outline.boundingRect().height() - 4 * small.outline.boundingRect().height()) < 1e-3);
  }

  void alignment_data() {
    QTest::addColumn<int>("alignment");
    QTest::newRow("left") << int(ECTextAlignLeft);
    QTest::newRow("centre") << int(ECTextAlignCentre);
    QTest::newRow("right") << int(ECTextAlignRight);
  }
  // The wide first line sets the width of the layout and the narrow second line is the one
  // measured, since its position within that width depends on the alignment.
  void alignment() {
    QFETCH(int, alignment);
    ECTextLayoutInput in = input(QStringLiteral("WWWWWW\nii"));
    in.alignment = alignment;
    const ECTextLayoutResult r = ECLayOutText(in);
    QCOMPARE(r.lineCount, 2);
    const double lineHeight = r.size.height() / 2;
    // The second line occupies heights from 1 to 2 line heights. Sampling from 1.2 to 1.8 stays
    // clear of the first line and still meets the stems of the letters.
    const auto [left, right] = inkRange(r.outline, lineHeight * 1.2, lineHeight * 1.8);
    const double width = r.size.width();
    if (alignment == ECTextAlignLeft) QVERIFY(left < width * 0.05);
    if (alignment == ECTextAlignRight) QVERIFY(right > width * 0.95);
    // Centring is judged by the middle of the ink, which may be off by 3% of the width because
    // side bearings differ.
    if (alignment == ECTextAlignCentre) QVERIFY(qAbs((left + right) / 2 - width / 2) < width * 0.03);
  }

  void wrapsInsideTheBox() {
    const auto box = std::make_shared<ECTextBoxObject>();
    box->setSize(QSizeF(200, 150));
    // About 600 pt of text at 24 pt.
    box->textContainer()->setText(QStringLiteral("a few words that will not fit on one line of this box"));
    // Copied before the box is resized, so its line count remains available for the comparison at
    // the end.
    const ECTextLayoutResult r = box->layout();
    QVERIFY(r.lineCount >= 3);
    // The box is 200 points wide; half a point is allowed for ink that passes the advance width.
    QVERIFY(box->localOutlinePath().boundingRect().right() <= 200.5);
    // A narrower box breaks into more lines.
    box->setSize(QSizeF(100, 150));
    QVERIFY(box->layout().lineCount > r.lineCount);
  }

  void lineSpacingSpreadsLines() {
    ECTextLayoutInput in = input(QStringLiteral("a\nb\nc"));
    const double single = ECLayOutText(in).size.height();
    // With line height h, three lines take 3h at single spacing and 5h at double, hence the factor
    // 5/3. Spacing is added between lines and not after the last one, which would give 6h.
    in.lineSpacing = 2;
    const double twice = ECLayOutText(in).size.height();
    // Two gaps of one line each are added.
    QVERIFY(qAbs(twice - single * 5.0 / 3.0) < single * 0.01);
  }

  void trackingWidensText_data() {
    QTest::addColumn<double>("spacing");
    QTest::newRow("tight") << -0.1;
    QTest::newRow("loose") << 0.5;
  }
  // Letter spacing is a fraction of the font size, not a length in points. At 72 points, 0.5
  // widens the five letters by 4 * 0.5 * 72 = 144 points and -0.1 narrows them by 28.8.
  void trackingWidensText() {
    QFETCH(double, spacing);
    ECTextLayoutInput in = input(QStringLiteral("ABCDE"));
    const double plain = ECLayOutText(in).outline.boundingRect().width();
    in.letterSpacing = spacing;
    const double tracked = ECLayOutText(in).outline.boundingRect().width();
    // Four gaps between five letters change by the spacing each.
    QVERIFY(qAbs(tracked - plain - 4 * spacing * 72) < 2);
  }

  // A cluster of code points (a consonant and its marks, a ligature) is one set of glyphs: each is drawn
  // once, as the line's own glyphs are, not once for every code point of the cluster.
  void clustersAreDrawnOnce_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("Thai consonant and vowel above") << QStringLiteral("\u0E14\u0E35");
    QTest::newRow("Devanagari vowel sign before its consonant") << QStringLiteral("\u0915\u093F");
    QTest::newRow("Devanagari conjunct") << QStringLiteral("\u0915\u094D\u0937");
    QTest::newRow("Bengali vowel sign on both sides") << QStringLiteral("\u0995\u09CB");
    QTest::newRow("Arabic lam-alef ligature") << QStringLiteral("\u0644\u0627");
    QTest::newRow("Latin letter and combining accent") << QStringLiteral("e\u0301");
  }
  // Counts path elements instead of comparing shapes, since the count does not depend on where a
  // glyph is placed or how large it is. A cluster drawn once per code point would give a multiple
  // of the expected count.
  void clustersAreDrawnOnce() {
    QFETCH(QString, text);
    ECTextLayoutInput in = input(text);
    in.font = QFont(QStringLiteral("sans-serif"));
    const ECTextGlyphLayout layout = ECLayOutGlyphs(in);
    int drawn = 0;
    for (const QPainterPath& glyphs : layout.glyphs) drawn += glyphs.elementCount();
    QFont font = in.font;
    font.setPixelSize(1000);
    font.setHintingPreference(QFont::PreferNoHinting);
    QTextLayout line(text, font);
    // QTextLayout has glyph runs only after a line has been created between beginLayout and
    // endLayout.
    line.beginLayout();
    line.createLine();
    line.endLayout();
    int expected = 0;
    for (const QGlyphRun& run : line.glyphRuns()) {
      // Font fallback can split the text into runs with different faces, so each index is looked
      // up in the font of its own run. The same index in another font is another glyph.
      for (quint32 index : run.glyphIndexes()) expected += run.rawFont().pathForGlyph(index).elementCount();
    }
    // With nothing expected, comparing the counts would prove nothing about clusters, so the row
    // is skipped instead of passing.
    if (expected == 0) QSKIP("no installed face has these letters (scripts/deps.sh --with-test-tools installs them)");
    QCOMPARE(drawn, expected);
  }

  // The emoji takes two UTF-16 units, so the string has four QChars but three letters. Valid
  // indexes are 0 to 2; an index outside them gives a null letter, on the negative side too.
  void lettersAreCodePoints() {
    const auto text = std::make_shared<ECTextObject>();
    text->textContainer()->setText(QStringLiteral("a\U0001F600b"));
    QCOMPARE(text->textContainer()->numberOfLetters(), 3);
    QCOMPARE(text->textContainer()->letterAtIndex(1)->character(), QStringLiteral("\U0001F600"));
    QVERIFY(!text->textContainer()->letterAtIndex(3));
    QVERIFY(!text->textContainer()->letterAtIndex(-1));
  }

  void letterTransformsMoveGlyphsAndReset() {
    ECUndoManager undo;
    // Groups are opened and closed by hand here, so the test decides exactly what one undo() takes
    // back.
    undo.setGroupsByEvent(false);
    auto container = std::make_shared<ECObjectsContainer>();
    container->setUndoManager(&undo);
    // The text object reaches the undo manager through the container passed to it. Its initial
    // text is used as it is, and must have at least one letter.
    const auto text = std::make_shared<ECTextObject>(container.get());
    const QRectF before = text->localOutlinePath().boundingRect();
    const auto letter = text->textContainer()->letterAtIndex(0);
    undo.beginUndoGrouping();
    letter->setValueForKey("letterOffset", QPointF(0, -50));
    letter->setValueForKey("letterScale", 9.0);  // clamps to 4
    undo.endUndoGrouping();
    QCOMPARE(letter->letterScale(), 4.0);
    // y grows downwards, so an offset of -50 raises the letter and makes the top smaller. The
    // limit of 40 leaves some room, as the scale changes the bounds as well.
    QVERIFY(text->localOutlinePath().boundingRect().top() < before.top() - 40);
    undo.beginUndoGrouping();
    text->textContainer()->resetAllLetterTransformProperties();
    undo.endUndoGrouping();
    QCOMPARE(text->localOutlinePath().boundingRect(), before);
    // Takes back the second group, the reset, and leaves the first in place, so the scale returns
    // to the clamped 4. The letter pointer fetched at the start is still the one in use after
    // reset and undo.
    QVERIFY(undo.undo());
    QCOMPARE(letter->letterScale(), 4.0);
  }

  // The object keeps its layout between calls; whatever changes, it must match a fresh layout.
  void keptLayoutFollowsEveryChange_data() {
    QTest::addColumn<QString>("change");
    for (const char* c : {"letterOffset", "letterRotation", "letterTransforms", "text", "font", "fontSize", "alignment",
                          "lineSpacing", "letterSpacing", "boxWidth", "copyThenLetter", "copyThenText"}) {
      QTest::newRow(c) << QString::fromLatin1(c);
    }
  }
  // Each row makes one kind of change, then lays out the same input from scratch and compares.
  // When adding a property that affects layout, add a row for it here.
  void keptLayoutFollowsEveryChange() {
    QFETCH(QString, change);
    auto box = std::make_shared<ECTextBoxObject>();
    box->textContainer()->setText(QStringLiteral("Kept layouts of words"));
    box->setFrame(QRectF(0, 0, 160, 200));
    // Asking for the outline before the change makes the object compute its layout, so there is
    // something outdated to return if the change goes unnoticed.
    const QPainterPath first = box->localOutlinePath();
    ECRef<ECTextBoxObject> subject = box;
    // Looks up subject when called, not when defined. After subject is set to a copy, the lambda
    // gives the copy's letter, the "t" of "Kept".
    const auto letter = [&] { return subject->textContainer()->letterAtIndex(3); };
    if (change == QLatin1String("letterOffset")) letter()->setValueForKey("letterOffset", QPointF(5, -7));
    if (change == QLatin1String("letterRotation")) letter()->setValueForKey("letterRotation", 30.0);
    if (change == QLatin1String("letterTransforms"))
      subject->textContainer()->setLetterTransforms({{letter(), {QPointF(0, 4), 10, 1.5}}});
    if (change == QLatin1String("text")) subject->textContainer()->setText(QStringLiteral("Kept layouts of other words"));
    if (change == QLatin1String("font")) subject->textContainer()->setFont(QFont(QStringLiteral("DejaVu Serif")));
    if (change == QLatin1String("fontSize")) subject->textContainer()->setFontSize(30);
    if (change == QLatin1String("alignment")) subject->textContainer()->setAlignment(2);
    if (change == QLatin1String("lineSpacing")) subject->textContainer()->setLineSpacing(2);
    if (change == QLatin1String("letterSpacing")) subject->textContainer()->setLetterSpacing(0.3);
    if (change == QLatin1String("boxWidth")) subject->setFrame(QRectF(0, 0, 90, 200));
    if (change == QLatin1String("copyThenLetter")) {
      subject = std::dynamic_pointer_cast<ECTextBoxObject>(box->copy());
      QVERIFY(subject);
      letter()->setValueForKey("letterScale", 2.0);
    }
    if (change == QLatin1String("copyThenText")) {
      subject = std::dynamic_pointer_cast<ECTextBoxObject>(box->copy());
      QVERIFY(subject);
      // Also checks that an untouched copy gives the same outline, and makes it do so before its
      // text changes.
      QCOMPARE(subject->localOutlinePath(), first);
      subject->textContainer()->setText(QStringLiteral("Kept words"));
    }
    ECTextLayoutInput in = subject->textContainer()->layoutInput();
    // The wrap width belongs to the box and not to the text container, so it has to be filled in
    // for the fresh layout to break lines at the same places.
    in.wrapWidth = subject->size().width();
    const ECTextLayoutResult fresh = ECLayOutText(in);
    // Guards the comparison that follows: a row whose change had no effect, or whose name matches
    // no branch above, fails here.
    QVERIFY(subject->localOutlinePath() != first);
    QCOMPARE(subject->localOutlinePath(), fresh.outline);
    QCOMPARE(subject->layout().letterRects, fresh.letterRects);
    // In the copy rows, changing the copy must not disturb the layout of the original.
    if (subject != box) QCOMPARE(box->localOutlinePath(), first);
  }

  void editingKeepsTransformsAroundTheEdit() {
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    auto container = std::make_shared<ECObjectsContainer>();
    container->setUndoManager(&undo);
    const auto text = std::make_shared<ECTextObject>(container.get());
    auto* c = text->textContainer().get();
    {
      // The starting text and rotations are set without being recorded, so the single undo further
      // down takes back the edit alone. Recording resumes at the end of this block.
      ECUndoRegistrationDisabler off(&undo);
      c->setText(QStringLiteral("abc"));
      c->letterAtIndex(0)->setValueForKey("letterRotation", 10.0);
      c->letterAtIndex(2)->setValueForKey("letterRotation", 30.0);
    }
    undo.beginUndoGrouping();
    // "abc" and "aXYc" share the "a" at the start and the "c" at the end. Those letters keep their
    // rotation, with "c" moving from index 2 to 3, and the inserted "X" and "Y" start at 0.
    c->setText(QStringLiteral("aXYc"));
    undo.endUndoGrouping();
    QCOMPARE(c->numberOfLetters(), 4);
    QCOMPARE(c->letterAtIndex(0)->letterRotation(), 10.0);
    QCOMPARE(c->letterAtIndex(1)->letterRotation(), 0.0);
    QCOMPARE(c->letterAtIndex(3)->letterRotation(), 30.0);
    QVERIFY(undo.undo());
    QCOMPARE(c->text(), QStringLiteral("abc"));
    // Undo has to restore the rotation at the old index, not just the characters; redo below moves
    // it to index 3 again.
    QCOMPARE(c->letterAtIndex(2)->letterRotation(), 30.0);
    QVERIFY(undo.redo());
    QCOMPARE(c->text(), QStringLiteral("aXYc"));
    QCOMPARE(c->letterAtIndex(3)->letterRotation(), 30.0);
  }

  // Size and text drive each other: new text changes the size, and a new size changes the font
  // size.
  void textObjectSizeFollowsText() {
    const auto text = std::make_shared<ECTextObject>();
    const QSizeF start = text->size();
    QCOMPARE(text->textContainer()->fontSize(), 72.0);
    QCOMPARE(*text->standardSize(), start);
    text->textContainer()->setText(QStringLiteral("Text Text"));
    QVERIFY(text->size().width() > start.width() * 1.8);
    // Setting a size scales the font; the text keeps its proportions.
    const QSizeF s = text->size();
    // Doubling both sides doubles the font size from 72 to 144, and the width then follows from
    // the new layout.
    text->setSize(QSizeF(s.width() * 2, s.height() * 2));
    QVERIFY(qAbs(text->textContainer()->fontSize() - 144) < 1e-6);
    QVERIFY(qAbs(text->size().width() - s.width() * 2) < 1e-3);
  }

  void fontKeepsItsSizeAndIsAnnounced() {
    const auto text = std::make_shared<ECTextObject>();
    QStringList announced;
    // Collects the key of every notification, so both the number of changes and their source can
    // be checked.
    text->addObserver("font", [&announced](ECObject*, const QString& key, const QVariant&, const QVariant&) { announced << key; });
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPointSizeF(30);
    text->textContainer()->setFont(serif);
    QCOMPARE(text->textContainer()->fontSize(), 30.0);
    QCOMPARE(text->font().family(), QStringLiteral("DejaVu Serif"));
    text->textContainer()->setFontSize(2000);  // clamps to 1000
    QCOMPARE(text->textContainer()->fontSize(), 1000.0);
    // One notification comes from setFont and one from setFontSize, so observers of "font" hear of
    // a size change as well.
    QCOMPARE(announced.size(), 2);
    QVERIFY(text->textContainer()->hasKey("font"));
  }

  // The name is the first line without surrounding blanks, so "  Hello\nworld" gives "Hello".
  // Empty text falls back to "Text". The count is checked before the second change, so it covers
  // one setText.
  void displayNameShowsTheText() {
    const auto text = std::make_shared<ECTextObject>();
    int announced = 0;
    text->addObserver("displayName", [&announced](ECObject*, const QString&, const QVariant&, const QVariant&) { ++announced; });
    text->textContainer()->setText(QStringLiteral("  Hello\nworld"));
    QCOMPARE(text->displayName(), QStringLiteral("Hello"));
    QCOMPARE(announced, 1);
    text->textContainer()->setText(QString());
    QCOMPARE(text->displayName(), QStringLiteral("Text"));
  }

  void fontNames_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("name");
    QTest::newRow("dejavu") << "DejaVu Sans" << false << "DejaVuSans";
    QTest::newRow("dejavu bold") << "DejaVu Sans" << true << "DejaVuSans-Bold";
    QTest::newRow("liberation") << "Liberation Serif" << false << "LiberationSerif";
  }
  // Setting bold on a family must resolve to the bold face's own name, such as DejaVuSans-Bold,
  // and not to the regular name with a style flag.
  void fontNames() {
    QFETCH(QString, family);
    QFETCH(bool, bold);
    QFETCH(QString, name);
    QFont f(family);
    f.setBold(bold);
    QCOMPARE(ECTextContainer::fontNameForFont(f), name);
  }

  void copyIsDeepAndDetached() {
    const auto text = std::make_shared<ECTextObject>();
    text->textContainer()->setText(QStringLiteral("Logo"));
    text->textContainer()->setLetterSpacing(0.2);
    text->textContainer()->letterAtIndex(1)->setValueForKey("letterRotation", 45.0);
    // The font size becomes 72 * 1.5 = 108, a value derived from the resize, which the copy has to
    // take over too.
    text->setSize(text->size() * 1.5);  // scales the font
    const auto copy = std::dynamic_pointer_cast<ECTextObject>(text->copy());
    QVERIFY(copy);
    QCOMPARE(copy->textContainer()->fontSize(), text->textContainer()->fontSize());
    QCOMPARE(copy->size(), text->size());
    QVERIFY(copy->textContainer() != text->textContainer());
    // The copied container must report to the copy. If it still pointed at the original, edits to
    // the copy would update the wrong object. The cast gives both sides of the comparison the same
    // pointer type.
    QCOMPARE(copy->textContainer()->delegate(), static_cast<ECTextContainerDelegate*>(copy.get()));
    QCOMPARE(copy->textContainer()->text(), QStringLiteral("Logo"));
    QCOMPARE(copy->textContainer()->letterAtIndex(1)->letterRotation(), 45.0);
    QVERIFY(copy->textContainer()->letterAtIndex(1) != text->textContainer()->letterAtIndex(1));
    QCOMPARE(copy->localOutlinePath(), text->localOutlinePath());
    // Changing the copy leaves the original alone.
    copy->textContainer()->setText(QStringLiteral("Other"));
    QCOMPARE(text->textContainer()->text(), QStringLiteral("Logo"));
    QVERIFY(copy->localOutlinePath() != text->localOutlinePath());
  }

  void archiveKeepsTextFontAndLetters_data() {
    QTest::addColumn<bool>("box");
    QTest::newRow("text") << false;
    QTest::newRow("box") << true;
  }
  // Gives every text property a value that is set explicitly, then compares the object read back
  // with the source, down to the outline, which would differ if a property that affects layout
  // were lost.
  void archiveKeepsTextFontAndLetters() {
    QFETCH(bool, box);
    ECRef<ECBaseTextObject> text;
    if (box) text = std::make_shared<ECTextBoxObject>();
    else text = std::make_shared<ECTextObject>();
    text->setPosition(QPointF(20, 30));
    // Just the box gets a size. On a plain text object, setSize would scale the font instead.
    if (box) text->setSize(QSizeF(180, 120));
    auto* c = text->textContainer().get();
    c->setText(QStringLiteral("Two\nlines"));
    QFont serif(QStringLiteral("Liberation Serif"));
    serif.setPointSizeF(40);
    c->setFont(serif);
    c->setAlignment(ECTextAlignRight);
    c->setLineSpacing(1.5);
    c->setLetterSpacing(0.1);
    c->letterAtIndex(4)->setValueForKey("letterOffset", QPointF(3, -7));
    const auto back = std::dynamic_pointer_cast<ECBaseTextObject>(EmbloraTest::archivedAndRead(*text));
    QVERIFY(back);
    QCOMPARE(back->className(), text->className());
    QCOMPARE(back->textContainer()->text(), c->text());
    QCOMPARE(back->font().family(), QStringLiteral("Liberation Serif"));
    QCOMPARE(back->textContainer()->fontSize(), 40.0);
    QCOMPARE(back->textContainer()->letterAtIndex(4)->letterOffset(), QPointF(3, -7));
    // The container read from the archive has to be connected to its new owner, as after a copy.
    QCOMPARE(back->textContainer()->delegate(), static_cast<ECTextContainerDelegate*>(back.get()));
    QCOMPARE(back->frame(), text->frame());
    QCOMPARE(back->localOutlinePath(), text->localOutlinePath());
  }

  // The property descriptions name their targets as strings, which the compiler cannot check.
  // Renaming a property without updating its description fails here, with the key in the message.
  void descriptionsNameRealKeyPaths() {
    const auto box = std::make_shared<ECTextBoxObject>();
    bool sawEditor = false;
    for (const QVariant& v : box->propertyEditDictionaries()) {
      const QVariantMap d = v.toMap();
      const QString key = d.value("ValueTargetKey").toString();
      if (!key.isEmpty()) QVERIFY2(box->valueForKeyPath(key).isValid(), qPrintable(key));
      if (d.value("PropertyEditorClassName") == "EnterSingleObjectsToolsModeValueEditor") {
        // Compares identity, not content: the editor must be handed the box's own container, or
        // its edits would go elsewhere.
        sawEditor = ecObjectFromVariant<ECTextContainer>(d.value("ObjectForToolsMode")) == box->textContainer();
      }
    }
    QVERIFY(sawEditor);
    // Writing through a nested key path must reach the container itself, just as reading does in
    // the loop above.
    box->setValueForKeyPath("textContainer.alignment", 2);
    QCOMPARE(box->textContainer()->alignment(), 2);
  }
};

// The environment is isolated before the application object exists, so Qt starts up inside it. The
// application must be there before the tests run, since fonts need a QGuiApplication.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestText t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_text.moc"
