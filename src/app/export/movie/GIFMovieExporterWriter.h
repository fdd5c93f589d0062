#pragma once
// Writes the frames of a movie export as an animated GIF (giflib): each frame is encoded as it arrives,
// with a colour map of its own (at most 255 colours, plus one transparent entry for pixels less than half
// opaque), into a new file beside the target that replaces the target only once the file is complete.
// Delays are in hundredths of a second, rounded so that they add up to frames ÷ frame rate.

#include "BaseMovieExporterWriter.h"

#include <memory>

class GIFMovieExporterWriter : public BaseMovieExporterWriter {
  EC_CLASS_INFO
 public:
  GIFMovieExporterWriter();
  ~GIFMovieExporterWriter() override;

  /// Repetitions in the file's NETSCAPE2.0 block: 0 plays forever.
  int animationLoopCount() const { return m_animationLoopCount; }
  void setAnimationLoopCount(int count) { setValueForKey(QStringLiteral("animationLoopCount"), count); }

  /// Refuses a folder.
  ECOptionalError startWithURL(const QUrl& url) override;
  ECOptionalError beginAddingFrames() override;
  ECOptionalError addFrameWithImage(const QImage& image, double atTime) override;
  ECOptionalError endAddingFrames() override;
  void cancel() override;
  QString requiredFileExtension() const override { return QStringLiteral("gif"); }
  QVariantList propertyEditDictionaries() override;
  /// Kept for callers of the design's name: drops the file being written.
  void removeAllImages() { cancel(); }

  /// The delay of frame index (from 0) in hundredths of a second at fps.
  static int delayOfFrame(int index, double fps);

  struct Encoder;

 private:
  template <class C> friend class ECClassBuilder;
  ECError writeError(const QString& reasonKey) const;
  int m_animationLoopCount = 1;
  std::unique_ptr<Encoder> m_encoder;
};
