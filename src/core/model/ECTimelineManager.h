#pragma once
// The container's timeline: the current time at which the canvas is composited and playback over the span
// in which properties change. Objects have no animated properties yet, so the span is empty (0…0): the
// current time stays at 0 and play() does not start (isPlaying() stays false). The stepping and clamping
// below already hold for a span that is not empty.

#include <QObject>
#include <QTimer>

class ECObjectsContainer;

class ECTimelineManager : public QObject {
  Q_OBJECT
 public:
  explicit ECTimelineManager(ECObjectsContainer* container, QObject* parent = nullptr);

  static constexpr double frameDuration = 1.0 / 30;

  /// Seconds: the first and last time at which an animated property changes; 0 and 0 without animation.
  double earliestPropertyChangeTime() const;
  double latestPropertyChangeTime() const;
  /// Seconds, clamped to the animated span. Not undoable.
  double currentTime() const { return m_currentTime; }
  void setCurrentTime(double seconds);

  bool isPlaying() const { return m_timer.isActive(); }
  /// Plays from the current time to the end of the span (from the start when already at the end).
  void play();
  void stop();
  void jumpToStart();
  void jumpToEnd();
  void stepForward();
  void stepBack();

 signals:
  void currentTimeChanged(double seconds);
  void playingChanged(bool playing);

 private:
  void advance();
  ECObjectsContainer* m_container;
  double m_currentTime = 0;
  QTimer m_timer;
};
