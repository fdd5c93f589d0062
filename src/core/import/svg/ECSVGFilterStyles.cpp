#include "ECSVGFilterStyles.h"

#include <QHash>
#include <QPainterPathStroker>
#include <cmath>
#include <vector>

namespace {
// What one result of a chain is, as far as shadows and glows go.
struct Term {
  enum Kind {
    Unknown,     // anything else: the chain is not one of our styles
    Graphic,     // the element's own drawing, blurred and moved
    Silhouette,  // the element's alpha, blurred and moved, in one colour
    Flood,       // one colour over the whole region
    Stack        // layers drawn over each other, back to front
  };
  Kind kind = Unknown;
  double sigmaX = 0, sigmaY = 0;
  QPointF offset;
  // Silhouette and flood colour, unpremultiplied, in the chain's working space. A silhouette's alpha is
  // factor * min(1, gain * blurred alpha): a colour matrix can raise it past opaque, where it is clamped.
  double r = 0, g = 0, b = 0, factor = 1, gain = 1;
  std::vector<Term> layers;
};

Term unknown() { return {}; }

Term silhouette(const Term& shape, double r, double g, double b, double factor, double gain) {
  Term t = shape;
  t.kind = Term::Silhouette;
  t.r = r, t.g = g, t.b = b, t.factor = factor, t.gain = gain;
  return t;
}

// The layers a term contributes to a merge; empty when it cannot be one of ours.
std::vector<Term> layersOf(const Term& t) {
  if (t.kind == Term::Stack) return t.layers;
  if (t.kind == Term::Graphic || t.kind == Term::Silhouette) return {t};
  return {};
}

Term stacked(const std::vector<Term>& inputs) {
  Term out;
  out.kind = Term::Stack;
  for (const Term& t : inputs) {
    const auto layers = layersOf(t);
    if (layers.empty()) return unknown();
    out.layers.insert(out.layers.end(), layers.begin(), layers.end());
  }
  return out.layers.empty() ? unknown() : out;
}

// alpha * s, clamped to opaque, as factor and gain.
void scaleAlpha(Term& t, double s) {
  if (t.factor * s <= 1) {
    t.factor *= s;
  } else {
    t.gain *= t.factor * s;
    t.factor = 1;
  }
}

bool near(double a, double b) { return std::fabs(a - b) < 1e-6; }

Term colourMatrix(const Term& in, const QList<double>& m) {
  if (m.size() != 20) return unknown();
  // Colours that follow the blurred alpha, or an alpha with a floor of its own, are not one colour.
  if (!near(m[3], 0) || !near(m[8], 0) || !near(m[13], 0) || !near(m[19], 0) || !(m[18] > 0)) return unknown();
  auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
  if (in.kind == Term::Flood) {
    Term t = in;
    const double a = in.factor;
    t.r = clamp01(m[0] * in.r + m[1] * in.g + m[2] * in.b + m[3] * a + m[4]);
    t.g = clamp01(m[5] * in.r + m[6] * in.g + m[7] * in.b + m[8] * a + m[9]);
    t.b = clamp01(m[10] * in.r + m[11] * in.g + m[12] * in.b + m[13] * a + m[14]);
    t.factor = clamp01(m[15] * in.r + m[16] * in.g + m[17] * in.b + m[18] * a);
    return t;
  }
  if (in.kind == Term::Silhouette) {
    if (!near(m[15] * in.r + m[16] * in.g + m[17] * in.b, 0)) return unknown();
    Term t = in;
    t.r = clamp01(m[0] * in.r + m[1] * in.g + m[2] * in.b + m[4]);
    t.g = clamp01(m[5] * in.r + m[6] * in.g + m[7] * in.b + m[9]);
    t.b = clamp01(m[10] * in.r + m[11] * in.g + m[12] * in.b + m[14]);
    scaleAlpha(t, m[18]);
    return t;
  }
  if (in.kind == Term::Graphic) {
    // The element's colours must drop out: what is left is its alpha in the matrix's constant colour.
    for (int i : {0, 1, 2, 5, 6, 7, 10, 11, 12, 15, 16, 17})
      if (!near(m[i], 0)) return unknown();
    Term t = silhouette(in, clamp01(m[4]), clamp01(m[9]), clamp01(m[14]), 1, 1);
    scaleAlpha(t, m[18]);
    return t;
  }
  return unknown();
}

Term composite(const Term& a, const Term& b, int mode) {
  if (mode == 0) return stacked({b, a});  // a over b
  if (mode != 1) return unknown();
  // a in b: a times b's alpha.
  if (a.kind == Term::Flood && (b.kind == Term::Graphic || b.kind == Term::Silhouette)) {
    Term t = silhouette(b, a.r, a.g, a.b, 1, b.kind == Term::Silhouette ? b.gain : 1);
    t.factor = b.kind == Term::Silhouette ? b.factor : 1;
    t.factor *= a.factor;  // the flood's opacity applies after any clamp
    return t;
  }
  if (a.kind == Term::Silhouette && b.kind == Term::Flood) {
    Term t = a;
    t.factor *= b.factor;
    return t;
  }
  return unknown();
}

double toSRGB(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }
double toLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

Term evaluate(const ECSVGFilter& filter) {
  Term source;
  source.kind = Term::Graphic;
  QHash<QString, Term> results;
  Term last = source;
  auto input = [&](const QString& name) -> Term {
    if (name.isEmpty()) return last;
    if (name == QLatin1String("SourceGraphic")) return source;
    if (name == QLatin1String("SourceAlpha")) return silhouette(source, 0, 0, 0, 1, 1);
    if (name == QLatin1String("BackgroundImage") || name == QLatin1String("BackgroundAlpha") || name == QLatin1String("FillPaint") ||
        name == QLatin1String("StrokePaint"))
      return unknown();
    return results.value(name, last);  // an unknown name is the previous result
  };
  auto channel = [&](float v) { return filter.linearRGB ? toLinear(v) : double(v); };
  for (const ECSVGFilterPrimitive& p : filter.primitives) {
    // Subregions cut what our styles draw whole; a primitive in another colour space mixes otherwise.
    if (p.x || p.y || p.width || p.height || p.linearRGB != filter.linearRGB) return unknown();
    Term out;
    switch (p.kind) {
      case ECSVGFilterPrimitive::Blur: {
        out = input(p.in);
        // A blur after a clamp, or one that repeats its input's edges, is no longer the blurred silhouette
        // our styles draw.
        if ((out.kind != Term::Graphic && out.kind != Term::Silhouette) || !near(out.gain, 1) || p.mode != 2) {
          out = unknown();
          break;
        }
        out.sigmaX = std::hypot(out.sigmaX, p.stdDeviationX);
        out.sigmaY = std::hypot(out.sigmaY, p.stdDeviationY);
        break;
      }
      case ECSVGFilterPrimitive::Offset:
        out = input(p.in);
        if (out.kind == Term::Graphic || out.kind == Term::Silhouette) out.offset += QPointF(p.dx, p.dy);
        else out = unknown();
        break;
      case ECSVGFilterPrimitive::Flood: {
        out.kind = Term::Flood;
        const QColor c = p.flood.toRgb();
        out.r = channel(c.redF()), out.g = channel(c.greenF()), out.b = channel(c.blueF()), out.factor = c.alphaF();
        break;
      }
      case ECSVGFilterPrimitive::DropShadow: {
        // The input's silhouette, blurred, moved and coloured, under the input.
        const Term in = input(p.in);
        if (in.kind != Term::Graphic) {
          out = unknown();
          break;
        }
        const QColor c = p.flood.toRgb();
        Term shadow = silhouette(in, channel(c.redF()), channel(c.greenF()), channel(c.blueF()), c.alphaF(), 1);
        shadow.sigmaX = std::hypot(in.sigmaX, p.stdDeviationX);
        shadow.sigmaY = std::hypot(in.sigmaY, p.stdDeviationY);
        shadow.offset += QPointF(p.dx, p.dy);
        out = stacked({shadow, in});
        break;
      }
      case ECSVGFilterPrimitive::Composite: out = composite(input(p.in), input(p.in2), p.mode); break;
      case ECSVGFilterPrimitive::Merge: {
        std::vector<Term> inputs;
        for (const QString& name : p.mergeInputs) inputs.push_back(input(name));
        out = stacked(inputs);
        break;
      }
      case ECSVGFilterPrimitive::ColorMatrix: out = colourMatrix(input(p.in), p.matrix); break;
      case ECSVGFilterPrimitive::Blend: out = p.mode == 0 ? stacked({input(p.in2), input(p.in)}) : unknown(); break;
      default:
        out = unknown();
        break;
    }
    last = out;
    if (!p.result.isEmpty()) results.insert(p.result, out);
  }
  return filter.primitives.empty() ? unknown() : last;
}

double transformScale(const QTransform& t) { return std::sqrt(std::fabs(t.determinant())); }

bool scalesUniformly(const QTransform& t) {
  const QPointF x = QPointF(t.m11(), t.m12()), y = QPointF(t.m21(), t.m22());
  const double lx = std::hypot(x.x(), x.y()), ly = std::hypot(y.x(), y.y());
  return lx > 0 && ly > 0 && std::fabs(lx - ly) <= 0.01 * std::max(lx, ly) && std::fabs(QPointF::dotProduct(x, y)) <= 0.01 * lx * ly;
}

// What the element draws, strokes included, in canvas points.
QRectF paintedBounds(const ECSVGNode& node) {
  QRectF r;
  const double scale = transformScale(node.transform);
  switch (node.kind) {
    case ECSVGNode::Shape:
      r = node.canvasBounds();
      if (!node.stroke.paint.isNone() && node.stroke.width > 0) {
        QPainterPathStroker stroker;
        stroker.setWidth(node.stroke.width);
        stroker.setCapStyle(node.stroke.cap);
        stroker.setJoinStyle(node.stroke.join);
        stroker.setMiterLimit(node.stroke.miterLimit);
        r = r.united(node.transform.map(stroker.createStroke(node.path)).boundingRect());
      }
      break;
    case ECSVGNode::Text: {
      double width = 0;
      for (const auto& run : node.runs)
        if (!run.stroke.paint.isNone()) width = std::max(width, run.stroke.width * std::max(1.0, run.stroke.miterLimit));
      r = node.canvasBounds().adjusted(-width * scale, -width * scale, width * scale, width * scale);
      break;
    }
    case ECSVGNode::Image: r = node.canvasBounds(); break;
    case ECSVGNode::Group:
      for (const auto& c : node.children) r = r.united(paintedBounds(*c));
      break;
  }
  if (node.clip) r = r.intersected(node.clip->boundingRect());
  return r;
}

bool paintIsOpaque(const ECSVGPaint& paint, double opacity) {
  if (paint.isNone()) return true;
  if (opacity < 1) return false;
  if (paint.kind == ECSVGPaint::Color) return paint.color.alpha() == 255;
  if (!paint.gradient) return true;
  for (const auto& stop : paint.gradient->stops)
    if (stop.second.alpha() != 255) return false;
  return true;
}

// Whether everything the element draws is opaque, edges aside. Our styles composite in sRGB and our glow
// differs from a plain blur only where the element covers it: a chain in linear light, or a glow, behind a
// translucent element would look different.
bool drawsOpaque(const ECSVGNode& node, bool top) {
  if ((!top && node.opacity < 1) || node.mask || (!top && node.filter)) return false;
  switch (node.kind) {
    case ECSVGNode::Shape: return paintIsOpaque(node.fill, node.fillOpacity) && paintIsOpaque(node.stroke.paint, node.stroke.opacity);
    case ECSVGNode::Text:
      for (const auto& run : node.runs)
        if (!paintIsOpaque(run.fill, run.fillOpacity) || !paintIsOpaque(run.stroke.paint, run.stroke.opacity)) return false;
      return true;
    case ECSVGNode::Image: return !node.image.hasAlphaChannel();
    case ECSVGNode::Group:
      for (const auto& c : node.children)
        if (!drawsOpaque(*c, false)) return false;
      return true;
  }
  return false;
}
// How far past a straight edge a blur of that standard deviation and peak opacity stays visible (over 3 %):
// a region that ends beyond it cuts nothing anyone sees.
double visibleReach(double sigma, double alpha) {
  const double target = 0.06 / std::max(alpha, 1e-6);  // 0.5 * erfc(x) * alpha <= 0.03
  double x = 0;
  while (x < 4 && std::erfc(x) > target) x += 0.01;
  return x * M_SQRT2 * sigma;
}
}  // namespace

