#pragma once
// Resolves the raw element tree into the drawing model: computes styles (presentation attributes, style
// sheets, style attributes, inheritance, currentColor, units), expands <use> and <symbol> with a cycle guard,
// applies transforms, nested viewports and preserveAspectRatio, resolves gradients with href inheritance,
// clip paths and masks, lays out text and decodes images: data: URLs, and files by path inside the document's
// folder when it has one (never a URL of another kind). Drawings used as images are resolved as vectors.

#include "ECSVGDocument.h"
#include "ECSVGElement.h"
#include "ECSVGReader.h"

#include <optional>

class ECSVGResolver {
 public:
  /// documentFolder: the folder of the file the drawing was read from, whose files (and only those) its images
  /// may name by path; empty for none.
  explicit ECSVGResolver(ECSVGLimits limits = {}, const QString& documentFolder = {});
  /// The drawing, or none with an importer's error (OverLimits when the expanded tree is over the limits).
  std::optional<ECSVGDocument> resolve(const ECSVGElement& root, ECError* error) const;

  /// Reads and resolves in one step.
  static std::optional<ECSVGDocument> documentFromData(const QByteArray& data, ECError* error, ECSVGLimits limits = {},
                                                       const QString& documentFolder = {});

 private:
  ECSVGLimits m_limits;
  QString m_documentFolder;
};
