#pragma once
// Takes a colour from anywhere on the screen, in the way the session allows (ScreenColorSampler):
// - Live (X11): a transparent shield covers the screen under the pointer and takes every click and key,
//   the pointer shows a crosshair and a round loupe follows it (every 50 ms) in the colour under it. A left
//   click picks that colour, any key cancels. Without a compositor the shield cannot be transparent: it is
//   not shown and the loupe window holds the grabs.
// - OneShot (Wayland): the desktop portal's own picker, once.
// - None: nothing happens.
// The controller keeps itself alive while it samples (its creator may let go right after start) and goes
// away once the sampling ended. Grabs and the cursor are given back on a pick, a cancel, the application
// losing focus, a restart and destruction.

#include <QPointer>
#include <QRect>
#include <QVariantMap>
#include <QWidget>

class ColorPickerScreenPixelPickerController;

class ColorPickerScreenPixelPickerControllerDelegate {
 public:
  virtual ~ColorPickerScreenPixelPickerControllerDelegate() = default;
  /// The picked colour's components (0…1).
  virtual void colorPickerScreenPixelPickerController(ColorPickerScreenPixelPickerController* controller, float didPickColorWithR,
                                                      float andG, float andB) = 0;
};

/// The transparent window over the screen under the pointer that catches the clicks and keys.
class ColorPickerScreenPixelPickerControllerShieldingWindow : public QWidget {
  Q_OBJECT
 public:
  ColorPickerScreenPixelPickerControllerShieldingWindow(ColorPickerScreenPixelPickerController* controller, QWidget* owner);
  /// Covers the screen that holds the global point.
  void updateWithScreenAt(const QPoint& globalPoint);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<ColorPickerScreenPixelPickerController> m_controller;
};

/// The loupe: a ring in the colour of the pixel under the pointer, centred on it. Its middle is not part
/// of the window, so it never samples itself.
class ColorPickerScreenPixelPickerControllerCursorWindow : public QWidget {
  Q_OBJECT
 public:
  ColorPickerScreenPixelPickerControllerCursorWindow(ColorPickerScreenPixelPickerController* controller, QWidget* owner);
  /// Follows the pointer.
  void update();
  /// The loupe's frame for a pointer position: (ceil(x) − 33, ceil(y) − 33, 65, 65).
  static QRect frameForPointer(const QPointF& pointer);
  /// The colour under the pointer; false when the screen cannot be read (the outputs are left untouched).
  bool getCenterPixelFromScreenR(float* r, float* g, float* b) const;
  QColor shownColor() const { return m_shown; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<ColorPickerScreenPixelPickerController> m_controller;
  QColor m_shown;
};

class ColorPickerScreenPixelPickerController : public QObject {
  Q_OBJECT
 public:
  /// delegate: held weakly when it is a QObject (picks after its destruction go nowhere).
  explicit ColorPickerScreenPixelPickerController(ColorPickerScreenPixelPickerControllerDelegate* delegate, QObject* parent = nullptr);
  ~ColorPickerScreenPixelPickerController() override;

  /// Ends a running sampling, then begins a new one.
  virtual void start();
  /// Ends the sampling; safe when none runs.
  void stop();
  /// One step of the timer: the loupe follows, the shield moves to the pointer's screen.
  void update();
  void pickCurrentColorFromShieldingWindow();
  void cancelFromSheildingWindow();
  /// What a click or a key in the sampler's windows asks for, after the platform's short delay.
  void schedulePick();
  void scheduleCancel();
  bool isRunning() const { return m_running; }

  void setUserData(const QVariantMap& data) { m_userData = data; }
  QVariantMap userData() const { return m_userData; }
  /// Off: the creator owns the controller (tests); on by default, it goes once a sampling ended.
  void setDeletesItselfWhenDone(bool on) { m_deletesItself = on; }
  /// The window the sampler's windows belong to (so that a popover holding the picker counts their
  /// clicks as its own); none by default.
  void setOwnerWindow(QWidget* window) { m_ownerWindow = window; }

  ColorPickerScreenPixelPickerControllerShieldingWindow* shieldingWindow() const { return m_shieldingWindow; }
  ColorPickerScreenPixelPickerControllerCursorWindow* cursorWindow() const { return m_cursorWindow; }
  bool holdsGrabs() const { return m_grabber != nullptr; }

 protected:
  /// Hands a colour to the delegate, then ends the sampling.
  void report(float r, float g, float b);

 private:
  void startLive();
  void startOneShot();
  ColorPickerScreenPixelPickerControllerDelegate* delegate() const;

  ColorPickerScreenPixelPickerControllerDelegate* m_delegate;
  QPointer<QObject> m_delegateObject;
  bool m_delegateIsObject = false;
  QPointer<ColorPickerScreenPixelPickerControllerShieldingWindow> m_shieldingWindow;
  QPointer<ColorPickerScreenPixelPickerControllerCursorWindow> m_cursorWindow;
  QPointer<QWidget> m_grabber;
  QPointer<QWidget> m_ownerWindow;
  class QTimer* m_updateTimer = nullptr;
  QVariantMap m_userData;
  bool m_running = false;
  bool m_overrideCursor = false;
  bool m_deletesItself = true;
  int m_session = 0;
};
