/*
 * Shows colour suggestions as a grid of rendered tiles inside a scroll area and passes clicks on
 * them to a delegate. A new set goes through rebuild(), which makes one tile per suggestion; the
 * layout then gives the tiles their frames, and a render pass fills their pictures in parallel.
 * Layout needs a QScrollArea among the grid's ancestors and a positive proposed width; until both
 * exist, new tiles wait unrendered. Layout and rendering call each other: a layout that moves
 * tiles starts a render, and the first render of an animated set starts a layout that adds the
 * pop-in. Workers and the painting thread share only each tile's cached picture, which its mutex
 * guards.
 */
#include "ColorSuggestionsSheetSuggestionsCollectionView.h"

#include "ECColor.h"
#include "ECCompositor.h"
#include "ECObjectsContainer.h"
#include "ECParallel.h"
#include "Localized.h"
#include "OVGeometryHelper.h"
#include "OVTextDrawingHelper.h"

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

using SuggestionView = ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView;

namespace {
QFont systemFont(qreal size) {
  QFont f;
  f.setPointSizeF(size);
  return f;
}

QColor withAlpha(QColor c, float alpha) {
  c.setAlphaF(alpha);
  return c;
}
}  // namespace

// --- Tile ----------------------------------------------------------------------------------------------------

SuggestionView::ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView(
    const QRect& frame, const ECColorDesignSuggestionRef& suggestion,
    ColorSuggestionsSheetSuggestionsCollectionView* collectionView)
    : QWidget(collectionView), m_collectionView(collectionView), m_suggestion(suggestion) {
  setGeometry(frame);
  setMouseTracking(true);
  // Without a container there is no compositor; the tile is still laid out, but rendering returns
  // early and no picture is drawn.
  if (m_suggestion && m_suggestion->objectsContainer()) {
    m_compositor = std::make_unique<ECCompositor>(m_suggestion->objectsContainer(), nullptr);
    // The grid decides when to render.
    m_compositor->setAutomaticallyRebuildImageCacheObjectForChangedRenderingProperties(false);
    m_compositor->setAutomaticallyRebuildImageCacheObjectsForObjectsContainerChanges(false);
    m_compositor->setUseThreadedRebuildImageCacheObjects(false);
  }
}

SuggestionView::~ColorSuggestionsSheetSuggestionsCollectionViewSuggestionView() {
  // The animations' callbacks write the tile's fields and ask for repaints, so they are stopped
  // while the tile is still whole.
  if (m_scaleAnimation) m_scaleAnimation->stop();
  if (m_opacityAnimation) m_opacityAnimation->stop();
  if (m_compositor) m_compositor->teardown();
}

// The tile less its margin on each side: a 200 × 150 tile has a 176 × 126 preview.
QRectF SuggestionView::rectForPreviewImage() const { return QRectF(rect()).adjusted(margin, margin, -margin, -margin); }

// Used both for drawing the button and for hit testing, so the two can't drift apart. It is placed
// from the preview area, not from the picture as fitted into it.
QRectF SuggestionView::rectForCreateDocumentButton() const {
  const QRectF p = rectForPreviewImage();
  const qreal t =
      OVTextDrawingHelper::sizeOfString(
          Localized("_ColorSuggestionsSheetSuggestionsCollectionView_CreateNewDocumentButton"), systemFont(10))
          .width();
  // Six points of padding on each side of the text. A 90 point text makes a 102 point button,
  // which fits a preview of 176 (at most 164); a wider one falls back to the preview's width less
  // 16, with its text elided when drawn.
  const qreal a = t + 12;
  // y down: 20 high, 8 below the preview's top edge, 6 from its right edge (across it when it does not fit).
  if (a > p.width() - 12) return QRectF(p.x() + 6, p.y() + 8, p.width() - 16, 20);
  return QRectF(p.right() - 6 - a, p.y() + 8, a, 20);
}

