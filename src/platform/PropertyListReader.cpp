/*
 * Parses an XML property list into nested QVariant maps, lists and plain values, refusing whatever
 * it does not understand. propertyListFromData() checks size and format, then Reader walks the
 * stream once by recursive descent: read() finds the plist element, readValue() handles one value
 * and calls itself for containers. The first failure is recorded in m_failure, which stops the
 * loops, and no partial result is returned.
 */
#include "PropertyListReader.h"

#include <QDateTime>
#include <QXmlStreamReader>

namespace {
// Serves for a single read: both the stream position and the failure stay in the object. Each
// value method starts with the stream on the value's start element and, on success, leaves it on
// the matching end element, so the next EndElement seen by a container is its own.
class Reader {
 public:
  explicit Reader(const QByteArray& data) : m_xml(data) {}

  std::optional<QVariant> read(QString* why) {
    std::optional<QVariant> root;
    while (!m_xml.atEnd() && m_failure.isEmpty()) {
      switch (m_xml.readNext()) {
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::Comment:
          break;
        case QXmlStreamReader::Characters:
          if (!m_xml.isWhitespace()) fail(QStringLiteral("text outside the property list"));
          break;
        case QXmlStreamReader::StartElement:
          // Refuses a different root element as well as a second one.
          if (root || m_xml.name() != QLatin1String("plist")) {
            fail(QStringLiteral("the document is not one property list"));
            break;
          }
          root = readPlistElement();
          break;
        case QXmlStreamReader::DTD:
          // The usual tools write a plain DOCTYPE naming the public DTD; only an internal subset can declare
          // entities, and those are never expanded.
          if (root || !m_xml.entityDeclarations().isEmpty() || !m_xml.notationDeclarations().isEmpty() ||
              m_xml.text().contains(QLatin1Char('['))) {
            fail(QStringLiteral("document type declarations with declarations of their own are not read"));
          }
          break;
        case QXmlStreamReader::EntityReference: fail(QStringLiteral("entities are not read")); break;
        case QXmlStreamReader::ProcessingInstruction: fail(QStringLiteral("processing instructions are not read")); break;
        case QXmlStreamReader::Invalid: fail(m_xml.errorString()); break;
        default: fail(QStringLiteral("unexpected content")); break;
      }
    }
    // atEnd() is also true after a stream error, so an error that ended the loop is picked up
    // here.
    if (m_failure.isEmpty() && m_xml.hasError()) fail(m_xml.errorString());
    if (m_failure.isEmpty() && !root) fail(QStringLiteral("no property list"));
    // Values built after a failure may be empty or half filled; they are dropped here. *why is
    // written only in this case.
    if (!m_failure.isEmpty()) {
      *why = m_failure;
      return std::nullopt;
    }
    return root;
  }

 private:
  void fail(const QString& why) {
    // Keeps the first reason, since later ones are usually consequences of it.
    if (m_failure.isEmpty()) m_failure = why;
  }

  // The next element inside the current one; false at its end (or on failure).
  bool nextChildElement() {
    while (m_failure.isEmpty()) {
      switch (m_xml.readNext()) {
        case QXmlStreamReader::StartElement: return true;
        case QXmlStreamReader::EndElement: return false;
        case QXmlStreamReader::Comment: break;
        case QXmlStreamReader::Characters:
          if (!m_xml.isWhitespace()) fail(QStringLiteral("stray text in a container"));
          break;
        case QXmlStreamReader::EntityReference: fail(QStringLiteral("entities are not read")); break;
        case QXmlStreamReader::Invalid: fail(m_xml.errorString()); break;
        default: fail(QStringLiteral("unexpected content")); break;
      }
    }
    return false;
  }

  // Plain text up to the end of the current element; nested elements are refused.
  QString readText() {
    // Text may arrive in several pieces, split by comments for instance, and is joined: "ab", a
    // comment and "cd" give "abcd".
    QString text;
    while (m_failure.isEmpty()) {
      switch (m_xml.readNext()) {
        case QXmlStreamReader::Characters: text += m_xml.text(); break;
        case QXmlStreamReader::EndElement: return text;
        case QXmlStreamReader::Comment: break;
        case QXmlStreamReader::EntityReference: fail(QStringLiteral("entities are not read")); break;
        case QXmlStreamReader::Invalid: fail(m_xml.errorString()); break;
        default: fail(QStringLiteral("elements inside a value")); break;
      }
    }
    return {};
  }

