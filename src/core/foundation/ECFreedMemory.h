#pragma once
// Whether the process keeps the memory it frees for its next requests or gives it back to the system.

#include <QtGlobal>

namespace ECFreedMemory {
/// Keeps freed memory for reuse: large blocks come from the heaps instead of fresh mappings, and freed space
/// stays with its heap. A process that shows a canvas does (see ECCompositor-Canvas.cpp). Cheap once set.
void keepForReuse();
/// Gives back what every heap has free, and goes back to glibc's own thresholds (large blocks mapped apart,
/// freed space at a heap's top returned as it is freed) until keepForReuse is called again.
void giveBack();
/// How many of wanted heaps (glibc's arenas) may be made under an address-space limit of limitBytes (0 for
/// none): each reserves 64 MB of it, and the heaps take at most an eighth of a limit, so that the drawing
/// has the rest. At least one.
int heapsWithin(int wanted, quint64 limitBytes);
/// The same under the process's own limit.
int heapsWithinAddressLimit(int wanted);
}  // namespace ECFreedMemory
