/*
 * Shows one section of documents as a scrolling column of tile grids, with thumbnails standing on
 * painted shelves. Data flows downwards: the section view matches grids to subsections, a grid
 * matches tiles to documents, and a tile turns its document's thumbnail into a small tree of paint
 * layers. Existing grids and tiles are found again by the shared pointer they were made for, so a
 * rebuild keeps their layers and mouse state. Heights are computed from the document counts, so a
 * rebuild ends with an alignment pass. buildViews() has to run first; until then rebuilding,
 * aligning and collapsing return without doing anything.
 */
#include "StartupWindowControllerSectionContainerView.h"

#include "Animator.h"
#include "ECAppearanceHelper.h"
#include "HostLayouts.h"
#include "OVImageHelper.h"
#include "StartupWindowControllerSectionDocuments.h"
#include "StartupWindowControllerTypographySuggestionsSectionContainerView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace {
// Tile width and height in points. The column count, the row heights, the shelf positions and the
// length of the titles are all computed from this pair.
constexpr int TW = 190;
constexpr int TH = 150;

// The document view of a section's scroll area; it draws the section's placeholder text.
class SectionDocumentView : public QWidget {
 public:
  // The section may be null, since the caller passes the result of a cast, and the QPointer also
  // turns null when the section is destroyed; paintEvent() tests for both.
  SectionDocumentView(StartupWindowControllerSection* section, QScrollArea* scrollArea)
      : m_section(section), m_scrollArea(scrollArea) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!m_section || m_section->noDocumentsPlaceholderString().isEmpty() || m_section->hasDocuments()) return;
    QPainter p(this);
    // The viewport's size, not this widget's: the widget may be taller than what is visible, and
    // the text should sit in the middle of the part shown at the top.
    const QSize visible = m_scrollArea->viewport()->size();
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    QColor color = ECAppearanceHelper::sharedAppearanceHelper()->opaqueLabelColor();
    color.setAlphaF(0.5);
    p.setPen(color);
    // A band 64 high with 64 free at either side: a viewport of 600 x 400 gives x 64, y 168, width
    // 472, height 64.
    p.drawText(QRectF(64, visible.height() / 2.0 - 32, visible.width() - 128, 64), Qt::AlignCenter | Qt::TextWordWrap,
               m_section->noDocumentsPlaceholderString());
  }

 private:
  QPointer<StartupWindowControllerSection> m_section;
  QScrollArea* m_scrollArea;
};

QTransform scaled(double s) { return QTransform::fromScale(s, s); }

// The picture's soft shadow, a blur of 8 (a Gaussian of deviation 4; three box passes of radius 4 come
// closest): every tile of a size draws the same one at each repaint, so it is blurred once per picture
// size, screen scale and tint. The image reaches kShadowReach beyond the picture on every side.
constexpr int kShadowReach = 12;
// Looks the shadow up by size, scale and tint and blurs a black rectangle on a miss. An empty size
// gives a null image, which is not cached.
QImage pictureShadow(const QSize& size, qreal scale, bool dark) {
  struct Key {
    QSize size;
    qreal scale;
    bool dark;
    bool operator==(const Key&) const = default;
  };
  static QList<std::pair<Key, QImage>> cache;  // main thread only
  const Key key{size, scale, dark};
  for (const auto& [k, image] : std::as_const(cache))
    if (k == key) return image;
  // In device pixels, so that the blur is sharp enough for the screen: a picture of 174 x 130 at
  // scale 2 makes a shape of 348 x 260.
  QImage shape(size * scale, QImage::Format_ARGB32_Premultiplied);
  if (shape.isNull()) return {};
  shape.fill(Qt::black);
  QImage shadow =
      OVImageHelper::shadowImageForImage(shape, kShadowReach * scale, QColor::fromRgbF(0, 0, 0, dark ? 0.25f : 0.45f));
  // Lets the caller place the image in points through deviceIndependentSize().
  shadow.setDevicePixelRatio(scale);
  // Drops the entry added first, not the one used least recently; a dropped size is simply blurred
  // again when next needed.
  if (cache.size() >= 16) cache.removeFirst();  // a few picture sizes are shown at a time
  cache.append({key, shadow});
  return shadow;
}

