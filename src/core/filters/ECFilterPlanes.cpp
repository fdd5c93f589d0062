#include "ECFilterPlanes.h"

#include "ECGradient.h"
#include "ECPlaneParts.h"

#include "ECStrokeRaster.h"
#include "OVPainterStateGuard.h"

#include <QtMath>
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

struct ECPlaneStrokeCache {
  std::mutex lock;
  QPainterPath path;
  QPen pen;
  QPainterPath outline;
  bool made = false;
  std::shared_ptr<const ECStrokeRaster::FlatOutline> flat;

  // Tiles drawn in parallel wait here while the first makes it.
  std::shared_ptr<const ECStrokeRaster::FlatOutline> flatFor(const QPainterPath& p, const QPen& q, const QTransform& linear) {
    std::lock_guard<std::mutex> hold(lock);
    if (!made || path != p || pen != q) {
      outline = ECStrokeRaster::outline(p, q);
      path = p;
      pen = q;
      made = true;
      flat.reset();
    }
    if (!flat || flat->linear != linear) flat = std::make_shared<const ECStrokeRaster::FlatOutline>(ECStrokeRaster::flatten(outline, linear));
    return flat;
  }
};

std::shared_ptr<ECPlaneStrokeCache> ecNewPlaneStrokeCache() { return std::make_shared<ECPlaneStrokeCache>(); }

