/*
 * Shows the editable properties of the selected canvas objects and rebuilds them when the
 * selection, the document or an object's property descriptions change. updatePropertiesView() is
 * the centre: it takes the first object's descriptions, may add the styles panel, turns
 * placeholders into buttons, aims tool mode buttons at this view and hands the result to the
 * editor. The editor's hidden state then decides whether a colours view may appear at the bottom.
 * Entering a canvas tool mode gives the container a rollover panel, and leaving it clears that
 * panel. After teardown, m_tornDown stops both update methods.
 */
#include "ObjectPropertiesContentView.h"

#include "ContainerView.h"
#include "ContainerViewContentRegistry.h"
#include "ECBaseObject.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "EdgeToEdgeLayout.h"
#include "GroupView.h"
#include "LayoutNow.h"
#include "Localized.h"
#include "MainWindow.h"
#include "PanelTable.h"
#include "PlaceholderView.h"
#include "ValueDescription.h"
#include "ValueDescriptionRewriting.h"
#include "VibrancyControls.h"

#include <QScrollArea>
#include <QScrollBar>

namespace {
const QString kGroupValueEditor = QStringLiteral("GroupValueEditor");
const QString kButtonValueEditor = QStringLiteral("ButtonValueEditor");
// Serves twice: as the class name looked up in the window's panel placement and as the identifier
// of the group that embeds the styles.
const QString kStylesIdentifier = QStringLiteral("StylesContentView");

// The placeholders the inspector turns into its own buttons (a closed table: the action names are ours).
struct PlaceholderButton {
  // Compared with the PlaceholderType value of a description.
  const char* type;
  // Must be spelled exactly as performToolkitAction() compares it, or the button would do nothing.
  const char* action;
  // Localized when the button is built, not when the table is set up.
  const char* titleKey;
};
const PlaceholderButton kPlaceholderButtons[] = {
    {"SelectNewFileEmbeddedDocumentButtonPlaceholder", "selectNewFileForEmbeddedDocument", "_InspectorContentView_SelectNewFileForEmbeddedDocument"},
    {"EditEmbeddedDocumentButtonPlaceholder", "editEmbeddedDocument", "_InspectorContentView_EditEmbeddedDocument"},
    {"EditBrushButtonPlaceholder", "editBrush", "_InspectorContentView_EditBrush"},
    {"EditLineDashButtonPlaceholder", "editLineDash", "_InspectorContentView_EditLineDash"},
    {"EditImageMaskButtonPlaceholder", "editImageMask", "_InspectorContentView_EditImageMask"},
    {"EditPathButtonPlaceholder", "editPath", "_InspectorContentView_EditPath"},
    {"ShowFontsButtonPlaceholder", "orderFrontFontPanel", "_InspectorContentView_ShowFonts"},
};
// A movie choice would go nowhere: the placeholder is dropped rather than offering a button that does nothing.
const QString kMoviePlaceholder = QStringLiteral("SelectMovieButtonPlaceholder");

using ValueDescriptionRewriting::rewrite;
}  // namespace

// One opener is shared by every inspector. It is created empty on the first call and returned by
// reference, so the setter can assign through it.
InspectorContentView::BrushSheetOpener& InspectorContentView::brushOpener() {
  static BrushSheetOpener opener;
  return opener;
}
InspectorContentView::LineDashSheetOpener& InspectorContentView::lineDashOpener() {
  static LineDashSheetOpener opener;
  return opener;
}
InspectorContentView::ImageMaskSheetOpener& InspectorContentView::imageMaskOpener() {
  static ImageMaskSheetOpener opener;
  return opener;
}
// Only these three sheets depend on an opener installed from outside. Any other name gets true,
// even an unknown one.
bool InspectorContentView::openerExistsForAction(const QString& action) {
  if (action == QLatin1String("editBrush")) return bool(brushOpener());
  if (action == QLatin1String("editLineDash")) return bool(lineDashOpener());
  if (action == QLatin1String("editImageMask")) return bool(imageMaskOpener());
  return true;
}

