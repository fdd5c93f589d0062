/*
 * Keeps a stack of value editors in step with a list of value descriptions. A build filters the
 * descriptions by group key, reuses or creates editors for them, drops those left over, sorts the
 * rest and hands them to the layout, which places them from top to bottom. New descriptions,
 * another unit converter or a change of its unit start a build, while a resize only repeats the
 * layout. Edits travel outward through the delegate and the signals. After teardown the editor
 * list stays empty and requests to build are ignored.
 */
#include "PropertyEditorView.h"

#include "Animator.h"
#include "BaseValueEditor.h"
#include "ECUndoManager.h"
#include "ToolkitLogging.h"
#include "ValueEditorRegistry.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace {
// A description without GroupKeys is shown in every view. One that has the entry needs at least
// one key in common with the view, so a view with no group keys hides it.
bool descriptionIsShown(const QVariantMap& d, const QSet<QString>& groupKeys) {
  if (!d.contains(ValueDescriptionKey::GroupKeys)) return true;
  return valueDescriptionStringSet(d.value(ValueDescriptionKey::GroupKeys)).intersects(groupKeys);
}

QString describeForLog(const QVariantMap& d) {
  // The three values go in through one arg call, which replaces all markers in a single pass; a
  // value that itself contains %2 is therefore not expanded.
  return QStringLiteral("{PropertyEditorClassName = %1; Identifier = %2; ValueTargetKey = %3}")
      .arg(d.value(ValueDescriptionKey::PropertyEditorClassName).toString(), d.value(ValueDescriptionKey::Identifier).toString(),
           d.value(ValueDescriptionKey::ValueTargetKey).toString());
}

// Decides whether a reused editor can be updated in place or has to be retargeted. Two
// descriptions that both lack a key count as equal in it.
bool sameKeys(const QVariantMap& a, const QVariantMap& b) {
  return a.value(ValueDescriptionKey::ValueTargetKey) == b.value(ValueDescriptionKey::ValueTargetKey) &&
         a.value(ValueDescriptionKey::ValueEnabledKey) == b.value(ValueDescriptionKey::ValueEnabledKey);
}
}  // namespace

// Accepts a string set, a list or a single string. A plain string yields no list, so it is added
// as the only element; an empty string or an invalid value gives an empty set.
QSet<QString> valueDescriptionStringSet(const QVariant& value) {
  if (value.canConvert<QSet<QString>>() && value.metaType() == QMetaType::fromType<QSet<QString>>()) return value.value<QSet<QString>>();
  QSet<QString> out;
  for (const QVariant& v : value.toList()) out.insert(v.toString());
  if (out.isEmpty() && value.metaType() == QMetaType::fromType<QString>() && !value.toString().isEmpty()) out.insert(value.toString());
  return out;
}

PropertyEditorView::PropertyEditorView(QWidget* parent) : QWidget(parent) { init(); }

PropertyEditorView::PropertyEditorView(const QRect& frame, const ECObjectRef& target, const QVariantList& descriptions,
                                       const QSet<QString>& groupKeys, PropertyEditorUnitConverter* units, QWidget* parent)
    : QWidget(parent), m_groupKeys(groupKeys) {
  init();
  // The frame comes first because editors take their width from the view. Setting the converter
  // also triggers a build, but there are no descriptions yet, so the editors are made once, by the
  // rebuild below, with the converter already in place.
  setGeometry(frame);
  setMeasurementUnitManager(units);
  rebuildForValueDescriptionProperties(descriptions, target, false);
}

PropertyEditorView::~PropertyEditorView() { teardown(); }

void PropertyEditorView::init() {
  setAttribute(Qt::WA_StyledBackground, false);
}

// A view without a manager of its own asks the nearest enclosing property editor, which asks
// further out in turn, so nested views share the outer undo history. The result is null if none
// has one.
ECUndoManager* PropertyEditorView::undoManager() const {
  if (m_undoManager) return m_undoManager;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* outer = qobject_cast<PropertyEditorView*>(w)) return outer->undoManager();
  }
  return nullptr;
}

void PropertyEditorView::rebuildForValueDescriptionProperties(const QVariantList& descriptions, const ECObjectRef& target, bool animated) {
  if (m_tornDown) return;
  // Both members have to be set before the build, which reads the descriptions and resolves each
  // editor's target through this view.
  m_target = target;
  m_descriptions = descriptions;
  buildEditorsAnimated(animated);
}

