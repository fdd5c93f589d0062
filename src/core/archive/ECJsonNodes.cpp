#include "ECJsonNodes.h"

#include "ECPackage.h"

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

std::unique_ptr<ECJsonText> ECJsonText::parse(const QByteArray& text, bool* outOfMemory) {
  if (outOfMemory) *outOfMemory = false;
  auto parsed = std::make_unique<ECJsonText>();
  // simdjson reads a little past the end of the text; without room there it copies the text.
  const bool copy = text.capacity() - text.size() < qsizetype(simdjson::SIMDJSON_PADDING);
  const simdjson::error_code failure =
      parsed->m_parser.parse(text.constData(), size_t(text.size()), copy).get(parsed->m_root);
  if (failure == simdjson::SUCCESS) return parsed;
  if (outOfMemory) *outOfMemory = failure == simdjson::MEMALLOC;
  return nullptr;
}

static_assert(ECPackage::spareBytesAfterEntries >= qsizetype(simdjson::SIMDJSON_PADDING), "package entries are read in place");