namespace {
// The raster engine walks every edge of what it fills over its whole length, however little of it shows:
// a fill reaching far past the view, or a pen far wider than it, is cut down to the view first. A clip
// does not spare the engine that walk.
bool drawnCutToView(const ECPlane& plane, QPainter& painter) {
  const bool cutFill = plane.brush.style() != Qt::NoBrush && ECStrokeRaster::reachesFarPastView(painter, plane.path.boundingRect());
  const bool cutPen = plane.pen.style() != Qt::NoPen && plane.pen.brush().style() != Qt::NoBrush && !plane.pen.isCosmetic() &&
                      ECStrokeRaster::isFarWiderThanView(painter, plane.pen.widthF());
  if (!cutFill && !cutPen) return false;
  painter.setPen(Qt::NoPen);
  if (plane.brush.style() != Qt::NoBrush) {
    painter.setBrush(plane.brush);
    painter.drawPath(cutFill ? ECStrokeRaster::visiblePart(painter, plane.path) : plane.path);
  }
  if (cutPen) {
    painter.setBrush(plane.pen.brush());
    painter.drawPath(ECStrokeRaster::visiblePart(painter, ECStrokeRaster::outline(plane.path, plane.pen, std::sqrt(std::abs(painter.deviceTransform().determinant())))));
  } else {
    painter.setPen(plane.pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(plane.path);
  }
  return true;
}
}  // namespace

QPainterPath ecDetachedPath(const QPainterPath& path) {
  QPainterPath out;
  if (path.elementCount() == 0) return out;
  out.setFillRule(path.fillRule());
  if (path.isEmpty()) {
    out.moveTo(path.elementAt(0));  // a lone starting point
    return out;
  }
  // Exactly the room it needs: copies of every outline are kept (by the renderer, the canvas's hit testing),
  // and grown one element at a time each would hold up to twice its size.
  out.reserve(path.elementCount());
  out.addPath(path);
  return out;
}

void ECPlane::draw(QPainter& painter) const {
  OVPainterStateGuard guard(painter);
  painter.setOpacity(painter.opacity() * opacity);
  painter.setCompositionMode(compositionMode);
  switch (kind) {
    case Path:
      if (hasClip) painter.setClipPath(clip, Qt::IntersectClip);
      if (strokeCache && ECStrokeRaster::appliesTo(painter, path, pen)) {
        if (brush.style() != Qt::NoBrush) {
          painter.setPen(Qt::NoPen);
          painter.setBrush(brush);
          painter.drawPath(ECStrokeRaster::reachesFarPastView(painter, path.boundingRect()) ? ECStrokeRaster::visiblePart(painter, path) : path);
        }
        const auto flat = strokeCache->flatFor(path, pen, ECStrokeRaster::linearPart(painter.deviceTransform()));
        ECStrokeRaster::fillFlat(painter, *flat, pen.brush().color());
        break;
      }
      if (drawnCutToView(*this, painter)) break;
      painter.setPen(pen);
      painter.setBrush(brush);
      painter.drawPath(path);
      break;
    case Image:
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      painter.drawImage(imageRect, image);
      break;
    case Content:
      if (content) content(painter);
      break;
  }
}

QRectF ECPlane::bounds() const {
  switch (kind) {
    case Path: {
      QRectF r = path.boundingRect();
      if (pen.style() != Qt::NoPen) {
        const double w = pen.widthF() / 2 + (pen.joinStyle() == Qt::MiterJoin || pen.joinStyle() == Qt::SvgMiterJoin ? pen.widthF() * pen.miterLimit() / 2 : 0);
        r = r.adjusted(-w, -w, w, w);
      }
      return hasClip ? r.intersected(clip.boundingRect()) : r;
    }
    case Image:
      return imageRect;
    case Content:
      return path.boundingRect();
  }
  return {};
}

void ECPlaneList::draw(QPainter& painter) const {
  for (const ECPlane& p : m_planes) p.draw(painter);
}

ECPlaneList ECPlaneList::withOwnPaths() const {
  ECPlaneList out;
  out.m_planes.reserve(m_planes.size());
  for (ECPlane p : m_planes) {
    p.path = ecDetachedPath(p.path);
    if (p.hasClip) p.clip = ecDetachedPath(p.clip);
    out.m_planes.append(std::move(p));
  }
  return out;
}

ECPlaneList ECPlaneList::atScale(double scale) const {
  const auto madeElsewhere = [scale](const ECPlane& p) { return p.gradient && p.gradientScale != scale; };
  if (std::none_of(m_planes.cbegin(), m_planes.cend(), madeElsewhere)) return *this;
  ECPlaneList out;
  out.m_planes.reserve(m_planes.size());
  for (ECPlane p : m_planes) {
    if (madeElsewhere(p)) {
      const ECPlaneGradient& g = *p.gradient;
      p.brush = ECGradient::rasterBrush(g.table, g.rect, g.angle, g.type, scale);
      p.gradientScale = scale;
    }
    out.m_planes.append(std::move(p));
  }
  return out;
}

QRectF ECPlaneList::bounds() const {
  QRectF r;
  for (const ECPlane& p : m_planes) r = r.united(p.bounds());
  return r;
}

QImage ECPlaneList::rasterize(const QRectF& area, double scale) const {
  if (area.isEmpty() || !(scale > 0)) return {};
  scale = ECRaster::fittedScale(area, scale);
  const QSize px(std::max(1, int(std::ceil(area.width() * scale))), std::max(1, int(std::ceil(area.height() * scale))));
  QImage image(px, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.scale(scale, scale);
  painter.translate(-area.topLeft());
  draw(painter);
  painter.end();
  return image;
}

ECPlane ECPlaneList::fillPlane(const QPainterPath& path, const QBrush& brush, double opacity) {
  ECPlane p;
  p.kind = ECPlane::Path;
  p.path = path;
  p.brush = brush;
  p.opacity = opacity;
  return p;
}

ECPlane ECPlaneList::imagePlane(const QImage& image, const QRectF& rect, QPainter::CompositionMode mode) {
  ECPlane p;
  p.kind = ECPlane::Image;
  p.image = image;
  p.imageRect = rect;
  p.compositionMode = mode;
  return p;
}

namespace {
// The brush a plane fills its path with, when that is all it draws.
std::optional<QBrush> fillOnly(const ECPlane& p) {
  if (p.kind == ECPlane::Path && p.pen.style() == Qt::NoPen && !p.hasClip) return p.brush;
  if (p.kind == ECPlane::Content && p.brush.style() != Qt::NoBrush) return p.brush;
  return std::nullopt;
}

// A contour: its elements [first, end) and the bounds of its points, control points included (what it fills
// lies within them).
struct Contour {
  int first = 0;
  int end = 0;
  QRectF bounds;
};

// None when a point is not finite: such a path has no bounds to go by.
std::optional<QList<Contour>> contoursOf(const QPainterPath& path) {
  QList<Contour> out;
  const int count = path.elementCount();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  auto close = [&](int end) {
    if (out.isEmpty()) return;
    out.last().end = end;
    out.last().bounds = QRectF(QPointF(x0, y0), QPointF(x1, y1));
  };
  for (int i = 0; i < count; ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    if (!std::isfinite(e.x) || !std::isfinite(e.y)) return std::nullopt;
    if (e.type == QPainterPath::MoveToElement || out.isEmpty()) {
      close(i);
      out.append({i, i, QRectF()});
      x0 = x1 = e.x;
      y0 = y1 = e.y;
      continue;
    }
    x0 = std::min(x0, e.x);
    x1 = std::max(x1, e.x);
    y0 = std::min(y0, e.y);
    y1 = std::max(y1, e.y);
  }
  close(count);
  return out;
}

// Two paths whose contours start at the same elements (a letter moved or turned leaves them so): the contours
// that differ, found in one pass over both, as they were and as they are. A drag of a few letters of a long
// text compares all its contours at every step.
enum class InStep { Done, NotInStep, NotFinite };
InStep changedContoursInStep(const QPainterPath& a, const QPainterPath& b, QList<QRectF>& out) {
  const int count = a.elementCount();
  if (b.elementCount() != count) return InStep::NotInStep;
  const qsizetype kept = out.size();
  auto finite = [](const QPainterPath::Element& e) { return std::isfinite(e.x) && std::isfinite(e.y); };
  auto boundsOf = [](const QPainterPath& path, int first, int end) {
    const QPainterPath::Element& e = path.elementAt(first);
    double x0 = e.x, y0 = e.y, x1 = e.x, y1 = e.y;
    for (int i = first + 1; i < end; ++i) {
      const QPainterPath::Element& f = path.elementAt(i);
      x0 = std::min(x0, f.x);
      x1 = std::max(x1, f.x);
      y0 = std::min(y0, f.y);
      y1 = std::max(y1, f.y);
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
  };
  int first = 0;
  bool changed = false;
  auto close = [&](int end) {
    if (!changed) return;
    out.append(boundsOf(a, first, end));
    out.append(boundsOf(b, first, end));
  };
  for (int i = 0; i < count; ++i) {
    const QPainterPath::Element& x = a.elementAt(i);
    const QPainterPath::Element& y = b.elementAt(i);
    const bool starts = x.type == QPainterPath::MoveToElement;
    if (starts != (y.type == QPainterPath::MoveToElement)) {
      out.resize(kept);
      return InStep::NotInStep;
    }
    if (starts && i > 0) {
      close(i);
      first = i;
      changed = false;
    }
    if (x.type != y.type || x.x != y.x || x.y != y.y) {
      if (!finite(x) || !finite(y)) return InStep::NotFinite;
      changed = true;
    } else if (!finite(x)) {
      return InStep::NotFinite;
    }
  }
  if (count > 0) close(count);
  return InStep::Done;
}

bool sameElements(const QPainterPath& a, const Contour& ca, const QPainterPath& b, const Contour& cb) {
  if (ca.end - ca.first != cb.end - cb.first) return false;
  for (int i = 0; i < ca.end - ca.first; ++i) {
    const QPainterPath::Element& x = a.elementAt(ca.first + i);
    const QPainterPath::Element& y = b.elementAt(cb.first + i);
    if (x.type != y.type || x.x != y.x || x.y != y.y) return false;
  }
  return true;
}
}  // namespace

namespace ECPlaneParts {
bool fillsOfSeveralContours(const ECPlaneList& planes) {
  int contours = 0;
  for (const ECPlane& p : planes.planes()) {
    if (!fillOnly(p)) return false;
    for (int i = 0; i < p.path.elementCount() && contours < 2; ++i) {
      if (p.path.elementAt(i).type == QPainterPath::MoveToElement) ++contours;
    }
  }
  return contours >= 2;
}

std::optional<QList<QRectF>> changedContours(const ECPlaneList& before, const ECPlaneList& now) {
  if (before.planes().size() != now.planes().size()) return std::nullopt;
  QList<QRectF> out;
  for (qsizetype i = 0; i < now.planes().size(); ++i) {
    const ECPlane& a = before.planes()[i];
    const ECPlane& b = now.planes()[i];
    const auto fa = fillOnly(a), fb = fillOnly(b);
    if (!fa || !fb || *fa != *fb || a.opacity != b.opacity || a.compositionMode != b.compositionMode ||
        a.path.fillRule() != b.path.fillRule())
      return std::nullopt;
    if (const InStep step = changedContoursInStep(a.path, b.path, out); step != InStep::NotInStep) {
      if (step == InStep::NotFinite) return std::nullopt;
      continue;
    }
    const auto ca = contoursOf(a.path), cb = contoursOf(b.path);
    if (!ca || !cb) return std::nullopt;
    if (ca->size() != cb->size()) {
      // Contours came or went: everything the plane covers, before and after.
      for (const Contour& c : *ca) out.append(c.bounds);
      for (const Contour& c : *cb) out.append(c.bounds);
      continue;
    }
    for (qsizetype j = 0; j < ca->size(); ++j) {
      if (sameElements(a.path, (*ca)[j], b.path, (*cb)[j])) continue;
      out.append((*ca)[j].bounds);
      out.append((*cb)[j].bounds);
    }
  }
  return out;
}

std::optional<QList<ECPlaneList>> contoursMeeting(const ECPlaneList& planes, const QTransform& toDevice,
                                                  const QList<QRect>& areas, QList<QRect>* reaches) {
  QList<ECPlaneList> out(areas.size());
  QList<QRect> kept(areas.size());
  for (const ECPlane& p : planes.planes()) {
    const auto brush = fillOnly(p);
    const auto contours = contoursOf(p.path);
    if (!brush || !contours) return std::nullopt;
    QList<QRect> devices;
    devices.reserve(contours->size());
    for (const Contour& c : *contours)
      devices.append(toDevice.mapRect(c.bounds).toAlignedRect().adjusted(-2, -2, 2, 2));
    for (qsizetype a = 0; a < areas.size(); ++a) {
      // The elements are made with points of their own, all different, and then given the contours' points:
      // the path's calls would leave out what adds nothing (a line to where it stands, a curve that goes
      // nowhere), and the part would not be the same elements.
      QPainterPath part;
      part.setFillRule(p.path.fillRule());
      std::vector<int> from;
      double stand = 0;
      for (qsizetype k = 0; k < contours->size(); ++k) {
        if (!areas[a].intersects(devices[k])) continue;
        const Contour& c = (*contours)[k];
        kept[a] |= devices[k];
        for (int i = c.first; i < c.end; ++i) {
          switch (p.path.elementAt(i).type) {
            case QPainterPath::MoveToElement:
              part.moveTo(++stand, 0);
              break;
            case QPainterPath::LineToElement:
              part.lineTo(++stand, 0);
              break;
            case QPainterPath::CurveToElement:
              if (i + 2 >= c.end) return std::nullopt;
              part.cubicTo(stand + 1, 0, stand + 2, 0, stand + 3, 0);
              stand += 3;
              from.push_back(i++);
              from.push_back(i++);
              break;
            case QPainterPath::CurveToDataElement:
              return std::nullopt;
          }
          from.push_back(i);
        }
      }
      if (from.empty()) continue;
      // A contour of a lone move followed by another move is all that can still be left out.
      if (part.elementCount() != int(from.size())) return std::nullopt;
      for (int j = 0; j < int(from.size()); ++j) {
        const QPainterPath::Element& e = p.path.elementAt(from[size_t(j)]);
        part.setElementPositionAt(j, e.x, e.y);
      }
      ECPlane q = ECPlaneList::fillPlane(part, *brush, p.opacity);
      q.compositionMode = p.compositionMode;
      out[a].append(std::move(q));
    }
  }
  if (reaches) *reaches = kept;
  return out;
}
}  // namespace ECPlaneParts

namespace {
// One box pass over alpha values in place along rows (stride 1) or columns; radius r in pixels.
void boxPass(std::vector<float>& a, int w, int h, int r, bool horizontal) {
  if (r <= 0) return;
  const int n = horizontal ? w : h;
  const int lines = horizontal ? h : w;
  std::vector<float> line(n);
  const float norm = 1.0f / float(2 * r + 1);
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> float& { return horizontal ? a[size_t(l) * w + i] : a[size_t(i) * w + l]; };
    for (int i = 0; i < n; ++i) line[i] = at(i);
    // Running sum with zero outside the image, so blurred edges fade out.
    float sum = 0;
    for (int i = 0; i <= std::min(r, n - 1); ++i) sum += line[i];
    for (int i = 0; i < n; ++i) {
      at(i) = sum * norm;
      const int add = i + r + 1;
      const int sub = i - r;
      if (add < n) sum += line[add];
      if (sub >= 0) sum -= line[sub];
    }
  }
}
}  // namespace

namespace ECRaster {
void unboundedBoxPasses(const qint64* values, int n, qint64 r, qint64 before, qint64 after, double* out) {
  if (n <= 0) return;
  if (std::all_of(values, values + n, [](qint64 v) { return v == 0; })) {
    std::fill(out, out + n, 0.0);  // nothing to spread: most lines of a small shape on a large layer
    return;
  }
  using Wide = __int128;
  r = std::clamp<qint64>(r, 0, maxBoxRadius);
  const Wide a = std::clamp<qint64>(before, 0, maxBoxRadius), b = std::clamp<qint64>(after, 0, maxBoxRadius);
  const Wide first = values[0], last = values[n - 1];
  auto triangle = [](Wide t) { return t * (t + 1) / 2; };
  auto tetrahedron = [](Wide t) { return t * (t + 1) * (t + 2) / 6; };
  // Three passes of one box are the third difference of the third running sum (from far before the line),
  // so each value takes four of those sums, which past the line's ends are polynomials.
  thread_local std::vector<Wide> s1, s2, s3;
  s1.resize(size_t(n)), s2.resize(size_t(n)), s3.resize(size_t(n));
  Wide c1 = first * a, c2 = first * triangle(a), c3 = first * tetrahedron(a);
  for (int k = 0; k < n; ++k) {
    c1 += values[k];
    c2 += c1;
    c3 += c2;
    s1[size_t(k)] = c1, s2[size_t(k)] = c2, s3[size_t(k)] = c3;
  }
  const Wide e1 = c1 + last * b, e2 = c2 + b * c1 + last * triangle(b), e3 = c3 + b * c2 + c1 * triangle(b) + last * tetrahedron(b);
  auto sum3 = [&](qint64 k) -> Wide {
    if (k < -a) return 0;
    if (k < 0) return first * tetrahedron(k + a + 1);
    if (k < n) return s3[size_t(k)];
    if (k < n + b) {
      const Wide t = k - n + 1;
      return c3 + t * c2 + c1 * triangle(t) + last * tetrahedron(t);
    }
    const Wide t = k - (n + b - 1);
    return e3 + t * e2 + e1 * triangle(t);
  };
  const qint64 width = 2 * r + 1;
  const double volume = double(width) * double(width) * double(width);
  auto at = [&](qint64 i) {
    const qint64 top = i + 3 * r;
    return sum3(top) - 3 * sum3(top - width) + 3 * sum3(top - 2 * width) - sum3(top - 3 * width);
  };
  // Value i takes the sums at i + 3r − m·width (m = 0…3). Between the points where one of them crosses into
  // another piece of sum3 (−a, 0, n, n + b), each piece is fixed; where none reads the table, every sum is a
  // cubic at most, so the values are one too and their differences step along exactly, with no products:
  // a blur wider than the layer (every value there) costs three additions a value.
  std::array<qint64, 18> cuts{};
  size_t count = 0;
  cuts[count++] = 0;
  cuts[count++] = n;
  for (int m = 0; m < 4; ++m)
    for (const qint64 edge : {qint64(-a), qint64(0), qint64(n), qint64(n + b)}) {
      const qint64 i = edge - 3 * r + m * width;
      if (i > 0 && i < n) cuts[count++] = i;
    }
  std::sort(cuts.begin(), cuts.begin() + count);
  for (size_t c = 0; c + 1 < count; ++c) {
    const qint64 from = cuts[c], to = cuts[c + 1];
    bool readsTable = false;
    for (int m = 0; m < 4; ++m) {
      const qint64 k = from + 3 * r - m * width;
      readsTable = readsTable || (k >= 0 && k < n);
    }
    if (readsTable || to - from < 8) {
      for (qint64 i = from; i < to; ++i) out[i] = double(at(i)) / volume;
      continue;
    }
    const Wide v0 = at(from), v1 = at(from + 1), v2 = at(from + 2), v3 = at(from + 3);
    Wide value = v0, first = v1 - v0, second = v2 - 2 * v1 + v0;
    const Wide third = v3 - 3 * v2 + 3 * v1 - v0;
    for (qint64 i = from; i < to; ++i) {
      out[i] = double(value) / volume;
      value += first;
      first += second;
      second += third;
    }
  }
}

void unboundedBoxPlane(float* plane, int w, int h, qint64 r, qint64 before, qint64 after, bool horizontal,
                       double unit) {
  if (w <= 0 || h <= 0) return;
  if (horizontal) {
    std::vector<qint64> line(static_cast<size_t>(w));
    std::vector<double> out(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
      float* row = plane + size_t(y) * w;
      for (int x = 0; x < w; ++x) line[size_t(x)] = roundedNonNegative(row[x] * unit);
      unboundedBoxPasses(line.data(), w, r, before, after, out.data());
      for (int x = 0; x < w; ++x) row[x] = float(out[size_t(x)] / unit);
    }
    return;
  }
  // Columns a few at a time, so that each cache line read or written serves several of them.
  constexpr int group = 16;
  std::vector<qint64> lines(size_t(group) * h);
  std::vector<double> out(size_t(group) * h);
  for (int x0 = 0; x0 < w; x0 += group) {
    const int g = std::min(group, w - x0);
    for (int y = 0; y < h; ++y) {
      const float* row = plane + size_t(y) * w + x0;
      for (int j = 0; j < g; ++j) lines[size_t(j) * h + y] = roundedNonNegative(row[j] * unit);
    }
    for (int j = 0; j < g; ++j) unboundedBoxPasses(&lines[size_t(j) * h], h, r, before, after, &out[size_t(j) * h]);
    for (int y = 0; y < h; ++y) {
      float* row = plane + size_t(y) * w + x0;
      for (int j = 0; j < g; ++j) row[j] = float(out[size_t(j) * h + y] / unit);
    }
  }
}

QImage blurredAlpha(const QImage& source, double radiusPixels, const std::optional<QMarginsF>& unbounded) {
  QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (src.isNull()) return {};
  const int w = src.width();
  const int h = src.height();
  std::vector<float> a(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = float(qAlpha(row[x]));
  }
  if (radiusPixels > 0.25) {
    // Three boxes of this size approximate a Gaussian whose standard deviation is about radius / 2.
    const double sigma = std::min(radiusPixels, double(maxBoxRadius)) / 2;
    if (unbounded) {
      const qint64 r = std::max<qint64>(1, std::llround(std::sqrt(4 * sigma * sigma + 1) / 2));
      auto pixels = [](double d) { return qint64(std::clamp(std::floor(d), 0.0, double(maxBoxRadius))); };
      // In fixed point, so that the sums stay exact; rows, then columns.
      constexpr double unit = 1 << 16;
      unboundedBoxPlane(a.data(), w, h, r, pixels(unbounded->left()), pixels(unbounded->right()), true, unit);
      unboundedBoxPlane(a.data(), w, h, r, pixels(unbounded->top()), pixels(unbounded->bottom()), false, unit);
    } else {
      const int r = std::max(1, int(std::lround(std::sqrt(4 * sigma * sigma + 1) / 2)));
      for (int pass = 0; pass < 3; ++pass) {
        boxPass(a, w, h, r, true);
        boxPass(a, w, h, r, false);
      }
    }
  }
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int v = std::clamp(int(roundedNonNegative(a[size_t(y) * w + x])), 0, 255);
      row[x] = qRgba(0, 0, 0, v);
    }
  }
  return out;
}

int inkAlpha(int alpha) { return std::clamp((alpha - 96) * 255 / 64, 0, 255); }

QImage inked(const QImage& image, const QColor& ink, double opacity) {
  if (image.isNull()) return image;
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QColor c = ink.toRgb();
  const double o = std::clamp(opacity, 0.0, 1.0);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const int a = inkAlpha(int(std::lround(qAlpha(row[x]) * o)));
      row[x] = qRgba(c.red() * a / 255, c.green() * a / 255, c.blue() * a / 255, a);
    }
  }
  return out;
}

