// The shipped application as it starts: every command that a menu, the toolbar, a context menu or a key of
// a document window offers reaches a handler, every factory and sheet opener the shell fills at start-up
// is there, except the ones whose sheets are not built yet, every panel of the table opens and every editor
// class the engine's value descriptions name is registered.
#include "CanvasView.h"
#include "ECClassInfo.h"
#include "ECValueDescription.h"
#include "CommandValidator.h"
#include "DocumentCommandFactories.h"
#include "ECDocument.h"
#include "ECCanvasRootLayer.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECTextObject.h"
#include "EditingSheetOpeners.h"
#include "LayersContentView.h"
#include "MainWindow.h"
#include "MainWindowToolbar.h"
#include "MyDocument.h"
#include "MyDocumentController.h"
#include "ObjectsOptionsMenuBuilder.h"
#include "PreferencePanes.h"
#include "Alert.h"
#include "BaseFloatingWidget.h"
#include "ContainerView.h"
#include "ContainerViewContentRegistry.h"
#include "Localized.h"
#include "PanelTable.h"
#include "DesktopServices.h"
#include "ECNotificationCenter.h"
#include "ECUndoManager.h"
#include "ECUserDefaults.h"
#include "FilePanels.h"
#include "PrintOperation.h"
#include "ResponderChain.h"
#include "SheetPresenter.h"
#include "TestSupport.h"
#include "ValueEditorRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QMimeData>
#include <QPointer>
#include <QMenu>
#include <QTimer>
#include <QMenuBar>
#include <QMetaMethod>
#include <QtTest>

namespace {
void settle() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

// Menus that fill themselves when they open are opened (without showing) first.
void fillMenus(QWidget* root) {
  for (QMenu* menu : root->findChildren<QMenu*>()) emit menu->aboutToShow();
}

QString describe(const QAction* a) {
  QString title = a->text();
  title.remove(QLatin1Char('&'));
  return QStringLiteral("%1 (%2)").arg(title, QString::fromLatin1(CommandValidator::actionOfItem(a)));
}

bool hasSlot(const QObject* object, const QByteArray& name) {
  return object->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(name + "(QObject*)")) >= 0;
}

// The entries of a context menu and its submenus that name a slot of their builder.
QStringList entriesWithoutSlot(const QMenu* menu, const QObject* builder) {
  QStringList missing;
  for (const QAction* a : menu->actions()) {
    if (a->menu()) missing << entriesWithoutSlot(a->menu(), builder);
    const QString name = a->objectName();
    if (!name.endsWith(QLatin1String("ContextMenuItem"))) continue;
    const QByteArray slot = name.chopped(int(qstrlen("ContextMenuItem"))).toLatin1();
    if (!hasSlot(builder, slot)) missing << name;
  }
  return missing;
}
// What a user could see change after choosing an entry. Two snapshots differ when the entry did something.
struct Outside {
  int alerts = 0, panels = 0, prints = 0, urls = 0, reveals = 0, settings = 0, modals = 0;
};

