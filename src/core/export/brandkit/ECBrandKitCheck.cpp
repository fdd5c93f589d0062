#include "ECBrandKitCheck.h"

#include "ECBackgroundObject.h"
#include "ECBaseTextObject.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "ECCompositor.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECRenderPlanner.h"
#include "ECTextContainer.h"
#include "OVColorHelper.h"

#include <QFontMetricsF>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr int kSupersampling = 2;
// The check's one picture of the design, this many pixels a side: four times the largest size.
constexpr int kPictureSide = 192;
// A pixel is one of the design's colours within this many levels a channel (the roundings of drawing it).
constexpr int kColorTolerance = 2;

void leaves(const ECRef<ECBaseObject>& object, QList<ECRef<ECBaseObject>>& out) {
  if (!object || !object->enabled()) return;
  if (const auto* group = dynamic_cast<const ECGroupObject*>(object.get())) {
    for (const auto& m : group->subObjects()) leaves(m, out);
    return;
  }
  out.append(object);
}

float luminance(const QColor& c) {
  return relativeLuminanceOfRGB(float(c.redF()), float(c.greenF()), float(c.blueF()));
}

// The first opaque enough colour an object's styles use: its fill, as a rule.
std::optional<QColor> mainColor(ECBaseObject& object) {
  for (const auto& handle : ECColorsContainer::colorHandlesOwnedBy(object, &ECBaseObject::staticClassInfo())) {
    const auto color = handle ? handle->color() : nullptr;
    if (color && color->a() > 0.5f) return QColor::fromRgbF(color->r(), color->g(), color->b());
  }
  return std::nullopt;
}

// The pairs of colours that meet on the picture: two pixels at most two apart (an antialiased edge puts a
// blend between them), each at least half opaque in one of colors (to a rounding), the two different. In the
// order the picture first shows them, each pair once, the colour met first (from the top left) first.
QList<std::pair<QColor, QColor>> touchingColors(const QImage& picture, const QList<QColor>& colors) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width(), h = image.height();
  std::vector<int> owner(size_t(w) * size_t(h), -1);
  // The colours in cells of four levels a channel: those within two levels of a pixel lie in at most eight.
  auto key = [](int r, int g, int b) { return quint32(r) << 16 | quint32(g) << 8 | quint32(b); };
  QMultiHash<quint32, int> cells;
  for (qsizetype i = 0; i < colors.size(); ++i) {
    const QRgb c = colors[i].rgb();
    cells.insert(key(qRed(c) >> 2, qGreen(c) >> 2, qBlue(c) >> 2), int(i));
  }
  auto nearest = [&](QRgb rgb) {
    int best = -1, bestDistance = kColorTolerance + 1;
    const int r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
    auto low = [](int v) { return std::max(0, v - kColorTolerance) >> 2; };
    auto high = [](int v) { return std::min(255, v + kColorTolerance) >> 2; };
    for (int cr = low(r); cr <= high(r); ++cr)
      for (int cg = low(g); cg <= high(g); ++cg)
        for (int cb = low(b); cb <= high(b); ++cb) {
          const quint32 k = key(cr, cg, cb);
          for (auto it = cells.constFind(k); it != cells.cend() && it.key() == k; ++it) {
            const QRgb c = colors[*it].rgb();
            const int d = std::max({std::abs(qRed(c) - r), std::abs(qGreen(c) - g), std::abs(qBlue(c) - b)});
            if (d < bestDistance) best = *it, bestDistance = d;
          }
        }
    return best;
  };
  QHash<QRgb, int> known;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (qAlpha(row[x]) < 128) continue;
      const QRgb rgb = row[x] | 0xff000000u;
      auto it = known.constFind(rgb);
      if (it == known.constEnd()) it = known.insert(rgb, nearest(rgb));
      owner[size_t(y) * w + x] = *it;
    }
  }
  // Every offset within two pixels once: those after a pixel in reading order.
  static constexpr std::array<std::pair<int, int>, 12> offsets{
      {{1, 0}, {2, 0}, {-2, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}, {-2, 2}, {-1, 2}, {0, 2}, {1, 2}, {2, 2}}};
  QList<std::pair<QColor, QColor>> out;
  QSet<QPair<int, int>> seen;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int a = owner[size_t(y) * w + x];
      if (a < 0) continue;
      for (const auto& [dx, dy] : offsets) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || nx >= w || ny >= h) continue;
        const int b = owner[size_t(ny) * w + nx];
        if (b < 0 || b == a) continue;
        if (seen.contains({std::min(a, b), std::max(a, b)})) continue;
        seen.insert({std::min(a, b), std::max(a, b)});
        out.append({colors[a], colors[b]});
      }
    }
  }
  return out;
}

