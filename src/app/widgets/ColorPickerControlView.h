#pragma once
// The application's colour well: a swatch of a colour handle's colour (with the user's name for it) that
// opens the colour picker beside itself when clicked and closes it when clicked again. Every change of the
// handle's colour, whoever made it, redraws the swatch and runs the action once. The property editor's
// colour-handle editor shows one (registerColorPickerWithToolkit).

#include "ColorPickerDelegate.h"
#include "ECObservation.h"
#include "ECTypes.h"

#include <QWidget>
#include <functional>

class ECColorHandle;

class ColorPickerControlView : public QWidget, public ColorPickerDelegate {
  Q_OBJECT
 public:
  using Action = std::function<void(ColorPickerControlView* control)>;

  explicit ColorPickerControlView(const QRect& frame = QRect(), const ECRef<ECColorHandle>& handle = nullptr, QWidget* parent = nullptr);
  ~ColorPickerControlView() override;

  ECRef<ECColorHandle> colorHandle() const { return m_colorHandle; }
  /// The same handle changes nothing; another one is followed instead (null: none).
  void setColorHandle(const ECRef<ECColorHandle>& handle);
  bool enabled() const { return m_enabled; }
  /// A disabled control draws no colour and ignores clicks.
  void setEnabled(bool enabled);
  void setAction(Action action) { m_action = std::move(action); }
  bool showColorsFromCanvasIfPossible() const { return m_showColorsFromCanvasIfPossible; }
  void setShowColorsFromCanvasIfPossible(bool on) { m_showColorsFromCanvasIfPossible = on; }

  std::optional<bool> colorPickerShowColorsFromCanvasIfPossible(ColorPickerView* picker) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void stopObserving();

  ECRef<ECColorHandle> m_colorHandle;
  ECObservation m_colorObservation;
  ECObservation m_descriptionObservation;
  Action m_action;
  bool m_enabled = true;
  bool m_showColorsFromCanvasIfPossible = true;
  // The press that closes a transient picker lets it finish closing before the release arrives.
  bool m_pickerWasOpenAtPress = false;
};

/// Makes the colour picker the one the toolkit's views open: the colour-handle editor's control and the
/// presenter of the toolkit's colour swatches. The application calls it once at launch.
void registerColorPickerWithToolkit();
