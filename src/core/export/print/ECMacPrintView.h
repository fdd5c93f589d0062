#pragma once
// The document printer: lays x × y copies of the canvas out on each page (the margins factor is the gap
// between copies as a share of the canvas size), scaled to fit the page's paintable area but never enlarged,
// with optional cut marks and canvas borders, and draws them as vectors on any paged device (a printer or a
// PDF writer); effects that must be raster print at the raster resolution. Missing or zero settings mean the
// defaults of ECPrintInfo. Units: points; main thread.

#include "ECError.h"
#include "ECPrintInfo.h"
#include "ECTypes.h"

#include <QList>
#include <QObject>
#include <QRectF>

/// Why a document could not be printed.
namespace ECPrintErrors {
inline const QString Domain = QStringLiteral("EmbloraPrint");
enum : int { NothingToPrint = 100, DeviceRefused = 101 };
}  // namespace ECPrintErrors

class ECDocument;
class QPagedPaintDevice;
class QPainter;

class ECMacPrintView : public QObject {
  Q_OBJECT
  Q_PROPERTY(double scalingForDisplayForEachElement READ scalingForDisplayForEachElement NOTIFY scalingForDisplayForEachElementChanged)
 public:
  ECMacPrintView(const ECRef<ECDocument>& document, const ECPrintInfo& printInfo, QObject* parent = nullptr);

  ECRef<ECDocument> document() const { return m_document; }
  ECPrintInfo printInfo() const { return m_printInfo; }
  /// Announces a new scale when the page setup or the settings change it.
  void setPrintInfo(const ECPrintInfo& printInfo);

  /// The scale at which each copy of the canvas prints (0.5 shows "50.0 %").
  double scalingForDisplayForEachElement() const { return m_scaling; }
  /// The copies' rectangles inside a paintable area of that size (points, origin at its top-left), row by
  /// row; the block of copies is centred.
  QList<QRectF> copyRectsForPaintableSize(const QSizeF& paintable) const;
  static double scalingFor(const QSizeF& canvas, const ECPrintInfo& info, const QSizeF& paintable);

  /// Prints every page on device, whose page layout it sets from the print info first when setPageLayout is
  /// true (a printer configured by a dialog keeps its own). False with error when nothing could be drawn.
  bool printWithPrinter(QPagedPaintDevice* device, bool setPageLayout = true, ECError* error = nullptr) const;
  /// One page into painter, whose coordinates are points with the origin at the paintable area's top-left.
  /// rasterScale: raster effects' pixels per device pixel.
  void drawPage(QPainter& painter, const QSizeF& paintable, double rasterScale = 1.0) const;
  int numberOfPages() const { return 1; }

 signals:
  void scalingForDisplayForEachElementChanged();

 private:
  void updateScaling();

  ECRef<ECDocument> m_document;
  ECPrintInfo m_printInfo;
  double m_scaling = 1.0;
};
