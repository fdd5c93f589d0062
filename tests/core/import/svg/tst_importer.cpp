// The importer: what the drawing becomes in a container (kinds, styles, canvas size, one undo step) and its
// failures (nothing added). How the imported objects draw is the fidelity test's.
#include "ECBaseShapeObject.h"
#include "ECEllipseObject.h"
#include "ECGroupObject.h"
#include "ECImageObject.h"
#include "ECObjectsContainer.h"
#include "ECPathObject.h"
#include "ECRectObject.h"
#include "ECSVGImporter.h"
#include "ECTextObject.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include "ECCompositor.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QtTest>

namespace {
QString fixture(const QString& path) { return QStringLiteral(EMBLORA_TEST_DATA_DIR "/") + path; }

QByteArray fixtureData(const QString& path) {
  QFile f(fixture(path));
  if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(path));
  return f.readAll();
}

QString kindName(const ECBaseObject& o) {
  if (dynamic_cast<const ECRectObject*>(&o)) return QStringLiteral("rect");
  if (dynamic_cast<const ECEllipseObject*>(&o)) return QStringLiteral("ellipse");
  if (dynamic_cast<const ECPathObject*>(&o)) return QStringLiteral("path");
  if (dynamic_cast<const ECTextObject*>(&o)) return QStringLiteral("text");
  if (dynamic_cast<const ECImageObject*>(&o)) return QStringLiteral("image");
  if (dynamic_cast<const ECGroupObject*>(&o)) return QStringLiteral("group");
  return QStringLiteral("other");
}

QString kinds(const ECBaseObjectList& objects) {
  QStringList out;
  for (const auto& o : objects) {
    QString k = kindName(*o);
    if (auto g = std::dynamic_pointer_cast<ECGroupObject>(o)) k += QStringLiteral("(") + kinds(g->subObjects()) + QStringLiteral(")");
    out.append(k);
  }
  return out.join(u' ');
}

struct Document {
  ECRef<ECObjectsContainer> container = std::make_shared<ECObjectsContainer>();
  ECUndoManager undo;
  Document() {
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
  }
  ~Document() { container->teardown(); }
};
}  // namespace

class TestSVGImporter : public QObject {
  Q_OBJECT
 private slots:
  void objectKinds_data();
  void objectKinds();
  void canvasSizeOnlyForEmptyContainers();
  void importIsOneUndoStep();
  void textsWithoutFonts_data();
  void textsWithoutFonts();
  void failuresAddNothing_data();
  void failuresAddNothing();
  void importedStyles();
  void unfilledShapesKeepTheirOutline_data();
  void unfilledShapesKeepTheirOutline();
  void manyLargeMasksStayBounded();
};

void TestSVGImporter::objectKinds_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("expected");
  QTest::newRow("shapes") << "fidelity/shapes.svg" << "rect path ellipse ellipse path path path";
  QTest::newRow("clip paths become intersecting groups") << "fidelity/clip.svg" << "group(rect rect path) group(rect path)";
  QTest::newRow("masks become images") << "fidelity/mask.svg" << "image";
  QTest::newRow("text runs") << "fidelity/text.svg" << "text text text text";
  QTest::newRow("images") << "fidelity/image.svg" << "image image";
  QTest::newRow("rotated shapes become paths") << "fidelity/transforms.svg" << "group(rect path) path path path";
}

void TestSVGImporter::objectKinds() {
  QFETCH(QString, file);
  QFETCH(QString, expected);
  Document doc;
  ECSVGImporter importer(QUrl::fromLocalFile(fixture(file)), doc.container.get());
  const auto error = importer.import();
  QVERIFY2(!error, error ? qPrintable(error->localizedFailureReason) : "");
  importer.teardown();
  QCOMPARE(kinds(doc.container->objects()), expected);
}

void TestSVGImporter::canvasSizeOnlyForEmptyContainers() {
  Document doc;
  doc.container->setSize(QSizeF(500, 400));
  ECSVGImporter first(fixtureData("fidelity/units.svg"), doc.container.get());
  QVERIFY(!first.import());
  QCOMPARE(doc.container->size(), QSizeF(144, 72));  // 2 in × 1 in
  const int count = int(doc.container->objects().size());
  ECSVGImporter second(fixtureData("fidelity/shapes.svg"), doc.container.get());
  QVERIFY(!second.import());
  QCOMPARE(doc.container->size(), QSizeF(144, 72));
  QVERIFY(doc.container->objects().size() > count);
  // The second file's objects are added front-most.
  QCOMPARE(doc.container->objects().mid(count), second.importedObjects());
}

