/*
 * Normalizes in double precision, so squaring large float components cannot overflow before the
 * root is taken.
 */
#include "OVValues.h"

#include <cmath>

void OVNormalValue::normalize() {
  const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
  if (!std::isfinite(length) || length <= 1e-12) {
    *this = OVNormalValue();
    return;
  }
  x = float(x / length);
  y = float(y / length);
  z = float(z / length);
}
