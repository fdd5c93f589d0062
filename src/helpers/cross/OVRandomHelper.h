#pragma once
// The process's random numbers for interface decisions (request tags, random presets, hue jitter): not
// for anything secret. Safe on any thread.

#include <QtGlobal>

class OVRandomHelper {
 public:
  /// Seeds the generator and the C library's rand() once per process from the system's entropy; later
  /// calls do nothing. The other functions call it themselves when needed.
  static void initRandomHelper();
  /// Restarts the sequence from seed, for reproducible tests (also seeds rand()).
  static void seedRandomHelper(quint64 seed);

  /// A number from 0 to 2^31 - 1.
  static qint32 randomInt31();
  /// A whole number from minimum to maximum, both included; the bounds may come in either order.
  static qint64 randomIntegerBetween(qint64 minimum, qint64 maximum);
  /// A whole number from 0 to count - 1; 0 when count is not positive.
  static qint64 randomIndexBelow(qint64 count);
  /// A number in [0, 1).
  static double randomDouble();
  /// A number in [minimum, maximum) (minimum when they are equal or not finite).
  static double randomDoubleBetween(double minimum, double maximum);
  static bool randomBool();
};
