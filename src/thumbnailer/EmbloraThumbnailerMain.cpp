// emblora-thumbnailer -s SIZE INPUT OUTPUT: the desktop's thumbnailer for Emblora documents.
// Runs without a display and without a settings file (the library's entry points see to that); exits
// non-zero, leaving no output, on bad input.
#include "EmbloraThumbnailPlugin.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <vector>

namespace {
int usage() {
  std::fprintf(stderr, "usage: emblora-thumbnailer -s SIZE INPUT OUTPUT\n");
  return 64;
}

[[noreturn]] void finish(int status) {
  // The output is complete (or absent) here. Tearing the application down would only cost time: the
  // offscreen platform's font database loads the whole fontconfig set-up on destruction even when no text
  // was drawn. So end the process without running destructors.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
}  // namespace

int main(int argc, char** argv) {
  // Every thread's heap starts with room to spare and the main heap grows in large steps: otherwise each
  // thread's heap grows a page at a time, each step a system call that stalls the other threads' page faults
  // while they all start. Unused room costs nothing; pages are only taken when written.
  mallopt(M_TOP_PAD, 8 << 20);
  // Arguments are read before anything else starts, so the document can be read while the platform does.
  int size = 0;
  std::vector<const char*> positional;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "-s" && i + 1 < argc) {
      bool ok = false;
      size = QByteArray(argv[++i]).toInt(&ok);
      if (!ok) return usage();
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (positional.size() != 2 || size <= 0) return usage();
  EmbloraThumbnailRequest request{positional[0], positional[1], size, 0, nullptr};
  // File managers run one thumbnailer per file, several at once; for a small image, starting a pool of
  // threads costs more than it saves, so this process draws on one thread. Set before the preparation,
  // which already starts that thread.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  PrepareThumbnailForURL(&request);

  // The offscreen platform needs no display; fonts come from fontconfig as usual.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Qt's raster engine hands large fills to the global pool and waits for them, unless it already runs in
  // one of the pool's threads; with one thread that hand-over is only overhead, so the whole generation runs
  // in the pool's thread.
  int status = EmbloraThumbnailRenderFailed;
  QByteArray why;
  QThreadPool::globalInstance()->start([&] {
    status = GenerateThumbnailForURL(&request);
    why = ThumbnailFailureReason();
  });
  QThreadPool::globalInstance()->waitForDone();
  if (status != EmbloraThumbnailOK) {
    const char* reasons[] = {"", "bad arguments", "not a readable Emblora document", "the document could not be drawn",
                             "the thumbnail could not be written", "cancelled"};
    std::fprintf(stderr, "emblora-thumbnailer: %s: %s%s%s\n", positional[0], reasons[std::clamp(status, 0, 5)],
                 why.isEmpty() ? "" : ": ", why.constData());
  }
  finish(status);
}
