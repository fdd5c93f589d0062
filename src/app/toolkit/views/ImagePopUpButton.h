#pragma once
// A borderless image button that pops up a menu under the pointer-independent anchor (half the width,
// 0.7 of the height); the toolbar's pop-up button class.

#include <QComboBox>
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

class ToolbarPopupButton : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
};
