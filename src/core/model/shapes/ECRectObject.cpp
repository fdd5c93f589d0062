/*
 * Draws a rectangle whose corner treatment is chosen by edgeMode and sized by cornerRadius, and
 * keeps the list of editable values in step with the mode. kindDescriptions() reads the current
 * mode, while didChangeValueForKey() announces a new list when a change of mode alters it.
 */
#include "ECRectObject.h"

#include "ECKindStrings.h"
#include "ECShapeGeometry.h"
#include "ECValueDescription.h"

const ECClassInfo& ECRectObject::staticClassInfo() {
  using S = ECRectObject;
  // cornerRadius is a fraction of the shorter side, hence the limit of 0.5: at 0.15 a 200 × 100
  // frame gets a radius of 15 points.
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECRectObject", &ECBaseShapeObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("edgeMode", &S::m_edgeMode, {.minValue = 0, .maxValue = 4, .defaultValue = 0})
          .field("cornerRadius", &S::m_cornerRadius, {.minValue = 0.0, .maxValue = 0.5, .defaultValue = 0.15})
          .build();
  return *info;
}

QString ECRectObject::displayName() const { return ECKindString("_ObjectName_Rect"); }

QPainterPath ECRectObject::shapeOutline(const QRectF& frame) const { return ECShapeGeometry::rect(frame, m_edgeMode, m_cornerRadius); }

QVariantList ECRectObject::kindDescriptions() const {
  QVariantList list;
  if (m_edgeMode == ECShapeGeometry::EdgeSharpPlain) return list;  // a plain rectangle shows no corner settings
  // Four titles for modes 0 to 3; mode 4 never reaches this line.
  list.append(ECValueDescription::popUp(
      *this, "edgeMode", 7000, "_ShapeProperty_edgeMode",
      {ECKindString("_ShapeProperty_Edge_Sharp"), ECKindString("_ShapeProperty_Edge_Rounded"),
       ECKindString("_ShapeProperty_Edge_Bevelled"), ECKindString("_ShapeProperty_Edge_Inset")}));
  list.append(ECValueDescription::slider(*this, "cornerRadius", 6900, "_ShapeProperty_cornerRadius"));
  return list;
}

void ECRectObject::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  ECBaseShapeObject::didChangeValueForKey(key, oldValue, newValue);
  // Mode 4 hides the corner settings, so leaving or entering it changes the set of editable values.
  const int plain = ECShapeGeometry::EdgeSharpPlain;
  // Going from 0 to 1 keeps the same entries and announces nothing; going from 0 to 4 removes
  // both.
  if (key == QLatin1String("edgeMode") && ((oldValue.toInt() == plain) != (newValue.toInt() == plain))) {
    propertyEditDictionariesDidChange();
  }
}
