/*
 * Builds the menu bars of two kinds of window, one with a document and one without. Each entry
 * built by the helpers here carries its command's name in the "emblora_action" property, and that
 * name is what the document or the controller is asked about to enable or disable it. Triggering
 * goes another way: a stored function calls the document or the shared controller directly. A menu
 * has to be filled before it is validated, since the first validation covers just the entries
 * present by then. The document is held weakly, so entries that outlive it do nothing.
 */
#include "MenuBuilder.h"

#include "CommandValidator.h"
#include "ECUndoManager.h"
#include "Localized.h"
#include "MainWindow.h"
#include "MyDocument.h"
#include "MyDocumentController.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {
// An action whose enabled state the document decides each time its menu opens.
QAction* documentAction(QMenu* menu, MyDocument* document, const char* key, const QByteArray& action, QKeySequence shortcut,
                        std::function<void()> run) {
  // The name put in the property has to be one that validateUserInterfaceItem knows. A misspelt
  // name raises no error: nobody answers for it, and the entry stays enabled.
  QAction* a = menu->addAction(Localized(key));
  a->setShortcut(shortcut);
  a->setProperty("emblora_action", action);
  // The menu is the connection's context object, so the stored function, with whatever it
  // captured, is released along with the menu.
  QObject::connect(a, &QAction::triggered, menu, [run = std::move(run)] { run(); });
  return a;
}

// The document answers first, then the application; a command neither knows stays enabled.
void validateMenu(QMenu* menu, QPointer<MyDocument> document) {
  auto* controller = MyDocumentController::sharedMyDocumentController();
  for (QAction* a : menu->actions()) {
    const QByteArray action = a->property("emblora_action").toByteArray();
    // Separators and submenu entries have no action name, so they keep the state they have. With
    // the document gone nothing is changed at all, not even entries the controller could answer
    // for.
    if (action.isEmpty() || !document) continue;
    std::optional<bool> answer = document->validateUserInterfaceItem(action, a);
    // This tests for a missing answer, not for a false one. If the document says false, the
    // controller is not asked and the entry is disabled; it is asked only when the document
    // returned nothing.
    if (!answer && controller) answer = controller->validateUserInterfaceItem(action, a);
    a->setEnabled(answer.value_or(true));
  }
}

// Menus are validated when they open, and once when built: a shortcut pressed before its menu was ever
// opened must not run a command that cannot work.
void validateNow(QMenu* menu, QPointer<MyDocument> document) {
  // The check runs over the menu's entries as they are now, so call this after the last one has
  // been added. Entries added later wait for the next opening.
  validateMenu(menu, document);
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, document] { validateMenu(menu, document); });
}

// Qt's own key table gives Save As no keys outside GNOME and macOS; every desktop's convention is Ctrl+Shift+S.
QKeySequence saveAsShortcut() {
  const QKeySequence standard(QKeySequence::SaveAs);
  return standard.isEmpty() ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) : standard;
}

// Rebuilds the submenu from nothing each time it opens, so files added, moved or deleted since the
// last time show up correctly. Without a controller the submenu stays empty.
void fillRecentMenu(QMenu* recent) {
  // Clearing also deletes the actions the menu owns, and their connections with them, so repeated
  // openings don't pile up handlers.
  recent->clear();
  auto* controller = MyDocumentController::sharedMyDocumentController();
  if (!controller) return;
  for (const QUrl& url : controller->recentDocumentURLs()) {
    const QFileInfo info(url.toLocalFile());
    // A URL that isn't a local file has no local path and is skipped here too. Skipping only hides
    // the entry; the controller's list is not changed.
    if (!info.exists()) continue;
    QAction* a = recent->addAction(controller->titleForRecentDocumentURL(url, true));
    a->setToolTip(info.absoluteFilePath());
    // The URL is captured by value, because the loop's reference is gone by the time the entry is
    // chosen.
    QObject::connect(a, &QAction::triggered, recent, [url] {
      MyDocumentController::sharedMyDocumentController()->openDocumentShowingErrors(url);
    });
  }
  // Has to be read before the separator and the clear entry go in, as the menu is never empty
  // after that.
  const bool listed = !recent->isEmpty();
  if (listed) recent->addSeparator();
  QAction* clear = recent->addAction(Localized("_Menu_ClearRecent"));
  clear->setEnabled(listed);
  QObject::connect(clear, &QAction::triggered, recent, [] { MyDocumentController::sharedMyDocumentController()->clearRecentDocuments(nullptr); });
}
}  // namespace

