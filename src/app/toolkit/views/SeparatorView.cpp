/*
 * Fills its whole rectangle with the separator colour for its window's active or inactive state.
 * The observer's callback requests the repaint, and teardown() may run more than once.
 */
#include "SeparatorView.h"

#include "ToolkitAppearance.h"
#include "WindowAdditions.h"

#include <QPainter>

SeparatorView::SeparatorView(QWidget* parent) : QWidget(parent) {
  m_windowState = new WindowStateObserver(this, [this] { update(); });
}

SeparatorView::~SeparatorView() { teardown(); }

void SeparatorView::teardown() {
  delete m_windowState;
  m_windowState = nullptr;
}

void SeparatorView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToolkitAppearance::secondLevelBackgroundSeparatorColor(WindowAdditions::windowIsInActiveState(this)));
}
