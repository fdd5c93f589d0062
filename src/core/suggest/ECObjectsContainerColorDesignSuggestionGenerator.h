#pragma once
// Colour design suggestions: other colour schemes for a whole design. The generator groups the colours the
// design's objects use into adjustable colours (similar colours join the most used one), makes a set of deep
// copies of the document's container and recolours each copy along a hue harmony, keeping the contrasts the
// design has. The document changes only through applySuggestionToOriginalObjectsContainer.
//
// Main thread, like every document operation.
// Results reach the delegate on the main thread, in a later event turn, and never after stop or the
// generator's destruction.

#include "ECColor.h"
#include "ECObject.h"
#include "ECObjectsContainer.h"
#include "OVColorHelper.h"

#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <random>

class ECObjectsContainerColorDesignSuggestion;
class ECObjectsContainerColorDesignSuggestionGenerator;

/// One document colour that an adjustable colour stands for, with how it looked when the generator read it.
struct ECColorDesignSuggestionMember {
  float r = 0, g = 0, b = 0, a = 1;
  float h = 0, s = 0, v = 0;
  int usageCount = 0;
};

/// A group of similar document colours the user may fix to one colour or leave to the generator. The
/// generator's own adjustable colours steer every suggestion; a suggestion's adjustable colours recolour that
/// suggestion's container at once. Observable keys: "originalColor", "adjustedColor" (with their
/// "colorHash"), "shouldRandomizeAdjustedColor".
class ECObjectsContainerColorDesignSuggestionGeneratorAdjustableColor : public ECObject {
  EC_CLASS_INFO
 public:
  ECObjectsContainerColorDesignSuggestionGeneratorAdjustableColor();
  ~ECObjectsContainerColorDesignSuggestionGeneratorAdjustableColor() override;

  /// A free colour with the components of the group's most used document colour.
  ECColorRef originalColor() const { return m_originalColor; }
  /// What the group's most used colour becomes; none while it is randomised and nothing has set it.
  ECColorRef adjustedColor() const { return m_adjustedColor; }
  /// YES: the generator chooses the colour in each suggestion.
  bool shouldRandomizeAdjustedColor() const { return m_shouldRandomize; }
  void setShouldRandomizeAdjustedColor(bool on);
  /// The randomised colour it came from; none: the colour cannot be handed back to the generator.
  ECColorRef originalRandomizedColor() const { return m_originalRandomizedColor; }
  void setOriginalRandomizedColor(const ECColorRef& color);
  /// Fixes the adjusted colour (components clamped, NaN 0) and moves the group's other colours by the same
  /// change of hue, saturation and value.
  void setAdjustedAndSimilarColor(float r, float g, float b, float a);
  /// The handles of the design that use one of the group's colours.
  int usageCount() const { return m_usageCount; }
  /// Sets adjustedColor from what container uses for the original colour: the suggestion's own colour when
  /// container is that suggestion's, else a colour of container with the original's components.
  void findAndSetAdjustedColorInObjectsContainer(ECObjectsContainer* container);

  /// The group: its most used colour first.
  const QList<ECColorDesignSuggestionMember>& members() const { return m_members; }
  /// For a suggestion's adjustable colour: the colours of its container standing for each member.
  const QList<ECColorRef>& memberColors() const { return m_memberColors; }

 private:
  friend class ECObjectsContainerColorDesignSuggestionGenerator;
  friend class ECObjectsContainerColorDesignSuggestion;
  using AdjustableColorRef = ECRef<ECObjectsContainerColorDesignSuggestionGeneratorAdjustableColor>;

  /// Copies the description; memberColors and the generator link are the caller's to set.
  AdjustableColorRef copyDescription() const;
  void storeAdjustedColor(const ECColorRef& color);
  /// Writes the member colours for a leader of components (r, g, b, a): the leader exactly, the others
  /// moved by the leader's change of hue, saturation and value.
  void recolorMembers(float r, float g, float b, float a) const;

