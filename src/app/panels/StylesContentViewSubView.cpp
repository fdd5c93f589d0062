/*
 * Draws and runs one entry in a styles panel: a title row with fading buttons, an optional red
 * warning, and a property editor, beside a timeline drawn down the left margin. A base class does
 * layout, hover, dragging and painting, and asks its subclass for title, icon, buttons and warning
 * text; the filter subclass answers from one filter. Changes in the filter arrive through
 * observations, which emit the base's signals or rebuild the editor, and the base then re-lays
 * itself out and tells the panel. A subclass constructor must set its own state before it calls
 * finishInit. Teardown runs from the subclass to the base, and a flag makes repeated calls
 * harmless.
 */
#include "StylesContentViewSubView.h"

#include "Alert.h"
#include "Animator.h"
#include "ContainerView.h"
#include "ECAppearanceHelper.h"
#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECGeneratedPattern.h"
#include "ECObjectsContainer.h"
#include "ECPathObject.h"
#include "ECShadedMaterial.h"
#include "ECUndoManager.h"
#include "LayoutNow.h"
#include "Localized.h"
#include "OVGeometryHelper.h"
#include "PropertyEditorView.h"
#include "StylesContentView.h"
#include "ToolkitAppearance.h"
#include "ValueDescription.h"
#include "ValueDescriptionRewriting.h"
#include "WidgetImages.h"
#include "WindowAdditions.h"

#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {
QImage interfaceImage(const QString& name, qreal ratio) { return WidgetImages::imageNamed(name, QSize(16, 16), ratio); }

// The ratio is read first and set again on the tinted copy, because callers fit the image by its
// device independent size: a 32 pixel image at ratio 2 has to keep counting as 16 wide. A null
// image comes back as it is.
QImage tinted(const QImage& image) {
  if (image.isNull()) return image;
  const qreal ratio = image.devicePixelRatio();
  QImage out = ECAppearanceHelper::sharedAppearanceHelper()->tintPlatformImageAccordingToGeneralTint(image);
  out.setDevicePixelRatio(ratio);
  return out;
}

// Gives 0 for a hidden label, so an entry without a warning reserves no room. isHidden is asked
// instead of isVisible because a label inside an entry not yet shown is invisible but must still
// be counted. The 8 added matches the 4 above and 4 below that updateWarningLabel puts around the
// text. The width is kept at 1 or more for very narrow entries.
int warningHeightFor(const QLabel* label, double width) {
  if (!label || label->isHidden()) return 0;
  const int w = std::max(1, int(width) - 16 - StylesContentViewBaseSubView::leftMargin);
  return int(label->heightForWidth(w) + 8);
}
}  // namespace

// --- Title button -----------------------------------------------------------------------------------------------------

StylesContentViewBaseSubViewTitleButton::StylesContentViewBaseSubViewTitleButton(const QImage& iconMask, QWidget* parent)
    : QAbstractButton(parent), m_iconMask(iconMask) {
  // A click on a title button leaves the keyboard focus where it was, for instance in a field of
  // the editor.
  setFocusPolicy(Qt::NoFocus);
  updateButtonIcon();
  // The shown image is a tinted copy, so a new tint means making it again from the mask; a repaint
  // alone would draw the old colour.
  m_tintObservation = NotificationObservation(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr, this,
                                              [this](const Notification&) { updateButtonIcon(); });
}

void StylesContentViewBaseSubViewTitleButton::setIconMask(const QImage& mask) {
  // The filter entry sets the mask each time it lists its buttons, so an equal image returns early
  // and saves the tinting.
  if (mask == m_iconMask) return;
  m_iconMask = mask;
  updateButtonIcon();
}

void StylesContentViewBaseSubViewTitleButton::updateButtonIcon() {
  m_shown = tinted(m_iconMask);
  update();
}

// The fade in updateTitleButtonsOpacitiesAnimated drives this through the "alphaValue" property,
// once per animation step.
void StylesContentViewBaseSubViewTitleButton::setAlphaValue(double alpha) {
  if (qFuzzyCompare(alpha, m_alpha)) return;
  m_alpha = alpha;
  update();
}

void StylesContentViewBaseSubViewTitleButton::paintEvent(QPaintEvent*) {
  if (m_shown.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(m_alpha);
  const QRect target = OVGeometryHelper::fittedRectInBounds(QRectF(rect()), m_shown.deviceIndependentSize()).toAlignedRect();
  p.drawImage(target, m_shown);
}

// Accepting the press keeps it from reaching the entry below, which would take it as the start of
// a drag. With m_actsOnPress the action runs here; otherwise it waits for the release.
void StylesContentViewBaseSubViewTitleButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractButton::mousePressEvent(event);
  event->accept();
  m_pressedInside = true;
  if (m_actsOnPress && m_action) m_action();
}

