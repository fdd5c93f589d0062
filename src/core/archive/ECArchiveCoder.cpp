#include "ECArchiveCoder.h"

#include "ECJsonNodes.h"

#include "ECBaseObject.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECLocalized.h"
#include "ECLogging.h"
#include "ECMemoryBudget.h"
#include "ECObjectsContainer.h"
#include "ECParallel.h"
#include "ECPattern.h"
#include "OVValues.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QScopeGuard>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QUuid>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace {
QString text(const char* key, const QStringList& arguments = {}) {
  return ECLocalized::fill(ECLocalizedString(QLatin1String(key)), arguments);
}

constexpr QLatin1StringView kClass("class");
constexpr QLatin1StringView kProperties("properties");
constexpr QLatin1StringView kResource("resource");
constexpr QLatin1StringView kRef("ref");
const QString kIdentifier = QStringLiteral("uniqueIdentifier");
// Top-level objects per batch of a long list written or read on several threads: enough that a batch
// outweighs handing it over, few enough that the batches spread over the cores even where a few objects
// (images to decode) cost most.
constexpr qsizetype kObjectsPerBatch = 64;

template <typename T> bool is(const QMetaType& t) { return t == QMetaType::fromType<T>(); }

// Non-finite numbers are written as 0: JSON has no form for them.
template <class Sink> void writeNumbers(Sink& out, std::initializer_list<double> values) {
  out.beginArray();
  for (double v : values) out.value(std::isfinite(v) ? v : 0.0);
  out.endArray();
}

// N finite numbers, or none.
template <int N, class Node> std::optional<std::array<double, N>> readNumbers(const Node& v) {
  if (!v.isArray()) return std::nullopt;
  std::array<double, N> out;
  int count = 0;
  const bool ok = v.forEachElement([&](const Node& e) {
    if (count == N || !e.isDouble() || !std::isfinite(e.toDouble())) return false;
    out[size_t(count++)] = e.toDouble();
    return true;
  });
  if (!ok || count != N) return std::nullopt;
  return out;
}

template <class Sink> void writePath(Sink& out, const QPainterPath& path) {
  out.beginObject();
  out.key(QLatin1StringView("elements"));
  out.beginArray();
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    writeNumbers(out, {double(e.type), e.x, e.y});
  }
  out.endArray();
  out.key(QLatin1StringView("fillRule"));
  out.value(path.fillRule() == Qt::WindingFill ? 1.0 : 0.0);
  out.endObject();
}

template <class Node> std::optional<QPainterPath> decodePath(const Node& v) {
  if (!v.isObject()) return std::nullopt;
  const Node elements = v.member(QLatin1StringView("elements"));
  if (!elements.isArray()) return std::nullopt;
  QList<std::array<double, 3>> e;
  e.reserve(elements.size());
  const bool numbers = elements.forEachElement([&](const Node& element) {
    const auto n = readNumbers<3>(element);
    if (n) e.append(*n);
    return bool(n);
  });
  if (!numbers) return std::nullopt;
  QPainterPath path;
  path.setFillRule(v.member(QLatin1StringView("fillRule")).toDouble() == 1.0 ? Qt::WindingFill : Qt::OddEvenFill);
  for (qsizetype i = 0; i < e.size(); ++i) {
    const int type = int(e[i][0]);
    const QPointF p(e[i][1], e[i][2]);
    if (type == QPainterPath::MoveToElement) {
      path.moveTo(p);
    } else if (type == QPainterPath::LineToElement) {
      path.lineTo(p);
    } else if (type == QPainterPath::CurveToElement) {
      // A curve is three elements: this control point and two CurveToData points.
      if (i + 2 >= e.size() || int(e[i + 1][0]) != QPainterPath::CurveToDataElement ||
          int(e[i + 2][0]) != QPainterPath::CurveToDataElement) {
        return std::nullopt;
      }
      path.cubicTo(p, QPointF(e[i + 1][1], e[i + 1][2]), QPointF(e[i + 2][1], e[i + 2][2]));
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return path;
}

// QFont's own text keeps six digits of the point size (25.7511 for 25.7510729614): the size field is
// written as the shortest text that reads back as the same number, which fromString reads as well.
QString fontText(const QFont& font) {
  QString text = font.toString();
  if (!(font.pointSizeF() > 0)) return text;  // sized in pixels: the field holds -1
  const qsizetype from = text.indexOf(QLatin1Char(',')) + 1;
  const qsizetype to = text.indexOf(QLatin1Char(','), from);
  // A family name holding a comma would put the size elsewhere: then the text stays as Qt wrote it.
  if (from == 0 || to < 0 || QStringView(text).sliced(from, to - from) != QString::number(font.pointSizeF()))
    return text;
  return text.replace(from, to - from, QString::number(font.pointSizeF(), 'g', QLocale::FloatingPointShortest));
}

// Where a property names no class, tree objects and containers still cannot appear: they have their own places.
bool isAllowedIn(const ECClassInfo& info, const ECClassInfo& expected) {
  if (!info.isSubclassOf(expected)) return false;
  if (&expected != &ECObject::staticClassInfo()) return true;
  return !info.isSubclassOf(ECBaseObject::staticClassInfo()) && !info.isSubclassOf(ECObjectsContainer::staticClassInfo());
}

// Whether objects of the class store binary values (an image to decode): reading one costs as much as
// reading a whole batch of ordinary objects.
bool storesBinaryValues(const ECClassInfo& info) {
  return std::any_of(info.allProperties().cbegin(), info.allProperties().cend(), [](const ECPropertyDescriptor* d) {
    return d->has(ECPropertyArchived) && (is<QByteArray>(d->type) || is<QImage>(d->type));
  });
}

// Image bytes decoded only after their declared size passed the limits.
std::optional<QImage> decodeImage(const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > ECLimits::maxImageSide || size.height() > ECLimits::maxImageSide) {
    return std::nullopt;
  }
  QImage image;
  if (!reader.read(&image) || image.isNull()) return std::nullopt;
  return image;
}
}  // namespace

