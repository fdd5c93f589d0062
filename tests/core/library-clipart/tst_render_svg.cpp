// emblora-render with an SVG input: the drawing is imported into a new document and rendered at its size;
// damaged or hostile files end with a message and a failure code, and no picture is written.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

namespace {

const QString renderer = QStringLiteral(EMBLORA_BINARY_DIR "/bin/emblora-render");

// The exit code starts at -1, which is neither the 0 nor the 1 the tests compare with, so a run
// without a result cannot pass for a success or for a refusal.
struct Run {
  int exitCode = -1;
  QString errors;
};

// Runs the program and waits for its end, at most a minute. A program that cannot be started, or
// is still running by then, gives the default Run with no error text.
Run render(const QStringList& args) {
  QProcess process;
  process.start(renderer, args);
  if (!process.waitForFinished(60000)) return {};
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// Hostile drawings kept with the importer's tests.
QString hostile(const QString& name) { return QStringLiteral(EMBLORA_SOURCE_DIR "/tests/core/import/svg/data/hostile/") + name; }

}  // namespace

class TestRenderSVG : public QObject {
  Q_OBJECT
 private slots:
  void rendersDrawing();
  void refusesBadFiles_data();
  void refusesBadFiles();
};

void TestRenderSVG::rendersDrawing() {
  const QString dir = EmbloraTest::makeTempDir(QStringLiteral("render-svg"));
  const QString input = QStringLiteral(EMBLORA_TEST_DATA_DIR "/render/flag.SVG");  // the suffix in any case
  const QString output = QDir(dir).filePath(QStringLiteral("flag.png"));
  Run run = render({input, output});
  QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
  QImage image(output);
  QCOMPARE(image.size(), QSize(40, 20));
  // One pixel from the left and one from the right of the 40 wide picture, both at half height, so
  // a mirrored or single-coloured drawing fails.
  QCOMPARE(QColor(image.pixel(5, 10)), QColor(255, 0, 0));
  QCOMPARE(QColor(image.pixel(35, 10)), QColor(0, 0, 255));

  // Only the width is given and the height has to follow: 80 / 40 doubles the drawing, so 20
  // becomes 40. The output path is the same, so the first picture must be replaced.
  run = render({input, output, QStringLiteral("--width"), QStringLiteral("80")});
  QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
  QCOMPARE(QImage(output).size(), QSize(80, 40));
}

void TestRenderSVG::refusesBadFiles_data() {
  QTest::addColumn<QString>("input");
  for (const char* name : {"truncated.svg", "not-svg.svg", "not-utf8.svg", "billion-laughs.svg", "use-bomb.svg", "empty.svg"})
    QTest::newRow(name) << hostile(QString::fromLatin1(name));
  // Unlike the other rows, this one has no file to read at all.
  QTest::newRow("missing") << QStringLiteral("/nonexistent/drawing.svg");
}

void TestRenderSVG::refusesBadFiles() {
  QFETCH(QString, input);
  const QString output = QDir(EmbloraTest::makeTempDir(QStringLiteral("render-svg-bad"))).filePath(QStringLiteral("bad.png"));
  const Run run = render({input, output});
  // The code must be exactly 1; the -1 of a run that timed out fails here too.
  QCOMPARE(run.exitCode, 1);
  QVERIFY2(run.errors.startsWith(QStringLiteral("emblora-render: ")) && run.errors.contains(QFileInfo(input).fileName()), qPrintable(run.errors));
  QVERIFY(!QFile::exists(output));
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestRenderSVG test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_render_svg.moc"
