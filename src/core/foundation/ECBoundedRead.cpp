#include "ECBoundedRead.h"

#include <algorithm>

QByteArray ecReadAtMost(QIODevice& device, qint64 limit) {
  limit = std::max<qint64>(0, limit);
  // What the device says it holds, and a byte more to see one that grew since; then on in steps.
  const qint64 expected = device.isSequential() ? 0 : std::max<qint64>(0, device.size() - device.pos());
  QByteArray data = device.read(std::min(expected, limit) + 1);
  while (data.size() <= limit) {
    const QByteArray more = device.read(std::min<qint64>(limit + 1 - data.size(), qint64(1) << 20));
    if (more.isEmpty()) break;
    data += more;
  }
  return data;
}
