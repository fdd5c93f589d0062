/*
 * Edits a gradient in two stacked parts: a bar with a draggable circle for each step, and a colour
 * picker for the selected step. The adaptor holds the selected step and links the parts: clicks
 * and buttons in the steps view set it, the steps view observes it to repaint and enable its
 * buttons, and the panel observes it to swap the picker. Adding, removing, duplicating and
 * dragging steps each run inside an undo group; a drag keeps its group open from the first move
 * until endDrag(). teardown() cuts the observations before the views go, since their callbacks use
 * these objects.
 */
#include "EditGradientObjectToolsModeContentView.h"

#include "ColorPickerView.h"
#include "ECAppearanceHelper.h"
#include "ECCanvasRootLayer.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECGradientSingleObjectToolsModeAdaptor.h"
#include "ECObjectsContainer.h"
#include "EdgeToEdgeLayout.h"
#include "Localized.h"
#include "ToolkitAppearance.h"
#include "VibrancyControls.h"
#include "WindowAdditions.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
ECAppearanceHelper* appearance() { return ECAppearanceHelper::sharedAppearanceHelper(); }
// Positions that attract a dragged step. Neighbours lie more than twice the snap distance apart
// (0.3333 - 0.25 = 0.0833 against 0.05), so a position matches one value at most; keep that when
// adding values.
constexpr float kSnapValues[] = {0.0f, 0.25f, 0.3333f, 0.5f, 0.6666f, 0.75f, 1.0f};
constexpr float kSnapDistance = 0.025f;
constexpr int kStepsViewHeight = 115;
constexpr int kPickerTop = 125;   // the colour picker's top in the content room
constexpr int kPickerInset = 12;  // its inset at both sides
}  // namespace

// --- Steps view -------------------------------------------------------------------------------------------------------

EditGradientObjectToolsModeContentViewStepsView::EditGradientObjectToolsModeContentViewStepsView(
    const QRect& frame, EditGradientObjectToolsModeContentView* contentView)
    : QWidget(contentView ? contentView->viewForSubviews() : nullptr), m_contentView(contentView) {
  setObjectName(QStringLiteral("stepsView"));
  setGeometry(frame);
  setFocusPolicy(Qt::ClickFocus);
  // Without a panel or an adaptor the view still builds its buttons, and the methods below treat
  // the missing adaptor as having no gradient.
  m_adaptor = contentView ? contentView->gradientSingleObjectToolsModeAdaptor() : nullptr;
  if (m_adaptor) {
    m_selectionObservation = ECObservation(m_adaptor, QStringLiteral("selectedGradientStep"),
                                           [this](ECObject*, const QString&, const QVariant&, const QVariant&) { mouseDownStepChanged(); });
    // The gradient can change without a selection change, for example when a step is added, and
    // the Remove button depends on the number of steps.
    if (const ECGradientRef g = m_adaptor->gradient()) {
      m_gradientObservation = ECNotificationObservation(ECGradientChangedNotificationName, g.get(), this, [this](const ECNotification&) {
        update();
        mouseDownStepChanged();
      });
    }
  }
  auto makeButton = [this](const char* key, const QString& name, void (EditGradientObjectToolsModeContentViewStepsView::*action)()) {
    auto* button = new VibrancyButton(this);
    button->setObjectName(name);
    button->setText(Localized(key));
    button->setFont(ToolkitAppearance::systemFont(11));
    connect(button, &QPushButton::clicked, this, action);
    button->show();
    return button;
  };
  m_addStepButton = makeButton("_EditGradientObjectToolsModeContentViewStepsView_AddButton", QStringLiteral("addStepButton"),
                               &EditGradientObjectToolsModeContentViewStepsView::addStep);
  m_removeStepButton = makeButton("_EditGradientObjectToolsModeContentViewStepsView_RemoveButton", QStringLiteral("removeStepButton"),
                                  &EditGradientObjectToolsModeContentViewStepsView::removeStep);
  m_duplicateStepButton = makeButton("_EditGradientObjectToolsModeContentViewStepsView_DuplicateButton", QStringLiteral("duplicateStepButton"),
                                     &EditGradientObjectToolsModeContentViewStepsView::duplicateStep);
  m_windowState = new WindowStateObserver(this, [this] { update(); });
  // Duplicate at the left, Add and Remove at the right, under the bar; squeezed rather than overlapping
  // in a narrow panel or with longer titles.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 0, 10, 4);
  column->setSpacing(0);
  // The stretch takes the free height, which pushes the button row to the bottom edge below the
  // bar.
  column->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  buttons->addWidget(m_duplicateStepButton);
  buttons->addStretch(1);
  buttons->addWidget(m_addStepButton);
  buttons->addWidget(m_removeStepButton);
  column->addLayout(buttons);
  // Gives the buttons their first enabled state, so it must come after they are created.
  mouseDownStepChanged();
}

