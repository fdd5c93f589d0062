#include "ECSVGReader.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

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

bool isValidUTF8(const QByteArray& data) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = decoder.decode(data);
  Q_UNUSED(decoded);
  return !decoder.hasError();
}

class TreeBuilder {
 public:
  TreeBuilder(const ECSVGLimits& limits, QXmlStreamReader& xml) : m_limits(limits), m_xml(xml) {}

  std::unique_ptr<ECSVGElement> run(ECError* error);

 private:
  bool startElement();
  void addCharacters();
  ECError fail(const ECError& e) {
    m_failed = e;
    return e;
  }

  const ECSVGLimits& m_limits;
  QXmlStreamReader& m_xml;
  std::unique_ptr<ECSVGElement> m_root;
  std::vector<ECSVGElement*> m_stack;  // null entries stand for skipped (foreign) subtrees
  int m_depth = 0;
  int m_elements = 0;
  ECError m_failed;
};

std::unique_ptr<ECSVGElement> TreeBuilder::run(ECError* error) {
  while (!m_xml.atEnd() && !m_failed.isError()) {
    switch (m_xml.readNext()) {
      case QXmlStreamReader::StartElement:
        startElement();
        break;
      case QXmlStreamReader::EndElement:
        if (!m_stack.empty()) m_stack.pop_back();
        --m_depth;
        break;
      case QXmlStreamReader::Characters:
        addCharacters();
        break;
      default:
        // DTDs, entity references left unresolved, comments and processing instructions carry nothing we use.
        break;
    }
  }
  if (!m_failed.isError() && m_xml.hasError()) {
    const QString where = QStringLiteral("line %1, column %2").arg(m_xml.lineNumber()).arg(m_xml.columnNumber());
    const QString message = m_xml.errorString();
    if (message.contains(QLatin1String("entit"), Qt::CaseInsensitive) && message.contains(QLatin1String("limit"), Qt::CaseInsensitive))
      m_failed = ECSVGErrors::overLimits(QStringLiteral("An entity expands beyond the allowed size (%1).").arg(where));
    else
      m_failed = ECSVGErrors::notSVG(QStringLiteral("%1 (%2).").arg(message, where));
  }
  if (!m_failed.isError() && !m_root) m_failed = ECSVGErrors::notSVG(QStringLiteral("The file has no <svg> element."));
  if (m_failed.isError()) {
    ecSetError(error, m_failed);
    return nullptr;
  }
  return std::move(m_root);
}

bool TreeBuilder::startElement() {
  ++m_depth;
  if (m_depth > m_limits.maxDepth) {
    fail(ECSVGErrors::overLimits(QStringLiteral("Elements are nested more than %1 levels deep.").arg(m_limits.maxDepth)));
    return false;
  }
  if (++m_elements > m_limits.maxElements) {
    fail(ECSVGErrors::overLimits(QStringLiteral("The file has more than %1 elements.").arg(m_limits.maxElements)));
    return false;
  }
  const QString ns = m_xml.namespaceUri().toString();
  const bool isSVG = ns.isEmpty() || ns == svgNamespace;
  ECSVGElement* parent = m_stack.empty() ? nullptr : m_stack.back();
  if (!m_root) {
    if (!isSVG || m_xml.name() != QLatin1String("svg")) {
      fail(ECSVGErrors::notSVG(QStringLiteral("The document's root element is not <svg>.")));
      return false;
    }
  } else if (!isSVG || !parent) {
    m_stack.push_back(nullptr);  // a foreign element: skip it and everything inside
    return true;
  }
  auto element = std::make_unique<ECSVGElement>();
  element->name = m_xml.name().toString();
  element->parent = parent;
  for (const QXmlStreamAttribute& a : m_xml.attributes()) {
    const QString ans = a.namespaceUri().toString();
    if (!ans.isEmpty() && ans != xlinkNamespace && ans != xmlNamespace) continue;
    if (a.value().size() > m_limits.maxAttributeLength) {
      fail(ECSVGErrors::overLimits(QStringLiteral("An attribute of <%1> is too long.").arg(element->name)));
      return false;
    }
    const QString key = a.name().toString();
    // "href" without namespace (SVG 2) wins over "xlink:href".
    if (key == QLatin1String("href") && ans == xlinkNamespace && element->attributes.contains(key)) continue;
    element->attributes.insert(key, a.value().toString());
  }
  ECSVGElement* raw = element.get();
  if (!m_root)
    m_root = std::move(element);
  else
    parent->children.push_back(std::move(element));
  m_stack.push_back(raw);
  return true;
}

void TreeBuilder::addCharacters() {
  ECSVGElement* parent = m_stack.empty() ? nullptr : m_stack.back();
  if (!parent || !keepsCharacterData(parent->name)) return;
  if (!parent->children.empty() && parent->children.back()->isText()) {
    parent->children.back()->text += m_xml.text();
    return;
  }
  if (++m_elements > m_limits.maxElements) {
    fail(ECSVGErrors::overLimits(QStringLiteral("The file has more than %1 elements.").arg(m_limits.maxElements)));
    return;
  }
  auto node = std::make_unique<ECSVGElement>();
  node->name = QStringLiteral("#text");
  node->text = m_xml.text().toString();
  node->parent = parent;
  parent->children.push_back(std::move(node));
}

}  // namespace

namespace ECSVGErrors {
ECError unreadable(const QString& detail) {
  return ECError::make(ECErrorDomain::SVGImporter, 1, QStringLiteral("The SVG file could not be read."), detail);
}
ECError notSVG(const QString& detail) {
  return ECError::make(ECErrorDomain::SVGImporter, 2, QStringLiteral("The file is not a readable SVG image."), detail);
}
ECError overLimits(const QString& detail) {
  return ECError::make(ECErrorDomain::SVGImporter, 3, QStringLiteral("The SVG image is too large or too complex to import."), detail);
}
}  // namespace ECSVGErrors

std::unique_ptr<ECSVGElement> ECSVGReader::read(const QByteArray& data, ECError* error) const {
  if (data.size() > m_limits.maxInputBytes) {
    ecSetError(error, ECSVGErrors::overLimits(QStringLiteral("The file is larger than %1 MB.").arg(m_limits.maxInputBytes >> 20)));
    return nullptr;
  }
  if (data.trimmed().isEmpty()) {
    ecSetError(error, ECSVGErrors::notSVG(QStringLiteral("The file is empty.")));
    return nullptr;
  }
  const QByteArray encoding = declaredEncoding(data);
  if (!startsWithUnicodeBOMOtherThanUTF8(data) && (encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8") &&
      !isValidUTF8(data)) {
    ecSetError(error, ECSVGErrors::notSVG(QStringLiteral("The file is not valid UTF-8 text.")));
    return nullptr;
  }
  QXmlStreamReader xml(data);
  xml.setNamespaceProcessing(true);
  xml.setEntityExpansionLimit(m_limits.maxEntityExpansion);
  TreeBuilder builder(m_limits, xml);
  return builder.run(error);
}
