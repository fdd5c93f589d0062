// Objects on the clipboard: the document package holding a list of objects.
#include "ECArchiveCoder.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECInstanceObject.h"
#include "ECLabel.h"
#include "ECLocalized.h"
#include "ECObjectsContainer.h"
#include "ECPackage.h"
#include "ECPattern.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
const QString kObjectsEntry = QStringLiteral("objects.json");
const QString kFormat = QStringLiteral("emblora-objects");
constexpr int kVersion = 1;
constexpr double kRepeatOffset = 10.0;


ECError pasteError(const QString& reason) {
  return ECError::make(ECErrorDomain::Document, 200, ECLocalizedString(QStringLiteral("_PasteError_CouldNotPaste")), reason);
}
}  // namespace

QByteArray ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects(const ECBaseObjectList& objects) {
  ECArchiveWriter writer;
  QJsonArray list;
  for (const auto& o : objects) {
    if (o) list.append(writer.encodeObject(*o));
  }
  if (list.isEmpty() || writer.failed()) return {};  // over the limits: nothing that could not be pasted
  const QJsonObject root{{"format", kFormat}, {"version", kVersion}, {"objects", list}};
  QList<ECPackageEntry> entries{{kObjectsEntry, QJsonDocument(root).toJson(QJsonDocument::Compact), true}};
  entries.append(writer.resourceEntries());
  QString text;
  return ECPackage::write(pasteboardObjectsMimeType.toUtf8(), entries, &text);
}

ECBaseObjectList ECObjectsContainer::objectsFromPasteboardData(const QByteArray& data, ECError* error) const {
  QString text;
  const auto entries = ECPackage::read(data, pasteboardObjectsMimeType.toUtf8(), ECPackageLimits{}, &text);
  if (!entries) {
    ecSetError(error, pasteError(text));
    return {};
  }
  QJsonObject root;
  for (const auto& e : *entries) {
    if (e.name == kObjectsEntry) root = QJsonDocument::fromJson(e.data).object();
  }
  const QJsonValue list = root.value(QStringLiteral("objects"));
  if (root.value(QStringLiteral("format")).toString() != kFormat || !list.isArray() || list.toArray().isEmpty()) {
    ecSetError(error, pasteError(ECLocalizedString(QStringLiteral("_PasteError_NoObjects"))));
    return {};
  }
  const ECEmbeddedDocumentObject::ReadingScope embeds;  // one budget for the embedded copies of all objects
  ECArchiveReader reader(*entries);
  ECWeak<const ECObject> weakSelf = weak_from_this();
  reader.setSharedResolver([weakSelf](const ECClassInfo& cls, const QString& id) -> ECObjectRef {
    if (auto pattern = ECPattern::resolveSharedReference(cls, id)) return pattern;
    const auto self = std::static_pointer_cast<const ECObjectsContainer>(weakSelf.lock());
    if (!self || !cls.isSubclassOf(ECLabel::staticClassInfo())) return nullptr;
    return self->labelWithUniqueIdentifier(id);  // no match: no label
  });
  ECBaseObjectList out;
  for (const auto& v : list.toArray()) {
    auto o = std::dynamic_pointer_cast<ECBaseObject>(reader.decodeObject(v, ECBaseObject::staticClassInfo()));
    if (!o) break;
    out.append(o);
  }
  QString problem = reader.errorText();
  if (problem.isEmpty()) problem = ECInstanceObject::linkInstancesOfReadObjects(out, m_limits, this);
  if (!problem.isEmpty()) {
    ecSetError(error, pasteError(problem));
    return {};
  }
  return out;
}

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
  m_repeatedPastes = hash == m_lastPasteHash ? m_repeatedPastes + 1 : 0;
  m_lastPasteHash = hash;
  ECUndoGroupGuard group(m_undoManager.data());
  for (const auto& o : objects) {
    if (m_repeatedPastes > 0) o->moveByDelta(QPointF(kRepeatOffset, kRepeatOffset) * m_repeatedPastes);
    addNewlyCreatedObject(o);
  }
  return objects;
}
