/*
 * Fills a panel for the time a canvas root layer edits a single object: a wrapping strip of tool
 * buttons at the top, a stack of action buttons at the bottom and a property editor between them.
 * The layer's mode object supplies the tools, actions and property descriptions, and each of the
 * three views exists only while its list has entries. A tool click goes to the layer, and the
 * change of currentTool comes back through an observation that marks the button. layout() measures
 * the heights and frameDidChange applies them, so it has to run after a view is created or
 * dropped. Teardown cuts observations and back pointers first and leaves the widgets to deferred
 * deletion.
 */
#include "BaseEditObjectToolsModeContainerContentView.h"

#include "ECAppearanceHelper.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "GroupView.h"
#include "ImageBrowserLayout.h"
#include "ImageBrowserView.h"
#include "LayoutNow.h"
#include "Localized.h"
#include "OVGeometryHelper.h"
#include "OVImageHelper.h"
#include "ToolkitAppearance.h"
#include "VibrancyControls.h"
#include "WindowAdditions.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
ECAppearanceHelper* appearance() { return ECAppearanceHelper::sharedAppearanceHelper(); }

// The half pixel centres the one-wide line on a pixel row instead of straddling two. In a view 54
// high the bottom separator runs at y 53.5 and covers the last row; the top one runs at 0.5 and
// covers the first.
void drawStripBackground(QWidget* view, bool separatorAtBottom) {
  QPainter p(view);
  const bool active = WindowAdditions::windowIsInActiveState(view);
  const QRectF b = view->rect();
  p.fillRect(b, appearance()->emphasizedOpaqueBackgroundColor(active));
  p.setPen(QPen(appearance()->secondLevelBackgroundSeparatorColor(active), 1));
  const double y = separatorAtBottom ? b.y() + b.height() - 0.5 : b.y() + 0.5;
  p.drawLine(QPointF(b.x(), y), QPointF(b.x() + b.width(), y));
}
// The tools strip's flow as a layout: the buttons at their fitted sizes, in rows that wrap at the strip's width.
class ToolsFlowLayout : public QLayout {
 public:
  explicit ToolsFlowLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
  // A layout owns its items, so they are deleted here. The buttons themselves belong to the strip
  // widget and are not touched by this.
  ~ToolsFlowLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { m_items.append(item); }
  int count() const override { return int(m_items.size()); }
  QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
  // QLayout's own code walks the items until it gets null, so an index out of range must give null
  // rather than reach QList::takeAt, which requires a valid one. itemAt gets the same result from
  // value().
  QLayoutItem* takeAt(int index) override {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  // Uses the same static flowLayout as setGeometry, so the height promised for a width is the
  // height the rows really take.
  int heightForWidth(int width) const override {
    int height = 0;
    BaseEditObjectToolsModeContainerToolsView::flowLayout(sizes(), width, &height);
    return height;
  }
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override { return QSize(0, heightForWidth(0)); }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    const QList<QRect> frames = BaseEditObjectToolsModeContainerToolsView::flowLayout(sizes(), rect.width());
    // frames has entries for the non-empty items only, so i moves on only when an item is placed.
    // This test must stay the same as the one in sizes(), or buttons would get each other's frames
    // or the index would run past the end.
    qsizetype i = 0;
    for (QLayoutItem* item : std::as_const(m_items)) {
      if (!item->isEmpty()) item->setGeometry(frames.at(i++).translated(rect.topLeft()));
    }
  }

 private:
  // A widget item counts as empty while its widget is explicitly hidden, so a hidden button takes
  // no room in the rows.
  QList<QSize> sizes() const {
    QList<QSize> list;
    for (const QLayoutItem* item : m_items) {
      if (!item->isEmpty()) list.append(item->sizeHint());
    }
    return list;
  }
  QList<QLayoutItem*> m_items;
};
}  // namespace

// --- Tool button ------------------------------------------------------------------------------------------------------

BaseEditObjectToolsModeContainerToolsViewButton::BaseEditObjectToolsModeContainerToolsViewButton(QWidget* parent)
    : QAbstractButton(parent) {
  // A click on a tool leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  m_redrawTimer.setInterval(50);
  connect(&m_redrawTimer, &QTimer::timeout, this, &BaseEditObjectToolsModeContainerToolsViewButton::redrawTimerFired);
}

// The label becomes the button's text, which sizeToFit measures, so a tool has to be set before
// the button is sized. A null tool clears both the text and the object name.
void BaseEditObjectToolsModeContainerToolsViewButton::setTool(const ECCanvasRootLayerSingleObjectToolRef& tool) {
  m_tool = tool;
  setText(tool ? tool->label() : QString());
  setObjectName(tool ? QStringLiteral("tool_") + tool->identifier() : QString());
  update();
}

// Any non-zero value counts as on. The timer is brought in line here because the state is one of
// the two conditions it depends on; visibility is the other, handled in showEvent and hideEvent.
void BaseEditObjectToolsModeContainerToolsViewButton::setState(int state) {
  m_state = state ? 1 : 0;
  updateTimer();
  update();
}

