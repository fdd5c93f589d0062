// Untrusted SVG input: hostile and broken files give the right error (or a harmless result), never a crash,
// a hang or a read of anything outside the given bytes.
#include "ECSVGPainter.h"
#include "ECSVGReader.h"
#include "ECSVGResolver.h"
#include "TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QtTest>

namespace {
// A missing fixture ends the whole run. If it came back as empty bytes, the rows that expect error
// code 2 could pass without their file, since the empty file gives that code too.
QByteArray hostile(const QString& name) {
  QFile f(QStringLiteral(EMBLORA_TEST_DATA_DIR "/hostile/") + name);
  if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
  return f.readAll();
}

// Where the trees differ, or empty when they are the same.
QString treeDifference(const ECSVGElement& a, const ECSVGElement& b, const QString& path = QString()) {
  // The path grows by one name a level, so a rect in the root reads /svg/rect. Siblings of the
  // same name share a path, as no index is added.
  const QString here = path + u'/' + a.name;
  if (a.name != b.name) return here + QStringLiteral(": name %1 / %2").arg(a.name, b.name);
  if (a.text != b.text) return here + QStringLiteral(": text \"%1\" / \"%2\"").arg(a.text, b.text);
  if (a.attributes != b.attributes) {
    QStringList keys = a.attributes.keys() + b.attributes.keys();
    keys.removeDuplicates();
    for (const QString& k : keys)
      if (a.attributes.value(k, QStringLiteral("<none>")) != b.attributes.value(k, QStringLiteral("<none>")))
        return here + QStringLiteral(": attribute %1 \"%2\" / \"%3\"").arg(k, a.attributes.value(k, QStringLiteral("<none>")),
                                                                       b.attributes.value(k, QStringLiteral("<none>")));
  }
  // This has to come before the loop below, which runs to the size of a's list and uses the same
  // index in b's.
  if (a.children.size() != b.children.size())
    return here + QStringLiteral(": %1 / %2 children").arg(a.children.size()).arg(b.children.size());
  for (size_t i = 0; i < a.children.size(); ++i) {
    // Each child must point back to its parent in its own tree; a pointer into the other tree, or
    // a stale one, would show up here. The parent of the root itself is not compared.
    if (a.children[i]->parent != &a || b.children[i]->parent != &b) return here + QStringLiteral(": wrong parent");
    // Children are compared depth first in document order, and the first difference found ends the
    // search, so one message names one place.
    const QString d = treeDifference(*a.children[i], *b.children[i], here);
    if (!d.isEmpty()) return d;
  }
  return {};
}

// Counts the given node as well as everything below it, so a tree whose only node is of the kind
// gives 1.
int countNodes(const ECSVGNode& n, ECSVGNode::Kind kind) {
  int c = n.kind == kind ? 1 : 0;
  for (const auto& child : n.children) c += countNodes(*child, kind);
  return c;
}
}  // namespace

class TestSVGReader : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test finds these slots by name through the meta object. A slot with the same name plus
  // _data fills the table, and the test then runs once for each row, so both names must change
  // together.
  void rejectsBadInput_data();
  void rejectsBadInput();
  void deepNestingIsRefused();
  void aMillionElementsRead_data();
  void aMillionElementsRead();
  void externalReferencesAreNeverFollowed();
  void externalEntityIsNotRead();
  void referenceCyclesEnd();
  void hugeCanvasIsClampedAndScaled();
  void badNumbersDrawOnlyWhatIsValid();
  void canvasSize_data();
  void canvasSize();
  void foreignElementsAreSkipped();
  void plainReaderMatchesGeneralReader_data();
  void plainReaderMatchesGeneralReader();
};

void TestSVGReader::rejectsBadInput_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("code");
  // In these rows code 3 goes with input that grows past a limit when expanded, and code 2 with
  // bytes that cannot be read as an SVG document at all.
  QTest::newRow("billion laughs") << "billion-laughs.svg" << 3;
  QTest::newRow("truncated XML") << "truncated.svg" << 2;
  QTest::newRow("not UTF-8") << "not-utf8.svg" << 2;
  QTest::newRow("not SVG") << "not-svg.svg" << 2;
  QTest::newRow("empty") << "empty.svg" << 2;
  QTest::newRow("exponential use expansion") << "use-bomb.svg" << 3;
}

