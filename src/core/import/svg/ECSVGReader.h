#pragma once
// A bounded reader of untrusted SVG bytes into the raw element tree. It reads only the bytes it is given:
// DTDs are skipped, external entities and every href are never resolved or fetched, internal entity
// expansion is bounded, and nesting, element count, attribute length and input size are limited.

#include "ECError.h"
#include "ECSVGElement.h"

#include <QByteArray>

struct ECSVGLimits {
  int maxDepth = ECLimits::maxNestingDepth;
  int maxElements = 200000;
  /// Longest attribute value (path data, embedded images).
  qsizetype maxAttributeLength = 64LL * 1024 * 1024;
  qsizetype maxInputBytes = 256LL * 1024 * 1024;
  /// Characters a single entity reference may expand to.
  int maxEntityExpansion = 4096;
};

class ECSVGReader {
 public:
  /// Automatic reads plain UTF-8 files with a fast reader of their own and everything else (DTDs, other
  /// encodings, anything doubtful) with the general XML reader; General always takes the general one.
  enum class Parser { Automatic, General };
  explicit ECSVGReader(ECSVGLimits limits = {}, Parser parser = Parser::Automatic) : m_limits(limits), m_parser(parser) {}
  /// The root <svg> element, or null with error (domain "ECSVGImporter": 2 not SVG or not parsable,
  /// 3 over a limit).
  std::unique_ptr<ECSVGElement> read(const QByteArray& data, ECError* error) const;

 private:
  ECSVGLimits m_limits;
  Parser m_parser;
};

/// The importer's errors: domain ECErrorDomain::SVGImporter with these codes; the detail names the cause.
namespace ECSVGErrors {
enum Code : int {
  Unreadable = 1,  // no file, not a file, cannot be opened
  NotSVG = 2,      // not well-formed XML, or no <svg> root
  OverLimits = 3,  // larger, deeper or more numerous than the importer and the document allow
};
/// The importer's text of key with %1, %2, … filled from arguments.
QString text(const char* key, const QStringList& arguments = {});
ECError unreadable(const QString& detail);
ECError notSVG(const QString& detail);
ECError overLimits(const QString& detail);
}  // namespace ECSVGErrors