void BaseEditObjectToolsModeContainerToolsViewButton::updateTimer() {
  // The pulse lives only while the button is on and can be seen.
  const bool run = m_state == 1 && isVisible();
  if (run && !m_redrawTimer.isActive()) {
    m_redrawTimer.start();
  } else if (!run && m_redrawTimer.isActive()) {
    m_redrawTimer.stop();
    // -1 means there is no earlier tick to measure from. Without this reset the first tick after a
    // pause would add the whole pause to the elapsed time and make the pulse jump.
    m_lastFireMs = -1;
  }
}

// Adds the real time between ticks instead of a fixed 50 ms, so late ticks do not slow the pulse.
// The first tick after a start only records the time; m_elapsedTime itself is kept, so the pulse
// goes on from the phase where it stopped.
void BaseEditObjectToolsModeContainerToolsViewButton::redrawTimerFired() {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (m_lastFireMs >= 0) m_elapsedTime += double(now - m_lastFireMs) / 1000.0;
  m_lastFireMs = now;
  update();
}

// The text gets at least 32 pixels, plus 8 of padding: a label 20 wide gives a button of 40, one
// 60 wide gives 68. The font must match the one paintEvent uses, or labels would be cut or sit in
// too much space.
void BaseEditObjectToolsModeContainerToolsViewButton::sizeToFit() {
  const QFontMetrics metrics(ToolkitAppearance::systemFont(9));
  const int w = std::max(metrics.horizontalAdvance(text()), 32) + 8;
  resize(w, 46);
}

// While on, the sine is scaled to run between 0.5 and 1.0, starting at 0.75 for an elapsed time of
// 0. The factor 5 makes one full pulse last about 1.26 seconds (2π / 5). While off, the icon is
// dimmed to 0.7 unless the mouse is over it.
double BaseEditObjectToolsModeContainerToolsViewButton::iconOpacity() const {
  if (m_state == 1) return (std::sin(5 * m_elapsedTime) + 1) * 0.25 + 0.5;
  return m_mouseIsInside ? 1.0 : 0.7;
}

void BaseEditObjectToolsModeContainerToolsViewButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  m_mouseIsInside = true;
  update();
}

void BaseEditObjectToolsModeContainerToolsViewButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  m_mouseIsInside = false;
  update();
}

// isVisible() already has its new value when show and hide events arrive, and they also arrive
// when a parent is shown or hidden, so the timer follows the panel's visibility too.
void BaseEditObjectToolsModeContainerToolsViewButton::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  updateTimer();
}

void BaseEditObjectToolsModeContainerToolsViewButton::hideEvent(QHideEvent* event) {
  QAbstractButton::hideEvent(event);
  updateTimer();
}

void BaseEditObjectToolsModeContainerToolsViewButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF b = rect();
  // The icon is a square 14 less than the button's height, moved to the top edge, and the label
  // takes the 14 below. At a height of 46 the icon covers y 0 to 32 and the label 32 to 46.
  const QRectF iconRect = [&] {
    QRectF r = OVGeometryHelper::fittedRectInBounds(b, QSizeF(b.height() - 14, b.height() - 14));
    r.moveTop(0);
    return r;
  }();
  const QRectF labelRect(0, b.height() - 14, b.width(), 14);
  if (m_state == 1) {
    // The rounded clip is for the selection gradient alone; restore() lifts it before the icon and
    // label are drawn.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(b, 4, 4);
    p.setClipPath(clip);
    appearance()->drawSelectionGradientInRect(p, b, 1.0);
    p.restore();
  }
  if (m_tool && !m_tool->icon().isNull()) {
    QImage icon = OVImageHelper::imageRefFromPlattformImage(m_tool->icon());
    // The icon is used as a mask and painted white on the selection gradient, and also whenever a
    // general tint is set; otherwise it keeps its own colours.
    if (m_state == 1 || appearance()->generalTint() != 0) icon = OVImageHelper::colorizeMask(icon, Qt::white);
    p.setOpacity(iconOpacity());
    p.drawImage(iconRect.toAlignedRect(), icon);
    // Back to full opacity, so the pulse and the hover dimming do not reach the label.
    p.setOpacity(1);
  }
  if (!text().isEmpty()) {
    p.setFont(ToolkitAppearance::systemFont(9));
    p.setPen(m_state == 1 ? appearance()->labelColorOnSelection() : appearance()->opaqueSecondaryLabelColor());
    p.drawText(labelRect, Qt::AlignCenter, text());
  }
}

// --- Tools strip ------------------------------------------------------------------------------------------------------

