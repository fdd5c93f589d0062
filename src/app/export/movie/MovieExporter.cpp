/*
 * Runs a movie export as a sequence of steps: begin() corrects the settings, checks them and
 * starts the writer, renderNextFrame() draws one frame and passes it on, and finish() completes or
 * cancels the file. exportToPath() loops over these steps, while startExportToPath() spreads them
 * over turns of the event loop. A non-null m_run means that an export is running, and m_isCanceled
 * is looked at between frames. Errors go through fail() before finish(), so the delegate hears of
 * the error first and of the end after it.
 */
#include "MovieExporter.h"

#include "ECCompositor.h"
#include "ECObjectsContainer.h"
#include "ECTimelineManager.h"
#include "Localized.h"
#include "ValueDescription.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The GIF writer uses the same domain with code 10, so codes added here must stay clear of it.
inline const QString kErrorDomain = QStringLiteral("MovieExporter");
}  // namespace

// One export in progress.
struct MovieExporter::Run {
  QString path;
  // Frame numbers count from time 0, not from the start time, and last is included.
  int first = 0;
  int last = 0;
  int next = 0;
  // Set by fail(); it keeps finish() away from a writer that is missing or already cancelled.
  bool failed = false;
  bool asynchronous = false;
  // Read once in begin(); an invalid colour stands for a transparent background.
  QColor background;
  // Keeps the asynchronous steps away from an exporter that has gone.
  std::unique_ptr<QObject> context = std::make_unique<QObject>();
};

// zoomFactorInteger has no storage of its own: setting 150 stores 1.5 in m_zoomFactor. Each of the
// two keys names the other as affected, so a change to one counts as a change to both.
const ECClassInfo& MovieExporter::staticClassInfo() {
  using M = MovieExporter;
  const int plain = ECPropertyCopied;
  static const ECClassInfo* info =
      ECClassBuilder<M>("MovieExporter", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<M>(); })
          .field("startTime", &M::m_startTime, {.flags = plain})
          .field("endTime", &M::m_endTime, {.flags = plain})
          .field("framesPerSecond", &M::m_framesPerSecond, {.flags = plain, .defaultValue = 30.0f})
          .field("antiAliasingFactor", &M::m_antiAliasingFactor, {.flags = plain, .defaultValue = 1})
          .field("zoomFactor", &M::m_zoomFactor, {.flags = plain, .defaultValue = 1.0f, .affects = {QStringLiteral("zoomFactorInteger")}})
          .accessor<int>(
              "zoomFactorInteger", [](const M& m) { return m.zoomFactorInteger(); },
              [](M& m, const int& percent) { m.m_zoomFactor = float(percent) * 0.01f; }, {.flags = 0, .affects = {QStringLiteral("zoomFactor")}})
          .field("transparentBackground", &M::m_transparentBackground, {.flags = plain})
          .build();
  return *info;
}

// The copy lets the export move the timeline without touching the caller's container. Without a
// container both times stay 0 and begin() fails with code 2.
MovieExporter::MovieExporter(const ECObjectsContainer* container) {
  if (container) m_container = container->copyContainer();
  if (m_container) {
    ECTimelineManager* timeline = m_container->timelineManager();
    m_startTime = double(float(timeline->earliestPropertyChangeTime()));
    m_endTime = double(float(timeline->latestPropertyChangeTime()));
  }
  m_prepare = [](ECObjectsContainer& c, int, double time) { c.timelineManager()->setCurrentTime(time); };
}

MovieExporter::~MovieExporter() {
  // An export still running is dropped without a word to the delegate. Resetting m_run then
  // destroys the context object, so a step already queued is not called on a destroyed exporter.
  if (m_run && m_writer) m_writer->cancel();
  m_run.reset();
  if (m_container) m_container->teardown();
  teardownSelf();
}

