// Wide styles on the most complex outline a shape makes: the spider web at its most rings and spokes, each
// style at its heaviest, drawn at 1000 pixels with its fill. Median of 3 drawings.
#include "ECBaseShapeObject.h"
#include "ECClassInfo.h"
#include "ECCompositor.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECUserDefaults.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Raises each writable int or double property that declares a maximum to that maximum, except
// opacity. Properties without a maximum keep their defaults. className must name a registered
// class derived from ECBaseFilter, since the cast's result is used at once.
ECBaseFilterRef heaviest(const char* className) {
  auto filter = std::dynamic_pointer_cast<ECBaseFilter>(ECClassInfo::named(QString::fromLatin1(className))->create());
  for (const ECPropertyDescriptor* d : filter->classInfo().allProperties()) {
    const bool number = d->type.id() == QMetaType::Int || d->type.id() == QMetaType::Double;
    if (number && d->isWritable() && d->options.maxValue && d->key != QLatin1String("opacity")) filter->setValueForKey(d->key, *d->options.maxValue);
  }
  return filter;
}

// Times the web with its fill alone when style is null, otherwise with that style appended after
// the fill. Setup and teardown stay outside the clock.
double drawSeconds(const char* style) {
  auto container = std::make_shared<ECObjectsContainer>();
  container->setSize(QSizeF(1000, 1000));
  auto web = std::dynamic_pointer_cast<ECBaseShapeObject>(ECClassInfo::named(QStringLiteral("ECSpiderWebObject"))->create());
  for (const ECPropertyDescriptor* d : web->classInfo().allProperties()) {
    const bool number = d->type.id() == QMetaType::Int || d->type.id() == QMetaType::Double;
    // Properties that ECBaseShapeObject already has are skipped, so only those added by the web's
    // own classes go to their maximum.
    if (!ECBaseShapeObject::staticClassInfo().property(d->key) && number && d->isWritable() && d->options.maxValue) web->setValueForKey(d->key, *d->options.maxValue);
  }
  web->setFrame(QRectF(0, 0, 1000, 1000));
  ECObjectList filters{std::make_shared<ECFillWithColorFilter>()};
  if (style) filters.append(heaviest(style));
  web->setFilters(filters);
  container->addObject(web);
  std::vector<double> runs;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer clock;
    clock.start();
    // An empty result is reported on stderr, yet its time still goes into the runs.
    if (!ECCompositor::imageFromObjectsContainer(container, QSizeF(1000, 1000), 1, 1, true, false)) std::fprintf(stderr, "nothing drawn\n");
    runs.push_back(clock.nsecsElapsed() / 1e9);
  }
  container->teardown();
  std::sort(runs.begin(), runs.end());
  // With three sorted runs index 1 is the median: 0.9, 0.7 and 0.8 sort to 0.7, 0.8, 0.9 and give
  // 0.8. A different run count needs a different index.
  return runs[1];
}
}  // namespace

int main(int argc, char** argv) {
  // A platform already set in the environment wins, so the same drawings can be timed on another
  // one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ECUserDefaults::useVolatileStandardUserDefaults();
  // Must come before drawSeconds, which looks the shape and the styles up by class name.
  ECRegisterCoreClasses();
  std::printf("web-fill-s: %.2f s\n", drawSeconds(nullptr));
  std::printf("web-stroke-s: %.2f s\n", drawSeconds("ECStrokeFilter"));
  std::printf("web-outline-glow-s: %.2f s\n", drawSeconds("ECOutlineGlowFilter"));
  std::printf("web-double-stroke-s: %.2f s\n", drawSeconds("ECDoubleStrokeFilter"));
  return 0;
}
