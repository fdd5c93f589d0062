// The document's commands that put new objects on the canvas: shapes, texts, paths, instances, clip art
// and backgrounds. The container places each object; the document selects it and asks the layers panel to
// reveal it.
#include "Alert.h"
#include "LayersContentView.h"
#include "ECArcObject.h"
#include "ECArrowObject.h"
#include "ECAtomObject.h"
#include "ECBackgroundObject.h"
#include "ECCanvasRootLayer.h"
#include "ECClipartManager.h"
#include "ECCloudObject.h"
#include "ECCogwheelObject.h"
#include "ECColor.h"
#include "ECColorsContainer.h"
#include "ECCrownObject.h"
#include "ECDotCircleObject.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECFilterPreset.h"
#include "ECFlowerObject.h"
#include "ECGradient.h"
#include "ECInstanceObject.h"
#include "ECLineObject.h"
#include "ECLoopedRectObject.h"
#include "ECNotificationCenter.h"
#include "ECPathClipartObject.h"
#include "ECPathObject.h"
#include "ECRadioactiveObject.h"
#include "ECRectObject.h"
#include "ECRegularConvexObject.h"
#include "ECShineObject.h"
#include "ECSnowFlakeObject.h"
#include "ECSpiderWebObject.h"
#include "ECStarObject.h"
#include "ECStrokedEllipseObject.h"
#include "ECStrokedRectObject.h"
#include "ECStrokedTriangleObject.h"
#include "ECTextBoxObject.h"
#include "ECTextObject.h"
#include "ECTriangleObject.h"
#include "ECUndoManager.h"
#include "ECUserDefaults.h"
#include "ECWaveObject.h"
#include "ECWhirlObject.h"
#include "Localized.h"
#include "MyDocument.h"
#include "OVRandomHelper.h"
#include "ToolkitSettings.h"

#include <algorithm>

namespace {
// Shapes and texts: into the selection's group, standard size, centred, properties of the last similar object.
ECObjectPlacementFlags standardAddFlags() {
  // Returned by value, so a command can switch off single flags for its own object, as addPath and
  // addInstance do, without touching the rest.
  ECObjectPlacementFlags flags;
  flags.addToCurrentSelectionsSuperObject = true;
  flags.setStandardSize = true;
  flags.centerInCanvasVisibleRect = true;
  flags.copyPropertiesFromRecentlyCreatedSimilarObject = true;
  return flags;
}

// The first opaque colour, most used first, that is neither nearly black nor nearly white.
ECRef<ECColor> backgroundBaseColor(ECColorsContainer* colors) {
  // The sum of the three components stands for brightness and runs from 0 to 3. Both limits are
  // excluded: a grey of 0.08 (sum 0.24) is too dark, one of 0.85 (sum 2.55) too light, while pure
  // red (sum 1) passes. Null means that no colour qualifies, and the caller then has to find
  // another style.
  if (!colors) return nullptr;
  for (const auto& c : colors->colorsSortedByUsage()) {
    if (!c || !c->isOpaque()) continue;
    const double sum = double(c->r()) + c->g() + c->b();
    if (sum > 0.25 && sum < 2.5) return c;
  }
  return nullptr;
}

// Components are clamped: a light gradient from a dark base multiplies them by up to 3.
QColor scaledColor(const ECColor& base, double k) {
  // QColor::fromRgbF expects components from 0 to 1. A base component of 0.6 times 3 gives 1.8 and
  // is cut to 1, which can shift the hue a little towards the components that were not cut. The
  // result is fully opaque whatever the base was.
  auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
  return QColor::fromRgbF(float(clamp01(base.r() * k)), float(clamp01(base.g() * k)), float(clamp01(base.b() * k)), 1.0f);
}
}  // namespace

// Null while the document has no main window, so each user of the layer has to test it.
ECCanvasRootLayer* MyDocument::canvasRootLayer() const { return m_mainWindow ? m_mainWindow->canvasRootLayer() : nullptr; }

