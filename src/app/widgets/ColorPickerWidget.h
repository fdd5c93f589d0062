#pragma once
// The colour picker in a floating widget, for one colour handle. Its interface file "ColorPickerWidget" is
// a content view whose width sets the picker's width; the height follows from it (more with the canvas
// colours, and a Touch Bar strip below when PlatformSettings::showTouchBarStrip is on). Every edit made while it is
// open is one undo step, closed when it closes.
//
// The widget holds its handle and its colour-picker delegate weakly (the picker it shows keeps the handle);
// a delegate that is a QObject closes the widget when it goes.

#include "BaseFloatingWidget.h"
#include "ECTypes.h"

#include <QPointer>

class ColorPickerDelegate;
class ColorPickerView;
class ECColorHandle;
class TouchBarStrip;

class ColorPickerWidget : public BaseFloatingWidget {
  Q_OBJECT
 public:
  ColorPickerWidget(const ECRef<ECColorHandle>& handle, ColorPickerDelegate* delegate, QObject* parent = nullptr);
  ~ColorPickerWidget() override;

  ECRef<ECColorHandle> colorHandle() const { return m_colorHandle.lock(); }
  ColorPickerView* colorPickerView() const;
  ColorPickerDelegate* colorPickerDelegate() const;
  void setColorPickerDelegate(ColorPickerDelegate* delegate);
  TouchBarStrip* touchBarStrip() const;
  QString title() const override;

 protected:
  void customizeWindowContentViewAfterCreation(QWidget* contentView) override;
  void nibDidLoad() override;
  void widgetDidOpen() override;
  void widgetWillClose() override;

 private:
  bool showsColorsFromCanvas() const;

  ECWeak<ECColorHandle> m_colorHandle;
  QPointer<ColorPickerView> m_colorPickerView;
  QPointer<TouchBarStrip> m_touchBarStrip;
  ColorPickerDelegate* m_colorPickerDelegate = nullptr;
  QPointer<QObject> m_delegateObject;
  bool m_delegateIsObject = false;
  QMetaObject::Connection m_delegateGone;
};
