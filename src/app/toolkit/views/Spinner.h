#pragma once
// A small painted progress spinner: twelve spokes around the centre, the brightest one turning while it is
// started, all of them shown still while stopped. It paints on the main thread from a timer.

#include <QTimer>
#include <QWidget>

class Spinner : public QWidget {
  Q_OBJECT
 public:
  /// The spokes' diameter by control size: regular 32, small 16, mini 10; the widget may be larger.
  enum class ControlSize { Regular, Small, Mini };
  explicit Spinner(QWidget* parent = nullptr);
  void setControlSize(ControlSize size);
  ControlSize controlSize() const { return m_controlSize; }
  void startAnimation();
  void stopAnimation();
  bool isAnimating() const { return m_timer.isActive(); }
  /// The spoke drawn brightest, 0…11.
  int phase() const { return m_phase; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer m_timer;
  ControlSize m_controlSize = ControlSize::Regular;
  int m_phase = 0;
};
