#pragma once
// What the editing sheets share: the row of buttons that ends a sheet, standing in for its touch-bar items
// (each button carries the item's identifier as its object name, "CancelButton", "ApplyButton",
// "OKButton", and the principal one is the dialog's default button, which answers Return); errors shown
// as alerts on a sheet; the selection of a list in list order; and a list model of an engine object's
// observed list (lights, segments).

#include "ECError.h"
#include "ECObject.h"
#include "ECObservation.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <functional>

class OVBaseSheet;
class QHBoxLayout;
class QItemSelectionModel;
class QPushButton;
class QWidget;

struct SheetButton {
  /// The touch-bar identifier, also the button's object name.
  QString identifier;
  QString title;
  std::function<void()> action;
  bool principal = false;
};

/// Appends a stretch and the buttons, in order, to row (the buttons become children of parent).
QList<QPushButton*> addSheetButtons(QWidget* parent, QHBoxLayout* row, const QList<SheetButton>& buttons);

/// The error as an alert on the sheet's window (on the window under it before it has one).
void showErrorOnSheet(OVBaseSheet* sheet, const ECError& error);

/// The selected rows, ascending: "the last selected" of a list is its last entry.
QList<int> selectedRowsInOrder(const QItemSelectionModel* selection);

/// The objects of an engine object's list property, in order, kept up to date by observing the key.
template <typename T>
class ObservedObjectListModel : public QAbstractListModel {
 public:
  using Reader = std::function<QList<ECRef<T>>()>;

  ObservedObjectListModel(const ECRef<ECObject>& owner, const QString& key, Reader read, QObject* parent = nullptr)
      : QAbstractListModel(parent), m_owner(owner), m_read(std::move(read)) {
    if (!m_owner) return;
    m_objects = m_read();
    m_observation = ECObservation(m_owner, key, [this](ECObject*, const QString&, const QVariant&, const QVariant&) {
      beginResetModel();
      m_objects = m_read();
      endResetModel();
    });
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(m_objects.size()); }
  ECRef<T> objectAt(int row) const { return m_objects.value(row); }
  int rowOf(const T* object) const {
    for (int i = 0; i < m_objects.size(); ++i) {
      if (m_objects[i].get() == object) return i;
    }
    return -1;
  }
  QList<ECRef<T>> objects() const { return m_objects; }

 private:
  ECRef<ECObject> m_owner;
  Reader m_read;
  QList<ECRef<T>> m_objects;
  ECObservation m_observation;
};
