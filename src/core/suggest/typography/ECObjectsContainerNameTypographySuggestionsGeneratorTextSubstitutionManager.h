#pragma once
// Setting one letter of a result in another face: the substitutes of a letter are its character in the other
// installed families that cover it, grouped by role, and its other case. A substitution makes a new result
// (the old one stays valid for whoever still draws it) where that letter's face changes and the letters after
// it on its line keep their spacing. Observable key "result", announced on every substitution.
//
// Main thread; substitute letters draw on any thread.

#include "ECObjectsContainerNameTypographySuggestionsGenerator.h"

#include <QMap>

/// A substitute for one letter: its character in one face. identifier is the input letter it stands for.
class ECObjectsContainerNameTypographySuggestionsGeneratorSubstituteLetter
    : public ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentTextLetter {
  EC_CLASS_INFO
 public:
  ECObjectsContainerNameTypographySuggestionsGeneratorSubstituteLetter(qint64 identifier, const QString& letter,
                                                                       const ECFontFace& face);
  qint64 identifier() const { return m_identifier; }
  ECFontFace face() const { return m_face; }
  /// A text object that draws the substitute at the size of the letter it would replace; none without one.
  ECRef<ECBaseObject> objectToUseAsSubstitutionWithAdditionalLetterInformation(
      const ECObjectsContainerNameTypographySuggestionsGeneratorLetterInformation& information) const;

 private:
  qint64 m_identifier;
  ECFontFace m_face;
};

using ECTypographySubstituteRef = ECRef<ECObjectsContainerNameTypographySuggestionsGeneratorSubstituteLetter>;

struct ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManagerInformation {
  QRectF rectInCanvas;
  /// The result's copy of the input letter; its sourceIdentity is the input letter's.
  ECTypographyLetterRef letter;
  qint64 identifier = 0;
};

class ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManager : public ECObject {
  EC_CLASS_INFO
 public:
  explicit ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManager(
      const ECTypographyResultRef& result);

  ECTypographyResultRef result() const { return m_result; }
  /// YES for results whose name is set one text object per letter.
  static bool canUseTextSubstitutionInResult(const ECTypographyResultRef& result);
  /// One per letter that has alternatives.
  QList<ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManagerInformation>
  generateAllInputVisualizationInformations() const;
  /// Substitutes by category key ("case" first, then the roles in order); sortedKeys gets the keys shown.
  QMap<QString, QList<ECTypographySubstituteRef>> allSubstitutionLettersByCategoryForLetter(
      const ECTypographyLetterRef& letter, QStringList* sortedKeys) const;
  /// Replaces the result by a new one where the letter with the substitute's identifier is set as it says.
  void substituteLetterWithSameIdentifierInInputWithLetter(const ECTypographySubstituteRef& substitute);
  void teardown() override;

 private:
  const ECObjectsContainerNameTypographySuggestionsGeneratorLetterInformation* information(qint64 identifier) const;

  ECTypographyResultRef m_result;
  qint64 m_serial = 0;
};