void PropertyEditorView::setAdditionalValueTargets(const ECObjectList& targets, const QList<QVariantList>& descriptions) {
  m_additionalTargets = targets;
  m_additionalDescriptions = descriptions;
}

namespace {
constexpr int kBuildAnimationMs = 150;

// Fades widget from one opacity to the other; done runs at the end.
void fade(QWidget* widget, double from, double to, std::function<void()> done) {
  auto* effect = new QGraphicsOpacityEffect(widget);
  effect->setOpacity(from);
  widget->setGraphicsEffect(effect);
  auto* animation = new QPropertyAnimation(effect, "opacity", widget);
  animation->setDuration(kBuildAnimationMs);
  animation->setStartValue(from);
  animation->setEndValue(to);
  // The widget is the context of the connection and the parent of the animation, so if it is
  // destroyed early the animation goes with it and done does not run.
  QObject::connect(animation, &QPropertyAnimation::finished, widget, std::move(done));
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}
}  // namespace

BaseValueEditor* PropertyEditorView::createEditor(const QString& className, const QVariantMap& description) {
  BaseValueEditor* editor = ValueEditorRegistry::create(className, this, description);
  if (!editor) return nullptr;
  editor->setEditorClassName(className);
  // The flag makes the first layout put the editor straight in its place; without it the editor
  // could slide there from the provisional frame set below.
  editor->setHasJustBeenCreatedAndNeverAligned(true);
  editor->setParent(this);
  const int m = m_leftAndRightSpacing;
  // Provisional frame: the width is the view's less both margins, 288 for a view of 300 with a
  // spacing of 6. The layout replaces the height of 100.
  editor->setGeometry(m, 0, qMax(0, width() - 2 * m), 100);
  editor->startObserving();
  editor->buildContent();
  editor->buildContentDidComplete();
  // Qt does not show a child added to a parent that is already visible, so this has to be
  // explicit.
  editor->show();
  return editor;
}

void PropertyEditorView::dropEditor(BaseValueEditor* editor, bool animated) {
  if (animated && Animator::animatesInterface() && editor->isVisible() && !editor->size().isEmpty()) {
    // A picture of the editor fades out: the editor itself stops editing (and observing) at once.
    auto* ghost = new QLabel(this);
    ghost->setObjectName(QStringLiteral("fadingValueEditor"));
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The picture must be taken before the editor is hidden and torn down below, while it still
    // has its content.
    ghost->setPixmap(editor->grab());
    ghost->setGeometry(editor->geometry());
    ghost->show();
    fade(ghost, 1, 0, [ghost] { ghost->deleteLater(); });
  }
  editor->hide();
  editor->teardown();
  // Deletion waits for the event loop, since the build may have been started from one of this
  // editor's own handlers.
  editor->deleteLater();
}