void TestSVGImporter::importIsOneUndoStep() {
  Document doc;
  ECSVGImporter importer(fixtureData("fidelity/shapes.svg"), doc.container.get());
  QVERIFY(!importer.import());
  QVERIFY(!doc.container->objects().isEmpty());
  QVERIFY(doc.undo.canUndo());
  QVERIFY(doc.undo.undo());
  QVERIFY(doc.container->objects().isEmpty());
  QVERIFY(!doc.undo.canUndo());
}

void TestSVGImporter::textsWithoutFonts_data() { EmbloraTest::addTextsWithoutFontsRows(); }

// A letter no font has is imported as text and drawn; one XML cannot hold is refused; neither crashes.
void TestSVGImporter::textsWithoutFonts() {
  QFETCH(QString, text);
  QString escaped;
  for (const char32_t c : text.toUcs4()) escaped += QStringLiteral("&#x%1;").arg(quint32(c), 0, 16);
  const QByteArray svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='80'>"
                                        "<text x='10' y='50' font-size='30' font-family='DejaVu Sans'>%1</text>"
                                        "<text x='10' y='70' font-size='12'>%2</text></svg>")
                             .arg(escaped, text.toHtmlEscaped())
                             .toUtf8();
  Document doc;
  ECSVGImporter importer(svg, doc.container.get());
  const auto error = importer.import();
  importer.teardown();
  const bool holdsSurrogate = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
  if (error) {
    QVERIFY2(holdsSurrogate, qPrintable(error->localizedFailureReason));
    QCOMPARE(error->domain, ECErrorDomain::SVGImporter);
    QVERIFY(doc.container->objects().isEmpty());
    return;
  }
  QCOMPARE(kinds(doc.container->objects()), QStringLiteral("text text"));
#ifdef HAVE_COMPOSITOR
  QVERIFY(ECCompositor::imageFromObjectsContainer(doc.container, QSizeF(200, 80), 1, 1, true, false));
#endif
}

void TestSVGImporter::failuresAddNothing_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("code");
  QTest::newRow("missing file") << "hostile/does-not-exist.svg" << 1;
  QTest::newRow("folder") << "hostile" << 1;
  QTest::newRow("billion laughs") << "hostile/billion-laughs.svg" << 3;
  QTest::newRow("truncated") << "hostile/truncated.svg" << 2;
  QTest::newRow("not UTF-8") << "hostile/not-utf8.svg" << 2;
  QTest::newRow("not SVG") << "hostile/local.png" << 2;
  QTest::newRow("use expansion") << "hostile/use-bomb.svg" << 3;
}

void TestSVGImporter::failuresAddNothing() {
  QFETCH(QString, file);
  QFETCH(int, code);
  Document doc;
  doc.container->setSize(QSizeF(300, 200));
  doc.undo.removeAllActions();
  ECSVGImporter importer(QUrl::fromLocalFile(fixture(file)), doc.container.get());
  const auto error = importer.import();
  QVERIFY(error);
  QCOMPARE(error->domain, QStringLiteral("ECSVGImporter"));
  QCOMPARE(error->code, code);
  QVERIFY(doc.container->objects().isEmpty());
  QCOMPARE(doc.container->size(), QSizeF(300, 200));
  QVERIFY(!doc.undo.canUndo());
}

void TestSVGImporter::importedStyles() {
  const QByteArray svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
      "<path id=\"logo\" d=\"M10 10 H50 V50 Z\" fill=\"#ff0000\" fill-opacity=\"0.5\" stroke=\"#0000ff\" stroke-width=\"2\""
      " stroke-dasharray=\"4 2\" opacity=\"0.8\" transform=\"scale(2)\"/></svg>";
  Document doc;
  ECSVGImporter importer(svg, doc.container.get());
  QVERIFY(!importer.import());
  QCOMPARE(doc.container->objects().size(), 1);
  const auto object = doc.container->objects().first();
  QCOMPARE(object->userName(), QStringLiteral("logo"));
  QCOMPARE(object->opacity(), 0.8);
  QCOMPARE(object->frame(), QRectF(20, 20, 80, 80));  // the transform is applied to the geometry
  QCOMPARE(object->filters().size(), 2);
  QCOMPARE(object->filters()[0]->classInfo().name(), QStringLiteral("ECFillWithColorFilter"));
  QCOMPARE(object->filters()[1]->classInfo().name(), QStringLiteral("ECStrokeFilter"));
  QCOMPARE(object->filters()[1]->valueForKey(QStringLiteral("width")).toDouble(), 4.0);
}