EditGradientObjectToolsModeContentViewStepsView::~EditGradientObjectToolsModeContentViewStepsView() { teardown(); }

// Looked up at each use through the panel's canvas layer; null when there is no panel or no layer.
ECUndoManager* EditGradientObjectToolsModeContentViewStepsView::undoManager() const {
  ECCanvasRootLayer* layer = m_contentView ? m_contentView->canvasRootLayer() : nullptr;
  return layer ? layer->undoManager() : nullptr;
}

// Brings the painting and the buttons in line with the selection and the step count. Remove needs
// at least 3 steps, so that 2 are left after it; Duplicate just needs a selection.
void EditGradientObjectToolsModeContentViewStepsView::mouseDownStepChanged() {
  update();
  const ECGradientRef g = m_adaptor ? m_adaptor->gradient() : nullptr;
  const bool selected = m_adaptor && m_adaptor->selectedGradientStep();
  if (m_removeStepButton) m_removeStepButton->setEnabled(selected && g && g->gradientSteps().size() >= 3);
  if (m_duplicateStepButton) m_duplicateStepButton->setEnabled(selected);
}

// Adds a step, gives it a random hue and selects it. The gradient chooses the position; a null
// step from it ends the method with the selection unchanged.
void EditGradientObjectToolsModeContentViewStepsView::addStep() {
  const ECGradientRef g = m_adaptor ? m_adaptor->gradient() : nullptr;
  if (!g) return;
  ECGradientStepRef step;
  {
    ECUndoGroupGuard group(undoManager());
    step = g->addGradientStep();
    if (!step) return;
    if (const ECColorHandleRef handle = step->colorHandle(); handle && handle->color()) {
      // Starts from opaque red and turns the hue by a random hundredth: bounded(100) yields 0 to
      // 99, so a draw of 33 shifts by 0.33 and a full turn back to red is not reached.
      handle->color()->setRGBA(1, 0, 0, 1, handle.get());
      const int r = int(QRandomGenerator::global()->bounded(100));
      if (handle->color()) handle->color()->shiftHue(float(r) * 0.01f, 0, 0, handle.get());
    }
  }
  // Set after the braces have closed the undo group, so the observers that rebuild the picker run
  // outside it.
  m_adaptor->setSelectedGradientStep(step);
}

// Repeats the button's conditions, so a call with 2 steps or without a selection does nothing.
void EditGradientObjectToolsModeContentViewStepsView::removeStep() {
  const ECGradientRef g = m_adaptor ? m_adaptor->gradient() : nullptr;
  const ECGradientStepRef step = m_adaptor ? m_adaptor->selectedGradientStep() : nullptr;
  if (!g || !step || g->gradientSteps().size() < 3) return;
  // Deselected before the removal, so the picker lets go of this step's colour while the step is
  // still part of the gradient. The local reference still names the step for the call below.
  m_adaptor->setSelectedGradientStep(nullptr);
  ECUndoGroupGuard group(undoManager());
  g->removeGradientStep(step);
}

// Copies the colour alone; the position of the new step is whatever addGradientStep() gives it,
// not that of the selected step.
void EditGradientObjectToolsModeContentViewStepsView::duplicateStep() {
  const ECGradientRef g = m_adaptor ? m_adaptor->gradient() : nullptr;
  const ECGradientStepRef selected = m_adaptor ? m_adaptor->selectedGradientStep() : nullptr;
  if (!g || !selected) return;
  ECGradientStepRef step;
  {
    ECUndoGroupGuard group(undoManager());
    step = g->addGradientStep();
    if (!step) return;
    // The copy's own colour with the same components: editing one later leaves the other alone.
    step->setColor(selected->color());
  }
  m_adaptor->setSelectedGradientStep(step);
}

// The bar's rectangle, shared by painting, hit testing and dragging. A 300-point wide view gives x
// = 16 and a width of 268; the 36 points above are room for the circles. A view narrower than 32
// points gives a width of 0, not a negative one.
QRectF EditGradientObjectToolsModeContentViewStepsView::rectForGradient() const {
  const QRectF b = rect();
  return QRectF(b.x() + 16, b.y() + 36, std::max(0.0, b.width() - 32), 32);
}

