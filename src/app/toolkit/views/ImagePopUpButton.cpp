/*
 * A left press inside the button opens a menu at once, the delegate's if it supplies one and the
 * button's own otherwise.
 */
#include "ImagePopUpButton.h"

#include <QMenu>
#include <QMouseEvent>

ImagePopUpButton::ImagePopUpButton(const QIcon& image, QWidget* parent) : QPushButton(parent) {
  setFlat(true);
  setIcon(image);
  m_menuFont = font();
}

QMenu* ImagePopUpButton::menuToShow() {
  if (m_delegate) {
    if (QMenu* m = m_delegate->menuForImagePopUpButton(this)) return m;
  }
  return menu();
}

void ImagePopUpButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
    QPushButton::mousePressEvent(event);
    return;
  }
  // The press isn't passed to QPushButton from here on, so no clicked signal follows it.
  QMenu* m = menuToShow();
  if (!m) return;
  m->setFont(m_menuFont);
  m->popup(mapToGlobal(menuAnchor()));
}
