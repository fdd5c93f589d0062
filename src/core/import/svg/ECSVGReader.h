#pragma once
// A bounded reader of untrusted SVG bytes into the raw element tree. It reads only the bytes it is given:
// DTDs are skipped, external entities and every href are never resolved or fetched, internal entity
// expansion is bounded, and nesting, element count, attribute length and input size are limited.

#include "ECSVGElement.h"
#include "ECSVGErrors.h"

#include <QByteArray>

struct ECSVGLimits {
  int maxDepth = ECLimits::maxNestingDepth;
  /// Elements read. A document's own drawing written as SVG takes several per object (a group, its title,
  /// its fill and line, a gradient's stops).
  int maxElements = 4 * ECLimits::maxObjects;
  /// Nodes of the resolved drawing, every copy a reference or marker makes counted: what the drawing holds
  /// in memory while its objects are made.
  int maxNodes = 2 * ECLimits::maxObjects;
  /// Longest attribute value (path data, embedded images).
  qsizetype maxAttributeLength = 64LL * 1024 * 1024;
  qsizetype maxInputBytes = 256LL * 1024 * 1024;
  /// Characters a single entity reference may expand to.
  int maxEntityExpansion = 4096;
  /// Markers one drawing may place; each is a copy of its marker's content.
  int maxMarkers = 5000;
  /// Bytes the drawing's objects may take (ECMemoryBudget); below zero, what the system has.
  qint64 memoryBytes = -1;
  /// A large drawing's top-level members are resolved and made into objects in batches on several threads:
  /// the same drawing and objects as one after another.
  bool inBatches = true;
};

class ECSVGReader {
 public:
  /// Automatic reads plain UTF-8 files with a fast reader of their own and everything else (DTDs, other
  /// encodings, anything doubtful) with the general XML reader; General always takes the general one.
  enum class Parser { Automatic, General };
  explicit ECSVGReader(ECSVGLimits limits = {}, Parser parser = Parser::Automatic) : m_limits(limits), m_parser(parser) {}
  /// The root <svg> element, or null with an importer's error (NotSVG: not SVG or not parsable,
  /// OverLimits: over a limit).
  std::unique_ptr<ECSVGElement> read(const QByteArray& data, ECError* error) const;

 private:
  ECSVGLimits m_limits;
  Parser m_parser;
};