// A 16-point square centred on the step's position along the bar. For position 0.5 on a 268-point
// bar at x = 16, the left edge is 16 - 8 + 134 = 142 and the centre 150. The square ends 10 points
// above the bar, which leaves room for the stem.
QRectF EditGradientObjectToolsModeContentViewStepsView::rectForStep(const ECGradientStepRef& step) const {
  const QRectF g = rectForGradient();
  const double position = step ? step->position() : 0;
  return QRectF(g.x() - 8 + position * g.width(), g.y() - 26, 16, 16);
}

// Searches from the last step to the first, because later steps are painted over earlier ones and
// the topmost should win. The square around the circle is tested, so its corners count as hits.
ECGradientStepRef EditGradientObjectToolsModeContentViewStepsView::stepAtPoint(const QPointF& point) const {
  const ECGradientRef g = m_adaptor ? m_adaptor->gradient() : nullptr;
  if (!g) return nullptr;
  const QList<ECGradientStepRef> steps = g->gradientSteps();
  for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
    if (rectForStep(*it).contains(point)) return *it;
  }
  return nullptr;
}

// The inverse of rectForStep() for the centre: x = 150 on the bar from 16 to 284 gives 134 / 268 =
// 0.5. Points beyond the ends are clamped to 0 and 1, and the NaN from a zero-width bar (0 / 0)
// becomes 0.
float EditGradientObjectToolsModeContentViewStepsView::positionForX(double x, const QRectF& gradientRect) {
  const float p = float((x - gradientRect.x()) / gradientRect.width());
  if (std::isnan(p) || p < 0) return 0;
  return p > 1 ? 1.0f : p;
}

// Returns the snap value within 0.025 on either side: 0.52 becomes 0.5, while 0.55 stays as it is.
float EditGradientObjectToolsModeContentViewStepsView::snappedPosition(float position, bool noSnapping) {
  if (noSnapping) return position;
  for (const float g : kSnapValues) {
    if (position >= g - kSnapDistance && position <= g + kSnapDistance) return g;
  }
  return position;
}

void EditGradientObjectToolsModeContentViewStepsView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_adaptor) {
    QWidget::mousePressEvent(event);
    return;
  }
  m_mouseIsDown = true;
  // A press beside the circles yields no step and so clears the selection; the moves that follow
  // then have nothing to drag.
  m_adaptor->setSelectedGradientStep(stepAtPoint(event->position()));
  event->accept();
}

void EditGradientObjectToolsModeContentViewStepsView::mouseMoveEvent(QMouseEvent* event) {
  const ECGradientStepRef step = m_adaptor ? m_adaptor->selectedGradientStep() : nullptr;
  if (!m_mouseIsDown || !step) return;
  // Opened on the first move, not on the press, so a plain click leaves no undo group. Later moves
  // join the open group, which makes the whole drag one undo step.
  if (!m_dragGroup) m_dragGroup.emplace(undoManager());
  // The step's centre goes to the pointer's x, whatever part of the circle was pressed. Holding
  // the Control modifier turns snapping off for that move.
  const float p = snappedPosition(positionForX(event->position().x(), rectForGradient()), event->modifiers() & Qt::ControlModifier);
  step->setPosition(p);
  update();
}

void EditGradientObjectToolsModeContentViewStepsView::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  endDrag();
}

// Closes the drag's undo group and makes further moves ineffective until the next press. Does no
// harm without a drag, so the release, Escape, hiding, a lost grab and teardown() can each call
// it.
void EditGradientObjectToolsModeContentViewStepsView::endDrag() {
  m_dragGroup.reset();
  m_mouseIsDown = false;
}

void EditGradientObjectToolsModeContentViewStepsView::keyPressEvent(QKeyEvent* event) {
  // Escape ends a drag where it is and goes on to the panel, which leaves the mode.
  if (event->key() == Qt::Key_Escape) endDrag();
  QWidget::keyPressEvent(event);
}

// A hidden view may not get the release, so the drag ends here and its undo group does not stay
// open.
void EditGradientObjectToolsModeContentViewStepsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  endDrag();
}

bool EditGradientObjectToolsModeContentViewStepsView::event(QEvent* event) {
  // A grab lost to a popup or another window gives no release: end the drag there.
  if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::WindowDeactivate) endDrag();
  return QWidget::event(event);
}

