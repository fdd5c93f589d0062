#include "EditLabelsSheet.h"

#include "ECDocument.h"
#include "ECLabel.h"
#include "ECObjectsContainer.h"
#include "Localized.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

EditLabelsSheet::EditLabelsSheet(const ECRef<ECObjectsContainer>& container, const ECRef<ECDocument>& document, QObject* parent)
    : BaseSheet(parent), m_container(container), m_document(document) {}

EditLabelsSheet::~EditLabelsSheet() { endUndoGroup(false); }

QString EditLabelsSheet::title() const { return Localized("_EditLabelsSheet_Title"); }

QSizeF EditLabelsSheet::initialSize() const { return QSizeF(420, 360); }

bool EditLabelsSheet::loadNib(QWidget* contentView) {
  auto* layout = new QVBoxLayout(contentView);
  auto* heading = new QLabel(Localized("_EditLabelsSheet_Heading"), contentView);
  heading->setWordWrap(true);
  layout->addWidget(heading);
  m_list = new QListWidget(contentView);
  m_list->setObjectName(QStringLiteral("labelsList"));
  layout->addWidget(m_list, 1);
  auto* buttons = new QDialogButtonBox(contentView);
  QPushButton* done = buttons->addButton(Localized("_EditLabelsSheet_Done"), QDialogButtonBox::AcceptRole);
  done->setObjectName(QStringLiteral("doneButton"));
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, [this] { close(this); });
  layout->addWidget(buttons);
  reloadLabels();
  return true;
}

void EditLabelsSheet::reloadLabels() {
  if (!m_list) return;
  m_list->clear();
  if (!m_container) return;
  for (const ECRef<ECLabel>& label : m_container->availableLabels()) {
    if (label) m_list->addItem(label->title());
  }
  if (m_list->count() == 0) m_list->addItem(Localized("_EditLabelsSheet_NoLabels"));
}

void EditLabelsSheet::sheetDidAppear() {
  BaseSheet::sheetDidAppear();
  ECUndoManager* manager = m_container ? m_container->undoManager() : nullptr;
  if (manager && !m_groupOpen) {
    manager->beginUndoGrouping();
    m_groupOpen = true;
  }
}

void EditLabelsSheet::endUndoGroup(bool undo) {
  if (!m_groupOpen) return;
  m_groupOpen = false;
  ECUndoManager* manager = m_container ? m_container->undoManager() : nullptr;
  if (!manager) return;
  const bool madeEntry = manager->endUndoGrouping();
  if (undo && madeEntry) manager->undo();
}

void EditLabelsSheet::close(QObject* sender) {
  endUndoGroup(false);
  BaseSheet::close(sender);
}

void EditLabelsSheet::cancelOperation() {
  endUndoGroup(true);
  BaseSheet::close(this);
}
