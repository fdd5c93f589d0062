// Render benchmarks. Prints "name: value unit" lines:
//   render-1000-objects-vs-rsvg   our time / rsvg-convert's time for the same 1,000-object scene at
//                                 2000 × 2000 (goal ≤ 0.5); both measured in this run
//   render-speedup-8-threads      single-thread time / eight-thread time of that render (goal ≥ 4)
//   thumbnail-256-ms              the whole emblora-thumbnailer process on a 30-object document (goal < 30)
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECObjectsContainer.h"
#include "ECStrokeFilter.h"
#include "ECUserDefaults.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstdio>

#include "ECEllipseObject.h"
#include "ECRectObject.h"

namespace {
// One scene object as plain data. containerFor and svgFor read the same list, so both renderers
// get identical frames, colours and angles; a new field has to be handled in both or the two
// pictures drift apart. The angle is in degrees, from -180 to 179.
struct Item {
  QRectF frame;
  bool ellipse;
  QColor a, b;
  double angle;
};

// Pseudo-random but repeatable: the seed is fixed, so a given count yields the same list on every
// run of a build.
QList<Item> scene(int count) {
  QList<Item> items;
  quint32 seed = 12345;
  auto next = [&seed](int n) {
    // quint32 arithmetic wraps modulo 2^32 by definition, so the overflow is intended. The result
    // skips the low 8 bits, which repeat with short periods in a generator of this kind.
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % quint32(n));
  };
  for (int i = 0; i < count; ++i) {
    const double w = 20 + next(120), h = 20 + next(120);
    // Sides run from 20 to 139, and the position is drawn below 500 minus the side, so each frame
    // stays on the 500 × 500 canvas: a width of 139 allows x from 0 to 360, which puts the right
    // edge at 499 at most. Even indexes become ellipses, odd ones rectangles.
    items.append({QRectF(next(int(500 - w)), next(int(500 - h)), w, h), i % 2 == 0, QColor::fromHsv(next(360), 180, 230),
                  QColor::fromHsv(next(360), 200, 150), double(next(360) - 180)});
  }
  return items;
}

ECRef<ECObjectsContainer> containerFor(const QList<Item>& items) {
  auto c = std::make_shared<ECObjectsContainer>();
  c->setSize(QSizeF(500, 500));
  for (const Item& it : items) {
    ECRef<ECBaseObject> o;
    if (it.ellipse) o = std::make_shared<ECEllipseObject>();
    else o = std::make_shared<ECRectObject>();
    o->setFrame(it.frame);
    auto g = std::make_shared<ECFillWithGradientFilter>();
    g->setAngle(it.angle);
    // The steps at 0 and 1 are the two stop offsets svgFor writes.
    g->gradient()->setGradientSteps({std::make_shared<ECGradientStep>(0, it.a), std::make_shared<ECGradientStep>(1, it.b)});
    o->addFilter(g);
    auto s = std::make_shared<ECStrokeFilter>();
    s->setWidth(2);
    // The same colour as #141428 in svgFor (20 is hex 14, 40 is hex 28); change both together, as
    // with the width of 2.
    s->setColor(QColor(20, 20, 40));
    o->addFilter(s);
    c->addObject(o);
  }
  return c;
}

// The same scene for rsvg-convert; the gradient runs along our angle convention over each bounding box.
QByteArray svgFor(const QList<Item>& items) {
  // The viewBox of 500 units on 2000 pixels scales by 4, the same as renderOnce drawing the
  // 500-point container at 2000 × 2000.
  QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='2000' height='2000' viewBox='0 0 500 500'>\n<defs>\n";
  for (int i = 0; i < items.size(); ++i) {
    // Gradient ends are fractions of the object's bounding box, SVG's default unit. Angle 0
    // becomes 90°, so dx is 0 and dy 0.5: the line runs from (0.5, 0) to (0.5, 1), top to bottom.
    // Angle -90 gives (0, 0.5) to (1, 0.5), left to right.
    const double a = (items[i].angle + 90) * M_PI / 180;
    const double dx = std::cos(a) / 2, dy = std::sin(a) / 2;
    svg += QStringLiteral("<linearGradient id='g%1' x1='%2' y1='%3' x2='%4' y2='%5'><stop offset='0' stop-color='%6'/><stop offset='1' stop-color='%7'/></linearGradient>\n")
               .arg(i).arg(0.5 - dx).arg(0.5 - dy).arg(0.5 + dx).arg(0.5 + dy).arg(items[i].a.name(), items[i].b.name()).toUtf8();
  }
  svg += "</defs>\n<rect width='500' height='500' fill='white'/>\n";
  for (int i = 0; i < items.size(); ++i) {
    const QRectF r = items[i].frame;
    if (items[i].ellipse) {
      svg += QStringLiteral("<ellipse cx='%1' cy='%2' rx='%3' ry='%4' fill='url(#g%5)' stroke='#141428' stroke-width='2'/>\n")
                 .arg(r.center().x()).arg(r.center().y()).arg(r.width() / 2).arg(r.height() / 2).arg(i).toUtf8();
    } else {
      svg += QStringLiteral("<rect x='%1' y='%2' width='%3' height='%4' fill='url(#g%5)' stroke='#141428' stroke-width='2'/>\n")
                 .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(i).toUtf8();
    }
  }
  return svg + "</svg>\n";
}

