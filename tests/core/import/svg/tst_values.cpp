// Attribute value parsers, path data and the style cascade, on the edge cases real files contain.
#include "ECSVGPathData.h"
#include "ECSVGResolver.h"
#include "ECSVGStyleSheet.h"
#include "ECSVGValues.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <cstdlib>

// Checks the SVG reading code from single attribute values up to whole documents parsed by the
// resolver. Qt Test calls each "_data" slot first and then runs the slot of the same name once per
// row, with QFETCH picking columns by the names given to addColumn, so both halves must agree on
// name and type. The gradient test has no table and runs once. The tests share no state, so rows
// can be added or reordered freely. A failing QVERIFY or QCOMPARE returns from the slot at once,
// which is why presence is checked before a result is dereferenced.
class TestSVGValues : public QObject {
  Q_OBJECT
 private slots:
  void colors_data();
  void colors();
  void transforms_data();
  void transforms();
  void numbersAreCorrectlyRounded_data();
  void numbersAreCorrectlyRounded();
  void lengths_data();
  void lengths();
  void pathData_data();
  void pathData();
  void arcEndsWhereItShould_data();
  void arcEndsWhereItShould();
  void cascade_data();
  void cascade();
  void gradientInheritsThroughHref();
};

void TestSVGValues::colors_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QColor>("expected");  // invalid = rejected
  QTest::newRow("short hex") << "#f80" << QColor(255, 136, 0);
  QTest::newRow("long hex") << "#1a2B3c" << QColor(0x1a, 0x2b, 0x3c);
  QTest::newRow("hex with alpha") << "#ff000080" << QColor(255, 0, 0, 128);
  QTest::newRow("keyword") << "cornflowerblue" << QColor(100, 149, 237);
  QTest::newRow("keyword any case") << "Red" << QColor(255, 0, 0);
  QTest::newRow("rgb") << "rgb(10, 20, 30)" << QColor(10, 20, 30);
  QTest::newRow("rgb percent") << "rgb(100%,0%,50%)" << QColor(255, 0, 128);
  QTest::newRow("rgba") << "rgba(0,0,255,0.5)" << QColor(0, 0, 255, 128);
  QTest::newRow("hsl") << "hsl(120, 100%, 25%)" << QColor(0, 128, 0);
  // Components outside the range are pulled to its ends and the colour is kept: 300 becomes 255
  // and -5 becomes 0.
  QTest::newRow("out of range clamps") << "rgb(300,-5,0)" << QColor(255, 0, 0);
  // Each digit of the short form is doubled, alpha included, so the final 8 reads as 0x88, which
  // is 136.
  QTest::newRow("short hex with alpha") << "#f808" << QColor(255, 136, 0, 136);
  QTest::newRow("bad hex") << "#12" << QColor();
  QTest::newRow("seven hex digits") << "#1234567" << QColor();
  QTest::newRow("hex with a letter beyond f") << "#12345g" << QColor();
  QTest::newRow("hex sign") << "#+12345" << QColor();
  QTest::newRow("lone hash") << "#" << QColor();
  QTest::newRow("garbage") << "url(" << QColor();
  QTest::newRow("empty") << "" << QColor();
}

void TestSVGValues::colors() {
  QFETCH(QString, text);
  QFETCH(QColor, expected);
  const auto c = ECSVGValues::parseColor(text);
  // A default QColor is invalid, so rows that expect rejection end here, before the empty optional
  // could be dereferenced.
  if (!expected.isValid()) {
    QVERIFY(!c);
    return;
  }
  QVERIFY(c);
  // One step of slack per channel absorbs the choice of rounding: 50% of 255 is 127.5, which may
  // come out as 127 or 128.
  QVERIFY2(qAbs(c->red() - expected.red()) <= 1 && qAbs(c->green() - expected.green()) <= 1 &&
               qAbs(c->blue() - expected.blue()) <= 1 && qAbs(c->alpha() - expected.alpha()) <= 1,
           qPrintable(c->name(QColor::HexArgb)));
}