// --- Counting ------------------------------------------------------------------------------------------

namespace {
QString limitText(const char* key, int limit) {
  return ECLocalized::fill(ECLocalizedString(QString::fromLatin1(key)), {QLocale().toString(limit)});
}
}  // namespace

bool ECArchiveCounter::enter(const ECClassInfo& info, QString* problem) {
  const bool inTree = info.isSubclassOf(ECBaseObject::staticClassInfo());
  const char* key = nullptr;
  int limit = 0;
  const qint64 stored = m_shared ? m_shared->stored.load(std::memory_order_relaxed) : m_stored;
  const qint64 objects = m_shared ? m_shared->objects.load(std::memory_order_relaxed) : m_objects;
  if (stored + 1 > m_limits.maxStoredObjects) {
    key = "_ECArchive_TooManyStoredObjects", limit = m_limits.maxStoredObjects;
  } else if (int(m_open.size()) + 1 > m_limits.maxStoredDepth) {
    key = "_ECArchive_StoredTooDeeply", limit = m_limits.maxStoredDepth;
  } else if (inTree && objects + 1 > m_limits.maxObjects) {
    key = "_ECArchive_TooManyObjects", limit = m_limits.maxObjects;
  } else if (inTree && m_level + 1 > m_limits.maxNestingDepth) {
    key = "_ECArchive_NestedTooDeeply", limit = m_limits.maxNestingDepth;
  }
  if (key) {
    if (problem) *problem = limitText(key, limit);
    return false;
  }
  ++m_stored;
  if (inTree) ++m_objects, ++m_level;
  if (m_shared) {
    m_shared->stored.fetch_add(1, std::memory_order_relaxed);
    if (inTree) m_shared->objects.fetch_add(1, std::memory_order_relaxed);
  }
  m_open.append(inTree);
  return true;
}

bool ECArchiveCounter::hasRoomForObjects(qsizetype count, QString* problem) const {
  if (count > qsizetype(m_limits.maxObjects) - m_objects) {
    if (problem) *problem = limitText("_ECArchive_TooManyObjects", m_limits.maxObjects);
    return false;
  }
  const QString shortOfMemory =
      ECMemoryBudget::problemForObjects(qint64(m_objects) + count, m_limits.memoryBytes, &m_memoryAvailable);
  if (shortOfMemory.isEmpty()) return true;
  if (problem) *problem = shortOfMemory;
  return false;
}

bool ECArchiveCounter::addEntered(const Entered& entered) {
  if (m_stored + entered.stored > m_limits.maxStoredObjects || m_objects + entered.objects > m_limits.maxObjects)
    return false;
  m_stored += int(entered.stored);
  m_objects += int(entered.objects);
  return true;
}

void ECArchiveCounter::leave() {
  if (m_open.isEmpty()) return;
  if (m_open.takeLast()) --m_level;
}

// --- Writing ---------------------------------------------------------------------------------------------

// BLAKE2b: a 256-bit content hash at several times the speed of SHA-256, which dominated saving images.
QString ECArchiveWriter::addResource(const QByteArray& data, const QString& extension) {
  const QString name = QStringLiteral("resources/") +
                       QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Blake2b_256).toHex()) +
                       extension;
  if (!m_resources.contains(name)) m_resources.insert(name, data);
  return name;
}

QList<ECPackageEntry> ECArchiveWriter::resourceEntries() const {
  // By name: the package's bytes do not depend on the order the resources were met in.
  QStringList names = m_resources.keys();
  std::sort(names.begin(), names.end());
  QList<ECPackageEntry> out;
  out.reserve(names.size());
  for (const QString& name : std::as_const(names)) {
    // PNG is compressed already; other blobs (PDF, documents) deflate.
    out.append({name, m_resources.value(name), !name.endsWith(QLatin1String(".png"))});
  }
  return out;
}

const QList<ECArchiveWriter::ArchivedProperty>& ECArchiveWriter::archivedProperties(const ECClassInfo& info) {
  auto it = m_archivedProperties.find(&info);
  if (it != m_archivedProperties.end()) return *it;
  QList<ArchivedProperty> list;
  for (const ECPropertyDescriptor* d : info.allProperties()) {
    if (!d->has(ECPropertyArchived)) continue;
    QByteArray key;
    ECJsonWriter::appendString(key, d->key);
    const auto same =
        std::find_if(list.begin(), list.end(), [d](const ArchivedProperty& o) { return o.descriptor->key == d->key; });
    if (same != list.end())
      *same = {d, key};
    else
      list.append({d, key});
  }
  return *m_archivedProperties.insert(&info, list);
}

QJsonObject ECArchiveWriter::encodeObject(const ECObject& object) {
  ECJsonTreeBuilder tree;
  emitObject(object, tree);
  return tree.result().toObject();
}

void ECArchiveWriter::writeObject(const ECObject& object, ECJsonWriter& out) { emitObject(object, out); }

void ECArchiveWriter::writeObjects(const ECBaseObjectList& objects, ECJsonWriter& out) {
  if (writeListInBatches(objects, out)) return;
  out.beginArray();
  for (const auto& o : objects) {
    if (o) emitObject(*o, out);
  }
  out.endArray();
}