BaseEditObjectToolsModeContainerToolsView::BaseEditObjectToolsModeContainerToolsView(const QRect& frame,
                                                                                     BaseEditObjectToolsModeContainerContentView* contentView)
    : QWidget(contentView ? contentView->viewForSubviews() : nullptr), m_contentView(contentView) {
  setObjectName(QStringLiteral("toolsView"));
  setGeometry(frame);
  // The layout installs itself on this widget and is owned by it. It must exist before rebuild()
  // runs, which adds the buttons through layout().
  new ToolsFlowLayout(this);
  m_canvasRootLayer = contentView ? contentView->canvasRootLayer() : nullptr;
  m_windowState = new WindowStateObserver(this, [this] { update(); });
  if (ECCanvasRootLayer* layer = m_canvasRootLayer) {
    m_currentToolObservation = ECObservation(layer, QStringLiteral("currentTool"), [this](ECObject*, const QString&, const QVariant&, const QVariant&) {
      if (m_canvasRootLayer) setSelectedTool(m_canvasRootLayer->currentTool());
    });
  }
  rebuild();
}

BaseEditObjectToolsModeContainerToolsView::~BaseEditObjectToolsModeContainerToolsView() { teardown(); }

// Compares the tool references themselves, while setSelectedTool compares identifiers. A new tool
// object that is not equal to the old one therefore gets a new button even if its identifier is
// the same.
BaseEditObjectToolsModeContainerToolsViewButton* BaseEditObjectToolsModeContainerToolsView::findButtonForTool(
    const ECCanvasRootLayerSingleObjectToolRef& tool) const {
  for (auto* b : m_toolButtons) {
    if (b->tool() == tool) return b;
  }
  return nullptr;
}

// Brings the buttons in line with the mode's current tools by difference: buttons whose tool is
// still offered are kept, new tools get a button at the end, and the rest are dropped. With no
// mode the list is empty and all buttons go. It also sets the layer's current tool again, so a
// call replaces the choice the user had made.
void BaseEditObjectToolsModeContainerToolsView::rebuild() {
  auto* mode = m_contentView ? m_contentView->singleObjectToolsMode() : nullptr;
  const QList<ECCanvasRootLayerSingleObjectToolRef> tools = mode ? mode->availableTools() : QList<ECCanvasRootLayerSingleObjectToolRef>();
  const QString firstId = mode ? mode->toolIdentifierToSelectFirst() : QString();
  ECCanvasRootLayerSingleObjectToolRef first;
  for (const auto& tool : tools) {
    // Null entries get no button and cannot become the first tool.
    if (!tool) continue;
    if (!findButtonForTool(tool)) {
      auto* button = new BaseEditObjectToolsModeContainerToolsViewButton(this);
      m_toolButtons.append(button);
      button->setTool(tool);
      connect(button, &QAbstractButton::clicked, this, [this, button] { toolButtonClicked(button); });
      button->sizeToFit();
      layout()->addWidget(button);
      button->show();
    }
    // The last match wins.
    if (!firstId.isEmpty() && tool->identifier() == firstId) first = tool;
  }
  for (auto it = m_toolButtons.begin(); it != m_toolButtons.end();) {
    if (!tools.contains((*it)->tool())) {
      // Out of the layout before the deferred deletion, so that alignViews() below already places
      // the remaining buttons without it.
      layout()->removeWidget(*it);
      (*it)->deleteLater();
      (*it)->hide();
      it = m_toolButtons.erase(it);
    } else {
      ++it;
    }
  }
  if (ECCanvasRootLayer* layer = m_canvasRootLayer) {
    // first is null when the mode names no first tool or none matches, and that null is passed on
    // as the current tool.
    layer->setCurrentTool(first);
    // Marks the buttons directly as well, from what the layer now holds, so buttons just created
    // show the right state without depending on a change notification.
    setSelectedTool(layer->currentTool());
  }
  alignViews();
}

// Goes over all buttons, so switching one on also switches the former one off. A null tool
// switches them all off.
void BaseEditObjectToolsModeContainerToolsView::setSelectedTool(const ECCanvasRootLayerSingleObjectToolRef& tool) {
  for (auto* b : m_toolButtons) b->setState(tool && b->tool() && b->tool()->identifier() == tool->identifier() ? 1 : 0);
}

// Leaves the button states alone: the observation of currentTool updates them, so changes made by
// a click and changes made elsewhere take the same path.
void BaseEditObjectToolsModeContainerToolsView::toolButtonClicked(QObject* sender) {
  auto* button = qobject_cast<BaseEditObjectToolsModeContainerToolsViewButton*>(sender);
  if (!button || !m_canvasRootLayer) return;
  m_canvasRootLayer->setCurrentTool(button->tool());
}

// Places the sizes from left to right and starts a new row when one would end beyond width - 2 *
// kInset. Were kInset 4 and the width 100, the limit would be 92: three buttons 40 wide start at x
// 4, 44 and, since 84 + 40 is over 92, at 4 in a second row. height may be null; it receives the
// bottom of the last row plus an inset, or two insets when there are no sizes.
QList<QRect> BaseEditObjectToolsModeContainerToolsView::flowLayout(const QList<QSize>& sizes, int width, int* height) {
  QList<QRect> frames;
  int x = kInset;
  int y = kInset;
  int tallest = 0;
  for (const QSize& s : sizes) {
    if (x + s.width() > width - kInset - kInset) {
      // The step down is the height of the button that wraps, which suits rows of equal height
      // such as the 46 from sizeToFit. Rows of mixed heights would need the tallest of the row
      // above.
      y = y + kRowGap + s.height();
      x = kInset;
    }
    frames.append(QRect(x, y, s.width(), s.height()));
    x += s.width();
    tallest = std::max(tallest, s.height());
  }
  if (height) *height = sizes.isEmpty() ? kInset + kInset : y + tallest + kInset;
  return frames;
}

