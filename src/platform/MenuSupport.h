#pragma once
// Menu item states and titles. Qt actions have no mixed state: Mixed shows a dash icon on an action that
// is not checkable.

#include <QString>

class QAction;

enum class MenuItemState { Off, On, Mixed };

void setMenuItemState(QAction* item, MenuItemState state);
MenuItemState menuItemState(const QAction* item);

/// A name shown literally as a menu title: '&' doubled (no mnemonic), line breaks and tabs as spaces.
QString menuTitleForName(const QString& name);
