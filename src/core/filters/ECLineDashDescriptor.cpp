/*
 * Keeps a list of dash lengths in points and turns it into the dash pattern of a pen. Edits by key
 * end in storeLengths() or storeCount(), which hold the list within its limits. applyToPen()
 * converts the list to pen widths and has ecBoundDashPattern() limit the number of dashes before
 * the pen gets them.
 */
#include "ECLineDashDescriptor.h"

#include "ECLimits.h"

#include <algorithm>
#include <cmath>

const ECClassInfo& ECLineDashDescriptor::staticClassInfo() {
  using D = ECLineDashDescriptor;
  static const ECClassInfo* info =
      ECClassBuilder<D>("ECLineDashDescriptor", &ECStylePart::staticClassInfo())
          .factory([] { return std::make_shared<D>(); })
          .accessor<QList<double>>("dashLengths", [](const D& d) { return d.m_lengths; },
                                   [](D& d, const QList<double>& l) { d.storeLengths(l); }, {.affects = {"dashLengthsCount"}})
          .accessor<int>("dashLengthsCount", [](const D& d) { return int(d.m_lengths.size()); },
                         [](D& d, const int& c) { d.storeCount(c); },
                         {.flags = ECPropertyUndoable, .minValue = 0, .maxValue = maxCount, .affects = {"dashLengths"}})
          .field("phase", &D::m_phase, {.minValue = -10000.0, .maxValue = 10000.0})
          .build();
  return *info;
}

// Works at the end of the list, so lengths already set survive: [5] grown to 3 becomes [5, 2, 4].
void ECLineDashDescriptor::storeCount(int count) {
  count = std::clamp(count, 0, int(maxCount));
  while (m_lengths.size() > count) m_lengths.removeLast();
  while (m_lengths.size() < count) m_lengths.append(m_lengths.size() % 2 == 0 ? 4.0 : 2.0);
}

void ECLineDashDescriptor::storeLengths(const QList<double>& lengths) {
  m_lengths.clear();
  for (double l : lengths.mid(0, maxCount)) m_lengths.append(std::isfinite(l) ? std::max(1.0, l) : 1.0);
}

void ECLineDashDescriptor::setDashLengthAtIndex(int index, double length) {
  if (index < 0 || index >= m_lengths.size()) return;
  QList<double> l = m_lengths;
  l[index] = length;
  setDashLengths(l);
}

void ecBoundDashPattern(QList<qreal>& pattern, qreal& offset, double length) {
  if (pattern.isEmpty() || !(length > 0)) return;
  double period = 0;
  for (qreal d : pattern) period += std::max<qreal>(d, 0);
  if (pattern.size() % 2) period *= 2;  // an odd pattern repeats with lines and gaps swapped
  // Counts a line with its gap as one dash: 4, 2 over a length of 600 has a period of 6 and makes
  // 100 dashes.
  const double dashesPerPeriod = double(pattern.size() % 2 ? pattern.size() : pattern.size() / 2);
  const double dashes = period > 0 ? length / period * dashesPerPeriod : HUGE_VAL;
  if (dashes <= ECLimits::maxDashes) return;
  // A pattern of nothing but zeros (or a line too long to measure) is spread over the whole line.
  const double stretch = period > 0 && std::isfinite(dashes) ? dashes / ECLimits::maxDashes : 0;
  // At twice the limit stretch is 2, so entries and offset double and the proportions hold.
  for (qreal& d : pattern) d = stretch > 0 ? d * stretch : std::max(length, 1.0);
  offset = stretch > 0 ? offset * stretch : 0;
}

void ECLineDashDescriptor::applyToPen(QPen& pen, double lineLength) const {
  if (m_lengths.isEmpty()) {
    pen.setStyle(Qt::SolidLine);
    return;
  }
  // A width of 0 counts as 1, which keeps the divisions below valid.
  const double w = pen.widthF() > 0 ? pen.widthF() : 1.0;
  QList<double> pattern = m_lengths;
  if (pattern.size() % 2) pattern += m_lengths;
  QList<qreal> dashes;
  for (double l : pattern) dashes.append(l / w);
  qreal offset = m_phase / w;
  // Without a line length this changes nothing, as the default of 0 is refused there.
  ecBoundDashPattern(dashes, offset, lineLength / w);
  pen.setDashPattern(dashes);
  pen.setDashOffset(offset);
}
