/*
 * Shows how an export job's result will look, with zoom, background and file size. The preview
 * view picks a type view by the job's previewKind and puts it into the scroll area. The type view
 * exports a copy of the job with its own controller, reads the temporary result on a worker
 * thread, then resizes and repaints itself on the main thread; a change to the job starts this
 * again. A generation number shared with the workers lets a newer request, a failed render or
 * teardown() discard older answers. A type view must be torn down before it is given up, which
 * ends its link to the job.
 */
#include "ExportSheetPreviewView.h"

#include "Alert.h"
#include "ECAppearanceHelper.h"
#include "ECDocument.h"
#include "ECExportController.h"
#include "ECObjectsContainer.h"
#include "ExportSheet.h"
#include "Localized.h"
#include "OVGeometryHelper.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

using ExportPreviewReaders::Picture;

namespace {
// The job's class says how its result is read back.
bool hasPreviewKind(const ECExportJobRef& job, const char* kind) {
  return job && job->previewKind() == QLatin1String(kind);
}

// A page drawn into pixels, or why it cannot be.
template <QImage (*render)(const QByteArray&, const QSize&, ECError*)>
Picture drawnPage(const QByteArray& data, const QSize& pixels) {
  // The render function is a template argument, so each instance is a plain function whose address
  // drawer() can return. The natural size stays unset; redraw() uses the image and the error.
  Picture p;
  ECError error;
  p.image = render(data, pixels, &error);
  if (p.image.isNull()) p.error = error;
  return p;
}

// At most maxSide pixels a side, the drawing scaled up beyond it.
QSize drawingPixels(const QSizeF& size, double deviceScale, int maxSide) {
  // Both sides shrink by the same factor, which keeps the proportions. With a maxSide of 8000, a
  // size of 10000 × 5000 at device scale 2 becomes 20000 × 10000, then 8000 × 4000. An empty size
  // still gives one pixel.
  QSizeF pixels = size * deviceScale;
  const double longest = std::max(pixels.width(), pixels.height());
  if (longest > maxSide) pixels *= maxSide / longest;
  return QSize(std::max(1, int(std::ceil(pixels.width()))), std::max(1, int(std::ceil(pixels.height()))));
}
}  // namespace

// --- Base type view -----------------------------------------------------------------------------------------------

ExportSheetPreviewViewBaseTypeView::ExportSheetPreviewViewBaseTypeView(const QRect& frame, const ECExportJobRef& job, ExportSheetPreviewView* preview,
                                                                       QWidget* parent)
    : QWidget(parent), m_exportSheetPreviewView(preview), m_job(job) {
  setGeometry(frame);
  // From here on changes to the job arrive as delegate calls; teardown() takes the registration
  // back.
  if (m_job) m_job->addDelegate(this);
  ExportSheet* sheet = preview ? preview->exportSheet() : nullptr;
  // Without a sheet or its document there is no controller, and reload() then does nothing.
  if (sheet && sheet->document()) m_exportControllerForPreview = new ECExportController(sheet->document().get(), sheet->exportMode(), this);
}

// A destructor no longer reaches overrides in derived classes, hence the explicit base call. It
// does nothing when teardown() has already run.
ExportSheetPreviewViewBaseTypeView::~ExportSheetPreviewViewBaseTypeView() { ExportSheetPreviewViewBaseTypeView::teardown(); }

void ExportSheetPreviewViewBaseTypeView::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  m_exportSheetPreviewView = nullptr;
  // No render and no read reports to a view that is gone.
  ++*m_readGeneration;
  // m_tornDown is already set, so should the controller still report an end while it is taken
  // down, renderDidComplete() returns at once.
  if (m_exportControllerForPreview) {
    m_exportControllerForPreview->teardown();
    delete m_exportControllerForPreview;
    m_exportControllerForPreview = nullptr;
  }
  if (m_job) m_job->removeDelegate(this);
  m_job.reset();
}

