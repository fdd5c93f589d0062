#pragma once
// An observation that ends itself: the owner keeps one as a member instead of a token it must remember to
// remove. Ends on reset(), when another observation is assigned over it, and in its destructor.
//
//   m_modifying = ECObservation(layer, QStringLiteral("userIsCurrentlyModifyingObjects"), callback);
//   m_modifying.reset();  // teardown
//
// The target is held weakly, through its registration: a target that is torn down or gone has already
// ended the observation, and reset() then does nothing. This holds for targets on the stack as well as
// for those owned by an ECRef. Main thread, like the observation it holds.

#include "ECObject.h"

#include <memory>

class ECObservation {
 public:
  ECObservation() = default;
  /// Observes keyOrPath of target as ECObject::addObserver does; a null target gives an ended observation.
  ECObservation(ECObject* target, const QString& keyOrPath, ECObserverCallback callback, int options = ECObservingNone);
  template <typename T>
  ECObservation(const ECRef<T>& target, const QString& keyOrPath, ECObserverCallback callback, int options = ECObservingNone)
      : ECObservation(static_cast<ECObject*>(target.get()), keyOrPath, std::move(callback), options) {}
  ~ECObservation() { reset(); }

  ECObservation(ECObservation&& other) noexcept = default;
  ECObservation& operator=(ECObservation&& other) noexcept;
  ECObservation(const ECObservation&) = delete;
  ECObservation& operator=(const ECObservation&) = delete;

  /// Removes the observation from its target; safe to call twice.
  void reset();
  /// Whether the callback can still be called: not reset, and the target has not ended it.
  bool isActive() const;
  explicit operator bool() const { return isActive(); }

 private:
  std::weak_ptr<ECObject::Observer> m_registration;
};
