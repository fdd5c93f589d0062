#include "EmbloraThumbnailPlugin.h"

#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECError.h"
#include "ECLogging.h"
#include "ECObjectsContainer.h"
#include "ECPNGWriter.h"
#include "ECUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>
#include <cstdio>
#include <future>
#include <mutex>

namespace {
QString localPath(const char* input) {
  const QString s = QString::fromUtf8(input);
  if (s.startsWith(QLatin1String("file:"))) return QUrl(s).toLocalFile();
  return s;
}

bool isOpaque(const QImage& premultiplied) {
  for (int y = 0; y < premultiplied.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
    for (int x = 0; x < premultiplied.width(); ++x) {
      if (qAlpha(row[x]) != 255) return false;
    }
  }
  return true;
}

// The PNG goes through libpng directly (QImageWriter would scan and load every image format plug-in), into
// a temporary file beside the output that is renamed into place when complete: a failure leaves nothing.
// Thumbnails are stored uncompressed: the desktop reads them back at once and keeps its own copy, so
// deflating them would cost more time than the bytes save. Previews, which may be kept, are compressed.
int writePNG(const QImage& png, const QString& output, const EmbloraThumbnailRequest* r, int compressionLevel) {
  if (png.isNull()) return EmbloraThumbnailRenderFailed;
  QTemporaryFile file(output + QStringLiteral(".XXXXXX"));
  if (!file.open()) return EmbloraThumbnailWriteFailed;
  file.close();
  ECRasterRows rows;
  rows.size = png.size();
  // One band, the image itself; without alpha when nothing is transparent (a quarter fewer bytes).
  rows.bandHeight = png.height();
  rows.band = [&png](int y, int n) { return y == 0 && n == png.height() ? png : png.copy(0, y, png.width(), n); };
  rows.opaque = isOpaque(png);
  rows.progress = [r](double) { return !r->cancelled; };
  if (const auto error = ECPNGWriter::write(file.fileName(), rows, 72, {}, compressionLevel)) {
    return r->cancelled ? EmbloraThumbnailCancelled : EmbloraThumbnailWriteFailed;
  }
  // rename(2) replaces an existing output atomically; the temporary file is then gone.
  if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(output).constData()) != 0) {
    return EmbloraThumbnailWriteFailed;
  }
  file.setAutoRemove(false);
  return EmbloraThumbnailOK;
}

// What PrepareThumbnailForURL started for a request.
struct Prepared {
  QString input;
  std::future<std::shared_ptr<const ECUnpackedDocument>> unpacked;
};

std::unique_ptr<Prepared> takePrepared(EmbloraThumbnailRequest* r) {
  std::unique_ptr<Prepared> p(static_cast<Prepared*>(r->prepared));
  r->prepared = nullptr;
  return p;
}

// The document of the request: what was prepared for this input, else read here. A failed preparation is
// read again here, so the reason is reported in the application's language.
ECDocumentRef readDocument(Prepared* prepared, const QString& input, ECError* error) {
  if (prepared && prepared->unpacked.valid() && prepared->input == input) {
    std::shared_ptr<const ECUnpackedDocument> unpacked;
    try {
      unpacked = prepared->unpacked.get();
    } catch (const std::exception&) {
    }
    if (unpacked) return ECDocument::unarchiveUnpackedDocument(*unpacked, error);
  }
  return ECDocument::unarchiveDocumentFromPath(input, error);
}

int generate(EmbloraThumbnailRequest* r, bool preview) {
  if (!r) return EmbloraThumbnailBadArguments;
  const std::unique_ptr<Prepared> prepared = takePrepared(r);
  if (!r->inputPath || !r->outputPath) return EmbloraThumbnailBadArguments;
  int side = r->maximumSide;
  if (preview && side == 0) side = 1024;
  if (side < 1 || side > ECLimits::maxPreviewSide) return EmbloraThumbnailBadArguments;
  const QString input = localPath(r->inputPath);
  const QString output = QString::fromUtf8(r->outputPath);
  if (input.isEmpty() || output.isEmpty()) return EmbloraThumbnailBadArguments;

  // Whatever process hosts these entry points, a generator reads no settings and writes none.
  static std::once_flag once;
  std::call_once(once, [] { ECUserDefaults::useVolatileStandardUserDefaults(); });
  ECRegisterCoreClasses();
  ECError error;
  const ECDocumentRef document = readDocument(prepared.get(), input, &error);
  if (!document || !document->objectsContainerRef() || document->documentVersion() > ECDocument::currentDocumentVersion) {
    ECLogging::logFromClassName(QStringLiteral("EmbloraThumbnailer"), ECLogging::Error,
                                QStringLiteral("not a readable document: %1").arg(error.localizedDescription));
    return EmbloraThumbnailUnreadableDocument;
  }
  if (r->cancelled) return EmbloraThumbnailCancelled;
  // The canvas is clamped by the container and the render is fitted into side × side: nothing in the file
  // decides the bitmap's size beyond that. The document was read here and nothing else holds it, so it is
  // drawn without the copy a live document needs.
  const auto image = ECCompositor::imageFromUnsharedObjectsContainer(document->objectsContainerRef(), QSizeF(side, side), 1, 1, true, false);
  document->teardown();
  if (!image || image->isNull()) return EmbloraThumbnailRenderFailed;
  if (r->cancelled) return EmbloraThumbnailCancelled;
  const QImage png = image->createCGImageRef().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return writePNG(png, output, r, preview ? 1 : 0);
}

const EmbloraThumbnailPluginInterface kInterface = {1, &GenerateThumbnailForURL, &CancelThumbnailGeneration,
                                                    &GeneratePreviewForURL, &CancelPreviewGeneration};
}  // namespace

extern "C" {
void PrepareThumbnailForURL(EmbloraThumbnailRequest* request) {
  if (!request || !request->inputPath || request->prepared) return;
  auto prepared = std::make_unique<Prepared>();
  prepared->input = localPath(request->inputPath);
  try {
    prepared->unpacked = std::async(std::launch::async, [path = prepared->input] { return ECDocument::unpackDocumentFromPath(path); });
  } catch (const std::system_error&) {
    return;  // no thread to spare: the generation reads for itself
  }
  request->prepared = prepared.release();
}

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
