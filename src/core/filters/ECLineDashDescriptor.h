#pragma once
// A dash pattern in points (line, gap, line, …), independent of the pen width. Count 0 is solid.

#include "ECBaseFilter.h"

#include <QList>
#include <QPen>

class ECLineDashDescriptor : public ECStylePart {
  EC_CLASS_INFO
 public:
  ECLineDashDescriptor() = default;
  static constexpr int maxCount = 8;

  int dashLengthsCount() const { return int(m_lengths.size()); }
  /// 0…8; new entries are 4 pt for lines (even indices) and 2 pt for gaps (odd).
  void setDashLengthsCount(int count) { setValueForKey(QStringLiteral("dashLengthsCount"), count); }
  /// Points, each at least 1.
  QList<double> dashLengths() const { return m_lengths; }
  void setDashLengths(const QList<double>& lengths) { setValueForKey(QStringLiteral("dashLengths"), QVariant::fromValue(lengths)); }
  void setDashLengthAtIndex(int index, double length);
  double phase() const { return m_phase; }
  void setPhase(double p) { setValueForKey(QStringLiteral("phase"), p); }
  bool isSolid() const { return m_lengths.isEmpty(); }

  /// Applies the pattern to pen: lengths are divided by the pen width (Qt measures dashes in widths); an
  /// odd count repeats the list twice so lines and gaps alternate. A line of lineLength points that would
  /// take more than ECLimits::maxDashes dashes gets the pattern stretched to that many.
  void applyToPen(QPen& pen, double lineLength = 0) const;

 private:
  void storeCount(int count);
  void storeLengths(const QList<double>& lengths);
  QList<double> m_lengths;
  double m_phase = 0;
};

using ECLineDashDescriptorRef = ECRef<ECLineDashDescriptor>;

/// Stretches a dash pattern and its offset (any one unit) evenly so that a line of length (the same unit)
/// takes at most ECLimits::maxDashes dashes: past that, outlining and drawing cost grows with nothing to see.
void ecBoundDashPattern(QList<qreal>& pattern, qreal& offset, double length);

/// How a line ends and turns its corners (values of the "lineCap" and "lineJoin" keys of lines and outlines).
enum ECLineCap : int { ECLineCapFlat = 0, ECLineCapRound = 1, ECLineCapSquare = 2 };
/// A mitred corner longer than the miter limit times the width is bevelled instead.
enum ECLineJoin : int { ECLineJoinMiter = 0, ECLineJoinRound = 1, ECLineJoinBevel = 2 };

inline Qt::PenCapStyle ecPenCapStyle(int cap) {
  return cap == ECLineCapRound ? Qt::RoundCap : cap == ECLineCapSquare ? Qt::SquareCap : Qt::FlatCap;
}
inline Qt::PenJoinStyle ecPenJoinStyle(int join) {
  return join == ECLineJoinMiter ? Qt::SvgMiterJoin : join == ECLineJoinBevel ? Qt::BevelJoin : Qt::RoundJoin;
}
