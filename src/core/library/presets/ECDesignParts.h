#pragma once
// Building blocks of designs made in code: the presets and the shipped samples build their objects with
// these, so that both read as a list of parts. Every function makes free-standing objects (any thread).

#include "ECBaseObject.h"
#include "ECFillFilters.h"
#include "ECGradient.h"
#include "ECGroupObject.h"
#include "ECPathClipartObject.h"
#include "ECPathObject.h"
#include "ECShadowFilters.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"

#include <QFont>
#include <QPainterPath>

namespace ECDesignParts {

inline ECRef<ECFillWithColorFilter> colorFill(const QColor& c) { return std::make_shared<ECFillWithColorFilter>(c); }

/// A two-colour linear gradient; angle in the canvas convention (0 top to bottom, −90 left to right).
inline ECRef<ECFillWithGradientFilter> gradientFill(const QColor& from, const QColor& to, double angle) {
  auto fill = std::make_shared<ECFillWithGradientFilter>();
  fill->gradient()->setGradientSteps(
      {std::make_shared<ECGradientStep>(0.0, from), std::make_shared<ECGradientStep>(1.0, to)});
  fill->setAngle(angle);
  return fill;
}

inline ECRef<ECShadowFilter> shadow(double blur, const QPointF& offset, double alpha) {
  auto s = std::make_shared<ECShadowFilter>();
  s->setColor(QColor(0, 0, 0, int(alpha * 255)));
  s->setBlur(blur);
  s->setOffset(offset);
  return s;
}

inline ECRef<ECGlowFilter> glow(const QColor& color, double radius) {
  auto g = std::make_shared<ECGlowFilter>();
  g->setColor(color);
  g->setRadius(radius);
  return g;
}

template <typename Shape>
ECRef<Shape> shape(const QRectF& frame, const ECObjectList& filters, int mode = ECCombineAdd) {
  auto object = std::make_shared<Shape>();
  object->setFrame(frame);
  object->setFilters(filters);
  object->setEnclosingGroupObjectCombineMode(mode);
  return object;
}

inline ECRef<ECGroupObject> group(const ECBaseObjectList& members, const ECObjectList& filters = {}) {
  auto g = std::make_shared<ECGroupObject>();
  for (const auto& m : members) g->addSubObject(m);
  g->setFilters(filters);
  return g;
}

/// A line of text centred on a point; none for an empty text.
inline ECRef<ECTextObject> textLine(const QString& text, const QString& family, bool bold, double size,
                                    const ECObjectList& filters, const QPointF& center, double letterSpacing = 0) {
  if (text.trimmed().isEmpty()) return nullptr;
  auto object = std::make_shared<ECTextObject>();
  QFont font(family);
  font.setBold(bold);
  object->textContainer()->setFont(font);
  object->textContainer()->setFontSize(size);
  object->textContainer()->setLetterSpacing(letterSpacing);
  object->textContainer()->setText(text);
  object->setFilters(filters);
  const QSizeF s = object->size();
  object->setPosition(center - QPointF(s.width() / 2, s.height() / 2));
  return object;
}

/// A clip-art symbol of path, its longer side side, centred on a point.
inline ECRef<ECPathClipartObject> symbol(const QPainterPath& path, const QPointF& center, double side,
                                         const ECObjectList& filters) {
  auto object = std::make_shared<ECPathClipartObject>();
  object->setPathRef(path);
  const QSizeF natural = path.boundingRect().size();
  const double longer = std::max(natural.width(), natural.height());
  const QSizeF size = longer > 0 ? natural * (side / longer) : QSizeF(side, side);
  object->setFrame(QRectF(center - QPointF(size.width() / 2, size.height() / 2), size));
  object->setFilters(filters);
  return object;
}

inline ECRef<ECPathObject> pathShape(const QPainterPath& path, const ECObjectList& filters) {
  auto object = std::make_shared<ECPathObject>();
  object->setPath(path);
  object->setFilters(filters);
  return object;
}

/// Symbols drawn from shapes, each in a 200-point square.
QPainterPath starPath();
QPainterPath leafPath();
QPainterPath boltPath();
/// A shield filling r.
QPainterPath shieldPath(const QRectF& r);

}  // namespace ECDesignParts
