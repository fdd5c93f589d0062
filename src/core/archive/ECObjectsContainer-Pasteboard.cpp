// Objects on the clipboard: the document package holding a list of objects.
#include "ECArchiveCoder.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECInstanceObject.h"
#include "ECJsonNodes.h"
#include "ECLabel.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECPackage.h"
#include "ECPattern.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace {
const QString kObjectsEntry = QStringLiteral("objects.json");
const QString kFormat = QStringLiteral("emblora-objects");
constexpr int kVersion = 1;
constexpr double kRepeatOffset = 10.0;


// Paste failures share one code and headline; only the reason differs.
ECError pasteError(const QString& reason) {
  return ECError::make(ECErrorDomain::Document, 200, ECLocalizedString(QStringLiteral("_PasteError_CouldNotPaste")), reason);
}

// The objects of the entry's root; none when it is not the clipboard's list of objects.
template <class Node>
std::optional<ECObjectList> objectsOfRoot(const Node& root, ECArchiveReader& reader) {
  // A root that is not an object has only undefined members, so it ends in nullopt through the
  // same test as a wrong format or an empty list.
  const Node list = root.member(QLatin1StringView("objects"));
  if (root.member(QLatin1StringView("format")).toString() != kFormat || !list.isArray() || list.size() == 0)
    return std::nullopt;
  if constexpr (std::is_same_v<Node, ECTextJsonNode>)
    return reader.decodeObjects(list, ECBaseObject::staticClassInfo());
  else
    return reader.decodeObjects(list.toQJsonValue().toArray(), ECBaseObject::staticClassInfo());
}
}  // namespace

QByteArray ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects(const ECBaseObjectList& objects) {
  // An empty list gives no data either, as none_of holds for it.
  if (std::none_of(objects.cbegin(), objects.cend(), [](const ECBaseObjectRef& o) { return bool(o); })) return {};
  ECArchiveWriter writer;
  QByteArray json;
  {
    // The writer keeps a reference to json and flushes into it when destroyed, so its scope ends
    // before json is moved into the entry.
    ECJsonWriter out(&json);
    out.beginObject();
    // The keys in the order earlier builds wrote them.
    out.key(QLatin1StringView("format"));
    out.value(kFormat);
    out.key(QLatin1StringView("objects"));
    writer.writeObjects(objects, out);
    out.key(QLatin1StringView("version"));
    out.value(double(kVersion));
    out.endObject();
  }
  if (writer.failed()) return {};  // over the limits: nothing that could not be pasted
  QList<ECPackageEntry> entries{{kObjectsEntry, std::exchange(json, QByteArray()), true}};
  entries.append(writer.resourceEntries());
  QString text;
  return ECPackage::write(pasteboardObjectsMimeType.toUtf8(), entries, &text);
}

