#pragma once
#include <QString>
#include <QStringList>

/// Facts about the running desktop session and the installation.
namespace PlatformInfo {
/// True under Wayland, also for an XWayland client (it has Wayland's limits for capture and placement).
bool isWayland();
/// Whether translucent windows are composited: always under Wayland; on X11 when a compositing manager
/// owns the _NET_WM_CM_S<screen> selection; false on other platforms (offscreen, minimal).
bool hasCompositor();
/// The installation's read-only data folders, existing ones only, canonical and without duplicates:
/// EMBLORA_DATA_DIR (developer builds), <exe>/../share/emblora, then the system's application data
/// folders (the user's own writable data folder is not one of them). "Inside the bundle" means inside one
/// of these.
QStringList dataDirectories();
/// Whether path (a file or folder) lies inside one of dataDirectories(), comparing whole path components
/// of canonical paths.
bool isInsideDataDirectories(const QString& path);
/// Whether path lies inside folder, comparing whole path components of canonical paths.
bool isPathInsideFolder(const QString& path, const QString& folder);
}  // namespace PlatformInfo