void MenuBuilder::buildDocumentWindowMenus(QMainWindow* window, MyDocument* document) {
  // Becomes null by itself when the document is deleted, which is why the handlers below test it
  // before each call.
  QPointer<MyDocument> doc(document);
  auto* controller = MyDocumentController::sharedMyDocumentController();
  QMenuBar* bar = window->menuBar();
  // The window's existing validator is used where there is one, so that the command entries of all
  // its menus are registered in one place.
  CommandValidator* validator = CommandValidator::forWindow(window);
  if (!validator) validator = new CommandValidator(window);

  QMenu* file = bar->addMenu(Localized("_Menu_File"));
  documentAction(file, document, "_Menu_New", "newDocument", QKeySequence::New, [] { MyDocumentController::sharedMyDocumentController()->newDocument(nullptr); });
  // Two enabled actions with the same keys in one window make the shortcut ambiguous, and Qt then
  // triggers neither. Check new keys against all the menus of the window.
  documentAction(file, document, "_Menu_NewFromTemplate", "newDocumentFromTemplate", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
                 [] { MyDocumentController::sharedMyDocumentController()->newDocumentFromTemplate(nullptr); });
  documentAction(file, document, "_Menu_Open", "openDocument", QKeySequence::Open, [] { MyDocumentController::sharedMyDocumentController()->openDocument(nullptr); });
  QMenu* recent = file->addMenu(Localized("_Menu_OpenRecent"));
  QObject::connect(recent, &QMenu::aboutToShow, recent, [recent] { fillRecentMenu(recent); });
  file->addSeparator();
  documentAction(file, document, "_Menu_Close", "performClose", QKeySequence::Close, [doc, window] { if (doc) doc->performClose(window); });
  documentAction(file, document, "_Menu_Save", "saveDocument", QKeySequence::Save, [doc] { if (doc) doc->saveDocument(nullptr); });
  documentAction(file, document, "_Menu_SaveAs", "saveDocumentAs", saveAsShortcut(), [doc] { if (doc) doc->saveDocumentAs(nullptr); });
  documentAction(file, document, "_Menu_Revert", "revertDocumentToSaved", QKeySequence(), [doc] { if (doc) doc->revertDocumentToSaved(nullptr); });
  file->addSeparator();
  // The cast gives null for a window that is not a MainWindow, and that null is passed on.
  addFileOutputCommands(file, qobject_cast<MainWindow*>(window), validator);
  file->addSeparator();
  documentAction(file, document, "_Menu_PageSetup", "runPageLayout", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), [doc] { if (doc) doc->runPageLayout(nullptr); });
  documentAction(file, document, "_Menu_Print", "printDocument", QKeySequence::Print, [doc] { if (doc) doc->printDocument(nullptr); });
  file->addSeparator();
  documentAction(file, document, "_Menu_Quit", "terminate", QKeySequence::Quit, [] { MyDocumentController::sharedMyDocumentController()->terminate(nullptr); });
  // Comes last for this menu, so that every entry above has its state before a shortcut can reach
  // it.
  validateNow(file, doc);

  QMenu* edit = bar->addMenu(Localized("_Menu_Edit"));
  // Undo and redo go to the document's commands, which do nothing while an undo group is open.
  validator->addItem(commandItem(edit, Localized("_Menu_Undo"), "undo", QKeySequence::Undo), "undo");
  // The keys are fixed because the standard redo keys differ by platform, Ctrl+Y coming first on
  // Windows. The other menu bar uses the same ones.
  validator->addItem(commandItem(edit, Localized("_Menu_Redo"), "redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)), "redo");
  edit->addSeparator();
  addEditCommands(edit, validator);
  documentAction(edit, document, "_Menu_Preferences", "openPreferenceWindow", QKeySequence(Qt::CTRL | Qt::Key_Comma),
                 [] { MyDocumentController::sharedMyDocumentController()->openPreferenceWindow(nullptr); });
  validator->validateOnAboutToShow(edit);

  // Menus appear in the order they are added, so these calls put theirs between Edit and Help.
  // Moving a call moves its menus.
  buildInsertMenu(window, document);
  buildCommandMenus(window, validator);
  buildFormatMenu(window);

  QMenu* help = bar->addMenu(Localized("_Menu_Help"));
  documentAction(help, document, "_Menu_ShowStartupWindow", "showStartupWindow", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_1),
                 [] { MyDocumentController::sharedMyDocumentController()->showStartupWindow(nullptr); });
  documentAction(help, document, "_Menu_UserGuide", "openUserGuide", QKeySequence::HelpContents,
                 [] { MyDocumentController::sharedMyDocumentController()->openUserGuide(nullptr); });
  documentAction(help, document, "_Menu_ContactSupport", "contactSupport", QKeySequence(),
                 [] { MyDocumentController::sharedMyDocumentController()->contactSupport(nullptr); });
  validateNow(help, doc);
  Q_UNUSED(controller);
}

