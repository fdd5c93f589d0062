/*
 * Draws strokes by bending a small pattern outline along a path, and stores such brushes as JSON
 * files. Points form segments, a segment yields an outline that swells with its points' thickness,
 * and patternPath() gathers these outlines. outlineAlongPath() maps the pattern onto the flattened
 * path through a Track and caches the latest result. A change to a point climbs through weak owner
 * links to its segment and brush, where brushDidChange() drops the cache and posts a notification,
 * so the links must be set again after copying. Built-in brushes come from code, user brushes from
 * one folder.
 */
#include "ECPathBrush.h"

#include "ECArchiveCoder.h"
#include "ECAtomicFile.h"
#include "ECLocalized.h"
#include "ECNotificationCenter.h"
#include "ECUserDefaults.h"
#include "ECValueDescription.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace {
const QString formatName = QStringLiteral("emblora-brush");
constexpr qint64 maxBrushBytes = 2 * 1024 * 1024;
constexpr int maxSegments = 256;
constexpr int maxPointsPerSegment = 1024;
constexpr double maxCoordinate = 100000;
// Bounds on the work of laying a pattern along a path, whatever the path's length and the pattern's size.
constexpr int maxCopies = 10000;
constexpr qsizetype maxOutputVertices = 400000;

QString brushText(const char* key) { return ECLocalizedString(QString::fromLatin1(key)); }

bool finitePoint(QPointF p) {
  return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) <= maxCoordinate && std::abs(p.y()) <= maxCoordinate;
}

// Shoelace sum; the sign tells which way the outline turns. (0, 0), (1, 0), (1, 1), (0, 1) gives
// 1, the reverse order −1. The index wraps to close the ring, and a repeated closing point adds
// nothing.
double signedArea(const QPolygonF& p) {
  double a = 0;
  for (qsizetype i = 0, n = p.size(); i < n; ++i) a += p[i].x() * p[(i + 1) % n].y() - p[(i + 1) % n].x() * p[i].y();
  return a / 2;
}

// A vector too short to have a direction comes back null, which callers that need a fallback test
// for.
QPointF unit(QPointF v) {
  const double len = std::hypot(v.x(), v.y());
  return len > 1e-12 ? v / len : QPointF();
}

QPointF perpendicular(QPointF v) { return QPointF(-v.y(), v.x()); }

// A flattened stroke line with its lengths and normals, for mapping pattern coordinates (u along, v across).
struct Track {
  QList<QPointF> points;
  QList<double> lengths;  // cumulative, lengths[0] = 0
  QList<QPointF> normals;  // per vertex, averaged over the neighbouring segments
  bool closed = false;

  double length() const { return lengths.isEmpty() ? 0 : lengths.last(); }

  // Gives an empty track, of length 0, for a line with fewer than two distinct points;
  // outlineAlongPath() skips those. Points within 1e-9 of the one before are dropped because a
  // segment without length has no normal.
  static Track from(const QPolygonF& polygon) {
    Track t;
    for (const QPointF& p : polygon) {
      if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
      if (t.points.isEmpty() || std::hypot(p.x() - t.points.last().x(), p.y() - t.points.last().y()) > 1e-9) t.points.append(p);
    }
    if (t.points.size() < 2) return {};
    t.closed = t.points.size() > 2 && polygon.isClosed();
    // The filter above may have dropped the closing point as too near its neighbour. It is put
    // back so that the lengths go the whole way round.
    if (t.closed && t.points.first() != t.points.last()) t.points.append(t.points.first());
    t.lengths.append(0);
    QList<QPointF> segmentNormals;
    for (qsizetype i = 1; i < t.points.size(); ++i) {
      const QPointF d = t.points[i] - t.points[i - 1];
      t.lengths.append(t.lengths.last() + std::hypot(d.x(), d.y()));
      segmentNormals.append(perpendicular(unit(d)));
    }
    const qsizetype n = t.points.size();
    // Opposite normals, as at a hairpin turn, cancel out; the later segment's normal is then used.
    auto average = [](QPointF a, QPointF b) {
      const QPointF s = unit(a + b);
      return s.isNull() ? b : s;
    };
    for (qsizetype i = 0; i < n; ++i) {
      // The two ends of a closed track share one normal, so the pattern meets without a step where
      // the loop starts.
      if (i == 0) t.normals.append(t.closed ? average(segmentNormals.last(), segmentNormals.first()) : segmentNormals.first());
      else if (i == n - 1) t.normals.append(t.closed ? t.normals.first() : segmentNormals.last());
      else t.normals.append(average(segmentNormals[i - 1], segmentNormals[i]));
    }
    return t;
  }

