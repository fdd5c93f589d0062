#include "ExportPreviewReaders.h"

#include "ECEPSConversion.h"
#include "ECHEIFModule.h"
#include "ECPDFModule.h"
#include "ECPSDReader.h"
#include "SvgPreviewRenderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace ExportPreviewReaders {
namespace {
Picture failure(const QString& why) {
  Picture p;
  p.error = why.isEmpty() ? QStringLiteral("unreadable") : why;
  return p;
}

bool checkFile(const QString& path, qint64 limit, QString* why) {
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) {
    *why = QStringLiteral("no readable file");
    return false;
  }
  if (info.size() > limit) {
    *why = QStringLiteral("the file is too large");
    return false;
  }
  return true;
}

std::optional<QByteArray> readAll(const QString& path, qint64 limit, QString* why) {
  if (!checkFile(path, limit, why)) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *why = file.errorString();
    return std::nullopt;
  }
  QByteArray data = file.read(limit + 1);
  if (data.size() > limit) {
    *why = QStringLiteral("the file is too large");
    return std::nullopt;
  }
  return data;
}

QImage boundedImage(const QString& path, QString* why) {
  if (!checkFile(path, maxFileBytes, why)) return {};
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > maxSide || size.height() > maxSide)) {
    *why = QStringLiteral("the image is too large");
    return {};
  }
  // A header may lie about the size: the decoder's allocation is capped as well.
  reader.setAllocationLimit(int(qint64(maxSide) * maxSide * 4 / (1024 * 1024)));
  QImage image = reader.read();
  if (image.isNull()) {
    *why = reader.errorString();
    return {};
  }
  if (image.width() > maxSide || image.height() > maxSide) {
    *why = QStringLiteral("the image is too large");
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
}  // namespace

Picture readImage(const QString& path) {
  QString why;
  const QImage image = boundedImage(path, &why);
  return image.isNull() ? failure(why) : picture(image);
}

Picture readLayers(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) return failure(QStringLiteral("no folder"));
  constexpr int maxLayers = 4096;
  const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
  if (names.isEmpty()) return failure(QStringLiteral("the folder is empty"));
  if (names.size() > maxLayers) return failure(QStringLiteral("too many layers"));
  QImage canvas;
  QPainter painter;
  for (const QString& name : names) {
    QString why;
    const QImage layer = boundedImage(dir.filePath(name), &why);
    if (layer.isNull()) return failure(why);
    if (canvas.isNull()) {
      // The first image sets the canvas; the others are drawn at the origin with their own pixel size.
      canvas = QImage(layer.size(), QImage::Format_ARGB32_Premultiplied);
      if (canvas.isNull()) return failure(QStringLiteral("not enough memory"));
      canvas.fill(Qt::transparent);
      painter.begin(&canvas);
    }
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
  QImage image(reinterpret_cast<const uchar*>(rgba.constData()), size.width(), size.height(), size.width() * 4, QImage::Format_RGBA8888);
  return picture(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

Picture readPSD(const QString& path) {
  QString why;
  if (!checkFile(path, qint64(4) * maxFileBytes, &why)) return failure(why);
  const std::optional<QImage> image = ECPSDReader::readMergedImage(path, maxSide, &why);
  return image ? picture(*image) : failure(why);
}

Picture readPDF(const QString& path) {
  QString why;
  const std::optional<QByteArray> data = readAll(path, maxFileBytes, &why);
  if (!data) return failure(why);
  ECPDFModule* module = ECPDFModule::shared(&why);
  if (!module) return failure(why);
  const std::unique_ptr<ECPDFModuleDocument> document = module->loadDocument(*data);
  if (!document) return failure(QStringLiteral("not a PDF document with a page"));
  Picture p;
  p.naturalSize = document->firstPageSize();
  p.data = *data;
  if (!(p.naturalSize.width() > 0 && p.naturalSize.height() > 0) || p.naturalSize.width() > maxSide || p.naturalSize.height() > maxSide) {
    return failure(QStringLiteral("the page size is unusable"));
  }
  return p;
}

Picture readEPS(const QString& path) {
  ECEPSConversion::Failure why = ECEPSConversion::Failure::None;
  const std::optional<QByteArray> pdf = ECEPSConversion::pdfFromEPSFile(path, &why);
  if (!pdf) return failure(why == ECEPSConversion::Failure::NoGhostscript ? QStringLiteral("Ghostscript is not installed") : QStringLiteral("not an EPS file"));
  QString problem;
  ECPDFModule* module = ECPDFModule::shared(&problem);
  if (!module) return failure(problem);
  const std::unique_ptr<ECPDFModuleDocument> document = module->loadDocument(*pdf);
  if (!document) return failure(QStringLiteral("not an EPS file"));
  Picture p;
  p.naturalSize = document->firstPageSize();
  p.data = *pdf;
  if (!(p.naturalSize.width() > 0 && p.naturalSize.height() > 0) || p.naturalSize.width() > maxSide || p.naturalSize.height() > maxSide) {
    return failure(QStringLiteral("the page size is unusable"));
  }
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

QImage renderPDF(const QByteArray& pdf, const QSize& pixels, QString* error) {
  ECPDFModule* module = ECPDFModule::shared(error);
  if (!module) return {};
  const std::unique_ptr<ECPDFModuleDocument> document = module->loadDocument(pdf);
  if (!document || pixels.isEmpty() || pixels.width() > maxSide || pixels.height() > maxSide) {
    if (error) *error = QStringLiteral("the page cannot be drawn");
    return {};
  }
  const QSizeF page = document->firstPageSize();
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  painter.scale(pixels.width() / page.width(), pixels.height() / page.height());
  if (!document->drawFirstPage(painter)) {
    if (error) *error = QStringLiteral("the page cannot be drawn");
    return {};
  }
  return image;
}

QImage renderSVG(const QByteArray& svg, const QSize& pixels, QString* error) {
  const SvgPreviewRenderer::Result r = SvgPreviewRenderer::render(svg, pixels);
  if (!r.ok() && error) *error = r.error;
  return r.image;
}
}  // namespace ExportPreviewReaders
