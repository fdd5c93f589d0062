#pragma once
// The hue and saturation wheel of the colour chooser: hue is the angle (red to the right of the centre,
// growing counter-clockwise as seen on screen, a quarter turn straight up), saturation the distance from
// the centre, brightness the chooser's value. Points, y down.
//
// The wheel's bitmap costs one HSV conversion per pixel, so it is kept and made again only when the value,
// the window's pixel ratio or the wheel's size changes; dragging on the wheel only moves the knob.

#include <QImage>
#include <QWidget>

class ColorPickerColorChooserView;
class QPainter;

/// The colour under a point of a wheel of side pixels, the point measured from the square's top-left.
/// hueDefined is false at the exact centre, where the direction (and so the hue) is undefined.
struct ColorWheelValue {
  float hue = 0;
  float saturation = 0;
  bool hueDefined = true;
};
ColorWheelValue getColorWheelValue(int side, int x, int y);

/// The knob of the wheel and the sliders: a circle of diameter around centre, white at half opacity
/// under a thin black line.
void drawColorChooserKnob(QPainter& painter, const QPointF& centre, qreal diameter);

class ColorPickerColorChooserColorWheelView : public QWidget {
  Q_OBJECT
 public:
  explicit ColorPickerColorChooserColorWheelView(ColorPickerColorChooserView* chooser, QWidget* parent = nullptr);

  /// Shows a colour (no report to the chooser).
  void setH(float h, float andS, float andV, float andA);
  float currentH() const { return m_h; }
  float currentS() const { return m_s; }
  float currentV() const { return m_v; }
  float currentA() const { return m_a; }

  /// The square the wheel is drawn in: the largest that fits the bounds, centred.
  QRectF rectForColorWheel() const;
  /// A new wheel bitmap of side points at pixel ratio scale for brightness v: premultiplied ARGB, fully
  /// transparent at and beyond the rim, fading to transparent over the last point inside it.
  static QImage colorWheelImageForSize(const QSizeF& size, qreal andContentsScaleFactor, float v);

  /// Sets the colour from a point in the view: outside the wheel the rim at the point's angle; a saturation
  /// below 5 % snaps to grey unless Ctrl is held; the exact centre keeps the hue.
  void setColorFromEventPoint(const QPointF& point, Qt::KeyboardModifiers withModifiers);

  /// The cached bitmap and how often it was made (for tests).
  const QImage& colorWheelImage() const { return m_image; }
  int colorWheelImageBuilds() const { return m_imageBuilds; }
  /// Brings the cached bitmap up to date for the current value, pixel ratio and size.
  void updateColorWheelImageIfNeeded();
  /// The knob's centre in view coordinates.
  QPointF knobCenter() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ColorPickerColorChooserView* m_chooser;
  QImage m_image;
  float m_imageV = -1;
  qreal m_imageScale = 0;
  QSizeF m_imageSize;
  int m_imageBuilds = 0;
  float m_h = -1;
  float m_s = -1;
  float m_v = -1;
  float m_a = -1;
  bool m_mouseIsDown = false;
};
