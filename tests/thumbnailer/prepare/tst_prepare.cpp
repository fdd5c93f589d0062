// The previewer's entry points in a host of their own, which prepares a request before it creates its
// application, as emblora-thumbnailer does. The preparation runs to its end before the application exists
// here, so anything in it that needs the application (fonts, screens, pixmaps) fails or warns; the thumbnail
// must come out as without a preparation.
#include "EmbloraThumbnailPlugin.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {
QStringList g_messages;
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) g_messages << message;
}

int check(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "FAIL: %s\n", what);
  return ok ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  qInstallMessageHandler(collect);
  const QByteArray input = EMBLORA_SOURCE_DIR "/tests/core/archive/data/sample-v1.emblora";
  const QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray prepared = dir + "/prepared.png", plain = dir + "/plain.png";
  EmbloraThumbnailRequest request{input.constData(), prepared.constData(), 64, 0, nullptr};
  PrepareThumbnailForURL(&request);
  // Long enough for the preparation's threads to have done all they do before an application exists.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  QGuiApplication app(argc, argv);
  int failures = check(GenerateThumbnailForURL(&request) == EmbloraThumbnailOK, "the prepared request is drawn");
  EmbloraThumbnailRequest again{input.constData(), plain.constData(), 64, 0, nullptr};
  failures += check(GenerateThumbnailForURL(&again) == EmbloraThumbnailOK, "an unprepared request is drawn");
  const QImage a(QString::fromUtf8(prepared)), b(QString::fromUtf8(plain));
  failures += check(!a.isNull() && a.width() <= 64 && a.height() <= 64 && std::max(a.width(), a.height()) == 64, "fitted into 64");
  failures += check(a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32), "same pixels either way");
  for (const QString& m : g_messages) std::fprintf(stderr, "message: %s\n", qPrintable(m));
  failures += check(g_messages.isEmpty(), "no warnings");
  return failures == 0 ? 0 : 1;
}
