/*
 * Collects property changes and runs them as one Qt animation group with a single completion.
 * animate() only stores a change; commit(), called directly or by the destructor, first ends
 * running animations of the same properties, then sets the values or starts new animations. The
 * running() table, keyed by target and property, lets one commit find the animations of an earlier
 * one. A group outlives its Animator: it belongs to qApp and deletes itself in finish().
 */
#include "Animator.h"

#include <QCoreApplication>
#include <QHash>
#include <QParallelAnimationGroup>
#include <QPointF>
#include <QPropertyAnimation>

#include "PlatformSettings.h"

namespace {

// Runs once, queued, when its last animation finished, was replaced or lost its target.
class AnimatorGroup : public QParallelAnimationGroup {
 public:
  explicit AnimatorGroup(std::function<void()> completion) : m_completion(std::move(completion)) {
    connect(this, &QAbstractAnimation::finished, this, &AnimatorGroup::finish);
  }
  // Reached from the finished signal and from release(), so the flag keeps the completion to one
  // run. It is queued on qApp rather than on the group, which is about to be deleted.
  void finish() {
    if (m_finished) return;
    m_finished = true;
    if (m_completion) QMetaObject::invokeMethod(qApp, m_completion, Qt::QueuedConnection);
    deleteLater();
  }
  // One of its animations leaves; an emptied group is done.
  void release(QPropertyAnimation* animation) {
    // An animation that has already left the group is ignored. removeAnimation() hands ownership
    // to the caller, hence the deleteLater() below.
    if (animation->group() != this) return;
    removeAnimation(animation);
    animation->deleteLater();
    if (animationCount() == 0) {
      stop();  // emits no finished
      finish();
    }
  }

 private:
  std::function<void()> m_completion;
  bool m_finished = false;
};

using Key = QPair<const QObject*, QByteArray>;
QHash<Key, QPointer<QPropertyAnimation>>& running() {
  static QHash<Key, QPointer<QPropertyAnimation>> table;
  return table;
}

// Makes a running animation of the same property jump to its end and leave its group.
void replaceRunning(QObject* target, const QByteArray& property) {
  const QPointer<QPropertyAnimation> old = running().take({target, property});
  if (!old) return;
  const QVariant end = old->endValue();
  auto* group = static_cast<AnimatorGroup*>(old->group());
  // Cuts the old animation's destroyed handler, so its later deletion leaves the table alone,
  // where the key may by then belong to its successor.
  QObject::disconnect(old, nullptr, nullptr, nullptr);
  target->setProperty(property.constData(), end);
  if (group)
    group->release(old);
  else
    old->deleteLater();
}

}  // namespace

Animator::Animator(double durationSeconds, TimingFunction timing, std::function<void()> completion)
    : m_duration(effectiveDuration(durationSeconds)), m_timing(timing), m_completion(std::move(completion)) {}

Animator::~Animator() { commit(); }

void Animator::animate(QObject* target, const char* property, const QVariant& endValue) {
  if (target && !m_committed) m_changes.push_back({target, property, endValue});
}

void Animator::commit() {
  if (m_committed) return;
  m_committed = true;
  auto* group = new AnimatorGroup(std::move(m_completion));
  group->setParent(qApp);
  for (const Change& change : m_changes) {
    QObject* target = change.target.data();
    if (!target) continue;
    // Must come before the start value is read and before a direct set. If a fade from 1 to 0 is
    // replaced halfway by one to 1, the property jumps to 0 and the new fade starts there; with
    // duration 0, the old animation could otherwise overwrite the value.
    replaceRunning(target, change.property);
    if (m_duration <= 0) {
      target->setProperty(change.property.constData(), change.endValue);
      continue;
    }
    auto* animation = new QPropertyAnimation(target, change.property);
    // Seconds to whole milliseconds, rounded to the nearest: 0.2996 gives 300.
    animation->setDuration(int(m_duration * 1000.0 + 0.5));
    animation->setEasingCurve(easingCurve(m_timing));
    animation->setStartValue(target->property(change.property.constData()));
    animation->setEndValue(change.endValue);
    group->addAnimation(animation);
    const Key key{target, change.property};
    running().insert(key, animation);
    // QPointers are already null when destroyed is emitted, so a dead entry is removed, while a
    // newer live animation under the same key stays.
    QObject::connect(animation, &QObject::destroyed, qApp, [key, animation] {
      if (running().value(key) == nullptr || running().value(key).data() == animation) running().remove(key);
    });
    // The animation is the context, so this connection ends with it.
    QObject::connect(target, &QObject::destroyed, animation, [group, animation] { group->release(animation); });
  }
  if (group->animationCount() == 0)
    group->finish();
  else
    group->start();
  m_changes.clear();
}

bool Animator::animatesInterface() { return PlatformSettings::animateInterface.boolValue(); }

double Animator::effectiveDuration(double requested) { return animatesInterface() ? std::max(0.0, requested) : 0.0; }

QEasingCurve Animator::easingCurve(TimingFunction timing) {
  // Linear leaves here, so the switch's default branch serves only TimingFunction::Default.
  if (timing == TimingFunction::Linear) return QEasingCurve(QEasingCurve::Linear);
  QPointF c1, c2;
  switch (timing) {
    case TimingFunction::EaseIn:
      c1 = {0.42, 0}, c2 = {1, 1};
      break;
    case TimingFunction::EaseOut:
      c1 = {0, 0}, c2 = {0.58, 1};
      break;
    case TimingFunction::EaseInEaseOut:
      c1 = {0.42, 0}, c2 = {0.58, 1};
      break;
    default:
      c1 = {0.25, 0.1}, c2 = {0.25, 1};
      break;
  }
  // The spline starts at (0, 0); its segment ends at (1, 1) so that the animation arrives at its
  // end value.
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
  return curve;
}

// Entries whose animation is gone are passed over. A finished animation still counts until its
// group's deferred deletion.
int Animator::runningCount() {
  int n = 0;
  for (const auto& a : std::as_const(running())) n += a ? 1 : 0;
  return n;
}
