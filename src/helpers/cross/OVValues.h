#pragma once
// Three-component values edited by the vector and normal editors and stored in model properties.

#include <QMetaType>

struct OVVectorValue {
  float x = 0;
  float y = 0;
  float z = 0;
  static OVVectorValue vectorWithX(float x, float y, float z) { return {x, y, z}; }
  void setX(float v) { x = v; }
  void setY(float v) { y = v; }
  void setZ(float v) { z = v; }
  bool operator==(const OVVectorValue&) const = default;
};

/// A direction (a light's normal). Default: straight towards the viewer.
struct OVNormalValue {
  float x = 0;
  float y = 0;
  float z = 1;
  static OVNormalValue vectorWithX(float x, float y, float z) { return {x, y, z}; }
  void setX(float v) { x = v; }
  void setY(float v) { y = v; }
  void setZ(float v) { z = v; }
  /// Scales to length 1. A zero-length or non-finite vector has no direction and becomes (0, 0, 1).
  void normalize();
  bool operator==(const OVNormalValue&) const = default;
};

Q_DECLARE_METATYPE(OVVectorValue)
Q_DECLARE_METATYPE(OVNormalValue)