// Renders the job afresh, one render at a time. Changes during a render only set a flag, so five
// of them lead to one further render, which starts from the job's latest state.
void ExportSheetPreviewViewBaseTypeView::reload() {
  if (m_tornDown || !m_job || !m_exportControllerForPreview) return;
  if (m_exportControllerForPreview->isExecutingJobs()) {
    m_reloadHasBeenCalledWhileExecuting = true;
    return;
  }
  // The copy is what gets exported, and the same copy later supplies the file size and the path of
  // the result.
  const ECExportJobRef copy = m_job->copyAs<ECBaseExportControllerJob>();
  if (!copy) return;
  ++m_rendersStarted;
  // The callbacks may come after the widget is gone, so they hold it weakly. After teardown() the
  // widget can still exist, but its preview pointer is null, which the progress callback checks as
  // well.
  QPointer<ExportSheetPreviewViewBaseTypeView> self(this);
  m_exportControllerForPreview->executeJobs(
      {copy}, false,
      [self](int, int, QString text, double progress) {
        if (!self || !self->m_exportSheetPreviewView) return;
        if (ExportSheet* sheet = self->m_exportSheetPreviewView->exportSheet()) {
          sheet->setProgressForPreview(progress);
          sheet->setProgressLabelForPreview(text);
        }
      },
      [self, copy](std::optional<ECError> error) {
        if (self) self->renderDidComplete(copy, error);
      });
}

void ExportSheetPreviewViewBaseTypeView::renderDidComplete(const ECExportJobRef& copy, const std::optional<ECError>& error) {
  if (m_tornDown) return;
  ExportSheetPreviewView* preview = m_exportSheetPreviewView;
  if (error) {
    if (preview) preview->setByteFileSizeToDisplay(0);
    // A read of an earlier result may still be under way; the new number keeps it from bringing
    // back the picture removed on the next line.
    ++*m_readGeneration;
    forceRemoveDataBecauseOfPreviousError();
    update();
    emit previewDidUpdate();
    if (window()) Alert::presentError(*error, this);
  } else {
    if (preview) preview->setByteFileSizeToDisplay(copy->byteSizeOfTemporaryResult());
    // Keeps the copy referenced after this call, while the background read works on the path of
    // its result.
    m_lastCopy = copy;
    reloadDataFromJob(copy);
  }
  // The flag is cleared before the new render, so changes during that one are noted again. The
  // call is queued so that reload() asks the controller whether it is busy only after this
  // callback has returned.
  if (m_reloadHasBeenCalledWhileExecuting) {
    m_reloadHasBeenCalledWhileExecuting = false;
    QPointer<ExportSheetPreviewViewBaseTypeView> self(this);
    QMetaObject::invokeMethod(this, [self] {
      if (self) self->reload();
    }, Qt::QueuedConnection);
  }
  // A progress of -1 with an empty text is what the sheet gets when a render has ended or been
  // given up.
  if (preview && preview->exportSheet()) {
    preview->exportSheet()->setProgressForPreview(-1);
    preview->exportSheet()->setProgressLabelForPreview(QString());
  }
}

// Runs work on a worker thread and hands its Picture to done on the main thread. Work must not
// touch the view, so callers give it copies of what it needs. Call it from the main thread, since
// the generation number is a plain int without a lock.
void ExportSheetPreviewViewBaseTypeView::readInBackground(std::function<Picture()> work, std::function<void(const Picture&)> done) {
  const std::shared_ptr<int> generation = m_readGeneration;
  // Each request takes the next number. If 4 and 5 run at once, the answer to 4 finds the counter
  // at 5 and is dropped, whichever finishes first. The counter is held by a shared pointer, so it
  // outlives the view.
  const int request = ++*generation;
  QPointer<ExportSheetPreviewViewBaseTypeView> self(this);
  (void)QtConcurrent::run([work = std::move(work), done = std::move(done), generation, request, self] {
    Picture picture = work();
    // The view is only looked at on the main thread, where it is destroyed.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [done, generation, request, self, picture = std::move(picture)] {
      if (!self || *generation != request) return;
      done(picture);
    }, Qt::QueuedConnection);
  });
}

// Common end of a read or drawing. The derived class must have stored its new content before
// calling this, because the frame is measured from it.
void ExportSheetPreviewViewBaseTypeView::readDidFinish(bool ok) {
  if (!ok) {
    forceRemoveDataBecauseOfPreviousError();
    if (m_exportSheetPreviewView) m_exportSheetPreviewView->setByteFileSizeToDisplay(0);
  }
  updateFrame();
  // Only the first success centres the picture; later reloads leave the scroll position to the
  // user. This follows updateFrame() because the scroll ranges depend on the new size. A failure
  // leaves the flag set for the next try.
  if (ok && m_isFirstReload) {
    centreOnFirstPicture();
    m_isFirstReload = false;
  }
  update();
  emit previewDidUpdate();
}

