// Text layout: the characters of a text element and of its tspan, a and textPath descendants after white space
// handling; each character's x, y, dx, dy and rotate from the innermost element that gives one; characters of
// one style shaped together by the text engine; textLength, baselines and spacing; chunks that start at an
// absolute position anchored as a whole; characters of a textPath placed along its path.
#include "ECSVGPathData.h"
#include "ECSVGResolverPrivate.h"
#include "ECTextLayout.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QTextLayout>
#include <cmath>

namespace {

// Runs are laid out at this size and scaled: the engine's layout is proportional to the size.
constexpr double layoutSize = 100;

struct Character {
  QString text;   // one code point
  int style = 0;  // into Layout::styles
  std::optional<double> x, y, dx, dy, rotate;
  double baselineShift = 0;  // up, user units, with the ancestors' inside the text
  int path = -1;             // the textPath it lies on
  bool collapsible = true;   // white space that the text's end drops
  // Filled by the layout: glyph origin (along and across the path for characters on one), advance.
  QPointF position;
  double pen = 0;  // where the pen stood before it, along the line
  double advance = 0;
  double width = 0;  // the advance without the letter spacing after it: what anchors and paths measure
  double stretch = 1;
  // In vertical text: the letter stands upright (its own advance across the line is uprightWidth).
  bool upright = false;
  double uprightWidth = 0;
  bool chunkStart = false;
  bool drawn = true;
};

struct TextPath {
  QPainterPath path;  // user units of the text
  double length = 0;
  double startOffset = 0;
  // One subpath that ends where it starts: distances along it wrap round.
  bool closed = false;
  // method="stretch": the glyphs' outlines bend with the path instead of standing on it.
  bool stretch = false;
  double wrapped(double at) const { return closed ? at - length * std::floor(at / length) : at; }
  // The path as flattened segments and the length along them at each one's end, for bending glyphs (which
  // looks up every point of their outlines).
  QList<QLineF> segments;
  std::vector<double> ends;
  void flatten() {
    double along = 0;
    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
      for (qsizetype k = 0; k + 1 < polygon.size(); ++k) {
        const QLineF segment(polygon[k], polygon[k + 1]);
        if (segment.length() <= 0) continue;
        along += segment.length();
        segments.append(segment);
        ends.push_back(along);
      }
    }
  }
  // The point and direction (degrees clockwise) at a distance along the flattened path.
  std::pair<QPointF, double> flatPointAlong(double at) const {
    if (segments.isEmpty()) return {path.pointAtPercent(0), 0};
    // The flattened path is a little shorter than the curves it stands for.
    at *= ends.back() / length;
    const size_t k = std::min(size_t(std::lower_bound(ends.begin(), ends.end(), at) - ends.begin()), ends.size() - 1);
    const QLineF& segment = segments[qsizetype(k)];
    const double t = (at - (ends[k] - segment.length())) / segment.length();
    return {segment.pointAt(t), -segment.angle()};
  }
};

struct LengthRequest {
  qsizetype start = 0, end = 0;
  double length = 0;
  bool glyphs = false;  // spacingAndGlyphs
};

struct Layout {
  std::vector<ECSVGStyle> styles;
  std::vector<Character> chars;
  std::vector<TextPath> paths;
  std::vector<LengthRequest> lengths;
  bool lastWasSpace = true;  // leading white space of the text is dropped
};

struct Positions {
  QList<double> x, y, dx, dy, rotate;
};

// fontconfig's choice of an installed family for a list of families, as rsvg-convert's fonts come.
QString installedFamily(const QStringList& families, int weight, bool italic) {
  static QMutex lock;
  static QHash<QString, QString> cache;
  const QString key = families.join(QChar(0)) + QChar(1) + QString::number(weight) + (italic ? u'i' : u'n');
  {
    QMutexLocker locked(&lock);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  }
  QFont f;
  for (const QString& family : families) {
    if (family == QLatin1String("sans-serif"))
      f.setStyleHint(QFont::SansSerif);
    else if (family == QLatin1String("serif"))
      f.setStyleHint(QFont::Serif);
    else if (family == QLatin1String("monospace"))
      f.setStyleHint(QFont::Monospace);
    else if (family == QLatin1String("cursive"))
      f.setStyleHint(QFont::Cursive);
    else if (family == QLatin1String("fantasy"))
      f.setStyleHint(QFont::Fantasy);
  }
  if (!families.isEmpty()) f.setFamilies(families);
  f.setPixelSize(64);
  f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
  f.setItalic(italic);
  const QString family = QFontInfo(f).family();
  QMutexLocker locked(&lock);
  if (cache.size() > 1000) cache.clear();
  cache.insert(key, family);
  return family;
}

bool samePaint(const ECSVGPaint& a, const ECSVGPaint& b) {
  return a.kind == b.kind && a.color == b.color && a.gradient == b.gradient && a.pattern == b.pattern;
}

