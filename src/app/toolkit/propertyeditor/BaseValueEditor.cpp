/*
 * Connects one editor widget to one value of a target object. Observations carry changes of the
 * target into the editor, while writeValue() carries edits to the target, then to the view's
 * additional targets, then to the delegate. Typed changes can be bracketed by a session that holds
 * an undo group open and sums the deltas; a shared list of typing editors lets others close those
 * groups by undo manager. The second class adds the label column and derives the control column
 * from the width that is left.
 */
#include "BaseValueEditor.h"

#include "ECUndoManager.h"
#include "PropertyEditorControls.h"
#include "PropertyEditorView.h"
#include "ToolkitAppearance.h"

#include <QApplication>
#include <QPainter>
#include <vector>

namespace {
// Editors whose typing group is open, so that an undo from the toolbar or the touch bar can close it.
std::vector<BaseValueEditor*>& editorsTyping() {
  static std::vector<BaseValueEditor*> editors;
  return editors;
}
}  // namespace

BaseValueEditor::BaseValueEditor(PropertyEditorView* view, const QVariantMap& description)
    : QWidget(nullptr), m_view(view), m_description(description), m_target(effectiveTarget(description, view)) {
  if (view) setBackgroundColor(view->backgroundColorsForValueEditors());
}

// The qualified call names the base version because derived parts are already gone in a
// destructor. After an earlier teardown it returns at once; otherwise it also takes this editor
// off the typing list, so no dangling pointer stays there.
BaseValueEditor::~BaseValueEditor() { BaseValueEditor::teardown(); }

ECObjectRef BaseValueEditor::effectiveTarget(const QVariantMap& description, const PropertyEditorView* view) {
  if (auto own = ecObjectFromVariant<ECObject>(description.value(ValueDescriptionKey::ValueTarget))) return own;
  return view ? view->valuesTarget() : nullptr;
}

void BaseValueEditor::startObserving() {
  // Dropping the old observations first makes a repeated call move the editor to its current
  // target and keys instead of observing twice.
  stopObserving();
  if (!m_target) return;
  m_observedEnabledKey = m_description.value(ValueDescriptionKey::ValueEnabledKey).toString();
  m_observedValueKey = valueTargetKey();
  QPointer<BaseValueEditor> guard(this);
  if (!m_observedEnabledKey.isEmpty()) {
    m_observations.emplace_back(m_target, m_observedEnabledKey, [guard](ECObject*, const QString&, const QVariant&, const QVariant&) {
      if (guard) guard->applyEnablingKey();
    });
    // Only the enabled state is applied at once. The value is not refreshed here; the reuse paths
    // below do that themselves after this call.
    applyEnablingKey();
  }
  if (!m_observedValueKey.isEmpty()) {
    m_observations.emplace_back(m_target, m_observedValueKey, [guard](ECObject*, const QString&, const QVariant&, const QVariant&) {
      if (guard && !guard->m_tornDown) guard->valueInTargetDidChange();
    });
  }
}

void BaseValueEditor::stopObserving() {
  m_observations.clear();
}

void BaseValueEditor::applyEnablingKey() {
  const QString key = m_description.value(ValueDescriptionKey::ValueEnabledKey).toString();
  if (key.isEmpty() || !m_target) return;
  // A value that does not convert to true, an invalid one included, disables the editor. Without
  // an enabling key the editor keeps its state, which starts as enabled.
  setEnable(m_target->valueForKey(key).toBool());
}

void BaseValueEditor::teardown() {
  if (m_tornDown) return;
  // The flag is raised first, so the value callback does nothing during the steps that follow. The
  // undo group is closed before target and description are released.
  m_tornDown = true;
  endTypingSession();
  stopObserving();
  m_target.reset();
  m_description.clear();
  m_background = QColor();
}

void BaseValueEditor::setBackgroundColor(const QColor& color) {
  if (color == m_background) return;
  m_background = color;
  update();
}

// An enabled state applied before the controls existed could only be stored, so it is applied
// again to reach them.
void BaseValueEditor::buildContentDidComplete() { applyEnablingKey(); }

