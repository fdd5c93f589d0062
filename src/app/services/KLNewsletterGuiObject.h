#pragma once
// The newsletter form: first name, last name, e-mail address and language in a window-modal sheet built in
// code, pre-filled from the user's card. Submitting checks the address and posts the fields as multipart
// form data to "/_newsletter/subscribe" on the newsletter server (ServicesSettings::newsletterServer). Only
// what the user submits is sent. A 2xx answer, or a redirect to https on the same host (never followed),
// records the subscription; anything else says why it failed and keeps the form open for another try.

#include "MakerServices.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class MakerServicesSpinner;

class KelvaroNewsletterDelegateProtocol {
 public:
  virtual ~KelvaroNewsletterDelegateProtocol() = default;
  /// Shows a message the host's own way; answers false to leave it to the form.
  virtual bool presentMessage(const QString& message, const QString& title) { return false; }
  virtual void didCancelNewsletterSheet() {}
  virtual void didSubscribeToNewsletter() {}
};

/// The form's window: Escape and the close button cancel, as the Cancel button does.
class KLNewsletterWindow : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  void reject() override { emit cancelRequested(); }

 signals:
  void cancelRequested();
};

class KLNewsletterGuiObject : public QObject, public std::enable_shared_from_this<KLNewsletterGuiObject> {
  Q_OBJECT
 public:
  static constexpr int WindowWidth = 500;
  static constexpr int WindowHeight = 260;

  /// A form owned by the returned reference (it is deleted, deferred, when the last one goes).
  static std::shared_ptr<KLNewsletterGuiObject> create();
  ~KLNewsletterGuiObject() override;

  /// Builds the window the first time and shows it as a sheet on parentWindow; the form keeps itself
  /// until it closes.
  void openAsSheet(QWidget* parentWindow);
  void createGUI();
  void ok(QObject* sender = nullptr);
  void cancel(QObject* sender = nullptr);
  void close(QObject* sender = nullptr);
  void facebookAction(QObject* sender = nullptr);
  /// Shows a message through the delegate, else as an alert on the form.
  void presentAlertWithTitle(const QString& title, const QString& message);

  /// Whether an address has the few marks of one: at least 5 characters, an "@" and a "." anywhere.
  static bool emailSymobolsIncludedIn(const QString& address);
  /// The "source" field: "InAppNewsletter-<name>" and "_<version>" when there is one, blanks as "_".
  static QString sourceValue(const QString& applicationName, const QString& applicationVersion);
  /// Multipart form data, one part per field in the given order. A value may be text, bytes (a part
  /// named after the field) or a local file URL (a part named after the file, with its bytes).
  static QByteArray dataForPOSTWithDictionary(const QList<QPair<QString, QVariant>>& fields, const QString& boundary);
  /// 1 (German) when the locale's name ends in "DE", else 0 (English).
  static int languageTagForLocaleName(const QString& localeName);
  /// Tests: the locale name the language choice reads (empty = the system's).
  static void setLocaleNameForTesting(const QString& name);

  KLNewsletterWindow* window() const { return m_window; }
  bool isOpenAsSheet() const { return m_isOpenAsSheet; }
  bool isSubmitting() const { return m_connection != nullptr; }
  QString emailString() const { return m_emailString; }
  KelvaroNewsletterDelegateProtocol* delegate() const { return m_delegate; }
  void setDelegate(KelvaroNewsletterDelegateProtocol* delegate) { m_delegate = delegate; }
  QUrl facebookURL() const { return m_facebookURL; }
  /// Only an https address offers the Facebook button.
  void setFacebookURL(const QUrl& url);

 private:
  KLNewsletterGuiObject() = default;
  void connectionDidFinishLoading(const MakerServices::Result& result);
  void presentAlertWithTitle(const QString& title, const QString& message, QWidget* over);
  void subscriptionFailed(const QString& reason);
  void setBusy(bool busy);
  bool isSuccessfulAnswer(const MakerServices::Result& result, const QUrl& requestURL) const;

  std::shared_ptr<KLNewsletterGuiObject> m_self;  // while open
  QPointer<KLNewsletterWindow> m_window;
  bool m_isOpenAsSheet = false;
  QComboBox* m_languageSelectionPopUp = nullptr;
  QLabel* m_descriptionTextField = nullptr;
  QLineEdit* m_firstNameTextField = nullptr;
  QLineEdit* m_lastNameTextField = nullptr;
  QLineEdit* m_eMailAddressTextField = nullptr;
  QLabel* m_labelFirstNameTextField = nullptr;
  QLabel* m_labelLastNameTextField = nullptr;
  QLabel* m_labelEMailAddressTextField = nullptr;
  QLabel* m_labelLanguageSelectionPopUp = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QPushButton* m_faceBookButton = nullptr;
  MakerServicesSpinner* m_indicator = nullptr;
  QPointer<MakerServices::Transfer> m_connection;
  QUrl m_requestURL;
  QString m_emailString;
  QUrl m_facebookURL;
  KelvaroNewsletterDelegateProtocol* m_delegate = nullptr;
};
