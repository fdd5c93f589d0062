#pragma once
// The user's own address-book card, from the login's passwd entry: the first comma-separated part of the
// real-name (GECOS) field, "&" standing for the capitalised login name; its last word is the last name,
// the words before it the first name. There is no e-mail address. No desktop address books are asked.

#include <QString>
#include <optional>

struct AddressBookPerson {
  QString firstName;
  QString lastName;
  QString email;
};

class AddressBook {
 public:
  static AddressBook* sharedAddressBook();
  /// The user's card, or nothing when the passwd entry holds no real name.
  std::optional<AddressBookPerson> me() const;

  /// The card made from a login name and a GECOS field.
  static std::optional<AddressBookPerson> personFromPasswdEntry(const QString& login, const QString& gecos);

  struct PasswdEntry {
    QString login;
    QString gecos;
  };
  /// Tests: me() reads this entry instead of the system's (nothing restores the system's).
  static void setPasswdEntryForTesting(std::optional<PasswdEntry> entry);
};
