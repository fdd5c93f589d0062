// The colour picker's Touch Bar: one item, "ColorPicker", with hue, saturation and brightness strips that
// follow the edited colour and write into it. A drag is one change (will begin at the press, a step per
// movement, did end at the release).
#include "ColorPickerView.h"
#include "ColorPickerViewTouchBarView.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "TouchBar.h"

namespace {
const QString kColorPickerItem = QStringLiteral("ColorPicker");
}

TouchBar* ColorPickerView::makeTouchBar() {
  auto* bar = new TouchBar;
  bar->setDelegate(this);
  bar->setDefaultItemIdentifiers({kColorPickerItem});
  return bar;
}

TouchBarItem* ColorPickerView::makeItemForIdentifier(TouchBar*, const QString& identifier) {
  if (identifier != kColorPickerItem) return nullptr;
  auto* item = new TouchBarItem(identifier, TouchBarItem::Kind::Custom);
  auto* view = new ColorPickerViewTouchBarView;
  view->resize(100, 30);
  view->setAction([this](ColorPickerViewTouchBarView* v) { touchBarChangedColor(v); });
  view->setBeginAction([this](ColorPickerViewTouchBarView* v) { touchBarWillBeginChangingColor(v); });
  view->setEndAction([this](ColorPickerViewTouchBarView* v) { touchBarDidEndChangingColor(v); });
  item->setView(view);
  m_touchBarView = view;
  updateTouchBarColor();
  return item;
}

ColorPickerViewTouchBarView* ColorPickerView::touchBarView() const { return m_touchBarView; }

void ColorPickerView::updateTouchBarColor() {
  if (!m_touchBarView) return;
  const ECRef<ECColor> c = m_colorHandle->color();
  m_touchBarView->setColor(c->r(), c->g(), c->b(), c->a());
}

void ColorPickerView::touchBarWillBeginChangingColor(ColorPickerViewTouchBarView*) { colorWillBeginToChange(); }

void ColorPickerView::touchBarChangedColor(ColorPickerViewTouchBarView* view) {
  m_colorHandle->color()->setRGBA(float(view->r()), float(view->g()), float(view->b()), float(view->a()), m_colorHandle.get());
  colorDidChange();
}

void ColorPickerView::touchBarDidEndChangingColor(ColorPickerViewTouchBarView*) { colorDidEndToChange(); }