// Whether characters of the two styles can be one run: one font, one paint.
bool sameRun(const ECSVGStyle& a, const ECSVGStyle& b) {
  return a.fontFamilies == b.fontFamilies && a.fontSize == b.fontSize && a.fontWeight == b.fontWeight &&
         a.italic == b.italic && a.smallCaps == b.smallCaps && a.fontStretch == b.fontStretch &&
         a.letterSpacing == b.letterSpacing && a.visible == b.visible && a.textDecoration == b.textDecoration &&
         samePaint(a.fill, b.fill) && a.fillOpacity == b.fillOpacity && samePaint(a.stroke.paint, b.stroke.paint) &&
         a.stroke.opacity == b.stroke.opacity && a.stroke.width == b.stroke.width && a.stroke.cap == b.stroke.cap &&
         a.stroke.join == b.stroke.join && a.stroke.miterLimit == b.stroke.miterLimit &&
         a.stroke.dashes == b.stroke.dashes && a.stroke.dashOffset == b.stroke.dashOffset;
}

ECSVGTextRun runOf(const ECSVGStyle& style) {
  ECSVGTextRun run;
  run.family = installedFamily(style.fontFamilies, style.fontWeight, style.italic);
  run.fontSize = style.fontSize;
  run.weight = style.fontWeight;
  run.italic = style.italic;
  run.smallCaps = style.smallCaps;
  run.stretch = style.fontStretch;
  run.letterSpacing = style.letterSpacing;
  run.fill = style.fill;
  run.fillOpacity = style.fillOpacity;
  run.stroke = style.stroke;
  return run;
}

ECTextLayoutInput layoutInput(const ECSVGTextRun& run) {
  ECTextLayoutInput in;
  in.text = run.text;
  in.font = run.font(100);
  in.fontSize = layoutSize;
  in.letterSpacing = run.fontSize > 0 ? run.letterSpacing / run.fontSize : 0;
  return in;
}

// How far below the text's y the alphabetic baseline lies for the baseline that is put there.
double baselineOffset(ECSVGStyle::Baseline baseline, const QFont& font, double fontSize) {
  if (baseline == ECSVGStyle::Alphabetic) return 0;
  QFont f = font;
  f.setPixelSize(1000);
  const QFontMetricsF m(f);
  const double k = fontSize / 1000, ascent = m.ascent() * k, descent = m.descent() * k;
  switch (baseline) {
    case ECSVGStyle::Middle:
      return m.xHeight() * k / 2;
    case ECSVGStyle::Central:
      return (ascent - descent) / 2;
    case ECSVGStyle::Hanging:
      return 0.8 * ascent;
    case ECSVGStyle::TextTop:
      return ascent;
    case ECSVGStyle::TextBottom:
    case ECSVGStyle::Ideographic:
      return -descent;
    case ECSVGStyle::Mathematical: {
      // The axis that minus and plus signs sit on; half the x-height for a font without them.
      const QRawFont raw = QRawFont::fromFont(f);
      const QList<quint32> minus = raw.isValid() ? raw.glyphIndexesForString(QString(QChar(0x2212))) : QList<quint32>();
      const QRectF bar = minus.size() == 1 && minus[0] != 0 ? raw.pathForGlyph(minus[0]).boundingRect() : QRectF();
      return bar.isEmpty() ? m.xHeight() * k / 2 : -bar.center().y() * k;
    }
    case ECSVGStyle::Alphabetic:
      break;
  }
  return 0;
}

QString normalizedSpaces(const QString& text, bool preserve, bool& lastWasSpace) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == u'\n' || c == u'\r') {
      if (preserve) c = u' ';
      else continue;
    }
    if (c == u'\t') c = u' ';
    if (c == u' ' && !preserve) {
      if (lastWasSpace) continue;
      lastWasSpace = true;
    } else {
      lastWasSpace = false;
    }
    out += c;
  }
  return out;
}

// The point and direction (degrees clockwise) at a distance along a path.
std::pair<QPointF, double> pointAlong(const QPainterPath& path, double length, double at) {
  const double step = std::max(length * 1e-4, 1e-6);
  const QPointF a = path.pointAtPercent(path.percentAtLength(std::clamp(at - step, 0.0, length)));
  const QPointF b = path.pointAtPercent(path.percentAtLength(std::clamp(at + step, 0.0, length)));
  const QPointF p = path.pointAtPercent(path.percentAtLength(std::clamp(at, 0.0, length)));
  return {p, qRadiansToDegrees(std::atan2(b.y() - a.y(), b.x() - a.x()))};
}