// The tile's animations: a change of scale between two transforms, and a fade in.
LayerAnimation scaleAnimation(const QTransform& from, const QTransform& to, double duration, TimingFunction timing) {
  LayerAnimation a;
  a.property = "transform";
  a.keyFrames = {{0.0, QVariant::fromValue(from)}, {1.0, QVariant::fromValue(to)}};
  a.timing = timing;
  a.duration = duration;
  return a;
}

// Animates from transparent to opaque without changing the layer's own opacity value.
void fadeIn(PaintLayer* layer, double duration) {
  LayerAnimation fade;
  fade.property = "opacity";
  fade.from = 0.0;
  fade.to = 1.0;
  fade.duration = duration;
  layer->addAnimation(QStringLiteral("opacity"), fade);
}
}  // namespace

// ---- base and registry ----

StartupWindowControllerBaseSectionContainerView::StartupWindowControllerBaseSectionContainerView(
    const QRect& frame, StartupWindowControllerBaseSection* section)
    : m_section(section) {
  // Made at its host's size, so that its views are built for it; the host's layout keeps it there.
  setGeometry(frame);
}

// Maps the class name held as a string to a constructor. An unknown name gives nullptr, so the
// caller must check; the new view is not given a parent here.
StartupWindowControllerBaseSectionContainerView* StartupWindowControllerBaseSectionContainerView::create(
    const QString& viewClass, const QRect& frame, StartupWindowControllerBaseSection* section) {
  if (viewClass == QLatin1String("StartupWindowControllerSectionContainerView"))
    return new StartupWindowControllerSectionContainerView(frame, section);
  if (viewClass == QLatin1String("StartupWindowControllerTypographySuggestionsSectionContainerView"))
    return new StartupWindowControllerTypographySuggestionsSectionContainerView(frame, section);
  return nullptr;
}

// ---- tile ----

StartupWindowControllerSectionContainerViewDocumentView::StartupWindowControllerSectionContainerViewDocumentView(
    const QRect& frame, std::shared_ptr<StartupWindowControllerSectionBaseDocument> document, QWidget* parent)
    : LayerHostWidget(parent), m_document(std::move(document)) {
  setGeometry(frame);
  // Without tracking, Qt sends move events only while a button is held, and the hover zoom would
  // not start.
  setMouseTracking(true);
  // With the tile as context object the connection ends when the tile is destroyed, though the
  // shared document may live on.
  connect(m_document.get(), &StartupWindowControllerSectionBaseDocument::thumbnailChanged, this,
          [this] { updateLayersWithOrderInAnimation(true); });
  // A thumbnail that is already there appears at once; later changes come through the signal and
  // are animated.
  updateLayersWithOrderInAnimation(false);
}

StartupWindowControllerSectionContainerViewDocumentView::~StartupWindowControllerSectionContainerViewDocumentView() =
    default;

// Fits the thumbnail into the tile less 8 points on each side, keeping its proportions; small ones
// are enlarged too. In a tile of 190 x 150 the room is 174 x 134, so a 400 x 300 thumbnail becomes
// 174 x 130.5, floored to 174 x 130, at x 8 and y 20. Without a thumbnail the rectangle is empty,
// contains no point, and so blocks hover and clicks.
QRectF StartupWindowControllerSectionContainerViewDocumentView::rectForImage() const {
  const QImage thumbnail = m_document->thumbnailImage();
  if (thumbnail.isNull()) return {};
  const QSizeF size = thumbnail.deviceIndependentSize();
  const QRectF bounds = QRectF(rect()).adjusted(8, 8, -8, -8);
  const QSizeF fitted = size.scaled(bounds.size(), Qt::KeepAspectRatio);
  const double w = std::floor(fitted.width());
  const double h = std::floor(fitted.height());
  const double x = std::round(bounds.center().x() - fitted.width() / 2);
  return QRectF(x, height() - h, w, h);  // standing on the tile's bottom edge
}

