/*
 * Reads typed content from a QMimeData, usually the clipboard's, and writes single items back to
 * it. Type names are translated to MIME types in one place; images, text and file lists are
 * instead detected with Qt's own queries. Callers ask which types are available, then fetch one
 * with the matching reader. Data, text and images beyond the size limits come back empty, just
 * like absent ones. A pasteboard without data answers every query as empty.
 */
#include "CanvasPasteboard.h"

#include "ECFilterPreset.h"
#include "ECObjectsContainer.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QUrl>

namespace {
// Also refuses empty sizes, so an invalid QSize counts as out of bounds.
bool isBoundedSize(const QSize& s) {
  return s.width() > 0 && s.height() > 0 && s.width() <= CanvasPasteboard::maximumImageSide &&
         s.height() <= CanvasPasteboard::maximumImageSide;
}

QImage readBounded(QImageReader& reader) {
  const QSize announced = reader.size();
  // A size the format announces is checked before any pixel is decoded; the reader's own allocation
  // limit covers formats that announce none.
  if (announced.isValid() && !isBoundedSize(announced)) return {};
  QImage image = reader.read();
  // Measured again after decoding, which is the first real check for formats that announced no
  // size.
  if (image.isNull() || !isBoundedSize(image.size())) return {};
  return image;
}

// Bitmap formats only: SVG on the clipboard is text to programs that offer it, not a picture we decode here.
bool isBitmapMimeType(const QString& format) {
  return format.startsWith(QLatin1String("image/")) && format != QLatin1String("image/svg+xml");
}
}  // namespace

CanvasPasteboard::CanvasPasteboard(const QMimeData* data) : m_data(data) {}

// The clipboard owns this data and may drop it when its contents change, so use the result at once
// rather than keeping it.
CanvasPasteboard CanvasPasteboard::generalPasteboard() {
  return CanvasPasteboard(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
}

// ImageType has no entry because a picture can come in many formats; it gives an empty string, and
// so does any unknown type. Pictures are fetched with image() instead.
QString CanvasPasteboard::mimeTypeForType(const QString& type) {
  if (type == ECBaseObjectsType) return ECObjectsContainer::pasteboardObjectsMimeType;
  if (type == ECFilterPresetDataType) return ECFilterPreset::pasteboardMimeType;
  if (type == FileNamesType) return QStringLiteral("text/uri-list");
  if (type == PDFType) return PDFMimeType;
  if (type == StringType) return QStringLiteral("text/plain");
  return {};
}

bool CanvasPasteboard::canReadType(const QString& type) const {
  if (!m_data) return false;
  if (type == ImageType) {
    if (m_data->hasImage()) return true;
    for (const auto& f : m_data->formats()) {
      if (isBitmapMimeType(f)) return true;
    }
    return false;
  }
  if (type == StringType) return m_data->hasText();
  if (type == FileNamesType) return m_data->hasUrls();
  const QString mime = mimeTypeForType(type);
  return !mime.isEmpty() && m_data->hasFormat(mime);
}

// The order is fixed, from the program's own objects down to plain text, whatever order the source
// offered.
QStringList CanvasPasteboard::types() const {
  QStringList out;
  for (const auto& t : {ECBaseObjectsType, ECFilterPresetDataType, FileNamesType, PDFType, ImageType, StringType}) {
    if (canReadType(t)) out.append(t);
  }
  return out;
}

// The caller's order decides: with both on the pasteboard, PDFType before ImageType answers
// PDFType. Empty when none can be read.
QString CanvasPasteboard::firstAvailableType(const QStringList& order) const {
  for (const auto& t : order) {
    if (canReadType(t)) return t;
  }
  return {};
}

// Empty bytes can mean absent, unknown or too large; the caller cannot tell which.
QByteArray CanvasPasteboard::dataForType(const QString& type) const {
  const QString mime = mimeTypeForType(type);
  if (!m_data || mime.isEmpty() || !m_data->hasFormat(mime)) return {};
  QByteArray bytes = m_data->data(mime);
  if (bytes.size() > maximumDataSize) return {};
  return bytes;
}

std::optional<QStringList> CanvasPasteboard::fileNames() const {
  if (!m_data || !m_data->hasUrls()) return std::nullopt;
  QStringList paths;
  for (const QUrl& url : m_data->urls()) {
    // A remote or malformed entry makes the whole list unusable rather than silently dropping parts of it.
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    const QString path = url.toLocalFile();
    if (path.isEmpty()) return std::nullopt;
    paths.append(path);
  }
  return paths;
}

// The format is no more than a hint, since the content decides. Both the encoded bytes and the
// decoded sides are bounded.
QImage CanvasPasteboard::boundedImageFromData(const QByteArray& data, const QByteArray& format) {
  if (data.isEmpty() || data.size() > maximumDataSize) return {};
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(true);
  return readBounded(reader);
}

// Tries the bitmap formats in the order offered and takes the first that decodes within bounds, so
// one damaged or oversized entry does not hide a good one after it.
QImage CanvasPasteboard::image() const {
  if (!m_data) return {};
  for (const auto& f : m_data->formats()) {
    if (!isBitmapMimeType(f)) continue;
    // Skips the six characters of "image/", so "image/png" passes "png".
    QImage image = boundedImageFromData(m_data->data(f), f.mid(6).toLatin1());
    if (!image.isNull()) return image;
  }
  // In-process data carries the image itself.
  if (m_data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(m_data->imageData());
    if (!image.isNull() && isBoundedSize(image.size())) return image;
  }
  return {};
}

QString CanvasPasteboard::string() const {
  if (!m_data || !m_data->hasText()) return {};
  QString text = m_data->text();
  // A QString takes two bytes per character, so half the byte limit as a character count keeps the
  // text within the same memory.
  if (text.size() > maximumDataSize / 2) return {};
  return text;
}

// The clipboard takes ownership of the new QMimeData, which is why it is not deleted here.
// Whatever was on the clipboard is replaced as a whole. The type must be one that mimeTypeForType
// knows.
void CanvasPasteboard::declareTypeAndSetDataOnGeneralPasteboard(const QString& type, const QByteArray& data) {
  auto* mime = new QMimeData;
  mime->setData(mimeTypeForType(type), data);
  QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}
