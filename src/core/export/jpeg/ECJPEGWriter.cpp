/*
 * Writes rendered rows as a baseline RGB JPEG through libjpeg, one scanline at a time. write()
 * checks the size, opens the file and owns the Session; encode() sets up the compressor and
 * writeScanlines() feeds it band by band. libjpeg reports fatal errors by a jump back into
 * encode(), so whatever needs releasing lives in the Session, outside the frames the jump leaves.
 */
#include "ECJPEGWriter.h"

#include "ECExportSupport.h"
#include "ECJPEGError.h"
#include "ECLocalized.h"

#include <QFile>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace {
struct ErrorManager {
  // Must stay the first member: libjpeg hands back a pointer to base, and onError() casts it to
  // the whole struct.
  jpeg_error_mgr base;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {0};
};

void onError(j_common_ptr info) {
  auto* e = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, e->message);
  // libjpeg expects error_exit not to return; its default handler would end the program.
  longjmp(e->jump, 1);
}
void onMessage(j_common_ptr, int) {}

struct Session {
  FILE* file = nullptr;
  jpeg_compress_struct info{};
  ErrorManager errors;
  // Set only once the compressor exists, so the destructor doesn't destroy one that was never
  // created.
  bool created = false;
  std::vector<JSAMPLE> row;
  std::vector<uchar> rgba;
  QImage band;
  ~Session() {
    if (created) jpeg_destroy_compress(&info);
    if (file) std::fclose(file);
  }
};

enum class Outcome { Done, RenderFailed, Cancelled };

Outcome writeScanlines(Session& s, const ECRasterRows& rows) {
  const int w = rows.size.width(), h = rows.size.height();
  for (int y = 0; y < h; y += rows.bandHeight) {
    const int n = std::min(rows.bandHeight, h - y);
    s.band = rows.band(y, n);
    if (s.band.isNull() || s.band.width() != w || s.band.height() != n) return Outcome::RenderFailed;
    for (int r = 0; r < n; ++r) {
      ecUnpremultiplyRowToRGBA(s.band.constScanLine(r), w, s.rgba.data());
      for (int x = 0; x < w; ++x) {
        // Copies red, green and blue and skips the fourth byte, as the output has no alpha.
        s.row[size_t(x) * 3] = s.rgba[size_t(x) * 4];
        s.row[size_t(x) * 3 + 1] = s.rgba[size_t(x) * 4 + 1];
        s.row[size_t(x) * 3 + 2] = s.rgba[size_t(x) * 4 + 2];
      }
      JSAMPROW line = s.row.data();
      jpeg_write_scanlines(&s.info, &line, 1);
    }
    // Frees this band before the next is rendered, so two are never held at once.
    s.band = QImage();
    if (rows.progress && !rows.progress(double(y + n) / h)) return Outcome::Cancelled;
  }
  return Outcome::Done;
}

std::optional<ECError> encode(Session& s, const QString& path, const ECRasterRows& rows, double quality, double dpi) {
  s.info.err = jpeg_std_error(&s.errors.base);
  s.errors.base.error_exit = onError;
  s.errors.base.emit_message = onMessage;
  // Must come before the first libjpeg call that can fail. A later fatal error resumes here with a
  // nonzero value and the formatted message.
  if (setjmp(s.errors.jump)) return ECJPEGError::fromLibraryMessage(path, QString::fromLocal8Bit(s.errors.message));
  jpeg_create_compress(&s.info);
  s.created = true;
  jpeg_stdio_dest(&s.info, s.file);
  s.info.image_width = JDIMENSION(rows.size.width());
  s.info.image_height = JDIMENSION(rows.size.height());
  s.info.input_components = 3;
  s.info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&s.info);
  // Quality 0.85 becomes 85; 0 is raised to 1, the lowest libjpeg uses.
  jpeg_set_quality(&s.info, std::clamp(int(std::lround(quality * 100)), 1, 100), TRUE);
  s.info.write_JFIF_header = TRUE;
  s.info.density_unit = 1;  // dots per inch
  // The density fields hold 16 bits, hence the upper bound; 0 dpi would be written as 1.
  const auto density = UINT16(std::clamp(std::lround(dpi), 1L, 65535L));
  s.info.X_density = density;
  s.info.Y_density = density;
  jpeg_start_compress(&s.info, TRUE);
  s.row.resize(size_t(rows.size.width()) * 3);
  s.rgba.resize(size_t(rows.size.width()) * 4);
  const Outcome outcome = writeScanlines(s, rows);
  if (outcome == Outcome::Cancelled) return ECExportErrors::cancelled();
  if (outcome == Outcome::RenderFailed) return ECExportErrors::renderFailed(ECLocalizedString(QStringLiteral("_ExportError_BandNotRendered")));
  // Reached only with every scanline written, because libjpeg treats finishing early as a fatal
  // error.
  jpeg_finish_compress(&s.info);
  if (std::fflush(s.file) != 0 || std::ferror(s.file)) return ECJPEGError::fromSystem(path, errno);
  return std::nullopt;
}
}  // namespace

std::optional<ECError> ECJPEGWriter::write(const QString& path, const ECRasterRows& rows, double quality, double dpi) {
  if (rows.size.width() > maxSide || rows.size.height() > maxSide) return ECExportErrors::tooLarge(rows.size, maxSide, QStringLiteral("JPEG"));
  if (rows.size.isEmpty() || !rows.band) return ECExportErrors::nothingToExport();
  std::optional<ECError> result;
  {
    Session s;
    s.file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!s.file) return ECJPEGError::fromSystem(path, errno);
    result = encode(s, path, rows, quality, dpi);
    // Closing can still fail while flushing the last data. fclose() stands first in the condition
    // so that it runs even after an error, and the earlier error is kept.
    if (std::fclose(s.file) != 0 && !result) result = ECJPEGError::fromSystem(path, errno);
    // Keeps the Session's destructor from closing the file a second time.
    s.file = nullptr;
  }
  // Runs after the Session's scope has ended, so the file is closed and the compressor gone before
  // the partial output is removed.
  if (result) QFile::remove(path);
  return result;
}
