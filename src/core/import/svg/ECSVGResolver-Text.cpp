// Text layout: runs of characters with their font and paint; x, y, dx and dy lists start new runs; chunks
// that start at an absolute x are anchored (start, middle, end) as a whole.
#include "ECSVGResolverPrivate.h"

#include <QFontMetricsF>

namespace {

constexpr int measuringPixelSize = 1000;

struct Layout {
  QPointF pen;
  bool lastWasSpace = true;  // leading white space of the text is dropped
  std::vector<ECSVGTextRun> runs;
  std::vector<double> advances;
  std::vector<bool> chunkStart;
  std::vector<double> anchors;
  // Whether the pen already stands at the end of the last run: positions set after that must stay.
  bool lastRunFlushed = true;
};

struct Positions {
  QList<double> x, y, dx, dy;
  bool any(qsizetype i) const { return i < x.size() || i < y.size() || i < dx.size() || i < dy.size(); }
};

double advanceOf(const ECSVGTextRun& run) {
  if (run.text.isEmpty()) return 0;
  return QFontMetricsF(run.font(measuringPixelSize)).horizontalAdvance(run.text) * run.fontSize / measuringPixelSize;
}

ECSVGTextRun emptyRun(const ECSVGStyle& style, const QPointF& origin) {
  ECSVGTextRun run;
  run.origin = origin;
  run.families = style.fontFamilies;
  run.fontSize = style.fontSize;
  run.weight = style.fontWeight;
  run.italic = style.italic;
  run.fill = style.fill;
  run.fillOpacity = style.fillOpacity;
  run.stroke = style.stroke;
  return run;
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

}  // namespace

QFont ECSVGTextRun::font(int pixelSize) const {
  QFont f;
  QStringList mapped;
  for (const QString& family : families) {
    if (family == QLatin1String("sans-serif")) f.setStyleHint(QFont::SansSerif);
    else if (family == QLatin1String("serif")) f.setStyleHint(QFont::Serif);
    else if (family == QLatin1String("monospace")) f.setStyleHint(QFont::Monospace);
    mapped.append(family);
  }
  if (!mapped.isEmpty()) f.setFamilies(mapped);
  f.setPixelSize(pixelSize);
  f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
  f.setItalic(italic);
  f.setKerning(true);
  return f;
}

QPainterPath ECSVGNode::textPath() const {
  QPainterPath out;
  for (const ECSVGTextRun& run : runs) {
    QPainterPath glyphs;
    glyphs.addText(0, 0, run.font(measuringPixelSize), run.text);
    const double s = run.fontSize / measuringPixelSize;
    out.addPath(QTransform(s, 0, 0, s, run.origin.x(), run.origin.y()).map(glyphs));
  }
  out.setFillRule(Qt::WindingFill);
  return out;
}

static void layoutElement(ECSVGResolution& r, const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx,
                          Layout& layout, int depth) {
  if (depth > 32 || r.failed()) return;
  auto list = [&](const char* key, ECSVGAxis axis) {
    QList<double> out;
    for (const ECSVGLength& l : ECSVGValues::parseLengthList(e.attribute(QString::fromLatin1(key))))
      out.append(ECSVGValues::toUserUnits(l, style.fontSize, ECSVGResolution::percentReference(ctx.viewport, axis)));
    return out;
  };
  const Positions pos{list("x", ECSVGAxis::X), list("y", ECSVGAxis::Y), list("dx", ECSVGAxis::X), list("dy", ECSVGAxis::Y)};
  const bool preserve = e.attribute(QStringLiteral("space")) == QLatin1String("preserve");
  qsizetype charIndex = 0;
  bool isFirstRunOfElement = true;

  auto flush = [&]() {
    if (layout.runs.empty() || layout.lastRunFlushed) return;
    ECSVGTextRun& run = layout.runs.back();
    const double a = advanceOf(run);
    layout.advances.back() = a;
    layout.pen = run.origin + QPointF(a, 0);
    layout.lastRunFlushed = true;
  };
  auto startRun = [&](bool newChunk) {
    flush();
    layout.lastRunFlushed = false;
    r.countNode();
    layout.runs.push_back(emptyRun(style, layout.pen));
    layout.advances.push_back(0);
    layout.chunkStart.push_back(newChunk || layout.runs.size() == 1);
    layout.anchors.push_back(style.textAnchor);
  };

  for (const auto& child : e.children) {
    if (child->isText()) {
      const QString text = normalizedSpaces(child->text, preserve, layout.lastWasSpace);
      for (QChar c : text) {
        if (pos.any(charIndex) || isFirstRunOfElement) {
          bool absolute = false;
          if (charIndex < pos.x.size()) {
            flush();
            layout.pen.setX(pos.x[charIndex]);
            absolute = true;
          }
          if (charIndex < pos.y.size()) layout.pen.setY(pos.y[charIndex]);
          if (charIndex < pos.dx.size() || charIndex < pos.dy.size()) {
            flush();
            layout.pen += QPointF(charIndex < pos.dx.size() ? pos.dx[charIndex] : 0, charIndex < pos.dy.size() ? pos.dy[charIndex] : 0);
          }
          startRun(absolute);
          if (r.failed()) return;
          isFirstRunOfElement = false;
        }
        layout.runs.back().text += c;
        ++charIndex;
      }
    } else if (child->name == QLatin1String("tspan")) {
      const ECSVGStyle childStyle = r.computeStyle(*child, style, ctx);
      if (childStyle.displayNone) continue;
      flush();
      // This element's first position belongs to its first character, which here lies in the tspan.
      if (charIndex == 0 && pos.any(0)) {
        if (!pos.x.isEmpty()) layout.pen.setX(pos.x[0]);
        if (!pos.y.isEmpty()) layout.pen.setY(pos.y[0]);
        layout.pen += QPointF(pos.dx.isEmpty() ? 0 : pos.dx[0], pos.dy.isEmpty() ? 0 : pos.dy[0]);
        charIndex = 1;
      }
      layoutElement(r, *child, childStyle, ctx, layout, depth + 1);
      isFirstRunOfElement = true;  // text after a tspan continues in this element's style
    }
  }
  flush();
}

bool ECSVGResolution::resolveText(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx, ECSVGNode& node) {
  Layout layout;
  layoutElement(*this, e, style, ctx, layout, 0);
  if (failed()) return false;
  // Trailing white space does not count for anchoring.
  if (!layout.runs.empty()) {
    ECSVGTextRun& last = layout.runs.back();
    while (last.text.endsWith(u' ')) last.text.chop(1);
    layout.advances.back() = advanceOf(last);
  }
  for (size_t i = 0; i < layout.runs.size();) {
    size_t end = i + 1;
    while (end < layout.runs.size() && !layout.chunkStart[end]) ++end;
    double width = 0;
    for (size_t k = i; k < end; ++k) width += layout.advances[k];
    const double shift = -width * layout.anchors[i];
    for (size_t k = i; k < end; ++k) layout.runs[k].origin.rx() += shift;
    i = end;
  }
  for (ECSVGTextRun& run : layout.runs)
    if (!run.text.trimmed().isEmpty() && style.visible) node.runs.push_back(std::move(run));
  return !node.runs.empty();
}
