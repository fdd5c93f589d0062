// Entering and leaving the single-object tool modes.

#include "ECBaseTextObject.h"
#include "ECCanvasRootLayer.h"
#include "ECCanvasRootLayerPrivate.h"
#include "ECFillFilters.h"
#include "ECGradientSingleObjectToolsModeAdaptor.h"
#include "ECObjectsContainer.h"
#include "ECPathSingleObjectToolsModeAdaptor.h"
#include "ECPatternSingleObjectToolsModeAdaptor.h"
#include "ECTextAndClipartToolsModes.h"
#include "ECTextContainer.h"
#include "ECUndoManager.h"
#include "ECUndoManager.h"

namespace {
// Clip art and generated patterns: objects that take a path of their own.
bool takesPath(const ECObject& o) {
  // The class name must match exactly; an object with any other class name counts only if it has
  // the pathRef key.
  return o.className() == QLatin1String("ECPathClipartObject") || o.hasKey(QStringLiteral("pathRef"));
}
}  // namespace

// Tries the casts in turn and the first match decides the mode and its kind, 0 to 4. Members
// change only once the object has passed every check, so a refused object leaves the mode and any
// drag as they were.
void ECCanvasRootLayer::enterSingleObjectToolModeForObject(const ECObjectRef& object) {
  if (!object || !m_container || !m_userEditible) return;
  std::shared_ptr<ECCanvasRootLayerSingleObjectToolsModeProtocol> mode;
  ECObjectRef modeObject;
  ECBaseObjectRef edited;
  int kind = -1;
  if (auto path = std::dynamic_pointer_cast<ECPathObject>(object)) {
    auto adaptor = std::make_shared<ECPathSingleObjectToolsModeAdaptor>(path);
    mode = adaptor;
    modeObject = adaptor;
    edited = path;
    kind = 0;
  } else if (auto gradient = std::dynamic_pointer_cast<ECFillWithGradientFilter>(object)) {
    auto adaptor = std::make_shared<ECGradientSingleObjectToolsModeAdaptor>(gradient);
    mode = adaptor;
    modeObject = adaptor;
    kind = 1;
  } else if (auto pattern = std::dynamic_pointer_cast<ECFillWithPatternFilter>(object)) {
    auto adaptor = std::make_shared<ECPatternSingleObjectToolsModeAdaptor>(pattern);
    mode = adaptor;
    modeObject = adaptor;
    kind = 2;
  } else if (auto text = std::dynamic_pointer_cast<ECBaseTextObject>(object)) {
    mode = std::make_shared<ECTextContainerToolsMode>(text);
    modeObject = text->textContainer();
    edited = text;
    kind = 3;
  } else if (auto textContainer = std::dynamic_pointer_cast<ECTextContainer>(object)) {
    // A text container is edited through the text that is its delegate, giving the same kind 3
    // mode as entering by the text itself.
    auto* owner = dynamic_cast<ECBaseTextObject*>(textContainer->delegate());
    if (!owner) return;
    auto text = owner->sharedAs<ECBaseTextObject>();
    mode = std::make_shared<ECTextContainerToolsMode>(text);
    modeObject = textContainer;
    edited = text;
    kind = 3;
  } else if (auto base = std::dynamic_pointer_cast<ECBaseObject>(object); base && takesPath(*base)) {
    mode = std::make_shared<ECPathTakingObjectToolsMode>(base);
    modeObject = base;
    edited = base;
    kind = 4;
  }
  if (!mode) return;
  // The edited object must be on this canvas.
  ECBaseObject* target = mode->toolModeObject();
  if (!target || !m_container->containsObject(target)) return;
  // Must come before the exit below, which would otherwise finish a tool drag with
  // finishDrag(true) instead of cancelling it.
  if (m_drag) cancelCurrentMouseAction();
  if (m_toolMode) exitSingleObjectToolMode();

  // All three are set before anything is announced, because the observed properties are computed
  // from them.
  m_toolMode = mode;
  m_toolModeObject = modeObject;
  m_toolModeKind = kind;
  applySelection({target->sharedAs<ECBaseObject>()});
  setToolModeMarkers(true);
  // The fixed old values also hold when switching from another mode: the exit above has already
  // reset the kind to -1.
  announceChange(QStringLiteral("isInSingleObjectToolMode"), false);
  announceChange(QStringLiteral("isNotInSingleObjectToolMode"), true);
  announceChange(QStringLiteral("requestedSingleObjectToolsMode"), -1);
  // The first tool of the mode becomes current.
  ECCanvasRootLayerSingleObjectToolRef first;
  // If no available tool has this identifier, first stays null: the mode starts without a current
  // tool and is told an empty identifier.
  const QString firstId = mode->toolIdentifierToSelectFirst();
  for (const auto& t : mode->availableTools()) {
    if (t->identifier() == firstId) first = t;
  }
  const auto oldTool = m_currentTool;
  m_currentTool = first;
  mode->toolModeDidChangeCurrentTool(first ? first->identifier() : QString());
  announceChange(QStringLiteral("currentTool"), QVariant::fromValue(oldTool));
  // Delegates may unregister during the calls, so a copy is walked and each one is checked against
  // the live list first.
  const auto snapshot = m_delegates;
  for (auto* d : snapshot) {
    if (m_delegates.contains(d)) d->canvasRootLayerDidEnterSingleObjectToolMode(this);
  }
  setNeedsDisplay();
}

