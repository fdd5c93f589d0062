/*
 * Measuring and drawing share one layout step, so a text is broken into lines by the same code in
 * both cases. measure() cleans the string, splits it into paragraphs and returns the lines with
 * their widths and a common line height. The sizeOfString() variants round those figures up to
 * whole points, while drawString() walks the same lines downwards and places each one by its own
 * width.
 */
#include "OVTextDrawingHelper.h"

#include "OVPainterStateGuard.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace {
// Interface texts are short; a pasted novel must not stall a paint event.
constexpr qsizetype maxMeasuredLength = 10000;
constexpr int maxLines = 1000;

// Cutting comes first so that the replacements work on a bounded text. "\r\n" must be replaced
// before a lone "\r", otherwise "a\r\nb" would turn into two line breaks with an empty paragraph
// between them.
QString usable(const QString& string) {
  QString s = string.left(maxMeasuredLength);
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QChar('\r'), QChar('\n'));
  return s;
}

// Modes outside the enum, such as -1 or 9, count as wrapping; measure() then breaks them at words.
bool wraps(int mode) {
  return mode == OVTextDrawingHelper::LineBreakByWordWrapping || mode == OVTextDrawingHelper::LineBreakByCharWrapping ||
         mode < 0 || mode > OVTextDrawingHelper::LineBreakByTruncatingMiddle;
}

// Returns -1 for "no limit": zero, negative, infinite and NaN sides all end up there, and callers
// test for > 0.
qreal sanitizedLimit(qreal side) { return (std::isfinite(side) && side > 0) ? side : -1; }

struct LaidOutLine {
  QString text;       // for single-line modes: the possibly elided paragraph
  qreal width = 0;
};

// Lays out string into a QTextLayout per paragraph and reports each line's natural width.
struct Measure {
  QList<LaidOutLine> lines;
  qreal lineHeight = 0;
  qreal maxWidth = 0;
};

// A width of zero or less means unlimited. The result holds at least one line, so an empty string
// still measures one line high.
Measure measure(const QString& string, const QFont& font, qreal width, int mode) {
  Measure m;
  const QFontMetricsF fm(font);
  m.lineHeight = std::max(qreal(0), fm.height());
  const QStringList paragraphs = usable(string).split(QChar('\n'));
  for (const QString& paragraph : paragraphs) {
    if (m.lines.size() >= maxLines) break;
    // Without a width there is nothing to wrap against, so even the wrapping modes keep one line
    // per paragraph here.
    if (!wraps(mode) || width <= 0) {
      QString text = paragraph;
      if (width > 0 && mode >= OVTextDrawingHelper::LineBreakByTruncatingHead) {
        const Qt::TextElideMode elide = mode == OVTextDrawingHelper::LineBreakByTruncatingHead   ? Qt::ElideLeft
                                        : mode == OVTextDrawingHelper::LineBreakByTruncatingTail ? Qt::ElideRight
                                                                                                  : Qt::ElideMiddle;
        text = fm.elidedText(paragraph, elide, width);
      }
      const qreal w = std::max(qreal(0), fm.horizontalAdvance(text));
      m.lines.append({text, w});
      // The total is capped at width, but the line keeps its full advance, which lineX() needs to
      // align clipped text.
      m.maxWidth = std::max(m.maxWidth, width > 0 ? std::min(w, width) : w);
      continue;
    }
    QTextLayout layout(paragraph, font);
    QTextOption option;
    // Word wrapping still breaks inside a word that is wider than the whole line, so no text runs
    // past the width.
    option.setWrapMode(mode == OVTextDrawingHelper::LineBreakByCharWrapping ? QTextOption::WrapAnywhere
                                                                              : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool any = false;
    // The line limit counts across all paragraphs, not per paragraph.
    while (m.lines.size() < maxLines) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      const QString text = paragraph.mid(line.textStart(), line.textLength());
      const qreal w = std::max(qreal(0), std::min(line.naturalTextWidth(), width));
      m.lines.append({text, w});
      m.maxWidth = std::max(m.maxWidth, w);
      any = true;
    }
    layout.endLayout();
    if (!any) m.lines.append({QString(), 0});
  }
  if (m.lines.isEmpty()) m.lines.append({QString(), 0});
  return m;
}

qreal lineX(const QRectF& rect, qreal lineWidth, int alignment) {
  switch (alignment) {
    case OVTextDrawingHelper::AlignmentRight: return rect.right() - lineWidth;
    // A line wider than the rectangle starts left of it: 140 points in a width of 100 begin 20
    // points before the edge, so both ends are clipped equally.
    case OVTextDrawingHelper::AlignmentCenter: return rect.x() + (rect.width() - lineWidth) / 2;
    default: return rect.x();
  }
}
}  // namespace

QSizeF OVTextDrawingHelper::sizeOfString(const QString& string, const QFont& withPlattformFont) {
  const Measure m = measure(string, withPlattformFont, -1, LineBreakByClipping);
  return QSizeF(std::ceil(m.maxWidth), std::ceil(m.lineHeight * m.lines.size()));
}

QSizeF OVTextDrawingHelper::sizeOfString(const QString& string, const QFont& withPlattformFont, const QSizeF& constrainedToSize) {
  const qreal width = sanitizedLimit(constrainedToSize.width());
  const qreal height = sanitizedLimit(constrainedToSize.height());
  const Measure m = measure(string, withPlattformFont, width, LineBreakByWordWrapping);
  QSizeF size(std::ceil(m.maxWidth), std::ceil(m.lineHeight * m.lines.size()));
  // Rounding up can pass the constraint: a text 100.2 wide within 100.5 becomes 101 and is brought
  // back to 100.5.
  if (width > 0) size.setWidth(std::min(size.width(), width));
  if (height > 0) size.setHeight(std::min(size.height(), height));
  return size;
}

void OVTextDrawingHelper::drawString(QPainter& painter, const QString& string, const QRectF& inRect, const QFont& withPlattformFont,
                                     const QColor& withPlattformColor, int withAlignment, int withWordWrap) {
  const QRectF rect = inRect.normalized();
  if (!painter.isActive() || string.isEmpty() || !std::isfinite(rect.width()) || !std::isfinite(rect.height()) ||
      !std::isfinite(rect.x()) || !std::isfinite(rect.y()) || rect.width() <= 0 || rect.height() <= 0) {
    return;
  }
  const Measure m = measure(string, withPlattformFont, rect.width(), withWordWrap);
  const QFontMetricsF fm(withPlattformFont);
  OVPainterStateGuard guard(painter);
  // Intersecting keeps any clip the caller has already set; the guard brings the old one back.
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.setFont(withPlattformFont);
  painter.setPen(withPlattformColor);
  qreal y = rect.y();
  for (const LaidOutLine& line : m.lines) {
    // Only lines that start below the rectangle are skipped; one that is partly inside is drawn
    // and clipped.
    if (y >= rect.bottom()) break;
    // drawText() expects the baseline, hence the ascent: with a top of 10, ascent 12 and line
    // height 16, baselines fall at 22 and 38.
    painter.drawText(QPointF(lineX(rect, line.width, withAlignment), y + fm.ascent()), line.text);
    y += m.lineHeight;
  }
}