void ExportSheetPreviewViewBaseTypeView::centreOnFirstPicture() {
  QScrollArea* scroll = m_exportSheetPreviewView ? m_exportSheetPreviewView->scrollView() : nullptr;
  if (!scroll) return;
  // For a picture 1000 wide in a viewport of 400, the view is 1032 wide and the picture's centre
  // lies at 516, so the bar goes to 516 - 200 = 316. A picture that fits gives a value the bar
  // limits to its range.
  const QRectF content = contentRect();
  const QSize visible = scroll->viewport()->size();
  scroll->horizontalScrollBar()->setValue(int(content.center().x() - visible.width() / 2.0));
  scroll->verticalScrollBar()->setValue(int(content.center().y() - visible.height() / 2.0));
}

void ExportSheetPreviewViewBaseTypeView::exportControllerJobDidChangePropertiesAffectingCompositor(ECBaseExportControllerJob*) { reload(); }

void ExportSheetPreviewViewBaseTypeView::exportControllerJobDidChangePropertiesAffectingOnlyCompressionAfterCompositorIsDone(ECBaseExportControllerJob*) {
  // A change of compression alone also takes a complete render, which brings the new file size
  // along with the picture.
  reload();
}

// Once teardown() has cleared the preview pointer, the view falls back on 100 % here and on the
// canvas background below.
double ExportSheetPreviewViewBaseTypeView::currentZoomLevel() const {
  return m_exportSheetPreviewView ? m_exportSheetPreviewView->currentZoomLevel() : 1.0;
}

ExportPreviewBackground ExportSheetPreviewViewBaseTypeView::previewBackgroundMode() const {
  return m_exportSheetPreviewView ? m_exportSheetPreviewView->currentBackgroundMode() : ExportPreviewBackground::Canvas;
}

// The rectangle of the picture within the widget; painting, centring and the zoom code all take it
// from here. Its corner is rounded to whole pixels, 150.5 becoming 151, while its size may keep a
// fraction.
QRectF ExportSheetPreviewViewBaseTypeView::contentRect() const {
  const QSizeF size = sizeOfContentToDisplay();
  QRectF r = OVGeometryHelper::centerRect(QRectF(QPointF(0, 0), size), QRectF(rect()));
  r.moveTopLeft(QPointF(std::round(float(r.x())), std::round(float(r.y()))));
  return r;
}

// The widget sizes itself, since the scroll area is set not to. It takes the content plus 32
// pixels of margin, but at least the viewport: content 300.4 wide asks for 301 + 32 = 333 and gets
// 800 in a viewport of 800.
void ExportSheetPreviewViewBaseTypeView::updateFrame() {
  const QSizeF content = sizeOfContentToDisplay();
  QScrollArea* scroll = m_exportSheetPreviewView ? m_exportSheetPreviewView->scrollView() : nullptr;
  const QSize visible = scroll ? scroll->viewport()->size() : QSize();
  resize(int(std::max(std::ceil(content.width()) + 32, double(visible.width()))), int(std::max(std::ceil(content.height()) + 32, double(visible.height()))));
  update();
}

void ExportSheetPreviewViewBaseTypeView::zoomLevelDidChange() { updateFrame(); }
void ExportSheetPreviewViewBaseTypeView::frameDidChange() { updateFrame(); }

void ExportSheetPreviewViewBaseTypeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF content = contentRect();
  // The background lies behind the picture only, not behind the margins.
  switch (previewBackgroundMode()) {
    case ExportPreviewBackground::Canvas:
      p.fillRect(
          content,
          ECAppearanceHelper::sharedAppearanceHelper()->canvasBackgroundColorWithPatternBlendedWithColor(QColor()));
      break;
    case ExportPreviewBackground::White:
      p.fillRect(content, Qt::white);
      break;
    case ExportPreviewBackground::Gray:
      p.fillRect(content, Qt::gray);
      break;
    case ExportPreviewBackground::Black:
      p.fillRect(content, Qt::black);
      break;
  }
  drawContentInContext(p);
}

// --- Bitmaps ----------------------------------------------------------------------------------------------------------

bool ExportSheetPreviewViewBitmapImageTypeView::canDisplayJob(const ECExportJobRef& job) {
  // Covers the kinds that have a picture reader, so adding one to that table also makes its jobs
  // show up here.
  return job && ExportPreviewReaders::pictureReaderForKind(job->previewKind());
}

