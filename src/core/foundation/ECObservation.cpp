/*
 * Ties an observer registration to the life of its owner, asking ECObject to end it or to say
 * whether it still runs.
 */
#include "ECObservation.h"

ECObservation::ECObservation(ECObject* target, const QString& keyOrPath, ECObserverCallback callback, int options) {
  if (target) m_registration = target->addObserverRegistration(keyOrPath, std::move(callback), options);
}

ECObservation& ECObservation::operator=(ECObservation&& other) noexcept {
  if (this != &other) {
    reset();
    m_registration = std::move(other.m_registration);
    other.m_registration.reset();
  }
  return *this;
}

void ECObservation::reset() {
  const auto registration = m_registration.lock();
  // Cleared before the registration is ended, so a reset() reached again meanwhile finds nothing
  // left.
  m_registration.reset();
  if (registration) ECObject::endObserverRegistration(*registration);
}

bool ECObservation::isActive() const {
  const auto registration = m_registration.lock();
  return registration && ECObject::isObserverRegistrationActive(*registration);
}
