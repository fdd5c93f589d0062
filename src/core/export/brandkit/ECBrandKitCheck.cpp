#include "ECBrandKitCheck.h"

#include "ECBackgroundObject.h"
#include "ECBaseTextObject.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "ECCompositor.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECParallel.h"
#include "ECRenderPlanner.h"
#include "ECTextContainer.h"
#include "OVColorHelper.h"

#include <QFontMetricsF>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kSupersampling = 2;
// A design of very many objects compares at most this many pairs of neighbours.
constexpr qint64 kMaxPairs = 400000;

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
  // Every size shows the same square of the canvas: the objects are planned once, at the largest size's density.
  const QList<int> sides = sizes();
  const double extent = std::max({design.width(), design.height(), 1e-6});
  const QRectF area(design.center() - QPointF(extent / 2, extent / 2), QSizeF(extent, extent));
  ECRenderSettings render = source.container ? ecExportRenderSettings(*source.container) : ECRenderSettings();
  render.deviceScale = sides.last() / extent * kSupersampling;
  render.areaOfInterest = area;
  const QList<ECPlaneList> planes = ECCompositor::planesForObjects(source.objects, render);
  ECCompositor::prepareForParallelDrawing(planes);
  check.pictures.resize(sides.size());
  QImage* cells = check.pictures.data();
  ecParallelFor(sides.size(), [&](qsizetype i) {
    const QImage big =
        ECCompositor::renderPlanes(planes, area, QSize(sides[i], sides[i]) * kSupersampling, QColor(), false);
    if (!big.isNull())
      cells[i] = big.scaled(sides[i], sides[i], Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  });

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

  // Touching colours: objects whose outlines' bounds meet, swept in order of their left edges.
  struct Piece {
    QRectF bounds;
    QColor color;
  };
  QList<Piece> pieces;
  for (const auto& o : objects) {
    if (const auto c = mainColor(*o)) pieces.append({o->canvasOutlineBounds().adjusted(-0.5, -0.5, 0.5, 0.5), *c});
  }
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece& a, const Piece& b) { return a.bounds.left() < b.bounds.left(); });
  QSet<QPair<QRgb, QRgb>> reported;
  qint64 pairs = 0;
  for (qsizetype i = 0; i < pieces.size() && pairs < kMaxPairs; ++i) {
    for (qsizetype j = i + 1; j < pieces.size() && pieces[j].bounds.left() <= pieces[i].bounds.right(); ++j) {
      if (++pairs >= kMaxPairs) break;
      const Piece &a = pieces[i], &b = pieces[j];
      if (a.color == b.color || !a.bounds.intersects(b.bounds)) continue;
      const float ratio = contrastRatioOfLuminances(luminance(a.color), luminance(b.color));
      if (ratio >= minTouchingContrast) continue;
      const QPair<QRgb, QRgb> key{std::min(a.color.rgb(), b.color.rgb()), std::max(a.color.rgb(), b.color.rgb())};
      if (reported.contains(key)) continue;
      reported.insert(key);
      lowContrast = true;
      check.warnings << QStringLiteral("%1 touches %2 at %3:1 (under %4:1).")
                            .arg(a.color.name().toUpper(), b.color.name().toUpper())
                            .arg(ratio, 0, 'f', 2)
                            .arg(minTouchingContrast);
    }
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