void BaseEditObjectToolsModeContainerToolsView::alignViews() {
  // At once: the panel reads the buttons' frames right after a rebuild.
  LayoutNow::apply(this);
}

int BaseEditObjectToolsModeContainerToolsView::requiredHeightForWidth(int width) const {
  QList<QSize> sizes;
  for (auto* b : m_toolButtons) sizes.append(b->size());
  int height = 0;
  flowLayout(sizes, width, &height);
  return height;
}

void BaseEditObjectToolsModeContainerToolsView::paintEvent(QPaintEvent*) { drawStripBackground(this, true); }

// Called by the panel before it drops the strip and again by the destructor, so the flag makes the
// second call do nothing. The list is only emptied; the buttons are children of this widget and
// are deleted with it.
void BaseEditObjectToolsModeContainerToolsView::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  m_currentToolObservation.reset();
  delete m_windowState;
  m_windowState = nullptr;
  m_canvasRootLayer = nullptr;
  m_contentView = nullptr;
  m_toolButtons.clear();
}

// --- Action strip -----------------------------------------------------------------------------------------------------

BaseEditObjectToolsModeContainerToolActionsViewButton::BaseEditObjectToolsModeContainerToolActionsViewButton(QWidget* parent)
    : QPushButton(parent) {
  // The button can be reached with Tab, but a click does not take the focus.
  setFocusPolicy(Qt::TabFocus);
}

void BaseEditObjectToolsModeContainerToolActionsViewButton::setToolActionDictionary(const QVariantMap& dictionary) {
  m_dictionary = dictionary;
  setText(dictionary.value(QStringLiteral("title")).toString());
  setObjectName(QStringLiteral("action_") + dictionary.value(QStringLiteral("actionString")).toString());
}

BaseEditObjectToolsModeContainerToolActionsView::BaseEditObjectToolsModeContainerToolActionsView(
    const QRect& frame, BaseEditObjectToolsModeContainerContentView* contentView)
    : QWidget(contentView ? contentView->viewForSubviews() : nullptr), m_contentView(contentView) {
  setObjectName(QStringLiteral("toolActionsView"));
  setGeometry(frame);
  m_canvasRootLayer = contentView ? contentView->canvasRootLayer() : nullptr;
  m_windowState = new WindowStateObserver(this, [this] { update(); });
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(kInset, kInset, kInset, kInset);
  // The gap is what a row has left over beside its button, so that one button and one gap add up
  // to kRowHeight, the unit requiredHeightForWidth counts in.
  stack->setSpacing(kRowHeight - kButtonHeight);
  stack->addStretch(1);
  rebuild();
}

BaseEditObjectToolsModeContainerToolActionsView::~BaseEditObjectToolsModeContainerToolActionsView() { teardown(); }

// Compares the whole dictionary, so an action whose title or any other entry changed is treated as
// a new one: rebuild() makes a button for it and drops the old one. Equal dictionaries in the list
// share one button.
BaseEditObjectToolsModeContainerToolActionsViewButton* BaseEditObjectToolsModeContainerToolActionsView::findButtonForToolAction(
    const QVariantMap& dictionary) const {
  for (auto* b : m_toolActionButtons) {
    if (b->toolActionDictionary() == dictionary) return b;
  }
  return nullptr;
}

void BaseEditObjectToolsModeContainerToolActionsView::rebuild() {
  auto* mode = m_contentView ? m_contentView->singleObjectToolsMode() : nullptr;
  const QList<QVariantMap> actions = mode ? mode->availableToolActions() : QList<QVariantMap>();
  for (const QVariantMap& action : actions) {
    if (findButtonForToolAction(action)) continue;
    auto* button = new BaseEditObjectToolsModeContainerToolActionsViewButton(this);
    button->setToolActionDictionary(action);
    button->setFixedHeight(kButtonHeight);
    connect(button, &QPushButton::clicked, this, [this, button] { toolActionButtonClicked(button); });
    m_toolActionButtons.append(button);
    // Above the stretch that keeps the stack at the top.
    if (auto* stack = qobject_cast<QBoxLayout*>(layout())) stack->insertWidget(stack->count() - 1, button);
    button->show();
  }
  for (auto it = m_toolActionButtons.begin(); it != m_toolActionButtons.end();) {
    if (!actions.contains((*it)->toolActionDictionary())) {
      (*it)->hide();
      (*it)->deleteLater();
      it = m_toolActionButtons.erase(it);
    } else {
      ++it;
    }
  }
  alignViews();
}

