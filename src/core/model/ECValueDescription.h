#pragma once
// Value descriptions: the dictionaries (QVariantMap) that the property editor turns into one value editor
// each. Every description the engine answers is made here, one factory per editor kind, so that a slider's
// range is read from the property registry and stated only once, where the property is declared.
//
// - Identifier: "<owner's class>.<key>" unless identifiedAs() names another class (the common entries of
//   every object use "ECBaseObject", so that a mixed selection matches them).
// - Texts are looked up by key in the string tables; a null text key leaves the text out.
// - A key path ("textContainer.fontSize") reads its limits from the object at the end of the path.
// - The result is a plain QVariantMap: descriptions hold live references and are never archived.
// Targets travel as ECObjectRef in a QVariant; "EmbeddedView" as a QWidget* (QVariant::fromValue) and a
// button's "Target" as a QObject* that implements the application's action target.

#include "ECTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class ECObject;

namespace ValueDescriptionKey {
inline const QString PropertyEditorClassName = QStringLiteral("PropertyEditorClassName");
inline const QString Identifier = QStringLiteral("Identifier");
inline const QString Order = QStringLiteral("Order");
inline const QString GroupKeys = QStringLiteral("GroupKeys");
inline const QString ValueTarget = QStringLiteral("ValueTarget");
inline const QString ValueTargetKey = QStringLiteral("ValueTargetKey");
inline const QString ValueEnabledKey = QStringLiteral("ValueEnabledKey");
inline const QString UsesDeltaValuesForAdditionalValueTargets =
    QStringLiteral("UsesDeltaValuesForAdditionalValueTargets");
inline const QString TextDescription = QStringLiteral("TextDescription");
inline const QString UsageIdentifier = QStringLiteral("UsageIdentifier");
inline const QString MinValue = QStringLiteral("MinValue");
inline const QString MaxValue = QStringLiteral("MaxValue");
inline const QString RoundValue = QStringLiteral("RoundValue");
inline const QString LabelString = QStringLiteral("LabelString");
inline const QString Headline = QStringLiteral("Headline");
inline const QString Title = QStringLiteral("Title");
inline const QString GroupValueDescriptionProperties = QStringLiteral("GroupValueDescriptionProperties");
inline const QString GroupPropertyGroupKeysToDisplay = QStringLiteral("GroupPropertyGroupKeysToDisplay");
inline const QString InnerLeftAndRightSpacing = QStringLiteral("InnerLeftAndRightSpacing");
inline const QString InnerTopAndBottomSpacing = QStringLiteral("InnerTopAndBottomSpacing");
inline const QString EmbeddedView = QStringLiteral("EmbeddedView");
inline const QString DisableColorsFromCanvas = QStringLiteral("DisableColorsFromCanvas");
inline const QString PopUpMenuTitles = QStringLiteral("PopUpMenuTitles");
inline const QString PopUpMenuTags = QStringLiteral("PopUpMenuTags");
inline const QString PopUpMenuRepresentedObjects = QStringLiteral("PopUpMenuRepresentedObjects");
inline const QString PopUpMenuIconImages = QStringLiteral("PopUpMenuIconImages");
inline const QString PopUpMenuActionDictionaries = QStringLiteral("PopUpMenuActionDictionaries");
inline const QString ObjectsContainer = QStringLiteral("ObjectsContainer");
inline const QString Target = QStringLiteral("Target");
inline const QString Action = QStringLiteral("Action");
inline const QString IsFullSizeButton = QStringLiteral("isFullSizeButton");
inline const QString ObjectForToolsMode = QStringLiteral("ObjectForToolsMode");
inline const QString PlaceholderType = QStringLiteral("PlaceholderType");
inline const QString SaveToPreferences = QStringLiteral("saveToPreferences");
}  // namespace ValueDescriptionKey

namespace ValueDescriptionUsage {
inline const QString Position = QStringLiteral("Position");
inline const QString Scale = QStringLiteral("Scale");
inline const QString Length = QStringLiteral("Length");
}  // namespace ValueDescriptionUsage

class ECValueDescription {
 public:
  /// A slider over the property's limits (either limit may be missing: the editor's own bound applies).
  static ECValueDescription slider(const ECObject& owner, const QString& key, int order, const char* textKey);
  /// A number field; the editor clamps to the property's limits as the setter does.
  static ECValueDescription number(const ECObject& owner, const QString& key, int order, const char* textKey);
  static ECValueDescription point(const ECObject& owner, const QString& key, int order, const char* textKey);
  static ECValueDescription boolean(const ECObject& owner, const QString& key, int order, const char* textKey);
  /// Tags 0, 1, 2 … unless tags() says otherwise.
  static ECValueDescription popUp(const ECObject& owner, const QString& key, int order, const char* textKey,
                                  const QStringList& titles);
  /// One line, written at every keystroke.
  static ECValueDescription string(const ECObject& owner, const QString& key, int order, const char* textKey);
  /// Several lines.
  static ECValueDescription text(const ECObject& owner, const QString& key, int order, const char* textKey);
  static ECValueDescription color(const ECObject& owner, const QString& key, int order, const char* textKey);
  static ECValueDescription colorHandle(const ECObject& owner, const QString& key, int order, const char* textKey);
  /// Editors without a kind of their own here (label, normal, object relation, assigned label).
  static ECValueDescription editor(const char* editorClass, const ECObject& owner, const QString& key, int order,
                                   const char* textKey);
  /// A fixed text that names no property.
  static ECValueDescription label(const ECObject& owner, const char* name, int order, const QString& labelString);
  /// A button the inspector replaces by its own (placeholderType), or one with a title only.
  static ECValueDescription button(const ECObject& owner, const char* name, int order, const char* placeholderType,
                                   const char* titleKey = nullptr);
  /// A button that enters the single-object tool mode of object.
  static ECValueDescription toolMode(const ECObject& owner, const char* name, int order, const char* titleKey,
                                     const ECObject& object);
  /// The application's own views and groups, which name no property. A view inside a group needs no
  /// identifier or order of its own.
  static ECValueDescription embedded(const QVariant& view);
  static ECValueDescription group(const QString& identifier, int order, const QString& title,
                                  const QVariantList& descriptions);

  /// Narrows the slider's range below the stored limits; each call says why at the call site.
  ECValueDescription& sliderRange(double minValue, double maxValue);
  /// The slider writes whole numbers.
  ECValueDescription& round();
  ECValueDescription& usage(const QString& usageIdentifier);
  /// Additional targets get their own value plus the change.
  ECValueDescription& deltas();
  ECValueDescription& enabledBy(const QString& key);
  /// The object written instead of the view's target.
  ECValueDescription& target(const ECObject& object);
  /// Names the class part of the identifier ("ECBaseObject.opacity").
  ECValueDescription& identifiedAs(const QString& className);
  ECValueDescription& tags(const QVariantList& tags);
  /// Any other key of the description.
  ECValueDescription& set(const QString& key, const QVariant& value);

  const QVariantMap& map() const { return m_map; }
  operator QVariantMap() const { return m_map; }
  operator QVariant() const { return m_map; }

 private:
  ECValueDescription() = default;
  ECValueDescription(const QString& editorClass, const QString& identifier, int order);
  static ECValueDescription forKey(const char* editorClass, const ECObject& owner, const QString& key, int order,
                                   const char* textKey);
  static ECValueDescription withLimits(const char* editorClass, const ECObject& owner, const QString& key, int order,
                                       const char* textKey);

  QVariantMap m_map;
  QString m_key;  // the identifier's key part, kept for identifiedAs()
};
