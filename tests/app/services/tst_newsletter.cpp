// The newsletter form: what it checks, what it sends, and how it answers success and failure.

#include "Alert.h"
#include "AddressBook.h"
#include "DesktopServices.h"
#include "KLNewsletterSubscription.h"
#include "LayoutChecks.h"
#include "Localized.h"
#include "ServicesSettings.h"
#include "SheetPresenter.h"
#include "ServicesTestSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QUuid>

using namespace ServicesTest;
using EmbloraTest::ScriptedResponse;
using Ending = ScriptedResponse::Ending;

// QtTest keeps table cells as QVariant, so a ScriptedResponse can be a column in successAnswers
// and failures only once it is declared as a meta type. The macro has to stand at global scope,
// ahead of addColumn and QFETCH.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {
// Records what the form tells its delegate, so that a test can compare counts and texts
// afterwards. The tests share one instance, which init replaces with a fresh one.
struct Delegate : KelvaroNewsletterDelegateProtocol {
  QStringList messages;
  int cancelled = 0;
  int subscribed = 0;
  bool presentMessage(const QString& message, const QString& title) override {
    // The title is put first although it is the second argument, so an entry reads title|message,
    // the same order as the entries in alerts.
    messages << title + "|" + message;
    return true;
  }
  void didCancelNewsletterSheet() override { ++cancelled; }
  void didSubscribeToNewsletter() override { ++subscribed; }
};

