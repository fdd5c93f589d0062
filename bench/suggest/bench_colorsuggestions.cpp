// The colour design suggestion generator: from start on a 1,000-object design of 30 colours to the report
// of 7 suggestions.
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECObjectsContainerColorDesignSuggestionGenerator.h"
#include "ECRectObject.h"
#include "ECShadowFilters.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>

namespace {
// Turns the generator's final report into the end of the local event loop. Partial updates are
// ignored, so the measured time runs to the complete set.
struct Reporter : ECObjectsContainerColorDesignSuggestionGeneratorDelegate {
  QEventLoop* loop = nullptr;
  void designSuggestionGeneratorDelegateDidRegenerateAllSuggestions(
      ECObjectsContainerColorDesignSuggestionGenerator*) override {
    if (loop) loop->quit();
  }
  void designSuggestionGeneratorDelegateDidUpdateSuggestions(
      ECObjectsContainerColorDesignSuggestionGenerator*) override {}
};

// Saturation and brightness repeat every 3 and 5 objects, and both divide 30, so with 30 colours
// the design holds exactly 30: objects 1 and 31 both get hue 12, saturation 190 and value 145. The
// remainders keep each 30-point square inside the 800 × 600 canvas, the furthest edges being 789
// and 589.
ECRef<ECDocument> makeDesign(int objects, int colours) {
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECObjectsContainer* c = document->objectsContainer();
  c->setSize(QSizeF(800, 600));
  for (int i = 0; i < objects; ++i) {
    auto o = std::make_shared<ECRectObject>(c);
    o->setFrame(QRectF((i * 37) % 760, (i * 53) % 560, 30, 30));
    o->addFilter(std::make_shared<ECFillWithColorFilter>(
        QColor::fromHsv((i % colours) * 360 / colours, 160 + (i % 3) * 30, 120 + (i % 5) * 25)));
    c->addObject(o);
  }
  return document;
}
}  // namespace

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  const auto design = makeDesign(1000, 30);
  QList<double> runs;
  for (int run = 0; run < 9; ++run) {
    Reporter reporter;
    QEventLoop loop;
    reporter.loop = &loop;
    QElapsedTimer t;
    t.start();
    // Declared after the reporter and the loop, so it is destroyed before them. Its construction
    // is part of the measured time.
    ECObjectsContainerColorDesignSuggestionGenerator generator(design->objectsContainerRef(), &reporter);
    generator.start();
    // A quit() issued before exec() has no effect, so the report must arrive through events after
    // start() has returned.
    loop.exec();
    runs.append(t.nsecsElapsed() / 1e6);
    if (generator.suggestions().size() != 7) {
      std::fprintf(stderr, "expected 7 suggestions, got %d\n", int(generator.suggestions().size()));
      return 1;
    }
  }
  std::sort(runs.begin(), runs.end());
  std::printf("color-suggestions-generate-1000-ms: %.3f ms\n", runs[runs.size() / 2]);
  design->teardown();
  return 0;
}
