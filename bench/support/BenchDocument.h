#pragma once
// The benchmarks' document: count rectangles and ellipses, each filled and stroked, placed by a fixed
// pseudo-random sequence on a canvas of the given size, so every run draws the same picture.
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECStrokeFilter.h"

#include <algorithm>

#include "ECEllipseObject.h"
#include "ECRectObject.h"

namespace Bench {
inline ECRef<ECDocument> document(const QSizeF& size, int count) {
  auto doc = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  auto* c = doc->objectsContainer();
  c->setSize(size);
  quint32 seed = 4242;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % quint32(n));
  };
  // Objects up to about a third of the shorter side.
  const int side = int(std::min(size.width(), size.height()) * 0.3);
  for (int i = 0; i < count; ++i) {
    ECRef<ECBaseObject> o;
    if (i % 2) o = std::make_shared<ECEllipseObject>();
    else o = std::make_shared<ECRectObject>();
    const double w = 20 + next(side), h = 20 + next(side);
    o->setFrame(QRectF(next(int(size.width() - w)), next(int(size.height() - h)), w, h));
    auto fill = std::make_shared<ECFillWithColorFilter>();
    fill->setColor(QColor::fromHsv(next(360), 180, 220));
    o->addFilter(fill);
    auto stroke = std::make_shared<ECStrokeFilter>();
    stroke->setWidth(2);
    stroke->setColor(QColor(30, 30, 50));
    o->addFilter(stroke);
    c->addObject(o);
  }
  return doc;
}
}  // namespace Bench
