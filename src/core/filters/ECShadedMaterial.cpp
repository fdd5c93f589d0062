/*
 * Turns an object's silhouette into a lit relief. addSurface blurs the silhouette into a height
 * map, takes normals from its slopes and colours the pixels with ECShadedMaterial::shade, from a
 * Lighting gathered once; the sphere preview uses the same shade. Both filters share addSurface
 * and differ in the band they pass. Edits of a material and its lights register in the material's
 * own undo manager once undoManager() has made it. While m_heldMaterial is set the filter draws
 * that copy, and releasing it registers one undo entry if the material changed.
 */
#include "ECShadedMaterial.h"

#include "ECFilterKindSupport.h"
#include "ECFilterPlanes.h"
#include "ECLimits.h"
#include "ECNotificationCenter.h"
#include "ECShadowFilters.h"
#include "ECUndoManager.h"
#include "ECValueDescription.h"

#include <QtMath>
#include <cmath>
#include <utility>

// --- Lights -------------------------------------------------------------------------------------------------

const ECClassInfo& ECShadedMaterialLight::staticClassInfo() {
  using L = ECShadedMaterialLight;
  static const ECClassInfo* info =
      ECClassBuilder<L>("ECShadedMaterialLight", &ECStylePart::staticClassInfo())
          .factory([] { return std::make_shared<L>(); })
          .accessor<OVNormalValue>("normal", [](const L& l) { return l.m_normal; },
                                   [](L& l, const OVNormalValue& n) {
                                     // shade() uses the dot product with this vector as a cosine,
                                     // which holds only at length 1. setNormal() arrives here too,
                                     // through the key.
                                     l.m_normal = n;
                                     l.m_normal.normalize();
                                   })
          .field("intensity", &L::m_intensity, {.minValue = 0.0, .maxValue = 2.0, .defaultValue = 1.0})
          .field("lightColor", &L::m_color)
          .field("softness", &L::m_softness, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.3})
          .build();
  return *info;
}

ECShadedMaterialLight::ECShadedMaterialLight(ECObject* material) {
  m_normal.normalize();
  setOwner(material);
}

ECRef<ECShadedMaterialLight> ECShadedMaterialLight::clone() const {
  auto c = copyAs<ECShadedMaterialLight>();
  // With the owner kept, edits of the copy would still register in the original material's undo
  // manager.
  if (c) c->setOwner(nullptr);
  return c;
}

ECUndoManager* ECShadedMaterialLight::undoManagerForRegistration() const {
  // Asked anew for each registration, so a light follows its material as soon as that gets a
  // manager of its own.
  if (const auto material = std::dynamic_pointer_cast<ECShadedMaterial>(owner())) return material->undoManagerForRegistration();
  return ECStylePart::undoManagerForRegistration();
}

QVariantList ECShadedMaterialLight::propertyEditDictionaries() const {
  using D = ECValueDescription;
  return {D::slider(*this, "intensity", 5000, "_FilterValue_Intensity").target(*this),
          D::color(*this, "lightColor", 4900, "_FilterValue_Color").target(*this),
          D::slider(*this, "softness", 4800, "_FilterValue_Softness").target(*this),
          D::editor("NormalValueEditor", *this, "normal", 4700, "_FilterValue_Direction").target(*this)};
}

// --- Material -----------------------------------------------------------------------------------------------

const ECClassInfo& ECShadedMaterial::staticClassInfo() {
  using M = ECShadedMaterial;
  static const ECClassInfo* info = [] {
    ECClassBuilder<M> b("ECShadedMaterial", &ECStylePart::staticClassInfo());
    b.factory([] { return std::make_shared<M>(); })
        .field("lights", &M::m_lights,
               {.flags = ECPropertyStandard | ECPropertyOwned, .maxValue = ECLimits::maxLights, .objectClass = &ECShadedMaterialLight::staticClassInfo()})
        .field("ambientIntensity", &M::m_ambient, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.35})
        .field("specularIntensity", &M::m_specular, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.6})
        .field("shininess", &M::m_shininess, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.5});
    return ecStyleColorProperties(b, &M::m_background, "backgroundColorHandle", "backgroundColor").build();
  }();
  return *info;
}

