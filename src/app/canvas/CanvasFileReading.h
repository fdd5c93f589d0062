#pragma once
// Reading the files that are dropped or pasted on a canvas, or chosen in the image panel. They come from
// other programs: only regular local files of a bounded size are read, images are decoded with bounds, and
// every failure answers an error that names the file and says why.

#include "ECError.h"
#include "ECTypes.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

class ECDocument;

// What a canvas could not add from a file, a drop or a paste (the readers' own errors keep their domains).
namespace CanvasViewErrors {
inline const QString Domain = QStringLiteral("CanvasView");
enum : int { ContentNotAdded = 1 };
}  // namespace CanvasViewErrors

namespace CanvasFileReading {
/// At most 16384 × 16384 pixels.
std::optional<QImage> readImageFile(const QString& path, ECError* error = nullptr);
/// A PDF document with a drawable page.
std::optional<QByteArray> readPDFFile(const QString& path, ECError* error = nullptr);
/// An EPS file converted into a one-page PDF by Ghostscript (restricted file access, bounded time).
std::optional<QByteArray> readEPSFileAsPDF(const QString& path, ECError* error = nullptr);

/// A document file to embed as a copy or to link. One written by a newer version is refused with
/// ("EmbloraDocument", 100): what this version cannot read of it would be embedded empty. Both refusals
/// name the file.
ECRef<ECDocument> readDocumentFileToEmbed(const QString& path, ECError* error = nullptr);

/// "eps", "epsf" and "epsi", in any case.
bool isEPSPath(const QString& path);
/// Whether a file begins like a PDF document.
bool looksLikePDF(const QString& path);
/// Whether EPS files can be read here: Ghostscript is installed.
bool canReadEPS();
/// Whether Photoshop files can be read here: an image plug-in for them is installed.
bool canReadPSD();

/// "“name” could not be added." with the reason of reasonKey.
ECError fileError(const QString& path, const char* reasonKey);
}  // namespace CanvasFileReading
