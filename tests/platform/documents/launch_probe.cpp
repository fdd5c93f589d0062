// A program on the platform's launch path, for platform-launch: it prints what happens, one line each.
// EMBLORA_PROBE_SETTINGS: the settings file; EMBLORA_PROBE_EDIT=1: edit every document at phase 2;
// EMBLORA_PROBE_QUIT=1: quit right after phase 2.

#include "TextDocument.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace {
// Flushed after each line because output to a pipe is buffered in blocks; a reader gets the line
// at once, and it is not lost if the process is killed.
void say(const QString& line) {
  std::fprintf(stdout, "%s\n", qPrintable(line));
  std::fflush(stdout);
}
}  // namespace

class ProbeController : public DocumentController {
 public:
  ProbeController() {
    // The only type registered, and its factory makes a TextDocument, which is what the static
    // casts below rely on.
    registerDocumentType(EmbloraDocumentMimeType, [] { return new TextDocument; }, true, true, {"emblora"});
  }
  void addDocument(Document* document) override {
    // The base class goes first, so the document is already in the controller's list when its line
    // is printed.
    DocumentController::addDocument(document);
    const QString where = document->fileUrl().isEmpty() ? QStringLiteral("untitled") : QFileInfo(document->fileUrl().toLocalFile()).fileName();
    say(QStringLiteral("add %1 %2").arg(where, static_cast<TextDocument*>(document)->text));
  }
  void applicationWillFinishLaunching() override { say(QStringLiteral("phase1")); }
  void applicationDidFinishLaunching() override {
    say(QStringLiteral("phase2 %1").arg(documents().size()));
    if (qEnvironmentVariable("EMBLORA_PROBE_EDIT") == QLatin1String("1")) {
      for (Document* d : documents()) static_cast<TextDocument*>(d)->edit(QStringLiteral("edited"));
      say(QStringLiteral("edited"));
    }
    // Posted with a zero delay, so the exit happens from the event loop after this hook has
    // returned, and after any edits made above.
    if (qEnvironmentVariable("EMBLORA_PROBE_QUIT") == QLatin1String("1")) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  }
  bool applicationShouldHandleReopen(bool hasVisibleWindows) override {
    say(QStringLiteral("reopen %1").arg(hasVisibleWindows ? "visible" : "none"));
    // The probe only reports the request; the base class still decides what to do about it.
    return DocumentController::applicationShouldHandleReopen(hasVisibleWindows);
  }
};

int main(int argc, char** argv) {
  // Set before the application starts, so that the launch already works with this settings file.
  UserDefaults::setStandardUserDefaultsPath(qEnvironmentVariable("EMBLORA_PROBE_SETTINGS"));
  const int code = DocumentController::runApplication(argc, argv, [] { return new ProbeController; });
  say(QStringLiteral("exit %1").arg(code));
  return code;
}