// A release counts after a left press on this button. For a button that acts on release, moving
// off before letting go cancels the click. The flag is cleared before the action runs, and no
// member is touched after it.
void StylesContentViewBaseSubViewTitleButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_pressedInside) return;
  event->accept();
  m_pressedInside = false;
  if (!m_actsOnPress && rect().contains(event->position().toPoint()) && m_action) m_action();
}

// --- Base entry -------------------------------------------------------------------------------------------------------

StylesContentViewBaseSubView::StylesContentViewBaseSubView(const QRect& frame, StylesContentView* panel) : QWidget(nullptr), m_panel(panel) {
  setGeometry(frame);
  // Without tracking, move events come only while a button is held, and the hover state could not
  // follow the pointer between title and editor.
  setMouseTracking(true);
  auto* editor = new PropertyEditorView(QRect(leftMargin, 0, frame.width() - leftMargin, frame.height()), nullptr, {}, {},
                                        panel ? panel->propertyEditorUnitConverter() : nullptr, this);
  editor->setObjectName(QStringLiteral("propertyEditorView"));
  editor->setLeftAndRightSpacing(16);
  editor->setTopSpacing(8);
  editor->setBottomSpacing(12);
  // The undo manager is reached through panel, document and objects container; if one of them is
  // missing, the editor is left without it.
  if (panel && panel->document() && panel->document()->objectsContainer()) editor->setUndoManager(panel->document()->objectsContainer()->undoManager());
  m_editor = editor;
  // The signal handler checks both the entry and its panel, since teardown clears m_panel while
  // the entry itself may still exist.
  QPointer<StylesContentViewBaseSubView> guard(this);
  // An editor that grows or shrinks moves the entries below it.
  connect(editor, &PropertyEditorView::frameNeedsToChange, this, [guard] {
    if (guard && guard->m_panel) guard->m_panel->alignSubViewsAnimated(true, false);
  });
  auto* label = new QLabel(this);
  label->setObjectName(QStringLiteral("invalidWarningLabel"));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::red);
  label->setPalette(palette);
  label->setFont(ToolkitAppearance::systemFont(11));
  label->hide();
  m_warningLabel = label;
  // The title row with its buttons at the right, the warning under it, and the editor below; the panel sets
  // the entry's height from requiredHeightForWidth, which counts the same rows.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_titleButtonsRow = new QHBoxLayout;
  m_titleButtonsRow->setContentsMargins(0, 2, 16, 2);
  m_titleButtonsRow->setSpacing(4);
  m_titleButtonsRow->addStrut(titleHeight - 4);
  m_titleButtonsRow->setAlignment(Qt::AlignRight);
  column->addLayout(m_titleButtonsRow);
  m_warningRow = new QVBoxLayout;
  m_warningRow->setContentsMargins(0, 0, 0, 0);
  m_warningRow->addWidget(label);
  column->addLayout(m_warningRow);
  auto* editorRow = new QVBoxLayout;
  editorRow->setContentsMargins(leftMargin, 0, 0, 0);
  editorRow->addWidget(editor);
  column->addLayout(editorRow, 1);
  connect(this, &StylesContentViewBaseSubView::titleButtonsChanged, this, &StylesContentViewBaseSubView::updateTitleButtons);
  connect(this, &StylesContentViewBaseSubView::iconChanged, this, qOverload<>(&QWidget::update));
  connect(this, &StylesContentViewBaseSubView::titleChanged, this, qOverload<>(&QWidget::update));
  // The order matters: the label must have its new text and visibility before the panel hears of
  // the height, because requiredHeightForWidth measures the label.
  connect(this, &StylesContentViewBaseSubView::invalidWarningStringChanged, this, [this] {
    update();
    updateWarningLabel();
    noteHeightDidChange();
    layoutSubviews();
  });
  // Tells teardown that the connections above exist and have to be cut.
  m_observersAdded = true;
  m_tintObservation = NotificationObservation(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr, this,
                                              [this](const Notification&) { update(); });
}

// Inside a destructor a virtual call can't reach a subclass, so the base version is named
// outright. If a subclass destructor has already torn the entry down, this returns at once.
StylesContentViewBaseSubView::~StylesContentViewBaseSubView() { StylesContentViewBaseSubView::teardown(); }

// Subclass constructors call this once their own members are set. The base constructor can't do
// it, because calls to titleButtons or invalidWarningString from there would still reach the base
// versions.
void StylesContentViewBaseSubView::finishInit() {
  updateTitleButtons();
  updateWarningLabel();
  layoutSubviews();
}

