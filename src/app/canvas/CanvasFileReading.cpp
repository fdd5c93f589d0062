/*
 * Reads image, PDF, EPS and document files for the canvas and turns each failure into a localized
 * error. The image, PDF and EPS readers first pass the path through one shared check of kind and
 * size, then apply their own test to the content. Their errors are all built by fileError, while
 * the document reader makes its own in the document domain. A reader that fails returns an empty
 * result and reports the reason through the error argument. The remaining functions are quick
 * questions about a path or about what this installation can decode.
 */
#include "CanvasFileReading.h"

#include "ECDocument.h"
#include "ECEPSConversion.h"
#include "ECPDFObject.h"
#include "Localized.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace CanvasFileReading {
namespace {
// Limits each side on its own. At 4 bytes a pixel the largest square takes 16384 × 16384 × 4
// bytes, which is the 1024 MB passed to the reader as its allocation limit.
constexpr int kMaxImageSide = 16384;
// 268,435,456 bytes; a file of exactly this size still passes.
constexpr qint64 kMaxFileBytes = qint64(256) * 1024 * 1024;

// A regular local file of a size we are willing to hold in memory.
bool checkReadableFile(const QString& path, ECError* error) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile() || !info.isReadable()) {
    ecSetError(error, fileError(path, "_AddImage_NotAFile"));
    return false;
  }
  if (info.size() > kMaxFileBytes) {
    ecSetError(error, fileError(path, "_AddImage_TooLarge"));
    return false;
  }
  return true;
}

}  // namespace

// Only the file name goes into the message, not its folder. reasonKey is a key for Localized, not
// text to show.
ECError fileError(const QString& path, const char* reasonKey) {
  return ECError::make(ECErrorDomain::Image, ECImageErrorCode::unreadable,
                       LocalizedFormat("_AddImage_CouldNotRead", QFileInfo(path).fileName()), Localized(reasonKey));
}

ECRef<ECDocument> readDocumentFileToEmbed(const QString& path, ECError* error) {
  const QString message = LocalizedFormat("_Embed_CouldNotEmbed", QFileInfo(path).fileName());
  ECError readError;
  ECRef<ECDocument> read = ECDocument::unarchiveDocumentFromPath(path, &readError);
  if (!read) {
    // The reader's own reason wins; the general one stands in only when it gave none.
    const QString reason = readError.localizedFailureReason.isEmpty() ? Localized("_Embed_NotADocument") : readError.localizedFailureReason;
    ecSetError(error, ECError::make(ECErrorDomain::Document, 200, message, reason));
    return nullptr;
  }
  if (read->isFromNewerVersion()) {
    // The document was read in full by now, so it is torn down before the reference is dropped.
    read->teardown();
    ecSetError(error, ECError::make(ECErrorDomain::Document, 100, message, Localized("_MyDocument_NewerVersion")));
    return nullptr;
  }
  return read;
}

// Goes by the last suffix alone, so "logo.v2.EPS" counts; the content is not looked at.
bool isEPSPath(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QLatin1String("eps") || suffix == QLatin1String("epsf") || suffix == QLatin1String("epsi");
}

bool looksLikePDF(const QString& path) {
  QFile file(path);
  // A file that cannot be opened, or is shorter than five bytes, answers false.
  return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

bool canReadEPS() { return ECEPSConversion::isAvailable(); }

bool canReadPSD() {
  // Asked once per process, so a plug-in installed while the program runs is noticed only after a
  // restart.
  static const bool answer = QImageReader::supportedImageFormats().contains("psd");
  return answer;
}

std::optional<QImage> readImageFile(const QString& path, ECError* error) {
  if (!checkReadableFile(path, error)) return std::nullopt;
  QImageReader reader(path);
  // The content decides over the suffix, so a PNG named ".jpg" still reads.
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // Refuses an oversized image before any pixel is decoded. A format that announces no size gives
  // an invalid one and is measured after decoding instead.
  if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide)) {
    ecSetError(error, fileError(path, "_AddImage_TooManyPixels"));
    return std::nullopt;
  }
  // Decoders cap what a file can make them allocate (a header may lie about the size).
  reader.setAllocationLimit(int(qint64(kMaxImageSide) * kMaxImageSide * 4 / (1024 * 1024)));
  const QImage image = reader.read();
  if (image.isNull()) {
    ecSetError(error, fileError(path, "_AddImage_NotAnImage"));
    return std::nullopt;
  }
  if (image.width() > kMaxImageSide || image.height() > kMaxImageSide) {
    ecSetError(error, fileError(path, "_AddImage_TooManyPixels"));
    return std::nullopt;
  }
  return image;
}

std::optional<QByteArray> readPDFFile(const QString& path, ECError* error) {
  if (!checkReadableFile(path, error)) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ecSetError(error, fileError(path, "_AddImage_NotAFile"));
    return std::nullopt;
  }
  const QByteArray data = file.readAll();
  // An empty answer means there is no objection to the data.
  if (!ECPDFObject::validatePdfData(data).isEmpty()) {
    ecSetError(error, fileError(path, "_AddImage_NotAPDF"));
    return std::nullopt;
  }
  return data;
}

std::optional<QByteArray> readEPSFileAsPDF(const QString& path, ECError* error) {
  if (!checkReadableFile(path, error)) return std::nullopt;
  ECEPSConversion::Failure failure = ECEPSConversion::Failure::None;
  std::optional<QByteArray> pdf = ECEPSConversion::pdfFromEPSFile(path, &failure);
  if (!pdf) {
    // A missing Ghostscript gets a reason of its own, since the file itself may be fine; other
    // failures are put down to the file.
    ecSetError(error, fileError(path, failure == ECEPSConversion::Failure::NoGhostscript ? "_AddImage_EPSNeedsGhostscript" : "_AddImage_NotAnEPS"));
  }
  return pdf;
}
}  // namespace CanvasFileReading