// Each valid row maps one point through the parsed transform. The points are picked so that a
// swapped axis, a wrong direction or a wrong order lands elsewhere. Rejected rows carry empty
// points that are never compared.
void TestSVGValues::transforms_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QPointF>("point");
  QTest::addColumn<QPointF>("expected");
  QTest::addColumn<bool>("valid");
  QTest::newRow("translate") << "translate(10,5)" << QPointF(1, 1) << QPointF(11, 6) << true;
  QTest::newRow("translate x only") << "translate(10)" << QPointF(1, 1) << QPointF(11, 1) << true;
  // The function nearest the point acts first: (1,1) scales to (2,2) and then moves to (12,2). The
  // opposite order would give (22,2).
  QTest::newRow("list applies right to left") << "translate(10 0) scale(2)" << QPointF(1, 1) << QPointF(12, 2) << true;
  QTest::newRow("rotate clockwise on screen") << "rotate(90)" << QPointF(1, 0) << QPointF(0, 1) << true;
  // Turning about (5,5) instead of the origin sends (0,0) to the opposite side, (10,10); without
  // the centre it would stay at (0,0).
  QTest::newRow("rotate about a point") << "rotate(180, 5, 5)" << QPointF(0, 0) << QPointF(10, 10) << true;
  QTest::newRow("matrix") << "matrix(1,0,0,1,3,4)" << QPointF(0, 0) << QPointF(3, 4) << true;
  QTest::newRow("skewX") << "skewX(45)" << QPointF(0, 2) << QPointF(2, 2) << true;
  QTest::newRow("skewY") << "skewY(45)" << QPointF(2, 0) << QPointF(2, 2) << true;
  QTest::newRow("commas and no spaces") << "scale(2,3)translate(1,1)" << QPointF(0, 0) << QPointF(2, 3) << true;
  QTest::newRow("CSS angle in degrees") << "rotate(90deg)" << QPointF(1, 0) << QPointF(0, 1) << true;
  QTest::newRow("CSS angle in turns") << "rotate(0.5turn)" << QPointF(1, 0) << QPointF(-1, 0) << true;
  // The angle is pi/4 cut to nine decimals, so the mapped x is not exactly 2 but stays well inside
  // the 1e-6 allowed.
  QTest::newRow("CSS angle in radians") << "skewX(0.785398163rad)" << QPointF(0, 2) << QPointF(2, 2) << true;
  QTest::newRow("CSS angle in gradians") << "rotate(100grad)" << QPointF(1, 0) << QPointF(0, 1) << true;
  QTest::newRow("CSS lengths in pixels") << "translate(10px, 5px)" << QPointF(1, 1) << QPointF(11, 6) << true;
  QTest::newRow("CSS translateX and scaleY") << "translateX(3px) scaleY(2)" << QPointF(1, 1) << QPointF(4, 2) << true;
  QTest::newRow("CSS skew") << "skew(45deg, 0deg)" << QPointF(0, 2) << QPointF(2, 2) << true;
  QTest::newRow("CSS unit of another kind") << "translate(1em)" << QPointF() << QPointF() << false;
  QTest::newRow("wrong argument count") << "rotate(1,2)" << QPointF() << QPointF() << false;
  QTest::newRow("unknown function") << "spin(3)" << QPointF() << QPointF() << false;
  QTest::newRow("unclosed") << "scale(2" << QPointF() << QPointF() << false;
  QTest::newRow("infinite") << "scale(1e999)" << QPointF() << QPointF() << false;
}

void TestSVGValues::transforms() {
  QFETCH(QString, text);
  QFETCH(QPointF, point);
  QFETCH(QPointF, expected);
  QFETCH(bool, valid);
  const auto t = ECSVGValues::parseTransform(text);
  // Comparing presence with the flag tests both directions: a bad text that is accepted fails just
  // like a good one that is refused.
  QCOMPARE(t.has_value(), valid);
  if (!valid) return;
  const QPointF mapped = t->map(point);
  QVERIFY2(QLineF(mapped, expected).length() < 1e-6, qPrintable(QStringLiteral("%1,%2").arg(mapped.x()).arg(mapped.y())));
}