// The handlers here keep the controller as a plain pointer, so it has to outlive the window.
// Without a controller the window gets no menu bar.
void MenuBuilder::buildApplicationMenus(QWidget* window, QBoxLayout* layout) {
  auto* controller = MyDocumentController::sharedMyDocumentController();
  if (!controller) return;
  auto* bar = new QMenuBar(window);
  layout->setMenuBar(bar);
  // The application's commands, validated by the controller alone (there is no document to ask).
  auto item = [controller](QMenu* menu, const char* key, const QByteArray& action, const QKeySequence& shortcut,
                           std::function<void()> run) {
    QAction* a = menu->addAction(Localized(key));
    a->setShortcut(shortcut);
    // The keys act only while this window is active, so the same shortcuts in another open window
    // don't clash with them.
    a->setShortcutContext(Qt::WindowShortcut);
    a->setProperty("emblora_action", action);
    QObject::connect(a, &QAction::triggered, menu, [run = std::move(run)] { run(); });
    return a;
  };
  // Does for these menus what validateNow does for a document's: one pass at once, then one at
  // each opening. It too has to follow the last item of its menu.
  auto validate = [controller](QMenu* menu) {
    auto run = [menu, controller] {
      for (QAction* a : menu->actions()) {
        const QByteArray action = a->property("emblora_action").toByteArray();
        if (!action.isEmpty()) a->setEnabled(controller->validateUserInterfaceItem(action, a).value_or(true));
      }
    };
    run();
    QObject::connect(menu, &QMenu::aboutToShow, menu, run);
  };
  QMenu* file = bar->addMenu(Localized("_Menu_File"));
  item(file, "_Menu_New", "newDocument", QKeySequence::New, [controller] { controller->newDocument(nullptr); });
  item(file, "_Menu_NewFromTemplate", "newDocumentFromTemplate", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
       [controller] { controller->newDocumentFromTemplate(nullptr); });
  item(file, "_Menu_Open", "openDocument", QKeySequence::Open, [controller] { controller->openDocument(nullptr); });
  QMenu* recent = file->addMenu(Localized("_Menu_OpenRecent"));
  QObject::connect(recent, &QMenu::aboutToShow, recent, [recent] { fillRecentMenu(recent); });
  file->addSeparator();
  item(file, "_Menu_Close", "performClose", QKeySequence::Close, [window] { window->close(); });
  file->addSeparator();
  item(file, "_Menu_Quit", "terminate", QKeySequence::Quit, [controller] { controller->terminate(nullptr); });
  validate(file);

  // Edit works on the focused text field, where there is one.
  QMenu* edit = bar->addMenu(Localized("_Menu_Edit"));
  const struct {
    const char* key;
    // These are called by name on the text field, so each must be spelt exactly like a slot of
    // QLineEdit. The compiler can't check it; a wrong name fails only at run time.
    const char* slot;
    QKeySequence shortcut;
  } edits[] = {{"_Menu_Undo", "undo", QKeySequence::Undo},
               {"_Menu_Redo", "redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
               {"_Menu_Cut", "cut", QKeySequence::Cut},
               {"_Menu_Copy", "copy", QKeySequence::Copy},
               {"_Menu_Paste", "paste", QKeySequence::Paste},
               {"_Menu_SelectAll", "selectAll", QKeySequence::SelectAll}};
  for (const auto& e : edits) {
    QAction* a = edit->addAction(Localized(e.key));
    a->setShortcut(e.shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
    // The handler takes its own copy of the name, as the table is local to this function and gone
    // when the entry is chosen.
    const QByteArray slot(e.slot);
    QObject::connect(a, &QAction::triggered, edit, [slot] {
      QWidget* focus = QApplication::focusWidget();
      // The focus is tested here as well as on opening, because a shortcut can arrive before the
      // menu was ever shown. Subclasses of QLineEdit count too.
      if (focus && focus->inherits("QLineEdit")) QMetaObject::invokeMethod(focus, slot.constData());
    });
  }
  QObject::connect(edit, &QMenu::aboutToShow, edit, [edit] {
    QWidget* focus = QApplication::focusWidget();
    for (QAction* a : edit->actions()) a->setEnabled(focus && focus->inherits("QLineEdit"));
  });

  QMenu* help = bar->addMenu(Localized("_Menu_Help"));
  item(help, "_Menu_UserGuide", "openUserGuide", QKeySequence::HelpContents,
       [controller] { controller->openUserGuide(nullptr); });
  item(help, "_Menu_ContactSupport", "contactSupport", QKeySequence(),
       [controller] { controller->contactSupport(nullptr); });
  validate(help);
}
