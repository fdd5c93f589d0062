#include "ECSVGReader.h"

#include "ECParallel.h"

#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstring>

namespace {

const QString svgNamespace = QStringLiteral("http://www.w3.org/2000/svg");
const QString xlinkNamespace = QStringLiteral("http://www.w3.org/1999/xlink");
const QString xmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

bool keepsCharacterData(const QString& element) {
  return element == QLatin1String("text") || element == QLatin1String("tspan") ||
         element == QLatin1String("style") || element == QLatin1String("textPath");
}

bool startsWithUnicodeBOMOtherThanUTF8(const QByteArray& data) {
  const auto b = [&](int i) { return i < data.size() ? uchar(data[i]) : 0u; };
  return (b(0) == 0xFE && b(1) == 0xFF) || (b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0 && b(1) == 0 && b(2) == 0xFE);
}

// The encoding named by the XML declaration, lower case; empty when the declaration names none.
QByteArray declaredEncoding(const QByteArray& data) {
  const QByteArray head = data.left(200);
  if (!head.startsWith("<?xml") && !head.startsWith("\xEF\xBB\xBF<?xml")) return {};
  const int end = head.indexOf("?>");
  const QByteArray decl = head.left(end < 0 ? head.size() : end);
  const int at = decl.indexOf("encoding");
  if (at < 0) return {};
  int q = at + 8;
  while (q < decl.size() && (decl[q] == ' ' || decl[q] == '=')) ++q;
  if (q >= decl.size() || (decl[q] != '"' && decl[q] != '\'')) return {};
  const int close = decl.indexOf(decl[q], q + 1);
  return close < 0 ? QByteArray() : decl.mid(q + 1, close - q - 1).toLower();
}

// Checked without decoding: a large file's text would take twice its size.
bool isValidUTF8(const QByteArray& data) { return QByteArrayView(data).isValidUtf8(); }

// Nothing but ASCII white space.
bool isBlank(const QByteArray& data) {
  return std::all_of(data.cbegin(), data.cend(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; });
}

void appendUtf8(QString& out, const char* bytes, qsizetype size) {
  if (out.isEmpty()) out = QString::fromUtf8(bytes, size);  // the usual case: one allocation, nothing to copy
  else out += QString::fromUtf8(bytes, size);
}

// The element tree under construction: both parsers below report to it, so limits, skipped foreign
// subtrees and attribute rules are the same whichever parser read the file.
class TreeSink {
 public:
  explicit TreeSink(const ECSVGLimits& limits) : m_limits(limits) {}

  struct Attribute {
    QStringView namespaceUri;
    QString name;  // local name
    QString value;
  };

  bool startElement(QStringView ns, const QString& name, const QList<Attribute>& attributes);
  void endElement() {
    if (!m_stack.empty()) m_stack.pop_back();
    --m_depth;
  }
  bool characters(QStringView text);
  /// Whether character data read now would be kept (the innermost element is read and keeps it).
  bool keepsCharacters() const {
    return !m_stack.empty() && m_stack.back() && keepsCharacterData(m_stack.back()->name);
  }

  bool failed() const { return m_failed.has_value(); }
  const ECError& error() const { return *m_failed; }  // only once failed()
  ECError fail(const ECError& e) {
    m_failed = e;
    return e;
  }
  std::unique_ptr<ECSVGElement> takeRoot() { return std::move(m_root); }
  bool hasRoot() const { return bool(m_root); }

  /// For a piece of the root's members read on its own: they go into a stand-in for a root of that name.
  void startInsideRoot(const QString& name) {
    m_root = std::make_unique<ECSVGElement>();
    m_root->name = name;
    m_stack = {m_root.get()};
    m_depth = 1;
  }
  int elements() const { return m_elements; }
  const QString& rootName() const { return m_root->name; }
  /// Appends the members a piece read to this root (the only open element), with their elements counted.
  void takeMembers(TreeSink& piece) {
    ECSVGElement* root = m_stack.front();
    for (auto& member : piece.m_root->children) {
      member->parent = root;
      root->children.push_back(std::move(member));
    }
    piece.m_root->children.clear();
    m_elements += piece.m_elements;
  }