// Adds up the same rows that the layout stacks. The fraction of title plus editor is cut off: an
// editor of 80.6 and a label of 20 give titleHeight + 80 + 28. The editor gets the width without
// the left margin, as in the layout.
double StylesContentViewBaseSubView::requiredHeightForWidth(double width) const {
  const double editor = m_editor ? m_editor->requiredHeightForWidth(std::max(0.0, width - leftMargin)) : 0;
  return int(titleHeight + editor) + warningHeightFor(m_warningLabel, width);
}

void StylesContentViewBaseSubView::layoutSubviews() {
  layoutTitleButtons();
  // At once: the panel reads the editor's frame while it aligns the entries.
  LayoutNow::apply(this);
}

void StylesContentViewBaseSubView::noteHeightDidChange() {
  if (m_panel) m_panel->noteRequiredSizeChanged();
}

// An empty string means that there is nothing to warn about: it hides the label, which also makes
// warningHeightFor return 0.
void StylesContentViewBaseSubView::updateWarningLabel() {
  if (!m_warningLabel) return;
  const QString text = invalidWarningString();
  m_warningLabel->setText(text);
  m_warningLabel->setHidden(text.isEmpty());
  // An empty row would still keep its margins.
  if (m_warningRow) m_warningRow->setContentsMargins(text.isEmpty() ? QMargins() : QMargins(36, 4, 8, 4));
}

void StylesContentViewBaseSubView::setBackgroundColor(const QColor& color) {
  if (color == m_backgroundColor) return;
  m_backgroundColor = color;
  if (m_editor) m_editor->setBackgroundColorsForValueEditors(color);
  update();
}

// --- Title buttons ----------------------------------------------------------------------------------------------------

void StylesContentViewBaseSubView::updateTitleButtons() {
  // After teardown the button list is empty, and going on would take the subclass's buttons in
  // again.
  if (m_tornDown) return;
  // Brings the held buttons in line with the wanted ones. New ones are appended in the order they
  // first appear; later reordering of the wanted list doesn't move them. With delete and enable
  // held and only delete wanted, enable is hidden and dropped from the list, but not deleted,
  // since the subclass keeps it for reuse.
  const QList<QWidget*> wanted = titleButtons();
  for (QWidget* b : wanted) {
    if (!b || m_currentTitleButtons.contains(b)) continue;
    m_currentTitleButtons.append(b);
    b->setParent(this);
    b->show();
  }
  // Runs backwards, so removing an entry doesn't shift the indices still to be visited.
  for (qsizetype i = m_currentTitleButtons.size() - 1; i >= 0; --i) {
    QWidget* b = m_currentTitleButtons.at(i);
    if (wanted.contains(b)) continue;
    m_currentTitleButtons.removeAt(i);
    if (b) b->hide();
  }
  layoutTitleButtons();
  // Buttons just added take on the opacity for the present hover state at once, without a fade.
  updateTitleButtonsOpacitiesAnimated(false);
}

void StylesContentViewBaseSubView::layoutTitleButtons() {
  // The row is emptied and filled anew each time. Deleting what takeAt returns frees the layout
  // item alone; the button widgets belong to the entry and live on.
  if (!m_titleButtonsRow) return;
  // The first button stands rightmost: the row runs from the last to the first.
  while (m_titleButtonsRow->count() > 0) delete m_titleButtonsRow->takeAt(0);
  for (qsizetype i = m_currentTitleButtons.size() - 1; i >= 0; --i) {
    QWidget* b = m_currentTitleButtons.at(i);
    // Together with the row's margins of 2 above and below, this height makes up titleHeight, the
    // amount requiredHeightForWidth counts for the row.
    b->setFixedSize(16, titleHeight - 4);
    m_titleButtonsRow->addWidget(b);
  }
}

void StylesContentViewBaseSubView::updateTitleButtonsOpacitiesAnimated(bool animated) {
  // Buttons stay faintly visible at a quarter opacity and become solid while the pointer is in the
  // title. Widgets of another class in the list are left alone.
  const double alpha = m_mouseInsideTitle ? 1.0 : 0.25;
  for (QWidget* w : std::as_const(m_currentTitleButtons)) {
    auto* b = qobject_cast<StylesContentViewBaseSubViewTitleButton*>(w);
    if (!b) continue;
    if (animated && Animator::animatesInterface()) {
      // The fade is a child of the button and so can't outlive it. It starts from the present
      // alpha rather than a fixed value, so a button at 0.6 goes on from 0.6 without a jump.
      auto* fade = new QPropertyAnimation(b, "alphaValue", b);
      fade->setDuration(250);
      fade->setStartValue(b->alphaValue());
      fade->setEndValue(alpha);
      fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
      b->setAlphaValue(alpha);
    }
  }
}

