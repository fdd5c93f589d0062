/*
 * Builds the newsletter sheet, sends what was typed and ends with either a closed form or an error
 * over the open one. openAsSheet() builds the window once and makes the form hold a reference to
 * itself, which close() gives up. ok() checks the address, stores m_requestURL and m_emailString
 * and starts the transfer; connectionDidFinishLoading() needs both when it ends. m_connection
 * doubles as the "submitting" state, so it has to be null before another try can start. Messages
 * are offered to the delegate first and become an alert if it declines.
 */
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
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <tuple>

namespace {
QString g_localeName;


// QLocale's name() puts the territory last, as in "de_DE", and languageTagForLocaleName() looks at
// that ending.
QString currentLocaleName() { return g_localeName.isEmpty() ? QLocale::system().name() : g_localeName; }

// Part headers carry names we chose or file names; quotes and line breaks would end the header early.
QByteArray headerSafe(const QString& name) {
  // A name such as a"b goes out as a'b, so the quoted value in the header still ends where it
  // should.
  QString safe = name;
  safe.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).replace(QLatin1Char('"'), QLatin1Char('\''));
  return safe.toUtf8();
}

// The form's measures, in points: margins, the description, the rows of labels and fields (which end a little
// before the buttons), the buttons.
constexpr int kLeftMargin = 24;
constexpr int kRightMargin = 20;
constexpr int kFieldsRightInset = 4;
constexpr int kTopMargin = 20;
constexpr int kBottomMargin = 16;
constexpr int kDescriptionHeight = 50;
// A minimum, not a fixed width. In a window 500 wide the margins take 24 + 20, the inset 4, this
// column 180 and the gap 6, which leaves 266 for the fields.
constexpr int kLabelColumnWidth = 180;
constexpr int kColumnSpacing = 6;
constexpr int kFieldHeight = 22;
constexpr int kRowSpacing = 8;
constexpr int kButtonHeight = 24;
constexpr int kButtonSpacing = 10;
constexpr int kOKWidth = 150;
constexpr int kCancelWidth = 120;
constexpr int kSpinnerSide = 24;

QLabel* makeLabel(QWidget* parent, const QString& title, const char* name) {
  auto* label = new QLabel(title, parent);
  label->setObjectName(QLatin1String(name));
  // By default QLabel guesses whether its text is rich text; plain text shows a "<" in a
  // translation as it is.
  label->setTextFormat(Qt::PlainText);
  label->setMinimumWidth(kLabelColumnWidth);
  return label;
}

// The label needs its final text before this call: the text is copied as the field's accessible
// name and does not follow later changes.
QLineEdit* makeField(QWidget* parent, const char* name, QLabel* label) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QLatin1String(name));
  field->setFixedHeight(kFieldHeight);
  label->setBuddy(field);
  field->setAccessibleName(label->text());
  return field;
}

QPushButton* makeButton(QWidget* parent, const QString& title, const char* name) {
  auto* button = new QPushButton(title, parent);
  button->setObjectName(QLatin1String(name));
  QFont font = button->font();
  font.setPixelSize(13);
  button->setFont(font);
  button->setFixedHeight(kButtonHeight);
  // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would then take
  // Return for itself. With this off, Return stays with the button that createGUI() makes the
  // default.
  button->setAutoDefault(false);
  return button;
}
}  // namespace

// The deleter uses deleteLater() because the last reference may go while one of the form's own
// methods is still running; the object then lives until the event loop comes round. The form must
// be held by a shared_ptr from the start, since openAsSheet() calls shared_from_this().
std::shared_ptr<KLNewsletterGuiObject> KLNewsletterGuiObject::create() {
  return std::shared_ptr<KLNewsletterGuiObject>(new KLNewsletterGuiObject(), [](KLNewsletterGuiObject* form) { form->deleteLater(); });
}

