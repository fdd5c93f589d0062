#pragma once
// Renders the animation of an objects container frame by frame, from a copy of it, between a start and an
// end time, and hands the frames to a writer (GIFMovieExporterWriter). No command of the application makes
// one yet: hosts create it, set a writer and either run exportToPath() or hand it to MovieExporterSavePanel,
// which runs it one frame per event-loop turn. The exporter and its writer are model objects, so that a
// property editor edits them from propertyEditDictionaries().

#include "BaseMovieExporterWriter.h"
#include "ECError.h"
#include "ECObject.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ECObjectsContainer;
class MovieExporter;

class MovieExporterDelegateProtocol {
 public:
  virtual ~MovieExporterDelegateProtocol() = default;
  /// After the k-th frame (k from 1) of total; the remaining time as "mm:ss" once it can be estimated.
  virtual void movieExporter(MovieExporter* exporter, int didRenderFrame, int ofTotalFrames, const std::optional<QString>& andETATimeString) = 0;
  virtual void movieExporter(MovieExporter* exporter, const ECError& didFailWithError) = 0;
  /// The export ended (written, cancelled or failed); the asynchronous run's last call.
  virtual void movieExporterDidFinish(MovieExporter* exporter) {}
};

class MovieExporter : public ECObject {
  EC_CLASS_INFO
 public:
  /// Makes its own copy of container, whose timeline gives the start and end times.
  explicit MovieExporter(const ECObjectsContainer* container = nullptr);
  ~MovieExporter() override;

  /// "MovieExporter" 1 when nothing of container is animated.
  static ECOptionalError canExportMovieForObjectsContainer(const ECObjectsContainer* container);

  ECRef<ECObjectsContainer> objectsContainer() const { return m_container; }
  double startTime() const { return m_startTime; }
  void setStartTime(double seconds) { setValueForKey(QStringLiteral("startTime"), seconds); }
  double endTime() const { return m_endTime; }
  void setEndTime(double seconds) { setValueForKey(QStringLiteral("endTime"), seconds); }
  float framesPerSecond() const { return m_framesPerSecond; }
  void setFramesPerSecond(float fps) { setValueForKey(QStringLiteral("framesPerSecond"), fps); }
  /// Supersampling of each frame: 1, 2 or 4.
  int antiAliasingFactor() const { return m_antiAliasingFactor; }
  void setAntiAliasingFactor(int factor) { setValueForKey(QStringLiteral("antiAliasingFactor"), factor); }
  float zoomFactor() const { return m_zoomFactor; }
  void setZoomFactor(float zoom) { setValueForKey(QStringLiteral("zoomFactor"), zoom); }
  /// The zoom as a whole percentage.
  int zoomFactorInteger() const { return int(m_zoomFactor * 100); }
  void setZoomFactorInteger(int percent) { setValueForKey(QStringLiteral("zoomFactorInteger"), percent); }
  bool transparentBackground() const { return m_transparentBackground; }
  void setTransparentBackground(bool on) { setValueForKey(QStringLiteral("transparentBackground"), on); }

  ECRef<BaseMovieExporterWriter> movieExporterWriter() const;
  void setMovieExporterWriter(const ECRef<BaseMovieExporterWriter>& writer);
  MovieExporterDelegateProtocol* delegate() const { return m_delegate; }
  /// Not owned; a QObject delegate is let go of when it is destroyed.
  void setDelegate(MovieExporterDelegateProtocol* delegate);

  /// Puts the exporter's copy at a frame's time before it is drawn. The default sets the copy's timeline
  /// to the time; tests replace it.
  using FramePreparation = std::function<void(ECObjectsContainer& container, int frameIndex, double time)>;
  void setFramePreparation(FramePreparation prepare) { m_prepare = std::move(prepare); }

  /// Runs the whole export before it returns.
  void exportToPath(const QString& path);
  /// Starts the export and renders one frame per event-loop turn; the delegate hears of the end.
  void startExportToPath(const QString& path);
  bool isExporting() const { return bool(m_run); }
  /// The running export stops before its next frame; its partial file is dropped.
  void cancelExport();
  /// The text after framesDone of total frames took elapsed seconds: none for the first ten frames and the
  /// last two; else "mm:ss" of (total − 1 − framesDone) × elapsed ÷ (framesDone + 1), minutes not capped.
  static std::optional<QString> remainingTimeText(int framesDone, int total, double elapsed);
  bool isCanceled() const { return m_isCanceled; }

  /// The exporter's value descriptions followed by the writer's.
  QVariantList propertyEditDictionaries();

  /// The frame count of the current settings (after the clamps), for hosts that show it.
  static constexpr int maxFrames = 100000;
  static constexpr int maxFrameSide = 15000;

  struct Run;

 private:
  template <class C> friend class ECClassBuilder;
  bool begin(const QString& path);
  bool renderNextFrame();
  void finish();
  void fail(const ECError& error);
  void scheduleNextFrame();
  std::optional<QString> remainingTimeText(int framesDone, int total) const;

  ECRef<ECObjectsContainer> m_container;
  double m_startTime = 0;
  double m_endTime = 0;
  float m_framesPerSecond = 30;
  int m_antiAliasingFactor = 1;
  float m_zoomFactor = 1;
  bool m_transparentBackground = false;
  ECRef<BaseMovieExporterWriter> m_writer;
  MovieExporterDelegateProtocol* m_delegate = nullptr;
  QPointer<QObject> m_delegateObject;
  bool m_delegateIsObject = false;
  bool m_isCanceled = false;
  QElapsedTimer m_exportStartDate;
  FramePreparation m_prepare;
  std::unique_ptr<Run> m_run;
};