// Only the part inside the margins follows the canvas's proportions. An 800 × 600 canvas at width
// 200 gives 0.75 × 176 = 132, plus 24 for the margins: 156.
int SuggestionView::requiredHeightForWidth(int width) const {
  const ECObjectsContainerRef container = m_suggestion ? m_suggestion->objectsContainer() : nullptr;
  const QSizeF size = container ? container->size() : QSizeF();
  // A canvas is never smaller than 1 × 1; a square stands in for anything else.
  const float ratio = (size.width() > 0 && size.height() > 0) ? float(size.height() / size.width()) : 1.0f;
  return int(ratio * float(width - 2 * margin)) + 2 * margin;
}

// Each early return leaves the previous picture in place. The preview rectangle comes in as an
// argument so that the worker thread doesn't read the widget's geometry.
void SuggestionView::renderAndCacheImageWithResolutionFactor(double factor, const QRectF& previewRect) {
  if (!m_compositor || !m_suggestion) return;
  const ECObjectsContainerRef container = m_suggestion->objectsContainer();
  const double canvasWidth = container ? container->size().width() : 0;
  if (!container || canvasWidth <= 0 || previewRect.width() <= 0 || previewRect.height() <= 0) return;
  const double scale = m_backingScaleFactor > 0 ? m_backingScaleFactor : 1.0;
  // The zoom makes the canvas as wide as the preview in device pixels: canvas 800, preview 176 and
  // pixel ratio 2 give 0.22 × 2 = 0.44.
  m_compositor->setZoomFactor(factor * scale * (previewRect.width() / canvasWidth));
  // The compositor keeps each object's planes until the object changes (a recoloured one does), so a palette
  // drag rebuilds only the objects whose colours moved.
  const ECImageDescriptor image = m_compositor->compositeImageFromObjectRepresentationsOnlyIncludingObjects(
      std::nullopt, QRectF(), false, container->backgroundColor(), 1.0);
  QImage picture = image.createCGImageRef();
  std::lock_guard<std::mutex> guard(m_drawLock);  // only the swap: drawing reads it on the main thread
  m_cachedImage = std::move(picture);
}

bool SuggestionView::hasCachedImage() const {
  std::lock_guard<std::mutex> guard(m_drawLock);
  return !m_cachedImage.isNull();
}

// QImage shares its data implicitly, so the returned copy is cheap and stays valid when a later
// render swaps in a new picture.
QImage SuggestionView::cachedImage() const {
  std::lock_guard<std::mutex> guard(m_drawLock);
  return m_cachedImage;
}

void SuggestionView::setLiveUpdatesDisabled(bool on) {
  m_liveUpdatesDisabled = on;
  update();
}

void SuggestionView::setMouseIsInside(bool inside) {
  if (inside == m_mouseIsInside) return;
  m_mouseIsInside = inside;
  update();
}

// Later tiles take longer, which staggers the set: of four tiles the first scales for 625 ms and
// the last for 1000 ms. A count of zero would divide by zero, hence the early return.
void SuggestionView::addPopInAnimation(int index, int count) {
  if (count <= 0) return;
  // Two running animations would write the same field in turn, so an earlier pair is stopped
  // first. Both were started with DeleteWhenStopped, and the QPointers turn null once they are
  // gone.
  if (m_scaleAnimation) m_scaleAnimation->stop();
  if (m_opacityAnimation) m_opacityAnimation->stop();
  auto* scale = new QVariantAnimation(this);
  scale->setDuration(int(std::lround((float(index + 1) / float(count) * 0.5f + 0.5f) * 1000.0f)));
  scale->setKeyValueAt(0.0, 0.01);
  scale->setKeyValueAt(0.8, 1.05);
  scale->setKeyValueAt(1.0, 1.0);
  // The easing bends the progress before the key values are looked up, so the 1.05 peak at key 0.8
  // comes after about 55% of the duration, not 80%.
  scale->setEasingCurve(QEasingCurve::OutQuad);
  connect(scale, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_popInScale = v.toDouble();
    update();
  });
  auto* opacity = new QVariantAnimation(this);
  opacity->setDuration(300);
  opacity->setStartValue(0.0);
  opacity->setEndValue(1.0);
  connect(opacity, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_popInOpacity = v.toDouble();
    update();
  });
  // The fields take their start values at once, so the tile isn't painted at full size before the
  // animations report a value.
  m_popInScale = 0.01;
  m_popInOpacity = 0.0;
  m_scaleAnimation = scale;
  m_opacityAnimation = opacity;
  scale->start(QAbstractAnimation::DeleteWhenStopped);
  opacity->start(QAbstractAnimation::DeleteWhenStopped);
}