  // Finds the segment holding u by binary search, then blends position and normal inside it. On
  // (0, 0), (10, 0), (10, 10) the lengths are 0, 10, 20, so u = 15 picks segment 1 at f = 0.5, the
  // point (10, 5). Blending the normals turns the pattern gradually through a bend.
  QPointF map(double u, double v) const {
    const double total = length();
    if (closed) {
      // fmod() keeps the sign, hence the correction: −3 on a loop of 20 becomes 17.
      u = std::fmod(u, total);
      if (u < 0) u += total;
    } else {
      u = std::clamp(u, 0.0, total);
    }
    qsizetype i = std::upper_bound(lengths.begin(), lengths.end(), u) - lengths.begin() - 1;
    i = std::clamp<qsizetype>(i, 0, points.size() - 2);
    const double segment = lengths[i + 1] - lengths[i];
    const double f = segment > 0 ? (u - lengths[i]) / segment : 0;
    const QPointF position = points[i] + (points[i + 1] - points[i]) * f;
    QPointF normal = unit(normals[i] * (1 - f) + normals[i + 1] * f);
    if (normal.isNull()) normal = normals[i];
    return position + normal * v;
  }
};

// Catmull-Rom through points, as cubic segments appended to path (which already stands on points[0]).
void smoothThrough(QPainterPath& path, const QList<QPointF>& points) {
  // The end points stand in for their missing neighbours. Evenly spaced points at 0, 6, 12 on a
  // line give the first piece the controls 0 + 6 / 6 = 1 and 6 − 12 / 6 = 4.
  const qsizetype n = points.size();
  for (qsizetype i = 0; i + 1 < n; ++i) {
    const QPointF p0 = points[std::max<qsizetype>(i - 1, 0)], p1 = points[i], p2 = points[i + 1];
    const QPointF p3 = points[std::min<qsizetype>(i + 2, n - 1)];
    path.cubicTo(p1 + (p2 - p0) / 6, p2 - (p3 - p1) / 6, p2);
  }
}

// Qt's arc angles: degrees, counter-clockwise on screen, 0 at three o'clock.
double qtAngle(QPointF v) { return std::atan2(-v.y(), v.x()) * 180 / M_PI; }

// Sweeps half a turn counter-clockwise from the direction given. At the end of a stroke going
// right the normal points down, which is −90° for Qt, so the arc passes three o'clock, ahead of
// the stroke, and ends at the top. A radius near 0 adds no arc and leaves a pointed end.
void roundCap(QPainterPath& path, QPointF centre, QPointF from, double radius) {
  if (radius < 1e-6) return;
  path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), qtAngle(from), 180);
}
}  // namespace

// --- The pattern drawable --------------------------------------------------------------------------------------

void ECPathBrushPattern::drawInContext(QPainter& painter) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(m_path, m_color);
  painter.restore();
}

// --- ECPathBrush -----------------------------------------------------------------------------------------------

const ECClassInfo& ECPathBrush::staticClassInfo() {
  using B = ECPathBrush;
  static const ECClassInfo* info = ECClassBuilder<B>("ECPathBrush", &ECObject::staticClassInfo())
                                       .field("name", &B::m_name, {.flags = ECPropertyArchived | ECPropertyCopied})
                                       .field("mode", &B::m_mode, {.flags = ECPropertyArchived | ECPropertyCopied, .minValue = 0, .maxValue = 1})
                                       .field("spacing", &B::m_spacing,
                                              {.flags = ECPropertyArchived | ECPropertyCopied, .minValue = 0.0, .maxValue = 4.0})
                                       // Where the brush came from; copies keep it so a sheet can tell presets apart.
                                       .field("fileIdentifier", &B::m_fileIdentifier, {.flags = ECPropertyCopied})
                                       .field("filePath", &B::m_filePath, {.flags = ECPropertyCopied})
                                       .computed<bool>("isUserPreset", [](const B& b) { return b.isUserPreset(); })
                                       .build();
  return *info;
}

void ECPathBrush::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  ECObject::didChangeValueForKey(key, oldValue, newValue);
  // Segments are not among these keys, so ECPathStrokesBrush calls brushDidChange() itself after
  // changing its list.
  if (key == QLatin1String("name") || key == QLatin1String("mode") || key == QLatin1String("spacing")) brushDidChange();
}

void ECPathBrush::didCopy() {
  QMutexLocker lock(&m_cacheLock);
  m_cacheValid = false;
}

