// Fitting the canvas to the objects, and the container's timeline.
#include "ECBaseFilter.h"
#include "ECBackgroundObject.h"
#include "ECObjectsContainer.h"
#include "ECTimelineManager.h"
#include "ECLocalized.h"
#include "ECUndoManager.h"

#include <cmath>

// Hidden objects, backgrounds and objects without a valid outline don't count. An empty rectangle
// means that nothing was measured.
QRectF ECObjectsContainer::boundsOfObjectsIncludingEffects() const {
  QRectF bounds;
  for (const auto& o : allObjectsIncludingSubObjects()) {
    if (!o->visible() || !o->hasValidMaskRect() || dynamic_cast<const ECBackgroundObject*>(o.get())) continue;
    double reach = 0;
    for (const auto& f : o->typedFilters()) {
      // The furthest-reaching enabled filter decides; outsets aren't added up, so 8 and 12 give a
      // margin of 12.
      if (f->enabled()) reach = std::max(reach, f->outset(o->effectsScaling()));
    }
    const QRectF r = o->maskRect().adjusted(-reach, -reach, reach, reach);
    // One non-finite rectangle would spoil the whole union, so it is left out.
    if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.width()) || !std::isfinite(r.height())) continue;
    bounds = bounds.isNull() ? r : bounds.united(r);
  }
  return bounds;
}

void ECObjectsContainer::sizeToFitWithBorderSpacing(double border) {
  if (!std::isfinite(border) || border < 0) border = 0;
  const QRectF bounds = boundsOfObjectsIncludingEffects();
  if (bounds.isNull()) return;
  ECUndoGroupGuard group(undoManager());
  // Moves the top left corner of the bounds to (border, border). With bounds at (30, 50) sized
  // 100.4 × 60 and a border of 10, the shift is (-20, -40) and the canvas becomes 121 × 80. The
  // 1e-6 taken off below keeps rounding noise from adding a whole point.
  const QPointF delta(border - bounds.left(), border - bounds.top());
  // Rounded up to whole points, so the canvas edge never cuts into the outermost object.
  setSize(QSizeF(std::max(1.0, std::ceil(bounds.width() + 2 * border - 1e-6)), std::max(1.0, std::ceil(bounds.height() + 2 * border - 1e-6))));
  if (delta.isNull()) return;
  // Walks the top-level list only, although the bounds also took in nested objects. Backgrounds
  // stay where they are, just as they were left out of the bounds.
  for (const auto& o : objects()) {
    if (!dynamic_cast<const ECBackgroundObject*>(o.get())) o->moveByDelta(delta);
  }
}

ECTimelineManager* ECObjectsContainer::timelineManager() const {
  // Created on the first call, which is why a const method fills the member. The manager wants a
  // non-const container, hence the cast.
  if (!m_timelineManager) m_timelineManager = std::make_shared<ECTimelineManager>(const_cast<ECObjectsContainer*>(this));
  return m_timelineManager.get();
}

QList<QVariantMap> ECObjectsContainer::allSizeSuggestionDictionaries() {
  struct Suggestion {
    const char* key;
    int width;
    int height;
  };
  static constexpr Suggestion suggestions[] = {
      {"_SizeSuggestion_Square500", 500, 500},       {"_SizeSuggestion_Square1000", 1000, 1000}, {nullptr, 0, 0},
      {"_SizeSuggestion_BusinessCard", 252, 144},    {"_SizeSuggestion_LetterheadLogo", 600, 200},
      {"_SizeSuggestion_Banner", 1200, 300},         {nullptr, 0, 0},
      {"_SizeSuggestion_AppIcon", 1024, 1024},       {"_SizeSuggestion_Favicon", 64, 64},        {nullptr, 0, 0},
      {"_SizeSuggestion_SocialProfile", 400, 400},   {"_SizeSuggestion_SocialCover", 1500, 500},
  };
  QList<QVariantMap> list;
  for (const Suggestion& s : suggestions) {
    // An entry without a key is a separator: it comes out as "----" with a size of 0 × 0, which
    // callers must not apply as a canvas size.
    const QString name = s.key ? ECLocalizedString(QString::fromLatin1(s.key)) : QStringLiteral("----");
    list.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("width"), s.width}, {QStringLiteral("height"), s.height}});
  }
  return list;
}
