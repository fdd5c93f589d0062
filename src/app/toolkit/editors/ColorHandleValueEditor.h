#pragma once
// Edits the colour handle at the key path of its target with the colour picker's control, which the
// floating widgets register as the control factory when the application starts (the toolkit cannot link
// them). The control edits the handle itself: this editor writes nothing into the target.

#include "BaseValueEditor.h"

#include <QPointer>
#include <functional>

class ECColorHandle;

class ColorHandleValueEditor : public BaseTextDescriptionValueEditor {
  Q_OBJECT
 public:
  /// Makes the control for handle (owned by parent). showColorsFromCanvas: offer the canvas colours.
  using ControlFactory = std::function<QWidget*(const ECRef<ECColorHandle>& handle, bool showColorsFromCanvas, QWidget* parent)>;
  static void setColorPickerControlFactory(ControlFactory factory);

  using BaseTextDescriptionValueEditor::BaseTextDescriptionValueEditor;
  ~ColorHandleValueEditor() override { ColorHandleValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("ColorHandle"); }
  double requiredHeightForWidth(double) const override { return 28; }
  void buildContent() override;
  void layoutContent() override;
  void setEnable(bool enabled) override;
  /// The handle at the key path was replaced (another object or style): a control for the new one.
  void valueInTargetDidChange() override;
  void teardown() override;
  QWidget* colorPickerControlView() const { return m_control; }
  ECRef<ECColorHandle> colorHandle() const { return m_handle; }

 private:
  void rebuildControl();
  QPointer<QWidget> m_control;
  ECRef<ECColorHandle> m_handle;
};
