/*
 * Gives a side panel its shared behaviour: an area for the subclass's subviews, an optional button
 * bar above it, a centred placeholder message, and the shadow and background of a rollover. A
 * subclass announces a changed value through a signal, and the slots connected in the constructor
 * read the virtual getter again and create, update or drop the matching widget. Document,
 * selection and units are fetched through the container at each call rather than stored here.
 * Subviews are built when the container adds the panel, not during construction, and teardown ends
 * the cycle by dropping the connections, the container and the child widgets.
 */
#include "BaseContainerContentView.h"

#include "PanelTable.h"

#include "ContainerView.h"
#include "ECCanvasRootLayer.h"
#include "ECAppearanceHelper.h"
#include "ECBaseObject.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "EdgeToEdgeLayout.h"
#include "GroupView.h"
#include "Localized.h"
#include "NotificationCenter.h"
#include "PlaceholderView.h"
#include "PropertyEditorView.h"
#include "ToolkitAppearance.h"
#include "VibrancyControls.h"
#include "WindowAdditions.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cfloat>

namespace {
constexpr int kTopButtonBarHeight = 32;
}

BaseContainerContentView::BaseContainerContentView(ContainerView* container)
    : QWidget(container ? container->viewForSubViews() : nullptr), m_container(container) {
  setGeometry(0, 0, 100, 100);
  hide();
  m_viewForSubviews = new BaseContainerContentViewViewForSubviews(this);
  // The top button bar, while there is one, stands above the subviews' area; the area takes the rest.
  EdgeToEdgeLayout::fill(this, m_viewForSubviews);
  // These signals carry no value; each slot asks the virtual getter again, so a subclass must have
  // its new state in place before it emits.
  connect(this, &BaseContainerContentView::placeholderStringChanged, this, &BaseContainerContentView::updatePlaceholder);
  connect(this, &BaseContainerContentView::requiredSizeForCompleteContentForWidthChanged, this, [this] {
    if (m_container) m_container->updateForChangedMinimumMaximumCompleteContentSizes();
  });
  connect(this, &BaseContainerContentView::topButtonBarItemsChanged, this, &BaseContainerContentView::updateButtonBars);
  m_observersAdded = true;
}

// Virtual calls in a destructor stop at this class, so this runs the base teardown and no subclass
// override. It returns at once if teardown already ran.
BaseContainerContentView::~BaseContainerContentView() { teardown(); }

// --- Accessors through the container -----------------------------------------------------------------------

ContainerView* BaseContainerContentView::containerView() const { return m_container.data(); }
// The container is held through a QPointer, so these accessors give null, false or an invalid
// colour once it is destroyed or teardown has cleared it. Callers have to expect that.
ECCanvasRootLayer* BaseContainerContentView::canvasRootLayer() const { return m_container ? m_container->canvasRootLayer() : nullptr; }
ECRef<ECDocument> BaseContainerContentView::document() const { return m_container ? m_container->document() : nullptr; }
ECMeasurementUnitManager* BaseContainerContentView::measurementUnitManager() const {
  return m_container ? m_container->measurementUnitManager() : nullptr;
}

PropertyEditorUnitConverter* BaseContainerContentView::propertyEditorUnitConverter() const {
  return m_container ? m_container->propertyEditorUnitConverter() : nullptr;
}
bool BaseContainerContentView::vibrancyEnabled() const { return m_container && m_container->vibrancyEnabled(); }
QColor BaseContainerContentView::principalBackgroundColor() const { return m_container ? m_container->principalBackgroundColor() : QColor(); }

QList<ECRef<ECBaseObject>> BaseContainerContentView::selectedObjects() const {
  ECCanvasRootLayer* layer = canvasRootLayer();
  return layer ? layer->selectedObjects() : QList<ECRef<ECBaseObject>>();
}

void BaseContainerContentView::setSelectedObjects(const QList<ECRef<ECBaseObject>>& objects) {
  if (ECCanvasRootLayer* layer = canvasRootLayer()) layer->setSelectedObjects(objects);
}

ECRef<ECBaseObject> BaseContainerContentView::representativeSelectedObject() const {
  ECCanvasRootLayer* layer = canvasRootLayer();
  if (!layer || layer->selectedObjects().isEmpty()) return nullptr;
  return layer->selectedObjects().first();
}

