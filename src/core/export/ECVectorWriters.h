#pragma once
// Calls the PDF, EPS and SVG writers for the vector jobs, and answers whether each is built in.

#include "ECVectorExportRequest.h"

enum class ECVectorWriterKind { PDF, EPS, SVG };

/// The writer's answer; "encoder unavailable" when this build has no such writer. A writer that reports
/// success without leaving a file is answered as a failure.
std::optional<ECError> ecRunVectorWriter(ECVectorWriterKind kind, const ECVectorExportRequest& request, const QString& path);
bool ecHasVectorWriter(ECVectorWriterKind kind);