// The inner scope frees the lock before the post, so an observer may call outlineAlongPath(),
// which takes the same lock, straight away.
void ECPathBrush::brushDidChange() {
  {
    QMutexLocker lock(&m_cacheLock);
    m_cacheValid = false;
  }
  ECNotificationCenter::defaultCenter()->post(ECPathBrushChangedNotificationName, this);
}

std::unique_ptr<ECPathBrushPattern> ECPathBrush::brushPattern() const { return std::make_unique<ECPathBrushPattern>(patternPath()); }

// Bends the pattern along the lines of the path and returns one filled outline. The cache holds a
// single result keyed by path and width; the pattern is not part of the key, so whatever alters
// the pattern has to go through brushDidChange(). The lock covers the look-up and the store but
// not the geometry between them, which may take long.
QPainterPath ECPathBrush::outlineAlongPath(const QPainterPath& centre, double width) const {
  if (centre.isEmpty() || !(width > 0) || !std::isfinite(width)) return {};
  {
    QMutexLocker lock(&m_cacheLock);
    if (m_cacheValid && m_cachedWidth == width && m_cachedCentre == centre) return m_cachedOutline;
  }
  const QPainterPath pattern = patternPath();
  const QRectF bounds = pattern.boundingRect();
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  if (!pattern.isEmpty() && bounds.height() > 0 && bounds.width() > 0) {
    // Every pattern outline turns the same way, so overlapping parts add up under the non-zero rule.
    QList<QPolygonF> shapes = pattern.toSubpathPolygons();
    for (QPolygonF& s : shapes) {
      if (signedArea(s) < 0) std::reverse(s.begin(), s.end());
    }
    const double scale = width / bounds.height();
    qsizetype patternVertices = 0;
    for (const QPolygonF& s : shapes) patternVertices += s.size();

    for (const QPolygonF& line : centre.toSubpathPolygons()) {
      const Track track = Track::from(line);
      const double length = track.length();
      if (!(length > 0)) continue;
      int copies = 1;
      // Stretched: a pattern 100 wide on 300 points of track gets 3 points per unit, whatever the
      // stroke width.
      double along = length / bounds.width();  // pattern x unit → length along the track
      double copyLength = length;
      if (m_mode == Stamped) {
        // The number of copies is rounded, then the copies are stretched or squeezed to leave no
        // remainder. With a pattern 10 × 10, width 20 and spacing 0.6, natural is 10 × 2 × 1.6 =
        // 32; a track of 100 holds 100 / 32 ≈ 3 copies of 33.3 each, so along becomes about 2.08
        // instead of 2.
        const double natural = bounds.width() * scale * (1 + m_spacing);
        copies = int(std::clamp(std::round(length / natural), 1.0, double(maxCopies)));
        copyLength = length / copies;
        along = scale * copyLength / natural;
      }
      // Pattern edges are cut into pieces short enough to follow the track's bends.
      const double step = std::max({width / 6, length / 4000, 0.25});
      // The number of pieces one edge may have: 100 copies of a 40-vertex pattern leave 400000 /
      // 4000 = 100. It can fall to 0 for heavy patterns, where the clamp below still grants one
      // piece.
      const qsizetype budget = maxOutputVertices / std::max<qsizetype>(1, qsizetype(copies) * std::max<qsizetype>(patternVertices, 1));
      for (int k = 0; k < copies; ++k) {
        const double start = k * copyLength;
        for (const QPolygonF& s : shapes) {
          QPolygonF mapped;
          for (qsizetype i = 0; i < s.size(); ++i) {
            const QPointF a = s[i], b = s[(i + 1) % s.size()];
            // Travel along the track is what meets a bend, so an upright edge has du = 0 and stays
            // in one piece.
            const double du = std::abs(b.x() - a.x()) * along;
            const int pieces = int(std::clamp(std::ceil(du / step), 1.0, double(std::max<qsizetype>(budget, 1))));
            // Stops short of b, because the next edge begins there; otherwise corners would be
            // doubled.
            for (int p = 0; p < pieces; ++p) {
              const QPointF q = a + (b - a) * (double(p) / pieces);
              // x counts from the pattern's left edge, but y is taken as it is: the pattern's y =
              // 0 runs on the path, and a pattern drawn to one side of it stays to that side.
              mapped.append(track.map(start + (q.x() - bounds.left()) * along, q.y() * scale));
            }
          }
          if (mapped.size() >= 3) out.addPolygon(mapped), out.closeSubpath();
        }
      }
    }
  }
  QMutexLocker lock(&m_cacheLock);
  m_cachedCentre = centre;
  m_cachedWidth = width;
  m_cachedOutline = out;
  m_cacheValid = true;
  return out;
}

