/*
 * Builds raster planes in the same steps for each style: find the area, choose a scale, get the
 * silhouette as an image, work out the result and place it back over the area. Blend takes the
 * planes collected so far and replaces them with one image, while noise and bevel start from an
 * empty plane list and append to what is there. An empty area or a null silhouette ends the work
 * before planes is touched. Noise and bevel write premultiplied pixels by hand, so no colour
 * channel may exceed its alpha.
 */
#include "ECEffectFilters.h"

#include "ECFilterKindSupport.h"
#include "ECFilterPlanes.h"
#include "ECShadowFilters.h"
#include "ECValueDescription.h"

#include <QtMath>

// --- Blend --------------------------------------------------------------------------------------------------

const ECClassInfo& ECBlendFilter::staticClassInfo() {
  using F = ECBlendFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECBlendFilter", &ECBaseFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("blendMode", &F::m_blendMode, {.minValue = 0, .maxValue = int(Exclusion)})
        .field("opacity", &F::m_opacity, ecOpacityOptions());
    return styleAttributes(b, "_Filter_Blend", ECFilterCategoryEffects, ECFilterTypeOrdinary, 10, "_FilterGroup_Blending", true).build();
  }();
  return *info;
}

ECBlendFilter::ECBlendFilter(const ECBaseObject* object) {}

QPainter::CompositionMode ECBlendFilter::compositionModeForBlendMode(int mode) {
  // Indexed by BlendMode, so the entries must keep the order of the enumerators.
  static const QPainter::CompositionMode modes[] = {
      QPainter::CompositionMode_Multiply,   QPainter::CompositionMode_Screen,    QPainter::CompositionMode_Overlay,
      QPainter::CompositionMode_Darken,     QPainter::CompositionMode_Lighten,   QPainter::CompositionMode_ColorDodge,
      QPainter::CompositionMode_ColorBurn,  QPainter::CompositionMode_HardLight, QPainter::CompositionMode_SoftLight,
      QPainter::CompositionMode_Difference, QPainter::CompositionMode_Exclusion};
  // A number outside the enumeration is drawn with the nearest end of the table, for example 20 as
  // Exclusion, instead of reading past it.
  return modes[std::clamp(mode, 0, int(Exclusion))];
}

void ECBlendFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  // The object so far becomes one image that composites with the backdrop in the chosen mode.
  const QRectF area = ecEffectArea(context, planes, 1);
  if (area.isEmpty()) return;
  const double scale = ECRaster::fittedScale(area, context.deviceScale);
  const QImage image = ecSilhouette(context, planes, area, scale);
  if (image.isNull()) return;
  // The image has to be finished before planes is reset below, because ecSilhouette reads the old
  // planes. Opacity goes on the plane as a whole; the pixels are not changed for it.
  ECPlane plane = ECPlaneList::imagePlane(image, ECRaster::imageRect(area, image, scale),
                                          compositionModeForBlendMode(m_blendMode));
  plane.opacity = m_opacity;
  planes = ECPlaneList();
  planes.append(plane);
}

QVariantList ECBlendFilter::propertyEditDictionaries() const {
  QStringList titles;
  // These titles follow the order of BlendMode too; a new mode needs an entry here, in the
  // enumeration and in the composition table at the same position.
  for (const char* key : {"_FilterValue_Multiply", "_FilterValue_Screen", "_FilterValue_Overlay", "_FilterValue_Darken",
                          "_FilterValue_Lighten", "_FilterValue_ColorDodge", "_FilterValue_ColorBurn", "_FilterValue_HardLight",
                          "_FilterValue_SoftLight", "_FilterValue_Difference", "_FilterValue_Exclusion"}) {
    titles.append(ecFilterText(key));
  }
  return {ECValueDescription::popUp(*this, "blendMode", 5000, "_FilterValue_BlendMode", titles).target(*this),
          ECValueDescription::slider(*this, "opacity", 4900, "_FilterValue_Opacity").target(*this)};
}

