#include "ECMemoryBudget.h"

#include "ECLocalized.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <limits>
#include <sys/resource.h>

namespace {
// Objects that take less than this are made without asking the system: reads of a few objects (pasting,
// presets) stay free of file reads.
constexpr qint64 kWorthAsking = 256LL << 20;

std::atomic<qint64> perObject{ECMemoryBudget::bytesPerObjectInWindow};

QByteArray readSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(64 * 1024);  // /proc files report no size
}

// A "Name:   123 kB" line's value in bytes; below zero when absent.
qint64 fieldBytes(const QByteArray& text, const QByteArray& name) {
  for (const QByteArray& line : text.split('\n')) {
    if (!line.startsWith(name + ':')) continue;
    const QList<QByteArray> parts = line.mid(name.size() + 1).simplified().split(' ');
    bool ok = false;
    const qint64 value = parts.value(0).toLongLong(&ok);
    if (!ok || value < 0) return -1;
    return parts.value(1) == "kB" ? value * 1024 : value;
  }
  return -1;
}

// A number file of a control group: "max" (or a missing file) is no limit.
qint64 numberFile(const QString& path) {
  bool ok = false;
  const qint64 value = readSmallFile(path).trimmed().toLongLong(&ok);
  return ok ? value : -1;
}

// The limit and use of this process's control group: version 2's files, else version 1's memory controller.
// A container often shows its own group as the hierarchy's root, so the root is tried after the named path.
void readGroup(ECMemoryBudget::Sources* out) {
  for (const QByteArray& line : readSmallFile(QStringLiteral("/proc/self/cgroup")).split('\n')) {
    const QList<QByteArray> parts = line.split(':');
    if (parts.size() < 3) continue;
    const QString path = QString::fromUtf8(parts.mid(2).join(':'));
    const bool unified = parts[0] == "0" && parts[1].isEmpty();
    const bool memory = parts[1].split(',').contains("memory");
    if (!unified && !memory) continue;
    const QString base = unified ? QStringLiteral("/sys/fs/cgroup") : QStringLiteral("/sys/fs/cgroup/memory");
    const QString limitName = unified ? QStringLiteral("/memory.max") : QStringLiteral("/memory.limit_in_bytes");
    const QString usedName = unified ? QStringLiteral("/memory.current") : QStringLiteral("/memory.usage_in_bytes");
    for (const QString& folder : {base + path, base}) {
      if (!QFile::exists(folder + usedName)) continue;
      const qint64 limit = numberFile(folder + limitName);
      if (limit >= 0 && (out->groupLimit < 0 || limit < out->groupLimit)) {
        out->groupLimit = limit;
        out->groupUsed = std::max<qint64>(0, numberFile(folder + usedName));
      }
      break;
    }
  }
}
}  // namespace

namespace ECMemoryBudget {
qint64 availableFrom(const Sources& sources) {
  qint64 least = fieldBytes(sources.meminfo, "MemAvailable");
  const auto bound = [&least](qint64 limit, qint64 used) {
    if (limit < 0) return;
    const qint64 left = std::max<qint64>(0, limit - std::max<qint64>(0, used));
    least = least < 0 ? left : std::min(least, left);
  };
  bound(sources.addressLimit, sources.addressUsed);
  bound(sources.groupLimit, sources.groupUsed);
  return least;
}

qint64 available() {
  Sources sources;
  sources.meminfo = readSmallFile(QStringLiteral("/proc/meminfo"));
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    sources.addressLimit = qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<qint64>::max())));
    sources.addressUsed = std::max<qint64>(0, fieldBytes(readSmallFile(QStringLiteral("/proc/self/status")), "VmSize"));
  }
  readGroup(&sources);
  return availableFrom(sources);
}

qint64 bytesPerObject() { return perObject.load(std::memory_order_relaxed); }
void setBytesPerObject(qint64 bytes) { perObject.store(std::max<qint64>(1, bytes), std::memory_order_relaxed); }

QString problemForObjects(qint64 objects, qint64 budgetBytes, std::optional<qint64>* asked) {
  if (objects <= 0) return {};
  const qint64 each = bytesPerObject();
  const qint64 needed =
      objects > std::numeric_limits<qint64>::max() / each ? std::numeric_limits<qint64>::max() : objects * each;
  if (budgetBytes < 0 && needed < kWorthAsking) return {};
  qint64 budget = budgetBytes;
  if (budget < 0) {
    if (asked && !*asked) *asked = available();
    budget = asked ? **asked : available();
  }
  if (budget < 0 || needed <= budget) return {};
  const auto megabytes = [](qint64 bytes) { return QLocale().toString((bytes + (1 << 20) - 1) >> 20); };
  return ECLocalized::fill(ECLocalizedString(QStringLiteral("_ECMemory_TooManyObjectsForMemory")),
                           {QLocale().toString(objects), megabytes(needed), megabytes(budget)});
}
}  // namespace ECMemoryBudget
