/*
 * Finds a module's shared library in an ordered list of folders, loads it on demand and answers
 * the address of a C entry point. Lookups and folder changes share one state behind one mutex, so
 * modules load one at a time. resolve passes over folders where the file is missing, fails to load
 * or lacks the symbol, and reports the last problem if none works. Opened libraries stay cached by
 * path, while a change of folders raises a counter that tells OVModuleInterface to look again.
 */
#include "OVModuleLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <atomic>
#include <mutex>

#ifndef EMBLORA_MODULE_RELATIVE_DIR
#define EMBLORA_MODULE_RELATIVE_DIR "../lib/emblora"
#endif
#ifndef EMBLORA_MODULE_INSTALL_DIR
#define EMBLORA_MODULE_INSTALL_DIR ""
#endif
#ifndef EMBLORA_MODULE_BUILD_DIR
#define EMBLORA_MODULE_BUILD_DIR ""
#endif

namespace {
struct LoaderState {
  std::mutex mutex;
  QStringList directories;  // empty = the default
  // Loaded libraries by full path; never unloaded, since entry points handed out must stay valid.
  QHash<QString, QLibrary*> libraries;
};

LoaderState& state() {
  static LoaderState s;
  return s;
}

// Atomic so that it can be read without the mutex. OVModuleInterface starts at -1, which differs
// from this 0, so its first get performs a lookup.
std::atomic<int> generation{0};

QStringList defaultDirectories() {
  QStringList dirs;
  // /proc/self/exe works before (and without) a QCoreApplication, which the engine's users may not have.
  const QFileInfo exe(QStringLiteral("/proc/self/exe"));
  // Following the link gives the real program's folder; where /proc is not available, only the two
  // compiled-in folders remain.
  const QString exeDir = exe.exists() ? QFileInfo(exe.canonicalFilePath()).absolutePath() : QString();
  auto add = [&dirs](const QString& dir) {
    const QString clean = QDir::cleanPath(dir);
    // Relative folders are refused because they would depend on the working directory. Repeats are
    // dropped, as happens when EMBLORA_MODULE_RELATIVE_DIR keeps its default and the same folder
    // is added twice.
    if (!dir.isEmpty() && QDir::isAbsolutePath(clean) && !dirs.contains(clean)) dirs.append(clean);
  };
  if (!exeDir.isEmpty()) {
    add(exeDir + QLatin1Char('/') + QString::fromUtf8(EMBLORA_MODULE_RELATIVE_DIR));
    add(exeDir + QStringLiteral("/../lib/emblora"));
  }
  add(QString::fromUtf8(EMBLORA_MODULE_INSTALL_DIR));
  add(QString::fromUtf8(EMBLORA_MODULE_BUILD_DIR));
  return dirs;
}
}  // namespace

QStringList OVModuleLoader::searchDirectories() {
  LoaderState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.directories.isEmpty() ? defaultDirectories() : s.directories;
}

void OVModuleLoader::setSearchDirectories(const QStringList& directories) {
  LoaderState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.directories = directories;
  // Raised under the same lock as the change, so a caller who sees the new number and calls
  // resolve gets the new folders.
  generation.fetch_add(1);
}

int OVModuleLoader::searchGeneration() { return generation.load(); }

QString OVModuleLoader::fileNameForModule(const QString& name) {
  return QStringLiteral("libemblora-") + name + QStringLiteral(".so");
}

void* OVModuleLoader::resolve(const QString& name, const char* symbol, QString* error) {
  const QString fileName = fileNameForModule(name);
  // A slash in the name could lead the path out of the search folder.
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || !symbol) {
    if (error) *error = QStringLiteral("Not a module name: \"%1\".").arg(name);
    return nullptr;
  }
  LoaderState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The list is read directly, since searchDirectories() would lock this non-recursive mutex a
  // second time and hang.
  const QStringList dirs = s.directories.isEmpty() ? defaultDirectories() : s.directories;
  QString problem;
  for (const QString& dir : dirs) {
    const QString path = QDir(dir).absoluteFilePath(fileName);
    if (!QFileInfo(path).isFile()) continue;
    // A new path inserts a null pointer here, and the reference lets the code below fill that
    // entry in place.
    QLibrary*& library = s.libraries[path];
    if (!library) {
      library = new QLibrary(path);
      // Entry points handed out must stay valid for the life of the process.
      library->setLoadHints(QLibrary::PreventUnloadHint);
    }
    // A library that failed to load stays in the table unloaded, so the next call tries it again.
    if (!library->isLoaded() && !library->load()) {
      problem = QStringLiteral("The module %1 could not be loaded: %2").arg(path, library->errorString());
      continue;
    }
    if (void* entry = reinterpret_cast<void*>(library->resolve(symbol))) return entry;
    problem = QStringLiteral("The module %1 has no entry point %2.").arg(path, QString::fromLatin1(symbol));
  }
  if (error) {
    *error = !problem.isEmpty() ? problem
                                : QStringLiteral("The module %1 is not installed (looked in %2).").arg(fileName, dirs.join(QStringLiteral(", ")));
  }
  return nullptr;
}