ECShadedMaterial::ECShadedMaterial() : m_background(*this, "backgroundColor", QColor(0xc8, 0x9b, 0x3c)) {
  // Edited in the material sheet with the material's own undo, so it never joins the document's colours.
  m_background.keepFree([this] { return undoManagerForRegistration(); });
  auto key = std::make_shared<ECShadedMaterialLight>();
  auto fill = std::make_shared<ECShadedMaterialLight>();
  // A weaker, bluish light from the lower right (y points down), opposite the default one. Writing
  // the member directly bypasses the accessor, so it is normalised by hand: its length is about
  // 1.006.
  fill->m_normal = {0.6f, 0.3f, 0.75f};
  fill->m_normal.normalize();
  fill->m_intensity = 0.35;
  fill->m_color = QColor(0xbf, 0xd4, 0xff);
  m_lights = {key, fill};
}

QList<ECRef<ECShadedMaterialLight>> ECShadedMaterial::lights() const {
  auto guard = lockState();
  QList<ECRef<ECShadedMaterialLight>> out;
  for (const auto& l : m_lights) {
    if (auto light = std::dynamic_pointer_cast<ECShadedMaterialLight>(l)) out.append(light);
  }
  return out;
}

void ECShadedMaterial::addLight(const ECRef<ECShadedMaterialLight>& light) {
  // Duplicates are found by identity, not by equal values. The longer list goes through
  // setValueForKey instead of into m_lights, because that path makes the change undoable and
  // announces it.
  if (!light || lights().contains(light)) return;
  auto list = lights();
  list.append(light);
  setValueForKey(QStringLiteral("lights"), ecVariantFromObjectList(list));
}

void ECShadedMaterial::removeLight(const ECRef<ECShadedMaterialLight>& light) {
  auto list = lights();
  // Removing a light that is not in the list sets nothing, so it leaves no undo entry without
  // effect.
  if (list.removeAll(light) == 0) return;
  setValueForKey(QStringLiteral("lights"), ecVariantFromObjectList(list));
}

ECUndoManager* ECShadedMaterial::undoManager() {
  // The first call changes how the material behaves from then on: edits of it, its lights and its
  // background handle register here instead of with the document, and partDidChange() posts its
  // notification for them.
  if (!m_undoManager) {
    m_undoManager = std::make_shared<ECUndoManager>();
    m_undoManager->setGroupsByEvent(false);
    m_background.setUndoManagerOfFreeHandle(m_undoManager.get());
  }
  return m_undoManager.get();
}

ECUndoManager* ECShadedMaterial::undoManagerForRegistration() const {
  // Does not create the manager: registering an edit must not by itself move the material's undo
  // away from the document.
  return m_undoManager ? m_undoManager.get() : ECStylePart::undoManagerForRegistration();
}

void ECShadedMaterial::postShadedMaterialChangedNotification() {
  ECNotificationCenter::defaultCenter()->post(ECShadedMaterialChangedNotificationName, this);
}

void ECShadedMaterial::partDidChange() {
  ECStylePart::partDidChange();
  // Only materials someone edits announce themselves; render copies stay silent.
  if (m_undoManager || ECStylePart::styleUndoManager()) postShadedMaterialChangedNotification();
}

ECShadedMaterial::Lighting ECShadedMaterial::lighting() const {
  Lighting out;
  const QColor base = ecClampedColor(m_background.color());
  out.baseR = base.redF(), out.baseG = base.greenF(), out.baseB = base.blueF();
  out.ambient = m_ambient;
  out.specular = m_specular;
  // Shininess 0 to 1 gives 4 to 124, and a light's softness 0 to 1 scales that by 1.1 down to 0.1.
  // The defaults 0.5 and 0.3 give 64 · 0.8 = 51.2. A larger exponent makes a smaller, sharper
  // highlight.
  const double exponent = 4 + m_shininess * 120;
  for (const auto& l : lights()) {
    const OVNormalValue L = l->normal();
    const QColor lc = ecClampedColor(l->lightColor());
    out.lights.append({L.x, L.y, L.z, l->intensity(), lc.redF(), lc.greenF(), lc.blueF(), exponent * (1.1 - l->softness())});
  }
  return out;
}

