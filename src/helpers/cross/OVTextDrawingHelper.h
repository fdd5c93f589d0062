#pragma once
// Measuring and drawing short interface texts (labels, badges, placeholders) with QTextLayout.
// Sizes are in points (one point = one logical pixel), y down; sizes are never negative. Fonts are used as
// given, so a font of N points should be made with setPixelSize(N). Safe on worker threads with a painter
// on a QImage.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

class OVTextDrawingHelper {
 public:
  /// Horizontal alignment, numbered as the callers pass it.
  enum Alignment : int { AlignmentLeft = 0, AlignmentRight = 1, AlignmentCenter = 2, AlignmentJustified = 3, AlignmentNatural = 4 };
  /// Line breaking, numbered as the callers pass it: wrapping modes lay out several lines, the others one
  /// line per paragraph, cut off or shortened with an ellipsis.
  enum LineBreakMode : int {
    LineBreakByWordWrapping = 0,
    LineBreakByCharWrapping = 1,
    LineBreakByClipping = 2,
    LineBreakByTruncatingHead = 3,
    LineBreakByTruncatingTail = 4,
    LineBreakByTruncatingMiddle = 5,
  };

  /// The size of string on unlimited lines (one per paragraph): the widest line's advance by the lines'
  /// total height. An empty string has width 0 and the height of one line.
  static QSizeF sizeOfString(const QString& string, const QFont& withPlattformFont);

  /// The size of string word-wrapped to the constraint's width, each side at most the constraint (a
  /// non-positive or infinite side is unconstrained).
  static QSizeF sizeOfString(const QString& string, const QFont& withPlattformFont, const QSizeF& constrainedToSize);

  /// Draws string from the top of inRect, clipped to it. alignment and withWordWrap take the values of the
  /// enums above; unknown values draw left-aligned and word-wrapped.
  static void drawString(QPainter& painter, const QString& string, const QRectF& inRect, const QFont& withPlattformFont,
                         const QColor& withPlattformColor, int withAlignment, int withWordWrap);
};