QImage ECPathBrush::createThumbnailWithMaximumSize(const QSize& maximumSize) const {
  const QSize size(std::clamp(maximumSize.width(), 1, 4096), std::clamp(maximumSize.height(), 1, 4096));
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const double w = size.width(), h = size.height();
  const double brushWidth = std::max(1.0, std::min(h * 0.4, w * 0.2));
  const double m = brushWidth * 0.75;
  QPainterPath sample;
  sample.moveTo(m, h * 0.62);
  sample.cubicTo(w * 0.35, h * 0.05, w * 0.65, h * 0.95, w - m, h * 0.38);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(outlineAlongPath(sample, brushWidth), QColor(30, 30, 30));
  return image;
}

QVariantList ECPathBrush::propertyEditDictionaries() const {
  using D = ECValueDescription;
  return {D::string(*this, "name", 5100, "_PathBrush_Name"),
          D::popUp(*this, "mode", 5000, "_PathBrush_Mode",
                   {brushText("_PathBrush_Mode_Stamped"), brushText("_PathBrush_Mode_Stretched")}),
          D::slider(*this, "spacing", 4900, "_PathBrush_Spacing")};
}

// --- Files -----------------------------------------------------------------------------------------------------

QString ECPathBrush::userBrushPresetsFolder() { return ECPreferenceController::dataRootPath() + QStringLiteral("/Brush Presets/"); }

// brushFromData() checks the same format name and version before it decodes, so the two methods
// must change together.
QByteArray ECPathBrush::encodedData() const {
  ECArchiveWriter writer;
  const QJsonObject root{{QStringLiteral("format"), formatName}, {QStringLiteral("version"), 1},
                         {QStringLiteral("brush"), writer.encodeObject(*this)}};
  return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Checks from the outside in: byte count before parsing, then the JSON header, then the decoded
// object, then the counts and coordinates of its strokes. A refusal returns null with the reason
// in error, so the caller gets no half-read brush.
ECPathBrushRef ECPathBrush::brushFromData(const QByteArray& data, ECError* error) {
  auto refuse = [error](const QString& why) {
    ecSetError(error, ECError::make(errorDomain, 1, brushText("_PathBrush_Unreadable"), why));
    return ECPathBrushRef();
  };
  if (data.isEmpty() || data.size() > maxBrushBytes) return refuse(brushText("_PathBrush_Reason_EmptyOrTooLarge"));
  const QJsonDocument doc = QJsonDocument::fromJson(data);
  if (!doc.isObject()) return refuse(brushText("_PathBrush_Reason_NotJSON"));
  const QJsonObject root = doc.object();
  if (root.value(QStringLiteral("format")).toString() != formatName || root.value(QStringLiteral("version")).toInt() != 1) {
    return refuse(brushText("_PathBrush_Reason_NotABrush"));
  }
  ECArchiveReader reader({});
  auto brush = std::dynamic_pointer_cast<ECPathBrush>(reader.decodeObject(root.value(QStringLiteral("brush")), staticClassInfo()));
  if (!brush || reader.failed()) return refuse(reader.failed() ? reader.errorText() : brushText("_PathBrush_Reason_NoBrush"));
  if (auto strokes = std::dynamic_pointer_cast<ECPathStrokesBrush>(brush)) {
    const auto segments = strokes->segments();
    if (segments.size() > maxSegments) return refuse(brushText("_PathBrush_Reason_TooManySegments"));
    for (const auto& s : segments) {
      if (!s) return refuse(brushText("_PathBrush_Reason_SegmentMissing"));
      const auto points = s->points();
      if (points.size() > maxPointsPerSegment) return refuse(brushText("_PathBrush_Reason_TooManyPoints"));
      for (const auto& p : points) {
        if (!p || !finitePoint(p->position())) return refuse(brushText("_PathBrush_Reason_PointOutOfRange"));
      }
    }
  }
  brush->m_fileIdentifier.clear();
  brush->m_filePath.clear();
  return brush;
}

ECPathBrushRef ECPathBrush::brushFromFile(const QString& path, ECError* error) {
  const QFileInfo info(path);
  QFile file(path);
  if (!info.isFile() || info.size() > maxBrushBytes || !file.open(QIODevice::ReadOnly)) {
    ecSetError(error, ECError::make(errorDomain, 1, brushText("_PathBrush_Unreadable"), path));
    return nullptr;
  }
  auto brush = brushFromData(file.readAll(), error);
  if (!brush) return nullptr;
  brush->m_filePath = path;
  brush->m_fileIdentifier = info.fileName();
  // Written straight to the field, not through the setter. The base name drops just the last
  // extension: a.b.x gives a.b.
  if (brush->m_name.isEmpty()) brush->m_name = info.completeBaseName();
  return brush;
}

// The brush passed in keeps its own file path, so it does not turn into the saved preset; that one
// comes with the next allPresetBrushes(). Saving twice makes two files.
bool ECPathBrush::saveBrushPresetToUserPresets(const ECPathBrushRef& brush, ECError* error) {
  auto fail = [error](const QString& why) {
    ecSetError(error, ECError::make(errorDomain, 1, brushText("_PathBrush_NotSaved"), why));
    return false;
  };
  if (!brush) return fail(brushText("_PathBrush_Reason_NoBrush"));
  const QString folder = userBrushPresetsFolder();
  if (!QDir().mkpath(folder)) return fail(folder);
  // A fresh unique file name: the brush's name never becomes a path.
  const QString path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('.') + fileExtension);
  QString why;
  if (!ECAtomicFile::writeFile(path, brush->encodedData(), &why)) return fail(why);
  ECNotificationCenter::defaultCenter()->post(ECPathBrush_UserBrushPresetsChangedNotification);
  return true;
}

