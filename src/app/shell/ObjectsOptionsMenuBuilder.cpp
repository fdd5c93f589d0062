/*
 * Builds the context menu for canvas objects and carries out the entries chosen from it.
 * menuForSelectedObjects stores the selection and the objects under the pointer, picks one
 * representative object, and lets that object's state decide most of the sections. Most entries
 * name a slot, which addEntryTitled invokes by name with the entry as sender. A slot then works
 * either on the object the entry refers to or on the stored selection, so check which of the two
 * it uses before changing it. Icons for the listed objects arrive later from the thread pool, and
 * the work that waits on a question holds guarded pointers because the builder may be gone by
 * then.
 */
#include "ObjectsOptionsMenuBuilder.h"

#include "Alert.h"
#include "DocumentCommandFactories.h"
#include "ECBackgroundObject.h"
#include "ECBaseTextObject.h"
#include "ECCompositor.h"
#include "ECFilterPreset.h"
#include "ECGroupObject.h"
#include "ECInstanceObject.h"
#include "ECLabel.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "ECPathClipartObject.h"
#include "ECPathObject.h"
#include "ECTextContainer.h"
#include "BaseSheet.h"
#include "FilterMenuBuilder.h"
#include "LayersContentView.h"
#include "Localized.h"
#include "MenuSupport.h"
#include "MyDocument.h"
#include "OVGeometryHelper.h"
#include "StructuralValueEditors.h"
#include "WindowAdditions.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QThreadPool>
#include <QWidget>

namespace {
// Counted in UTF-16 code units, without the ellipsis that shortenedName appends.
constexpr int kMaxNameLength = 15;
// Side of an entry's image in logical units; startImageRendering multiplies it by the scale to get
// pixels.
constexpr double kImageSide = 24;
// Dynamic property that ties an entry to its object: addEntryTitled writes the index and objectOf
// reads it back.
const char* const kObjectIndexProperty = "emblora_objectIndex";

// The casts also accept subclasses of these three types. Anything else, a null reference included,
// gets no edit entry.
bool canEnterEditMode(const ECBaseObjectRef& o) {
  return std::dynamic_pointer_cast<ECPathObject>(o) || std::dynamic_pointer_cast<ECBaseTextObject>(o) ||
         std::dynamic_pointer_cast<ECPathClipartObject>(o);
}

// The container's order, back to front, of the given objects.
ECBaseObjectList inStackingOrder(ECObjectsContainer* container, const ECBaseObjectList& objects) {
  // Walks the container rather than the given list, so the result has the container's order
  // whatever order the selection was made in. Sub-objects are found too, while objects that are no
  // longer in the container drop out. A null container gives an empty list.
  ECBaseObjectList ordered;
  if (!container) return ordered;
  for (const auto& o : container->allObjectsIncludingSubObjects()) {
    if (objects.contains(o)) ordered << o;
  }
  return ordered;
}
}  // namespace

// The builder starts without a parent. Until menuForSelectedObjects makes the menu its parent,
// whoever created it has to delete it.
ObjectsOptionsMenuBuilder::ObjectsOptionsMenuBuilder(ECCanvasRootLayer* canvasRootLayer, LayersContentView* layersContentView, QWidget* windowForSheet)
    : m_layer(canvasRootLayer), m_layersContentView(layersContentView), m_windowForSheet(windowForSheet) {}

// A name of 15 units or fewer comes back unchanged. With 16 units, the first 15 are kept and the
// ellipsis added; if unit 15 is the first half of a surrogate pair, only 14 are kept, so the pair
// is dropped whole.
QString ObjectsOptionsMenuBuilder::shortenedName(const QString& name) {
  if (name.size() <= kMaxNameLength) return name;
  int cut = kMaxNameLength;
  // Never split a character that takes two code units.
  if (name.at(cut - 1).isHighSurrogate()) --cut;
  return name.left(cut) + QChar(0x2026);
}