void BaseEditObjectToolsModeContainerToolActionsView::toolActionButtonClicked(BaseEditObjectToolsModeContainerToolActionsViewButton* button) {
  if (!button || !m_contentView) return;
  const QString action = button->toolActionDictionary().value(QStringLiteral("actionString")).toString();
  // The mode ignores names it does not know.
  if (auto* mode = m_contentView->singleObjectToolsMode(); mode && !action.isEmpty()) mode->performToolAction(action);
}

void BaseEditObjectToolsModeContainerToolActionsView::alignViews() {
  // At once: the panel reads the buttons' frames right after a rebuild.
  LayoutNow::apply(this);
}

// Counts a full row for each button. Three buttons use three button heights and two gaps of the
// stack; the third gap is left to the stretch at the end. The width plays no part, as the buttons
// never sit side by side.
int BaseEditObjectToolsModeContainerToolActionsView::requiredHeightForWidth(int) const {
  return kRowHeight * int(m_toolActionButtons.size()) + kInset + kInset;
}

void BaseEditObjectToolsModeContainerToolActionsView::paintEvent(QPaintEvent*) { drawStripBackground(this, false); }

void BaseEditObjectToolsModeContainerToolActionsView::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  delete m_windowState;
  m_windowState = nullptr;
  m_canvasRootLayer = nullptr;
  m_contentView = nullptr;
  m_toolActionButtons.clear();
}

// --- Panel ------------------------------------------------------------------------------------------------------------

BaseEditObjectToolsModeContainerContentView::BaseEditObjectToolsModeContainerContentView(ContainerView* container)
    : BaseContainerContentView(container) {}

// Named with its class because virtual calls in a destructor do not reach subclasses: at this
// point only this class's part of the teardown can run.
BaseEditObjectToolsModeContainerContentView::~BaseEditObjectToolsModeContainerContentView() {
  BaseEditObjectToolsModeContainerContentView::teardown();
}

ECObjectRef BaseEditObjectToolsModeContainerContentView::objectForSingleObjectToolsMode() const {
  ECCanvasRootLayer* layer = canvasRootLayer();
  return layer ? layer->objectForSingleObjectToolMode() : nullptr;
}

ECCanvasRootLayerSingleObjectToolsModeProtocol* BaseEditObjectToolsModeContainerContentView::singleObjectToolsMode() const {
  ECCanvasRootLayer* layer = canvasRootLayer();
  return layer ? layer->singleObjectToolsMode() : nullptr;
}

QWidget* BaseEditObjectToolsModeContainerContentView::propertyEditorScrollView() const { return m_propertyEditorScrollView.data(); }

// The base class goes first because the strips and the editor are placed inside viewForSubviews().
void BaseEditObjectToolsModeContainerContentView::createSubviews() {
  BaseContainerContentView::createSubviews();
  updateObservers();
  updateToolsView();
  updateToolActionsView();
  updatePropertyEditorView();
}

// Does nothing while the same mode object is already observed. Otherwise the old observation is
// dropped before the new one starts, so changes of a former object no longer reach this panel.
void BaseEditObjectToolsModeContainerContentView::updateObservers() {
  const ECObjectRef mode = objectForSingleObjectToolsMode();
  if (mode == m_observedRootObject && m_descriptionsObservation) return;
  m_descriptionsObservation.reset();
  m_observedRootObject = mode;
  if (!mode) return;
  m_descriptionsObservation = ECObservation(mode, QStringLiteral("customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer"),
                                            [this](ECObject*, const QString&, const QVariant&, const QVariant&) {
                                              updatePropertyEditorView();
                                              // The new descriptions may have created, removed or
                                              // resized the editor, and updatePropertyEditorView()
                                              // sets no final geometry, so the panel is laid out
                                              // again.
                                              frameDidChange();
                                            });
}

void BaseEditObjectToolsModeContainerContentView::teardownObservers() {
  m_descriptionsObservation.reset();
  m_observedRootObject.reset();
}

// Only decides whether the strip exists. A strip that is already there is left as it is; its
// buttons change through its own rebuild(). A new one starts with an empty frame and gets its
// place in frameDidChange.
void BaseEditObjectToolsModeContainerContentView::updateToolsView() {
  auto* mode = singleObjectToolsMode();
  const bool any = mode && !mode->availableTools().isEmpty();
  if (any && !m_toolsView) {
    m_toolsView = new BaseEditObjectToolsModeContainerToolsView(QRect(), this);
    m_toolsView->show();
  } else if (!any && m_toolsView) {
    teardownToolsView();
  }
}

void BaseEditObjectToolsModeContainerContentView::teardownToolsView() {
  if (BaseEditObjectToolsModeContainerToolsView* view = m_toolsView) {
    // Cleared before the view is torn down, so code that runs meanwhile, such as layout(), already
    // sees a panel without the strip. The deferred deletion lets the view outlive a handler of its
    // own that may still be running.
    m_toolsView = nullptr;
    view->teardown();
    view->hide();
    view->deleteLater();
  }
}