// Matches the descriptions against the present editors and leaves m_editors untouched until the
// loop is done. An editor is reused if Identifier and class agree; one without an Identifier is
// made anew on each build. Whatever no description claimed is dropped at the end.
void PropertyEditorView::buildEditorsAnimated(bool animated) {
  QList<BaseValueEditor*> previous = m_editors;
  QList<BaseValueEditor*> kept;     // reused editors, in their previous order
  QList<BaseValueEditor*> created;  // new editors, in list order
  QSet<BaseValueEditor*> used;
  QWidget* previousChainControl = nullptr;

  for (const QVariant& entry : std::as_const(m_descriptions)) {
    const QVariantMap d = entry.toMap();
    if (!descriptionIsShown(d, m_groupKeys)) continue;
    const QString className = d.value(ValueDescriptionKey::PropertyEditorClassName).toString();
    if (!ValueEditorRegistry::contains(className)) {
      qCWarning(lcToolkit).noquote() << QStringLiteral("No Class for Description found: %1").arg(describeForLog(d));
      continue;
    }
    const QString identifier = d.value(ValueDescriptionKey::Identifier).toString();
    const ECObjectRef target = BaseValueEditor::effectiveTarget(d, this);
    BaseValueEditor* editor = nullptr;
    if (!identifier.isEmpty()) {
      auto matches = [&](BaseValueEditor* e) {
        return !e->isTornDown() && e->valueDescription().value(ValueDescriptionKey::Identifier).toString() == identifier;
      };
      // A repeated Identifier within one list updates the editor made for its first occurrence.
      auto inThisBuild = std::find_if(created.begin(), created.end(), matches);
      if (inThisBuild != created.end()) editor = *inThisBuild;
      if (!editor) {
        auto it = std::find_if(previous.begin(), previous.end(), matches);
        if (it != previous.end()) editor = *it;
      }
    }
    // The old editor is not marked as used, so unless another description claims it, the clean-up
    // after the loop drops it.
    if (editor && editor->editorClassName() != className) editor = nullptr;  // another class: a new editor
    if (editor) {
      // Never keep writing into the previously selected object: same target and keys update, others re-target.
      if (editor->valuesTarget() == target && sameKeys(editor->valueDescription(), d)) editor->updateWithNewValueDescription(d);
      else editor->retarget(target, d);
      // A repeated Identifier can lead to the same reused editor twice; without this check it
      // would be in the stack twice.
      if (!used.contains(editor) && !created.contains(editor)) kept.append(editor);
    } else {
      editor = createEditor(className, d);
      if (!editor) continue;
      if (animated && Animator::animatesInterface())
        fade(editor, 0, 1, [editor] { editor->setGraphicsEffect(nullptr); });
      created.append(editor);
    }
    used.insert(editor);
    // Every control of the editor joins the chain in turn: moving only its first would leave the others
    // (Position's y) where they were, and the next editor after its first would cut them out.
    for (QWidget* chain : editor->controlsForKeyViewChain()) {
      if (previousChainControl) QWidget::setTabOrder(previousChainControl, chain);
      previousChainControl = chain;
    }
  }

  for (BaseValueEditor* e : previous) {
    if (!used.contains(e)) dropEditor(e, animated);
  }
  m_editors = kept + created;
  auto order = [](const BaseValueEditor* e) -> std::optional<double> {
    const QVariant v = e->valueDescription().value(ValueDescriptionKey::Order);
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
  };
  // Larger Order comes first and editors without a numeric one go last: 10, none, 30 becomes 30,
  // 10, none. The sort is stable, so among equals reused editors stay ahead of new ones, as in
  // kept + created.
  std::stable_sort(m_editors.begin(), m_editors.end(), [&](BaseValueEditor* a, BaseValueEditor* b) {
    const auto oa = order(a), ob = order(b);
    if (oa && ob) return *oa > *ob;
    return oa.has_value() && !ob.has_value();
  });
  layoutEditorsAnimated(animated);
}

void PropertyEditorView::layoutEditorsAnimated(bool animated) {
  // Sliding needs all three: the caller's request, this view's own setting and the
  // application-wide one.
  const bool animate = animated && m_animationsEnabled && Animator::animatesInterface();
  const double W = width();
  double y = m_topSpacing;
  bool first = true;
  for (BaseValueEditor* e : std::as_const(m_editors)) {
    // The first editor starts right at the top spacing; its wish for space above applies only when
    // another editor precedes it. Positions are cut to whole points at each step.
    if (!first) y = std::trunc(y + e->ySpacingToPreviousElement());
    first = false;
    const int h = qMax(0, int(std::trunc(e->requiredHeightForWidth(W))));
    const int m = int(std::trunc(e->leftAndRightSpacingFactor() * float(m_leftAndRightSpacing)));
    const QRect frame(m, int(y), qMax(0, int(W) - 2 * m), h);
    // Only an editor that has been placed before and really moves is animated. No start value is
    // set, so the animation begins at the current geometry.
    if (animate && !e->geometry().isNull() && !e->hasJustBeenCreatedAndNeverAligned() && e->geometry() != frame) {
      auto* anim = new QPropertyAnimation(e, "geometry", e);
      anim->setDuration(500);
      anim->setEndValue(frame);
      // The editor's contents (a group's view and its nested editors) follow its frame on every step.
      connect(anim, &QVariantAnimation::valueChanged, e, [e] { e->layoutContent(); });
      anim->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
      e->setGeometry(frame);
    }
    e->layoutContent();
    // From now on the editor has a real position, so the next animated layout may slide it.
    e->setHasJustBeenCreatedAndNeverAligned(false);
    y = std::trunc(y + h + m_interEditorSpacing + e->ySpacingToNextElement());
  }
}

double PropertyEditorView::requiredHeightForWidth(double width) const {
  float h = float(m_topSpacing + m_bottomSpacing);
  const double inner = width - 2.0 * m_leftAndRightSpacing;
  for (int i = 0; i < m_editors.size(); ++i) {
    const BaseValueEditor* e = m_editors[i];
    h += float(e->requiredHeightForWidth(inner));
    // Gaps count only between editors, not above the first or below the last. With the default
    // spacings and two editors of 30 and 40 that ask for no extra space, the sum is 12 + 30 + 2 +
    // 40 = 84.
    if (i > 0) h += float(e->ySpacingToPreviousElement());
    if (i + 1 < m_editors.size()) h += float(m_interEditorSpacing + e->ySpacingToNextElement());
  }
  return h;
}