// A real change drops the cached bar items, so the next topButtonBarItems call builds them for the
// new mode. Bar and shadow on screen stay as they are until updateButtonBars and updateShadow run,
// as willAddAsFrontView does.
void BaseContainerContentView::setIsPresentedAsRolloverContentView(bool on) {
  if (on == m_presentedAsRollover) return;
  m_presentedAsRollover = on;
  m_rolloverItems.clear();
}

QString BaseContainerContentView::displayName() const {
  // A panel the registry made carries its table name; one made directly goes by its class.
  const QString name = m_className.isEmpty() ? QString::fromLatin1(metaObject()->className()) : m_className;
  const PanelDeclaration* declaration = PanelTable::named(name);
  // With no declaration the registry name is returned as it is. For a panel made directly that is
  // empty, and the rollover bar then gets no title item.
  return declaration ? Localized(declaration->titleKey) : m_className;
}

QSizeF BaseContainerContentView::maximumSize() const { return QSizeF(400, double(FLT_MAX)); }

// --- Hooks ------------------------------------------------------------------------------------------------

void BaseContainerContentView::didAddToContainerView() {
  // The flag is set before the call, so a nested call from createSubviews cannot build the
  // subviews twice. The call waits until here because a virtual call in the constructor would not
  // reach the subclass.
  if (m_didCallCreateSubviews) return;
  m_didCallCreateSubviews = true;
  createSubviews();
}

// The bar is settled before frameDidChange, whose layout pass then divides the height between the
// bar and the subviews' area.
void BaseContainerContentView::willAddAsFrontView() {
  updateButtonBars();
  updateShadow();
  frameDidChange();
}

void BaseContainerContentView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_presentedAsRollover) updateShadow();
  frameDidChange();
}

void BaseContainerContentView::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Moving matters too: whether the shadow is enabled depends on where the panel lies over its
  // parent, which changes while its size stays the same.
  if (m_presentedAsRollover) updateShadow();
}

void BaseContainerContentView::frameDidChange() {
  updateFrameOfPlaceholder();
  if (!m_viewForSubviews) return;
  // Placed now, shown or not (a hidden panel's layout hears of no resize): the subclasses' frames that follow
  // are measured in the subviews' area.
  layout()->setGeometry(rect());
}

void BaseContainerContentView::principalBackgroundColorDidChange() {
  if (m_placeholder) m_placeholder->setBackgroundColor(principalBackgroundColor());
  if (m_presentedAsRollover) update();
}

QList<ButtonBarItemRef> BaseContainerContentView::topButtonBarItems() const {
  if (!m_presentedAsRollover) return {};
  // Later calls return the same item objects, title text and colour included, until the rollover
  // state changes or teardown clears the list.
  if (!m_rolloverItems.isEmpty()) return m_rolloverItems;
  // A const getter that creates a child widget and fills a mutable list; the field needs a
  // non-const parent.
  auto* self = const_cast<BaseContainerContentView*>(this);
  const QString title = displayName();
  if (!title.isEmpty()) {
    auto item = std::make_shared<ButtonBarItem>(QStringLiteral("DisplayName"));
    item->setAlignment(1);
    auto* field = new VibrancyTextField(self);
    field->setObjectName(QStringLiteral("rolloverDisplayNameField"));
    field->setFrame(false);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    // Together with NoFocus this makes the read-only field act as a plain label: it takes neither
    // clicks nor keyboard focus.
    field->setAttribute(Qt::WA_TransparentForMouseEvents);
    field->setText(title);
    field->setFont(ToolkitAppearance::systemFont(13));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, ECAppearanceHelper::sharedAppearanceHelper()->opaqueLabelColor());
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    field->setAutoFillBackground(false);
    // Text width plus 8 points of room, used as both minimum and maximum so the item keeps its
    // width. A title 62 points wide gives an item of 70.
    const int width = QFontMetrics(field->font()).horizontalAdvance(title) + 8;
    field->resize(width, QFontMetrics(field->font()).height() + 2);
    field->hide();
    item->setCustomView(field);
    item->setMinWidth(width);
    item->setMaxWidth(width);
    m_rolloverItems.append(item);
  }
  auto done = std::make_shared<ButtonBarItem>(QStringLiteral("DoneButton"));
  done->setAlignment(2);
  done->setTitle(Localized("_BaseContainerContentView_DoneButton"));
  done->setBorder(1);
  done->setTarget(self);
  // The action is stored in a shared item that can outlive the panel, so it holds a guarded
  // pointer and does nothing once the panel is gone.
  QPointer<BaseContainerContentView> guard(self);
  done->setMouseUpAction([guard](ButtonBarItemView* pressed) {
    if (guard) guard->rolloverDoneButtonClicked(pressed);
  });
  m_rolloverItems.append(done);
  return m_rolloverItems;
}

