/*
 * Converts window frames to and from their stored text and fits a frame into the screen areas
 * present. Reading a string yields either a whole-point rectangle or nothing, so a caller has to
 * handle the empty case before clamping. The clamp to the current screens gathers their available
 * areas and hands them to the general one, which works on plain rectangles.
 */
#include "WindowFrameStrings.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <cmath>

namespace WindowFrameStrings {

QString stringFromRect(const QRect& r) {
  return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

std::optional<QRect> rectFromString(const QString& string) {
  static const QRegularExpression form(QStringLiteral(
      "^\\{\\{\\s*(-?[0-9]+(?:\\.[0-9]+)?)\\s*,\\s*(-?[0-9]+(?:\\.[0-9]+)?)\\s*\\}\\s*,\\s*\\{\\s*([0-9]+(?:\\.[0-9]+)?)\\s*,\\s*([0-9]+(?:\\.[0-9]+)?)\\s*\\}\\}$"));
  const QRegularExpressionMatch m = form.match(string.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    // Captures count from 1, as 0 is the whole match. The fraction is cut toward zero at the end,
    // so -1.5 becomes -1 and 2.9 becomes 2.
    v[i] = m.captured(i + 1).toDouble();
    if (!std::isfinite(v[i]) || std::fabs(v[i]) > 100000) return std::nullopt;
  }
  if (v[2] < 1 || v[3] < 1) return std::nullopt;
  return QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
}

QRect frameClampedToAreas(const QRect& frame, const QList<QRect>& areas, const QRect& fallbackArea) {
  QRect area;
  qint64 best = 0;
  for (const QRect& a : areas) {
    const QRect overlap = a.intersected(frame);
    // Taken in 64 bits because two sides of 100000 give 10000000000, too much for a 32-bit int. On
    // equal overlaps the earlier area stays.
    const qint64 size = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
    if (size > best) {
      best = size;
      area = a;
    }
  }
  if (area.isEmpty()) area = fallbackArea;
  if (area.isEmpty()) return frame;
  QRect out(frame.topLeft(), frame.size().boundedTo(area.size()));
  // QRect::right() is left + width - 1: in an area from x 0 to 999, a frame at x 900 with width
  // 300 ends at 1199 and moves back to x 700.
  if (out.right() > area.right()) out.moveRight(area.right());
  if (out.bottom() > area.bottom()) out.moveBottom(area.bottom());
  if (out.left() < area.left()) out.moveLeft(area.left());
  if (out.top() < area.top()) out.moveTop(area.top());
  return out;
}

QRect frameClampedToCurrentScreens(const QRect& frame, QScreen* preferred) {
  QList<QRect> areas;
  for (QScreen* s : QGuiApplication::screens()) areas.append(s->availableGeometry());
  QScreen* fallback = preferred ? preferred : QGuiApplication::primaryScreen();
  return frameClampedToAreas(frame, areas, fallback ? fallback->availableGeometry() : QRect());
}

}  // namespace WindowFrameStrings
