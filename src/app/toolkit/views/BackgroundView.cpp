/*
 * Paints a background behind a content widget and moves that widget between two parents as the
 * mode changes. In plain modes the content sits directly in the view, whose paintEvent draws the
 * colour; in material modes an effect view is put between them and does the painting. Mode,
 * palette and window state changes end in the same pair of steps: the hook for subclasses, then a
 * repaint.
 */
#include "BackgroundView.h"

#include "EdgeToEdgeLayout.h"
#include "ToolkitAppearance.h"
#include "WindowAdditions.h"

#include <QEvent>
#include <QPainter>

namespace {
QBrush checkerboardBrush() {
  // One 16 by 16 tile, built once, with grey squares on one diagonal; repeated by the brush, it
  // gives a continuous board of 8 pixel squares.
  static const QImage tile = [] {
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(255, 255, 255));
    QPainter p(&img);
    p.fillRect(0, 0, 8, 8, QColor(204, 204, 204));
    p.fillRect(8, 8, 8, 8, QColor(204, 204, 204));
    return img;
  }();
  return QBrush(tile);
}

// child takes the whole of parent, in parent's one edge-to-edge column, and shows.
void fillWith(QWidget* parent, QWidget* child) {
  // A widget can have only one layout, so a column left from an earlier mode is reused.
  if (auto* column = qobject_cast<QBoxLayout*>(parent->layout())) {
    EdgeToEdgeLayout::addRest(column, child);
    column->activate();
  } else {
    EdgeToEdgeLayout::fill(parent, child);
  }
  // setParent hides a widget, so moved content has to be shown again.
  child->show();
}
}  // namespace

void BackgroundViewEffectView::setMaterial(int material) {
  if (material == m_material) return;
  m_material = material;
  update();
}

void BackgroundViewEffectView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToolkitAppearance::materialColor(m_material));
}

BackgroundView::BackgroundView(QWidget* parent) : QWidget(parent) {
  m_contentView = new BackgroundViewContentView(this);
  fillWith(this, m_contentView);
  m_windowObserver = new WindowStateObserver(this, [this] { windowStateChanged(); });
}

BackgroundView::~BackgroundView() = default;

int BackgroundView::materialForMode(BackgroundMode mode) {
  switch (mode) {
    case BackgroundMode::MaterialAppearanceBased:
      return 0;
    case BackgroundMode::MaterialLight:
      return 1;
    case BackgroundMode::MaterialMediumLight:
      return 8;
    case BackgroundMode::MaterialDark:
      return 2;
    case BackgroundMode::MaterialUltraDark:
      return 9;
    // The negative value sends setBackgroundMode down the branch without an effect view.
    default: return -1;
  }
}

void BackgroundView::setBackgroundMode(BackgroundMode mode) {
  if (mode == m_mode && m_contentView->parentWidget()) return;
  m_mode = mode;
  const int material = materialForMode(mode);
  // The content fills the view, or the effect view that fills it; it moves out before the effect view goes.
  if (material < 0) {
    if (m_contentView->parentWidget() != this) {
      // Deleting the effect view would delete the content as its child, together with the subviews
      // placed on it.
      m_contentView->setParent(this);
      delete m_effectView;
      m_effectView = nullptr;
      fillWith(this, m_contentView);
    }
  } else {
    const bool made = !m_effectView;
    if (made) m_effectView = new BackgroundViewEffectView(this);
    if (m_contentView->parentWidget() != m_effectView) {
      m_contentView->setParent(m_effectView);
      fillWith(m_effectView, m_contentView);
    }
    // By now the content has left the view's own column, so the effect view gets that space alone.
    if (made) {
      fillWith(this, m_effectView);
      m_effectView->lower();
    }
    m_effectView->setMaterial(material);
  }
  principalBackgroundColorDidChange();
  update();
}

QColor BackgroundView::principalBackgroundColor() const {
  QColor c;
  switch (m_mode) {
    case BackgroundMode::White:
      return QColor(Qt::white);
    case BackgroundMode::CheckerboardUnderOpaque:
    case BackgroundMode::Opaque:
      return ToolkitAppearance::opaqueBackgroundColor();
    case BackgroundMode::Controls:
      return ToolkitAppearance::opaqueBackgroundColorForControls(WindowAdditions::windowIsInActiveState(this));
    case BackgroundMode::OpaqueThreeQuarters:
      c = ToolkitAppearance::opaqueBackgroundColor();
      c.setAlphaF(0.75f);
      return c;
    default: return QColor();
  }
}

void BackgroundView::paintEvent(QPaintEvent*) {
  const QColor color = principalBackgroundColor();
  // None and the material modes give an invalid colour, and the view itself paints nothing.
  if (!color.isValid()) return;
  QPainter p(this);
  if (m_mode == BackgroundMode::CheckerboardUnderOpaque) {
    p.fillRect(rect(), checkerboardBrush());
    QColor over = ToolkitAppearance::opaqueBackgroundColor();
    // At 0.9 a tenth of the board shows through: white 255 and grey 204 end up about 5 levels
    // apart.
    over.setAlphaF(0.9f);
    p.fillRect(rect(), over);
    return;
  }
  p.fillRect(rect(), color);
}

void BackgroundView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
    principalBackgroundColorDidChange();
    update();
  }
}

bool BackgroundView::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // A new parent can mean another window, and the Controls colour depends on that window's active
  // state.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) m_windowObserver->recheck(true);
  return handled;
}

void BackgroundView::windowStateChanged() {
  principalBackgroundColorDidChange();
  update();
}
