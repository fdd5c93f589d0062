// Reading and writing ".emblora" packages.
#include "ECArchiveCoder.h"
#include "ECAtomicFile.h"
#include "ECBaseObject.h"
#include "ECBoundedRead.h"
#include "ECDocument.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECExportControllerJobContainer.h"
#include "ECInstanceObject.h"
#include "ECJsonNodes.h"
#include "ECLocalized.h"
#include "ECLogging.h"
#include "ECObjectsContainer.h"
#include "ECParallel.h"
#include "ECPackage.h"
#include "ECPattern.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>
#include <utility>

namespace {
const QString kDocumentEntry = QStringLiteral("document.json");
const QString kThumbnailEntry = QStringLiteral("Thumbnails/thumbnail.png");
const QString kFormat = QStringLiteral("emblora");

QString text(const char* key) { return ECLocalizedString(QLatin1String(key)); }

ECError readError(const QString& reason) {
  ECError e = ECError::make(ECErrorDomain::Document, 200, text("_DocumentError_CouldNotOpen"), reason);
  e.localizedRecoverySuggestion = text("_DocumentError_OpenRecovery");
  return e;
}

ECError writeError(const QString& reason) {
  return ECError::make(ECErrorDomain::Document, 300, text("_DocumentError_CouldNotSave"), reason);
}

QMutex& rendererMutex() {
  static QMutex m;
  return m;
}
ECDocument::ThumbnailRenderer& customRenderer() {
  static ECDocument::ThumbnailRenderer r;
  return r;
}

QImage plainThumbnail(const ECDocument& document, int maxSide) {
  const ECObjectsContainer* container = document.objectsContainer();
  if (!container || maxSide <= 0) return {};
  const QSizeF canvas = container->size();
  const double scale = std::min(maxSide / canvas.width(), maxSide / canvas.height());
  const QSize pixels(std::max(1, int(std::ceil(canvas.width() * scale))), std::max(1, int(std::ceil(canvas.height() * scale))));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(container->backgroundColor());
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale, scale);
  p.setClipRect(QRectF(QPointF(0, 0), canvas));
  for (const auto& o : container->objects()) {
    if (!o->enabled()) continue;
    p.save();
    p.setOpacity(o->opacity());
    o->drawContent(p);
    p.restore();
  }
  return image;
}

// Top-level objects from which saving checks the instances' limits on a thread of its own.
constexpr qsizetype kObjectsCheckedAside = 1024;

// work's answer to come: on a thread of its own where asked and one can be had, else worked out when asked for.
template <class Work>
auto aside(Work work, bool onItsOwn) {
  if (onItsOwn) {
    try {
      return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
    }
  }
  return std::async(std::launch::deferred, work);
}

QByteArray pngBytes(const QImage& image) {
  QByteArray bytes;
  if (image.isNull()) return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}
}  // namespace

// Access to the document's private stored data for the reader.
struct ECDocumentArchive {
  static void setRead(ECDocument& d, int version, int unit, const QVariantMap& printInfo) {
    d.m_documentVersion = version;
    d.m_measurementUnit = unit;
    d.m_printInfoData = printInfo;
  }
  static const QVariantMap& printInfoData(const ECDocument& d) { return d.m_printInfoData; }
};

void ECDocument::setThumbnailRenderer(ThumbnailRenderer renderer) {
  QMutexLocker locker(&rendererMutex());
  customRenderer() = std::move(renderer);
}

QImage ECDocument::renderThumbnail(const ECDocument& document, int maxSide) {
  ThumbnailRenderer renderer;
  {
    QMutexLocker locker(&rendererMutex());
    renderer = customRenderer();
  }
  const int side = std::clamp(maxSide, 1, ECLimits::maxPreviewSide);
  return renderer ? renderer(document, side) : plainThumbnail(document, side);
}

