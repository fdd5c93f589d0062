#include "KLNewsletterGuiObject.h"

#include "AddressBook.h"
#include "Alert.h"
#include "DesktopServices.h"
#include "Localized.h"
#include "MakerServicesSpinner.h"
#include "SheetPresenter.h"
#include "ServicesSettings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTimer>
#include <QUuid>

namespace {
QString g_localeName;


QString currentLocaleName() { return g_localeName.isEmpty() ? QLocale::system().name() : g_localeName; }

// Part headers carry names we chose or file names; quotes and line breaks would end the header early.
QByteArray headerSafe(const QString& name) {
  QString safe = name;
  safe.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).replace(QLatin1Char('"'), QLatin1Char('\''));
  return safe.toUtf8();
}

QLabel* makeLabel(QWidget* parent, const QString& title, const QRect& frame, const char* name) {
  auto* label = new QLabel(title, parent);
  label->setObjectName(QLatin1String(name));
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(frame);
  return label;
}

QLineEdit* makeField(QWidget* parent, const QRect& frame, const char* name, QLabel* label) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QLatin1String(name));
  field->setGeometry(frame);
  label->setBuddy(field);
  field->setAccessibleName(label->text());
  return field;
}

QPushButton* makeButton(QWidget* parent, const QString& title, const QRect& frame, const char* name) {
  auto* button = new QPushButton(title, parent);
  button->setObjectName(QLatin1String(name));
  QFont font = button->font();
  font.setPixelSize(13);
  button->setFont(font);
  button->setGeometry(frame);
  button->setAutoDefault(false);
  return button;
}
}  // namespace

std::shared_ptr<KLNewsletterGuiObject> KLNewsletterGuiObject::create() {
  return std::shared_ptr<KLNewsletterGuiObject>(new KLNewsletterGuiObject(), [](KLNewsletterGuiObject* form) { form->deleteLater(); });
}

KLNewsletterGuiObject::~KLNewsletterGuiObject() {
  delete m_connection;
  delete m_window;
}

void KLNewsletterGuiObject::setLocaleNameForTesting(const QString& name) { g_localeName = name; }

int KLNewsletterGuiObject::languageTagForLocaleName(const QString& localeName) { return localeName.endsWith(QLatin1String("DE")) ? 1 : 0; }

bool KLNewsletterGuiObject::emailSymobolsIncludedIn(const QString& address) {
  return address.size() >= 5 && address.contains(QLatin1Char('@')) && address.contains(QLatin1Char('.'));
}

QString KLNewsletterGuiObject::sourceValue(const QString& applicationName, const QString& applicationVersion) {
  QString source = QStringLiteral("InAppNewsletter-") + QString(applicationName).replace(QLatin1Char(' '), QLatin1Char('_'));
  if (!applicationVersion.isEmpty()) source += QLatin1Char('_') + QString(applicationVersion).replace(QLatin1Char(' '), QLatin1Char('_'));
  return source;
}

QByteArray KLNewsletterGuiObject::dataForPOSTWithDictionary(const QList<QPair<QString, QVariant>>& fields, const QString& boundary) {
  const QByteArray separator = "--" + boundary.toUtf8() + "\r\n";
  QByteArray body;
  for (const auto& [name, value] : fields) {
    body += separator;
    if (value.typeId() == QMetaType::QUrl && value.toUrl().isLocalFile()) {
      const QString path = value.toUrl().toLocalFile();
      QFile file(path);
      const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
      body += "Content-Disposition: form-data; name=\"" + headerSafe(name) + "\"; filename=\"" + headerSafe(QFileInfo(path).fileName()) +
              "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes;
    } else if (value.typeId() == QMetaType::QByteArray) {
      body += "Content-Disposition: form-data; name=\"" + headerSafe(name) + "\"; filename=\"" + headerSafe(name) +
              "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + value.toByteArray();
    } else {
      body += "Content-Disposition: form-data; name=\"" + headerSafe(name) + "\"\r\n\r\n" + value.toString().toUtf8();
    }
    body += "\r\n";
  }
  body += "--" + boundary.toUtf8() + "--\r\n";
  return body;
}