// --- Presentation ------------------------------------------------------------------------------------------

void BaseContainerContentView::updateButtonBars() {
  if (m_tornDown) return;
  const QList<ButtonBarItemRef> items = topButtonBarItems();
  if (!items.isEmpty() && !m_topButtonBar) {
    m_topButtonBar = new ButtonBar(this);
    m_topButtonBar->setObjectName(QStringLiteral("topButtonBar"));
    m_topButtonBar->setBackgroundMode(ButtonBarBackground::HeaderGradient);
    m_topButtonBar->setDrawsBottomSeparator(true);
    m_topButtonBar->setFixedHeight(kTopButtonBarHeight);
    // Index 0 puts the bar above the subviews' area. The cast is unchecked, so the layout
    // installed in the constructor must remain a QBoxLayout.
    static_cast<QBoxLayout*>(layout())->insertWidget(0, m_topButtonBar);
    m_topButtonBar->show();
  } else if (items.isEmpty() && m_topButtonBar) {
    ButtonBar* bar = m_topButtonBar;
    // The member is cleared first, so topButtonBar() no longer hands out a bar that is going away.
    // Hiding frees its room in the layout at once, while deleteLater waits for the event loop.
    m_topButtonBar = nullptr;
    bar->teardown();
    bar->hide();
    bar->deleteLater();
  }
  if (m_topButtonBar) m_topButtonBar->setItems(items);
}

void BaseContainerContentView::updateShadow() {
  if (m_presentedAsRollover) {
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
    if (!shadow) {
      shadow = new QGraphicsDropShadowEffect(this);
      setGraphicsEffect(shadow);
    }
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(12);
    shadow->setOffset(1, 1);
    // Once the panel covers its host, the host clips the whole shadow away; drawing through the effect
    // would still re-render and blur the entire panel whenever any part of it repaints.
    const QWidget* host = parentWidget();
    // Both rectangles are in the host's coordinates. For a host of 300 by 500, a panel of that
    // size at x 40 leaves a strip uncovered and keeps its shadow; at x 0 it covers the host and
    // the effect is switched off.
    shadow->setEnabled(!host || !geometry().contains(host->rect()));
  } else if (graphicsEffect()) {
    // Qt deletes the effect when it is replaced by null. This removes whatever effect the panel
    // has, not just a shadow made here.
    setGraphicsEffect(nullptr);
  }
}

QColor BaseContainerContentView::rolloverBackgroundColor() const {
  if (!m_presentedAsRollover) return QColor();
  return ECAppearanceHelper::sharedAppearanceHelper()->opaqueBackgroundColorForControls(WindowAdditions::windowIsInActiveState(this));
}

void BaseContainerContentView::paintEvent(QPaintEvent*) {
  if (!m_presentedAsRollover) return;
  QPainter p(this);
  // The colour is looked up at each paint because it depends on whether the window is active, so a
  // repaint is enough to refresh it.
  p.fillRect(rect(), rolloverBackgroundColor());
}

void BaseContainerContentView::updatePlaceholder() {
  // After teardown a late call must not create a placeholder again.
  if (m_tornDown) return;
  const QString text = placeholderString();
  if (!text.isEmpty() && !m_placeholder) {
    m_placeholder = PlaceholderView::displayPlaceholderInViewSuperview(this, text);
    if (m_placeholder) {
      m_placeholder->setBackgroundColor(principalBackgroundColor());
      m_placeholder->setShouldConsiderVibrancy(vibrancyEnabled());
    }
  } else if (!text.isEmpty() && m_placeholder && m_placeholder->message() != text) {
    // An existing placeholder is kept and only its text replaced; an unchanged text touches
    // nothing but the position below.
    m_placeholder->setMessage(text);
  } else if (text.isEmpty() && m_placeholder) {
    PlaceholderView* view = m_placeholder;
    m_placeholder = nullptr;
    view->removePlaceholderFromSuperview();
    view->deleteLater();
  }
  updateFrameOfPlaceholder();
}

