#include "ECBaseObject.h"

#include "ECObjectsContainer.h"

#include <QCoreApplication>

namespace {
QString tr(const char* text) { return QCoreApplication::translate("ECBaseObject", text); }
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
                               QStringLiteral("userName"), tr("Name")));

  QVariantMap label = valueDescription(QStringLiteral("AssignedLabelValueEditor"), commonIdentifier("assignedLabel"),
                                       8900, QStringLiteral("assignedLabel"), tr("Label"));
  if (const auto container = objectsContainerRef()) label.insert(QStringLiteral("ObjectsContainer"), ecVariantFromObject(container));
  list.append(label);

  QVariantMap position = valueDescription(QStringLiteral("PointValueEditor"), commonIdentifier("position"), 8800,
                                          QStringLiteral("position"), tr("Position"));
  position.insert(QStringLiteral("UsageIdentifier"), QStringLiteral("Position"));
  position.insert(QStringLiteral("UsesDeltaValuesForAdditionalValueTargets"), true);
  list.append(position);

  QVariantMap size = valueDescription(QStringLiteral("PointValueEditor"), commonIdentifier("size"), 8700,
                                      QStringLiteral("size"), tr("Size"));
  size.insert(QStringLiteral("UsageIdentifier"), QStringLiteral("Position"));
  size.insert(QStringLiteral("UsesDeltaValuesForAdditionalValueTargets"), true);
  list.append(size);

  if (supportsRotation()) {
    QVariantMap rotation = valueDescription(QStringLiteral("SliderValueEditor"), commonIdentifier("rotation"), 8600,
                                            QStringLiteral("rotation"), tr("Rotation"));
    rotation.insert(QStringLiteral("MinValue"), 0.0);
    rotation.insert(QStringLiteral("MaxValue"), 360.0);
    rotation.insert(QStringLiteral("UsesDeltaValuesForAdditionalValueTargets"), true);
    list.append(rotation);
  }

  QVariantMap opacity = valueDescription(QStringLiteral("SliderValueEditor"), commonIdentifier("opacity"), 8500,
                                         QStringLiteral("opacity"), tr("Opacity"));
  opacity.insert(QStringLiteral("MinValue"), 0.0);
  opacity.insert(QStringLiteral("MaxValue"), 1.0);
  list.append(opacity);

  QVariantMap combine = valueDescription(QStringLiteral("PopUpValueEditor"),
                                         commonIdentifier("enclosingGroupObjectCombineMode"), 8400,
                                         QStringLiteral("enclosingGroupObjectCombineMode"), tr("Combine"));
  combine.insert(QStringLiteral("PopUpMenuTitles"),
                 QStringList{tr("Add"), tr("Subtract"), tr("Intersect"), tr("Exclude")});
  combine.insert(QStringLiteral("PopUpMenuTags"), QVariantList{0, 1, 2, 3});
  combine.insert(QStringLiteral("ValueEnabledKey"), QStringLiteral("canAssignEnclosingGroupObjectCombineMode"));
  list.append(combine);

  if (supportsBrush()) {
    QVariantMap width = valueDescription(QStringLiteral("SliderValueEditor"), commonIdentifier("brushWidth"), 8300,
                                         QStringLiteral("brushWidth"), tr("Brush width"));
    width.insert(QStringLiteral("MinValue"), 0.5);
    width.insert(QStringLiteral("MaxValue"), 100.0);
    width.insert(QStringLiteral("UsageIdentifier"), QStringLiteral("Length"));
    list.append(width);
    QVariantMap button = valueDescription(QStringLiteral("ButtonValueEditor"), commonIdentifier("brush"), 8290, QString(), QString());
    button.insert(QStringLiteral("PlaceholderType"), QStringLiteral("EditBrushButtonPlaceholder"));
    button.insert(QStringLiteral("Title"), tr("Brush…"));
    list.append(button);
  }
  return list;
}
