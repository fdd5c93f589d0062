#pragma once
// The dynamic class name of an object, for logs and default interface names: a subclass without Q_OBJECT
// still answers its own name rather than its base's.

#include <QString>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

template <typename T>
QString ovClassName(const T& object) {
  const char* mangled = typeid(object).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
  const qsizetype lt = name.indexOf(QLatin1Char('<'));
  const qsizetype scope = name.lastIndexOf(QLatin1String("::"), lt < 0 ? -1 : lt);
  if (scope >= 0) name = name.mid(scope + 2);  // "(anonymous namespace)::X" -> "X"
  return name;
}
