/*
 * Supplies the neutral base for frame writers: each step reports success by returning no error,
 * and a subclass overrides the steps it needs. Only startWithURL keeps anything, the target.
 */
#include "BaseMovieExporterWriter.h"

const ECClassInfo& BaseMovieExporterWriter::staticClassInfo() {
  using W = BaseMovieExporterWriter;
  // Built once, on the first call. The key must match the one setFramesPerSecond uses, and the
  // default repeats the member's initial 30.
  static const ECClassInfo* info = ECClassBuilder<W>("BaseMovieExporterWriter", &ECObject::staticClassInfo())
                                       .factory([] { return std::make_shared<W>(); })
                                       .field("framesPerSecond", &W::m_framesPerSecond, {.flags = ECPropertyCopied, .defaultValue = 30.0f})
                                       .build();
  return *info;
}

BaseMovieExporterWriter::BaseMovieExporterWriter() = default;
BaseMovieExporterWriter::~BaseMovieExporterWriter() { teardownSelf(); }

ECOptionalError BaseMovieExporterWriter::startWithURL(const QUrl& url) {
  // An override that doesn't call this leaves exportURL() empty unless it sets the member itself.
  m_exportURL = url;
  return std::nullopt;
}

ECOptionalError BaseMovieExporterWriter::beginAddingFrames() { return std::nullopt; }

ECOptionalError BaseMovieExporterWriter::addFrameWithImage(const QImage&, double) { return std::nullopt; }

ECOptionalError BaseMovieExporterWriter::endAddingFrames() { return std::nullopt; }

void BaseMovieExporterWriter::cancel() {}

QString BaseMovieExporterWriter::requiredFileExtension() const { return {}; }

QVariantList BaseMovieExporterWriter::propertyEditDictionaries() { return {}; }
