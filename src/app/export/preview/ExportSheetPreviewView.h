#pragma once
// The middle of the export view: what the selected job really writes. A type view (bitmap formats and EPS,
// PDF, SVG) runs a copy of the job through an export controller of its own into the copy's temporary
// result, reads that result back off the main thread and shows it at the job's preview zoom over the
// job's preview background. Renders requested while one runs collapse into one render after it; of
// several reads, the newest wins.

#include "ECBaseExportControllerJob.h"
#include "ExportPreviewReaders.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class ECExportController;
class ExportSheet;
class ExportSheetPreviewView;
class QComboBox;
class QLabel;
class QScrollArea;

/// What lies behind the previewed picture, with the numbers the job stores as its preview background.
enum class ExportPreviewBackground { Canvas = 0, White = 1, Gray = 2, Black = 3 };

class ExportSheetPreviewViewBaseTypeView : public QWidget, public ECBaseExportControllerJobDelegate {
  Q_OBJECT
 public:
  ExportSheetPreviewViewBaseTypeView(const QRect& frame, const ECExportJobRef& job, ExportSheetPreviewView* preview, QWidget* parent = nullptr);
  ~ExportSheetPreviewViewBaseTypeView() override;

  /// Renders a copy of the job (or, during a render, asks for one more render after it).
  void reload();
  virtual void teardown();
  ECExportJobRef job() const { return m_job; }
  ECExportController* exportControllerForPreview() const { return m_exportControllerForPreview; }
  bool isFirstReload() const { return m_isFirstReload; }

  /// The picture's place: its size at the current zoom, centred in the view, on whole points.
  QRectF contentRect() const;
  /// The view takes the content plus a 16-point margin on each side, at least the visible area.
  void updateFrame();
  double currentZoomLevel() const;
  ExportPreviewBackground previewBackgroundMode() const;
  virtual void zoomLevelDidChange();
  virtual void frameDidChange();
  void backgroundModeDidChange() { update(); }
  /// Whether a picture is shown.
  virtual bool hasContent() const = 0;

  void exportControllerJobDidChangePropertiesAffectingCompositor(ECBaseExportControllerJob* job) override;
  void exportControllerJobDidChangePropertiesAffectingOnlyCompressionAfterCompositorIsDone(ECBaseExportControllerJob* job) override;
  void exportControllerJobDidChangePropertiesAffectingURLs(ECBaseExportControllerJob*) override {}
  void exportControllerHasFinishedExecution(ECBaseExportControllerJob*) override {}

  /// Counts renders started, for tests of the coalescing.
  int rendersStarted() const { return m_rendersStarted; }

 signals:
  /// A render and its read-back have finished (a picture or none).
  void previewDidUpdate();

 protected:
  /// Reads the executed copy's result (asynchronously, through readInBackground).
  virtual void reloadDataFromJob(const ECExportJobRef& executedCopy) = 0;
  virtual void forceRemoveDataBecauseOfPreviousError() = 0;
  virtual QSizeF sizeOfContentToDisplay() const = 0;
  virtual void drawContentInContext(QPainter& painter) = 0;
  void paintEvent(QPaintEvent* event) override;

  /// Runs work on a worker; done runs on the main thread only for the newest request of a live view.
  void readInBackground(std::function<ExportPreviewReaders::Picture()> work, std::function<void(const ExportPreviewReaders::Picture&)> done);
  /// A read ended: a bad result empties the preview and hides the size.
  void readDidFinish(bool ok);
  ExportSheetPreviewView* exportSheetPreviewView() const { return m_exportSheetPreviewView; }

 private:
  void renderDidComplete(const ECExportJobRef& copy, const std::optional<ECError>& error);
  void centreOnFirstPicture();

  QPointer<ExportSheetPreviewView> m_exportSheetPreviewView;
  ECExportController* m_exportControllerForPreview = nullptr;
  bool m_reloadHasBeenCalledWhileExecuting = false;
  ECExportJobRef m_job;
  bool m_isFirstReload = true;
  ECExportJobRef m_lastCopy;  // its temporary result is what is being read
  std::shared_ptr<int> m_readGeneration = std::make_shared<int>(0);
  int m_rendersStarted = 0;
  bool m_tornDown = false;
};

/// PNG, JPEG, Photoshop, HEIF, layered PNG and EPS: a picture at one pixel per point.
class ExportSheetPreviewViewBitmapImageTypeView : public ExportSheetPreviewViewBaseTypeView {
  Q_OBJECT
 public:
  using ExportSheetPreviewViewBaseTypeView::ExportSheetPreviewViewBaseTypeView;
  static bool canDisplayJob(const ECExportJobRef& job);
  void teardown() override;
  void zoomLevelDidChange() override;
  bool hasContent() const override { return !m_loadedImage.isNull(); }
  QImage loadedImage() const { return m_loadedImage; }

