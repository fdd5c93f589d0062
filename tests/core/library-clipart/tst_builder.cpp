// The library builder on a small icon set of its own: which drawings become symbols, the outlines they get,
// the licence copied beside them, and packages it must refuse.
#include "ECClipartLibrary.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

namespace {

// Both paths are compiled in from the build and test-data directories, so the tests run the
// builder of this build tree and not one found on PATH.
const QString builder = QStringLiteral(EMBLORA_BINARY_DIR "/bin/emblora-clipart-builder");
const QString fixtures = QStringLiteral(EMBLORA_TEST_DATA_DIR "/builder");

struct Run {
  // Stays -1 when the builder did not start or finish. That also counts as non-zero, so the
  // refusal tests check the output text too and don't take a timeout for a refusal.
  int exitCode = -1;
  QString output;
};

Run runBuilder(const QString& sources, const QString& output) {
  QProcess process;
  // Messages may come on either stream; merging them lets one readAll collect everything the tests
  // search for.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(builder, {QStringLiteral("--sets"), fixtures + QStringLiteral("/sets.json"), QStringLiteral("--sources"), sources,
                          QStringLiteral("--output"), output});
  // False both after 60 seconds and when the program could not be started; the caller then gets
  // exit code -1 and empty output.
  if (!process.waitForFinished(60000)) return {};
  return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// Returns a pointer into the library's own lists, or null when no symbol has the identifier. It is
// valid only while that library lives unchanged.
const ECClipartSymbol* find(const ECClipartLibrary& library, const QString& identifier) {
  for (const auto& c : library.categories) {
    for (const auto& s : c.symbols) {
      if (s.identifier == identifier) return &s;
    }
  }
  return nullptr;
}

}  // namespace

class TestClipartBuilder : public QObject {
  Q_OBJECT
 private slots:
  void buildsFilledOutlines();
  void outlines_data();
  void outlines();
  void refusesOtherLicences();
  void refusesMissingPackages();
};

void TestClipartBuilder::buildsFilledOutlines() {
  const QString out = EmbloraTest::makeTempDir(QStringLiteral("builder-good"));
  const Run run = runBuilder(fixtures + QStringLiteral("/good"), out);
  QVERIFY2(run.exitCode == 0, qPrintable(run.output));
  ECError error;
  const auto library = ECClipartLibrary::load(out, &error);
  QVERIFY2(library, qPrintable(error.localizedFailureReason));
  // A library can load and still list problems, so a successful load alone is not enough here.
  QVERIFY(library->problems.isEmpty());
  QCOMPARE(library->categories.size(), 1);
  const auto& category = library->categories[0];
  QCOMPARE(category.name, QStringLiteral("Test Shapes"));
  QCOMPARE(category.nameKey, QStringLiteral("test-shapes"));
  QStringList names;
  for (const auto& s : category.symbols) names << s.name;
  // Sorted by name; the stroked, the broken and the 16-point-only drawings are left out, and said so.
  QCOMPARE(names, (QStringList{"Crossing", "Frame Hole", "With Box"}));
  // The exit code was 0 above, so a drawing that cannot be used is reported and skipped without
  // failing the whole run.
  QVERIFY2(run.output.contains(QStringLiteral("outlined-24.svg (has strokes)")), qPrintable(run.output));
  QVERIFY2(run.output.contains(QStringLiteral("broken-24.svg")), qPrintable(run.output));
  QVERIFY(find(*library, QStringLiteral("icons/frame-hole-24"))->keywords.contains(QStringLiteral("window")));
  // QCOMPARE leaves the function on failure, so sets[0] below is read only when it exists.
  QCOMPARE(library->sets.size(), 1);
  QCOMPARE(library->sets[0].license, QStringLiteral("MIT"));
  QFile licence(QDir(out).filePath(library->sets[0].licenseFile));
  QVERIFY(licence.open(QIODevice::ReadOnly));
  QVERIFY(licence.readAll().startsWith("MIT License"));
}

