// DocumentController: start-up, the single instance, recovery of autosaved documents, logout and SIGTERM.

#include "Alert.h"
#include "ApplicationInstance.h"
#include "AutosaveStore.h"
#include "Document.h"
#include "DocumentController.h"
#include "ECSaveTemporaries.h"
#include "Localized.h"
#include "MenuSupport.h"
#include "WindowActivity.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

// Takes the application from its command line to its exit code and carries unsaved work over a
// crash, a logout or SIGTERM. runApplication hands its files to an instance that is already
// running, or else makes the controller, opens the files, adopts recovery copies and enters the
// event loop. Requests from later launches arrive as messages and end in openFilesFromOutside or
// handleReopen. SIGTERM travels through a socket pair from the signal handler to a notifier in the
// event loop, where the edited documents can be autosaved before the quit.
Q_DECLARE_LOGGING_CATEGORY(lcEmbloraAutosave)

namespace {
// The signal handler writes to element 0 and the notifier reads from element 1. While they are -1
// there is no pair, and the handler writes nothing.
int g_signalFds[2] = {-1, -1};

// What saves of the recent documents left beside them when a run was killed, removed on a worker: a folder on
// a slow or vanished network mount must not hold up the start.
void removeTemporariesOfKilledSaves(const QList<QUrl>& recent) {
  QStringList paths;
  for (const QUrl& url : recent) paths << url.toLocalFile();
  // The worker gets its own copy of the paths and nothing of the controller, which may be gone
  // before a slow mount answers.
  QThreadPool::globalInstance()->start([paths] {
    for (const QString& path : paths) ECSaveTemporaries::removeStale(path);
  });
}

// Runs in signal context, where only async-signal-safe calls such as write() are allowed: no Qt,
// no allocation, no locks. The byte only wakes the notifier; its value is not looked at.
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
  QApplication::setStyle(createApplicationStyle());
  // Closing the last window leaves the application running, so ending it takes an explicit quit
  // through the controller.
  QApplication::setQuitOnLastWindowClosed(false);

  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption newInstance(QStringLiteral("new-instance"), Localized("_Launch_NewInstanceOption"));
  parser.addOption(newInstance);
  parser.addPositionalArgument(QStringLiteral("files"), Localized("_Launch_FilesArgument"), QStringLiteral("[files...]"));
  // process() answers --help, --version and unknown options by printing and exiting the process,
  // so nothing below runs for them.
  parser.process(app);
  // The current folder goes in with the arguments because a relative name means a file in this
  // process's folder, which the receiving instance need not share.
  const ApplicationInstance::Message request = ApplicationInstance::messageForArguments(parser.positionalArguments(), QDir::currentPath());

  ApplicationInstance instance;
  // With --new-instance start() is not called, so the files open in this process even while
  // another instance runs.
  if (!parser.isSet(newInstance)) {
    if (instance.start(request) == ApplicationInstance::Start::Forwarded) return 0;
  }

  DocumentController* controller = makeController();
  StringTables::load();
  // Any command other than "open" counts as a plain second launch and brings a window forward.
  connect(&instance, &ApplicationInstance::messageReceived, controller, [controller](const ApplicationInstance::Message& message) {
    if (message.cmd == QLatin1String("open")) controller->openFilesFromOutside(message.files);
    else controller->handleReopen();
  });
  // Inactive, hidden and suspended all count as resigning, so applicationDidResignActive can be
  // called several times in a row.
  connect(&app, &QGuiApplication::applicationStateChanged, controller, [controller](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) controller->applicationDidBecomeActive();
    else controller->applicationDidResignActive();
  });
  // At logout the edited documents only get recovery copies; no prompt is shown and the user's
  // files are not written.
  connect(&app, &QGuiApplication::commitDataRequest, controller, [controller](QSessionManager&) { controller->autosaveAllEditedDocuments(); });
  controller->installTerminationHandlers();

  controller->applicationWillFinishLaunching();
  controller->openFilesFromOutside(request.files);
  controller->adoptRecoveryAutosaves();
  removeTemporariesOfKilledSaves(controller->recentDocumentURLs());
  // Runs once the event loop starts, when the files of the command line and the recovered
  // documents are already in the controller's list.
  QTimer::singleShot(0, controller, [controller] { controller->applicationDidFinishLaunching(); });
  const int code = app.exec();
  // Deleted by hand while app and instance, which live on the stack, still exist: windows and
  // timers need the application object.
  delete controller;
  return code;
}