QStringList snapshot(const QPointer<MyDocument>& doc, const Outside& outside) {
  QStringList state;
  if (!doc || !doc->mainWindow()) return {QStringLiteral("closed")};
  MainWindow* w = doc->mainWindow();
  ECObjectsContainer* c = doc->objectsContainer();
  ECCanvasRootLayer* layer = w ? w->canvasRootLayer() : nullptr;
  state << QStringLiteral("documents %1").arg(MyDocumentController::sharedMyDocumentController()->documents().size());
  state << QStringLiteral("edited %1 undo %2 redo %3").arg(doc->changeCount()).arg(doc->undoManager()->undoCount()).arg(doc->undoManager()->redoCount());
  if (c) state << QStringLiteral("rulers %1 %2 snapping %3").arg(c->showRulers()).arg(c->showRulerGuides()).arg(c->snappingEnabled());
  if (layer) {
    QStringList selected;
    for (const auto& o : layer->selectedObjects()) selected << QString::number(quintptr(o.get()));
    state << QStringLiteral("selection ") + selected.join(QLatin1Char(' '));
    state << QStringLiteral("render mode %1").arg(int(layer->renderingMode()));
  }
  if (w) {
    state << QStringLiteral("zoom %1").arg(w->canvasView()->zoomFactor());
    state << QStringLiteral("sheet %1").arg(quintptr(SheetPresenter::sheetOfWindow(w)));
    state << QStringLiteral("full screen %1 visible %2").arg(w->isFullScreen()).arg(w->isVisible());
    QStringList panels;
    for (const ContainerView* v : w->findChildren<ContainerView*>()) panels << QStringLiteral("%1:%2").arg(v->objectName()).arg(v->isVisible());
    state << panels.join(QLatin1Char(' '));
  }
  state << QStringLiteral("widgets %1").arg(BaseFloatingWidget::currentlyOpenWidgets().size());
  QStringList windows;
  for (const QWidget* t : QApplication::topLevelWidgets()) {
    if (t->isVisible() && !qobject_cast<const QMenu*>(t)) windows << QString::number(quintptr(t));
  }
  windows.sort();
  state << QStringLiteral("windows ") + windows.join(QLatin1Char(' '));
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  QCryptographicHash hash(QCryptographicHash::Sha1);
  if (clip) {
    for (const QString& format : clip->formats()) {
      hash.addData(format.toUtf8());
      hash.addData(clip->data(format));
    }
    if (clip->hasImage()) {
      const QImage image = qvariant_cast<QImage>(clip->imageData());
      hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
  }
  state << QStringLiteral("clipboard ") + QString::fromLatin1(hash.result().toHex());
  state << QStringLiteral("outside %1 %2 %3 %4 %5 %6 %7")
               .arg(outside.alerts).arg(outside.panels).arg(outside.prints).arg(outside.urls).arg(outside.reveals)
               .arg(outside.settings).arg(outside.modals);
  return state;
}

// Every visible entry of the menu bar, by its menus' titles and its own.
struct MenuEntry {
  QString path;
  QByteArray action;
};

void collectEntries(const QMenu* menu, const QString& path, QList<MenuEntry>& out) {
  for (const QAction* a : menu->actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    QString title = a->text();
    title.remove(QLatin1Char('&'));
    if (a->menu()) collectEntries(a->menu(), path + QStringLiteral(" > ") + title, out);
    else out.append({path + QStringLiteral(" > ") + title, CommandValidator::actionOfItem(a)});
  }
}

QAction* findEntry(const QMenu* menu, const QString& path, const QString& wanted) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    QString title = a->text();
    title.remove(QLatin1Char('&'));
    const QString here = path + QStringLiteral(" > ") + title;
    if (a->menu()) {
      if (QAction* found = findEntry(a->menu(), here, wanted)) return found;
    } else if (here == wanted) {
      return a;
    }
  }
  return nullptr;
}
}  // namespace

class TestSweepCommands : public QObject {
  Q_OBJECT
  MyDocumentController* controller = MyDocumentController::sharedMyDocumentController();
  MyDocument* doc = nullptr;
  ECBaseObjectList objects;

  MainWindow* window() const { return doc->mainWindow(); }

 private slots:
  void initTestCase() {
    doc = new MyDocument();
    controller->addDocument(doc);
    doc->makeWindowControllers();
    QVERIFY(window());
    window()->resize(1400, 900);
    window()->show();
    settle();
    // A selection of several kinds, so that most commands have something to work on.
    ECObjectsContainer* c = doc->objectsContainer();
    auto r = std::make_shared<ECRectObject>(c);
    r->setFrame(QRectF(20, 20, 80, 60));
    auto e = std::make_shared<ECEllipseObject>(c);
    e->setFrame(QRectF(120, 40, 90, 90));
    auto t = std::make_shared<ECTextObject>(c);
    t->setFrame(QRectF(40, 160, 200, 50));
    for (const auto& o : ECBaseObjectList{r, e, t}) c->addObject(o);
    objects = {r, e, t};
    window()->canvasRootLayer()->setSelectedObjects(objects);
    settle();
  }

  void cleanupTestCase() {
    if (doc) doc->close();
    settle();
  }

  void everyBuiltFactoryAndOpenerIsFilled() {
    QList<std::pair<QString, bool>> all = DocumentCommandFactories::shared().entries();
    all << EditingSheetOpeners::openers();
    QStringList names;
    for (const auto& [name, filled] : all) {
      names << name;
      const bool unbuilt = DocumentCommandFactories::notBuiltYet().contains(name);
      QVERIFY2(filled != unbuilt, qPrintable(name + (filled ? " is built: take it out of the not-built table" : " is empty")));
    }
    for (const QString& name : DocumentCommandFactories::notBuiltYet()) QVERIFY2(names.contains(name), qPrintable(name));
  }

