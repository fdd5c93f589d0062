#pragma once
// Typography suggestions: logo layouts of a business name, its initials and a tagline. Each result is a
// container of its own holding the logo as one group (wordmarks, name with tagline, monograms in an engine
// shape, initials with the name, badges on a background), set only in installed faces that cover every
// character it sets. Results depend only on the input and the seed, never on how the workers were scheduled.
//
// Main thread. Layouts are made on workers from copies of the input; the completion runs once per call on
// the main thread, in a later event turn, and never after teardown.

#include "ECFontCatalogue.h"
#include "ECObjectsContainerNameTypographySuggestionsGeneratorInput.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ECBaseObject;
class ECDocument;
class ECObjectsContainer;

/// Where a result sets one letter of the input, and with which face. Opaque to the application.
struct ECObjectsContainerNameTypographySuggestionsGeneratorLetterInformation {
  qint64 inputLetterIdentity = 0;
  QString character;
  QString fontFamily;
  /// Canvas coordinates of the result's container.
  QRectF rectInCanvas;
  /// The text object that sets this letter alone, when the name is set letter by letter.
  ECRef<ECBaseObject> letterObject;
  /// Its place among the logo group's members, and the line it belongs to (letters after it on the same line
  /// move when its width changes).
  int memberIndex = -1;
  int line = -1;
};

class ECObjectsContainerNameTypographySuggestionsGeneratorResult {
 public:
  /// The layout, immutable once delivered (copied to make a document, rendered on workers).
  ECRef<ECObjectsContainer> resultObjectsContainer() const;
  ECRef<ECDocument> documentToUseForPreview() const { return m_document; }
  /// The logo as one group, without the background.
  ECRef<ECBaseObject> logoRootObject() const { return m_logo; }
  std::optional<ECObjectsContainerNameTypographySuggestionsGeneratorLetterInformation>
  additionalLetterInformationForInputComponentLetter(const ECTypographyLetterRef& letter) const;
  /// The category's key ("wordmark", "tagline", "monogram", "initialsWithName", "badge").
  QString categoryKey() const { return m_category; }
  /// The name is set one text object per letter (its letters can be substituted).
  bool setsNameLetterByLetter() const { return m_letterByLetter; }
  /// The families the result sets, in the order it uses them.
  QStringList fontFamilies() const { return m_families; }
  /// The colour of what lies behind object in the layout: the topmost solid (not outlined) shape under its
  /// centre, else the background; none on a bare canvas. Reads the layout only (any thread).
  std::optional<QColor> colourBehindObject(const ECBaseObject& object) const;
  /// A deep copy with a document and layout of its own, its letters found again in the copy.
  ECRef<ECObjectsContainerNameTypographySuggestionsGeneratorResult> copyResult() const;

 private:
  friend class ECTypographyLayout;  // builds results on the workers
  friend class ECObjectsContainerNameTypographySuggestionsGeneratorTextSubstitutionManager;
  friend class ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager;
  ECRef<ECDocument> m_document;
  ECRef<ECBaseObject> m_logo;
  QString m_category;
  bool m_letterByLetter = false;
  QStringList m_families;
  QList<ECObjectsContainerNameTypographySuggestionsGeneratorLetterInformation> m_letters;
};

using ECTypographyResultRef = ECRef<ECObjectsContainerNameTypographySuggestionsGeneratorResult>;

struct ECTypographyCategoryResults {
  QString categoryName;  // localized
  QString categoryKey;
  QList<ECTypographyResultRef> results;
};

class ECObjectsContainerNameTypographySuggestionsGenerator {
 public:
  using Completion = std::function<void(QList<ECTypographyResultRef>)>;
  enum class FontRole { Sans, Serif, Geometric, CondensedDisplay, Rounded, Script };
  static constexpr int maximumResultCount = 40;

  explicit ECObjectsContainerNameTypographySuggestionsGenerator(const ECTypographyInputRef& input);
  ~ECObjectsContainerNameTypographySuggestionsGenerator();
  ECObjectsContainerNameTypographySuggestionsGenerator(const ECObjectsContainerNameTypographySuggestionsGenerator&) =
      delete;
  ECObjectsContainerNameTypographySuggestionsGenerator& operator=(
      const ECObjectsContainerNameTypographySuggestionsGenerator&) = delete;

  /// Drawn once from the process's random source unless set.
  quint64 seed() const { return m_seed; }
  void setSeed(quint64 seed) { m_seed = seed; }

  /// Generates from the input as it is now; the completion gets every result (none for empty input).
  void generateWithCompletionHandler(Completion completion);
  /// Results grouped by category, categories in display order, empty ones left out.
  static QList<ECTypographyCategoryResults> orderedResultDictionaryByCategoryName(
      const QList<ECTypographyResultRef>& results);
  /// No completion after this; safe to call twice.
  void teardown();

  /// The families that serve a role, preferred first (installed or not).
  static QStringList familiesForRole(FontRole role);
  /// The layouts for a copy of the input, with the faces given; what the workers run (tests call it).
  static QList<ECTypographyResultRef> generateResults(
      const ECObjectsContainerNameTypographySuggestionsGeneratorInput& input, const QList<ECFontFace>& faces,
      quint64 seed);

 private:
  struct Run;
  void start(const std::shared_ptr<Run>& run);

  ECTypographyInputRef m_input;
  quint64 m_seed;
  std::shared_ptr<bool> m_alive;
};
