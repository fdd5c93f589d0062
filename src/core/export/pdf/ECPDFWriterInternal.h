#pragma once
// The PDF writer's device-level entry, shared with the EPS writer (which converts our PDF).

#include "ECVectorWriterSupport.h"

#include <QIODevice>

/// Writes page as a one-page PDF into device (open for writing). Progress runs from progressFrom to
/// progressTo. Failures are described for format and path (the file the user will get). With
/// flattenTransparency every transparent part (effects, faded fills) becomes an opaque image of what the
/// page shows there, for formats without transparency; everything else stays vector.
std::optional<ECError> ECWritePDFToDevice(const ECVectorExportRequest& request, const ECVectorWriterSupport::Page& page,
                                          QIODevice& device, const QString& format, const QString& path, double progressFrom,
                                          double progressTo, bool flattenTransparency = false);
