#include "ECHEIFError.h"

#include "ECExportSupport.h"
#include "ECLocalized.h"

#include <libheif/heif.h>

std::optional<ECError> ECHEIFError::fromLibrary(const QString& path, const heif_error& error) {
  if (error.code == heif_error_Ok) return std::nullopt;
  const QString message = QString::fromUtf8(error.message ? error.message : "");
  switch (error.code) {
    case heif_error_Unsupported_feature:
    case heif_error_Unsupported_filetype:
      return ECExportErrors::encoderUnavailable(QStringLiteral("HEIF"));
    case heif_error_Encoding_error:
    case heif_error_Encoder_plugin_error:
    case heif_error_Memory_allocation_error:
    case heif_error_Usage_error:
      return ECExportErrors::renderFailed(ECLocalized::fill(ECLocalizedString(QStringLiteral("_ExportError_HEIF")), {message}));
    default:
      return ECExportErrors::targetNotWritable(path, ECLocalized::fill(ECLocalizedString(QStringLiteral("_ExportError_HEIF")), {message}));
  }
}