// Returns an empty array when the file cannot be opened. The caller checks for that before
// comparing, so a missing data file is told apart from a wrong body.
QByteArray readData(const char* name) {
  QFile file(QStringLiteral(EMBLORA_TEST_DATA_DIR "/") + QLatin1String(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks a widget up by type and object name, at any depth below the window. A null window or a
// missing name gives nullptr and a warning with the name; most callers use the result directly, so
// the names here have to follow the form's object names.
template <typename T>
T* child(QWidget* window, const char* name) {
  T* found = window ? window->findChild<T*>(QLatin1String(name)) : nullptr;
  if (!found) qWarning("no %s in the form", name);
  return found;
}
}  // namespace

// Drives the real form against a local HTTPS server. A typical test opens the form with openForm,
// types into it with fill, clicks through submit and then compares four records: the requests the
// server saw, the alerts, the delegate's counts and the subscribed flag in the defaults. The
// server, the parent window and the delegate are shared by all tests, so init has to put the
// server's answer, the records and the settings back before each row, and cleanup has to take away
// a sheet that is still open.
class TestNewsletter : public QObject {
  Q_OBJECT
  EmbloraTest::TestHttpsServer server;
  QMainWindow* parent = nullptr;
  QStringList alerts;  // message|informative of every alert shown
  Delegate delegate;   // outlives the forms, which do not own it

  // Opens a form on the parent window the way the start-up window does: the opener lets go at once.
  QPointer<QDialog> openForm(KelvaroNewsletterDelegateProtocol* delegate = nullptr, const QUrl& facebook = {}) {
    // Delegate and address are set before the sheet opens, so the form has both from the start.
    auto* subscription = new KLNewsletterSubscription();
    subscription->setDelegate(delegate);
    subscription->setFacebookURL(facebook);
    subscription->openAsSheet(parent);
    // Fetched before the delete, since the subscription is the way to the window. The QPointer
    // turns null when the dialog is destroyed, and that is what the later checks for !form wait
    // on.
    QPointer<QDialog> window = subscription->window();
    delete subscription;
    return window;
  }

  // Replaces what the fields hold, including names the form took from the user's account entry.
  void fill(QDialog* form, const QString& first, const QString& last, const QString& email) {
    child<QLineEdit>(form, "firstNameField")->setText(first);
    child<QLineEdit>(form, "lastNameField")->setText(last);
    child<QLineEdit>(form, "emailField")->setText(email);
  }

  // Submits and waits until the request has ended: the form is ready again, or it closed and went.
  void submit(const QPointer<QDialog>& form) {
    child<QPushButton>(form, "okButton")->click();
    // An enabled cancel button counts as the end of the request, so the form has to disable it
    // within the click already; otherwise the wait would be over at once. The test for a null form
    // comes first because the dialog may be destroyed while waiting. A timeout marks the test as
    // failed but returns from this helper only.
    QTRY_VERIFY_WITH_TIMEOUT(!form || !form->isVisible() || child<QPushButton>(form, "cancelButton")->isEnabled(), 5000);
    QCoreApplication::processEvents();
    // Outside a running event loop, processEvents leaves objects marked with deleteLater alive, so
    // their deletion is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

 private slots:
  void initTestCase() {
    QVERIFY(server.start());
    parent = new QMainWindow();
    parent->resize(900, 700);
    parent->show();
    // Each alert becomes one entry in the list. Tests compare the whole list or its size, so a
    // second, unexpected alert shows up as well.
    Alert::setTestResponder([this](const Alert& alert) -> std::optional<int> {
      alerts << alert.messageText() + "|" + alert.informativeText();
      return std::nullopt;
    });
    // Name and version reach the server as the source field: Emblora and 3.0.0 give
    // InAppNewsletter-Emblora_3.0.0, which aSubscriptionPostsTheFields expects. Change them in
    // both places.
    QCoreApplication::setApplicationName("Emblora");
    QCoreApplication::setApplicationVersion("3.0.0");
  }

  void init() {
    server.clear();
    server.setResponse(answer(200));
    alerts.clear();
    delegate = Delegate();
    // Needed before every row, because failures points this setting at other servers.
    setServer(ServicesSettings::newsletterServer.name(), server.baseUrl());
    // Without this, the flag left by an earlier success would break the check in failures that it
    // is not set.
    defaults()->removeObjectForKey(ServicesSettings::newsletterSubscribed.name());
    // An entry without a full name keeps the name of the account running the tests out of the
    // form.
    AddressBook::setPasswdEntryForTesting(AddressBook::PasswdEntry{"nobody", ""});
    // This locale gives lng the value en, which the tests that compare whole bodies rely on.
    KLNewsletterGuiObject::setLocaleNameForTesting("en_US");
    // Takes back the 500 that the timeout row of failures sets.
    MakerServices::setTransferTimeoutForTesting(0);
  }

  // Some tests end with the form still open, failures among them, and so does a test that stops at
  // a failed check. The sheet is rejected and its deletion carried out here, so the next openForm
  // finds the parent window free. What the delegate hears meanwhile is wiped by init.
  void cleanup() {
    if (QDialog* sheet = SheetPresenter::sheetOfWindow(parent)) sheet->reject();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The rows pin down a simple rule: at least five characters, with an at sign and a dot anywhere.
  // "a@b." fails for its four characters, not for its last dot, since "ab@c." with five passes;
  // ".abc@" passes although it is no usable address.
  void theAddressCheck_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("five with both signs") << "a@b.c" << true;
    QTest::newRow("ends in its dot") << "a@b." << false;
    QTest::newRow("five ending in the dot") << "ab@c." << true;
    QTest::newRow("four") << "a@.b" << false;
    QTest::newRow("no at sign") << "ab.cde" << false;
    QTest::newRow("no dot") << "ab@cde" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("signs anywhere") << ".abc@" << true;
  }

  void theAddressCheck() {
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    QCOMPARE(KLNewsletterGuiObject::emailSymobolsIncludedIn(address), accepted);
  }

  void aRefusedAddressSendsNothing() {
    QPointer<QDialog> form = openForm();
    // "ada@home" is long enough and has its at sign, but no dot, so it is refused.
    fill(form, "Ada", "Lovelace", "ada@home");
    child<QPushButton>(form, "okButton")->click();
    QTRY_COMPARE(alerts.size(), 1);
    QCOMPARE(alerts.first(), Localized("_EMAIL_INVALID", "KLNewsletter") + "|" + Localized("_EMAIL_INVALID_INFO", "KLNewsletter"));
    // That nothing happens cannot be waited for, so a request sent by mistake gets some time to
    // arrive before the count is read. Connections are counted rather than requests, which also
    // catches one that was opened and never used.
    settle(100);
    QCOMPARE(server.connectionCount(), 0);
    QVERIFY(form->isVisible());
    QVERIFY(child<QPushButton>(form, "okButton")->isEnabled());
  }

  // The whole locale name decides, not just its language part: de_DE gives de, while de_AT and
  // de_CH give en like the English row.
  void theLanguageFollowsTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("lng");
    QTest::newRow("German in Germany") << "de_DE" << "de";
    QTest::newRow("German in Austria") << "de_AT" << "en";
    QTest::newRow("German in Switzerland") << "de_CH" << "en";
    QTest::newRow("English") << "en_GB" << "en";
  }

  void theLanguageFollowsTheLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, lng);
    KLNewsletterGuiObject::setLocaleNameForTesting(locale);
    QPointer<QDialog> form = openForm();
    fill(form, "Ada", "Lovelace", "ada@example.org");
    submit(form);
    QCOMPARE(server.requests().size(), 1);
    // The value is matched together with the blank line before it and the line end after it, so a
    // longer value that merely begins with de or en would not pass.
    QVERIFY(server.requests().first().body.contains("name=\"lng\"\r\n\r\n" + lng.toLatin1() + "\r\n"));
  }

  // Blanks turn into underscores in both parts, and one more underscore joins them: "My App" and
  // "3.1 beta" give My_App_3.1_beta. An empty version leaves out the joining underscore too.
  void theSourceNamesTheProduct_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("source");
    QTest::newRow("blanks") << "My App" << "3.1 beta" << "InAppNewsletter-My_App_3.1_beta";
    QTest::newRow("no version") << "My App" << "" << "InAppNewsletter-My_App";
    QTest::newRow("plain") << "Emblora" << "3.0.0" << "InAppNewsletter-Emblora_3.0.0";
  }

  void theSourceNamesTheProduct() {
    QFETCH(QString, name);
    QFETCH(QString, version);
    QFETCH(QString, source);
    QCOMPARE(KLNewsletterGuiObject::sourceValue(name, version), source);
  }

  void theBodyIsMultipartFormData() {
    // The list covers the kinds of value the encoder takes: text beyond ASCII, a local file and
    // raw bytes. The blob is given its length because its first byte is zero, which would
    // otherwise end the array at once.
    const QList<QPair<QString, QVariant>> fields = {
        {"firstname", QString::fromUtf8("Zo\xc3\xab")},
        {"lastname", QString::fromUtf8("\xe6\x9d\x8e \xe5\xb0\x8f\xe9\xbe\x8d")},
        {"email", "zoe@example.org"},
        {"source", "InAppNewsletter-Emblora_3.0.0"},
        {"lng", "en"},
        {"note", QUrl::fromLocalFile(EMBLORA_TEST_DATA_DIR "/note.txt")},
        {"blob", QByteArray("\x00\x01", 2)},
    };
    const QByteArray expected = readData("newsletter-body.bin");
    QVERIFY(!expected.isEmpty());
    // The boundary is passed in, so the body is the same in every run and can be compared byte for
    // byte with the stored file.
    QCOMPARE(KLNewsletterGuiObject::dataForPOSTWithDictionary(fields, "TESTBOUNDARY"), expected);
  }

  void aSubscriptionPostsTheFields() {
    QPointer<QDialog> form = openForm();
    QCOMPARE(form->size(), QSize(KLNewsletterGuiObject::WindowWidth, KLNewsletterGuiObject::WindowHeight));
    QCOMPARE(form->windowModality(), Qt::WindowModal);
    QCOMPARE(form->parentWidget(), parent);
    // Two characters repeated 5000 times make 10000 characters. In UTF-8 they take 2 and 3 bytes,
    // so this field alone is 25000 bytes long, and a length counted in characters would cut the
    // body short.
    const QString longName = QString::fromUtf8("\xc3\xa9\xe6\x9d\x8e").repeated(5000);
    fill(form, longName, "O'Brien & Sons", "ada@example.org");
    submit(form);
    QCOMPARE(server.requests().size(), 1);
    const EmbloraTest::RecordedRequest& r = server.requests().first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/_newsletter/subscribe"));
    // The fields travel in the body; none may end up in the address.
    QVERIFY(!r.hasQuery);
    QVERIFY(!r.hasHeader("Cookie"));
    const QByteArray type = r.header("Content-Type");
    QVERIFY2(type.startsWith("multipart/form-data; boundary="), type.constData());
    const QString boundary = QString::fromLatin1(type.mid(int(strlen("multipart/form-data; boundary="))));
    // QUuid::fromString gives a null id for text it cannot read, so this checks that the boundary
    // has the form of a UUID. Its value differs between requests and has to be read from the
    // header before the body can be compared.
    QVERIFY(!QUuid::fromString(boundary).isNull());
    const QList<QPair<QString, QVariant>> fields = {
        {"firstname", longName}, {"lastname", "O'Brien & Sons"}, {"email", "ada@example.org"},
        {"source", "InAppNewsletter-Emblora_3.0.0"}, {"lng", "en"},
    };
    // The encoder itself is checked by theBodyIsMultipartFormData. Using it here leaves the
    // fields, their values and their order as what this test is about.
    QCOMPARE(r.body, KLNewsletterGuiObject::dataForPOSTWithDictionary(fields, boundary));
    QVERIFY(defaults()->boolForKey(ServicesSettings::newsletterSubscribed.name()));
    QVERIFY(KLNewsletterSubscription::hasAlreadySubscribedToNewsletter());
    QTRY_VERIFY(!form);  // closed, and gone with its form
    QVERIFY(alerts.isEmpty());  // no delegate, no confirmation
  }

  // With a delegate, the confirmation goes through presentMessage and no alert appears. The empty
  // last name also shows that the names are not required, unlike a plausible address.
  void aDelegateHearsOfTheSubscription() {
    QPointer<QDialog> form = openForm(&delegate);
    fill(form, "Ada", "", "ada@example.org");
    submit(form);
    QCOMPARE(delegate.subscribed, 1);
    QCOMPARE(delegate.cancelled, 0);
    QCOMPARE(delegate.messages, QStringList{Localized("_EMAIL_SENT", "KLNewsletter") + "|" +
                                            ECLocalized::fill(Localized("_EMAIL_SENT_INFO", "KLNewsletter"), {"ada@example.org"})});
    QVERIFY(alerts.isEmpty());
    QTRY_VERIFY(!form);  // closed, and gone with its form
  }

  void successAnswers_data() {
    QTest::addColumn<ScriptedResponse>("response");
    QTest::newRow("200") << answer(200);
    QTest::newRow("201") << answer(201);
    // A 302 or 303 that stays on the same host over https counts as success, whether its Location
    // is a path or a full address.
    QTest::newRow("302 on the same host") << answer(302, {}, {{"Location", "/thanks.html"}});
    QTest::newRow("303 to the same host") << answer(303, {}, {{"Location", "https://127.0.0.1:PORT/thanks"}});
  }

  void successAnswers() {
    QFETCH(ScriptedResponse, response);
    // PORT in a row's Location is a placeholder, replaced by the port the server listens on.
    for (auto& header : response.headers) header.second.replace("PORT", QByteArray::number(server.port()));
    server.setResponse(response);
    QPointer<QDialog> form = openForm();
    fill(form, "Ada", "Lovelace", "ada@example.org");
    submit(form);
    // Gives a redirect followed by mistake the time to reach the server before the requests are
    // counted.
    settle(100);
    QCOMPARE(server.requests().size(), 1);  // a redirect is not followed
    QVERIFY(defaults()->boolForKey(ServicesSettings::newsletterSubscribed.name()));
    QTRY_VERIFY(!form);  // closed, and gone with its form
  }

  // An empty server column keeps the usual server with the scripted answer; a word there makes
  // failures set up another target. The reason column holds the key of the expected text and,
  // after an equals sign, the number to fill into it.
  void failures_data() {
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("reason");
    const ScriptedResponse ok = answer(200);
    QTest::newRow("302 elsewhere") << answer(302, {}, {{"Location", "https://portal.example.net/login"}}) << "" << "_NewsletterSubscription_ReasonServerAnswered=302";
    // Even on the same address, a redirect that leaves https is a failure.
    QTest::newRow("302 to plain http") << answer(302, {}, {{"Location", "http://127.0.0.1/thanks"}}) << "" << "_NewsletterSubscription_ReasonServerAnswered=302";
    // The target would do for a 302, but a 301 is not taken as success.
    QTest::newRow("301") << answer(301, {}, {{"Location", "/thanks"}}) << "" << "_NewsletterSubscription_ReasonServerAnswered=301";
    QTest::newRow("500") << answer(500) << "" << "_NewsletterSubscription_ReasonServerAnswered=500";
    QTest::newRow("404") << answer(404) << "" << "_NewsletterSubscription_ReasonServerAnswered=404";
    QTest::newRow("offline") << ok << "refused" << "_NewsletterSubscription_ReasonCouldNotConnect";
    QTest::newRow("not TLS") << ok << "plain" << "_NewsletterSubscription_ReasonNotTrusted";
    QTest::newRow("untrusted certificate") << ok << "untrusted" << "_NewsletterSubscription_ReasonNotTrusted";
    QTest::newRow("timeout") << ending(Ending::Never) << "" << "_NewsletterSubscription_ReasonTimedOut";
    QTest::newRow("dropped") << ending(Ending::Drop) << "" << "_NewsletterSubscription_ReasonCouldNotConnect";
    QTest::newRow("cut off") << ending(Ending::CutOff) << "" << "_NewsletterSubscription_ReasonBadAnswer";
    QTest::newRow("no server") << ok << "none" << "_NewsletterSubscription_ReasonNoServer";
  }

  void failures() {
    QFETCH(ScriptedResponse, response);
    // This local name hides the member, so the test's own HTTPS server is reached as this->server
    // below.
    QFETCH(QString, server);
    QFETCH(QString, reason);
    EmbloraTest::TestPlainServer plain;
    QVERIFY(plain.start());
    EmbloraTest::TestHttpsServer untrusted;
    QVERIFY(untrusted.start(false));
    if (server == "untrusted") setServer(ServicesSettings::newsletterServer.name(), untrusted.baseUrl());
    if (server == "refused") setServer(ServicesSettings::newsletterServer.name(), refusingURL());
    // The address of a plain HTTP server is rewritten to https, so the TLS handshake meets a
    // server that does not speak TLS.
    if (server == "plain")
      defaults()->setObject(plain.httpUrl().toString().replace("http:", "https:"),
                            ServicesSettings::newsletterServer.name());
    if (server == "none") defaults()->setObject(QString(), ServicesSettings::newsletterServer.name());
    this->server.setResponse(response);
    // Only the server that never answers is waited out; every other row ends by what its server does, however
    // slowly a busy machine gets there.
    MakerServices::setTransferTimeoutForTesting(reason == "_NewsletterSubscription_ReasonTimedOut" ? 500 : 0);
    // This has to come before the submit, and QtTest fails a test whose expected message never
    // arrives. The row without a server is left out because it logs no such warning.
    if (server != "none") QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^newsletter subscription failed: "));
    QPointer<QDialog> form = openForm(&delegate);
    fill(form, "Ada", "Lovelace", "ada@example.org");
    // The wait in submit ends after 5000 ms, so the 500 of the timeout row has to stay well below
    // that.
    submit(form);
    // "_NewsletterSubscription_ReasonServerAnswered=302" splits into the key and "302", which is
    // filled into the translated text. Reasons without an equals sign are used as they are.
    const QStringList parts = reason.split('=');
    QString because = Localized(parts.first().toLatin1().constData(), "KLNewsletter");
    if (parts.size() > 1) because = ECLocalized::fill(because, {parts.last()});
    QCOMPARE(alerts, QStringList{Localized("_NewsletterSubscription_SubscriptionFailedMessage", "KLNewsletter") + "|" +
                                 Localized("_NewsletterSubscription_SubscriptionFailedInformative", "KLNewsletter") + " " + because});
    QVERIFY(!defaults()->boolForKey(ServicesSettings::newsletterSubscribed.name()));
    // After a failure the form stays open with its entries and both buttons usable, so the user
    // can try again without typing everything anew.
    QVERIFY(form->isVisible());
    QVERIFY(child<QPushButton>(form, "okButton")->isEnabled());
    QVERIFY(child<QPushButton>(form, "cancelButton")->isEnabled());
    QCOMPARE(child<QLineEdit>(form, "firstNameField")->text(), QString("Ada"));
    QCOMPARE(child<QLineEdit>(form, "emailField")->text(), QString("ada@example.org"));
    QCOMPARE(delegate.subscribed, 0);
    if (server == "none") QCOMPARE(this->server.connectionCount() + plain.connectionCount(), 0);
    QVERIFY(untrusted.requests().isEmpty());  // nothing reaches a server that is not trusted
    // "=30" picks the two 302 rows and the 301 row, and passes over 500 and 404.
    if (reason.contains("=30")) QCOMPARE(this->server.requests().size(), 1);  // a redirect is not followed
  }

  void cancelling_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("button") << "button";
    QTest::newRow("escape") << "escape";
  }

  void cancelling() {
    QFETCH(QString, how);
    QPointer<QDialog> form = openForm(&delegate);
    // Button and Escape have to end the same way: the delegate is told once, before the click or
    // key press returns, and nothing is sent.
    if (how == "button") child<QPushButton>(form, "cancelButton")->click();
    else QTest::keyClick(form, Qt::Key_Escape);
    QCOMPARE(delegate.cancelled, 1);
    QTRY_VERIFY(!form);  // closed, and gone with its form
    QCOMPARE(server.connectionCount(), 0);
  }

  // The form keeps its measures; a label 40 % longer in translation widens its column and moves every field
  // aside, and nothing ends up under anything else, with or without the Facebook button.
  void aLongerLabelMovesTheFieldsAside_data() {
    QTest::addColumn<bool>("facebook");
    QTest::newRow("without Facebook") << false;
    QTest::newRow("with Facebook") << true;
  }
  void aLongerLabelMovesTheFieldsAside() {
    QFETCH(bool, facebook);
    const QPointer<QDialog> form = openForm(nullptr, facebook ? QUrl("https://example.com/page") : QUrl());
    QVERIFY(form);
    QCOMPARE(form->size(), QSize(KLNewsletterGuiObject::WindowWidth, KLNewsletterGuiObject::WindowHeight));
    // Only direct children are compared, because the inner parts of a control naturally lie on top
    // of it.
    const QList<QWidget*> controls = form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(EmbloraTest::layoutFaults(form, controls), QStringList());
    auto* first = child<QLineEdit>(form, "firstNameField");
    auto* ok = child<QPushButton>(form, "okButton");
    // The starting measures are the same with and without the Facebook button; the field spans 210
    // to 476.
    QCOMPARE(first->x(), 210);
    QCOMPARE(first->width(), 266);
    QCOMPARE(ok->geometry(), QRect(330, 220, 150, 24));
    auto* label = child<QLabel>(form, "emailLabel");
    const QString title = label->text();
    // A title of 10 characters gets 4 + 12 = 16 letters more. The extra 12 make sure that even a
    // short title outgrows its column.
    label->setText(title + QString(int(title.size() * 0.4) + 12, QLatin1Char('W')));  // 40 % longer, wide letters
    // Lays the form out at once; otherwise the positions read below would still be the old ones.
    form->layout()->activate();
    for (const char* name : {"firstNameField", "lastNameField", "emailField", "languageSelectionPopUp"}) {
      QWidget* field = child<QWidget>(form, name);
      // The size hint is the room the whole text needs, so a label that was merely clipped would
      // not pass. The other fields are checked too, since they have to move along with the e-mail
      // field.
      QVERIFY2(field->x() >= label->x() + label->sizeHint().width(), name);
      QVERIFY2(field->width() > 0, name);
    }
    QCOMPARE(EmbloraTest::layoutFaults(form, controls), QStringList());
    child<QPushButton>(form, "cancelButton")->click();
    QTRY_VERIFY(!form);
  }

  void theFormGoesWhenItCloses() {
    auto* subscription = new KLNewsletterSubscription();
    QPointer<KLNewsletterGuiObject> gui = subscription->guiObject();
    QPointer<QDialog> window;
    subscription->openAsSheet(parent);
    window = subscription->window();
    delete subscription;
    // Carries out pending deletions first, so the next check would notice a form that had been
    // marked for deletion together with its opener.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(gui);  // kept by itself while open
    QVERIFY(window->isVisible());
    child<QPushButton>(window, "cancelButton")->click();
    QTRY_VERIFY(!gui);
    // The window may go by a deferred deletion of its own, which is carried out before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
  }

  // The full name is the part before the first comma, split into first and last name. An ampersand
  // stands for the login name with a capital, so "&" with ada gives Ada. With no full name both
  // fields stay empty; the login is not used instead.
  void namesComeFromTheCard_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("gecos");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("full name") << "ada" << "Ada Lovelace,,," << "Ada" << "Lovelace";
    QTest::newRow("ampersand") << "ada" << "&" << "Ada" << "";
    QTest::newRow("none") << "root" << "" << "" << "";
  }

  void namesComeFromTheCard() {
    QFETCH(QString, login);
    QFETCH(QString, gecos);
    QFETCH(QString, first);
    QFETCH(QString, last);
    // Set before the form opens, because the names are already in the fields when openForm
    // returns.
    AddressBook::setPasswdEntryForTesting(AddressBook::PasswdEntry{login, gecos});
    QPointer<QDialog> form = openForm();
    QCOMPARE(child<QLineEdit>(form, "firstNameField")->text(), first);
    QCOMPARE(child<QLineEdit>(form, "lastNameField")->text(), last);
    QCOMPARE(child<QLineEdit>(form, "emailField")->text(), QString());
  }

  // Only an https address brings the button; a missing one, plain http and a script address do
  // not.
  void facebookOnlyForHttps_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("offered");
    QTest::newRow("none") << QUrl() << false;
    QTest::newRow("http") << QUrl("http://facebook.example/emblora") << false;
    QTest::newRow("script") << QUrl("javascript:alert(1)") << false;
    QTest::newRow("https") << QUrl("https://facebook.example/emblora") << true;
  }

  void facebookOnlyForHttps() {
    QFETCH(QUrl, url);
    QFETCH(bool, offered);
    QList<QUrl> opened;
    // Collects the addresses instead of starting a browser.
    DesktopServices::setUrlOpenerForTesting([&](const QUrl& u) {
      opened << u;
      return true;
    });
    QPointer<QDialog> form = openForm(nullptr, url);
    // Searched for directly rather than with child, because in three of the four rows a missing
    // button is the expected result and should not warn.
    auto* button = form->findChild<QPushButton*>("facebookButton");
    QCOMPARE(button != nullptr, offered);
    if (button) {
      button->click();
      QCOMPARE(opened, QList<QUrl>{url});
    }
    // The opener refers to a list local to this test, so it must not stay installed afterwards.
    DesktopServices::setUrlOpenerForTesting({});
  }
};

// The environment is isolated before QApplication is created, so the application already starts
// within it. The exit code comes from qExec and is zero only when no test failed.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestNewsletter t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_newsletter.moc"
