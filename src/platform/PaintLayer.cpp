/*
 * Draws a tree of layers into one widget and animates their properties. A setter stores the model
 * value at once, then starts an animation from the value on screen unless the innermost
 * LayerTransaction forbids it. Painting, hit testing and repaint areas use presentation values,
 * which running animations override, while frame() uses the model. The root layer knows the host
 * widget, and changes below it find the host by climbing the tree. Transactions are a stack in
 * static storage without locking, so all of this belongs on one thread.
 */
#include "PaintLayer.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>
#include <vector>

// ---- transactions ----

struct LayerTransaction::Completion {
  // The object's lifetime does the counting: the transaction's frame and each animation started
  // under it hold a reference, so the destructor runs when the last of them has ended.
  std::function<void()> fn;
  std::shared_ptr<Completion> outer;  // an outer transaction waits for the inner one's animations
  ~Completion() {
    // Queued, so that the callback runs from the event loop and not in the middle of an
    // animation's or a layer's removal.
    if (fn) QMetaObject::invokeMethod(qApp, fn, Qt::QueuedConnection);
  }
};

namespace {
struct TransactionFrame {
  bool disableActions = false;
  double duration = Animator::kDefaultDuration;
  TimingFunction timing = TimingFunction::Default;
  std::shared_ptr<LayerTransaction::Completion> completion;
};
std::vector<TransactionFrame>& transactions() {
  static std::vector<TransactionFrame> stack;
  return stack;
}
// Outside a transaction the defaults apply: actions are enabled and no completion is held.
TransactionFrame currentFrame() { return transactions().empty() ? TransactionFrame{} : transactions().back(); }
}  // namespace

LayerTransaction::LayerTransaction() {
  // A nested transaction starts as a copy: if the outer one set 0.5 seconds, the inner one has 0.5
  // until it sets its own, and the outer value returns when it ends. Only the completion is new.
  TransactionFrame frame = currentFrame();
  auto completion = std::make_shared<Completion>();
  completion->outer = frame.completion;
  frame.completion = completion;
  transactions().push_back(frame);
}

// Removes the top frame, whichever it is, so transactions must end in the reverse order of their
// start, as local variables do.
LayerTransaction::~LayerTransaction() { transactions().pop_back(); }

void LayerTransaction::setDisableActions(bool disable) {
  // Changes the innermost transaction only; without one the call has no effect.
  if (!transactions().empty()) transactions().back().disableActions = disable;
}
bool LayerTransaction::disableActions() { return currentFrame().disableActions; }
void LayerTransaction::setAnimationDuration(double seconds) {
  if (!transactions().empty()) transactions().back().duration = seconds;
}
double LayerTransaction::animationDuration() { return currentFrame().duration; }
void LayerTransaction::setAnimationTimingFunction(TimingFunction timing) {
  if (!transactions().empty()) transactions().back().timing = timing;
}
TimingFunction LayerTransaction::animationTimingFunction() { return currentFrame().timing; }
void LayerTransaction::setCompletion(std::function<void()> completion) {
  // Animations already started share this object, so a completion set after them still waits for
  // them. Each pushed frame has one, so the pointer is not null.
  if (!transactions().empty()) transactions().back().completion->fn = std::move(completion);
}
std::shared_ptr<LayerTransaction::Completion> LayerTransaction::currentCompletion() {
  return currentFrame().completion;
}

// ---- layers ----

struct PaintLayer::Running {
  // Identifies the animation for replacement and removal. It need not be the property's name, so
  // two keys can drive one property.
  QString key;
  LayerAnimation spec;
  QVariantAnimation* animation = nullptr;
  // The value on screen at the moment; presentationValue returns it in place of the model's.
  QVariant current;
  // Held only to keep the transaction's completion waiting until this animation is gone.
  std::shared_ptr<LayerTransaction::Completion> transaction;
};

