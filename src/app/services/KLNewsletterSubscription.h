#pragma once
// The newsletter form's public face. The opener may let go of it right after openAsSheet(): the form keeps
// itself while it is shown.

#include "KLNewsletterGuiObject.h"

#include <QObject>
#include <memory>

class KLNewsletterSubscription : public QObject {
  Q_OBJECT
 public:
  explicit KLNewsletterSubscription(QObject* parent = nullptr);
  ~KLNewsletterSubscription() override;

  /// Whether the user subscribed (ServicesSettings::newsletterSubscribed).
  static bool hasAlreadySubscribedToNewsletter();
  void openAsSheet(QWidget* parentWindow);
  QDialog* window() const;

  KLNewsletterGuiObject* guiObject() const { return m_guiObject.get(); }
  KelvaroNewsletterDelegateProtocol* delegate() const { return m_guiObject->delegate(); }
  void setDelegate(KelvaroNewsletterDelegateProtocol* delegate) { m_guiObject->setDelegate(delegate); }
  QUrl facebookURL() const { return m_guiObject->facebookURL(); }
  void setFacebookURL(const QUrl& url) { m_guiObject->setFacebookURL(url); }

 private:
  std::shared_ptr<KLNewsletterGuiObject> m_guiObject;
};
