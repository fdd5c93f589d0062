/*
 * Feeds raw bytes to each reader of outside data and reports whether they were accepted and could
 * be drawn. Most entries follow one path: parse, return false on refusal, put the result on a
 * small canvas, draw it through the compositor and tear everything down. The thumbnail entry goes
 * through files instead, as its interface takes paths. The table at the end ties each entry to a
 * name and to the kind of input the mutator may assume. prepare() has to run once before any
 * entry.
 */
#include "EmbloraFuzzEntries.h"

#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECError.h"
#include "ECFilterPreset.h"
#include "ECImageObject.h"
#include "ECObjectsContainer.h"
#include "ECPackage.h"
#include "ECPathBrush.h"
#include "ECRectObject.h"
#include "ECSVGImporter.h"
#include "ECUserDefaults.h"
#include "EmbloraThumbnailPlugin.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
// Side of both the canvas and the bitmap, kept small so that a single run stays cheap.
constexpr double kDrawnSide = 96;

// What a reader made, drawn as a preview would draw it.
bool drawn(const ECRef<ECObjectsContainer>& container) {
  // A null container counts as a refusal, so callers may pass on whatever their reader gave them.
  if (!container) return false;
  const auto image = ECCompositor::imageFromUnsharedObjectsContainer(container, QSizeF(kDrawnSide, kDrawnSide), 1, 1, true, false);
  return image && !image->isNull();
}

ECRef<ECObjectsContainer> squareCanvas() {
  auto container = std::make_shared<ECObjectsContainer>();
  container->setSize(QSizeF(kDrawnSide, kDrawnSide));
  return container;
}

// An object on a canvas of its own, drawn and torn down.
bool drawnAlone(const ECRef<ECBaseObject>& object) {
  const auto container = squareCanvas();
  container->addObject(object);
  // The result is kept in a variable because the container must be torn down after drawing,
  // whether that succeeded or not.
  const bool ok = drawn(container);
  container->teardown();
  return ok;
}

ECRef<ECRectObject> square() {
  auto rect = std::make_shared<ECRectObject>();
  // An inset of 8 on every side: 96 - 16 leaves a square of 80 by 80.
  rect->setFrame(QRectF(8, 8, kDrawnSide - 16, kDrawnSide - 16));
  return rect;
}

bool document(const QByteArray& data) {
  ECError error;
  const auto doc = ECDocument::unarchiveDocumentWithData(data, &error);
  if (!doc) return false;
  const bool ok = drawn(doc->objectsContainerRef());
  doc->teardown();
  return ok;
}

// A document's contents (its document.json) packaged as saving packages them: the fuzzer mutates the JSON
// text itself, which mutations of a whole package seldom reach.
bool contents(const QByteArray& data) {
  QString problem;
  // A failed write gives an empty package, which counts as a refusal; the text in problem is
  // dropped.
  const QByteArray package = ECPackage::write(ECDocument::mimeType.toUtf8(), {{QStringLiteral("document.json"), data, false}}, &problem);
  return !package.isEmpty() && document(package);
}

bool pasteboard(const QByteArray& data) {
  const auto container = squareCanvas();
  ECError error;
  // Drawing is skipped when nothing was inserted, but the teardown below runs in both cases.
  const bool ok = !container->insertObjectsFromPasteboardFromData(data, &error).isEmpty() && drawn(container);
  container->teardown();
  return ok;
}

bool preset(const QByteArray& data) {
  ECError error;
  const auto p = ECFilterPreset::presetFromData(data, &error);
  if (!p) return false;
  const auto rect = square();
  p->applyToObject(rect);
  return drawnAlone(rect);
}

bool brush(const QByteArray& data) {
  ECError error;
  const auto b = ECPathBrush::brushFromData(data, &error);
  if (!b) return false;
  const auto rect = square();
  // The outline is switched on together with the brush, so that there is a stroke for it to draw.
  rect->setDrawsOutline(true);
  rect->setBrush(b);
  return drawnAlone(rect);
}

bool svg(const QByteArray& data) {
  const auto container = std::make_shared<ECObjectsContainer>();
  // The importer gets a bare pointer, so the container has to outlive it; it is torn down first
  // for the same reason.
  ECSVGImporter importer(data, container.get());
  // import() tests true when it failed, hence the negation.
  const bool ok = !importer.import() && drawn(container);
  importer.teardown();
  container->teardown();
  return ok;
}

bool image(const QByteArray& data) {
  auto object = std::make_shared<ECImageObject>();
  object->setValueForKey(QStringLiteral("imageData"), data);
  // Bytes that yield no image leave the reference null, and the entry ends before drawing.
  if (object->imageRef().isNull()) return false;
  object->setFrame(QRectF(0, 0, kDrawnSide, kDrawnSide));
  return drawnAlone(object);
}

// The thumbnailer's own entry, on a file as the desktop hands it over.
bool thumbnail(const QByteArray& data) {
  // One directory serves the whole process, and its unique name keeps fuzzers running side by side
  // out of each other's files.
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/emblora-fuzz-XXXXXX"));
  const QString input = dir.filePath(QStringLiteral("input.emblora")), output = dir.filePath(QStringLiteral("output.png"));
  QFile file(input);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) return false;
  // Closing flushes the buffered bytes before the thumbnailer opens the file by its path.
  file.close();
  // The request holds only pointers into these arrays, so they must stay alive until the call
  // returns.
  const QByteArray in = QFile::encodeName(input), out = QFile::encodeName(output);
  EmbloraThumbnailRequest request{in.constData(), out.constData(), int(kDrawnSide), 0, nullptr};
  const bool ok = GenerateThumbnailForURL(&request) == EmbloraThumbnailOK;
  // The next run uses the same path and must not find this run's picture there.
  QFile::remove(output);
  return ok;
}

using EmbloraFuzz::Input;
// Entries without a third value keep the default, Input::Bytes, and so get byte mutations only.
const QList<EmbloraFuzz::Target> kTargets = {{"document", &document, Input::DocumentPackage},
                                             {"contents", &contents, Input::Json},
                                             {"pasteboard", &pasteboard, Input::PasteboardPackage},
                                             {"preset", &preset, Input::Json},
                                             {"brush", &brush, Input::Json},
                                             {"svg", &svg},
                                             {"image", &image},
                                             {"thumbnail", &thumbnail, Input::DocumentPackage}};
}  // namespace

namespace EmbloraFuzz {
const QList<Target>& targets() { return kTargets; }

// The pointer leads into the constant table, so it stays valid for the life of the process. An
// unknown name gives null.
const Target* target(const QString& name) {
  for (const Target& t : kTargets) {
    if (name == QLatin1String(t.name)) return &t;
  }
  return nullptr;
}

void prepare() {
  // Settings are made volatile before the classes are registered, so nothing a run does is stored
  // for the user.
  ECUserDefaults::useVolatileStandardUserDefaults();
  ECRegisterCoreClasses();
}
}  // namespace EmbloraFuzz
