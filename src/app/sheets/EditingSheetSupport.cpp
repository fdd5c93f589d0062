/*
 * Builds the closing button row of a sheet, shows errors over it and reads list selections in
 * order; these helpers share no state, and each works from its arguments alone.
 */
#include "EditingSheetSupport.h"

#include "Alert.h"
#include "Localized.h"
#include "OVBaseSheet.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <algorithm>

QList<QPushButton*> addSheetButtons(QWidget* parent, QHBoxLayout* row, const QList<SheetButton>& buttons) {
  QList<QPushButton*> made;
  row->addStretch(1);
  for (const SheetButton& b : buttons) {
    auto* button = new QPushButton(b.title, parent);
    button->setObjectName(b.identifier);
    // Only the principal button takes Return; the others must not become default when focused.
    button->setAutoDefault(false);
    button->setDefault(b.principal);
    // Parent is the connection's context, so the action can't run once parent is gone; an empty
    // action makes the click do nothing.
    QObject::connect(button, &QPushButton::clicked, parent, [action = b.action] {
      if (action) action();
    });
    row->addWidget(button);
    made.append(button);
  }
  return made;
}

void showErrorOnSheet(OVBaseSheet* sheet, const ECError& error) {
  QWidget* window = sheet ? (sheet->sheet() ? static_cast<QWidget*>(sheet->sheet()) : sheet->windowForSheet()) : nullptr;
  Alert::presentError(error, window);
}

QList<int> selectedRowsInOrder(const QItemSelectionModel* selection) {
  QList<int> rows;
  if (!selection) return rows;
  for (const QModelIndex& index : selection->selectedRows()) rows << index.row();
  // Qt doesn't promise selectedRows() in row order, so rows picked as 4, 1, 3 are sorted to 1, 3,
  // 4.
  std::sort(rows.begin(), rows.end());
  return rows;
}
