#pragma once
// The gradient mode's panel: a bar of the gradient over a checkerboard with a round handle per step, which
// selects, drags (snapping to 0, ¼, ⅓, ½, ⅔, ¾ and 1 unless Ctrl is held) and adds, removes or duplicates
// steps; the selected step's colour is edited in an embedded colour picker. A drag is one undo step.

#include "BaseEditObjectToolsModeContainerContentView.h"
#include "ColorPickerView.h"
#include "ECGradient.h"
#include "ECNotificationCenter.h"
#include "ECObservation.h"
#include "ECUndoManager.h"
#include "VibrancyControls.h"

#include <QHBoxLayout>
#include <QPointer>

class ECGradientSingleObjectToolsModeAdaptor;
class EditGradientObjectToolsModeContentView;

class EditGradientObjectToolsModeContentViewStepsView : public QWidget {
  Q_OBJECT
 public:
  EditGradientObjectToolsModeContentViewStepsView(const QRect& frame, EditGradientObjectToolsModeContentView* contentView);
  ~EditGradientObjectToolsModeContentViewStepsView() override;

  void addStep();
  void removeStep();
  void duplicateStep();
  void mouseDownStepChanged();
  QRectF rectForGradient() const;
  QRectF rectForStep(const ECGradientStepRef& step) const;
  /// The step whose handle holds the point; the one drawn on top (later in the list) wins.
  ECGradientStepRef stepAtPoint(const QPointF& point) const;
  /// Ends a running drag's undo group; safe when none is open.
  void endDrag();
  bool isDragGroupOpen() const { return m_dragGroup.has_value(); }
  VibrancyButton* addStepButton() const { return m_addStepButton; }
  VibrancyButton* removeStepButton() const { return m_removeStepButton; }
  VibrancyButton* duplicateStepButton() const { return m_duplicateStepButton; }
  void teardown();

  /// The position of x on a bar, in single precision: 0 left of it (and for an empty bar), 1 right of it.
  static float positionForX(double x, const QRectF& gradientRect);
  /// The position snapped to the nearest of the snap values within 0.025 (both ends included), tried in
  /// order; unchanged with noSnapping.
  static float snappedPosition(float position, bool noSnapping);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Owns the drag's undo group, so every way a drag can end closes it.
  struct DragGroup {
    QPointer<ECUndoManager> manager;
    ECUndoGroupToken token = 0;
    explicit DragGroup(ECUndoManager* m) : manager(m) {
      if (manager) token = manager->beginUndoGrouping();
    }
    ~DragGroup() {
      if (manager && manager->isUndoGroupOpen(token)) manager->endUndoGrouping();
    }
    DragGroup(const DragGroup&) = delete;
    DragGroup& operator=(const DragGroup&) = delete;
  };
  ECUndoManager* undoManager() const;

  QPointer<EditGradientObjectToolsModeContentView> m_contentView;
  ECRef<ECGradientSingleObjectToolsModeAdaptor> m_adaptor;
  QPointer<VibrancyButton> m_addStepButton;
  QPointer<VibrancyButton> m_removeStepButton;
  QPointer<VibrancyButton> m_duplicateStepButton;
  ECObservation m_selectionObservation;
  ECNotificationObservation m_gradientObservation;
  QObject* m_windowState = nullptr;
  std::optional<DragGroup> m_dragGroup;
  bool m_mouseIsDown = false;
  bool m_tornDown = false;
};

class EditGradientObjectToolsModeContentView : public BaseEditObjectToolsModeContainerContentView {
  Q_OBJECT
 public:
  explicit EditGradientObjectToolsModeContentView(ContainerView* container);
  ~EditGradientObjectToolsModeContentView() override;

  QSizeF minimumSize() const override { return QSizeF(200, 500); }
  void createSubviews() override;
  void principalBackgroundColorDidChange() override;
  void frameDidChange() override;
  void didAddAsFrontView() override;
  void canvasDidExitSingleObjectToolsMode() override;
  void teardown() override;

  ECRef<ECGradientSingleObjectToolsModeAdaptor> gradientSingleObjectToolsModeAdaptor() const { return m_adaptor; }
  EditGradientObjectToolsModeContentViewStepsView* stepsView() const { return m_stepsView; }
  ColorPickerView* colorPickerView() const { return m_colorPickerView; }
  void updateColorPickerView();

 private:
  void discardColorPicker();

  ECRef<ECGradientSingleObjectToolsModeAdaptor> m_adaptor;
  QPointer<QWidget> m_column;
  QPointer<QHBoxLayout> m_pickerRow;
  QPointer<EditGradientObjectToolsModeContentViewStepsView> m_stepsView;
  QPointer<ColorPickerView> m_colorPickerView;
  ECObservation m_selectionObservation;
  bool m_tornDown = false;
};
