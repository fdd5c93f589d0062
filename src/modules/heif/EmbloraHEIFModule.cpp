// The HEIF module: libheif behind ECHEIFModule. Loaded on first use (libemblora-heif.so).
#include "ECHEIFModule.h"

#include <QFile>
#include <algorithm>
#include <libheif/heif.h>
#include <mutex>

namespace {
// Starts libheif once for the process. Threads that arrive during the first call wait until it has
// finished.
void ensureInit() {
  static std::once_flag once;
  std::call_once(once, [] { heif_init(nullptr); });
}

// Owns libheif's objects for one write.
struct Session {
  // The members start as null, so a return at any step of encode() releases just what has been
  // made by then.
  heif_context* context = nullptr;
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  heif_image_handle* handle = nullptr;
  // The objects go before the context they were made with.
  ~Session() {
    if (handle) heif_image_handle_release(handle);
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    if (context) heif_context_free(context);
  }
};

// Owns libheif's objects for one read.
struct ReadSession {
  heif_context* context = nullptr;
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  ~ReadSession() {
    if (image) heif_image_release(image);
    if (handle) heif_image_handle_release(handle);
    if (context) heif_context_free(context);
  }
};

// Translates a libheif error for the encoding side; decode() builds its own statuses, because
// there a failure means DecodingFailed. The text is copied into a QString, so the status can
// outlive the session.
ECHEIFModule::Status statusOf(const heif_error& error) {
  ECHEIFModule::Status s;
  if (error.code == heif_error_Ok) return s;
  s.message = QString::fromUtf8(error.message ? error.message : "");
  switch (error.code) {
    case heif_error_Unsupported_feature:
    case heif_error_Unsupported_filetype: s.code = ECHEIFModule::Status::Unsupported; break;
    case heif_error_Encoding_error:
    case heif_error_Encoder_plugin_error:
    case heif_error_Memory_allocation_error:
    case heif_error_Usage_error: s.code = ECHEIFModule::Status::EncodingFailed; break;
    // Any code not listed above counts as a failure to write.
    default: s.code = ECHEIFModule::Status::WriteFailed; break;
  }
  return s;
}

class LibheifModule final : public ECHEIFModule {
 public:
  bool canEncode() override {
    ensureInit();
    // The answer is worked out once and kept. ensureInit() has to come first, since the query
    // depends on libheif being set up.
    static const bool can = heif_have_encoder_for_format(heif_compression_HEVC) != 0;
    return can;
  }
  bool canDecode() override {
    ensureInit();
    static const bool can = heif_have_decoder_for_format(heif_compression_HEVC) != 0;
    return can;
  }

  // Has fill write the pixels straight into libheif's own image, then compresses it and writes the
  // file. The steps build on each other: encoder, image, plane, pixels, encoding, file. The first
  // one that fails ends the work, and Session cleans up.
  Status encode(const QString& path, const QSize& size, bool withAlpha, int quality, const Fill& fill) override {
    if (!canEncode()) return {Status::Unsupported, {}};
    Session s;
    s.context = heif_context_alloc();
    if (!s.context) return {Status::EncodingFailed, QStringLiteral("libheif could not start.")};
    Status st = statusOf(heif_context_get_encoder_for_format(s.context, heif_compression_HEVC, &s.encoder));
    if (st.code != Status::OK) return st;
    if (!s.encoder) return {Status::Unsupported, {}};
    // Values outside libheif's range are pulled in, so 120 becomes 100.
    heif_encoder_set_lossy_quality(s.encoder, std::clamp(quality, 0, 100));
    // Interleaved pixels take 4 bytes with alpha and 3 without; fill must write the matching
    // layout.
    const heif_chroma chroma = withAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    st = statusOf(heif_image_create(size.width(), size.height(), heif_colorspace_RGB, chroma, &s.image));
    if (st.code != Status::OK) return st;
    // The image has no pixel memory until a plane is added, here with 8 bits per channel.
    st = statusOf(heif_image_add_plane(s.image, heif_channel_interleaved, size.width(), size.height(), 8));
    if (st.code != Status::OK) return st;
    int stride = 0;
    // libheif chooses the stride, and a row may be longer than its pixels: 10 RGB pixels need 30
    // bytes, but the next row can start later. That is why fill gets the stride as well.
    uint8_t* plane = heif_image_get_plane(s.image, heif_channel_interleaved, &stride);
    if (!plane) return {Status::EncodingFailed, QStringLiteral("The encoder gave no image plane.")};
    // Writing comes last, so when fill gives up the file at path has not been touched.
    if (!fill(plane, stride)) return {Status::FillFailed, {}};
    st = statusOf(heif_context_encode_image(s.context, s.image, s.encoder, nullptr, &s.handle));
    if (st.code != Status::OK) return st;
    // The temporary from encodeName lives until the whole expression ends, so the pointer stays
    // valid during the write.
    return statusOf(heif_context_write_to_file(s.context, QFile::encodeName(path).constData()));
  }

