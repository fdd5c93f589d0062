// The user's card comes from the passwd entry's real name.

#include "AddressBook.h"

#include <QtTest>

// Puts login and real name pairs in place of the passwd entry and checks the card made from them.
// The name ends at the first comma; its last word is the last name and the words before it are the
// first name.
class TestAddressBook : public QObject {
  Q_OBJECT
 private slots:
  void namesFromTheRealNameField_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("gecos");
    QTest::addColumn<bool>("hasCard");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("two words, office fields") << "ada" << "Ada Lovelace,,," << true << "Ada" << "Lovelace";
    QTest::newRow("three words") << "jd" << "Jean Paul Sartre,Room 1,555" << true << "Jean Paul" << "Sartre";
    // A single word is taken as the first name, and the last name stays empty.
    QTest::newRow("one word") << "cher" << "Cher" << true << "Cher" << "";
    // The & is replaced by the login with its first letter raised, so ada gives Ada.
    QTest::newRow("ampersand") << "ada" << "&,,," << true << "Ada" << "";
    QTest::newRow("ampersand and surname") << "ada" << "& Byron" << true << "Ada" << "Byron";
    QTest::newRow("not latin") << QString::fromUtf8("mori") << QString::fromUtf8("\xe6\xa3\xae \xe9\xb7\x97\xe5\xa4\x96") << true
                               << QString::fromUtf8("\xe6\xa3\xae") << QString::fromUtf8("\xe9\xb7\x97\xe5\xa4\x96");
    QTest::newRow("extra blanks") << "x" << "  Grace   Hopper  ,," << true << "Grace" << "Hopper";
    // With no name left there is no card at all, rather than one with empty names.
    QTest::newRow("empty") << "root" << "" << false << "" << "";
    QTest::newRow("only commas") << "root" << ",,," << false << "" << "";
  }

  void namesFromTheRealNameField() {
    QFETCH(QString, login);
    QFETCH(QString, gecos);
    QFETCH(bool, hasCard);
    QFETCH(QString, first);
    QFETCH(QString, last);
    // Set before me() is called, so that each row is answered from its own entry.
    AddressBook::setPasswdEntryForTesting(AddressBook::PasswdEntry{login, gecos});
    const std::optional<AddressBookPerson> me = AddressBook::sharedAddressBook()->me();
    QCOMPARE(bool(me), hasCard);
    // Rows without a card end here, as the optional must not be read when empty.
    if (!me) return;
    QCOMPARE(me->firstName, first);
    QCOMPARE(me->lastName, last);
    QVERIFY(me->email.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestAddressBook)
#include "tst_addressbook.moc"