void StylesContentViewBaseSubView::updateShadow() {
  // setGraphicsEffect takes ownership and deletes the effect set before it. When the drag is over,
  // the effect is removed only if it is a drop shadow, so another kind of effect would stay.
  if (m_movingByUser) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    setGraphicsEffect(shadow);
  } else if (qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect())) {
    setGraphicsEffect(nullptr);
  }
}

// --- Hover and dragging ----------------------------------------------------------------------------------------------

void StylesContentViewBaseSubView::setHoverInsideTitle(bool inside) {
  // Called for each mouse move, so it returns early unless the pointer has crossed the title's
  // edge; otherwise each move would start new fades.
  if (inside == m_mouseInsideTitle) return;
  m_mouseInsideTitle = inside;
  update();
  updateTitleButtonsOpacitiesAnimated(true);
}

// Works from the cursor's global position, for callers that have no mouse event at hand.
// underMouse rules out a cursor whose point lies in the title but which is not over this widget.
void StylesContentViewBaseSubView::updateHoverFromCursor() {
  const QPoint p = mapFromGlobal(QCursor::pos());
  setHoverInsideTitle(underMouse() && titleRect().contains(p));
}

void StylesContentViewBaseSubView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHoverInsideTitle(titleRect().contains(event->position().toPoint()));
}

void StylesContentViewBaseSubView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHoverInsideTitle(false);
}

void StylesContentViewBaseSubView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // The grab point is kept in the entry's own coordinates, so that the title stays under the
  // pointer at the same spot during a drag. Only a press in the title can lead to one.
  m_mouseDownPoint = event->position().toPoint();
  m_mouseDownInTitle = titleRect().contains(m_mouseDownPoint);
  event->accept();
}

void StylesContentViewBaseSubView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) {
    setHoverInsideTitle(titleRect().contains(event->position().toPoint()));
    return;
  }
  if (!m_mouseDownInTitle) return;
  QWidget* container = parentWidget();
  if (!container) return;
  // The drag begins with the first move after the press, so a plain click in the title shows no
  // shadow and reorders nothing.
  if (!m_movingByUser) {
    m_movingByUser = true;
    update();
    updateShadow();
  }
  // Taken before the entry moves, because the event's position is relative to where the entry
  // stands now. With its top at 100, a grab at 10 and the pointer at 50 inside it, the pointer is
  // at 150 in the container and the new top is 140.
  const QPoint p = mapToParent(event->position().toPoint());
  // The title can't leave the container at either end. The inner max keeps the upper bound from
  // falling below 0 in a container lower than a title, as std::clamp needs ordered bounds.
  const int y = std::clamp(p.y() - m_mouseDownPoint.y(), 0, std::max(0, container->height() - titleHeight));
  move(x(), y);
  // Calls into the panel may end this entry's life, so the guard is asked before the event is
  // touched again. The panel gets the pointer's height in the container, not the entry's top edge.
  QPointer<StylesContentViewBaseSubView> guard(this);
  if (m_panel) {
    m_panel->orderStylesContentViewSubViewToFront(this);
    m_panel->adjustFilterAndDistorterOrderForCurrentlyMovingSubView(this, p.y());
  }
  if (guard) event->accept();
}

void StylesContentViewBaseSubView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  if (m_movingByUser) {
    // Cleared before updateShadow, which reads it to decide that the shadow comes off. The panel
    // then aligns the entries, so the dropped one leaves the spot where the pointer let it go.
    m_movingByUser = false;
    if (m_panel) m_panel->alignSubViewsAnimated(true, false);
    update();
    updateShadow();
  }
  m_mouseDownInTitle = false;
  m_mouseDownPoint = QPoint();
  event->accept();
}

// --- Drawing ----------------------------------------------------------------------------------------------------------

void StylesContentViewBaseSubView::drawTimeline(QPainter& p) {
  const QColor line = ECAppearanceHelper::sharedAppearanceHelper()->lineArtworkColor();
  const bool first = m_panel && m_panel->isFirstSubView(this);
  const bool last = m_panel && m_panel->isLastSubView(this);
  QPainterPath path;
  // The dot and the line overlap. With the default odd-even rule the overlap would be left as a
  // hole; winding fill joins them into one shape with even opacity.
  path.setFillRule(Qt::WindingFill);
  path.addEllipse(QRectF(leftMargin / 2 - 5, titleHeight / 2 - 5, 10, 10));
  // In the first entry the line starts at the dot's centre, as nothing comes before it. In the
  // others it starts at the top edge and meets the line of the entry above.
  const double top = first ? titleHeight / 2 : 0;
  path.addRect(QRectF(leftMargin / 2 - 1, top, 2, height() - top));
  if (last) {
    // Fades out downwards: the list ends here.
    QLinearGradient fade(0, 0, 0, height());
    QColor clear = line;
    clear.setAlphaF(0);
    QColor solid = line;
    solid.setAlphaF(0.75);
    fade.setColorAt(0, solid);
    fade.setColorAt(1, clear);
    p.fillPath(path, fade);
  } else {
    QColor solid = line;
    solid.setAlphaF(0.75);
    p.fillPath(path, solid);
  }
}

