/*
 * Reads exported files back into Pictures that the preview can show. Except for EPS, which goes
 * straight to its converter, a file's size is checked before it is loaded or decoded, and a
 * failure comes back in the Picture's error field. Bitmap formats end as a premultiplied image.
 * PDF, EPS and SVG end as vector data with a size, which renderPDF and renderSVG draw later at the
 * wanted number of pixels; readEPSPicture does both steps at once. A PDF is loaded anew for each
 * drawing, since the Picture keeps its bytes and not the opened document.
 */
#include "ExportPreviewReaders.h"

#include "ECEPSConversion.h"
#include "ECHEIFModule.h"
#include "ECPDFModule.h"
#include "ECPSDReader.h"
#include "Localized.h"
#include "SvgPreviewRenderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <cmath>

namespace ExportPreviewReaders {
namespace {
// reason: a text key of ours, or a library's own words (already in the user's language or none).
ECError unreadable(const QString& reason) {
  // An empty reason is replaced by the general "not readable" text, so callers may pass on a
  // message that was never filled in.
  return ECError::make(ECErrorDomain::Image, ECImageErrorCode::unreadable, Localized("_ExportPreview_Unreadable"),
                       reason.isEmpty() ? Localized("_ExportPreview_NotReadable") : reason);
}

Picture failure(const QString& reason) {
  Picture p;
  p.error = unreadable(reason);
  return p;
}

// Takes a text key, not a finished text: a string literal picks this overload, while a QString
// goes to the one above and is shown as it stands.
Picture failure(const char* reasonKey) { return failure(Localized(reasonKey)); }

// Fills why only when it answers false. The limit is inclusive: a file of exactly limit bytes
// passes.
bool checkFile(const QString& path, qint64 limit, QString* why) {
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) {
    *why = Localized("_ExportPreview_NoFile");
    return false;
  }
  if (info.size() > limit) {
    *why = Localized("_ExportPreview_FileTooLarge");
    return false;
  }
  return true;
}

// nullopt means failure with why filled; an empty file is no failure here and gives empty data.
std::optional<QByteArray> readAll(const QString& path, qint64 limit, QString* why) {
  if (!checkFile(path, limit, why)) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *why = file.errorString();
    return std::nullopt;
  }
  // The file may have grown since checkFile measured it, so one byte more than allowed is
  // requested. With the SVG limit of 67,108,864 bytes, getting 67,108,865 proves the file too
  // large without loading the rest.
  QByteArray data = file.read(limit + 1);
  if (data.size() > limit) {
    *why = Localized("_ExportPreview_FileTooLarge");
    return std::nullopt;
  }
  return data;
}

QImage boundedImage(const QString& path, QString* why) {
  if (!checkFile(path, maxFileBytes, why)) return {};
  QImageReader reader(path);
  // The format is recognised by the file's content, so a wrong or missing extension does not
  // matter.
  reader.setDecideFormatFromContent(true);
  // Asks for the size before decoding, so an oversized picture is refused without unpacking it.
  // Some formats give no size here; the check after decoding covers them.
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > maxSide || size.height() > maxSide)) {
    *why = Localized("_ExportPreview_PictureTooLarge");
    return {};
  }
  // A header may lie about the size: the decoder's allocation is capped as well.
  reader.setAllocationLimit(int(qint64(maxSide) * maxSide * 4 / (1024 * 1024)));
  // The limit set above comes to 16384 × 16384 × 4 bytes = 1024 MB, the largest permitted picture
  // at four bytes a pixel.
  QImage image = reader.read();
  if (image.isNull()) {
    *why = reader.errorString();
    return {};
  }
  if (image.width() > maxSide || image.height() > maxSide) {
    *why = Localized("_ExportPreview_PictureTooLarge");
    return {};
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

Picture picture(const QImage& image) {
  Picture p;
  p.image = image;
  p.naturalSize = QSizeF(image.size());
  return p;
}

// PDF data (also EPS converted) with its first page's size.
Picture page(const QByteArray& pdf, const char* notAPageKey) {
  QString problem;
  ECPDFModule* module = ECPDFModule::shared(&problem);
  if (!module) return failure(problem);
  // The document lives only for this call, to prove that the data opens and to measure its first
  // page.
  const std::unique_ptr<ECPDFModuleDocument> document = module->loadDocument(pdf);
  if (!document) return failure(notAPageKey);
  Picture p;
  p.naturalSize = document->firstPageSize();
  p.data = pdf;
  // Written as "not greater than zero" so that a NaN size is refused too. A side of exactly 16384
  // points still passes.
  if (!(p.naturalSize.width() > 0 && p.naturalSize.height() > 0) || p.naturalSize.width() > maxSide ||
      p.naturalSize.height() > maxSide) {
    return failure("_ExportPreview_PageUnusable");
  }
  return p;
}
}  // namespace