// Only places the object; selecting it and opening an undo group are up to the caller. Without a
// container or an object it returns silently, which is why selectAndReveal checks for itself that
// the object arrived.
void MyDocument::addNewObject(const ECRef<ECBaseObject>& object, const ECObjectPlacementFlags& flags, std::optional<QPointF> dropPoint) {
  ECObjectsContainer* container = objectsContainer();
  if (!container || !object) return;
  ECObjectPlacementContext context = ECObjectsContainer::placementContextOfCanvasRootLayer(canvasRootLayer());
  // Without a drop point this stays empty, and the position is left to the flags, such as
  // centerInCanvasVisibleRect.
  context.centre = dropPoint;
  container->addNewlyCreatedObject(object, context, flags);
}

void MyDocument::selectAndReveal(const ECRef<ECBaseObject>& object, bool reveal) {
  // An object that did not end up in the container must not become selected, so membership is
  // tested first. The current selection is then left as it is.
  if (!object || !objectsContainer() || !objectsContainer()->containsObject(object.get())) return;
  if (ECCanvasRootLayer* layer = canvasRootLayer()) layer->setSelectedObjects(ECBaseObjectList{object});
  if (reveal) {
    // The key's value is wrapped as an ECObjectRef, not as the derived pointer type. A QVariant is
    // read back by its stored type, so posters and receivers have to agree on this one.
    ECNotificationCenter::defaultCenter()->post(LayersContentViewRevealObjectNotificationName, objectsContainer(),
                                                {{LayersContentViewRevealObjectKey, QVariant::fromValue(ECObjectRef(object))}});
  }
}

// The common path of the shape and text commands: create, place, select, reveal. The body is
// visible in this source file only, so a command for a further type belongs here too. T needs a
// constructor that takes the container.
template <typename T> void MyDocument::addStandardObject() {
  if (!objectsContainer()) return;
  // Opened before the object is made and closed when the function returns, so that all the changes
  // in between undo as one step.
  ECUndoGroupGuard group(objectsContainer()->undoManager());
  const auto object = std::make_shared<T>(objectsContainer());
  addNewObject(object, standardAddFlags());
  selectAndReveal(object);
}

void MyDocument::addRect(QObject*) { addStandardObject<ECRectObject>(); }
void MyDocument::addStrokedRect(QObject*) { addStandardObject<ECStrokedRectObject>(); }
void MyDocument::addTriangle(QObject*) { addStandardObject<ECTriangleObject>(); }
void MyDocument::addStrokedTriangle(QObject*) { addStandardObject<ECStrokedTriangleObject>(); }
void MyDocument::addEllipse(QObject*) { addStandardObject<ECEllipseObject>(); }
void MyDocument::addStrokedEllipse(QObject*) { addStandardObject<ECStrokedEllipseObject>(); }
void MyDocument::addLine(QObject*) { addStandardObject<ECLineObject>(); }
void MyDocument::addStar(QObject*) { addStandardObject<ECStarObject>(); }
void MyDocument::addShine(QObject*) { addStandardObject<ECShineObject>(); }
void MyDocument::addFlower(QObject*) { addStandardObject<ECFlowerObject>(); }
void MyDocument::addCogwheel(QObject*) { addStandardObject<ECCogwheelObject>(); }
void MyDocument::addCloud(QObject*) { addStandardObject<ECCloudObject>(); }
void MyDocument::addRadioactive(QObject*) { addStandardObject<ECRadioactiveObject>(); }
void MyDocument::addRegularConvex(QObject*) { addStandardObject<ECRegularConvexObject>(); }
void MyDocument::addDotCircle(QObject*) { addStandardObject<ECDotCircleObject>(); }
void MyDocument::addLoopedRect(QObject*) { addStandardObject<ECLoopedRectObject>(); }
void MyDocument::addCrown(QObject*) { addStandardObject<ECCrownObject>(); }
void MyDocument::addAtom(QObject*) { addStandardObject<ECAtomObject>(); }
void MyDocument::addSnowFlake(QObject*) { addStandardObject<ECSnowFlakeObject>(); }
void MyDocument::addWave(QObject*) { addStandardObject<ECWaveObject>(); }
void MyDocument::addSpiderWeb(QObject*) { addStandardObject<ECSpiderWebObject>(); }
void MyDocument::addWhirl(QObject*) { addStandardObject<ECWhirlObject>(); }
void MyDocument::addArc(QObject*) { addStandardObject<ECArcObject>(); }
void MyDocument::addArrow(QObject*) { addStandardObject<ECArrowObject>(); }
void MyDocument::addText(QObject*) { addStandardObject<ECTextObject>(); }
void MyDocument::addTextBox(QObject*) { addStandardObject<ECTextBoxObject>(); }

