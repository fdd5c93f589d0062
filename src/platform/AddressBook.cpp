/*
 * Splits the passwd entry's real name into a first and a last name. me() picks the entry, the one
 * set for tests before the system's, and passes its two texts to personFromPasswdEntry(), which
 * does all the parsing without touching the system.
 */
#include "AddressBook.h"

#include <QRegularExpression>
#include <QStringList>

#include <pwd.h>
#include <unistd.h>

namespace {
std::optional<AddressBook::PasswdEntry>& testEntry() {
  static std::optional<AddressBook::PasswdEntry> entry;
  return entry;
}

std::optional<AddressBook::PasswdEntry> systemEntry() {
  // getpwuid() answers a pointer to static storage that a later call may overwrite, so both fields
  // are copied into QStrings right away.
  const passwd* pw = getpwuid(getuid());
  if (!pw) return std::nullopt;
  return AddressBook::PasswdEntry{QString::fromLocal8Bit(pw->pw_name ? pw->pw_name : ""),
                                  QString::fromLocal8Bit(pw->pw_gecos ? pw->pw_gecos : "")};
}
}  // namespace

AddressBook* AddressBook::sharedAddressBook() {
  static AddressBook shared;
  return &shared;
}

std::optional<AddressBookPerson> AddressBook::me() const {
  const std::optional<PasswdEntry> entry = testEntry() ? testEntry() : systemEntry();
  if (!entry) return std::nullopt;
  return personFromPasswdEntry(entry->login, entry->gecos);
}

std::optional<AddressBookPerson> AddressBook::personFromPasswdEntry(const QString& login, const QString& gecos) {
  QString name = gecos.section(QLatin1Char(','), 0, 0);
  if (name.contains(QLatin1Char('&'))) {
    // Login "ada" with "& Lovelace,Room 1" becomes "Ada Lovelace".
    QString capitalised = login;
    if (!capitalised.isEmpty()) capitalised[0] = capitalised[0].toUpper();
    name.replace(QLatin1Char('&'), capitalised);
  }
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  QStringList words = name.split(blanks, Qt::SkipEmptyParts);
  if (words.isEmpty()) return std::nullopt;
  AddressBookPerson person;
  // A single word stays the first name. takeLast() also shortens the list, so the join below
  // leaves the last name out.
  if (words.size() > 1) person.lastName = words.takeLast();
  person.firstName = words.join(QLatin1Char(' '));
  return person;
}

void AddressBook::setPasswdEntryForTesting(std::optional<PasswdEntry> entry) { testEntry() = std::move(entry); }