ECOptionalError MovieExporter::canExportMovieForObjectsContainer(const ECObjectsContainer* container) {
  // The latest change has to lie after time 0; a container whose changes are all at 0 is refused,
  // as is a null one.
  if (container && container->timelineManager()->latestPropertyChangeTime() > 0) return std::nullopt;
  ECError e = ECError::make(kErrorDomain, 1, Localized("_MovieExporter_NoFramesToExportFailureTitle"));
  e.localizedFailureReason = QString();
  e.localizedRecoverySuggestion = Localized("_MovieExporter_NoFramesToExportFailureRecovery");
  return e;
}

ECRef<BaseMovieExporterWriter> MovieExporter::movieExporterWriter() const {
  auto lock = lockState();
  return m_writer;
}

void MovieExporter::setMovieExporterWriter(const ECRef<BaseMovieExporterWriter>& writer) {
  auto lock = lockState();
  m_writer = writer;
}

void MovieExporter::setDelegate(MovieExporterDelegateProtocol* delegate) {
  m_delegate = delegate;
  m_delegateObject = dynamic_cast<QObject*>(delegate);
  // Remembers that the delegate was a QObject. If m_delegateObject is null later on, the delegate
  // has been destroyed and the raw pointer must not be used. A delegate of another kind has to be
  // unset by its owner.
  m_delegateIsObject = m_delegateObject;
}

// Only raises a flag, which takes effect between frames or in finish(). begin() lowers it, so a
// call made before the start has no effect.
void MovieExporter::cancelExport() { m_isCanceled = true; }

std::optional<QString> MovieExporter::remainingTimeText(int k, int total) const {
  return remainingTimeText(k, total, double(m_exportStartDate.elapsed()) / 1000.0);
}

