#pragma once
// The clipboard and a drop's data in the canvas's vocabulary of types. Everything read here comes from
// other programs (any program can offer our own types too), so readers check sizes, decode images with
// bounds and accept only local files.

#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class CanvasPasteboard {
 public:
  // The canvas's type names; each maps to one MIME form.
  static inline const QString ECBaseObjectsType = QStringLiteral("ECBaseObjects");
  static inline const QString ECFilterPresetDataType = QStringLiteral("ECFilterPresetData");
  static inline const QString FileNamesType = QStringLiteral("FileNames");
  /// Never offered on Linux; kept so that the type orders read as designed.
  static inline const QString FilePromisesType = QStringLiteral("FilePromises");
  static inline const QString PDFType = QStringLiteral("PDF");
  /// Any bitmap image (the design's TIFF): sources here offer PNG, JPEG, BMP and rarely TIFF.
  static inline const QString ImageType = QStringLiteral("TIFF");
  static inline const QString StringType = QStringLiteral("String");

  static inline const QString PDFMimeType = QStringLiteral("application/pdf");
  /// Larger clipboard data is refused unread.
  static constexpr qint64 maximumDataSize = 256LL * 1024 * 1024;
  /// Images larger than this per side are refused before they are decoded.
  static constexpr int maximumImageSide = 16384;

  /// Reads (and for the general pasteboard writes) data; the mime data is not owned and may be null.
  explicit CanvasPasteboard(const QMimeData* data);
  /// The system clipboard (not the X11 selection).
  static CanvasPasteboard generalPasteboard();

  /// The canvas types the data offers, in this order: objects, styles, file names, PDF, image, string.
  QStringList types() const;
  bool canReadType(const QString& type) const;
  /// The first type of order that the data offers; empty when none.
  QString firstAvailableType(const QStringList& order) const;

  /// The raw bytes of our own types and of PDF; empty when missing or too large.
  QByteArray dataForType(const QString& type) const;
  /// Local file paths; none when the list is missing or holds anything that is not a local file.
  std::optional<QStringList> fileNames() const;
  /// The image, decoded with the size bounds; null when there is none or it cannot be read.
  QImage image() const;
  /// The plain text; empty when there is none.
  QString string() const;

  /// Puts data of one type on the system clipboard in place of everything there.
  static void declareTypeAndSetDataOnGeneralPasteboard(const QString& type, const QByteArray& data);
  static QString mimeTypeForType(const QString& type);

  /// Reads an image from bytes with the size bounds; null when it is not an image or too large.
  static QImage boundedImageFromData(const QByteArray& data, const QByteArray& format = {});

 private:
  QPointer<const QMimeData> m_data;
};
