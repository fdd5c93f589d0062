#pragma once
// The labels sheet of a document: opened on the labels-edit request of its objects container. Whatever
// is changed while it is open forms one undo group of the container's undo manager, opened when the
// sheet has appeared and closed when it closes; cancelling closes the group and undoes it.
// This first form lists the container's labels; editing them in the sheet comes with the sheet's own work.

#include "BaseSheet.h"
#include "ECTypes.h"
#include "ECUndoManager.h"

class ECDocument;
class ECObjectsContainer;
class QListWidget;

class EditLabelsSheet : public BaseSheet {
  Q_OBJECT
 public:
  EditLabelsSheet(const ECRef<ECObjectsContainer>& container, const ECRef<ECDocument>& document, QObject* parent = nullptr);
  ~EditLabelsSheet() override;

  ECRef<ECObjectsContainer> objectsContainer() const { return m_container; }
  ECRef<ECDocument> document() const { return m_document; }
  bool hasOpenUndoGroup() const { return m_groupOpen; }

  QString title() const override;
  QSizeF initialSize() const override;
  bool loadNib(QWidget* contentView) override;
  void sheetDidAppear() override;
  void close(QObject* sender = nullptr) override;
  void cancelOperation() override;

 private:
  void reloadLabels();
  void endUndoGroup(bool undo);
  ECRef<ECObjectsContainer> m_container;
  ECRef<ECDocument> m_document;
  QListWidget* m_list = nullptr;
  bool m_groupOpen = false;
};
