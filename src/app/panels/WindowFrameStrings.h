#pragma once
// Window frames as they are stored in the settings: the rectangle string "{{x, y}, {width, height}}"
// (top-left origin, y down, whole points), and the rule that brings a stored frame back onto a screen
// that exists now.

#include <QList>
#include <QRect>
#include <QString>
#include <optional>

class QScreen;

namespace WindowFrameStrings {
QString stringFromRect(const QRect& rect);
/// The rectangle of a stored string; none for anything that is not a well-formed frame with a positive
/// size of at most 100000 points per side.
std::optional<QRect> rectFromString(const QString& string);
/// frame moved (and shrunk where needed) into the available area that it overlaps most; a frame that
/// overlaps no area goes to fallbackArea. Without areas the frame stays as it is.
QRect frameClampedToAreas(const QRect& frame, const QList<QRect>& availableAreas, const QRect& fallbackArea);
/// The same against the screens present now; fallback is preferred's area (or the primary screen's).
QRect frameClampedToCurrentScreens(const QRect& frame, QScreen* preferred = nullptr);
}  // namespace WindowFrameStrings