void TestSVGReader::rejectsBadInput() {
  QFETCH(QString, file);
  QFETCH(int, code);
  ECError error;
  // The whole path from bytes to resolved document is run, because the expansion of use elements
  // is refused as well as faults in the XML.
  const auto doc = ECSVGResolver::documentFromData(hostile(file), &error);
  QVERIFY(!doc);
  QCOMPARE(error.domain, QStringLiteral("ECSVGImporter"));
  QCOMPARE(error.code, code);
  QVERIFY(!error.localizedDescription.isEmpty());
}

void TestSVGReader::deepNestingIsRefused() {
  QByteArray data = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
  // The end tags below match these, so the depth alone is at fault. The element count, 100,002, is
  // well under the million that the default limits let through.
  for (int i = 0; i < 100000; ++i) data += "<g>";
  data += "<rect width=\"1\" height=\"1\"/>";
  for (int i = 0; i < 100000; ++i) data += "</g>";
  data += "</svg>";
  ECError error;
  QVERIFY(!ECSVGResolver::documentFromData(data, &error));
  QCOMPARE(error.code, 3);

  // Just inside the limit still reads.
  QByteArray ok = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
  // The root, 62 groups and the rect make 64 levels. Changing the depth limit in the reader means
  // changing this number too.
  for (int i = 0; i < 62; ++i) ok += "<g>";
  ok += "<rect width=\"1\" height=\"1\"/>";
  for (int i = 0; i < 62; ++i) ok += "</g>";
  ok += "</svg>";
  const auto doc = ECSVGResolver::documentFromData(ok, &error);
  QVERIFY(doc);
  // Finding the rect at the bottom shows that the deep content was kept, not cut off quietly at
  // some level.
  QCOMPARE(countNodes(*doc->root, ECSVGNode::Shape), 1);
}

// Large drawings of plain elements read, a million elements at least, whichever parser reads them; one element
// over the limit is refused (a limit of 1,000 here: the document's would take gigabytes to reach).
void TestSVGReader::aMillionElementsRead_data() {
  QTest::addColumn<int>("elements");  // the root included
  QTest::addColumn<int>("limit");     // 0: the default
  QTest::addColumn<bool>("general");
  QTest::addColumn<bool>("reads");
  // Three rows for each parser, six in all, so that both are held to the same count. The parser's
  // name goes into the row name to tell them apart in a failure.
  for (const bool general : {false, true}) {
    const char* parser = general ? "general" : "plain";
    QTest::addRow("%s, a million and one", parser) << 1000001 << 0 << general << true;
    QTest::addRow("%s, at the limit", parser) << 1000 << 1000 << general << true;
    QTest::addRow("%s, one more", parser) << 1001 << 1000 << general << false;
  }
}

void TestSVGReader::aMillionElementsRead() {
  QFETCH(int, elements);
  QFETCH(int, limit);
  QFETCH(bool, general);
  QFETCH(bool, reads);
  QByteArray data = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
  // Each <g/> takes 4 bytes and the end tag 6. Reserving once avoids copying the buffer again and
  // again while a million elements are added; the product is widened first so that it is worked
  // out in qsizetype.
  data.reserve(data.size() + 4 * qsizetype(elements) + 6);
  // Starts at 1 because the root counts as an element: 1,000 elements are the root and 999 groups,
  // which is why the size checked below is elements - 1.
  for (int i = 1; i < elements; ++i) data += "<g/>";
  data += "</svg>";
  ECSVGLimits limits;
  if (limit > 0) limits.maxElements = limit;
  ECError error;
  // The reader is called without the resolver, since only here can the parser be chosen and the
  // raw element tree be counted.
  const auto root =
      ECSVGReader(limits, general ? ECSVGReader::Parser::General : ECSVGReader::Parser::Automatic).read(data, &error);
  QCOMPARE(bool(root), reads);
  // Checked only when a tree is expected; for a refused file root is null and must not be
  // followed.
  if (reads) QCOMPARE(root->children.size(), size_t(elements - 1));
  if (!reads) QCOMPARE(error.code, 3);
}

