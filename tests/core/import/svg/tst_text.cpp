// SVG text as it comes in: positioning lists, rotation, spacing, textLength, textPath and baselines, each next
// to the same text written with single positions (which the fidelity corpus checks against rsvg-convert); what
// each becomes (text objects with their letters moved and turned, or the glyphs' outline); where baselines put
// the glyphs.
#include "ECClassInfo.h"
#include "ECCompositor.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECPathObject.h"
#include "ECSVGImporter.h"
#include "ECSVGResolver.h"
#include "ECTextObject.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QtTest>

namespace {
// The container gets a plain pointer to the undo manager beside it. The destructor's body runs
// before any member is destroyed, so teardown() still finds both alive.
struct Document {
  ECRef<ECObjectsContainer> container = std::make_shared<ECObjectsContainer>();
  ECUndoManager undo;
  Document() {
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
  }
  ~Document() { container->teardown(); }
};

// The font size of 18 set here is relied on by fontHeight() and baselines(), and the canvas size
// by importedPicture(). The body goes in with a single arg(), so percent signs of its own, as in a
// startOffset of 50%, are left alone.
QString drawing(const QString& body) {
  return QStringLiteral(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"240\" "
             "height=\"160\"><g font-family=\"DejaVu Sans\" font-size=\"18\">%1</g></svg>")
      .arg(body);
}

// import() hands back a failure or nothing, so the result is turned round. The importer is torn
// down in either case, and the reason is logged because the callers only see false.
bool imported(const QString& body, Document& doc) {
  ECSVGImporter importer(drawing(body).toUtf8(), doc.container.get());
  const auto failure = importer.import();
  importer.teardown();
  if (failure) qWarning("%s", qPrintable(failure->localizedFailureReason));
  return !failure;
}

// Through the importer and the compositor at two pixels a point, on white.
QImage importedPicture(const QString& body) {
  // Lives until the function returns, so the container is still there while it is being rendered.
  // The picture handed back does not depend on it.
  Document doc;
  if (!imported(body, doc)) return {};
  doc.container->setBackgroundColor(Qt::white);
  // 480 by 320 is twice the 240 by 160 canvas of drawing(); the two sizes have to change together.
  const auto rendered = ECCompositor::imageFromObjectsContainer(doc.container, QSizeF(480, 320), 1, 1, true, false);
  // Both pictures of a pair end up in the same pixel format, so they can be compared directly. A
  // failed render gives a null image, which the caller checks for.
  return rendered ? rendered->createCGImageRef().convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
}

// Groups are described by their contents, recursively and in order: a text with a line beside it
// reads group(text path). The casts are tried in turn, so the first that fits names the object.
QString kindName(const ECRef<ECBaseObject>& o) {
  if (std::dynamic_pointer_cast<ECTextObject>(o)) return QStringLiteral("text");
  if (std::dynamic_pointer_cast<ECPathObject>(o)) return QStringLiteral("path");
  if (auto g = std::dynamic_pointer_cast<ECGroupObject>(o)) {
    QStringList inner;
    for (const auto& s : g->subObjects()) inner.append(kindName(s));
    return QStringLiteral("group(%1)").arg(inner.join(u' '));
  }
  return QStringLiteral("other");
}

// The drawing's glyphs in canvas points, as the resolver places them.
QPainterPath glyphs(const QString& body) {
  ECError error;
  const auto document = ECSVGResolver::documentFromData(drawing(body).toUtf8(), &error);
  return document && document->root ? document->root->canvasPath() : QPainterPath();
}

double fontHeight(const char* kind) {
  QFont f(QStringLiteral("DejaVu Sans"));
  // Measured at 1000 pixels and scaled down to the 18 of drawing(), so that rounding to whole
  // pixels in the font metrics hardly counts.
  f.setPixelSize(1000);
  const QFontMetricsF m(f);
  const double k = 18.0 / 1000;
  // Any kind other than "ascent" gives the descent, so a misspelt name would go unnoticed.
  return QByteArray(kind) == "ascent" ? m.ascent() * k : m.descent() * k;
}
}  // namespace