// The window is created without a parent, so the form has to delete it. Both members are
// QPointers: if something else has already deleted the object, the pointer is null and delete does
// nothing.
KLNewsletterGuiObject::~KLNewsletterGuiObject() {
  delete m_connection;
  delete m_window;
}

void KLNewsletterGuiObject::setLocaleNameForTesting(const QString& name) { g_localeName = name; }

// "de_DE" gives 1, but "de_AT" gives 0, because the territory decides and not the language. The
// result is also used as an index into the language pop-up.
int KLNewsletterGuiObject::languageTagForLocaleName(const QString& localeName) { return localeName.endsWith(QLatin1String("DE")) ? 1 : 0; }

bool KLNewsletterGuiObject::emailSymobolsIncludedIn(const QString& address) {
  return address.size() >= 5 && address.contains(QLatin1Char('@')) && address.contains(QLatin1Char('.'));
}

// "My App" with version "1.2" becomes "InAppNewsletter-My_App_1.2"; without a version it ends
// after "My_App".
QString KLNewsletterGuiObject::sourceValue(const QString& applicationName, const QString& applicationVersion) {
  QString source = QStringLiteral("InAppNewsletter-") + QString(applicationName).replace(QLatin1Char(' '), QLatin1Char('_'));
  if (!applicationVersion.isEmpty()) source += QLatin1Char('_') + QString(applicationVersion).replace(QLatin1Char(' '), QLatin1Char('_'));
  return source;
}

// With the boundary "X", each part starts with "--X" and the body ends with "--X--"; an empty
// field list gives the closing line alone. The boundary must be the one named in the request's
// Content-Type header, or the server cannot split the parts.
QByteArray KLNewsletterGuiObject::dataForPOSTWithDictionary(const QList<QPair<QString, QVariant>>& fields, const QString& boundary) {
  const QByteArray separator = "--" + boundary.toUtf8() + "\r\n";
  QByteArray body;
  for (const auto& [name, value] : fields) {
    body += separator;
    if (value.typeId() == QMetaType::QUrl && value.toUrl().isLocalFile()) {
      const QString path = value.toUrl().toLocalFile();
      QFile file(path);
      // A file that cannot be opened still gets its part, with empty content, so the number and
      // order of the parts stay the same.
      const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
      body += "Content-Disposition: form-data; name=\"" + headerSafe(name) + "\"; filename=\"" + headerSafe(QFileInfo(path).fileName()) +
              "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes;
    } else if (value.typeId() == QMetaType::QByteArray) {
      body += "Content-Disposition: form-data; name=\"" + headerSafe(name) + "\"; filename=\"" + headerSafe(name) +
              "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + value.toByteArray();
    } else {
      body += "Content-Disposition: form-data; name=\"" + headerSafe(name) + "\"\r\n\r\n" + value.toString().toUtf8();
    }
    // This line break belongs to the delimiter that follows, not to the value, and is needed after
    // each value for the next delimiter to be recognised.
    body += "\r\n";
  }
  body += "--" + boundary.toUtf8() + "--\r\n";
  return body;
}

void KLNewsletterGuiObject::setFacebookURL(const QUrl& url) {
  // An address that fails the test replaces an earlier good one with an empty URL. The button is
  // created only in createGUI(), so set the address before the form is first opened.
  const bool acceptable = url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
  m_facebookURL = acceptable ? url : QUrl();
}

void KLNewsletterGuiObject::openAsSheet(QWidget* parentWindow) {
  // From here the form owns a reference to itself, so the caller may drop its own while the sheet
  // is up. close() must run to break this cycle, or the form is never deleted.
  m_self = shared_from_this();
  if (!m_window) createGUI();
  m_isOpenAsSheet = true;
  SheetPresenter::present(m_window, parentWindow, SheetSizes{QSize(WindowWidth, WindowHeight), {}, {}, false});
}