// Reads without changing the container. Each failure sets the error and returns an empty list, so
// a caller gets either objects that passed all the checks or none.
ECBaseObjectList ECObjectsContainer::objectsFromPasteboardData(const QByteArray& data, ECError* error) const {
  QString text;
  // The parser's memory is made ready while the package is inflated, as opening a document does.
  std::shared_ptr<ECJsonText::Room> room;
  const auto sizes = [&room](const QString& name, qint64 bytes) {
    // Only the object list is parsed as JSON here, so other entries get no room. For a small list
    // roomFor() answers null, and parse() then makes its own parser.
    if (name == kObjectsEntry) room = ECJsonText::roomFor(bytes);
  };
  const auto entries = ECPackage::read(data, pasteboardObjectsMimeType.toUtf8(), ECPackageLimits{}, &text, sizes);
  if (!entries) {
    ecSetError(error, pasteError(text));
    return {};
  }
  const ECPackageEntry* json = nullptr;
  for (const auto& e : *entries) {
    // The last entry wins if the name repeats. The pointer refers into entries, which must stay
    // unchanged while json is used.
    if (e.name == kObjectsEntry) json = &e;
  }
  // Parsed in place by simdjson; what it refuses (lone surrogate escapes) Qt's parser reads.
  bool outOfMemory = false;
  const std::unique_ptr<ECJsonText> parsed = json ? ECJsonText::parse(json->data, &outOfMemory, room) : nullptr;
  // Running out of memory ends the paste here; the second parser is meant for text the first one
  // refuses.
  if (outOfMemory) {
    ecSetError(error, pasteError(ECLocalizedString(QStringLiteral("_PasteError_TooLargeForMemory"))));
    return {};
  }
  const ECEmbeddedDocumentObject::ReadingScope embeds;  // one budget for the embedded copies of all objects
  ECArchiveReader reader(*entries);
  // Held weakly, so the resolver does not keep the container alive; once it is gone, labels
  // resolve to nothing. Patterns are tried first and do not need the container.
  ECWeak<const ECObject> weakSelf = weak_from_this();
  reader.setSharedResolver([weakSelf](const ECClassInfo& cls, const QString& id) -> ECObjectRef {
    if (auto pattern = ECPattern::resolveSharedReference(cls, id)) return pattern;
    const auto self = std::static_pointer_cast<const ECObjectsContainer>(weakSelf.lock());
    if (!self || !cls.isSubclassOf(ECLabel::staticClassInfo())) return nullptr;
    return self->labelWithUniqueIdentifier(id);  // no match: no label
  });
  std::optional<ECObjectList> read;
  if (parsed) {
    read = objectsOfRoot(parsed->root(), reader);
  } else {
    // A missing entry or unreadable text becomes an empty object, which is then reported as
    // holding no objects.
    read = objectsOfRoot(ECQtJsonNode(json ? QJsonDocument::fromJson(json->data).object() : QJsonObject()), reader);
  }
  if (!read) {
    ecSetError(error, pasteError(ECLocalizedString(QStringLiteral("_PasteError_NoObjects"))));
    return {};
  }
  ECBaseObjectList out;
  out.reserve(read->size());
  for (const auto& o : std::as_const(*read)) {
    auto base = std::dynamic_pointer_cast<ECBaseObject>(o);
    // The list ends at the first object that is null or of another class. Whether the ones before
    // it are handed out depends on the reader's error text, tested next.
    if (!base) break;
    out.append(std::move(base));
  }
  QString problem = reader.errorText();
  // Linking runs only after a clean read, so a reading error is the one reported.
  if (problem.isEmpty()) problem = ECInstanceObject::linkInstancesOfReadObjects(out, m_limits, this);
  if (!problem.isEmpty()) {
    ecSetError(error, pasteError(problem));
    return {};
  }
  return out;
}

// The container, its paste counter and the undo history stay untouched until the data is read and
// the limits allow the objects.
ECBaseObjectList ECObjectsContainer::insertObjectsFromPasteboardFromData(const QByteArray& data, ECError* error) {
  ECBaseObjectList objects = objectsFromPasteboardData(data, error);
  if (objects.isEmpty()) return {};
  if (const QString problem = limitProblemForAddingObjects(objects); !problem.isEmpty()) {
    ecSetError(error, pasteError(problem));
    return {};
  }
  reassignUniqueIDForPasteOrDuplicateInObjects(objects);
  // The same data pasted again would cover the earlier copies exactly: step each repeat aside.
  const QByteArray hash = QCryptographicHash::hash(data, QCryptographicHash::Blake2b_256);
  // Counts only unbroken repeats: pasting A, A, A, B, A gives 0, 1, 2, 0, 0. The third A is thus
  // moved by 20 in both directions, and B starts again at its own place.
  m_repeatedPastes = hash == m_lastPasteHash ? m_repeatedPastes + 1 : 0;
  m_lastPasteHash = hash;
  ECUndoGroupGuard group(m_undoManager.data());
  for (const auto& o : objects) {
    // Moved before it is added, so the object enters the container at its final position.
    if (m_repeatedPastes > 0) o->moveByDelta(QPointF(kRepeatOffset, kRepeatOffset) * m_repeatedPastes);
    addNewlyCreatedObject(o);
  }
  return objects;
}
