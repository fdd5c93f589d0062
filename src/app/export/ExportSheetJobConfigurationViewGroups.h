#pragma once
// The groups every configuration view shares: the output size (scale, resolution, width and height in the
// document's unit, never beyond 15,000 pixels a side), the background (background objects, the colour
// behind them and a custom colour) and the labels whose objects are written.

#include "ECBaseExportControllerJob.h"
#include "ECNumberFormatter.h"
#include "ECTypes.h"

#include <QPointer>
#include <QWidget>

class ColorPickerControlView;
class ECColorHandle;
class ECDocument;
class ECMeasurementUnitManager;
class LabelsSelectionListView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class ExportSheetJobConfigurationViewScalingView : public QWidget {
  Q_OBJECT
 public:
  static constexpr double maxPixelsPerSide = 15000;
  /// keyForDPI empty: the kind has no resolution (its fields are hidden and the cap uses 72 dpi).
  ExportSheetJobConfigurationViewScalingView(const ECExportJobRef& job, const ECRef<ECDocument>& document, const QString& keyForZoomFactor,
                                             const QString& keyForDPI, QWidget* parent = nullptr);
  ~ExportSheetJobConfigurationViewScalingView() override;

  static ECNumberFormatter numberFormatter() { return ECNumberFormatter(5, 0); }
  double zoomFactorFromJob() const;
  double dpiFromJob() const;
  /// Stores the scale (or resolution) capped so that no side of the output exceeds 15,000 pixels.
  void setZoomFactorInJob(double zoom);
  void setDPIInJob(double dpi);
  /// Fills every field but the one being edited.
  void updateTextFieldsWithEditedTextField(QLineEdit* edited);
  /// A field's text changed by the user.
  void controlTextDidChange(QLineEdit* field);
  void teardown();

  QLineEdit* scaleTextField() const { return m_scaleTextField; }
  /// Where the fields stand across the view (x and width) at its current width.
  QRect fieldColumn();
  QLineEdit* dpiTextField() const { return m_dpiTextField; }
  QLineEdit* widthTextField() const { return m_widthTextField; }
  QLineEdit* heightTextField() const { return m_heightTextField; }
  QLabel* dpiTextFieldLabel() const { return m_dpiTextFieldLabel; }
  QLabel* widthUnitTextField() const { return m_widthUnitTextField; }

 private:
  QSizeF canvasSize() const;
  ECExportJobRef m_job;
  ECRef<ECDocument> m_document;
  ECMeasurementUnitManager* m_measurementUnitManager = nullptr;
  QString m_keyForZoomFactor;
  QString m_keyForDPI;
  QLineEdit* m_scaleTextField;
  QLabel* m_scaleUnitTextField;
  QLabel* m_dpiTextFieldLabel;
  QLineEdit* m_dpiTextField;
  QLabel* m_dpiUnitTextField;
  QLineEdit* m_widthTextField;
  QLabel* m_widthUnitTextField;
  QLineEdit* m_heightTextField;
  QLabel* m_heightUnitTextField;
};

class ExportSheetJobConfigurationViewBackgroundView : public QWidget {
  Q_OBJECT
 public:
  ExportSheetJobConfigurationViewBackgroundView(const ECExportJobRef& job, const ECRef<ECDocument>& document, bool supportsTransparentBackground,
                                                QWidget* parent = nullptr);
  ~ExportSheetJobConfigurationViewBackgroundView() override;
  /// Shows the job's values; the colour control's action does not run for it.
  void updateControls();
  void showBackgroundObjectDidChange();
  void backgroundColorModePopupButtonDidChange();
  void customBackgroundColorPickerControlViewDidChange();
  void teardown();

  QCheckBox* showBackgroundObjectsButton() const { return m_showBackgroundObjectsButton; }
  QComboBox* backgroundColorModePopupButton() const { return m_backgroundColorModePopupButton; }
  ColorPickerControlView* customBackgroundColorPickerControlView() const { return m_customBackgroundColorPickerControlView; }

 private:
  ECExportJobRef m_job;
  ECRef<ECDocument> m_document;
  bool m_supportsTransparentBackground;
  bool m_updating = false;
  ECRef<ECColorHandle> m_handle;
  QCheckBox* m_showBackgroundObjectsButton;
  QComboBox* m_backgroundColorModePopupButton;
  ColorPickerControlView* m_customBackgroundColorPickerControlView;
};

class ExportSheetJobConfigurationViewLabelsView : public QWidget {
  Q_OBJECT
 public:
  ExportSheetJobConfigurationViewLabelsView(const ECExportJobRef& job, const ECRef<ECDocument>& document, QWidget* parent = nullptr);
  ~ExportSheetJobConfigurationViewLabelsView() override;
  /// Opens the list of the document's labels below the button, the job's labels checked.
  void manageSelectedLabels(QWidget* sender);
  void selectedLabelsDidChange();
  void teardown();

  QPushButton* labelsButton() const { return m_labelsButton; }
  LabelsSelectionListView* labelsSelectionListView() const;

 private:
  ECExportJobRef m_job;
  ECRef<ECDocument> m_document;
  QPushButton* m_labelsButton;
  QLabel* m_summary;
  QPointer<LabelsSelectionListView> m_labelsSelectionListView;
  void updateSummary();
};