  // Menu entries, window shortcuts and the hidden commands: each action has a responder along the chain of
  // the canvas (where the focus is while the user draws).
  void everyCommandReachesAHandler() {
    QApplication::setActiveWindow(window());
    window()->canvasView()->setFocus();
    settle();
    fillMenus(window());
    QStringList missing;
    int checked = 0;
    for (QAction* a : window()->findChildren<QAction*>()) {
      const QByteArray action = CommandValidator::actionOfItem(a);
      if (action.isEmpty()) continue;
      ++checked;
      if (!ResponderChain::targetForAction(action, window())) missing << describe(a);
    }
    QVERIFY(checked > 50);
    missing.removeDuplicates();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
  }

  // The toolbar's buttons send their action to the document.
  void everyToolbarButtonReachesAHandler() {
    QStringList missing;
    for (auto* item : window()->toolbar()->findChildren<MainWindowCustomViewValidationToolbarItem*>()) {
      const QByteArray action = CommandValidator::actionOfItem(item);
      if (!action.isEmpty() && !ResponderChain::targetForAction(action, window())) missing << item->itemIdentifier();
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
  }

  // The canvas's and the layers rows' context menus call slots of their builder by name.
  void everyContextMenuEntryReachesItsSlot() {
    CanvasView* canvas = window()->canvasView();
    QVERIFY(canvas->contextMenuProvider());
    CanvasContextMenuRequest request;
    request.selectedObjects = objects;
    request.orderedObjectsUnderMouse = {objects.at(1), objects.at(0)};
    QMenu* menu = canvas->contextMenuProvider()(canvas, request);
    QVERIFY(menu);
    auto* builder = menu->findChild<ObjectsOptionsMenuBuilder*>();
    QVERIFY(builder);
    QVERIFY(menu->actions().size() > 5);
    QStringList missing = entriesWithoutSlot(menu, builder);
    delete menu;

    LayersContentView* layers = window()->layersContentView();
    QVERIFY(layers);
    LayersContentViewBaseRowView* row = layers->findRowForObject(objects.first().get());
    QVERIFY(row);
    QMenu* rowMenu = layers->menuForRow(row, layers);
    QVERIFY(rowMenu);
    auto* rowBuilder = rowMenu->findChild<ObjectsOptionsMenuBuilder*>();
    QVERIFY(rowBuilder);
    missing << entriesWithoutSlot(rowMenu, rowBuilder);
    delete rowMenu;
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
  }

  // Every editor class that a description of the engine's creatable classes asks for (in groups too) is one
  // the property editor can make: a name it does not know would leave that value without a control.
  void everyEditorTheEnginesDescriptionsNameIsRegistered_data() {
    ECRegisterCoreClasses();
    QTest::addColumn<QString>("name");
    for (const ECClassInfo* c : ECClassInfo::allClasses()) {
      if (c->canCreate()) QTest::newRow(qPrintable(c->name())) << c->name();
    }
  }
  void everyEditorTheEnginesDescriptionsNameIsRegistered() {
    QFETCH(QString, name);
    const ECObjectRef object = ECClassInfo::named(name)->create();
    QVERIFY(object);
    QStringList unknown;
    QVariantList pending = EmbloraTest::valueDescriptionsOf(*object);
    while (!pending.isEmpty()) {
      const QVariantMap d = pending.takeFirst().toMap();
      const QString editor = d.value(ValueDescriptionKey::PropertyEditorClassName).toString();
      if (!ValueEditorRegistry::contains(editor)) unknown << editor;
      pending << d.value(ValueDescriptionKey::GroupValueDescriptionProperties).toList();
    }
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral(", "))));
  }

  // The panel table is what the registry lists; each of its panels opens: a side panel from the View menu,
  // in the container of its place (and goes again), the others where their owner makes them.
  void everyPanelOfTheTableOpens_data() {
    QTest::addColumn<QString>("name");
    for (const PanelDeclaration& panel : PanelTable::all()) QTest::newRow(panel.name) << panel.className();
  }
  void everyPanelOfTheTableOpens() {
    QFETCH(QString, name);
    QStringList listed;
    for (const PanelDeclaration& panel : PanelTable::all()) listed << panel.className();
    QStringList registered = ContainerViewContentRegistry::registeredClassNames();
    registered.sort();
    listed.sort();
    QCOMPARE(registered, listed);

    const PanelDeclaration* panel = PanelTable::named(name);
    QVERIFY(panel);
    if (panel->role != PanelRole::Side) {
      ContainerView* container = window()->containerViewForPlacement(PanelPlacement::RightTop);
      std::unique_ptr<BaseContainerContentView> view(ContainerViewContentRegistry::createContentView(name, container));
      QVERIFY(view);
      QCOMPARE(view->contentViewClassName(), name);
      QCOMPARE(view->displayName(), Localized(panel->titleKey));  // its own title, not a placeholder's
      return;
    }
    const QString key = MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(name);
    const QVariant stored = ECUserDefaults::standardUserDefaults()->contains(key)
                                ? ECUserDefaults::standardUserDefaults()->objectForKey(key)
                                : QVariant();
    QAction* entry = window()->findChild<QAction*>(QLatin1String(panel->menuAction) + QStringLiteral("MenuItem"));
    QVERIFY(entry);
    QCOMPARE(entry->shortcut(), panel->shortcut);
    // Each choice acts on the setting, even when the check mark is out of date (a shortcut before the menu opened).
    const auto choose = [&] {
      entry->setChecked(!MainWindow::isPanelPlaced(name));
      entry->trigger();
    };
    if (MainWindow::isPanelPlaced(name)) {
      choose();  // put away first
      QTRY_VERIFY(!window()->contentViewOfClassName(name));
    }
    choose();
    QTRY_VERIFY(window()->contentViewOfClassName(name));
    ContainerView* column = window()->containerViewForPlacement(panel->shownAt);
    QVERIFY(column);
    QVERIFY(column->allContentViews().contains(window()->contentViewOfClassName(name)));
    QCOMPARE(window()->contentViewOfClassName(name)->displayName(), Localized(panel->titleKey));
    choose();
    QTRY_VERIFY(!window()->contentViewOfClassName(name));
    if (stored.isValid())
      ECUserDefaults::standardUserDefaults()->setObject(stored, key);
    else
      ECUserDefaults::standardUserDefaults()->removeObjectForKey(key);
    settle();
  }
};

