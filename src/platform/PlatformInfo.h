#pragma once
#include <QString>
#include <QStringList>

/// Facts about the running desktop session.
namespace PlatformInfo {
/// True under Wayland, also for an XWayland client (it has Wayland's limits for capture and placement).
bool isWayland();
}  // namespace PlatformInfo