QByteArray ECDocument::archiveDocument(const ECDocument* document, ECError* error, const ECArchiveLimits& limits, bool withThumbnail) {
  if (!document || !document->objectsContainer()) {
    ecSetError(error, writeError(text("_DocumentError_NothingToSave")));
    return {};
  }
  // The thumbnail is drawn on a thread of its own while the contents are written; both only read the
  // document, which its owner does not change before this returns. Qt's raster engine hands large fills to
  // the global pool and waits for them unless it runs in that pool: a caller in the pool (the thumbnailer
  // keeps one thread) would wait here for a thread that waits for the caller's, so it draws inline.
  const auto draw = [document, withThumbnail] { return withThumbnail ? pngBytes(renderThumbnail(*document, thumbnailSide)) : QByteArray(); };
  std::future<QByteArray> thumbnail =
      aside(draw, withThumbnail && !QThreadPool::globalInstance()->contains(QThread::currentThread()));
  // Whether the instances stay within the limits is asked meanwhile too, of a large drawing (a walk over
  // every object that otherwise waited for the contents).
  const ECBaseObjectList& objects = document->objectsContainer()->objects();
  std::future<QString> instanceProblem =
      aside([&objects, &limits] { return ECInstanceObject::limitProblemForStoringObjects(objects, limits); },
            objects.size() >= kObjectsCheckedAside);

  ECArchiveWriter writer(limits);
  QByteArray json;
  ECJsonWriter out(&json);
  out.beginObject();
  out.key(QLatin1StringView("format"));
  out.value(kFormat);
  out.key(QLatin1StringView("version"));
  out.value(double(currentDocumentVersion));
  out.key(QLatin1StringView("document"));
  out.beginObject();
  out.key(QLatin1StringView("measurementUnit"));
  out.value(double(document->measurementUnit()));
  const QVariantMap& printInfo = ECDocumentArchive::printInfoData(*document);
  if (!printInfo.isEmpty()) {
    out.key(QLatin1StringView("printInfo"));
    out.value(QJsonValue(QJsonObject::fromVariantMap(printInfo)));
  }
  out.endObject();
  out.key(QLatin1StringView("objectsContainer"));
  writer.writeObject(*document->objectsContainer(), out);
  // After the container: the jobs' objects are counted and identified after its objects, as they are read.
  const QJsonObject exportJobs = document->exportControllerJobContainer()->archive(writer);
  if (!exportJobs.isEmpty()) {
    out.key(QLatin1StringView("exportJobs"));
    out.value(QJsonValue(exportJobs));
  }
  out.endObject();
  const QString instancesProblem = instanceProblem.get();
  const QString problem = writer.failed() ? writer.errorText() : instancesProblem;
  if (!problem.isEmpty()) {
    // Refused before anything is written: the reader would refuse the file.
    ECError e = writeError(problem);
    e.localizedRecoverySuggestion = ECLocalizedString(QStringLiteral("_ECArchive_OverLimitsSuggestion"));
    ecSetError(error, e);
    return {};
  }

  // The contents and resources are compressed and added while the thumbnail is still being drawn; the
  // contents' text goes as soon as it is in the package.
  ECPackage::Writer package(mimeType.toUtf8());
  package.add({kDocumentEntry, std::exchange(json, QByteArray()), true});
  for (const ECPackageEntry& resource : writer.resourceEntries()) package.add(resource);
  const QByteArray thumbnailPng = thumbnail.get();
  if (!thumbnailPng.isEmpty()) package.add({kThumbnailEntry, thumbnailPng, false});
  QString text;
  QByteArray data = package.finish(&text);
  if (data.isEmpty()) {
    ecSetError(error, writeError(text));
    return {};
  }
  return data;
}

std::optional<ECError> ECDocument::writeDocumentToPath(const ECDocument* document, const QString& path, const ECArchiveLimits& limits) {
  ECError error;
  const QByteArray data = archiveDocument(document, &error, limits);
  if (data.isEmpty()) return error;
  // A temporary file renamed over the old one: a failed save leaves the previous file intact.
  QString why;
  if (!ECAtomicFile::writeFile(path, data, &why)) return writeError(why);
  return std::nullopt;
}

class ECUnpackedDocument {
 public:
  QList<ECPackageEntry> entries;
  // The contents as simdjson parsed them; where it refused text that Qt's parser reads, Qt's tree instead.
  std::unique_ptr<ECJsonText> text;
  QJsonObject root;
  qsizetype contentsBytes = 0;  // of the contents' text
};

