#include "ECSVGPathData.h"

#include "ECSVGValues.h"

#include <QLineF>
#include <QtMath>
#include <cmath>

namespace ECSVGPathData {

void appendArc(QPainterPath& path, double rx, double ry, double phiDegrees, bool largeArc, bool sweep, QPointF to) {
  const QPointF from = path.currentPosition();
  if (from == to) return;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    path.lineTo(to);
    return;
  }
  const double phi = qDegreesToRadians(phiDegrees);
  const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  // Endpoint to centre parameterization.
  const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
  const double x1p = cosPhi * dx + sinPhi * dy;
  const double y1p = -sinPhi * dx + cosPhi * dy;
  const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
  const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  if (largeArc == sweep) coef = -coef;
  const double cxp = coef * rx * y1p / ry;
  const double cyp = -coef * ry * x1p / rx;
  const double cx = cosPhi * cxp - sinPhi * cyp + (from.x() + to.x()) / 2;
  const double cy = sinPhi * cxp + cosPhi * cyp + (from.y() + to.y()) / 2;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
  double delta = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
  if (!sweep && delta > 0) delta -= 2 * M_PI;
  if (sweep && delta < 0) delta += 2 * M_PI;
  const int segments = std::max(1, int(std::ceil(std::fabs(delta) / (M_PI / 2) - 1e-7)));
  const double step = delta / segments;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto point = [&](double t, double ox, double oy) {
    // A point of the unit circle (plus a tangent offset) mapped onto the rotated ellipse.
    const double ux = std::cos(t) + ox, uy = std::sin(t) + oy;
    return QPointF(cx + rx * ux * cosPhi - ry * uy * sinPhi, cy + rx * ux * sinPhi + ry * uy * cosPhi);
  };
  double t = theta1;
  for (int i = 0; i < segments; ++i) {
    const double t2 = t + step;
    const QPointF c1 = point(t, -k * std::sin(t), k * std::cos(t));
    const QPointF c2 = point(t2, k * std::sin(t2), -k * std::cos(t2));
    const QPointF end = i == segments - 1 ? to : point(t2, 0, 0);
    path.cubicTo(c1, c2, end);
    t = t2;
  }
}

namespace {

int argumentCount(QChar command) {
  switch (command.toLower().unicode()) {
    case 'm': case 'l': case 't': return 2;
    case 'h': case 'v': return 1;
    case 'c': return 6;
    case 's': case 'q': return 4;
    case 'a': return 7;
    case 'z': return 0;
    default: return -1;
  }
}

// The direction from p to the first of points that differs from it (forward), or from the last such to p.
QPointF directionAt(const QPointF& p, const QList<QPointF>& points, bool forward) {
  for (qsizetype i = 0; i < points.size(); ++i) {
    const QPointF& q = points[forward ? i : points.size() - 1 - i];
    if (QLineF(p, q).length() > 1e-9) return forward ? q - p : p - q;
  }
  return {};
}

class PathBuilder {
 public:
  QPainterPath path;
  std::vector<Segment>* segments = nullptr;

  void apply(QChar command, const double* a) {
    const char c = char(command.toLower().unicode());
    if (!segments) return draw(command, c, a);
    const QPointF cur = path.currentPosition();
    // A command other than a move after a closepath starts a new subpath where the last one began.
    if (c != 'm' && !segments->empty() && segments->back().kind == Segment::Close)
      segments->push_back({Segment::Move, cur, cur, {}, {}});
    const int before = path.elementCount();
    draw(command, c, a);
    Segment s{c == 'm' ? Segment::Move : c == 'z' ? Segment::Close : Segment::Draw, cur, path.currentPosition(), {}, {}};
    if (c == 'z') {
      s.end = m_subpathStart;
      s.startDirection = s.endDirection = s.end - s.start;
    } else if (c != 'm') {
      QList<QPointF> points;
      for (int i = before; i < path.elementCount(); ++i) points.append(path.elementAt(i));
      QList<QPointF> all{cur};
      all += points;
      s.startDirection = directionAt(cur, points, true);
      s.endDirection = directionAt(s.end, all, false);
    }
    segments->push_back(s);
  }