// Letters that stand upright in vertical lines when their orientation is mixed: the scripts and symbols
// written top to bottom (Unicode's vertical orientation U), by their first code point.
bool uprightInVerticalText(const QString& letter) {
  if (letter.isEmpty()) return false;
  const char32_t c = letter.size() > 1 && letter[0].isHighSurrogate() ? QChar::surrogateToUcs4(letter[0], letter[1])
                                                                      : letter[0].unicode();
  static constexpr std::pair<char32_t, char32_t> ranges[] = {
      {0x00A7, 0x00A7}, {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x00B1, 0x00B1}, {0x00BC, 0x00BE}, {0x00D7, 0x00D7},
      {0x00F7, 0x00F7}, {0x1100, 0x11FF}, {0x2E80, 0x2FFF}, {0x3001, 0x3007}, {0x3012, 0x3013}, {0x3020, 0x302F},
      {0x3031, 0x303F}, {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x3100, 0x31FF}, {0x3200, 0x33FF}, {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7FF}, {0xF900, 0xFAFF}, {0xFE10, 0xFE1F},
      {0xFE30, 0xFE4F}, {0xFF01, 0xFF60}, {0xFFE0, 0xFFE7}, {0x1F000, 0x1FAFF}, {0x20000, 0x3FFFD}};
  for (const auto& [first, last] : ranges)
    if (c >= first && c <= last) return true;
  return false;
}

// Where an upright letter's baseline lies below the pen, in ems. A face with vertical metrics puts its
// glyph's top that glyph's top side bearing below the pen; others put the ideographic em box's top there (its
// bottom lies 0.12 em below the baseline).
double uprightBaseline(const QString& letter, const QFont& font) {
  static QMutex lock;
  static QHash<QString, double> cache;
  const QString key = font.key() + QChar(0) + letter;
  {
    QMutexLocker locked(&lock);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  }
  double share = 0.88;
  QTextLayout layout(letter, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (!runs.isEmpty() && !runs.first().glyphIndexes().isEmpty()) {
    const QRawFont face = runs.first().rawFont();
    const quint32 glyph = runs.first().glyphIndexes().first();
    const QByteArray vhea = face.fontTable("vhea"), vmtx = face.fontTable("vmtx");
    const auto u16 = [](const QByteArray& t, qsizetype at) { return quint16(uchar(t[at]) << 8 | uchar(t[at + 1])); };
    if (vhea.size() >= 36 && face.unitsPerEm() > 0 && face.pixelSize() > 0) {
      const quint32 longMetrics = u16(vhea, 34);
      // Glyphs past the long metrics share the last advance and list only their bearing.
      const qsizetype at = glyph < longMetrics ? qsizetype(glyph) * 4 + 2
                                               : qsizetype(longMetrics) * 4 + qsizetype(glyph - longMetrics) * 2;
      const QRectF ink = face.boundingRect(glyph);
      if (longMetrics > 0 && at + 2 <= vmtx.size() && !ink.isEmpty()) {
        const double bearing = qint16(u16(vmtx, at)) / face.unitsPerEm();
        share = bearing - ink.top() / face.pixelSize();
      }
    }
  }
  QMutexLocker locked(&lock);
  if (cache.size() > 4096) cache.clear();
  cache.insert(key, share);
  return share;
}

}  // namespace

QFont ECSVGTextRun::font(int pixelSize) const {
  QFont f(family);
  f.setPixelSize(pixelSize);
  f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
  f.setItalic(italic);
  f.setKerning(true);
  if (stretch != 100) f.setStretch(stretch);
  if (smallCaps) f.setCapitalization(QFont::SmallCaps);
  return f;
}

QPainterPath ECSVGNode::textPath() const {
  if (runs.size() == 1 && runs.front().decoration.isEmpty()) return runs.front().outline;
  QPainterPath out;
  for (const ECSVGTextRun& run : runs) {
    out.addPath(run.outline);
    out.addPath(run.decoration);
  }
  out.setFillRule(Qt::WindingFill);
  return out;
}

namespace {

struct Collector {
  ECSVGResolution& r;
  const ECSVGContext& ctx;
  Layout& layout;

  Positions positions(const ECSVGElement& e, const ECSVGStyle& style) const {
    auto list = [&](const char* key, ECSVGAxis axis) {
      QList<double> out;
      for (const ECSVGLength& l : ECSVGValues::parseLengthList(e.attribute(QString::fromLatin1(key))))
        out.append(ECSVGValues::toUserUnits(l, style.fontSize, ECSVGResolution::percentReference(ctx.viewport, axis)));
      return out;
    };
    return {list("x", ECSVGAxis::X), list("y", ECSVGAxis::Y), list("dx", ECSVGAxis::X), list("dy", ECSVGAxis::Y),
            ECSVGValues::parseNumberList(e.attribute(QStringLiteral("rotate")))};
  }