  Status decode(const QByteArray& data, int maxSide, QSize* size, QByteArray* rgba) override;
};

// Decodes the primary image into tightly packed RGBA rows. size and rgba are written only after
// every check has passed, so a failure leaves both as they were.
ECHEIFModule::Status LibheifModule::decode(const QByteArray& data, int maxSide, QSize* size, QByteArray* rgba) {
  if (!canDecode()) return {Status::Unsupported, {}};
  ReadSession s;
  s.context = heif_context_alloc();
  if (!s.context) return {Status::DecodingFailed, QStringLiteral("libheif could not start.")};
  // The bytes stay ours for the whole session; libheif reads them in place.
  heif_error e = heif_context_read_from_memory_without_copy(s.context, data.constData(), size_t(data.size()), nullptr);
  if (e.code != heif_error_Ok) return {Status::DecodingFailed, QString::fromUtf8(e.message ? e.message : "")};
  e = heif_context_get_primary_image_handle(s.context, &s.handle);
  if (e.code != heif_error_Ok || !s.handle) return {Status::DecodingFailed, QString::fromUtf8(e.message ? e.message : "")};
  const int width = heif_image_handle_get_width(s.handle), height = heif_image_handle_get_height(s.handle);
  if (width <= 0 || height <= 0) return {Status::DecodingFailed, QStringLiteral("The image has no pixels.")};
  // The size is known from the handle, so an image that is too large is turned away before its
  // pixels are decoded. A side equal to maxSide is still accepted.
  if (width > maxSide || height > maxSide) return {Status::TooLarge, {}};
  // RGBA is requested whether or not the image has alpha, so the code below can count on 4 bytes
  // per pixel.
  e = heif_decode_image(s.handle, &s.image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
  if (e.code != heif_error_Ok || !s.image) return {Status::DecodingFailed, QString::fromUtf8(e.message ? e.message : "")};
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(s.image, heif_channel_interleaved, &stride);
  // The copy below relies on these sizes: a smaller plane or a shorter stride would make it read
  // past the end.
  if (!plane || heif_image_get_width(s.image, heif_channel_interleaved) != width ||
      heif_image_get_height(s.image, heif_channel_interleaved) != height || stride < width * 4) {
    return {Status::DecodingFailed, QStringLiteral("The decoder gave no image plane.")};
  }
  // Converting width first makes the product use qsizetype: 30000 × 30000 × 4 is 3.6 billion, more
  // than an int holds.
  rgba->resize(qsizetype(width) * height * 4);
  // Copying row by row drops the padding. With a width of 10 and a stride of 64, row 2 is read
  // from byte 128 and written at byte 80, 40 bytes long.
  for (int y = 0; y < height; ++y) std::copy_n(plane + qsizetype(y) * stride, width * 4, rgba->data() + qsizetype(y) * width * 4);
  *size = QSize(width, height);
  return {};
}

// One module serves all three exported functions; it is made on first use and never handed over to
// the caller.
LibheifModule& instance() {
  static LibheifModule module;
  return module;
}
}  // namespace

extern "C" {
__attribute__((visibility("default"))) ECHEIFModule* EmbloraHEIFModule(int interfaceVersion) {
  // Null tells the caller that its interface version differs from the one built in here.
  return interfaceVersion == ECHEIFModuleInterfaceVersion ? &instance() : nullptr;
}
// These two need no version, as they pass nothing but a plain int.
__attribute__((visibility("default"))) int EmbloraHEIFCanEncode(void) { return instance().canEncode() ? 1 : 0; }
__attribute__((visibility("default"))) int EmbloraHEIFCanDecode(void) { return instance().canDecode() ? 1 : 0; }
}
