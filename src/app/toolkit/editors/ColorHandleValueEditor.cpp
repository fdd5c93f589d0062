/*
 * Shows the colour handle read from the target in a widget made by a factory that the editors of
 * this type share. Building the content and a change in the target both lead to rebuildControl(),
 * which replaces the widget when the handle differs. The factory has to be set before that for a
 * widget to appear.
 */
#include "ColorHandleValueEditor.h"

#include "ECColorHandle.h"
#include "PropertyEditorView.h"

namespace {
// A function-local static is made on first use, so registration does not depend on the order of
// static initialisation.
ColorHandleValueEditor::ControlFactory& factory() {
  static ColorHandleValueEditor::ControlFactory f;
  return f;
}
}  // namespace

void ColorHandleValueEditor::setColorPickerControlFactory(ControlFactory f) { factory() = std::move(f); }

void ColorHandleValueEditor::buildContent() {
  BaseTextDescriptionValueEditor::buildContent();
  rebuildControl();
}

void ColorHandleValueEditor::rebuildControl() {
  const ECRef<ECColorHandle> handle = ecObjectFromVariant<ECColorHandle>(readValue(true));
  // The same handle keeps its control, so a change notice does not destroy a picker in use. A
  // handle still without a control gets another try.
  if (handle == m_handle && (m_control || !handle)) return;
  delete m_control;
  m_control = nullptr;
  m_handle = handle;
  if (!handle) return;
  const bool canvasColors = !valueDescription().value(ValueDescriptionKey::DisableColorsFromCanvas).toBool();
  // The colour picker registers the control when the application starts; without it there is none.
  m_control = factory() ? factory()(handle, canvasColors, this) : nullptr;
  if (!m_control) return;
  m_control->setEnabled(isEditorEnabled());
  m_control->show();
  layoutContent();
}

void ColorHandleValueEditor::valueInTargetDidChange() { rebuildControl(); }

void ColorHandleValueEditor::layoutContent() {
  BaseTextDescriptionValueEditor::layoutContent();
  if (m_control) m_control->setGeometry(controlFrame(2, 24));
}

void ColorHandleValueEditor::setEnable(bool enabled) {
  if (m_control) m_control->setEnabled(enabled);
  BaseTextDescriptionValueEditor::setEnable(enabled);
}

void ColorHandleValueEditor::teardown() {
  if (isTornDown()) return;
  delete m_control;
  m_control = nullptr;
  m_handle.reset();
  BaseTextDescriptionValueEditor::teardown();
}
