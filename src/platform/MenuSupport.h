#pragma once
// Menu item states and titles, and the application's style. Qt actions have no mixed state: Mixed shows a
// dash icon on an action that is not checkable. Menu texts carry no mnemonics.

#include <QString>

class QAction;
class QStyle;

enum class MenuItemState { Off, On, Mixed };

void setMenuItemState(QAction* item, MenuItemState state);
MenuItemState menuItemState(const QAction* item);

/// A name shown literally as a menu title: '&' doubled (no mnemonic), line breaks and tabs as spaces.
QString menuTitleForName(const QString& name);

/// The application's style: Fusion, except that a tap of Alt (the canvas's x-ray key) leaves the menu bar
/// alone instead of moving the keyboard focus into it.
QStyle* createApplicationStyle();
