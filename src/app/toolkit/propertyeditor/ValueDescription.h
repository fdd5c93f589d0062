#pragma once
// Keys of value descriptions: the dictionaries (QVariantMap) that describe one editable property each.
// Targets travel as ECObjectRef in a QVariant; "EmbeddedView" as a QWidget* (QVariant::fromValue) and a
// button's "Target" as a QObject* that implements ToolkitActionTarget.

#include <QString>
#include <QVariantMap>

namespace ValueDescriptionKey {
inline const QString PropertyEditorClassName = QStringLiteral("PropertyEditorClassName");
inline const QString Identifier = QStringLiteral("Identifier");
inline const QString Order = QStringLiteral("Order");
inline const QString GroupKeys = QStringLiteral("GroupKeys");
inline const QString ValueTarget = QStringLiteral("ValueTarget");
inline const QString ValueTargetKey = QStringLiteral("ValueTargetKey");
inline const QString ValueEnabledKey = QStringLiteral("ValueEnabledKey");
inline const QString UsesDeltaValuesForAdditionalValueTargets = QStringLiteral("UsesDeltaValuesForAdditionalValueTargets");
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

/// The string set of "GroupKeys" and "GroupPropertyGroupKeysToDisplay", given as a QStringList, a
/// QVariantList of strings or a QSet<QString>.
QSet<QString> valueDescriptionStringSet(const QVariant& value);
