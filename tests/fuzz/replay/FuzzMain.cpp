// A libFuzzer program for one reader (EMBLORA_FUZZ_TARGET names it), built by scripts/fuzz.
#include "EmbloraFuzzEntries.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
const EmbloraFuzz::Target* g_target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "*=false");
  // The application lives as long as the process: inputs run one after another in it.
  static int qtArgc = 1;
  static char* qtArgv[] = {(*argv)[0], nullptr};
  new QGuiApplication(qtArgc, qtArgv);
  EmbloraFuzz::prepare();
  g_target = EmbloraFuzz::target(QStringLiteral(EMBLORA_FUZZ_TARGET));
  if (!g_target) {
    std::fprintf(stderr, "no fuzz target named %s\n", EMBLORA_FUZZ_TARGET);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_target->run(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  return 0;
}