std::optional<QString> MovieExporter::remainingTimeText(int k, int total, double elapsed) {
  // k counts finished frames from 1, so with 101 frames the text is missing up to k = 10 and again
  // at 100 and 101.
  if (k < 11 || total - 1 - k < 1) return std::nullopt;
  // For k = 20 of 101 after 21 seconds: 80 * 21 / 21 = 80 seconds, shown as 01:20.
  const double estimate = std::trunc(double(total - 1 - k) * elapsed / double(k + 1));
  const int seconds = int(std::clamp(estimate, 0.0, double(std::numeric_limits<int>::max())));
  return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void MovieExporter::fail(const ECError& error) {
  if (m_run) m_run->failed = true;
  MovieExporterDelegateProtocol* d = (m_delegateIsObject && !m_delegateObject) ? nullptr : m_delegate;
  if (d) d->movieExporter(this, error);
}

// Returns false after reporting the error through fail(); m_run still exists then, and the caller
// has to call finish() to clear it and tell the delegate.
bool MovieExporter::begin(const QString& path) {
  m_exportStartDate.start();
  m_isCanceled = false;
  m_run = std::make_unique<Run>();
  m_run->path = path;
  // Values as the export can use them, stored back so that an editor shows them.
  float fps = m_framesPerSecond;
  // NaN needs its own test, as it would pass both comparisons.
  if (std::isnan(fps) || fps > 200) fps = 200;
  if (fps < 1) fps = 1;
  if (fps != m_framesPerSecond) setFramesPerSecond(fps);
  // The order matters: the end falls back on a start already made finite, and negative times are
  // raised to 0 last. A start of -5 with an end of -7 first gives an end of -4, then 0 for both,
  // which is a single frame. The end is never before the start afterwards.
  if (!std::isfinite(m_startTime)) setStartTime(0);
  if (!std::isfinite(m_endTime)) setEndTime(m_startTime);
  if (m_endTime < m_startTime) setEndTime(m_startTime + 1);
  if (m_startTime < 0) setStartTime(0);
  if (m_endTime < 0) setEndTime(0);
  if (m_antiAliasingFactor != 1 && m_antiAliasingFactor != 2 && m_antiAliasingFactor != 4) {
    // Rounds up to the next factor: 3 becomes 4, anything above 4 becomes 4, and 0 or less becomes
    // 1.
    setAntiAliasingFactor(m_antiAliasingFactor <= 1 ? 1 : (m_antiAliasingFactor <= 2 ? 2 : 4));
  }
  const ECRef<BaseMovieExporterWriter> writer = movieExporterWriter();
  if (!writer || !m_container) {
    fail(ECError::make(kErrorDomain, 2, Localized("_MovieExporter_CouldNotExport"), Localized("_MovieExporter_NoWriter")));
    return false;
  }
  // Refused before the first frame: pictures no writer can hold, and spans of more frames than anyone waits for.
  const QSizeF frame = m_container->size() * double(m_zoomFactor);
  // The negated comparison also catches a NaN zoom. The limit is on the size after zooming; the
  // anti-aliasing factor is not counted.
  if (!(m_zoomFactor > 0) || !std::isfinite(m_zoomFactor) || frame.width() < 1 || frame.height() < 1 || frame.width() > maxFrameSide ||
      frame.height() > maxFrameSide) {
    fail(ECError::make(kErrorDomain, 3, Localized("_MovieExporter_CouldNotExport"),
                       LocalizedFormat("_MovieExporter_FrameTooLarge", int(std::ceil(frame.width())), int(std::ceil(frame.height())), maxFrameSide)));
    return false;
  }
  // Both ends are drawn, hence the + 1: 0 to 2 seconds at 30 fps is frames 0 to 60, so 61 frames.
  const double first = std::trunc(m_startTime * double(fps)), last = std::trunc(m_endTime * double(fps));
  if (last - first + 1 > maxFrames) {
    fail(ECError::make(kErrorDomain, 4, Localized("_MovieExporter_CouldNotExport"), LocalizedFormat("_MovieExporter_TooManyFrames", maxFrames)));
    return false;
  }
  m_run->first = int(first);
  m_run->last = int(last);
  m_run->next = m_run->first;
  m_run->background = m_transparentBackground ? QColor() : m_container->backgroundColor();
  // Set before any frame is added, as the GIF writer works out its delays from this rate.
  writer->setFramesPerSecond(fps);
  ECOptionalError error = writer->startWithURL(QUrl::fromLocalFile(QDir::cleanPath(QDir::current().absoluteFilePath(path))));
  if (!error) error = writer->beginAddingFrames();
  if (error) {
    // beginAddingFrames may fail after startWithURL succeeded, so the writer is reset before the
    // delegate hears of the error.
    writer->cancel();
    fail(*error);
    return false;
  }
  return true;
}

// Returns whether another frame is due. On false, whether done, cancelled or failed, the caller
// goes on to finish().
bool MovieExporter::renderNextFrame() {
  Run& run = *m_run;
  const ECRef<BaseMovieExporterWriter> writer = movieExporterWriter();
  if (m_isCanceled || run.next > run.last) return false;
  const int index = run.next++;
  // With a start time of 1 second at 30 fps the first index is 30, which gives time 1 again.
  const double time = double(float(index) / m_framesPerSecond);
  if (m_prepare) m_prepare(*m_container, index, time);
  QImage image;
  {
    // The compositor works on the exporter's copy, already moved to this frame's time by
    // m_prepare. Both it and the composite are torn down before the writer gets the image.
    ECCompositor compositor(m_container);
    compositor.setZoomFactor(double(m_zoomFactor));
    compositor.setAdditionalImageScaling(double(m_antiAliasingFactor));
    ECImageDescriptor composite = compositor.compositeImageFromObjectRepresentationsOnlyIncludingObjects(std::nullopt, QRectF(), true, run.background, 1.0);
    image = composite.createCGImageRef();
    composite.teardown();
    compositor.teardown();
  }
  if (ECOptionalError error = writer->addFrameWithImage(image, time)) {
    // The partial file goes; the old file at the target stays.
    writer->cancel();
    fail(*error);
    return false;
  }
  // Turns the frame number into a count from 1: with first at 30, frame 30 is number 1.
  const int total = run.last - run.first + 1, done = index - run.first + 1;
  MovieExporterDelegateProtocol* d = (m_delegateIsObject && !m_delegateObject) ? nullptr : m_delegate;
  if (d) d->movieExporter(this, done, total, remainingTimeText(done, total));
  // Checked again because the delegate may have cancelled during the call above. m_run is tested
  // first, as run refers to the object it owns.
  return m_run && !m_isCanceled && run.next <= run.last;
}

void MovieExporter::finish() {
  if (!m_run) return;
  const ECRef<BaseMovieExporterWriter> writer = movieExporterWriter();
  // After a failure there is nothing left to close. Otherwise the cancel flag is looked at even
  // when the last frame has been drawn, so a late cancel still drops the file.
  if (!m_run->failed) {
    if (m_isCanceled) {
      writer->cancel();
    } else if (ECOptionalError error = writer->endAddingFrames()) {
      fail(*error);
    }
  }
  // Cleared before the delegate's last call, so that isExporting() is already false there and a
  // new export can be started from it.
  m_run.reset();
  MovieExporterDelegateProtocol* d = (m_delegateIsObject && !m_delegateObject) ? nullptr : m_delegate;
  if (d) d->movieExporterDidFinish(this);
}

void MovieExporter::exportToPath(const QString& path) {
  // A second start while an export is running is ignored, and the delegate is not told.
  if (m_run) return;
  if (!begin(path)) {
    finish();
    return;
  }
  while (renderNextFrame()) {
  }
  finish();
}

void MovieExporter::startExportToPath(const QString& path) {
  if (m_run) return;
  // begin() runs at once, so errors in the settings or the target reach the delegate, followed by
  // the end, before this call returns.
  if (!begin(path)) {
    finish();
    return;
  }
  m_run->asynchronous = true;
  scheduleNextFrame();
}

void MovieExporter::scheduleNextFrame() {
  // One frame per turn of the event loop: input, painting and Cancel are handled between frames.
  QTimer::singleShot(0, m_run->context.get(), [this] {
    if (!m_run) return;
    const ECObjectRef keep = weak_from_this().lock();  // a delegate may let go of the exporter meanwhile
    // The next step is queued only after this frame is done, so there is never more than one
    // waiting.
    if (renderNextFrame()) scheduleNextFrame();
    else finish();
  });
}

// Each pop-up's tags are the values stored for its titles: 150% stores 150 under
// zoomFactorInteger, which becomes a zoom of 1.5.
QVariantList MovieExporter::propertyEditDictionaries() {
  using D = ECValueDescription;
  // The editor shows higher orders first; the writer's own entries (at most
  // BaseMovieExporterWriter::descriptionOrder) follow these.
  // The frame rate and times are written to the editor's own target, the rest to this exporter.
  QVariantList out{
      D::number(*this, QStringLiteral("framesPerSecond"), 160, "_MovieExporter_FramesPerSecond"),
      D::editor("TimeValueEditor", *this, QStringLiteral("startTime"), 150, "_MovieExporter_StartTime")
          .set(ValueDescriptionKey::SaveToPreferences, false),
      D::editor("TimeValueEditor", *this, QStringLiteral("endTime"), 140, "_MovieExporter_EndTime")
          .set(ValueDescriptionKey::SaveToPreferences, false),
      D::popUp(*this, QStringLiteral("antiAliasingFactor"), 130, "_MovieExporter_AntiAliasingFactor",
               {QStringLiteral("1x"), QStringLiteral("2x"), QStringLiteral("4x")})
          .tags({1, 2, 4})
          .target(*this),
      D::popUp(*this, QStringLiteral("zoomFactorInteger"), 120, "_MovieExporter_ZoomFactor",
               {QStringLiteral("50%"), QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%"),
                QStringLiteral("250%"), QStringLiteral("300%"), QStringLiteral("400%")})
          .tags({50, 100, 150, 200, 250, 300, 400})
          .target(*this),
      D::boolean(*this, QStringLiteral("transparentBackground"), 110, "_MovieExporter_TransparentBackground")
          .target(*this),
  };
  if (const ECRef<BaseMovieExporterWriter> writer = movieExporterWriter()) out += writer->propertyEditDictionaries();
  return out;
}