std::optional<ECSVGFilterStyle> ECSVGFilterStyles::match(const ECSVGNode& node) {
  if (!node.filter || node.filter->next || node.mask || node.clip) return std::nullopt;
  const ECSVGFilter& filter = *node.filter;
  const Term result = evaluate(filter);
  // The element over one silhouette of itself.
  if (result.kind != Term::Stack || result.layers.size() != 2) return std::nullopt;
  const Term& effect = result.layers[0];
  const Term& element = result.layers[1];
  if (element.kind != Term::Graphic || element.sigmaX > 0 || element.sigmaY > 0 || !element.offset.isNull()) return std::nullopt;
  if (effect.kind != Term::Silhouette || !(effect.factor > 0)) return std::nullopt;

  const QTransform& t = node.transform;
  const bool blurred = effect.sigmaX > 0 || effect.sigmaY > 0;
  if (blurred && (!scalesUniformly(t) || std::fabs(effect.sigmaX - effect.sigmaY) > 0.01 * std::max(effect.sigmaX, effect.sigmaY)))
    return std::nullopt;
  const double sigma = (effect.sigmaX + effect.sigmaY) / 2 * transformScale(t);
  const QPointF offset = QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0).map(effect.offset);
  const bool moved = std::hypot(offset.x(), offset.y()) > 1e-6;

  ECSVGFilterStyle style;
  style.blur = 2 * sigma;
  double alpha = effect.factor;
  if (moved) {
    // Our shadow has no gain.
    if (!near(effect.gain, 1)) return std::nullopt;
    style.kind = ECSVGFilterStyle::Shadow;
    style.offset = offset;
  } else {
    // Our glow doubles the blurred alpha, clamped: a plain blur is that at half the opacity wherever the
    // blurred alpha stays under a half, which is everywhere the element does not cover.
    if (!blurred) return std::nullopt;
    style.kind = ECSVGFilterStyle::Glow;
    if (near(effect.gain, 1)) alpha /= 2;
    else if (!near(effect.gain, 2)) return std::nullopt;
  }
  if (style.blur > 100) return std::nullopt;
  if ((filter.linearRGB || style.kind == ECSVGFilterStyle::Glow) && !drawsOpaque(node, true)) return std::nullopt;

  // The region cuts the effect off where the file's renderer draws it; ours is not cut.
  const QRectF painted = paintedBounds(node);
  if (painted.isEmpty()) return std::nullopt;
  const double reach = visibleReach(sigma, style.kind == ECSVGFilterStyle::Glow ? 2 * alpha : alpha);
  const QRectF reached = painted.united(painted.translated(offset).adjusted(-reach, -reach, reach, reach));
  bool invertible = false;
  const QTransform toUser = t.inverted(&invertible);
  if (!invertible || !filter.userRegion.contains(toUser.mapRect(reached))) return std::nullopt;

  auto channel = [&](double v) { return float(std::clamp(filter.linearRGB ? toSRGB(v) : v, 0.0, 1.0)); };
  style.color = QColor::fromRgbF(channel(effect.r), channel(effect.g), channel(effect.b), float(std::clamp(alpha, 0.0, 1.0)));
  return style;
}