void StylesContentViewBaseSubView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRect b = rect();
  const QRect t = titleRect();
  const ECAppearanceHelper* look = ECAppearanceHelper::sharedAppearanceHelper();
  if (m_backgroundColor.isValid()) p.fillRect(b, m_backgroundColor);
  QPainterPath pill;
  // The pill is made to run past the right edge, so only its left end looks round. At a width of
  // 300 it spans 4 to 328, and its right corners begin at 316, outside the widget.
  pill.addRoundedRect(QRectF(b.x() + 4, b.y(), b.width() + 24, titleHeight), 12, 12);
  QColor text = look->vibrantLabelColor();
  if (m_movingByUser || m_mouseInsideTitle) {
    p.save();
    // The gradient fills a rectangle and needs the clip to get the pill's shape. The save and
    // restore around it keep the clip off the text, icon and timeline drawn later.
    p.setClipPath(pill);
    look->drawSelectionGradientInRect(p, pill.boundingRect(), m_movingByUser ? 1.0 : 0.65);
    p.restore();
    if (m_movingByUser) text = look->labelColorOnSelection();
  } else {
    p.fillPath(pill, look->emphasizedBackgroundColor(WindowAdditions::windowIsInActiveState(this)));
  }
  p.setPen(text);
  p.setFont(ToolkitAppearance::systemFont(13));
  // The text starts after the 16 wide icon and a gap of 4. Of the 72 taken off the width, 52
  // remain at the right: two buttons of 16, the 4 between them and the row's margin of 16. Longer
  // titles are shortened in the middle.
  const QRect titleText(t.x() + 20, t.y() + 3, std::max(0, t.width() - 72), t.height() - 6);
  p.drawText(titleText, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(title(), Qt::ElideMiddle, titleText.width()));
  // Tinted at each paint, so the repaint that follows a tint change is enough to update the icon.
  const QImage shownIcon = tinted(icon());
  if (!shownIcon.isNull()) {
    const QRect target = OVGeometryHelper::fittedRectInBounds(QRectF(t.x(), t.y(), 16, t.height()), shownIcon.deviceIndependentSize()).toAlignedRect();
    p.drawImage(target, shownIcon);
  }
  drawTimeline(p);
}

// --- Teardown ---------------------------------------------------------------------------------------------------------

void StylesContentViewBaseSubView::teardown() {
  // Reached from subclass teardown and again from the destructor; the second call must not repeat
  // the work.
  if (m_tornDown) return;
  m_tornDown = true;
  if (m_observersAdded) {
    disconnect(this, &StylesContentViewBaseSubView::titleButtonsChanged, this, nullptr);
    disconnect(this, &StylesContentViewBaseSubView::iconChanged, this, nullptr);
    disconnect(this, &StylesContentViewBaseSubView::titleChanged, this, nullptr);
    disconnect(this, &StylesContentViewBaseSubView::invalidWarningStringChanged, this, nullptr);
    m_observersAdded = false;
  }
  m_tintObservation.reset();
  m_currentTitleButtons.clear();
  // With the panel gone, later mouse handling in the entry skips its calls into it.
  m_panel = nullptr;
  if (PropertyEditorView* editor = m_editor) {
    // The member is cleared and the signals are cut before the editor is torn down, so nothing
    // that happens during its teardown finds a half dismantled editor through this entry.
    m_editor = nullptr;
    disconnect(editor, nullptr, this, nullptr);
    editor->teardown();
  }
}

// --- Filter entry -----------------------------------------------------------------------------------------------------

StylesContentViewFilterSubView::ShadedMaterialSheetOpener& StylesContentViewFilterSubView::shadedMaterialOpener() {
  // One opener serves all filter entries. As a static inside the function it is built at first
  // use, and the setter assigns through the returned reference.
  static ShadedMaterialSheetOpener opener;
  return opener;
}
void StylesContentViewFilterSubView::setShadedMaterialSheetOpener(ShadedMaterialSheetOpener opener) { shadedMaterialOpener() = std::move(opener); }
bool StylesContentViewFilterSubView::hasShadedMaterialSheetOpener() { return bool(shadedMaterialOpener()); }

