#pragma once
// The labels sheet of a document: the container's labels as an editable list (title, colour, how many
// objects carry each), with Add and Remove. Whatever is changed while it is open forms one undo group of the
// container's undo manager, opened when the sheet has appeared and closed when it closes; Cancel undoes it.

#include "BaseSheet.h"
#include "ECObservation.h"
#include "ECTypes.h"
#include "SheetUndoGroup.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QTableView>
#include <vector>

class ECDocument;
class ECLabel;
class ECObjectsContainer;

/// The container's labels in their order, kept up to date by observation; titles and colours are written
/// into the labels (undoable in the container's manager).
class EditLabelsSheetLabelsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { ColorColumn = 0, TitleColumn = 1, ObjectsCountColumn = 2, ColumnCount = 3 };

  explicit EditLabelsSheetLabelsModel(const ECRef<ECObjectsContainer>& container, QObject* parent = nullptr);
  ~EditLabelsSheetLabelsModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  ECRef<ECLabel> labelAt(int row) const { return m_labels.value(row); }
  int rowOfLabel(const ECLabel* label) const;
  QList<ECRef<ECLabel>> labels() const { return m_labels; }

 private:
  void reload();

  ECRef<ECObjectsContainer> m_container;
  QList<ECRef<ECLabel>> m_labels;
  std::vector<ECObservation> m_labelObservations;  // two per label: title, colour
  ECObservation m_containerObservation;
};

class EditLabelsSheet : public BaseSheet {
  Q_OBJECT
 public:
  EditLabelsSheet(const ECRef<ECObjectsContainer>& container, const ECRef<ECDocument>& document, QObject* parent = nullptr);
  ~EditLabelsSheet() override;

  ECRef<ECObjectsContainer> objectsContainer() const { return m_container; }
  ECRef<ECDocument> document() const { return m_document; }
  bool hasOpenUndoGroup() const { return m_group.isOpen(); }

  QString nibName() const override { return QStringLiteral("EditLabelsSheet"); }
  QString title() const override;
  bool isResizable() const override { return true; }
  QSizeF initialSize() const override { return QSizeF(460, 380); }
  QSizeF minSheetSize() const override { return QSizeF(360, 260); }
  QSizeF maxSheetSize() const override { return QSizeF(2000, 2000); }
  bool loadNib(QWidget* contentView) override;
  void sheetDidAppear() override;
  void close(QObject* sender = nullptr) override;
  void cancel(QObject* sender = nullptr);
  void cancelOperation() override { cancel(this); }

  /// A new label, added to the container and selected alone.
  void addLabel(QObject* sender = nullptr);
  /// Removes the last selected label (in list order); nothing without a selection.
  void removeLabel(QObject* sender = nullptr);

  EditLabelsSheetLabelsModel* labelsModel() const { return m_model; }
  QTableView* labelsTableView() const { return m_table; }
  /// The selected labels in list order.
  QList<ECRef<ECLabel>> selectedLabels() const;
  void setSelectedLabels(const QList<ECRef<ECLabel>>& labels);

 private:
  void rebuildColorWells();
  ECRef<ECObjectsContainer> m_container;
  ECRef<ECDocument> m_document;
  EditLabelsSheetLabelsModel* m_model = nullptr;
  QPointer<QTableView> m_table;
  SheetUndoGroup m_group;
};
