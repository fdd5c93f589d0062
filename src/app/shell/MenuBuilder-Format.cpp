// The Format menu: the font panel, whose choices reach the selected texts of the main window's canvas.
#include "Localized.h"
#include "MainWindow.h"
#include "MenuBuilder.h"
#include "SharedFontPanel.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>

void MenuBuilder::buildFormatMenu(QMainWindow* window) {
  QMenu* format = window->menuBar()->addMenu(Localized("_Menu_Format"));
  QAction* font = format->addAction(Localized("_Menu_Font"));
  font->setObjectName(QStringLiteral("orderFrontFontPanelAction"));
  font->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  QPointer<MainWindow> mainWindow(qobject_cast<MainWindow*>(window));
  QObject::connect(font, &QAction::triggered, format, [mainWindow] {
    // Another window's selection may have set the panel last: it opens with this window's.
    if (mainWindow && mainWindow->canvasView()) mainWindow->canvasView()->selectedObjectsDidChange();
    SharedFontPanel::sharedFontPanel()->orderFrontFontPanel();
  });
}
