// Drawings written by other programs (icon themes, wallpapers, logos) as a user gets them from
// emblora-render, next to rsvg-convert's picture of the same file: both at 1000 pixels wide, on white.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QtTest>

namespace {
const QString renderer = QStringLiteral(EMBLORA_BINARY_DIR "/bin/emblora-render");
constexpr int width = 1000;
// A pixel differs when a channel is off by more than 12 %; at most 2 % of them may.
constexpr int tolerance = 31;
// This is a fraction of all pixels, not a percentage, and a share equal to it still passes.
constexpr double maxShare = 0.02;

// Blends the picture over opaque white, so a transparent background and a painted white one
// compare as equal. A null picture has no size and comes out null again, which the caller checks
// for.
QImage onWhite(const QImage& image) {
  QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, image);
  return out;
}
}  // namespace

class TestSVGRealWorld : public QObject {
  Q_OBJECT
 private slots:
  void matchesReference_data();
  void matchesReference();
};

// Makes one row from each line of the list: a path below /usr/share and the package that provides
// it, separated by spaces. Blank lines and lines starting with # are skipped; any other number of
// fields fails, so a path cannot contain a space.
void TestSVGRealWorld::matchesReference_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("package");
  QFile list(QStringLiteral(EMBLORA_TEST_DATA_DIR "/files.txt"));
  QVERIFY(list.open(QIODevice::ReadOnly | QIODevice::Text));
  while (!list.atEnd()) {
    const QString line = QString::fromUtf8(list.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
    QVERIFY(fields.size() == 2);
    QTest::newRow(qPrintable(fields[0])) << QStringLiteral("/usr/share/") + fields[0] << fields[1];
  }
}

void TestSVGRealWorld::matchesReference() {
  QFETCH(QString, path);
  QFETCH(QString, package);
  // A missing drawing fails the test instead of skipping it, and the message names the package to
  // install.
  QVERIFY2(QFile::exists(path), qPrintable(QStringLiteral("%1 is missing: scripts/deps.sh --with-test-tools installs %2").arg(path, package)));
  const QString dir = EmbloraTest::makeTempDir(QStringLiteral("realworld"));
  const QString ours = dir + QStringLiteral("/ours.png"), theirs = dir + QStringLiteral("/rsvg.png");
  // The helper returns an error text, so an empty string means the program succeeded.
  const QString failure = EmbloraTest::runProgram(renderer, {path, ours, QStringLiteral("--width"), QString::number(width)});
  QVERIFY2(failure.isEmpty(), qPrintable(failure));
  const QString referenceFailure = EmbloraTest::runProgram(QStringLiteral("rsvg-convert"), {QStringLiteral("-w"), QString::number(width), path, QStringLiteral("-o"), theirs});
  QVERIFY2(referenceFailure.isEmpty(), qPrintable(referenceFailure));
  QImage actual = onWhite(QImage(ours).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  QImage expected = onWhite(QImage(theirs).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  QVERIFY(!actual.isNull() && !expected.isNull());
  // Heights that are not whole pixels may be rounded either way.
  const QSize common = actual.size().boundedTo(expected.size());
  // Only the height may be off by one, because the width is given to both programs.
  QVERIFY2(std::abs(actual.height() - expected.height()) <= 1 && actual.width() == expected.width(), "the sizes differ");
  // The comparison needs pictures of one size: heights of 667 and 668 are both cut to 667 rows
  // from the top.
  actual = actual.copy(QRect(QPoint(), common));
  expected = expected.copy(QRect(QPoint(), common));
  const double share = EmbloraTest::differingPixelShare(actual, expected, tolerance);
  qInfo("%s: %.4f of the pixels differ", qPrintable(path), share);
  // Both pictures are saved before the final check, which leaves the function when it fails.
  if (share > maxShare) {
    const QString name = QFileInfo(path).completeBaseName();
    actual.save(QDir::temp().filePath(QStringLiteral("svg-realworld-%1.png").arg(name)));
    expected.save(QDir::temp().filePath(QStringLiteral("svg-realworld-%1-rsvg.png").arg(name)));
  }
  QVERIFY2(share <= maxShare, qPrintable(QStringLiteral("%1 of the pixels differ").arg(share)));
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestSVGRealWorld test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_realworld.moc"
