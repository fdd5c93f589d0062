/*
 * Paints a colour swatch and keeps its colour in step with the one panel that all wells share.
 * Whether a well is active is not stored here: isActive() asks the panel who its receiver is, so
 * two wells cannot both count as active. Colours travel from setColor() to the panel and from the
 * panel through takeColorFromPanel() to the colorChanged signal.
 */
#include "ColorWell.h"

#include "SharedColorPanel.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

ColorWell::ColorWell(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, &ColorWell::activate);
  // Each well listens, so the one that just lost the panel also repaints and drops its thick
  // frame.
  connect(SharedColorPanel::sharedColorPanel(), &SharedColorPanel::activeReceiverChanged, this, [this] { update(); });
}

ColorWell::~ColorWell() { closePanelIfActive(); }

// The panel would pick for nobody once the window of its well is gone: it goes with it.
void ColorWell::closePanelIfActive() {
  if (isActive()) SharedColorPanel::sharedColorPanel()->close();
}

void ColorWell::setColor(const QColor& color) {
  if (color == m_color) return;
  // Stored before the panel is told: if the panel reports the same colour back,
  // takeColorFromPanel() sees no change and emits nothing.
  m_color = color;
  if (isActive()) SharedColorPanel::sharedColorPanel()->setColor(color);
  update();
}

bool ColorWell::isActive() const { return SharedColorPanel::sharedColorPanel()->activeReceiver() == this; }

void ColorWell::activate() {
  // The panel holds this callback and may call it after the well is gone; the guard is null by
  // then.
  QPointer<ColorWell> guard(this);
  SharedColorPanel::sharedColorPanel()->activate(this, m_color, m_showsAlpha, [guard](const QColor& c) {
    if (guard) guard->takeColorFromPanel(c);
  });
  update();
}

void ColorWell::deactivate() {
  SharedColorPanel::sharedColorPanel()->deactivate(this);
  update();
}

void ColorWell::takeColorFromPanel(const QColor& color) {
  if (!color.isValid() || color == m_color) return;
  m_color = color;
  update();
  emit colorChanged(color);
}

QSize ColorWell::sizeHint() const { return QSize(44, 24); }

void ColorWell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres a one-pixel pen on whole pixels. At 44 by 24 the frame is 43 by
  // 23, and the swatch below 35 by 15.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPalette& pal = palette();
  p.setPen(QPen(isActive() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid), isActive() ? 2 : 1));
  p.setBrush(pal.color(QPalette::Button));
  p.drawRoundedRect(frame, 4, 4);
  const QRectF swatch = frame.adjusted(4, 4, -4, -4);
  if (swatch.width() <= 0 || swatch.height() <= 0) return;
  QPainterPath clip;
  clip.addRoundedRect(swatch, 2, 2);
  // Cuts off the checkerboard cells that reach past the swatch and rounds its corners.
  p.setClipPath(clip);
  if (m_color.alpha() < 255) {
    // A checkerboard shows through translucent colours.
    const int cell = 5;
    for (int y = 0; y * cell < swatch.height(); ++y)
      for (int x = 0; x * cell < swatch.width(); ++x)
        p.fillRect(QRectF(swatch.left() + x * cell, swatch.top() + y * cell, cell, cell), (x + y) % 2 ? Qt::lightGray : Qt::white);
  }
  // A disabled well draws at a third of its alpha, 255 becoming 85, so the background shows
  // through.
  p.fillRect(swatch, isEnabled() ? m_color : QColor(m_color.red(), m_color.green(), m_color.blue(), m_color.alpha() / 3));
  p.setClipping(false);
  if (hasFocus()) {
    p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
  }
}

void ColorWell::hideEvent(QHideEvent* event) {
  closePanelIfActive();
  QAbstractButton::hideEvent(event);
}

void ColorWell::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled()) deactivate();
  QAbstractButton::changeEvent(event);
}
