#include "ECTextLayout.h"

#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace {
// Layout happens at this pixel size; results are scaled by fontSize / kLayoutPixels.
constexpr int kLayoutPixels = 1000;
// Longer texts are cut rather than laid out for ever (outside data sets texts too).
constexpr int kMaxLetters = 100000;

struct LetterSpan {
  int start = 0;
  int length = 0;
};

QList<LetterSpan> letterSpans(const QString& text) {
  QList<LetterSpan> spans;
  for (int i = 0; i < text.size();) {
    const int len = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    spans.append({i, len});
    i += len;
  }
  return spans;
}

QFont layoutFont(const ECTextLayoutInput& in) {
  QFont f = in.font;
  f.setPixelSize(kLayoutPixels);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::ForceOutline));
  const double spacing = std::isfinite(in.letterSpacing) ? std::clamp(in.letterSpacing, -1.0, 2.0) : 0.0;
  f.setLetterSpacing(QFont::AbsoluteSpacing, spacing * kLayoutPixels);
  return f;
}

Qt::Alignment qtAlignment(int alignment) {
  switch (alignment) {
    case ECTextAlignCentre:
      return Qt::AlignHCenter;
    case ECTextAlignRight:
      return Qt::AlignRight;
    default:
      return Qt::AlignLeft;
  }
}

// Glyph outlines by font and glyph. Extracting an outline runs the font's own program and is most of a
// layout's cost; every layout of a text (each drag step of a letter, each worker's copy) asks for the same
// glyphs again. Outlines are shared copies, so handing them to any thread is safe.
class GlyphOutlineCache {
 public:
  QPainterPath outline(const QRawFont& font, quint32 glyph) {
    const QString family = ECRawFontFamily(font);
    if (family.isEmpty()) return font.pathForGlyph(glyph);  // a box of no font: nothing names it to share
    const QString key = fontKey(font, family) + QLatin1Char('#') + QString::number(glyph);
    {
      QMutexLocker lock(&m_mutex);
      const auto it = m_outlines.constFind(key);
      if (it != m_outlines.constEnd()) return *it;
    }
    const QPainterPath path = font.pathForGlyph(glyph);
    QMutexLocker lock(&m_mutex);
    // Bounded: a document with many fonts starts over rather than growing for ever.
    if (m_outlines.size() >= kMaxOutlines) m_outlines.clear();
    m_outlines.insert(key, path);
    return path;
  }

 private:
  static constexpr qsizetype kMaxOutlines = 20000;
  static QString fontKey(const QRawFont& font, const QString& family) {
    return family + QLatin1Char('|') + font.styleName() + QLatin1Char('|') + QString::number(font.weight()) +
           QLatin1Char('|') + QString::number(int(font.style())) + QLatin1Char('|') + QString::number(font.pixelSize());
  }
  QMutex m_mutex;
  QHash<QString, QPainterPath> m_outlines;
};

GlyphOutlineCache& glyphOutlines() {
  static GlyphOutlineCache cache;
  return cache;
}

// A glyph once placed on a line: its index and where it stands.
struct PlacedGlyph {
  quint32 index;
  double x, y;
  bool operator==(const PlacedGlyph& o) const { return index == o.index && x == o.x && y == o.y; }
};
size_t qHash(const PlacedGlyph& g, size_t seed = 0) { return qHashMulti(seed, g.index, g.x, g.y); }

// The glyphs of one letter. A cluster of several code points (a consonant and its marks, a ligature) comes
// back whole for each of them: its glyphs go to the first, so that each is drawn once.
QPainterPath glyphsOf(const QTextLine& line, const LetterSpan& span, QSet<PlacedGlyph>& drawn) {
  QPainterPath out;
  for (const QGlyphRun& run : line.glyphRuns(span.start, span.length)) {
    const QRawFont font = run.rawFont();
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (int i = 0; i < indexes.size() && i < positions.size(); ++i) {
      const PlacedGlyph placed{indexes[i], positions[i].x(), positions[i].y()};
      if (drawn.contains(placed)) continue;
      drawn.insert(placed);
      out.addPath(glyphOutlines().outline(font, indexes[i]).translated(positions[i]));
    }
  }
  return out;
}

}  // namespace

QString ECRawFontFamily(const QRawFont& font) {
  // Where no installed font has a letter, Qt draws it with a box engine of no family, and
  // QRawFont::familyName() then reads past an empty list. Every font of the database has a style name;
  // the box has none.
  if (!font.isValid() || font.styleName().isEmpty()) return {};
  return font.familyName();
}

QTransform ECTransformOfLetter(const ECTextLetterTransform& t, const QRectF& box, double pointsToUnits) {
  const QPointF c = box.center();
  const double scale = std::isfinite(t.scale) ? std::clamp(t.scale, 0.1, 4.0) : 1.0;
  const double rotation = std::isfinite(t.rotation) ? t.rotation : 0.0;
  const QPointF offset = (std::isfinite(t.offset.x()) && std::isfinite(t.offset.y())) ? t.offset * pointsToUnits : QPointF();
  QTransform m;
  m.translate(c.x() + offset.x(), c.y() + offset.y());
  m.rotate(rotation);
  m.scale(scale, scale);
  m.translate(-c.x(), -c.y());
  return m;
}