namespace {
bool hasArchiveForm(const QMetaType& t) {
  switch (t.id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QPointF:
    case QMetaType::QSizeF:
    case QMetaType::QRectF:
    case QMetaType::QColor:
    case QMetaType::QFont:
    case QMetaType::QTransform:
    case QMetaType::QByteArray:
    case QMetaType::QImage:
      return true;
    default:
      return is<QPainterPath>(t) || is<ECObjectRef>(t) || is<ECObjectList>(t) || is<OVVectorValue>(t) ||
             is<OVNormalValue>(t) || is<QList<double>>(t);
  }
}
}  // namespace

template <class Sink> void ECArchiveWriter::emitObject(const ECObject& object, Sink& out) {
  QString problem;
  if (failed() || !m_counter.enter(object.classInfo(), &problem)) {
    if (!failed()) m_error = problem;
    // Once failed the output is discarded; the containers stay balanced meanwhile.
    out.beginObject();
    out.endObject();
    return;
  }
  const auto leave = qScopeGuard([this] { m_counter.leave(); });
  out.beginObject();
  out.key(kClass);
  out.value(object.className());
  out.key(kProperties);
  out.beginObject();
  {
    auto guard = object.lockState();
    for (const auto& [d, jsonKey] : archivedProperties(object.classInfo())) {
      // The lambda reads the bindings through names of their own: clang before 16 cannot capture bindings.
      const auto& encoded = jsonKey;
      const auto* property = d;
      const auto writeKey = [&] {
        if constexpr (std::is_same_v<Sink, ECJsonWriter>)
          out.encodedKey(encoded);
        else
          out.key(property->key);
      };
      if (d->key == kIdentifier) {
        QString id = d->getter(object).toString();
        // Two objects of one archive never share an identifier: the later one gets a new one.
        if (id.isEmpty() || m_usedIds.contains(id)) id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_usedIds.insert(id);
        m_ids.insert(&object, id);
        writeKey();
        out.value(id);
        continue;
      }
      if (!hasArchiveForm(d->type)) {
        ECLogging::logFromClassName(QStringLiteral("ECArchiveWriter"), ECLogging::Error,
                                    QStringLiteral("no archive form for key \"%1\" of type %2")
                                        .arg(d->key, QString::fromLatin1(d->type.name())));
        continue;
      }
      writeKey();
      emitValue(*d, d->getter(object), out);
    }
  }
  out.endObject();
  out.endObject();
  if (const auto* base = dynamic_cast<const ECBaseObject*>(&object)) {
    if (const QString problem = base->problemAfterWriting(); !problem.isEmpty() && !failed()) m_error = problem;
  }
}

template <class Sink> void ECArchiveWriter::emitObjectValue(const ECPropertyDescriptor& d, const ECObjectRef& object, Sink& out) {
  if (!object) {
    out.null();
    return;
  }
  if (d.has(ECPropertyOwned)) {
    emitObject(*object, out);
    return;
  }
  // A shared object is written by identity; the reader resolves it among the objects it read.
  out.beginObject();
  out.key(kClass);
  out.value(object->className());
  out.key(kRef);
  out.value(object->valueForKey(kIdentifier).toString());
  if (const auto* pattern = dynamic_cast<const ECPattern*>(object.get()); pattern && !pattern->isBuiltIn()) {
    auto it = m_sharedResources.constFind(pattern);
    if (it == m_sharedResources.constEnd()) {
      const QByteArray png = pattern->imageData();
      it = m_sharedResources.insert(pattern, png.isEmpty() ? QString() : addResource(png, QStringLiteral(".png")));
    }
    if (!it->isEmpty()) {
      out.key(kResource);
      out.value(*it);
    }
  }
  out.endObject();
}

template <class List>
bool ECArchiveWriter::writeListInBatches(const List& list, ECJsonWriter& out) {
  if (!m_parallel || m_inBatch || failed() || list.size() < 2 * kObjectsPerBatch) return false;
  const qsizetype count = (list.size() + kObjectsPerBatch - 1) / kObjectsPerBatch;
  struct Batch {
    std::unique_ptr<ECArchiveWriter> writer;
    QByteArray json;
  };
  std::vector<Batch> batches{size_t(count)};
  ECArchiveCounter::Shared together;
  m_counter.startShared(&together);
  for (auto& b : batches) {
    // Each starts where this writer is: its counts, the identifiers used so far, the classes it knows.
    b.writer = std::make_unique<ECArchiveWriter>(*this);
    b.writer->m_inBatch = true;
    b.writer->m_counter.countInto(&together);
    b.writer->m_ids.clear();
    b.writer->m_resources.clear();
    b.writer->m_sharedResources.clear();
  }
  ecParallelFor(count, [&](qsizetype i) {
    Batch& b = batches[size_t(i)];
    ECJsonWriter batchOut(&b.json);
    batchOut.beginArray();
    const qsizetype end = std::min(list.size(), (i + 1) * kObjectsPerBatch);
    for (qsizetype k = i * kObjectsPerBatch; k < end && !b.writer->failed(); ++k) {
      if (list[k]) b.writer->emitObject(*list[k], batchOut);
    }
    batchOut.endArray();
  });
  // In turn, an object repeating an identifier an earlier batch wrote would have got a new one.
  qsizetype ids = m_usedIds.size(), objects = m_ids.size();
  for (const Batch& b : batches) {
    ids += b.writer->m_usedIds.size() - m_usedIds.size();  // each began with this writer's
    objects += b.writer->m_ids.size();
  }
  QSet<QString> used = m_usedIds;
  used.reserve(ids);
  ECArchiveCounter counter = m_counter;
  for (const Batch& b : batches) {
    if (b.writer->failed() || !counter.addEntered(b.writer->m_counter.enteredSince(m_counter))) return false;
    for (const QString& id : std::as_const(b.writer->m_usedIds)) {
      if (m_usedIds.contains(id)) continue;
      if (used.contains(id)) return false;
      used.insert(id);
    }
  }
  m_usedIds = std::move(used);
  m_counter = counter;
  m_ids.reserve(objects);
  QList<QByteArrayView> pieces;
  pieces.reserve(count);
  for (const Batch& b : batches) {
    const ECArchiveWriter& w = *b.writer;
    m_ids.insert(w.m_ids);
    m_resources.insert(w.m_resources);
    m_sharedResources.insert(w.m_sharedResources);
    pieces.append(QByteArrayView(b.json).sliced(1, b.json.size() - 2));  // without the batch's brackets
  }
  out.beginArray();
  // A batch goes once its text is in: the list's text is not held twice for long.
  out.elements(pieces, [&batches](qsizetype i) { batches[size_t(i)] = Batch(); });
  out.endArray();
  return true;
}