void TestClipartBuilder::outlines_data() {
  QTest::addColumn<QString>("identifier");
  QTest::addColumn<QRectF>("bounds");
  QTest::addColumn<QList<QPointF>>("inside");
  QTest::addColumn<QList<QPointF>>("outside");
  // The bounds would be the same for a solid square; only the centre point (12, 12) shows that the
  // hole survived.
  QTest::newRow("even-odd hole kept") << "icons/frame-hole-24" << QRectF(2, 2, 20, 20) << QList<QPointF>{{4, 4}, {20, 12}}
                                      << QList<QPointF>{{12, 12}};
  // A box left in the outline would show as bounds larger than 7 to 17.
  QTest::newRow("invisible box dropped") << "icons/with-box-24" << QRectF(7, 7, 10, 10) << QList<QPointF>{{12, 12}}
                                         << QList<QPointF>{{1, 1}};
  // Two bars drawn in opposite directions: their crossing stays filled.
  QTest::newRow("overlap of opposite paths filled") << "icons/crossing-24" << QRectF(2, 2, 20, 20)
                                                    << QList<QPointF>{{12, 12}, {12, 4}, {4, 12}} << QList<QPointF>{{4, 4}};
}

void TestClipartBuilder::outlines() {
  QFETCH(QString, identifier);
  QFETCH(QRectF, bounds);
  QFETCH(QList<QPointF>, inside);
  QFETCH(QList<QPointF>, outside);
  const QString out = EmbloraTest::makeTempDir(QStringLiteral("builder-outlines"));
  const Run run = runBuilder(fixtures + QStringLiteral("/good"), out);
  QVERIFY2(run.exitCode == 0, qPrintable(run.output));
  const auto library = ECClipartLibrary::load(out, nullptr);
  QVERIFY(library);
  const ECClipartSymbol* symbol = find(*library, identifier);
  QVERIFY(symbol);
  // Edges are compared with a tolerance of 0.001 because the numbers have been through parsing and
  // storage. On failure the message gives x, y, width and height, not the four edges.
  const QRectF b = symbol->path.boundingRect();
  QVERIFY2(std::abs(b.left() - bounds.left()) < 1e-3 && std::abs(b.right() - bounds.right()) < 1e-3 &&
               std::abs(b.top() - bounds.top()) < 1e-3 && std::abs(b.bottom() - bounds.bottom()) < 1e-3,
           qPrintable(QStringLiteral("%1 %2 %3 %4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())));
  // QPainterPath::contains follows the path's fill rule, so a lost or wrong rule fails here even
  // when every element is right.
  for (const QPointF& p : inside) QVERIFY2(symbol->path.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
  for (const QPointF& p : outside) QVERIFY2(!symbol->path.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
}

void TestClipartBuilder::refusesOtherLicences() {
  const QString out = EmbloraTest::makeTempDir(QStringLiteral("builder-gpl"));
  const Run run = runBuilder(fixtures + QStringLiteral("/gpl"), out);
  QVERIFY(run.exitCode != 0);
  QVERIFY2(run.output.contains(QStringLiteral("GPL-3.0")), qPrintable(run.output));
  // The catalog marks a folder as a library, so a refused package must not leave one behind.
  QVERIFY(!QFile::exists(QDir(out).filePath(ECClipartFile::CatalogName)));
}

void TestClipartBuilder::refusesMissingPackages() {
  const QString out = EmbloraTest::makeTempDir(QStringLiteral("builder-missing"));
  // The sources folder exists but holds no packages; the message must name the file that was
  // looked for.
  const Run run = runBuilder(EmbloraTest::makeTempDir(QStringLiteral("builder-empty")), out);
  QVERIFY(run.exitCode != 0);
  QVERIFY2(run.output.contains(QStringLiteral("package.json")), qPrintable(run.output));
  QVERIFY(!QFile::exists(QDir(out).filePath(ECClipartFile::CatalogName)));
}

int main(int argc, char** argv) {
  // Comes before the application object, so that Qt already starts up in the isolated environment.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestClipartBuilder test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_builder.moc"