void DocumentController::openFilesFromOutside(const QStringList& paths) {
  for (const QString& path : paths) openDocumentShowingErrors(QUrl::fromLocalFile(path));
}

void DocumentController::openDocumentShowingErrors(const QUrl& url) {
  // The error is copied into the timer's lambda because the completion's reference does not
  // outlive the call.
  openDocumentWithContentsOfURL(url, true, [self = QPointer<DocumentController>(this)](Document*, bool, const ECOptionalError& failed) {
    if (!self || !failed) return;
    // Shown once the event loop runs (at launch the windows are not up yet).
    QTimer::singleShot(0, self, [self, error = *failed] { self->presentOpenError(error); });
  });
}

// The hook is asked in every case and can stop the default by returning false. With no visible
// main window nothing more happens here, so opening something is then up to the hook.
void DocumentController::handleReopen() {
  bool hasVisibleWindows = false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && WindowActivity::role(w) == WindowActivity::Role::Main) hasVisibleWindows = true;
  }
  if (!applicationShouldHandleReopen(hasVisibleWindows) || !hasVisibleWindows) return;
  QWidget* window = WindowActivity::instance()->mainWindow();
  if (!window) {
    // The loop does not stop at the first match, so the visible document added last wins: with A,
    // B and a hidden C, B comes forward.
    for (Document* d : m_documents) {
      if (d->window() && d->window()->isVisible()) window = d->window();
    }
  }
  if (!window) return;
  window->show();
  window->raise();
  window->activateWindow();
}

namespace {
// The document read from a recovery copy, or null with why.
Document* openRecoveryCopy(DocumentController* controller, const AutosaveStore::Entry& entry, QString* why) {
  // A copy without its description is known by its contents.
  QString type = entry.type;
  if (type.isEmpty()) type = controller->typeForContentsOfURL(QUrl::fromLocalFile(entry.dataPath));
  if (type.isEmpty()) type = controller->defaultType();
  Document* document = controller->makeDocumentOfType(type);
  if (!document) {
    *why = Localized("_DocumentController_UnknownType");
    return nullptr;
  }
  QFile file(entry.dataPath);
  // The size is checked before readAll, so an oversized copy is not loaded into memory. Whether
  // the file is open then tells the two failures apart.
  if (!file.open(QIODevice::ReadOnly) || file.size() > ECLimits::maxPackageBytes) {
    *why = file.isOpen() ? Localized("_Recovery_CopyTooLarge") : file.errorString();
    delete document;
    return nullptr;
  }
  // Uses readFromData and not readFromUrl, which would record the recovery copy's stamp as that of
  // the document's file.
  if (const ECOptionalError failed = document->readFromData(file.readAll(), type)) {
    *why = failed->localizedFailureReason.isEmpty() ? failed->localizedDescription : failed->localizedFailureReason;
    delete document;
    return nullptr;
  }
  document->setFileType(type);
  // A copy without a local original stays untitled, so saving it asks for a place.
  if (entry.originalUrl.isLocalFile()) {
    document->setFileUrl(entry.originalUrl);
    // The user keeps the recovered edits: saving over the file is not a conflict.
    document->setFileStamp(FileStamp::ofFile(entry.originalUrl.toLocalFile()));
  }
  return document;
}
}  // namespace