// Brings the layers in line with the thumbnail: builds them when the first one arrives, removes
// them when it is gone, and swaps the contents when the image differs. The container carries
// shadow and press animations, the clip below it cuts to the picture's outline, and the contents
// layer inside holds the thumbnail and the hover zoom.
void StartupWindowControllerSectionContainerViewDocumentView::updateLayersWithOrderInAnimation(bool animate) {
  const QImage thumbnail = m_document->thumbnailImage();
  if (!thumbnail.isNull() && !m_container) {
    // Covers this block, so that the new layers take their places without implicit animations.
    LayerTransaction t;
    LayerTransaction::setDisableActions(true);
    m_contents = new PaintLayer;
    m_contents->setContentsFilter(LayerContentsFilter::Trilinear);
    m_clip = new PaintLayer;
    m_clip->setMasksToBounds(true);
    m_container = new PaintLayer;
    m_container->setAnchorPoint(QPointF(0.5, 1.0));  // bottom centre: the picture grows from its shelf
    // The rectangle and the tint are read at each painting, so a resize or a new appearance needs
    // a redisplay, not a new function. The fill lies under the thumbnail and shows through where
    // that is transparent.
    m_container->setPaintFunction([this](QPainter& p, const QRectF&) {
      const QRectF r = rectForImage();
      if (r.isEmpty()) return;
      const bool dark = ECAppearanceHelper::sharedAppearanceHelper()->generalTint() == 1;
      const QImage shadow = pictureShadow(r.size().toSize(), p.device()->devicePixelRatioF(), dark);
      p.drawImage(QRectF(r.topLeft() - QPointF(kShadowReach, kShadowReach), shadow.deviceIndependentSize()), shadow);
      p.fillRect(r, dark ? QColor(255, 255, 255) : QColor(128, 128, 128));
    });
    layoutLayers();
    rootLayer()->addSublayer(m_container);
    m_container->addSublayer(m_clip);
    m_clip->addSublayer(m_contents);
  } else if (thumbnail.isNull() && m_container) {
    delete m_container;
    // All four are cleared together, as the other three layers hang below the container; a pointer
    // left set would dangle.
    m_container = m_clip = m_contents = m_progress = nullptr;
    // Forgetting the image makes the same thumbnail count as new if it returns, so that the
    // rebuilt contents layer gets filled.
    m_shownThumbnail = QImage();
  }
  // Compares the identity of the image data rather than pixels, which is cheap; a signal that
  // brings the same image neither reloads it nor replays the animation.
  if (m_contents && thumbnail.cacheKey() != m_shownThumbnail.cacheKey()) {
    m_shownThumbnail = thumbnail;
    m_contents->setContents(thumbnail);
    m_contents->setContentsScale(thumbnail.devicePixelRatio());
    // The new thumbnail may have other proportions, which moves the clip and the shadow.
    layoutLayers();
    if (animate) addOrderInAnimation();
  }
  // The picture may have appeared, vanished or changed shape under a mouse that does not move, in
  // which case no move event would correct the hover state.
  checkMouseInside(mapFromGlobal(QCursor::pos()), underMouse());
}

// Needs an existing container. Growth starts at 85% and, because of the anchor point, rises from
// the bottom edge.
void StartupWindowControllerSectionContainerViewDocumentView::addOrderInAnimation() {
  m_container->addAnimation(QStringLiteral("scale"),
                            scaleAnimation(scaled(0.85), QTransform(), 0.4, TimingFunction::EaseOut));
  fadeIn(m_container, 0.3);
}