void SuggestionView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Moving the centre to the origin, scaling and moving back keeps the tile's middle fixed while
  // it grows.
  if (m_popInScale != 1.0) {
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(m_popInScale, m_popInScale);
    p.translate(-c);
  }
  const QRectF preview = rectForPreviewImage();
  // Without a picture the whole preview area stands in, so the hover overlay still has a place.
  QRectF r = preview;
  {
    std::lock_guard<std::mutex> guard(m_drawLock);
    if (!m_cachedImage.isNull()) {
      // The picture is in device pixels, so dividing by the pixel ratio gives its size in points.
      // The lower bound of 1 covers the ratio of 0 a tile has before its first render pass.
      r = OVGeometryHelper::scaledRectInBounds(preview,
                                               QSizeF(m_cachedImage.size()) / std::max(1.0, m_backingScaleFactor));
      r.moveTopLeft(QPointF(std::floor(r.x()), std::floor(r.y())));
      // Pop-in and dimming multiply: half faded in and dimmed gives 0.5 × 0.2 = 0.1. The painter
      // keeps this opacity, so an overlay drawn afterwards gets it too.
      p.setOpacity(m_popInOpacity * (m_liveUpdatesDisabled ? 0.2 : 1.0));
      p.drawImage(r, m_cachedImage);
    }
  }
  if (m_mouseIsInside) drawOverlay(p, r);
}

// Three swatches in a row from 4 to 172 are centred at 88 and start at 40, 72 and 104. Ten don't
// fit, so they start at the left edge: 4, 36, 68, 100 and 132, where the next would pass 172. The
// first position is added before the room is checked, so a positive count gives at least one.
QList<qreal> SuggestionView::swatchPositionsInRow(const QRectF& q, int count) {
  QList<qreal> out;
  qreal x = std::max(std::floor(q.x()), std::floor(q.center().x() - 16.0 * qreal(count)));
  for (int i = 0; i < count; ++i) {
    out.append(x);
    // The row ends at its right edge (not at its width, which a row away from the tile's left would reach
    // too soon): after a swatch that leaves no room for another, the rest are left out.
    if (x + 64 > q.right()) break;
    x += 32;
  }
  return out;
}