template <class Sink> void ECArchiveWriter::emitValue(const ECPropertyDescriptor& d, const QVariant& value, Sink& out) {
  const QMetaType t = d.type;
  auto resourceValue = [&](const QString& name) {
    out.beginObject();
    out.key(kResource);
    out.value(name);
    out.endObject();
  };
  switch (t.id()) {
    case QMetaType::Bool:
      out.value(value.toBool());
      return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Double:
    case QMetaType::Float: {
      const double v = value.toDouble();
      out.value(std::isfinite(v) ? v : 0.0);
      return;
    }
    case QMetaType::QString:
      out.value(value.toString());
      return;
    case QMetaType::QStringList:
      out.beginArray();
      for (const QString& s : value.toStringList()) out.value(s);
      out.endArray();
      return;
    case QMetaType::QPointF: {
      const QPointF p = value.toPointF();
      writeNumbers(out, {p.x(), p.y()});
      return;
    }
    case QMetaType::QSizeF: {
      const QSizeF s = value.toSizeF();
      writeNumbers(out, {s.width(), s.height()});
      return;
    }
    case QMetaType::QRectF: {
      const QRectF r = value.toRectF();
      writeNumbers(out, {r.x(), r.y(), r.width(), r.height()});
      return;
    }
    case QMetaType::QColor: {
      const QColor c = value.value<QColor>().toRgb();
      writeNumbers(out, {c.redF(), c.greenF(), c.blueF(), c.alphaF()});
      return;
    }
    case QMetaType::QFont:
      out.value(fontText(value.value<QFont>()));
      return;
    case QMetaType::QTransform: {
      const QTransform m = value.value<QTransform>();
      writeNumbers(out, {m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), m.m31(), m.m32(), m.m33()});
      return;
    }
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      if (bytes.isEmpty()) {
        out.null();
        return;
      }
      // Encoded images keep their kind in the name, so the package stores them without deflating again.
      const bool png = bytes.startsWith(QByteArray::fromRawData("\x89PNG\r\n\x1a\n", 8));
      resourceValue(addResource(bytes, png ? QStringLiteral(".png") : QStringLiteral(".bin")));
      return;
    }
    case QMetaType::QImage: {
      const QImage image = value.value<QImage>();
      if (image.isNull()) {
        out.null();
        return;
      }
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
      resourceValue(addResource(png, QStringLiteral(".png")));
      return;
    }
    default:
      break;
  }
  if (is<QPainterPath>(t)) {
    writePath(out, value.value<QPainterPath>());
  } else if (is<ECObjectRef>(t)) {
    emitObjectValue(d, value.value<ECObjectRef>(), out);
  } else if (is<ECObjectList>(t)) {
    const ECObjectList list = value.value<ECObjectList>();
    if constexpr (std::is_same_v<Sink, ECJsonWriter>) {
      if (d.has(ECPropertyOwned) && writeListInBatches(list, out)) return;
    }
    out.beginArray();
    for (const auto& o : list) {
      if (o) emitObjectValue(d, o, out);
    }
    out.endArray();
  } else if (is<OVVectorValue>(t)) {
    const auto v = value.value<OVVectorValue>();
    writeNumbers(out, {v.x, v.y, v.z});
  } else if (is<OVNormalValue>(t)) {
    const auto v = value.value<OVNormalValue>();
    writeNumbers(out, {v.x, v.y, v.z});
  } else if (is<QList<double>>(t)) {
    out.beginArray();
    for (double v : value.value<QList<double>>()) out.value(std::isfinite(v) ? v : 0.0);
    out.endArray();
  }
}

// --- Reading ---------------------------------------------------------------------------------------------

ECArchiveReader::ECArchiveReader(const QList<ECPackageEntry>& entries, const ECArchiveLimits& limits) : m_counter(limits) {
  for (const auto& e : entries) {
    if (e.name.startsWith(QLatin1String("resources/"))) m_resources.insert(e.name, e.data);
  }
}

void ECArchiveReader::fail(const QString& text) {
  if (m_error.isEmpty()) m_error = text;
}

void ECArchiveReader::needTurn() {
  m_needsTurn = true;
  fail(QStringLiteral("read in turn"));  // never shown: the batch's result is dropped
}

