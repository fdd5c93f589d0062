#pragma once
// Retained drawing in layers: a tree of PaintLayers painted by one LayerHostWidget.
//
// Geometry, y down, in points. A layer's own coordinates are those of its bounds (usually origin 0, 0); its
// position is where its anchor point (unit coordinates of the bounds, 0.5, 0.5 by default) sits in the
// superlayer's coordinates, and its transform turns it about that point. The root layer's superlayer is
// the host widget, whose size the root layer follows.
//
// Painting order of one layer: shadow image, background (rounded by the corner radius), contents image
// (placed by its gravity and scale), the paint function, then the sublayers in order. Mask and
// masksToBounds clip the layer and its sublayers; opacities multiply down the tree.
//
// Animations (QVariantAnimation): model values change at once; a running animation shows its values
// (presentationValue) until it ends, and then the model again, unless keepsFinalValue sets the model to
// the final value. Animatable properties: "position", "bounds", "anchorPoint", "transform", "opacity",
// "backgroundColor", "cornerRadius", "shadowOpacity".
// - Implicit animations: setting an animatable property of a layer that has a superlayer animates from
//   what is shown to the new value, with the duration (0.25 s) and timing of the innermost
//   LayerTransaction, unless it disables actions. A sublayer added to a layer in a tree fades in.
// - Nothing animates while the user turned interface animations off: values jump to their ends.
// - Every completion runs queued, also for an animation that was replaced or removed (not those of a
//   destroyed layer).
// The host repaints only the rectangles that changed. Main thread only.

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTransform>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

#include "Animator.h"

class LayerHostWidget;
class QVariantAnimation;

/// Where contents smaller or larger than the bounds go.
enum class LayerContentsGravity {
  Resize,
  ResizeAspect,
  ResizeAspectFill,
  Center,
  Top,
  Bottom,
  Left,
  Right,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight
};

/// How contents drawn at another size are sampled: bilinearly, or (trilinear) from a chain of halved copies,
/// blending the two copies nearest the drawn size, so that fine detail shrunk a lot neither shimmers nor
/// drops out.
enum class LayerContentsFilter { Linear, Trilinear };

/// An explicit animation of one property: a basic one from → to, or key frames (time 0…1 → value).
struct LayerAnimation {
  QByteArray property;
  QVariant from;  // invalid: what is shown now
  QVariant to;    // invalid: the model value
  QList<QPair<qreal, QVariant>> keyFrames;
  double duration = Animator::kDefaultDuration;
  /// Seconds from now until it starts; meanwhile the first value is shown (fill backwards).
  double beginTime = 0;
  TimingFunction timing = TimingFunction::Default;
  int loopCount = 1;  // -1 for ever
  bool keepsFinalValue = false;
  std::function<void()> completion;
};

