#pragma once
// A program's whole process measured from outside: wall time, CPU time (user and system) and peak resident
// memory of one run, its standard error thrown away; the best of several runs kept per figure.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Bench {
struct ProcessCost {
  double wallMs = 1e300, cpuMs = 1e300, peakMb = 1e300;
};

/// Runs command (its first word a path) once and folds its costs into best; false when it could not run or failed.
inline bool measureProcess(const QStringList& command, ProcessCost& best) {
  std::vector<QByteArray> bytes;
  for (const QString& a : command) bytes.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (auto& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stderr)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  best.wallMs = std::min(best.wallMs, wall);
  best.cpuMs = std::min(best.cpuMs, ms(usage.ru_utime) + ms(usage.ru_stime));
  best.peakMb = std::min(best.peakMb, usage.ru_maxrss / 1024.0);
  return true;
}
}  // namespace Bench
