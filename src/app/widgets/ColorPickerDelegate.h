#pragma once
// What a colour picker tells its owner. Every operation is optional; the query answers std::nullopt when
// the delegate does not answer it, which counts as YES. A delegate that is a QObject is held weakly.

#include <optional>

class ColorPickerView;

class ColorPickerDelegate {
 public:
  virtual ~ColorPickerDelegate() = default;
  /// A change begins (a press on the wheel or a slider, a swatch, a pick, the dialog opening).
  virtual void colorPickerWillBeginChangingColorHandle(ColorPickerView* picker) {}
  /// After each step of a change.
  virtual void colorPickerDidChangeColorHandle(ColorPickerView* picker) {}
  /// A change has ended.
  virtual void colorPickerDidEndChangingColorHandle(ColorPickerView* picker) {}
  /// Whether the picker offers the canvas colours (swatch rows and the colours list). Asked once while the
  /// picker is built, and by the widget (with no picker yet) to size itself.
  virtual std::optional<bool> colorPickerShowColorsFromCanvasIfPossible(ColorPickerView* picker) { return std::nullopt; }
};
