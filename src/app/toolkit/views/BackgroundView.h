#pragma once
// A view that paints one of eleven background modes behind a content view holding everything placed on
// it. Owners and subclasses add their subviews to viewForSubViews(), never to the view itself.
//
// Modes: 0 none, 1 white, 2 checkerboard under the opaque background at 0.9, 3 opaque background,
// 4 the controls' background, 5 opaque background at 0.75, 6-10 a material (appearance based, light,
// medium light, dark, ultra dark) painted by an effect view that then holds the content view.

#include <QColor>
#include <QWidget>

class WindowStateObserver;

class BackgroundViewContentView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
};

/// Stands in for the platform's visual-effect view: one opaque material colour.
class BackgroundViewEffectView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  void setMaterial(int material);
  int material() const { return m_material; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_material = 0;
};

class BackgroundView : public QWidget {
  Q_OBJECT
 public:
  explicit BackgroundView(QWidget* parent = nullptr);
  ~BackgroundView() override;

  void setBackgroundMode(int mode);
  int backgroundMode() const { return m_mode; }
  QWidget* viewForSubViews() const { return m_contentView; }
  /// The colour of modes 1 to 5; invalid otherwise.
  QColor principalBackgroundColor() const;
  BackgroundViewEffectView* visualEffectView() const { return m_effectView; }
  /// The material of modes 6 to 10 (0, 1, 8, 2, 9); -1 for the other modes.
  static int materialForMode(int mode);

 protected:
  /// Runs after every mode change, on arrival in a window, on window state and tint changes.
  virtual void principalBackgroundColorDidChange() {}
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void windowStateChanged();
  int m_mode = 0;
  BackgroundViewContentView* m_contentView = nullptr;
  BackgroundViewEffectView* m_effectView = nullptr;
  WindowStateObserver* m_windowObserver = nullptr;
};
