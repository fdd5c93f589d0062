// emblora-thumbnailer -s SIZE INPUT OUTPUT: the desktop's thumbnailer for Emblora documents.
// Runs without a display and without a settings file (the library's entry points see to that); exits
// non-zero, leaving no output, on bad input.
#include "EmbloraThumbnailPlugin.h"

#include <QGuiApplication>
#include <QStringList>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
int usage() {
  std::fprintf(stderr, "usage: emblora-thumbnailer -s SIZE INPUT OUTPUT\n");
  return 64;
}

int generate(const QStringList& args) {
  int size = 0;
  QStringList positional;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("-s") && i + 1 < args.size()) {
      bool ok = false;
      size = args[++i].toInt(&ok);
      if (!ok) return usage();
    } else {
      positional.append(args[i]);
    }
  }
  if (positional.size() != 2 || size <= 0) return usage();
  const QByteArray input = positional[0].toUtf8();
  const QByteArray output = positional[1].toUtf8();
  EmbloraThumbnailRequest request{input.constData(), output.constData(), size, 0};
  const int status = GenerateThumbnailForURL(&request);
  if (status != EmbloraThumbnailOK) {
    const char* reasons[] = {"", "bad arguments", "not a readable Emblora document", "the document could not be drawn",
                             "the thumbnail could not be written", "cancelled"};
    std::fprintf(stderr, "emblora-thumbnailer: %s: %s\n", input.constData(), reasons[std::clamp(status, 0, 5)]);
  }
  return status;
}
}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform needs no display; fonts come from fontconfig as usual.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // File managers run one thumbnailer per file, several at once; for a small image, starting a pool of
  // threads costs more than it saves, so this process draws on its own thread.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  const int status = generate(app.arguments().mid(1));
  // The output is complete (or absent) here. Tearing the application down would only cost time: the
  // offscreen platform's font database loads the whole fontconfig set-up on destruction even when no text
  // was drawn. So end the process without running destructors.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
