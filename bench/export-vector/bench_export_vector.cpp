// Vector export benchmarks. Prints "name: value unit" lines:
//   pdf-1000-objects-ms   writing the PDF of a 1,000-object document (goal < 300)
//   svg-1000-objects-ms   writing the SVG of the same document (goal < 300)
//   eps-1000-objects-ms   writing the EPS of it (no goal; poppler's conversion included)
// Each figure is the median of five runs, after one warm-up run.
#include "ECClassInfo.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECStrokeFilter.h"
#include "ECVectorExportRequest.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
// Shapes with gradient fills and strokes spread over the canvas, every tenth with a solid fill.
ECRef<ECObjectsContainer> document(int count) {
  auto c = std::make_shared<ECObjectsContainer>();
  c->setSize(QSizeF(1000, 1000));
  quint32 seed = 987654321;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % quint32(n));
  };
  for (int i = 0; i < count; ++i) {
    ECRef<ECBaseObject> o;
    if (i % 2) o = std::make_shared<ECEllipseObject>();
    else o = std::make_shared<ECRectObject>();
    const double w = 10 + next(150), h = 10 + next(150);
    o->setFrame(QRectF(next(int(1000 - w)), next(int(1000 - h)), w, h));
    if (i % 10 == 0) {
      auto f = std::make_shared<ECFillWithColorFilter>();
      f->setColor(QColor::fromHsv(next(360), 200, 220));
      o->addFilter(f);
    } else {
      auto g = std::make_shared<ECFillWithGradientFilter>();
      g->setGradientType(i % 3 == 0 ? ECGradientRadial : ECGradientLinear);
      g->setAngle(next(360) - 180);
      g->gradient()->setGradientSteps({std::make_shared<ECGradientStep>(0, QColor::fromHsv(next(360), 180, 230)),
                                       std::make_shared<ECGradientStep>(1, QColor::fromHsv(next(360), 200, 150))});
      o->addFilter(g);
    }
    auto s = std::make_shared<ECStrokeFilter>();
    s->setWidth(1 + next(4));
    o->addFilter(s);
    c->addObject(o);
  }
  return c;
}

double medianMs(const std::function<bool()>& run) {
  if (!run()) return -1;  // warm-up; a failure shows as a negative figure
  QList<double> times;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer t;
    t.start();
    if (!run()) return -1;
    times.append(t.nsecsElapsed() / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[2];
}
}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ECRegisterCoreClasses();
  QTemporaryDir dir;
  ECVectorExportRequest request;
  request.container = document(1000);
  request.backgroundColor = Qt::white;
  struct Format {
    const char* name;
    std::optional<ECError> (*write)(const ECVectorExportRequest&, const QString&);
    const char* file;
  };
  const Format formats[] = {{"pdf-1000-objects-ms", &ECWritePDFFile, "/doc.pdf"},
                            {"svg-1000-objects-ms", &ECWriteSVGFile, "/doc.svg"},
                            {"eps-1000-objects-ms", &ECWriteEPSFile, "/doc.eps"}};
  for (const Format& f : formats) {
    const QString path = dir.path() + QString::fromLatin1(f.file);
    const double ms = medianMs([&] {
      const auto error = f.write(request, path);
      if (error) std::fprintf(stderr, "%s: %s\n", f.name, qPrintable(error->localizedFailureReason));
      return !error;
    });
    std::printf("%s: %.1f ms\n", f.name, ms);
    std::fflush(stdout);
  }
  return 0;
}