StylesContentViewFilterSubView::StylesContentViewFilterSubView(const QRect& frame, StylesContentView* panel, const ECRef<ECBaseFilter>& filter)
    : StylesContentViewBaseSubView(frame, panel), m_filter(filter) {
  setObjectName(QStringLiteral("StylesContentViewFilterSubView"));
  QPointer<StylesContentViewFilterSubView> guard(this);
  if (m_filter) {
    // New descriptions can change the editor's height, so the entries are aligned after the
    // rebuild, not before it.
    m_observations[0] = ECObservation(m_filter, QStringLiteral("propertyEditDictionaries"), [guard](ECObject*, const QString&, const QVariant&, const QVariant&) {
      if (!guard) return;
      guard->updatePropertyView();
      if (guard->m_panel) guard->m_panel->alignSubViewsAnimated(true, true);
    });
    // The button's picture depends on this value: the signal leads to updateTitleButtons, which
    // calls titleButtons, and that sets the matching icon.
    m_observations[1] = ECObservation(m_filter, QStringLiteral("enabled"), [guard](ECObject*, const QString&, const QVariant&, const QVariant&) {
      if (guard) emit guard->titleButtonsChanged();
    });
    // Validity shows in two places, the red text and the warning sign that replaces the category
    // icon, so both signals are needed.
    m_observations[2] = ECObservation(m_filter, QStringLiteral("isValid"), [guard](ECObject*, const QString&, const QVariant&, const QVariant&) {
      if (!guard) return;
      emit guard->invalidWarningStringChanged();
      emit guard->iconChanged();
    });
  }
  // m_filter is set by now, so the buttons and the warning come out right. The editor is filled
  // last.
  finishInit();
  updatePropertyView();
}

StylesContentViewFilterSubView::~StylesContentViewFilterSubView() { StylesContentViewFilterSubView::teardown(); }

ECObject* StylesContentViewFilterSubView::objectForCompare() const { return m_filter.get(); }

QString StylesContentViewFilterSubView::title() const { return m_filter ? m_filter->displayName() : StylesContentViewBaseSubView::title(); }

QImage StylesContentViewFilterSubView::icon() const {
  if (!m_filter) return QImage();
  // The warning sign needs an object to be invalid for; a filter without one shows the icon of its
  // category.
  if (m_filter->object() && !m_filter->isValid()) return interfaceImage(QStringLiteral("InspectorWarningSign"), devicePixelRatioF());
  return ECBaseFilter::principalCategoryIconForPrincipalCategory(ECBaseFilter::principalCategory(m_filter->classInfo()), false);
}

QString StylesContentViewFilterSubView::invalidWarningString() const {
  const ECRef<ECBaseObject> o = m_filter ? m_filter->object() : nullptr;
  if (!o) return QString();
  QString reason;
  // The check writes its explanation into reason. A valid filter gives an empty string, which
  // hides the label.
  if (!ECBaseFilter::isValidForObject(m_filter->classInfo(), o.get(), &reason)) return reason;
  return QString();
}

// Buttons are made on the first call and handed out again later, so updateTitleButtons recognizes
// them by pointer. Delete comes first in the list and therefore stands at the far right, with
// enable to its left.
QList<QWidget*> StylesContentViewFilterSubView::titleButtons() {
  QList<QWidget*> list = StylesContentViewBaseSubView::titleButtons();
  if (!m_filter || isTornDown()) return list;
  const qreal ratio = devicePixelRatioF();
  QPointer<StylesContentViewFilterSubView> guard(this);
  if (!m_deleteButton) {
    m_deleteButton = new StylesContentViewBaseSubViewTitleButton(interfaceImage(QStringLiteral("InspectorDeleteButton"), ratio), this);
    m_deleteButton->setObjectName(QStringLiteral("deleteTitleButton"));
    m_deleteButton->setToolTip(Localized("_StylesContentViewFilterSubView_Delete"));
    m_deleteButton->setAction([guard] { if (guard) guard->deleteFilter(); });
  }
  if (!m_enableButton) {
    m_enableButton = new StylesContentViewBaseSubViewTitleButton(QImage(), this);
    m_enableButton->setObjectName(QStringLiteral("enableTitleButton"));
    m_enableButton->setToolTip(Localized("_StylesContentViewFilterSubView_Enable"));
    // Enable reacts as soon as the mouse goes down, while delete keeps the default and can still
    // be cancelled by moving off the button.
    m_enableButton->setActsOnPress(true);
    m_enableButton->setAction([guard] { if (guard) guard->toggleEnabled(); });
  }
  m_enableButton->setIconMask(interfaceImage(m_filter->enabled() ? QStringLiteral("InspectorEnabledButton") : QStringLiteral("InspectorDisabledButton"), ratio));
  list.append(m_deleteButton.data());
  list.append(m_enableButton.data());
  return list;
}

void StylesContentViewFilterSubView::deleteFilter() {
  if (!m_filter) return;
  // Removal goes through the object that carries the filter; a filter without one is left as it
  // is.
  if (const ECRef<ECBaseObject> o = m_filter->object()) o->removeFilter(m_filter);
}