// Openers are consulted while descriptions are rewritten, so one installed later brings its button
// only with the next rebuild.
void InspectorContentView::setBrushSheetOpener(BrushSheetOpener opener) { brushOpener() = std::move(opener); }
void InspectorContentView::setLineDashSheetOpener(LineDashSheetOpener opener) { lineDashOpener() = std::move(opener); }
void InspectorContentView::setImageMaskSheetOpener(ImageMaskSheetOpener opener) { imageMaskOpener() = std::move(opener); }

// A code that matches no known mode gives an empty name, which presentToolModePanelIfNeeded()
// takes as "no panel".
QString InspectorContentView::contentViewClassNameForSingleObjectToolsMode(int mode) {
  const std::optional<SingleObjectToolMode> known = singleObjectToolModeFromCode(mode);
  return known ? PanelTable::toolModePanelName(*known) : QString();
}

InspectorContentView::InspectorContentView(ContainerView* container) : BaseContainerContentView(container) {
  setObjectName(QStringLiteral("InspectorContentView"));
}

// The qualified call names this class's own version, since virtual calls do not reach further down
// during destruction. If teardown already ran, it returns at once.
InspectorContentView::~InspectorContentView() { InspectorContentView::teardown(); }

QScrollArea* InspectorContentView::propertyEditorScrollView() const { return m_scrollView.data(); }

void InspectorContentView::createSubviews() {
  BaseContainerContentView::createSubviews();
  QWidget* area = viewForSubviews();
  auto* scroll = makeVerticalScrollView(area, QStringLiteral("propertyEditorScrollView"));
  EdgeToEdgeLayout::fill(area, scroll);
  m_scrollView = scroll;
  // The area's size is only a start; adjustPropertyEditorViewSize() fits the editor once the
  // scroll view is in place.
  auto* editor = makePropertyEditorView(scroll, QRect(QPoint(0, 0), area->size()));
  m_editor = editor;
  scroll->show();
  adjustPropertyEditorViewSize();
}

void InspectorContentView::didAddToContainerView() {
  // Read before the base call, which may create the subviews and so change the answer.
  const bool first = !didCallCreateSubviews();
  BaseContainerContentView::didAddToContainerView();
  updatePropertiesView();
  // Made while the canvas is already in a tool mode: its panel is presented now, not at the next change.
  if (first) presentToolModePanelIfNeeded();
}

// Also called by the queued rebuild from observeObjects(), so it can run while the selection is
// still the same.
void InspectorContentView::selectedObjectsDidChange() {
  BaseContainerContentView::selectedObjectsDidChange();
  updatePropertiesView();
}

void InspectorContentView::documentInContainerDidChange() {
  BaseContainerContentView::documentInContainerDidChange();
  if (m_editor) {
    const ECRef<ECDocument> doc = document();
    // Without a document the undo manager becomes null, so the editor does not go on using the
    // previous document's. It is set before the rebuild below.
    m_editor->setUndoManager(doc && doc->objectsContainer() ? doc->objectsContainer()->undoManager() : nullptr);
  }
  updatePropertiesView();
}

void InspectorContentView::objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) {
  BaseContainerContentView::objectsDidChange(objects);
  // Only the colours are refreshed here. The editor's rebuild comes from the observed
  // "propertyEditDictionaries" key instead, so ordinary changes do not replace its controls.
  updateColorAdjustView();
}

void InspectorContentView::measurementUnitManagerInContainerDidChange() {
  BaseContainerContentView::measurementUnitManagerInContainerDidChange();
  // There is no editor before createSubviews() or after teardown, and this notice may come at
  // either time.
  if (m_editor) m_editor->setMeasurementUnitManager(propertyEditorUnitConverter());
}

void InspectorContentView::frameDidChange() {
  BaseContainerContentView::frameDidChange();
  // The editor is fitted to the width the scroll view has now.
  LayoutNow::apply(viewForSubviews());
  adjustPropertyEditorViewSize();
  // The colours view takes its width and height from the same area, so it is placed again after
  // each resize.
  updateColorAdjustView();
}

