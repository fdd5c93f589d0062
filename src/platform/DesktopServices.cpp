/*
 * Hands URLs to the desktop and shows files in its file manager. External URLs pass a scheme check
 * before they reach openWithDesktop; reveal requests are first cut down to existing paths, then go
 * to the replaced revealer if one is set, to the file manager over D-Bus, or to plain folder
 * opening. The two replaceable functions are process-wide state, and an empty one means the real
 * desktop is used.
 */
#include "DesktopServices.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>

#ifdef EMBLORA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#endif

Q_LOGGING_CATEGORY(lcEmbloraDesktop, "emblora.desktop")

namespace {
std::function<bool(const QUrl&)>& urlOpener() {
  static std::function<bool(const QUrl&)> opener;
  return opener;
}

std::function<bool(const QStringList&)>& revealer() {
  static std::function<bool(const QStringList&)> function;
  return function;
}

bool openWithDesktop(const QUrl& url) {
  if (urlOpener()) return urlOpener()(url);
  return QDesktopServices::openUrl(url);
}
}  // namespace

bool DesktopServices::isAcceptableExternalUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  if (scheme == QLatin1String("file")) return url.isLocalFile() && url.host().isEmpty();
  return false;
}

bool DesktopServices::openExternalUrl(const QUrl& url) {
  if (!isAcceptableExternalUrl(url)) {
    // Only the scheme is logged, which keeps the address itself out of the log.
    qCWarning(lcEmbloraDesktop) << "refused to open" << url.scheme() << "URL";
    return false;
  }
  return openWithDesktop(url);
}

bool DesktopServices::revealInFileManager(const QString& path) { return revealInFileManager(QStringList{path}); }

bool DesktopServices::revealInFileManager(const QStringList& paths) {
  QStringList existing;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    // Compared as absolute paths, so a relative and an absolute spelling of one file count once.
    if (info.exists() && !existing.contains(info.absoluteFilePath())) existing << info.absoluteFilePath();
  }
  if (existing.isEmpty()) return false;
  if (revealer()) return revealer()(existing);
  // Without a file manager that selects items, each folder opens once.
  const auto openFolders = [existing] {
    // A folder stands for itself and a file for its parent: /a/x.txt, /a/y.txt and the folder /b
    // open /a and /b.
    QStringList folders;
    for (const QString& path : existing) {
      const QFileInfo info(path);
      const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
      if (!folders.contains(folder)) folders << folder;
    }
    bool any = false;
    // The call stands before the || so that a folder already opened does not keep the next ones
    // from opening.
    for (const QString& folder : folders) any = openWithDesktop(QUrl::fromLocalFile(folder)) || any;
    return any;
  };
#ifdef EMBLORA_HAVE_DBUS
  // With a replaced URL opener the D-Bus request is skipped, so the folders reach that opener.
  if (!urlOpener()) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    QStringList uris;
    for (const QString& path : existing) uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    call << uris << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
      // Asynchronous, so a slow or missing file manager never stalls the window; its folders open instead.
      auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000));
      QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, openFolders] {
        if (watcher->isError()) openFolders();
        watcher->deleteLater();
      });
      // True means the request was sent; its outcome arrives later and is not reported to the
      // caller.
      return true;
    }
  }
#endif
  return openFolders();
}

void DesktopServices::setUrlOpenerForTesting(std::function<bool(const QUrl&)> opener) { urlOpener() = std::move(opener); }

void DesktopServices::setRevealerForTesting(std::function<bool(const QStringList&)> revealer) { ::revealer() = std::move(revealer); }
