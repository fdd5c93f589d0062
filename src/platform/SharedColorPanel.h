#pragma once
// The application's one colour panel: a non-modal colour dialog without buttons that colour wells share.
// One well at a time receives the panel's changes: activating a well makes it the only receiver (the one
// before is let go), and closing the panel lets the active well go. The panel is a top-level window of its
// own, so a window-modal sheet does not block it. Main thread only.

#include <QColor>
#include <QColorDialog>
#include <QObject>
#include <QPointer>
#include <functional>

class SharedColorPanel : public QObject {
  Q_OBJECT
 public:
  using Changed = std::function<void(const QColor& color)>;

  static SharedColorPanel* sharedColorPanel();

  /// Shows the panel in front with initial (its alpha channel when showsAlpha) and makes receiver the only
  /// one whose changed runs for the colours the user picks from now on.
  void activate(QObject* receiver, const QColor& initial, bool showsAlpha, Changed changed);
  /// Lets receiver go when it is the active one; the panel stays open.
  void deactivate(QObject* receiver);
  QObject* activeReceiver() const { return m_receiver; }
  /// The colour the panel shows, not a choice of the user: nothing is reported.
  void setColor(const QColor& color);
  QColor color() const;
  bool showsAlpha() const;
  bool isVisible() const;
  /// Hides the panel (the active receiver is let go).
  void close();
  /// The dialog; none until the panel was first shown.
  QColorDialog* dialog() const { return m_dialog; }

 signals:
  /// The active receiver changed (a well shows whether it is the one).
  void activeReceiverChanged(QObject* receiver);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit SharedColorPanel(QObject* parent);
  void ensureDialog();
  void userChangedColor(const QColor& color);
  void setReceiver(QObject* receiver, Changed changed);

  QPointer<QColorDialog> m_dialog;
  QPointer<QObject> m_receiver;
  Changed m_changed;
  bool m_settingColor = false;
};
