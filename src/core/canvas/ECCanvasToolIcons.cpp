// The tool strip's glyphs, drawn once per identifier as template masks (one grey, alpha for shape) so that
// the panel can whiten them on a selected button and in the dark look.

#include "ECCanvasToolIcons.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {
// Every coordinate below is in a 32 by 32 point square; kScale turns that into 64 by 64 pixels.
constexpr int kPoints = 32;
constexpr int kScale = 2;

// The tip sits at (x, y) and s scales the rest: at 1.1 from (10, 6) the arrow reaches x 23.75 and
// y 26.35, within the 32 points.
QPainterPath arrowPath(double x, double y, double s) {
  QPainterPath p;
  p.moveTo(x, y);
  p.lineTo(x, y + 16 * s);
  p.lineTo(x + 4.5 * s, y + 12 * s);
  p.lineTo(x + 7.5 * s, y + 18.5 * s);
  p.lineTo(x + 10 * s, y + 17.3 * s);
  p.lineTo(x + 7 * s, y + 11 * s);
  p.lineTo(x + 12.5 * s, y + 11 * s);
  p.closeSubpath();
  return p;
}

QPainterPath penNib() {
  QPainterPath p;
  p.moveTo(16, 5);
  p.lineTo(23, 18);
  p.lineTo(19, 26);
  p.lineTo(13, 26);
  p.lineTo(9, 18);
  p.closeSubpath();
  return p;
}

// Clear mode ignores the colour and erases to transparent, so the hole and the slit are cut out of
// the nib's alpha and stay see-through when the mask is recoloured. SourceOver has to come back
// before the last rectangle, which would otherwise erase instead of draw.
void drawPen(QPainter& p, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(penNib());
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.drawEllipse(QPointF(16, 17), 1.8, 1.8);
  p.setPen(QPen(Qt::black, 1.4));
  p.drawLine(QPointF(16, 8), QPointF(16, 15.5));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(12.5, 27, 7, 2.5));
}

// Both strokes are 7 points long and cross at (25.5, 25), to the right of the nib once that is
// shifted.
void drawSign(QPainter& p, const QColor& c, bool plus) {
  p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(22, 25), QPointF(29, 25));
  if (plus) p.drawLine(QPointF(25.5, 21.5), QPointF(25.5, 28.5));
}

void drawIcon(QPainter& p, const QString& id) {
  const QColor c(64, 64, 64);
  p.setRenderHint(QPainter::Antialiasing);
  if (id == QLatin1String("select")) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(arrowPath(10, 6, 1.1));
  } else if (id == QLatin1String("pen")) {
    drawPen(p, c);
  } else if (id == QLatin1String("addPoint") || id == QLatin1String("removePoint")) {
    // The shift applies to the nib alone: its right corner moves from x 23 to 19, clear of the
    // sign that starts at 22.
    p.save();
    p.translate(-4, 0);
    drawPen(p, c);
    p.restore();
    drawSign(p, c, id == QLatin1String("addPoint"));
  } else if (id == QLatin1String("convertPoint")) {
    // A corner turning into a curve.
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath curve;
    curve.moveTo(5, 24);
    // The curve's top is at (16, 12), since (24 + 3·8 + 3·8 + 24) / 8 = 12, so it touches the
    // straight line just where the square is centred.
    curve.cubicTo(11, 8, 21, 8, 27, 24);
    p.drawPath(curve);
    p.drawLine(QPointF(6, 12), QPointF(26, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRect(QRectF(13.5, 9.5, 5, 5));
    p.drawEllipse(QPointF(6, 12), 2.5, 2.5);
    p.drawEllipse(QPointF(26, 12), 2.5, 2.5);
  } else if (id == QLatin1String("gradientAxis")) {
    // Both stops share one grey and differ in alpha only, which keeps the glyph a template mask.
    QLinearGradient g(QPointF(5, 0), QPointF(27, 0));
    g.setColorAt(0, QColor(64, 64, 64, 40));
    g.setColorAt(1, c);
    p.setPen(QPen(c, 1.5));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(4, 9, 24, 14), 2, 2);
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 28), QPointF(24, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(8, 28), 2.5, 2.5);
    p.drawEllipse(QPointF(24, 28), 2.5, 2.5);
  } else if (id == QLatin1String("patternOffset")) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        // An even sum picks five of the nine cells as a chequerboard; a 7.5 step with 7 point
        // squares leaves half a point between cells.
        if ((row + col) % 2 == 0) p.drawRect(QRectF(5 + col * 7.5, 5 + row * 7.5, 7, 7));
      }
    }
    p.drawPath(arrowPath(19, 15, 0.75));
  } else if (id == QLatin1String("letters")) {
    QFont font;
    font.setPixelSize(22);
    font.setBold(true);
    p.setFont(font);
    p.setPen(c);
    p.save();
    // Moving the origin first makes the "A" turn about its own baseline point rather than the
    // icon's corner.
    p.translate(9, 24);
    p.rotate(-12);
    p.drawText(QPointF(-4, 0), QStringLiteral("A"));
    p.restore();
    p.drawText(QPointF(16, 27), QStringLiteral("a"));
  } else {
    return;
  }
}
}  // namespace

// The identifiers in this list and the branches of drawIcon must match: one listed here without a
// branch would be cached as an empty picture, and one with a branch only would return null.
QImage ECCanvasToolTemplateIcon(const QString& identifier) {
  static const QStringList known = {QStringLiteral("select"),       QStringLiteral("pen"),          QStringLiteral("addPoint"),
                                    QStringLiteral("removePoint"),  QStringLiteral("convertPoint"), QStringLiteral("gradientAxis"),
                                    QStringLiteral("patternOffset"), QStringLiteral("letters")};
  if (!known.contains(identifier)) return {};
  static QMutex mutex;
  static QHash<QString, QImage> cache;
  // Held while drawing too, so two threads asking for the same new icon draw it once.
  QMutexLocker lock(&mutex);
  if (auto it = cache.constFind(identifier); it != cache.constEnd()) return *it;
  QImage image(kPoints * kScale, kPoints * kScale, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The painter must end before the image is changed and shared below.
    QPainter p(&image);
    p.scale(kScale, kScale);
    drawIcon(p, identifier);
  }
  // Set only after painting: a painter opened on an image with ratio 2 scales by itself, and
  // together with p.scale the glyph would be drawn four times as large.
  image.setDevicePixelRatio(kScale);
  cache.insert(identifier, image);
  return image;
}