// Paints from back to front: background, bar, then for each step the shadow, fill, stem and
// outline. The order of the steps matters, because stepAtPoint() relies on later ones lying on
// top.
void EditGradientObjectToolsModeContentViewStepsView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool active = WindowAdditions::windowIsInActiveState(this);
  const QRectF b = rect();
  const QRectF g = rectForGradient();
  p.fillRect(b, appearance()->emphasizedOpaqueBackgroundColor(active));
  p.setPen(QPen(appearance()->secondLevelBackgroundSeparatorColor(active), 1));
  p.drawLine(QPointF(b.x(), b.y() + b.height() - 0.5), QPointF(b.x() + b.width(), b.y() + b.height() - 0.5));
  // One point larger than the bar on each side; the fill on the next line leaves it visible as a
  // thin frame.
  p.fillRect(g.adjusted(-1, -1, 1, 1), appearance()->contentBorderSeparatorColor());
  // Lies under the gradient, so it shows through where the steps' colours are translucent.
  p.fillRect(g, appearance()->canvasBackgroundColorWithPatternBlendedWithColor(QColor()));
  const ECGradientRef gradient = m_adaptor ? m_adaptor->gradient() : nullptr;
  if (!gradient) return;
  p.save();
  // Keeps the gradient inside the bar. The clip must be gone before the steps are drawn, since the
  // circles lie above the bar and would be cut away.
  p.setClipRect(g);
  gradient->drawInRect(g, -90.0f, p, 0);
  p.restore();
  const ECGradientStepRef selected = m_adaptor->selectedGradientStep();
  for (const ECGradientStepRef& step : gradient->gradientSteps()) {
    const QRectF s = rectForStep(step);
    const bool isSelected = step == selected;
    if (isSelected) {
      // The shadow: a soft dark disc under the circle, offset down and right.
      for (int i = 6; i > 0; --i) {
        // Six discs from 22 down to 17 points across are laid over each other. Each is faint
        // (alpha 14 of 255), but where all six overlap they add up to about 29 percent black,
        // which fades towards the rim.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 14));
        p.drawEllipse(s.translated(1, 1).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5));
      }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(step->color());
    p.drawEllipse(s);
    // A 2-point line centred on a whole coordinate fills two full pixel columns: 150.4 becomes
    // 150, and the stem covers 149 to 151 without blurred edges.
    const double x = std::round(s.x() + s.width() / 2);
    p.setPen(QPen(appearance()->contentBorderSeparatorColor(), 2));
    p.drawLine(QPointF(x, s.y() + s.height()), QPointF(x, g.y()));
    p.setBrush(Qt::NoBrush);
    // The outline comes last, so that the fill and the stem do not cover it.
    p.setPen(isSelected ? QPen(appearance()->selectedContentBorderSeparatorColor(), 3) : QPen(appearance()->contentBorderSeparatorColor(), 1));
    p.drawEllipse(s);
  }
}

// Runs once, from the panel's teardown or from the destructor. Deletion may come a turn later, so
// the callbacks are removed now and the methods find no adaptor in between.
void EditGradientObjectToolsModeContentViewStepsView::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  endDrag();
  m_selectionObservation.reset();
  m_gradientObservation.reset();
  delete m_windowState;
  m_windowState = nullptr;
  m_contentView = nullptr;
  m_adaptor.reset();
}

// --- Panel ------------------------------------------------------------------------------------------------------------

EditGradientObjectToolsModeContentView::EditGradientObjectToolsModeContentView(ContainerView* container)
    : BaseEditObjectToolsModeContainerContentView(container) {
  // The cast gives null when the object being edited belongs to another kind of tool mode. The
  // panel then has no selection to observe and shows no picker.
  m_adaptor = std::dynamic_pointer_cast<ECGradientSingleObjectToolsModeAdaptor>(objectForSingleObjectToolsMode());
  if (m_adaptor) {
    // The order matters: the picker for the new step must exist before it can take the focus, and
    // frameDidChange() then gives it its height.
    m_selectionObservation = ECObservation(m_adaptor, QStringLiteral("selectedGradientStep"), [this](ECObject*, const QString&, const QVariant&, const QVariant&) {
      updateColorPickerView();
      if (m_colorPickerView) m_colorPickerView->setFocus();
      frameDidChange();
    });
  }
}

EditGradientObjectToolsModeContentView::~EditGradientObjectToolsModeContentView() { EditGradientObjectToolsModeContentView::teardown(); }