void BaseEditObjectToolsModeContainerContentView::updateToolActionsView() {
  auto* mode = singleObjectToolsMode();
  const bool any = mode && !mode->availableToolActions().isEmpty();
  if (any && !m_toolActionsView) {
    m_toolActionsView = new BaseEditObjectToolsModeContainerToolActionsView(QRect(), this);
    m_toolActionsView->show();
  } else if (!any && m_toolActionsView) {
    teardownToolActionsView();
  }
}

void BaseEditObjectToolsModeContainerContentView::teardownToolActionsView() {
  if (BaseEditObjectToolsModeContainerToolActionsView* view = m_toolActionsView) {
    m_toolActionsView = nullptr;
    view->teardown();
    view->hide();
    view->deleteLater();
  }
}

// Creates the editor when the first descriptions appear, removes it when they are gone, and
// otherwise fills the existing one again. The first object is the editor's main target and the
// others follow as additional targets.
void BaseEditObjectToolsModeContainerContentView::updatePropertyEditorView() {
  if (m_tornDown) return;
  ECCanvasRootLayer* layer = canvasRootLayer();
  auto* mode = singleObjectToolsMode();
  const QList<ECObjectRef> objects =
      mode ? mode->objectsForCustomPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(layer) : QList<ECObjectRef>();
  const QVariantList descriptions = mode ? mode->customPropertyEditDictionaryForSingleObjectEditSelectionInCanvasRootLayer(layer) : QVariantList();
  QWidget* area = viewForSubviews();
  if (!area) return;
  if (!descriptions.isEmpty() && !m_propertyEditorView) {
    auto* scroll = makeVerticalScrollView(area, QStringLiteral("propertyEditorScrollView"));
    scroll->setGeometry(area->rect());
    // The height of 100 is only a start value; adjustPropertyEditorViewSize() fits the editor to
    // the scroll view later.
    auto* editor = makePropertyEditorView(scroll, QRect(0, 0, area->width(), 100));
    scroll->show();
    m_propertyEditorScrollView = scroll;
    m_propertyEditorView = editor;
  } else if (descriptions.isEmpty() && m_propertyEditorView) {
    teardownPropertyEditorView();
    return;
  }
  if (!m_propertyEditorView) return;
  ECObjectList additional;
  QList<QVariantList> additionalDescriptions;
  // Starts at 1 because the first object is passed to the rebuild below. The two lists run in
  // parallel, each object with the same descriptions: three objects give two additional targets
  // and two copies.
  for (qsizetype i = 1; i < objects.size(); ++i) {
    additional.append(objects.at(i));
    additionalDescriptions.append(descriptions);
  }
  m_propertyEditorView->setAdditionalValueTargets(additional, additionalDescriptions);
  m_propertyEditorView->rebuildForValueDescriptionProperties(descriptions, objects.isEmpty() ? nullptr : objects.first(), false);
}

void BaseEditObjectToolsModeContainerContentView::adjustPropertyEditorViewSize() {
  VibrancyScrollView* scroll = m_propertyEditorScrollView;
  PropertyEditorView* editor = m_propertyEditorView;
  fitPropertyEditorToScrollView(editor, scroll);
}

void BaseEditObjectToolsModeContainerContentView::teardownPropertyEditorView() {
  PropertyEditorView* editor = m_propertyEditorView;
  VibrancyScrollView* scroll = m_propertyEditorScrollView;
  // Both members are cleared before the editor is emptied, so a call that comes back in during
  // this finds no editor to work on. The local pointers carry on the work.
  m_propertyEditorView = nullptr;
  m_propertyEditorScrollView = nullptr;
  if (editor) {
    editor->setAdditionalValueTargets({}, {});
    editor->rebuildForValueDescriptionProperties({}, nullptr, false);
    editor->setDelegate(nullptr);
    editor->teardown();
  }
  if (scroll) {
    scroll->hide();
    scroll->deleteLater();
  }
}

// Returns plain measures, not a QLayout. In an area 600 high with a tools strip of 60 and actions
// of 40, the room is 500. The editor takes all of it unless the subclass needs space for its own
// views; then it gets what it requires but at most half: 180 stays 180, while 320 is cut to 250.
BaseEditObjectToolsModeContainerContentView::Layout BaseEditObjectToolsModeContainerContentView::layout() const {
  Layout l;
  QWidget* area = viewForSubviews();
  if (!area) return l;
  const QRect b = area->rect();
  if (m_toolsView) l.toolsHeight = m_toolsView->requiredHeightForWidth(b.width());
  if (m_toolActionsView) l.actionsHeight = m_toolActionsView->requiredHeightForWidth(b.width());
  if (m_propertyEditorView) {
    // A panel smaller than its strips leaves the editor no room rather than a negative one.
    const int room = std::max(0, b.height() - l.toolsHeight - l.actionsHeight);
    l.editorHeight = room;
    if (needsOwnCustomSpaceForContentViews()) {
      const int required = int(std::trunc(m_propertyEditorView->requiredHeightForWidth(b.width())));
      l.editorHeight = std::min(required, room / 2);
    }
  }
  return l;
}