void StylesContentViewFilterSubView::toggleEnabled() {
  // The icon isn't touched here. It follows through the observation of "enabled", so it also
  // changes when the value is set from elsewhere.
  if (m_filter) m_filter->setEnabled(!m_filter->enabled());
}

// --- Editor and actions -----------------------------------------------------------------------------------------------

QVariantList StylesContentViewFilterSubView::prepareSingleObjectToolsModeEditorsWithObjectSpecificValueEditorsInDictionaries(const QVariantList& descriptions,
                                                                                                                          const ECRef<ECObject>&) {
  return ValueDescriptionRewriting::withToolsModeButtonsTargeting(descriptions, this);
}

// Returns at most one extra button for the editor. Without a filter there is no value, and with no
// fitting button the list is empty; updatePropertyView adds nothing in either case.
std::optional<QVariantList> StylesContentViewFilterSubView::filterSpecificPropertiesForFilter(const ECRef<ECBaseFilter>& filter) const {
  if (!filter) return std::nullopt;
  auto button = [this](const char* action, const char* titleKey) {
    QVariantMap d;
    d.insert(ValueDescriptionKey::PropertyEditorClassName, QStringLiteral("ButtonValueEditor"));
    // The method is const but the variant holds a plain QObject pointer, hence the cast. The
    // action string serves as identifier too, and must match a name that performToolkitAction
    // compares with.
    d.insert(ValueDescriptionKey::Target, QVariant::fromValue<QObject*>(const_cast<StylesContentViewFilterSubView*>(this)));
    d.insert(ValueDescriptionKey::Action, QString::fromLatin1(action));
    d.insert(ValueDescriptionKey::Title, Localized(titleKey));
    d.insert(ValueDescriptionKey::Identifier, QString::fromLatin1(action));
    // Below every value the style describes.
    d.insert(ValueDescriptionKey::Order, -100000);
    return QVariantList{d};
  };
  // The two special kinds are tested before the general question of conversion, so they don't get
  // the convert button even if they could be converted.
  if (std::dynamic_pointer_cast<ECShadedMaterialFilter>(filter)) {
    // The sheet comes with the editing sheets; until it is there the button would go nowhere.
    if (!hasShadedMaterialSheetOpener()) return QVariantList();
    return button("editShadedMaterial", "_StylesContentViewFilterSubView_EditShadedMaterial");
  }
  if (const auto generated = std::dynamic_pointer_cast<ECFillWithGeneratedPatternFilter>(filter)) {
    if (!generated->generatedPattern()) return QVariantList();
    return button("editGeneratedPatternClipart", "_StylesContentViewFilterSubView_SelectClipart");
  }
  if (filter->filterCanBeConvertedToPathObjectWithPlanesFromCompositor()) {
    return button("convertFilterToPath", "_StylesContentViewFilterSubView_ConvertToPath");
  }
  return QVariantList();
}

void StylesContentViewFilterSubView::updatePropertyView() {
  PropertyEditorView* editor = propertyEditorView();
  if (!editor || !m_filter) return;
  // The tools mode rewriting covers the filter's own descriptions; the extra button is appended
  // afterwards and doesn't pass through it.
  QVariantList descriptions = prepareSingleObjectToolsModeEditorsWithObjectSpecificValueEditorsInDictionaries(m_filter->propertyEditDictionaries(), m_filter);
  if (const std::optional<QVariantList> extra = filterSpecificPropertiesForFilter(m_filter)) descriptions.append(*extra);
  editor->rebuildForValueDescriptionProperties(descriptions, m_filter, false);
}

// Returns false for a name it doesn't know, so the caller can tell that nothing was done. The
// names are compared exactly: the first ends in a colon and the others don't.
bool StylesContentViewFilterSubView::performToolkitAction(const QString& action, QObject* sender, const QVariant&) {
  if (action == QLatin1String("enterSingleObjectMode:")) enterSingleObjectMode(sender);
  else if (action == QLatin1String("editShadedMaterial")) editShadedMaterial();
  else if (action == QLatin1String("editGeneratedPatternClipart")) editGeneratedPatternClipart();
  else if (action == QLatin1String("convertFilterToPath")) convertFilterToPath();
  else return false;
  return true;
}

void StylesContentViewFilterSubView::enterSingleObjectMode(QObject* sender) {
  ECCanvasRootLayer* layer = m_panel ? m_panel->canvasRootLayer() : nullptr;
  // Does nothing unless the sender leads to an object and the panel has a canvas layer to edit it
  // on.
  if (const ECObjectRef object = ValueDescriptionRewriting::objectForToolsModeOfSender(sender); object && layer) {
    layer->enterSingleObjectToolModeForObject(object);
  }
}

