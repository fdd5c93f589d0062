#pragma once
// Three-component values edited by the vector and normal editors.

#include <QMetaType>

struct OVVectorValue {
  float x = 0;
  float y = 0;
  float z = 0;
  void setX(float v) { x = v; }
  void setY(float v) { y = v; }
  void setZ(float v) { z = v; }
  bool operator==(const OVVectorValue&) const = default;
};

struct OVNormalValue {
  float x = 0;
  float y = 0;
  float z = 1;
  void setX(float v) { x = v; }
  void setY(float v) { y = v; }
  void setZ(float v) { z = v; }
  bool operator==(const OVNormalValue&) const = default;
};

Q_DECLARE_METATYPE(OVVectorValue)
Q_DECLARE_METATYPE(OVNormalValue)
