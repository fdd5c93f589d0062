#pragma once
// Lays out the text of a text object with Qt's text engine and turns it into glyph outlines.
//
// Everything is in points, y down, with the top-left of the first line box at (0, 0). The layout is done at a
// fixed large pixel size and scaled, so the result is exactly proportional to the font size (no hinting).
// Safe on any thread: it reads only the given values.

#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <optional>

/// Moves, turns and scales one letter about the centre of its box.
struct ECTextLetterTransform {
  QPointF offset;       // points
  double rotation = 0;  // degrees clockwise
  double scale = 1;
  bool isIdentity() const { return offset.isNull() && rotation == 0 && scale == 1; }
};

enum ECTextAlignment : int { ECTextAlignLeft = 0, ECTextAlignCentre = 1, ECTextAlignRight = 2 };

struct ECTextLayoutInput {
  QString text;
  QFont font;
  double fontSize = 72;      // points
  int alignment = ECTextAlignLeft;
  double lineSpacing = 1;    // multiple of the font's line height
  double letterSpacing = 0;  // extra advance per letter, as a share of the font size
  /// One entry per code point of text; missing entries are identity.
  QList<ECTextLetterTransform> letters;
  /// Text boxes: lines wrap at this width (points). None: lines break only at line breaks.
  std::optional<double> wrapWidth;
};

struct ECTextLayoutResult {
  /// The glyph outlines (WindingFill), letter transforms applied. Empty when nothing is visible.
  QPainterPath outline;
  /// Widest line (or the wrap width) × the height of all lines.
  QSizeF size;
  /// Per code point, the untransformed box of the letter (its advance × its line's height).
  QList<QRectF> letterRects;
  int lineCount = 0;
};

/// The layout before the letters' own transforms: what a change of a letter's transform leaves as it is.
struct ECTextGlyphLayout {
  QSizeF size;
  QList<QRectF> letterRects;  // points, as in ECTextLayoutResult
  /// Per code point, where its glyphs' pen stands on its line's baseline (points).
  QList<QPointF> letterOrigins;
  int lineCount = 0;
  // Per code point, in layout units: the letter's box and its glyph outlines.
  QList<QRectF> boxes;
  QList<QPainterPath> glyphs;
  double unitsToPoints = 1;
};

ECTextLayoutResult ECLayOutText(const ECTextLayoutInput& input);
/// ECLayOutText in two steps, for callers that keep the first while letters move, turn and scale.
ECTextGlyphLayout ECLayOutGlyphs(const ECTextLayoutInput& input);
ECTextLayoutResult ECApplyLetterTransforms(const ECTextGlyphLayout& glyphs, const QList<ECTextLetterTransform>& letters);
/// A letter's transform about the centre of its box (box in the same units; the offset, in points, is scaled
/// by pointsToUnits). Broken values count as none.
QTransform ECTransformOfLetter(const ECTextLetterTransform& transform, const QRectF& box, double pointsToUnits = 1);
/// The code points of text, one string each (surrogate pairs stay together).
/// The family of a font a layout drew with; empty for the stand-in Qt draws letters of no installed font with
/// (asking that one for its family crashes).
QString ECRawFontFamily(const QRawFont& font);

QStringList ECSplitIntoLetters(const QString& text);