// Numbers must come out as the nearest double to what is written, whichever way the reader takes.
void TestSVGValues::numbersAreCorrectlyRounded_data() {
  QTest::addColumn<QString>("text");
  // The fixed texts cover forms the random rows cannot produce, such as exponents, a plus sign and
  // a point at either end. 999999999 and 1000000000 sit just below and exactly on the size limit,
  // and both must parse.
  for (const char* t : {"0", "-0", "+1", "0.1", "-.5", "5.", "123456789012345", "0.000000000000001", "1234567.89012345",
                        "1234567890123456", "0.1234567890123456789", "1e3", "1.5E-3", "-2.5e+2", "999999999", "1000000000",
                        "0.3", "2.675", "1.0000000000000002"})
    QTest::newRow(t) << QString::fromLatin1(t);
  // Random decimals of every digit count up to 17 and every split between integer and fraction.
  QRandomGenerator random(11);
  for (int digits = 1; digits <= 17; ++digits) {
    for (int k = 0; k < 40; ++k) {
      QString text;
      for (int i = 0; i < digits; ++i) text += QChar(u'0' + random.bounded(10));
      // The draw runs from 0 to digits inclusive. Both ends leave the text a plain integer, so
      // with three digits 0 and 3 insert nothing, while 1 and 2 give forms like 1.23 and 12.3.
      const int point = int(random.bounded(digits + 1));
      if (point > 0 && point < digits) text.insert(point, u'.');
      if (random.bounded(2)) text.prepend(u'-');
      QTest::newRow(qPrintable(text)) << text;
    }
  }
}

// Uses strtod as the reference and demands the identical double, not a close one. Long integers
// from the table, such as 1234567890123456, take the rejection branch instead.
void TestSVGValues::numbersAreCorrectlyRounded() {
  QFETCH(QString, text);
  const double expected = std::strtod(text.toLatin1().constData(), nullptr);  // glibc rounds correctly
  const auto parsed = ECSVGValues::parseNumber(text);
  // The comparison is strict and ignores the sign, so exactly 1e9 must still be accepted while
  // larger magnitudes on either side must be refused.
  if (std::fabs(expected) > 1e9) {
    QVERIFY(!parsed);  // beyond the bound numbers may have
    return;
  }
  QVERIFY(parsed);
  // The sign needs its own check because -0.0 == 0.0 is true; without it, "-0" read as plain zero
  // would pass.
  QCOMPARE(std::signbit(*parsed), std::signbit(expected));
  // Seventeen significant digits are enough to tell any two doubles apart, so the message shows
  // even a difference in the last bit.
  QVERIFY2(*parsed == expected, qPrintable(QString::number(*parsed, 'g', 17) + QStringLiteral(" is not ") + QString::number(expected, 'g', 17)));
}

void TestSVGValues::lengths_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<double>("pixels");  // CSS pixels, with font size 10 and a percent reference of 200
  QTest::addColumn<bool>("valid");
  QTest::newRow("plain") << "12.5" << 12.5 << true;
  QTest::newRow("px") << "12px" << 12.0 << true;
  // An inch is 96 pixels or 72 points, so 12pt is 12 * 96 / 72 = 16. The other absolute units
  // follow from the same inch, with 2.54cm giving 96.
  QTest::newRow("pt") << "12pt" << 16.0 << true;
  QTest::newRow("in") << "0.5in" << 48.0 << true;
  QTest::newRow("cm") << "2.54cm" << 96.0 << true;
  QTest::newRow("mm") << "25.4mm" << 96.0 << true;
  QTest::newRow("pc") << "1pc" << 16.0 << true;
  QTest::newRow("em") << "1.5em" << 15.0 << true;
  // One ex counts as half the font size: 2 * 5 = 10 at font size 10.
  QTest::newRow("ex") << "2ex" << 10.0 << true;
  QTest::newRow("percent") << "25%" << 50.0 << true;
  QTest::newRow("exponent") << "1e1" << 10.0 << true;
  QTest::newRow("spaces") << "  7 " << 7.0 << true;
  QTest::newRow("unknown unit") << "3qq" << 0.0 << false;
  QTest::newRow("trailing junk") << "3px 4" << 0.0 << false;
  QTest::newRow("not a number") << "NaN" << 0.0 << false;
  QTest::newRow("overflow") << "1e400" << 0.0 << false;
}

void TestSVGValues::lengths() {
  QFETCH(QString, text);
  QFETCH(double, pixels);
  QFETCH(bool, valid);
  const auto l = ECSVGValues::parseLength(text);
  QCOMPARE(l.has_value(), valid);
  // The arguments 10 and 200 are the font size and percent reference on which the table's numbers
  // rest: 1.5em gives 15 and 25% gives 50. Changing either means recalculating those rows.
  if (valid) QCOMPARE(ECSVGValues::toUserUnits(*l, 10, 200), pixels);
}

