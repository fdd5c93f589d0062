// Printing the document: the core's print view drawn through a print operation whose panel carries the
// application's own settings; the print info is read with the document and stored before it is archived.
#include "MyDocument.h"

#include "ECDocument.h"
#include "ECMacPrintView.h"
#include "Localized.h"
#include "MyDocumentPrintAccessoryViewController.h"
#include "PrintOperation.h"

#include <QPointer>
#include <QPrinter>

ECPrintInfo MyDocument::corePrintInfo(const PrintInfo& info) {
  ECPrintInfo out;
  if (info.pageLayout.isValid()) out.pageLayout = info.pageLayout;
  out.settings = info.printSettings;
  return out;
}

void MyDocument::readPrintInfoFromDocument() {
  PrintInfo info = PrintInfo::sharedPrintInfo();
  // Print settings another platform wrote, or damaged ones, read as the defaults.
  if (const auto stored = m_document ? m_document->createPrintInfoFromPrintInfoData() : std::nullopt) {
    info.pageLayout = stored->pageLayout;
    info.printSettings = stored->settings;
  }
  setPrintInfo(info, false);
}

void MyDocument::storePrintInfoInDocument() {
  if (m_document) m_document->setPrintInfoDataFromPrintInfo(corePrintInfo(printInfo()));
}

PrintOperation* MyDocument::printOperationWithSettings(const QVariantMap&, ECError* error) {
  if (!m_document || !objectsContainer()) {
    ecSetError(error, ECError::make(MyDocumentErrorDomain, MyDocumentErrorCode::CouldNotPrint,
                                    Localized("_Print_CouldNotPrint")));
    return nullptr;
  }
  const PrintInfo info = printInfo();
  auto* view = new ECMacPrintView(m_document, corePrintInfo(info));
  QPointer<ECMacPrintView> guardedView(view);
  auto* operation = new PrintOperation(info, [guardedView](QPrinter* printer) {
    if (!guardedView) return false;
    // The printer's own page setup (a dialog may have changed it) with the panel's settings.
    ECPrintInfo current = guardedView->printInfo();
    current.pageLayout = printer->pageLayout();
    guardedView->setPrintInfo(current);
    return guardedView->printWithPrinter(printer, false);
  });
  view->setParent(operation);
  const auto follow = [operation, guardedView] {
    if (!guardedView) return;
    ECPrintInfo current = corePrintInfo(operation->printInfo());
    guardedView->setPrintInfo(current);
  };
  QObject::connect(operation, &PrintOperation::printSettingsChanged, view, follow);
  QObject::connect(operation, &PrintOperation::pageLayoutChanged, view, follow);
  auto* accessory = new MyDocumentPrintAccessoryViewController(operation, view, operation);
  operation->setAccessoryView(accessory->view());
  return operation;
}
