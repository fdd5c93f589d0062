/*
 * Builds a label list, a tint checkbox and an edit button in code and ties them to one objects
 * container. The constructor copies the container's state into the views first and connects their
 * signals afterwards. From then on a user's change goes from the view into the container, while an
 * observation carries the tint flag back to the checkbox. The edit button opens a separate sheet
 * for the same container and the layer's document.
 */
#include "CanvasLabelsConfigurationWidget.h"

#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "EditLabelsSheet.h"
#include "LabelsSelectionListView.h"
#include "Localized.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <algorithm>
#include <QSignalBlocker>
#include <QVBoxLayout>

CanvasLabelsConfigurationWidget::CanvasLabelsConfigurationWidget(ECCanvasRootLayer* layer, QWidget* windowForSheet, QObject* parent)
    : BaseFloatingWidget(parent), m_layer(layer), m_container(layer ? layer->objectsContainerRef() : nullptr), m_windowForSheet(windowForSheet) {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* list = new LabelsSelectionListView;
  list->setObjectName(QStringLiteral("labelsListView"));
  list->setMinimumHeight(200);
  layout->addWidget(list, 1);
  auto* tint = new QCheckBox(Localized("_CanvasLabelsConfigurationWidget_TintSelection"));
  tint->setObjectName(QStringLiteral("tintSelectionCheckbox"));
  layout->addWidget(tint);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* edit = new QPushButton(Localized("_CanvasLabelsConfigurationWidget_EditLabels"));
  edit->setObjectName(QStringLiteral("editLabelsButton"));
  row->addWidget(edit);
  layout->addLayout(row);
  m_list = list;
  m_tint = tint;
  m_edit = edit;
  // Loading the state before the connections below are made keeps this first fill from being
  // written back into the container as if the user had changed it.
  if (m_container) {
    list->setObjectsContainer(m_container);
    list->setSelectedLabelsForUseForObjectsContainer(m_container->visibleLabelsOfObjects());
    tint->setChecked(m_container->tintSelectionAndHighlightColorsAccordingToAssignedLabels());
    m_tintObservation = ECObservation(m_container, QStringLiteral("tintSelectionAndHighlightColorsAccordingToAssignedLabels"),
                                      [this](ECObject*, const QString&, const QVariant&, const QVariant&) {
                                        if (!m_tint || !m_container) return;
                                        // Without the blocker, setChecked would emit toggled and
                                        // send the value straight back into the container that has
                                        // just reported it.
                                        const QSignalBlocker block(m_tint.data());
                                        m_tint->setChecked(m_container->tintSelectionAndHighlightColorsAccordingToAssignedLabels());
                                      });
  }
  connect(list, &LabelsSelectionListView::selectedLabelsChanged, this, [this] {
    if (m_container && m_list) m_container->setVisibleLabelsOfObjects(m_list->selectedLabelsForUseForObjectsContainer());
  });
  connect(tint, &QCheckBox::toggled, this, [this] { tintSelectionCheckboxChanged(); });
  connect(edit, &QPushButton::clicked, this, [this] { editLabels(); });
  // Wide enough for the whole checkbox text, whatever the language.
  content->resize(std::max(280, content->sizeHint().width()), 320);
  setContentView(content);
}

// The observation's callback captures this, so it ends before anything else is taken down. The
// list is held weakly and may already have gone with its parent view, hence the check.
CanvasLabelsConfigurationWidget::~CanvasLabelsConfigurationWidget() {
  m_tintObservation.reset();
  if (m_list) m_list->teardown();
}

void CanvasLabelsConfigurationWidget::tintSelectionCheckboxChanged() {
  if (m_container && m_tint) m_container->setTintSelectionAndHighlightColorsAccordingToAssignedLabels(m_tint->isChecked());
}

EditLabelsSheet* CanvasLabelsConfigurationWidget::editLabels() {
  // The layer is held weakly and can disappear while the widget is open; the sheet needs its
  // document, so the answer is then null and nothing opens.
  if (!m_layer || !m_container) return nullptr;
  auto* sheet = new EditLabelsSheet(m_container, m_layer->documentRef());
  sheet->openAsSheetModalForWindow(m_windowForSheet);
  return sheet;
}
