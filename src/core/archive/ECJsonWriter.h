#pragma once
// Compact JSON text written as it is produced. A large document's contents are tens of megabytes of JSON;
// building them as a tree of QJsonObject first (each insert of a finished object copies it into its
// parent) cost more than everything else in saving.
//
// What QJsonDocument::fromJson reads back from this text equals the tree the same calls would have built:
// numbers are written in their shortest form that reads back to the same double, strings are UTF-8 with the
// escapes JSON needs, and a lone surrogate is written as its \u escape as QJsonDocument writes it.
//
// The text gathers in a buffer of the writer's own and goes to the output in large pieces: appending each
// bracket, comma and character to a QByteArray on its own took most of the time of writing.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVarLengthArray>
#include <functional>
#include <utility>

class ECJsonWriter {
 public:
  /// The text is in *out once every container opened is closed again (or a value outside any container is
  /// written), and when the writer is gone.
  explicit ECJsonWriter(QByteArray* out) : m_out(*out) {}
  ~ECJsonWriter() { flush(); }
  ECJsonWriter(const ECJsonWriter&) = delete;
  ECJsonWriter& operator=(const ECJsonWriter&) = delete;

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  /// The key of the next value inside an object.
  void key(QStringView name);
  void key(const QString& name) { key(QStringView(name)); }
  void key(QLatin1StringView name);
  /// A key already written as JSON text by appendString.
  void encodedKey(QByteArrayView quotedName);

  void value(double number);
  void value(bool on);
  void value(QStringView text);
  void value(const QString& text) { value(QStringView(text)); }
  void null();
  /// Any value, arrays and objects included (written in the object's key order).
  void value(const QJsonValue& value);
  /// Pieces of values written elsewhere (JSON text, separated by commas; a piece may be empty) as the next
  /// elements of the open array, in their order. They are copied into place on several threads; each
  /// piece's copied(index) is called once it is in, on the thread that copied it.
  void elements(const QList<QByteArrayView>& pieces, const std::function<void(qsizetype)>& copied);

  /// Text as a JSON string: quoted and escaped.
  static void appendString(QByteArray& out, QStringView text);
  static void appendString(QByteArray& out, QLatin1StringView text);

 private:
  static constexpr qsizetype kBufferBytes = 16384;
  // Before a value: the comma that separates it from the previous one of its container.
  void separate();
  void open(char bracket);
  void close(char bracket);
  // Where bytes more (at most the buffer's size) can be written; then done() with the end of what was
  // written there.
  char* room(qsizetype bytes);
  void done(char* end) { m_used = end - m_buffer; }
  // Quoted and escaped, in pieces that fit the buffer.
  template <class Text>
  void string(Text text);
  void put(char c) {
    if (m_used == kBufferBytes) flush();
    m_buffer[m_used++] = c;
  }
  void put(const char* bytes, qsizetype count);
  // After a value: outside every container the text is complete.
  void completeIfOutermost() {
    if (m_first.isEmpty()) flush();
  }
  void flush();

  QByteArray& m_out;
  QVarLengthArray<bool, 64> m_first;  // per open container: nothing written in it yet
  bool m_afterKey = false;
  qsizetype m_used = 0;
  char m_buffer[kBufferBytes];
};

/// Builds the same values as ECJsonWriter writes, as a tree, for callers that hand values on as QJsonValue
/// (pasteboard data, presets, export jobs).
class ECJsonTreeBuilder {
 public:
  void beginObject() { m_stack.append({true, {}, {}, takeKey()}); }
  void endObject() { finish(); }
  void beginArray() { m_stack.append({false, {}, {}, takeKey()}); }
  void endArray() { finish(); }
  void key(QStringView name) { m_key = name.toString(); }
  void key(const QString& name) { m_key = name; }
  void key(QLatin1StringView name) { m_key = QString(name); }
  void value(double number) { add(QJsonValue(number)); }
  void value(bool on) { add(QJsonValue(on)); }
  void value(QStringView text) { add(QJsonValue(text.toString())); }
  void value(const QString& text) { add(QJsonValue(text)); }
  void null() { add(QJsonValue(QJsonValue::Null)); }
  void value(const QJsonValue& value) { add(value); }

  /// The value built once every container was ended.
  const QJsonValue& result() const { return m_result; }

 private:
  struct Frame {
    bool isObject = true;
    QJsonObject object;
    QJsonArray array;
    QString key;  // where the container goes in its parent
  };
  QString takeKey() { return std::exchange(m_key, QString()); }
  void add(const QJsonValue& v, const QString* key = nullptr);
  void finish();

  QList<Frame> m_stack;
  QString m_key;
  QJsonValue m_result;
};
