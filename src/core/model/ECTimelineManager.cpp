/*
 * Keeps one current time that the jump and step methods and the playback timer all move through
 * setCurrentTime, which clamps it to the span and signals only real changes.
 */
#include "ECTimelineManager.h"

#include <algorithm>
#include <cmath>

ECTimelineManager::ECTimelineManager(ECObjectsContainer* container, QObject* parent) : QObject(parent), m_container(container) {
  // 1/30 s is 33.33 ms, rounded to a 33 ms interval, while advance moves the time by 1/30 s per
  // tick.
  m_timer.setInterval(int(std::lround(frameDuration * 1000)));
  connect(&m_timer, &QTimer::timeout, this, &ECTimelineManager::advance);
}

// No object kind has animated properties: the span is empty.
double ECTimelineManager::earliestPropertyChangeTime() const { return 0; }
double ECTimelineManager::latestPropertyChangeTime() const { return 0; }

void ECTimelineManager::setCurrentTime(double seconds) {
  // NaN would pass through the clamp and never equal the current time, so it is refused here.
  if (!std::isfinite(seconds)) return;
  const double t = std::clamp(seconds, earliestPropertyChangeTime(), latestPropertyChangeTime());
  if (t == m_currentTime) return;
  m_currentTime = t;
  emit currentTimeChanged(t);
}

void ECTimelineManager::play() {
  if (isPlaying() || latestPropertyChangeTime() <= earliestPropertyChangeTime()) return;
  if (m_currentTime >= latestPropertyChangeTime()) setCurrentTime(earliestPropertyChangeTime());
  m_timer.start();
  emit playingChanged(true);
}

void ECTimelineManager::stop() {
  if (!isPlaying()) return;
  m_timer.stop();
  emit playingChanged(false);
}

void ECTimelineManager::advance() {
  setCurrentTime(m_currentTime + frameDuration);
  // The clamp puts the time exactly on the end of the span, so this test is sure to end playback.
  if (m_currentTime >= latestPropertyChangeTime()) stop();
}

void ECTimelineManager::jumpToStart() { setCurrentTime(earliestPropertyChangeTime()); }
void ECTimelineManager::jumpToEnd() { setCurrentTime(latestPropertyChangeTime()); }
void ECTimelineManager::stepForward() { setCurrentTime(m_currentTime + frameDuration); }
void ECTimelineManager::stepBack() { setCurrentTime(m_currentTime - frameDuration); }
