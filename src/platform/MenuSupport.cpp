/*
 * Gives QAction a third state by marking it with a dynamic property: setMenuItemState writes the
 * mark together with the dash icon, and menuItemState reads it back. Also makes the application's
 * style and turns free text into menu titles.
 */
#include "MenuSupport.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>

namespace {
const char* const kMixedProperty = "emblora_mixedState";

QIcon dashIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(90, 90, 90), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(9, 16), QPointF(23, 16));
  return QIcon(pixmap);
}

class ApplicationStyle : public QProxyStyle {
 public:
  ApplicationStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};
}  // namespace

QStyle* createApplicationStyle() { return new ApplicationStyle; }

void setMenuItemState(QAction* item, MenuItemState state) {
  if (!item) return;
  const bool wasMixed = item->property(kMixedProperty).toBool();
  if (state == MenuItemState::Mixed) {
    // Unchecked first, so that no old check mark waits for the moment the action becomes checkable
    // again.
    item->setChecked(false);
    item->setCheckable(false);
    item->setIcon(dashIcon());
    item->setProperty(kMixedProperty, true);
    return;
  }
  // The icon is cleared only on leaving Mixed; changes between On and Off leave an action's own
  // icon alone.
  if (wasMixed) {
    item->setIcon(QIcon());
    item->setProperty(kMixedProperty, false);
  }
  item->setCheckable(true);
  item->setChecked(state == MenuItemState::On);
}

MenuItemState menuItemState(const QAction* item) {
  if (!item) return MenuItemState::Off;
  // Asked first, because a mixed action is not checkable and would otherwise read as Off.
  if (item->property(kMixedProperty).toBool()) return MenuItemState::Mixed;
  return item->isCheckable() && item->isChecked() ? MenuItemState::On : MenuItemState::Off;
}

QString menuTitleForName(const QString& name) {
  QString title = name;
  // The pair goes first so that it becomes one space, not two: "A\r\nB & C" ends as "A B && C".
  title.replace(QLatin1String("\r\n"), QLatin1String(" "));
  for (QChar& c : title) {
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar(0x2028) || c == QChar(0x2029)) c = QLatin1Char(' ');
  }
  title.replace(QLatin1String("&"), QLatin1String("&&"));
  return title;
}