class PaintLayer : public QObject {
  Q_OBJECT
  Q_PROPERTY(QPointF position READ position WRITE setPosition)
  Q_PROPERTY(QRectF bounds READ bounds WRITE setBounds)
  Q_PROPERTY(QPointF anchorPoint READ anchorPoint WRITE setAnchorPoint)
  Q_PROPERTY(QTransform transform READ transform WRITE setTransform)
  Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
  Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
  Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius)
  Q_PROPERTY(qreal shadowOpacity READ shadowOpacity WRITE setShadowOpacity)
 public:
  explicit PaintLayer(QObject* parent = nullptr);
  ~PaintLayer() override;

  QPointF position() const { return m_position; }
  void setPosition(const QPointF& position);
  QRectF bounds() const { return m_bounds; }
  void setBounds(const QRectF& bounds);
  QPointF anchorPoint() const { return m_anchor; }
  void setAnchorPoint(const QPointF& unitPoint);
  QTransform transform() const { return m_transform; }
  void setTransform(const QTransform& transform);
  /// The rectangle the bounds cover in the superlayer; setting it sets the bounds' size and the position.
  QRectF frame() const;
  void setFrame(const QRectF& frame);

  qreal opacity() const { return m_opacity; }
  void setOpacity(qreal opacity);
  bool isHidden() const { return m_hidden; }
  void setHidden(bool hidden);
  QColor backgroundColor() const { return m_background; }
  void setBackgroundColor(const QColor& color);
  qreal cornerRadius() const { return m_cornerRadius; }
  void setCornerRadius(qreal radius);

  /// An image drawn in the bounds; contentsScale is its pixels per point (2 for a @2x image).
  QImage contents() const { return m_contents; }
  void setContents(const QImage& image);
  qreal contentsScale() const { return m_contentsScale; }
  void setContentsScale(qreal scale);
  LayerContentsGravity contentsGravity() const { return m_gravity; }
  void setContentsGravity(LayerContentsGravity gravity);
  LayerContentsFilter contentsFilter() const { return m_filter; }
  void setContentsFilter(LayerContentsFilter filter);
  /// image as trilinear filtering draws it into pixels (the image itself when that does not shrink it).
  static QImage trilinearImage(const QImage& image, const QSize& pixels);
  /// Custom drawing in the layer's coordinates, after the contents.
  void setPaintFunction(std::function<void(QPainter&, const QRectF& bounds)> paint);
  void setNeedsDisplay();

  /// A pre-blurred shadow picture (scale as the contents), its top-left at offset in layer coordinates.
  void setShadow(const QImage& image, const QPointF& offset, qreal opacity = 1.0);
  qreal shadowOpacity() const { return m_shadowOpacity; }
  void setShadowOpacity(qreal opacity);
  /// A clip in layer coordinates (empty: none).
  void setMask(const QPainterPath& path);
  QPainterPath mask() const { return m_mask; }
  void setMasksToBounds(bool on);
  bool masksToBounds() const { return m_masksToBounds; }

  PaintLayer* superlayer() const { return m_superlayer; }
  const QList<PaintLayer*>& sublayers() const { return m_sublayers; }
  /// Takes the layer over (from its former superlayer, if any); index -1 appends.
  void addSublayer(PaintLayer* layer, int index = -1);
  /// Leaves the superlayer; the caller owns the layer again (its QObject parent is cleared).
  void removeFromSuperlayer();
  LayerHostWidget* host() const;

  void addAnimation(const QString& key, const LayerAnimation& animation);
  void removeAnimation(const QString& key);
  void removeAllAnimations();
  QStringList animationKeys() const;
  /// What is shown now: an animation's value while one runs, the model value otherwise.
  QVariant presentationValue(const char* property) const;

  /// Layer coordinates → host widget coordinates, from the model (presentation) values.
  QTransform transformToHost(bool presentation = false) const;
  /// The deepest visible layer under a point of this layer's superlayer (host coordinates for the root).
  PaintLayer* hitTest(const QPointF& pointInSuperlayer);
  /// The rectangle in host coordinates the layer and its sublayers paint, as shown now.
  QRectF paintedHostRect() const;

  /// Paints the layer and its sublayers as shown now; painter in superlayer coordinates.
  void paint(QPainter& painter) const;

 private:
  friend class LayerHostWidget;
  struct Running;
  struct Mipmaps;
  void drawContents(QPainter& painter, const QRectF& target) const;
  void setModel(const char* property, const QVariant& value, const std::function<void()>& assign);
  void change(const std::function<void()>& assign);
  void invalidate(const QRectF& before);
  QTransform toSuperlayer(bool presentation) const;
  QRectF presentationBounds() const;
  void applyFinished(const QString& key, bool keep);
  void paintSelf(QPainter& painter) const;

  QPointF m_position;
  QRectF m_bounds;
  QPointF m_anchor{0.5, 0.5};
  QTransform m_transform;
  qreal m_opacity = 1.0;
  bool m_hidden = false;
  QColor m_background;
  qreal m_cornerRadius = 0;
  QImage m_contents;
  qreal m_contentsScale = 1.0;
  LayerContentsGravity m_gravity = LayerContentsGravity::Resize;
  LayerContentsFilter m_filter = LayerContentsFilter::Linear;
  mutable std::shared_ptr<Mipmaps> m_mipmaps;  // built at the first shrunk draw, dropped with the contents
  std::function<void(QPainter&, const QRectF&)> m_paint;
  QImage m_shadow;
  QPointF m_shadowOffset;
  qreal m_shadowOpacity = 0;
  QPainterPath m_mask;
  bool m_masksToBounds = false;
  PaintLayer* m_superlayer = nullptr;
  QList<PaintLayer*> m_sublayers;
  LayerHostWidget* m_host = nullptr;  // set on the root only
  QList<std::shared_ptr<Running>> m_animations;
};

/// Paints a layer tree; its root layer always covers the widget.
class LayerHostWidget : public QWidget {
  Q_OBJECT
 public:
  explicit LayerHostWidget(QWidget* parent = nullptr);
  ~LayerHostWidget() override;
  PaintLayer* rootLayer() const { return m_root; }
  /// The deepest visible layer under a widget point, nullptr when only the root is there.
  PaintLayer* layerAt(const QPointF& point) const;
  /// The union of the rectangles asked to be repainted since the last paint (for tests).
  QRegion pendingRepaint() const { return m_pending; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class PaintLayer;
  PaintLayer* m_root;
  QRegion m_pending;
};

/// Settings for the implicit layer animations started while it lives; transactions nest, inner ones
/// start with the outer one's settings. The completion runs queued once every animation begun inside has
/// ended (at once, queued, when there were none).
class LayerTransaction {
 public:
  LayerTransaction();
  ~LayerTransaction();
  LayerTransaction(const LayerTransaction&) = delete;
  LayerTransaction& operator=(const LayerTransaction&) = delete;

  static void setDisableActions(bool disable);
  static bool disableActions();
  static void setAnimationDuration(double seconds);
  static double animationDuration();
  static void setAnimationTimingFunction(TimingFunction timing);
  static TimingFunction animationTimingFunction();
  static void setCompletion(std::function<void()> completion);

  struct Completion;
  /// The innermost transaction's completion keeper, which an animation holds until it ends.
  static std::shared_ptr<Completion> currentCompletion();
};
