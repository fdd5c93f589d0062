#include "ECJsonWriter.h"

#include <charconv>
#include <cmath>

namespace {
const char hexDigits[] = "0123456789abcdef";

void appendEscape(QByteArray& out, char16_t u) {
  const char e[6] = {'\\', 'u', hexDigits[(u >> 12) & 0xf], hexDigits[(u >> 8) & 0xf], hexDigits[(u >> 4) & 0xf], hexDigits[u & 0xf]};
  out.append(e, 6);
}

// A character below 0x80, escaped where JSON needs it.
inline void appendAscii(QByteArray& out, char c) {
  switch (c) {
    case '"': out.append("\\\"", 2); return;
    case '\\': out.append("\\\\", 2); return;
    case '\b': out.append("\\b", 2); return;
    case '\f': out.append("\\f", 2); return;
    case '\n': out.append("\\n", 2); return;
    case '\r': out.append("\\r", 2); return;
    case '\t': out.append("\\t", 2); return;
    default: break;
  }
  if (uchar(c) < 0x20) appendEscape(out, char16_t(uchar(c)));
  else out.append(c);
}
}  // namespace

void ECJsonWriter::appendString(QByteArray& out, QStringView text) {
  out.append('"');
  const char16_t* s = text.utf16();
  const char16_t* const end = s + text.size();
  while (s < end) {
    const char16_t u = *s++;
    if (u < 0x80) {
      appendAscii(out, char(u));
    } else if (u < 0x800) {
      const char b[2] = {char(0xc0 | (u >> 6)), char(0x80 | (u & 0x3f))};
      out.append(b, 2);
    } else if (QChar::isHighSurrogate(u) && s < end && QChar::isLowSurrogate(*s)) {
      const char32_t c = QChar::surrogateToUcs4(u, *s++);
      const char b[4] = {char(0xf0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3f)), char(0x80 | ((c >> 6) & 0x3f)), char(0x80 | (c & 0x3f))};
      out.append(b, 4);
    } else if (QChar::isSurrogate(u)) {
      appendEscape(out, u);  // not UTF-8 representable
    } else {
      const char b[3] = {char(0xe0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3f)), char(0x80 | (u & 0x3f))};
      out.append(b, 3);
    }
  }
  out.append('"');
}

void ECJsonWriter::appendString(QByteArray& out, QLatin1StringView text) {
  out.append('"');
  for (const char c : text) {
    if (uchar(c) < 0x80) {
      appendAscii(out, c);
    } else {
      const char b[2] = {char(0xc0 | (uchar(c) >> 6)), char(0x80 | (uchar(c) & 0x3f))};
      out.append(b, 2);
    }
  }
  out.append('"');
}

void ECJsonWriter::separate() {
  if (m_afterKey) {
    m_afterKey = false;
    return;
  }
  if (m_first.isEmpty()) return;
  if (m_first.last()) m_first.last() = false;
  else m_out.append(',');
}

void ECJsonWriter::open(char bracket) {
  separate();
  m_out.append(bracket);
  m_first.append(true);
}

void ECJsonWriter::close(char bracket) {
  m_out.append(bracket);
  m_first.removeLast();
}

void ECJsonWriter::key(QStringView name) {
  separate();
  appendString(m_out, name);
  m_out.append(':');
  m_afterKey = true;
}

void ECJsonWriter::encodedKey(QByteArrayView quotedName) {
  separate();
  m_out.append(quotedName);
  m_out.append(':');
  m_afterKey = true;
}

void ECJsonWriter::key(QLatin1StringView name) {
  separate();
  appendString(m_out, name);
  m_out.append(':');
  m_afterKey = true;
}

void ECJsonWriter::value(double number) {
  separate();
  if (!std::isfinite(number)) {
    m_out.append("null", 4);  // as QJsonDocument writes what JSON cannot hold
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  m_out.append(buffer, result.ptr - buffer);
}

void ECJsonWriter::value(bool on) {
  separate();
  if (on) m_out.append("true", 4);
  else m_out.append("false", 5);
}

void ECJsonWriter::value(QStringView text) {
  separate();
  appendString(m_out, text);
}

void ECJsonWriter::null() {
  separate();
  m_out.append("null", 4);
}

void ECJsonWriter::elements(QByteArrayView json) {
  if (json.isEmpty()) return;
  separate();
  m_out.append(json);
}

void ECJsonWriter::value(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Bool: value(v.toBool()); return;
    case QJsonValue::Double: value(v.toDouble()); return;
    case QJsonValue::String: value(v.toString()); return;
    case QJsonValue::Array: {
      beginArray();
      for (const QJsonValue& e : v.toArray()) value(e);
      endArray();
      return;
    }
    case QJsonValue::Object: {
      beginObject();
      const QJsonObject o = v.toObject();
      for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        key(it.key());
        value(it.value());
      }
      endObject();
      return;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined: null(); return;
  }
}

void ECJsonTreeBuilder::add(const QJsonValue& v, const QString* key) {
  if (m_stack.isEmpty()) {
    m_result = v;
    return;
  }
  Frame& top = m_stack.last();
  if (top.isObject) top.object.insert(key ? *key : takeKey(), v);
  else top.array.append(v);
}

void ECJsonTreeBuilder::finish() {
  Frame frame = m_stack.takeLast();
  const QJsonValue v = frame.isObject ? QJsonValue(frame.object) : QJsonValue(frame.array);
  add(v, &frame.key);
}