bool ECArchiveReader::readListInBatches(const ECClassInfo& expected, const ECTextJsonNode& v, ECObjectList* out) {
  if (!m_parallel || m_inBatch || failed() || v.size() < 2 * kObjectsPerBatch) return false;
  std::vector<ECTextJsonNode> elements;
  elements.reserve(size_t(v.size()));
  v.forEachElement([&](const ECTextJsonNode& e) {
    elements.push_back(e);
    return true;
  });
  const qsizetype size = qsizetype(elements.size());
  // Runs of up to kObjectsPerBatch elements, except that an object storing binary values is a batch of its
  // own, and those batches are started first: a document's images, often added one after the other, would
  // otherwise be decoded in turn by one thread while the others had long read the rest of the list.
  struct Range {
    qsizetype begin = 0;
    qsizetype end = 0;
  };
  std::vector<Range> ranges;
  std::vector<qsizetype> order;  // of the batches to start, those of one costly object first
  {
    QHash<const ECClassInfo*, bool> costly;
    std::vector<qsizetype> ordinary;
    qsizetype begin = 0;
    const auto close = [&](qsizetype end, bool alone) {
      if (end == begin) return;
      (alone ? order : ordinary).push_back(qsizetype(ranges.size()));
      ranges.push_back({begin, end});
      begin = end;
    };
    for (qsizetype k = 0; k < size; ++k) {
      const ECTextJsonNode& e = elements[size_t(k)];
      const ECClassInfo* info = e.isObject() ? classNamed(e.member(kClass).utf8()) : nullptr;
      if (info) {
        auto it = costly.constFind(info);
        if (it == costly.constEnd()) it = costly.insert(info, storesBinaryValues(*info));
        if (*it) {
          close(k, false);
          close(k + 1, true);
          continue;
        }
      }
      if (k + 1 - begin == kObjectsPerBatch) close(k + 1, false);
    }
    close(size, false);
    order.insert(order.end(), ordinary.cbegin(), ordinary.cend());
  }
  const qsizetype count = qsizetype(ranges.size());
  struct Batch {
    std::unique_ptr<ECArchiveReader> reader;
    ECObjectList objects;
    QList<QList<ECRef<ECColorHandle>>> handles;  // of each object, in the order adopting walks them
  };
  std::vector<Batch> batches{size_t(count)};
  // The batches' readers hold as much as they read: they go on every thread, as they came.
  const auto release = qScopeGuard([&] { ecParallelFor(count, [&](qsizetype i) { batches[size_t(i)] = Batch(); }); });
  std::mutex resolving;  // the resolver was written for one thread
  ECArchiveCounter::Shared together;
  m_counter.startShared(&together);
  for (auto& b : batches) {
    b.reader = std::make_unique<ECArchiveReader>(*this);
    b.reader->m_inBatch = true;
    b.reader->m_counter.countInto(&together);
    if (m_resolver) {
      b.reader->m_resolver = [&resolving, resolver = m_resolver](const ECClassInfo& info, const QString& id) {
        const std::lock_guard locker(resolving);
        return resolver(info, id);
      };
    }
  }
  ecParallelFor(count, [&](qsizetype started) {
    const qsizetype i = order[size_t(started)];
    Batch& b = batches[size_t(i)];
    const auto [begin, end] = ranges[size_t(i)];
    b.objects.reserve(end - begin);
    b.handles.reserve(end - begin);
    for (qsizetype k = begin; k < end; ++k) {
      if (elements[size_t(k)].isNull()) continue;
      ECObjectRef o = b.reader->decode(elements[size_t(k)], expected);
      if (!o) return;
      // Nothing else holds the object yet: its handles are what adopting it would find.
      b.handles.append(ECColorsContainer::colorHandlesOwnedBy(*o));
      b.objects.append(std::move(o));
    }
  });
  // Joined in order, as reading in turn would have met them: a batch's references must not name what an
  // earlier batch read, nor its objects repeat an identifier read before them.
  QHash<QString, ECObjectRef> byId = m_objectsById;
  ECArchiveCounter counter = m_counter;
  qsizetype objects = 0;
  for (const Batch& b : batches) {
    const ECArchiveReader& r = *b.reader;
    if (r.failed() || !counter.addEntered(r.m_counter.enteredSince(m_counter))) return false;
    for (const QString& id : r.m_unresolvedIds) {
      if (byId.contains(id)) return false;
    }
    for (auto it = r.m_objectsById.constBegin(); it != r.m_objectsById.constEnd(); ++it) {
      if (m_objectsById.contains(it.key())) continue;
      if (byId.contains(it.key())) return false;
      byId.insert(it.key(), it.value());
    }
    objects += b.objects.size();
  }
  // What the batches know of the classes they read counts as read here.
  for (const Batch& b : batches) {
    for (const auto& [info, readable] : b.reader->m_readableClasses) m_readableClasses.try_emplace(info, readable);
  }
  m_objectsById = std::move(byId);
  m_counter = counter;
  out->clear();
  out->reserve(objects);
  auto found = std::make_shared<ECColorsContainer::HandlesFoundAhead>();
  found->reserve(objects);
  for (Batch& b : batches) {
    out->append(b.objects);
    for (qsizetype k = 0; k < b.objects.size(); ++k) found->add(b.objects[k].get(), std::move(b.handles[k]));
  }
  m_handlesFoundAhead = std::move(found);
  return true;
}

template <class Node> std::optional<QByteArray> ECArchiveReader::resource(const Node& v) {
  const auto it = m_resources.constFind(v.member(kResource).toString());
  if (!v.isObject() || it == m_resources.constEnd()) {
    fail(text("_ArchiveError_MissingResource"));
    return std::nullopt;
  }
  return *it;
}

