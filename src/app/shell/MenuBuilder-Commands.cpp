// The menus of the document commands: Edit's editing and styles entries, Arrange, View and Canvas, the
// File menu's Export submenu and Copy to Clipboard, and the hidden timeline and movie commands. Every
// entry sends its action along the window's responder chain and is validated by the window's
// CommandValidator (the document's rules, the canvas view's for its own commands).
#include "CommandValidator.h"
#include "ECCanvasRootLayer.h"
#include "Localized.h"
#include "MainWindow.h"
#include "MenuBuilder.h"
#include "MyDocument.h"
#include "MyDocumentController.h"
#include "PanelTable.h"
#include "PlatformSettings.h"
#include "TouchBar.h"
#include "UserDefaults.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {
struct Entry {
  const char* titleKey;  // nullptr = separator
  QByteArray action;
  QKeySequence shortcut = {};
};

void addEntries(QMenu* menu, CommandValidator* validator, const QList<Entry>& entries) {
  for (const Entry& e : entries) {
    if (!e.titleKey) {
      menu->addSeparator();
      continue;
    }
    validator->addItem(MenuBuilder::commandItem(menu, Localized(e.titleKey), e.action, e.shortcut), e.action);
  }
}

// The side panels of the table, each shown or put away from the View menu (a setting of every window).
void addPanelEntries(QMenu* view) {
  view->addSeparator();
  QList<QAction*> entries;
  for (const PanelDeclaration& panel : PanelTable::all()) {
    if (panel.role != PanelRole::Side) continue;
    QAction* a = view->addAction(Localized(panel.titleKey));
    a->setObjectName(QLatin1String(panel.menuAction) + QStringLiteral("MenuItem"));
    a->setCheckable(true);
    a->setShortcut(panel.shortcut);
    a->setData(panel.className());
    // The setting decides, not the item's check mark: a shortcut may come before the menu ever opened.
    QObject::connect(a, &QAction::triggered, a, [a] {
      const QString name = a->data().toString();
      MainWindow::setPanelPlaced(name, !MainWindow::isPanelPlaced(name));
      a->setChecked(MainWindow::isPanelPlaced(name));
    });
    entries.append(a);
  }
  QObject::connect(view, &QMenu::aboutToShow, view, [entries] {
    for (QAction* a : entries) a->setChecked(MainWindow::isPanelPlaced(a->data().toString()));
  });
  view->addSeparator();
}

QMenu* commandMenu(QMenu* parent, const char* titleKey, CommandValidator* validator, const QList<Entry>& entries) {
  QMenu* menu = parent->addMenu(Localized(titleKey));
  addEntries(menu, validator, entries);
  validator->validateOnAboutToShow(menu);
  return menu;
}
}  // namespace

QAction* MenuBuilder::commandItem(QMenu* menu, const QString& title, const QByteArray& action, const QKeySequence& shortcut) {
  QAction* a = menu->addAction(title);
  a->setObjectName(QString::fromLatin1(action) + QStringLiteral("MenuItem"));
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  return a;
}

void MenuBuilder::addEditCommands(QMenu* edit, CommandValidator* validator) {
  addEntries(edit, validator,
             {{"_Menu_Cut", "cut", QKeySequence::Cut},
              {"_Menu_Copy", "copy", QKeySequence::Copy},
              {"_Menu_Paste", "paste", QKeySequence::Paste}});
  // The Delete key reaches the command through the window (which first checks for a running edit and open
  // widgets); the entry only shows the key.
  QAction* del = commandItem(edit, Localized("_Menu_Delete") + QLatin1Char('\t') + QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText),
                             "delete");
  validator->addItem(del, "delete");
  addEntries(edit, validator,
             {{"_Menu_Duplicate", "duplicate", QKeySequence(Qt::CTRL | Qt::Key_D)},
              {nullptr, {}},
              {"_Menu_SelectAll", "selectAll", QKeySequence::SelectAll},
              {"_Menu_DeselectAll", "deselectAll", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
              {nullptr, {}}});
  commandMenu(edit, "_Menu_Styles", validator,
              {{"_Menu_CopyFilters", "copyFilters", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C)},
               {"_Menu_PasteFilters", "pasteFilters", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V)},
               {"_Menu_ClearAllFilters", "clearAllFilters"},
               {nullptr, {}},
               {"_Menu_SaveFiltersAsPreset", "saveFiltersAsPreset"}});
  addEntries(edit, validator, {{"_Menu_EditAvailableLabels", "editAvailableLabels"}, {nullptr, {}}});
}