void StartupWindowControllerSectionContainerViewDocumentView::layoutLayers() {
  if (!m_container) return;
  LayerTransaction t;
  LayerTransaction::setDisableActions(true);
  m_container->setFrame(QRectF(rect()));
  m_clip->setAnchorPoint(QPointF(0, 0));
  m_clip->setFrame(rectForImage());
  // In the clip's coordinates, hence the origin at zero.
  m_contents->setFrame(QRectF(QPointF(0, 0), m_clip->bounds().size()));
  if (m_progress) m_progress->setPosition(m_contents->bounds().center());
  // The shadow and the fill are painted from rectForImage() and would otherwise stay at the old
  // place.
  m_container->setNeedsDisplay();
}

void StartupWindowControllerSectionContainerViewDocumentView::resizeEvent(QResizeEvent* event) {
  LayerHostWidget::resizeEvent(event);
  layoutLayers();
}

// Acts on a change of state, so repeated moves over the picture do not restart the zoom. Without a
// contents layer the state is forced to false. The picture grows to 110% within the clip, so its
// outline on the shelf stays the same.
void StartupWindowControllerSectionContainerViewDocumentView::checkMouseInside(const QPointF& point, bool inside) {
  const bool now = inside && rectForImage().contains(point);
  if (now == m_mouseIsInsideImageRect || !m_contents) {
    m_mouseIsInsideImageRect = now && m_contents;
    return;
  }
  m_mouseIsInsideImageRect = now;
  LayerTransaction t;
  LayerTransaction::setAnimationDuration(1.0);
  m_contents->setTransform(now ? scaled(1.1) : QTransform());
}

void StartupWindowControllerSectionContainerViewDocumentView::mouseMoveEvent(QMouseEvent* event) {
  checkMouseInside(event->position(), true);
}

// The point does not matter, as false alone decides the result.
void StartupWindowControllerSectionContainerViewDocumentView::leaveEvent(QEvent*) { checkMouseInside({}, false); }

void StartupWindowControllerSectionContainerViewDocumentView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rectForImage().contains(event->position())) return;
  // Remembered so that a release is acted on only after a press that began on the picture.
  m_mouseDownInside = true;
  if (!m_container) return;
  LayerAnimation sink = scaleAnimation(QTransform(), scaled(0.95), 0.175, TimingFunction::EaseInEaseOut);
  sink.keepsFinalValue = true;  // the tile stays sunk in until it springs back
  m_container->addAnimation(QStringLiteral("openScale"), sink);
}

// Ends the pressed look, both after a cancelled click and after opening. The sink is an animation
// that leaves the layer's own transform at identity, so the way back starts from 0.95 in that
// case, and from the transform itself otherwise.
void StartupWindowControllerSectionContainerViewDocumentView::springBack() {
  if (!m_container) return;
  // Goes first, since the kept final value would go on holding the tile at 95%.
  m_container->removeAnimation(QStringLiteral("openScale"));
  const QTransform from = m_container->transform();
  {
    LayerTransaction t;
    LayerTransaction::setDisableActions(true);
    m_container->setTransform(QTransform());
  }
  m_container->addAnimation(
      QStringLiteral("openBackScale"),
      scaleAnimation(from.isIdentity() ? scaled(0.95) : from, QTransform(), 0.3, TimingFunction::EaseInEaseOut));
}

void StartupWindowControllerSectionContainerViewDocumentView::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_mouseDownInside) return;
  m_mouseDownInside = false;
  // Dragging off the picture before letting go cancels the click.
  if (!rectForImage().contains(event->position())) {
    springBack();
    return;
  }
  showProgressIndicator();
  // The handler may run after the tile is gone, so it must go through this pointer and not through
  // the captured object itself.
  QPointer<StartupWindowControllerSectionContainerViewDocumentView> self(this);
  // The local copy keeps the document alive during the call even if the tile, and its own
  // reference, go away; nothing after the call touches a member.
  const auto document = m_document;  // opening may replace the tiles (Recent)
  document->openWithCompletionHandler([self] {
    if (!self) return;
    self->springBack();
    self->hideProgressIndicator();
  });
}