void EditGradientObjectToolsModeContentView::createSubviews() {
  BaseEditObjectToolsModeContainerContentView::createSubviews();
  // The steps over the selected step's colour picker, in the room the panel leaves for its content.
  auto* column = new QWidget(viewForSubviews());
  column->setObjectName(QStringLiteral("gradientColumnView"));
  m_column = column;
  QVBoxLayout* stack = EdgeToEdgeLayout::column(column);
  m_stepsView = new EditGradientObjectToolsModeContentViewStepsView(QRect(), this);
  // The steps view was created under viewForSubviews() and moves into the column here. The change
  // of parent hides it, so show() is called below.
  m_stepsView->setParent(column);
  m_stepsView->setFixedHeight(kStepsViewHeight);
  stack->addWidget(m_stepsView);
  // The gap is the rest up to the picker's top: 125 - 115 = 10 points.
  stack->addSpacing(kPickerTop - kStepsViewHeight);
  m_pickerRow = new QHBoxLayout;
  m_pickerRow->setContentsMargins(kPickerInset, 0, kPickerInset, 0);
  stack->addLayout(m_pickerRow);
  stack->addStretch(1);
  m_stepsView->show();
  column->show();
  // A step may already be selected when the panel is built. Needs the column and the picker row
  // made above.
  updateColorPickerView();
}

void EditGradientObjectToolsModeContentView::discardColorPicker() {
  if (ColorPickerView* picker = m_colorPickerView) {
    // Cleared first, so code reached through stop() finds no current picker. Deletion is left to
    // the event loop, as this can run while an event is still being handled.
    m_colorPickerView = nullptr;
    picker->stop();
    picker->hide();
    picker->deleteLater();
  }
}

// Makes the picker match the selected step: none without a step or colour handle, the existing one
// if it already edits that handle, otherwise a new one. Refused after teardown().
void EditGradientObjectToolsModeContentView::updateColorPickerView() {
  if (m_tornDown || !viewForSubviews()) return;
  const ECGradientStepRef step = m_adaptor ? m_adaptor->selectedGradientStep() : nullptr;
  const ECColorHandleRef handle = step ? step->colorHandle() : nullptr;
  if (!handle) {
    discardColorPicker();
    return;
  }
  if (m_colorPickerView && m_colorPickerView->colorHandle() == handle) return;
  discardColorPicker();
  auto* picker = new ColorPickerView(QRect(0, 0, 300, 300), handle, nullptr, m_column);
  picker->setObjectName(QStringLiteral("colorPickerView"));
  // Its height is set for its width below; the row gives it the width.
  picker->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  if (m_pickerRow) m_pickerRow->addWidget(picker);
  picker->setShouldCloseUndoGroupImmediatlyAfterColorDidEndToChange(true);
  picker->show();
  picker->start();
  m_colorPickerView = picker;
}

void EditGradientObjectToolsModeContentView::frameDidChange() {
  BaseEditObjectToolsModeContainerContentView::frameDidChange();
  if (!m_column) return;
  const QRect r = rectForContentViews();
  if (m_colorPickerView) {
    const ECGradientStepRef step = m_adaptor ? m_adaptor->selectedGradientStep() : nullptr;
    // The width the row really gives the picker: a 300-point room leaves 300 - 2 * 12 = 276.
    const int width = std::max(0, r.width() - 2 * kPickerInset);
    const int h = ColorPickerView::requiredFrameHeightForWidth(width, step ? step->colorHandle() : nullptr, true);
    // As tall as it needs, but never into the panel's last 10 points.
    m_colorPickerView->setFixedHeight(std::max(0, std::min(h, r.height() - kPickerTop - 10)));
  }
  // Placed after the height is set, so the column is laid out with the picker's new size.
  placeInRectForContentViews(m_column);
}

void EditGradientObjectToolsModeContentView::didAddAsFrontView() {
  BaseEditObjectToolsModeContainerContentView::didAddAsFrontView();
  // A picker built before the panel came to the front gets the focus now; later ones get it from
  // the selection observer.
  if (m_colorPickerView) m_colorPickerView->setFocus();
}

void EditGradientObjectToolsModeContentView::canvasDidExitSingleObjectToolsMode() {
  BaseEditObjectToolsModeContainerContentView::canvasDidExitSingleObjectToolsMode();
  // The panel slides out later; the drag's group must not stay open that long.
  if (m_stepsView) m_stepsView->endDrag();
}

void EditGradientObjectToolsModeContentView::principalBackgroundColorDidChange() {
  BaseEditObjectToolsModeContainerContentView::principalBackgroundColorDidChange();
  if (m_stepsView) m_stepsView->update();
}

void EditGradientObjectToolsModeContentView::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  // Dropped first, so a selection change during the steps below cannot call back into a
  // half-dismantled panel.
  m_selectionObservation.reset();
  if (EditGradientObjectToolsModeContentViewStepsView* steps = m_stepsView) {
    m_stepsView = nullptr;
    // Ends a running drag while the adaptor is still held here; the base class is torn down last,
    // after this panel's own views.
    steps->teardown();
    steps->hide();
    steps->deleteLater();
  }
  discardColorPicker();
  m_adaptor.reset();
  BaseEditObjectToolsModeContainerContentView::teardown();
}