// --- Rebuild --------------------------------------------------------------------------------------------------------

void InspectorContentView::updatePropertiesView() {
  if (m_tornDown || !m_editor) return;
  const QList<ECRef<ECBaseObject>> selection = selectedObjects();
  // An empty selection counts as one class: it takes the first branch below with no object, gets
  // an empty editor and hides it.
  m_sameClass = true;
  if (!selection.isEmpty()) {
    const ECClassInfo& first = selection.first()->classInfo();
    for (qsizetype i = 1; i < selection.size(); ++i) {
      // Each object is compared with the first one's class, not with its neighbours, and a single
      // miss settles the matter.
      if (!selection.at(i)->isKindOf(first)) {
        m_sameClass = false;
        break;
      }
    }
  }
  if (m_sameClass) {
    const ECRef<ECBaseObject> r = selection.isEmpty() ? nullptr : selection.first();
    QVariantList d;
    if (r) {
      // Each step works on the result of the one before, so the styles group inserted first passes
      // through the other two as well.
      d = r->propertyEditDictionaries();
      d = modifyValueEditorsForEmbeddedStylesContentView(d);
      d = replacePlaceholderEditorsWithObjectSpecificValueEditorsInDictionaries(d, r);
      d = prepareSingleObjectToolsModeEditorsWithObjectSpecificValueEditorsInDictionaries(d);
    }
    if (selection.size() < 2) {
      // Clears the targets of an earlier multiple selection, so that an edit does not reach
      // objects no longer selected.
      m_editor->setAdditionalValueTargets({}, {});
    } else {
      ECObjectList targets;
      QList<QVariantList> descriptions;
      // Starts at 1 because the first object goes to the rebuild as the main one. The two lists
      // run in parallel: for A, B, C the targets are B, C and entry 0 of the descriptions belongs
      // to B. These descriptions are passed on without the rewriting.
      for (qsizetype i = 1; i < selection.size(); ++i) {
        targets.append(selection.at(i));
        descriptions.append(selection.at(i)->propertyEditDictionaries());
      }
      m_editor->setAdditionalValueTargets(targets, descriptions);
    }
    m_editor->rebuildForValueDescriptionProperties(d, r, true);
    adjustPropertyEditorViewSize();
    // Also decides about the colours view, which shows only while the editor is hidden.
    m_editor->setVisible(bool(r));
  } else {
    m_editor->setAdditionalValueTargets({}, {});
    m_editor->rebuildForValueDescriptionProperties({}, nullptr, false);
    m_editor->hide();
  }
  // Done for mixed selections too, so a change in their descriptions still leads here.
  observeObjects(selection);
  // The selection has already changed when this runs, so the text is compared with the one on screen.
  const QString shown = placeholderView() ? placeholderView()->message() : QString();
  if (placeholderString() != shown) emit placeholderStringChanged();
  // Has to come after the editor was shown or hidden above, because it reads that state.
  updateColorAdjustView();
}

void InspectorContentView::stopObserving() {
  // The observations go first, then the list of objects they were made for.
  m_observations.clear();
  m_observed.clear();
}

void InspectorContentView::observeObjects(const QList<ECRef<ECBaseObject>>& objects) {
  // The new set replaces the old one; without this, each rebuild would add another observation per
  // object.
  stopObserving();
  QPointer<InspectorContentView> guard(this);
  // Several objects may announce in one change: the editor is rebuilt once, on the next turn.
  const auto rebuildSoon = [guard](ECObject*, const QString&, const QVariant&, const QVariant&) {
    // If five objects announce in one turn, the first sets the flag and queues a rebuild, and the
    // other four return here.
    if (!guard || guard->m_rebuildPending) return;
    guard->m_rebuildPending = true;
    // Queued even on the same thread, because the rebuild clears m_observations, including the one
    // whose callback is running now.
    QMetaObject::invokeMethod(
        guard.data(),
        [guard] {
          if (!guard) return;
          // Cleared before the rebuild, so that a change announced during it can queue another.
          guard->m_rebuildPending = false;
          // Goes through the full notification rather than updatePropertiesView(), so the base
          // class takes part too.
          guard->selectedObjectsDidChange();
        },
        Qt::QueuedConnection);
  };
  for (const ECRef<ECBaseObject>& o : objects) {
    m_observed.append(o);
    m_observations.emplace_back(o, QStringLiteral("propertyEditDictionaries"), rebuildSoon);
  }
}

