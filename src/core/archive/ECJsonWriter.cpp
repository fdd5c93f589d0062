/*
 * Turns a sequence of key, value and container calls into compact JSON text; a second class turns
 * the same calls into a QJsonValue tree. Text gathers in a fixed buffer that is emptied into the
 * output when it is full or the outermost container closes. Commas follow from two pieces of
 * state: a flag per open container saying nothing is in it yet, and a flag saying a key was just
 * written. A value inside an object therefore needs its key call first, and begin and end calls
 * must pair up.
 */
#include "ECJsonWriter.h"

#include "ECParallel.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
const char hexDigits[] = "0123456789abcdef";

char* writeEscape(char* p, char16_t u) {
  const char e[6] = {'\\', 'u', hexDigits[(u >> 12) & 0xf], hexDigits[(u >> 8) & 0xf], hexDigits[(u >> 4) & 0xf], hexDigits[u & 0xf]};
  std::memcpy(p, e, 6);
  return p + 6;
}

char* writeTwo(char* p, char a, char b) {
  p[0] = a;
  p[1] = b;
  return p + 2;
}

// A character below 0x80, escaped where JSON needs it.
inline char* writeAscii(char* p, char c) {
  switch (c) {
    case '"':
      return writeTwo(p, '\\', '"');
    case '\\':
      return writeTwo(p, '\\', '\\');
    case '\b':
      return writeTwo(p, '\\', 'b');
    case '\f':
      return writeTwo(p, '\\', 'f');
    case '\n':
      return writeTwo(p, '\\', 'n');
    case '\r':
      return writeTwo(p, '\\', 'r');
    case '\t':
      return writeTwo(p, '\\', 't');
    default: break;
  }
  if (uchar(c) < 0x20) return writeEscape(p, char16_t(uchar(c)));
  *p = c;
  return p + 1;
}

// Characters as JSON string text at p, at most 6 bytes each (one escaped as \uXXXX); answers the end.
char* writeChars(char* p, QStringView text) {
  const char16_t* s = text.utf16();
  const char16_t* const end = s + text.size();
  while (s < end) {
    const char16_t u = *s++;
    if (u < 0x80) {
      p = writeAscii(p, char(u));
    } else if (u < 0x800) {
      p = writeTwo(p, char(0xc0 | (u >> 6)), char(0x80 | (u & 0x3f)));
    } else if (QChar::isHighSurrogate(u) && s < end && QChar::isLowSurrogate(*s)) {
      const char32_t c = QChar::surrogateToUcs4(u, *s++);
      const char b[4] = {char(0xf0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3f)), char(0x80 | ((c >> 6) & 0x3f)), char(0x80 | (c & 0x3f))};
      std::memcpy(p, b, 4);
      p += 4;
    } else if (QChar::isSurrogate(u)) {
      p = writeEscape(p, u);  // not UTF-8 representable
    } else {
      const char b[3] = {char(0xe0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3f)), char(0x80 | (u & 0x3f))};
      std::memcpy(p, b, 3);
      p += 3;
    }
  }
  return p;
}

// Latin-1 codes equal the first 256 Unicode code points, so two UTF-8 bytes are enough above 0x7f:
// 0xe9 gives 0xc3 0xa9.
char* writeChars(char* p, QLatin1StringView text) {
  for (const char c : text) {
    if (uchar(c) < 0x80)
      p = writeAscii(p, c);
    else
      p = writeTwo(p, char(0xc0 | (uchar(c) >> 6)), char(0x80 | (uchar(c) & 0x3f)));
  }
  return p;
}

// Where a long text is cut into pieces that fit the buffer: never between the halves of a surrogate pair,
// which would each be escaped alone.
qsizetype pieceLength(QStringView text, qsizetype most) {
  const qsizetype n = std::min(most, text.size());
  // The n > 1 test keeps a piece from shrinking to nothing, so the loop in string() advances on
  // every pass.
  return n < text.size() && n > 1 && text[n - 1].isHighSurrogate() ? n - 1 : n;
}
qsizetype pieceLength(QLatin1StringView text, qsizetype most) { return std::min(most, text.size()); }
}  // namespace

void ECJsonWriter::appendString(QByteArray& out, QStringView text) {
  ECJsonWriter writer(&out);
  writer.string(text);
}

void ECJsonWriter::appendString(QByteArray& out, QLatin1StringView text) {
  ECJsonWriter writer(&out);
  writer.string(text);
}

template <class Text>
void ECJsonWriter::string(Text text) {
  put('"');
  while (!text.isEmpty()) {
    // Sized for the worst case of 6 bytes a character: 16384 / 6 gives 2730 characters, at most
    // 16380 bytes, which room() can provide after a flush.
    const qsizetype n = pieceLength(text, kBufferBytes / 6);
    done(writeChars(room(6 * n), text.first(n)));
    text = text.sliced(n);
  }
  put('"');
}

