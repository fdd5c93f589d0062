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
    qCWarning(lcEmbloraDesktop) << "refused to open" << url.scheme() << "URL";
    return false;
  }
  return openWithDesktop(url);
}

bool DesktopServices::revealInFileManager(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return false;
  const QUrl fileUrl = QUrl::fromLocalFile(info.absoluteFilePath());
#ifdef EMBLORA_HAVE_DBUS
  if (!urlOpener()) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{fileUrl.toString(QUrl::FullyEncoded)} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
      // Asynchronous, so a slow or missing file manager never stalls the window; its folder opens instead.
      auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000));
      QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, info] {
        if (watcher->isError()) openWithDesktop(QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
        watcher->deleteLater();
      });
      return true;
    }
  }
#endif
  return openWithDesktop(QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
}

void DesktopServices::setUrlOpenerForTesting(std::function<bool(const QUrl&)> opener) { urlOpener() = std::move(opener); }