bool ECPathBrush::deleteBrushUserPreset(const ECPathBrushRef& brush, ECError* error) {
  if (!brush || !brush->isUserPreset()) {
    ecSetError(error, ECError::make(errorDomain, 1, brushText("_PathBrush_NotDeleted"), brushText("_PathBrush_Reason_NotAUserBrush")));
    return false;
  }
  // Only files of the user folder are ever removed, whatever path a copy carries.
  const QString folder = QFileInfo(userBrushPresetsFolder()).canonicalFilePath();
  const QFileInfo target(brush->m_filePath);
  // The tests run left to right, so no file is touched until the location holds. The bin is tried
  // first and outright removal is the fallback.
  if (folder.isEmpty() || target.canonicalPath() != folder || !target.isFile() ||
      (!QFile::moveToTrash(target.filePath()) && !QFile::remove(target.filePath()))) {
    ecSetError(error, ECError::make(errorDomain, 1, brushText("_PathBrush_NotDeleted"), brush->m_filePath));
    return false;
  }
  ECNotificationCenter::defaultCenter()->post(ECPathBrush_UserBrushPresetsChangedNotification);
  return true;
}

// --- Built-in brushes -----------------------------------------------------------------------------------------

namespace {
struct PointSpec {
  double x, y, thickness;
};

// The outer list holds segments, the inner ones their points as x, y and full thickness. Going
// through addPoint() and addSegment() rather than the fields sets the owner links.
ECRef<ECPathStrokesBrush> makeBrush(const char* nameKey, int mode, double spacing, const QList<QList<PointSpec>>& segments) {
  auto brush = std::make_shared<ECPathStrokesBrush>();
  brush->setName(brushText(nameKey));
  brush->setMode(mode);
  brush->setSpacing(spacing);
  for (const auto& points : segments) {
    auto segment = std::make_shared<ECPathStrokesBrushSegment>();
    for (const PointSpec& p : points) {
      auto point = std::make_shared<ECPathStrokesBrushSegmentPoint>();
      point->setPosition(QPointF(p.x, p.y));
      point->setThickness(p.thickness);
      segment->addPoint(point);
    }
    brush->addSegment(segment);
  }
  return brush;
}
}  // namespace