// One pattern per tile resource, so fills that shared a pattern share it again.
ECObjectRef ECArchiveReader::importedPattern(const QString& name, const QString& identifier) {
  if (const auto it = m_patternsByResource.constFind(name); it != m_patternsByResource.constEnd()) return *it;
  if (m_inBatch) {  // fills of every batch share the first one's
    needTurn();
    return nullptr;
  }
  ECObjectRef pattern;
  const auto data = m_resources.constFind(name);
  if (data == m_resources.constEnd()) {
    ECLogging::logFromClassName(QStringLiteral("ECArchiveReader"), ECLogging::Error,
                                QStringLiteral("pattern tile \"%1\" is missing; the default pattern is used").arg(name.left(120)));
  } else {
    pattern = ECPattern::patternWithImageData(*data, identifier.left(200));  // logs why it refused
    if (!pattern) {
      ECLogging::logFromClassName(QStringLiteral("ECArchiveReader"), ECLogging::Error,
                                  QStringLiteral("pattern tile \"%1\" is damaged; the default pattern is used").arg(name.left(120)));
    }
  }
  if (!pattern) pattern = ECPattern::defaultPattern();
  m_patternsByResource.insert(name, pattern);
  return pattern;
}

void ECArchiveReader::registerIdentity(ECObject& object, const ECPropertyDescriptor* identifier) {
  if (!identifier) return;
  QString id = identifier->getter(object).toString();
  if (!id.isEmpty()) {
    ECObjectRef& slot = m_objectsById[id];
    if (!slot) {
      slot = object.shared_from_this();
      return;
    }
  }
  // No identifier, or an earlier object's: a new one, so references find exactly one object.
  id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  object.setValueForKey(kIdentifier, id);
  m_objectsById.insert(id, object.shared_from_this());
}

bool ECArchiveReader::madeObjectsOf(const ECClassInfo& kind) const {
  // Every object read is made right after its class is looked up here.
  return std::any_of(m_readableClasses.cbegin(), m_readableClasses.cend(),
                     [&](const auto& entry) { return entry.first->isSubclassOf(kind); });
}

const ECClassInfo* ECArchiveReader::classNamed(const QByteArray& utf8Name) {
  const auto it = m_classesByName.constFind(utf8Name);
  if (it != m_classesByName.constEnd()) return *it;
  const ECClassInfo* info = ECClassInfo::named(QString::fromUtf8(utf8Name));
  // The key is copied: the name may point into the parsed text. Only registered names are kept, so damaged
  // data cannot grow the table.
  if (info) m_classesByName.insert(QByteArray(utf8Name.constData(), utf8Name.size()), info);
  return info;
}

ECArchiveReader::ReadableClass& ECArchiveReader::readableClass(const ECClassInfo& info) {
  auto it = m_readableClasses.find(&info);
  if (it != m_readableClasses.end()) return it->second;
  // Keys that are no property, or no readable one, are ignored; a redeclared key means what property() answers.
  ReadableClass readable;
  const QList<const ECPropertyDescriptor*>& all = info.allProperties();
  for (qsizetype i = 0; i < all.size(); ++i) {
    const ECPropertyDescriptor* d = all[i];
    if (info.property(d->key) != d) continue;
    if (!(d->has(ECPropertyArchived) || d->has(ECPropertyReadFromOlderArchives)) || !d->isWritable()) continue;
    readable.properties.insert(d->key.toUtf8(), {i, d});
  }
  const ECPropertyDescriptor* identifier = info.property(kIdentifier);
  if (identifier && identifier->has(ECPropertyArchived)) readable.identifier = identifier;
  readable.treeObject = info.isSubclassOf(ECBaseObject::staticClassInfo());
  return m_readableClasses.emplace(&info, std::move(readable)).first->second;
}

ECObjectRef ECArchiveReader::decodeObject(const QJsonValue& value, const ECClassInfo& expected) {
  return decode(ECQtJsonNode(value), expected);
}

ECObjectRef ECArchiveReader::decodeObject(const ECTextJsonNode& value, const ECClassInfo& expected) {
  return decode(value, expected);
}

ECObjectList ECArchiveReader::decodeObjects(const ECTextJsonNode& list, const ECClassInfo& expected) {
  return decodeList(list, expected);
}

ECObjectList ECArchiveReader::decodeObjects(const QJsonArray& list, const ECClassInfo& expected) {
  return decodeList(ECQtJsonNode(list), expected);
}

template <class Node>
ECObjectList ECArchiveReader::decodeList(const Node& list, const ECClassInfo& expected) {
  ECObjectList out;
  if constexpr (std::is_same_v<Node, ECTextJsonNode>) {
    // Batches leave out nulls, which read in turn are a fault.
    if (expected.isSubclassOf(ECBaseObject::staticClassInfo()) &&
        list.forEachElement([](const ECTextJsonNode& e) { return e.isObject(); }) &&
        readListInBatches(expected, list, &out)) {
      m_handlesFoundAhead = nullptr;  // no list setter takes them
      return out;
    }
  }
  out.reserve(list.size());
  list.forEachElement([&](const Node& e) {
    ECObjectRef o = decode(e, expected);
    if (!o) return false;
    out.append(std::move(o));
    return true;
  });
  return out;
}

