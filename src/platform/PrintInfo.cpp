/*
 * Builds default print settings and copies them to and from a QPrinter.
 */
#include "PrintInfo.h"

#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>

PrintInfo PrintInfo::sharedPrintInfo() {
  PrintInfo info;
  QPageSize paper = QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter) : QPageSize(QPageSize::A4);
  const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
  // The locale's paper stands only without a default printer or when that printer reports no valid
  // page size.
  if (!printer.isNull() && printer.defaultPageSize().isValid()) paper = printer.defaultPageSize();
  info.pageLayout = QPageLayout(paper, QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  return info;
}

void PrintInfo::applyToPrinter(QPrinter& printer) const {
  // An unknown name is skipped, leaving the printer's current choice.
  if (!printerName.isEmpty() && QPrinterInfo::availablePrinterNames().contains(printerName)) printer.setPrinterName(printerName);
  if (pageLayout.isValid()) printer.setPageLayout(pageLayout);
}

void PrintInfo::takeFromPrinter(const QPrinter& printer) {
  pageLayout = printer.pageLayout();
  // With PDF output the previously stored name is kept.
  if (printer.outputFormat() == QPrinter::NativeFormat) printerName = printer.printerName();
}
