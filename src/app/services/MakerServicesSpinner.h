#pragma once
// The spinning progress indicator of the services' windows, hidden while stopped.

#include <QTimer>
#include <QWidget>

class MakerServicesSpinner : public QWidget {
 public:
  explicit MakerServicesSpinner(QWidget* parent);
  void startAnimation();
  void stopAnimation();
  bool isAnimating() const { return m_timer.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer m_timer;
  int m_step = 0;
};