// Lists the built-in brushes in code order, then the user's files by file name. Saved files have
// random names, so their order follows neither brush name nor age. A file that cannot be read is
// left out without an error.
QList<ECPathBrushRef> ECPathBrush::allPresetBrushes() {
  QList<ECPathBrushRef> out;
  const QList<ECRef<ECPathStrokesBrush>> builtIn = {
      makeBrush("_PathBrush_Ink", Stretched, 0, {{{0, 0, 0.4}, {12, 0, 7}, {60, 0, 10}, {100, 0, 0.4}}}),
      makeBrush("_PathBrush_Dots", Stamped, 0.6, {{{0, 0, 10}}}),
      makeBrush("_PathBrush_Pills", Stamped, 0.5, {{{0, 0, 6}, {10, 0, 8}, {20, 0, 6}}}),
      makeBrush("_PathBrush_Rope", Stamped, 0, {{{0, -3, 2.5}, {6, 0, 3.5}, {12, 3, 2.5}}, {{6, -3, 2.5}, {12, 0, 3.5}, {18, 3, 2.5}}}),
      makeBrush("_PathBrush_DoubleLine", Stamped, 0, {{{0, -4, 2}, {40, -4, 2}}, {{0, 4, 2}, {40, 4, 2}}}),
      makeBrush("_PathBrush_Chevrons", Stamped, 0.4, {{{0, -5, 2}, {6, 0, 2.4}, {0, 5, 2}}}),
      makeBrush("_PathBrush_Stitches", Stamped, 0.8, {{{0, 3, 1.6}, {6, -3, 1.6}}}),
      makeBrush("_PathBrush_DryBrush", Stretched, 0,
                {{{0, -3, 0.3}, {20, -3.5, 2.5}, {80, -3, 2}, {100, -2.5, 0.3}},
                 {{5, 0, 0.3}, {30, 0.2, 3}, {90, 0, 2.5}, {98, 0, 0.3}},
                 {{2, 3, 0.3}, {25, 3.3, 2}, {70, 3, 2.5}, {95, 3.5, 0.3}}}),
      makeBrush("_PathBrush_Wave", Stamped, 0, {{{0, 0, 2.5}, {5, -4, 2.5}, {10, 0, 2.5}, {15, 4, 2.5}, {20, 0, 2.5}}}),
      makeBrush("_PathBrush_Beads", Stamped, 0.15, {{{0, 0, 8}}, {{7, 0, 3}}}),
  };
  for (qsizetype i = 0; i < builtIn.size(); ++i) {
    // The number is the place in the list, so a brush put in the middle shifts the identifiers of
    // those after it.
    builtIn[i]->m_fileIdentifier = QStringLiteral("builtin:%1").arg(i);
    out.append(builtIn[i]);
  }
  const QDir folder(userBrushPresetsFolder());
  for (const QString& name : folder.entryList({QStringLiteral("*.") + fileExtension}, QDir::Files, QDir::Name)) {
    if (auto b = brushFromFile(folder.filePath(name))) out.append(b);
  }
  return out;
}

// --- Points ----------------------------------------------------------------------------------------------------

const ECClassInfo& ECPathStrokesBrushSegmentPoint::staticClassInfo() {
  using P = ECPathStrokesBrushSegmentPoint;
  static const ECClassInfo* info =
      ECClassBuilder<P>("ECPathStrokesBrushSegmentPoint", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<P>(); })
          .field("position", &P::m_position, {.flags = ECPropertyArchived | ECPropertyCopied})
          .field("thickness", &P::m_thickness,
                 {.flags = ECPropertyArchived | ECPropertyCopied, .minValue = 0.0, .maxValue = 100.0, .defaultValue = 4.0})
          .build();
  return *info;
}

// The link is weak, so segment and points do not keep each other alive. weak_from_this() needs a
// segment already held by a shared pointer.
void ECPathStrokesBrushSegmentPoint::setOwner(ECObject* segment) {
  if (segment) m_owner = segment->weak_from_this();
  else m_owner.reset();
}

// Passes on a change of any key. A point without a living segment has nobody to tell.
void ECPathStrokesBrushSegmentPoint::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  ECObject::didChangeValueForKey(key, oldValue, newValue);
  if (auto segment = std::dynamic_pointer_cast<ECPathStrokesBrushSegment>(m_owner.lock())) segment->segmentDidChange();
}

QVariantList ECPathStrokesBrushSegmentPoint::customPropertyEditDictionaries() const {
  using D = ECValueDescription;
  return {D::point(*this, "position", 5000, "_PathBrush_Point_Position").usage(ValueDescriptionUsage::Position),
          // The slider covers the usual widths; a typed width may go up to the stored limit of 100.
          D::slider(*this, "thickness", 4900, "_PathBrush_Point_Thickness")
              .sliderRange(0, 40)
              .usage(ValueDescriptionUsage::Length)};
}

// --- Segments --------------------------------------------------------------------------------------------------

const ECClassInfo& ECPathStrokesBrushSegment::staticClassInfo() {
  using S = ECPathStrokesBrushSegment;
  static const ECClassInfo* info =
      ECClassBuilder<S>("ECPathStrokesBrushSegment", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<S>(); })
          .field("points", &S::m_points,
                 {.flags = ECPropertyArchived | ECPropertyCopied | ECPropertyOwned,
                  .objectClass = &ECPathStrokesBrushSegmentPoint::staticClassInfo()})
          .build();
  return *info;
}

