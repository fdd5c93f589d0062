#pragma once
// A centred explanatory message that fades in over an empty area.

#include <QColor>
#include <QWidget>

class PlaceholderView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)
 public:
  PlaceholderView(const QRect& frame, const QString& message, QWidget* parent = nullptr);

  /// Adds a 100 x 100 placeholder at alpha 0 to view and fades it in over 2.5 s. Owned by view.
  static PlaceholderView* displayPlaceholderInViewSuperview(QWidget* view, const QString& message);
  void removePlaceholderFromSuperview();
  /// Width = bounds width - 32, height by the wrapped message; centred and made integral.
  void centerInBounds(const QRect& bounds);
  void centerInCurrentSuperview();

  void setMessage(const QString& message);
  QString message() const { return m_message; }
  void setBackgroundColor(const QColor& color);
  QColor backgroundColor() const { return m_background; }
  void setShouldConsiderVibrancy(bool on) { m_vibrancy = on; }
  bool shouldConsiderVibrancy() const { return m_vibrancy; }
  static QFont font();
  /// Height of the message wrapped at width (points, truncated).
  int requiredHeightForWidth(int width) const;

  double alphaValue() const { return m_alpha; }
  void setAlphaValue(double alpha);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_message;
  QColor m_background;
  bool m_vibrancy = false;
  double m_alpha = 1.0;
};

/// The largest rectangle of size's proportions that fits into bounds, centred, made integral.
QRect toolkitFittedRectInBounds(const QRectF& bounds, const QSizeF& size);
