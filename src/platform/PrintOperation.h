#pragma once
// One print job of a document: a QPrinter set up from the document's print info, the document's page
// painter, and an accessory view with the application's own settings. runOperationModalForWindow shows the
// PrintPanel (live preview, the accessory as a tab, Page Setup…, Print…); runOperation prints at once.

#include "PrintInfo.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class PrintPanel;
class QPrinter;
class QWidget;

class PrintOperation : public QObject {
  Q_OBJECT
 public:
  /// Draws every page on the printer; false when nothing could be drawn.
  using PagePainter = std::function<bool(QPrinter* printer)>;

  PrintOperation(const PrintInfo& info, PagePainter paint, QObject* parent = nullptr);
  ~PrintOperation() override;

  QPrinter* printer() const { return m_printer.get(); }
  /// The page setup as the printer has it now, with the current settings.
  PrintInfo printInfo() const;
  QVariantMap printSettings() const { return m_settings; }
  void setPrintSettings(const QVariantMap& settings);
  /// Owned by the operation (the panel shows it while open).
  void setAccessoryView(QWidget* view);
  QWidget* accessoryView() const { return m_accessory; }
  PrintPanel* printPanel() const;

  /// Draws the pages on the operation's printer (or on printer); false when nothing was drawn.
  bool paintPages(QPrinter* printer = nullptr);
  bool runOperation() { return paintPages(); }
  /// The print panel, window-modal on window; completion(printed) runs once when it closes, after which the
  /// operation deletes itself.
  void runOperationModalForWindow(QWidget* window, std::function<void(bool printed)> completion);
  /// Redraws the panel's preview.
  void updatePreview();

  /// Tests: the panel is answered at once (true: Print, false: Cancel) instead of shown.
  using TestResponder = std::function<bool(PrintOperation*)>;
  static void setTestResponder(TestResponder responder);

 signals:
  void printSettingsChanged();
  void pageLayoutChanged();

 private:
  std::unique_ptr<QPrinter> m_printer;
  PagePainter m_paint;
  QVariantMap m_settings;
  QPointer<QWidget> m_accessory;
  QPointer<PrintPanel> m_panel;
};
