#pragma once
// The menus of the document window (the application menu's commands included, as Linux has no
// global application menu bar).

#include <QByteArray>
#include <QKeySequence>
#include <QString>

class CommandValidator;
class MainWindow;
class QAction;
class QMainWindow;
class QMenu;
class MyDocument;

class QBoxLayout;
class QWidget;

namespace MenuBuilder {
void buildDocumentWindowMenus(QMainWindow* window, MyDocument* document);
/// The application menus of a window without a document (the start-up and preset windows): File, Edit
/// (for the focused text field) and Help, put at the top of layout.
void buildApplicationMenus(QWidget* window, QBoxLayout* layout);
/// The Insert menu of the add and import commands (MenuBuilder-Insert.cpp).
void buildInsertMenu(QMainWindow* window, MyDocument* document);
/// The Format menu with the font panel (MenuBuilder-Format.cpp).
void buildFormatMenu(QMainWindow* window);

// The document commands' menus (MenuBuilder-Commands.cpp).
/// An entry titled title that will send action (named "<action>MenuItem").
QAction* commandItem(QMenu* menu, const QString& title, const QByteArray& action, const QKeySequence& shortcut = {});
void addEditCommands(QMenu* edit, CommandValidator* validator);
void addFileOutputCommands(QMenu* file, MainWindow* window, CommandValidator* validator);
/// Arrange, View and Canvas, and the hidden timeline and movie commands.
void buildCommandMenus(QMainWindow* window, CommandValidator* validator);
}