class TestSVGText : public QObject {
  Q_OBJECT
 private slots:
  void drawsAsItsEquivalent_data();
  void drawsAsItsEquivalent();
  void objectKinds_data();
  void objectKinds();
  void baselines_data();
  void baselines();
};

void TestSVGText::drawsAsItsEquivalent_data() {
  QTest::addColumn<QString>("body");
  QTest::addColumn<QString>("equivalent");
  // There are three positions for five letters. D and E have none of their own and simply follow
  // C, so the equivalent writes CDE as one text.
  QTest::newRow("x and y lists")
      << "<text x=\"10 40 80\" y=\"30 50 70\">ABCDE</text>"
      << "<text x=\"10\" y=\"30\">A</text><text x=\"40\" y=\"50\">B</text><text x=\"80\" y=\"70\">CDE</text>";
  // The shifts add up along the line: B is raised by 8 to y 32, and C is moved down 16 from there
  // to y 48, where D stays.
  QTest::newRow("dx and dy lists")
      << "<text x=\"10\" y=\"40\" dx=\"0 10 10\" dy=\"0 -8 16\">ABCD</text>"
      << "<text x=\"10\" y=\"40\">A<tspan dx=\"10\" dy=\"-8\">B</tspan><tspan dx=\"10\" dy=\"16\">CD</tspan></text>";
  // The lists count letters, and the inner one wins: B and C would get 50 and 90 from the text but
  // take 120 and 150 from the tspan. D is the fourth letter, past the end of the text's list, and
  // follows C.
  QTest::newRow("lists of a tspan over the text's")
      << "<text x=\"10 50 90\" y=\"40\">A<tspan x=\"120 150\">BC</tspan>D</text>"
      << "<text x=\"10\" y=\"40\">A</text><text x=\"120\" y=\"40\">B</text>"
         "<text x=\"150\" y=\"40\">CD</text>";
  // The text's list goes on counting inside the tspan, so B and C get its second and third
  // positions although their colour starts a new run.
  QTest::newRow("lists across tspans of another colour")
      << "<text x=\"10 60 110\" y=\"40\">A<tspan fill=\"#c00\">BC</tspan></text>"
      << "<text x=\"10\" y=\"40\">A</text><text x=\"60\" y=\"40\" fill=\"#c00\">B</text><text x=\"110\" y=\"40\" "
         "fill=\"#c00\">C</text>";
  // Each letter turns about its own position, which is why every transform in the equivalent names
  // the letter's own x and y as its centre.
  QTest::newRow("rotate list, the last angle for the rest")
      << "<text x=\"20 70 120 170\" y=\"60\" rotate=\"0 30 -45\">ABCD</text>"
      << "<text x=\"20\" y=\"60\">A</text><text x=\"70\" y=\"60\" transform=\"rotate(30 70 60)\">B</text>"
         "<text x=\"120\" y=\"60\" transform=\"rotate(-45 120 60)\">C</text><text x=\"170\" y=\"60\" "
         "transform=\"rotate(-45 170 60)\">D</text>";
  QTest::newRow("rotate on a tspan") << "<text x=\"20 70\" y=\"60\"><tspan rotate=\"90\">AB</tspan></text>"
                                     << "<text x=\"20\" y=\"60\" transform=\"rotate(90 20 60)\">A</text>"
                                        "<text x=\"70\" y=\"60\" transform=\"rotate(90 70 60)\">B</text>";
  // Each letter has an absolute position and so is centred on x 120 by itself. Anchoring AB as a
  // whole would put the letters side by side.
  QTest::newRow("absolute positions start anchored chunks")
      << "<text x=\"120 120\" y=\"40 80\" text-anchor=\"middle\">AB</text>"
      << "<text x=\"120\" y=\"40\" text-anchor=\"middle\">A</text><text x=\"120\" y=\"80\" "
         "text-anchor=\"middle\">B</text>";
  // The extra 15 is added at each space, so each word after the first starts 15 further on from
  // the one before it, which the dx values spell out.
  QTest::newRow("word spacing")
      << "<text x=\"10\" y=\"40\" word-spacing=\"15\">Words far apart</text>"
      << "<text x=\"10\" y=\"40\">Words <tspan dx=\"15\">far </tspan><tspan dx=\"15\">apart</tspan></text>";
  // The line runs from 10 to 10 + 200 = 210. With two letters, all the added space lies between
  // them, so B ends exactly at 210.
  QTest::newRow("textLength spreads the letters")
      << "<text x=\"10\" y=\"40\" textLength=\"200\">AB</text>"
      << "<text x=\"10\" y=\"40\">A</text><text x=\"210\" y=\"40\" text-anchor=\"end\">B</text>";
  // What follows starts at the stretched end, 10 + 100 = 110, and not where the letters would have
  // ended by themselves.
  QTest::newRow("textLength of a tspan moves what follows")
      << "<text x=\"10\" y=\"40\"><tspan textLength=\"100\">AB</tspan><tspan fill=\"#c00\">C</tspan></text>"
      << "<text x=\"10\" y=\"40\">A</text><text x=\"110\" y=\"40\" text-anchor=\"end\">B</text><text x=\"110\" "
         "y=\"40\" fill=\"#c00\">C</text>";
  QTest::newRow("white-space pre keeps spaces") << "<text x=\"10\" y=\"40\" style=\"white-space: pre\">a    b</text>"
                                                << "<text x=\"10\" y=\"40\" xml:space=\"preserve\">a    b</text>";
  QTest::newRow("text on a straight path")
      << "<path id=\"p\" d=\"M10 60 H230\"/><text><textPath href=\"#p\">Along a line</textPath></text>"
      << "<text x=\"10\" y=\"60\">Along a line</text>";
  // The path runs from x 10 to 210 and is 200 long, so an offset of 30 starts at x 40 and 50% is
  // at x 110. On this level path dy moves the letters straight down, from 40 to 80.
  QTest::newRow("start offset in user units and as a share")
      << "<path id=\"p\" d=\"M10 40 H210\"/><text><textPath xlink:href=\"#p\" "
         "startOffset=\"30\">Offset</textPath></text>"
         "<text><textPath href=\"#p\" startOffset=\"50%\" text-anchor=\"middle\" fill=\"#c00\" "
         "dy=\"40\">Middle</textPath></text>"
      << "<text x=\"40\" y=\"40\">Offset</text><text x=\"110\" y=\"80\" text-anchor=\"middle\" "
         "fill=\"#c00\">Middle</text>";
  QTest::newRow("text on a vertical path turns with it")
      << "<path id=\"p\" d=\"M60 10 V150\"/><text><textPath href=\"#p\">Downwards</textPath></text>"
      << "<text x=\"60\" y=\"10\" transform=\"rotate(90 60 10)\">Downwards</text>";
  QTest::newRow("the path's transform applies")
      << "<path id=\"p\" d=\"M0 0 H200\" transform=\"translate(20 50) rotate(15)\"/><text><textPath "
         "href=\"#p\">Tilted</textPath></text>"
      << "<text x=\"0\" y=\"0\" transform=\"translate(20 50) rotate(15)\">Tilted</text>";
  // The text starts from the path's last point, x 220, and runs towards its first, so the letters
  // are turned by 180 degrees.
  QTest::newRow("side right runs the path backwards")
      << "<path id=\"p\" d=\"M20 60 H220\"/><text><textPath href=\"#p\" side=\"right\">Upside down</textPath></text>"
      << "<text x=\"220\" y=\"60\" transform=\"rotate(180 220 60)\">Upside down</text>";
  // The path is only 50 long, from 10 to 60. The letters of the second word have no place on it
  // and are dropped, not squeezed in or run on past the end.
  QTest::newRow("letters beyond the path's end are left out")
      << "<path id=\"p\" d=\"M10 60 H60\"/><text><textPath href=\"#p\">Cut short</textPath></text>"
      << "<text x=\"10\" y=\"60\">Cut</text>";
  // The colour #000001 cannot be told from black by eye but still splits the text into two runs.
  // The first run must then stand to the right of the second, as in the text written in one piece.
  QTest::newRow("runs of right-to-left text read from the right")
      << "<text x=\"10\" y=\"60\">\u05E9\u05DC\u05D5\u05DD <tspan "
         "fill=\"#000001\">\u05E2\u05D5\u05DC\u05DD</tspan></text>"
      << "<text x=\"10\" y=\"60\">\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD</text>";
  // Each absolute position starts a line of its own, and the runs are put in order within their
  // line only. On the second line the tspan has to stay between its neighbours.
  QTest::newRow("right-to-left runs of each line")
      << "<text><tspan x=\"10\" y=\"40\">\u05E9\u05DC\u05D5\u05DD <tspan fill=\"#000001\">"
         "\u05E2\u05D5\u05DC\u05DD</tspan></tspan><tspan x=\"10\" y=\"80\">\u05D0\u05D1 "
         "<tspan fill=\"#000001\">\u05D2\u05D3</tspan> \u05D4\u05D5</tspan></text>"
      << "<text x=\"10\" y=\"40\">\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD</text>"
         "<text x=\"10\" y=\"80\">\u05D0\u05D1 \u05D2\u05D3 \u05D4\u05D5</text>";
  // Vertical lines: turned letters are the line laid out across and turned a quarter about its start, on the
  // em box's middle; upright ones stand centred on the line, an em apart.
  const QString turned =
      "<text x=\"100\" y=\"20\" dominant-baseline=\"central\" transform=\"rotate(90 100 20)\">Side</text>";
  // The central baseline puts the middle of the letters on the line, and the quarter turn about
  // the start point makes the line run downwards.
  QTest::newRow("vertical text turns Latin letters") << "<text x=\"100\" y=\"20\" writing-mode=\"tb\">Side</text>" << turned;
  QTest::newRow("vertical-lr lays one line out as vertical-rl")
      << "<text x=\"100\" y=\"20\" style=\"writing-mode: vertical-lr\">Side</text>" << turned;
  // In vertical text dy runs along the line and dx across it. After a quarter turn, along is the
  // equivalent's dx, and a shift of 6 to the right is a dy of -6, hence the swapped lists and the
  // changed sign.
  QTest::newRow("dx and dy in vertical text move across and along")
      << "<text x=\"100\" y=\"20\" dx=\"0 0 6\" dy=\"0 12\" writing-mode=\"tb\">Side</text>"
      << "<text x=\"100\" y=\"20\" dx=\"0 12\" dy=\"0 0 -6\" dominant-baseline=\"central\" "
         "transform=\"rotate(90 100 20)\">Side</text>";
  QTest::newRow("text-anchor in vertical text anchors along the line")
      << "<text x=\"100\" y=\"80\" writing-mode=\"tb\" text-anchor=\"middle\">Middle</text>"
      << "<text x=\"100\" y=\"80\" text-anchor=\"middle\" dominant-baseline=\"central\" "
         "transform=\"rotate(90 100 80)\">Middle</text>";
  QTest::newRow("rotate in vertical text adds to the letters' turn")
      << "<text x=\"100\" y=\"20\" writing-mode=\"tb\" rotate=\"30\">Side</text>"
      << "<text x=\"100\" y=\"20\" rotate=\"30\" dominant-baseline=\"central\" "
         "transform=\"rotate(90 100 20)\">Side</text>";
  QTest::newRow("glyph-orientation-vertical 90 turns ideographs too")
      << "<text x=\"100\" y=\"20\" writing-mode=\"tb\" glyph-orientation-vertical=\"90\">漢字</text>"
      << "<text x=\"100\" y=\"20\" dominant-baseline=\"central\" transform=\"rotate(90 100 20)\">漢字</text>";
  // The three baselines are 18 apart, one em. The first is 15.84 below the line's start at y 20,
  // which is 0.88 em. The middle anchor centres each letter on x 100.
  const QString upright = "<text x=\"100 100 100\" y=\"35.84 53.84 71.84\" text-anchor=\"middle\">AgW</text>";
  QTest::newRow("glyph-orientation-vertical 0 stands letters upright")
      << "<text x=\"100\" y=\"20\" writing-mode=\"tb\" glyph-orientation-vertical=\"0\">AgW</text>" << upright;
  QTest::newRow("text-orientation upright on a tspan")
      << "<text x=\"100\" y=\"20\" writing-mode=\"tb\"><tspan style=\"text-orientation: upright\">AgW</tspan></text>"
      << upright;
  // A closed path goes round: letters whose middle passes its end go on from its start.
  const QString square = "<defs><path id=\"sq\" d=\"M20 20 H120 V120 H20 Z\"/></defs>";
  // The square is 400 long, so 30 are left after the offset. A letter is 10.8369 wide: the middle
  // of C falls at about 397 and stays, that of D at about 408 and wraps. D starts at 370 + 32.5107
  // - 400 = 2.5107, the offset of the second text.
  QTest::newRow("letters past a closed path's end wrap to its start")
      << square + "<text font-family=\"DejaVu Sans Mono\"><textPath href=\"#sq\" startOffset=\"370\">ABCDEFGH</textPath></text>"
      << square + "<text font-family=\"DejaVu Sans Mono\"><textPath href=\"#sq\" startOffset=\"370\">ABC</textPath></text>"
                  "<text font-family=\"DejaVu Sans Mono\"><textPath href=\"#sq\" startOffset=\"2.5107\">DEFGH</textPath></text>";
  // On a straight line there is nothing to bend, so stretched glyphs must land just where placed
  // ones do. The slant makes sure that the direction of the path is followed as well.
  const QString straight = "<defs><path id=\"line\" d=\"M20 80 L220 60\"/></defs>";
  QTest::newRow("glyphs stretched along a straight path stand as they would on it")
      << straight + "<text><textPath href=\"#line\" method=\"stretch\" spacing=\"auto\">Bending</textPath></text>"
      << straight + "<text><textPath href=\"#line\">Bending</textPath></text>";
  // Only the part on the missing path is lost; the text before it is still drawn, and the import
  // does not fail.
  QTest::newRow("text path leading nowhere draws nothing")
      << "<text x=\"10\" y=\"60\">Kept <textPath href=\"#nowhere\">lost</textPath></text>"
      << "<text x=\"10\" y=\"60\">Kept</text>";
}