void InspectorContentView::adjustPropertyEditorViewSize() {
  fitPropertyEditorToScrollView(m_editor, m_scrollView.data());
}

QString InspectorContentView::placeholderString() const {
  const QList<ECRef<ECBaseObject>> selection = selectedObjects();
  // Mixed classes come first. The hint to select something appears only when the canvas has
  // objects, so an empty canvas shows no text, nor does a selection the editor can display.
  if (!m_sameClass && !selection.isEmpty()) return Localized("_InspectorContentView_MultipleDifferentObjectsSelectedPlaceholder");
  const ECRef<ECDocument> doc = document();
  if (selection.isEmpty() && doc && doc->objectsContainer() && !doc->objectsContainer()->objects().isEmpty())
    return Localized("_InspectorContentView_SelectObjectsPlaceholder");
  return QString();
}

QRect InspectorContentView::rectForPlaceholderString() const {
  QRect r = rect();
  // The text keeps to the space above the colours view: a height of 400 with a colours view of 150
  // leaves 250. The lower bound of 0 covers a colours view taller than this one.
  if (m_colorsView) r.setHeight(std::max(0, r.height() - m_colorsView->height()));
  return r;
}

// --- Colours view ---------------------------------------------------------------------------------------------------

void InspectorContentView::updateColorAdjustView() {
  if (m_tornDown) return;
  const ECRef<ECDocument> doc = document();
  ECObjectsContainer* objects = doc ? doc->objectsContainer() : nullptr;
  // isHidden() reports the editor's own state. !isVisible() would also be true while the
  // inspector's window is not on screen, and the colours would then appear beside an editor that
  // is in use.
  const bool editorHidden = !m_editor || m_editor->isHidden();
  if (editorHidden && objects && ObjectsContainerColorsAdjustView::canShowObjectsContainerColorsAdjustViewInObjectsContainer(objects)) {
    if (!m_colorsView) {
      // The height of 100 is provisional; the real rectangle is set below, once m_colorsView is
      // assigned, because the method that computes it reads that member.
      auto* view = new ObjectsContainerColorsAdjustView(QRect(0, 0, width(), 100), objects, canvasRootLayer(), this);
      view->setObjectName(QStringLiteral("objectsContainerColorsAdjustView"));
      view->setDelegate(this);
      view->setDrawsTopSeparator(true);
      view->setTitle(Localized("_ObjectsContainerColorsAdjustView_ColorsInThisCanvasTitle"));
      view->willBecomeVisible();
      view->show();
      m_colorsView = view;
    }
    const QRect r = rectForObjectsContainerColorsAdjustView();
    // An unchanged rectangle skips the placeholder's update as well, which keeps repeated calls
    // cheap.
    if (m_colorsView->geometry() != r) {
      m_colorsView->setGeometry(r);
      updateFrameOfPlaceholder();
    }
    m_colorsView->raise();
  } else if (ObjectsContainerColorsAdjustView* view = m_colorsView) {
    // Forgotten first, so that calls coming back during removal find no colours view and the
    // placeholder gets its full height again.
    m_colorsView = nullptr;
    view->setDelegate(nullptr);
    view->willBeRemoved();
    view->hide();
    view->deleteLater();
    updateFrameOfPlaceholder();
  }
}

QRect InspectorContentView::rectForObjectsContainerColorsAdjustView() const {
  if (!m_colorsView) return QRect();
  QWidget* area = viewForSubviews();
  const QRect a = area ? area->geometry() : rect();
  // The view is asked for its height at this width, with half the area's height as the second
  // argument, and is then set against the bottom edge. For an area at y 20 with height 400 and an
  // answer of 120, the top is 20 + 400 - 120 = 300 and the bottom edge 420.
  const int h = m_colorsView->requiredHeightForWidth(a.width(), a.height() / 2);
  return QRect(a.x(), a.y() + a.height() - h, a.width(), h);
}

