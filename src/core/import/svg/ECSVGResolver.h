#pragma once
// Resolves the raw element tree into the drawing model: computes styles (presentation attributes, style
// sheets, style attributes, inheritance, currentColor, units), expands <use> and <symbol> with a cycle guard,
// applies transforms, nested viewports and preserveAspectRatio, resolves gradients with href inheritance,
// clip paths and masks, lays out text and decodes data: images. Nothing outside the given tree is read.

#include "ECSVGDocument.h"
#include "ECSVGElement.h"
#include "ECSVGReader.h"

#include <optional>

class ECSVGResolver {
 public:
  explicit ECSVGResolver(ECSVGLimits limits = {}) : m_limits(limits) {}
  /// The drawing, or none with an importer's error (OverLimits when the expanded tree is over the limits).
  std::optional<ECSVGDocument> resolve(const ECSVGElement& root, ECError* error) const;

  /// Reads and resolves in one step.
  static std::optional<ECSVGDocument> documentFromData(const QByteArray& data, ECError* error, ECSVGLimits limits = {});

 private:
  ECSVGLimits m_limits;
};