void PropertyEditorView::setMeasurementUnitManager(PropertyEditorUnitConverter* units) {
  // Without this the former converter would go on rebuilding the view whenever its unit changes.
  if (m_unitsConnection) disconnect(m_unitsConnection);
  // Set before the build so that editors asking the view for its converter get the new one. Null
  // is allowed and leaves the view without conversion.
  m_units = units;
  if (units) {
    m_unitsConnection = connect(units, &PropertyEditorUnitConverter::measurementUnitDidChange, this,
                                &PropertyEditorView::measurementUnitManagerDidChangeMeasurementUnit);
  }
  if (!m_tornDown) buildEditorsAnimated(false);
}

void PropertyEditorView::measurementUnitManagerDidChangeMeasurementUnit() {
  if (!m_tornDown) buildEditorsAnimated(false);
}

void PropertyEditorView::callDelegateForChangedProperty(const QString& key) {
  // The delegate hears of the edit before the signal's receivers do. It is a plain pointer, so a
  // delegate that goes away before the view must be unset first.
  if (m_delegate) m_delegate->valueInPropertyEditorViewDidChange(this, key);
  emit valueDidChange(key);
}

void PropertyEditorView::callDelegateBecausePropertyEditorViewFrameHasToChange() {
  layoutEditorsAnimated(true);
  if (m_delegate) m_delegate->frameOfPropertyEditorViewNeedsToChange(this);
  emit frameNeedsToChange();
}

void PropertyEditorView::setBackgroundColorsForValueEditors(const QColor& color) {
  if (color == m_editorBackground) return;
  m_editorBackground = color;
  for (BaseValueEditor* e : std::as_const(m_editors)) e->setBackgroundColor(color);
}

int PropertyEditorView::textDescriptionWidth() const {
  if (hasFormColumns()) return m_formLabelWidth;
  // A view 250 wide gives 87.5, cut to 87.
  return qMax(0, int(std::trunc(width() * 0.35)));
}

void PropertyEditorView::setFormColumns(int labelWidth, int rightInset) {
  if (labelWidth == m_formLabelWidth && rightInset == m_formRightInset) return;
  // Every negative width is stored as -1, for which hasFormColumns answers false; the label column
  // then goes back to its share of the view's width and the right inset is no longer applied.
  m_formLabelWidth = qMax(-1, labelWidth);
  m_formRightInset = qMax(0, rightInset);
  layoutEditorsAnimated(false);
}

void PropertyEditorView::propertyEditorViewDidBecomeVisible() {
  for (BaseValueEditor* e : std::as_const(m_editors)) e->propertyEditorViewDidBecomeVisible();
}

// Goes through the editors in display order and stops at the first that offers a control. Text is
// selected only if that control is a line edit.
void PropertyEditorView::makeValueEditorsFirstResponder() {
  for (BaseValueEditor* e : std::as_const(m_editors)) {
    QWidget* control = e->controlForFirstResponder();
    if (!control) continue;
    control->setFocus(Qt::OtherFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(control)) line->selectAll();
    return;
  }
}

void PropertyEditorView::teardown() {
  if (m_tornDown) return;
  // Set before anything is released, so a unit change or rebuild request that arrives during the
  // clean-up does nothing.
  m_tornDown = true;
  if (m_unitsConnection) disconnect(m_unitsConnection);
  const QList<BaseValueEditor*> editors = m_editors;
  // The list is emptied before the editors are torn down, so a call back into the view meanwhile
  // finds no half-dismantled editor. The target is released after them, as they may still refer to
  // it.
  m_editors.clear();
  for (BaseValueEditor* e : editors) {
    e->teardown();
    e->deleteLater();
  }
  m_target.reset();
  m_descriptions.clear();
  m_groupKeys.clear();
  m_additionalTargets.clear();
  m_additionalDescriptions.clear();
  m_editorBackground = QColor();
  m_units = nullptr;
  m_delegate = nullptr;
}

void PropertyEditorView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Placed without animation, so the editors follow the view's edge at once instead of trailing
  // behind each step of a resize.
  if (event->size().width() != event->oldSize().width() || event->size().height() != event->oldSize().height()) layoutEditorsAnimated(false);
}
