#pragma once
// A document's print settings: the page setup, the printer last used and the application's own settings
// (the seven "embloraPrint…" keys). sharedPrintInfo is the default: the default printer's paper, or A4 or
// Letter by the locale, with 10 mm margins.

#include <QPageLayout>
#include <QString>
#include <QVariantMap>

class QPrinter;

struct PrintInfo {
  QPageLayout pageLayout;
  QString printerName;
  QVariantMap printSettings;

  static PrintInfo sharedPrintInfo();
  /// Gives printer this page setup (and printer name when it still exists).
  void applyToPrinter(QPrinter& printer) const;
  /// The page setup and printer name the printer has now; the settings stay.
  void takeFromPrinter(const QPrinter& printer);
  bool operator==(const PrintInfo& o) const {
    return pageLayout.isEquivalentTo(o.pageLayout) && printerName == o.printerName && printSettings == o.printSettings;
  }
  bool operator!=(const PrintInfo& o) const { return !(*this == o); }
};