void KLNewsletterGuiObject::setFacebookURL(const QUrl& url) {
  const bool acceptable = url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
  m_facebookURL = acceptable ? url : QUrl();
}

void KLNewsletterGuiObject::openAsSheet(QWidget* parentWindow) {
  m_self = shared_from_this();
  if (!m_window) createGUI();
  m_isOpenAsSheet = true;
  SheetPresenter::present(m_window, parentWindow, SheetSizes{QSize(WindowWidth, WindowHeight), {}, {}, false});
}

void KLNewsletterGuiObject::createGUI() {
  // Laid out from the bottom up, as the form was designed; each frame is turned into y-down coordinates.
  const auto frame = [](int x, int yFromBottom, int w, int h) { return QRect(x, WindowHeight - yFromBottom - h, w, h); };
  auto* window = new KLNewsletterWindow(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  window->setObjectName(QStringLiteral("KLNewsletterWindow"));
  window->setWindowTitle(Localized("_NewsletterSubscription_WindowTitle", "KLNewsletter"));
  connect(window, &KLNewsletterWindow::cancelRequested, this, [this] {
    if (!isSubmitting()) cancel();
  });
  m_window = window;

  m_indicator = new MakerServicesSpinner(window);
  m_indicator->setObjectName(QStringLiteral("indicator"));
  m_indicator->setGeometry(frame(24, 24, 24, 24));

  int y = 16;
  m_okButton = makeButton(window, Localized("_NewsletterSubscription_SubscribeButton", "KLNewsletter"), frame(WindowWidth - 170, y, 150, 24), "okButton");
  m_okButton->setDefault(true);  // Return
  connect(m_okButton, &QPushButton::clicked, this, [this] { ok(); });
  const int cancelX = WindowWidth - 290;
  m_cancelButton = makeButton(window, Localized("_CANCEL", "KLNewsletter"), frame(cancelX, y, 120, 24), "cancelButton");
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
  if (!m_facebookURL.isEmpty()) {
    m_faceBookButton = makeButton(window, Localized("_VISIT_ON_FACEBOOK", "KLNewsletter"), frame(20, y, cancelX - 20 - 10, 24), "facebookButton");
    connect(m_faceBookButton, &QPushButton::clicked, this, [this] { facebookAction(); });
  }

  y += 54;
  m_labelLanguageSelectionPopUp = makeLabel(window, Localized("_NewsletterSubscription_LanguageSelectionLabel", "KLNewsletter"), frame(24, y - 2, 190, 20), "languageLabel");
  m_languageSelectionPopUp = new QComboBox(window);
  m_languageSelectionPopUp->setObjectName(QStringLiteral("languageSelectionPopUp"));
  m_languageSelectionPopUp->setGeometry(frame(207, y, 272, 22));
  m_languageSelectionPopUp->addItem(Localized("_ENGLISH", "KLNewsletter"), 0);
  m_languageSelectionPopUp->addItem(Localized("_GERMAN", "KLNewsletter"), 1);
  m_languageSelectionPopUp->setCurrentIndex(languageTagForLocaleName(currentLocaleName()));
  m_labelLanguageSelectionPopUp->setBuddy(m_languageSelectionPopUp);

  const std::optional<AddressBookPerson> me = AddressBook::sharedAddressBook()->me();
  y += 30;
  m_labelEMailAddressTextField = makeLabel(window, Localized("_NewsletterSubscription_EmailLabel", "KLNewsletter"), frame(24, y - 2, 190, 20), "emailLabel");
  m_eMailAddressTextField = makeField(window, frame(210, y, 266, 22), "emailField", m_labelEMailAddressTextField);
  if (me && !me->email.isEmpty()) m_eMailAddressTextField->setText(me->email);
  y += 30;
  m_labelLastNameTextField = makeLabel(window, Localized("_NewsletterSubscription_LastNameLabel", "KLNewsletter"), frame(24, y - 2, 190, 20), "lastNameLabel");
  m_lastNameTextField = makeField(window, frame(210, y, 266, 22), "lastNameField", m_labelLastNameTextField);
  if (me && !me->lastName.isEmpty()) m_lastNameTextField->setText(me->lastName);
  y += 30;
  m_labelFirstNameTextField = makeLabel(window, Localized("_NewsletterSubscription_FirstNameLabel", "KLNewsletter"), frame(24, y - 2, 190, 20), "firstNameLabel");
  m_firstNameTextField = makeField(window, frame(210, y, 266, 22), "firstNameField", m_labelFirstNameTextField);
  if (me && !me->firstName.isEmpty()) m_firstNameTextField->setText(me->firstName);
  y += 30;
  m_descriptionTextField = makeLabel(window, Localized("_NewsletterSubscription_DescriptionLabel", "KLNewsletter"), frame(24, y, 476 - 24, 50), "descriptionLabel");
  m_descriptionTextField->setWordWrap(true);
  m_descriptionTextField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont small = m_descriptionTextField->font();
  small.setPixelSize(11);
  m_descriptionTextField->setFont(small);
  y += 70;
  Q_ASSERT(y == WindowHeight);

  // Tab order follows the fields from the top.
  QWidget::setTabOrder(m_firstNameTextField, m_lastNameTextField);
  QWidget::setTabOrder(m_lastNameTextField, m_eMailAddressTextField);
  QWidget::setTabOrder(m_eMailAddressTextField, m_languageSelectionPopUp);
  QWidget::setTabOrder(m_languageSelectionPopUp, m_cancelButton);
  QWidget::setTabOrder(m_cancelButton, m_okButton);
  window->resize(WindowWidth, WindowHeight);
}

void KLNewsletterGuiObject::setBusy(bool busy) {
  m_okButton->setEnabled(!busy);
  m_cancelButton->setEnabled(!busy);
  if (busy) m_indicator->startAnimation();
  else m_indicator->stopAnimation();
}

void KLNewsletterGuiObject::ok(QObject*) {
  if (!m_window || isSubmitting()) return;
  const int language = m_languageSelectionPopUp->currentData().toInt();
  const QString firstName = m_firstNameTextField->text();
  const QString lastName = m_lastNameTextField->text();
  m_emailString = m_eMailAddressTextField->text();
  if (!emailSymobolsIncludedIn(m_emailString)) {
    presentAlertWithTitle(Localized("_EMAIL_INVALID", "KLNewsletter"), Localized("_EMAIL_INVALID_INFO", "KLNewsletter"));
    m_emailString.clear();
    return;
  }
  setBusy(true);
  m_requestURL =
      MakerServices::serviceURL(ServicesSettings::newsletterServer, QStringLiteral("/_newsletter/subscribe"));
  if (m_requestURL.isEmpty()) {
    subscriptionFailed(Localized("_NewsletterSubscription_ReasonNoServer", "KLNewsletter"));
    return;
  }
  const QString boundary = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QList<QPair<QString, QVariant>> fields = {
      {QStringLiteral("firstname"), firstName},
      {QStringLiteral("lastname"), lastName},
      {QStringLiteral("email"), m_emailString},
      {QStringLiteral("source"), sourceValue(QCoreApplication::applicationName(), QCoreApplication::applicationVersion())},
      {QStringLiteral("lng"), language == 1 ? QStringLiteral("de") : QStringLiteral("en")},
  };
  QNetworkRequest request = MakerServices::request(m_requestURL);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("multipart/form-data; boundary=%1").arg(boundary));
  QNetworkReply* reply = MakerServices::network()->post(request, dataForPOSTWithDictionary(fields, boundary));
  m_connection = new MakerServices::Transfer(reply, this, [this](const MakerServices::Result& result) { connectionDidFinishLoading(result); });
}

