#pragma once
// clang 14's ThreadSanitizer runtime stops on a failed check of its own when a test that runs threads starts
// another program (QProcess clones the process itself): under it, the checks that need one skip.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define EMBLORA_NO_OTHER_PROGRAMS "the thread sanitizer's runtime cannot start other programs from a test with threads"
#endif
#endif