void SuggestionView::drawOverlay(QPainter& p, const QRectF& r) const {
  const QColor bar(0, 0, 0, 102);
  p.setPen(QPen(withAlpha(Qt::white, 0.6f), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(-2.5, -2.5, 2.5, 2.5));
  const QString label = m_suggestion ? m_suggestion->label() : QString();
  // 32 points for the colours, plus 24 for the label when there is one.
  const qreal barHeight = label.isEmpty() ? 32 : 56;
  // y down: the bar along the bottom of the picture, the label in its top 24 points, the colours below.
  const QRectF barRect(r.x(), r.bottom() - barHeight, r.width(), barHeight);
  p.fillRect(barRect, bar);
  if (!label.isEmpty()) {
    const QRectF labelRect = QRectF(r.x(), barRect.y(), r.width(), 24).adjusted(10, 4, -10, -4);
    const QFont font = systemFont(12);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(labelRect, Qt::AlignCenter, QFontMetricsF(font).elidedText(label, Qt::ElideMiddle, labelRect.width()));
  }
  // A suggestion without adjustable colours leaves the swatch row empty. Each swatch is 28 wide
  // with 2 on either side, which makes up the step of 32.
  if (const auto colors = m_suggestion ? m_suggestion->adjustableColors() : std::nullopt) {
    const QRectF q = QRectF(r.x(), r.bottom() - 32, r.width(), 32).adjusted(4, 4, -4, -4);
    const QList<qreal> xs = swatchPositionsInRow(q, int(colors->size()));
    for (int i = 0; i < xs.size(); ++i)
      ECColor::drawColorIndicatorOfColor((*colors)[i]->adjustedColor().get(), p,
                                         QRectF(xs[i] + 2, q.y(), 28, q.height()), true, false);
  }
  const QRectF button = rectForCreateDocumentButton();
  p.setPen(Qt::NoPen);
  p.setBrush(bar);
  p.drawRoundedRect(button, 6, 6);
  const QFont font = systemFont(10);
  p.setFont(font);
  p.setPen(Qt::white);
  const QRectF text = button.adjusted(0, 3, 0, -3);
  p.drawText(text, Qt::AlignCenter,
             QFontMetricsF(font).elidedText(
                 Localized("_ColorSuggestionsSheetSuggestionsCollectionView_CreateNewDocumentButton"), Qt::ElideMiddle,
                 text.width()));
}

void SuggestionView::enterEvent(QEnterEvent*) { setMouseIsInside(true); }
void SuggestionView::leaveEvent(QEvent*) { setMouseIsInside(false); }

// Accepting the press keeps it from going on to the parent and makes this tile the one that gets
// the release.
void SuggestionView::mousePressEvent(QMouseEvent* event) { event->accept(); }

// The click counts on release, so dragging off the tile before letting go does nothing. The button
// lies inside the tile and must be tested first.
void SuggestionView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_collectionView) return;
  auto* delegate = m_collectionView->delegate();
  if (!delegate) return;
  const QPointF point = event->position();
  if (rectForCreateDocumentButton().contains(point))
    delegate->suggestionsCollectionViewWantsNewDocumentForSuggestionView(m_collectionView, this);
  else if (QRectF(rect()).contains(point))
    delegate->suggestionsCollectionViewDidClickOnSuggestionView(m_collectionView, this);
}

// --- Grid ----------------------------------------------------------------------------------------------------

ColorSuggestionsSheetSuggestionsCollectionView::ColorSuggestionsSheetSuggestionsCollectionView(QWidget* parent)
    : QWidget(parent) {}

ColorSuggestionsSheetSuggestionsCollectionView::~ColorSuggestionsSheetSuggestionsCollectionView() {
  m_delegate = nullptr;
}

void ColorSuggestionsSheetSuggestionsCollectionView::setSuggestions(
    const QList<ECColorDesignSuggestionRef>& suggestions) {
  m_suggestions = suggestions;
  rebuild();
}

void ColorSuggestionsSheetSuggestionsCollectionView::setSuggestionsAndAnimate(
    const QList<ECColorDesignSuggestionRef>& suggestions) {
  // Set before the tiles are made, because setSuggestions() may already run the render pass that
  // uses up this flag.
  m_isFirstRender = true;
  setSuggestions(suggestions);
}

void ColorSuggestionsSheetSuggestionsCollectionView::setProposedSuggestionViewWidth(int width) {
  if (width == m_proposedWidth) return;
  m_proposedWidth = width;
  layoutViewsAndAddPopInAnimation(false);
}

// A render that isn't live runs even when live ones were stopped, and it clears the stop and the
// dimming.
void ColorSuggestionsSheetSuggestionsCollectionView::didEndToChangeSuggestions() {
  m_isCurrentlyChangingSuggestions = false;
  renderSuggestionViewsWithLiveChangesIfFastEnough(false);
}

void ColorSuggestionsSheetSuggestionsCollectionView::rebuild() {
  for (auto* view : m_views) delete view;
  m_views.clear();
  for (const auto& suggestion : m_suggestions) {
    auto* view = new SuggestionView(QRect(0, 0, 100, 100), suggestion, this);
    view->setObjectName(QStringLiteral("suggestionView"));
    // Qt leaves a child added to an already visible parent hidden until it is shown.
    view->show();
    m_views.append(view);
  }
  // A tile whose laid-out frame happens to be the one it was made with is new all the same.
  m_tilesNeedRender = !m_views.isEmpty();
  // If there is no room yet, this returns without rendering; m_tilesNeedRender stays set, so the
  // next layout that succeeds renders the tiles.
  layoutViewsAndAddPopInAnimation(false);
}

