#pragma once
// Declares a job kind's class: its factory, its class attributes and, for kinds with a resolution, "dpi".

#include "ECBaseExportControllerJob.h"

#include <QVariantMap>

struct ECExportJobClassSupport {
  /// Attributes: "mode", "jobDisplayNameKey", "resultPathExtension", "iconText", "supportsAntiAliasing",
  /// "supportsCompression", "supportsImageScale", "noTransparentBackground", "transparentAsWhite",
  /// "resultIsFolder", "previewKind" (how a result is read back to be looked at: "image" a picture file the
  /// common image readers know, "imageFolder" such pictures stacked in name order, "heif", "psd", "pdf", "eps",
  /// "svg"), "previewEntry" (for a folder result, the file inside it that the preview reads), "notInBatch"
  /// (a kind that writes a set of files of its own and is not offered in batches).
  template <class C> static const ECClassInfo* build(const char* name, const QVariantMap& attributes, bool withDPI) {
    ECClassBuilder<C> builder(name, &ECBaseExportControllerJob::staticClassInfo());
    builder.factory([] { return std::make_shared<C>(); });
    for (auto it = attributes.begin(); it != attributes.end(); ++it) builder.attribute(it.key().toLatin1().constData(), it.value());
    if (withDPI) {
      builder.template accessor<double>(
          "dpi", [](const C& j) { return j.m_dpi; }, [](C& j, const double& v) { j.m_dpi = v; },
          {.flags = ECPropertyArchived | ECPropertyCopied, .minValue = 1.0, .maxValue = 72000.0, .defaultValue = 72.0});
    }
    return builder.build();
  }
};