void ExportSheetPreviewViewBitmapImageTypeView::reloadDataFromJob(const ECExportJobRef& copy) {
  // Path and reader are fetched before the worker starts, so the worker needs neither the job nor
  // the view.
  const QString path = copy->temporaryResultPathForPreview();
  const ExportPreviewReaders::Reader read = ExportPreviewReaders::pictureReaderForKind(copy->previewKind());
  if (!read) {
    readDidFinish(false);
    return;
  }
  std::function<Picture()> work = [read, path] { return read(path); };
  QPointer<ExportSheetPreviewViewBitmapImageTypeView> self(this);
  readInBackground(std::move(work), [self](const Picture& picture) {
    if (!self) return;
    // A failed read drops the old image too, so no outdated result stays on show.
    self->m_loadedImage = picture.ok() ? picture.image : QImage();
    self->readDidFinish(picture.ok() && !picture.image.isNull());
  });
}

void ExportSheetPreviewViewBitmapImageTypeView::forceRemoveDataBecauseOfPreviousError() {
  m_loadedImage = QImage();
  update();
}

void ExportSheetPreviewViewBitmapImageTypeView::zoomLevelDidChange() {
  ExportSheetPreviewViewBaseTypeView::zoomLevelDidChange();
  update();
}

QSizeF ExportSheetPreviewViewBitmapImageTypeView::sizeOfContentToDisplay() const {
  if (m_loadedImage.isNull()) return QSizeF();
  // One image pixel counts as one widget unit at 100 %: an image of 800 × 600 at 50 % takes 400 ×
  // 300.
  return QSizeF(m_loadedImage.size()) * currentZoomLevel();
}

void ExportSheetPreviewViewBitmapImageTypeView::drawContentInContext(QPainter& painter) {
  if (m_loadedImage.isNull()) return;
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setOpacity(1.0);
  // Smooths only when shrinking. From 100 % upwards the exported pixels keep their hard edges, so
  // they can be judged one by one.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, currentZoomLevel() < 1.0);
  painter.drawImage(contentRect(), m_loadedImage);
}

void ExportSheetPreviewViewBitmapImageTypeView::teardown() {
  // The image goes first, then the base class cuts the links to job, controller and preview.
  m_loadedImage = QImage();
  ExportSheetPreviewViewBaseTypeView::teardown();
}

// --- Vector pages -----------------------------------------------------------------------------------------------------

void ExportSheetPreviewViewVectorTypeView::reloadDataFromJob(const ECExportJobRef& copy) {
  const QString path = copy->temporaryResultPathForPreview();
  QPointer<ExportSheetPreviewViewVectorTypeView> self(this);
  // The page and its size first; the drawing at the current zoom follows.
  readInBackground([reader = reader(), path] { return reader(path); }, [self](const Picture& picture) {
    if (!self) return;
    if (!picture.ok()) {
      self->m_data.clear();
      self->m_rendered = QImage();
      self->readDidFinish(false);
      return;
    }
    // Data and size must be in place before redraw(), which works out its pixels from them. The
    // earlier drawing stays until the new one arrives, and readDidFinish() runs only then.
    self->m_data = picture.data;
    self->m_naturalSize = picture.naturalSize;
    self->redraw();
  });
}

void ExportSheetPreviewViewVectorTypeView::redraw() {
  // Nothing has been read yet, or the last result failed; a zoom change then has nothing to draw.
  if (m_data.isEmpty()) return;
  // Draws in device pixels to be sharp on dense screens: a page of 600 × 800 points at 200 % and
  // device scale 2 asks for 2400 × 3200 pixels, unless maxRenderSide cuts that down.
  const QSize pixels = drawingPixels(sizeOfContentToDisplay(), devicePixelRatioF(), maxRenderSide);
  const QByteArray data = m_data;
  QPointer<ExportSheetPreviewViewVectorTypeView> self(this);
  auto work = [draw = drawer(), data, pixels] { return draw(data, pixels); };
  readInBackground(work, [self](const Picture& picture) {
    if (!self) return;
    self->m_rendered = picture.image;
    // Data that could not be drawn is dropped, so later zoom changes do not try it again.
    if (!picture.ok()) self->m_data.clear();
    self->readDidFinish(picture.ok());
  });
}