// Choosing any enabled entry of a fresh document window does something a user sees: the document, the
// selection or the view changes, a sheet, widget, window, panel or alert opens, a setting or the clipboard
// changes, or a file, print or browser request goes out.
class TestSweepEntries : public QObject {
  Q_OBJECT
  MyDocumentController* controller = MyDocumentController::sharedMyDocumentController();
  Outside outside;
  QObject context;

  // Entries that are not chosen here, each with where its effect is tested instead.
  static bool skipped(const QByteArray& action) {
    // Ends the program: app-shell-program quits it.
    return action == "terminate";
  }

  // A new document window in one of the states the entries need (EMBLORA_SWEEP_STATE): "two shapes"
  // selected; "three styled" overlapping shapes selected, with a copy on the clipboard and an edit undone;
  // "one group" selected.
  MyDocument* freshDocument(const QString& state) {
    auto* doc = new MyDocument();
    controller->addDocument(doc);
    doc->makeWindowControllers();
    MainWindow* w = doc->mainWindow();
    w->resize(1400, 900);
    w->show();
    settle();
    QApplication::clipboard()->clear();
    // The start-up window may have come forward when the last document closed.
    QApplication::setActiveWindow(w);
    w->canvasView()->setFocus();
    ECObjectsContainer* c = doc->objectsContainer();
    ECBaseObjectList made;
    const QList<QRectF> frames = state == QLatin1String("two shapes")
                                     ? QList<QRectF>{QRectF(20, 20, 80, 60), QRectF(120, 40, 90, 90)}
                                     : QList<QRectF>{QRectF(20, 20, 100, 80), QRectF(70, 30, 100, 90), QRectF(90, 90, 120, 60)};
    for (const QRectF& frame : frames) {
      auto e = std::make_shared<ECEllipseObject>(c);
      e->setFrame(frame);
      if (state != QLatin1String("two shapes")) e->addFilter(std::make_shared<ECFillWithColorFilter>(QColor(200, 40, 40)));
      c->addObject(e);
      made << e;
    }
    auto t = std::make_shared<ECTextObject>(c);
    t->setFrame(QRectF(40, 260, 200, 50));
    c->addObject(t);
    ECCanvasRootLayer* layer = w->canvasRootLayer();
    layer->setSelectedObjects(made);
    settle();
    if (state == QLatin1String("three styled")) {
      // The text is on the clipboard, so that copying the selection changes it.
      layer->setSelectedObjects(ECBaseObjectList{t});
      w->canvasView()->copy(nullptr);
      layer->setSelectedObjects(made);
      made.first()->setFrame(QRectF(25, 25, 100, 80));
      settle();
      doc->undo(nullptr);
    } else if (state == QLatin1String("one group")) {
      MyDocument::groupObjects(made, layer);
    }
    settle();
    return doc;
  }