// Differs from addStandardObject in two ways: the path gets no standard size, since its extent
// comes from the nodes drawn next, and the canvas goes straight into drawing.
void MyDocument::addPath(QObject*) {
  if (!objectsContainer()) return;
  ECUndoGroupGuard group(objectsContainer()->undoManager());
  const auto path = std::make_shared<ECPathObject>(objectsContainer());
  ECObjectPlacementFlags flags = standardAddFlags();
  flags.setStandardSize = false;
  addNewObject(path, flags);
  selectAndReveal(path);
  // Drawn at once: leaving the mode before the path has two nodes takes it back.
  if (ECCanvasRootLayer* layer = canvasRootLayer()) layer->enterSingleObjectToolModeForNewPath(path);
}

void MyDocument::addInstance(QObject*) {
  ECCanvasRootLayer* layer = canvasRootLayer();
  // An instance needs exactly one object to refer to. With none or several selected the command
  // does nothing, without a beep.
  if (!objectsContainer() || !layer || layer->selectedObjects().size() != 1) return;
  // Kept as a strong reference, because selectAndReveal below replaces the selection it was taken
  // from.
  const ECRef<ECBaseObject> root = layer->selectedObjects().first();
  ECUndoGroupGuard group(objectsContainer()->undoManager());
  // Still outside the container at this point, so the refusal below can simply drop it.
  const auto instance = std::make_shared<ECInstanceObject>(objectsContainer());
  // Backgrounds, embeds and instances that lead back to the candidate cannot be roots.
  if (!ECInstanceObject::isRootObjectValidForInstanceObject(root.get()) || !instance->setRootObjectOfInstance(root)) {
    beep();
    return;
  }
  ECObjectPlacementFlags flags = standardAddFlags();
  // The one flag that sets instances apart from shapes: their placement does not scale with the
  // canvas zoom.
  flags.scaleAccordingToCanvasZoom = false;
  addNewObject(instance, flags);
  selectAndReveal(instance);
}

void MyDocument::addClipart(QObject*) {
  ECObjectsContainer* container = objectsContainer();
  if (!container) return;
  const QString category = ToolkitSettings::lastClipartCategory.stringValue();
  // Can come back null, which the next two tests sort out. Only a remembered category without any
  // symbols leads to a second try; a category that has symbols but yielded no object goes straight
  // to the beep.
  ECRef<ECPathClipartObject> clipart = ECClipartManager::randomClipartECObjectInCategoryWithNameKey(category);
  // A category remembered from an older library: pick from all rather than never adding anything.
  if (!clipart && !category.isEmpty() && ECClipartManager::symbolsInCategory(category).isEmpty()) {
    clipart = ECClipartManager::randomClipartECObjectInCategoryWithNameKey(QString());
  }
  if (!clipart) {
    beep();
    return;
  }
  // Opened only once there is an object to add, so a failed pick leaves no empty undo group.
  ECUndoGroupGuard group(container->undoManager());
  container->addNewlyCreatedObject(clipart, canvasRootLayer());
  selectAndReveal(clipart);
  // The tool mode works on an object on the canvas, so it is entered only if the container really
  // took the clip art.
  if (ECCanvasRootLayer* layer = canvasRootLayer(); layer && container->containsObject(clipart.get())) {
    layer->enterSingleObjectToolModeForObject(clipart);
  }
}