// Does nothing when an indicator is already shown or there is no picture to put it on. It sits in
// the contents layer, so the clip and the zoom apply to it as well.
void StartupWindowControllerSectionContainerViewDocumentView::showProgressIndicator() {
  if (m_progress || !m_contents) return;
  LayerTransaction t;
  LayerTransaction::setDisableActions(true);
  m_progress = new PaintLayer;
  m_progress->setBounds(QRectF(0, 0, 24, 24));
  m_progress->setPosition(m_contents->bounds().center());
  m_progress->setContents(ECAppearanceHelper::sharedAppearanceHelper()->tintPlatformImageAccordingToGeneralTint(
      QImage(QStringLiteral(":/toolkit/ProgressIndicator@2x.png"))));
  m_progress->setContentsScale(2);
  m_contents->addSublayer(m_progress);
  fadeIn(m_progress, 0.3);
}

void StartupWindowControllerSectionContainerViewDocumentView::hideProgressIndicator() {
  // Harmless without an indicator: the pointer is null then, also after the layers were removed
  // because the thumbnail went away.
  delete m_progress;
  m_progress = nullptr;
}

// ---- subsection grid ----

StartupWindowControllerSectionContainerViewSubSectionView::StartupWindowControllerSectionContainerViewSubSectionView(
    std::shared_ptr<StartupWindowControllerSubSection> subSection, QWidget* parent)
    : QWidget(parent), m_subSection(std::move(subSection)) {}

// At least one column, however narrow the view. The 64 points leave 32 or more free at each side
// once a tile fits, which is where the upright title goes. A width of 800 gives 736 / 190, so 3
// columns; a width of 100 gives 0, raised to 1.
int StartupWindowControllerSectionContainerViewSubSectionView::columnsForWidth(int width) {
  return std::max(1, int(std::floor(float(width - 64) / float(TW))));
}

int StartupWindowControllerSectionContainerViewSubSectionView::requiredHeightForWidth(int width) const {
  const int count = int(m_subSection->documents().size());
  const int columns = columnsForWidth(width);
  // Rounds up to whole rows: 7 documents in 3 columns make 9 / 3 = 3 rows, 450 points. No
  // documents make 0, and the grid then paints nothing.
  return (count + columns - 1) / columns * TH;
}

// Makes the tiles follow the subsection's documents in their order, reusing the tile of a document
// that is still there. Positions are left to alignSubviews(), which must follow.
void StartupWindowControllerSectionContainerViewSubSectionView::buildSubviews() {
  QList<StartupWindowControllerSectionContainerViewDocumentView*> kept;
  for (const auto& document : m_subSection->documents()) {
    auto found = std::find_if(m_documentViews.begin(), m_documentViews.end(),
                              [&](auto* view) { return view->document() == document; });
    if (found != m_documentViews.end()) {
      kept << *found;
    } else {
      auto* view = new StartupWindowControllerSectionContainerViewDocumentView(QRect(), document, this);
      // A child added to a parent that is already visible stays hidden until it is shown.
      view->show();
      kept << view;
    }
  }
  // Deleted later rather than now, because a rebuild can be set off by opening a document, while
  // that tile's own mouse handler is still running.
  for (auto* view : std::as_const(m_documentViews))
    if (!kept.contains(view)) view->deleteLater();
  m_documentViews = kept;
}

// The tile grid: centred rows of fixed tiles, the top row one point above the view.
void StartupWindowControllerSectionContainerViewSubSectionView::alignSubviews() {
  const int columns = columnsForWidth(width());
  // Centres the block of columns: at a width of 800 three columns take 570, so x0 is 115, and tile
  // 4 lands in column 1 of row 1 at x 305, y 149.
  const int x0 = (width() - columns * TW) / 2;
  for (int i = 0; i < m_documentViews.size(); ++i)
    m_documentViews[i]->setGeometry(x0 + (i % columns) * TW, (i / columns) * TH - 1, TW, TH);
  update();
}