void ExportSheetPreviewViewVectorTypeView::forceRemoveDataBecauseOfPreviousError() {
  m_data.clear();
  m_rendered = QImage();
  update();
}

void ExportSheetPreviewViewVectorTypeView::zoomLevelDidChange() {
  // The view takes its new size at once and shows the old drawing stretched to it, until redraw()
  // delivers one made for this zoom.
  ExportSheetPreviewViewBaseTypeView::zoomLevelDidChange();
  redraw();
}

void ExportSheetPreviewViewVectorTypeView::drawContentInContext(QPainter& painter) {
  if (m_rendered.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The drawing is in device pixels and perhaps reduced, so it is fitted to the content's
  // rectangle and not drawn at its own size.
  painter.drawImage(contentRect(), m_rendered);
}

void ExportSheetPreviewViewVectorTypeView::teardown() {
  m_data.clear();
  m_rendered = QImage();
  ExportSheetPreviewViewBaseTypeView::teardown();
}

bool ExportSheetPreviewViewPDFImageTypeView::canDisplayJob(const ECExportJobRef& job) {
  return hasPreviewKind(job, "pdf");
}

QSizeF ExportSheetPreviewViewPDFImageTypeView::sizeOfContentToDisplay() const {
  // A known page size is enough, even before a drawing exists: redraw() needs this size to make
  // the first one.
  if (!hasContent() && naturalSize().isEmpty()) return QSizeF();
  return naturalSize() * currentZoomLevel();
}

ExportSheetPreviewViewVectorTypeView::Reader ExportSheetPreviewViewPDFImageTypeView::reader() const { return &ExportPreviewReaders::readPDF; }

ExportSheetPreviewViewVectorTypeView::Drawer ExportSheetPreviewViewPDFImageTypeView::drawer() const {
  return &drawnPage<&ExportPreviewReaders::renderPDF>;
}

bool ExportSheetPreviewViewSVGImageTypeView::canDisplayJob(const ECExportJobRef& job) {
  return hasPreviewKind(job, "svg");
}

QSizeF ExportSheetPreviewViewSVGImageTypeView::sizeOfContentToDisplay() const {
  ExportSheetPreviewView* preview = exportSheetPreviewView();
  ExportSheet* sheet = preview ? preview->exportSheet() : nullptr;
  // The natural size read from the SVG serves here only as the sign that one has been loaded.
  if (!sheet || !sheet->document() || !job() || naturalSize().isEmpty()) return QSizeF();
  // The size shown comes from the document, not from the file: a document of 400 × 300 with a zoom
  // factor of 2, previewed at 50 %, takes 400 × 300.
  return sheet->document()->objectsContainer()->size() * job()->zoomFactor() * currentZoomLevel();
}

ExportSheetPreviewViewVectorTypeView::Reader ExportSheetPreviewViewSVGImageTypeView::reader() const { return &ExportPreviewReaders::readSVG; }

ExportSheetPreviewViewVectorTypeView::Drawer ExportSheetPreviewViewSVGImageTypeView::drawer() const {
  return &drawnPage<&ExportPreviewReaders::renderSVG>;
}

// --- Preview view -------------------------------------------------------------------------------------------------------

ExportSheetPreviewView::ExportSheetPreviewView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ExportSheetPreviewView"));
  m_scrollView = new QScrollArea(this);
  m_scrollView->setObjectName(QStringLiteral("scrollView"));
  // The type views set their own size in updateFrame(); a resizable scroll area would interfere
  // with that.
  m_scrollView->setWidgetResizable(false);
  m_scrollView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_zoomPopupButton = new QComboBox(this);
  m_zoomPopupButton->setObjectName(QStringLiteral("zoomPopupButton"));
  // The percentage is also stored as the item's data, which the zoom code reads, so the label's
  // wording can change freely.
  for (int percent : {25, 50, 75, 100, 150, 200, 400, 800}) m_zoomPopupButton->addItem(QStringLiteral("%1 %").arg(percent), percent);
  m_zoomPopupButton->setCurrentIndex(m_zoomPopupButton->findData(100));
  m_backgroundModePopupButton = new QComboBox(this);
  m_backgroundModePopupButton->setObjectName(QStringLiteral("backgroundModePopupButton"));
  using B = ExportPreviewBackground;
  m_backgroundModePopupButton->addItem(Localized("_ExportSheetPreviewView_BackgroundCanvas"), int(B::Canvas));
  m_backgroundModePopupButton->addItem(Localized("_ExportSheetPreviewView_BackgroundWhite"), int(B::White));
  m_backgroundModePopupButton->addItem(Localized("_ExportSheetPreviewView_BackgroundGray"), int(B::Gray));
  m_backgroundModePopupButton->addItem(Localized("_ExportSheetPreviewView_BackgroundBlack"), int(B::Black));
  m_fileSizeLabel = new QLabel(this);
  m_fileSizeLabel->setObjectName(QStringLiteral("fileSizeLabel"));
  m_fileSizeLabel->hide();
  // The activated signal comes from the user's choice and not from setCurrentIndex(), so selecting
  // a job's settings in setJobToPreview() does not write them back to the job.
  connect(m_zoomPopupButton, &QComboBox::activated, this, [this] { zoomPopupDidChange(); });
  connect(m_backgroundModePopupButton, &QComboBox::activated, this, [this] { backgroundPopupDidChange(); });
  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(Localized("_ExportSheetPreviewView_Zoom"), this));
  bar->addWidget(m_zoomPopupButton);
  bar->addSpacing(12);
  bar->addWidget(new QLabel(Localized("_ExportSheetPreviewView_Background"), this));
  bar->addWidget(m_backgroundModePopupButton);
  bar->addStretch();
  bar->addWidget(m_fileSizeLabel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_scrollView, 1);
  layout->addLayout(bar);
  m_zoomPopupButton->setEnabled(false);
  m_backgroundModePopupButton->setEnabled(false);
}

