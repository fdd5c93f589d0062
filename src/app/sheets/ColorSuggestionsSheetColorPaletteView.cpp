/*
 * Draws a scrollable row of split swatches, the original colour on the left and its replacement,
 * or a rainbow with a wand while it is being randomized, on the right. Clicks and the colour
 * picker write only to the adjustable colour object; observations on that object then repaint the
 * swatch, so the model is the one state that both sides share. The start and end of a picker drag
 * go through the strip to its sheet. A new colour list discards the swatches and builds others,
 * sorted by usage, which fade in. Geometry comes from frame functions that the strip runs again
 * whenever it is laid out.
 */
#include "ColorSuggestionsSheetColorPaletteView.h"

#include "BaseFloatingWidget.h"
#include "ColorPickerWidget.h"
#include "ECColor.h"
#include "HostLayouts.h"
#include "Localized.h"
#include "OVGeometryHelper.h"

#include <QContextMenuEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

using AdjustableColorView = ColorSuggestionsSheetColorPaletteViewAdjustableColorView;

namespace {
QList<QColor> rainbow(qreal alpha) {
  QList<QColor> out;
  for (const QColor& c :
       {QColor(Qt::red), QColor(Qt::yellow), QColor(Qt::green), QColor(Qt::blue), QColor(Qt::magenta)}) {
    QColor a = c;
    a.setAlphaF(float(alpha));
    out.append(a);
  }
  return out;
}

// A gradient through the five colours at 135 degrees (top left to bottom right, y down) over rect.
QLinearGradient rainbowGradient(const QRectF& rect, qreal alpha) {
  QLinearGradient g(rect.topLeft(), rect.bottomRight());
  const QList<QColor> colors = rainbow(alpha);
  // The stops are evenly spaced: with five colours they fall at 0, 0.25, 0.5, 0.75 and 1.
  for (int i = 0; i < colors.size(); ++i) g.setColorAt(qreal(i) / (colors.size() - 1), colors[i]);
  return g;
}

// The wand drawn in rainbow colours: the mask's alpha cuts the gradient, composited offscreen.
QImage rainbowWand(const QRectF& rect, qreal ratio) {
  QSvgRenderer mask(QStringLiteral(":/icons/ColorSuggestionsMagicWandMask.svg"));
  if (!mask.isValid() || rect.isEmpty()) return {};
  const QRectF fitted = OVGeometryHelper::fittedRectInBounds(rect, mask.defaultSize()).toAlignedRect();
  if (fitted.isEmpty()) return {};
  // The image is sized in device pixels: a 20 by 20 fit at ratio 2 gives 40 by 40. Setting the
  // ratio on it lets the painting below keep to logical coordinates.
  QImage image((fitted.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  mask.render(&p, QRectF(QPointF(0, 0), fitted.size()));
  // SourceIn keeps the new paint only where the mask has already left alpha, so the mask must be
  // rendered before the gradient is filled.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  // The gradient spans the whole of rect, moved into the image's coordinates, and not just the
  // fitted part. With rect at (29, 4) and the fit at (29, 14) it starts at (0, -10), so a narrow
  // fit shows the middle of the rainbow.
  p.fillRect(QRectF(QPointF(0, 0), fitted.size()),
             rainbowGradient(QRectF(rect.topLeft() - fitted.topLeft(), rect.size()), 1.0));
  p.end();
  return image;
}
}  // namespace

// --- Swatch --------------------------------------------------------------------------------------------------

AdjustableColorView::ColorSuggestionsSheetColorPaletteViewAdjustableColorView(
    const QRect& frame, const ECColorDesignAdjustableColorRef& adjustableColor,
    ColorSuggestionsSheetColorPaletteView* paletteView)
    : QWidget(paletteView ? paletteView->contentView() : nullptr),
      m_adjustableColor(adjustableColor),
      m_paletteView(paletteView) {
  setGeometry(frame);
  if (!m_adjustableColor) return;
  // Setters on the colour object are enough to refresh the swatch: a change of either colour's
  // hash or of the randomize flag ends here in a repaint. A swatch made with a null colour
  // observes nothing, paints nothing and ignores clicks.
  auto redraw = [this](ECObject*, const QString&, const QVariant&, const QVariant&) { update(); };
  m_originalObservation = ECObservation(m_adjustableColor, QStringLiteral("originalColor.colorHash"), redraw);
  m_adjustedObservation = ECObservation(m_adjustableColor, QStringLiteral("adjustedColor.colorHash"), redraw);
  m_randomObservation = ECObservation(m_adjustableColor, QStringLiteral("shouldRandomizeAdjustedColor"), redraw);
}

// The handle can outlive the swatch, so its pointer back is cleared here. The comparison leaves a
// handle alone that has meanwhile been given another delegate.
AdjustableColorView::~ColorSuggestionsSheetColorPaletteViewAdjustableColorView() {
  if (const auto handle = m_pickerHandle.lock(); handle && handle->delegate() == this) handle->setDelegate(nullptr);
}

void AdjustableColorView::setAlphaValue(double alpha) {
  m_alpha = std::clamp(alpha, 0.0, 1.0);
  update();
}

// Gives up a chosen colour. If the object has a randomized colour, switching the flag on is
// enough; otherwise the original's own components are written as the adjusted colour, which makes
// both halves match again.
void AdjustableColorView::randomizeColor() {
  if (!m_adjustableColor) return;
  if (m_adjustableColor->originalRandomizedColor()) {
    m_adjustableColor->setShouldRandomizeAdjustedColor(true);
  } else if (const auto original = m_adjustableColor->originalColor()) {
    m_adjustableColor->setAdjustedAndSimilarColor(original->r(), original->g(), original->b(), original->a());
  }
}

void AdjustableColorView::showColorPicker() {
  if (!m_adjustableColor) return;
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  auto handle = std::make_shared<ECColorHandle>(nullptr, nullptr);
  const ECColorRef shown =
      m_adjustableColor->adjustedColor() ? m_adjustableColor->adjustedColor() : m_adjustableColor->originalColor();
  // The picker gets a copy, so its edits reach the colour object only through
  // colorInColorHandleDidChange() and do not alter the shown colour in place.
  if (shown) handle->setColor(shown->copyAs<ECColor>());
  auto* widget = new ColorPickerWidget(handle, this);
  widget->showAttachedToView(this, QSizeF(), BaseFloatingWidget::MinYEdge);
  // Set after the starting colour has been loaded. Were the swatch already the delegate, loading
  // could count as an edit, and merely opening the picker would turn randomizing off.
  handle->setDelegate(this);
  m_pickerHandle = handle;
}

void AdjustableColorView::colorInColorHandleDidChange(ECColorHandle* handle) {
  if (!handle || !m_adjustableColor) return;
  const ECColorRef color = handle->color();
  // A picked colour ends randomizing; with the flag still on, paintEvent() would go on showing the
  // rainbow in place of the choice.
  m_adjustableColor->setShouldRandomizeAdjustedColor(false);
  m_adjustableColor->setAdjustedAndSimilarColor(color->r(), color->g(), color->b(), color->a());
}

// This and the two handlers below pass the picker's progress on with the strip as sender, so the
// sheet learns which strip is changing but not which swatch. A strip without a sheet is allowed.
void AdjustableColorView::colorPickerWillBeginChangingColorHandle(ColorPickerView*) {
  if (m_paletteView && m_paletteView->colorSuggestionsSheet())
    m_paletteView->colorSuggestionsSheet()->paletteViewWillBeginChangingColor(m_paletteView);
}

void AdjustableColorView::colorPickerDidChangeColorHandle(ColorPickerView*) {
  if (m_paletteView && m_paletteView->colorSuggestionsSheet())
    m_paletteView->colorSuggestionsSheet()->paletteViewChangedColor(m_paletteView);
}

void AdjustableColorView::colorPickerDidEndChangingColorHandle(ColorPickerView*) {
  if (m_paletteView && m_paletteView->colorSuggestionsSheet())
    m_paletteView->colorSuggestionsSheet()->paletteViewDidEndChangingColor(m_paletteView);
}

QMenu* AdjustableColorView::makeContextMenu() {
  auto* menu = new QMenu(this);
  menu->addAction(Localized("_ColorSuggestionsSheetColorPaletteViewAdjustableColorView_RandomizeColorMenuItem"), this,
                  [this] { randomizeColor(); });
  menu->addSeparator();
  menu->addAction(Localized("_ColorSuggestionsSheetColorPaletteViewAdjustableColorView_ChooseDifferentColorMenuItem"),
                  this, [this] { chooseDifferentColor(); });
  return menu;
}

void AdjustableColorView::mousePressEvent(QMouseEvent* event) {
  // The click is taken on release; a right press gives the colour back at once.
  if (event->button() == Qt::RightButton) randomizeColor();
  // Accepting the press makes this swatch the mouse grabber, so the matching release arrives here
  // even if the pointer has left it.
  event->accept();
}

void AdjustableColorView::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the swatch cancels the click.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !m_adjustableColor) return;
  // The menu appears only when both its entries would do something: a randomized colour exists and
  // is not in use. If it is already in use, or there is none, the click goes straight to the
  // picker.
  if (m_adjustableColor->shouldRandomizeAdjustedColor() || !m_adjustableColor->originalRandomizedColor()) {
    showColorPicker();
    return;
  }
  QMenu* menu = makeContextMenu();
  // popup() returns at once, so the menu has to outlive this function; it deletes itself on
  // closing instead of piling up as a child of the swatch.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPosition().toPoint());
}

