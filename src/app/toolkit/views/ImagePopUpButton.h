#pragma once
// A borderless image button that pops up a menu under the pointer-independent anchor (half the width,
// 0.7 of the height); the toolbar's pop-up button class.

#include <QComboBox>
#include <QToolButton>
#include <QFont>
#include <QPointer>
#include <QPushButton>

class QMenu;
class ImagePopUpButton;

class ImagePopUpButtonDelegate {
 public:
  virtual ~ImagePopUpButtonDelegate() = default;
  /// The menu to show (not owned by the button), or null for the button's own.
  virtual QMenu* menuForImagePopUpButton(ImagePopUpButton* button) { return nullptr; }
};

class ImagePopUpButton : public QPushButton {
  Q_OBJECT
 public:
  ImagePopUpButton(const QIcon& image, QWidget* parent = nullptr);
  void setMenuFont(const QFont& font) { m_menuFont = font; }
  QFont menuFont() const { return m_menuFont; }
  void setDelegate(ImagePopUpButtonDelegate* delegate) { m_delegate = delegate; }
  ImagePopUpButtonDelegate* delegate() const { return m_delegate; }
  /// The menu a press would show, or null (then the press does nothing).
  QMenu* menuToShow();
  /// Where the menu opens, in the button's coordinates.
  QPoint menuAnchor() const { return QPoint(width() / 2, int(height() * 0.7)); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QFont m_menuFont;
  ImagePopUpButtonDelegate* m_delegate = nullptr;
};

/// A toolbar's pull-down button: its image and title, and a menu that opens at once on a press.
class ToolbarPopupButton : public QToolButton {
  Q_OBJECT
 public:
  explicit ToolbarPopupButton(QWidget* parent = nullptr) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
  }
};