void TestSVGImporter::unfilledShapesKeepTheirOutline_data() {
  // fill="none" from every source and on every kind the importer makes: the object is the outline the file
  // draws, with no fill of its own; a shape with neither paint draws nothing and is left out.
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("expected");
  QTest::newRow("closed paths") << "outline-path" << "path path";
  QTest::newRow("rectangles") << "outline-rect" << "rect rect";
  QTest::newRow("rounded rectangle") << "outline-rounded-rect" << "path";
  QTest::newRow("circles") << "outline-circle" << "ellipse ellipse";
  QTest::newRow("ellipse") << "outline-ellipse" << "ellipse";
  QTest::newRow("polygon and polyline") << "outline-polygon" << "path path";
  QTest::newRow("inherited from groups") << "outline-group" << "group(rect ellipse group(path ellipse))";
  QTest::newRow("on the root element") << "outline-root" << "rect ellipse path";
  QTest::newRow("style attribute") << "outline-style" << "rect path";
  QTest::newRow("style sheet") << "outline-css" << "rect ellipse path";
  QTest::newRow("use and symbol") << "outline-use" << "group(rect ellipse path) path path";
  QTest::newRow("text") << "outline-text" << "text";
  QTest::newRow("neither fill nor stroke") << "outline-invisible" << "rect";
  QTest::newRow("filled open path and transparent fill") << "outline-mixed" << "group(path path) rect";
}

void TestSVGImporter::unfilledShapesKeepTheirOutline() {
  QFETCH(QString, name);
  QFETCH(QString, expected);
  Document doc;
  ECSVGImporter importer(QUrl::fromLocalFile(fixture(QStringLiteral("fidelity/") + name + QStringLiteral(".svg"))), doc.container.get());
  QVERIFY(!importer.import());
  importer.teardown();
  QCOMPARE(kinds(doc.container->objects()), expected);
  // Without a fill that replaces it, an object draws its outline in the default colour.
  std::function<void(const ECBaseObjectList&)> check = [&](const ECBaseObjectList& objects) {
    for (const auto& o : objects) {
      if (auto g = std::dynamic_pointer_cast<ECGroupObject>(o)) {
        check(g->subObjects());
      } else if (!std::dynamic_pointer_cast<ECImageObject>(o)) {
        QVERIFY2(o->hasMaskReplaceFilters(), qPrintable(kindName(*o) + QStringLiteral(" draws its default fill")));
        if (auto shape = std::dynamic_pointer_cast<ECBaseShapeObject>(o)) {
          // A shape keeps the styles the file gives: in outline mode only the line's paint.
          if (shape->drawsOutline()) QCOMPARE(shape->filters().size(), 1);
        }
      }
    }
  };
  check(doc.container->objects());
  if (QTest::currentTestFailed()) return;

  QImage expectedImage(fixture(QStringLiteral("fidelity/") + name + QStringLiteral(".png")));
  QVERIFY(!expectedImage.isNull());
  QImage reference(expectedImage.size(), QImage::Format_ARGB32_Premultiplied);
  reference.fill(Qt::white);
  QPainter(&reference).drawImage(0, 0, expectedImage);
  doc.container->setBackgroundColor(Qt::white);
  const auto rendered = ECCompositor::imageFromObjectsContainer(doc.container, QSizeF(reference.size()), 1, 1, true, false);
  QVERIFY(rendered);
  const QImage actual = rendered->createCGImageRef().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const double share = EmbloraTest::differingPixelShare(actual, reference, 31);
  if (share > 0.02) actual.save(QDir::temp().filePath(QStringLiteral("svg-outline-%1.png").arg(name)));
  QVERIFY2(share <= (name == QLatin1String("outline-text") ? 0.03 : 0.02), qPrintable(QStringLiteral("%1 of the pixels differ").arg(share)));
}

void TestSVGImporter::manyLargeMasksStayBounded() {
  // Each mask would need a large raster; together they must not exhaust memory, and nothing is lost.
  QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16000\" height=\"16000\">"
                   "<mask id=\"m\"><rect width=\"16000\" height=\"16000\" fill=\"#808080\"/></mask>";
  for (int i = 0; i < 200; ++i) svg += "<rect width=\"16000\" height=\"16000\" fill=\"#00f\" mask=\"url(#m)\"/>";
  svg += "</svg>";
  Document doc;
  ECSVGImporter importer(svg, doc.container.get());
  QVERIFY(!importer.import());
  QCOMPARE(doc.container->objects().size(), 200);
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestSVGImporter test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_importer.moc"
