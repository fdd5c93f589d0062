// The readers' worst case over the fuzz corpus and every input found so far. Prints:
//   worst-thumbnail-ms   the slowest 256-pixel thumbnail, the whole program included (goal < 2000): the
//                        thumbnailer on every document, emblora-render at 256 pixels wide on every drawing
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir out;
  const QString bin = QStringLiteral(EMBLORA_BINARY_DIR "/bin/");
  qint64 worst = 0;
  QString worstFile;
  for (const char* kind : {"corpus", "found"}) {
    for (const char* reader : {"document", "thumbnail", "svg"}) {
      QDirIterator it(QStringLiteral(EMBLORA_FUZZ_DIR "/%1/%2").arg(QLatin1String(kind), QLatin1String(reader)), QDir::Files | QDir::Hidden);
      while (it.hasNext()) {
        const QString file = it.next();
        const bool svg = QLatin1String(reader) == QLatin1String("svg");
        // The programs pick their reader by the name's extension.
        const QString input = out.filePath(svg ? QStringLiteral("input.svg") : QStringLiteral("input.emblora"));
        QFile::remove(input);
        QFile::copy(file, input);
        QProcess p;
        QElapsedTimer clock;
        clock.start();
        if (svg) p.start(bin + QStringLiteral("emblora-render"), {input, out.filePath(QStringLiteral("out.png")), QStringLiteral("--width"), QStringLiteral("256")});
        else p.start(bin + QStringLiteral("emblora-thumbnailer"), {QStringLiteral("-s"), QStringLiteral("256"), input, out.filePath(QStringLiteral("out.png"))});
        p.waitForFinished(-1);
        const qint64 ms = clock.elapsed();
        if (ms > worst) {
          worst = ms;
          worstFile = QFileInfo(file).fileName();
        }
      }
    }
  }
  std::fprintf(stderr, "slowest: %s\n", qPrintable(worstFile));
  std::printf("worst-thumbnail-ms: %lld ms\n", static_cast<long long>(worst));
  return 0;
}
