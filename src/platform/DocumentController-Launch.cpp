// DocumentController: start-up, the single instance, recovery of autosaved documents, logout and SIGTERM.

#include "ApplicationInstance.h"
#include "AutosaveStore.h"
#include "Document.h"
#include "DocumentController.h"
#include "Localized.h"
#include "WindowActivity.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcEmbloraAutosave)

namespace {
int g_signalFds[2] = {-1, -1};

void onTerminationSignal(int) {
  const char byte = 1;
  if (g_signalFds[0] >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(g_signalFds[0], &byte, 1);
  }
}
}  // namespace

int DocumentController::runApplication(int& argc, char** argv, const std::function<DocumentController*()>& makeController) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Emblora"));
  QApplication::setApplicationName(QStringLiteral("Emblora"));
  QApplication::setApplicationDisplayName(QStringLiteral("Emblora"));
  QGuiApplication::setDesktopFileName(QStringLiteral("emblora"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setQuitOnLastWindowClosed(false);

  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption newInstance(QStringLiteral("new-instance"), QStringLiteral("Do not hand the files to a running Emblora."));
  parser.addOption(newInstance);
  parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Documents to open (paths or file: URIs)."), QStringLiteral("[files...]"));
  parser.process(app);
  const ApplicationInstance::Message request = ApplicationInstance::messageForArguments(parser.positionalArguments(), QDir::currentPath());

  ApplicationInstance instance;
  if (!parser.isSet(newInstance)) {
    if (instance.start(request) == ApplicationInstance::Start::Forwarded) return 0;
  }

  DocumentController* controller = makeController();
  StringTables::load();
  connect(&instance, &ApplicationInstance::messageReceived, controller, [controller](const ApplicationInstance::Message& message) {
    if (message.cmd == QLatin1String("open")) controller->openFilesFromOutside(message.files);
    else controller->handleReopen();
  });
  connect(&app, &QGuiApplication::applicationStateChanged, controller, [controller](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) controller->applicationDidBecomeActive();
    else controller->applicationDidResignActive();
  });
  connect(&app, &QGuiApplication::commitDataRequest, controller, [controller](QSessionManager&) { controller->autosaveAllEditedDocuments(); });
  controller->installTerminationHandlers();

  controller->applicationWillFinishLaunching();
  controller->openFilesFromOutside(request.files);
  controller->adoptRecoveryAutosaves();
  QTimer::singleShot(0, controller, [controller] { controller->applicationDidFinishLaunching(); });
  const int code = app.exec();
  delete controller;
  return code;
}

void DocumentController::openFilesFromOutside(const QStringList& paths) {
  for (const QString& path : paths) openDocumentShowingErrors(QUrl::fromLocalFile(path));
}

void DocumentController::openDocumentShowingErrors(const QUrl& url) {
  openDocumentWithContentsOfURL(url, true, [self = QPointer<DocumentController>(this)](Document*, bool, const ECError& error) {
    if (!self || !error.isError()) return;
    // Shown once the event loop runs (at launch the windows are not up yet).
    QTimer::singleShot(0, self, [self, error] { self->presentOpenError(error); });
  });
}

void DocumentController::handleReopen() {
  bool hasVisibleWindows = false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && WindowActivity::role(w) == WindowActivity::Role::Main) hasVisibleWindows = true;
  }
  if (!applicationShouldHandleReopen(hasVisibleWindows) || !hasVisibleWindows) return;
  QWidget* window = WindowActivity::instance()->mainWindow();
  if (!window) {
    for (Document* d : m_documents) {
      if (d->window() && d->window()->isVisible()) window = d->window();
    }
  }
  if (!window) return;
  window->show();
  window->raise();
  window->activateWindow();
}

int DocumentController::adoptRecoveryAutosaves() {
  AutosaveStore* store = AutosaveStore::shared();
  int adopted = 0;
  for (const QString& session : store->staleSessions()) {
    bool everyCopyKept = true;
    for (const AutosaveStore::Entry& entry : AutosaveStore::entries(session)) {
      const QString type = entry.type.isEmpty() ? defaultType() : entry.type;
      Document* document = makeDocumentOfType(type);
      if (!document) {
        qCWarning(lcEmbloraAutosave) << "no document type" << type << "for the recovery copy" << entry.dataPath;
        continue;
      }
      QFile file(entry.dataPath);
      ECError error;
      if (!file.open(QIODevice::ReadOnly) || !document->readFromData(file.readAll(), type, &error)) {
        qCWarning(lcEmbloraAutosave) << "unreadable recovery copy" << entry.dataPath << error.localizedFailureReason;
        delete document;
        continue;
      }
      document->setFileType(type);
      if (entry.originalUrl.isLocalFile()) {
        document->setFileUrl(entry.originalUrl);
        // The user keeps the recovered edits: saving over the file is not a conflict.
        document->setFileStamp(FileStamp::ofFile(entry.originalUrl.toLocalFile()));
      }
      addDocument(document);
      document->updateChangeCount(ChangeDone);
      if (!document->autosaveNow()) everyCopyKept = false;
      document->showWindows();
      ++adopted;
    }
    if (everyCopyKept) store->removeSession(session);
  }
  return adopted;
}

void DocumentController::installTerminationHandlers() {
  if (g_signalFds[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(g_signalFds[1], &byte, 1);
    terminateWithoutPrompts();
  });
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
}
