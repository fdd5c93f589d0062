/*
 * Captures what a QPainter draws as a list of drawings instead of pixels. A painter on the device
 * drives the engine, which turns shapes into paths and text into outlines and stores images as
 * they are, each with the transform, opacity and clip in force at that moment. Operations that
 * cannot be reproduced clear a flag shared by the whole recording. Paint first, end the painter,
 * then check isFaithful() before using drawings().
 */
#include "ECSVGWriterRecording.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QTextItem>

class ECSVGRecordingEngine : public QPaintEngine {
 public:
  // QPainter emulates features an engine does not claim, which would break drawings into altered
  // pieces; claiming all of them brings the original operations here.
  ECSVGRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  // Each new painter starts a fresh recording; the drawings of the last one stay readable after
  // end().
  bool begin(QPaintDevice*) override {
    m_drawings.clear();
    m_faithful = true;
    return true;
  }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }

  // Nothing to track, because current() and record() read the state from the painter at each draw.
  void updateState(const QPaintEngineState&) override {}

  void drawPath(const QPainterPath& path) override { record(path, true, true); }

  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    if (count <= 0) return;
    QPainterPath path;
    path.moveTo(points[0]);
    for (int i = 1; i < count; ++i) path.lineTo(points[i]);
    // A polyline stays open and is recorded without a fill; the other modes are closed so that the
    // outline includes the last edge.
    if (mode != PolylineMode) path.closeSubpath();
    path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    record(path, mode != PolylineMode, true);
  }
  void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
    QList<QPointF> f;
    f.reserve(count);
    for (int i = 0; i < count; ++i) f.append(points[i]);
    drawPolygon(f.constData(), count, mode);
  }

  void drawRects(const QRectF* rects, int count) override {
    QPainterPath path;
    for (int i = 0; i < count; ++i) path.addRect(rects[i]);
    record(path, true, true);
  }
  void drawRects(const QRect* rects, int count) override {
    QPainterPath path;
    for (int i = 0; i < count; ++i) path.addRect(rects[i]);
    record(path, true, true);
  }

  void drawLines(const QLineF* lines, int count) override {
    QPainterPath path;
    for (int i = 0; i < count; ++i) {
      path.moveTo(lines[i].p1());
      path.lineTo(lines[i].p2());
    }
    // Lines enclose nothing, so the brush is left out and only the pen counts.
    record(path, false, true);
  }
  void drawLines(const QLine* lines, int count) override {
    QPainterPath path;
    for (int i = 0; i < count; ++i) {
      path.moveTo(lines[i].p1());
      path.lineTo(lines[i].p2());
    }
    record(path, false, true);
  }

  void drawEllipse(const QRectF& rect) override {
    QPainterPath path;
    path.addEllipse(rect);
    record(path, true, true);
  }

  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override { drawImage(r, pm.toImage(), sr, Qt::AutoColor); }

  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
    if (image.isNull() || r.isEmpty()) return;
    ECSVGDrawing d = current();
    d.kind = ECSVGDrawing::Image;
    const QRect source = sr.toAlignedRect().intersected(image.rect());
    d.image = source == image.rect() ? image : image.copy(source);
    d.imageRect = r;
    m_drawings.append(std::move(d));
  }

  void drawTiledPixmap(const QRectF& r, const QPixmap& pixmap, const QPointF& s) override {
    if (pixmap.isNull()) return;
    QBrush brush(pixmap.toImage());
    // s is the point of the pixmap shown at the top left of r, so the tiles start at r minus s:
    // with r.x 100 and s.x 10 the pattern's origin is at 90.
    brush.setTransform(QTransform::fromTranslate(r.x() - s.x(), r.y() - s.y()));
    QPainterPath path;
    path.addRect(r);
    ECSVGDrawing d = current();
    d.path = path;
    d.brush = brush;
    d.pen = Qt::NoPen;
    m_drawings.append(std::move(d));
  }

  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    // Text becomes outlines. A glyph run without its characters cannot be rebuilt here.
    const QString text = item.text();
    if (text.isEmpty()) {
      m_faithful = false;
      return;
    }
    QPainterPath path;
    path.addText(p, item.font(), text);
    ECSVGDrawing d = current();
    d.path = path;
    // QPainter colours text with the pen, so the pen's brush becomes the fill of the outlines and
    // no stroke is recorded.
    d.brush = painter()->pen().brush();
    d.pen = Qt::NoPen;
    m_drawings.append(std::move(d));
  }

  QList<ECSVGDrawing> m_drawings;
  bool m_faithful = true;

 private:
  ECSVGDrawing current() {
    ECSVGDrawing d;
    QPainter* p = painter();
    d.transform = p->transform();
    d.opacity = p->opacity();
    if (p->hasClipping()) {
      // clipPath() is in the painter's logical coordinates; mapping it puts the clip in device
      // coordinates, independent of the transform stored with the drawing.
      d.clip = p->transform().map(p->clipPath());
      d.hasClip = true;
    }
    // A drawing carries no blend mode and is written back as SourceOver, so another mode marks the
    // recording as unfaithful.
    if (p->compositionMode() != QPainter::CompositionMode_SourceOver) m_faithful = false;
    return d;
  }

  void record(const QPainterPath& path, bool fill, bool stroke) {
    ECSVGDrawing d = current();
    d.path = path;
    QPainter* p = painter();
    if (fill) {
      d.brush = p->brush();
      if (d.brush.style() != Qt::NoBrush && d.brush.style() != Qt::SolidPattern && !d.brush.gradient() &&
          d.brush.style() != Qt::TexturePattern) {
        m_faithful = false;  // hatch patterns
      }
      // QPainter's brush origin shifts the brush in the painter's coordinates.
      if (p->brushOrigin() != QPointF()) d.brush.setTransform(d.brush.transform() * QTransform::fromTranslate(p->brushOrigin().x(), p->brushOrigin().y()));
    }
    if (stroke) d.pen = p->pen();
    // Without a brush or a pen nothing would show, so the drawing is not stored.
    if (d.brush.style() == Qt::NoBrush && d.pen.style() == Qt::NoPen) return;
    m_drawings.append(std::move(d));
  }
};

ECSVGRecordingDevice::ECSVGRecordingDevice(const QSize& size) : m_size(size), m_engine(std::make_unique<ECSVGRecordingEngine>()) {}

// Defined here because unique_ptr needs the complete engine class to delete it.
ECSVGRecordingDevice::~ECSVGRecordingDevice() = default;

// The device keeps ownership; the pointer is valid only as long as the device lives.
QPaintEngine* ECSVGRecordingDevice::paintEngine() const { return m_engine.get(); }

const QList<ECSVGDrawing>& ECSVGRecordingDevice::drawings() const { return m_engine->m_drawings; }

bool ECSVGRecordingDevice::isFaithful() const { return m_engine->m_faithful; }

int ECSVGRecordingDevice::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth: return m_size.width();
    case PdmHeight: return m_size.height();
    // At 72 dots per inch one device unit is one point, so a width of 720 reports 254 mm. The
    // sizes in millimetres and the dpi values below must agree.
    case PdmWidthMM: return qRound(m_size.width() * 25.4 / 72);
    case PdmHeightMM: return qRound(m_size.height() * 25.4 / 72);
    case PdmNumColors: return 0x7fffffff;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 72;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
  }
}
