#pragma once
// HEIF (HEVC) encoding and decoding through libheif, inside the separately loaded module "heif" (libemblora-heif.so):
// libheif brings its codecs (x265, libde265, aom, dav1d), which only a HEIF export needs.
//
// This header is shared by the engine and the module: plain virtual interfaces, nothing else.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>

class ECHEIFModule {
 public:
  /// libheif's answer, sorted into what the engine reports.
  struct Status {
    enum Code { OK, Unsupported, EncodingFailed, WriteFailed, FillFailed, DecodingFailed, TooLarge };
    Code code = OK;
    QString message;
  };
  /// Fills the encoder's interleaved 8-bit plane (RGB, or RGBA with alpha) of stride bytes a row; false stops.
  using Fill = std::function<bool(uint8_t* plane, int stride)>;

  virtual ~ECHEIFModule() = default;
  virtual bool canEncode() = 0;
  virtual bool canDecode() = 0;
  /// Encodes size pixels that fill() provides at quality 0…100 and writes path. The caller removes path
  /// on failure.
  virtual Status encode(const QString& path, const QSize& size, bool withAlpha, int quality, const Fill& fill) = 0;
  /// The primary image of the file data, refused (TooLarge) before decoding when a side exceeds maxSide: its
  /// size and its pixels as 8-bit RGBA, unpremultiplied, rows of size.width() × 4 bytes.
  virtual Status decode(const QByteArray& data, int maxSide, QSize* size, QByteArray* rgba) = 0;

  /// The module, loaded on first use; nullptr (with the reason in error) when it is missing or unusable.
  static ECHEIFModule* shared(QString* error = nullptr);
};

/// The module's entry points: the interface for interfaceVersion (nullptr for another version), and two
/// plain C questions for callers below the engine (OVImageHelper).
#define EC_HEIF_MODULE_ENTRY "EmbloraHEIFModule"
#define EC_HEIF_CAN_ENCODE_ENTRY "EmbloraHEIFCanEncode"
#define EC_HEIF_CAN_DECODE_ENTRY "EmbloraHEIFCanDecode"
inline constexpr int ECHEIFModuleInterfaceVersion = 2;
