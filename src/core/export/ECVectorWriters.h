#pragma once
// Calls the PDF, EPS and SVG writers for the vector jobs.

#include "ECVectorExportRequest.h"

enum class ECVectorWriterKind { PDF, EPS, SVG };

/// The writer's answer; a writer that reports success without leaving a file is answered as a failure,
/// and on any failure nothing is left at path.
std::optional<ECError> ecRunVectorWriter(ECVectorWriterKind kind, const ECVectorExportRequest& request, const QString& path);
