/*
 * Turns SVG bytes into a size or a picture by way of the shared ECSVGModule. Both entry points
 * pass the same checks on the data before the module is touched, and each failure ends with an
 * error text instead of an image. renderAsync wraps render() in a pool thread and brings the
 * result back through the main thread's event loop, so that loop must be running for the
 * completion to arrive.
 */
#include "SvgPreviewRenderer.h"

#include "ECSVGModule.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Limits are checked first, so oversized or empty data never reaches the module. Exactly maxBytes
// is still accepted.
ECSVGModule* moduleOrError(const QByteArray& data, QString* error) {
  if (data.size() > SvgPreviewRenderer::maxBytes) {
    if (error) *error = QStringLiteral("The SVG document is larger than 64 MB.");
    return nullptr;
  }
  if (data.isEmpty()) {
    if (error) *error = QStringLiteral("The SVG document is empty.");
    return nullptr;
  }
  return ECSVGModule::shared(error);
}
}  // namespace

std::optional<QSizeF> SvgPreviewRenderer::intrinsicSize(const QByteArray& data, QString* error) {
  ECSVGModule* module = moduleOrError(data, error);
  if (!module) return std::nullopt;
  QSizeF size;
  if (!module->intrinsicSize(data, &size, error)) return std::nullopt;
  return size;
}

SvgPreviewRenderer::Result SvgPreviewRenderer::render(const QByteArray& data, const QSize& pixelSize) {
  Result result;
  ECSVGModule* module = moduleOrError(data, &result.error);
  if (!module) return result;
  // Asked before the pixel checks, so a result refused for its dimensions still carries the
  // document's own size.
  if (!module->intrinsicSize(data, &result.intrinsicSize, &result.error)) return result;
  // Bounds the allocation: at 15000 × 15000 with 4 bytes a pixel the image takes 900 million
  // bytes.
  if (pixelSize.width() < 1 || pixelSize.height() < 1 || pixelSize.width() > maxSide || pixelSize.height() > maxSide) {
    result.error = QStringLiteral("The picture would be %1 × %2 pixels.").arg(pixelSize.width()).arg(pixelSize.height());
    return result;
  }
  QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) {
    result.error = QStringLiteral("Not enough memory for the picture.");
    return result;
  }
  // A new QImage holds uninitialised memory, so it is cleared before drawing.
  image.fill(Qt::transparent);
  // The image enters the result only on success, so a partly drawn one never makes ok() true.
  if (module->render(data, image.width(), image.height(), image.bits(), int(image.bytesPerLine()), &result.error)) result.image = image;
  return result;
}

void SvgPreviewRenderer::renderAsync(const QByteArray& data, const QSize& pixelSize, QObject* context, std::function<void(Result)> completion) {
  // A null context counts as one already gone: the drawing runs, but completion is not called.
  // Losing the context does not stop a drawing under way; its result is just dropped.
  QPointer<QObject> guard(context);
  (void)QtConcurrent::run([data, pixelSize, guard, completion = std::move(completion)] {
    Result result = render(data, pixelSize);
    // The context is only looked at on the main thread, where it is destroyed.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, completion, result = std::move(result)] {
      if (guard) completion(result);
    }, Qt::QueuedConnection);
  });
}
