/*
 * Maps a status of the HEIF module to the export error reported for it, with no error for success.
 */
#include "ECHEIFError.h"

#include "ECExportSupport.h"
#include "ECLocalized.h"

std::optional<ECError> ECHEIFError::fromLibrary(const QString& path, const ECHEIFModule::Status& status) {
  const QString described = ECLocalized::fill(ECLocalizedString(QStringLiteral("_ExportError_HEIF")), {status.message});
  switch (status.code) {
    case ECHEIFModule::Status::OK: return std::nullopt;
    case ECHEIFModule::Status::Unsupported: return ECExportErrors::encoderUnavailable(QStringLiteral("HEIF"));
    case ECHEIFModule::Status::EncodingFailed: return ECExportErrors::renderFailed(described);
    // The module only knows that the fill callback gave up, so its message is dropped for one
    // about the band.
    case ECHEIFModule::Status::FillFailed: return ECExportErrors::renderFailed(ECLocalizedString(QStringLiteral("_ExportError_BandNotRendered")));
    case ECHEIFModule::Status::DecodingFailed:
    case ECHEIFModule::Status::TooLarge: return ECExportErrors::renderFailed(described);
    // Leaves the switch for the final return, which names the target path along with the library's
    // message.
    case ECHEIFModule::Status::WriteFailed: break;
  }
  return ECExportErrors::targetNotWritable(path, described);
}
