/*
 * Answers questions about the desktop session and about where the application's read-only data
 * lies. The session checks read Qt's platform name, the environment and, under X11, the server
 * itself. The folder checks build on each other: a path is tested against each directory of a list
 * that is gathered anew from the file system on every call, so nothing is cached.
 */
#include "PlatformInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#ifdef EMBLORA_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <cstdlib>
#endif

bool PlatformInfo::isWayland() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
         qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

// Goes by the Qt platform alone, so an xcb program inside a Wayland session still asks its X
// server.
bool PlatformInfo::hasCompositor() {
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith(QLatin1String("wayland"))) return true;
#ifdef EMBLORA_HAVE_XCB
  if (platform == QLatin1String("xcb")) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    const int dot = display.lastIndexOf('.');
    // A dot counts only after the last colon: ":0.1" gives screen 1, while a dot in the host name
    // leaves 0.
    if (dot > display.lastIndexOf(':')) screen = display.mid(dot + 1).toInt();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    // A compositing manager owns its screen's selection, so an owner means one is running.
    const bool composited = owner && owner->owner != XCB_NONE;
    // The caller owns xcb replies; free accepts a null owner.
    std::free(owner);
    std::free(atom);
    return composited;
  }
#endif
  return false;
}

QStringList PlatformInfo::dataDirectories() {
  QStringList candidates;
  const QString developer = qEnvironmentVariable("EMBLORA_DATA_DIR");
  if (!developer.isEmpty()) candidates << developer;
  if (QCoreApplication::instance())
    candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/emblora");
  const QString userData = QFileInfo(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).canonicalFilePath();
  // These locations include the writable one, which the loop below drops by its canonical path.
  for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::AppDataLocation)) candidates << dir;
  QStringList result;
  for (const QString& candidate : candidates) {
    const QFileInfo info(candidate);
    if (!info.isDir()) continue;
    const QString canonical = info.canonicalFilePath();
    // The first occurrence wins, so the environment's directory keeps its precedence.
    if (canonical.isEmpty() || canonical == userData || result.contains(canonical)) continue;
    result << canonical;
  }
  return result;
}

bool PlatformInfo::isPathInsideFolder(const QString& path, const QString& folder) {
  QString p = QFileInfo(path).canonicalFilePath();
  if (p.isEmpty()) p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());  // a file that no longer exists
  QString f = QFileInfo(folder).canonicalFilePath();
  if (f.isEmpty()) f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  if (p == f) return true;
  // Without the slash, "/a/database" would count as inside "/a/data".
  if (!f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
  return p.startsWith(f);
}

bool PlatformInfo::isInsideDataDirectories(const QString& path) {
  for (const QString& dir : dataDirectories()) {
    if (isPathInsideFolder(path, dir)) return true;
  }
  return false;
}