QImage colorizedAlpha(const QImage& mask, const QColor& color, double opacity) {
  QImage src = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
  const QColor c = color.toRgb();
  const double ca = std::clamp(c.alphaF() * opacity, 0.0, 1.0);
  for (int y = 0; y < src.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < src.width(); ++x) {
      const double a = qAlpha(in[x]) / 255.0 * ca;
      o[x] = qRgba(int(std::lround(c.redF() * a * 255)), int(std::lround(c.greenF() * a * 255)),
                   int(std::lround(c.blueF() * a * 255)), int(std::lround(a * 255)));
    }
  }
  return out;
}

QImage invertedAlpha(const QImage& mask) {
  QImage src = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < src.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < src.width(); ++x) o[x] = qRgba(0, 0, 0, 255 - qAlpha(in[x]));
  }
  return out;
}

double fittedScale(const QRectF& area, double scale) {
  const double side = std::max(area.width(), area.height()) * scale;
  if (side > maxPlaneSide) scale *= maxPlaneSide / side;
  return scale;
}
void boostAlpha(QImage& mask, int factor) {
  for (int y = 0; y < mask.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
    for (int x = 0; x < mask.width(); ++x) row[x] = qRgba(0, 0, 0, std::min(255, qAlpha(row[x]) * factor));
  }
}

QRectF alignedToPixels(const QRectF& area, double scale) {
  if (area.isEmpty() || !(scale > 0)) return area;
  const double left = std::floor(area.left() * scale), top = std::floor(area.top() * scale);
  const double right = std::ceil(area.right() * scale), bottom = std::ceil(area.bottom() * scale);
  return QRectF(left / scale, top / scale, (right - left) / scale, (bottom - top) / scale);
}

QRectF imageRect(const QRectF& area, const QImage& image, double scale) {
  return QRectF(area.topLeft(), QSizeF(image.width() / scale, image.height() / scale));
}
}  // namespace ECRaster
