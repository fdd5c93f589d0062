/*
 * Puts a ColorPickerView, and below it a TouchBarStrip when the setting asks for one, into a
 * floating widget. The content view is sized to the height the picker needs, and nibDidLoad builds
 * the views and anchors them to its edges. Opening the widget starts the picker and closing it
 * stops it. The delegate can be replaced at any time, and a picker that already exists is told.
 */
#include "ColorPickerWidget.h"

#include "AnchoredFrame.h"
#include "ColorPickerView.h"
#include "ECColorHandle.h"
#include "Localized.h"
#include "TouchBar.h"
#include "ui_ColorPickerWidget.h"

ColorPickerWidget::ColorPickerWidget(const ECRef<ECColorHandle>& handle, ColorPickerDelegate* delegate, QObject* parent)
    : BaseFloatingWidget(parent), m_colorHandle(handle) {
  // The initialiser of a static local runs once per process, so the first widget made registers
  // the interface file and later ones skip it.
  static const bool registered = [] {
    registerInterfaceFile(QStringLiteral("ColorPickerWidget"), [](BaseFloatingWidget*) -> QWidget* {
      auto* content = new QWidget;
      Ui::ColorPickerWidget ui;
      ui.setupUi(content);
      return content;
    });
    return true;
  }();
  Q_UNUSED(registered);
  setColorPickerDelegate(delegate);
}

ColorPickerWidget::~ColorPickerWidget() = default;

ColorPickerView* ColorPickerWidget::colorPickerView() const { return m_colorPickerView; }

TouchBarStrip* ColorPickerWidget::touchBarStrip() const { return m_touchBarStrip; }

QString ColorPickerWidget::title() const { return Localized("_ColorPickerWidget_Title"); }

ColorPickerDelegate* ColorPickerWidget::colorPickerDelegate() const {
  // After a QObject delegate is destroyed, the QPointer is null but the raw pointer still holds
  // the old address. The flag tells that case from a delegate that never was a QObject, which is
  // returned as it is.
  if (m_delegateIsObject && !m_delegateObject) return nullptr;
  return m_colorPickerDelegate;
}

void ColorPickerWidget::setColorPickerDelegate(ColorPickerDelegate* delegate) {
  // Drops the link to the previous delegate, whose later destruction must not close a widget that
  // now reports to another.
  disconnect(m_delegateGone);
  m_colorPickerDelegate = delegate;
  m_delegateObject = dynamic_cast<QObject*>(delegate);
  m_delegateIsObject = m_delegateObject != nullptr;
  // A picker whose delegate went has nobody to report to: it closes.
  if (m_delegateObject) m_delegateGone = connect(m_delegateObject, &QObject::destroyed, this, [this] { close(); });
  if (m_colorPickerView) m_colorPickerView->setDelegate(delegate);
}

bool ColorPickerWidget::showsColorsFromCanvas() const {
  ColorPickerDelegate* d = colorPickerDelegate();
  // Canvas colours are shown when there is no delegate or when it gives no answer.
  return d ? d->colorPickerShowColorsFromCanvasIfPossible(nullptr).value_or(true) : true;
}

void ColorPickerWidget::customizeWindowContentViewAfterCreation(QWidget* contentView) {
  BaseFloatingWidget::customizeWindowContentViewAfterCreation(contentView);
  const int height = ColorPickerView::requiredFrameHeightForWidth(contentView->width(), colorHandle(), showsColorsFromCanvas());
  // Must follow the same rule as stripHeight in nibDidLoad, or the picker would get a height other
  // than the one computed here.
  const int strip = TouchBarStrip::isShownBySetting() ? TouchBarStrip::kHeight : 0;
  contentView->resize(contentView->width(), height + strip);
}

void ColorPickerWidget::nibDidLoad() {
  BaseFloatingWidget::nibDidLoad();
  QWidget* content = contentView();
  const ECRef<ECColorHandle> handle = colorHandle();
  // The handle is held weakly and may be gone; no picker is made then, which is why opening and
  // closing check for one.
  if (!content || !handle) return;
  const bool strip = TouchBarStrip::isShownBySetting();
  // The picker above the strip of the hue, saturation and brightness strips, when that shows.
  const int stripHeight = strip ? TouchBarStrip::kHeight : 0;
  m_colorPickerView = new ColorPickerView(QRect(0, 0, content->width(), content->height() - stripHeight), handle,
                                          colorPickerDelegate(), content);
  m_colorPickerView->setCloseContainerBeforeLeavingApplication([this] { close(); });
  m_colorPickerView->show();
  auto* layout = new ExactFrameLayout(content);
  addAnchored(layout, m_colorPickerView, {fromNear(0), fromNear(0), fromFar(0), fromFar(stripHeight)});
  if (strip) {
    m_touchBarStrip = new TouchBarStrip(content);
    addAnchored(layout, m_touchBarStrip, {fromNear(0), fromFar(stripHeight), fromFar(0), fromFar(0)});
    // The strip shows the touch bar of the picker, so the picker has to exist first.
    m_touchBarStrip->setTouchBar(m_colorPickerView->touchBar());
  }
}

void ColorPickerWidget::widgetDidOpen() {
  BaseFloatingWidget::widgetDidOpen();
  if (m_colorPickerView) m_colorPickerView->start();
}

void ColorPickerWidget::widgetWillClose() {
  BaseFloatingWidget::widgetWillClose();
  if (m_colorPickerView) m_colorPickerView->stop();
}