namespace {
// Mixes the matrices element by element, without separating rotation from scale. Halfway from the
// identity to a half turn, m11 passes from 1 to -1 through 0, so the layer collapses and reopens
// instead of turning.
QVariant interpolateTransform(const QTransform& a, const QTransform& b, qreal t) {
  auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
  return QVariant::fromValue(QTransform(mix(a.m11(), b.m11()), mix(a.m12(), b.m12()), mix(a.m13(), b.m13()),
                                        mix(a.m21(), b.m21()), mix(a.m22(), b.m22()), mix(a.m23(), b.m23()),
                                        mix(a.m31(), b.m31()), mix(a.m32(), b.m32()), mix(a.m33(), b.m33())));
}

// QVariantAnimation interpolates between values of one type, so an int given for a qreal property
// has to be converted first.
QVariant convertedTo(QVariant value, QMetaType type) {
  if (value.isValid() && value.metaType() != type) value.convert(type);
  return value;
}

void runQueued(const std::function<void()>& fn) {
  if (fn) QMetaObject::invokeMethod(qApp, fn, Qt::QueuedConnection);
}

QRectF gravityRect(LayerContentsGravity gravity, const QRectF& bounds, const QSizeF& size) {
  using G = LayerContentsGravity;
  switch (gravity) {
    case G::Resize:
      return bounds;
    case G::ResizeAspect:
    case G::ResizeAspectFill: {
      // An empty size has no proportions to keep.
      if (size.isEmpty()) return bounds;
      const QSizeF scaled =
          size.scaled(bounds.size(), gravity == G::ResizeAspect ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
      // Centred in the bounds. Contents of 200 × 100 in bounds of 100 × 100 become 100 × 50 at y
      // 25 with ResizeAspect, and 200 × 100 at x -50 with ResizeAspectFill.
      return QRectF(bounds.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    }
    default:
      break;
  }
  // The other gravities keep the contents' size. An axis for which the gravity names no edge is
  // centred, so Top centres horizontally.
  const bool left = gravity == G::Left || gravity == G::TopLeft || gravity == G::BottomLeft;
  const bool right = gravity == G::Right || gravity == G::TopRight || gravity == G::BottomRight;
  const bool top = gravity == G::Top || gravity == G::TopLeft || gravity == G::TopRight;
  const bool bottom = gravity == G::Bottom || gravity == G::BottomLeft || gravity == G::BottomRight;
  const qreal x = left ? bounds.left() : right ? bounds.right() - size.width() : bounds.center().x() - size.width() / 2;
  const qreal y = top      ? bounds.top()
                  : bottom ? bounds.bottom() - size.height()
                           : bounds.center().y() - size.height() / 2;
  return QRectF(QPointF(x, y), size);
}
}  // namespace

PaintLayer::PaintLayer(QObject* parent) : QObject(parent) {
  // Qt has no interpolation of its own for QTransform; the static makes the registration happen
  // once, before the first layer can animate.
  static const bool registered = [] {
    qRegisterAnimationInterpolator<QTransform>(interpolateTransform);
    return true;
  }();
  Q_UNUSED(registered);
}

PaintLayer::~PaintLayer() {
  for (const auto& r : std::as_const(m_animations)) {
    // Disconnected before deletion, so that no signal reaches a layer that is being destroyed.
    r->animation->disconnect(this);
    delete r->animation;
  }
  m_animations.clear();
  // Sublayers are QObject children and are deleted after this body, when the members here are
  // gone. Without the link their destructors leave m_sublayers alone.
  for (PaintLayer* sub : std::as_const(m_sublayers)) sub->m_superlayer = nullptr;
  if (m_superlayer) {
    const QRectF before = paintedHostRect();
    LayerHostWidget* h = host();
    m_superlayer->m_sublayers.removeOne(this);
    m_superlayer = nullptr;
    if (h) h->update(before.toAlignedRect().adjusted(-1, -1, 1, 1));
  }
}

LayerHostWidget* PaintLayer::host() const {
  const PaintLayer* l = this;
  while (l->m_superlayer) l = l->m_superlayer;
  // Null while the tree is not in a widget; changes are then stored without any repaint.
  return l->m_host;
}

// Takes the painted area before the assignment and lets invalidate add the one after it, so a
// layer that moves or shrinks leaves no remains. A setter that changes what is drawn should go
// through here.
void PaintLayer::change(const std::function<void()>& assign) {
  const QRectF before = paintedHostRect();
  assign();
  invalidate(before);
}

void PaintLayer::invalidate(const QRectF& before) {
  LayerHostWidget* h = host();
  if (!h) return;
  // Covers the old and the new area, with a pixel around for antialiased edges: a layer 10 wide
  // moved from x 0 to x 50 repaints from -1 to 61. A null before adds nothing.
  const QRect r = (before | paintedHostRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
  if (r.isEmpty()) return;
  h->m_pending += r;
  h->update(r);
}

void PaintLayer::setModel(const char* property, const QVariant& value, const std::function<void()>& assign) {
  // Read before the assignment, so that a change made during an animation continues from what is
  // on screen.
  const QVariant shown = presentationValue(property);
  change(assign);
  // The model value is stored by now in any case. The root and detached layers have no superlayer
  // and therefore change without animation.
  if (!m_superlayer || LayerTransaction::disableActions() || shown == value) return;
  // With no time to animate, an earlier animation of the property must go too, or it would keep
  // hiding the new value.
  if (Animator::effectiveDuration(LayerTransaction::animationDuration()) <= 0) {
    removeAnimation(QString::fromLatin1(property));
    return;
  }
  LayerAnimation implicit;
  implicit.property = property;
  implicit.from = shown;
  implicit.to = value;
  implicit.duration = LayerTransaction::animationDuration();
  implicit.timing = LayerTransaction::animationTimingFunction();
  // The property's name is the key, so a newer change replaces the animation of the previous one.
  // addAnimation removes that one first, which is why the starting value was set above.
  addAnimation(QString::fromLatin1(property), implicit);
}

void PaintLayer::setPosition(const QPointF& position) {
  // The text must be the declared property's name: it is the animation's key and is also used to
  // read and write the value by name.
  setModel("position", position, [&] { m_position = position; });
}
void PaintLayer::setBounds(const QRectF& bounds) {
  setModel("bounds", bounds, [&] { m_bounds = bounds; });
}
void PaintLayer::setAnchorPoint(const QPointF& unitPoint) {
  setModel("anchorPoint", unitPoint, [&] { m_anchor = unitPoint; });
}
void PaintLayer::setTransform(const QTransform& transform) {
  setModel("transform", QVariant::fromValue(transform), [&] { m_transform = transform; });
}
void PaintLayer::setOpacity(qreal opacity) {
  setModel("opacity", opacity, [&] { m_opacity = opacity; });
}
void PaintLayer::setBackgroundColor(const QColor& color) {
  setModel("backgroundColor", color, [&] { m_background = color; });
}
void PaintLayer::setCornerRadius(qreal radius) {
  setModel("cornerRadius", radius, [&] { m_cornerRadius = radius; });
}
void PaintLayer::setShadowOpacity(qreal opacity) {
  setModel("shadowOpacity", opacity, [&] { m_shadowOpacity = opacity; });
}

// Uses model values, so it gives the final place during an animation. For a rotated layer it is
// the enclosing rectangle.
QRectF PaintLayer::frame() const { return toSuperlayer(false).mapRect(m_bounds); }

void PaintLayer::setFrame(const QRectF& frame) {
  setBounds(QRectF(m_bounds.topLeft(), frame.size()));
  // The position is where the anchor point lies in the superlayer. Frame (10, 20, 100 × 50) with
  // anchor (0.5, 0.5) gives position (60, 45). The transform is not taken into account.
  setPosition(frame.topLeft() + QPointF(m_anchor.x() * frame.width(), m_anchor.y() * frame.height()));
}

void PaintLayer::setHidden(bool hidden) {
  if (hidden != m_hidden) change([&] { m_hidden = hidden; });
}
void PaintLayer::setContents(const QImage& image) {
  change([&] {
    m_contents = image;
    // The reduced levels were made from the old image; drawContents builds new ones when it needs
    // them.
    m_mipmaps.reset();
  });
}
void PaintLayer::setContentsScale(qreal scale) {
  // Image sizes are divided by the scale, so zero and negative values become 1.
  change([&] { m_contentsScale = scale > 0 ? scale : 1.0; });
}
void PaintLayer::setContentsGravity(LayerContentsGravity gravity) {
  change([&] { m_gravity = gravity; });
}
void PaintLayer::setContentsFilter(LayerContentsFilter filter) {
  change([&] { m_filter = filter; });
}
void PaintLayer::setPaintFunction(std::function<void(QPainter&, const QRectF&)> paint) {
  change([&] { m_paint = std::move(paint); });
}
// Nothing has moved, so the layer's present area is enough.
void PaintLayer::setNeedsDisplay() { invalidate(QRectF()); }
void PaintLayer::setShadow(const QImage& image, const QPointF& offset, qreal opacity) {
  change([&] {
    m_shadow = image;
    m_shadowOffset = offset;
  });
  // Kept out of the change above because the opacity can animate, while image and offset switch at
  // once.
  setShadowOpacity(opacity);
}
void PaintLayer::setMask(const QPainterPath& path) {
  change([&] { m_mask = path; });
}
void PaintLayer::setMasksToBounds(bool on) {
  change([&] { m_masksToBounds = on; });
}

void PaintLayer::addSublayer(PaintLayer* layer, int index) {
  if (!layer || layer == this) return;
  // A layer has one superlayer at a time. Within the same superlayer, index counts the places
  // after this removal.
  if (layer->m_superlayer) layer->removeFromSuperlayer();
  layer->setParent(this);
  layer->m_superlayer = this;
  // Later sublayers are painted over earlier ones, so an index out of range puts the layer on top.
  m_sublayers.insert(index < 0 || index > m_sublayers.size() ? m_sublayers.size() : index, layer);
  layer->invalidate(QRectF());
  if (!LayerTransaction::disableActions() && host() &&
      Animator::effectiveDuration(LayerTransaction::animationDuration()) > 0) {
    LayerAnimation fade;
    fade.property = "opacity";
    // With no end value given, addAnimation ends at the model's opacity. The separate key keeps a
    // later setOpacity from removing this fade.
    fade.from = 0.0;
    fade.duration = LayerTransaction::animationDuration();
    fade.timing = LayerTransaction::animationTimingFunction();
    layer->addAnimation(QStringLiteral("onOrderIn"), fade);
  }
}

void PaintLayer::removeFromSuperlayer() {
  if (!m_superlayer) return;
  // Area and host are both found through the superlayer, so they must be read before the link is
  // cut.
  const QRectF before = paintedHostRect();
  LayerHostWidget* h = host();
  m_superlayer->m_sublayers.removeOne(this);
  m_superlayer = nullptr;
  // The former superlayer no longer deletes the layer; from here its owner is whoever removed it.
  setParent(nullptr);
  if (h) {
    h->m_pending += before.toAlignedRect().adjusted(-1, -1, 1, 1);
    h->update(before.toAlignedRect().adjusted(-1, -1, 1, 1));
  }
}

void PaintLayer::addAnimation(const QString& key, const LayerAnimation& spec) {
  // Replacing an animation ends the old one as removeAnimation does, including its completion.
  removeAnimation(key);
  const QVariant model = property(spec.property.constData());
  if (!model.isValid()) return;
  const QMetaType type = model.metaType();
  // The end value is the last key frame, else the given end, else the model's present value.
  const QVariant finalValue = convertedTo(
      spec.keyFrames.isEmpty() ? (spec.to.isValid() ? spec.to : model) : spec.keyFrames.last().second, type);
  // Without animation only the lasting effects remain: the final value if it is to be kept, and
  // the completion, still queued as after a real run.
  if (Animator::effectiveDuration(spec.duration) <= 0) {
    if (spec.keepsFinalValue) {
      LayerTransaction t;
      // Storing the value with actions enabled would start an implicit animation of the same
      // property.
      LayerTransaction::setDisableActions(true);
      setProperty(spec.property.constData(), finalValue);
    }
    runQueued(spec.completion);
    return;
  }
  auto r = std::make_shared<Running>();
  r->key = key;
  r->spec = spec;
  r->transaction = LayerTransaction::currentCompletion();
  r->animation = new QVariantAnimation(this);
  // Seconds to whole milliseconds, rounded: 0.25 becomes 250.
  r->animation->setDuration(int(spec.duration * 1000.0 + 0.5));
  r->animation->setEasingCurve(Animator::easingCurve(spec.timing));
  // A count of 0 means once here; QVariantAnimation would not run at all with it. Negative counts
  // pass through and repeat without end.
  r->animation->setLoopCount(spec.loopCount == 0 ? 1 : spec.loopCount);
  if (!spec.keyFrames.isEmpty()) {
    // Key times are fractions of the duration; Qt rejects those outside 0 to 1.
    for (const auto& [t, v] : spec.keyFrames) r->animation->setKeyValueAt(qBound(0.0, t, 1.0), convertedTo(v, type));
  } else {
    r->animation->setStartValue(convertedTo(spec.from.isValid() ? spec.from : presentationValue(spec.property), type));
    r->animation->setEndValue(finalValue);
  }
  r->spec.to = finalValue;
  // The start value shows from now on, also while a begin time is being waited for.
  r->current = r->animation->startValue().isValid() ? r->animation->startValue() : r->animation->keyValueAt(0);
  // The pointer stays valid because m_animations holds the object, and every path that drops it
  // disconnects the animation first.
  Running* raw = r.get();
  connect(r->animation, &QVariantAnimation::valueChanged, this, [this, raw](const QVariant& v) {
    const QRectF before = paintedHostRect();
    raw->current = v;
    invalidate(before);
  });
  connect(r->animation, &QAbstractAnimation::finished, this,
          [this, key, keep = spec.keepsFinalValue] { applyFinished(key, keep); });
  // At the end of the list, where presentationValue looks first, so the newest animation of a
  // property wins.
  m_animations.push_back(r);
  invalidate(QRectF());
  if (spec.beginTime > 0) {
    QVariantAnimation* animation = r->animation;
    // With the animation as its context, the timer does nothing once the animation has been
    // deleted.
    QTimer::singleShot(int(spec.beginTime * 1000.0 + 0.5), animation, [animation] { animation->start(); });
  } else {
    r->animation->start();
  }
}

void PaintLayer::applyFinished(const QString& key, bool keep) {
  for (int i = 0; i < m_animations.size(); ++i) {
    if (m_animations[i]->key != key) continue;
    // Keeps the object, and with it the transaction's completion, alive until this function
    // returns.
    const std::shared_ptr<Running> r = m_animations.takeAt(i);
    const QRectF before = paintedHostRect();
    // When the value is not kept, the layer shows its model value again as soon as the animation
    // has left the list.
    if (keep) {
      LayerTransaction t;
      LayerTransaction::setDisableActions(true);
      setProperty(r->spec.property.constData(), r->spec.to);
    }
    r->animation->disconnect(this);
    // This runs inside the animation's own finished signal, so it cannot be deleted on the spot.
    r->animation->deleteLater();
    invalidate(before);
    runQueued(r->spec.completion);
    return;
  }
}

// Cuts an animation short: the model value shows again and a final value is not stored, whatever
// keepsFinalValue says, but the completion still runs. An unknown key changes nothing.
void PaintLayer::removeAnimation(const QString& key) {
  for (int i = 0; i < m_animations.size(); ++i) {
    if (m_animations[i]->key != key) continue;
    const std::shared_ptr<Running> r = m_animations.takeAt(i);
    const QRectF before = paintedHostRect();
    r->animation->disconnect(this);
    r->animation->stop();
    r->animation->deleteLater();
    invalidate(before);
    runQueued(r->spec.completion);
    return;
  }
}

void PaintLayer::removeAllAnimations() {
  while (!m_animations.isEmpty()) removeAnimation(m_animations.first()->key);
}

QStringList PaintLayer::animationKeys() const {
  QStringList keys;
  for (const auto& r : m_animations) keys << r->key;
  return keys;
}

QVariant PaintLayer::presentationValue(const char* name) const {
  for (auto it = m_animations.crbegin(); it != m_animations.crend(); ++it)
    if ((*it)->spec.property == name && (*it)->current.isValid()) return (*it)->current;
  return property(name);
}

QRectF PaintLayer::presentationBounds() const { return presentationValue("bounds").toRectF(); }

QTransform PaintLayer::toSuperlayer(bool presentation) const {
  const QRectF b = presentation ? presentationBounds() : m_bounds;
  const QPointF a = presentation ? presentationValue("anchorPoint").toPointF() : m_anchor;
  const QPointF pos = presentation ? presentationValue("position").toPointF() : m_position;
  const QTransform t = presentation ? presentationValue("transform").value<QTransform>() : m_transform;
  // The anchor is a fraction of the bounds; (0.5, 0.5) is the centre.
  const QPointF anchorLocal = b.topLeft() + QPointF(a.x() * b.width(), a.y() * b.height());
  // Qt applies the leftmost matrix first: the anchor moves to the origin, the transform acts
  // around it, then it moves to the position. With bounds 100 × 50, a centred anchor and position
  // (60, 45), the corner (0, 0) goes to (-50, -25) and lands at (10, 20).
  return QTransform::fromTranslate(-anchorLocal.x(), -anchorLocal.y()) * t *
         QTransform::fromTranslate(pos.x(), pos.y());
}

QTransform PaintLayer::transformToHost(bool presentation) const {
  QTransform t = toSuperlayer(presentation);
  // Goes from the inside out and includes the root's own mapping, so the result is in widget
  // coordinates.
  for (const PaintLayer* l = m_superlayer; l; l = l->m_superlayer) t = t * l->toSuperlayer(presentation);
  return t;
}

QRectF PaintLayer::paintedHostRect() const {
  if (m_hidden) return {};
  QRectF local = presentationBounds();
  // The shadow image shares the contents' scale: 200 pixels at scale 2 cover 100 units.
  if (!m_shadow.isNull()) local |= QRectF(local.topLeft() + m_shadowOffset, QSizeF(m_shadow.size()) / m_contentsScale);
  QRectF r = transformToHost(true).mapRect(local);
  // Sublayers can reach beyond the bounds. Clips and masks are not subtracted, which can only make
  // the area larger.
  for (const PaintLayer* sub : m_sublayers) r |= sub->paintedHostRect();
  return r;
}

PaintLayer* PaintLayer::hitTest(const QPointF& pointInSuperlayer) {
  if (m_hidden) return nullptr;
  bool invertible = false;
  const QPointF local = toSuperlayer(true).inverted(&invertible).map(pointInSuperlayer);
  // A transform that flattens the layer, such as a scale of 0, has no inverse; nothing in it can
  // be hit.
  if (!invertible) return nullptr;
  const QRectF b = presentationBounds();
  // Clip and mask bind the sublayers as well, so this comes before they are asked. Rounded corners
  // are not considered.
  if ((m_masksToBounds && !b.contains(local)) || (!m_mask.isEmpty() && !m_mask.contains(local))) return nullptr;
  // The reverse of the painting order, so the layer on top answers first. Without a clip, a
  // sublayer can be hit outside these bounds.
  for (auto it = m_sublayers.crbegin(); it != m_sublayers.crend(); ++it)
    if (PaintLayer* hit = (*it)->hitTest(local)) return hit;
  return b.contains(local) ? this : nullptr;
}

void PaintLayer::paint(QPainter& painter) const {
  const qreal opacity = presentationValue("opacity").toReal();
  if (m_hidden || opacity <= 0) return;
  painter.save();
  painter.setTransform(toSuperlayer(true), true);
  // Opacity multiplies down the tree: a sublayer at 0.5 in a layer at 0.5 is drawn at 0.25. Layers
  // are not blended as a group, so overlapping ones show through each other.
  painter.setOpacity(painter.opacity() * qMin<qreal>(1.0, opacity));
  // Clips set in here stay in force for the sublayers until the restore below.
  paintSelf(painter);
  for (const PaintLayer* sub : m_sublayers) sub->paint(painter);
  painter.restore();
}

void PaintLayer::paintSelf(QPainter& painter) const {
  const QRectF b = presentationBounds();
  const qreal radius = presentationValue("cornerRadius").toReal();
  const qreal shadowOpacity = presentationValue("shadowOpacity").toReal();
  // Drawn before the clips are set, since a shadow lies mostly outside the bounds that would cut
  // it.
  if (!m_shadow.isNull() && shadowOpacity > 0) {
    const qreal o = painter.opacity();
    painter.setOpacity(o * shadowOpacity);
    painter.drawImage(QRectF(b.topLeft() + m_shadowOffset, QSizeF(m_shadow.size()) / m_contentsScale), m_shadow);
    painter.setOpacity(o);
  }
  if (m_masksToBounds) {
    QPainterPath clip;
    clip.addRoundedRect(b, radius, radius);
    painter.setClipPath(clip, Qt::IntersectClip);
  }
  if (!m_mask.isEmpty()) painter.setClipPath(m_mask, Qt::IntersectClip);
  const QColor background = presentationValue("backgroundColor").value<QColor>();
  if (background.isValid() && background.alpha() > 0) {
    QPainterPath shape;
    shape.addRoundedRect(b, radius, radius);
    painter.fillPath(shape, background);
  }
  if (!m_contents.isNull())
    drawContents(painter, gravityRect(m_gravity, b, QSizeF(m_contents.size()) / m_contentsScale));
  // Called last, over background and contents. Drawing outside b is not part of the area that
  // paintedHostRect reports for repainting.
  if (m_paint) m_paint(painter, b);
}

// ---- trilinear filtering ----

namespace {
// The next level of the chain: every pixel the mean of a 2 × 2 block (premultiplied, so edges of
// transparent areas keep their colour); an odd last row or column counts its pixels twice.
QImage halved(const QImage& image) {
  // Sizes round down but stay at least 1, so 5 × 1 becomes 2 × 1.
  const int w = std::max(1, image.width() / 2);
  const int h = std::max(1, image.height() / 2);
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return out;
  const int lastX = image.width() - 1;
  const int lastY = image.height() - 1;
  for (int y = 0; y < h; ++y) {
    // The pixels are read as 32-bit values; mipmapChain converts the first level to such a format.
    const QRgb* a = reinterpret_cast<const QRgb*>(image.constScanLine(std::min(2 * y, lastY)));
    const QRgb* b = reinterpret_cast<const QRgb*>(image.constScanLine(std::min(2 * y + 1, lastY)));
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int x0 = std::min(2 * x, lastX);
      const int x1 = std::min(2 * x + 1, lastX);
      const QRgb p[4] = {a[x0], a[x1], b[x0], b[x1]};
      int sum[4] = {0, 0, 0, 0};
      for (const QRgb c : p) {
        sum[0] += qRed(c);
        sum[1] += qGreen(c);
        sum[2] += qBlue(c);
        sum[3] += qAlpha(c);
      }
      // Adding 2 rounds to the nearest: two pixels of 255 and two of 0 sum to 510 and give 128.
      line[x] = qRgba((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4, (sum[3] + 2) / 4);
    }
  }
  return out;
}

QImage lerp(const QImage& a, const QImage& b, double t) {
  QImage out(a.size(), QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return out;
  // The weights are 256ths that add up to 256, so equal pixels stay unchanged. With t 0.25 they
  // are 192 and 64, and 100 mixed with 200 gives 125. Both images must have the same size.
  const int wb = int(std::lround(t * 256));
  const int wa = 256 - wb;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      auto mix = [&](int u, int v) { return (u * wa + v * wb + 128) >> 8; };
      line[x] = qRgba(mix(qRed(p[x]), qRed(q[x])), mix(qGreen(p[x]), qGreen(q[x])), mix(qBlue(p[x]), qBlue(q[x])),
                      mix(qAlpha(p[x]), qAlpha(q[x])));
    }
  }
  return out;
}

QImage trilinear(const QList<QImage>& levels, const QSize& pixels) {
  const QImage& base = levels.first();
  // The axis that shrinks more decides the level. The callers make sure that one axis does shrink
  // and that pixels is not empty, so lod is finite and not negative.
  const double shrink = std::min(double(pixels.width()) / base.width(), double(pixels.height()) / base.height());
  const double lod = std::log2(1 / shrink);
  const int last = int(levels.size()) - 1;
  // For 400 × 400 drawn at 150 × 150, shrink is 0.375 and lod about 1.42, so levels 1 and 2 (200
  // and 100 pixels) are mixed with t about 0.42. Past the smallest level both indices are the last
  // one.
  const int l0 = std::min(int(std::floor(lod)), last);
  const int l1 = std::min(l0 + 1, last);
  const double t = l0 == l1 ? 0.0 : lod - l0;
  auto sampled = [&](int level) {
    const QImage& image = levels[level];
    return image.size() == pixels ? image
                                  : image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  // This close to a level, the other one's weight would round to 0 of 256, so the second scaling
  // is saved.
  if (t < 1.0 / 512) return sampled(l0);
  if (t > 1 - 1.0 / 512) return sampled(l1);
  return lerp(sampled(l0), sampled(l1), t);
}

QList<QImage> mipmapChain(const QImage& image) {
  QList<QImage> levels{image.convertToFormat(QImage::Format_ARGB32_Premultiplied)};
  while (levels.last().width() > 1 || levels.last().height() > 1) {
    QImage next = halved(levels.last());
    // A null image means that it could not be allocated; the chain ends early, and trilinear
    // manages with the levels there are.
    if (next.isNull()) break;
    levels << next;
  }
  return levels;
}

// How many device pixels one unit of each axis covers.
QSizeF deviceScale(const QTransform& t) { return QSizeF(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22())); }
}  // namespace

struct PaintLayer::Mipmaps {
  // Built at the first reduced drawing and kept until setContents replaces the image.
  QList<QImage> levels;
  QSize lastPixels;  // the last blend, kept while the layer is drawn at the same size
  QImage last;
};

QImage PaintLayer::trilinearImage(const QImage& image, const QSize& pixels) {
  if (image.isNull() || pixels.isEmpty() || (pixels.width() >= image.width() && pixels.height() >= image.height()))
    return image;
  return trilinear(mipmapChain(image), pixels);
}

void PaintLayer::drawContents(QPainter& painter, const QRectF& target) const {
  // Includes the layers' transforms and the screen's scale, so a target 50 wide on a screen of
  // scale 2 counts as 100 pixels.
  const QSizeF scale = deviceScale(painter.deviceTransform());
  const QSize pixels(int(std::lround(target.width() * scale.width())),
                     int(std::lround(target.height() * scale.height())));
  const bool shrunk = pixels.width() < m_contents.width() || pixels.height() < m_contents.height();
  // Enlarging needs no reduced levels, and an empty size would mean a division by zero in
  // trilinear.
  if (m_filter != LayerContentsFilter::Trilinear || !shrunk || pixels.isEmpty()) {
    painter.drawImage(target, m_contents);
    return;
  }
  if (!m_mipmaps) {
    m_mipmaps = std::make_shared<Mipmaps>();
    m_mipmaps->levels = mipmapChain(m_contents);
  }
  // One size is remembered: repaints at rest reuse the blend, while an animated size makes a new
  // one for each new pixel size.
  if (m_mipmaps->lastPixels != pixels) {
    m_mipmaps->last = trilinear(m_mipmaps->levels, pixels);
    m_mipmaps->lastPixels = pixels;
  }
  painter.drawImage(target, m_mipmaps->last);
}

// ---- host ----

LayerHostWidget::LayerHostWidget(QWidget* parent) : QWidget(parent), m_root(new PaintLayer(this)) {
  m_root->m_host = this;
  // With the anchor in the corner, the root's position is its top left.
  m_root->setAnchorPoint(QPointF(0, 0));
}

LayerHostWidget::~LayerHostWidget() {
  // Cleared first, so that nothing done while the layers go can ask a half-destroyed widget to
  // repaint.
  m_root->m_host = nullptr;
  delete m_root;
}

PaintLayer* LayerHostWidget::layerAt(const QPointF& point) const {
  PaintLayer* hit = m_root->hitTest(point);
  // The root fills the widget, so a hit on it alone means that no layer was hit.
  return hit == m_root ? nullptr : hit;
}

void LayerHostWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  painter.setClipRegion(event->region());
  m_root->paint(painter);
  // The areas collected since the last painting are settled now.
  m_pending = QRegion();
}

void LayerHostWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayerTransaction t;
  LayerTransaction::setDisableActions(true);
  // Keeps the root's corner at (0, 0), so layer coordinates in the root equal widget coordinates.
  m_root->setFrame(QRectF(QPointF(0, 0), size()));
}