QStringList ECSplitIntoLetters(const QString& text) {
  QStringList out;
  for (const LetterSpan& s : letterSpans(text)) out.append(text.mid(s.start, s.length));
  return out;
}

ECTextGlyphLayout ECLayOutGlyphs(const ECTextLayoutInput& in) {
  ECTextGlyphLayout result;
  const double fontSize = std::isfinite(in.fontSize) ? std::clamp(in.fontSize, 0.1, 10000.0) : 72.0;
  const double toPoints = fontSize / kLayoutPixels, toLayout = 1 / toPoints;
  QList<LetterSpan> spans = letterSpans(in.text);
  if (spans.size() > kMaxLetters) spans.resize(kMaxLetters);
  QString text = in.text.left(spans.isEmpty() ? 0 : spans.last().start + spans.last().length);
  // QTextLayout breaks lines at line separators, not at newlines.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  text.replace(QLatin1Char('\r'), QChar::LineSeparator);

  QTextLayout layout(text, layoutFont(in));
  QTextOption option;
  option.setUseDesignMetrics(true);
  option.setAlignment(qtAlignment(in.alignment));
  const bool wraps = in.wrapWidth.has_value() && std::isfinite(*in.wrapWidth);
  option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout.setTextOption(option);

  // Wrapped lines are broken at their final width. Unwrapped lines are measured first and then all made as
  // wide as the widest, so that alignment works between them.
  const double wrapLayout = wraps ? std::max(*in.wrapWidth, 0.0) * toLayout : 0.0;
  const double spacing = std::isfinite(in.lineSpacing) ? std::clamp(in.lineSpacing, 0.1, 10.0) : 1.0;
  layout.beginLayout();
  QList<QTextLine> lines;
  double widest = 0, y = 0, bottom = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(wraps ? wrapLayout : 1e9);
    line.setPosition(QPointF(0, y));
    bottom = y + line.height();
    y += line.height() * spacing;
    widest = std::max(widest, line.naturalTextWidth());
    lines.append(line);
  }
  const double boxWidth = wraps ? wrapLayout : widest;
  if (!wraps) {
    for (QTextLine& line : lines) line.setLineWidth(boxWidth);
  }
  layout.endLayout();
  result.lineCount = int(lines.size());
  result.size = QSizeF(boxWidth * toPoints, lines.isEmpty() ? 0 : bottom * toPoints);

  result.unitsToPoints = toPoints;
  result.letterRects.reserve(spans.size());
  result.letterOrigins.reserve(spans.size());
  result.boxes.reserve(spans.size());
  result.glyphs.reserve(spans.size());
  QSet<PlacedGlyph> drawn;
  for (int i = 0; i < spans.size(); ++i) {
    const LetterSpan& span = spans[i];
    const QTextLine line = layout.lineForTextPosition(span.start);
    if (!line.isValid()) {
      result.letterRects.append(QRectF());
      result.letterOrigins.append(QPointF());
      result.boxes.append(QRectF());
      result.glyphs.append(QPainterPath());
      continue;
    }
    const double x0 = line.cursorToX(span.start), x1 = line.cursorToX(span.start + span.length);
    const QRectF box(std::min(x0, x1), line.y(), std::abs(x1 - x0), line.height());
    result.letterRects.append(QRectF(box.topLeft() * toPoints, box.size() * toPoints));
    result.letterOrigins.append(QPointF(box.left(), line.y() + line.ascent()) * toPoints);
    result.boxes.append(box);
    result.glyphs.append(glyphsOf(line, span, drawn));
  }
  return result;
}

ECTextLayoutResult ECApplyLetterTransforms(const ECTextGlyphLayout& glyphs, const QList<ECTextLetterTransform>& letters) {
  ECTextLayoutResult result;
  result.size = glyphs.size;
  result.letterRects = glyphs.letterRects;
  result.lineCount = glyphs.lineCount;
  const double toLayout = glyphs.unitsToPoints > 0 ? 1 / glyphs.unitsToPoints : 1;
  QPainterPath outline;
  outline.setFillRule(Qt::WindingFill);
  const qsizetype count = std::min(glyphs.glyphs.size(), glyphs.boxes.size());
  for (qsizetype i = 0; i < count; ++i) {
    const QPainterPath& letter = glyphs.glyphs[i];
    if (letter.isEmpty()) continue;
    if (i < letters.size() && !letters[i].isIdentity()) {
      outline.addPath(ECTransformOfLetter(letters[i], glyphs.boxes[i], toLayout).map(letter));
    } else {
      outline.addPath(letter);
    }
  }
  result.outline = QTransform::fromScale(glyphs.unitsToPoints, glyphs.unitsToPoints).map(outline);
  result.outline.setFillRule(Qt::WindingFill);
  return result;
}

ECTextLayoutResult ECLayOutText(const ECTextLayoutInput& in) { return ECApplyLetterTransforms(ECLayOutGlyphs(in), in.letters); }
