#include "ECJsonNodes.h"

#include "ECPackage.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

QString ECTextJsonNode::toString() const {
  if (!isString()) return {};
  const std::string_view s = m_element.get_string().value_unsafe();
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

ECTextJsonNode ECTextJsonNode::member(QLatin1StringView key) const {
  if (!isObject()) return {};
  // The last of repeated keys, as QJsonObject keeps it; objects here have a handful of members.
  ECTextJsonNode found;
  const std::string_view wanted(key.data(), size_t(key.size()));
  const simdjson::dom::object object = m_element.get_object().value_unsafe();
  for (const auto field : object) {
    if (field.key == wanted) found = ECTextJsonNode(field.value);
  }
  return found;
}

qsizetype ECTextJsonNode::size() const {
  if (isArray()) {
    const simdjson::dom::array array = m_element.get_array().value_unsafe();
    return qsizetype(array.size());
  }
  if (isObject()) {
    const simdjson::dom::object object = m_element.get_object().value_unsafe();
    return qsizetype(object.size());
  }
  return 0;
}

QJsonValue ECTextJsonNode::toQJsonValue() const {
  if (!m_defined) return QJsonValue(QJsonValue::Undefined);
  switch (m_element.type()) {
    case simdjson::dom::element_type::NULL_VALUE:
      return QJsonValue(QJsonValue::Null);
    case simdjson::dom::element_type::BOOL:
      return QJsonValue(m_element.get_bool().value_unsafe());
    case simdjson::dom::element_type::INT64:
      return QJsonValue(qint64(m_element.get_int64().value_unsafe()));
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE:
      return QJsonValue(m_element.get_double().value_unsafe());
    case simdjson::dom::element_type::STRING:
      return QJsonValue(toString());
    case simdjson::dom::element_type::ARRAY: {
      QJsonArray array;
      forEachElement([&](const ECTextJsonNode& e) {
        array.append(e.toQJsonValue());
        return true;
      });
      return array;
    }
    case simdjson::dom::element_type::OBJECT: {
      QJsonObject object;
      forEachMember([&](QByteArrayView key, const ECTextJsonNode& v) { object.insert(QString::fromUtf8(key), v.toQJsonValue()); });
      return object;
    }
  }
  return QJsonValue(QJsonValue::Undefined);
}

class ECJsonText::Room {
 public:
  explicit Room(qsizetype forBytes = 0) : bytes(forBytes) {}
  const qsizetype bytes;  // of the text it was made for
  simdjson::dom::parser parser;
  std::mutex mutex;        // held while the parser's memory is allocated, by either thread
  bool allocated = false;  // by the pool thread, before the parse began
  bool parsing = false;    // the parse began: the pool thread allocates nothing after it
  std::atomic<bool> parsed{false};
};

namespace {
// Smaller texts parse in a few milliseconds: a pool thread would not be worth waking.
constexpr qsizetype kRoomFromBytes = 1 << 20;

// Maps in the pages of [begin, begin + bytes) without writing them, so the parser writing there at the same
// time loses nothing. Kernels before 5.14 refuse the request: the parser then faults its pages in itself.
void mapIn(const void* begin, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (uintptr_t(begin) + page - 1) & ~(page - 1);
  const uintptr_t to = (uintptr_t(begin) + bytes) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  Q_UNUSED(begin);
  Q_UNUSED(bytes);
#endif
}

// The parser's buffers in the order it writes them, each mapped in as far as documents' contents use it
// (structural indexes about 0.9 of the text's bytes, the tape 1.2, strings 0.9): the indexes whole before
// stage 2 starts, then the tape and the strings side by side, ahead of it, until the parse is over or
// nobody wants the room any more (the package was refused).
void mapInRoom(const std::shared_ptr<ECJsonText::Room>& room, const simdjson::dom::parser& parser, size_t bytes) {
  const auto wanted = [&room] { return room.use_count() > 1 && !room->parsed; };
  const auto* indexes = reinterpret_cast<const char*>(parser.implementation->structural_indexes.get());
  const auto* tape = reinterpret_cast<const char*>(parser.doc.tape.get());
  const auto* strings = reinterpret_cast<const char*>(parser.doc.string_buf.get());
  constexpr size_t step = 1 << 20;
  for (size_t done = 0; done < bytes && wanted(); done += step) mapIn(indexes + done, std::min(step, bytes - done));
  const size_t tapeBytes = bytes + bytes / 4;
  for (size_t done = 0; done < tapeBytes && wanted(); done += step) {
    mapIn(tape + done, std::min(step, tapeBytes - done));
    if (done < bytes) mapIn(strings + done, std::min(step, bytes - done));
  }
}
}  // namespace

std::shared_ptr<ECJsonText::Room> ECJsonText::roomFor(qsizetype bytes) {
  if (bytes < kRoomFromBytes) return nullptr;
  auto room = std::make_shared<Room>(bytes);
  QThreadPool::globalInstance()->tryStart([room, bytes] {
    {
      const std::lock_guard locker(room->mutex);
      if (room->parsing) return;
      room->allocated = room->parser.allocate(size_t(bytes)) == simdjson::SUCCESS &&
                        room->parser.doc.allocate(size_t(bytes)) == simdjson::SUCCESS;
      if (!room->allocated) return;
    }
    // Outside the lock: the parse may begin meanwhile, in the memory being mapped in.
    mapInRoom(room, room->parser, size_t(bytes));
  });
  return room;
}

std::unique_ptr<ECJsonText> ECJsonText::parse(const QByteArray& text, bool* outOfMemory,
                                              const std::shared_ptr<Room>& room) {
  if (outOfMemory) *outOfMemory = false;
  auto parsed = std::make_unique<ECJsonText>();
  // A room for a shorter text would be reallocated under the pool thread that maps it in.
  parsed->m_room = room && text.size() <= room->bytes ? room : std::make_shared<Room>();
  Room& r = *parsed->m_room;
  {
    // Waits only for an allocation under way; the parser allocates what it lacks itself.
    const std::lock_guard locker(r.mutex);
    r.parsing = true;
  }
  // simdjson reads a little past the end of the text; without room there it copies the text.
  const bool copy = text.capacity() - text.size() < qsizetype(simdjson::SIMDJSON_PADDING);
  const simdjson::error_code failure = r.parser.parse(text.constData(), size_t(text.size()), copy).get(parsed->m_root);
  r.parsed = true;
  if (failure == simdjson::SUCCESS) return parsed;
  if (outOfMemory) *outOfMemory = failure == simdjson::MEMALLOC;
  return nullptr;
}

static_assert(ECPackage::spareBytesAfterEntries >= qsizetype(simdjson::SIMDJSON_PADDING), "package entries are read in place");