void TestSVGReader::externalReferencesAreNeverFollowed() {
  // The fixture folder holds the referenced files, so following any reference would show up here.
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(hostile("external-href.svg"), &error);
  QVERIFY(doc);
  // An image whose reference is not followed leaves no node behind, and the document as a whole
  // still reads.
  QCOMPARE(countNodes(*doc->root, ECSVGNode::Image), 0);
  QCOMPARE(countNodes(*doc->root, ECSVGNode::Shape), 1);  // only the rect, painted with its fallback colour
  const ECSVGNode& rect = *doc->root->children.at(0);
  QCOMPARE(rect.fill.kind, ECSVGPaint::Color);
  QCOMPARE(rect.fill.color, QColor("#00cc00"));
}

void TestSVGReader::externalEntityIsNotRead() {
  ECError error;
  // An external entity does not fail the file. The rest of the drawing still resolves, as the
  // single shape below shows.
  const auto doc = ECSVGResolver::documentFromData(hostile("external-entity.svg"), &error);
  QVERIFY(doc);
  QCOMPARE(countNodes(*doc->root, ECSVGNode::Text), 0);  // the entity stays unresolved: no text
  QCOMPARE(countNodes(*doc->root, ECSVGNode::Shape), 1);
}

void TestSVGReader::referenceCyclesEnd() {
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(hostile("use-cycle.svg"), &error);
  // A cycle is not an error: the document resolves with what can be drawn outside the endless
  // part.
  QVERIFY(doc);
  QVERIFY(countNodes(*doc->root, ECSVGNode::Shape) >= 1);
  // A small bound shows that the cycle is cut soon after it closes. Without it, a resolver that
  // went round until some large limit stopped it would pass too.
  QVERIFY(doc->nodeCount < 100);
}

void TestSVGReader::hugeCanvasIsClampedAndScaled() {
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(hostile("huge-canvas.svg"), &error);
  QVERIFY(doc);
  // Both sides are brought down to 16384, the same upper bound that the bad numbers are checked
  // against below.
  QCOMPARE(doc->size, QSizeF(16384, 16384));
  // The drawing is scaled with the canvas, not cut off: the rect still covers the upper half.
  const QRectF bounds = doc->root->canvasBounds();
  // The full width and half the height, 16384 / 2 = 8192, are expected within one unit, which
  // leaves room for rounding in the scaling.
  QVERIFY(qAbs(bounds.width() - 16384) < 1);
  QVERIFY(qAbs(bounds.height() - 8192) < 1);
}

void TestSVGReader::badNumbersDrawOnlyWhatIsValid() {
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(hostile("bad-numbers.svg"), &error);
  QVERIFY(doc);
  // Whatever the file gives as its size, the result must land between 1 and 16384 on each side. A
  // NaN fails these comparisons too.
  QVERIFY(doc->size.width() >= 1 && doc->size.width() <= 16384);
  QVERIFY(doc->size.height() >= 1 && doc->size.height() <= 16384);
  // Walks the tree with its own stack and checks every node, the root included. The pointers are
  // borrowed: doc owns the nodes and outlives the loop.
  std::vector<const ECSVGNode*> stack{doc->root.get()};
  while (!stack.empty()) {
    const ECSVGNode* n = stack.back();
    stack.pop_back();
    const QRectF b = n->canvasBounds();
    QVERIFY(qIsFinite(b.x()) && qIsFinite(b.y()) && qIsFinite(b.width()) && qIsFinite(b.height()));
    QVERIFY(qIsFinite(n->stroke.width));
    for (const auto& c : n->children) stack.push_back(c.get());
  }
  // Finite bounds do not prove that the painter copes with the rest of the values, so the drawing
  // is rendered as well, at a small size to keep it quick.
  const QImage image = ECSVGPainter::render(*doc, QSize(20, 20));
  QVERIFY(!image.isNull());
}

