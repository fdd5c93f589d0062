#include "ECOutlinePictures.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// Larger outlines are stroked directly: a picture of them would cost more memory than it saves time.
constexpr qint64 kMostPicturePixels = 512 * 512;

QPainterPath pathOf(const QPolygonF& outline, bool closed) {
  QPainterPath path;
  path.addPolygon(outline);
  if (closed) path.closeSubpath();
  return path;
}
}  // namespace

size_t qHash(const ECOutlinePictures::Key& key, size_t seed) {
  size_t h = qHashMulti(seed, key.colour, key.width, key.style, key.closed);
  for (const QPointF& point : key.outline) h = qHashMulti(h, point.x(), point.y());
  return h;
}

void ECOutlinePictures::draw(QPainter& p, const QList<QPolygonF>& outlines, const QPen& pen, bool closed) {
  if (outlines.isEmpty()) return;
  ++m_draws;
  const QTransform world = p.worldTransform();
  const QTransform device = p.deviceTransform();
  QList<QPolygonF> direct;
  if (!pen.isCosmetic() || pen.style() == Qt::CustomDashLine || device.type() > QTransform::TxScale) {
    direct = outlines;
  } else {
    // The painter's whole-pixel steps from a picture's origin to the device's: pictures are blitted.
    const QTransform blit = device.inverted() * world;
    const int margin = int(std::ceil(pen.widthF() / 2)) + 2;  // anti-aliasing reaches a pixel beyond the line
    Key key;
    key.colour = pen.color().rgba();
    key.width = pen.widthF();
    key.style = int(pen.style()) | int(pen.capStyle()) << 8 | int(pen.joinStyle()) << 16 |
                (p.testRenderHint(QPainter::Antialiasing) ? 1 << 24 : 0);
    key.closed = closed;
    QList<std::pair<QPoint, QImage>> blits;  // shared copies: the table may grow meanwhile
    blits.reserve(outlines.size());
    for (const QPolygonF& outline : outlines) {
      const QPolygonF mapped = device.map(outline);
      const QRectF bounds = mapped.boundingRect();
      if (!std::isfinite(bounds.width()) || !std::isfinite(bounds.height()) ||
          std::max(std::abs(bounds.left()), std::abs(bounds.bottom())) > 1e7) {
        direct.append(outline);
        continue;
      }
      const QPoint origin(int(std::floor(bounds.left())) - margin, int(std::floor(bounds.top())) - margin);
      const QSize size(int(std::ceil(bounds.right())) + margin - origin.x(),
                       int(std::ceil(bounds.bottom())) + margin - origin.y());
      if (qint64(size.width()) * size.height() > kMostPicturePixels) {
        direct.append(outline);
        continue;
      }
      key.outline = mapped.translated(-QPointF(origin));
      blits.append({origin, pictureFor(key, size, pen).image});
    }
    p.save();
    p.setWorldTransform(blit);
    // Through a clip of many pieces the painter blends images span by span (handing spans to other
    // threads and waiting for them): each picture goes instead as the few rectangles of the clip it
    // meets, with the clip off.
    const std::optional<QRegion> clip = p.hasClipping() ? std::optional(p.clipRegion()) : std::nullopt;
    if (clip) p.setClipping(false);
    for (const auto& [origin, image] : blits) {
      const QRect area(origin, image.size());
      if (!clip) {
        p.drawImage(origin, image);
        continue;
      }
      for (const QRect& r : *clip) {
        const QRect part = r.intersected(area);
        if (!part.isEmpty()) p.drawImage(part.topLeft(), image, part.translated(-origin));
      }
    }
    p.restore();
    keepWithinBudget();
  }
  if (!direct.isEmpty()) {
    QPainterPath path;
    for (const QPolygonF& outline : direct) path.addPath(pathOf(outline, closed));
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
  }
}

const ECOutlinePictures::Picture& ECOutlinePictures::pictureFor(const Key& key, const QSize& size, const QPen& pen) {
  auto it = m_pictures.find(key);
  if (it == m_pictures.end()) {
    Picture picture;
    picture.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    picture.image.fill(Qt::transparent);
    {
      QPainter q(&picture.image);
      q.setRenderHint(QPainter::Antialiasing, (key.style >> 24) & 1);
      q.setPen(pen);
      q.setBrush(Qt::NoBrush);
      q.drawPath(pathOf(key.outline, key.closed));
    }
    m_bytes += picture.image.sizeInBytes();
    it = m_pictures.insert(key, std::move(picture));
  }
  it->lastDrawn = m_draws;
  return *it;
}

void ECOutlinePictures::keepWithinBudget() {
  if (m_bytes <= m_budget) return;
  // The least recently drawn go until a quarter of the budget is free again; a draw needs its own
  // pictures only while it blits them.
  QList<std::pair<quint64, Key>> byAge;
  byAge.reserve(m_pictures.size());
  for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it) byAge.append({it->lastDrawn, it.key()});
  std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [age, key] : byAge) {
    if (m_bytes <= m_budget / 4 * 3) break;
    const auto it = m_pictures.find(key);
    m_bytes -= it->image.sizeInBytes();
    m_pictures.erase(it);
  }
}