// Gathers the lights on each call; loops over pixels should call lighting() once and use the
// static overload.
QRgb ECShadedMaterial::shade(double nx, double ny, double nz, double alpha) const { return shade(lighting(), nx, ny, nz, alpha); }

// Needs a normal of length 1 and alpha from 0 to 1. The highlight takes the light's colour, not
// the base's. With the default material values, one white light of intensity 1 at (0, 0, 1), a
// normal facing it and alpha 1, blue comes to 60 · (0.35 + 1) + 0.6 · 255 = 81 + 153 = 234.
QRgb ECShadedMaterial::shade(const Lighting& lighting, double nx, double ny, double nz, double alpha) {
  const double br = lighting.baseR, bg = lighting.baseG, bb = lighting.baseB;
  double r = br * lighting.ambient, g = bg * lighting.ambient, b = bb * lighting.ambient;
  for (const auto& l : lighting.lights) {
    const double diffuse = std::max(0.0, nx * l.x + ny * l.y + nz * l.z);
    // Blinn half vector between the light and the viewer (0, 0, 1).
    double hx = l.x, hy = l.y, hz = l.z + 1;
    const double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    // A light at (0, 0, -1) makes hl 0 and the quotient NaN. std::max with 0.0 as its first
    // argument then returns 0.0, so there is no highlight; swapping the arguments would let NaN
    // into the colour.
    const double highlight = std::pow(std::max(0.0, (nx * hx + ny * hy + nz * hz) / hl), l.exponent);
    const double k = l.intensity;
    r += k * (br * diffuse * l.r + lighting.specular * highlight * l.r);
    g += k * (bg * diffuse * l.g + lighting.specular * highlight * l.g);
    b += k * (bb * diffuse * l.b + lighting.specular * highlight * l.b);
  }
  // Colours above 1 clamp here, before they reach pixels.
  auto px = [alpha](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * alpha * 255)); };
  // qRgba does not premultiply; px has already scaled the clamped channels by alpha, so none
  // exceeds the alpha byte.
  return qRgba(px(r), px(g), px(b), int(std::lround(alpha * 255)));
}

namespace {
bool sameValues(const ECObject& a, const ECObject& b) {
  for (const ECPropertyDescriptor* d : a.classInfo().allProperties()) {
    // Owned objects are left to the caller: hasSameStateAs() compares the lights one by one.
    if (!d->has(ECPropertyArchived) || d->has(ECPropertyOwned)) continue;
    if (d->getter(a) != d->getter(b)) return false;
  }
  return true;
}
}  // namespace

bool ECShadedMaterial::hasSameStateAs(const ECShadedMaterial& other) const {
  if (!sameValues(*this, other) || backgroundColor() != other.backgroundColor()) return false;
  const auto mine = lights(), theirs = other.lights();
  if (mine.size() != theirs.size()) return false;
  // Pairs follow list order, so the same lights in another order count as a different state.
  for (int i = 0; i < mine.size(); ++i) {
    if (!sameValues(*mine[i], *theirs[i])) return false;
  }
  return true;
}

QImage ECShadedMaterial::sphereMapWithSuggestedSize(const QSize& size, double rotation) const {
  const QSize s(std::clamp(size.width(), 1, 2048), std::clamp(size.height(), 1, 2048));
  QImage image(s, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const Lighting lit = lighting();
  const double cx = s.width() / 2.0, cy = s.height() / 2.0, radius = std::min(cx, cy) - 0.5;
  // y points down, so a positive angle turns the lighting clockwise: at 90 degrees the topmost
  // point (0, -1) gets the normal (-1, 0), which the leftmost point has without rotation.
  const double a = qDegreesToRadians(rotation), ca = std::cos(a), sa = std::sin(a);
  for (int y = 0; y < s.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < s.width(); ++x) {
      const double dx = (x + 0.5 - cx) / radius, dy = (y + 0.5 - cy) / radius;
      const double d2 = dx * dx + dy * dy;
      // Outside the disc the transparent fill stays, and the square root below never gets a
      // negative argument.
      if (d2 > 1) continue;
      // Turning the sphere by rotation is turning its normals back by the same angle.
      const double nx = dx * ca + dy * sa, ny = -dx * sa + dy * ca;
      // Near the rim (1 - d2) * radius is about twice the distance to it in pixels, so only the
      // last half pixel fades: 0.25 pixels inside, alpha is about 0.5.
      row[x] = shade(lit, nx, ny, std::sqrt(1 - d2), std::clamp((1 - d2) * radius, 0.0, 1.0));
    }
  }
  return image;
}

