#pragma once
// Private settings, data and caches for a benchmark run, so its figures never read or touch the user's own.
// Made before the application object; lives as long as the run.
#include "ECUserDefaults.h"

#include <QByteArray>
#include <QTemporaryDir>

namespace Bench {
class PrivateSettings {
 public:
  PrivateSettings() {
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      qputenv(variable, (m_folder.path() + QLatin1Char('/') + QLatin1String(variable)).toUtf8());
    ECUserDefaults::setStandardUserDefaultsPath(m_folder.path() + QStringLiteral("/Emblora.conf"));
  }
  QString path() const { return m_folder.path(); }

 private:
  QTemporaryDir m_folder;
};
}  // namespace Bench