void BaseEditObjectToolsModeContainerContentView::frameDidChange() {
  BaseContainerContentView::frameDidChange();
  QWidget* area = viewForSubviews();
  if (!area) return;
  const QRect b = area->rect();
  // The measures come from layout(), which rectForContentViews reads too: the subclasses' views fill the gap.
  const Layout l = layout();
  if (m_toolsView) m_toolsView->setGeometry(b.x(), b.y(), b.width(), l.toolsHeight);
  if (m_toolActionsView) m_toolActionsView->setGeometry(b.x(), b.y() + b.height() - l.actionsHeight, b.width(), l.actionsHeight);
  if (m_propertyEditorScrollView) m_propertyEditorScrollView->setGeometry(b.x(), b.y() + l.toolsHeight, b.width(), l.editorHeight);
  // Has to come after the scroll view's geometry is set, because the editor is fitted to that
  // size.
  adjustPropertyEditorViewSize();
}

// Returns a row without a parent, so the caller has to add it to a layout, which then takes it
// over. With rightHalf, the empty stretch and the control have equal weight, and the Ignored
// policy keeps the control's size hint from shifting the split: in 200 pixels between the margins
// each gets 100.
QHBoxLayout* BaseEditObjectToolsModeContainerContentView::browserControlRow(QWidget* control, const QMargins& margins,
                                                                            bool rightHalf) {
  control->setFixedHeight(browserControlHeight);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(margins);
  row->setSpacing(0);
  if (rightHalf) {
    control->setSizePolicy(QSizePolicy::Ignored, control->sizePolicy().verticalPolicy());
    row->addStretch(1);
  }
  row->addWidget(control, 1);
  return row;
}

void BaseEditObjectToolsModeContainerContentView::placeInRectForContentViews(QWidget* column) const {
  if (!column) return;
  column->setGeometry(rectForContentViews());
  // Carries out a pending layout now instead of on a later event, so the column's children have
  // their frames on return.
  if (column->layout()) column->layout()->activate();
}

// The free rectangle for a subclass's own views. With 600 high, tools 60 and actions 40, it starts
// at 60 and is 500 high without an editor. With an editor of 250 and own space needed, it starts
// at 310 and is 250 high. With an editor but no own space it starts at 560 with height 0, as the
// editor has it all.
QRect BaseEditObjectToolsModeContainerContentView::rectForContentViews() const {
  QWidget* area = viewForSubviews();
  if (!area) return QRect();
  const QRect b = area->rect();
  const Layout l = layout();
  int y = l.toolsHeight;
  if (m_propertyEditorView) y = needsOwnCustomSpaceForContentViews() ? l.toolsHeight + l.editorHeight : b.height() - l.actionsHeight;
  return QRect(b.x(), b.y() + y, b.width(), std::max(0, b.height() - l.actionsHeight - y));
}

// A null item clears the selection. With scroll set, the item is revealed on the next turn of the
// event loop; the lambda holds its own copy of the item, and the browser as context drops the call
// if the browser is gone by then.
void BaseEditObjectToolsModeContainerContentView::selectOnlyItemInBrowser(ImageBrowserView* browser, const ImageBrowserBaseItemRef& item, bool scroll) {
  if (!browser) return;
  browser->setSelectedItems(item ? QList<ImageBrowserBaseItemRef>{item} : QList<ImageBrowserBaseItemRef>{});
  if (!item || !scroll) return;
  // The scroll area learns the browser's new height on its next layout pass; reveal the item after it.
  QPointer<ImageBrowserView> guard(browser);
  QTimer::singleShot(0, browser, [guard, item] {
    if (guard) guard->scrollItemToVisible(item);
  });
}

void BaseEditObjectToolsModeContainerContentView::principalBackgroundColorDidChange() {
  BaseContainerContentView::principalBackgroundColorDidChange();
  if (m_toolsView) m_toolsView->update();
  if (m_toolActionsView) m_toolActionsView->update();
}

void BaseEditObjectToolsModeContainerContentView::measurementUnitManagerInContainerDidChange() {
  BaseContainerContentView::measurementUnitManagerInContainerDidChange();
  if (m_propertyEditorView) m_propertyEditorView->setMeasurementUnitManager(propertyEditorUnitConverter());
}

void BaseEditObjectToolsModeContainerContentView::documentInContainerDidChange() {
  BaseContainerContentView::documentInContainerDidChange();
  if (m_propertyEditorView) {
    const ECRef<ECDocument> doc = document();
    // The undo manager comes from the new document's objects container. Without a document or
    // container the editor gets null, so it does not keep the one of the former document.
    m_propertyEditorView->setUndoManager(doc && doc->objectsContainer() ? doc->objectsContainer()->undoManager() : nullptr);
  }
}