void StylesContentViewFilterSubView::editGeneratedPatternClipart() {
  const auto generated = std::dynamic_pointer_cast<ECFillWithGeneratedPatternFilter>(m_filter);
  ECCanvasRootLayer* layer = m_panel ? m_panel->canvasRootLayer() : nullptr;
  if (!generated || !layer) return;
  if (const auto pattern = generated->generatedPattern()) layer->enterSingleObjectToolModeForObject(pattern);
}

void StylesContentViewFilterSubView::editShadedMaterial() {
  const ECRef<ECBaseObject> o = m_filter ? m_filter->object() : nullptr;
  // Checks the conditions again instead of relying on the button having been offered when they
  // held.
  if (!o || !hasShadedMaterialSheetOpener() || !std::dynamic_pointer_cast<ECShadedMaterialFilter>(m_filter)) return;
  ContainerView* container = m_panel ? m_panel->containerView() : nullptr;
  // The sheet gets the filter's position in its object's list along with the filter; indexOf gives
  // -1 if it isn't in there. Without a container view the sheet hangs on the entry's own window.
  shadedMaterialOpener()(container ? container->windowToDisplaySheets() : window(), m_filter, o, int(o->filters().indexOf(m_filter)));
}

void StylesContentViewFilterSubView::convertFilterToPath() {
  ECCanvasRootLayer* layer = m_panel ? m_panel->canvasRootLayer() : nullptr;
  const ECRef<ECBaseObject> carrier = m_filter ? m_filter->object() : nullptr;
  ECObjectsContainer* objects = carrier ? carrier->objectsContainer() : nullptr;
  // These checks come before the undo group opens, so returning here leaves no group behind.
  if (!layer || !carrier || !objects) return;
  // The conversion and the removal the user may choose afterwards are one undo step: the group stays open
  // while the alert asks.
  QPointer<ECUndoManager> undo = objects->undoManager();
  // The manager is held by a QPointer because the alert is answered later, when it may already be
  // gone.
  if (undo) undo->beginUndoGrouping();
  const ECRef<ECPathObject> path = m_filter->convertToPathObjectUsingCompositor(layer->compositor(), layer);
  if (!path) {
    // A failed conversion asks nothing, so the group has to be closed here; left open, it would
    // swallow the edits that follow.
    if (undo) undo->endUndoGrouping();
    return;
  }
  auto* alert = new Alert;
  alert->setMessageText(Localized("_StylesContentViewFilterSubView_RemoveFilterAfterConvertToPath_RemoveFilterAfterConverToPathMessage"));
  alert->setInformativeText(Localized("_StylesContentViewFilterSubView_RemoveFilterAfterConvertToPath_RemoveFilterAfterConverToPathInformative"));
  alert->addButtonWithTitle(Localized("_StylesContentViewFilterSubView_RemoveFilterAfterConvertToPath"));
  alert->addButtonWithTitle(Localized("_StylesContentViewFilterSubView_DoNotRemoveFilterAfterConvertToPath"), Alert::ButtonKind::Cancel);
  // Weak references don't keep the filter or its object alive while the sheet is open; the answer
  // may come after either has gone.
  const ECWeak<ECBaseFilter> filter = m_filter;
  const ECWeak<ECBaseObject> object = carrier;
  ContainerView* container = m_panel->containerView();
  alert->beginSheetModalForWindow(container ? container->windowToDisplaySheets() : window(), [filter, object, undo](int response) {
    const ECRef<ECBaseFilter> f = filter.lock();
    const ECRef<ECBaseObject> o = object.lock();
    // A style that left its object meanwhile is not taken from wherever it is now.
    if (response == Alert::FirstButtonReturn && f && o && f->object() == o) o->removeFilter(f);
    // Runs for both answers. If the filter is removed, one undo takes back the path and the
    // removal together; if it is kept, the group holds the conversion alone.
    if (undo) undo->endUndoGrouping();
  });
}

void StylesContentViewFilterSubView::teardown() {
  // The flag is set by the base teardown called at the end, so this check has to come first and
  // the base call last.
  if (isTornDown()) return;
  // Observations end before the filter is let go, so no change can call back into an entry that is
  // being dismantled.
  for (ECObservation& o : m_observations) o.reset();
  m_filter = nullptr;
  // Deletion is put off to the event loop, because teardown may be running inside the click of one
  // of these very buttons, for example delete.
  if (auto* b = m_deleteButton.data()) b->deleteLater();
  if (auto* b = m_enableButton.data()) b->deleteLater();
  m_deleteButton = nullptr;
  m_enableButton = nullptr;
  StylesContentViewBaseSubView::teardown();
}
