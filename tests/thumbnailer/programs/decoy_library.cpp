// Stands in for a library planted in the folder a thumbnailer is started from: if the loader ever picks it
// up, it leaves a mark there.
#include <cstdio>

__attribute__((constructor)) static void leave_mark(void) {
  std::FILE* f = std::fopen("decoy-library-was-loaded", "w");
  if (f) std::fclose(f);
}