Picture readImage(const QString& path) {
  QString why;
  const QImage image = boundedImage(path, &why);
  return image.isNull() ? failure(why) : picture(image);
}

Picture readLayers(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) return failure("_ExportPreview_NoFolder");
  constexpr int maxLayers = 4096;
  // The order is that of plain text and decides what covers what: "10.png" is drawn before
  // "2.png".
  const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
  if (names.isEmpty()) return failure("_ExportPreview_EmptyFolder");
  if (names.size() > maxLayers) return failure("_ExportPreview_TooManyLayers");
  QImage canvas;
  // Declared after the canvas and therefore destroyed before it, so an early return in the middle
  // of the loop never leaves the painter on a dead image.
  QPainter painter;
  for (const QString& name : names) {
    QString why;
    const QImage layer = boundedImage(dir.filePath(name), &why);
    if (layer.isNull()) return failure(why);
    if (canvas.isNull()) {
      // The first image sets the canvas; the others are drawn at the origin with their own pixel size.
      canvas = QImage(layer.size(), QImage::Format_ARGB32_Premultiplied);
      if (canvas.isNull()) return failure("_ExportPreview_NoMemory");
      canvas.fill(Qt::transparent);
      painter.begin(&canvas);
    }
    // Parts of a layer beyond the first image's size are cut off; a smaller layer is not
    // stretched.
    painter.drawImage(QRect(QPoint(0, 0), layer.size()), layer);
  }
  painter.end();
  return picture(canvas);
}

