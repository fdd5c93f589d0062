#pragma once
// Animated view changes: a group of property animations that start together and share one completion.
//
//   Animator a(0.3, TimingFunction::EaseOut, [] { ... });   // duration in seconds
//   a.animate(view, "geometry", QRect(...));
//   a.animate(view, "alphaValue", 0.0);
//   // commits when it goes out of scope, or at commit()
//
// - The duration is 0 when the user turned interface animations off (EmbloraCorePreference_AnimateGUI):
//   the values are set at commit.
// - The completion always runs queued (the next event cycle), also for duration 0, and also when every
//   animation of the group was replaced: a newer animation of the same property of the same object makes
//   the running one jump to its end value and leave its group. A destroyed target leaves its group too.
// - Properties are animated with QPropertyAnimation from their current value, so any animatable Qt
//   property works; our custom-painted views offer "alphaValue" (painted with QPainter::setOpacity).
// Main thread only.

#include <QByteArray>
#include <QEasingCurve>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <functional>

/// The platform's timing functions, as cubic Bézier curves.
enum class TimingFunction { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };

class Animator {
 public:
  static constexpr double kDefaultDuration = 0.25;

  explicit Animator(double durationSeconds = kDefaultDuration, TimingFunction timing = TimingFunction::Default,
                    std::function<void()> completion = {});
  ~Animator();
  Animator(const Animator&) = delete;
  Animator& operator=(const Animator&) = delete;

  /// Adds the change of target's property to endValue to the group.
  void animate(QObject* target, const char* property, const QVariant& endValue);
  /// Starts the group; later calls do nothing.
  void commit();
  /// The duration the group runs with (0 when animations are off).
  double duration() const { return m_duration; }

  /// Whether the user lets the interface animate: the one reading of the engine's setting for every view
  /// (missing, or not a truth value → yes).
  static bool animatesInterface();
  /// requested, or 0 when the interface does not animate.
  static double effectiveDuration(double requested);
  static QEasingCurve easingCurve(TimingFunction timing);
  /// The property animations running now (for tests and for views that want to know).
  static int runningCount();

 private:
  struct Change {
    QPointer<QObject> target;
    QByteArray property;
    QVariant endValue;
  };
  double m_duration;
  TimingFunction m_timing;
  std::function<void()> m_completion;
  QList<Change> m_changes;
  bool m_committed = false;
};