namespace {
// The parsed contents of a large document take a noticeable part of opening it to free; nothing needs
// them once the document is made, so they are freed on a worker while the caller goes on. What reading a
// large document left free in the heap (the text, its parse, the batches' scratch) then goes back to the
// system: at 10,000 objects more than a quarter of what opening added to the process, given back in a few
// milliseconds. Small documents (every embedded one) leave little, and a walk over the heap each would
// cost more than reading them.
constexpr qsizetype kTrimmedAfterContentsBytes = 4 << 20;

void releaseElsewhere(std::shared_ptr<const ECUnpackedDocument> unpacked) {
  if (!unpacked || unpacked.use_count() > 1) return;
  const bool trim = unpacked->contentsBytes >= kTrimmedAfterContentsBytes;
  ecReleaseElsewhere(std::move(unpacked), trim);
}

// Texts are looked up only when asked for: the thumbnailer unpacks while its platform starts.
void setProblem(QString* problem, const char* key) {
  if (problem) *problem = text(key);
}
}  // namespace

std::shared_ptr<const ECUnpackedDocument> ECDocument::unpackDocumentData(const QByteArray& data, QString* problem) {
  // The parser's memory is made ready while the package is inflated.
  std::shared_ptr<ECJsonText::Room> room;
  const auto sizes = [&room](const QString& name, qint64 bytes) {
    if (name == kDocumentEntry) room = ECJsonText::roomFor(bytes);
  };
  auto entries = ECPackage::read(data, mimeType.toUtf8(), ECPackageLimits{}, problem, sizes);
  if (!entries) return nullptr;
  const ECPackageEntry* json = nullptr;
  for (const auto& e : *entries) {
    if (e.name == kDocumentEntry) json = &e;
  }
  if (!json) {
    setProblem(problem, "_DocumentError_NoContents");
    return nullptr;
  }
  auto unpacked = std::make_shared<ECUnpackedDocument>();
  unpacked->contentsBytes = json->data.size();
  bool outOfMemory = false;
  unpacked->text = ECJsonText::parse(json->data, &outOfMemory, room);
  if (outOfMemory) {
    // Qt's parser would need more still, and cannot fail for want of memory: it ends the process.
    setProblem(problem, "_DocumentError_ContentsTooLargeForMemory");
    return nullptr;
  }
  if (!unpacked->text) {
    QJsonParseError parse;
    const QJsonDocument parsed = QJsonDocument::fromJson(json->data, &parse);
    if (parse.error != QJsonParseError::NoError || !parsed.isObject()) {
      setProblem(problem, "_DocumentError_ContentsDamaged");
      return nullptr;
    }
    unpacked->root = parsed.object();
  } else if (!unpacked->text->root().isObject()) {
    setProblem(problem, "_DocumentError_ContentsDamaged");
    return nullptr;
  }
  entries->removeIf([](const ECPackageEntry& e) { return e.name == kDocumentEntry; });  // parsed: not needed twice
  unpacked->entries = std::move(*entries);
  return unpacked;
}

std::shared_ptr<const ECUnpackedDocument> ECDocument::unpackDocumentFromPath(const QString& path, QString* problem) {
  const QFileInfo info(path);
  // Only regular files: a pipe or device would block or never end.
  if (!info.exists() || !info.isFile()) {
    setProblem(problem, "_DocumentError_NoFile");
    return nullptr;
  }
  const qint64 limit = ECPackageLimits{}.maxTotalBytes;
  if (info.size() > limit) {
    setProblem(problem, "_DocumentError_FileTooLarge");
    return nullptr;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.isSequential()) {
    setProblem(problem, "_DocumentError_Unreadable");
    return nullptr;
  }
  // By what the file holds: reserving the whole limit (a gigabyte) fails wherever address space is limited.
  const QByteArray data = ecReadAtMost(file, limit);
  if (data.size() > limit) {
    setProblem(problem, "_DocumentError_FileTooLarge");
    return nullptr;
  }
  return unpackDocumentData(data, problem);
}

bool ECDocument::dataLooksLikeDocument(const QByteArray& data) { return ECPackage::startsWithMimetype(data, mimeType.toUtf8()); }

ECRef<ECDocument> ECDocument::unarchiveDocumentWithData(const QByteArray& data, ECError* error, const ECArchiveLimits& limits) {
  QString problem;
  auto unpacked = unpackDocumentData(data, &problem);
  if (unpacked) {
    auto document = unarchiveUnpackedDocument(*unpacked, error, limits);
    releaseElsewhere(std::move(unpacked));
    return document;
  }
  ecSetError(error, readError(problem));
  return nullptr;
}