// --- Filters ------------------------------------------------------------------------------------------------

const ECClassInfo& ECShadedMaterialFilter::staticClassInfo() {
  using F = ECShadedMaterialFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECShadedMaterialFilter", &ECBaseFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("shadedMaterial", &F::m_material, {.flags = ECPropertyStandard | ECPropertyOwned, .objectClass = &ECShadedMaterial::staticClassInfo()})
        .field("materialScale", &F::m_scale, {.minValue = 0.1, .maxValue = 4.0, .defaultValue = 1.0})
        .field("depth", &F::m_depth, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 0.6});
    return styleAttributes(b, "_Filter_ShadedMaterial", ECFilterCategoryShading, ECFilterTypeMaskReplacingFill, 20, "_FilterGroup_Materials").build();
  }();
  return *info;
}

ECShadedMaterialFilter::ECShadedMaterialFilter(const ECBaseObject* object) : m_material(std::make_shared<ECShadedMaterial>()) {}

void ECShadedMaterialFilter::setShadedMaterial(const ECShadedMaterialRef& material) {
  // Null is ignored. The copy keeps later edits of the given material out of this filter, and lets
  // an undo entry hand over its held material without that one being edited afterwards.
  if (material) setValueForKey(QStringLiteral("shadedMaterial"), ecVariantFromObject(material->copyAs<ECShadedMaterial>()));
}

void ECShadedMaterialFilter::setDisableUpdatesFromShadedMaterial(bool disable) {
  const auto material = shadedMaterial();
  if (!material) return;
  if (disable) {
    // Only the first call takes the snapshot; a repeated one must not replace it with a
    // half-edited state.
    if (!m_heldMaterial) m_heldMaterial = material->copyAs<ECShadedMaterial>();
    return;
  }
  // Taken out before partDidChange(), because addSurface() prefers the held copy and a redraw
  // would otherwise still show the earlier material.
  const auto held = std::exchange(m_heldMaterial, nullptr);
  if (!held || held->hasSameStateAs(*material)) {
    partDidChange();
    return;
  }
  // One document entry for the whole sheet session: undo puts the earlier material back.
  ECWeak<ECObject> weakSelf = weak_from_this();
  // The entry owns the held material but has only a weak link to the filter, so it does not keep
  // the filter alive and does nothing once that is gone.
  if (ECUndoManager* undo = styleUndoManager()) {
    undo->registerUndoWithTarget(this, [weakSelf, held] {
      if (auto self = std::dynamic_pointer_cast<ECShadedMaterialFilter>(weakSelf.lock())) self->setShadedMaterial(held);
    });
  }
  partDidChange();
}

