/*
 * Runs one print job by handing a QPrinter to the document's page painter, either at once or from
 * a modal panel. The panel and its dialogs work on this same printer, so printInfo() reads the
 * user's page setup back from it.
 */
#include "PrintOperation.h"

#include "PrintPanel.h"

#include <QPrinter>
#include <QWidget>

namespace {
PrintOperation::TestResponder g_testResponder;
}

PrintOperation::PrintOperation(const PrintInfo& info, PagePainter paint, QObject* parent)
    : QObject(parent), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)), m_paint(std::move(paint)), m_settings(info.printSettings) {
  info.applyToPrinter(*m_printer);
}

PrintOperation::~PrintOperation() {
  if (m_panel) delete m_panel.data();
  // An accessory placed in the panel was deleted with it, which clears the QPointer; one without a
  // parent is still owned here.
  if (m_accessory && !m_accessory->parent()) delete m_accessory.data();
}

PrintPanel* PrintOperation::printPanel() const { return m_panel; }

void PrintOperation::setTestResponder(TestResponder responder) { g_testResponder = std::move(responder); }

PrintInfo PrintOperation::printInfo() const {
  PrintInfo info;
  info.takeFromPrinter(*m_printer);
  info.printSettings = m_settings;
  return info;
}

void PrintOperation::setPrintSettings(const QVariantMap& settings) {
  // Equal settings send no signal, so a handler may write the same values back without a loop.
  if (settings == m_settings) return;
  m_settings = settings;
  emit printSettingsChanged();
}

void PrintOperation::setAccessoryView(QWidget* view) { m_accessory = view; }

// Gives false without a painter; a null printer means the operation's own.
bool PrintOperation::paintPages(QPrinter* printer) { return m_paint && m_paint(printer ? printer : m_printer.get()); }

void PrintOperation::updatePreview() {
  if (m_panel) m_panel->updatePreview();
}

void PrintOperation::runOperationModalForWindow(QWidget* window, std::function<void(bool)> completion) {
  if (g_testResponder) {
    const bool print = g_testResponder(this);
    const bool printed = print && paintPages();
    if (completion) completion(printed);
    deleteLater();
    return;
  }
  m_panel = new PrintPanel(this, window);
  connect(m_panel, &QDialog::finished, this, [this, completion](int) {
    const bool printed = m_panel && m_panel->printed();
    if (completion) completion(printed);
    // Deferred because the destructor deletes the panel, which is still emitting finished here.
    deleteLater();
  });
  m_panel->open();
}
