// A libFuzzer program for one reader (EMBLORA_FUZZ_TARGET names it), built by scripts/fuzz. Readers of
// stored object trees (EMBLORA_FUZZ_STRUCTURED) mutate them through EmbloraFuzzMutator as well as byte by byte.
#include "EmbloraFuzzEntries.h"
#include "EmbloraFuzzMutator.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Runs one reader inside libFuzzer. Initialization sets up Qt and looks up the target once;
// g_target then holds it for the test callback, which hands each input to the reader. In
// structured builds the mutator and crossover callbacks use the same target, so initialization
// must come before them all.
const EmbloraFuzz::Target* g_target = nullptr;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Qt reads the platform when the application is constructed, so this must come first; offscreen
  // needs no display.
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
  // When the variable is unset, the default kinds stay in force.
  if (qEnvironmentVariableIsSet("EMBLORA_FUZZ_MUTATIONS")) {
    const auto kinds = EmbloraFuzz::mutationsNamed(qEnvironmentVariable("EMBLORA_FUZZ_MUTATIONS"));
    if (!kinds) {
      std::fprintf(stderr, "EMBLORA_FUZZ_MUTATIONS names a mutation that does not exist\n");
      std::abort();
    }
    EmbloraFuzz::setStructuredMutations(*kinds);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_target->run(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  return 0;
}

#ifdef EMBLORA_FUZZ_STRUCTURED
namespace {
// Clips the result to libFuzzer's buffer: 12 bytes with a maxSize of 8 give 8, an empty result
// gives 0.
size_t copied(const QByteArray& out, uint8_t* data, size_t maxSize) {
  const size_t n = std::min(size_t(out.size()), maxSize);
  std::memcpy(data, out.constData(), n);
  return n;
}
}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  // A deep copy, so writing the result over data cannot disturb the input.
  const QByteArray in(reinterpret_cast<const char*>(data), qsizetype(size));
  return copied(EmbloraFuzz::mutate(*g_target, in, maxSize, seed, &LLVMFuzzerMutate), data, maxSize);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                            uint8_t* out, size_t maxOutSize, unsigned int seed) {
  const QByteArray a(reinterpret_cast<const char*>(data1), qsizetype(size1)),
      b(reinterpret_cast<const char*>(data2), qsizetype(size2));
  return copied(EmbloraFuzz::crossOver(*g_target, a, b, maxOutSize, seed), out, maxOutSize);
}
#endif