void ECShadedMaterialFilter::addSurface(const ECFilterRenderContext& context, ECPlaneList& planes, double band) const {
  const auto material = m_heldMaterial ? m_heldMaterial : shadedMaterial();
  if (!material) return;
  const QRectF area = ecEffectArea(context, ECPlaneList(), 1);
  if (area.isEmpty()) return;
  const double scale = ECRaster::fittedScale(area, context.deviceScale);
  const QImage shape = ecSilhouette(context, ECPlaneList(), area, scale);
  if (shape.isNull()) return;
  // Points become silhouette pixels here: 10 points at scale 2 and effectsScaling 1 give 20. A
  // border rises over its own width, so materialScale has no effect on it.
  const double rise = (band > 0 ? band : 10 * m_scale) * context.effectsScaling * scale;
  const QImage height = ECRaster::blurredAlpha(shape, rise);
  const int w = shape.width(), h = shape.height();
  // Positions past the edge read the nearest edge pixel, so slopes can be taken at x = 0 and x = w
  // - 1. The bounds come from shape, so the blurred image must have the same size.
  auto H = [&](int x, int y) {
    return qAlpha(reinterpret_cast<const QRgb*>(height.constScanLine(std::clamp(y, 0, h - 1)))[std::clamp(x, 0, w - 1)]) / 255.0;
  };
  // The differences below span two pixels, hence the division by 2. A wider blur spreads the same
  // height over more pixels; multiplying by rise makes up for it. Depth 0.6 and rise 20 give 2.9 ·
  // 20 / 2 = 29, so a height difference of 0.05 gives nx = -1.45 and, with ny = 0, a normalised z
  // of about 0.57.
  const double strength = (0.5 + 4 * m_depth) * std::max(1.0, rise) / 2;
  const ECShadedMaterial::Lighting lit = material->lighting();
  QImage out(shape.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    const QRgb* s = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
    QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // Coverage comes from the silhouette before blurring, so the outline keeps its edge. In a
      // border, heights up to 0.75 keep it in full, 0.9 leaves 0.4 of it and 1 leaves nothing.
      double alpha = qAlpha(s[x]) / 255.0;
      // A border keeps the sloped part only: where the surface has not reached its top.
      if (band > 0) alpha *= std::clamp((1.0 - H(x, y)) * 4, 0.0, 1.0);
      // out starts with undefined pixels, so empty ones have to be written as well.
      if (alpha <= 0) {
        o[x] = 0;
        continue;
      }
      // The normal leans away from rising ground: on a left flank the height grows to the right,
      // nx is negative and the surface faces left.
      const double nx = -(H(x + 1, y) - H(x - 1, y)) * strength, ny = -(H(x, y + 1) - H(x, y - 1)) * strength;
      const double nl = std::sqrt(nx * nx + ny * ny + 1);
      o[x] = ECShadedMaterial::shade(lit, nx / nl, ny / nl, 1 / nl, alpha);
    }
  }
  // Sized from the pixel count, so a pixel covers exactly 1 / scale points even where the image is
  // not precisely as large as area.
  planes.append(ECPlaneList::imagePlane(out, QRectF(area.topLeft(), QSizeF(w / scale, h / scale))));
}

void ECShadedMaterialFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const { addSurface(context, planes, 0); }

QVariantList ECShadedMaterialFilter::propertyEditDictionaries() const {
  return {ECValueDescription::slider(*this, "materialScale", 5000, "_FilterValue_Scale").target(*this),
          ECValueDescription::slider(*this, "depth", 4900, "_FilterValue_Depth").target(*this)};
}

const ECClassInfo& ECShadedBorderFilter::staticClassInfo() {
  using F = ECShadedBorderFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECShadedBorderFilter", &ECShadedMaterialFilter::staticClassInfo());
    b.factory([] { return std::make_shared<F>(); })
        .field("borderWidth", &F::m_borderWidth, {.minValue = 0.5, .maxValue = 100.0, .defaultValue = 8.0});
    return styleAttributes(b, "_Filter_ShadedBorder", ECFilterCategoryShading, ECFilterTypeOrdinary, 30, "_FilterGroup_Materials").build();
  }();
  return *info;
}

ECShadedBorderFilter::ECShadedBorderFilter(const ECBaseObject* object) : ECShadedMaterialFilter(object) {}

void ECShadedBorderFilter::buildPlanes(const ECFilterRenderContext& context, ECPlaneList& planes) const {
  // The declared minimum width of 0.5 stays above 0, the band that selects the whole surface.
  addSurface(context, planes, m_borderWidth);
}

QVariantList ECShadedBorderFilter::propertyEditDictionaries() const {
  // materialScale is inherited but not offered, since addSurface() does not use it when a band is
  // given.
  return {ECValueDescription::slider(*this, "borderWidth", 5000, "_FilterValue_Width")
              .target(*this)
              .usage(ValueDescriptionUsage::Length),
          ECValueDescription::slider(*this, "depth", 4900, "_FilterValue_Depth").target(*this)};
}
