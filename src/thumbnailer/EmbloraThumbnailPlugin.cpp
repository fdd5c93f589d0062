#include "EmbloraThumbnailPlugin.h"

#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECError.h"
#include "ECLogging.h"
#include "ECObjectsContainer.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QUrl>

namespace {
QString localPath(const char* input) {
  const QString s = QString::fromUtf8(input);
  if (s.startsWith(QLatin1String("file:"))) return QUrl(s).toLocalFile();
  return s;
}

int generate(EmbloraThumbnailRequest* r, bool preview) {
  if (!r || !r->inputPath || !r->outputPath) return EmbloraThumbnailBadArguments;
  int side = r->maximumSide;
  if (preview && side == 0) side = 1024;
  if (side < 1 || side > ECLimits::maxPreviewSide) return EmbloraThumbnailBadArguments;
  const QString input = localPath(r->inputPath);
  const QString output = QString::fromUtf8(r->outputPath);
  if (input.isEmpty() || output.isEmpty()) return EmbloraThumbnailBadArguments;

  ECRegisterCoreClasses();
  ECError error;
  const ECDocumentRef document = ECDocument::unarchiveDocumentFromPath(input, &error);
  if (!document || !document->objectsContainerRef() || document->documentVersion() > ECDocument::currentDocumentVersion) {
    ECLogging::logFromClassName(QStringLiteral("EmbloraThumbnailer"), ECLogging::Error,
                                QStringLiteral("not a readable document: %1").arg(error.localizedDescription));
    return EmbloraThumbnailUnreadableDocument;
  }
  if (r->cancelled) return EmbloraThumbnailCancelled;
  // The canvas is clamped by the container and the render is fitted into side × side: nothing in the file
  // decides the bitmap's size beyond that.
  const auto image = ECCompositor::imageFromObjectsContainer(document->objectsContainerRef(), QSizeF(side, side), 1, 1, true, false);
  document->teardown();
  if (!image || image->isNull()) return EmbloraThumbnailRenderFailed;
  if (r->cancelled) return EmbloraThumbnailCancelled;
  QImage png = image->createCGImageRef();
  png.setDevicePixelRatio(1);
  // QSaveFile writes beside the output and renames on commit; a failure leaves nothing behind.
  QSaveFile file(output);
  if (!file.open(QIODevice::WriteOnly)) return EmbloraThumbnailWriteFailed;
  QImageWriter writer(&file, "png");
  writer.setCompression(1);
  if (!writer.write(png) || r->cancelled) {
    file.cancelWriting();
    return r->cancelled ? EmbloraThumbnailCancelled : EmbloraThumbnailWriteFailed;
  }
  return file.commit() ? EmbloraThumbnailOK : EmbloraThumbnailWriteFailed;
}

const EmbloraThumbnailPluginInterface kInterface = {1, &GenerateThumbnailForURL, &CancelThumbnailGeneration,
                                                    &GeneratePreviewForURL, &CancelPreviewGeneration};
}  // namespace

extern "C" {
int GenerateThumbnailForURL(EmbloraThumbnailRequest* request) { return generate(request, false); }
void CancelThumbnailGeneration(EmbloraThumbnailRequest* request) {
  if (request) request->cancelled = 1;
}
int GeneratePreviewForURL(EmbloraThumbnailRequest* request) { return generate(request, true); }
void CancelPreviewGeneration(EmbloraThumbnailRequest* request) {
  if (request) request->cancelled = 1;
}
const EmbloraThumbnailPluginInterface* QuickLookGeneratorPluginFactory(void) { return &kInterface; }
}