// --- Description rewriting --------------------------------------------------------------------------------------------

QVariantList InspectorContentView::modifyValueEditorsForEmbeddedStylesContentView(const QVariantList& descriptions) {
  // When the styles panel has a place of its own in the window, the embedded copy is removed and
  // the descriptions go back unchanged, so the styles do not appear twice.
  if (MainWindow::subViewPlacementForSubViewClassName(kStylesIdentifier) != PanelPlacement::NotPlaced) {
    if (ContainerView* embedded = m_embeddedStyles) {
      m_embeddedStyles = nullptr;
      embedded->teardown();
      embedded->hide();
      embedded->deleteLater();
    }
    return descriptions;
  }
  if (!m_embeddedStyles) {
    // Made once and kept for later rebuilds; only its document and canvas layer are renewed below.
    auto* embedded = new ContainerView(QRect(0, 0, 300, 500));
    embedded->setObjectName(QStringLiteral("embeddedContainerViewForStylesContentView"));
    embedded->setVibrancyEnabled(false);
    embedded->setContentViewClassNames({QStringLiteral("EmbeddedNonScrollingStylesContentView")});
    m_embeddedStyles = embedded;
  }
  // Renewed on each pass, even for empty descriptions, because the inspector may have moved to
  // another document since the container was made.
  m_embeddedStyles->setDocument(document());
  m_embeddedStyles->setCanvasRootLayer(canvasRootLayer());
  if (descriptions.isEmpty()) return descriptions;
  const QVariant inner = ECValueDescription::embedded(QVariant::fromValue<QWidget*>(m_embeddedStyles.data()));
  QVariantList result = descriptions;
  // Inserted at index 0, so the styles come before the object's own groups. Both spacings are 0
  // because the embedded view fills the group.
  result.insert(0, ECValueDescription::group(kStylesIdentifier, 10000, Localized("_StylesContentView_Title"), {inner})
                       .set(ValueDescriptionKey::InnerLeftAndRightSpacing, 0)
                       .set(ValueDescriptionKey::InnerTopAndBottomSpacing, 0));
  return result;
}

QVariantList InspectorContentView::replacePlaceholderEditorsWithObjectSpecificValueEditorsInDictionaries(const QVariantList& descriptions,
                                                                                                       const ECRef<ECBaseObject>& object) const {
  // The description stores a plain QObject pointer as the button's target, and this method is
  // const, hence the cast.
  QObject* self = const_cast<InspectorContentView*>(this);
  return rewrite(descriptions, [&](const QVariantMap& d) -> std::optional<QVariantMap> {
    const QString type = d.value(ValueDescriptionKey::PlaceholderType).toString();
    // The callback has three answers: the same map keeps an entry, another map replaces it, and
    // nullopt drops it.
    if (type.isEmpty()) return d;
    if (type == kMoviePlaceholder) return std::nullopt;
    for (const PlaceholderButton& b : kPlaceholderButtons) {
      if (type != QLatin1String(b.type)) continue;
      const QString action = QString::fromLatin1(b.action);
      // Without an installed opener the sheet could not appear, so its button is left out.
      if (!openerExistsForAction(action)) return std::nullopt;
      // Starts from an empty map, so none of the placeholder's own keys carry over to the button.
      QVariantMap button;
      button.insert(ValueDescriptionKey::PropertyEditorClassName, kButtonValueEditor);
      button.insert(ValueDescriptionKey::Target, QVariant::fromValue<QObject*>(self));
      button.insert(ValueDescriptionKey::Action, action);
      button.insert(ValueDescriptionKey::Title, Localized(b.titleKey));
      if (action == QLatin1String("editLineDash") && object) {
        // "isInStrokePathMode" wins if the object has both keys. An object with neither gets a
        // button without an enabled key, and only the first selected object is asked.
        if (object->hasKey(QStringLiteral("isInStrokePathMode"))) button.insert(ValueDescriptionKey::ValueEnabledKey, QStringLiteral("isInStrokePathMode"));
        else if (object->hasKey(QStringLiteral("isNotInBrushMode"))) button.insert(ValueDescriptionKey::ValueEnabledKey, QStringLiteral("isNotInBrushMode"));
      } else if (action == QLatin1String("editImageMask")) {
        button.insert(ValueDescriptionKey::IsFullSizeButton, true);
      } else if (action == QLatin1String("editPath")) {
        button.insert(ValueDescriptionKey::ValueEnabledKey, QStringLiteral("isNotInSingleObjectToolMode"));
      }
      return button;
    }
    // Unknown placeholder types stay as they are.
    return d;
  });
}

