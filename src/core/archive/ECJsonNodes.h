#pragma once
// Read access to parsed JSON, one interface over two parsers, so the archive reader is written once:
// - ECTextJsonNode: simdjson's tree, for documents' contents (a large document parses in a fraction of the
//   time QJsonDocument takes, and keys are read in place instead of as new strings);
// - ECQtJsonNode: Qt's QJsonValue, for what arrives as Qt objects (pasteboard, presets, brushes) and for
//   contents simdjson refuses but Qt reads (lone surrogate escapes, integers beyond 64 bits), which older
//   files may hold.
// Both answer alike: a missing member is undefined, a repeated key means its last value (as in QJsonObject),
// every number is a double.

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <memory>
#include <simdjson.h>

class ECQtJsonNode {
 public:
  ECQtJsonNode() = default;
  explicit ECQtJsonNode(QJsonValue value) : m_value(std::move(value)) {}

  bool isUndefined() const { return m_value.isUndefined(); }
  bool isNull() const { return m_value.isNull(); }
  bool isBool() const { return m_value.isBool(); }
  bool isDouble() const { return m_value.isDouble(); }
  bool isString() const { return m_value.isString(); }
  bool isArray() const { return m_value.isArray(); }
  bool isObject() const { return m_value.isObject(); }
  bool toBool() const { return m_value.toBool(); }
  double toDouble(double fallback = 0) const { return m_value.toDouble(fallback); }
  QString toString() const { return m_value.toString(); }
  /// A string's UTF-8 bytes; empty for anything else.
  QByteArray utf8() const { return m_value.toString().toUtf8(); }

  /// The member of an object; undefined when missing or not an object.
  ECQtJsonNode member(QLatin1StringView key) const { return ECQtJsonNode(m_value.toObject().value(key)); }
  /// f(QByteArrayView utf8Key, const ECQtJsonNode& value) for each member of an object.
  template <class F> void forEachMember(F&& f) const {
    const QJsonObject object = m_value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
      const QByteArray key = it.key().toUtf8();
      f(QByteArrayView(key), ECQtJsonNode(it.value()));
    }
  }
  /// f(const ECQtJsonNode& element) -> bool for each element of an array, until f answers false; false then.
  template <class F> bool forEachElement(F&& f) const {
    for (const QJsonValue& v : m_value.toArray()) {
      if (!f(ECQtJsonNode(v))) return false;
    }
    return true;
  }
  /// Elements of an array or members of an object.
  qsizetype size() const {
    return m_value.isArray() ? m_value.toArray().size() : m_value.isObject() ? m_value.toObject().size() : 0;
  }
  QJsonValue toQJsonValue() const { return m_value; }

 private:
  QJsonValue m_value = QJsonValue(QJsonValue::Undefined);
};

class ECTextJsonNode {
 public:
  ECTextJsonNode() = default;
  explicit ECTextJsonNode(simdjson::dom::element element) : m_element(element), m_defined(true) {}

  bool isUndefined() const { return !m_defined; }
  bool isNull() const { return m_defined && m_element.is_null(); }
  bool isBool() const { return m_defined && m_element.is_bool(); }
  bool isDouble() const { return m_defined && m_element.is_number(); }
  bool isString() const { return m_defined && m_element.is_string(); }
  bool isArray() const { return m_defined && m_element.is_array(); }
  bool isObject() const { return m_defined && m_element.is_object(); }
  bool toBool() const { return isBool() && m_element.get_bool().value_unsafe(); }
  double toDouble(double fallback = 0) const { return isDouble() ? m_element.get_double().value_unsafe() : fallback; }
  QString toString() const;
  /// A string's UTF-8 bytes, not copied: valid while the parsed text lives; empty for anything else.
  QByteArray utf8() const {
    if (!isString()) return {};
    const std::string_view s = m_element.get_string().value_unsafe();
    return QByteArray::fromRawData(s.data(), qsizetype(s.size()));
  }

  ECTextJsonNode member(QLatin1StringView key) const;
  template <class F> void forEachMember(F&& f) const {
    if (!isObject()) return;
    const simdjson::dom::object object = m_element.get_object().value_unsafe();
    for (const auto field : object) {
      f(QByteArrayView(field.key.data(), qsizetype(field.key.size())), ECTextJsonNode(field.value));
    }
  }
  template <class F> bool forEachElement(F&& f) const {
    if (!isArray()) return true;
    const simdjson::dom::array array = m_element.get_array().value_unsafe();
    for (const simdjson::dom::element e : array) {
      if (!f(ECTextJsonNode(e))) return false;
    }
    return true;
  }
  qsizetype size() const;
  /// The same value as Qt's parser makes of its text, for the few places that keep JSON.
  QJsonValue toQJsonValue() const;

 private:
  simdjson::dom::element m_element;
  bool m_defined = false;
};

/// JSON text parsed by simdjson; the tree lives as long as this.
class ECJsonText {
 public:
  /// The parser's memory for a text of the given size, allocated and mapped in on a pool thread while the
  /// caller makes the text (inflates it): a large document's parse spent half its time faulting in fresh
  /// pages. Null for small texts, and nothing is made ready when no pool thread is free at once.
  class Room;
  static std::shared_ptr<Room> roomFor(qsizetype bytes);
  /// Null when simdjson refuses the text (Qt's parser may still read it) or, with outOfMemory set, when the
  /// parser could not have the memory it needs. Text with SIMDJSON_PADDING allocated bytes after it (package
  /// entries have them) is read in place, other text is copied. A room made for the text is used.
  static std::unique_ptr<ECJsonText> parse(const QByteArray& text, bool* outOfMemory = nullptr,
                                           const std::shared_ptr<Room>& room = nullptr);
  ECTextJsonNode root() const { return ECTextJsonNode(m_root); }

 private:
  std::shared_ptr<Room> m_room;  // the parser, whose memory the tree is
  simdjson::dom::element m_root;
};
