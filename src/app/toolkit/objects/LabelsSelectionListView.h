#pragma once
// A checkable list of an objects container's labels plus a last row for objects without label.
// The selection holds ECLabel pointers and nullptr for that last row; selectedLabelsChanged() is emitted
// on every set, also when the set is unchanged.

#include "ECObservation.h"
#include "ECTypes.h"

#include <QSet>
#include <QImage>
#include <QWidget>
#include <optional>

class ECLabel;
class ECObjectsContainer;
class LabelsSelectionListModel;
class QTableView;

class LabelsSelectionListView : public QWidget {
  Q_OBJECT
 public:
  explicit LabelsSelectionListView(QWidget* parent = nullptr);
  LabelsSelectionListView(const QRect& frame, const ECRef<ECObjectsContainer>& container, QWidget* parent = nullptr);
  ~LabelsSelectionListView() override;

  /// A row's icon: scaled down, keeping its aspect, to fit 14 × 14 points; smaller icons stay as they are.
  static QImage fittedIcon(const QImage& image);

  void setObjectsContainer(const ECRef<ECObjectsContainer>& container);
  ECRef<ECObjectsContainer> objectsContainer() const { return m_container; }
  void setSelectedLabels(const QSet<ECLabel*>& labels);
  QSet<ECLabel*> selectedLabels() const { return m_selected; }
  /// None checks every row; a set checks exactly its members.
  void setSelectedLabelsForUseForObjectsContainer(const std::optional<QSet<ECLabel*>>& labels);
  /// None when every row of the current container is checked (compared by members), else the checked
  /// labels that the container still has (nullptr for the no-label row).
  std::optional<QSet<ECLabel*>> selectedLabelsForUseForObjectsContainer() const;
  void activateAll();
  void deactivateAll();
  /// Toggles the check of a row (the last row is the no-label row), as a click into its box does.
  void toggleRow(int row);
  int numberOfRows() const;
  QTableView* labelsTableView() const { return m_table; }
  void teardown();

 signals:
  void selectedLabelsChanged();

 private:
  void build();
  void reload();
  ECRef<ECObjectsContainer> m_container;
  QSet<ECLabel*> m_selected;
  QTableView* m_table = nullptr;
  LabelsSelectionListModel* m_model = nullptr;
  ECObservation m_labelsObservation;
};
