#pragma once
// A one-colour separator line that follows its window's active state.

#include <QWidget>

class WindowStateObserver;

class SeparatorView : public QWidget {
  Q_OBJECT
 public:
  explicit SeparatorView(QWidget* parent = nullptr);
  ~SeparatorView() override;
  void teardown();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WindowStateObserver* m_windowState = nullptr;
};
