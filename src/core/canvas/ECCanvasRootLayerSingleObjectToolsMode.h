#pragma once
// Single-object tool modes: the tools a mode offers to the edit-tool panel, and the canvas side of a mode
// (its handles, its mouse handling, its own sub-selection).
//
// The root layer hands mouse input to the mode first; a mode answers whether it took the event. Points
// handed to a mode are canvas points (y down); its overlay is drawn in view coordinates with the layer's
// conversions. A drag that a mode takes is one undo step: the mode edits with registration off while the
// pointer moves and registers the end state once on mouse-up (ECCanvasToolDrag helps with that).

#include "ECObject.h"
#include "ECTypes.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class ECBaseObject;
class ECCanvasRootLayer;
class QPainter;

/// A part of a tool mode's overlay: the view rectangle it draws within, and a digest of what it draws there.
/// Two parts with the same rectangle and digest draw the same.
struct ECToolModeOverlayPart {
  QRectF viewBounds;
  size_t digest = 0;
  bool operator==(const ECToolModeOverlayPart&) const = default;
};

/// A tool of a mode's tool strip: compared by identifier; the icon is a template mask the panel recolours.
class ECCanvasRootLayerSingleObjectTool {
 public:
  ECCanvasRootLayerSingleObjectTool(QString identifier, QString label, QImage icon = {})
      : m_identifier(std::move(identifier)), m_label(std::move(label)), m_icon(std::move(icon)) {}
  QString identifier() const { return m_identifier; }
  QString label() const { return m_label; }
  QImage icon() const { return m_icon; }

 private:
  QString m_identifier;
  QString m_label;
  QImage m_icon;
};
using ECCanvasRootLayerSingleObjectToolRef = ECRef<ECCanvasRootLayerSingleObjectTool>;

class ECCanvasRootLayerSingleObjectToolsModeProtocol {
 public:
  virtual ~ECCanvasRootLayerSingleObjectToolsModeProtocol() = default;

  // --- Edit-tool panel -------------------------------------------------------------------------------------
  /// The same tool objects on every call.
  virtual QList<ECCanvasRootLayerSingleObjectToolRef> availableTools() const { return {}; }
  /// {"title": QString, "actionString": QString, "target": object}; performToolAction runs one.
  virtual QList<QVariantMap> availableToolActions() const { return {}; }
  virtual QString toolIdentifierToSelectFirst() const { return {}; }
  /// The value descriptions of the mode's current sub-selection (observable under this key on the mode
  /// object); empty for modes without one.
  virtual QVariantList customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(ECCanvasRootLayer* layer) const {
    return {};
  }
  /// The first is the editor's target, the others further targets with the same descriptions.
  virtual QList<ECObjectRef> objectsForCustomPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(
      ECCanvasRootLayer* layer) const {
    return {};
  }
  /// Unknown strings are ignored.
  virtual void performToolAction(const QString& actionString) {}

  // --- Canvas side (ours) ----------------------------------------------------------------------------------
  /// The object the mode edits; the layer leaves the mode when it leaves the container.
  virtual ECBaseObject* toolModeObject() const = 0;
  /// Handles and outlines above everything, in view coordinates.
  virtual void drawToolModeOverlay(ECCanvasRootLayer& layer, QPainter& painter) const {}
  /// The view rectangle the overlay stays within; none = it may draw anywhere (a drag step repaints the view).
  virtual std::optional<QRectF> toolModeOverlayViewBounds(const ECCanvasRootLayer& layer) const { return std::nullopt; }
  /// The overlay in parts, for a mode whose steps change a few of many (a letter's box among a text's): the
  /// layer then repaints only the parts that changed, where they were and where they are. None = the mode
  /// tells its bounds only.
  virtual std::optional<QList<ECToolModeOverlayPart>> toolModeOverlayViewParts(const ECCanvasRootLayer& layer) const {
    return std::nullopt;
  }
  /// True when the mode takes the click (and the drag that follows).
  virtual bool toolModeMouseDown(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags, int clickCount) {
    return false;
  }
  virtual void toolModeMouseDragged(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) {}
  virtual void toolModeMouseUp(ECCanvasRootLayer& layer, const QPointF& canvasPoint, ECModifierFlags flags) {}
  /// Puts back what the running drag changed, registering nothing; true when a drag was running.
  virtual bool toolModeCancelDrag() { return false; }
  virtual std::optional<Qt::CursorShape> toolModeCursorAtPoint(ECCanvasRootLayer& layer, const QPointF& canvasPoint,
                                                               ECModifierFlags flags) const {
    return std::nullopt;
  }
  /// Deletes the mode's own sub-selection; false when there is none (the layer then does nothing).
  virtual bool toolModeDeleteSelection() { return false; }
  /// Nudges the sub-selection by delta canvas points; false when there is nothing to nudge.
  virtual bool toolModeNudge(const QPointF& delta) { return false; }
  /// The layer's currentTool changed (empty = the default behaviour).
  virtual void toolModeDidChangeCurrentTool(const QString& identifier) {}
  /// The layer leaves the mode.
  virtual void toolModeWillExit() {}
};