ExportSheetPreviewView::~ExportSheetPreviewView() { teardown(); }

// Listed in the order in which updateTypeView() tries them.
QStringList ExportSheetPreviewView::availableTypeViewClasses() {
  return {QStringLiteral("ExportSheetPreviewViewBitmapImageTypeView"), QStringLiteral("ExportSheetPreviewViewPDFImageTypeView"),
          QStringLiteral("ExportSheetPreviewViewSVGImageTypeView")};
}

void ExportSheetPreviewView::setJobToPreview(const ECExportJobRef& job) {
  if (m_tornDown) return;
  m_jobToPreview = job;
  if (job) {
    // Rounds because a factor times 100 may fall just beside a whole number. A factor that is not
    // on offer, such as 0.6, finds no entry for 60 and shows 100 %, while the job keeps its own
    // value.
    const int percent = int(std::lround(job->previewZoomFactor() * 100));
    const int zoomIndex = m_zoomPopupButton->findData(percent);
    m_zoomPopupButton->setCurrentIndex(zoomIndex >= 0 ? zoomIndex : m_zoomPopupButton->findData(100));
    const int backgroundIndex = m_backgroundModePopupButton->findData(job->previewBackgroundMode());
    // An unknown background number selects the first entry, the canvas.
    m_backgroundModePopupButton->setCurrentIndex(backgroundIndex >= 0 ? backgroundIndex : 0);
  }
  m_zoomPopupButton->setEnabled(bool(job));
  m_backgroundModePopupButton->setEnabled(bool(job));
  // Comes after the pop-ups are set, because the new type view takes its zoom and background from
  // them.
  updateTypeView();
}

void ExportSheetPreviewView::updateTypeView() {
  // Takes the view out of the scroll area first, so that ownership returns here and the area does
  // not delete it as well.
  if (m_scrollView->widget()) m_scrollView->takeWidget();
  setByteFileSizeToDisplay(0);
  if (m_currentTypeView) {
    // The object lives on until the event loop deletes it, so teardown() ends its render, reads
    // and job calls right away.
    m_currentTypeView->teardown();
    m_currentTypeView->deleteLater();
    m_currentTypeView = nullptr;
    // Its render will not report its end.
    if (m_exportSheet) {
      m_exportSheet->setProgressForPreview(-1);
      m_exportSheet->setProgressLabelForPreview(QString());
    }
  }
  if (!m_jobToPreview) return;
  const QRect frame(QPoint(0, 0), m_scrollView->viewport()->size());
  ExportSheetPreviewViewBaseTypeView* view = nullptr;
  if (ExportSheetPreviewViewBitmapImageTypeView::canDisplayJob(m_jobToPreview)) {
    view = new ExportSheetPreviewViewBitmapImageTypeView(frame, m_jobToPreview, this);
  } else if (ExportSheetPreviewViewPDFImageTypeView::canDisplayJob(m_jobToPreview)) {
    view = new ExportSheetPreviewViewPDFImageTypeView(frame, m_jobToPreview, this);
  } else if (ExportSheetPreviewViewSVGImageTypeView::canDisplayJob(m_jobToPreview)) {
    view = new ExportSheetPreviewViewSVGImageTypeView(frame, m_jobToPreview, this);
  }
  // Without a job, or with a kind that none of the three can show, the scroll area stays empty.
  if (!view) return;
  // The view is registered and placed before the first render starts; updateFrame() needs the
  // viewport for its least size.
  m_currentTypeView = view;
  m_scrollView->setWidget(view);
  view->updateFrame();
  view->reload();
}