void MenuBuilder::buildCommandMenus(QMainWindow* window, CommandValidator* validator) {
  QMenuBar* bar = window->menuBar();

  QMenu* arrange = bar->addMenu(Localized("_Menu_Arrange"));
  addEntries(arrange, validator,
             {{"_Menu_Group", "addGroup", QKeySequence(Qt::CTRL | Qt::Key_G)},
              {"_Menu_Ungroup", "ungroup", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
              {"_Menu_Combine", "combine"},
              {nullptr, {}},
              {"_Menu_ConvertToPath", "convertToPath"},
              {"_Menu_MirrorHorizontal", "mirrorHorizontal"},
              {"_Menu_MirrorVertical", "mirrorVertical"},
              {nullptr, {}}});
  commandMenu(arrange, "_Menu_Align", validator,
              {{"_Toolbar_Align_Left", "alignLeft"},
               {"_Toolbar_Align_Center", "alignCenter"},
               {"_Toolbar_Align_Right", "alignRight"},
               {nullptr, {}},
               {"_Toolbar_Align_Top", "alignTop"},
               {"_Toolbar_Align_Middle", "alignMiddle"},
               {"_Toolbar_Align_Bottom", "alignBottom"}});
  commandMenu(arrange, "_Menu_Distribute", validator,
              {{"_Toolbar_Distribute_Horizontal", "distributeHorizontal"},
               {"_Toolbar_Distribute_Vertical", "distributeVertical"},
               {"_Toolbar_Distribute_Evenly", "distributeEvenly"}});
  validator->validateOnAboutToShow(arrange);

  QMenu* view = bar->addMenu(Localized("_Menu_View"));
  addEntries(view, validator,
             {{"_Menu_ZoomIn", "canvasZoomIn", QKeySequence(Qt::CTRL | Qt::Key_Plus)},
              {"_Menu_ZoomOut", "canvasZoomOut", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
              {"_Menu_Zoom100", "canvasZoom100Percent", QKeySequence(Qt::CTRL | Qt::Key_0)},
              {"_Menu_ZoomToFit", "canvasZoomSizeToFit", QKeySequence(Qt::CTRL | Qt::Key_9)},
              {"_Menu_ZoomToFitNotOver100", "canvasZoomSizeToFitButNotOver100Percent"},
              {"_Menu_ZoomToNearestLevel", "canvasZoomSizeToFitToNearestLevel"},
              {"_Menu_CenterCanvas", "canvasCenter"},
              {nullptr, {}}});
  // The plus sign needs Shift on most layouts: Ctrl+= and Ctrl+Shift++ (what the "+" key with Shift sends) zoom
  // in as well. The keypad's plus arrives with the keypad modifier, which shortcuts match without.
  // Ctrl+Shift+= is not listed: the key map offers it beside Ctrl+Shift++ and two matches of one press are
  // ambiguous, which triggers neither.
  if (QAction* zoomIn = view->findChild<QAction*>(QStringLiteral("canvasZoomInMenuItem")))
    zoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus)});
  for (ECRenderingMode mode : CanvasView::renderingModes()) {
    QAction* a = commandItem(view, Localized(CanvasView::renderingModeTitleKey(mode)), "setRenderMode");
    a->setData(int(mode));
    a->setCheckable(true);
    validator->addItem(a, "setRenderMode");
  }
  addEntries(view, validator,
             {{"_Menu_ToggleRenderMode", "toggleRenderMode", QKeySequence(Qt::CTRL | Qt::Key_Y)},
              {nullptr, {}},
              {"_Menu_ShowRulers", "toggleRulers", QKeySequence(Qt::CTRL | Qt::Key_R)},
              {"_Menu_ShowRulerGuides", "toggleRulerGuides", QKeySequence(Qt::CTRL | Qt::Key_Semicolon)}});
  addPanelEntries(view);
  // The touch-bar stand-in's strips are a setting of the whole application, shown under every window.
  QAction* strips = view->addAction(Localized("_Menu_ShowTouchBarStrip"));
  strips->setObjectName(QStringLiteral("toggleTouchBarStripMenuItem"));
  strips->setCheckable(true);
  strips->setChecked(TouchBarStrip::isShownBySetting());
  QObject::connect(strips, &QAction::triggered, strips, [](bool on) { PlatformSettings::showTouchBarStrip.set(on); });
  UserDefaults::standardUserDefaults()->observe(PlatformSettings::showTouchBarStrip.key(), strips,
                                                [strips] { strips->setChecked(TouchBarStrip::isShownBySetting()); });
  validator->validateOnAboutToShow(view);

  QMenu* canvas = bar->addMenu(Localized("_Menu_Canvas"));
  addEntries(canvas, validator,
             {{"_Menu_CanvasSettings", "canvas"},
              {"_Menu_Grid", "grid"},
              {"_Menu_CanvasLabels", "labels"},
              {nullptr, {}},
              {"_Menu_SnappingEnabled", "toggleSnapping"},
              {"_Menu_SnappingSettings", "snapping"},
              {nullptr, {}},
              {"_Menu_AddHorizontalRulerGuide", "addHorizontalRulerGuide"},
              {"_Menu_AddVerticalRulerGuide", "addVerticalRulerGuide"},
              {nullptr, {}},
              {"_Menu_ObjectTemplates", "objectTemplates"},
              {"_Menu_ColorSuggestions", "colorSuggestions"},
              {"_Menu_TypographySuggestions", "typographySuggestions"},
              {"_Menu_PresetsLab", "openPresetsLab"}});
  validator->validateOnAboutToShow(canvas);

  // The timeline and movie commands exist without visible items, as the movie features have none.
  auto* controller = MyDocumentController::sharedMyDocumentController();
  for (const QByteArray& action : {QByteArray("startStopPlayback"), QByteArray("jumpToStart"), QByteArray("jumpToEnd"),
                                   QByteArray("stepForward"), QByteArray("stepBackward"), QByteArray("exportAsMovie"), QByteArray("exportAsGIF")}) {
    QAction* a = commandItem(view, QString::fromLatin1(action), action);
    a->setVisible(false);
    validator->addItem(a, action);
    if (controller) controller->movieMenuItems.append(a);
  }
}

void MenuBuilder::addFileOutputCommands(QMenu* file, MainWindow* window, CommandValidator* validator) {
  QMenu* exportMenu = file->addMenu(Localized("_Menu_ExportSubmenu"));
  exportMenu->setObjectName(QStringLiteral("FileExportMenu"));
  QPointer<MainWindow> w(window);
  // Rebuilt each time, so the sharing services listed are current.
  QObject::connect(exportMenu, &QMenu::aboutToShow, exportMenu, [w, exportMenu] {
    if (w) w->fillExportMenu(exportMenu, false);
  });
  if (window) window->fillExportMenu(exportMenu, false);
  addEntries(file, validator, {{"_Toolbar_CopyToClipboard", "copyToClipboard", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}});
}
