#pragma once
// The drawing every benchmark that builds a document measures, at the size EMBLORA_BENCH_OBJECTS asks for
// (1,000 unless set). Per 100 objects: 10 groups of 5 shapes, 35 loose shapes and 5 texts; one object in
// 8 has a gradient instead of a colour, one in 5 a stroke. A fixed sequence places them, so every run and
// every program draws the same picture (a group's members within 200 points of each other), and
// tests/core/bench-drawing holds the mix to that description.
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECGradient.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECStarObject.h"
#include "ECStrokeFilter.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "ECUndoManager.h"

#include <QFont>
#include <algorithm>
#include <cstdlib>

namespace Bench {

/// The object count of this run: EMBLORA_BENCH_OBJECTS, at least 100, else 1,000.
inline int objectCount() {
  const char* asked = std::getenv("EMBLORA_BENCH_OBJECTS");
  const long n = asked ? std::strtol(asked, nullptr, 10) : 0;
  return n >= 100 && n <= 10'000'000 ? int(n) : 1000;
}

/// A figure's name for this count: "%d" in the pattern becomes the count.
inline QByteArray sizedName(const char* pattern, int count) { return QString::asprintf(pattern, count).toUtf8(); }

struct Drawing {
  ECBaseObjectList topLevel;  ///< groups, loose shapes and texts, in drawing order
  ECBaseObjectList loose;     ///< the loose shapes: each can be clicked and dragged on its own
  ECBaseObjectList groups;
  ECBaseObjectList texts;
};

/// Adds count objects (groups and their members counted) to the container over its whole size, without
/// undo registration.
inline Drawing addDrawing(ECObjectsContainer* c, int count, quint32 seed = 4711) {
  Drawing d;
  ECUndoRegistrationDisabler off(c->undoManager());
  const QSizeF area = c->size();
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % quint32(std::max(1, n)));
  };
  int styled = 0;  // objects given a style so far: every 8th has a gradient, every 5th a stroke
  auto style = [&](const ECRef<ECBaseObject>& o) {
    ++styled;
    if (styled % 8 == 0) {
      auto gradient = std::make_shared<ECFillWithGradientFilter>();
      gradient->gradient()->setGradientSteps(
          {std::make_shared<ECGradientStep>(0.0, QColor::fromHsv(next(360), 170, 230)),
           std::make_shared<ECGradientStep>(1.0, QColor::fromHsv(next(360), 200, 140))});
      gradient->setAngle(next(360) - 180);
      o->addFilter(gradient);
    } else {
      auto fill = std::make_shared<ECFillWithColorFilter>();
      fill->setColor(QColor::fromHsv(next(360), 160, 220));
      o->addFilter(fill);
    }
    if (styled % 5 == 0) {
      auto stroke = std::make_shared<ECStrokeFilter>();
      stroke->setWidth(1 + next(4));
      stroke->setColor(QColor(30, 30, 50));
      o->addFilter(stroke);
    }
  };
  // A group's members lie near each other, as a logo's parts do: within a cell of 200 points.
  QRectF region(QPointF(0, 0), area);
  auto place = [&](const ECRef<ECBaseObject>& o, double w, double h) {
    w = std::min(w, region.width()), h = std::min(h, region.height());
    o->setFrame(QRectF(region.x() + next(int(region.width() - w)), region.y() + next(int(region.height() - h)), w, h));
  };
  auto shape = [&](int kind) -> ECRef<ECBaseObject> {
    ECRef<ECBaseObject> o;
    switch (kind % 3) {
      case 0:
        o = std::make_shared<ECRectObject>(c);
        break;
      case 1:
        o = std::make_shared<ECEllipseObject>(c);
        break;
      default:
        o = std::make_shared<ECStarObject>(c);
        break;
    }
    place(o, 20 + next(100), 20 + next(100));
    style(o);
    return o;
  };
  auto add = [&](const ECRef<ECBaseObject>& o) {
    c->addNewlyCreatedObject(o);
    d.topLevel.append(o);
  };
  static const char* const words[] = {"Bakery", "Roast", "North", "Studio", "Harbor"};
  int made = 0;
  auto addLoose = [&](int kind) {
    auto o = shape(kind);
    add(o);
    d.loose.append(o);
    ++made;
  };
  auto addText = [&](int word) {
    auto text = std::make_shared<ECTextObject>(c);
    text->textContainer()->setFont(QFont(QStringLiteral("DejaVu Sans")));
    text->textContainer()->setFontSize(18 + next(30));
    text->textContainer()->setText(QString::fromLatin1(words[word % 5]));
    text->setPosition(QPointF(next(int(area.width() - 200)), next(int(area.height() - 60))));
    style(text);
    add(text);
    d.texts.append(text);
    ++made;
  };
  // Blocks of 100: a group every fifth step (10), a loose shape on the first 35 steps, a text every tenth.
  for (int block = 0; made < count; ++block) {
    for (int i = 0; i < 50 && made < count; ++i) {
      if (i % 5 == 0) {
        if (count - made < 6) {  // no room left for a group and its five members
          while (made < count) addLoose(made);
          break;
        }
        auto group = std::make_shared<ECGroupObject>(c);
        region = QRectF(next(int(area.width() - 200)), next(int(area.height() - 200)), 200, 200) &
                 QRectF(QPointF(0, 0), area);
        for (int k = 0; k < 5; ++k) group->addSubObject(shape(k));
        region = QRectF(QPointF(0, 0), area);
        add(group);
        d.groups.append(group);
        made += 6;
      }
      if (i < 35 && made < count) addLoose(i);
      if (i % 10 == 9 && made < count) addText(block + i);
    }
  }
  return d;
}

}  // namespace Bench