  QVariant readPlistElement() {
    QVariant value;
    bool haveValue = false;
    while (nextChildElement()) {
      if (haveValue) {
        fail(QStringLiteral("more than one top-level value"));
        return {};
      }
      // The top-level value has depth 1, an element of a top-level array depth 2, and so on.
      value = readValue(1);
      haveValue = true;
    }
    if (!haveValue) fail(QStringLiteral("an empty property list"));
    return value;
  }

  // Reads the value whose start element is current, up to and including its end element.
  QVariant readValue(int depth) {
    // Bounds the recursion, so deeply nested input ends in an error and not in an exhausted stack.
    if (depth > ECLimits::maxNestingDepth) {
      fail(QStringLiteral("nested too deeply"));
      return {};
    }
    // Copied to a QString because name() only refers to the reader's data, which changes as
    // reading goes on.
    const QString name = m_xml.name().toString();
    if (name == QLatin1String("dict")) return readDict(depth);
    if (name == QLatin1String("array")) {
      QVariantList list;
      while (nextChildElement()) list << readValue(depth + 1);
      return list;
    }
    if (name == QLatin1String("string")) return readText();
    if (name == QLatin1String("integer")) {
      const QString text = readText().trimmed();
      bool ok = false;
      // Base 10 and the range of qint64: "42" is read, while "0x2A" and 9223372036854775808 are
      // refused.
      const qint64 v = text.toLongLong(&ok);
      if (!ok) fail(QStringLiteral("a bad integer"));
      return QVariant(v);
    }
    if (name == QLatin1String("real")) {
      bool ok = false;
      const double v = readText().trimmed().toDouble(&ok);
      if (!ok) fail(QStringLiteral("a bad real number"));
      return QVariant(v);
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
      // An empty element still produces an end element, and readText() is what consumes it.
      if (!readText().trimmed().isEmpty()) fail(QStringLiteral("a boolean with content"));
      return QVariant(name == QLatin1String("true"));
    }
    if (name == QLatin1String("date")) {
      QDateTime date = QDateTime::fromString(readText().trimmed(), Qt::ISODate);
      if (!date.isValid()) fail(QStringLiteral("a bad date"));
      return date.toUTC();
    }
    if (name == QLatin1String("data")) {
      QByteArray text = readText().toLatin1();
      // Line breaks and indentation are stripped first because the strict decoding below refuses
      // characters outside the Base64 alphabet. "TW Fu" becomes "TWFu" and decodes to "Man".
      text.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
      const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) fail(QStringLiteral("bad data"));
      return decoded.decoded;
    }
    fail(QStringLiteral("an unknown element <%1>").arg(name));
    return {};
  }

  // Takes children in pairs, a key element and then the value after it. An empty dictionary gives
  // an empty map, and an empty key is accepted.
  QVariant readDict(int depth) {
    QVariantMap map;
    while (nextChildElement()) {
      if (m_xml.name() != QLatin1String("key")) {
        fail(QStringLiteral("a dictionary value without a key"));
        return {};
      }
      const QString key = readText();
      // readText() returns an empty string on failure, which must not be taken for a key.
      if (!m_failure.isEmpty()) return {};
      // QVariantMap::insert() would silently replace the earlier value.
      if (map.contains(key)) {
        fail(QStringLiteral("a repeated key"));
        return {};
      }
      if (!nextChildElement()) {
        fail(QStringLiteral("a key without a value"));
        return {};
      }
      map.insert(key, readValue(depth + 1));
    }
    return map;
  }

  QXmlStreamReader m_xml;
  QString m_failure;
};
}  // namespace

std::optional<QVariant> PropertyListReader::propertyListFromData(const QByteArray& data, ECError* error, qint64 maximumSize) {
  const auto refuse = [error](const QString& why) {
    ecSetError(error, ECError::make(PropertyListErrorDomain, 1, QStringLiteral("The property list cannot be read."), why));
    return std::nullopt;
  };
  // Checked before any parsing; data of exactly maximumSize bytes is still read.
  if (data.size() > maximumSize) return refuse(QStringLiteral("it is larger than %1 bytes").arg(maximumSize));
  // The binary format begins with these bytes; testing for them gives a clearer reason than an XML
  // error.
  if (data.startsWith("bplist")) return refuse(QStringLiteral("binary property lists are not read"));
  QString why;
  Reader reader(data);
  std::optional<QVariant> result = reader.read(&why);
  if (!result) return refuse(why);
  return result;
}