void ECJsonWriter::flush() {
  if (m_used == 0) return;
  m_out.append(m_buffer, m_used);
  m_used = 0;
}

// The pointer holds only until the next write or flush. Asking for more than kBufferBytes would
// run past the buffer, since a flush frees no more than that.
char* ECJsonWriter::room(qsizetype bytes) {
  if (bytes > kBufferBytes - m_used) flush();
  return m_buffer + m_used;
}

void ECJsonWriter::put(const char* bytes, qsizetype count) {
  if (count > kBufferBytes - m_used) {
    flush();
    // Bytes that could not fit even an empty buffer go straight to the output. The flush before
    // this keeps them behind the text already gathered.
    if (count > kBufferBytes) {
      m_out.append(bytes, count);
      return;
    }
  }
  std::memcpy(m_buffer + m_used, bytes, size_t(count));
  m_used += count;
}

// For {"a":1,"b":2}, key a clears the container's first flag, value 1 only clears m_afterKey, and
// key b puts the comma. Outside every container there is nothing to separate.
void ECJsonWriter::separate() {
  if (m_afterKey) {
    m_afterKey = false;
    return;
  }
  if (m_first.isEmpty()) return;
  if (m_first.last()) m_first.last() = false;
  else
    put(',');
}

void ECJsonWriter::open(char bracket) {
  // Must run before the new flag is appended, because the comma belongs to the parent container.
  separate();
  put(bracket);
  m_first.append(true);
}

void ECJsonWriter::close(char bracket) {
  put(bracket);
  m_first.removeLast();
  completeIfOutermost();
}

void ECJsonWriter::key(QStringView name) {
  separate();
  string(name);
  put(':');
  m_afterKey = true;
}

void ECJsonWriter::encodedKey(QByteArrayView quotedName) {
  separate();
  put(quotedName.data(), quotedName.size());
  put(':');
  m_afterKey = true;
}

void ECJsonWriter::key(QLatin1StringView name) {
  separate();
  string(name);
  put(':');
  m_afterKey = true;
}

void ECJsonWriter::value(double number) {
  separate();
  if (!std::isfinite(number)) {
    put("null", 4);  // as QJsonDocument writes what JSON cannot hold
  } else {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion cannot run out of room and its error code needs no test.
    constexpr qsizetype longest = 32;
    char* p = room(longest);
    done(std::to_chars(p, p + longest, number).ptr);
  }
  completeIfOutermost();
}

void ECJsonWriter::value(bool on) {
  separate();
  if (on)
    put("true", 4);
  else
    put("false", 5);
  completeIfOutermost();
}

void ECJsonWriter::value(QStringView text) {
  separate();
  string(text);
  completeIfOutermost();
}

void ECJsonWriter::null() {
  separate();
  put("null", 4);
  completeIfOutermost();
}

void ECJsonWriter::elements(const QList<QByteArrayView>& pieces, const std::function<void(qsizetype)>& copied) {
  // Where each piece goes: after the output so far and the comma before it.
  std::vector<qsizetype> at(size_t(pieces.size()), -1);
  qsizetype length = 0;
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (pieces[i].isEmpty()) continue;
    // One byte for the comma. Pieces of 3, 0 and 2 bytes get the positions 0, -1 and 4 in a length
    // of 6, with the comma at 3; the empty piece leaves no gap.
    if (length > 0) ++length;
    at[size_t(i)] = length;
    length += pieces[i].size();
  }
  char* base = nullptr;
  if (length > 0) {
    // Puts the comma before the first piece and marks the container as used. When every piece is
    // empty this is skipped, so the next value still counts as the first. The flush must follow,
    // as the pieces bypass the buffer and would otherwise land ahead of gathered text.
    separate();
    flush();
    const qsizetype from = m_out.size();
    // The output grows to its final size before the copying starts, so base stays valid and each
    // piece has its own range that no other thread writes.
    m_out.resize(from + length);
    base = m_out.data() + from;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      if (at[size_t(i)] > 0) base[at[size_t(i)] - 1] = ',';
    }
  }
  ecParallelFor(pieces.size(), [&](qsizetype i) {
    if (at[size_t(i)] >= 0) std::memcpy(base + at[size_t(i)], pieces[i].data(), size_t(pieces[i].size()));
    // Called for empty pieces too, so a caller can release or count each piece alike.
    copied(i);
  });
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

// A finished container brings the key saved when it began, since the members inside it have used
// m_key meanwhile. Other values take the pending key, which empties it. With no container open,
// the value becomes the result and replaces an earlier one.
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
  // The frame leaves the stack first, so that add() finds the parent on top, or an empty stack for
  // the outermost container.
  Frame frame = m_stack.takeLast();
  const QJsonValue v = frame.isObject ? QJsonValue(frame.object) : QJsonValue(frame.array);
  add(v, &frame.key);
}