// Without a user name the title is the display name alone, otherwise "user name (display name)".
// Each part is shortened by itself, so a long user name cannot push the display name out. The
// two-argument arg() fills both places in one pass, so a "%2" typed into a user name stays as
// text.
QString ObjectsOptionsMenuBuilder::titleForObject(const ECBaseObject& object) {
  const QString display = shortenedName(object.displayName());
  if (object.userName().isEmpty()) return menuTitleForName(display);
  return menuTitleForName(QStringLiteral("%1 (%2)").arg(shortenedName(object.userName()), display));
}

// Finds the object or appends it, so an object that appears in several entries has one index. The
// list is only ever appended to, which keeps the indexes already stored on entries valid.
int ObjectsOptionsMenuBuilder::indexOf(const ECBaseObjectRef& object) {
  const int i = int(m_objects.indexOf(object));
  if (i >= 0) return i;
  m_objects << object;
  return int(m_objects.size() - 1);
}

// Returns null for a null sender, an entry without an index and an index out of range. An unset
// property reads as an invalid QVariant, whose toInt leaves ok false, so it is not mistaken for
// index 0. Slots that use the result must check it.
ECBaseObjectRef ObjectsOptionsMenuBuilder::objectOf(QObject* sender) const {
  bool ok = false;
  const int i = sender ? sender->property(kObjectIndexProperty).toInt(&ok) : -1;
  return ok && i >= 0 && i < m_objects.size() ? m_objects[i] : nullptr;
}

// The slot is called by its name at run time, so it must be an invokable method taking one
// QObject*; a misspelt or renamed slot still compiles and then does nothing when the entry is
// chosen. The entry's object name is built from the slot name as well, and startImageRendering
// searches for one of these names.
QAction* ObjectsOptionsMenuBuilder::addEntryTitled(QMenu* menu, const QString& title, const char* slot, const ECBaseObjectRef& object) {
  QAction* entry = menu->addAction(title);
  entry->setObjectName(QString::fromLatin1(slot) + QStringLiteral("ContextMenuItem"));
  if (object) entry->setProperty(kObjectIndexProperty, indexOf(object));
  // The lambda keeps its own copy of the name, so it does not depend on how long the caller's
  // string lives.
  const QByteArray name(slot);
  connect(entry, &QAction::triggered, this, [this, entry, name] {
    QMetaObject::invokeMethod(this, name.constData(), Qt::DirectConnection, Q_ARG(QObject*, entry));
  });
  return entry;
}

QAction* ObjectsOptionsMenuBuilder::addEntry(QMenu* menu, const char* titleKey, const char* slot, const ECBaseObjectRef& object) {
  return addEntryTitled(menu, Localized(titleKey), slot, object);
}