void KLNewsletterGuiObject::createGUI() {
  // From the top: the description, the fields under their labels' column, then the buttons with the
  // spinner at the left. A longer translated label widens its column and moves the fields aside.
  auto* window = new KLNewsletterWindow(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  window->setObjectName(QStringLiteral("KLNewsletterWindow"));
  window->setWindowTitle(Localized("_NewsletterSubscription_WindowTitle", "KLNewsletter"));
  // Escape and the window's close button arrive here because the window's reject() only emits the
  // signal and hides nothing. setBusy() disables the Cancel button but not these two, hence the
  // extra check.
  connect(window, &KLNewsletterWindow::cancelRequested, this, [this] {
    if (!isSubmitting()) cancel();
  });
  m_window = window;

  auto* column = new QVBoxLayout(window);
  column->setContentsMargins(kLeftMargin, kTopMargin, kRightMargin, kBottomMargin);
  column->setSpacing(kRowSpacing);
  m_descriptionTextField = new QLabel(Localized("_NewsletterSubscription_DescriptionLabel", "KLNewsletter"), window);
  m_descriptionTextField->setObjectName(QStringLiteral("descriptionLabel"));
  m_descriptionTextField->setTextFormat(Qt::PlainText);
  m_descriptionTextField->setWordWrap(true);
  m_descriptionTextField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_descriptionTextField->setMinimumHeight(kDescriptionHeight);
  QFont small = m_descriptionTextField->font();
  small.setPixelSize(11);
  m_descriptionTextField->setFont(small);
  column->addWidget(m_descriptionTextField);

  auto* fields = new QGridLayout();
  fields->setHorizontalSpacing(kColumnSpacing);
  fields->setVerticalSpacing(kRowSpacing);
  fields->setContentsMargins(0, 0, kFieldsRightInset, 0);
  // Without a card, or with an empty entry in it, the field concerned simply starts empty.
  const std::optional<AddressBookPerson> me = AddressBook::sharedAddressBook()->me();
  const auto addRow = [&](const char* titleKey, const char* labelName, const char* fieldName, const QString& text) {
    QLabel* label = makeLabel(window, Localized(titleKey, "KLNewsletter"), labelName);
    QLineEdit* field = makeField(window, fieldName, label);
    if (!text.isEmpty()) field->setText(text);
    const int row = fields->rowCount();
    fields->addWidget(label, row, 0);
    fields->addWidget(field, row, 1);
    return std::pair(label, field);
  };
  std::tie(m_labelFirstNameTextField, m_firstNameTextField) = addRow(
      "_NewsletterSubscription_FirstNameLabel", "firstNameLabel", "firstNameField", me ? me->firstName : QString());
  std::tie(m_labelLastNameTextField, m_lastNameTextField) =
      addRow("_NewsletterSubscription_LastNameLabel", "lastNameLabel", "lastNameField", me ? me->lastName : QString());
  std::tie(m_labelEMailAddressTextField, m_eMailAddressTextField) =
      addRow("_NewsletterSubscription_EmailLabel", "emailLabel", "emailField", me ? me->email : QString());
  m_labelLanguageSelectionPopUp =
      makeLabel(window, Localized("_NewsletterSubscription_LanguageSelectionLabel", "KLNewsletter"), "languageLabel");
  m_languageSelectionPopUp = new QComboBox(window);
  m_languageSelectionPopUp->setObjectName(QStringLiteral("languageSelectionPopUp"));
  m_languageSelectionPopUp->setFixedHeight(kFieldHeight);
  fields->addWidget(m_labelLanguageSelectionPopUp, fields->rowCount(), 0);
  // Adding the label has just increased rowCount(), so the last row is now rowCount() - 1; without
  // the subtraction the pop-up would land one row below its label.
  fields->addWidget(m_languageSelectionPopUp, fields->rowCount() - 1, 1);
  fields->setColumnStretch(1, 1);
  column->addLayout(fields);
  column->addStretch(1);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(kButtonSpacing);
  m_indicator = new MakerServicesSpinner(window);
  m_indicator->setObjectName(QStringLiteral("indicator"));
  m_indicator->setFixedSize(kSpinnerSide, kSpinnerSide);
  buttons->addWidget(m_indicator);
  // Either the Facebook button or an empty stretch takes the spare width, so Cancel and Subscribe
  // stay at the right in both cases. Without an address m_faceBookButton remains null.
  if (!m_facebookURL.isEmpty()) {
    m_faceBookButton = makeButton(window, Localized("_VISIT_ON_FACEBOOK", "KLNewsletter"), "facebookButton");
    connect(m_faceBookButton, &QPushButton::clicked, this, [this] { facebookAction(); });
    buttons->addWidget(m_faceBookButton, 1);
  } else {
    buttons->addStretch(1);
  }
  m_cancelButton = makeButton(window, Localized("_CANCEL", "KLNewsletter"), "cancelButton");
  m_cancelButton->setMinimumWidth(kCancelWidth);
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
  buttons->addWidget(m_cancelButton);
  m_okButton = makeButton(window, Localized("_NewsletterSubscription_SubscribeButton", "KLNewsletter"), "okButton");
  m_okButton->setMinimumWidth(kOKWidth);
  m_okButton->setDefault(true);  // Return
  connect(m_okButton, &QPushButton::clicked, this, [this] { ok(); });
  buttons->addWidget(m_okButton);
  column->addLayout(buttons);

  // The item data 0 and 1 must equal the item positions: languageTagForLocaleName() is used as an
  // index below, while ok() reads the data. Another order of the items would preselect the wrong
  // language.
  m_languageSelectionPopUp->addItem(Localized("_ENGLISH", "KLNewsletter"), 0);
  m_languageSelectionPopUp->addItem(Localized("_GERMAN", "KLNewsletter"), 1);
  m_languageSelectionPopUp->setCurrentIndex(languageTagForLocaleName(currentLocaleName()));
  m_labelLanguageSelectionPopUp->setBuddy(m_languageSelectionPopUp);

  // Tab order follows the fields from the top.
  QWidget::setTabOrder(m_firstNameTextField, m_lastNameTextField);
  QWidget::setTabOrder(m_lastNameTextField, m_eMailAddressTextField);
  QWidget::setTabOrder(m_eMailAddressTextField, m_languageSelectionPopUp);
  QWidget::setTabOrder(m_languageSelectionPopUp, m_cancelButton);
  QWidget::setTabOrder(m_cancelButton, m_okButton);
  window->resize(WindowWidth, WindowHeight);
}

// This changes only what the user sees and can press; whether a request is running is decided by
// m_connection. It needs the widgets from createGUI().
void KLNewsletterGuiObject::setBusy(bool busy) {
  m_okButton->setEnabled(!busy);
  m_cancelButton->setEnabled(!busy);
  if (busy) m_indicator->startAnimation();
  else m_indicator->stopAnimation();
}

// Does nothing before the window exists or while a request runs, so a second call cannot post the
// form twice. The values are read once here, and later steps use m_emailString rather than the
// field.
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
  // The form is already busy at this point; subscriptionFailed() undoes that. As no transfer was
  // created, isSubmitting() stays false and the user can press the button again.
  if (m_requestURL.isEmpty()) {
    subscriptionFailed(Localized("_NewsletterSubscription_ReasonNoServer", "KLNewsletter"));
    return;
  }
  // A fresh random boundary for each request makes it practically impossible that a typed value
  // contains it. The braces are left out because a multipart boundary may not contain them.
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

// Wider than result.isSuccess(): a 302 or 303 counts too if its target passes the checks below.
// Other statuses, and a redirect that came with a transfer failure, do not.
bool KLNewsletterGuiObject::isSuccessfulAnswer(const MakerServices::Result& result, const QUrl& requestURL) const {
  if (result.isSuccess()) return true;
  if (result.failure != MakerServices::Result::Failure::None || (result.status != 302 && result.status != 303)) return false;
  // A captive portal answers with a redirect of its own: only one back to the subscription host counts.
  const QUrl& to = result.location;
  // port(443) fills in the default, so a target with an explicit ":443" matches a request address
  // without a port, while ":8443" does not. Host names are compared without regard to case.
  return to.isValid() && to.scheme() == QLatin1String("https") && to.host().compare(requestURL.host(), Qt::CaseInsensitive) == 0 &&
         to.port(443) == requestURL.port(443) && to.userInfo().isEmpty();
}

void KLNewsletterGuiObject::connectionDidFinishLoading(const MakerServices::Result& result) {
  // This runs inside the transfer's own callback, so the transfer may only be deleted later. The
  // pointer must be cleared at once as well: close(), called at the end of a success, deletes
  // whatever m_connection still holds.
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
    // Only Failure::None means that the server answered, so only then is there a status to fill
    // in. A redirect to another host also ends here and is reported with its 302 or 303.
    if (result.failure == Failure::None) reason = ECLocalized::fill(reason, {QString::number(result.status)});
    qCWarning(lcEmbloraServices) << "newsletter subscription failed:" << qPrintable(result.describe());
    subscriptionFailed(reason);
    return;
  }
  // Recorded whether or not there is a delegate, and before didSubscribeToNewsletter() is called.
  // Without a delegate the form closes with no confirmation.
  ServicesSettings::newsletterSubscribed.set(true);
  if (m_delegate) {
    // The form closes now: the confirmation stands on the window the form was shown on.
    presentAlertWithTitle(Localized("_EMAIL_SENT", "KLNewsletter"), ECLocalized::fill(Localized("_EMAIL_SENT_INFO", "KLNewsletter"), {m_emailString}),
                          m_window ? m_window->parentWidget() : nullptr);
    m_delegate->didSubscribeToNewsletter();
  }
  close();
}