void BaseEditObjectToolsModeContainerContentView::rolloverDoneButtonClicked(QObject* sender) {
  BaseContainerContentView::rolloverDoneButtonClicked(sender);
  if (ECCanvasRootLayer* layer = canvasRootLayer()) layer->exitSingleObjectToolMode();
}

void BaseEditObjectToolsModeContainerContentView::keyPressEvent(QKeyEvent* event) {
  // Keys the focused child does not take come up here; Escape outside a mode goes on to the window.
  ECCanvasRootLayer* layer = canvasRootLayer();
  if (event->key() == Qt::Key_Escape && layer && layer->isInSingleObjectToolMode()) {
    layer->exitSingleObjectToolMode();
    event->accept();
    return;
  }
  BaseContainerContentView::keyPressEvent(event);
}

void BaseEditObjectToolsModeContainerContentView::teardown() {
  if (m_tornDown) return;
  // Set before anything is taken down, so a notification that arrives during teardown makes
  // updatePropertyEditorView() return instead of building the editor again. The base class's
  // teardown runs last, after this class has let go of its own views.
  m_tornDown = true;
  teardownToolsView();
  teardownToolActionsView();
  teardownPropertyEditorView();
  teardownObservers();
  BaseContainerContentView::teardown();
}

// --- Path mode --------------------------------------------------------------------------------------------------------

QSizeF EditPathObjectToolsModeContentView::minimumSize() const {
  return QSizeF(BaseEditObjectToolsModeContainerContentView::minimumSize().width(), 550);
}

namespace {
// Lives on its browser and widens its cells for the width its scroll view gives, whenever that changes.
// The room of a scroller that comes only when needed is always left out: widened cells are taller, so
// leaving it out only while the scroller shows could make the scroller come and go without end.
class CellsFillingWidth : public QObject {
 public:
  CellsFillingWidth(ImageBrowserView* browser, const QSizeF& cellSize) : QObject(browser), m_browser(browser), m_cellSize(cellSize) {
    browser->installEventFilter(this);
  }
  void setCellSize(const QSizeF& cellSize) { m_cellSize = cellSize; }
  // Looks the scroll area up each time, since the browser may be put into one, or into another,
  // after this object was made; the event filter moves along with it. Outside a scroll area the
  // browser's own width counts.
  void apply() {
    QAbstractScrollArea* area = scrollArea();
    if (area != m_area) {
      if (m_area) m_area->removeEventFilter(this);
      m_area = area;
      if (area) area->installEventFilter(this);
    }
    int width = m_browser->width();
    if (area) {
      // maximumViewportSize() is the viewport's size without scrollers that show only as needed,
      // whether or not one shows now. With 300 there and a scroller 14 wide, the cells are fitted
      // to 286 in both cases.
      width = area->maximumViewportSize().width();
      // An always shown scroller is already left out.
      if (area->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded) width -= area->verticalScrollBar()->sizeHint().width();
    }
    const QSizeF wider = ImageBrowserLayout::widenedCellSize(std::max(0, width), m_browser->cellSpacing(), m_cellSize);
    // Sets the size only when it differs, so a resize that leads to the same cells causes no
    // further layout.
    if (wider != m_browser->cellSize()) m_browser->setCellSize(wider);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((watched == m_browser || watched == m_area) && event->type() == QEvent::Resize) {
      const auto* resize = static_cast<QResizeEvent*>(event);
      // Only a change of width counts. Wider cells change the browser's height, and reacting to
      // that too would call apply() again for its own effect.
      if (resize->oldSize().width() != resize->size().width()) apply();
    }
    // The events are only watched and always go on to their receiver.
    return false;
  }

 private:
  // The browser has to sit directly in the viewport of the area. The comparison with viewport()
  // rules out a parent that is merely some other child of a scroll area.
  QAbstractScrollArea* scrollArea() const {
    QWidget* viewport = m_browser->parentWidget();
    auto* area = viewport ? qobject_cast<QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    return area && area->viewport() == viewport ? area : nullptr;
  }
  // A plain pointer is enough because this object is a child of the browser and is deleted with
  // it. The scroll area has no such tie, hence the QPointer.
  ImageBrowserView* m_browser;
  QPointer<QAbstractScrollArea> m_area;
  QSizeF m_cellSize;
};
}  // namespace

// Can be called again for the same browser: the existing helper gets the new cell size, so there
// is one per browser and not several setting sizes against each other.
void BaseEditObjectToolsModeContainerContentView::keepCellsFillingWidth(ImageBrowserView* browser, const QSizeF& cellSize) {
  if (!browser) return;
  CellsFillingWidth* keeper = nullptr;
  for (QObject* child : browser->children()) {
    // The class has no Q_OBJECT macro, so qobject_cast could not tell it from other children;
    // dynamic_cast can.
    if ((keeper = dynamic_cast<CellsFillingWidth*>(child))) break;
  }
  if (keeper) keeper->setCellSize(cellSize);
  else keeper = new CellsFillingWidth(browser, cellSize);
  // Neither the constructor nor setCellSize() changes the browser, so the new size takes effect
  // here without waiting for a resize.
  keeper->apply();
}
