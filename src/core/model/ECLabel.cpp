/*
 * Gives each new label an identifier, a numbered title and a colour, and draws the dot icons that
 * show it. A label refers weakly to its container, through which it finds its undo manager and
 * counts the objects that hold it. The assignment itself is kept by the object; the methods here
 * only set, clear or collect it.
 */
#include "ECLabel.h"

#include "ECBaseObject.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"

#include <QPainter>
#include <QUuid>
#include <atomic>

namespace {
// Shared by all containers of the process and atomic, so labels built on different threads get
// different numbers.
std::atomic<int> g_nextLabelNumber{1};

QImage dotImage(const QColor& fill, const QColor& border, qreal dpr) {
  // Zero, negative and non-finite ratios count as 1, and the cap of 8 limits the image to 112
  // pixels a side.
  const qreal ratio = (std::isfinite(dpr) && dpr > 0) ? std::min<qreal>(dpr, 8.0) : 1.0;
  // Rounded up so that the dot isn't cut off: a ratio of 1.25 gives 17.5 and so 18 pixels.
  const int side = int(std::ceil(14 * ratio));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Must be set before the painter is opened; the drawing below then works in the 14-point square
  // at any ratio.
  image.setDevicePixelRatio(ratio);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  // With the 1-point pen centred on its edge, the circle covers 1 to 13 and leaves a point free on
  // each side.
  p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
  return image;
}
}  // namespace

const ECClassInfo& ECLabel::staticClassInfo() {
  static const ECClassInfo* info = ECClassBuilder<ECLabel>("ECLabel", &ECObject::staticClassInfo())
                                       .factory([] { return std::make_shared<ECLabel>(); })
                                       .field("uniqueIdentifier", &ECLabel::m_uniqueIdentifier,
                                              {.flags = ECPropertyArchived | ECPropertyCopied})
                                       .field("title", &ECLabel::m_title)
                                       .field("platformColor", &ECLabel::m_platformColor,
                                              {.affects = {"labelIconPlatformImage"}})
                                       .computed<QImage>("labelIconPlatformImage",
                                                         [](const ECLabel& l) { return l.labelIconPlatformImage(); })
                                       .build();
  return *info;
}

QList<QColor> ECLabel::labelColorRotation() {
  return {QColor(0xff, 0x3b, 0x30), QColor(0xff, 0x95, 0x00), QColor(0xff, 0xcc, 0x00), QColor(0x34, 0xc7, 0x59),
          QColor(0x00, 0xc7, 0xbe), QColor(0x00, 0x7a, 0xff), QColor(0xaf, 0x52, 0xde), QColor(0x8e, 0x8e, 0x93)};
}

ECLabel::ECLabel() : m_uniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  // Each construction uses up a number, including those made by the factory.
  const int n = g_nextLabelNumber.fetch_add(1);
  m_title = ECLocalized::fill(ECLocalizedString(QStringLiteral("_Label_DefaultTitle")), {QString::number(n)});
  const QList<QColor> colors = labelColorRotation();
  // Label 1 takes colour 0, label 8 colour 7, and label 9 starts again at colour 0.
  m_platformColor = colors[(n - 1) % colors.size()];
}

QImage ECLabel::labelIconPlatformImage(qreal devicePixelRatio) const {
  return dotImage(m_platformColor, m_platformColor.darker(130), devicePixelRatio);
}

QImage ECLabel::noLabelIconPlatformImage(qreal devicePixelRatio) {
  return dotImage(Qt::transparent, QColor(0x8e, 0x8e, 0x93), devicePixelRatio);
}

QString ECLabel::localizedObjectsCountString() const {
  int count = 0;
  // A label without a living container counts as unused and gets the "no objects" text.
  if (const auto container = m_container.lock()) {
    for (const auto& o : container->allObjectsIncludingSubObjects()) {
      if (o->assignedLabel().get() == this) ++count;
    }
  }
  if (count == 0) return ECLocalizedString(QStringLiteral("_Label_NoObjects"));
  if (count == 1) return ECLocalizedString(QStringLiteral("_Label_OneObject"));
  return ECLocalized::fill(ECLocalizedString(QStringLiteral("_Label_ObjectCount")), {QString::number(count)});
}

void ECLabel::assignLabelToObject(ECBaseObject* object) {
  if (object) object->setAssignedLabel(sharedAs<ECLabel>());
}

void ECLabel::removeLabelFromObject(ECBaseObject* object) {
  // An object that carries another label by now is left alone.
  if (object && object->assignedLabel().get() == this) object->setAssignedLabel(nullptr);
}

QSet<ECLabel*> ECLabel::allAssignedLabelsOfObjects(const QList<ECRef<ECBaseObject>>& objects) {
  QSet<ECLabel*> out;
  for (const auto& o : objects) {
    // Null entries are skipped, while an object without a label adds nullptr. The pointers in the
    // set don't keep the labels alive.
    if (o) out.insert(o->assignedLabel().get());
  }
  return out;
}

void ECLabel::setObjectsContainer(ECObjectsContainer* container) {
  if (container) {
    // The container must already be owned by a shared pointer; during its construction the lock
    // gives null and the label would end up without a container. The reference is weak because the
    // container owns its labels.
    m_container = std::static_pointer_cast<ECObjectsContainer>(container->weak_from_this().lock());
  } else {
    m_container.reset();
  }
}

ECUndoManager* ECLabel::undoManagerForRegistration() const {
  const auto container = m_container.lock();
  // Outside a container there is no undo manager to register with.
  return container ? container->undoManager() : nullptr;
}
