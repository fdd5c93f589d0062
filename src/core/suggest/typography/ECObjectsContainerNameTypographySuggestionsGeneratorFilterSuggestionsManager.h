#pragma once
// Styled variants of one typography result: other colour schemes, the built-in style presets that suit text,
// and the logo on a coloured background. Texts, faces and layout stay as they are; each variant is a result
// of its own. Which schemes and presets a run shows depends on the seed alone.
//
// Main thread. Variants are made on a worker from a copy of the base result; the completion runs once per
// call on the main thread, in a later event turn, and never after teardown.

#include "ECObjectsContainerNameTypographySuggestionsGenerator.h"

class ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager {
 public:
  using Completion = std::function<void(QList<ECTypographyResultRef>)>;
  static constexpr int variantCount = 12;

  explicit ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager(
      const ECTypographyResultRef& base);
  ~ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager();
  ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager(
      const ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager&) = delete;
  ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager& operator=(
      const ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager&) = delete;

  quint64 seed() const { return m_seed; }
  void setSeed(quint64 seed) { m_seed = seed; }
  void generateWithCompletionHandler(Completion completion);
  /// No completion after this; safe to call twice.
  void teardown();

 private:
  ECTypographyResultRef m_base;
  quint64 m_seed;
  std::shared_ptr<bool> m_alive;
};