void ECCanvasRootLayer::enterSingleObjectToolModeForNewPath(const ECBaseObjectRef& path) {
  if (!std::dynamic_pointer_cast<ECPathObject>(path)) return;
  enterSingleObjectToolModeForObject(path);
  // Entering may have been refused, so the path is remembered only if the mode is really on it.
  // This has to follow the entry, since leaving a previous mode clears m_newPath.
  if (m_toolModeKind == 0 && m_toolMode && m_toolMode->toolModeObject() == path.get()) m_newPath = path;
}

void ECCanvasRootLayer::exitSingleObjectToolMode() {
  if (!m_toolMode) return;
  // Taken and cleared up front; the local reference keeps the path alive until the check at the
  // end.
  const auto newPath = std::dynamic_pointer_cast<ECPathObject>(m_newPath.lock());
  m_newPath.reset();
  // A tool drag is finished while the mode is still set.
  if (m_drag && m_drag->kind == DragState::ToolMode) finishDrag(true);
  // This copy keeps the mode alive after the member is reset.
  const auto mode = m_toolMode;
  mode->toolModeWillExit();
  const int oldKind = m_toolModeKind;
  m_toolMode.reset();
  m_toolModeObject.reset();
  m_toolModeKind = -1;
  const auto oldTool = m_currentTool;
  m_currentTool.reset();
  setToolModeMarkers(false);
  announceChange(QStringLiteral("isInSingleObjectToolMode"), true);
  announceChange(QStringLiteral("isNotInSingleObjectToolMode"), false);
  announceChange(QStringLiteral("requestedSingleObjectToolsMode"), oldKind);
  announceChange(QStringLiteral("currentTool"), QVariant::fromValue(oldTool));
  const auto snapshot = m_delegates;
  for (auto* d : snapshot) {
    if (m_delegates.contains(d)) d->canvasRootLayerDidExitSingleObjectToolMode(this);
  }
  setNeedsDisplay();
  // The path may have left the canvas already, for instance by undo, which itself ends the mode
  // through containerDidChange.
  if (newPath && m_container && m_container->containsObject(newPath.get())) {
    int nodes = 0;
    for (const auto& s : newPath->subpaths()) nodes += int(s.nodes.size());
    // Nodes are summed over all subpaths: a single node gives 1 and the path goes, while two
    // subpaths of one node each give 2 and it stays.
    if (nodes < 2) {
      // Taken out as if never added: its addition and every edit of it leave the undo history.
      {
        ECUndoRegistrationDisabler off(undoManager());
        m_container->removeObject(newPath);
      }
      if (ECUndoManager* manager = undoManager()) manager->removeAllActionsWithTarget(newPath.get());
    }
  }
}

void ECCanvasRootLayer::setToolModeMarkers(bool inMode) {
  if (!m_container) return;
  // View state: no undo step.
  ECUndoRegistrationDisabler off(undoManager());
  for (const auto& o : m_container->allObjectsIncludingSubObjects()) {
    // The marker is the inverse of inMode, so equality means it is out of date; objects already
    // marked correctly are not written.
    if (o->isNotInSingleObjectToolMode() == inMode) o->setIsNotInSingleObjectToolMode(!inMode);
  }
}

// A null tool clears the current one; a tool the mode does not offer is ignored.
void ECCanvasRootLayer::setCurrentTool(const ECCanvasRootLayerSingleObjectToolRef& tool) {
  if (!m_toolMode) return;
  ECCanvasRootLayerSingleObjectToolRef chosen;
  if (tool) {
    // Only the mode's own tools (by identifier: the panel may hold equal copies).
    for (const auto& t : m_toolMode->availableTools()) {
      if (t->identifier() == tool->identifier()) chosen = t;
    }
    if (!chosen) return;
  }
  // Compares pointers, which is why chosen is the mode's own instance and not the one passed in.
  if (chosen == m_currentTool) return;
  const auto old = m_currentTool;
  m_currentTool = chosen;
  m_toolMode->toolModeDidChangeCurrentTool(chosen ? chosen->identifier() : QString());
  announceChange(QStringLiteral("currentTool"), QVariant::fromValue(old));
  setNeedsDisplay();
}

// The full redraw also records the mode's overlay parts afresh, which later partial repaints are
// compared with.
void ECCanvasRootLayer::toolModeSelectionDidChange() { setNeedsDisplay(); }
