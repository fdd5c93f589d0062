/*
 * Holds a shared reference to one newsletter form and forwards to it, while the subscribed state
 * comes from the settings; window() is null until the form has built its window.
 */
#include "KLNewsletterSubscription.h"

#include "ServicesSettings.h"

KLNewsletterSubscription::KLNewsletterSubscription(QObject* parent) : QObject(parent), m_guiObject(KLNewsletterGuiObject::create()) {}

KLNewsletterSubscription::~KLNewsletterSubscription() = default;

bool KLNewsletterSubscription::hasAlreadySubscribedToNewsletter() {
  return ServicesSettings::newsletterSubscribed.boolValue();
}

void KLNewsletterSubscription::openAsSheet(QWidget* parentWindow) { m_guiObject->openAsSheet(parentWindow); }

QDialog* KLNewsletterSubscription::window() const { return m_guiObject->window(); }
