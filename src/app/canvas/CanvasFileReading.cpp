#include "CanvasFileReading.h"

#include "ECDocument.h"
#include "ECPDFObject.h"
#include "Localized.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace CanvasFileReading {
namespace {
constexpr int kMaxImageSide = 16384;
constexpr qint64 kMaxFileBytes = qint64(256) * 1024 * 1024;
constexpr int kEPSConversionTimeoutMs = 20000;
inline const QString kImageErrorDomain = QStringLiteral("ECImage");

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

QString ghostscript() { return QStandardPaths::findExecutable(QStringLiteral("gs")); }
}  // namespace

ECError fileError(const QString& path, const char* reasonKey) {
  return ECError::make(kImageErrorDomain, 1, LocalizedFormat("_AddImage_CouldNotRead", QFileInfo(path).fileName()), Localized(reasonKey));
}

ECRef<ECDocument> readDocumentFileToEmbed(const QString& path, ECError* error) {
  const QString message = LocalizedFormat("_Embed_CouldNotEmbed", QFileInfo(path).fileName());
  ECError readError;
  ECRef<ECDocument> read = ECDocument::unarchiveDocumentFromPath(path, &readError);
  if (!read) {
    const QString reason = readError.localizedFailureReason.isEmpty() ? Localized("_Embed_NotADocument") : readError.localizedFailureReason;
    ecSetError(error, ECError::make(ECErrorDomain::Document, 200, message, reason));
    return nullptr;
  }
  if (read->documentVersion() > ECDocument::currentDocumentVersion) {
    read->teardown();
    ecSetError(error, ECError::make(ECErrorDomain::Document, 100, message, Localized("_MyDocument_NewerVersion")));
    return nullptr;
  }
  return read;
}

bool isEPSPath(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QLatin1String("eps") || suffix == QLatin1String("epsf") || suffix == QLatin1String("epsi");
}

bool looksLikePDF(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

bool canReadEPS() { return !ghostscript().isEmpty(); }

bool canReadPSD() {
  static const bool answer = QImageReader::supportedImageFormats().contains("psd");
  return answer;
}

std::optional<QImage> readImageFile(const QString& path, ECError* error) {
  if (!checkReadableFile(path, error)) return std::nullopt;
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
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
  if (!ECPDFObject::validatePdfData(data).isEmpty()) {
    ecSetError(error, fileError(path, "_AddImage_NotAPDF"));
    return std::nullopt;
  }
  return data;
}

std::optional<QByteArray> readEPSFileAsPDF(const QString& path, ECError* error) {
  if (!checkReadableFile(path, error)) return std::nullopt;
  // Ghostscript turns the PostScript into a PDF page (kept as vectors), with its file access restricted.
  const QString gs = ghostscript();
  if (gs.isEmpty()) {
    ecSetError(error, fileError(path, "_AddImage_EPSNeedsGhostscript"));
    return std::nullopt;
  }
  QTemporaryDir work;
  if (!work.isValid()) {
    ecSetError(error, fileError(path, "_AddImage_NotAnEPS"));
    return std::nullopt;
  }
  const QString output = work.filePath(QStringLiteral("page.pdf"));
  QString outputArgument = output;
  outputArgument.replace(QLatin1Char('%'), QStringLiteral("%%"));  // "%d" in an output name means page numbers
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(gs, {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                     QStringLiteral("-dEPSCrop"), QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + outputArgument,
                     QStringLiteral("-f"), path});
  // A PostScript program can loop forever: it gets a bounded time.
  const bool finished = process.waitForStarted(5000) && process.waitForFinished(kEPSConversionTimeoutMs);
  if (!finished) {
    process.kill();
    process.waitForFinished(1000);
  }
  if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ecSetError(error, fileError(path, "_AddImage_NotAnEPS"));
    return std::nullopt;
  }
  std::optional<QByteArray> pdf = readPDFFile(output, nullptr);
  if (!pdf) ecSetError(error, fileError(path, "_AddImage_NotAnEPS"));
  return pdf;
}
}  // namespace CanvasFileReading