// Returns the number of documents recovered; copies set aside are reported to the user but not
// counted.
int DocumentController::adoptRecoveryAutosaves() {
  AutosaveStore* store = AutosaveStore::shared();
  QStringList recovered;
  QStringList keptAside;
  for (const QString& session : store->staleSessions()) {
    for (const AutosaveStore::Entry& entry : AutosaveStore::entries(session)) {
      QString why;
      Document* document = openRecoveryCopy(this, entry, &why);
      if (!document) {
        // Never deleted: moved where the user can find it, and named in the report.
        QString moveProblem;
        const QString kept = store->keepAside(entry, &moveProblem);
        // An empty result means the copy was not moved, so the report names the place where it
        // still is.
        const QString where = kept.isEmpty() ? entry.dataPath : kept;
        qCWarning(lcEmbloraAutosave).noquote() << "recovery copy" << entry.dataPath << "could not be opened:" << why << "- kept at" << where
                                               << moveProblem;
        const QString name = entry.displayName.isEmpty() ? QFileInfo(entry.dataPath).fileName() : entry.displayName;
        keptAside << LocalizedFormat("_Recovery_KeptAsideItem", name, where, why);
        continue;
      }
      addDocument(document);
      // Raises the change count so that the document is edited from the start and closing it asks.
      // It must come before autosaveNow below, which writes edited documents only.
      document->updateChangeCount(ChangeDone);
      // The copy becomes the document's own: it goes when the document is saved, reverted or closed.
      QString moveProblem;
      const QString id = store->adoptCopy(entry, &moveProblem);
      if (!id.isEmpty()) {
        document->setAutosaveId(id);
      } else {
        qCWarning(lcEmbloraAutosave) << "recovery copy" << entry.dataPath << "stays where it is:" << moveProblem;
        // Without the old copy the document writes a new one of its own at once.
        document->autosaveNow();
      }
      document->showWindows();
      recovered << document->displayName();
    }
    store->removeSession(session);
  }
  if (!recovered.isEmpty() || !keptAside.isEmpty()) {
    qCInfo(lcEmbloraAutosave).noquote() << "recovered:" << recovered.join(QStringLiteral(", ")) << "| kept aside:" << keptAside.join(QStringLiteral(" "));
    QTimer::singleShot(0, this, [this, recovered, keptAside] { presentRecoveryReport(recovered, keptAside); });
  }
  return int(recovered.size());
}

void DocumentController::presentRecoveryReport(const QStringList& recovered, const QStringList& keptAside) {
  auto* alert = new Alert;
  // The headline depends on recovered alone, the style on keptAside alone: two recovered and one
  // kept aside give _Recovery_Message, two paragraphs and the warning style.
  alert->setMessageText(Localized(recovered.isEmpty() ? "_Recovery_NothingRecovered_Message" : "_Recovery_Message"));
  QStringList parts;
  if (!recovered.isEmpty()) parts << LocalizedFormat("_Recovery_Recovered", recovered.join(QStringLiteral(", ")));
  if (!keptAside.isEmpty()) parts << LocalizedFormat("_Recovery_KeptAside", keptAside.join(QLatin1Char('\n')));
  alert->setInformativeText(parts.join(QStringLiteral("\n\n")));
  alert->setAlertStyle(keptAside.isEmpty() ? Alert::Style::Informational : Alert::Style::Warning);
  alert->beginSheetModalForWindow(WindowActivity::instance()->mainWindow(), {});
}

void DocumentController::installTerminationHandlers() {
  // A second call finds the pair in place and changes nothing. If the pair cannot be made, no
  // handler is installed and SIGTERM keeps its default action of ending the process.
  if (g_signalFds[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char byte = 0;
    // Takes the byte out of the socket; left there, it would make the notifier fire again and
    // again.
    [[maybe_unused]] const ssize_t n = ::read(g_signalFds[1], &byte, 1);
    terminateWithoutPrompts();
  });
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  // System calls interrupted by the signal are resumed where possible instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
}