void TestSVGValues::pathData_data() {
  QTest::addColumn<QString>("d");
  QTest::addColumn<QRectF>("bounds");
  QTest::addColumn<QPointF>("end");
  QTest::newRow("absolute lines") << "M1 2 L5 2 L5 6 Z" << QRectF(1, 2, 4, 4) << QPointF(1, 2);
  // Coordinate pairs after a relative move continue as relative lines: (1,1), then (5,1), then
  // (5,5).
  QTest::newRow("relative with implicit line-tos") << "m1 1 4 0 0 4" << QRectF(1, 1, 4, 4) << QPointF(5, 5);
  QTest::newRow("h and v") << "M0 0 H10 V5 h-5 v-2" << QRectF(0, 0, 10, 5) << QPointF(5, 3);
  // A second point or a minus sign starts a new number, so ".5.5" is 0.5 and 0.5, and "1.5-.5" is
  // 1.5 and -0.5.
  QTest::newRow("compact numbers") << "M.5.5L1.5-.5" << QRectF(0.5, -0.5, 1, 1) << QPointF(1.5, -0.5);
  // The second curve's first control point is (10,10) mirrored about (10,0), which is (10,-10).
  // Each curve peaks at three quarters of its control height, so y runs from -7.5 to 7.5.
  QTest::newRow("smooth cubic reflects") << "M0 0 C0 10 10 10 10 0 S20 -10 20 0" << QRectF(0, -7.5, 20, 15) << QPointF(20, 0);
  QTest::newRow("smooth quadratic reflects") << "M0 0 Q5 10 10 0 T20 0" << QRectF(0, -5, 20, 10) << QPointF(20, 0);
  // The two flags are one digit each, so "1110" splits into 1, 1 and the x coordinate 10.
  QTest::newRow("arc flags without separators") << "M0 0 a5 5 0 1110 0" << QRectF(0, -5, 10, 5) << QPointF(10, 0);
  QTest::newRow("stops at an error, keeps the rest") << "M0 0 L4 4 L x 9" << QRectF(0, 0, 4, 4) << QPointF(4, 4);
  QTest::newRow("must start with a move") << "L4 4" << QRectF() << QPointF();
  // Closing moves the current point back to (2,2), so the relative line ends at (2,0), not at
  // (6,4).
  QTest::newRow("after close, from the start") << "M2 2 L6 2 L6 6 Z l0 -2" << QRectF(2, 0, 4, 6) << QPointF(2, 0);
}