void MyDocument::addBackground(QObject*) {
  ECObjectsContainer* container = objectsContainer();
  if (!container) return;
  // The first background goes in without a question. Any further one is allowed too, but only
  // after the user confirms.
  const bool hasBackground = std::any_of(container->objects().begin(), container->objects().end(), [](const ECBaseObjectRef& o) {
    return o && o->isKindOf(ECBackgroundObject::staticClassInfo());
  });
  if (!hasBackground) {
    finallyAddBackground();
    return;
  }
  auto* alert = new Alert;
  alert->setMessageText(Localized("_MoreThanOneBackgroundAlertMessage"));
  alert->setInformativeText(Localized("_MoreThanOneBackgroundAlertInformative"));
  alert->addButtonWithTitle(Localized("_Common_Add"));
  alert->addButtonWithTitle(Localized("_Common_Cancel"), Alert::ButtonKind::Cancel);
  // The answer comes after this method has returned, and the document may be closed by then. The
  // weak pointer turns a late answer into nothing.
  QPointer<MyDocument> self(this);
  alert->beginSheetModalForWindow(m_mainWindow, [self](int response) {
    if (self && response == Alert::FirstButtonReturn) self->finallyAddBackground();
  });
}

// Adds the background and then gives it a look: a gradient from a colour already used in the
// document or, if none fits, a random preset. The guard spans both parts, so undo takes back the
// background together with its style.
void MyDocument::finallyAddBackground() {
  ECObjectsContainer* container = objectsContainer();
  if (!container) return;
  ECUndoGroupGuard group(container->undoManager());
  const auto background = ECBackgroundObject::backgroundWithDefaultStyle(container);
  container->addNewlyCreatedObject(background);
  // Moves the background to index 0, ahead of the other objects in the container's order. It has
  // to be in the container before it can be reordered, hence after the add.
  container->reorderObject(background, 0);
  selectAndReveal(background);

  if (const ECRef<ECColor> base = backgroundBaseColor(container->colorsContainer())) {
    const double sum = double(base->r()) + base->g() + base->b();
    // A light base gives a darker gradient, a dark base a lighter one.
    const double k1 = sum >= 1.0 ? 0.5 : 3.0;
    // A light base of 0.8, 0.6, 0.4 (sum 1.8) gives 0.4, 0.3, 0.2 at position 1 and 0.2, 0.15, 0.1
    // at position 0. A dark one of 0.3, 0.2, 0.1 (sum 0.6) gives 0.9, 0.6, 0.3 and 0.6, 0.4, 0.2.
    // A sum of exactly 1 counts as light.
    const double k2 = sum >= 1.0 ? 0.25 : 2.0;
    const auto fill = std::make_shared<ECFillWithGradientFilter>(background.get());
    const ECGradientRef gradient = fill->gradient();
    // The background stays in the document without a gradient; the presets below are not tried in
    // this case.
    if (!gradient) return;
    while (!gradient->gradientSteps().isEmpty()) gradient->removeGradientStep(gradient->gradientSteps().last());
    // The steps the new filter came with are gone by now, so the gradient consists of exactly the
    // two added here.
    const ECGradientStepRef first = gradient->addGradientStep();
    first->setPosition(1.0f);
    first->setColor(scaledColor(*base, k1));
    const ECGradientStepRef second = gradient->addGradientStep();
    second->setPosition(0.0f);
    second->setColor(scaledColor(*base, k2));
    // Attached only when both steps are set, so the background never shows a half-built gradient.
    background->addFilter(fill);
    return;
  }
  const QList<QVariantMap> categories = ECFilterPreset::allFilterPresetsValidForObjects({background}, false);
  // There is no valid random index into an empty list, so both lists are tested before one is
  // drawn.
  if (categories.isEmpty()) return;
  // The category is drawn first and the preset within it second, so a preset in a small category
  // comes up more often than one in a large category.
  const QVariantMap category = categories.at(int(OVRandomHelper::randomIndexBelow(categories.size())));
  const QVariantList presets = category.value(QStringLiteral("filterPresets")).toList();
  if (presets.isEmpty()) return;
  const auto preset = ecObjectFromVariant<ECFilterPreset>(presets.at(int(OVRandomHelper::randomIndexBelow(presets.size()))));
  // The entry may not convert to a preset; the background then keeps its default style.
  if (preset) preset->applyToObject(background);
}

void MyDocument::addMovie(QObject*) {}

void MyDocument::addMoviePanelDidEnd(const QList<QUrl>&, int, void*) {}