void ExportSheetPreviewView::setByteFileSizeToDisplay(qint64 bytes) {
  // Zero stands for "no result", so the label disappears instead of showing an empty size.
  if (bytes < 1) {
    m_fileSizeLabel->hide();
    return;
  }
  // Counts in thousands: 1,500,000 bytes read as 1.5 MB, with the separator of the user's locale.
  m_fileSizeLabel->setText(QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat));
  m_fileSizeLabel->show();
}

void ExportSheetPreviewView::zoomPopupDidChange() {
  if (!m_jobToPreview) return;
  // The point of the picture in the middle of the view stays there, as zooming does everywhere else.
  QScrollBar* h = m_scrollView->horizontalScrollBar();
  QScrollBar* v = m_scrollView->verticalScrollBar();
  const QSizeF visible = m_scrollView->viewport()->size();
  std::optional<QPointF> middle;
  if (m_currentTypeView && m_currentTypeView->hasContent()) {
    const QRectF before = m_currentTypeView->contentRect();
    if (before.width() > 0 && before.height() > 0) {
      middle = QPointF((h->value() + visible.width() / 2 - before.x()) / before.width(), (v->value() + visible.height() / 2 - before.y()) / before.height());
    }
  }
  // Stored in the job, so the same zoom is selected when the job is previewed again; 150 becomes
  // 1.5.
  m_jobToPreview->setPreviewZoomFactor(m_zoomPopupButton->currentData().toInt() * 0.01);
  if (!m_currentTypeView) return;
  // Must come before the scroll bars are set: they cut off values outside their range, and the
  // range follows the view's size.
  m_currentTypeView->zoomLevelDidChange();
  if (middle) {
    const QRectF after = m_currentTypeView->contentRect();
    const QSizeF shown = m_scrollView->viewport()->size();  // scroll bars may have come or gone
    h->setValue(int(std::lround(after.x() + middle->x() * after.width() - shown.width() / 2)));
    v->setValue(int(std::lround(after.y() + middle->y() * after.height() - shown.height() / 2)));
  }
}

void ExportSheetPreviewView::backgroundPopupDidChange() {
  if (!m_jobToPreview) return;
  // Kept in the job like the zoom, for the next time it is shown.
  m_jobToPreview->setPreviewBackgroundMode(m_backgroundModePopupButton->currentData().toInt());
  if (m_currentTypeView) m_currentTypeView->backgroundModeDidChange();
}

// The pop-up, not the job, is what the type views measure and draw by.
double ExportSheetPreviewView::currentZoomLevel() const { return m_zoomPopupButton->currentData().toInt() * 0.01; }

// The pop-up offers only the four backgrounds, so its number is always one of them.
ExportPreviewBackground ExportSheetPreviewView::currentBackgroundMode() const {
  return ExportPreviewBackground(m_backgroundModePopupButton->currentData().toInt());
}

void ExportSheetPreviewView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The type view must grow with the viewport, as it fills at least that area.
  if (m_currentTypeView) m_currentTypeView->frameDidChange();
}

void ExportSheetPreviewView::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  // Cleared first, so nothing reports to the sheet while the type view is taken down.
  m_exportSheet = nullptr;
  m_jobToPreview.reset();
  if (m_currentTypeView) {
    // Links are cut, then the view leaves the scroll area, then it is deleted at once. Unlike in
    // updateTypeView(), nothing is left for the event loop, which may not run again for this
    // object.
    m_currentTypeView->teardown();
    if (m_scrollView->widget() == m_currentTypeView) m_scrollView->takeWidget();
    delete m_currentTypeView.data();
  }
}