 protected:
  void reloadDataFromJob(const ECExportJobRef& executedCopy) override;
  void forceRemoveDataBecauseOfPreviousError() override;
  QSizeF sizeOfContentToDisplay() const override;
  void drawContentInContext(QPainter& painter) override;

 private:
  QImage m_loadedImage;
};

/// PDF and SVG pages: kept as data and drawn again for each zoom.
class ExportSheetPreviewViewVectorTypeView : public ExportSheetPreviewViewBaseTypeView {
  Q_OBJECT
 public:
  using ExportSheetPreviewViewBaseTypeView::ExportSheetPreviewViewBaseTypeView;
  void teardown() override;
  void zoomLevelDidChange() override;
  bool hasContent() const override { return !m_data.isEmpty() && !m_rendered.isNull(); }
  QImage renderedImage() const { return m_rendered; }
  /// The most pixels a side of a drawing; beyond it the drawing is scaled up.
  static constexpr int maxRenderSide = 8192;

 protected:
  void reloadDataFromJob(const ECExportJobRef& executedCopy) override;
  void forceRemoveDataBecauseOfPreviousError() override;
  void drawContentInContext(QPainter& painter) override;
  /// Plain functions, run on workers.
  using Reader = std::function<ExportPreviewReaders::Picture(const QString& path)>;
  /// A picture, or an error when the data cannot be drawn.
  using Drawer = std::function<ExportPreviewReaders::Picture(const QByteArray& data, const QSize& pixels)>;
  virtual Reader reader() const = 0;
  virtual Drawer drawer() const = 0;
  QSizeF naturalSize() const { return m_naturalSize; }

 private:
  void redraw();
  QByteArray m_data;
  QSizeF m_naturalSize;
  QImage m_rendered;
};

class ExportSheetPreviewViewPDFImageTypeView : public ExportSheetPreviewViewVectorTypeView {
  Q_OBJECT
 public:
  using ExportSheetPreviewViewVectorTypeView::ExportSheetPreviewViewVectorTypeView;
  static bool canDisplayJob(const ECExportJobRef& job);

 protected:
  QSizeF sizeOfContentToDisplay() const override;
  Reader reader() const override;
  Drawer drawer() const override;
};

/// Drawn by librsvg from the data alone, never by a web engine.
class ExportSheetPreviewViewSVGImageTypeView : public ExportSheetPreviewViewVectorTypeView {
  Q_OBJECT
 public:
  using ExportSheetPreviewViewVectorTypeView::ExportSheetPreviewViewVectorTypeView;
  static bool canDisplayJob(const ECExportJobRef& job);

 protected:
  /// The canvas at the job's scale, at the preview zoom.
  QSizeF sizeOfContentToDisplay() const override;
  Reader reader() const override;
  Drawer drawer() const override;
};

class ExportSheetPreviewView : public QWidget {
  Q_OBJECT
 public:
  explicit ExportSheetPreviewView(QWidget* parent = nullptr);
  ~ExportSheetPreviewView() override;

  ExportSheet* exportSheet() const { return m_exportSheet; }
  void setExportSheet(ExportSheet* sheet) { m_exportSheet = sheet; }
  ECExportJobRef jobToPreview() const { return m_jobToPreview; }
  /// Shows the job's zoom and background and renders anew, also for the job shown already.
  void setJobToPreview(const ECExportJobRef& job);
  void updateTypeView();
  /// Below 1 hides the size.
  void setByteFileSizeToDisplay(qint64 bytes);
  void zoomPopupDidChange();
  void backgroundPopupDidChange();
  double currentZoomLevel() const;
  ExportPreviewBackground currentBackgroundMode() const;
  void teardown();

  /// The type view classes in the order they are asked.
  static QStringList availableTypeViewClasses();
  ExportSheetPreviewViewBaseTypeView* currentTypeView() const { return m_currentTypeView; }
  QScrollArea* scrollView() const { return m_scrollView; }
  QComboBox* zoomPopupButton() const { return m_zoomPopupButton; }
  QComboBox* backgroundModePopupButton() const { return m_backgroundModePopupButton; }
  QLabel* fileSizeLabel() const { return m_fileSizeLabel; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<ExportSheet> m_exportSheet;
  ECExportJobRef m_jobToPreview;
  QPointer<ExportSheetPreviewViewBaseTypeView> m_currentTypeView;
  QScrollArea* m_scrollView;
  QComboBox* m_zoomPopupButton;
  QComboBox* m_backgroundModePopupButton;
  QLabel* m_fileSizeLabel;
  bool m_tornDown = false;
};