void TestSVGReader::canvasSize_data() {
  QTest::addColumn<QByteArray>("attributes");
  QTest::addColumn<QSizeF>("size");
  QTest::newRow("width and height") << QByteArray("width=\"30\" height=\"20\"") << QSizeF(30, 20);
  // One inch is 72 units and 2.54 cm is one inch, so both sides come to 72. Bare numbers, as in
  // the row above, are taken as they are.
  QTest::newRow("units") << QByteArray("width=\"1in\" height=\"2.54cm\"") << QSizeF(72, 72);
  QTest::newRow("view box only") << QByteArray("viewBox=\"0 0 50 25\"") << QSizeF(50, 25);
  // The missing height follows from the view box's proportions: 100 * 25 / 50 = 50.
  QTest::newRow("width and view box") << QByteArray("width=\"100\" viewBox=\"0 0 50 25\"") << QSizeF(100, 50);
  // A percentage on the root has nothing to refer to: the view box gives the size, as rsvg-convert's does.
  QTest::newRow("percentages with a view box") << QByteArray("width=\"100%\" height=\"50%\" viewBox=\"0 0 40 40\"") << QSizeF(40, 40);
  // Sides below one unit are raised to 1, each by itself, so the proportions are not kept here.
  QTest::newRow("tiny") << QByteArray("width=\"0.01\" height=\"0.5\"") << QSizeF(1, 1);
  // The extent is measured from the origin and not from the rect's corner: 2 + 10 = 12 across and
  // 3 + 5 = 8 down.
  QTest::newRow("nothing: the drawing's extent") << QByteArray() << QSizeF(12, 8);
}

void TestSVGReader::canvasSize() {
  QFETCH(QByteArray, attributes);
  QFETCH(QSizeF, size);
  // The attributes go in before the closing bracket, so an empty value still gives a correct root.
  // The same rect is in every row, but it decides the size only in the last.
  const QByteArray data = "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attributes +
                          "><rect x=\"2\" y=\"3\" width=\"10\" height=\"5\"/></svg>";
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(data, &error);
  QVERIFY2(doc, qPrintable(error.localizedFailureReason));
  // QSizeF compares with a small tolerance, so rounding in the unit conversion does not fail a
  // row.
  QCOMPARE(doc->size, size);
}

void TestSVGReader::foreignElementsAreSkipped() {
  // Of three rects one is left. The first goes with its foreign parent and the second with the
  // metadata element, while the third stays, since a foreign attribute does not make its element
  // foreign.
  const QByteArray data =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:x=\"urn:other\" width=\"10\" height=\"10\">"
      "<x:layer><rect width=\"5\" height=\"5\"/></x:layer><metadata><rect width=\"5\" height=\"5\"/></metadata>"
      "<rect x:attr=\"1\" width=\"5\" height=\"5\"/></svg>";
  ECError error;
  const auto doc = ECSVGResolver::documentFromData(data, &error);
  QVERIFY(doc);
  QCOMPARE(countNodes(*doc->root, ECSVGNode::Shape), 1);
}

int main(int argc, char** argv) {
  // Must come before the application object, which reads the environment when it is constructed.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestSVGReader test;
  return QTest::qExec(&test, argc, argv);
}

