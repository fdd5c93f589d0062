#include "EmbloraThumbnailPlugin.h"

#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECError.h"
#include "ECObjectsContainer.h"
#include "ECPNGWriter.h"
#include "ECUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <unistd.h>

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

// The PNG goes through libpng directly (QImageWriter would scan and load every image format plug-in) and is
// encoded in memory, then written in one go to a new file beside the output, which is renamed into place
// when complete: a failure leaves nothing. Thumbnails are stored uncompressed: the desktop reads them back at
// once and keeps its own copy, so deflating them would cost more time than the bytes save. Previews, which
// may be kept, are compressed.
int writePNG(const QImage& png, const QString& output, const EmbloraThumbnailRequest* r, int compressionLevel) {
  if (png.isNull()) return EmbloraThumbnailRenderFailed;
  ECRasterRows rows;
  rows.size = png.size();
  // One band, the image itself; without alpha when nothing is transparent (a quarter fewer bytes).
  rows.bandHeight = png.height();
  rows.band = [&png](int y, int n) { return y == 0 && n == png.height() ? png : png.copy(0, y, png.width(), n); };
  rows.opaque = isOpaque(png);
  rows.progress = [r](double) { return !r->cancelled; };
  QByteArray bytes;
  if (ECPNGWriter::encode(&bytes, rows, 72, {}, compressionLevel)) {
    return r->cancelled ? EmbloraThumbnailCancelled : EmbloraThumbnailWriteFailed;
  }
  // mkostemp creates a file of its own (never an existing file or link), readable by the user only.
  QByteArray temporary = QFile::encodeName(output) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return EmbloraThumbnailWriteFailed;
  bool written = true;
  for (qsizetype done = 0; written && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n > 0) done += n;
    else if (n < 0 && errno == EINTR) continue;
    else written = false;
  }
  written = ::close(fd) == 0 && written;
  // rename(2) replaces an existing output atomically.
  if (!written || r->cancelled || std::rename(temporary.constData(), QFile::encodeName(output).constData()) != 0) {
    ::unlink(temporary.constData());
    return written && r->cancelled ? EmbloraThumbnailCancelled : EmbloraThumbnailWriteFailed;
  }
  return EmbloraThumbnailOK;
}

// Why this thread's last generation failed, for ThumbnailFailureReason.
thread_local QByteArray t_failureReason;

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

// What a generation needs besides the document and the application object: no settings, whatever process
// hosts these entry points, and the registry of classes. Neither touches fonts, screens or translations, so
// it may run while the host starts its application.
void prepareEngine() {
  static std::once_flag once;
  std::call_once(once, [] { ECUserDefaults::useVolatileStandardUserDefaults(); });
  ECRegisterCoreClasses();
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

  prepareEngine();
  ECError error;
  const ECDocumentRef document = readDocument(prepared.get(), input, &error);
  // A newer version's document is refused, not drawn: what this version cannot read of it comes back
  // empty, and a blank thumbnail would tell the user the document is empty.
  if (document && document->isFromNewerVersion()) {
    document->teardown();
    error = ECDocument::newerVersionError();
  }
  if (!document || !document->objectsContainerRef() || document->isFromNewerVersion()) {
    const QString reason = error.localizedFailureReason.isEmpty()
                               ? error.localizedDescription
                               : QStringLiteral("%1 %2").arg(error.localizedDescription, error.localizedFailureReason);
    t_failureReason = reason.toUtf8();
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

// A document within the archive's limits may still need more memory than the host can give: that is a
// document this host cannot draw, not a reason to end the host.
int generateGuarded(EmbloraThumbnailRequest* request, bool preview) {
  t_failureReason.clear();
  try {
    return generate(request, preview);
  } catch (const std::bad_alloc&) {
    return EmbloraThumbnailRenderFailed;
  }
}

const EmbloraThumbnailPluginInterface kInterface = {1, &GenerateThumbnailForURL, &CancelThumbnailGeneration,
                                                    &GeneratePreviewForURL, &CancelPreviewGeneration};
}  // namespace

extern "C" {
void PrepareThumbnailForURL(EmbloraThumbnailRequest* request) {
  if (!request || !request->inputPath || request->prepared) return;
  // Qt takes the first thread that touches it for its main thread: that must be this one, which will
  // create the application, not one of the threads started here.
  QThread::currentThread();
  auto prepared = std::make_unique<Prepared>();
  prepared->input = localPath(request->inputPath);
  // The classes are registered in the pool's thread, where the generation runs later, and the document is
  // read on a thread of its own; both overlap the start of the host's application.
  QThreadPool::globalInstance()->start(&prepareEngine);
  try {
    prepared->unpacked = std::async(std::launch::async, [path = prepared->input] { return ECDocument::unpackDocumentFromPath(path); });
  } catch (const std::system_error&) {
    return;  // no thread to spare: the generation reads for itself
  }
  request->prepared = prepared.release();
}

int GenerateThumbnailForURL(EmbloraThumbnailRequest* request) { return generateGuarded(request, false); }
void CancelThumbnailGeneration(EmbloraThumbnailRequest* request) {
  if (request) request->cancelled = 1;
}
int GeneratePreviewForURL(EmbloraThumbnailRequest* request) { return generateGuarded(request, true); }
void CancelPreviewGeneration(EmbloraThumbnailRequest* request) {
  if (request) request->cancelled = 1;
}
const char* ThumbnailFailureReason(void) { return t_failureReason.constData(); }
const EmbloraThumbnailPluginInterface* QuickLookGeneratorPluginFactory(void) { return &kInterface; }
}
