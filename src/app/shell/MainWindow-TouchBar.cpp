// The window's Touch Bar (kept as the platform's model) and its strip under the canvas button bar, shown
// when PlatformSettings::showTouchBarStrip is on.
#include "MainWindow.h"

#include "CanvasView.h"
#include "ECCanvasRootLayer.h"
#include "ECCompositor.h"
#include "ECUndoManager.h"
#include "ResponderChain.h"
#include "EventCycle.h"
#include "Localized.h"
#include "MyDocument.h"
#include "TouchBar.h"

#include <QLayout>

namespace {
// Shared by both lists and by the comparison in makeItemForIdentifier, which must all use the same
// text.
const QString kFixedSpaceSmall = QStringLiteral("NSTouchBarItemIdentifierFixedSpaceSmall");
}

// The bar only receives identifiers; with the window as its delegate, the items come from
// makeItemForIdentifier, which has a branch for each one listed here. The bar is created without a
// parent, so its owner is whoever receives it.
TouchBar* MainWindow::makeTouchBar() {
  auto* bar = new TouchBar;
  bar->setCustomizationIdentifier(QStringLiteral("MainWindowTouchBar"));
  bar->setDelegate(this);
  bar->setCustomizationAllowedItemIdentifiers({QStringLiteral("UndoButton"), QStringLiteral("RedoButton"), QStringLiteral("DeleteButton"),
                                               QStringLiteral("GroupButton"), QStringLiteral("InstanceButton"), QStringLiteral("RenderModeButton"),
                                               QStringLiteral("PresetsButton"), kFixedSpaceSmall});
  // InstanceButton may be added by customization but is not shown by default.
  // updateTouchBarItemStates reads this list to decide which items to update.
  bar->setDefaultItemIdentifiers({QStringLiteral("UndoButton"), QStringLiteral("RedoButton"), kFixedSpaceSmall, QStringLiteral("DeleteButton"),
                                  kFixedSpaceSmall, QStringLiteral("GroupButton"), kFixedSpaceSmall, QStringLiteral("RenderModeButton"),
                                  kFixedSpaceSmall, QStringLiteral("PresetsButton")});
  return bar;
}

TouchBarItem* MainWindow::makeItemForIdentifier(TouchBar* touchBar, const QString& identifier) {
  if (identifier == kFixedSpaceSmall) return new TouchBarItem(identifier, TouchBarItem::Kind::FixedSpaceSmall, touchBar);
  struct Button {
    const char* identifier;
    const char* image;     // nullptr: titled
    const char* labelKey;
    // An invalid colour, written QColor(), leaves the item's bezel untouched.
    QColor bezel;
    // Undo, redo and the presets go to the window; delete, group and instance go to the document.
    bool window;           // target the window (else the document)
    const char* action;
  };
  const Button buttons[] = {
      {"UndoButton", "Undo", "_Toolbar_Undo", QColor::fromRgbF(0.15f, 0.15f, 0, 1), true, "undo"},
      {"RedoButton", "Redo", "_Toolbar_Redo", QColor::fromRgbF(0.15f, 0.15f, 0, 1), true, "redo"},
      {"DeleteButton", "Delete", "_Toolbar_Delete", QColor::fromRgbF(0.25f, 0, 0, 1), false, "delete"},
      {"GroupButton", "AddGroup", "_Toolbar_Group", QColor(), false, "addGroup"},
      {"InstanceButton", "AddInstance", "_Toolbar_Instance", QColor(), false, "addInstance"},
      {"PresetsButton", nullptr, "_TouchBar_PresetsButton", QColor(), true, "openPresetsLab"},
  };
  QPointer<MainWindow> self(this);
  for (const Button& b : buttons) {
    if (identifier != QLatin1String(b.identifier)) continue;
    auto* item = new TouchBarItem(identifier, TouchBarItem::Kind::Button, touchBar);
    item->setCustomizationLabel(Localized(b.labelKey));
    if (b.image) item->setImageName(QString::fromLatin1(b.image));
    else item->setTitle(Localized(b.labelKey));
    if (b.bezel.isValid()) item->setBezelColor(b.bezel);
    const QByteArray action = b.action;
    const bool toWindow = b.window;
    // The target is looked up at the press, not when the item is made, so the window's document at
    // that moment gets the command. If the window or the target is gone, nothing happens.
    item->setAction([self, action, toWindow](QObject* sender) {
      if (!self) return;
      QObject* target = toWindow ? static_cast<QObject*>(self.data()) : static_cast<QObject*>(self->myDocument());
      if (target) QMetaObject::invokeMethod(target, ResponderChain::slotNameForAction(action).constData(), Qt::DirectConnection, Q_ARG(QObject*, sender));
    });
    return item;
  }
  if (identifier == QLatin1String("RenderModeButton")) {
    auto* item = new TouchBarItem(identifier, TouchBarItem::Kind::Segmented, touchBar);
    item->setCustomizationLabel(Localized("_Toolbar_RenderMode"));
    QStringList labels;
    // Segments follow the order of renderingModes(), while updateTouchBarItemStates selects a
    // segment by the mode's numeric value. The list therefore has to stay in the order of those
    // values, starting at 0, or the wrong segment would be marked.
    for (ECRenderingMode mode : CanvasView::renderingModes())
      labels << Localized(CanvasView::renderingModeTitleKey(mode));
    item->setSegmentLabels(labels);
    item->setBezelColor(QColor::fromRgbF(0.25f, 0.5f, 1, 1));
    item->setAction([self](QObject* sender) {
      if (self) self->setRenderMode(sender);
    });
    return item;
  }
  return nullptr;
}