bool KLNewsletterGuiObject::isSuccessfulAnswer(const MakerServices::Result& result, const QUrl& requestURL) const {
  if (result.isSuccess()) return true;
  if (result.failure != MakerServices::Result::Failure::None || (result.status != 302 && result.status != 303)) return false;
  // A captive portal answers with a redirect of its own: only one back to the subscription host counts.
  const QUrl& to = result.location;
  return to.isValid() && to.scheme() == QLatin1String("https") && to.host().compare(requestURL.host(), Qt::CaseInsensitive) == 0 &&
         to.port(443) == requestURL.port(443) && to.userInfo().isEmpty();
}

void KLNewsletterGuiObject::connectionDidFinishLoading(const MakerServices::Result& result) {
  if (m_connection) m_connection->deleteLater();
  m_connection = nullptr;
  if (!isSuccessfulAnswer(result, m_requestURL)) {
    using Failure = MakerServices::Result::Failure;
    QString reason;
    switch (result.failure) {
      case Failure::None: reason = Localized("_NewsletterSubscription_ReasonServerAnswered", "KLNewsletter"); break;
      case Failure::TimedOut: reason = Localized("_NewsletterSubscription_ReasonTimedOut", "KLNewsletter"); break;
      case Failure::Refused: reason = Localized("_NewsletterSubscription_ReasonNotTrusted", "KLNewsletter"); break;
      case Failure::TooLarge:
      case Failure::CutOff: reason = Localized("_NewsletterSubscription_ReasonBadAnswer", "KLNewsletter"); break;
      case Failure::CouldNotConnect:
      case Failure::Aborted: reason = Localized("_NewsletterSubscription_ReasonCouldNotConnect", "KLNewsletter"); break;
    }
    if (result.failure == Failure::None) reason = ECLocalized::fill(reason, {QString::number(result.status)});
    qCWarning(lcEmbloraServices) << "newsletter subscription failed:" << qPrintable(result.describe());
    subscriptionFailed(reason);
    return;
  }
  ServicesSettings::newsletterSubscribed.set(true);
  if (m_delegate) {
    // The form closes now: the confirmation stands on the window the form was shown on.
    presentAlertWithTitle(Localized("_EMAIL_SENT", "KLNewsletter"), ECLocalized::fill(Localized("_EMAIL_SENT_INFO", "KLNewsletter"), {m_emailString}),
                          m_window ? m_window->parentWidget() : nullptr);
    m_delegate->didSubscribeToNewsletter();
  }
  close();
}

