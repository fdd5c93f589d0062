#pragma once
// A paint device that records what an object's own content draws (paths, images, text) as drawing
// operations in canvas points, so the SVG writer can write them as elements instead of pixels.

#include <QBrush>
#include <QImage>
#include <QList>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <memory>

struct ECSVGDrawing {
  enum Kind { Path, Image };
  Kind kind = Path;
  /// Local coordinates; transform maps them to canvas points.
  QPainterPath path;
  QBrush brush = Qt::NoBrush;
  QPen pen = Qt::NoPen;
  QImage image;
  QRectF imageRect;
  QTransform transform;
  /// In canvas points; hasClip false = unclipped.
  QPainterPath clip;
  bool hasClip = false;
  double opacity = 1;
};

class ECSVGRecordingEngine;

class ECSVGRecordingDevice : public QPaintDevice {
 public:
  explicit ECSVGRecordingDevice(const QSize& size);
  ~ECSVGRecordingDevice() override;
  QPaintEngine* paintEngine() const override;
  /// What was drawn, in order.
  const QList<ECSVGDrawing>& drawings() const;
  /// False when something was drawn that cannot be recorded faithfully (then rasterise instead).
  bool isFaithful() const;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  QSize m_size;
  std::unique_ptr<ECSVGRecordingEngine> m_engine;
};