  // The path a textPath follows in the text's user units; none when it has none.
  std::optional<TextPath> pathOf(const ECSVGElement& e, const ECSVGStyle& style) {
    TextPath out;
    double authored = 0;  // the path's own idea of its length (pathLength)
    if (e.hasAttribute(QStringLiteral("path"))) {
      out.path = ECSVGPathData::parse(e.attribute(QStringLiteral("path")));
    } else {
      const ECSVGElement* target = r.elementById(ECSVGValues::localHref(e.attribute(QStringLiteral("href"))));
      if (!target || target == &e) return std::nullopt;
      static const QStringList shapes{"path", "rect", "circle", "ellipse", "line", "polyline", "polygon"};
      if (!shapes.contains(target->name)) return std::nullopt;
      ECSVGNode shape;
      const ECSVGStyle targetStyle = r.styleInDocument(*target);
      if (!r.resolveShape(*target, targetStyle, ctx, shape)) return std::nullopt;
      out.path = targetStyle.transform.value_or(QTransform()).map(shape.path);
      authored = ECSVGValues::parseNumber(target->attribute(QStringLiteral("pathLength"))).value_or(0);
    }
    if (e.attribute(QStringLiteral("side")) == QLatin1String("right")) out.path = out.path.toReversed();
    out.length = out.path.length();
    if (!(out.length > 0)) return std::nullopt;
    // A move after the last segment (what a closepath may leave) starts nothing.
    int last = out.path.elementCount() - 1;
    while (last > 0 && out.path.elementAt(last).isMoveTo()) --last;
    int moves = 0;
    for (int i = 0; i <= last; ++i) moves += out.path.elementAt(i).isMoveTo() ? 1 : 0;
    out.closed = moves == 1 && last > 0 &&
                 QLineF(out.path.elementAt(0), out.path.elementAt(last)).length() <= 1e-9 * std::max(1.0, out.length);
    // spacing="auto" leaves the spacing to the renderer: it stays as laid out.
    out.stretch = e.attribute(QStringLiteral("method")).trimmed() == QLatin1String("stretch");
    if (out.stretch) out.flatten();
    if (const auto l = ECSVGValues::parseLength(e.attribute(QStringLiteral("startOffset")))) {
      out.startOffset = ECSVGValues::toUserUnits(*l, style.fontSize, out.length);
      if (l->unit != ECSVGUnit::Percent && authored > 0) out.startOffset *= out.length / authored;
    }
    return out;
  }

