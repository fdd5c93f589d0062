#include "ColorHandleValueEditor.h"

#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "PropertyEditorView.h"

#include <QColorDialog>
#include <QPainter>
#include <QPushButton>

namespace {
ColorHandleValueEditor::ControlFactory& factory() {
  static ColorHandleValueEditor::ControlFactory f;
  return f;
}

/// The stand-in control: the handle's colour as a swatch; a click opens the colour dialog.
class ColorHandleSwatch : public QPushButton {
 public:
  ColorHandleSwatch(const ECRef<ECColorHandle>& handle, QWidget* parent) : QPushButton(parent), m_handle(handle) {
    setFlat(true);
    QPointer<ColorHandleSwatch> guard(this);
    m_token = handle->addObserver(QStringLiteral("color"), [guard](ECObject*, const QString&, const QVariant&, const QVariant&) {
      if (guard) guard->update();
    });
    connect(this, &QPushButton::clicked, this, &ColorHandleSwatch::openDialog);
  }
  ~ColorHandleSwatch() override { m_handle->removeObserver(m_token); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ECColor::drawColorIndicatorOfColor(m_handle->color().get(), p, QRectF(rect()).adjusted(1, 1, -1, -1), !isEnabled(), false);
  }

 private:
  void openDialog() {
    auto* dialog = new QColorDialog(m_handle->color()->platformColor(), window());
    dialog->setOption(QColorDialog::ShowAlphaChannel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    ECWeak<ECColorHandle> weak = m_handle;
    connect(dialog, &QColorDialog::colorSelected, dialog, [weak](const QColor& c) {
      if (auto h = weak.lock()) ColorHandleValueEditor::applyColorToHandle(h, c);
    });
    dialog->open();
  }
  ECRef<ECColorHandle> m_handle;
  ECObserverToken m_token = 0;
};
}  // namespace

void ColorHandleValueEditor::setColorPickerControlFactory(ControlFactory f) { factory() = std::move(f); }

void ColorHandleValueEditor::applyColorToHandle(const ECRef<ECColorHandle>& handle, const QColor& color) {
  if (!handle || !color.isValid()) return;
  ECUndoGroupGuard group(handle->undoManager());
  const ECRef<ECColor> current = handle->color();
  ECColorsContainer* colors = handle->colorsContainer();
  if (current && current->usageCount() > 1 && colors) {
    const ECRef<ECColor> own = colors->newColor();
    own->setFromPlatformColor(color);
    handle->setColor(own);
  } else if (current) {
    current->setFromPlatformColor(color);
  }
}

void ColorHandleValueEditor::buildContent() {
  BaseTextDescriptionValueEditor::buildContent();
  rebuildControl();
}

void ColorHandleValueEditor::rebuildControl() {
  const ECRef<ECColorHandle> handle = ecObjectFromVariant<ECColorHandle>(readValue(true));
  if (handle == m_handle && (m_control || !handle)) return;
  delete m_control;
  m_control = nullptr;
  m_handle = handle;
  if (!handle) return;
  const bool canvasColors = !valueDescription().value(ValueDescriptionKey::DisableColorsFromCanvas).toBool();
  m_control = factory() ? factory()(handle, canvasColors, this) : new ColorHandleSwatch(handle, this);
  if (!m_control) return;
  m_control->setEnabled(isEditorEnabled());
  m_control->show();
  layoutContent();
}

void ColorHandleValueEditor::valueInTargetDidChange() { rebuildControl(); }

void ColorHandleValueEditor::layoutContent() {
  BaseTextDescriptionValueEditor::layoutContent();
  if (m_control) m_control->setGeometry(controlX(), 2, controlWidth(), 24);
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
