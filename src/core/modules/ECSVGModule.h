#pragma once
// Drawing SVG data through librsvg, inside the separately loaded module "svg" (libemblora-svg.so): librsvg
// brings cairo, pango and gdk-pixbuf, which only an SVG preview needs. The data is parsed on its own,
// without a base file, so it can read no other file and nothing from the network; librsvg runs no scripts.
//
// This header is shared by the engine and the module: plain virtual interfaces, nothing else.

#include <QByteArray>
#include <QSizeF>
#include <QString>

class ECSVGModule {
 public:
  virtual ~ECSVGModule() = default;
  /// The document's own size in CSS pixels (points), from its width and height or else its view box;
  /// false (and why) when the data is not a drawable SVG document or gives no size.
  virtual bool intrinsicSize(const QByteArray& data, QSizeF* size, QString* error) = 0;
  /// Draws the document scaled into width × height pixels of argb32 (premultiplied, native byte order,
  /// stride bytes a row, cleared by the caller). False (and why) when it cannot.
  virtual bool render(const QByteArray& data, int width, int height, unsigned char* argb32, int stride, QString* error) = 0;

  /// The module, loaded on first use; nullptr (with the reason in error) when it is missing or unusable.
  static ECSVGModule* shared(QString* error = nullptr);
};

#define EC_SVG_MODULE_ENTRY "EmbloraSVGModule"
inline constexpr int ECSVGModuleInterfaceVersion = 1;
