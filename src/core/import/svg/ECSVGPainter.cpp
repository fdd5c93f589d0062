/*
 * Paints a node tree recursively: draw() sets the clip and decides whether a node goes straight to
 * the painter or through an offscreen layer, drawContent() sets the transform, and groups call
 * draw() again for their members. Shapes and text runs take their paints from brush() and pen(),
 * and a pattern paint comes back into draw() to render its tile. A layer gets filter, then mask,
 * then opacity and blend mode as it is put onto the target. The painter's transform on entry must
 * be the canvas-to-device one, since clips, masks and members all start from it. The only shared
 * state is a per-thread count of nested layers.
 */
#include "ECSVGPainter.h"

#include "ECLineDashDescriptor.h"
#include "ECSVGFilterEffects.h"

#include <QPainter>

namespace {

// As large as the whole device, so the same transforms work in the layer and it goes back at (0,
// 0) without an offset. At least one pixel each way, because a QImage with a zero side is null.
QImage blankLayer(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  QImage layer(std::max(1, device->width()), std::max(1, device->height()), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  return layer;
}

// Luminance times alpha of the mask drawing becomes the layer's alpha.
void applyMask(QImage& layer, const ECSVGNode& mask, const QTransform& base) {
  // Starts transparent, so wherever the mask draws nothing the factor is 0 and the layer is
  // erased. The mask's painter lives in its own block and has ended before the pixels are read.
  QImage maskImage(layer.size(), QImage::Format_ARGB32_Premultiplied);
  maskImage.fill(Qt::transparent);
  {
    QPainter p(&maskImage);
    p.setRenderHint(QPainter::Antialiasing);
    p.setWorldTransform(base);
    ECSVGPainter::draw(mask, p);
  }
  for (int y = 0; y < layer.height(); ++y) {
    auto* dst = reinterpret_cast<QRgb*>(layer.scanLine(y));
    const auto* src = reinterpret_cast<const QRgb*>(maskImage.constScanLine(y));
    for (int x = 0; x < layer.width(); ++x) {
      // Premultiplied channels: luminance of the premultiplied colour is luminance × alpha.
      const double lum = mask.maskUsesAlpha ? qAlpha(src[x]) / 255.0
                                            : (0.2125 * qRed(src[x]) + 0.7154 * qGreen(src[x]) + 0.0721 * qBlue(src[x])) / 255.0;
      // The layer is premultiplied, so colour and alpha shrink by the same factor. Under a
      // half-opaque white mask the factor is 128 / 255, about 0.502, and an alpha of 255 becomes
      // 128.
      const QRgb d = dst[x];
      dst[x] = qRgba(int(qRed(d) * lum + 0.5), int(qGreen(d) * lum + 0.5), int(qBlue(d) * lum + 0.5), int(qAlpha(d) * lum + 0.5));
    }
  }
}

struct RGB {
  double r, g, b;
};
double lum(const RGB& c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
// Pulls an out-of-range channel back to 0 or 1 by moving all three towards the luminosity, which
// stays the same. (1.2, 0.5, 0.2) has luminosity 0.677, is scaled by 0.323 / 0.523 and becomes
// about (1, 0.568, 0.382). setLum() shifts the channels equally, so from channels in 0..1 their
// spread is at most 1 and only one of the two cases can apply; n and x need no update in between.
RGB clipColor(RGB c) {
  const double l = lum(c), n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  auto scaled = [&](double f) { return RGB{l + (c.r - l) * f, l + (c.g - l) * f, l + (c.b - l) * f}; };
  if (n < 0) c = scaled(l / (l - n));
  if (x > 1) c = scaled((1 - l) / (x - l));
  return c;
}
RGB setLum(const RGB& c, double l) {
  const double d = l - lum(c);
  return clipColor({c.r + d, c.g + d, c.b + d});
}
double sat(const RGB& c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
// Stretches the channels so that the smallest is 0 and the largest s, keeping the middle one's
// relative place: (0.8, 0.5, 0.2) with s = 0.3 gives (0.3, 0.15, 0). A grey has no spread to
// stretch and becomes black; setLum() then restores its luminosity.
RGB setSat(RGB c, double s) {
  // Pointers into c are sorted rather than values, so each result lands in its own channel. The
  // middle one is computed first, as it needs the old smallest and largest.
  double* v[3] = {&c.r, &c.g, &c.b};
  std::sort(v, v + 3, [](const double* a, const double* b) { return *a < *b; });
  if (*v[2] > *v[0]) {
    *v[1] = (*v[1] - *v[0]) * s / (*v[2] - *v[0]);
    *v[2] = s;
  } else {
    *v[1] = *v[2] = 0;
  }
  *v[0] = 0;
  return c;
}

// Pixels per user unit under t (the larger of its two scales).
double largestScale(const QTransform& t) {
  return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

// One tile drawn at about deviceScale pixels per pattern unit, repeated by the brush.
QBrush patternBrush(const ECSVGPattern& pattern, double opacity, const QRectF& box, double deviceScale) {
  if (!pattern.content) return {};
  const QRectF tile = pattern.tileFor(box);
  if (!(tile.width() > 0 && tile.height() > 0)) return {};
  // Tiles finer than a pixel or larger than this are drawn coarser: the picture stays bounded.
  constexpr int maxTileSide = 1024;
  const double scale = deviceScale * largestScale(pattern.patternTransform);
  // At scale 2 a tile side of 0.3 units rounds to 1 pixel; at scale 1 a side of 3000 is held at
  // 1024.
  auto pixels = [&](double side) { return std::clamp(int(std::lround(side * scale)), 1, maxTileSide); };
  const QSize size(pixels(tile.width()), pixels(tile.height()));
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setOpacity(opacity);
    p.scale(size.width() / tile.width(), size.height() / tile.height());
    p.translate(-tile.topLeft());
    // Qt applies the left factor first: content units to pattern units, then the tile's corner to
    // the origin, then to pixels.
    p.setWorldTransform(pattern.contentTransform(tile, box) * p.worldTransform());
    ECSVGPainter::draw(*pattern.content, p);
  }
  QBrush brush(image);
  // Undoes the tile's scaling with the rounded pixel size, so rounding never shifts the repeat: a
  // side of 10.4 units drawn in 10 pixels gives pixels of 1.04 units, and the tile still repeats
  // every 10.4.
  brush.setTransform(QTransform::fromScale(tile.width() / size.width(), tile.height() / size.height()) *
                     QTransform::fromTranslate(tile.x(), tile.y()) * pattern.patternTransform);
  return brush;
}

// Expects the painter to be in the node's own coordinates already, as the pattern resolution is
// read from its transform. The stroke is drawn after the fill and so covers its edge.
void drawShapeContent(const ECSVGNode& node, QPainter& p) {
  QPainterPath outline;
  const QPainterPath* path = &node.path;
  const double deviceScale = largestScale(p.worldTransform());
  if (node.kind == ECSVGNode::Text) {
    for (const ECSVGTextRun& run : node.runs) {
      // A node holding just this run yields its outline alone, so bounds and length for the paints
      // are the run's own.
      ECSVGNode single;
      single.kind = ECSVGNode::Text;
      single.runs = {run};
      const QPainterPath glyphs = single.textPath();
      const QRectF box = glyphs.boundingRect();
      p.fillPath(glyphs, ECSVGPainter::brush(run.fill, run.fillOpacity, box, deviceScale));
      const QPen pen = ECSVGPainter::pen(run.stroke, box, glyphs.length(), deviceScale);
      if (pen.style() != Qt::NoPen) p.strokePath(glyphs, pen);
    }
    return;
  }
  const QRectF box = path->boundingRect();
  const QBrush brush = ECSVGPainter::brush(node.fill, node.fillOpacity, box, deviceScale);
  if (brush.style() != Qt::NoBrush) p.fillPath(*path, brush);
  const QPen pen = ECSVGPainter::pen(node.stroke, box, path->length(), deviceScale);
  if (pen.style() != Qt::NoPen) p.strokePath(*path, pen);
}

void drawContent(const ECSVGNode& node, QPainter& p, const QTransform& base) {
  // Members carry their own complete transforms: they draw from the canvas transform.
  p.setWorldTransform(node.kind == ECSVGNode::Group ? base : node.transform * base);
  switch (node.kind) {
    case ECSVGNode::Shape:
    case ECSVGNode::Text: drawShapeContent(node, p); break;
    case ECSVGNode::Image:
      p.save();
      // An empty clip rectangle means no clip. The save and restore around it keep the clip and
      // the smoothing hint from reaching later nodes.
      if (!node.imageClip.isEmpty()) p.setClipRect(node.imageClip, Qt::IntersectClip);
      p.setRenderHint(QPainter::SmoothPixmapTransform, node.smoothImage);
      p.drawImage(node.imageRect, node.image);
      p.restore();
      break;
    case ECSVGNode::Group:
      for (const auto& c : node.children) ECSVGPainter::draw(*c, p);
      break;
  }
}

}  // namespace

// QPainter mixes the separable modes itself.
QPainter::CompositionMode ECSVGPainter::compositionMode(ECSVGNode::BlendMode mode) {
  // Indexed by the enum's value, so the order must follow BlendMode. Modes past the table become
  // SourceOver, which draw() relies on when it cannot mix them itself.
  static const QPainter::CompositionMode modes[] = {
      QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Multiply,   QPainter::CompositionMode_Screen,
      QPainter::CompositionMode_Overlay,    QPainter::CompositionMode_Darken,     QPainter::CompositionMode_Lighten,
      QPainter::CompositionMode_ColorDodge, QPainter::CompositionMode_ColorBurn,  QPainter::CompositionMode_HardLight,
      QPainter::CompositionMode_SoftLight,  QPainter::CompositionMode_Difference, QPainter::CompositionMode_Exclusion};
  return mode < int(std::size(modes)) ? modes[mode] : QPainter::CompositionMode_SourceOver;
}

// Hue, saturation, color and luminosity: the layer becomes the backdrop with the layer mixed in, as the
// compositing rules write it, so that drawing it replaces what lies below.
void ECSVGPainter::mixNonSeparable(QImage& layer, const QImage& backdrop, ECSVGNode::BlendMode mode, double opacity) {
  for (int y = 0; y < layer.height() && y < backdrop.height(); ++y) {
    auto* s = reinterpret_cast<QRgb*>(layer.scanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(backdrop.constScanLine(y));
    for (int x = 0; x < layer.width() && x < backdrop.width(); ++x) {
      const double as = qAlpha(s[x]) / 255.0 * opacity, ab = qAlpha(b[x]) / 255.0;
      // The result replaces the backdrop, so a pixel the layer leaves empty must carry the
      // backdrop over. This also keeps the division by sa below away from zero.
      if (as <= 0) {
        s[x] = b[x];
        continue;
      }
      // The stored channels were premultiplied with the pixel's own alpha, without opacity, so
      // they are divided by sa and not by as.
      const double sa = qAlpha(s[x]) / 255.0;
      const RGB cs{qRed(s[x]) / 255.0 / sa, qGreen(s[x]) / 255.0 / sa, qBlue(s[x]) / 255.0 / sa};
      const RGB cb =
          ab > 0 ? RGB{qRed(b[x]) / 255.0 / ab, qGreen(b[x]) / 255.0 / ab, qBlue(b[x]) / 255.0 / ab} : RGB{0, 0, 0};
      RGB mixed;
      switch (mode) {
        case ECSVGNode::Hue:
          mixed = setLum(setSat(cs, sat(cb)), lum(cb));
          break;
        case ECSVGNode::Saturation:
          mixed = setLum(setSat(cb, sat(cs)), lum(cb));
          break;
        case ECSVGNode::Color:
          mixed = setLum(cs, lum(cb));
          break;
        default:
          mixed = setLum(cb, lum(cs));
          break;
      }
      auto channel = [&](double csc, double cbc, double m) {
        // Layer alone, backdrop alone and the overlap, each weighted by its coverage; the sum is
        // already premultiplied. With as = 0.5 over an opaque backdrop of 0.2 and a mixed value of
        // 0.6 it is 0.5 × 0.2 + 0.5 × 0.6 = 0.4.
        const double v = as * (1 - ab) * csc + ab * (1 - as) * cbc + as * ab * m;
        return int(std::clamp(v, 0.0, 1.0) * 255 + 0.5);
      };
      const double ao = as + ab - as * ab;
      s[x] = qRgba(channel(cs.r, cb.r, mixed.r), channel(cs.g, cb.g, mixed.g), channel(cs.b, cb.b, mixed.b),
                   int(std::clamp(ao, 0.0, 1.0) * 255 + 0.5));
    }
  }
}

QBrush ECSVGPainter::brush(const ECSVGPaint& paint, double opacity, const QRectF& box, double deviceScale) {
  if (paint.kind == ECSVGPaint::Color) {
    QColor c = paint.color;
    c.setAlphaF(float(c.alphaF() * opacity));
    // A fully transparent colour counts as no paint, which lets the callers skip the fill and
    // pen() answer NoPen.
    return c.alpha() == 0 ? QBrush() : QBrush(c);
  }
  if (paint.kind == ECSVGPaint::Pattern && paint.pattern) {
    if (paint.pattern->tileInBoundingBox && (box.width() <= 0 || box.height() <= 0)) return {};
    return patternBrush(*paint.pattern, opacity, box, deviceScale);
  }
  if (paint.kind != ECSVGPaint::Gradient || !paint.gradient) return {};
  const ECSVGGradient& g = *paint.gradient;
  // A horizontal or vertical line has bounds without area, which the unit square cannot be mapped
  // onto, so nothing is painted.
  if (g.objectBoundingBox && (box.width() <= 0 || box.height() <= 0)) return {};
  QGradientStops stops = g.stops;
  // A QBrush has no opacity of its own, so it goes into each stop's alpha.
  for (auto& s : stops) s.second.setAlphaF(float(s.second.alphaF() * opacity));
  QGradient gradient;
  if (g.radial) gradient = QRadialGradient(g.p1, g.radius, g.p2, g.focalRadius);
  else gradient = QLinearGradient(g.p1, g.p2);
  gradient.setStops(stops);
  gradient.setSpread(g.spread);
  QBrush b(gradient);
  QTransform t = g.gradientTransform;
  // The gradient's own transform applies first, in the unit square, then the square is mapped to
  // the bounds: (0.5, 0.5) in a 100 × 40 box at (10, 20) lands on (60, 40).
  if (g.objectBoundingBox) t *= QTransform(box.width(), 0, 0, box.height(), box.x(), box.y());
  b.setTransform(t);
  return b;
}

QPen ECSVGPainter::pen(const ECSVGStroke& stroke, const QRectF& box, double lineLength, double deviceScale) {
  // Width 0 must stop here, because QPen would draw it as a line one pixel wide.
  if (stroke.paint.isNone() || stroke.width <= 0) return QPen(Qt::NoPen);
  const QBrush b = brush(stroke.paint, stroke.opacity, box, deviceScale);
  if (b.style() == Qt::NoBrush) return QPen(Qt::NoPen);
  QPen pen(b, stroke.width, Qt::SolidLine, stroke.cap, stroke.join);
  pen.setMiterLimit(stroke.miterLimit);
  if (!stroke.dashes.isEmpty()) {
    QList<qreal> pattern;
    // Qt measures dashes in pen widths: a dash of 6 on a stroke 2 wide is 3. The offset and line
    // length are divided likewise, and the floor keeps zero-length dashes positive.
    for (double d : stroke.dashes) pattern.append(std::max(d, 1e-3) / stroke.width);
    qreal offset = stroke.dashOffset / stroke.width;
    ecBoundDashPattern(pattern, offset, lineLength / stroke.width);
    pen.setDashPattern(pattern);
    pen.setDashOffset(offset);
  }
  return pen;
}

// Offscreen layers in use on this thread: nested translucent groups beyond a few levels draw directly
// (opacity applied per member) so that deep nesting cannot multiply full-size layers.
thread_local int layerDepth = 0;
// On a 4000 × 3000 device one layer takes 48 MB at four bytes a pixel, so six nested ones take 288
// MB.
constexpr int maxLayerDepth = 6;

void ECSVGPainter::draw(const ECSVGNode& node, QPainter& p) {
  const QTransform base = p.worldTransform();
  p.save();
  if (node.clip) {
    p.setWorldTransform(base);
    p.setClipPath(*node.clip, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  }
  // These effects need the node's finished picture, not its single members. Everything else skips
  // the cost of a layer.
  const bool layered = node.opacity < 1 || node.mask || node.filter || node.blendMode != ECSVGNode::Normal || node.isolated;
  if (layered && layerDepth >= maxLayerDepth) {
    p.setOpacity(p.opacity() * node.opacity);
    p.setCompositionMode(compositionMode(node.blendMode));
    drawContent(node, p, base);
  } else if (layered) {
    QImage layer = blankLayer(p);
    {
      // The count covers only the drawing of the content, and the block ends the layer's painter
      // before filter and mask touch the pixels.
      ++layerDepth;
      QPainter lp(&layer);
      lp.setRenderHints(p.renderHints());
      drawContent(node, lp, base);
      --layerDepth;
    }
    if (node.filter) ECSVGFilterEffects::apply(layer, *node.filter, node.transform * base, base);
    if (node.mask) applyMask(layer, *node.mask, base);
    // The layer is in device pixels, so it must be drawn without a transform.
    p.setWorldTransform(QTransform());
    const QPaintDevice* device = p.device();
    // Mixing has to read the pixels below, which works only when the target is a QImage; other
    // devices take the branch with compositionMode().
    if (node.blendMode > ECSVGNode::Exclusion && device && device->devType() == QInternal::Image) {
      if (p.hasClipping()) {
        QPainter lp(&layer);
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        lp.fillPath(p.clipPath(), Qt::black);
      }
      mixNonSeparable(layer, *static_cast<const QImage*>(device), node.blendMode, p.opacity() * node.opacity);
      // Opacity and backdrop are already in the mixed layer. Drawing it with opacity again, or
      // over the target instead of replacing it, would count them twice.
      p.setOpacity(1);
      p.setCompositionMode(QPainter::CompositionMode_Source);
    } else {
      // Opacity applies once to the flattened layer, so overlapping members of a half-opaque group
      // do not show through each other.
      p.setOpacity(p.opacity() * node.opacity);
      p.setCompositionMode(compositionMode(node.blendMode));
    }
    p.drawImage(0, 0, layer);
  } else {
    drawContent(node, p, base);
  }
  p.restore();
  p.setWorldTransform(base);
}

QImage ECSVGPainter::render(const ECSVGDocument& document, const QSize& pixelSize) {
  QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (!document.root || pixelSize.isEmpty()) return image;
  QPainter p(&image);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  // Each axis has its own scale, so the drawing fills pixelSize even at another aspect ratio: 200
  // × 100 into 400 × 300 scales by 2 and 3.
  p.scale(pixelSize.width() / document.size.width(), pixelSize.height() / document.size.height());
  draw(*document.root, p);
  return image;
}
