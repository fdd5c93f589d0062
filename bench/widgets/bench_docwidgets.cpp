// Document widgets: the combine widget for 15 overlapping ellipses (227 ways, each tested for emptiness)
// until it can show; the style chooser for the fills, ungrouped with suggestions, until measurable; and the
// templates widget's preview after the selection changes to 100 objects of a 1,000-object document.
// Prints "name: value unit" lines (medians).
#include "../support/BenchDocument.h"
#include "../support/BenchTiming.h"
#include "../support/BenchSettings.h"
#include "CombinePreviewWidget.h"
#include "ECCanvasRootLayer.h"
#include "ECBaseFilter.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "FilterSelectWidget.h"
#include "ObjectTemplatesWidget.h"

#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
using Bench::median;
}  // namespace

int main(int argc, char** argv) {
  const Bench::PrivateSettings settings;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ECRegisterCoreClasses();
  auto container = std::make_shared<ECObjectsContainer>();
  ECBaseObjectList objects;
  for (int i = 0; i < 15; ++i) {
    auto e = std::make_shared<ECEllipseObject>(container.get());
    const double a = i * 2 * M_PI / 15;
    e->setFrame(QRectF(200 + 60 * std::cos(a), 200 + 60 * std::sin(a), 120, 90));
    e->setFilters({std::make_shared<ECFillWithColorFilter>(QColor(40 + i * 10, 80, 160))});
    container->addObject(e);
    objects << e;
  }
  std::vector<double> combine;
  qsizetype ways = 0;
  for (int run = 0; run < 7; ++run) {
    QElapsedTimer timer;
    timer.start();
    auto* widget = new CombinePreviewWidget(container.get(), nullptr, objects);
    combine.push_back(timer.nsecsElapsed() / 1e6);
    ways = widget->combineSuggestions().size();
    delete widget;
  }
  std::printf("combine-suggestions-15-ms: %.1f ms\n", median(combine));
  std::fprintf(stderr, "(%lld ways kept of %lld)\n", qlonglong(ways), qlonglong(CombinePreviewWidget::allCombinesForObjects(objects).size()));

  auto rect = std::make_shared<ECRectObject>(container.get());
  rect->setFrame(QRectF(10, 10, 80, 60));
  container->addObject(rect);
  QList<const ECClassInfo*> fills;
  for (const ECClassInfo* c : ECBaseFilter::filterClassesForObjects({rect})) {
    if (ECBaseFilter::filterType(*c) == ECFilterTypeMaskReplacingFill) fills << c;
  }
  std::vector<double> chooser;
  for (int run = 0; run < 15; ++run) {
    QElapsedTimer timer;
    timer.start();
    auto* widget = new FilterSelectWidget(fills, rect, ECBaseObjectList{rect}, container.get(), false);
    const QSizeF size = widget->requiredSizeForEverythingVisibleForWidth(500);
    chooser.push_back(timer.nsecsElapsed() / 1e6);
    if (size.isEmpty()) return 1;
    delete widget;
  }
  std::printf("filter-select-open-ms: %.1f ms\n", median(chooser));
  container->teardown();

  // The templates preview: from the selection change the canvas reports to the preview image shown,
  // alternating between two sets of 100 objects so every run copies and draws afresh.
  const auto document = Bench::document(QSizeF(2000, 1500), 1000);
  auto layer = std::make_shared<ECCanvasRootLayer>();
  layer->setFrame(QRectF(0, 0, 1200, 900));
  layer->setDocument(document);
  const ECBaseObjectList all = document->objectsContainer()->objects();
  const ECBaseObjectList first = all.mid(100, 100), second = all.mid(600, 100);
  auto* templates = new ObjectTemplatesWidget(layer.get());
  std::vector<double> preview;
  for (int run = 0; run < 21; ++run) {
    templates->createTemplatePreviewImageView()->clear();
    QElapsedTimer timer;
    timer.start();
    layer->setSelectedObjects(run % 2 ? second : first);
    preview.push_back(timer.nsecsElapsed() / 1e6);
    if (templates->createTemplatePreviewImageView()->pixmap().isNull()) return 1;
  }
  std::printf("template-preview-100-ms: %.1f ms\n", median(preview));
  delete templates;
  layer->setDocument(nullptr);
  document->objectsContainer()->teardown();
  return 0;
}