// Returns the fastest of the runs in milliseconds, since the minimum is the run least disturbed by
// other load on the machine. runs must be at least 1, or the starting value of 1e300 comes back.
double msFor(const std::function<void()>& work, int runs) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    work();
    best = std::min(best, t.nsecsElapsed() / 1e6);
  }
  return best;
}

void renderOnce(const ECRef<ECObjectsContainer>& c) {
  ECCompositor::imageFromObjectsContainer(c, QSizeF(2000, 2000), 1, 1, true, false);
}
}  // namespace

int main(int argc, char** argv) {
  // Qt reads this variable while the application object is constructed, so it has to be set first.
  // A platform the caller has already chosen is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ECUserDefaults::useVolatileStandardUserDefaults();
  ECRegisterCoreClasses();
  QTemporaryDir dir;
  const auto items = scene(1000);
  const auto container = containerFor(items);

  QThreadPool::globalInstance()->setMaxThreadCount(8);
  // An untimed render first, so that one-time set-up costs fall into neither the eight-thread nor
  // the single-thread figure.
  renderOnce(container);
  const double ours = msFor([&] { renderOnce(container); }, 3);
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  const double single = msFor([&] { renderOnce(container); }, 2);
  QThreadPool::globalInstance()->setMaxThreadCount(8);
  // Above 1 means eight threads are faster: 400 ms alone against 80 ms with eight prints 5.00.
  std::printf("render-speedup-8-threads: %.2f x\n", single / ours);

  const QString svgPath = dir.filePath("scene.svg");
  QFile svg(svgPath);
  if (svg.open(QIODevice::WriteOnly)) svg.write(svgFor(items));
  // Closing flushes the buffered text to disk before another process opens the file.
  svg.close();
  const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
  if (rsvg.isEmpty()) {
    std::printf("render-1000-objects-vs-rsvg: unavailable (rsvg-convert not installed)\n");
  } else {
    // execute blocks until the process exits, so this time spans its start, the reading of the SVG
    // and the writing of the PNG.
    const double theirs = msFor([&] { QProcess::execute(rsvg, {svgPath, QStringLiteral("-o"), dir.filePath("rsvg.png")}); }, 2);
    std::printf("render-1000-objects-vs-rsvg: %.3f ratio\n", ours / theirs);
  }

  // A 30-object document for the thumbnailer process.
  auto document = std::make_shared<ECDocument>();
  document->setObjectsContainer(containerFor(scene(30)));
  const QString docPath = dir.filePath("thirty.emblora");
  const auto error = ECDocument::writeDocumentToPath(document.get(), docPath);
  // Adjacent literals are joined by the compiler, so EMBLORA_BINARY_DIR must be defined as a
  // quoted string by the build.
  const QString thumbnailer = QStringLiteral(EMBLORA_BINARY_DIR "/bin/emblora-thumbnailer");
  if (error || !QFile::exists(thumbnailer)) {
    std::printf("thumbnail-256-ms: unavailable\n");
  } else {
    // Each run writes a new file, as the desktop asks for: replacing a file costs the file system a flush.
    int run = 0;
    const double ms = msFor(
        [&] {
          const QString out = dir.filePath(QStringLiteral("t%1.png").arg(run++));
          QProcess::execute(thumbnailer, {QStringLiteral("-s"), QStringLiteral("256"), docPath, out});
        },
        5);
    std::printf("thumbnail-256-ms: %.1f ms\n", ms);
  }
  return 0;
}
