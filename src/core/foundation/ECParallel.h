#pragma once
// Work spread over the global thread pool without ever waiting for a thread.

#include <QtGlobal>
#include <functional>
#include <memory>

/// Runs body(0), …, body(count - 1), on the calling thread and on as many of the global pool's threads as are
/// free at the moment of the call; returns when all have run. The calling thread takes items itself, so this
/// cannot deadlock where QtConcurrent's blocking calls would: called from a pool thread (a render nested in a
/// render, a band prefetched for an export) or with a pool of one thread. body must not throw.
void ecParallelFor(qsizetype count, const std::function<void(qsizetype)>& body);

/// Ends the global pool's threads when none of them has work, without waiting for any: what they hold goes
/// with them (their thread storage, event dispatchers and the freed blocks each keeps for its next requests),
/// and the next parallel work starts them again. Answers whether they ended.
bool ecEndIdlePoolThreads();

/// Runs task on a thread of the global pool once one is free, and returns at once: what task reads must stay
/// valid until it has run (hold it shared), and whoever needs its result must learn from task that it is
/// ready. task must not throw.
void ecRunElsewhere(std::function<void()> task);

/// Starts task on a thread of the global pool if one is free now and answers true; answers false at once
/// otherwise, without queueing it. task must not throw.
bool ecStartIfFree(std::function<void()> task);

/// Drops held on a thread of the global pool: freeing a large structure no one needs any more (a parse
/// tree) costs the caller nothing. Whatever held points to must be touched by no one else meanwhile, and
/// must need nothing of the application to be freed (no fonts, no pixmaps): a release still pending when
/// the application object goes runs while Qt waits for its pool, after the platform is gone. Without an
/// application object the process may end before the release runs. With trimHeap, what the heap then holds
/// free goes back to the system (after a large read whose scratch is freed at once).
void ecReleaseElsewhere(std::shared_ptr<const void> held, bool trimHeap = false);
