#pragma once
// Whether the process keeps the memory it frees for its next requests or gives it back to the system.

namespace ECFreedMemory {
/// Keeps freed memory for reuse: large blocks come from the heaps instead of fresh mappings, and freed space
/// stays with its heap. A process that shows a canvas does (see ECCompositor-Canvas.cpp). Cheap once set.
void keepForReuse();
/// Gives back what every heap has free, and goes back to glibc's own thresholds (large blocks mapped apart,
/// freed space at a heap's top returned as it is freed) until keepForReuse is called again.
void giveBack();
}  // namespace ECFreedMemory