template <class Node> ECObjectRef ECArchiveReader::decode(const Node& value, const ECClassInfo& expected) {
  if (failed()) return nullptr;
  if (!value.isObject()) {
    fail(text("_ArchiveError_UnknownForm"));
    return nullptr;
  }
  const QByteArray storedName = value.member(kClass).utf8();
  const ECClassInfo* info = classNamed(storedName);
  if (!info || !info->canCreate() || !isAllowedIn(*info, expected)) {
    fail(text("_ArchiveError_UnknownKind", {QString::fromUtf8(storedName).left(80)}));
    return nullptr;
  }
  if (m_inBatch && info->isSubclassOf(ECEmbeddedDocumentObject::staticClassInfo())) {
    needTurn();  // its reading budget belongs to the reading thread
    return nullptr;
  }
  const QString& className = info->name();
  QString problem;
  if (!m_counter.enter(*info, &problem)) {
    fail(problem);
    return nullptr;
  }
  const auto leave = qScopeGuard([this] { m_counter.leave(); });
  const Node properties = value.member(kProperties);
  if (!properties.isObject() && !properties.isUndefined()) {
    fail(text("_ArchiveError_UnknownForm"));
    return nullptr;
  }
  ReadableClass& readable = readableClass(*info);
  ECObjectRef object = info->create();
  auto* base = readable.treeObject ? static_cast<ECBaseObject*>(object.get()) : nullptr;
  Q_ASSERT(base == dynamic_cast<ECBaseObject*>(object.get()));
  if (base) base->beginSettingStoredValues();
  // Each stored key is looked up once (a class has many more properties than an object stores), and the
  // values are set in the class's order of properties, as later setters may rely on earlier values. Keys
  // that are no property, or no readable one, are ignored; missing ones keep the class's default; of a
  // repeated key the last value counts.
  const ECPropertyDescriptor* const identifier = readable.identifier;
  QVarLengthArray<std::pair<ReadableProperty, Node>, 32> stored;
  qsizetype position = 0;
  properties.forEachMember([&](QByteArrayView key, const Node& v) {
    auto& last = readable.lastKeys;
    const ReadableProperty* property = nullptr;
    if (position < last.size() && last[position].first.size() == key.size() &&
        std::memcmp(last[position].first.constData(), key.data(), size_t(key.size())) == 0) {
      property = last[position].second;
    } else {
      const auto found = readable.properties.constFind(QByteArray::fromRawData(key.data(), key.size()));
      if (found != readable.properties.constEnd()) property = &*found;
      const std::pair<QByteArray, const ReadableProperty*> entry(key.toByteArray(), property);
      if (position < last.size()) last[position] = entry;
      else last.append(entry);
    }
    ++position;
    if (property) stored.append({*property, v});
  });
  // Stable, so a repeated key keeps its last value last; an insertion sort, as objects store a few dozen keys
  // at most, mostly in order already, and std::stable_sort would allocate a buffer for every object.
  for (qsizetype i = 1; i < stored.size(); ++i) {
    for (qsizetype j = i; j > 0 && stored[j].first.order < stored[j - 1].first.order; --j) std::swap(stored[j], stored[j - 1]);
  }
  for (qsizetype i = 0; i < stored.size(); ++i) {
    if (i + 1 < stored.size() && stored[i + 1].first.order == stored[i].first.order) continue;
    const auto& [property, v] = stored[i];
    const ECPropertyDescriptor* d = property.descriptor;
    QVariant decoded;
    if (!decodeValue(*d, v, &decoded)) {
      fail(text("_ArchiveError_WrongValueType", {d->key.left(80), className}));
      return nullptr;
    }
    QVariant converted;
    if (!d->convert(decoded, &converted)) {
      fail(text("_ArchiveError_UnusableValue", {d->key.left(80), className}));
      return nullptr;
    }
    // Only the setter of the list that was just read takes its found handles.
    const auto found = std::exchange(m_handlesFoundAhead, nullptr);
    const ECColorsContainer::HandlesFoundAhead::Use adopting(found.get());
    object->setConvertedValue(*d, converted);
  }
  if (failed()) return nullptr;
  if (base) {
    base->finishSettingStoredValues();
    const QString problem = base->validationErrorAfterReading();
    if (!problem.isEmpty()) {
      fail(problem);
      return nullptr;
    }
  }
  registerIdentity(*object, identifier);
  return object;
}

