#include "ECVectorWriters.h"

#include "ECExportSupport.h"

#include <QFile>
#include <QFileInfo>

// The writers are a folder of their own; until a build has them these references stay null and the job
// reports the format as unavailable (the link options of emblora_core pull them in when present).
std::optional<ECError> ECWritePDFFile(const ECVectorExportRequest& request, const QString& path) __attribute__((weak));
std::optional<ECError> ECWriteEPSFile(const ECVectorExportRequest& request, const QString& path) __attribute__((weak));
std::optional<ECError> ECWriteSVGFile(const ECVectorExportRequest& request, const QString& path) __attribute__((weak));

namespace {
using Writer = std::optional<ECError> (*)(const ECVectorExportRequest&, const QString&);
Writer writerFor(ECVectorWriterKind kind) {
  switch (kind) {
    case ECVectorWriterKind::PDF: return &ECWritePDFFile;
    case ECVectorWriterKind::EPS: return &ECWriteEPSFile;
    case ECVectorWriterKind::SVG: return &ECWriteSVGFile;
  }
  return nullptr;
}
const char* formatName(ECVectorWriterKind kind) {
  switch (kind) {
    case ECVectorWriterKind::PDF: return "PDF";
    case ECVectorWriterKind::EPS: return "EPS";
    case ECVectorWriterKind::SVG: return "SVG";
  }
  return "";
}
}  // namespace

bool ecHasVectorWriter(ECVectorWriterKind kind) { return writerFor(kind) != nullptr; }

std::optional<ECError> ecRunVectorWriter(ECVectorWriterKind kind, const ECVectorExportRequest& request, const QString& path) {
  const Writer writer = writerFor(kind);
  if (!writer) return ECExportErrors::encoderUnavailable(QLatin1String(formatName(kind)));
  auto error = writer(request, path);
  if (!error && QFileInfo(path).size() <= 0) error = ECExportErrors::targetNotWritable(path);
  if (error) QFile::remove(path);
  return error;
}
