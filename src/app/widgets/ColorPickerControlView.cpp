/*
 * Shows the colour of an observed handle and toggles the colour picker for it, and lets the
 * toolkit open the same picker for its own swatches. The control redraws through two observations
 * on the handle, and a click is judged over press and release together. The presenter opens a
 * ColorPickerWidget for another opener and relays its opening and closing to callbacks.
 * registerColorPickerWithToolkit() installs both routes.
 */
#include "ColorPickerControlView.h"

#include "BaseFloatingWidget.h"
#include "PropertyEditorView.h"
#include "ColorHandleValueEditor.h"
#include "ColorPickerRegistration.h"
#include "ColorPickerWidget.h"
#include "ECColor.h"
#include "ECColorHandle.h"

#include <QMouseEvent>
#include <QPainter>

ColorPickerControlView::ColorPickerControlView(const QRect& frame, const ECRef<ECColorHandle>& handle, QWidget* parent) : QWidget(parent) {
  // A null frame, as the factory below passes, leaves the geometry to whoever places the control.
  if (!frame.isNull()) setGeometry(frame);
  setColorHandle(handle);
}

// The observations' callbacks capture this, so they must end with the control.
ColorPickerControlView::~ColorPickerControlView() { setColorHandle(nullptr); }

void ColorPickerControlView::stopObserving() {
  m_colorObservation.reset();
  m_descriptionObservation.reset();
}

void ColorPickerControlView::setColorHandle(const ECRef<ECColorHandle>& handle) {
  if (handle == m_colorHandle) return;
  // The old handle is let go of before the new one is followed, so its changes no longer reach
  // this control.
  stopObserving();
  m_colorHandle = handle;
  if (!handle) return;
  m_colorObservation = ECObservation(handle, QStringLiteral("color"), [this](ECObject*, const QString&, const QVariant&, const QVariant&) {
    update();
    if (m_action) m_action(this);
  });
  m_descriptionObservation = ECObservation(handle, QStringLiteral("userColorDescription"),
                                           [this](ECObject*, const QString&, const QVariant&, const QVariant&) { update(); });
  update();
}

// QWidget::setEnabled is not virtual, so m_enabled, which painting and clicks go by, follows just
// the calls made through this class.
void ColorPickerControlView::setEnabled(bool enabled) {
  m_enabled = enabled;
  QWidget::setEnabled(enabled);
  update();
}

std::optional<bool> ColorPickerControlView::colorPickerShowColorsFromCanvasIfPossible(ColorPickerView*) { return m_showColorsFromCanvasIfPossible; }

void ColorPickerControlView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ECColor* color = m_enabled && m_colorHandle ? m_colorHandle->color().get() : nullptr;
  ECColor::drawColorIndicatorOfColor(color, p, QRectF(rect()), true, true);
}

void ColorPickerControlView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  m_pickerWasOpenAtPress = BaseFloatingWidget::isAnyWidgetVisibleWithOpenerInformation(this);
}

void ColorPickerControlView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_enabled || !m_colorHandle || !rect().contains(event->position().toPoint())) {
    m_pickerWasOpenAtPress = false;
    return;
  }
  // Read before the close below, which could change the answer. On a first click it is false and a
  // picker opens. On a second click the press has stored true, which holds even if the picker has
  // gone by the release, so none is opened again.
  const bool wasOpenForThisControl = m_pickerWasOpenAtPress || BaseFloatingWidget::isAnyWidgetVisibleWithOpenerInformation(this);
  m_pickerWasOpenAtPress = false;
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  // The second click only closes the picker it opened.
  if (wasOpenForThisControl) return;
  auto* widget = new ColorPickerWidget(m_colorHandle, this);
  widget->setOpenerInformation(this);
  widget->showAttachedToView(this, QSizeF(), BaseFloatingWidget::MinXEdge);
}

namespace {
// Opens the colour picker widget for the toolkit's colour swatches. The toolkit's edge numbers are those of
// its y-down views.
class ColorPickerWidgetPresenter : public ColorPickerPresenter {
 public:
  bool isAnyWidgetVisibleWithOpenerInformation(const QObject* opener) const override {
    return BaseFloatingWidget::isAnyWidgetVisibleWithOpenerInformation(opener);
  }
  void closeCurrentlyOpenWidgets() override { BaseFloatingWidget::closeCurrentlyOpenWidgets(); }
  void showColorPickerForColorHandle(const ECRef<ECColorHandle>& handle, QWidget* anchor, RectEdge preferredEdge,
                                     QObject* opener, ColorPickerCallbacks callbacks) override {
    if (!handle) return;
    struct Callbacks : BaseFloatingWidgetDelegate {
      ColorPickerCallbacks callbacks;
      ECRef<ECColorHandle> handle;  // the opener may hold no other reference
      bool opened = false;
      void widgetWillOpen(BaseFloatingWidget*) override {
        opened = true;
        if (callbacks.willOpen) callbacks.willOpen();
      }
      void widgetDidClose(BaseFloatingWidget*) override {
        // The close is passed on just for an opening that was reported, so the two callbacks stay
        // paired.
        if (opened && callbacks.didClose) callbacks.didClose();
        opened = false;
      }
    };
    auto* relay = new Callbacks;
    relay->callbacks = std::move(callbacks);
    relay->handle = handle;
    auto* widget = new ColorPickerWidget(handle, nullptr);
    widget->setDelegate(relay);
    // Nothing here keeps the relay once this method returns, so the widget has to hold it, and
    // through it the handle.
    widget->setRetainsDelegate(true);
    widget->setOpenerInformation(opener);
    // The anchor is inset by 8 points on all sides: 40 × 30 becomes 24 × 14 at (8, 8).
    const QRect bounds = anchor ? anchor->rect().adjusted(8, 8, -8, -8) : QRect();
    widget->showWithRect(bounds, anchor, popoverEdgeFromRectEdge(preferredEdge, true));
  }
};
}  // namespace

void registerColorPickerWithToolkit() {
  ColorHandleValueEditor::setColorPickerControlFactory([](const ECRef<ECColorHandle>& handle, bool showColorsFromCanvas, QWidget* parent) -> QWidget* {
    auto* control = new ColorPickerControlView(QRect(), handle, parent);
    control->setShowColorsFromCanvasIfPossible(showColorsFromCanvas);
    return control;
  });
  ColorPickerRegistration::registerColorPickerPresenter(std::make_unique<ColorPickerWidgetPresenter>());
}