ECRef<ECDocument> ECDocument::unarchiveDocumentFromPath(const QString& path, ECError* error, const ECArchiveLimits& limits) {
  QString problem;
  auto unpacked = unpackDocumentFromPath(path, &problem);
  if (unpacked) {
    auto document = unarchiveUnpackedDocument(*unpacked, error, limits);
    releaseElsewhere(std::move(unpacked));
    return document;
  }
  ecSetError(error, readError(problem));
  return nullptr;
}

namespace {
ECObjectRef decodeWith(ECArchiveReader& reader, const ECTextJsonNode& value, const ECClassInfo& expected) {
  return reader.decodeObject(value, expected);
}
ECObjectRef decodeWith(ECArchiveReader& reader, const ECQtJsonNode& value, const ECClassInfo& expected) {
  return reader.decodeObject(value.toQJsonValue(), expected);
}

template <class Node>
ECRef<ECDocument> unarchiveContents(const Node& root, const QList<ECPackageEntry>& entries, ECError* error, const ECArchiveLimits& limits) {
  const Node versionValue = root.member(QLatin1StringView("version"));
  const double version = versionValue.toDouble(-1);
  if (root.member(QLatin1StringView("format")).toString() != kFormat || !versionValue.isDouble() || version < 1 ||
      version > 1e9 || version != std::floor(version)) {
    ecSetError(error, readError(text("_DocumentError_NotADocument")));
    return nullptr;
  }
  const Node settings = root.member(QLatin1StringView("document"));
  const Node unitValue = settings.member(QLatin1StringView("measurementUnit"));
  const double unit = unitValue.isUndefined() ? 0 : unitValue.toDouble(-1);
  const Node printValue = settings.member(QLatin1StringView("printInfo"));
  QVariantMap printInfo;
  if (printValue.isObject()) printInfo = printValue.toQJsonValue().toObject().toVariantMap();

  const Node containerValue = root.member(QLatin1StringView("objectsContainer"));
  if (!containerValue.isObject()) {
    ecSetError(error, readError(text("_DocumentError_NoObjectsContainer")));
    return nullptr;
  }
  ECArchiveReader reader(entries, limits);
  reader.setSharedResolver(&ECPattern::resolveSharedReference);  // pattern fills name built-in patterns
  ECObjectRef decoded = decodeWith(reader, containerValue, ECObjectsContainer::staticClassInfo());
  auto container = std::dynamic_pointer_cast<ECObjectsContainer>(decoded);
  QString problem = reader.errorText();
  if (problem.isEmpty() && (unit < 0 || unit > 4 || unit != std::floor(unit))) problem = text("_DocumentError_UnknownUnit");
  // Print settings that another platform wrote, or that are damaged, read as the defaults: they are not
  // worth the document.
  if (!printValue.isUndefined() && !ECPrintInfo::fromVariantMap(printInfo)) printInfo.clear();
  if (problem.isEmpty() && !container) problem = text("_DocumentError_NoObjectsContainer");
  // Linking walks every object: only worth it when an instance was read.
  if (problem.isEmpty() && reader.madeObjectsOf(ECInstanceObject::staticClassInfo()))
    problem = ECInstanceObject::linkInstancesOfReadObjects(container->objects(), limits);

  auto document = std::make_shared<ECDocument>();
  if (problem.isEmpty()) {
    document->exportControllerJobContainer()->unarchive(root.member(QLatin1StringView("exportJobs")).toQJsonValue(), reader, &problem);
  }
  if (!problem.isEmpty()) {
    if (version > ECDocument::currentDocumentVersion) {
      // A newer document may hold what this build cannot read: answer it empty with its version, so the
      // caller reports "made by a newer version" rather than "damaged".
      ECDocumentArchive::setRead(*document, int(version), 0, {});
      return document;
    }
    ecSetError(error, readError(problem));
    return nullptr;
  }
  document->setObjectsContainer(container);
  ECDocumentArchive::setRead(*document, int(version), int(unit), printInfo);
  return document;
}
}  // namespace

ECRef<ECDocument> ECDocument::unarchiveUnpackedDocument(const ECUnpackedDocument& unpacked, ECError* error, const ECArchiveLimits& limits) {
  // One budget for the embedded copies of every level (the nested reads join it).
  const ECEmbeddedDocumentObject::ReadingScope embeds;
  if (unpacked.text) return unarchiveContents(unpacked.text->root(), unpacked.entries, error, limits);
  return unarchiveContents(ECQtJsonNode(unpacked.root), unpacked.entries, error, limits);
}