void StartupWindowControllerSectionContainerViewSubSectionView::paintEvent(QPaintEvent*) {
  const int W = width();
  const int H = height();
  if (H <= 0 || W <= 0) return;
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  const double scale = devicePixelRatioF();
  // The shelf: a shadow above the line, faded out towards both sides.
  QImage shelf(QSize(W, 33) * scale, QImage::Format_ARGB32_Premultiplied);
  // Set before painting, so that the shelf is drawn in points at any scale.
  shelf.setDevicePixelRatio(scale);
  shelf.fill(Qt::transparent);
  {
    QPainter s(&shelf);
    QLinearGradient shade(0, 32, 0, 0);
    shade.setColorAt(0, QColor(0, 0, 0, int(0.12 * 255)));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    s.fillRect(QRectF(0, 0, W, 32), shade);
    // A light line one device pixel thick; its opacity grows with the scale to make up for the
    // thinner line, 0.1 at scale 1 and 0.2 at scale 2.
    s.fillRect(QRectF(0, 32, W, 1.0 / scale), QColor(255, 255, 255, int(std::min(1.0, 0.1 * scale) * 255)));
    // Keeps what is already drawn but multiplies it by the opacity of the fade, so this fill must
    // come last.
    s.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient fade(0, 0, W, 0);
    const double w = W;
    // Gradient stops must lie between 0 and 1, which the clamps ensure in narrow views. At a width
    // of 800 the stops are 0.02, 0.06, 0.94 and 0.98.
    fade.setColorAt(std::clamp(16 / w, 0.0, 1.0), QColor(0, 0, 0, 0));
    fade.setColorAt(std::clamp(48 / w, 0.0, 1.0), Qt::black);
    fade.setColorAt(std::clamp((w - 48) / w, 0.0, 1.0), Qt::black);
    fade.setColorAt(std::clamp((w - 16) / w, 0.0, 1.0), QColor(0, 0, 0, 0));
    s.fillRect(QRectF(0, 0, W, 33), fade);
  }
  const QString title = m_subSection->title();
  QFont font = p.font();
  font.setPixelSize(16);
  p.setFont(font);
  QColor titleColor = ECAppearanceHelper::sharedAppearanceHelper()->vibrantLabelColor();
  titleColor.setAlphaF(0.5);
  const int margin = title.isEmpty() ? 0 : 20;
  // One shelf for each row: a height of 300 gives k = 0 and 1, with or without a title.
  for (int k = 0; H - margin > k * TH; ++k) {
    const int shelfY = H - k * TH;  // the rows' shelves, from the bottom up
    p.drawImage(QRectF(0, shelfY - 32, W, 33), shelf);
    if (title.isEmpty()) continue;
    p.save();
    // After the turn the text's x axis points up, so the rectangle runs from the shelf up one row
    // height and covers x 10 to 30, beside the tiles.
    p.translate(10, shelfY);
    p.rotate(-90);
    p.setPen(titleColor);
    p.drawText(QRectF(0, 0, TH, 20), Qt::AlignCenter, QFontMetrics(font).elidedText(title, Qt::ElideMiddle, TH));
    p.restore();
  }
}

// ---- section view ----

StartupWindowControllerSectionContainerView::StartupWindowControllerSectionContainerView(
    const QRect& frame, StartupWindowControllerBaseSection* section)
    : StartupWindowControllerBaseSectionContainerView(frame, section) {}

// Null when the section is of another kind; the callers test for it.
StartupWindowControllerSection* StartupWindowControllerSectionContainerView::documentSection() const {
  return qobject_cast<StartupWindowControllerSection*>(section());
}