// Makes the menu the owner of this builder, so each builder serves one menu. After a null result
// the caller must drop its pointer, since the builder is already due for deletion.
QMenu* ObjectsOptionsMenuBuilder::menuForSelectedObjects(const ECBaseObjectList& selectedObjects, const ECBaseObjectList& underMouse,
                                                          double contentsScale) {
  m_selectedObjects = selectedObjects;
  m_objectsForContextualMenu = underMouse;
  m_representative = nullptr;
  // The selection's order decides, not the stacking order. With A and B selected and B and C under
  // the pointer, B is chosen. If nothing selected lies under the pointer, the line after the loop
  // falls back to the first selected object.
  for (const auto& o : m_selectedObjects) {
    if (m_objectsForContextualMenu.contains(o)) {
      m_representative = o;
      break;
    }
  }
  if (!m_representative && !m_selectedObjects.isEmpty()) m_representative = m_selectedObjects.first();

  auto* menu = new QMenu;
  menu->setObjectName(QStringLiteral("ObjectsOptionsMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  setParent(menu);
  // This hidden separator is in every menu, so a menu with nothing to offer has exactly one
  // action. The size test at the end relies on that.
  QAction* first = menu->addSeparator();
  first->setVisible(false);

  bool listed = false;
  if (m_showObjectsUnderMouse) {
    // The list comes back to front, so it is read in reverse to put the topmost object first: A,
    // B, C gives the entries C, B, A.
    for (auto it = m_objectsForContextualMenu.crbegin(); it != m_objectsForContextualMenu.crend(); ++it) {
      addEntryTitled(menu, titleForObject(**it), "contextualMenuDidSelectObject", *it);
      listed = true;
    }
  }
  // The editing entries appear only when the pointer is over something selected. Otherwise the
  // menu just lists the objects under the pointer, so that a command cannot hit a selection lying
  // elsewhere.
  const bool selectionUnderMouse = std::any_of(m_selectedObjects.begin(), m_selectedObjects.end(),
                                               [this](const ECBaseObjectRef& o) { return m_objectsForContextualMenu.contains(o); });
  ECObjectsContainer* container = m_layer ? m_layer->objectsContainer() : nullptr;
  if (m_representative && selectionUnderMouse && container) {
    const ECBaseObjectRef o = m_representative;
    if (listed) menu->addSeparator();
    addEntry(menu, "_CanvasView_ContextualMenu_BringToFront", "bringToFront", o);
    addEntry(menu, "_CanvasView_ContextualMenu_SendToBack", "sendToBack", o);
    menu->addSeparator();
    addEntry(menu, "_CanvasView_ContextualMenu_Delete", "deleteObject", o);
    if (!o->isKindOf(ECBackgroundObject::staticClassInfo())) addEntry(menu, "_CanvasView_ContextualMenu_Duplicate", "duplicateObject", o);
    if (m_layersContentView && !m_layersContentView->isRowForObjectVisible(o.get()))
      addEntry(menu, "_CanvasView_ContextualMenu_RevealInLayersContentView", "revealInLayersContentView", o);
    if (m_layer->canConvertObjectsToPathObjects(ECBaseObjectList{o})) {
      menu->addSeparator();
      addEntry(menu, "_CanvasView_ContextualMenu_ConvertToPathObject", "convertToPathObject", o);
    }
    // Only the representative is tested here. The mirror slots test each selected object again,
    // because the others may not allow it.
    if (o->canMirrorObject()) {
      menu->addSeparator();
      addEntry(menu, "_CanvasView_ContextualMenu_MirrorHorizontal", "mirrorHorizontal", o);
      addEntry(menu, "_CanvasView_ContextualMenu_MirrorVertical", "mirrorVertical", o);
    }
    if (canEnterEditMode(o)) {
      menu->addSeparator();
      addEntry(menu, "_CanvasView_ContextualMenu_EditObject", "enterSingleObjectEditMode", o);
    }
    menu->addSeparator();
    // These titles show the state at the moment the menu is built, while the slots flip whatever
    // state the object has when the entry is chosen.
    addEntry(menu, o->locked() ? "_CanvasView_ContextualMenu_Unlock" : "_CanvasView_ContextualMenu_Lock", "toggleLock", o);
    addEntry(menu, o->enabled() ? "_CanvasView_ContextualMenu_Hide" : "_CanvasView_ContextualMenu_Show", "toggleEnabled", o);
    menu->addSeparator();

    // Grouping follows the toolbar's rule; ungrouping needs a group among the selection.
    const bool canGroup = ECGroupObject::canCreateGroupFromObjects(m_layer->allSelectedRootObjects());
    const bool hasGroup = std::any_of(m_selectedObjects.begin(), m_selectedObjects.end(),
                                      [](const ECBaseObjectRef& s) { return s->isKindOf(ECGroupObject::staticClassInfo()); });
    if (canGroup) addEntry(menu, "_CanvasView_ContextualMenu_Group", "group", o);
    if (hasGroup) addEntry(menu, "_CanvasView_ContextualMenu_Ungroup", "ungroup", o);
    if (canGroup) menu->addSeparator();

    // Remembers whether any filter entry was added, so that the separator below is not added for
    // an empty section.
    bool styles = false;
    if (!o->filters().isEmpty()) {
      addEntry(menu, "_CanvasView_ContextualMenu_CopyFilters", "copyFilters", o);
      styles = true;
    }
    if (ECFilterPreset::canApplyFiltersFromPasteboard()) {
      addEntry(menu, "_CanvasView_ContextualMenu_PasteFilters", "pasteFilters", o);
      styles = true;
    }
    // A preset is made from one object's filters, so the entry needs a selection of exactly one;
    // saveFiltersAsPreset checks the same condition.
    if (!o->filters().isEmpty() && m_selectedObjects.size() == 1) {
      addEntry(menu, "_CanvasView_ContextualMenu_SaveFiltersAsPreset", "saveFiltersAsPreset", o);
      styles = true;
    }
    if (styles) menu->addSeparator();
    addLabelsSection(menu);
    addFilterSection(menu, contentsScale);
    if (std::dynamic_pointer_cast<ECBaseTextObject>(o)) {
      menu->addSeparator();
      addEntry(menu, "_CanvasView_ContextualMenu_ResetLettersInTextContainer", "resetAllLetters", o);
    }
  }
  startImageRendering(menu, contentsScale);
  if (menu->actions().size() < 2) {
    // The builder is a child of the menu by now, so deleting the menu first would destroy this
    // object while its method is still running. It is detached, scheduled for deletion by the
    // event loop, and only then is the menu deleted.
    setParent(nullptr);
    deleteLater();
    delete menu;
    return nullptr;
  }
  return menu;
}

// Labels come from the representative's container, while the check marks reflect the labels of the
// whole selection. Without a container or available labels, neither the submenu nor its separator
// is added.
void ObjectsOptionsMenuBuilder::addLabelsSection(QMenu* menu) {
  ECObjectsContainer* container = m_representative ? m_representative->objectsContainer() : nullptr;
  if (!container || container->availableLabels().isEmpty()) return;
  QMenu* labels = AssignedLabelValueEditor::labelsMenuInObjectsContainer(container, menu);
  labels->setTitle(Localized("_CanvasView_ContextualMenu_Labels"));
  const QSet<ECLabel*> assigned = ECLabel::allAssignedLabelsOfObjects(m_selectedObjects);
  // With a single label in the set its entry is marked On; with two or more, each of their entries
  // is marked Mixed.
  const MenuItemState present = assigned.size() < 2 ? MenuItemState::On : MenuItemState::Mixed;
  for (QAction* entry : labels->actions()) {
    if (entry->isSeparator()) continue;
    const auto label = ecObjectFromVariant<ECLabel>(entry->data());
    if (label) entry->setProperty(kObjectIndexProperty, QVariant());
    // The entry keeps its label in its data; the builder's handler reads it there.
    connect(entry, &QAction::triggered, this, [this, entry] { setLabel(entry); });
    if (assigned.contains(label.get())) setMenuItemState(entry, present);
  }
  labels->addSeparator();
  // Added after the loop so that it is not connected to setLabel. It carries the representative
  // because editLabels finds the container through it.
  addEntry(labels, "_Labels_EditLabelsOption", "editLabels", m_representative);
  menu->addMenu(labels)->setObjectName(QStringLiteral("labelsContextMenuItem"));
  menu->addSeparator();
}

// The representative alone is used to build the filter entries, but choosing one calls addFilter,
// which works on the whole selection. The window's backing scale is preferred, and contentsScale
// serves when there is no window.
void ObjectsOptionsMenuBuilder::addFilterSection(QMenu* menu, double contentsScale) {
  QPointer<ObjectsOptionsMenuBuilder> self(this);
  const double scale = m_windowForSheet ? WindowAdditions::backingScaleFactorIfAvailable(m_windowForSheet) : contentsScale;
  QMenu* filters = FilterMenuBuilder::filterMenuForObjects(
      ECBaseObjectList{m_representative}, [self](QAction* entry) { if (self) self->addFilter(entry); }, scale, {}, menu);
  if (filters) {
    // The categories go directly into the main menu instead of under a submenu. QMenu::addAction
    // does not take ownership of an existing action, so the filters menu must not be deleted while
    // this menu is in use.
    for (QAction* category : filters->actions()) menu->addAction(category);
  }
  // Offered once the presets lab exists.
  if (DocumentCommandFactories::shared().presetsLabSheet) addEntry(menu, "_CanvasView_ContextualMenu_EffectPresets", "applyEffectPreset", m_representative);
}

void ObjectsOptionsMenuBuilder::startImageRendering(QMenu* menu, double contentsScale) {
  // Copies are taken here, on the main thread; workers only read their own copies; each image comes back
  // to its entry only while the entry still exists.
  const double scale = contentsScale > 0 && std::isfinite(contentsScale) ? contentsScale : 1.0;
  // Only the entries that list objects under the pointer get images, and they are recognised by
  // the object name that addEntryTitled gave them. An object that cannot be copied leaves its
  // entry without an icon.
  for (QAction* entry : menu->actions()) {
    if (entry->objectName() != QLatin1String("contextualMenuDidSelectObjectContextMenuItem")) continue;
    const ECBaseObjectRef object = objectOf(entry);
    const auto copy = object ? object->copyAs<ECBaseObject>() : nullptr;
    if (!copy) continue;
    QPointer<QAction> target(entry);
    QPointer<ObjectsOptionsMenuBuilder> self(this);
    // Raised here and lowered in the queued call below, both on the main thread, so a plain int is
    // enough.
    ++m_pendingImages;
    QThreadPool::globalInstance()->start([copy, scale, target, self] {
      QImage image;
      if (auto rendered = ECCompositor::imageFromObject(copy, QSizeF(kImageSide, kImageSide), scale, 1.0, false, false)) {
        const QImage drawn = rendered->createCGImageRef();
        // The size in whole pixels: scale 2 gives 48, and scale 1.1 gives 26.4, rounded to 26.
        const int side = int(std::lround(kImageSide * scale));
        image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        QImage source = drawn;
        // Fitting and painting are done in plain pixels. The real ratio is set on the finished
        // image, which then shows at its logical size.
        source.setDevicePixelRatio(1);
        p.drawImage(OVGeometryHelper::fittedRectInBounds(QRectF(0, 0, side, side), source.size()), source);
        // The painter has to finish before the image is changed further or handed on.
        p.end();
        image.setDevicePixelRatio(scale);
      }
      // Runs whether or not rendering produced an image, so the private copy is torn down in both
      // cases.
      copy->teardown();
      // QPixmap and QAction belong to the GUI thread, so the result is queued to the application
      // object, which lives there.
      QMetaObject::invokeMethod(QCoreApplication::instance(), [image, target, self] {
        // Comes before the early return, so the count also falls when the entry has gone or the
        // rendering gave nothing.
        if (self) --self->m_pendingImages;
        if (!target || image.isNull()) return;
        target->setIcon(QIcon(QPixmap::fromImage(image)));
        if (self) emit self->imageDelivered(target);
      }, Qt::QueuedConnection);
    });
  }
}

// --- Entry actions ------------------------------------------------------------------------------------------------

void ObjectsOptionsMenuBuilder::contextualMenuDidSelectObject(QObject* sender) {
  // Replaces the layer's selection with this one object. The selection stored in the builder stays
  // as it was.
  const ECBaseObjectRef o = objectOf(sender);
  if (o && m_layer) m_layer->setSelectedObjects(ECBaseObjectList{o});
}

void ObjectsOptionsMenuBuilder::bringToFront(QObject*) {
  ECObjectsContainer* c = m_layer ? m_layer->objectsContainer() : nullptr;
  if (!c) return;
  // Back-most first, so the selection keeps its order at the front.
  for (const auto& o : inStackingOrder(c, m_selectedObjects)) c->bringToFront(o);
}

// The mirror image of bringToFront: front-most first. With A, B, C, D from back to front and B and
// D selected, moving D gives D, A, B, C and moving B gives B, D, A, C, so B stays behind D.
void ObjectsOptionsMenuBuilder::sendToBack(QObject*) {
  ECObjectsContainer* c = m_layer ? m_layer->objectsContainer() : nullptr;
  if (!c) return;
  const ECBaseObjectList ordered = inStackingOrder(c, m_selectedObjects);
  for (auto it = ordered.crbegin(); it != ordered.crend(); ++it) c->sendToBack(*it);
}

void ObjectsOptionsMenuBuilder::deleteObject(QObject*) {
  ECObjectsContainer* c = m_layer ? m_layer->objectsContainer() : nullptr;
  if (!c) return;
  // The answer to the alert can come after the menu has closed and taken the builder with it. The
  // lambda therefore holds its own copy of the selection and a guarded layer, and asks for the
  // container again when it runs.
  const ECBaseObjectList selection = m_selectedObjects;
  QPointer<ECCanvasRootLayer> layer = m_layer;
  const auto remove = [layer, selection] {
    if (ECObjectsContainer* container = layer ? layer->objectsContainer() : nullptr) container->removeObjects(selection);
  };
  // As the Delete command: instances must not lose their root object unasked.
  if (!c->needsToWarnAboutOrphanedInstancesWhenDeletingObjects(selection)) return remove();
  auto* alert = new Alert;
  alert->setMessageText(Localized("_MyDocument_ObjectsAboutToDeleteAreReferencedByInstances_Message"));
  alert->setInformativeText(Localized("_MyDocument_ObjectsAboutToDeleteAreReferencedByInstances_Informative"));
  // Delete must stay the first button added, because the answer is compared with
  // FirstButtonReturn.
  alert->addButtonWithTitle(Localized("_Common_Delete"), Alert::ButtonKind::Destructive);
  alert->addButtonWithTitle(Localized("_Common_Cancel"), Alert::ButtonKind::Cancel);
  alert->beginSheetModalForWindow(m_windowForSheet, [remove](int response) {
    if (response == Alert::FirstButtonReturn) remove();
  });
}

// Duplicates only the entry's object, even when several are selected, and adds the copy to that
// object's own container.
void ObjectsOptionsMenuBuilder::duplicateObject(QObject* sender) {
  const ECBaseObjectRef o = objectOf(sender);
  ECObjectsContainer* c = o ? o->objectsContainer() : nullptr;
  if (!c || !m_layer) return;
  auto copy = o->copyAs<ECBaseObject>();
  if (!copy) return;
  // New identifiers, so instance links inside the copy point to the copy.
  ECObjectsContainer::reassignUniqueIDForPasteOrDuplicateInObjects(ECBaseObjectList{copy});
  copy->setObjectsContainer(c);
  c->addNewlyCreatedObject(copy, m_layer, false);
}

void ObjectsOptionsMenuBuilder::revealInLayersContentView(QObject*) {
  if (m_layersContentView && m_representative) m_layersContentView->revealObject(m_representative);
}

void ObjectsOptionsMenuBuilder::convertToPathObject(QObject*) {
  if (m_layer) m_layer->convertObjectsToPathObjects(m_selectedObjects);
}

// Objects that cannot be mirrored are skipped, so a mixed selection is mirrored as far as it can
// be.
void ObjectsOptionsMenuBuilder::mirrorHorizontal(QObject*) {
  for (const auto& o : m_selectedObjects)
    if (o->canMirrorObject()) o->mirrorHorizontal();
}

void ObjectsOptionsMenuBuilder::mirrorVertical(QObject*) {
  for (const auto& o : m_selectedObjects)
    if (o->canMirrorObject()) o->mirrorVertical();
}

void ObjectsOptionsMenuBuilder::enterSingleObjectEditMode(QObject* sender) {
  if (const ECBaseObjectRef o = objectOf(sender); o && m_layer) m_layer->enterSingleObjectToolModeForObject(o);
}

// Changes only the entry's object. An object that has just been locked also leaves the layer's
// selection; unlocking does not select it again.
void ObjectsOptionsMenuBuilder::toggleLock(QObject* sender) {
  const ECBaseObjectRef o = objectOf(sender);
  if (!o) return;
  o->setLocked(!o->locked());
  if (o->locked() && m_layer) m_layer->removeObjectsFromSelectedObjects(ECBaseObjectList{o});
}

void ObjectsOptionsMenuBuilder::toggleEnabled(QObject* sender) {
  if (const ECBaseObjectRef o = objectOf(sender)) o->setEnabled(!o->enabled());
}

void ObjectsOptionsMenuBuilder::group(QObject*) { MyDocument::groupObjects(m_selectedObjects, m_layer); }

void ObjectsOptionsMenuBuilder::ungroup(QObject*) { MyDocument::ungroupObjects(m_selectedObjects, m_layer); }

void ObjectsOptionsMenuBuilder::copyFilters(QObject* sender) {
  if (const ECBaseObjectRef o = objectOf(sender)) ECFilterPreset::copyFilterPresetToPasteboardFromObject(o.get());
}

void ObjectsOptionsMenuBuilder::pasteFilters(QObject* sender) {
  if (const ECBaseObjectRef o = objectOf(sender)) ECFilterPreset::applyFilterPresetFromPasteboardFromObject(o);
}

// Does nothing unless exactly one object is selected, since the slot is public and can be called
// without the menu. If no preset can be made it ends silently; a failed save is shown to the user.
void ObjectsOptionsMenuBuilder::saveFiltersAsPreset(QObject*) {
  if (m_selectedObjects.size() != 1) return;
  const auto preset = ECFilterPreset::presetFromObjectFilters(m_selectedObjects.first().get());
  if (!preset) return;
  ECError error;
  if (!ECFilterPreset::saveFilterPresetToUserPresets(preset, &error)) Alert::presentError(error, m_windowForSheet);
}

// An entry whose data holds no label means "no label": each selected object loses the one it has.
// A call without a sender takes the same path and so clears the labels too.
void ObjectsOptionsMenuBuilder::setLabel(QObject* sender) {
  auto* entry = qobject_cast<QAction*>(sender);
  const auto label = entry ? ecObjectFromVariant<ECLabel>(entry->data()) : nullptr;
  for (const auto& o : m_selectedObjects) {
    if (label) label->assignLabelToObject(o.get());
    else if (const auto current = o->assignedLabel()) current->removeLabelFromObject(o.get());
  }
}

// Opens nothing itself. It posts a notification with the container, and whoever observes that
// shows the editor.
void ObjectsOptionsMenuBuilder::editLabels(QObject* sender) {
  const ECBaseObjectRef o = objectOf(sender);
  if (ECObjectsContainer* c = o ? o->objectsContainer() : nullptr)
    ECNotificationCenter::defaultCenter()->post(ECLabelsEditRequestInObjectsContainerNotificationName, c);
}

// An entry supplies a filter class, a ready filter or both, and one without either is ignored. The
// selection is passed by value, so the list being worked off is separate from the stored one.
void ObjectsOptionsMenuBuilder::addFilter(QObject* sender) {
  auto* entry = qobject_cast<QAction*>(sender);
  const ECClassInfo* cls = FilterMenuBuilder::entryFilterClass(entry);
  const ECRef<ECBaseFilter> filter = FilterMenuBuilder::entryFilter(entry);
  if (!cls && !filter) return;
  addFilterToObjects(cls, filter, m_selectedObjects);
}

void ObjectsOptionsMenuBuilder::addFilterToObjects(const ECClassInfo* cls, const ECRef<ECBaseFilter>& filter, ECBaseObjectList remaining) {
  // One object at a time: the next replace-fill question is asked only once the previous one is answered,
  // and a Cancel leaves only its own object untouched.
  if (remaining.isEmpty()) return;
  // For A, B, C this applies the filter to A and hands B, C to the callback, which calls this
  // method again until the list is empty. The guard ends the chain if the builder is deleted in
  // between.
  const ECBaseObjectRef object = remaining.takeFirst();
  QPointer<ObjectsOptionsMenuBuilder> self(this);
  FilterMenuBuilder::applyFilterWithClass(cls, filter, ECBaseObjectList{object}, {}, m_windowForSheet, [self, cls, filter, remaining] {
    if (self) self->addFilterToObjects(cls, filter, remaining);
  });
}

// Passes the first selected object to the presets lab. It beeps when no factory is set or nothing
// is selected, and a factory that returns null opens nothing.
void ObjectsOptionsMenuBuilder::applyEffectPreset(QObject*) {
  const auto& make = DocumentCommandFactories::shared().presetsLabSheet;
  if (!make || m_selectedObjects.isEmpty()) return beep();
  if (BaseSheet* sheet = make(ECBaseObjectList{m_selectedObjects.first()})) sheet->openAsSheetModalForWindow(m_windowForSheet);
}

// Selected objects that are not text, or have no text container, are passed over.
void ObjectsOptionsMenuBuilder::resetAllLetters(QObject*) {
  for (const auto& o : m_selectedObjects) {
    if (auto text = std::dynamic_pointer_cast<ECBaseTextObject>(o); text && text->textContainer()) text->textContainer()->resetAllLetterTransformProperties();
  }
}
