/*
 * Lets the user preview, adjust and print the pages of a PrintOperation. Preview, page setup and
 * print dialog share the operation's printer, so a change accepted in one is seen by the others.
 * Pages are drawn by the operation's paintPages(), and the result is kept for whoever handles the
 * panel's finished signal.
 */
#include "PrintPanel.h"

#include "Localized.h"
#include "PrintOperation.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

PrintPanel::PrintPanel(PrintOperation* operation, QWidget* parent) : QDialog(parent), m_operation(operation) {
  setObjectName(QStringLiteral("PrintPanel"));
  setWindowTitle(Localized("_Print_Title"));
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  m_preview = new QPrintPreviewWidget(operation->printer(), this);
  m_preview->setObjectName(QStringLiteral("printPreview"));
  m_preview->setMinimumSize(420, 480);
  // The preview hands over the printer to draw on for each redraw. m_operation is a QPointer, so
  // once the operation is gone nothing is drawn.
  connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
    if (m_operation) m_operation->paintPages(printer);
  });
  row->addWidget(m_preview, 1);
  m_tabs = new QTabWidget(this);
  // addTab() reparents the accessory, so from here on it is deleted with the panel.
  if (QWidget* accessory = operation->accessoryView()) m_tabs->addTab(accessory, Localized("_Print_SettingsTab"));
  row->addWidget(m_tabs);
  layout->addLayout(row, 1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* setup = buttons->addButton(Localized("_Print_PageSetup"), QDialogButtonBox::ResetRole);
  setup->setObjectName(QStringLiteral("pageSetupButton"));
  buttons->addButton(Localized("_Print_Cancel"), QDialogButtonBox::RejectRole);
  QPushButton* print = buttons->addButton(Localized("_Print_Print"), QDialogButtonBox::AcceptRole);
  print->setObjectName(QStringLiteral("printButton"));
  print->setDefault(true);
  connect(setup, &QPushButton::clicked, this, &PrintPanel::runPageSetup);
  connect(print, &QPushButton::clicked, this, &PrintPanel::runPrintDialog);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void PrintPanel::updatePreview() {
  if (m_preview) m_preview->updatePreview();
}

void PrintPanel::runPageSetup() {
  if (!m_operation) return;
  auto* dialog = new QPageSetupDialog(m_operation->printer(), this);
  // open() returns at once, so the dialog has to delete itself when closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog has already written the new layout to the shared printer, so listeners are told and
  // the preview redrawn; cancelling does neither.
  connect(dialog, &QDialog::accepted, this, [this] {
    if (!m_operation) return;
    emit m_operation->pageLayoutChanged();
    updatePreview();
  });
  dialog->open();
}

void PrintPanel::runPrintDialog() {
  if (!m_operation) return;
  auto* dialog = new QPrintDialog(m_operation->printer(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
  // Cancelling the system dialog leaves this panel open. After acceptance the panel closes even if
  // nothing was drawn, and printed() is then false.
  connect(dialog, &QDialog::accepted, this, [this] {
    if (!m_operation) return;
    // Has to be set before accept(), because that emits finished, whose handler in PrintOperation
    // reads printed().
    m_printed = m_operation->paintPages();
    accept();
  });
  dialog->open();
}
