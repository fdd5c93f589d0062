// The Insert menu: every command that adds objects to the document.
#include "CommandValidator.h"
#include "Localized.h"
#include "MenuBuilder.h"
#include "MyDocument.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {
using Command = void (MyDocument::*)(QObject*);

// One row of the menu tables below, filled by position, so the order of the fields must match the
// braces in buildInsertMenu. A separator row sets the three pointers to nullptr and leaves the
// shortcut empty.
struct InsertEntry {
  const char* titleKey;  // nullptr = separator
  // Called on the document with the triggered QAction as its QObject argument.
  Command command;
  // Nothing ties this string to command at compile time: a row that pairs addRect with "addArc"
  // still builds, but its enabled state is then asked for under the wrong name.
  const char* action;    // the document's name for it, which validates the entry
  // An empty sequence means no shortcut. A key already used elsewhere in the window, such as
  // Ctrl+D for Duplicate, would be ambiguous, and Qt then triggers neither entry.
  QKeySequence shortcut;
};

// Appends the rows to menu in list order, so repeated calls on one menu continue where the last
// one stopped. Each action is connected straight to its document method; the validator, which may
// be null, is only given the action and its name.
void addEntries(QMenu* menu, QPointer<MyDocument> doc, CommandValidator* validator, const QList<InsertEntry>& entries) {
  for (const InsertEntry& e : entries) {
    // Must come before the other fields are read, since command and action are null in a separator
    // row.
    if (!e.titleKey) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(Localized(e.titleKey));
    a->setShortcut(e.shortcut);
    // Enabled as the document says (an instance needs exactly one object that can be its root).
    if (validator) validator->addValidatedItem(a, e.action);
    // Copied out because e refers into a list that is gone by the time the user picks the entry.
    const Command command = e.command;
    // The menu is the connection's context and the parent of a, so the captured pointer is valid
    // whenever the signal fires.
    QObject::connect(a, &QAction::triggered, menu, [doc, command, a] {
      // The QPointer turns null when the document is destroyed, and the entry then does nothing.
      // The inner parentheses are required because a call binds tighter than ->*.
      if (doc) (doc.data()->*command)(a);
    });
  }
}
}  // namespace

// The order of the calls here is the order on screen: the text and path entries, the shapes
// submenu, the image group, then the embed submenu.
void MenuBuilder::buildInsertMenu(QMainWindow* window, MyDocument* document) {
  QPointer<MyDocument> doc(document);
  CommandValidator* validator = CommandValidator::forWindow(window);
  QMenu* insert = window->menuBar()->addMenu(Localized("_Menu_Insert"));
  addEntries(insert, doc, validator,
             {{"_Menu_InsertText", &MyDocument::addText, "addText", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)},
              {"_Menu_InsertTextBox", &MyDocument::addTextBox, "addTextBox", QKeySequence()},
              {"_Menu_InsertPath", &MyDocument::addPath, "addPath", QKeySequence()}});
  // Shapes in the order of the toolbar's shape pop-up, with its separators.
  QMenu* shapes = insert->addMenu(Localized("_Menu_InsertShape"));
  addEntries(shapes, doc, validator,
             {{"_Menu_InsertLine", &MyDocument::addLine, "addLine", QKeySequence()},
              {nullptr, nullptr, nullptr, QKeySequence()},
              {"_Menu_InsertRect", &MyDocument::addRect, "addRect", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
              {"_Menu_InsertStrokedRect", &MyDocument::addStrokedRect, "addStrokedRect", QKeySequence()},
              {"_Menu_InsertLoopedRect", &MyDocument::addLoopedRect, "addLoopedRect", QKeySequence()},
              {nullptr, nullptr, nullptr, QKeySequence()},
              {"_Menu_InsertTriangle", &MyDocument::addTriangle, "addTriangle", QKeySequence()},
              {"_Menu_InsertStrokedTriangle", &MyDocument::addStrokedTriangle, "addStrokedTriangle", QKeySequence()},
              {nullptr, nullptr, nullptr, QKeySequence()},
              {"_Menu_InsertEllipse", &MyDocument::addEllipse, "addEllipse", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
              {"_Menu_InsertStrokedEllipse", &MyDocument::addStrokedEllipse, "addStrokedEllipse", QKeySequence()},
              {"_Menu_InsertArc", &MyDocument::addArc, "addArc", QKeySequence()},
              {nullptr, nullptr, nullptr, QKeySequence()},
              {"_Menu_InsertArrow", &MyDocument::addArrow, "addArrow", QKeySequence()},
              {nullptr, nullptr, nullptr, QKeySequence()},
              {"_Menu_InsertStar", &MyDocument::addStar, "addStar", QKeySequence()},
              {"_Menu_InsertAtom", &MyDocument::addAtom, "addAtom", QKeySequence()},
              {"_Menu_InsertRadioactive", &MyDocument::addRadioactive, "addRadioactive", QKeySequence()},
              {"_Menu_InsertShine", &MyDocument::addShine, "addShine", QKeySequence()},
              {"_Menu_InsertFlower", &MyDocument::addFlower, "addFlower", QKeySequence()},
              {"_Menu_InsertSnowFlake", &MyDocument::addSnowFlake, "addSnowFlake", QKeySequence()},
              {"_Menu_InsertSpiderWeb", &MyDocument::addSpiderWeb, "addSpiderWeb", QKeySequence()},
              {"_Menu_InsertWhirl", &MyDocument::addWhirl, "addWhirl", QKeySequence()},
              {"_Menu_InsertDotCircle", &MyDocument::addDotCircle, "addDotCircle", QKeySequence()},
              {"_Menu_InsertCogwheel", &MyDocument::addCogwheel, "addCogwheel", QKeySequence()},
              {"_Menu_InsertRegularConvex", &MyDocument::addRegularConvex, "addRegularConvex", QKeySequence()},
              {nullptr, nullptr, nullptr, QKeySequence()},
              {"_Menu_InsertCloud", &MyDocument::addCloud, "addCloud", QKeySequence()},
              {"_Menu_InsertCrown", &MyDocument::addCrown, "addCrown", QKeySequence()},
              {"_Menu_InsertWave", &MyDocument::addWave, "addWave", QKeySequence()}});
  // Back on the Insert menu itself: the leading separator row draws the line between the shapes
  // submenu and the image entry.
  addEntries(insert, doc, validator,
             {{nullptr, nullptr, nullptr, QKeySequence()},
              {"_Menu_InsertImage", &MyDocument::addImage, "addImage", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
              {"_Menu_ImportSVG", &MyDocument::importSVG, "importSVG", QKeySequence()},
              {"_Menu_InsertClipart", &MyDocument::addClipart, "addClipart", QKeySequence()},
              {"_Menu_InsertBackground", &MyDocument::addBackground, "addBackground", QKeySequence()},
              {"_Menu_InsertInstance", &MyDocument::addInstance, "addInstance", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)}});
  QMenu* embed = insert->addMenu(Localized("_Menu_InsertEmbedded"));
  addEntries(embed, doc, validator,
             {{"_Menu_EmbedAsCopy", &MyDocument::embedAsCopy, "embedAsCopy", QKeySequence()},
              {"_Menu_EmbedAsFileLink", &MyDocument::embedAsFileLink, "embedAsFileLink", QKeySequence()},
              {"_Menu_EmbedNewEmpty", &MyDocument::embedNewEmpty, "embedNewEmpty", QKeySequence()}});
  // Each QMenu emits its own aboutToShow, so the two submenus are registered beside their parent.
  if (validator) {
    for (QMenu* menu : {insert, shapes, embed}) validator->validateOnAboutToShow(menu);
  }
}
