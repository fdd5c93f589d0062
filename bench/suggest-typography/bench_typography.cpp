// Typography suggestions for "Northwind Coffee Roasters", "NCR", "Since 1998", and the styled variants of
// one of its wordmarks: each from the call to the completion on the main thread (median of several runs).
// Prints "typography-suggestions-ms" and "typography-styles-ms".
#include "../support/BenchTiming.h"
#include "ECClassInfo.h"
#include "ECFontCatalogue.h"
#include "ECObjectsContainerNameTypographySuggestionsGenerator.h"
#include "ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ECRegisterCoreClasses();
  // Waiting here keeps the loading of the fonts out of the first run's time.
  if (!ECFontCatalogue::sharedCatalogue()->waitUntilLoaded()) return 1;
  auto input = std::make_shared<ECObjectsContainerNameTypographySuggestionsGeneratorInput>();
  input->nameComponent()->setText(QStringLiteral("Northwind Coffee Roasters"));
  input->initialsComponent()->setText(QStringLiteral("NCR"));
  input->taglineComponent()->setText(QStringLiteral("Since 1998"));
  std::vector<double> runs;
  // Overwritten by each run that has results, so the styled variants below start from the first
  // result of the last run, seed 7.
  ECTypographyResultRef wordmark;
  for (int i = 0; i < 7; ++i) {
    // A new generator per run, built before the clock starts. The seeds 1 to 7 are fixed, so each
    // execution of the program asks for the same series.
    ECObjectsContainerNameTypographySuggestionsGenerator generator(input);
    generator.setSeed(quint64(i + 1));
    bool done = false;
    qsizetype count = 0;
    QElapsedTimer t;
    t.start();
    // The handler writes to locals of this iteration by reference, so the iteration must not end
    // before it has run. The loop below keeps events flowing until then, and done is set last,
    // after count and wordmark.
    generator.generateWithCompletionHandler([&](QList<ECTypographyResultRef> results) {
      count = results.size();
      if (!results.isEmpty()) wordmark = results.first();
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    runs.push_back(double(t.nsecsElapsed()) / 1e6);
    if (count == 0) {
      std::fprintf(stderr, "no suggestions\n");
      return 1;
    }
  }
  std::printf("typography-suggestions-ms: %.1f ms\n", Bench::median(runs));

  std::vector<double> styles;
  for (int i = 0; i < 7; ++i) {
    ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager manager(wordmark);
    manager.setSeed(quint64(i + 1));
    // Doubles as the completion flag: -1 means still waiting, while 0 means finished without a
    // variant, which ends the program with an error below.
    qsizetype count = -1;
    QElapsedTimer t;
    t.start();
    manager.generateWithCompletionHandler([&](QList<ECTypographyResultRef> results) { count = results.size(); });
    while (count < 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    styles.push_back(double(t.nsecsElapsed()) / 1e6);
    if (count == 0) {
      std::fprintf(stderr, "no styled variants\n");
      return 1;
    }
  }
  // With seven runs the median is the fourth smallest time.
  std::printf("typography-styles-ms: %.1f ms\n", Bench::median(styles));
  return 0;
}
