// Document layer figures: saving and opening a 1,000-object document with 5 MB of images, archiving in
// memory, copying a container and writing a value with undo; saving and opening the largest document the
// limits allow, 100,000 circles imported from an SVG.
#include "ECDocument.h"
#include "ECGroupObject.h"
#include "ECImageObject.h"
#include "ECLabel.h"
#include "ECLimits.h"
#include "ECObjectsContainer.h"
#include "ECSVGImporter.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <cstdio>
#include <functional>

namespace {
// Median of several measurements.
double median(int runs, const std::function<double()>& measure) {
  QList<double> values;
  for (int i = 0; i < runs; ++i) values.append(measure());
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Median of several runs, in milliseconds.
double medianMs(int runs, const std::function<void()>& work) {
  return median(runs, [&] {
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
  });
}

// Opening ends with the document in hand: closing it (freeing its objects) is timed by nobody.
double medianOpenMs(int runs, const QString& path, bool* failed) {
  return median(runs, [&] {
    QElapsedTimer t;
    t.start();
    const auto document = ECDocument::unarchiveDocumentFromPath(path);
    const double ms = t.nsecsElapsed() / 1e6;
    *failed |= !document;
    return ms;
  });
}

// Noise keeps PNG from shrinking the images to nothing, so the byte count is real.
QImage noisyImage(int side, quint32 seed) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  QRandomGenerator gen(seed);
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < side; ++x) line[x] = 0xff000000u | (gen.generate() & 0xffffffu);
  }
  return image;
}

// 1,000 objects: groups of four plain objects and, with images, ten noise images of about 0.5 MB of PNG each.
ECRef<ECDocument> makeDocument(bool withImages) {
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECObjectsContainer* c = document->objectsContainer();
  auto label = std::make_shared<ECLabel>();
  c->addLabel(label);
  int count = 0;
  if (withImages) {
    for (int i = 0; i < 10; ++i, ++count) {
      auto image = std::make_shared<ECImageObject>();
      image->setImageRefFromPlatformImage(noisyImage(400, quint32(i + 1)));
      image->imageData();  // an opened or saved document has its encoded form already
      c->addObject(image);
    }
  }
  while (count < 1000) {
    auto group = std::make_shared<ECGroupObject>();
    ++count;
    for (int k = 0; k < 4 && count < 1000; ++k, ++count) {
      auto o = std::make_shared<ECBaseObject>();
      o->setFrame(QRectF(count % 400, count / 3, 20 + k, 30));
      o->setRotation(count % 360);
      o->setUserName(QStringLiteral("Object %1").arg(count));
      if (k == 0) o->setAssignedLabel(label);
      group->addSubObject(o);
    }
    c->addObject(group);
  }
  return document;
}

// As many circles as a document may hold, each with its own colour, through the SVG importer.
ECRef<ECDocument> makeLargeDocument() {
  const QByteArray svg = EmbloraTest::svgOfCircles(ECLimits::maxObjects);
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECSVGImporter importer(svg, document->objectsContainer());
  const auto failure = importer.import();
  importer.teardown();
  if (failure) return nullptr;
  return document;
}

void print(const char* name, double value, const char* unit) {
  std::printf("%s: %.3f %s\n", name, value, unit);
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  const QString path = EmbloraTest::makeTempDir(QStringLiteral("bench")) + QStringLiteral("/bench.emblora");

  const auto withImages = makeDocument(true);
  const double imageBytes = ECDocument::archiveDocument(withImages.get()).size() / 1e6;
  print("save-1000-ms", medianMs(5, [&] { ECDocument::writeDocumentToPath(withImages.get(), path); }), "ms");
  bool failed = false;
  print("open-1000-ms", medianOpenMs(5, path, &failed), "ms");
  print("save-1000-file-mb", imageBytes, "MB");
  // The parts of saving: the package in memory (thumbnail included), and the thumbnail alone.
  print("save-1000-archive-only-ms", medianMs(5, [&] { ECDocument::archiveDocument(withImages.get()); }), "ms");
  print("save-1000-thumbnail-ms", medianMs(5, [&] { ECDocument::renderThumbnail(*withImages); }), "ms");

  const auto plain = makeDocument(false);
  QByteArray bytes;
  print("archive-1000-ms", medianMs(7, [&] { bytes = ECDocument::archiveDocument(plain.get()); }), "ms");
  print("unarchive-1000-ms", medianMs(7, [&] { ECDocument::unarchiveDocumentWithData(bytes); }), "ms");
  print("copy-1000-ms", medianMs(9, [&] { plain->objectsContainer()->copyContainer(); }), "ms");

  ECUndoManager undo;
  undo.setGroupsByEvent(false);
  plain->objectsContainer()->setUndoManager(&undo);
  const auto target = plain->objectsContainer()->objects().first();
  constexpr int calls = 20000;
  const double total = medianMs(3, [&] {
    ECUndoGroupGuard group(&undo);
    for (int i = 0; i < calls; ++i) target->setValueForKey(QStringLiteral("opacity"), (i % 100) / 100.0 + 0.001);
  });
  print("set-value-us", total * 1000.0 / calls, "us");

  const auto large = makeLargeDocument();
  if (!large) {
    std::fprintf(stderr, "the 100,000 circles did not import\n");
    return 1;
  }
  print("save-100000-objects-ms", medianMs(3, [&] { failed |= bool(ECDocument::writeDocumentToPath(large.get(), path)); }), "ms");
  print("open-100000-objects-ms", medianOpenMs(3, path, &failed), "ms");
  print("save-100000-objects-file-mb", QFileInfo(path).size() / 1e6, "MB");
  // Where saving spends its time, as for the 1,000 objects.
  print("save-100000-objects-archive-only-ms", medianMs(1, [&] { ECDocument::archiveDocument(large.get()); }), "ms");
  print("save-100000-objects-thumbnail-ms", medianMs(1, [&] { ECDocument::renderThumbnail(*large); }), "ms");
  QFile::remove(path);
  if (failed) {
    std::fprintf(stderr, "a document did not save or open\n");
    return 1;
  }
  return 0;
}