void StartupWindowControllerSectionContainerView::buildViews() {
  m_scrollView = new QScrollArea(this);
  m_scrollView->setFrameShape(QFrame::NoFrame);
  m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // alignSubviews() sets the size of the document view itself; a resizable widget would be
  // stretched by the scroll area instead.
  m_scrollView->setWidgetResizable(false);
  m_scrollView->viewport()->setAutoFillBackground(false);
  m_documentView = new SectionDocumentView(documentSection(), m_scrollView);
  m_documentView->setAutoFillBackground(false);
  // The scroll area takes ownership of the document view.
  m_scrollView->setWidget(m_documentView);
  m_scrollView->show();
  // Placed now: the rows below are counted for the scroll view's width.
  fillExactly(this, m_scrollView);
  rebuildSubviews();
  m_scrollView->verticalScrollBar()->setValue(0);
}

// Adds a grid for each subsection that has none yet and refreshes the tiles of those that have
// one, so it can be called again whenever documents change.
void StartupWindowControllerSectionContainerView::rebuildSubviews() {
  StartupWindowControllerSection* s = documentSection();
  if (!s || !m_documentView) return;
  for (const auto& sub : s->subSections()) {
    auto found = std::find_if(m_subSectionViews.begin(), m_subSectionViews.end(),
                              [&](auto* view) { return view->subSection() == sub; });
    StartupWindowControllerSectionContainerViewSubSectionView* view =
        found != m_subSectionViews.end() ? *found : nullptr;
    if (!view) {
      view = new StartupWindowControllerSectionContainerViewSubSectionView(sub, m_documentView);
      view->show();
      m_subSectionViews << view;
    }
    view->buildSubviews();
  }
  m_documentView->update();
  // Comes after the tiles are rebuilt, because a new document count can change the heights.
  alignSubviews();
}

// By hand rather than in a column layout: the rows' heights follow the width left beside the scroll bar.
void StartupWindowControllerSectionContainerView::alignSubviews() {
  if (!m_scrollView || !m_documentView) return;
  // The bar takes away width only while it is shown, and a narrower view may hold fewer columns.
  const int scrollBar = m_scrollView->verticalScrollBar()->isVisible() ? m_scrollView->verticalScrollBar()->width() : 0;
  const int W = std::max(0, width() - scrollBar);
  const int H = height();
  int total = 8;
  for (auto* view : std::as_const(m_subSectionViews)) total += view->requiredHeightForWidth(W);
  // Never shorter than the section view, so the document view fills it even with few rows or none.
  m_documentView->resize(W, std::max(total, H));
  int y = 8;
  for (auto* view : std::as_const(m_subSectionViews)) {
    // The same calculation as in the sum above, so the grids end exactly at the total. With 3
    // columns, grids of 7 and 2 documents start at y 8 and 458, and the total is 608.
    const int h = view->requiredHeightForWidth(W);
    view->setGeometry(0, y, W, h);
    view->alignSubviews();
    y += h;
  }
}

void StartupWindowControllerSectionContainerView::resizeEvent(QResizeEvent* event) {
  StartupWindowControllerBaseSectionContainerView::resizeEvent(event);
  // May run before buildViews(), in which case the alignment returns at once.
  alignSubviews();
}

// Draws nothing of its own; the placeholder, shelves and tiles are painted by the child widgets.
void StartupWindowControllerSectionContainerView::paintEvent(QPaintEvent*) {}

void StartupWindowControllerSectionContainerView::startQueryingImages() {
  if (StartupWindowControllerSection* s = documentSection()) s->startQueryingImages();
}

// Scrolls back to the top with an animation, unlike the direct jump when the views are built.
void StartupWindowControllerSectionContainerView::sectionShouldCollapseToDefault() {
  if (!m_scrollView) return;
  Animator a;
  a.animate(m_scrollView->verticalScrollBar(), "value", 0);
}
