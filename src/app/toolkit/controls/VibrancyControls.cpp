#include "VibrancyControls.h"

#include "ECAppearanceHelper.h"
#include "NotificationCenter.h"
#include "ToolkitAppearance.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStylePainter>

void VibrancyButton::setButtonType(ButtonType type) {
  m_type = type;
  setCheckable(type == ButtonType::Switch);
  updateGeometry();
  update();
}

QSize VibrancyButton::sizeHint() const {
  if (m_type != ButtonType::Switch) return QPushButton::sizeHint();
  QStyleOptionButton opt;
  opt.initFrom(this);
  opt.text = text();
  const int w = style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, this);
  const int h = style()->pixelMetric(QStyle::PM_IndicatorHeight, &opt, this);
  const QSize textSize = text().isEmpty() ? QSize() : fontMetrics().size(Qt::TextShowMnemonic, text());
  return QSize(w + (textSize.isEmpty() ? 0 : textSize.width() + 6), qMax(h, textSize.height()));
}

void VibrancyButton::paintEvent(QPaintEvent* event) {
  if (m_type != ButtonType::Switch) {
    QPushButton::paintEvent(event);
    return;
  }
  QStylePainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  QStyleOptionButton opt;
  opt.initFrom(this);
  opt.text = text();
  opt.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
  if (isDown()) opt.state |= QStyle::State_Sunken;
  // Centre the indicator in the button's frame, as a checkbox without title sits in its column.
  const int w = style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, this);
  if (text().isEmpty()) opt.rect = QRect((width() - w) / 2, opt.rect.y(), w, opt.rect.height());
  p.drawControl(QStyle::CE_CheckBox, opt);
}

VibrancyScrollView::VibrancyScrollView(QWidget* parent) : QScrollArea(parent) { initializeIfNecessary(); }

void VibrancyScrollView::initializeIfNecessary() {
  if (m_hasBeenInitialized) return;
  m_hasBeenInitialized = true;
  // The tint is the engine's (a setting or the desktop palette): its notice is what changes the knobs. The
  // helper posts it once it exists.
  ECAppearanceHelper::sharedAppearanceHelper();
  NotificationCenter::defaultCenter()->addObserver(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr, this,
                                                   [this](const Notification&) { appearanceChanged(); });
  appearanceChanged();
}

void VibrancyScrollView::appearanceChanged() {
  ++m_appearanceChanges;
  const bool dark = ToolkitAppearance::generalTint() == 1;
  for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
    if (!bar) continue;
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Button, dark ? QColor(90, 90, 90) : QColor(200, 200, 200));
    pal.setColor(QPalette::Window, dark ? QColor(40, 40, 40) : QColor(240, 240, 240));
    bar->setPalette(pal);
  }
}

void VibrancyScrollView::changeEvent(QEvent* event) {
  QScrollArea::changeEvent(event);
  // Moving into another window applies the tint again, as the original platform does on moving to a window.
  if (event->type() == QEvent::ParentChange) appearanceChanged();
}
