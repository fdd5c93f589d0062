#pragma once
// The print panel of a print operation: a live preview of the pages, the operation's accessory view as a
// tab beside it, and Page Setup… (the page setup dialog on the same printer), Cancel and Print… (the
// system print dialog: printer, copies, range, printing to a PDF file).

#include <QDialog>
#include <QPointer>

class PrintOperation;
class QPrintPreviewWidget;
class QTabWidget;

class PrintPanel : public QDialog {
  Q_OBJECT
 public:
  PrintPanel(PrintOperation* operation, QWidget* parent);
  QPrintPreviewWidget* previewWidget() const { return m_preview; }
  void updatePreview();
  void runPageSetup();
  void runPrintDialog();
  bool printed() const { return m_printed; }

 private:
  QPointer<PrintOperation> m_operation;
  QPrintPreviewWidget* m_preview = nullptr;
  QTabWidget* m_tabs = nullptr;
  bool m_printed = false;
};