  QList<ECColorDesignSuggestionMember> m_members;
  QList<ECColorRef> m_memberColors;
  QList<const ECColor*> m_sourceColors;  // the generator's own: the document colours of the members
  ECColorRef m_originalColor;
  ECColorRef m_adjustedColor;
  ECColorRef m_originalRandomizedColor;
  bool m_shouldRandomize = true;
  int m_usageCount = 0;
  ECObjectsContainerColorDesignSuggestionGenerator* m_generator = nullptr;
};

using ECColorDesignAdjustableColorRef = ECRef<ECObjectsContainerColorDesignSuggestionGeneratorAdjustableColor>;

/// One suggestion: its own container (rendered on workers) and its adjustable colours.
class ECObjectsContainerColorDesignSuggestion {
 public:
  /// Deep: its own container and adjustable colours linked to that container.
  ECRef<ECObjectsContainerColorDesignSuggestion> copy() const;
  ECObjectsContainerRef objectsContainer() const { return m_container; }
  /// The harmony's name; may be empty.
  QString label() const { return m_label; }
  /// None while the suggestion has no colours of its own. A new list each call: name it before iterating
  /// (a range-for over *adjustableColors() would outlive the list it reads).
  std::optional<QList<ECColorDesignAdjustableColorRef>> adjustableColors() const;

 private:
  friend class ECObjectsContainerColorDesignSuggestionGenerator;
  ECObjectsContainerRef m_container;
  QString m_label;
  QList<ECColorDesignAdjustableColorRef> m_adjustableColors;
};

using ECColorDesignSuggestionRef = ECRef<ECObjectsContainerColorDesignSuggestion>;

class ECObjectsContainerColorDesignSuggestionGeneratorDelegate {
 public:
  virtual ~ECObjectsContainerColorDesignSuggestionGeneratorDelegate() = default;
  /// A new set: after start and after regenerateNewSuggestions (and a changed option while running).
  virtual void designSuggestionGeneratorDelegateDidRegenerateAllSuggestions(
      ECObjectsContainerColorDesignSuggestionGenerator* generator) = 0;
  /// The suggestions changed in place: an adjustable colour was fixed or handed back.
  virtual void designSuggestionGeneratorDelegateDidUpdateSuggestions(
      ECObjectsContainerColorDesignSuggestionGenerator* generator) = 0;
};

class ECObjectsContainerColorDesignSuggestionGenerator {
 public:
  enum HueMode { HueFree = 0, HueAnalogous = 1, HueComplementary = 2, HueTriadic = 3, HueMonochrome = 4 };
  enum AutoFill { AutoFillKeepNeutral = 0, AutoFillTintNeutral = 1 };
  /// Colours whose saturation is below this are neutral (autoFillMode).
  static constexpr float neutralSaturation = 0.05f;
  /// Pairs that reach this WCAG contrast ratio in the design keep it in every suggestion.
  static constexpr float keptContrastRatio = 3.0f;

  /// YES when the container's objects use at least one colour.
  static bool canGenerateSuggestionsForObjectsContainer(const ECObjectsContainer* container);

  /// Reads the container's colours; never changes the container except in applySuggestionToOriginalObjectsContainer.
  ECObjectsContainerColorDesignSuggestionGenerator(const ECObjectsContainerRef& container,
                                                   ECObjectsContainerColorDesignSuggestionGeneratorDelegate* delegate);
  ~ECObjectsContainerColorDesignSuggestionGenerator();
  ECObjectsContainerColorDesignSuggestionGenerator(const ECObjectsContainerColorDesignSuggestionGenerator&) = delete;
  ECObjectsContainerColorDesignSuggestionGenerator& operator=(const ECObjectsContainerColorDesignSuggestionGenerator&) =
      delete;

  /// 1…24 (7).
  int suggestionsCount() const { return m_suggestionsCount; }
  void setSuggestionsCount(int count);
  /// 0…1 (0.2): colours closer than this, in CIE76 Lab distance / 100, form one adjustable colour. NaN is 0.2.
  float colorSimilarityThreshold() const { return m_threshold; }
  void setColorSimilarityThreshold(float threshold);
  /// HueMode (0); unknown values are 0.
  int colorHueSuggestionMode() const { return m_hueMode; }
  void setColorHueSuggestionMode(int mode);
  /// AutoFill (1); unknown values are 1.
  int autoFillMode() const { return m_autoFillMode; }
  void setAutoFillMode(int mode);
  bool randomizeColorHue() const { return m_randomizeHue; }
  void setRandomizeColorHue(bool on);
  bool randomizeColorSaturation() const { return m_randomizeSaturation; }
  void setRandomizeColorSaturation(bool on);
  bool randomizeColorValue() const { return m_randomizeValue; }
  void setRandomizeColorValue(bool on);

