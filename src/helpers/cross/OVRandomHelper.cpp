/*
 * Every random value comes from one 64-bit engine shared by the whole process and guarded by a
 * mutex. next() makes sure the engine is seeded, then draws under the lock, and the public
 * functions shape that raw number into the range or type they promise.
 */
#include "OVRandomHelper.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {
struct Generator {
  QMutex lock;
  QRandomGenerator64 engine;
  std::once_flag seeded;
};

Generator& generator() {
  static Generator g;
  return g;
}

void seedLocked(Generator& g, quint64 seed) {
  g.engine.seed(seed);
  // srand() takes only 32 bits, so the upper half of the seed is folded into the lower.
  std::srand(unsigned(seed ^ (seed >> 32)));
}

quint64 next() {
  // Seeding takes the same non-recursive lock, so it must finish before the lock below is taken.
  OVRandomHelper::initRandomHelper();
  Generator& g = generator();
  QMutexLocker locker(&g.lock);
  return g.engine.generate();
}
}  // namespace

void OVRandomHelper::initRandomHelper() {
  Generator& g = generator();
  std::call_once(g.seeded, [&g] {
    QMutexLocker locker(&g.lock);
    seedLocked(g, QRandomGenerator::system()->generate64());
  });
}

void OVRandomHelper::seedRandomHelper(quint64 seed) {
  initRandomHelper();  // a later first use must not reseed over this
  Generator& g = generator();
  QMutexLocker locker(&g.lock);
  seedLocked(g, seed);
}

qint32 OVRandomHelper::randomInt31() { return qint32(next() >> 33); }

qint64 OVRandomHelper::randomIntegerBetween(qint64 minimum, qint64 maximum) {
  if (minimum > maximum) std::swap(minimum, maximum);
  const quint64 span = quint64(maximum) - quint64(minimum);
  // Here span + 1 would wrap to 0 and the modulo below would divide by zero.
  if (span == ~quint64(0)) return qint64(next());
  const quint64 range = span + 1;
  // Rejection keeps every value equally likely.
  const quint64 limit = ~quint64(0) - (~quint64(0) % range);
  quint64 value;
  // With range 10, limit is 18446744073709551610, a multiple of 10; the six values from there up
  // are drawn again.
  do {
    value = next();
  } while (value >= limit);
  return qint64(quint64(minimum) + value % range);
}

qint64 OVRandomHelper::randomIndexBelow(qint64 count) {
  if (count <= 0) return 0;
  return randomIntegerBetween(0, count - 1);
}

// The top 53 bits fill a double's precision exactly, so the largest result is 1 - 2^-53.
double OVRandomHelper::randomDouble() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

double OVRandomHelper::randomDoubleBetween(double minimum, double maximum) {
  if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum == maximum) return std::isfinite(minimum) ? minimum : 0.0;
  if (minimum > maximum) std::swap(minimum, maximum);
  const double value = minimum + (maximum - minimum) * randomDouble();
  // Rounding can land on maximum, which is excluded.
  return value < maximum ? value : minimum;
}

bool OVRandomHelper::randomBool() { return (next() >> 63) != 0; }