  void collect(const ECSVGElement& e, const ECSVGStyle& style, bool preserve, double shift, int path, int depth) {
    if (depth > 32 || r.failed()) return;
    if (e.hasAttribute(QStringLiteral("space")))
      preserve = e.attribute(QStringLiteral("space")) == QLatin1String("preserve");
    if (style.preserveSpaces) preserve = *style.preserveSpaces;
    layout.styles.push_back(style);
    const int styleIndex = int(layout.styles.size()) - 1;
    const qsizetype start = qsizetype(layout.chars.size());
    for (const auto& child : e.children) {
      if (child->isText()) {
        const QString text = normalizedSpaces(child->text, preserve, layout.lastWasSpace);
        if (text.isEmpty()) continue;
        if (!r.countNode()) return;
        for (const QString& letter : ECSplitIntoLetters(text)) {
          Character c;
          c.text = letter;
          c.style = styleIndex;
          c.baselineShift = shift;
          c.path = path;
          c.collapsible = !preserve;
          layout.chars.push_back(std::move(c));
        }
      } else if (child->name == QLatin1String("tspan") || child->name == QLatin1String("a") ||
                 (child->name == QLatin1String("textPath") && path < 0)) {
        const ECSVGStyle childStyle = r.computeStyle(*child, style, ctx);
        if (childStyle.displayNone) continue;
        int childPath = path;
        if (child->name == QLatin1String("textPath")) {
          // A text path that leads nowhere draws nothing.
          const auto p = pathOf(*child, childStyle);
          if (!p) continue;
          layout.paths.push_back(*p);
          childPath = int(layout.paths.size()) - 1;
        }
        const qsizetype first = qsizetype(layout.chars.size());
        collect(*child, childStyle, preserve, shift + childStyle.baselineShift, childPath, depth + 1);
        if (childPath != path && first < qsizetype(layout.chars.size())) layout.chars[first].chunkStart = true;
      }
    }
    const qsizetype end = qsizetype(layout.chars.size());
    // This element's lists give its characters the values their own elements left unset.
    const Positions pos = positions(e, style);
    for (qsizetype i = start; i < end; ++i) {
      Character& c = layout.chars[i];
      const qsizetype k = i - start;
      if (k < pos.x.size() && !c.x) c.x = pos.x[k];
      if (k < pos.y.size() && !c.y) c.y = pos.y[k];
      if (k < pos.dx.size() && !c.dx) c.dx = pos.dx[k];
      if (k < pos.dy.size() && !c.dy) c.dy = pos.dy[k];
      // The last angle holds for the rest of the element's characters.
      if (!pos.rotate.isEmpty() && !c.rotate) c.rotate = pos.rotate[std::min(k, pos.rotate.size() - 1)];
    }
    // Each length moves the rest of its chunk: a bounded number of them keeps that from growing with the
    // square of the text.
    const auto l = layout.lengths.size() < 256 ? ECSVGValues::parseLength(e.attribute(QStringLiteral("textLength")))
                                               : std::nullopt;
    if (l && end > start) {
      const double length =
          ECSVGValues::toUserUnits(*l, style.fontSize, ECSVGResolution::percentReference(ctx.viewport, ECSVGAxis::X));
      if (length >= 0 && ECSVGValues::isFiniteBounded(length))
        layout.lengths.push_back(
            {start, end, length, e.attribute(QStringLiteral("lengthAdjust")) == QLatin1String("spacingAndGlyphs")});
    }
  }
};

// Characters [start, end) of one style, shaped as one string.
struct Span {
  qsizetype start = 0, end = 0;
  ECSVGTextRun run;
  ECTextGlyphLayout glyphs;
  double scale = 1;  // layout points → user units
  double width = 0;
};

// The runs (spans) of characters [start, end) of one chunk placed left to right in the order the chunk shows
// them, when right-to-left letters put them in another than the text's.
// firstSpan: the index of the first span that ends after start; moved on past those that end by end.
void reorderRuns(Layout& layout, const std::vector<Span>& spans, size_t& firstSpan, qsizetype start, qsizetype end) {
  std::vector<const Span*> inside;
  bool rightToLeft = layout.styles[layout.chars[start].style].rightToLeft;
  bool across = false;  // a run across chunks keeps its place
  for (; firstSpan < spans.size() && spans[firstSpan].start < end; ++firstSpan) {
    const Span& span = spans[firstSpan];
    across = across || span.start < start || span.end > end;
    inside.push_back(&span);
    if (span.end > end) break;  // it goes on in the next chunk
  }
  if (across) return;
  if (inside.size() < 2) return;
  QString text;
  QList<qsizetype> offsets;  // of each character in text
  for (qsizetype k = start; k < end; ++k) {
    const Character& c = layout.chars[k];
    if (k > start && (c.x || c.dx)) return;  // positioned letters keep their places
    offsets.append(text.size());
    text += c.text;
    const char32_t code = c.text.size() == 2 ? QChar::surrogateToUcs4(c.text[0], c.text[1]) : c.text[0].unicode();
    const QChar::Direction d = QChar::direction(code);
    rightToLeft = rightToLeft || d == QChar::DirR || d == QChar::DirAL;
  }
  if (!rightToLeft) return;
  QTextLayout bidi(text);
  QTextOption option;
  option.setTextDirection(layout.styles[layout.chars[start].style].rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  bidi.setTextOption(option);
  bidi.beginLayout();
  QTextLine line = bidi.createLine();
  if (!line.isValid()) return;
  line.setLineWidth(1e6);
  bidi.endLayout();
  std::vector<std::pair<double, const Span*>> order;
  for (const Span* span : inside) {
    double sum = 0;
    for (qsizetype k = span->start; k < span->end; ++k) sum += line.cursorToX(int(offsets[k - start]));
    order.push_back({sum / double(span->end - span->start), span});
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  double cursor = 1e300;
  for (qsizetype k = start; k < end; ++k) cursor = std::min(cursor, layout.chars[k].position.x());
  for (const auto& [key, span] : order) {
    double left = 1e300;
    for (qsizetype k = span->start; k < span->end; ++k) left = std::min(left, layout.chars[k].position.x());
    for (qsizetype k = span->start; k < span->end; ++k) layout.chars[k].position.rx() += cursor - left;
    cursor += span->width;
  }
}

// A glyph's outline (toUser: its origin at zero, user units) bent along a text path: each point's x goes along
// the path from along, its y across it from across. Edges are cut finer than a twentieth of the font's size
// so that straight strokes bend too.
QPainterPath bentAlong(const TextPath& path, const QPainterPath& glyph, const QTransform& toUser, double along, double across,
                       double fontSize) {
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  const double step = std::max(fontSize / 20, 1e-3);
  auto mapped = [&](const QPointF& q) {
    const auto [at, direction] = path.flatPointAlong(path.wrapped(along + q.x()));
    return at + QTransform().rotate(direction).map(QPointF(0, across + q.y()));
  };
  for (const QPolygonF& polygon : glyph.toSubpathPolygons(toUser)) {
    QPolygonF bent;
    for (qsizetype k = 0; k + 1 < polygon.size(); ++k) {
      const QPointF a = polygon[k], b = polygon[k + 1];
      const int pieces = std::clamp(int(std::ceil(QLineF(a, b).length() / step)), 1, 64);
      for (int j = 0; j < pieces; ++j) bent.append(mapped(a + (b - a) * (double(j) / pieces)));
    }
    if (bent.size() < 3) continue;
    bent.append(bent.first());
    out.addPolygon(bent);
    out.closeSubpath();
  }
  return out;
}

}  // namespace

bool ECSVGResolution::resolveText(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx, ECSVGNode& node) {
  Layout layout;
  Collector collector{*this, ctx, layout};
  // xml:space is inherited from the text's ancestors too.
  bool preserve = false;
  for (const ECSVGElement* a = e.parent; a; a = a->parent) {
    if (a->hasAttribute(QStringLiteral("space"))) {
      preserve = a->attribute(QStringLiteral("space")) == QLatin1String("preserve");
      break;
    }
  }
  collector.collect(e, style, preserve, style.baselineShift, -1, 0);
  if (failed()) return false;
  // Trailing white space does not count.
  while (!layout.chars.empty() && layout.chars.back().collapsible && layout.chars.back().text == QLatin1String(" "))
    layout.chars.pop_back();
  std::vector<Character>& chars = layout.chars;
  if (chars.empty()) return false;
  chars.front().chunkStart = true;
  // Vertical lines are laid out as horizontal ones turned a quarter clockwise: along the line is the drawing's
  // y, across it (downwards before the turn) its x backwards.
  const bool vertical = style.vertical;
  if (vertical) {
    for (Character& c : chars) {
      if (c.path >= 0) continue;
      const std::optional<double> x = c.x, dx = c.dx;
      c.x = c.y;
      c.y = x ? std::optional(-*x) : std::nullopt;
      c.dx = c.dy;
      c.dy = dx ? std::optional(-*dx) : std::nullopt;
      const ECSVGStyle::Orientation o = layout.styles[c.style].textOrientation;
      c.upright = o == ECSVGStyle::Upright || (o == ECSVGStyle::Mixed && uprightInVerticalText(c.text));
    }
  }

  // Shaping: characters of one font and paint on one path (or none) together.
  std::vector<Span> spans;
  for (qsizetype i = 0; i < qsizetype(chars.size());) {
    qsizetype end = i + 1;
    while (end < qsizetype(chars.size()) && chars[end].path == chars[i].path &&
           !(chars[end].path >= 0 && chars[end].chunkStart) &&
           sameRun(layout.styles[chars[end].style], layout.styles[chars[i].style]))
      ++end;
    Span span;
    span.start = i;
    span.end = end;
    span.run = runOf(layout.styles[chars[i].style]);
    for (qsizetype k = i; k < end; ++k) span.run.text += chars[k].text;
    span.glyphs = ECLayOutGlyphs(layoutInput(span.run));
    span.scale = span.run.fontSize / layoutSize;
    // Letter spacing goes between letters: none after a span's last (as rsvg-convert lays spans out).
    span.width =
        span.glyphs.size.width() * span.scale - (span.glyphs.letterRects.isEmpty() ? 0 : span.run.letterSpacing);
    for (qsizetype k = i; k < end; ++k) {
      const qsizetype letter = k - i;
      if (letter < span.glyphs.letterRects.size())
        chars[k].advance = span.glyphs.letterRects[letter].width() * span.scale;
      chars[k].width = std::max(0.0, chars[k].advance - span.run.letterSpacing);
      if (chars[k].upright) {
        // An upright letter takes an em along the line.
        chars[k].uprightWidth = chars[k].width;
        chars[k].width = span.run.fontSize;
        chars[k].advance = span.run.fontSize + span.run.letterSpacing;
      }
    }
    if (vertical && chars[i].path < 0) {
      double along = 0;
      for (qsizetype k = i; k < end; ++k) along += chars[k].advance;
      span.width = along - (end > i ? span.run.letterSpacing : 0);
    }
    spans.push_back(std::move(span));
    i = end;
  }

  // Positions: each span where the pen stands, moved by the characters' own positions and spacing.
  QPointF pen;
  for (const Span& span : spans) {
    const bool onPath = chars[span.start].path >= 0;
    if (onPath && chars[span.start].chunkStart) pen = QPointF(layout.paths[chars[span.start].path].startOffset, 0);
    const QPointF origin = pen;
    QPointF shift;
    // Where the pen stands before each character: its advances so far, in the order of the text (right to left
    // letters lie left of it, the span's own layout keeps them in their place).
    double advanced = 0;
    for (qsizetype k = span.start; k < span.end; ++k) {
      Character& c = chars[k];
      const ECSVGStyle& cs = layout.styles[c.style];
      const qsizetype letter = k - span.start;
      // Vertical lines stack their letters' advances (upright ones an em each).
      const double natural = vertical && !onPath ? advanced
                             : letter < span.glyphs.letterOrigins.size()
                                 ? span.glyphs.letterOrigins[letter].x() * span.scale
                                 : 0;
      if (c.x) {
        shift.setX(*c.x - origin.x() - advanced);
        c.chunkStart = true;
      }
      if (c.y && !onPath) {
        shift.setY(*c.y - origin.y());
        c.chunkStart = true;
      }
      shift += QPointF(c.dx.value_or(0), c.dy.value_or(0));
      c.position = origin + QPointF(natural, 0) + shift;
      c.pen = origin.x() + advanced + shift.x();
      if (c.text == QLatin1String(" ")) shift.rx() += cs.wordSpacing;
      advanced += c.advance;
    }
    pen = origin + QPointF(span.width, 0) + shift;
  }

  // textLength: the characters spread (or squeezed) to the length, and what follows in their chunk moved on.
  for (const LengthRequest& request : layout.lengths) {
    const qsizetype n = request.end - request.start;
    double left = 1e300, right = -1e300;
    for (qsizetype k = request.start; k < request.end; ++k) {
      left = std::min(left, chars[k].position.x());
      right = std::max(right, chars[k].position.x() + chars[k].width * chars[k].stretch);
    }
    const double natural = right - left;
    if (!(natural > 0)) continue;
    double moved = 0;
    if (request.glyphs) {
      const double factor = std::clamp(request.length / natural, 0.01, 100.0);
      for (qsizetype k = request.start; k < request.end; ++k) {
        chars[k].position.setX(left + (chars[k].position.x() - left) * factor);
        chars[k].stretch *= factor;
      }
      moved = natural * (factor - 1);
    } else if (n > 1) {
      const double gap = (request.length - natural) / double(n - 1);
      for (qsizetype k = request.start; k < request.end; ++k) chars[k].position.rx() += gap * double(k - request.start);
      moved = gap * double(n - 1);
    }
    for (qsizetype k = request.end; k < qsizetype(chars.size()) && !chars[k].chunkStart; ++k)
      chars[k].position.rx() += moved;
  }

  // The styles' runs of a chunk follow each other as the bidirectional algorithm shows them: right-to-left
  // text of several runs reads from the right.
  size_t firstSpan = 0;
  for (qsizetype i = 0; i < qsizetype(chars.size());) {
    qsizetype end = i + 1;
    while (end < qsizetype(chars.size()) && !chars[end].chunkStart) ++end;
    reorderRuns(layout, spans, firstSpan, i, end);
    i = end;
  }

  // Anchoring, chunk by chunk: start, middle or end at the chunk's first position (the other way round
  // right to left).
  for (qsizetype i = 0; i < qsizetype(chars.size());) {
    qsizetype end = i + 1;
    while (end < qsizetype(chars.size()) && !chars[end].chunkStart) ++end;
    const ECSVGStyle& first = layout.styles[chars[i].style];
    const double share = first.rightToLeft ? 1 - first.textAnchor : first.textAnchor;
    if (share > 0) {
      double left = 1e300, right = -1e300;
      for (qsizetype k = i; k < end; ++k) {
        left = std::min(left, chars[k].position.x());
        right = std::max(right, chars[k].position.x() + chars[k].width * chars[k].stretch);
      }
      const double move = chars[i].pen - left - (right - left) * share;
      for (qsizetype k = i; k < end; ++k) chars[k].position.rx() += move;
    }
    i = end;
  }

  // The runs: letters placed, on their path where they have one, and turned.
  for (const Span& span : spans) {
    const ECSVGStyle& spanStyle = layout.styles[chars[span.start].style];
    if (!spanStyle.visible) continue;
    const int pathIndex = chars[span.start].path;
    const QFont font = span.run.font(100);
    struct Placed {
      qsizetype letter;
      QPointF origin;
      double angle, stretch;
      // On a path: where the letter starts along it and how far across it its baseline lies.
      double along = 0, across = 0;
    };
    std::vector<Placed> placed;
    for (qsizetype k = span.start; k < span.end; ++k) {
      const Character& c = chars[k];
      const ECSVGStyle& cs = layout.styles[c.style];
      // Turned letters of vertical lines sit on the em box's middle unless a baseline is asked for.
      ECSVGStyle::Baseline baseline = cs.alignmentBaseline.value_or(cs.dominantBaseline);
      if (vertical && baseline == ECSVGStyle::Alphabetic) baseline = ECSVGStyle::Central;
      const double down = baselineOffset(baseline, font, span.run.fontSize) - c.baselineShift;
      double angle = c.rotate.value_or(0);
      QPointF origin = c.position + QPointF(0, down);
      if (vertical && pathIndex < 0) {
        if (c.upright) {
          // Below the pen, in the middle of the line.
          origin = QPointF(-c.position.y() + c.baselineShift - c.uprightWidth * c.stretch / 2,
                           c.position.x() + uprightBaseline(c.text, font) * span.run.fontSize);
        } else {
          origin = QPointF(-(c.position.y() + down), c.position.x());
          angle += 90;
        }
      } else if (pathIndex >= 0) {
        const TextPath& path = layout.paths[pathIndex];
        const double half = c.width * c.stretch / 2, middle = path.wrapped(c.position.x() + half);
        // Letters whose middle lies beyond an open path's ends are not drawn.
        if (middle < 0 || middle > path.length) continue;
        const auto [at, direction] = pointAlong(path.path, path.length, middle);
        origin = at + QTransform().rotate(direction).map(QPointF(-half, c.position.y() + down));
        angle += direction;
        placed.push_back({k - span.start, origin, angle, c.stretch, middle - half, c.position.y() + down});
        continue;
      }
      placed.push_back({k - span.start, origin, angle, c.stretch});
    }
    if (placed.empty()) continue;
    ECSVGTextRun run = span.run;
    ECTextGlyphLayout glyphs;
    if (qsizetype(placed.size()) == span.end - span.start) {
      glyphs = span.glyphs;
    } else {
      // Letters left out: the rest laid out as they are drawn.
      run.text.clear();
      for (const Placed& p : placed) run.text += chars[span.start + p.letter].text;
      glyphs = ECLayOutGlyphs(layoutInput(run));
    }
    const double s = span.scale;
    const qsizetype count = std::min(qsizetype(placed.size()), glyphs.letterOrigins.size());
    if (count == 0) continue;
    run.origin = placed.front().origin - QPointF(glyphs.letterOrigins[0].x() * s, 0);
    bool moves = false, stretches = false;
    QList<QPointF> shifts;
    QList<double> angles, stretchesList;
    QPainterPath outline, decoration;
    outline.setFillRule(Qt::WindingFill);
    decoration.setFillRule(Qt::WindingFill);
    // Each decoration line as bands along the letters' advances (from the baseline, down), placed with them.
    QList<std::pair<double, double>> bands;
    if (const quint8 lines = spanStyle.textDecoration) {
      QFont f = font;
      f.setPixelSize(1000);
      const QFontMetricsF m(f);
      const double k = run.fontSize / 1000, thickness = std::max(m.lineWidth(), 1.0) * k;
      if (lines & ECSVGStyle::Underline) bands.append({m.underlinePos() * k, thickness});
      if (lines & ECSVGStyle::Overline) bands.append({-m.ascent() * k, thickness});
      if (lines & ECSVGStyle::LineThrough) {
        // Where the font's OS/2 table puts its top (Qt guesses a third of the ascent for its middle).
        double top = m.strikeOutPos() * k + thickness / 2, size = thickness;
        const QRawFont raw = QRawFont::fromFont(f);
        const QByteArray os2 = raw.isValid() ? raw.fontTable("OS/2") : QByteArray();
        if (os2.size() >= 30 && raw.unitsPerEm() > 0) {
          const auto at = [&](int offset) { return qint16(quint16(uchar(os2[offset])) << 8 | uchar(os2[offset + 1])); };
          const double unit = run.fontSize / raw.unitsPerEm();
          if (at(26) > 0) size = at(26) * unit;
          top = at(28) * unit;
        }
        bands.append({-top, size});
      }
    }
    for (qsizetype i = 0; i < count; ++i) {
      const Placed& p = placed[i];
      const QPointF natural = run.origin + QPointF(glyphs.letterOrigins[i].x() * s, 0);
      const QPointF shiftOf = p.origin - natural;
      const double angle = std::remainder(p.angle, 360.0);
      if (shiftOf.manhattanLength() > 1e-6 * std::max(1.0, run.fontSize) || std::abs(angle) > 1e-6) moves = true;
      if (std::abs(p.stretch - 1) > 1e-9) stretches = true;
      shifts.append(shiftOf);
      angles.append(angle);
      stretchesList.append(p.stretch);
      // The letter's own origin → stretched, turned → placed.
      const QTransform place = QTransform::fromScale(p.stretch, 1) * QTransform().rotate(angle) *
                               QTransform::fromTranslate(p.origin.x(), p.origin.y());
      if (!bands.isEmpty() && i < glyphs.letterRects.size()) {
        const double advance = glyphs.letterRects[i].width() * s - (i + 1 == count ? run.letterSpacing : 0);
        for (const auto& [top, height] : bands) {
          QPainterPath band;
          band.addRect(QRectF(0, top, std::max(0.0, advance), height));
          decoration.addPath(place.map(band));
        }
      }
      if (i >= glyphs.glyphs.size() || glyphs.glyphs[i].isEmpty()) continue;
      // Glyph outline (layout units) → points, its origin at zero → user units.
      QTransform t = QTransform::fromScale(glyphs.unitsToPoints, glyphs.unitsToPoints);
      t *= QTransform::fromTranslate(-glyphs.letterOrigins[i].x(), -glyphs.letterOrigins[i].y());
      t *= QTransform::fromScale(s, s);
      if (pathIndex >= 0 && layout.paths[pathIndex].stretch) {
        outline.addPath(bentAlong(layout.paths[pathIndex], glyphs.glyphs[i], t * QTransform::fromScale(p.stretch, 1), p.along,
                                  p.across, run.fontSize));
        run.bent = true;
        continue;
      }
      outline.addPath((t * place).map(glyphs.glyphs[i]));
    }
    if (moves) {
      run.letterShifts = shifts;
      run.letterAngles = angles;
    }
    if (stretches) run.letterStretches = stretchesList;
    run.outline = outline;
    run.decoration = decoration;
    if (run.text.trimmed().isEmpty()) continue;
    node.runs.push_back(std::move(run));
  }
  return !node.runs.empty();
}