void BaseContainerContentView::updateFrameOfPlaceholder() {
  if (m_placeholder) {
    m_placeholder->centerInBounds(rectForPlaceholderString());
    // Raised each time, because subviews created later would otherwise stack above the message.
    m_placeholder->raise();
  }
}

void BaseContainerContentView::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  if (PlaceholderView* view = m_placeholder) {
    m_placeholder = nullptr;
    view->hide();
    view->deleteLater();
  }
  if (m_observersAdded) {
    // A null slot removes every connection of that signal whose receiver is this panel, including
    // the lambda and any a subclass made with itself as receiver.
    disconnect(this, &BaseContainerContentView::placeholderStringChanged, this, nullptr);
    disconnect(this, &BaseContainerContentView::requiredSizeForCompleteContentForWidthChanged, this, nullptr);
    disconnect(this, &BaseContainerContentView::topButtonBarItemsChanged, this, nullptr);
    m_observersAdded = false;
  }
  NotificationCenter::defaultCenter()->removeObserver(this);
  if (ButtonBar* bar = m_topButtonBar) {
    m_topButtonBar = nullptr;
    bar->teardown();
  }
  m_rolloverItems.clear();
  // From here on the accessors above return their empty values, so a subclass override that still
  // needs the document or canvas must use it before calling this base version.
  m_container = nullptr;
  if (QWidget* area = m_viewForSubviews) {
    m_viewForSubviews = nullptr;
    area->hide();
    area->deleteLater();
  }
}

VibrancyScrollView* BaseContainerContentView::makeVerticalScrollView(QWidget* parent, const QString& objectName) {
  auto* scroll = new VibrancyScrollView(parent);
  scroll->setObjectName(objectName);
  scroll->setFrameShape(QFrame::NoFrame);
  // The scroll view leaves its widget's size alone, which is why fitPropertyEditorToScrollView has
  // to set it.
  scroll->setWidgetResizable(false);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

void BaseContainerContentView::fitPropertyEditorToScrollView(PropertyEditorView* editor, QScrollArea* scroll) {
  if (!editor || !scroll) return;
  // The scroll view's own size: its viewport is narrower only once a bar shows, which this decides.
  const int width = scroll->width(), height = scroll->height();
  int editorWidth = width;
  double required = editor->requiredHeightForWidth(width);
  // A narrower editor may need more height, so it is measured again. In a view of 250 by 300 with
  // a 12-point bar, a need of 420 narrows the editor to 238; if it then needs 436.5, the frame is
  // 238 by 437. A need of 200 keeps 250 and is stretched to 300.
  if (required > height && scroll->verticalScrollBar()) {
    // The same width the scroll view takes for its bar when it lays it out.
    editorWidth = std::max(0, width - scroll->verticalScrollBar()->sizeHint().width());
    required = editor->requiredHeightForWidth(editorWidth);
  }
  const QRect frame(0, 0, editorWidth, int(std::ceil(std::max(required, double(height)))));
  // An unchanged frame is not set again, which spares the editor a needless geometry change.
  if (editor->geometry() != frame) editor->setGeometry(frame);
}

PropertyEditorView* BaseContainerContentView::makePropertyEditorView(VibrancyScrollView* scroll, const QRect& frame) {
  auto* editor = new PropertyEditorView(frame, nullptr, {}, {}, propertyEditorUnitConverter());
  editor->setObjectName(QStringLiteral("propertyEditorView"));
  // Null when the subclass does not implement the delegate interface; the cast is resolved at run
  // time because this base class does not inherit it.
  editor->setDelegate(dynamic_cast<PropertyEditorViewDelegate*>(this));
  editor->setAnimationsEnabled(true);
  editor->setLeftAndRightSpacing(GroupView::groupViewOptimalLeftRightMargin());
  editor->setInterEditorSpacing(GroupView::groupViewOptimalTopBottomMargin());
  editor->setTopSpacing(GroupView::groupViewOptimalTopBottomMargin());
  editor->setBottomSpacing(GroupView::groupViewOptimalTopBottomMargin());
  // Read once, at creation: without a document and objects container at this moment no undo
  // manager is set, and a later change of document is not followed here.
  if (ECRef<ECDocument> doc = document(); doc && doc->objectsContainer()) editor->setUndoManager(doc->objectsContainer()->undoManager());
  scroll->setWidget(editor);
  return editor;
}
