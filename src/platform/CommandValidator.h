#pragma once
// A window's menu and toolbar items with their actions. Each item's enabled state comes from the responder
// chain (ResponderChain::validateAction). Validation runs when a menu is about to show and, coalesced to
// once per event cycle, whenever setNeedsValidation() was called (selection, undo, clipboard, edited state,
// tool mode, window activation) or the focus moved within the window.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QMenu;
class QWidget;

class CommandValidator : public QObject {
  Q_OBJECT
 public:
  /// A child of window.
  explicit CommandValidator(QWidget* window);

  /// The validator of window (or of the window widget lies in); null when it has none.
  static CommandValidator* forWindow(const QWidget* widget);

  /// Keeps item validated; its triggered() sends action along the window's chain with item as sender.
  void addItem(QAction* item, const QByteArray& action);
  /// Keeps item validated without routing its trigger (items that carry their own handler).
  void addValidatedItem(QAction* item, const QByteArray& action);
  /// Validates the items of menu (and of its submenus) each time it is about to show.
  void validateOnAboutToShow(QMenu* menu);
  static QByteArray actionOfItem(const QAction* item);

  /// Validates every item now.
  void validate();
  /// Validates once, at the end of the current event cycle.
  void setNeedsValidation();
  int validationPassCount() const { return m_passes; }
  QWidget* window() const { return m_window; }

 signals:
  /// After every validation pass (items that validate themselves follow it).
  void validated();

 private:
  void validateItem(QAction* item);
  void validateMenu(QMenu* menu);

  QPointer<QWidget> m_window;
  QList<QPointer<QAction>> m_items;
  int m_passes = 0;
};