QVariantList InspectorContentView::prepareSingleObjectToolsModeEditorsWithObjectSpecificValueEditorsInDictionaries(const QVariantList& descriptions) const {
  return ValueDescriptionRewriting::withToolsModeButtonsTargeting(descriptions, const_cast<InspectorContentView*>(this));
}

// --- Tool modes -------------------------------------------------------------------------------------------------------

void InspectorContentView::presentToolModePanelIfNeeded() {
  ECCanvasRootLayer* layer = canvasRootLayer();
  ContainerView* container = containerView();
  // Safe to call at any time: outside a tool mode, or without a layer or container, nothing
  // changes.
  if (!layer || !container || !layer->isInSingleObjectToolMode()) return;
  const QString name = contentViewClassNameForSingleObjectToolsMode(layer->requestedSingleObjectToolsMode());
  if (name.isEmpty()) return;
  // If the registry returns no panel for the name, the container's current rollover view stays as
  // it is.
  BaseContainerContentView* panel = ContainerViewContentRegistry::createContentView(name, container);
  if (panel) container->setCurrentRolloverContentView(panel);
}

void InspectorContentView::canvasDidEnterSingleObjectToolsMode() {
  BaseContainerContentView::canvasDidEnterSingleObjectToolsMode();
  presentToolModePanelIfNeeded();
}

void InspectorContentView::canvasDidExitSingleObjectToolsMode() {
  BaseContainerContentView::canvasDidExitSingleObjectToolsMode();
  // Clears the rollover view without asking whether a panel was presented for this mode.
  if (ContainerView* container = containerView()) container->setCurrentRolloverContentView(nullptr);
}

// --- Teardown ---------------------------------------------------------------------------------------------------------

void InspectorContentView::teardown() {
  if (m_tornDown) return;
  // Set before anything is released, so update calls arriving during teardown return early. A
  // rebuild still waiting in the event queue is stopped by the same flag.
  m_tornDown = true;
  stopObserving();
  if (ObjectsContainerColorsAdjustView* view = m_colorsView) {
    m_colorsView = nullptr;
    view->setDelegate(nullptr);
    view->willBeRemoved();
    view->hide();
    view->deleteLater();
  }
  if (PropertyEditorView* editor = m_editor) {
    m_editor = nullptr;
    // Targets and descriptions are emptied while the editor still works, so it lets go of the
    // objects before its delegate is cut and it is torn down.
    editor->setAdditionalValueTargets({}, {});
    editor->rebuildForValueDescriptionProperties({}, nullptr, false);
    editor->setDelegate(nullptr);
    editor->teardown();
  }
  // Comes after the editor was emptied, because the editor's descriptions may carry a pointer to
  // this very widget.
  if (ContainerView* embedded = m_embeddedStyles) {
    m_embeddedStyles = nullptr;
    embedded->teardown();
    embedded->hide();
    embedded->deleteLater();
  }
  if (QScrollArea* scroll = m_scrollView) {
    m_scrollView = nullptr;
    scroll->hide();
    scroll->deleteLater();
  }
  // The base class goes last, after this class has released its own views.
  BaseContainerContentView::teardown();
}