void KLNewsletterGuiObject::subscriptionFailed(const QString& reason) {
  setBusy(false);
  auto* alert = new Alert();
  alert->setMessageText(Localized("_NewsletterSubscription_SubscriptionFailedMessage", "KLNewsletter"));
  alert->setInformativeText(Localized("_NewsletterSubscription_SubscriptionFailedInformative", "KLNewsletter") + QLatin1Char(' ') + reason);
  alert->addButtonWithTitle(Localized("_Common_OK"));
  alert->beginSheetModalForWindow(m_window, [](int) {});
}

void KLNewsletterGuiObject::presentAlertWithTitle(const QString& title, const QString& message) {
  presentAlertWithTitle(title, message, m_window && m_window->isVisible() ? m_window.data() : nullptr);
}

void KLNewsletterGuiObject::presentAlertWithTitle(const QString& title, const QString& message, QWidget* over) {
  if (m_delegate && m_delegate->presentMessage(message, title)) return;
  auto* alert = new Alert();
  alert->setMessageText(title);
  alert->setInformativeText(message);
  alert->setAlertStyle(Alert::Style::Informational);
  alert->addButtonWithTitle(Localized("_Common_OK"));
  alert->beginSheetModalForWindow(over, [](int) {});
}

void KLNewsletterGuiObject::cancel(QObject*) {
  if (m_delegate) m_delegate->didCancelNewsletterSheet();
  close();
}

void KLNewsletterGuiObject::close(QObject*) {
  delete m_connection;
  m_connection = nullptr;
  if (m_window) m_window->hide();
  m_isOpenAsSheet = false;
  // Given up once the current event is done, so the caller's frame still has its form.
  if (m_self) QTimer::singleShot(0, this, [keep = std::move(m_self)]() mutable { keep.reset(); });
}

void KLNewsletterGuiObject::facebookAction(QObject*) {
  if (!m_facebookURL.isEmpty()) DesktopServices::openExternalUrl(m_facebookURL);
}