 private:
  const ECSVGLimits& m_limits;
  std::unique_ptr<ECSVGElement> m_root;
  std::vector<ECSVGElement*> m_stack;  // null entries stand for skipped (foreign) subtrees
  int m_depth = 0;
  int m_elements = 0;
  ECOptionalError m_failed;
};

bool TreeSink::startElement(QStringView ns, const QString& name, const QList<Attribute>& attributes) {
  ++m_depth;
  if (m_depth > m_limits.maxDepth) {
    fail(ECSVGErrors::overLimits(ECSVGErrors::text("_SVGImport_NestedTooDeeply", {QString::number(m_limits.maxDepth)})));
    return false;
  }
  if (++m_elements > m_limits.maxElements) {
    fail(ECSVGErrors::overLimits(ECSVGErrors::text("_SVGImport_TooManyElements", {QString::number(m_limits.maxElements)})));
    return false;
  }
  const bool isSVG = ns.isEmpty() || ns == svgNamespace;
  ECSVGElement* parent = m_stack.empty() ? nullptr : m_stack.back();
  if (!m_root) {
    if (!isSVG || name != QLatin1String("svg")) {
      fail(ECSVGErrors::notSVG(ECSVGErrors::text("_SVGImport_RootNotSVG")));
      return false;
    }
  } else if (!isSVG || !parent) {
    m_stack.push_back(nullptr);  // a foreign element: skip it and everything inside
    return true;
  }
  auto element = std::make_unique<ECSVGElement>();
  element->name = name;
  element->parent = parent;
  element->attributes.reserve(attributes.size());
  for (const Attribute& a : attributes) {
    if (!a.namespaceUri.isEmpty() && a.namespaceUri != xlinkNamespace && a.namespaceUri != xmlNamespace) continue;
    if (a.value.size() > m_limits.maxAttributeLength) {
      fail(ECSVGErrors::overLimits(ECSVGErrors::text("_SVGImport_AttributeTooLong", {element->name})));
      return false;
    }
    // "href" without namespace (SVG 2) wins over "xlink:href".
    if (a.name == QLatin1String("href") && a.namespaceUri == xlinkNamespace && element->attributes.contains(a.name)) continue;
    element->attributes.insert(a.name, a.value);
  }
  ECSVGElement* raw = element.get();
  if (!m_root)
    m_root = std::move(element);
  else
    parent->children.push_back(std::move(element));
  m_stack.push_back(raw);
  return true;
}

bool TreeSink::characters(QStringView text) {
  ECSVGElement* parent = m_stack.empty() ? nullptr : m_stack.back();
  if (!parent || !keepsCharacterData(parent->name)) return true;
  if (!parent->children.empty() && parent->children.back()->isText()) {
    parent->children.back()->text += text;
    return true;
  }
  if (++m_elements > m_limits.maxElements) {
    fail(ECSVGErrors::overLimits(ECSVGErrors::text("_SVGImport_TooManyElements", {QString::number(m_limits.maxElements)})));
    return false;
  }
  auto node = std::make_unique<ECSVGElement>();
  node->name = QStringLiteral("#text");
  node->text = text.toString();
  node->parent = parent;
  parent->children.push_back(std::move(node));
  return true;
}

// Any XML, through Qt's reader: DTDs skipped, entity expansion bounded, errors worded with their place.
std::unique_ptr<ECSVGElement> readGeneral(const QByteArray& data, const ECSVGLimits& limits, ECError* error) {
  QXmlStreamReader xml(data);
  xml.setNamespaceProcessing(true);
  xml.setEntityExpansionLimit(limits.maxEntityExpansion);
  TreeSink sink(limits);
  QList<TreeSink::Attribute> attributes;
  while (!xml.atEnd() && !sink.failed()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::StartElement: {
        attributes.clear();
        for (const QXmlStreamAttribute& a : xml.attributes())
          attributes.append({a.namespaceUri(), a.name().toString(), a.value().toString()});
        sink.startElement(xml.namespaceUri(), xml.name().toString(), attributes);
        break;
      }
      case QXmlStreamReader::EndElement: sink.endElement(); break;
      case QXmlStreamReader::Characters: sink.characters(xml.text()); break;
      default:
        // DTDs, entity references left unresolved, comments and processing instructions carry nothing we use.
        break;
    }
  }
  if (!sink.failed() && xml.hasError()) {
    const QString where = ECSVGErrors::text("_SVGImport_Where", {QString::number(xml.lineNumber()), QString::number(xml.columnNumber())});
    const QString message = xml.errorString();
    if (message.contains(QLatin1String("entit"), Qt::CaseInsensitive) && message.contains(QLatin1String("limit"), Qt::CaseInsensitive))
      sink.fail(ECSVGErrors::overLimits(ECSVGErrors::text("_SVGImport_EntityTooLarge", {where})));
    else
      sink.fail(ECSVGErrors::notSVG(QStringLiteral("%1 (%2).").arg(message, where)));
  }
  if (!sink.failed() && !sink.hasRoot()) sink.fail(ECSVGErrors::notSVG(ECSVGErrors::text("_SVGImport_NoSVGElement")));
  if (sink.failed()) {
    ecSetError(error, sink.error());
    return nullptr;
  }
  return sink.takeRoot();
}

