#pragma once
// What a root layer tells the views and panels that show it. Several weak delegates per layer; a
// delegate that goes away removes itself from every layer it was added to.

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <optional>

class ECCanvasRootLayer;

class ECCanvasRootLayerProtocol {
 public:
  virtual ~ECCanvasRootLayerProtocol();

  /// After every change of the layer's selectedObjects.
  virtual void selectedObjectsDidChange() = 0;
  /// After a change of minimumSize (zoom, canvas size, rulers); within setZoomFactor before the next call.
  virtual void canvasRootLayerMinimumSizeChanged() = 0;
  /// Within setZoomFactor, after canvasRootLayerMinimumSizeChanged.
  virtual void canvasRootLayerDidChangeZoomFactor(ECCanvasRootLayer* layer, double from, double to) = 0;

  /// The part of the layer the view shows, in view coordinates; none = not answered.
  virtual std::optional<QRectF> currentlyVisibleRectForCanvasRootLayer(ECCanvasRootLayer* layer) { return std::nullopt; }
  /// The pointer in view coordinates; none when it is outside the visible rectangle.
  virtual std::optional<QPointF> currentMousePositionForCanvasRootLayer(ECCanvasRootLayer* layer) { return std::nullopt; }
  virtual void canvasRootLayerDidEnterSingleObjectToolMode(ECCanvasRootLayer* layer) {}
  virtual void canvasRootLayerDidExitSingleObjectToolMode(ECCanvasRootLayer* layer) {}

 private:
  friend class ECCanvasRootLayer;
  QList<QPointer<ECCanvasRootLayer>> m_layers;
};
