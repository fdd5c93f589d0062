#pragma once
// What the typography suggestions are made from: a business name, its initials and a tagline, each a list of
// letters the user types into one control. A letter is one character (one code point) or a separator (a
// space); letters compare by identity, so a result can tell which input letter each of its glyphs sets.
//
// Main thread. Copies (deep, with new letters that remember their source letter) go to the workers.

#include "ECObject.h"

#include <QList>
#include <QString>

class ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent;

class ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentBaseLetter : public ECObject {
  EC_CLASS_INFO
 public:
  explicit ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentBaseLetter(
      ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent* component = nullptr);

  ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent* component() const { return m_component; }
  virtual bool isSeparator() const { return false; }
  /// The character it sets: one code point, a space for a separator.
  virtual QString character() const { return QString(); }
  /// The letter of the user's input this one was copied from (itself when it is one): what results key on.
  qint64 sourceIdentity() const { return m_sourceIdentity ? m_sourceIdentity : objectIdentity(); }
  /// For a letter made to stand for another (a result's copy of an input letter).
  void setSourceIdentity(qint64 identity) { m_sourceIdentity = identity; }

 private:
  friend class ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent;
  ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent* m_component = nullptr;
  qint64 m_sourceIdentity = 0;
};

class ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentTextLetter
    : public ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentBaseLetter {
  EC_CLASS_INFO
 public:
  explicit ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentTextLetter(
      ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent* component = nullptr,
      const QString& letter = QString());

  QString letter() const { return m_letter; }
  /// Keeps the first character of the NFC form (one code point, never half a surrogate pair).
  void setLetter(const QString& letter);
  QString character() const override { return m_letter; }

  /// The first code point of text after NFC normalisation, as a string; empty for empty text.
  static QString firstCharacter(const QString& text);

 private:
  QString m_letter;
};

class ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentSeparatorLetter
    : public ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentBaseLetter {
  EC_CLASS_INFO
 public:
  explicit ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentSeparatorLetter(
      ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent* component = nullptr);
  bool isSeparator() const override { return true; }
  QString character() const override { return QStringLiteral(" "); }
};

using ECTypographyLetterRef = ECRef<ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentBaseLetter>;
using ECTypographyTextLetterRef = ECRef<ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentTextLetter>;

/// One line of input. Observable key "letters", announced on every change.
class ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent : public ECObject {
  EC_CLASS_INFO
 public:
  /// More letters than a logo sets legibly on one line.
  static constexpr int maximumLetterCount = 51;

  ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent();

  QList<ECTypographyLetterRef> letters() const;
  int letterCount() const { return int(m_letters.size()); }
  /// Inserts at index clamped to [0, count]; a letter already here moves. NO when the component is full.
  bool addLetterAtIndex(const ECTypographyLetterRef& letter, int index);
  void removeLetter(const ECTypographyLetterRef& letter);
  /// Letters [start, start + length) clamped to the list.
  void removeLettersInRange(int start, int length);
  void removeAllLetters();
  bool hasAnyLetters() const { return !m_letters.isEmpty(); }
  /// The characters of the text letters in [start, start + length) clamped; separators are skipped.
  QString stringOfTextLetterCharactersInRange(int start, int length) const;
  /// Every letter's character, separators as spaces.
  QString text() const;
  /// Replaces the letters by text: NFC first, control characters dropped, tabs and line breaks as
  /// separators, at most maximumLetterCount letters. Answers NO when text was cut.
  bool setText(const QString& text);
  /// New letters of this component for text, not yet added: NFC first, one letter per code point, control
  /// characters dropped, spaces, tabs and line breaks as separators (left out with skipSeparators). At most
  /// maximum letters (-1: all); cut, when given, tells whether letters were left over.
  QList<ECTypographyLetterRef> lettersForText(const QString& text, bool skipSeparators = false, int maximum = -1,
                                              bool* cut = nullptr);
  /// A deep copy whose letters remember the letters they were copied from.
  ECRef<ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent> copyComponent() const;
  /// Removes leading and trailing separators.
  void trimWhitespaces();

 private:
  void replaceLetters(const ECObjectList& letters);
  ECObjectList m_letters;
};

using ECTypographyComponentRef = ECRef<ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent>;

class ECObjectsContainerNameTypographySuggestionsGeneratorInput {
 public:
  ECObjectsContainerNameTypographySuggestionsGeneratorInput();
  ECTypographyComponentRef nameComponent() const { return m_name; }
  ECTypographyComponentRef initialsComponent() const { return m_initials; }
  ECTypographyComponentRef taglineComponent() const { return m_tagline; }
  /// Copies of the three components, trimmed, for the workers.
  ECRef<ECObjectsContainerNameTypographySuggestionsGeneratorInput> copyTrimmed() const;

 private:
  ECTypographyComponentRef m_name, m_initials, m_tagline;
};

using ECTypographyInputRef = ECRef<ECObjectsContainerNameTypographySuggestionsGeneratorInput>;
