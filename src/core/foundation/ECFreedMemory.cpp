#include "ECFreedMemory.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
std::mutex switching;
std::atomic<bool> kept{false};
}  // namespace

void ECFreedMemory::keepForReuse() {
  if (kept.load(std::memory_order_acquire)) return;
  const std::lock_guard lock(switching);
  if (kept.load(std::memory_order_relaxed)) return;
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  kept.store(true, std::memory_order_release);
}

void ECFreedMemory::giveBack() {
  const std::lock_guard lock(switching);
#ifdef __GLIBC__
  // glibc's defaults. The trim threshold matters most: glibc's trim gives back the main heap's top and the free
  // pages inside every heap, but the top of a worker thread's heap only goes back as blocks beside it are freed,
  // and only when it is larger than the threshold.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  malloc_trim(0);
#endif
  kept.store(false, std::memory_order_release);
}

int ECFreedMemory::heapsWithin(int wanted, quint64 limitBytes) {
  wanted = std::max(1, wanted);
  if (limitBytes == 0) return wanted;
  constexpr quint64 reserved = quint64(64) << 20;
  return int(std::clamp<quint64>(limitBytes / (8 * reserved), 1, quint64(wanted)));
}

int ECFreedMemory::heapsWithinAddressLimit(int wanted) {
  rlimit limit{};
  const bool limited = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  return heapsWithin(wanted, limited ? quint64(limit.rlim_cur) : 0);
}