template <class Node> bool ECArchiveReader::decodeObjectValue(const ECPropertyDescriptor& d, const Node& v, QVariant* out) {
  const ECClassInfo& expected = d.options.objectClass ? *d.options.objectClass : ECObject::staticClassInfo();
  auto one = [&](const Node& e) -> std::optional<ECObjectRef> {
    if (e.isNull()) return ECObjectRef();
    if (d.has(ECPropertyOwned)) {
      ECObjectRef o = decode(e, expected);
      if (!o) return std::nullopt;
      return o;
    }
    // A shared reference: resolved among what was read, then by the resolver; unknown = none.
    if (!e.isObject()) return std::nullopt;
    const QString id = e.member(kRef).toString();
    const ECClassInfo* info = classNamed(e.member(kClass).utf8());
    if (!info || !isAllowedIn(*info, expected)) return ECObjectRef();
    if (const Node tile = e.member(kResource);
        !tile.isUndefined() && info->isSubclassOf(ECPattern::staticClassInfo())) {
      return importedPattern(tile.toString(), id);
    }
    const auto found = m_objectsById.constFind(id);
    if (found != m_objectsById.constEnd() && &(*found)->classInfo() == info) return *found;
    if (m_inBatch && found == m_objectsById.constEnd()) m_unresolvedIds.append(id);
    if (m_resolver) return m_resolver(*info, id);
    return ECObjectRef();
  };
  if (d.type == QMetaType::fromType<ECObjectRef>()) {
    const auto o = one(v);
    if (!o) return false;
    *out = QVariant::fromValue(*o);
    return true;
  }
  if (!v.isArray()) return false;
  // A list of a million objects would be parsed and made up to the limit before the counter refused it.
  if (d.has(ECPropertyOwned) && expected.isSubclassOf(ECBaseObject::staticClassInfo())) {
    QString problem;
    if (!m_counter.hasRoomForObjects(v.size(), &problem)) {
      qsizetype objects = 0;  // nulls are no objects
      v.forEachElement([&](const Node& e) {
        objects += e.isNull() ? 0 : 1;
        return true;
      });
      if (!m_counter.hasRoomForObjects(objects, &problem)) {
        fail(problem);
        return false;
      }
    }
  }
  ECObjectList list;
  if constexpr (std::is_same_v<Node, ECTextJsonNode>) {
    if (d.has(ECPropertyOwned) && expected.isSubclassOf(ECBaseObject::staticClassInfo()) &&
        readListInBatches(expected, v, &list)) {
      *out = QVariant::fromValue(list);
      return true;
    }
  }
  list.reserve(v.size());
  const bool ok = v.forEachElement([&](const Node& e) {
    const auto o = one(e);
    if (!o || failed()) return false;
    if (*o) list.append(*o);
    return true;
  });
  if (!ok) return false;
  *out = QVariant::fromValue(list);
  return true;
}

template <class Node> bool ECArchiveReader::decodeValue(const ECPropertyDescriptor& d, const Node& v, QVariant* out) {
  const QMetaType t = d.type;
  switch (t.id()) {
    case QMetaType::Bool:
      if (v.isBool()) *out = v.toBool();
      else if (v.isDouble()) *out = v.toDouble() != 0.0;
      else return false;
      return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Double:
    case QMetaType::Float:
      if (!v.isDouble() || !std::isfinite(v.toDouble())) return false;
      *out = v.toDouble();
      return true;
    case QMetaType::QString:
      if (!v.isString()) return false;
      *out = v.toString();
      return true;
    case QMetaType::QStringList: {
      if (!v.isArray()) return false;
      QStringList list;
      list.reserve(v.size());
      if (!v.forEachElement([&](const Node& e) {
            if (e.isString()) list.append(e.toString());
            return e.isString();
          })) {
        return false;
      }
      *out = list;
      return true;
    }
    case QMetaType::QPointF: {
      const auto n = readNumbers<2>(v);
      if (!n) return false;
      *out = QPointF((*n)[0], (*n)[1]);
      return true;
    }
    case QMetaType::QSizeF: {
      const auto n = readNumbers<2>(v);
      if (!n) return false;
      *out = QSizeF((*n)[0], (*n)[1]);
      return true;
    }
    case QMetaType::QRectF: {
      const auto n = readNumbers<4>(v);
      if (!n) return false;
      *out = QRectF((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
      return true;
    }
    case QMetaType::QColor: {
      const auto n = readNumbers<4>(v);
      if (!n) return false;
      auto c01 = [](double x) { return std::clamp(x, 0.0, 1.0); };
      *out = QColor::fromRgbF(float(c01((*n)[0])), float(c01((*n)[1])), float(c01((*n)[2])), float(c01((*n)[3])));
      return true;
    }
    case QMetaType::QFont: {
      if (!v.isString() || v.toString().size() > 1024) return false;
      QFont font;
      if (!font.fromString(v.toString())) return false;
      *out = font;
      return true;
    }
    case QMetaType::QTransform: {
      const auto n = readNumbers<9>(v);
      if (!n) return false;
      const auto& m = *n;
      *out = QTransform(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
      return true;
    }
    case QMetaType::QByteArray: {
      if (v.isNull()) {
        *out = QByteArray();
        return true;
      }
      const auto bytes = resource(v);
      if (!bytes) return false;
      *out = *bytes;
      return true;
    }
    case QMetaType::QImage: {
      if (v.isNull()) {
        *out = QImage();
        return true;
      }
      const auto bytes = resource(v);
      if (!bytes) return false;
      const auto image = decodeImage(*bytes);
      if (!image) {
        fail(text("_ArchiveError_DamagedImage"));
        return false;
      }
      *out = *image;
      return true;
    }
    default:
      break;
  }
  if (is<QPainterPath>(t)) {
    const auto path = decodePath(v);
    if (!path) return false;
    *out = QVariant::fromValue(*path);
    return true;
  }
  if (is<ECObjectRef>(t) || is<ECObjectList>(t)) return decodeObjectValue(d, v, out);
  if (is<OVVectorValue>(t) || is<OVNormalValue>(t)) {
    const auto n = readNumbers<3>(v);
    if (!n) return false;
    if (is<OVVectorValue>(t)) *out = QVariant::fromValue(OVVectorValue{float((*n)[0]), float((*n)[1]), float((*n)[2])});
    else *out = QVariant::fromValue(OVNormalValue{float((*n)[0]), float((*n)[1]), float((*n)[2])});
    return true;
  }
  if (is<QList<double>>(t)) {
    if (!v.isArray()) return false;
    QList<double> list;
    list.reserve(v.size());
    if (!v.forEachElement([&](const Node& e) {
          const bool number = e.isDouble() && std::isfinite(e.toDouble());
          if (number) list.append(e.toDouble());
          return number;
        })) {
      return false;
    }
    *out = QVariant::fromValue(list);
    return true;
  }
  return false;
}