void BaseValueEditor::updateWithNewValueDescription(const QVariantMap& description) {
  const bool keysChanged = description.value(ValueDescriptionKey::ValueTargetKey) != m_description.value(ValueDescriptionKey::ValueTargetKey) ||
                           description.value(ValueDescriptionKey::ValueEnabledKey) != m_description.value(ValueDescriptionKey::ValueEnabledKey);
  m_description = description;
  // A reused editor must observe the keys it now shows, not those it was created with.
  if (keysChanged) startObserving();
  descriptionDidChange();
  valueInTargetDidChange();
}

void BaseValueEditor::retarget(const ECObjectRef& target, const QVariantMap& description) {
  // The session ends before the target changes, so that its undo group and summed delta do not run
  // on into edits of the new target.
  endTypingSession();
  m_target = target;
  m_description = description;
  startObserving();
  descriptionDidChange();
  valueInTargetDidChange();
}

void BaseValueEditor::paintEvent(QPaintEvent*) {
  if (!m_background.isValid() || !shouldDrawBackgroundColor()) return;
  QPainter p(this);
  p.fillRect(rect(), m_background);
}

QVariant BaseValueEditor::readValue(bool byKeyPath) const {
  const QString key = valueTargetKey();
  if (!m_target || key.isEmpty()) return {};
  return byKeyPath ? m_target->valueForKeyPath(key) : m_target->valueForKey(key);
}

void BaseValueEditor::writeValue(const QVariant& value, const QVariant& delta, bool byKeyPath) {
  const QString key = valueTargetKey();
  if (key.isEmpty()) return;
  // Keep this editor and its target alive through observers that rebuild the view.
  ECObjectRef target = m_target;
  QPointer<PropertyEditorView> view = m_view;
  const QString identifier = m_description.value(ValueDescriptionKey::Identifier).toString();
  if (target) {
    if (byKeyPath) target->setValueForKeyPath(key, value);
    else target->setValueForKey(key, value);
  }
  // The last field is the session number: 0 means the edit belongs to no typing session.
  ValueEdit edit{identifier, key, value, delta, byKeyPath, 0};
  if (m_typingSessionOpen && delta.isValid()) {
    // Within a session the edit carries the total since its start, not the last step. After deltas
    // of 2 and then 3, the second edit carries the sum of both under the same session number.
    m_sessionDelta = PropertyEditorView::sumOfDeltas(m_sessionDelta, delta);
    edit.delta = m_sessionDelta;
    edit.session = m_sessionId;
  }
  // The view is tested before each call because the call before it may have destroyed the view.
  if (view) view->changeForAdditionalValueTargets(edit);
  if (view) view->callDelegateForChangedProperty(key);
}

bool BaseValueEditor::vibrancyFromView() const { return m_view && m_view->vibrancyEnabled(); }

void BaseValueEditor::beginTypingSession() {
  if (m_typingSessionOpen || !m_view) return;
  static quint64 sessions = 0;
  // Counting up before use makes the first number 1, which keeps 0 free for edits outside a
  // session.
  m_sessionId = ++sessions;
  m_sessionDelta = QVariant();
  m_typingSessionOpen = true;
  // Without an undo manager the session still sums deltas, but it opens no group and is not
  // listed, so endTypingSessionsOn() does not find it.
  if (ECUndoManager* manager = m_view->undoManager()) {
    manager->beginUndoGrouping();
    m_typingUndoManager = manager;
    editorsTyping().push_back(this);
  }
}

void BaseValueEditor::endTypingSession() {
  if (!m_typingSessionOpen) return;
  m_typingSessionOpen = false;
  m_sessionDelta = QVariant();
  std::erase(editorsTyping(), this);
  // The group is closed on the manager that opened it, even if the view has another one by now. If
  // that manager is gone, the guarded pointer is null and nothing is closed.
  if (auto* manager = qobject_cast<ECUndoManager*>(m_typingUndoManager.data())) manager->endUndoGrouping();
  m_typingUndoManager = nullptr;
}