 private:
  void draw(QChar command, char c, const double* a) {
    const bool rel = command.isLower();
    const QPointF cur = path.currentPosition();
    auto pt = [&](double x, double y) { return rel ? QPointF(cur.x() + x, cur.y() + y) : QPointF(x, y); };
    if (c != 'c' && c != 's') m_lastCubic.reset();
    if (c != 'q' && c != 't') m_lastQuad.reset();
    switch (c) {
      case 'm':
        path.moveTo(pt(a[0], a[1]));
        m_subpathStart = path.currentPosition();
        break;
      case 'l': lineTo(pt(a[0], a[1])); break;
      case 'h': lineTo(QPointF(rel ? cur.x() + a[0] : a[0], cur.y())); break;
      case 'v': lineTo(QPointF(cur.x(), rel ? cur.y() + a[0] : a[0])); break;
      case 'c': cubic(pt(a[0], a[1]), pt(a[2], a[3]), pt(a[4], a[5])); break;
      case 's': cubic(m_lastCubic ? 2 * cur - *m_lastCubic : cur, pt(a[0], a[1]), pt(a[2], a[3])); break;
      case 'q': quad(pt(a[0], a[1]), pt(a[2], a[3])); break;
      case 't': quad(m_lastQuad ? 2 * cur - *m_lastQuad : cur, pt(a[0], a[1])); break;
      case 'a':
        appendArc(path, a[0], a[1], a[2], a[3] != 0, a[4] != 0, pt(a[5], a[6]));
        break;
      case 'z':
        path.closeSubpath();
        path.moveTo(m_subpathStart);  // the next command starts where the subpath began
        break;
    }
  }

  void lineTo(QPointF p) { path.lineTo(p); }
  void cubic(QPointF c1, QPointF c2, QPointF end) {
    path.cubicTo(c1, c2, end);
    m_lastCubic = c2;
  }
  void quad(QPointF c, QPointF end) {
    path.quadTo(c, end);
    m_lastQuad = c;
  }

  QPointF m_subpathStart;
  std::optional<QPointF> m_lastCubic, m_lastQuad;
};

}  // namespace

QPainterPath parse(QStringView data, std::vector<Segment>* commands) {
  // Beyond this many segments a path is cut off: no drawing needs more, and memory stays bounded.
  constexpr int maxSegments = 1000000;
  int segments = 0;
  PathBuilder builder;
  builder.segments = commands;
  ECSVGScanner s(data);
  QChar command;
  bool first = true;
  s.skipSpaces();
  while (!s.atEnd()) {
    const QChar c = s.peek();
    if (c.isLetter()) {
      if (argumentCount(c) < 0) break;
      command = c;
      s.advance();
    } else if (command.isNull() || argumentCount(command) == 0) {
      break;  // numbers without a command, or after 'z'
    }
    if (first && command.toLower() != u'm') break;
    first = false;
    const int n = argumentCount(command);
    double a[7] = {};
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
      if (i > 0) s.skipSeparator();
      if (command.toLower() == u'a' && (i == 3 || i == 4)) {
        bool flag = false;
        ok = s.readFlag(flag);
        a[i] = flag ? 1 : 0;
      } else {
        ok = s.readNumber(a[i]);
      }
    }
    if (!ok || ++segments > maxSegments) break;
    builder.apply(command, a);
    // Further coordinate pairs after a move are implicit line-tos.
    if (command == u'm') command = u'l';
    else if (command == u'M') command = u'L';
    s.skipSeparator();
  }
  return builder.path;
}

std::vector<Vertex> vertices(const std::vector<Segment>& segments) {
  std::vector<Vertex> result;
  auto angleOf = [](const QPointF& d) { return qRadiansToDegrees(std::atan2(d.y(), d.x())); };
  // The direction into and out of the vertex at the end of segment i (a move's vertex is its point).
  auto bisector = [&](QPointF in, QPointF out) {
    if (in.isNull()) return out.isNull() ? 0.0 : angleOf(out);
    if (out.isNull()) return angleOf(in);
    const double a = angleOf(in);
    double b = angleOf(out);
    if (b - a > 180) b -= 360;
    if (a - b > 180) b += 360;
    return (a + b) / 2;
  };
  // A closepath followed by another subpath shares one vertex with it, placed where the next subpath
  // starts and looking from the closing line into that subpath.
  QPointF closedIn;
  for (size_t first = 0; first < segments.size();) {
    // One subpath: [first, last).
    size_t last = first + 1;
    while (last < segments.size() && segments[last].kind != Segment::Move) ++last;
    const bool closed = segments[last - 1].kind == Segment::Close;
    const bool followed = last < segments.size();
    // A closed subpath's last vertex also leaves along its first command; its first vertex only leaves.
    QPointF firstOut;
    for (size_t i = first + 1; i < last && firstOut.isNull(); ++i) firstOut = segments[i].startDirection;
    for (size_t i = first; i < last; ++i) {
      QPointF in = i > first ? segments[i].endDirection : closedIn;
      QPointF out = i + 1 < last ? segments[i + 1].startDirection : QPointF();
      if (closed && i + 1 == last) out = firstOut;
      // Zero-length commands take the directions of the nearest commands with a length.
      for (size_t j = i; in.isNull() && j > first + 1; --j) in = segments[j - 1].endDirection;
      for (size_t j = i + 2; out.isNull() && j < last; ++j) out = segments[j].startDirection;
      if (closed && followed && i + 1 == last) {
        closedIn = in;
        break;
      }
      result.push_back({segments[i].end, bisector(in, out)});
    }
    if (!closed || !followed) closedIn = QPointF();
    first = last;
  }
  return result;
}

}  // namespace ECSVGPathData