// A scroll area's content is a child of its viewport, so the search has to climb more than one
// parent.
QScrollArea* ColorSuggestionsSheetSuggestionsCollectionView::enclosingScrollArea() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
  }
  return nullptr;
}

// The grid of tiles: as many equal columns as the proposed width allows, rows as high as their highest tile.
void ColorSuggestionsSheetSuggestionsCollectionView::layoutViewsAndAddPopInAnimation(bool popIn) {
  // The setGeometry() below can send a resize event, whose handler calls back into this method.
  if (m_layingOut) return;
  QScrollArea* area = enclosingScrollArea();
  const int W = area ? area->viewport()->width() : 0;
  // Without room or a width to lay out for there is nothing to place, and nothing is divided by them.
  if (W <= 0 || m_proposedWidth <= 0) return;
  m_layingOut = true;
  bool changed = false;
  int x = 0, y = 0, rowHeight = 0;
  if (!m_views.isEmpty()) {
    // Rounding up keeps tiles no wider than proposed: 1000 points at a proposed 400 give 3 columns
    // of 333.
    const int columns = std::max(1, int(std::ceil(float(W) / float(m_proposedWidth))));
    const int w = int(std::floor(float(W) / float(columns)));
    const int n = int(m_views.size());
    for (int i = 0; i < n; ++i) {
      SuggestionView* view = m_views[i];
      const int h = view->requiredHeightForWidth(w);
      const QRect frame(x, y, w, h);
      if (view->geometry() != frame) {
        view->setGeometry(frame);
        changed = true;
      }
      if (popIn) view->addPopInAnimation(i, n);
      rowHeight = std::max(rowHeight, h);
      // Wraps when another tile wouldn't fit after this one. With tiles of 333 in 1000, x = 333
      // still leaves room (999) and x = 666 doesn't (1332).
      if (x + 2 * w > W) {
        y += rowHeight;
        rowHeight = 0;
        x = 0;
      } else {
        x += w;
      }
    }
  }
  // After a full last row rowHeight is already 0 and y includes it; a part-filled row is added
  // here.
  setGeometry(0, 0, std::max(0, W - 2), y + rowHeight);
  m_layingOut = false;
  if (changed || m_tilesNeedRender) renderSuggestionViewsWithLiveChangesIfFastEnough(false);
}

void ColorSuggestionsSheetSuggestionsCollectionView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutViewsAndAddPopInAnimation(false);
}

void ColorSuggestionsSheetSuggestionsCollectionView::renderSuggestionViewsWithLiveChangesIfFastEnough(bool live) {
  if (live && m_preventLiveUpdatesDuringChanges) return;
  if (m_views.isEmpty()) return;
  QElapsedTimer timer;
  timer.start();
  QList<QRectF> rects;
  // Widget state is read here on the calling thread, before the workers start.
  for (auto* view : m_views) {
    // The window's pixel ratio, and the screen's until the tile is in a window.
    view->setBackingScaleFactor(view->devicePixelRatioF() > 0 ? view->devicePixelRatioF() : 1.0);
    rects.append(view->rectForPreviewImage());
  }
  const QList<SuggestionView*> views = m_views;
  ecParallelFor(views.size(), [&](qsizetype i) { views[i]->renderAndCacheImageWithResolutionFactor(1.0, rects[i]); });
  ++m_renderPasses;
  // Cleared before the pop-in layout below, which would otherwise start another render pass.
  m_tilesNeedRender = false;
  const double elapsed = m_injectedRenderSeconds ? *m_injectedRenderSeconds : timer.nsecsElapsed() / 1e9;
  // Only a live pass can set this: 0.25 s during a drag stops live renders, while the same time in
  // an ordinary pass clears the flag.
  m_preventLiveUpdatesDuringChanges = live && elapsed > liveRenderLimitSeconds;
  // Called even when nothing changed, because it also schedules the repaint that shows the new
  // pictures.
  for (auto* view : m_views) view->setLiveUpdatesDisabled(m_preventLiveUpdatesDuringChanges);
  if (m_isFirstRender) {
    layoutViewsAndAddPopInAnimation(true);
    m_isFirstRender = false;
  }
}