Picture readHEIF(const QString& path) {
  QString why;
  const std::optional<QByteArray> data = readAll(path, maxFileBytes, &why);
  if (!data) return failure(why);
  ECHEIFModule* module = ECHEIFModule::shared(&why);
  if (!module) return failure(why);
  QSize size;
  QByteArray rgba;
  const ECHEIFModule::Status status = module->decode(*data, maxSide, &size, &rgba);
  if (status.code != ECHEIFModule::Status::OK) return failure(status.message);
  // This image only borrows the bytes of rgba, with rows of width × 4 bytes. The conversion below
  // gives the result its own memory, which it needs because rgba ends with this function.
  QImage image(reinterpret_cast<const uchar*>(rgba.constData()), size.width(), size.height(), size.width() * 4,
               QImage::Format_RGBA8888);
  return picture(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

Picture readPSD(const QString& path) {
  QString why;
  // Four times the usual limit, so 1 GB; the file is not loaded here, the reader gets its path.
  if (!checkFile(path, qint64(4) * maxFileBytes, &why)) return failure(why);
  const std::optional<QImage> image = ECPSDReader::readMergedImage(path, maxSide, &why);
  return image ? picture(*image) : failure(why);
}

Picture readPDF(const QString& path) {
  QString why;
  const std::optional<QByteArray> data = readAll(path, maxFileBytes, &why);
  if (!data) return failure(why);
  return page(*data, "_ExportPreview_NotPDF");
}

Picture readEPS(const QString& path) {
  ECEPSConversion::Failure why = ECEPSConversion::Failure::None;
  const std::optional<QByteArray> pdf = ECEPSConversion::pdfFromEPSFile(path, &why);
  // A missing Ghostscript is named as such; other conversion failures, and converted data that
  // does not open as a page, are reported as a bad EPS.
  if (!pdf)
    return failure(why == ECEPSConversion::Failure::NoGhostscript ? "_ExportPreview_NoGhostscript"
                                                                  : "_ExportPreview_NotEPS");
  return page(*pdf, "_ExportPreview_NotEPS");
}

Picture readEPSPicture(const QString& path) {
  Picture p = readEPS(path);
  if (!p.ok()) return p;
  // Rounds up so that no part of a point is lost: a page of 100.2 × 50 points gets 101 × 50
  // pixels. page() has already limited both sides to maxSide, so the result stays within
  // renderPDF's limit.
  const QSize pixels(std::max(1, int(std::ceil(p.naturalSize.width()))),
                     std::max(1, int(std::ceil(p.naturalSize.height()))));
  ECError error;
  p.image = renderPDF(p.data, pixels, &error);
  if (p.image.isNull()) p.error = error.isError() ? error : unreadable(Localized("_ExportPreview_CannotDraw"));
  // Without the data the result looks like any bitmap's, which is what the bitmap preview expects.
  p.data.clear();
  return p;
}

Picture readSVG(const QString& path) {
  QString why;
  const std::optional<QByteArray> data = readAll(path, maxSVGBytes, &why);
  if (!data) return failure(why);
  const std::optional<QSizeF> size = SvgPreviewRenderer::intrinsicSize(*data, &why);
  if (!size) return failure(why);
  Picture p;
  p.naturalSize = *size;
  p.data = *data;
  return p;
}

QImage renderPDF(const QByteArray& pdf, const QSize& pixels, ECError* error) {
  QString problem;
  ECPDFModule* module = ECPDFModule::shared(&problem);
  if (!module) {
    ecSetError(error, unreadable(problem));
    return {};
  }
  const std::unique_ptr<ECPDFModuleDocument> document = module->loadDocument(pdf);
  if (!document || pixels.isEmpty() || pixels.width() > maxSide || pixels.height() > maxSide) {
    ecSetError(error, unreadable(Localized("_ExportPreview_CannotDraw")));
    return {};
  }
  // The scale below divides by this size, so the data should come from readPDF or readEPS, which
  // refuse a page without a positive size.
  const QSizeF size = document->firstPageSize();
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) {
    ecSetError(error, unreadable(Localized("_ExportPreview_NoMemory")));
    return {};
  }
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  // Each axis has its own factor, so the page fills the pixels exactly: 200 × 100 points into 400
  // × 200 pixels gives 2 and 2.
  painter.scale(pixels.width() / size.width(), pixels.height() / size.height());
  if (!document->drawFirstPage(painter)) {
    ecSetError(error, unreadable(Localized("_ExportPreview_CannotDraw")));
    return {};
  }
  return image;
}

QImage renderSVG(const QByteArray& svg, const QSize& pixels, ECError* error) {
  const SvgPreviewRenderer::Result r = SvgPreviewRenderer::render(svg, pixels);
  if (!r.ok()) ecSetError(error, unreadable(r.error));
  return r.image;
}

// The bitmap preview also uses this to decide whether it can show a job. The name must match
// exactly, and "eps" maps to the reader that draws, since that preview needs an image.
Reader pictureReaderForKind(const QString& kind) {
  static const QList<std::pair<QString, Reader>> readers{{QStringLiteral("image"), &readImage},
                                                         {QStringLiteral("imageFolder"), &readLayers},
                                                         {QStringLiteral("heif"), &readHEIF},
                                                         {QStringLiteral("psd"), &readPSD},
                                                         {QStringLiteral("eps"), &readEPSPicture}};
  for (const auto& [name, reader] : readers) {
    if (name == kind) return reader;
  }
  return nullptr;
}
}  // namespace ExportPreviewReaders