// Keeps list order, which is the order the stroke is drawn in; the x positions play no part.
QList<ECRef<ECPathStrokesBrushSegmentPoint>> ECPathStrokesBrushSegment::points() const {
  auto guard = lockState();
  QList<ECRef<ECPathStrokesBrushSegmentPoint>> out;
  for (const auto& o : m_points) {
    if (auto p = std::dynamic_pointer_cast<ECPathStrokesBrushSegmentPoint>(o)) out.append(p);
  }
  return out;
}

void ECPathStrokesBrushSegment::setOwner(ECObject* brush) {
  if (brush) m_owner = brush->weak_from_this();
  else m_owner.reset();
}

void ECPathStrokesBrushSegment::segmentDidChange() {
  if (auto brush = std::dynamic_pointer_cast<ECPathBrush>(m_owner.lock())) brush->brushDidChange();
}

void ECPathStrokesBrushSegment::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  ECObject::didChangeValueForKey(key, oldValue, newValue);
  // Owners are set here rather than in addPoint(), so points that arrive by key get them as well,
  // and before the brush hears of the change.
  if (key == QLatin1String("points")) {
    for (const auto& p : points()) p->setOwner(this);
    segmentDidChange();
  }
}

void ECPathStrokesBrushSegment::didCopy() {
  for (const auto& p : points()) p->setOwner(this);
}

// A point of another segment is copied, since a point has room for one owner; the caller's object
// then stays out of this list. Adding a point already here does nothing, whereas addSegment()
// makes a duplicate.
void ECPathStrokesBrushSegment::addPoint(const ECRef<ECPathStrokesBrushSegmentPoint>& point) {
  if (!point) return;
  auto p = point;
  if (auto owner = point->m_owner.lock(); owner && owner.get() != this) p = point->copyAs<ECPathStrokesBrushSegmentPoint>();
  ECObjectList list = m_points;
  if (list.contains(std::static_pointer_cast<ECObject>(p))) return;
  list.append(p);
  setValueForKey(QStringLiteral("points"), ecVariantFromObjectList(list));
}

// Continues the stroke from its rightmost point: points at x = 0 and 20 put the new one at 30,
// with the same y and thickness. An empty segment gets a point with default values.
ECRef<ECPathStrokesBrushSegmentPoint> ECPathStrokesBrushSegment::addNewPoint() {
  auto point = std::make_shared<ECPathStrokesBrushSegmentPoint>();
  const auto sorted = sortedPointsByXPosition();
  if (!sorted.isEmpty()) {
    point->setPosition(sorted.last()->position() + QPointF(10, 0));
    point->setThickness(sorted.last()->thickness());
  }
  addPoint(point);
  return point;
}

void ECPathStrokesBrushSegment::removePoint(const ECRef<ECPathStrokesBrushSegmentPoint>& point) {
  ECObjectList list = m_points;
  if (!point || !list.removeOne(std::static_pointer_cast<ECObject>(point))) return;
  point->setOwner(nullptr);
  setValueForKey(QStringLiteral("points"), ecVariantFromObjectList(list));
}

QList<ECRef<ECPathStrokesBrushSegmentPoint>> ECPathStrokesBrushSegment::sortedPointsByXPosition() const {
  auto list = points();
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->position().x() < b->position().x(); });
  return list;
}

// Builds one closed outline: forwards along the left edge, round the end, back along the right
// edge and round the start. A stroke from (0, 0) to (20, 0) of thickness 4 has edges at y = ±2 and
// caps out to x = −2 and 22, so the pattern is 24 wide, not 20.
QPainterPath ECPathStrokesBrushSegment::createPathRefForSegment() const {
  QList<QPointF> centres;
  QList<double> radii;
  for (const auto& p : points()) {
    if (!finitePoint(p->position())) continue;
    if (!centres.isEmpty() && centres.last() == p->position()) continue;
    centres.append(p->position());
    radii.append(std::max(0.0, p->thickness() / 2));
  }
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  if (centres.size() == 1) {
    if (radii.first() > 0) path.addEllipse(centres.first(), radii.first(), radii.first());
    return path;
  }
  if (centres.size() < 2) return path;
  // Both edges run through the points offset along their normals; round caps close the ends.
  const qsizetype n = centres.size();
  QList<QPointF> left, right, normals;
  for (qsizetype i = 0; i < n; ++i) {
    // Inner points take the direction from the one before to the one after, the ends that to their
    // sole neighbour. On a stroke out and back, A, B, A, the direction at B is null and the fixed
    // normal steps in.
    const QPointF tangent = unit(centres[std::min(i + 1, n - 1)] - centres[std::max<qsizetype>(i - 1, 0)]);
    const QPointF normal = tangent.isNull() ? QPointF(0, 1) : perpendicular(tangent);
    normals.append(normal);
    left.append(centres[i] + normal * radii[i]);
    // Prepending stores this edge from end to start, the order in which the outline comes back.
    right.prepend(centres[i] - normal * radii[i]);
  }
  path.moveTo(left.first());
  smoothThrough(path, left);
  roundCap(path, centres.last(), normals.last(), radii.last());
  // Bridges the gap left when a thin end gets no cap; after a full cap the path is already there.
  path.lineTo(right.first());
  smoothThrough(path, right);
  // The negated normal starts the half turn on the right edge, so it goes round behind the first
  // point to the left edge.
  roundCap(path, centres.first(), -normals.first(), radii.first());
  path.closeSubpath();
  return path;
}

