#pragma once
// Optional parts built as separately loaded modules ("libemblora-NAME.so"), so that a process pays for a
// heavy library (poppler, libheif, lib2geom) only when a document or an export needs it. Modules are looked
// for next to the executable (../lib/emblora), in the installed module folder and in the build tree, in
// that order; never in the working directory or a folder named by the environment.
//
// A missing or broken module is an ordinary answer: nullptr with a message for the user.

#include <QString>
#include <QStringList>
#include <mutex>

class OVModuleLoader {
 public:
  /// The folders searched, in order.
  static QStringList searchDirectories();
  /// Replaces the folders searched (hosts with their own layout, tests); an empty list restores the default.
  /// Modules already loaded stay loaded; the next lookup of each name searches again.
  static void setSearchDirectories(const QStringList& directories);
  /// Counts changes of the search folders, so that callers caching an entry point know to look again.
  static int searchGeneration();
  /// The file name of module name: "libemblora-" + name + ".so".
  static QString fileNameForModule(const QString& name);
  /// The C entry point symbol of module name, loading the module on first use. Thread-safe. On failure
  /// answers nullptr and, when error is given, a message naming the module and why it is unusable.
  static void* resolve(const QString& name, const char* symbol, QString* error = nullptr);
};

/// One module's interface, looked up on first use and again after the search folders change. The entry
/// point is a C function `Interface* entry(int interfaceVersion)` answering nullptr for another version.
template <typename Interface>
class OVModuleInterface {
 public:
  OVModuleInterface(const char* name, const char* entry, int version) : m_name(name), m_entry(entry), m_version(version) {}

  Interface* get(QString* error = nullptr) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_generation != OVModuleLoader::searchGeneration()) {
      m_generation = OVModuleLoader::searchGeneration();
      m_problem.clear();
      using Entry = Interface* (*)(int);
      auto entry = reinterpret_cast<Entry>(OVModuleLoader::resolve(QString::fromLatin1(m_name), m_entry, &m_problem));
      m_interface = entry ? entry(m_version) : nullptr;
      if (entry && !m_interface) m_problem = QStringLiteral("The module \"%1\" does not fit this version of Emblora.").arg(QString::fromLatin1(m_name));
    }
    if (!m_interface && error) *error = m_problem;
    return m_interface;
  }

 private:
  const char* m_name;
  const char* m_entry;
  int m_version;
  std::mutex m_mutex;
  int m_generation = -1;
  Interface* m_interface = nullptr;
  QString m_problem;
};
