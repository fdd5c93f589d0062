// Document layer figures over the benchmarks' drawing of N objects (EMBLORA_BENCH_OBJECTS, 1,000 unless
// set): saving and opening it with 5 MB of images, archiving in memory, copying a container, the clipboard's
// data of the whole selection written and read, the memory an object's model takes and the whole process's
// resident bytes per object; and at the default size writing a value with undo and saving and opening
// 100,000 circles imported from an SVG.
#include "../support/BenchDrawing.h"
#include "ECDocument.h"
#include "ECGroupObject.h"
#include "ECImageObject.h"
#include "ECLabel.h"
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
#include <QThreadPool>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <unistd.h>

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

// The drawing of count objects and, with images, ten noise images of about 0.5 MB of PNG each among them;
// every tenth top-level object carries a label.
ECRef<ECDocument> makeDocument(int count, bool withImages) {
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECObjectsContainer* c = document->objectsContainer();
  c->setSize(QSizeF(1800, 1000));
  auto label = std::make_shared<ECLabel>();
  c->addLabel(label);
  const int images = withImages ? 10 : 0;
  for (int i = 0; i < images; ++i) {
    auto image = std::make_shared<ECImageObject>();
    image->setImageRefFromPlatformImage(noisyImage(400, quint32(i + 1)));
    image->imageData();  // an opened or saved document has its encoded form already
    c->addObject(image);
  }
  const Bench::Drawing drawing = Bench::addDrawing(c, count - images);
  for (qsizetype i = 0; i < drawing.topLevel.size(); i += 10) drawing.topLevel[i]->setAssignedLabel(label);
  return document;
}

// Heap bytes in use: what a drawing built now adds to the process, whatever earlier work left free for
// reuse (the resident size does not grow while freed pages are taken again).
double heapBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks) + double(info.hblkhd);
}

// The process's resident bytes, as the system counts them.
double residentBytes() {
  QFile status(QStringLiteral("/proc/self/statm"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = status.readAll().simplified().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
}

// 100,000 circles, each with its own colour, through the SVG importer (a tenth of what a document may hold:
// the figures' names and goals are of this size).
constexpr int kLargeCount = 100000;
ECRef<ECDocument> makeLargeDocument() {
  const QByteArray svg = EmbloraTest::svgOfCircles(kLargeCount);
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECSVGImporter importer(svg, document->objectsContainer());
  const auto failure = importer.import();
  importer.teardown();
  if (failure) return nullptr;
  return document;
}

void print(const QByteArray& name, double value, const char* unit) {
  std::printf("%s: %.3f %s\n", name.constData(), value, unit);
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  const QString path = EmbloraTest::makeTempDir(QStringLiteral("bench")) + QStringLiteral("/bench.emblora");

  const int count = Bench::objectCount();
  auto sized = [count](const char* pattern) { return Bench::sizedName(pattern, count); };
  bool failed = false;
  // Whole-process memory per object: the resident size with the drawing opened, over the empty
  // application's. Measured first, so that little freed memory is about; what making and saving the drawing
  // leaves free is given back before it is opened (what cannot be stays counted).
  {
    const double empty = residentBytes();
    {
      const auto made = makeDocument(count, false);
      failed |= bool(ECDocument::writeDocumentToPath(made.get(), path));
    }
    malloc_trim(0);
    const auto opened = ECDocument::unarchiveDocumentFromPath(path);
    failed |= !opened;
    QThreadPool::globalInstance()->waitForDone();  // the parsed text is freed on a worker
    print(sized("bytes-per-object-%d"), (residentBytes() - empty) / count, "B");
  }
  {
    const auto withImages = makeDocument(count, true);
    const double imageBytes = ECDocument::archiveDocument(withImages.get()).size() / 1e6;
    print(sized("save-%d-ms"),
          medianMs(5, [&] { failed |= bool(ECDocument::writeDocumentToPath(withImages.get(), path)); }), "ms");
    print(sized("open-%d-ms"), medianOpenMs(5, path, &failed), "ms");
    print(sized("save-%d-file-mb"), imageBytes, "MB");
    // The parts of saving: the package in memory (thumbnail included), and the thumbnail alone.
    print(sized("save-%d-archive-only-ms"), medianMs(5, [&] { ECDocument::archiveDocument(withImages.get()); }), "ms");
    print(sized("save-%d-thumbnail-ms"), medianMs(5, [&] { ECDocument::renderThumbnail(*withImages); }), "ms");
  }

  // Memory: what building the drawing adds to the heap, per object.
  const double heapBefore = heapBytesInUse();
  const auto plain = makeDocument(count, false);
  const double perObject = (heapBytesInUse() - heapBefore) / count;
  // The model alone; what drawing it adds (planes, caches) is not in this figure.
  print(sized("model-bytes-per-object-%d"), perObject, "B");
  QByteArray bytes;
  print(sized("archive-%d-ms"), medianMs(7, [&] { bytes = ECDocument::archiveDocument(plain.get()); }), "ms");
  print(sized("unarchive-%d-ms"), medianMs(7, [&] { ECDocument::unarchiveDocumentWithData(bytes); }), "ms");
  print(sized("copy-%d-ms"), medianMs(9, [&] { plain->objectsContainer()->copyContainer(); }), "ms");
  // The clipboard's data of everything selected (a selected group carries its members, so a copy after select
  // all writes the top-level objects), and reading it back as paste does before inserting.
  const ECBaseObjectList selected = plain->objectsContainer()->objects();
  QByteArray copied;
  print(sized("clipboard-copy-%d-ms"),
        medianMs(7, [&] { copied = ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects(selected); }), "ms");
  print(sized("clipboard-read-%d-ms"),
        medianMs(7, [&] { failed |= plain->objectsContainer()->objectsFromPasteboardData(copied).isEmpty(); }), "ms");
  if (count != 1000) {  // the figures below do not depend on the drawing's size
    QFile::remove(path);
    return failed ? 1 : 0;
  }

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