void AdjustableColorView::paintEvent(QPaintEvent*) {
  if (!m_adjustableColor) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(m_alpha);
  const QRectF b = rect();
  QPainterPath clip;
  clip.addRoundedRect(b, 5, 5);
  p.save();
  p.setClipPath(clip);
  const QRectF left(b.x(), b.y(), b.width() / 2, b.height());
  const QRectF right(b.x() + b.width() / 2, b.y(), b.width() - b.width() / 2, b.height());
  if (const auto original = m_adjustableColor->originalColor()) p.fillRect(left, original->opaquePlatformColor());
  if (m_adjustableColor->shouldRandomizeAdjustedColor()) {
    p.fillRect(right, rainbowGradient(right, 0.25));
    const QRectF wandBounds = right.adjusted(4, 4, -4, -4);
    // Made again only when the swatch's size or pixel ratio changes: parsing the mask for every paint cost a
    // palette drag more than the swatches' drawing.
    if (m_wand.isNull() || m_wandBounds != wandBounds || m_wandRatio != devicePixelRatioF()) {
      m_wandBounds = wandBounds;
      m_wandRatio = devicePixelRatioF();
      m_wand = rainbowWand(wandBounds, m_wandRatio);
    }
    const QImage& wand = m_wand;
    if (!wand.isNull()) {
      // rainbowWand() returns only the image, so its place is worked out again. Dividing by the
      // pixel ratio gives the logical size: 40 by 40 pixels at ratio 2 are fitted as 20 by 20.
      const QRectF fitted =
          OVGeometryHelper::fittedRectInBounds(wandBounds, QSizeF(wand.size()) / wand.devicePixelRatio())
              .toAlignedRect();
      p.drawImage(fitted.topLeft(), wand);
    }
  } else {
    const auto adjusted =
        m_adjustableColor->adjustedColor() ? m_adjustableColor->adjustedColor() : m_adjustableColor->originalColor();
    if (adjusted) p.fillRect(right, adjusted->opaquePlatformColor());
  }
  // Drops the rounded clip before the border is stroked. The opacity was set before save(), so the
  // border still fades with the rest.
  p.restore();
  QColor border(Qt::white);
  border.setAlphaF(0.3f);
  p.setPen(QPen(border, 1));
  p.setBrush(Qt::NoBrush);
  // The half pixel inset keeps the 1 wide line wholly inside the widget; on the bare edge, half of
  // it would be cut off.
  p.drawRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

// --- Strip ---------------------------------------------------------------------------------------------------

ColorSuggestionsSheetColorPaletteView::ColorSuggestionsSheetColorPaletteView(QWidget* parent) : QWidget(parent) {
  m_scrollView = new QScrollArea(this);
  m_scrollView->setObjectName(QStringLiteral("paletteScrollView"));
  m_scrollView->setFrameShape(QFrame::NoFrame);
  // layoutViews() sizes the content itself; a resizable content widget would be stretched by the
  // scroll area instead.
  m_scrollView->setWidgetResizable(false);
  m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_scrollView->viewport()->setAutoFillBackground(false);
  m_scrollView->setAutoFillBackground(false);
  fillExactly(this, m_scrollView);
  m_contentView = new QWidget;
  m_contentView->setObjectName(QStringLiteral("paletteContentView"));
  m_contentView->setAutoFillBackground(false);
  new ExactFrameLayout(m_contentView);
  m_scrollView->setWidget(m_contentView);
}

ColorSuggestionsSheetColorPaletteView::~ColorSuggestionsSheetColorPaletteView() = default;

void ColorSuggestionsSheetColorPaletteView::setAdjustableColors(const QList<ECColorDesignAdjustableColorRef>& colors) {
  m_adjustableColors = colors;
  rebuild();
}

// Counts the swatches built so far, not the colours given. Three swatches need three widths and
// two gaps; an empty strip needs 0, where the formula would give minus one gap.
int ColorSuggestionsSheetColorPaletteView::requiredWidthForAdjustableColorViews() const {
  const int n = int(m_views.size());
  if (n == 0) return 0;
  return adjustableColorViewsDefaultWidth * n + spacing * (n - 1);
}

// Deletes the swatches immediately, so it must not be called from within an event handler of one
// of them.
void ColorSuggestionsSheetColorPaletteView::rebuild() {
  // Deleting a swatch with its picker open lets its handle forget it first (its destructor).
  for (auto* view : m_views) delete view;
  m_views.clear();
  QList<ECColorDesignAdjustableColorRef> sorted = m_adjustableColors;
  sorted.removeAll(nullptr);
  // Most used first, and equal counts keep the order they were given in: usages 2, 5, 2 become 5,
  // then the first 2, then the second. Only the copy is sorted, without its null entries.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ECColorDesignAdjustableColorRef& x, const ECColorDesignAdjustableColorRef& y) {
                     return x->usageCount() > y->usageCount();
                   });
  for (const auto& color : sorted) {
    auto* view = new AdjustableColorView(QRect(0, 0, adjustableColorViewsDefaultWidth, 50), color, this);
    view->setObjectName(QStringLiteral("adjustableColorView"));
    // Transparent before show(), so that the swatch doesn't flash at full strength before the fade
    // starts.
    view->setAlphaValue(0);
    view->show();
    // The animation is a child of its swatch, so a rebuild in the middle of a fade removes both
    // together.
    auto* fade = new QPropertyAnimation(view, "alphaValue", view);
    fade->setDuration(fadeInMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // The row is centred on the content's middle, each half rounded down on its own; 10 clear above and below.
    const int index = int(m_views.size());
    // The function runs at layout time and reads the row's width then, so swatches appended later
    // still shift the earlier ones. Only index is fixed, taken before the append, so the first
    // swatch has 0.
    static_cast<ExactFrameLayout*>(m_contentView->layout())->addWidget(view, [this, index](const QRect& b) {
      const int x = b.width() / 2 - requiredWidthForAdjustableColorViews() / 2;
      return QRect(x + index * (adjustableColorViewsDefaultWidth + spacing), 10, adjustableColorViewsDefaultWidth,
                   std::max(0, b.height() - 20));
    });
    m_views.append(view);
  }
  layoutViews();
}

void ColorSuggestionsSheetColorPaletteView::layoutViews() {
  // Placed now: a hidden strip hears of its resize only when it is shown.
  layout()->setGeometry(rect());
  // The scrolled content is as wide as the row needs, at least the visible width.
  const int contentWidth = std::max(requiredWidthForAdjustableColorViews() + 16, m_scrollView->width());
  // The scroll bar always takes room of its own here (the legacy style).
  const int contentHeight = std::max(0, m_scrollView->height() - legacyScrollerHeight);
  // The extra 16 leave 8 clear at each end once the row is wider than the strip: a row of 300 in a
  // strip of 200 gives a content width of 316, and the row starts at 158 - 150 = 8.
  m_contentView->resize(contentWidth, contentHeight);
  m_contentView->layout()->setGeometry(m_contentView->rect());
}

void ColorSuggestionsSheetColorPaletteView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutViews();
}

void ColorSuggestionsSheetColorPaletteView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 64));
  QColor line(Qt::white);
  line.setAlphaF(0.25f);
  p.setPen(QPen(line, 1));
  // Half pixel offsets put each 1 wide line on a single pixel row: in a strip 70 high, the lower
  // one at 69.5 fills the last row.
  p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
  p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}
