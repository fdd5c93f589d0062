// Every seed of the fuzz corpus and every input the fuzzers or the sanitizers ever found goes through the
// readers' entry points again, so a fault found once stays mended. Seeds are files the readers must accept;
// found inputs must only end with an answer (accepted or refused), never a crash, a hang or a sanitizer's
// report. Documents and drawings also go through the real programs inside their stated address spaces: the
// thumbnailer in 1 GB, emblora-render in 2 GB.
#include "EmbloraFuzzEntries.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>
#include <sys/resource.h>

namespace {
constexpr qint64 kHangGuardMs = 120000;
const QString fuzzDir = QStringLiteral(EMBLORA_FUZZ_DIR);

void addRows(bool withPrograms) {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("seed");
  int rows = 0;
  for (const QString& kind : {QStringLiteral("corpus"), QStringLiteral("found")}) {
    for (const EmbloraFuzz::Target& t : EmbloraFuzz::targets()) {
      const QString name = QString::fromLatin1(t.name);
      if (withPrograms && name != QLatin1String("document") && name != QLatin1String("thumbnail") && name != QLatin1String("svg")) continue;
      QDirIterator it(fuzzDir + QLatin1Char('/') + kind + QLatin1Char('/') + name, QDir::Files | QDir::Hidden);
      QStringList files;
      while (it.hasNext()) files.append(it.next());
      files.sort();
      for (const QString& file : files) {
        QTest::newRow(qPrintable(kind + QLatin1Char('/') + name + QLatin1Char('/') + QFileInfo(file).fileName())) << name << file << (kind == QLatin1String("corpus"));
        ++rows;
      }
    }
  }
  // An empty table would pass without replaying anything.
  if (!rows) QTest::newRow("no inputs") << QString() << QString() << true;
}

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

class TestFuzzReplay : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { EmbloraFuzz::prepare(); }

  void entryPoints_data() { addRows(false); }
  void entryPoints() {
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFETCH(bool, seed);
    const EmbloraFuzz::Target* t = EmbloraFuzz::target(target);
    QVERIFY2(t, "every folder is named after a target");
    const QByteArray data = contents(path);
    QElapsedTimer clock;
    clock.start();
    const bool accepted = t->run(data);
    QVERIFY2(clock.elapsed() < kHangGuardMs, qPrintable(QString::number(clock.elapsed())));
    // A seed that is refused would only teach the fuzzer the reader's first check.
    if (seed) QVERIFY2(accepted, "a seed of the corpus is a file the reader accepts");
  }

  void programsWithinTheirAddressSpace_data() { addRows(true); }
  void programsWithinTheirAddressSpace() {
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFETCH(bool, seed);
#ifdef EMBLORA_SANITIZED
    QSKIP("The sanitizers' shadow memory needs far more address space than the budget.");
#endif
    const bool svg = target == QLatin1String("svg");
    const QString dir = EmbloraTest::makeTempDir(QStringLiteral("replay"));
    // The programs pick their reader by the name's extension.
    const QString input = dir + (svg ? QStringLiteral("/input.svg") : QStringLiteral("/input.emblora"));
    QVERIFY(QFile::copy(path, input));
    const rlim_t bytes = rlim_t(svg ? 2048 : 1024) << 20;
    QProcess p;
    p.setChildProcessModifier([bytes] {
      const rlimit limit{bytes, bytes};
      ::setrlimit(RLIMIT_AS, &limit);
    });
    const QString bin = QStringLiteral(EMBLORA_BINARY_DIR "/bin/");
    if (svg) p.start(bin + QStringLiteral("emblora-render"), {input, dir + QStringLiteral("/out.png"), QStringLiteral("--width"), QStringLiteral("256")});
    else p.start(bin + QStringLiteral("emblora-thumbnailer"), {QStringLiteral("-s"), QStringLiteral("256"), input, dir + QStringLiteral("/out.png")});
    const bool finished = p.waitForFinished(int(kHangGuardMs));
    if (!finished) p.kill();
    QVERIFY2(finished, "the program never ended");
    QVERIFY2(p.exitStatus() == QProcess::NormalExit, p.readAllStandardError().constData());
    if (seed) QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
#ifndef EMBLORA_SANITIZED
  // The entry points run in the thumbnailer's budget; the programs started set their own.
  const rlimit limit{rlim_t(1) << 30, RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
#endif
  QGuiApplication app(argc, argv);
  TestFuzzReplay test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_replay.moc"
