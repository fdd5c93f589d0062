// The Insert menu: every command that adds objects to the document.
#include "Localized.h"
#include "MenuBuilder.h"
#include "MyDocument.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {
using Command = void (MyDocument::*)(QObject*);

struct InsertEntry {
  const char* titleKey;  // nullptr = separator
  Command command;
  QKeySequence shortcut;
};

void addEntries(QMenu* menu, QPointer<MyDocument> doc, const QList<InsertEntry>& entries) {
  for (const InsertEntry& e : entries) {
    if (!e.titleKey) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(Localized(e.titleKey));
    a->setShortcut(e.shortcut);
    const Command command = e.command;
    QObject::connect(a, &QAction::triggered, menu, [doc, command, a] {
      if (doc) (doc.data()->*command)(a);
    });
  }
}
}  // namespace

void MenuBuilder::buildInsertMenu(QMainWindow* window, MyDocument* document) {
  QPointer<MyDocument> doc(document);
  QMenu* insert = window->menuBar()->addMenu(Localized("_Menu_Insert"));
  addEntries(insert, doc,
             {{"_Menu_InsertText", &MyDocument::addText, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)},
              {"_Menu_InsertTextBox", &MyDocument::addTextBox, QKeySequence()},
              {"_Menu_InsertPath", &MyDocument::addPath, QKeySequence()}});
  // Shapes in the order of the toolbar's shape pop-up, with its separators.
  QMenu* shapes = insert->addMenu(Localized("_Menu_InsertShape"));
  addEntries(shapes, doc,
             {{"_Menu_InsertLine", &MyDocument::addLine, QKeySequence()},
              {nullptr, nullptr, QKeySequence()},
              {"_Menu_InsertRect", &MyDocument::addRect, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
              {"_Menu_InsertStrokedRect", &MyDocument::addStrokedRect, QKeySequence()},
              {"_Menu_InsertLoopedRect", &MyDocument::addLoopedRect, QKeySequence()},
              {nullptr, nullptr, QKeySequence()},
              {"_Menu_InsertTriangle", &MyDocument::addTriangle, QKeySequence()},
              {"_Menu_InsertStrokedTriangle", &MyDocument::addStrokedTriangle, QKeySequence()},
              {nullptr, nullptr, QKeySequence()},
              {"_Menu_InsertEllipse", &MyDocument::addEllipse, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
              {"_Menu_InsertStrokedEllipse", &MyDocument::addStrokedEllipse, QKeySequence()},
              {"_Menu_InsertArc", &MyDocument::addArc, QKeySequence()},
              {nullptr, nullptr, QKeySequence()},
              {"_Menu_InsertArrow", &MyDocument::addArrow, QKeySequence()},
              {nullptr, nullptr, QKeySequence()},
              {"_Menu_InsertStar", &MyDocument::addStar, QKeySequence()},
              {"_Menu_InsertAtom", &MyDocument::addAtom, QKeySequence()},
              {"_Menu_InsertRadioactive", &MyDocument::addRadioactive, QKeySequence()},
              {"_Menu_InsertShine", &MyDocument::addShine, QKeySequence()},
              {"_Menu_InsertFlower", &MyDocument::addFlower, QKeySequence()},
              {"_Menu_InsertSnowFlake", &MyDocument::addSnowFlake, QKeySequence()},
              {"_Menu_InsertSpiderWeb", &MyDocument::addSpiderWeb, QKeySequence()},
              {"_Menu_InsertWhirl", &MyDocument::addWhirl, QKeySequence()},
              {"_Menu_InsertDotCircle", &MyDocument::addDotCircle, QKeySequence()},
              {"_Menu_InsertCogwheel", &MyDocument::addCogwheel, QKeySequence()},
              {"_Menu_InsertRegularConvex", &MyDocument::addRegularConvex, QKeySequence()},
              {nullptr, nullptr, QKeySequence()},
              {"_Menu_InsertCloud", &MyDocument::addCloud, QKeySequence()},
              {"_Menu_InsertCrown", &MyDocument::addCrown, QKeySequence()},
              {"_Menu_InsertWave", &MyDocument::addWave, QKeySequence()}});
  addEntries(insert, doc,
             {{nullptr, nullptr, QKeySequence()},
              {"_Menu_InsertImage", &MyDocument::addImage, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
              {"_Menu_ImportSVG", &MyDocument::importSVG, QKeySequence()},
              {"_Menu_InsertClipart", &MyDocument::addClipart, QKeySequence()},
              {"_Menu_InsertBackground", &MyDocument::addBackground, QKeySequence()},
              {"_Menu_InsertInstance", &MyDocument::addInstance, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)}});
  QMenu* embed = insert->addMenu(Localized("_Menu_InsertEmbedded"));
  addEntries(embed, doc,
             {{"_Menu_EmbedAsCopy", &MyDocument::embedAsCopy, QKeySequence()},
              {"_Menu_EmbedAsFileLink", &MyDocument::embedAsFileLink, QKeySequence()},
              {"_Menu_EmbedNewEmpty", &MyDocument::embedNewEmpty, QKeySequence()}});
}
