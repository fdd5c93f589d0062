#pragma once
// The contract of a movie exporter's writer: it receives the frames of one export, in order, and writes
// them to the export's file. Writers are model objects so that the property editor edits their settings.

#include "ECError.h"
#include "ECObject.h"

#include <QImage>
#include <QUrl>
#include <QVariantList>

class BaseMovieExporterWriter : public ECObject {
  EC_CLASS_INFO
 public:
  BaseMovieExporterWriter();
  ~BaseMovieExporterWriter() override;

  QUrl exportURL() const { return m_exportURL; }
  float framesPerSecond() const { return m_framesPerSecond; }
  void setFramesPerSecond(float fps) { setValueForKey(QStringLiteral("framesPerSecond"), fps); }

  /// Keeps the URL. A writer refuses targets it cannot write.
  virtual ECOptionalError startWithURL(const QUrl& url);
  virtual ECOptionalError beginAddingFrames();
  /// One frame (premultiplied ARGB32) at its time in seconds.
  virtual ECOptionalError addFrameWithImage(const QImage& image, double atTime);
  virtual ECOptionalError endAddingFrames();
  /// Drops what was written; a file that was at the URL before stays as it was.
  virtual void cancel();
  /// The extension the target must have; empty for none.
  virtual QString requiredFileExtension() const;
  /// The writer's settings as value descriptions, ordered at or below descriptionOrder so that they follow
  /// the exporter's own.
  virtual QVariantList propertyEditDictionaries();
  static constexpr int descriptionOrder = 100;

 protected:
  template <class C> friend class ECClassBuilder;
  QUrl m_exportURL;
  float m_framesPerSecond = 30;
};
