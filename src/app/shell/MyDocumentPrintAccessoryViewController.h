#pragma once
// The print panel's settings tab: the application's seven print settings, kept in the print operation's
// settings (so they travel with the document's print info), and the scale each copy prints at. Every change
// refreshes the panel's preview. A missing setting shows the printer's default: the background switch on,
// the numbers as "Default".

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>

class ECMacPrintView;
class PrintOperation;

class MyDocumentPrintAccessoryViewController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool printCutMarks READ printCutMarks WRITE setPrintCutMarks NOTIFY printCutMarksChanged)
  Q_PROPERTY(bool printCanvasBorder READ printCanvasBorder WRITE setPrintCanvasBorder NOTIFY printCanvasBorderChanged)
  Q_PROPERTY(bool printBackgroundObjects READ printBackgroundObjects WRITE setPrintBackgroundObjects NOTIFY printBackgroundObjectsChanged)
  Q_PROPERTY(double rasterDPI READ rasterDPI WRITE setRasterDPI NOTIFY rasterDPIChanged)
  Q_PROPERTY(int xCopies READ xCopies WRITE setXCopies NOTIFY xCopiesChanged)
  Q_PROPERTY(int yCopies READ yCopies WRITE setYCopies NOTIFY yCopiesChanged)
  Q_PROPERTY(double marginsFactor READ marginsFactor WRITE setMarginsFactor NOTIFY marginsFactorChanged)
  Q_PROPERTY(bool preview READ preview NOTIFY previewChanged)

 public:
  MyDocumentPrintAccessoryViewController(PrintOperation* printOperation, ECMacPrintView* printView, QObject* parent = nullptr);

  bool printCutMarks() const;
  void setPrintCutMarks(bool on);
  bool printCanvasBorder() const;
  void setPrintCanvasBorder(bool on);
  /// Missing reads as on: backgrounds print unless switched off.
  bool printBackgroundObjects() const;
  void setPrintBackgroundObjects(bool on);
  double rasterDPI() const;
  void setRasterDPI(double dpi);
  int xCopies() const;
  void setXCopies(int copies);
  int yCopies() const;
  void setYCopies(int copies);
  double marginsFactor() const;
  void setMarginsFactor(double factor);
  bool preview() const { return true; }
  QStringList localizedSummaryItems() const { return {}; }

  /// The settings tab (made on first use; the print operation owns it).
  QWidget* view();
  /// "83.3 %": the print view's scale.
  QString effectiveScalingText() const;
  QLabel* effectiveScalingLabel() const { return m_effectiveScalingLabel; }

 signals:
  void printCutMarksChanged();
  void printCanvasBorderChanged();
  void printBackgroundObjectsChanged();
  void rasterDPIChanged();
  void xCopiesChanged();
  void yCopiesChanged();
  void marginsFactorChanged();
  void previewChanged();

 private:
  QVariant setting(const QString& key) const;
  void setSetting(const QString& key, const QVariant& value);
  void updateScalingLabel();

  QPointer<PrintOperation> m_printOperation;
  QPointer<ECMacPrintView> m_printView;
  QPointer<QWidget> m_view;
  QPointer<QLabel> m_effectiveScalingLabel;
};
