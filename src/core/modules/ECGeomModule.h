#pragma once
// Curve-keeping path booleans through lib2geom, inside the separately loaded module "geom"
// (libemblora-geom.so): lib2geom brings GSL, OpenMP and cairo, which only groups that combine by other than
// adding need. Without the module, ECPathBoolean uses Qt's flattening booleans.
//
// This header is shared by the engine and the module: plain virtual interfaces, nothing else.

#include <QPainterPath>

class ECGeomModule {
 public:
  /// The operations, with the values of ECCombineMode.
  enum Operation : int { Add = 0, Subtract = 1, Intersect = 2, Exclude = 3 };

  virtual ~ECGeomModule() = default;
  /// a combined with b by operation into *out (odd-even fill, boundaries not overlapping). False when
  /// lib2geom fails; then *out is untouched. Non-finite coordinates are refused, never passed on.
  virtual bool combine(const QPainterPath& a, const QPainterPath& b, int operation, QPainterPath* out) = 0;

  /// The module, loaded on first use; nullptr (with the reason in error) when it is missing or unusable.
  static ECGeomModule* shared(QString* error = nullptr);
};

#define EC_GEOM_MODULE_ENTRY "EmbloraGeomModule"
inline constexpr int ECGeomModuleInterfaceVersion = 1;
