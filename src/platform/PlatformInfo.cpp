#include "PlatformInfo.h"

#include <QGuiApplication>

bool PlatformInfo::isWayland() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
         qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}