// The fast reader of plain files must build exactly the tree the general XML reader builds, and refuse
// exactly what it refuses, with its words.
void TestSVGReader::plainReaderMatchesGeneralReader_data() {
  QTest::addColumn<QByteArray>("data");
  QTest::addColumn<bool>("wellFormed");
  // Left open on purpose: a row adds further attributes, then > for a root with content or /> for
  // an empty one.
  const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  // wellFormed is what the general reader is expected to say, and it is checked before the two
  // readers are compared.
  auto row = [&](const char* name, const QByteArray& data, bool wellFormed) { QTest::newRow(name) << data << wellFormed; };
  row("declaration, comments, instruction", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!-- a -->\n"
      "<?xml-stylesheet href=\"x.css\"?>" + svg + "><!-- b --><rect width=\"1\" height=\"2\"/></svg>\n<!-- c -->\n", true);
  row("byte order mark", "\xEF\xBB\xBF" + svg + "><rect width='1'/></svg>", true);
  row("single quotes and spaces around =", svg + "><rect width = '1' fill\t=\"red\" /></svg>", true);
  // Both orders are tried, because a reader that simply lets the later attribute win could agree
  // in one and differ in the other.
  row("xlink and plain href in either order", svg + "><use xlink:href=\"#a\" href=\"#b\"/><use href=\"#c\" xlink:href=\"#d\"/></svg>", true);
  row("xml namespace", svg + "><text xml:space=\"preserve\">a  b</text></svg>", true);
  // In XML a prefixed attribute and one without a prefix have different expanded names, so s:width
  // and width are no duplicates and the element is well formed.
  row("prefixed SVG elements", "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\"><s:rect s:width=\"1\" width=\"2\"/></s:svg>", true);
  row("foreign elements and attributes", svg + " xmlns:i=\"http://example.com/i\"><i:layer><rect/></i:layer>"
      "<rect i:label=\"x\" width=\"3\"/><g xmlns=\"http://example.com/other\"><rect/></g><metadata><i:x>t</i:x></metadata></svg>", true);
  // The empty xmlns puts the group and its rect in no namespace at all, so they are not SVG
  // elements although their names fit.
  row("default namespace undone", svg + "><g xmlns=\"\"><rect/></g></svg>", true);
  row("references in values and text", svg + "><text font-family=\"a&amp;b &lt;&gt;&quot;&apos;\">&#65;&#x42;&#x1F600; &amp; &lt;</text></svg>", true);
  // XML turns literal white space in a value into spaces, with \r\n counting as one, so the path
  // data reads M0 0 L1 1 z. The tab and newline written as references in the id stay as they are.
  row("white space in values", svg + "><path d=\"M0\t0\nL1\r\n1\rz\" id=\"&#9;x&#10;\"/></svg>", true);
  row("line ends in text", svg + "><text>a\r\nb\rc\nd</text></svg>", true);
  // The comment drops out and the CDATA section counts as plain text, so the element's text is
  // ab<&>c in one piece.
  row("text split by comments and CDATA", svg + "><text>a<!-- c -->b<![CDATA[<&>]]>c</text></svg>", true);
  row("style sheet in CDATA", svg + "><style type=\"text/css\"><![CDATA[\r\nrect { fill: red }\n]]></style><rect/></svg>", true);
  row("non-ASCII text", svg + "><text>Grüße — 日本</text><g id=\"é\"/></svg>", true);
  row("nested text", svg + "><text x=\"1\">a<tspan>b</tspan> c</text></svg>", true);
  row("self-closing root", svg + "/>", true);
  row("markup characters in comments", svg + "><!-- <g> & ]]> --></svg>", true);
  row("greater-than in values and text", svg + "><text title=\"a>b\">x > y</text></svg>", true);
  row("document type with entity", "<!DOCTYPE svg [<!ENTITY w \"5\">]>" + svg + "><rect width=\"&w;\"/></svg>", true);
  // The bytes are not valid UTF-8, so the declared encoding has to be honoured. The literal is
  // split before the e because a hex escape takes in every hex digit that follows it.
  row("other declared encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + svg + "><text>Gr\xFC\xDF" "e</text></svg>", true);

  row("truncated", svg + "><g><rect", false);
  row("unclosed element", svg + "><g></svg>", false);
  row("mismatched end tag", svg + "><g></h></svg>", false);
  row("duplicate attribute", svg + "><rect width=\"1\" width=\"2\"/></svg>", false);
  // The prefixes differ but are bound to one namespace, so both attributes have the same expanded
  // name. Comparing the names as written would miss it.
  row("duplicate expanded attribute", svg + " xmlns:a=\"http://www.w3.org/1999/xlink\"><use a:href=\"#a\" xlink:href=\"#b\"/></svg>", false);
  row("unbound prefix", svg + "><q:rect/></svg>", false);
  row("unbound attribute prefix", svg + "><rect q:x=\"1\"/></svg>", false);
  row("unquoted value", svg + "><rect width=1/></svg>", false);
  row("attributes without space", svg + "><rect width=\"1\"height=\"1\"/></svg>", false);
  row("less-than in value", svg + "><rect id=\"a<b\"/></svg>", false);
  row("undeclared entity", svg + "><text>&nbsp;</text></svg>", false);
  row("bad character reference", svg + "><text>&#0;</text></svg>", false);
  row("surrogate character reference", svg + "><text>&#xD800;</text></svg>", false);
  row("lone ampersand", svg + "><text>a & b</text></svg>", false);
  row("double hyphen in comment", svg + "><!-- a -- b --></svg>", false);
  row("text after the root", svg + "/>tail", false);
  row("second root", svg + "/><svg/>", false);
  row("control character", svg + "><text>a\x01b</text></svg>", false);
  row("CDATA end in text", svg + "><text>a]]>b</text></svg>", false);
  row("declaration not at the start", " <?xml version=\"1.0\"?>" + svg + "/>", false);
  row("declaration without version", "<?xml encoding=\"UTF-8\"?>" + svg + "/>", false);
  // The bytes are correct UTF-8, but for a code point that XML does not allow, so decoding alone
  // does not catch it.
  row("not a character", svg + "><text>a\xEF\xBF\xBE" "b</text></svg>", false);
  row("unterminated comment", svg + "><!-- a </svg>", false);
  row("empty prefix binding", svg + " xmlns:p=\"\"/>", false);
  // Character data no element keeps (between elements, in titles and groups) is checked all the same.
  row("references in text not kept", svg + "><title>&amp;&#65;&#x1F600;</title><g> &lt; </g></svg>", true);
  row("bad reference in text not kept", svg + "><title>&#0;</title></svg>", false);
  row("undeclared entity in text not kept", svg + "><g>&nbsp;</g></svg>", false);
  row("lone ampersand in text not kept", svg + "><rect/> & <rect/></svg>", false);
  row("control character in text not kept", svg + "><g>a\x01b</g></svg>", false);
  row("CDATA end in text not kept", svg + "><desc>a]]>b</desc></svg>", false);
  row("not a character in text not kept", svg + "><rect/>\xEF\xBF\xBF</svg>", false);

  // A large root's members are read in pieces on several threads; what goes wrong in a later piece is found
  // as when reading in turn. The members hold what a scan for their ends must step over: markup in comments,
  // character data and instructions, '>' in values.
  const QByteArray member =
      "\n<!-- a <g> -->"
      "<g id=\"m%1\" title='say \"a>b\"'><title>T &amp; U</title><path d=\"M0 0L1 1\" i:x=\"1\"/>"
      "<text x=\"1\">a<tspan>b</tspan><![CDATA[</g><&>]]> c</text><?pi a > b?><i:layer><rect/></i:layer>"
      "<use xlink:href=\"#m\"/><g xmlns=\"http://example.com/o\"><rect/></g></g><rect width=\"2\"/>";
  // A member is roughly 280 bytes, so about 2,500 of them fill the 700 KB, and middle goes in
  // before number 1000, some 280 KB along. Members longer than about 716 bytes would end the loop
  // before that, and the faulty rows would lose their fault.
  auto large = [&](const QByteArray& middle) {
    QByteArray members;
    for (int i = 0; members.size() < 700 * 1024; ++i) {
      if (i == 1000) members += middle;
      // replace() changes the array in place, so each round works on a copy and the template keeps
      // its %1.
      members += QByteArray(member).replace("%1", QByteArray::number(i));
    }
    return svg + " xmlns:i=\"http://example.com/i\">" + members + "</svg>";
  };
  row("large", large({}), true);
  row("large, mismatched end tag in a later piece", large("<g></h>"), false);
  row("large, unbound prefix in a later piece", large("<q:rect/>"), false);
  row("large, double hyphen in a comment in a later piece", large("<!-- a -- b -->"), false);
  row("large, unclosed member in a later piece", large("<g>"), false);
  row("large, stray end tag in a later piece", large("</g>"), false);
  // The tags still balance from start to end, so counting open and closed tags is not enough to
  // notice the second root.
  row("large, a second root in a later piece", large("</svg><svg>"), false);
}

void TestSVGReader::plainReaderMatchesGeneralReader() {
  QFETCH(QByteArray, data);
  QFETCH(bool, wellFormed);
  ECError plainError, generalError;
  const auto plain = ECSVGReader().read(data, &plainError);
  const auto general = ECSVGReader({}, ECSVGReader::Parser::General).read(data, &generalError);
  // The general reader is held to the table first. Without this, two readers that were wrong in
  // the same way would pass.
  QCOMPARE(bool(general), wellFormed);
  QCOMPARE(bool(plain), bool(general));
  if (!general) {
    QCOMPARE(plainError.code, generalError.code);
    QCOMPARE(plainError.localizedFailureReason, generalError.localizedFailureReason);
    // Both trees are null here, so they must not reach the comparison below.
    return;
  }
  const QString difference = treeDifference(*plain, *general);
  QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

#include "tst_reader.moc"