// Reached from ok() when there is no server address and from connectionDidFinishLoading() after a
// failed answer. The window and its texts are left alone, so the user can submit them again.
void KLNewsletterGuiObject::subscriptionFailed(const QString& reason) {
  setBusy(false);
  auto* alert = new Alert();
  alert->setMessageText(Localized("_NewsletterSubscription_SubscriptionFailedMessage", "KLNewsletter"));
  alert->setInformativeText(Localized("_NewsletterSubscription_SubscriptionFailedInformative", "KLNewsletter") + QLatin1Char(' ') + reason);
  alert->addButtonWithTitle(Localized("_Common_OK"));
  alert->beginSheetModalForWindow(m_window, [](int) {});
}

void KLNewsletterGuiObject::presentAlertWithTitle(const QString& title, const QString& message) {
  // A hidden window cannot carry a sheet, so the alert then gets no window to stand on.
  presentAlertWithTitle(title, message, m_window && m_window->isVisible() ? m_window.data() : nullptr);
}

void KLNewsletterGuiObject::presentAlertWithTitle(const QString& title, const QString& message, QWidget* over) {
  // The delegate takes the message first and the title second, the reverse of this method's order;
  // both are strings, so the compiler would not notice a swap.
  if (m_delegate && m_delegate->presentMessage(message, title)) return;
  auto* alert = new Alert();
  alert->setMessageText(title);
  alert->setInformativeText(message);
  alert->setAlertStyle(Alert::Style::Informational);
  alert->addButtonWithTitle(Localized("_Common_OK"));
  alert->beginSheetModalForWindow(over, [](int) {});
}

// The delegate hears of it while the window is still shown. The delegate is a plain pointer that
// the form does not own, so it must outlive the form or be reset with setDelegate(nullptr).
void KLNewsletterGuiObject::cancel(QObject*) {
  if (m_delegate) m_delegate->didCancelNewsletterSheet();
  close();
}

// Deleting the transfer drops a request that is still running. The window is only hidden, so
// openAsSheet() can show it again with its texts if someone still holds the form. Moving m_self
// into the timer leaves it empty, so a second close() starts no second timer.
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
