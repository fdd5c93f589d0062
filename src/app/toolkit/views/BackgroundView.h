#pragma once
// A view that paints one of eleven background modes behind a content view holding everything placed on
// it. Owners and subclasses add their subviews to viewForSubViews(), never to the view itself.
//
// The materials are painted by an effect view that then holds the content view.

#include <QColor>
#include <QWidget>

enum class BackgroundMode {
  None = 0,
  White = 1,
  CheckerboardUnderOpaque = 2,  ///< a checkerboard under the opaque background at 0.9
  Opaque = 3,
  Controls = 4,             ///< the controls' background
  OpaqueThreeQuarters = 5,  ///< the opaque background at 0.75
  MaterialAppearanceBased = 6,
  MaterialLight = 7,
  MaterialMediumLight = 8,
  MaterialDark = 9,
  MaterialUltraDark = 10,
};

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

  void setBackgroundMode(BackgroundMode mode);
  BackgroundMode backgroundMode() const { return m_mode; }
  QWidget* viewForSubViews() const { return m_contentView; }
  /// The colour of the modes White to OpaqueThreeQuarters; invalid otherwise.
  QColor principalBackgroundColor() const;
  BackgroundViewEffectView* visualEffectView() const { return m_effectView; }
  /// The material of the Material modes (0, 1, 8, 2, 9); -1 for the other modes.
  static int materialForMode(BackgroundMode mode);

 protected:
  /// Runs after every mode change, on arrival in a window, on window state and tint changes.
  virtual void principalBackgroundColorDidChange() {}
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void windowStateChanged();
  BackgroundMode m_mode = BackgroundMode::None;
  BackgroundViewContentView* m_contentView = nullptr;
  BackgroundViewEffectView* m_effectView = nullptr;
  WindowStateObserver* m_windowObserver = nullptr;
};