  /// Makes a set of suggestions and reports it in a later event turn; later changes are reported too.
  void start();
  /// No callback afterwards (also none already on its way); start begins again.
  void stop();
  bool isRunning() const { return m_running; }
  /// A new random set, reported like start's (only while running).
  void regenerateNewSuggestions();

  QList<ECColorDesignSuggestionRef> suggestions() const { return m_suggestions; }
  /// Most used first.
  QList<ECColorDesignAdjustableColorRef> adjustableColors() const { return m_adjustableColors; }

  /// Writes the suggestion's colours (also those of a copy of it) into the original container's colours,
  /// matched through each adjustable colour's original components, as one undo step.
  void applySuggestionToOriginalObjectsContainer(const ECColorDesignSuggestionRef& suggestion);

  /// Restarts the generator's random sequence (tests): the same seed gives the same suggestions.
  void setRandomSeed(quint64 seed);

  /// The harmony's hues around baseHue (turns), in the order the groups take them; empty for HueFree.
  static QList<float> harmonyHues(int mode, float baseHue);

 private:
  friend class ECObjectsContainerColorDesignSuggestionGeneratorAdjustableColor;
  struct Draw;
  struct Group;

  void analyse();
  void scheduleRegeneration();
  void regenerate();
  /// The leader colour of each adjustable colour for a draw, keptOriginal staying as they were; false (with
  /// the random colour that found no place) when a kept contrast cannot be met.
  bool chooseColors(const Draw& draw, const QSet<qsizetype>& keptOriginal, QList<OVRGBComponents>& chosen,
                    qsizetype* failed) const;
  /// Recolours one suggestion's container from the adjustable colours and its random draw. False, leaving
  /// it unchanged, when a kept contrast cannot be met, unless keepOriginalsWhereNeeded lets the colours
  /// that cannot be placed stay as they were.
  bool compose(ECObjectsContainerColorDesignSuggestion& suggestion, const Draw& draw,
               bool keepOriginalsWhereNeeded) const;
  Draw drawRandom();
  double nextUnit();
  void adjustableColorDidChange(ECObjectsContainerColorDesignSuggestionGeneratorAdjustableColor* color);
  void scheduleUpdateReport();
  QString labelForMode() const;

  ECObjectsContainerRef m_container;
  ECObjectsContainerColorDesignSuggestionGeneratorDelegate* m_delegate = nullptr;
  int m_suggestionsCount = 7;
  float m_threshold = 0.2f;
  int m_hueMode = HueFree;
  int m_autoFillMode = AutoFillTintNeutral;
  bool m_randomizeHue = true;
  bool m_randomizeSaturation = false;
  bool m_randomizeValue = false;
  bool m_running = false;

  // The design as read: every used colour with its usage, most used first.
  struct UsedColor {
    ECColor* color = nullptr;  // kept alive by the container while the generator reads it
    ECColorDesignSuggestionMember member;
  };
  QList<UsedColor> m_usedColors;
  QList<ECColorDesignAdjustableColorRef> m_adjustableColors;
  // Pairs of adjustable colours (by index) whose contrast the suggestions keep, and those kept against the
  // canvas background.
  QList<QList<int>> m_contrastPartners;
  QList<bool> m_keepsBackgroundContrast;
  float m_backgroundLuminance = 1;

  QList<ECColorDesignSuggestionRef> m_suggestions;
  QList<std::shared_ptr<Draw>> m_draws;
  std::mt19937_64 m_random;
  quint64 m_serial = 0;  // bumped by stop: a scheduled report of an older serial is dropped
  bool m_regenerationScheduled = false;
  bool m_updateScheduled = false;
  std::unique_ptr<QObject> m_timerContext;
};