// --- Noise --------------------------------------------------------------------------------------------------

const ECClassInfo& ECNoiseFilter::staticClassInfo() {
  using F = ECNoiseFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECNoiseFilter", &ECBaseFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("amount", &F::m_amount, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.25})
        .field("seed", &F::m_seed, {.minValue = 0, .maxValue = 1000000, .defaultValue = 1});
    return styleAttributes(b, "_Filter_Noise", ECFilterCategoryEffects, ECFilterTypeOrdinary, 20, "_FilterGroup_Texture").build();
  }();
  return *info;
}

ECNoiseFilter::ECNoiseFilter(const ECBaseObject* object) {}

void ECNoiseFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  // An empty list is passed here and to ecSilhouette, so planes added by earlier styles do not
  // shape the grain.
  const QRectF area = ecEffectArea(context, ECPlaneList(), 0);
  if (area.isEmpty()) return;
  const double scale = ECRaster::fittedScale(area, context.deviceScale);
  const QImage shape = ecSilhouette(context, ECPlaneList(), area, scale);
  if (shape.isNull()) return;
  // Grain hangs on device-pixel positions and the seed, so every tile of one render agrees.
  QImage grain(shape.size(), QImage::Format_ARGB32_Premultiplied);
  // The pixel position of the image's corner. Adding it to x and y makes the hash depend on the
  // place in the drawing and not on where this image happens to start.
  const qint64 ox = qint64(std::lround(area.left() * scale)), oy = qint64(std::lround(area.top() * scale));
  for (int y = 0; y < grain.height(); ++y) {
    const QRgb* s = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
    QRgb* g = reinterpret_cast<QRgb*>(grain.scanLine(y));
    for (int x = 0; x < grain.width(); ++x) {
      // Multiplication binds tighter than ^, so three products are combined. Negative positions
      // and overflow simply wrap in unsigned arithmetic, which gives the same value on each run.
      // The shifts and the further multiplication then mix high bits into the low ones used below.
      quint64 h = quint64(ox + x) * 0x9E3779B97F4A7C15ull ^ quint64(oy + y) * 0xC2B2AE3D27D4EB4Full ^ quint64(m_seed) * 0x165667B19E3779F9ull;
      h ^= h >> 29;
      h *= 0xBF58476D1CE4E5B9ull;
      h ^= h >> 32;
      // Bit 0 picks a white or black grain and bits 8 to 15 its strength, so the two choices use
      // separate bits.
      const int light = (h & 1) ? 255 : 0;
      // Silhouette alpha 255, amount 0.25 and a strength byte of 128 give alpha 32. A white grain
      // then stores 32 in each channel and a black one 0, both valid premultiplied values; where
      // the silhouette is transparent, nothing is drawn.
      const int a = int(qAlpha(s[x]) * m_amount * ((h >> 8) & 0xff) / 255.0);
      g[x] = qRgba(light * a / 255, light * a / 255, light * a / 255, a);
    }
  }
  planes.append(ECPlaneList::imagePlane(grain, ECRaster::imageRect(area, grain, scale)));
}

QVariantList ECNoiseFilter::propertyEditDictionaries() const {
  return {ECValueDescription::slider(*this, "amount", 5000, "_FilterValue_Amount").target(*this)};
}

// --- Bevel --------------------------------------------------------------------------------------------------

const ECClassInfo& ECBevelFilter::staticClassInfo() {
  using F = ECBevelFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECBevelFilter", &ECBaseFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("size", &F::m_size, {.minValue = 0.5, .maxValue = 100.0, .defaultValue = 6.0})
        .field("depth", &F::m_depth, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.6})
        .field("lightAngle", &F::m_lightAngle, {.minValue = 0.0, .maxValue = 360.0, .defaultValue = 135.0});
    return styleAttributes(b, "_Filter_Bevel", ECFilterCategoryShading, ECFilterTypeOrdinary, 10, "_FilterGroup_Relief").build();
  }();
  return *info;
}

