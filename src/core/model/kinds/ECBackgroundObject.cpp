/*
 * Implements a canvas background whose frame is derived from its container instead of being
 * stored. position() and size() ask the container, and both the outline and the drawing build on
 * them, so a resized canvas needs no update here.
 */
#include "ECBackgroundObject.h"

#include "ECFillFilters.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"

#include <QPainter>

const ECClassInfo& ECBackgroundObject::staticClassInfo() {
  static const ECClassInfo* info = ECClassBuilder<ECBackgroundObject>("ECBackgroundObject", &ECBaseObject::staticClassInfo())
                                       .factory([] { return std::make_shared<ECBackgroundObject>(); })
                                       .attribute("supportsDistorter", false)
                                       .attribute("canMirrorObject", false)
                                       .build();
  return *info;
}

// The stored size counts while there is no container; size() passes over it otherwise.
ECBackgroundObject::ECBackgroundObject(ECObjectsContainer* container) : ECBaseObject(container) { m_size = QSizeF(500, 500); }

ECRef<ECBackgroundObject> ECBackgroundObject::backgroundWithDefaultStyle(ECObjectsContainer* container) {
  // Styled while free, so making it registers no undo; the add that follows is the user's step.
  auto background = std::make_shared<ECBackgroundObject>();
  auto fill = std::make_shared<ECFillWithColorFilter>();
  fill->setColor(Qt::white);
  background->addFilter(fill);
  // Comes last, after the fill is in place, so that adding the filter is not a step of the
  // container's history.
  background->setObjectsContainer(container);
  return background;
}

QPointF ECBackgroundObject::position() const { return objectsContainer() ? QPointF(0, 0) : m_position; }

QSizeF ECBackgroundObject::size() const {
  if (const auto* c = objectsContainer()) return c->size();
  return m_size;
}

QPainterPath ECBackgroundObject::computeLocalOutlinePath() const {
  QPainterPath p;
  // Local coordinates: the rectangle starts at the origin and position() plays no part.
  p.addRect(QRectF(QPointF(0, 0), size()));
  return p;
}

QString ECBackgroundObject::displayName() const { return ECLocalizedString(QStringLiteral("_ObjectName_Background")); }

void ECBackgroundObject::drawContent(QPainter& painter) const { painter.fillRect(QRectF(position(), size()), Qt::white); }

QVariantList ECBackgroundObject::propertyEditDictionaries() const {
  QVariantList out;
  // Picks the opacity entry out of the inherited list instead of building one, so it stays as the
  // base class describes it.
  for (const QVariant& d : ECBaseObject::propertyEditDictionaries()) {
    if (d.toMap().value(QStringLiteral("Identifier")).toString() == QLatin1String("ECBaseObject.opacity")) out.append(d);
  }
  return out;
}