  void closeEverything() {
    BaseFloatingWidget::closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(true);
    for (Document* d : QList<Document*>(controller->documents())) {
      if (auto* my = qobject_cast<MyDocument*>(d); my && my->mainWindow()) {
        if (QDialog* sheet = SheetPresenter::sheetOfWindow(my->mainWindow())) sheet->reject();
      }
      d->close();
    }
    settle();
    for (QWidget* t : QApplication::topLevelWidgets()) {
      if (t->isVisible()) t->close();
    }
    settle();
  }

 private slots:
  void initTestCase() {
    Alert::setTestResponder([this](const Alert&) -> std::optional<int> {
      ++outside.alerts;
      return int(Alert::ThirdButtonReturn);
    });
    FilePanels::setTestResponder([this](const FilePanelRequest&) {
      ++outside.panels;
      return QList<QUrl>();
    });
    PrintOperation::setTestResponder([this](PrintOperation*) {
      ++outside.prints;
      return false;
    });
    DesktopServices::setUrlOpenerForTesting([this](const QUrl&) {
      ++outside.urls;
      return true;
    });
    DesktopServices::setRevealerForTesting([this](const QStringList&) {
      ++outside.reveals;
      return true;
    });
    ECNotificationCenter::defaultCenter()->addObserver(ECUserDefaultsDidChangeNotificationName, nullptr, &context,
                                                       [this](const ECNotification&) { ++outside.settings; });
    // A modal dialog that an entry runs is counted and answered, so the sweep never waits for a user.
    auto* modals = new QTimer(&context);
    connect(modals, &QTimer::timeout, this, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ++outside.modals;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        else modal->close();
      }
    });
    modals->start(20);
  }

  void cleanupTestCase() {
    closeEverything();
    Alert::setTestResponder({});
    FilePanels::setTestResponder({});
    PrintOperation::setTestResponder({});
    DesktopServices::setUrlOpenerForTesting({});
    DesktopServices::setRevealerForTesting({});
  }

  void everyEnabledEntryDoesSomething_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("action");
    MyDocument* doc = freshDocument(QStringLiteral("two shapes"));
    MainWindow* w = doc->mainWindow();
    fillMenus(w);
    QList<MenuEntry> entries;
    for (QAction* top : w->menuBar()->actions()) {
      if (top->menu()) collectEntries(top->menu(), top->text().remove(QLatin1Char('&')), entries);
    }
    const QString state = qEnvironmentVariable("EMBLORA_SWEEP_STATE").replace(QLatin1Char('-'), QLatin1Char(' '));
    for (const MenuEntry& entry : entries) QTest::addRow("%s: %s", qPrintable(state), qPrintable(entry.path)) << state << entry.path << entry.action;
    closeEverything();
  }

  void everyEnabledEntryDoesSomething() {
    QFETCH(QString, state);
    QFETCH(QString, path);
    QFETCH(QByteArray, action);
    if (skipped(action)) QSKIP("tested where it can end the program");
    QPointer<MyDocument> doc = freshDocument(state);
    MainWindow* w = doc->mainWindow();
    fillMenus(w);
    if (CommandValidator* validator = CommandValidator::forWindow(w)) validator->validate();
    QAction* entry = nullptr;
    for (QAction* top : w->menuBar()->actions()) {
      if (top->menu() && !entry) entry = findEntry(top->menu(), top->text().remove(QLatin1Char('&')), path);
    }
    QVERIFY2(entry, qPrintable(path));
    if (!entry->isEnabled()) {
      closeEverything();
      QSKIP("disabled for this document");
    }
    if (action == "setRenderMode" && entry->data().toInt() == int(w->canvasRootLayer()->renderingMode())) {
      closeEverything();
      QSKIP("the render mode the canvas has");
    }
    const QStringList before = snapshot(doc, outside);
    const quint64 beeps = beepCount();
    entry->trigger();
    // Some entries act after the current event: wait until something shows, or a generous while.
    QTRY_VERIFY_WITH_TIMEOUT(snapshot(doc, outside) != before || beepCount() != beeps, 3000);
    QCOMPARE(beepCount(), beeps);
    closeEverything();
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  // As the program's main starts it.
  registerPreferencePaneClasses();
  EditingSheetOpeners::registerPanelSheetOpeners();
  new MyDocumentController();
  ECDocument::initTempPath();
  // Without a document state: the handlers and the factories; with one: the entries in that state.
  if (qEnvironmentVariableIsEmpty("EMBLORA_SWEEP_STATE")) {
    TestSweepCommands commands;
    return QTest::qExec(&commands, argc, argv);
  }
  TestSweepEntries entries;
  return QTest::qExec(&entries, argc, argv);
}
#include "tst_commands.moc"
