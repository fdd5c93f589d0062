/*
 * Offers sharing by e-mail and carries it out. The static factory settles on a route, builds one
 * service for it and hands it out only if that service accepts every item. performWithItems then
 * reduces the items to existing local files, passes them to the composer for the stored route and
 * reports the outcome to the delegate. Success means the portal answered or the mail program was
 * launched; nothing here learns whether a message was sent.
 */
#include "SharingService.h"

#include "Localized.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <optional>

#ifdef EMBLORA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
// Two levels of empty: no value means the route is detected, while a held Route::None forces "no
// route", so the factory returns an empty list.
std::optional<SharingService::Route> g_routeOverride;

// Asks the session bus whether the portal's name has an owner right now. That says nothing about
// an e-mail backend behind it, which is why performWithItems keeps a fallback. interface() is
// tested first because it is null without a connection.
bool portalAvailable() {
#ifdef EMBLORA_HAVE_DBUS
  QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value();
#else
  return false;
#endif
}
}  // namespace

SharingService::SharingService(Route route, QObject* parent) : QObject(parent), m_route(route) {}

void SharingService::setEmailRouteForTesting(std::optional<Route> route) { g_routeOverride = route; }

// Detected afresh on each call, in order of preference: override, portal, xdg-email.
SharingService::Route SharingService::emailRoute() {
  if (g_routeOverride) return *g_routeOverride;
  if (portalAvailable()) return Route::Portal;
  if (!QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty()) return Route::XdgEmail;
  return Route::None;
}

// The route is fixed in the service here; a later change of emailRoute() does not reach a service
// already made.
QList<SharingService*> SharingService::sharingServicesForItems(const QVariantList& items, QObject* parent) {
  const Route route = emailRoute();
  if (route == Route::None) return {};
  auto* email = new SharingService(route, parent);
  if (!email->canPerformWithItems(items)) {
    delete email;
    return {};
  }
  return {email};
}

QString SharingService::title() const { return Localized("_SharingService_Email"); }

QIcon SharingService::image() const { return QIcon::fromTheme(QStringLiteral("mail-send"), QIcon(QStringLiteral(":/icons/ShareEmail.svg"))); }

// All or nothing: one unsuitable item refuses the whole list. Only the kind of item is judged, not
// whether the file exists; localFilesOf checks that when the share runs.
bool SharingService::canPerformWithItems(const QVariantList& items) const {
  if (items.isEmpty()) return false;
  for (const QVariant& item : items) {
    // The exact type is required because other types, such as pixmaps, can also convert to QImage.
    if (item.canConvert<QImage>() && item.typeId() == QMetaType::QImage) continue;
    // A variant that holds no URL gives an empty one, which is not a local file and so is refused.
    // The suffix is lowered below, so "Clip.MOV" is caught as "mov".
    const QUrl url = item.toUrl();
    if (!url.isLocalFile()) return false;
    // Movies belong to the movie features, which have no command.
    const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
    if (suffix == QLatin1String("mov") || suffix == QLatin1String("mp4") || suffix == QLatin1String("m4v")) return false;
  }
  return true;
}

// Drops whatever cannot be attached by path: folders, files that have vanished and QImage items. A
// list of images alone therefore comes back empty, and performWithItems reports that there is
// nothing to share.
QStringList SharingService::localFilesOf(const QVariantList& items) const {
  QStringList files;
  for (const QVariant& item : items) {
    const QUrl url = item.toUrl();
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) files << url.toLocalFile();
  }
  return files;
}

void SharingService::performWithItems(const QVariantList& items) {
  const QStringList files = localFilesOf(items);
  QString reason;
  bool started = false;
  if (files.isEmpty()) {
    reason = Localized("_SharingService_NothingToShare");
  } else if (m_route == Route::Portal) {
    // If the portal fails and xdg-email is not installed, reason keeps the portal's error; if the
    // fallback runs and fails too, its text replaces it.
    started = composeWithPortal(files, &reason);
    // A portal without an e-mail backend: the mail program may still be reachable directly.
    if (!started && !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty()) started = composeWithXdgEmail(files, &reason);
  } else if (m_route == Route::XdgEmail) {
    started = composeWithXdgEmail(files, &reason);
  }
  // The share has already been attempted at this point; without a delegate only the report is
  // lost.
  if (!m_delegate) return;
  if (started) m_delegate->didShareItems(this, items);
  else m_delegate->didFailToShareItems(this, items, reason);
}

bool SharingService::composeWithXdgEmail(const QStringList& files, QString* reason) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  if (program.isEmpty()) {
    if (reason) *reason = Localized("_SharingService_NoMailProgram");
    return false;
  }
  QStringList arguments;
  // Each path is an argument of its own, so "b c.png" needs no quoting: two files give --attach,
  // a.png, --attach, b c.png.
  for (const QString& f : files) arguments << QStringLiteral("--attach") << f;
  // Detached, so the mail program outlives this application; true only means that the process
  // started.
  if (!QProcess::startDetached(program, arguments)) {
    if (reason) *reason = Localized("_SharingService_MailProgramFailed");
    return false;
  }
  return true;
}

bool SharingService::composeWithPortal(const QStringList& files, QString* reason) {
#ifdef EMBLORA_HAVE_DBUS
  // QtDBus can only marshal a list of descriptors once its type is registered. Registering again
  // on later calls does no harm.
  qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
  QList<QDBusUnixFileDescriptor> fds;
  for (const QString& f : files) {
    // O_CLOEXEC keeps the descriptor from leaking into programs started meanwhile.
    const int fd = ::open(QFile::encodeName(f).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    fds << QDBusUnixFileDescriptor(fd);
    ::close(fd);  // QDBusUnixFileDescriptor keeps its own duplicate
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Email"), QStringLiteral("ComposeEmail"));
  QVariantMap options;
  options.insert(QStringLiteral("attachment_fds"), QVariant::fromValue(fds));
  call << QString() << options;
  // Blocks the calling thread until the portal answers, for at most 5000 ms; a timeout arrives as
  // an error message and takes the failure path below.
  const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
  if (answer.type() == QDBusMessage::ReplyMessage) return true;
  if (reason) *reason = answer.errorMessage();
  return false;
#else
  Q_UNUSED(files);
  if (reason) *reason = Localized("_SharingService_NoMailProgram");
  return false;
#endif
}
