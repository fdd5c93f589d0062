#include "ECBaseObject.h"

#include "ECLocalized.h"
#include "ECObjectsContainer.h"

namespace {
QString text(const char* key) { return ECLocalizedString(QLatin1String(key)); }
QString commonIdentifier(const char* key) { return QStringLiteral("ECBaseObject.") + QLatin1String(key); }
}  // namespace

QVariantMap ECBaseObject::valueDescription(const QString& editorClass, const QString& identifier, int order,
                                           const QString& valueTargetKey, const QString& text) {
  QVariantMap d;
  d.insert(QStringLiteral("PropertyEditorClassName"), editorClass);
  d.insert(QStringLiteral("Identifier"), identifier);
  d.insert(QStringLiteral("Order"), order);
  if (!valueTargetKey.isEmpty()) d.insert(QStringLiteral("ValueTargetKey"), valueTargetKey);
  if (!text.isEmpty()) d.insert(QStringLiteral("TextDescription"), text);
  return d;
}

QVariantList ECBaseObject::propertyEditDictionaries() const {
  QVariantList list;
  list.append(valueDescription(QStringLiteral("StringValueEditor"), commonIdentifier("userName"), 9000,
                               QStringLiteral("userName"), text("_ObjectValue_Name")));

  QVariantMap label = valueDescription(QStringLiteral("AssignedLabelValueEditor"), commonIdentifier("assignedLabel"),
                                       8900, QStringLiteral("assignedLabel"), text("_ObjectValue_Label"));
  if (const auto container = objectsContainerRef()) label.insert(QStringLiteral("ObjectsContainer"), ecVariantFromObject(container));
  list.append(label);

  QVariantMap position = valueDescription(QStringLiteral("PointValueEditor"), commonIdentifier("position"), 8800,
                                          QStringLiteral("position"), text("_ObjectValue_Position"));
  position.insert(QStringLiteral("UsageIdentifier"), QStringLiteral("Position"));
  position.insert(QStringLiteral("UsesDeltaValuesForAdditionalValueTargets"), true);
  list.append(position);

  QVariantMap size = valueDescription(QStringLiteral("PointValueEditor"), commonIdentifier("size"), 8700,
                                      QStringLiteral("size"), text("_ObjectValue_Size"));
  size.insert(QStringLiteral("UsageIdentifier"), QStringLiteral("Position"));
  size.insert(QStringLiteral("UsesDeltaValuesForAdditionalValueTargets"), true);
  list.append(size);

  if (supportsRotation()) {
    QVariantMap rotation = valueDescription(QStringLiteral("SliderValueEditor"), commonIdentifier("rotation"), 8600,
                                            QStringLiteral("rotation"), text("_ObjectValue_Rotation"));
    rotation.insert(QStringLiteral("MinValue"), 0.0);
    rotation.insert(QStringLiteral("MaxValue"), 360.0);
    rotation.insert(QStringLiteral("UsesDeltaValuesForAdditionalValueTargets"), true);
    list.append(rotation);
  }

  QVariantMap opacity = valueDescription(QStringLiteral("SliderValueEditor"), commonIdentifier("opacity"), 8500,
                                         QStringLiteral("opacity"), text("_ObjectValue_Opacity"));
  opacity.insert(QStringLiteral("MinValue"), 0.0);
  opacity.insert(QStringLiteral("MaxValue"), 1.0);
  list.append(opacity);

  QVariantMap combine = valueDescription(QStringLiteral("PopUpValueEditor"),
                                         commonIdentifier("enclosingGroupObjectCombineMode"), 8400,
                                         QStringLiteral("enclosingGroupObjectCombineMode"), text("_ObjectValue_Combine"));
  combine.insert(QStringLiteral("PopUpMenuTitles"),
                 QStringList{text("_ObjectValue_Combine_Add"), text("_ObjectValue_Combine_Subtract"),
                             text("_ObjectValue_Combine_Intersect"), text("_ObjectValue_Combine_Exclude")});
  combine.insert(QStringLiteral("PopUpMenuTags"), QVariantList{0, 1, 2, 3});
  combine.insert(QStringLiteral("ValueEnabledKey"), QStringLiteral("canAssignEnclosingGroupObjectCombineMode"));
  list.append(combine);

  if (supportsBrush()) {
    QVariantMap width = valueDescription(QStringLiteral("SliderValueEditor"), commonIdentifier("brushWidth"), 8300,
                                         QStringLiteral("brushWidth"), text("_ObjectValue_BrushWidth"));
    width.insert(QStringLiteral("MinValue"), 0.5);
    width.insert(QStringLiteral("MaxValue"), 100.0);
    width.insert(QStringLiteral("UsageIdentifier"), QStringLiteral("Length"));
    list.append(width);
    QVariantMap button = valueDescription(QStringLiteral("ButtonValueEditor"), commonIdentifier("brush"), 8290, QString(), QString());
    button.insert(QStringLiteral("PlaceholderType"), QStringLiteral("EditBrushButtonPlaceholder"));
    button.insert(QStringLiteral("Title"), text("_ObjectValue_Brush"));
    list.append(button);
  }
  return list;
}
