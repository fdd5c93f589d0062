#pragma once
// Boolean operations on outlines (canvas points, y down) and the combined outline of a group's members.
//
// The default engine is lib2geom (in the "geom" module, loaded on first use), which keeps curves as cubic
// and quadratic segments; Qt's QPainterPath operations (which flatten curves into polygons) are the
// fallback when lib2geom reports a failure or the module is missing, so an outline never loses the result.

#include "ECBaseObject.h"

#include <QPainterPath>

enum class ECPathBooleanEngine { Geom, Qt };

class ECPathBoolean {
 public:
  /// below combined with above by mode (ECCombineMode: 0 add, 1 subtract, 2 intersect, 3 exclude).
  /// Unknown modes count as add. The result's boundaries do not overlap; it has the odd-even fill rule.
  static QPainterPath combine(const QPainterPath& below, const QPainterPath& above, int mode,
                              ECPathBooleanEngine engine = ECPathBooleanEngine::Geom);
  /// The union of all paths; balanced pairwise so that the work grows gently with the count.
  static QPainterPath unite(const QList<QPainterPath>& paths, ECPathBooleanEngine engine = ECPathBooleanEngine::Geom);
  /// Outlines bottom to top, each with the mode it combines with everything below it. The first outline
  /// starts the result whatever its mode (nothing lies below it).
  static QPainterPath combineAll(const QList<QPair<QPainterPath, int>>& layers,
                                 ECPathBooleanEngine engine = ECPathBooleanEngine::Geom);
  /// The combined canvas outline of members (back to front), by their combine modes. Members without a
  /// valid mask rectangle take no part.
  static QPainterPath combinedOutlineOfMembers(const ECBaseObjectList& members,
                                               ECPathBooleanEngine engine = ECPathBooleanEngine::Geom);
  /// True when at least one member combines by other than adding (the outline then needs real booleans).
  static bool membersNeedBooleans(const ECBaseObjectList& members);
};