// The share of the picture's coverage that stands at least minGroundContrast against a ground of luminance.
double shareReadableOn(const QImage& picture, float ground) {
  double covered = 0, readable = 0;
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const double a = qAlpha(row[x]) / 255.0;
      if (a <= 0) continue;
      covered += a;
      const float l = relativeLuminanceOfRGB(qRed(row[x]) / 255.0f, qGreen(row[x]) / 255.0f, qBlue(row[x]) / 255.0f);
      if (contrastRatioOfLuminances(l, ground) >= ECBrandKitCheck::minGroundContrast) readable += a;
    }
  }
  return covered > 0 ? readable / covered : 1;
}
}  // namespace

QList<ECRef<ECBaseObject>> ecBrandKitInkObjects(const QList<ECRef<ECBaseObject>>& objects) {
  QList<ECRef<ECBaseObject>> out;
  for (const auto& o : objects) {
    if (o && !o->isKindOf(ECBackgroundObject::staticClassInfo())) out.append(o);
  }
  return out;
}

QRectF ecBrandKitVisibleBounds(const ECExportSource& source, const QRectF& bounds) {
  if (bounds.isEmpty()) return bounds;
  const double scale = 1024 / std::max(bounds.width(), bounds.height());
  const QSize pixels(std::max(1, int(std::ceil(bounds.width() * scale))),
                     std::max(1, int(std::ceil(bounds.height() * scale))));
  ECRenderSettings render = source.container ? ecExportRenderSettings(*source.container) : ECRenderSettings();
  render.deviceScale = scale;
  render.areaOfInterest = bounds;
  const QList<ECPlaneList> planes = ECCompositor::planesForObjects(source.objects, render);
  const QImage image = ECCompositor::renderPlanes(planes, bounds, pixels, QColor(), true);
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(row[x]) == 0) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  const double px = bounds.width() / pixels.width(), py = bounds.height() / pixels.height();
  return QRectF(bounds.x() + left * px, bounds.y() + top * py, (right - left + 1) * px, (bottom - top + 1) * py);
}