// The plain form nearly every SVG file has, read straight from its UTF-8 bytes: no DTD, only the five
// predefined entities and character references, ASCII names. Anything else, and anything not plainly
// well-formed, is left to the general reader (which words the error), so this one never accepts a file
// the general one refuses. Answers false when it leaves the file to the general reader.
class PlainReader {
 public:
  PlainReader(const QByteArray& data, const ECSVGLimits& limits, qsizetype end = -1)
      : m_data(data), m_end(end < 0 ? data.size() : end), m_limits(limits), m_sink(limits) {}

  bool run(std::unique_ptr<ECSVGElement>* root);

 private:
  enum class Step { Ok, Unsupported, Stop };
  struct Scope {
    QByteArrayView qualifiedName;
    qsizetype bindings = 0;  // namespace bindings this element added
  };
  struct RawAttribute {
    QString prefix, local, value;
    bool declaresNamespace = false;
  };

  uchar at(qsizetype i) const { return i < m_end ? uchar(m_data[i]) : 0; }
  bool startsWith(qsizetype i, const char* text) const {
    const qsizetype n = qsizetype(std::strlen(text));
    return i + n <= m_end && std::memcmp(m_data.constData() + i, text, size_t(n)) == 0;
  }
  static bool isSpace(uchar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool isNameStart(uchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
  static bool isNameChar(uchar c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
  void skipSpaces() {
    while (m_pos < m_end && isSpace(at(m_pos))) ++m_pos;
  }
  const QString& intern(QByteArrayView name);
  bool readName(QByteArrayView* prefix, QByteArrayView* local);
  bool appendReference(QString* out);
  bool readText(qsizetype end, QString* out, bool attribute);
  bool declaration();
  bool comment();
  bool allowedCharacters(qsizetype from, qsizetype to) const;
  bool processingInstruction();
  Step element();
  bool endTag();
  Step content();
  std::optional<QStringView> namespaceOf(QStringView prefix) const;
  std::vector<qsizetype> memberEnds() const;
  void readMembersInPieces();

  const QByteArray& m_data;
  const qsizetype m_end;
  const ECSVGLimits& m_limits;
  qsizetype m_pos = 0;
  bool m_piece = false;  // reading some of the root's members: the root stays open at the end
  TreeSink m_sink;
  std::vector<Scope> m_open;
  std::vector<std::pair<QString, QString>> m_bindings;  // prefix ("" = default) → namespace, innermost last
  QHash<QByteArrayView, QString> m_names;
  QString m_text;
  QList<RawAttribute> m_raw;
  QList<TreeSink::Attribute> m_attributes;
};

const QString& PlainReader::intern(QByteArrayView name) {
  auto it = m_names.find(name);
  if (it == m_names.end()) it = m_names.insert(name, QString::fromLatin1(name));
  return *it;
}

bool PlainReader::readName(QByteArrayView* prefix, QByteArrayView* local) {
  const qsizetype start = m_pos;
  if (!isNameStart(at(m_pos))) return false;
  qsizetype colon = -1;
  while (m_pos < m_end && (isNameChar(at(m_pos)) || at(m_pos) == ':')) {
    if (at(m_pos) == ':') {
      if (colon >= 0) return false;
      colon = m_pos;
    }
    ++m_pos;
  }
  const char* base = m_data.constData();
  if (colon < 0) {
    *prefix = {};
    *local = QByteArrayView(base + start, m_pos - start);
    return true;
  }
  if (colon == start || colon + 1 == m_pos || !isNameStart(at(colon + 1))) return false;
  *prefix = QByteArrayView(base + start, colon - start);
  *local = QByteArrayView(base + colon + 1, m_pos - colon - 1);
  return true;
}

// At '&': one predefined entity or character reference appended (only checked without out); false for
// anything else.
bool PlainReader::appendReference(QString* out) {
  const qsizetype semicolon = m_data.indexOf(';', m_pos);
  if (semicolon < 0 || semicolon - m_pos > 12) return false;
  const QByteArrayView ref(m_data.constData() + m_pos + 1, semicolon - m_pos - 1);
  char32_t c = 0;
  if (ref == "lt") c = '<';
  else if (ref == "gt") c = '>';
  else if (ref == "amp") c = '&';
  else if (ref == "quot") c = '"';
  else if (ref == "apos") c = '\'';
  else if (ref.size() >= 2 && ref[0] == '#') {
    const bool hex = ref[1] == 'x';
    const QByteArrayView digits = ref.sliced(hex ? 2 : 1);
    if (digits.isEmpty()) return false;
    for (char d : digits) {
      const int v = d >= '0' && d <= '9' ? d - '0' : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10 : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
      if (v < 0) return false;
      c = c * (hex ? 16 : 10) + char32_t(v);
      if (c > 0x10FFFF) return false;
    }
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
                         (c >= 0x10000 && c <= 0x10FFFF);
    if (!allowed) return false;
  } else {
    return false;
  }
  m_pos = semicolon + 1;
  if (!out) return true;
  if (QChar::requiresSurrogates(c)) {
    *out += QChar(QChar::highSurrogate(c));
    *out += QChar(QChar::lowSurrogate(c));
  } else {
    *out += QChar(char16_t(c));
  }
  return true;
}

// Character data from m_pos to end (exclusive) with references resolved and line ends normalised; attribute
// values also turn white space into spaces. False on markup characters or characters XML does not allow.
// Without out the text is only checked: most of a drawing's character data (the line ends between elements,
// titles) is not kept, and making it a string each time took a tenth of the reading.
bool PlainReader::readText(qsizetype end, QString* out, bool attribute) {
  if (out) out->clear();
  qsizetype run = m_pos;  // start of the bytes not yet copied
  auto flush = [&](qsizetype upTo) {
    if (out && upTo > run) appendUtf8(*out, m_data.constData() + run, upTo - run);
  };
  while (m_pos < end) {
    const uchar c = at(m_pos);
    if (c >= 0x20 && c != '&' && c != '<' && c != 0xEF && c != ']') {
      ++m_pos;
      continue;
    }
    if (c == '<') return false;
    if (c == ']') {
      if (!attribute && startsWith(m_pos, "]]>")) return false;
      ++m_pos;
      continue;
    }
    if (c == 0xEF) {
      // U+FFFE and U+FFFF are valid UTF-8 but not XML characters.
      if (at(m_pos + 1) == 0xBF && (at(m_pos + 2) == 0xBE || at(m_pos + 2) == 0xBF)) return false;
      ++m_pos;
      continue;
    }
    flush(m_pos);
    if (c == '&') {
      if (!appendReference(out)) return false;
    } else if (c == '\r' || c == '\n' || c == '\t') {
      const bool crlf = c == '\r' && at(m_pos + 1) == '\n';
      if (out) *out += attribute ? u' ' : (c == '\t' ? u'\t' : u'\n');
      m_pos += crlf ? 2 : 1;
    } else {
      return false;  // other control characters
    }
    run = m_pos;
  }
  flush(m_pos);
  return true;
}

// "<?xml version=… encoding=… standalone=…?>" at the very start; the encoding was checked by the caller.
bool PlainReader::declaration() {
  m_pos += 5;
  if (!isSpace(at(m_pos))) return false;
  const qsizetype close = m_data.indexOf("?>", m_pos);
  if (close < 0) return false;
  // version first, then optionally encoding, then optionally standalone, each once.
  static const char* const keys[] = {"version", "encoding", "standalone"};
  int next = 0;
  while (true) {
    const qsizetype before = m_pos;
    skipSpaces();
    if (m_pos >= close) break;
    if (m_pos == before) return false;
    QByteArrayView prefix, local;
    if (!readName(&prefix, &local) || !prefix.isEmpty()) return false;
    int key = next;
    while (key < 3 && local != keys[key]) ++key;
    if (key == 3 || (next == 0 && key != 0)) return false;
    skipSpaces();
    if (at(m_pos) != '=') return false;
    ++m_pos;
    skipSpaces();
    const uchar quote = at(m_pos);
    if (quote != '"' && quote != '\'') return false;
    const qsizetype valueEnd = m_data.indexOf(char(quote), m_pos + 1);
    if (valueEnd < 0 || valueEnd > close) return false;
    const QByteArrayView value(m_data.constData() + m_pos + 1, valueEnd - m_pos - 1);
    if (key == 0 && value != "1.0") return false;
    if (key == 2 && value != "yes" && value != "no") return false;
    m_pos = valueEnd + 1;
    next = key + 1;
  }
  if (next == 0) return false;  // the version is required
  m_pos = close + 2;
  return true;
}

bool PlainReader::comment() {
  const qsizetype close = m_data.indexOf("--", m_pos + 4);
  if (close < 0 || at(close + 2) != '>') return false;  // "--" inside a comment is not allowed
  if (!allowedCharacters(m_pos + 4, close)) return false;
  m_pos = close + 3;
  return true;
}

// Markup is fine in comments, instructions and CDATA sections; characters XML does not allow are not.
bool PlainReader::allowedCharacters(qsizetype from, qsizetype to) const {
  for (qsizetype i = from; i < to; ++i) {
    const uchar c = at(i);
    if (c < 0x20 && !isSpace(c)) return false;
    if (c == 0xEF && at(i + 1) == 0xBF && (at(i + 2) == 0xBE || at(i + 2) == 0xBF)) return false;
  }
  return true;
}

bool PlainReader::processingInstruction() {
  m_pos += 2;
  QByteArrayView prefix, local;
  if (!readName(&prefix, &local) || !prefix.isEmpty()) return false;
  if (local.size() == 3 && QByteArrayView(local).compare("xml", Qt::CaseInsensitive) == 0) return false;
  const qsizetype close = m_data.indexOf("?>", m_pos);
  if (close < 0 || (close > m_pos && !isSpace(at(m_pos)))) return false;
  if (!allowedCharacters(m_pos, close)) return false;
  m_pos = close + 2;
  return true;
}

std::optional<QStringView> PlainReader::namespaceOf(QStringView prefix) const {
  if (prefix == QLatin1String("xml")) return QStringView(xmlNamespace);
  for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it)
    if (it->first == prefix) return QStringView(it->second);
  if (prefix.isEmpty()) return QStringView();
  return std::nullopt;
}

// At '<' of a start tag.
PlainReader::Step PlainReader::element() {
  ++m_pos;
  const qsizetype nameStart = m_pos;
  QByteArrayView prefix, local;
  if (!readName(&prefix, &local)) return Step::Unsupported;
  Scope scope;
  scope.qualifiedName = QByteArrayView(m_data.constData() + nameStart, m_pos - nameStart);
  m_raw.clear();
  bool selfClosing = false;
  while (true) {
    const qsizetype before = m_pos;
    skipSpaces();
    const uchar c = at(m_pos);
    if (c == '>') {
      ++m_pos;
      break;
    }
    if (c == '/') {
      if (at(m_pos + 1) != '>') return Step::Unsupported;
      m_pos += 2;
      selfClosing = true;
      break;
    }
    if (m_pos == before) return Step::Unsupported;  // attributes are separated by white space
    QByteArrayView aPrefix, aLocal;
    if (!readName(&aPrefix, &aLocal)) return Step::Unsupported;
    skipSpaces();
    if (at(m_pos) != '=') return Step::Unsupported;
    ++m_pos;
    skipSpaces();
    const uchar quote = at(m_pos);
    if (quote != '"' && quote != '\'') return Step::Unsupported;
    const qsizetype valueEnd = m_data.indexOf(char(quote), m_pos + 1);
    if (valueEnd < 0) return Step::Unsupported;
    ++m_pos;
    QString value;
    if (!readText(valueEnd, &value, true)) return Step::Unsupported;
    m_pos = valueEnd + 1;
    // Copies, not references: a later intern may move the table's entries.
    const QString p = intern(aPrefix);
    const QString l = intern(aLocal);
    for (const RawAttribute& r : m_raw)
      if (r.prefix == p && r.local == l) return Step::Unsupported;  // the same attribute twice
    const bool declaresNamespace = p == QLatin1String("xmlns") || (p.isEmpty() && l == QLatin1String("xmlns"));
    if (declaresNamespace) {
      const QString bound = p.isEmpty() ? QString() : l;
      if (bound == QLatin1String("xml") || bound == QLatin1String("xmlns")) return Step::Unsupported;
      if (!bound.isEmpty() && value.isEmpty()) return Step::Unsupported;
      if (value == xmlNamespace || value == QLatin1String("http://www.w3.org/2000/xmlns/")) return Step::Unsupported;
      m_bindings.emplace_back(bound, value);
      ++scope.bindings;
    }
    m_raw.append({p, l, std::move(value), declaresNamespace});
  }
  m_attributes.clear();
  for (const RawAttribute& r : m_raw) {
    if (r.declaresNamespace) continue;
    QStringView ns;
    if (!r.prefix.isEmpty()) {
      const auto bound = namespaceOf(r.prefix);
      if (!bound || bound->isEmpty()) return Step::Unsupported;
      ns = *bound;
    }
    for (const TreeSink::Attribute& other : m_attributes)
      if (!ns.isEmpty() && other.namespaceUri == ns && other.name == r.local) return Step::Unsupported;
    m_attributes.append({ns, r.local, r.value});
  }
  const auto ns = namespaceOf(prefix.isEmpty() ? QStringView() : QStringView(intern(prefix)));
  if (!ns || (!prefix.isEmpty() && ns->isEmpty())) return Step::Unsupported;
  if (!m_sink.startElement(*ns, intern(local), m_attributes)) return Step::Stop;
  if (selfClosing) {
    m_sink.endElement();
    m_bindings.resize(m_bindings.size() - size_t(scope.bindings));
  } else {
    m_open.push_back(std::move(scope));
  }
  return Step::Ok;
}

// At "</".
bool PlainReader::endTag() {
  m_pos += 2;
  const qsizetype nameStart = m_pos;
  QByteArrayView prefix, local;
  if (!readName(&prefix, &local) || m_open.empty()) return false;
  if (QByteArrayView(m_data.constData() + nameStart, m_pos - nameStart) != m_open.back().qualifiedName) return false;
  skipSpaces();
  if (at(m_pos) != '>') return false;
  ++m_pos;
  m_bindings.resize(m_bindings.size() - size_t(m_open.back().bindings));
  m_open.pop_back();
  m_sink.endElement();
  return true;
}

// Everything from the root's start tag to its end tag.
PlainReader::Step PlainReader::content() {
  while (m_pos < m_end) {
    if (m_open.empty()) return Step::Ok;
    const qsizetype lt = m_data.indexOf('<', m_pos);
    if (lt < 0) return Step::Unsupported;  // ends inside an element
    if (lt > m_pos) {
      if (!m_sink.keepsCharacters()) {
        if (!readText(lt, nullptr, false)) return Step::Unsupported;
      } else {
        if (!readText(lt, &m_text, false)) return Step::Unsupported;
        if (!m_sink.characters(m_text)) return Step::Stop;
      }
    }
    m_pos = lt;
    if (startsWith(m_pos, "</")) {
      if (!endTag()) return Step::Unsupported;
    } else if (startsWith(m_pos, "<!--")) {
      if (!comment()) return Step::Unsupported;
    } else if (startsWith(m_pos, "<![CDATA[")) {
      const qsizetype close = m_data.indexOf("]]>", m_pos + 9);
      if (close < 0) return Step::Unsupported;
      m_pos += 9;
      // Literal text: only line ends are normalised; references and markup characters stay as they are.
      QString text;
      qsizetype run = m_pos;
      if (!allowedCharacters(m_pos, close)) return Step::Unsupported;
      for (; m_pos < close; ++m_pos) {
        if (at(m_pos) == '\r') {
          appendUtf8(text, m_data.constData() + run, m_pos - run);
          text += u'\n';
          if (at(m_pos + 1) == '\n') ++m_pos;
          run = m_pos + 1;
        }
      }
      appendUtf8(text, m_data.constData() + run, close - run);
      m_pos = close + 3;
      if (!text.isEmpty() && !m_sink.characters(text)) return Step::Stop;
    } else if (startsWith(m_pos, "<?")) {
      if (!processingInstruction()) return Step::Unsupported;
    } else if (startsWith(m_pos, "<!")) {
      return Step::Unsupported;
    } else {
      const Step step = element();
      if (step != Step::Ok) return step;
    }
  }
  return m_open.size() == (m_piece ? 1u : 0u) ? Step::Ok : Step::Unsupported;
}

// From m_pos, inside the root: where each of its members ends, by their tags alone; empty at anything the
// reader would not take plainly. What this misjudges, reading the pieces finds wrong: they are then read
// in turn.
std::vector<qsizetype> PlainReader::memberEnds() const {
  std::vector<qsizetype> ends;
  int depth = 0;
  qsizetype i = m_pos;
  while (true) {
    const qsizetype lt = m_data.indexOf('<', i);
    if (lt < 0) return {};
    qsizetype close = -1;
    if (startsWith(lt, "<!--")) {
      if ((close = m_data.indexOf("-->", lt + 4)) < 0) return {};
      i = close + 3;
    } else if (startsWith(lt, "<![CDATA[")) {
      if ((close = m_data.indexOf("]]>", lt + 9)) < 0) return {};
      i = close + 3;
    } else if (startsWith(lt, "<?")) {
      if ((close = m_data.indexOf("?>", lt + 2)) < 0) return {};
      i = close + 2;
    } else if (startsWith(lt, "<!")) {
      return {};
    } else if (at(lt + 1) == '/') {
      if (depth == 0) return ends;  // the root's end tag
      if ((close = m_data.indexOf('>', lt + 2)) < 0) return {};
      i = close + 1;
      if (--depth == 0) ends.push_back(i);
    } else {
      // A start tag ends at the first '>' outside its quoted values (path data, mostly: skipped whole).
      qsizetype j = lt + 1;
      for (; j < m_end; ++j) {
        const uchar c = at(j);
        if (c == '"' || c == '\'') {
          if ((j = m_data.indexOf(char(c), j + 1)) < 0) return {};
        } else if (c == '<') {
          return {};
        } else if (c == '>') {
          break;
        }
      }
      if (j >= m_end) return {};
      i = j + 1;
      if (at(j - 1) != '/')
        ++depth;
      else if (depth == 0)
        ends.push_back(i);
    }
  }
}

// A large root's members read in pieces on several threads, each piece by a reader of its own that starts
// inside the root as this one is now; the trees are joined in order. A piece that fails, or members over the
// element limit together, leave the members to content(): the same tree and the same errors as reading in
// turn.
void PlainReader::readMembersInPieces() {
  constexpr qsizetype kBytesPerPiece = 256 * 1024;
  if (!m_limits.inBatches || m_open.size() != 1 || m_end - m_pos < 2 * kBytesPerPiece) return;
  std::vector<qsizetype> cuts{m_pos};
  for (const qsizetype end : memberEnds())
    if (end - cuts.back() >= kBytesPerPiece) cuts.push_back(end);
  if (cuts.size() < 3) return;
  std::vector<std::unique_ptr<PlainReader>> pieces(cuts.size() - 1);
  std::vector<char> read(pieces.size(), 0);
  const QString& rootName = m_sink.rootName();
  ecParallelFor(qsizetype(pieces.size()), [&](qsizetype k) {
    auto piece = std::make_unique<PlainReader>(m_data, m_limits, cuts[size_t(k) + 1]);
    piece->m_piece = true;
    piece->m_pos = cuts[size_t(k)];
    piece->m_open.push_back(m_open.front());
    piece->m_bindings = m_bindings;
    piece->m_sink.startInsideRoot(rootName);
    read[size_t(k)] = piece->content() == Step::Ok && piece->m_pos == piece->m_end && !piece->m_sink.failed();
    pieces[size_t(k)] = std::move(piece);
  });
  qint64 elements = m_sink.elements();
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (!read[k]) return;
    elements += pieces[k]->m_sink.elements();
  }
  if (elements > m_limits.maxElements) return;
  for (const auto& piece : pieces) m_sink.takeMembers(piece->m_sink);
  m_pos = cuts.back();
}

bool PlainReader::run(std::unique_ptr<ECSVGElement>* root) {
  if (startsWith(0, "\xEF\xBB\xBF")) m_pos = 3;
  if (startsWith(m_pos, "<?xml") && !declaration()) return false;
  // Before the root: white space, comments and processing instructions only.
  while (true) {
    skipSpaces();
    if (startsWith(m_pos, "<!--")) {
      if (!comment()) return false;
    } else if (startsWith(m_pos, "<?")) {
      if (!processingInstruction()) return false;
    } else {
      break;
    }
  }
  if (at(m_pos) != '<' || !isNameStart(at(m_pos + 1))) return false;
  Step step = element();
  if (step == Step::Ok) {
    readMembersInPieces();
    step = content();
  }
  if (step == Step::Unsupported) return false;
  if (step == Step::Ok) {
    // After the root: the same as before it.
    while (true) {
      skipSpaces();
      if (m_pos >= m_end) break;
      if (startsWith(m_pos, "<!--")) {
        if (!comment()) return false;
      } else if (startsWith(m_pos, "<?")) {
        if (!processingInstruction()) return false;
      } else {
        return false;
      }
    }
  }
  // A refused file (not SVG, over a limit) is read again by the general reader, so that its errors are the
  // only ones: an XML fault before the limit is what that reader reports first.
  if (m_sink.failed()) return false;
  *root = m_sink.takeRoot();
  return true;
}

}  // namespace

std::unique_ptr<ECSVGElement> ECSVGReader::read(const QByteArray& data, ECError* error) const {
  if (data.size() > m_limits.maxInputBytes) {
    ecSetError(error, ECSVGErrors::overLimits(ECSVGErrors::text("_SVGImport_LargerThan", {QString::number(m_limits.maxInputBytes >> 20)})));
    return nullptr;
  }
  if (isBlank(data)) {
    ecSetError(error, ECSVGErrors::notSVG(ECSVGErrors::text("_SVGImport_Empty")));
    return nullptr;
  }
  const QByteArray encoding = declaredEncoding(data);
  if (!startsWithUnicodeBOMOtherThanUTF8(data) && (encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8") &&
      !isValidUTF8(data)) {
    ecSetError(error, ECSVGErrors::notSVG(ECSVGErrors::text("_SVGImport_NotUTF8")));
    return nullptr;
  }
  if (m_parser == Parser::Automatic && (encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8") &&
      !startsWithUnicodeBOMOtherThanUTF8(data)) {
    std::unique_ptr<ECSVGElement> root;
    if (PlainReader(data, m_limits).run(&root)) return root;
  }
  return readGeneral(data, m_limits, error);
}
