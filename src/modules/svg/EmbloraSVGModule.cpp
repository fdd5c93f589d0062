// The SVG module: librsvg behind ECSVGModule. Loaded on first use (libemblora-svg.so).
#include "ECSVGModule.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace {
// Owns one handle: every request parses its own copy of the data.
struct Handle {
  // Both start as null, so the destructor frees only what librsvg has filled in.
  RsvgHandle* handle = nullptr;
  GError* error = nullptr;
  ~Handle() {
    if (error) g_error_free(error);
    if (handle) g_object_unref(handle);
  }
  // Uses librsvg's own text when there is one, else the fallback.
  QString message(const char* fallback) const { return QString::fromUtf8(error && error->message ? error->message : fallback); }
};

// No base file: references to other files or to the network cannot be resolved, only data: URLs inside.
bool open(Handle& h, const QByteArray& data, QString* error) {
  h.handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data.constData()), gsize(data.size()), &h.error);
  if (!h.handle) {
    if (error) *error = h.message("The data is not an SVG document.");
    return false;
  }
  return true;
}

class LibrsvgModule final : public ECSVGModule {
 public:
  // Tries the size in pixels first and then the view box. A document without a usable width and
  // height but with the view box 0 0 24 24 gives 24 × 24. On failure size is left alone.
  bool intrinsicSize(const QByteArray& data, QSizeF* size, QString* error) override {
    Handle h;
    if (!open(h, data, error)) return false;
    double width = 0, height = 0;
    // A size of zero counts as no size, so it falls through to the view box.
    if (rsvg_handle_get_intrinsic_size_in_pixels(h.handle, &width, &height) && width > 0 && height > 0) {
      *size = QSizeF(width, height);
      return true;
    }
    gboolean hasWidth = false, hasHeight = false, hasViewBox = false;
    RsvgLength w, hh;
    RsvgRectangle viewBox;
    rsvg_handle_get_intrinsic_dimensions(h.handle, &hasWidth, &w, &hasHeight, &hh, &hasViewBox, &viewBox);
    if (hasViewBox && viewBox.width > 0 && viewBox.height > 0) {
      *size = QSizeF(viewBox.width, viewBox.height);
      return true;
    }
    if (error) *error = QStringLiteral("The SVG document gives no size.");
    return false;
  }

  // Draws straight into the caller's memory, which must hold height rows of stride bytes. Nothing
  // is cleared first, so what the buffer held before shows through where the drawing is
  // transparent.
  bool render(const QByteArray& data, int width, int height, unsigned char* argb32, int stride, QString* error) override {
    Handle h;
    if (!open(h, data, error)) return false;
    // Cairo's ARGB32 is premultiplied and in native byte order. A stride that cairo cannot use for
    // this width gives a surface in an error state, caught below.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(argb32, CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      // Cairo returns an object even on failure, so it is released here too.
      cairo_surface_destroy(surface);
      if (error) *error = QStringLiteral("No drawing surface could be made.");
      return false;
    }
    cairo_t* cr = cairo_create(surface);
    // The document is scaled to the viewport: a 24 unit square view box drawn at 48 × 48 doubles
    // in size.
    const RsvgRectangle viewport{0, 0, double(width), double(height)};
    const bool drawn = rsvg_handle_render_document(h.handle, cr, &viewport, &h.error);
    cairo_destroy(cr);
    // The flush completes pending drawing, so the pixels are in argb32 before the surface goes.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    // The render call filled h.error, which message() reads before Handle frees it.
    if (!drawn && error) *error = h.message("The SVG document could not be drawn.");
    return drawn;
  }
};
}  // namespace

extern "C" __attribute__((visibility("default"))) ECSVGModule* EmbloraSVGModule(int interfaceVersion) {
  static LibrsvgModule module;
  // The one static module is lent to callers with the matching version; others get null.
  return interfaceVersion == ECSVGModuleInterfaceVersion ? &module : nullptr;
}
