#pragma once
// The settings of the selected job, on the right of the export view. The holder shows the configuration
// view of the job's kind: a stack of groups (scaling, the kind's own controls, background, labels), 12
// points from the edges and 24 apart. Every control writes into the job at once; the job tells its
// delegates (the list row, the preview).

#include "ECBaseExportControllerJob.h"
#include "ECTypes.h"

#include <QLineEdit>
#include <QList>
#include <QSlider>
#include <QPointer>
#include <QWidget>
#include <functional>

class ECDocument;
class ExportSheet;

class ExportSheetJobConfigurationViewBaseView : public QWidget {
  Q_OBJECT
 public:
  ExportSheetJobConfigurationViewBaseView(const QRect& frame, const ECExportJobRef& job, const ECRef<ECDocument>& document, QWidget* parent = nullptr);
  ~ExportSheetJobConfigurationViewBaseView() override;

  ECExportJobRef job() const { return m_job; }
  ECRef<ECDocument> document() const { return m_document; }
  /// The kind's interface ("ExportSheetJobConfigurationViewPNGView", …); SVG shares the PDF one.
  virtual QString nibName() const { return QString(); }
  /// Builds the stack; called once by the creator.
  virtual void nibDidLoad() {}
  /// Places views from the top, 12 points inside, 24 apart, each at its own height and the full width.
  void placeAndAlignViewsInContentView(const QList<QWidget*>& views);
  virtual void teardown();

  // The kind's own groups (null where the kind has none).
  QWidget* antiAliasingSettings() const { return m_antiAliasingSettings; }
  QSlider* antiAliasingSlider() const { return m_antiAliasingSlider; }
  QWidget* compressionSettings() const { return m_compressionSettings; }
  QSlider* compressionSlider() const { return m_compressionSlider; }
  QWidget* imageDPIScalingSettings() const { return m_imageDPIScalingSettings; }
  QLineEdit* imageDPIScalingTextField() const { return m_imageDPIScalingTextField; }
  QList<QWidget*> stackedViews() const;
  /// What the view shows, top to bottom: each group's heading, and each of the format's own settings by its title.
  QStringList settingTitles() const { return m_settingTitles; }

  void antiAliasingSliderDidChange();
  void compressionSliderDidChange();
  /// The image resolution field: dpi ÷ 72 is stored only when it is above 0 and below 1000.
  void controlTextDidChange();

  /// The anti-aliasing slider's positions and the factors they stand for.
  static int antiAliasingFactorForSliderValue(int value);
  static int sliderValueForAntiAliasingFactor(double factor);

 protected:
  /// Builds the stack: scaling (with dpi when dpiKey is given), the kind's groups in order, background, labels.
  void buildStack(const QString& dpiKey, bool compression, bool antiAliasing, bool imageResolution, bool transparentBackground);
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* makeAntiAliasingGroup();
  QWidget* makeCompressionGroup();
  QWidget* makeImageResolutionGroup();

  ECExportJobRef m_job;
  ECRef<ECDocument> m_document;
  QList<QPointer<QWidget>> m_stack;
  QStringList m_settingTitles;
  QPointer<QWidget> m_antiAliasingSettings;
  QPointer<QSlider> m_antiAliasingSlider;
  QPointer<QWidget> m_compressionSettings;
  QPointer<QSlider> m_compressionSlider;
  QPointer<QWidget> m_imageDPIScalingSettings;
  QPointer<QLineEdit> m_imageDPIScalingTextField;
  bool m_tornDown = false;
};

// The eight kinds' views: each names its interface and builds its stack.
class ExportSheetJobConfigurationViewPNGView : public ExportSheetJobConfigurationViewBaseView {
 public:
  using ExportSheetJobConfigurationViewBaseView::ExportSheetJobConfigurationViewBaseView;
  QString nibName() const override;
  void nibDidLoad() override;
};
class ExportSheetJobConfigurationViewPDFView : public ExportSheetJobConfigurationViewBaseView {
 public:
  using ExportSheetJobConfigurationViewBaseView::ExportSheetJobConfigurationViewBaseView;
  QString nibName() const override;
  void nibDidLoad() override;
};
class ExportSheetJobConfigurationViewEPSView : public ExportSheetJobConfigurationViewBaseView {
 public:
  using ExportSheetJobConfigurationViewBaseView::ExportSheetJobConfigurationViewBaseView;
  QString nibName() const override;
  void nibDidLoad() override;
};
class ExportSheetJobConfigurationViewSVGView : public ExportSheetJobConfigurationViewBaseView {
 public:
  using ExportSheetJobConfigurationViewBaseView::ExportSheetJobConfigurationViewBaseView;
  QString nibName() const override;
  void nibDidLoad() override;
};
class ExportSheetJobConfigurationViewJPGView : public ExportSheetJobConfigurationViewBaseView {
 public:
  using ExportSheetJobConfigurationViewBaseView::ExportSheetJobConfigurationViewBaseView;
  QString nibName() const override;
  void nibDidLoad() override;
};
class ExportSheetJobConfigurationViewHEIFView : public ExportSheetJobConfigurationViewBaseView {
 public:
  using ExportSheetJobConfigurationViewBaseView::ExportSheetJobConfigurationViewBaseView;
  QString nibName() const override;
  void nibDidLoad() override;
};
class ExportSheetJobConfigurationViewPSDView : public ExportSheetJobConfigurationViewBaseView {
 public:
  using ExportSheetJobConfigurationViewBaseView::ExportSheetJobConfigurationViewBaseView;
  QString nibName() const override;
  void nibDidLoad() override;
};
class ExportSheetJobConfigurationViewPNGLayersView : public ExportSheetJobConfigurationViewBaseView {
 public:
  using ExportSheetJobConfigurationViewBaseView::ExportSheetJobConfigurationViewBaseView;
  QString nibName() const override;
  void nibDidLoad() override;
};

class ExportSheetJobConfigurationView : public QWidget {
  Q_OBJECT
 public:
  explicit ExportSheetJobConfigurationView(QWidget* parent = nullptr);
  ~ExportSheetJobConfigurationView() override;

  ExportSheet* exportEheet() const { return m_exportSheet; }
  void setExportEheet(ExportSheet* sheet) { m_exportSheet = sheet; }
  ECExportJobRef job() const { return m_job; }
  /// Another job closes the open floating widgets (its labels list) and shows that job's view.
  void setJob(const ECExportJobRef& job);
  void updateCurrentView();
  ExportSheetJobConfigurationViewBaseView* currentView() const { return m_currentView; }
  using ViewFactory = std::function<ExportSheetJobConfigurationViewBaseView*(const QRect&, const ECExportJobRef&, const ECRef<ECDocument>&, QWidget*)>;
  /// The view of the first kind the job is of, tested by class name in a fixed order; none for another kind.
  static std::optional<std::pair<QString, ViewFactory>> viewClassForJob(const ECExportJobRef& job);
  void teardown();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<ExportSheet> m_exportSheet;
  ECExportJobRef m_job;
  QPointer<ExportSheetJobConfigurationViewBaseView> m_currentView;
};