// The work is handed to EventCycle, so a caller cannot count on the item states being up to date
// when this returns.
void MainWindow::setTouchBarNeedsUpdate() {
  EventCycle::instance()->runOnceBeforeWaiting(this, "updateTouchBarItemStates", [this] { updateTouchBarItemStates(); });
}

void MainWindow::updateTouchBarItemStates() {
  if (m_tornDown) return;
  TouchBar* bar = touchBar();
  if (!bar) return;
  const QStringList shown = bar->defaultItemIdentifiers();
  // Only items on the bar are updated; setters change nothing when the state is the same.
  const auto item = [&](const char* identifier) -> TouchBarItem* {
    const QString id = QString::fromLatin1(identifier);
    return shown.contains(id) ? bar->itemForIdentifier(id) : nullptr;
  };
  MyDocument* doc = myDocument();
  ECUndoManager* manager = doc ? doc->undoManager() : nullptr;
  // Redo stays off while an undo group is open. This also implies a manager exists, so the redo
  // line can use it without another test.
  const bool idle = manager && manager->groupingLevel() == 0;
  if (TouchBarItem* undo = item("UndoButton")) undo->setEnabled(doc && doc->canUndoNow());
  if (TouchBarItem* redo = item("RedoButton")) redo->setEnabled(idle && manager->canRedo());
  ECCanvasRootLayer* layer = canvasRootLayer();
  const bool hasSelection = layer && !layer->selectedObjects().isEmpty();
  for (const char* id : {"DeleteButton", "PresetsButton"}) {
    if (TouchBarItem* i = item(id)) i->setEnabled(hasSelection);
  }
  // Group and instance follow the toolbar's rules: a selection that cannot be grouped (a background) or
  // cannot be an instance's root leaves them off.
  if (TouchBarItem* group = item("GroupButton")) group->setEnabled(doc && doc->validateToolbarItem(QStringLiteral("AddGroup")));
  if (TouchBarItem* instance = item("InstanceButton")) instance->setEnabled(doc && doc->validateToolbarItem(QStringLiteral("AddInstance")));
  // Without a canvas layer the last selected segment stays as it is.
  if (TouchBarItem* mode = item("RenderModeButton"); mode && layer)
    mode->setSelectedSegment(int(layer->renderingMode()));
}

// Does nothing when the setting is off, when the strip already exists or before the canvas
// container is there, so it can be called repeatedly. The container must already have a layout.
// The closing update gives the items their states at once instead of waiting for the next change.
void MainWindow::placeTouchBarStrip() {
  if (!TouchBarStrip::isShownBySetting() || m_touchBarStrip || !m_canvasOuterContainerView) return;
  m_touchBarStrip = new TouchBarStrip(m_canvasOuterContainerView);
  m_touchBarStrip->setObjectName(QStringLiteral("touchBarStrip"));
  m_canvasOuterContainerView->layout()->addWidget(m_touchBarStrip);
  m_touchBarStrip->setTouchBar(touchBar());
  updateTouchBarItemStates();
}
