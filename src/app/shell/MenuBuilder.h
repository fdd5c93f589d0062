#pragma once
// The menus of the document window (the application menu's commands included, as Linux has no
// global application menu bar).

class QMainWindow;
class MyDocument;

namespace MenuBuilder {
void buildDocumentWindowMenus(QMainWindow* window, MyDocument* document);
/// The Insert menu of the add and import commands (MenuBuilder-Insert.cpp).
void buildInsertMenu(QMainWindow* window, MyDocument* document);
/// The Format menu with the font panel (MenuBuilder-Format.cpp).
void buildFormatMenu(QMainWindow* window);
}