QImage ecBrandKitSquare(const ECExportSource& source, const QRectF& design, int side, double content, bool circle) {
  const double extent =
      circle ? std::hypot(design.width(), design.height()) : std::max(design.width(), design.height());
  const double scale = content / std::max(extent, 1e-6);  // pixels per point
  const double points = side / scale;
  const QRectF area(design.center() - QPointF(points / 2, points / 2), QSizeF(points, points));
  ECRenderSettings render = source.container ? ecExportRenderSettings(*source.container) : ECRenderSettings();
  render.deviceScale = scale * kSupersampling;
  render.areaOfInterest = area;
  render.ink = source.ink;
  const QList<ECPlaneList> planes = ECCompositor::planesForObjects(source.objects, render, false);
  const QImage big =
      ECCompositor::renderPlanes(planes, area, QSize(side, side) * kSupersampling, source.background, false);
  if (big.isNull()) return {};
  return big.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

ECBrandKitCheck ECBrandKitCheck::runOnContainer(const ECRef<ECObjectsContainer>& container) {
  ECExportSource source;
  source.container = container;
  if (container) source.objects = container->objects();
  QRectF design;
  for (const auto& o : source.objects) design |= ECRenderPlanner::drawnBounds(*o);
  return run(source, design);
}

ECBrandKitCheck ECBrandKitCheck::run(const ECExportSource& source, const QRectF& design) {
  ECBrandKitCheck check;
  // Every size shows the same square of the canvas: the objects are planned once, at twice the largest size's
  // density, and drawn once, at kPictureSide, which each size is scaled down from and the touching colours are
  // judged on.
  const QList<int> sides = sizes();
  const double extent = std::max({design.width(), design.height(), 1e-6});
  const QRectF area(design.center() - QPointF(extent / 2, extent / 2), QSizeF(extent, extent));
  ECRenderSettings render = source.container ? ecExportRenderSettings(*source.container) : ECRenderSettings();
  render.deviceScale = sides.last() / extent * kSupersampling;
  render.areaOfInterest = area;
  const QList<ECPlaneList> planes = ECCompositor::planesForObjects(source.objects, render);
  const QImage picture = ECCompositor::renderPlanes(planes, area, QSize(kPictureSide, kPictureSide), QColor(), false);
  for (const int side : sides)
    check.pictures.append(picture.isNull() ? QImage()
                                           : picture.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied));

  QList<ECRef<ECBaseObject>> objects;
  for (const auto& o : source.objects) leaves(o, objects);
  const double pixelsPerPoint = verdictSize / std::max({design.width(), design.height(), 1e-6});
  bool smallText = false, lowContrast = false;

  for (const auto& o : objects) {
    const auto* text = dynamic_cast<const ECBaseTextObject*>(o.get());
    if (!text || !text->textContainer()) continue;
    QFont font = text->textContainer()->font();
    const double size = text->textContainer()->fontSize();
    font.setPointSizeF(100);
    const double cap = QFontMetricsF(font).capHeight() / 100 * size * pixelsPerPoint;
    if (cap < minCapHeightPixels) {
      smallText = true;
      const QString words = text->textContainer()->text().simplified().left(24);
      check.warnings << QStringLiteral("Text “%1”: capitals %2 px tall at %3 px (under %4).")
                            .arg(words)
                            .arg(cap, 0, 'f', 1)
                            .arg(verdictSize)
                            .arg(minCapHeightPixels);
    }
  }

  // Touching colours: the objects' main colours where the design's picture shows them meet; shapes that
  // only share a box, or one hidden under another, do not touch.
  QList<QColor> colors;
  QSet<QRgb> listed;
  for (const auto& o : objects) {
    const auto c = mainColor(*o);
    if (c && !listed.contains(c->rgb())) {
      listed.insert(c->rgb());
      colors.append(*c);
    }
  }
  for (const auto& [a, b] : touchingColors(picture, colors)) {
    const float ratio = contrastRatioOfLuminances(luminance(a), luminance(b));
    if (ratio >= minTouchingContrast) continue;
    lowContrast = true;
    check.warnings << QStringLiteral("%1 touches %2 at %3:1 (under %4:1).")
                          .arg(a.name().toUpper(), b.name().toUpper())
                          .arg(ratio, 0, 'f', 2)
                          .arg(minTouchingContrast);
  }

  QStringList grounds;
  const QImage& largest = check.pictures.last();
  for (const auto& [name, ground] :
       {std::pair{QStringLiteral("white"), 1.0f}, std::pair{QStringLiteral("black"), 0.0f}}) {
    if (!largest.isNull() && shareReadableOn(largest, ground) < 0.5) {
      grounds << name;
      check.warnings
          << QStringLiteral("The full colour design is mostly under %1:1 against %2.").arg(minGroundContrast).arg(name);
    }
  }

  QStringList fails;
  if (smallText) fails << QStringLiteral("text too small");
  if (lowContrast) fails << QStringLiteral("touching colours too alike");
  // Every colour stands at 3:1 on white or on black, so at most one ground is weak for most of the design.
  for (const QString& ground : grounds) fails << QStringLiteral("weak on %1").arg(ground);
  check.verdict = fails.isEmpty()
                      ? QStringLiteral("reads at %1 px").arg(verdictSize)
                      : QStringLiteral("at %1 px: %2").arg(verdictSize).arg(fails.join(QStringLiteral("; ")));
  return check;
}
