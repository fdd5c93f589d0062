#pragma once
// Draws SVG data for previews (the SVG export's preview), in place of a web view: librsvg through the
// engine's "svg" module, from the data alone (no base file: no other file, nothing from the network, no
// scripts). The data is outside data: at most maxBytes, pictures at most maxSide pixels a side. Safe on any
// thread; one parse per request.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

class SvgPreviewRenderer {
 public:
  static constexpr qint64 maxBytes = qint64(64) * 1024 * 1024;
  static constexpr int maxSide = 15000;

  struct Result {
    /// Premultiplied ARGB32 of the requested size; null on failure.
    QImage image;
    /// The document's own size in points.
    QSizeF intrinsicSize;
    /// Why there is no image.
    QString error;
    bool ok() const { return !image.isNull(); }
  };

  /// The document's own size; none (and why) for data that is not a drawable SVG document.
  static std::optional<QSizeF> intrinsicSize(const QByteArray& data, QString* error = nullptr);
  /// The document drawn to fill pixelSize (its proportions kept, centred).
  static Result render(const QByteArray& data, const QSize& pixelSize);
  /// The same on a worker thread; completion runs on the main thread, and not at all once context (a
  /// main-thread object) is gone.
  static void renderAsync(const QByteArray& data, const QSize& pixelSize, QObject* context, std::function<void(Result)> completion);
};
