/*
 * Builds the list of values that can be edited on the object, from its name down to its brush, as
 * one description per entry. Entries are numbered downwards from 9000 in the order they are
 * appended. Those for rotation and brush appear just when editsRotation or supportsBrush says yes,
 * and the list is made anew at each call, so it follows the object's present state.
 */
#include "ECBaseObject.h"

#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECValueDescription.h"

QVariantList ECBaseObject::propertyEditDictionaries() const {
  using D = ECValueDescription;
  const QString common = QStringLiteral("ECBaseObject");
  QVariantList list;
  list.append(D::string(*this, QStringLiteral("userName"), 9000, "_ObjectValue_Name").identifiedAs(common));
  D label = D::editor("AssignedLabelValueEditor", *this, QStringLiteral("assignedLabel"), 8900, "_ObjectValue_Label")
                .identifiedAs(common);
  // The list stores a copy of label, so the container has to be set before the append. An object
  // in no container gets the entry without it.
  if (const auto container = objectsContainerRef())
    label.set(ValueDescriptionKey::ObjectsContainer, ecVariantFromObject(container));
  list.append(label);
  list.append(D::point(*this, QStringLiteral("position"), 8800, "_ObjectValue_Position")
                  .identifiedAs(common)
                  .usage(ValueDescriptionUsage::Position)
                  .deltas());
  list.append(D::point(*this, QStringLiteral("size"), 8700, "_ObjectValue_Size")
                  .identifiedAs(common)
                  .usage(ValueDescriptionUsage::Position)
                  .deltas());
  if (editsRotation()) {
    // Any angle is stored; the slider offers one turn.
    list.append(D::slider(*this, QStringLiteral("rotation"), 8600, "_ObjectValue_Rotation")
                    .identifiedAs(common)
                    .sliderRange(0, 360)
                    .deltas());
  }
  list.append(D::slider(*this, QStringLiteral("opacity"), 8500, "_ObjectValue_Opacity").identifiedAs(common));
  // Four titles stand for the values 0 to 3 that the registry admits for this key. The menu is
  // enabled by a computed key that is true while the object is in a group that combines its
  // members.
  list.append(D::popUp(*this, QStringLiteral("enclosingGroupObjectCombineMode"), 8400, "_ObjectValue_Combine",
                       {ECLocalizedString(QStringLiteral("_ObjectValue_Combine_Add")),
                        ECLocalizedString(QStringLiteral("_ObjectValue_Combine_Subtract")),
                        ECLocalizedString(QStringLiteral("_ObjectValue_Combine_Intersect")),
                        ECLocalizedString(QStringLiteral("_ObjectValue_Combine_Exclude"))})
                  .identifiedAs(common)
                  .enabledBy(QStringLiteral("canAssignEnclosingGroupObjectCombineMode")));
  if (supportsBrush()) {
    list.append(D::slider(*this, QStringLiteral("brushWidth"), 8300, "_ObjectValue_BrushWidth")
                    .identifiedAs(common)
                    .usage(ValueDescriptionUsage::Length));
    list.append(
        D::button(*this, "brush", 8290, "EditBrushButtonPlaceholder", "_ObjectValue_Brush").identifiedAs(common));
  }
  return list;
}