// --- The strokes brush -----------------------------------------------------------------------------------------

const ECClassInfo& ECPathStrokesBrush::staticClassInfo() {
  using B = ECPathStrokesBrush;
  static const ECClassInfo* info =
      ECClassBuilder<B>("ECPathStrokesBrush", &ECPathBrush::staticClassInfo())
          .factory([] { return std::make_shared<B>(); })
          .field("segments", &B::m_segments,
                 {.flags = ECPropertyArchived | ECPropertyCopied | ECPropertyOwned,
                  .objectClass = &ECPathStrokesBrushSegment::staticClassInfo()})
          .build();
  return *info;
}

QList<ECRef<ECPathStrokesBrushSegment>> ECPathStrokesBrush::segments() const {
  auto guard = lockState();
  QList<ECRef<ECPathStrokesBrushSegment>> out;
  for (const auto& o : m_segments) {
    if (auto s = std::dynamic_pointer_cast<ECPathStrokesBrushSegment>(o)) out.append(s);
  }
  return out;
}

// Needed after segment objects are put into the list or copied, as their edits reach the brush
// through this link.
void ECPathStrokesBrush::adoptSegments() {
  for (const auto& s : segments()) s->setOwner(this);
}

void ECPathStrokesBrush::didCopy() {
  ECPathBrush::didCopy();
  adoptSegments();
}

// The y comes from the number of segments: with two present the new line runs from (0, 12) to (20,
// 12). The points go in before the segment has an owner, so the brush does not hear of them one by
// one.
ECRef<ECPathStrokesBrushSegment> ECPathStrokesBrush::addNewSegment() {
  auto segment = std::make_shared<ECPathStrokesBrushSegment>();
  const double y = segments().size() * 6.0;
  for (double x : {0.0, 20.0}) {
    auto p = std::make_shared<ECPathStrokesBrushSegmentPoint>();
    p->setPosition(QPointF(x, y));
    segment->addPoint(p);
  }
  addSegment(segment);
  return segment;
}

void ECPathStrokesBrush::addSegment(const ECRef<ECPathStrokesBrushSegment>& segment) {
  if (!segment) return;
  auto s = segment;
  if (auto owner = segment->m_owner.lock(); owner && owner.get() != this) s = segment->copyAs<ECPathStrokesBrushSegment>();
  ECObjectList list = m_segments;
  if (list.contains(std::static_pointer_cast<ECObject>(s))) s = s->copyAs<ECPathStrokesBrushSegment>();  // adding a segment twice duplicates it
  list.append(s);
  setValueForKey(QStringLiteral("segments"), ecVariantFromObjectList(list));
  adoptSegments();
  // The base class does not listen for the segments key, so the cache is dropped and observers are
  // told here, after the new owner is set.
  brushDidChange();
}

void ECPathStrokesBrush::removeSegment(const ECRef<ECPathStrokesBrushSegment>& segment) {
  ECObjectList list = m_segments;
  if (!segment || !list.removeOne(std::static_pointer_cast<ECObject>(segment))) return;
  // From here on, edits of the removed segment no longer reach this brush.
  segment->setOwner(nullptr);
  setValueForKey(QStringLiteral("segments"), ecVariantFromObjectList(list));
  brushDidChange();
}

// Segments stay separate subpaths and may turn different ways; outlineAlongPath() aligns them
// before it lays them out.
QPainterPath ECPathStrokesBrush::patternPath() const {
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  for (const auto& s : segments()) out.addPath(s->createPathRefForSegment());
  return out;
}
