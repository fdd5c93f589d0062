#pragma once
// What the image browser shares with its thumbnail requests on worker threads (private to the browser).

#include "ImageBrowserView.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

/// Lives as long as the browser or its last batch. The workers read only what the lock guards and the
/// generation; the view pointer is read and written on the main thread only.
struct ImageBrowserView::LoadingState {
  /// Never 0 and never "stopped": a new random value for every setItems and requery.
  std::atomic<quint64> generation{0};

  std::mutex lock;
  std::condition_variable idle;
  bool stopped = false;                          // after teardown: no request starts
  int running = 0;                               // delegate requests in progress
  ImageBrowserViewDelegateProtocol* delegate = nullptr;  // requests go to this one only

  QPointer<ImageBrowserView> view;

  /// Waits until no request runs; new ones see stopped or the new delegate and do not start.
  void waitForRunningRequests(std::unique_lock<std::mutex>& held) {
    idle.wait(held, [this] { return running == 0; });
  }
};

/// One batch: at most five items, asked in parallel, handed back together.
struct ImageBrowserView::Batch {
  std::shared_ptr<LoadingState> state;
  quint64 generation = 0;
  ImageBrowserViewDelegateProtocol* delegate = nullptr;
  ImageBrowserViewSnapshot snapshot;
  double backingScaleFactor = 1;
  std::vector<ImageBrowserItemRef> items;
  std::vector<QImage> results;  // one slot per item, each written by its own request
  std::atomic<int> remaining{0};
};
