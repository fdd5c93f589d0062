#pragma once
// The objects of a document that cannot be written as vectors, each with the reason; choosing an entry
// reveals its object. The list is taken once, when the widget is made. Without a reveal callback the
// entries cannot be selected.

#include "BaseFloatingWidget.h"
#include "ECCompositor.h"
#include "ECTypes.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QLabel>
#include <QTableView>
#include <functional>

class ECBaseObject;
class ECObjectsContainer;

/// Object name and reason, one row per complaint.
class VectorExportComplaintsTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit VectorExportComplaintsTableModel(QList<ECVectorExportComplaint> complaints, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  const QList<ECVectorExportComplaint>& complaints() const { return m_complaints; }

 private:
  QList<ECVectorExportComplaint> m_complaints;
};

class VectorExportComplaintsWidget : public BaseFloatingWidget {
  Q_OBJECT
 public:
  using RevealObject = std::function<void(const ECRef<ECBaseObject>& object)>;
  VectorExportComplaintsWidget(const ECRef<ECObjectsContainer>& container, RevealObject revealObject, QObject* parent = nullptr);
  ~VectorExportComplaintsWidget() override;

  const QList<ECVectorExportComplaint>& complaints() const { return m_model->complaints(); }
  QTableView* complaintsTableView() const { return m_table; }
  QLabel* everythingIsVectorMessageTextField() const { return m_message; }
  QString title() const override;

 private:
  void selectionChanged();

  ECRef<ECObjectsContainer> m_container;
  RevealObject m_reveal;
  VectorExportComplaintsTableModel* m_model = nullptr;
  QPointer<QTableView> m_table;
  QPointer<QLabel> m_message;
};
