#pragma once
// Which labels' objects the canvas shows, whether selection and highlight colours follow the objects'
// labels, and the way to the labels sheet. Every change is written into the container at once.

#include "BaseFloatingWidget.h"
#include "ECObservation.h"
#include "ECTypes.h"

#include <QPointer>
#include "LabelsSelectionListView.h"

#include <QCheckBox>
#include <QPushButton>

class ECCanvasRootLayer;
class ECObjectsContainer;
class EditLabelsSheet;

class CanvasLabelsConfigurationWidget : public BaseFloatingWidget {
  Q_OBJECT
 public:
  CanvasLabelsConfigurationWidget(ECCanvasRootLayer* canvasRootLayer, QWidget* windowForSheet, QObject* parent = nullptr);
  ~CanvasLabelsConfigurationWidget() override;

  int defaultContentViewSpacing() const override { return 0; }
  LabelsSelectionListView* labelsListView() const { return m_list; }
  QCheckBox* tintSelectionCheckbox() const { return m_tint; }
  QPushButton* editLabelsButton() const { return m_edit; }

  void tintSelectionCheckboxChanged();
  /// Opens the labels sheet on the window for sheets (answered; it keeps itself alive while shown); the
  /// widget stays as it is.
  EditLabelsSheet* editLabels();

 private:
  QPointer<ECCanvasRootLayer> m_layer;
  ECRef<ECObjectsContainer> m_container;
  QPointer<QWidget> m_windowForSheet;
  QPointer<LabelsSelectionListView> m_list;
  QPointer<QCheckBox> m_tint;
  QPointer<QPushButton> m_edit;
  ECObservation m_tintObservation;
};