BaseValueEditor* BaseValueEditor::editorTypingOn(const ECUndoManager* manager) {
  // A null manager must not reach the loop: it would match an editor whose own manager has been
  // destroyed.
  if (!manager) return nullptr;
  for (BaseValueEditor* e : editorsTyping()) {
    if (e->m_typingUndoManager.data() == manager) return e;
  }
  return nullptr;
}

bool BaseValueEditor::hasTypingSessionOn(const ECUndoManager* manager) { return editorTypingOn(manager) != nullptr; }

bool BaseValueEditor::endTypingSessionsOn(const ECUndoManager* manager) {
  bool ended = false;
  // Ending a session removes its editor from the shared list, so the search starts afresh each
  // time instead of iterating over a changing vector. Each turn shortens the list, which ends the
  // loop.
  while (BaseValueEditor* e = editorTypingOn(manager)) {
    e->endTypingSession();
    ended = true;
  }
  return ended;
}

void BaseValueEditor::beep() { QApplication::beep(); }

// ---- label column

int BaseTextDescriptionValueEditor::textDescriptionSize() const {
  return propertyEditorView() ? propertyEditorView()->textDescriptionWidth() : 0;
}

void BaseTextDescriptionValueEditor::buildContent() {
  BaseValueEditor::buildContent();
  m_label = new PropertyEditorViewTextField(this);
  m_label->configureAsLabel(Qt::AlignRight, 11);
  m_label->setShouldConsiderVibrancy(vibrancyFromView());
  m_label->setLabelTextColor(ToolkitAppearance::vibrantLabelColor());
  m_label->setCustomBackgroundColor(backgroundColor());
  descriptionDidChange();
  m_label->show();
}

void BaseTextDescriptionValueEditor::descriptionDidChange() {
  if (!m_label) return;
  const QString text = valueDescription().value(ValueDescriptionKey::TextDescription).toString();
  m_label->setText(text);
  m_label->setToolTip(text);
}

int BaseTextDescriptionValueEditor::controlRightInset() const {
  return propertyEditorView() ? propertyEditorView()->controlRightInset() : 0;
}

int BaseTextDescriptionValueEditor::controlWidth() const {
  // At a width of 300 with a label column of 100 and an inset of 20, controls get 180 points. A
  // row too narrow for both gets 0.
  return qMax(0, width() - textDescriptionSize() - controlRightInset());
}

void BaseTextDescriptionValueEditor::layoutContent() {
  BaseValueEditor::layoutContent();
  if (!m_label) return;
  const int r = int(requiredHeightForWidth(width()));
  const PropertyEditorView* view = propertyEditorView();
  if (view && view->hasFormColumns() && textDescriptionSize() == view->textDescriptionWidth()) {
    // A form's label (for editors whose label stands in the form's column): its font, from the left edge,
    // centred in the row.
    m_label->setFont(propertyEditorView()->font());
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int h = m_label->fontMetrics().height() + 2;
    m_label->setGeometry(0, (r - h) / 2, qMax(0, textDescriptionSize()), h);
    return;
  }
  // In a row of 22 points the 14-point label starts at 4 and ends at 18, so it is centred. A
  // column of 100 gives a label 92 wide, leaving 8 points before the control.
  m_label->setGeometry(0, r / 2 - 7, qMax(0, textDescriptionSize() - 8), 14);
}

void BaseTextDescriptionValueEditor::setEnable(bool enabled) {
  if (m_label) {
    m_label->setLabelTextColor(enabled ? ToolkitAppearance::vibrantLabelColor() : ToolkitAppearance::vibrantSecondaryLabelColor());
  }
  BaseValueEditor::setEnable(enabled);
}

void BaseTextDescriptionValueEditor::setBackgroundColor(const QColor& color) {
  BaseValueEditor::setBackgroundColor(color);
  if (m_label) m_label->setCustomBackgroundColor(color);
}

void BaseTextDescriptionValueEditor::teardown() {
  // The flag is tested here because the base raises it only at the end of this method. Clearing
  // the label pointer lets later layout, colour or enabling calls pass over it.
  if (isTornDown()) return;
  delete m_label;
  m_label = nullptr;
  BaseValueEditor::teardown();
}