void TestSVGText::drawsAsItsEquivalent() {
  QFETCH(QString, body);
  QFETCH(QString, equivalent);
  const QImage actual = importedPicture(body), expected = importedPicture(equivalent);
  // Checked before the comparison, so that an import or a render that failed is reported as such
  // and not as a difference in pixels.
  QVERIFY(!actual.isNull() && !expected.isNull());
  // A small share may differ, because letters that are moved or turned one by one need not be
  // smoothed at their edges just like a plain line. Of 480 by 320 pixels, 0.003 is about 460.
  const double share = EmbloraTest::differingPixelShare(actual, expected, 31);
  if (share > 0.003) {
    // Saved before the check below, since QVERIFY2 leaves the function when it fails. The files
    // carry the row's name, so several failing rows do not overwrite each other.
    actual.save(
        QDir::temp().filePath(QStringLiteral("svg-text-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
    expected.save(QDir::temp().filePath(
        QStringLiteral("svg-text-%1-expected.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
  }
  QVERIFY2(share <= 0.003, qPrintable(QStringLiteral("%1 of the pixels differ").arg(share)));
}

void TestSVGText::objectKinds_data() {
  QTest::addColumn<QString>("body");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<int>("movedLetters");  // of the first text object
  // A stands where the text itself starts and needs no move, so only B and C count.
  QTest::newRow("one style, positioned letters: one text") << "<text x=\"10 40 80\" y=\"30 40 50\">ABC</text>"
                                                           << "text" << 2;
  // The last angle goes for the rest, so B and C are both turned by 20, while A with its angle of
  // 0 stays as it is.
  QTest::newRow("turned letters") << "<text x=\"10\" y=\"40\" rotate=\"0 20\">ABC</text>"
                                  << "text" << 2;
  QTest::newRow("glyphs bent along a curve: their outline")
      << "<defs><path id=\"arc\" d=\"M20 100 Q120 0 220 100\"/></defs><text><textPath href=\"#arc\" "
         "method=\"stretch\">Bent</textPath></text>"
      << "path" << 0;
  // All four letters count: the Latin ones are turned, and the ideographs, though upright, are
  // moved to their place down the line.
  QTest::newRow("a vertical line: one text, its letters turned or stood up")
      << "<text x=\"100\" y=\"20\" writing-mode=\"tb\">Ab漢字</text>" << "text" << 4;
  QTest::newRow("along a path")
      << "<defs><path id=\"p\" d=\"M10 100 Q120 0 230 100\"/></defs><text><textPath href=\"#p\">Arc</textPath></text>"
      << "text" << 3;
  QTest::newRow("plain text moves no letter") << "<text x=\"10\" y=\"40\">Plain</text>"
                                              << "text" << 0;
  // The colour breaks the line into three texts. Their places come from the objects and not from
  // their letters, so the first has no moved letter.
  QTest::newRow("a run of each style") << "<text x=\"10\" y=\"40\">One <tspan fill=\"#c00\">two</tspan> one</text>"
                                       << "text text text" << 0;
  QTest::newRow("glyphs stretched by textLength become their outline")
      << "<text x=\"10\" y=\"40\" textLength=\"200\" lengthAdjust=\"spacingAndGlyphs\">Wide</text>"
      << "path" << 0;
  QTest::newRow("sizes below what texts hold become their outline")
      << "<text x=\"10\" y=\"40\" font-size=\"2\">Fine print</text>"
      << "path" << 0;
  // The text stays a text object, and its underline becomes a path of its own; the group keeps the
  // two together.
  QTest::newRow("decorated text: the lines beside it")
      << "<text x=\"10\" y=\"40\" text-decoration=\"underline\">Lined</text>"
      << "group(text path)" << 0;
  QTest::newRow("skewed text becomes its outline") << "<text x=\"10\" y=\"40\" transform=\"skewX(20)\">Slanted</text>"
                                                   << "path" << 0;
}

void TestSVGText::objectKinds() {
  QFETCH(QString, body);
  QFETCH(QString, expected);
  QFETCH(int, movedLetters);
  Document doc;
  QVERIFY(imported(body, doc));
  QStringList kinds;
  for (const auto& o : doc.container->objects()) kinds.append(kindName(o));
  QCOMPARE(kinds.join(u' '), expected);
  // Looks at the first object at the top level only. Where that is a path or a group, the cast
  // gives null and the test ends, so the count in those rows is not compared.
  const auto text = std::dynamic_pointer_cast<ECTextObject>(doc.container->objects().value(0));
  if (!text) return;
  int moved = 0;
  // A letter counts as moved when its own transform is anything but the identity, whether it is
  // shifted or turned.
  for (const auto& letter : text->textContainer()->letters()) moved += letter->transform().isIdentity() ? 0 : 1;
  QCOMPARE(moved, movedLetters);
}

void TestSVGText::baselines_data() {
  QTest::addColumn<QString>("baseline");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("edge");  // of the glyphs' ink that the baseline puts on the text's y
  QTest::addColumn<double>("below");  // how far below y that edge lies, font units of 1/1000 em
  QTest::addColumn<double>("within");
  QTest::newRow("alphabetic") << "alphabetic"
                              << "x"
                              << "bottom" << 0.0 << 10.0;
  QTest::newRow("auto") << "auto"
                        << "x"
                        << "bottom" << 0.0 << 10.0;
  // A tolerance of 10 is a hundredth of an em, or 0.18 units at the font size of 18.
  QTest::newRow("middle: the x-height's middle") << "middle"
                                                 << "x"
                                                 << "centre" << 0.0 << 10.0;
  QTest::newRow("mathematical: the minus sign's axis")
      << "mathematical" << QString(QChar(0x2212)) << "centre" << 0.0 << 10.0;
  // The ascent line lies above the capitals.
  QTest::newRow("text-before-edge") << "text-before-edge"
                                    << "H"
                                    << "top" << 1000 * fontHeight("ascent") / 18 - 729 << 10.0;
  // The baseline puts the ascent line on y, so the top of the H lies below it by the ascent less
  // the 729 that the row takes as the height of the H. The factor 1000 / 18 turns the measured
  // height back into thousandths of an em.
  QTest::newRow("text-top") << "text-top"
                            << "H"
                            << "top" << 1000 * fontHeight("ascent") / 18 - 729 << 10.0;
  // With the descent line on y, the foot of the x lies above it by the descent, and above is
  // negative here.
  QTest::newRow("text-after-edge") << "text-after-edge"
                                   << "x"
                                   << "bottom" << -1000 * fontHeight("descent") / 18 << 10.0;
  // The hanging line is only near the top of the capitals, so the row allows 60 thousandths, a
  // little over one unit at this size.
  QTest::newRow("hanging: near the capitals' tops") << "hanging"
                                                    << "H"
                                                    << "top" << 0.0 << 60.0;
  // The em box's middle is not the middle of a capital, so this row only checks the rough place:
  // 150 thousandths are 2.7 units.
  QTest::newRow("central: the em box's middle") << "central"
                                                << "H"
                                                << "centre" << 0.0 << 150.0;
}

void TestSVGText::baselines() {
  QFETCH(QString, baseline);
  QFETCH(QString, text);
  QFETCH(QString, edge);
  QFETCH(double, below);
  QFETCH(double, within);
  // These repeat the y of the texts built below and the font size in drawing(). If either changes,
  // the measure goes wrong without any message about it.
  const double y = 80, em = 18;
  // The two properties must give the same place, whether the baseline is set for the whole text or
  // for a tspan inside it.
  for (const QString& property : {QStringLiteral("dominant-baseline"), QStringLiteral("alignment-baseline")}) {
    const QString body =
        property == QLatin1String("dominant-baseline")
            ? QStringLiteral("<text x=\"20\" y=\"80\" dominant-baseline=\"%1\">%2</text>").arg(baseline, text)
            : QStringLiteral("<text x=\"20\" y=\"80\"><tspan alignment-baseline=\"%1\">%2</tspan></text>")
                  .arg(baseline, text);
    // The box of the outlines is used and not the font's metrics, so it shows where the drawn
    // shapes really end.
    const QRectF ink = glyphs(body).boundingRect();
    QVERIFY(!ink.isEmpty());
    // Any edge other than top or bottom is taken as the centre, so a new row has to spell the name
    // exactly.
    const double at = edge == QLatin1String("top")      ? ink.top()
                      : edge == QLatin1String("bottom") ? ink.bottom()
                                                        : ink.center().y();
    // The y axis points down, so positive means below. An edge at 80.09 gives 0.09 / 18 * 1000 =
    // 5, which is within a tolerance of 10.
    const double units = (at - y) / em * 1000;
    QVERIFY2(std::abs(units - below) <= within,
             qPrintable(QStringLiteral("%1: the %2 lies %3/1000 em below y").arg(property, edge).arg(units)));
  }
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  // Done once, before the first test creates a container or imports anything into it.
  ECRegisterCoreClasses();
  TestSVGText test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_text.moc"