ECBevelFilter::ECBevelFilter(const ECBaseObject* object) {}

void ECBevelFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  const QRectF area = ecEffectArea(context, ECPlaneList(), 2);
  if (area.isEmpty()) return;
  const double scale = ECRaster::fittedScale(area, context.deviceScale);
  const QImage shape = ecSilhouette(context, ECPlaneList(), area, scale);
  if (shape.isNull()) return;
  // Height: the blurred silhouette, so the surface rises over `size` from the edge. The light comes from
  // the angle (y down: 135° is the upper left) and from above the surface.
  const QImage height = ECRaster::blurredAlpha(shape, m_size * context.effectsScaling * scale);
  // The blur radius above is converted to pixels by scale, and the height image must keep the
  // silhouette's size because H uses w and h for both.
  const double a = qDegreesToRadians(m_lightAngle);
  // Towards the light, y down: 135° is the upper left.
  const double lx = std::cos(a) * reliefDirection(), ly = -std::sin(a) * reliefDirection(), lz = 1.0;
  // A reliefDirection of −1 reverses lx and ly but not lz: at 135° the light then comes from the
  // lower right, still above the surface.
  const double llen = std::sqrt(lx * lx + ly * ly + lz * lz);
  // At a higher scale the blurred edge covers more pixels, so the difference between neighbours
  // shrinks. Multiplying by scale makes up for that and keeps the relief equally steep.
  const double strength = 4.0 * m_depth * scale;
  const int w = shape.width(), h = shape.height();
  QImage out(shape.size(), QImage::Format_ARGB32_Premultiplied);
  // Height at a pixel as 0…1. Coordinates are clamped, so the border pixels can ask for neighbours
  // outside the image.
  auto H = [&](int x, int y) {
    return qAlpha(reinterpret_cast<const QRgb*>(height.constScanLine(std::clamp(y, 0, h - 1)))[std::clamp(x, 0, w - 1)]) / 255.0;
  };
  for (int y = 0; y < h; ++y) {
    const QRgb* s = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
    QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // The normal leans away from rising height. On a left edge H grows with x, so nx is negative
      // and points left, towards a light at 135°.
      const double nx = -(H(x + 1, y) - H(x - 1, y)) * strength, ny = -(H(x, y + 1) - H(x, y - 1)) * strength;
      const double nlen = std::sqrt(nx * nx + ny * ny + 1);
      const double lambert = (nx * lx + ny * ly + lz) / (nlen * llen);
      // Subtracting lz / llen removes the light a flat surface gets, so positive means highlight
      // and negative shade. At depth 0.6, scale 1 and 135°, a height difference of 0.1 across a
      // left edge gives nx = −0.24 and d of about 0.24.
      const double d = std::clamp((lambert - lz / llen) * 2.5, -1.0, 1.0);  // 0 on the flat top
      // That d gives alpha 37 on an opaque pixel. Alpha tops out at 153, and the colour is white
      // at full alpha or plain black, so the premultiplied rule holds.
      const int pa = int(std::abs(d) * qAlpha(s[x]) * 0.6 + 0.5);
      const int v = d > 0 ? pa : 0;
      o[x] = qRgba(v, v, v, pa);
    }
  }
  planes.append(ECPlaneList::imagePlane(out, QRectF(area.topLeft(), QSizeF(w / scale, h / scale))));
}

QVariantList ECBevelFilter::propertyEditDictionaries() const {
  return {ECValueDescription::slider(*this, "size", 5000, "_FilterValue_Size")
              .target(*this)
              .usage(ValueDescriptionUsage::Length),
          ECValueDescription::slider(*this, "depth", 4900, "_FilterValue_Depth").target(*this),
          ECValueDescription::slider(*this, "lightAngle", 4800, "_FilterValue_LightAngle").target(*this)};
}