void TestSVGValues::pathData() {
  QFETCH(QString, d);
  QFETCH(QRectF, bounds);
  QFETCH(QPointF, end);
  const QPainterPath p = ECSVGPathData::parse(d);
  // A null rectangle in the table stands for an expected empty path, and the end point is then not
  // looked at. A row whose real path has neither width nor height would wrongly be taken for this
  // case.
  if (bounds.isNull()) {
    QCOMPARE(p.elementCount(), 0);
    return;
  }
  // The box of the curve itself is needed, since control points may lie outside it: for the smooth
  // cubic row they span a height of 20, the curve only 15.
  const QRectF b = p.controlPointRect().isNull() ? QRectF() : p.boundingRect();
  QVERIFY2(qAbs(b.x() - bounds.x()) < 0.05 && qAbs(b.y() - bounds.y()) < 0.05 && qAbs(b.width() - bounds.width()) < 0.05 &&
               qAbs(b.height() - bounds.height()) < 0.05,
           qPrintable(QStringLiteral("%1 %2 %3 %4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())));
  QVERIFY(QLineF(p.currentPosition(), end).length() < 1e-6);
}

// The arc joins two fixed points 10 apart, so the box tells which of the possible arcs was drawn.
// Here y grows downwards, and a set sweep flag gives the arc on the negative y side.
void TestSVGValues::arcEndsWhereItShould_data() {
  QTest::addColumn<double>("rx");
  QTest::addColumn<double>("ry");
  QTest::addColumn<double>("rotation");
  QTest::addColumn<bool>("large");
  QTest::addColumn<bool>("sweep");
  QTest::addColumn<QRectF>("bounds");
  // From (0,0) to (10,0).
  QTest::newRow("half circle below (sweep)") << 5.0 << 5.0 << 0.0 << false << true << QRectF(0, -5, 10, 5);
  QTest::newRow("half circle above") << 5.0 << 5.0 << 0.0 << false << false << QRectF(0, 0, 10, 5);
  // Radii of 1 cannot span a distance of 10, so both grow to 5, and the result equals the half
  // circle of the first row.
  QTest::newRow("radii too small are scaled up") << 1.0 << 1.0 << 0.0 << false << true << QRectF(0, -5, 10, 5);
  // With radius 10 the centre is at (5,-8.66), so the large arc reaches up to -18.66. It leaves
  // out the circle's lowest part, hence the box ends at y = 0.
  QTest::newRow("large arc of a bigger circle") << 10.0 << 10.0 << 0.0 << true << true << QRectF(-5, -18.66, 20, 18.66);
  QTest::newRow("zero radius is a line") << 0.0 << 5.0 << 0.0 << false << true << QRectF(0, 0, 10, 0);
  // Turning by 90 degrees puts the radius of 5 along x, so the end points span a full axis and
  // half an ellipse of height 10 remains.
  QTest::newRow("rotated ellipse") << 10.0 << 5.0 << 90.0 << false << true << QRectF(0, -10, 10, 10);
}

void TestSVGValues::arcEndsWhereItShould() {
  QFETCH(double, rx);
  QFETCH(double, ry);
  QFETCH(double, rotation);
  QFETCH(bool, large);
  QFETCH(bool, sweep);
  QFETCH(QRectF, bounds);
  QPainterPath p;
  p.moveTo(0, 0);
  ECSVGPathData::appendArc(p, rx, ry, rotation, large, sweep, QPointF(10, 0));
  // The end point is held far tighter than the box, because a later relative command starts from
  // it and would carry the error on. The box allows 0.05, as QPainterPath stores arcs as cubic
  // approximations and 18.66 is itself rounded.
  QVERIFY(QLineF(p.currentPosition(), QPointF(10, 0)).length() < 1e-9);
  const QRectF b = p.boundingRect();
  QVERIFY2(qAbs(b.x() - bounds.x()) < 0.05 && qAbs(b.y() - bounds.y()) < 0.05 && qAbs(b.width() - bounds.width()) < 0.05 &&
               qAbs(b.height() - bounds.height()) < 0.05,
           qPrintable(QStringLiteral("%1 %2 %3 %4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())));
}

// In the rows with competing declarations the loser has another colour than the winner, so the
// result shows which one was applied. Black is the initial fill and marks rows where no
// declaration may match.
void TestSVGValues::cascade_data() {
  QTest::addColumn<QByteArray>("svg");
  QTest::addColumn<QColor>("fill");  // of the first shape
  const QByteArray head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
  QTest::newRow("attribute") << head + "<rect fill=\"#010203\" width=\"1\" height=\"1\"/></svg>" << QColor(1, 2, 3);
  QTest::newRow("rule beats attribute") << head + "<style>rect{fill:#0000ff}</style><rect fill=\"red\" width=\"1\" height=\"1\"/></svg>" << QColor(Qt::blue);
  QTest::newRow("style attribute beats rule") << head + "<style>#a{fill:blue}</style><rect id=\"a\" style=\"fill:lime\" width=\"1\" height=\"1\"/></svg>" << QColor(0, 255, 0);
  // The class rule comes later in the sheet, so this row fails if order is weighed before
  // specificity.
  QTest::newRow("id beats class") << head + "<style>#a{fill:blue} .c{fill:red}</style><rect id=\"a\" class=\"c\" width=\"1\" height=\"1\"/></svg>" << QColor(Qt::blue);
  // Order in the style sheet decides, not order in the class attribute, which is why the attribute
  // lists "d" first.
  QTest::newRow("later rule of equal weight wins") << head + "<style>.c{fill:red} .d{fill:blue}</style><rect class=\"d c\" width=\"1\" height=\"1\"/></svg>" << QColor(Qt::blue);
  QTest::newRow("descendant selector") << head + "<style>g.x rect{fill:blue}</style><g class=\"x\"><g><rect width=\"1\" height=\"1\"/></g></g></svg>" << QColor(Qt::blue);
  QTest::newRow("descendant selector needs the ancestor") << head + "<style>g.x rect{fill:blue}</style><g><rect width=\"1\" height=\"1\"/></g></svg>" << QColor(Qt::black);
  QTest::newRow("unsupported selector is ignored") << head + "<style>rect:first-child{fill:blue}</style><rect width=\"1\" height=\"1\"/></svg>" << QColor(Qt::black);
  QTest::newRow("inherited from group") << head + "<g fill=\"#00ff00\"><rect width=\"1\" height=\"1\"/></g></svg>" << QColor(0, 255, 0);
  QTest::newRow("inherit keyword") << head + "<g fill=\"blue\"><rect fill=\"inherit\" width=\"1\" height=\"1\"/></g></svg>" << QColor(Qt::blue);
  // The group passes on the keyword rather than its own red, so the rectangle resolves it against
  // its own blue.
  QTest::newRow("currentColor follows the element's colour") << head + "<g fill=\"currentColor\" color=\"red\"><rect color=\"blue\" width=\"1\" height=\"1\"/></g></svg>" << QColor(Qt::blue);
  QTest::newRow("comment inside a rule") << head + "<style>rect{/* x */fill:/* y */blue}</style><rect width=\"1\" height=\"1\"/></svg>" << QColor(Qt::blue);
}

void TestSVGValues::cascade() {
  QFETCH(QByteArray, svg);
  QFETCH(QColor, fill);
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(svg, &error);
  QVERIFY2(doc, qPrintable(error.localizedFailureReason));
  // Follows first children down through the groups to the first shape. The raw pointer looks into
  // the tree owned by the document, so doc must outlive it. An empty group also stops the walk and
  // then fails the kind check.
  const ECSVGNode* n = doc->root.get();
  while (n->kind == ECSVGNode::Group && !n->children.empty()) n = n->children.front().get();
  QCOMPARE(n->kind, ECSVGNode::Shape);
  QCOMPARE(n->fill.kind, ECSVGPaint::Color);
  // rgb() reports full opacity whatever the colour's alpha is, so this compares red, green and
  // blue only.
  QCOMPARE(n->fill.color.rgb(), fill.rgb());
}

void TestSVGValues::gradientInheritsThroughHref() {
  // Gradient "b" sets only y2 and takes x2, the spread method and the stops from "a". The stops
  // are written out of order, 20% then 0.1, and "c" points at itself to check that following
  // references ends.
  const QByteArray svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" height=\"10\">"
      "<linearGradient id=\"a\" x2=\"0.5\" spreadMethod=\"reflect\"><stop offset=\"20%\" stop-color=\"red\"/>"
      "<stop offset=\"0.1\" stop-color=\"blue\" stop-opacity=\"0.5\"/></linearGradient>"
      "<linearGradient id=\"b\" xlink:href=\"#a\" y2=\"1\"/>"
      "<linearGradient id=\"c\" href=\"#c\"/>"
      "<rect width=\"10\" height=\"10\" fill=\"url(#b)\"/><rect width=\"10\" height=\"10\" fill=\"url(#c) green\"/></svg>";
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(svg, &error);
  QVERIFY(doc);
  // The count must hold before the children are indexed below.
  QCOMPARE(doc->root->children.size(), size_t(2));
  const ECSVGPaint& paint = doc->root->children[0]->fill;
  QCOMPARE(paint.kind, ECSVGPaint::Gradient);
  const ECSVGGradient& g = *paint.gradient;
  // One coordinate comes from each gradient: x2 = 0.5 is inherited from "a" and y2 = 1 is set on
  // "b".
  QCOMPARE(g.p2, QPointF(0.5, 1));
  QCOMPARE(g.spread, QGradient::ReflectSpread);
  QCOMPARE(g.stops.size(), 2);
  QVERIFY(g.stops[1].first >= g.stops[0].first);  // offsets never run backwards
  // The stop's opacity of 0.5 ends up in the colour's alpha: 0.5 * 255 = 127.5, rounded up to 128.
  QCOMPARE(g.stops[1].second.alpha(), 128);
  // A gradient that references itself has no stops and paints nothing.
  QCOMPARE(doc->root->children[1]->fill.kind, ECSVGPaint::None);
}

int main(int argc, char** argv) {
  // Runs before the application object is built, because Qt reads its environment while
  // constructing it.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestSVGValues test;
  // The result is the number of failed tests, so the process exits with zero only when all have
  // passed.
  return QTest::qExec(&test, argc, argv);
}

#include "tst_values.moc"
