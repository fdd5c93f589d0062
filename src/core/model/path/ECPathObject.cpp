#include "ECPathObject.h"

#include "ECKindStrings.h"
#include "ECLineDashDescriptor.h"
#include "ECShapeGeometry.h"
#include "ECStrokeDash.h"
#include "ECValueDescription.h"

#include <cmath>

namespace {
// Outside data may hold any number of nodes; beyond this a path is refused.
constexpr int kMaxNodes = 1000000;

bool isFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

bool usable(const QList<ECPathSubpath>& subpaths) {
  qsizetype count = 0;
  for (const ECPathSubpath& s : subpaths) {
    count += s.nodes.size();
    for (const ECPathNode& n : s.nodes) {
      if (!isFinite(n.position) || !isFinite(n.inHandle) || !isFinite(n.outHandle)) return false;
    }
  }
  return count <= kMaxNodes;
}

QTransform linearPart(const QTransform& t) { return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0); }

const QStringList& keysChangedByEdits() {
  static const QStringList keys = {"pathNodes", "path", "closed", "isInStrokePathMode", "size",
                                   "position", "frame", "rotation", "hasAnyContentToPreview"};
  return keys;
}
}  // namespace

const ECClassInfo& ECPathObject::staticClassInfo() {
  using P = ECPathObject;
  static const ECClassInfo* info =
      ECClassBuilder<P>("ECPathObject", &ECBaseObject::staticClassInfo())
          .factory([] { return std::make_shared<P>(); })
          .accessor<QList<double>>(
              "pathNodes", [](const P& o) { return o.nodeList(); },
              [](P& o, const QList<double>& l) { o.storeNodeList(l); },
              {.flags = ECPropertyArchived | ECPropertyCopied})
          // Written through the node model, which registers its own exact inverse.
          .accessor<QPainterPath>(
              "path", [](const P& o) { return o.path(); }, [](P& o, const QPainterPath& p) { o.setPath(p); },
              {.flags = 0})
          .accessor<bool>(
              "closed", [](const P& o) { return o.isClosed(); },
              [](P& o, const bool& closed) {
                o.editNodes(
                    [closed](QList<ECPathSubpath>& s) {
                      for (auto& sub : s) sub.closed = closed && sub.nodes.size() >= 2;
                      return true;
                    },
                    QStringLiteral("closed"));
              },
              {.flags = 0})
          // A write turns the nodes (one undo step of its own), so it reshapes rather than places the outline;
          // copies and archives carry the angle as it is.
          .accessor<double>(
              "rotation", [](const P& o) { return o.m_displayRotation; },
              [](P& o, const double& d) { o.storeDisplayRotation(d); }, {.flags = 0})
          .field("nodesRotation", &P::m_displayRotation, {.flags = ECPropertyArchived | ECPropertyCopied})
          .field("drawsOutline", &P::m_drawsOutline, {.affects = {"isInStrokePathMode"}})
          .field("strokeWidth", &P::m_strokeWidth, {.minValue = 0.5, .maxValue = 100.0, .defaultValue = 4.0})
          .field("lineCap", &P::m_lineCap, {.minValue = 0, .maxValue = 2, .defaultValue = 0})
          .field("lineJoin", &P::m_lineJoin, {.minValue = 0, .maxValue = 2, .defaultValue = 1})
          .field("miterLimit", &P::m_miterLimit, {.minValue = 1.0, .maxValue = 100.0, .defaultValue = 4.0})
          .computed<bool>("isInStrokePathMode", [](const P& o) { return o.isInStrokePathMode(); })
          .accessor<ECObjectRef>(
              "lineDashDescriptor", [](const P& o) { return o.m_lineDash; },
              [](P& o, const ECObjectRef& d) { o.m_lineDash = d ? d->copy() : nullptr; },
              {.flags = ECPropertyStandard | ECPropertyOwned, .objectClass = &ECLineDashDescriptor::staticClassInfo()})
          .build();
  return *info;
}

// --- Node space and frame ---------------------------------------------------------------------------------

QPainterPath ECPathObject::nodeSpacePath() const {
  auto guard = lockState();
  return ECPathFromSubpaths(m_subpaths);
}

QRectF ECPathObject::nodeSpaceBounds() const {
  auto guard = lockState();
  // Size, position and frame all ask for the bounds, several times for every edit they announce.
  if (!m_nodeSpaceBounds) m_nodeSpaceBounds = nodeSpacePath().boundingRect();
  return *m_nodeSpaceBounds;
}

void ECPathObject::nodesDidChange() {
  m_nodeSpaceBounds.reset();
  dropKeptOutline();
}

quint64 ECPathObject::outlineInputsSerial() const {
  auto guard = lockState();
  return std::max(ECBaseObject::outlineInputsSerial(), ownedTreeSerial(m_lineDash));
}

QPointF ECPathObject::nodeSpaceOrigin() const { return nodeSpaceBounds().topLeft(); }

QSizeF ECPathObject::size() const { return nodeSpaceBounds().size(); }

QPainterPath ECPathObject::path() const {
  auto guard = lockState();
  const QPainterPath p = nodeSpacePath();
  return p.translated(-nodeSpaceBounds().topLeft());
}

QList<ECPathSubpath> ECPathObject::subpaths() const {
  auto guard = lockState();
  return m_subpaths;
}

int ECPathObject::numberOfSubpaths() const {
  auto guard = lockState();
  return int(m_subpaths.size());
}

std::optional<ECPathNode> ECPathObject::nodeAt(int subpath, int node) const {
  auto guard = lockState();
  if (subpath < 0 || subpath >= m_subpaths.size()) return std::nullopt;
  const auto& nodes = m_subpaths[subpath].nodes;
  if (node < 0 || node >= nodes.size()) return std::nullopt;
  const QPointF o = nodeSpaceOrigin();
  ECPathNode n = nodes[node];
  return ECPathNode{n.position - o, n.inHandle - o, n.outHandle - o, n.type};
}

bool ECPathObject::isClosed() const {
  auto guard = lockState();
  if (m_subpaths.isEmpty()) return false;
  for (const auto& s : m_subpaths) {
    if (!s.closed) return false;
  }
  return true;
}

bool ECPathObject::isInStrokePathMode() const {
  auto guard = lockState();
  if (m_drawsOutline) return true;
  for (const auto& s : m_subpaths) {
    if (!s.closed) return true;
  }
  return false;
}

ECRef<ECLineDashDescriptor> ECPathObject::lineDashDescriptor() const {
  auto guard = lockState();
  return std::dynamic_pointer_cast<ECLineDashDescriptor>(m_lineDash);
}

QPainterPath ECPathObject::computeLocalOutlinePath() const {
  const QPainterPath p = path();
  if (p.isEmpty()) return p;
  if (brush() && isInStrokePathMode()) {
    if (const QPainterPath brushed = brushOutlineAlong(p); !brushed.isEmpty()) return brushed;
  }
  if (isInStrokePathMode()) {
    const QPainterPath dashed = ECDashedStrokeOutline(p, m_strokeWidth, lineDashDescriptor().get(), ecPenJoinStyle(m_lineJoin),
                                                      ecPenCapStyle(m_lineCap), m_miterLimit);
    if (!dashed.isEmpty()) return dashed;
  }
  if (isInStrokePathMode())
    return ECShapeGeometry::strokedOutline(p, m_strokeWidth, ecPenJoinStyle(m_lineJoin), ecPenCapStyle(m_lineCap), m_miterLimit);
  return p;
}

QPointF ECPathObject::positionKeepingNodesFixed(const QRectF& after) const {
  // canvas(n) = position + size/2 + R (n − centre of the node bounds); keep it for nodes the edit left alone.
  const QRectF before = nodeSpaceBounds();
  const QTransform r = linearPart(objectToCanvasTransform());
  const QPointF half(before.width() / 2, before.height() / 2), halfAfter(after.width() / 2, after.height() / 2);
  return position() + half - halfAfter + r.map(after.center() - before.center());
}

// --- The one place that changes nodes -----------------------------------------------------------------------

ECPathObject::State ECPathObject::currentState() const {
  auto guard = lockState();
  return {m_subpaths, m_position, m_displayRotation, m_nodeSpaceBounds};
}

void ECPathObject::applyState(const State& state, const QString& actionName) {
  const State old = currentState();
  {
    auto guard = lockState();
    m_subpaths = state.subpaths;
    nodesDidChange();
    // The edit measured the new nodes already: size, frame and drawing would measure them again.
    m_nodeSpaceBounds = state.bounds;
    m_position = state.position;
    m_displayRotation = state.rotation;
  }
  ECWeak<ECObject> weakSelf = weak_from_this();
  registerUndo(
      [weakSelf, old, actionName] {
        if (auto self = std::static_pointer_cast<ECPathObject>(weakSelf.lock())) self->applyState(old, actionName);
      },
      actionName);
  // Objects being built (an import makes thousands) have no observers yet: computing every changed key's new
  // value for nobody would cost more than the edit. The base's didChangeValueForKey does not read the values.
  if (!hasObservers()) {
    // Nor does an object in no document and no group hear of one key more than of another: each key's note
    // would only mark its rendering stale once more.
    if (!objectsContainer() && !enclosingGroupObject()) {
      didChangeValueForKey(QStringLiteral("pathNodes"), QVariant(), QVariant());
      return;
    }
    for (const QString& key : keysChangedByEdits()) didChangeValueForKey(key, QVariant(), QVariant());
    return;
  }
  for (const QString& key : keysChangedByEdits()) announceChange(key, QVariant());
}

bool ECPathObject::editNodes(const Edit& edit, const QString& actionName) {
  QList<ECPathSubpath> next = subpaths();
  if (!edit(next) || !usable(next)) return false;
  if (next == subpaths()) return false;
  const QRectF after = ECPathFromSubpaths(next).boundingRect();
  applyState({next, positionKeepingNodesFixed(after), m_displayRotation, after}, actionName);
  return true;
}

bool ECPathObject::setSubpaths(const QList<ECPathSubpath>& subpaths) {
  return editNodes(
      [&subpaths](QList<ECPathSubpath>& s) {
        s = subpaths;
        return true;
      },
      QStringLiteral("path"));
}

void ECPathObject::setPath(const QPainterPath& path) {
  const QPointF origin = nodeSpaceOrigin();
  QList<ECPathSubpath> next = ECSubpathsFromPath(path.translated(origin));
  setSubpaths(next);
}

// --- Size and rotation act on the nodes ----------------------------------------------------------------------

void ECPathObject::storeSize(const QSizeF& s) {
  const QRectF b = nodeSpaceBounds();
  if (!std::isfinite(s.width()) || !std::isfinite(s.height())) return;
  const double fx = (b.width() > 1e-9 && s.width() > 0) ? s.width() / b.width() : 1.0;
  const double fy = (b.height() > 1e-9 && s.height() > 0) ? s.height() / b.height() : 1.0;
  if (fx == 1.0 && fy == 1.0) return;
  const QTransform t = QTransform::fromTranslate(b.left(), b.top()).scale(fx, fy).translate(-b.left(), -b.top());
  for (auto& sub : m_subpaths) {
    for (auto& n : sub.nodes) n = {t.map(n.position), t.map(n.inHandle), t.map(n.outHandle), n.type};
  }
  nodesDidChange();
}

void ECPathObject::storeDisplayRotation(double degrees) {
  if (!std::isfinite(degrees)) return;
  double target = std::fmod(degrees, 360.0);
  if (target < 0) target += 360.0;
  const double delta = target - m_displayRotation;
  if (std::abs(delta) < 1e-12) return;
  // Turn the nodes about their centre; the frame stays upright and its centre stays put.
  const QPointF c = nodeSpaceBounds().center();
  const QTransform t = QTransform::fromTranslate(c.x(), c.y()).rotate(delta).translate(-c.x(), -c.y());
  QList<ECPathSubpath> next = m_subpaths;
  for (auto& sub : next) {
    for (auto& n : sub.nodes) n = {t.map(n.position), t.map(n.inHandle), t.map(n.outHandle), n.type};
  }
  // Called from the registry with the state lock held; the lock is recursive.
  const QRectF after = ECPathFromSubpaths(next).boundingRect();
  applyState({next, positionKeepingNodesFixed(after), target, after}, QStringLiteral("rotation"));
}

// --- Archive form ------------------------------------------------------------------------------------------------

// One flat list of numbers, which every archive form can hold: the subpath count, then per subpath its
// closed flag and node count, then per node x, y, in x, in y, out x, out y and type.
QList<double> ECPathObject::nodeList() const {
  auto guard = lockState();
  QList<double> out{double(m_subpaths.size())};
  for (const auto& s : m_subpaths) {
    out << (s.closed ? 1.0 : 0.0) << double(s.nodes.size());
    for (const auto& n : s.nodes) {
      out << n.position.x() << n.position.y() << n.inHandle.x() << n.inHandle.y() << n.outHandle.x() << n.outHandle.y()
          << double(n.type);
    }
  }
  return out;
}

void ECPathObject::storeNodeList(const QList<double>& list) {
  // Outside data: counts are checked against what is there; anything unusable leaves the path as it was.
  qsizetype at = 0;
  auto take = [&list, &at](double* v) {
    if (at >= list.size() || !std::isfinite(list[at])) return false;
    *v = list[at++];
    return true;
  };
  auto takeCount = [&take](qsizetype limit, qsizetype* n) {
    double v = 0;
    if (!take(&v) || v < 0 || v > double(limit) || v != std::floor(v)) return false;
    *n = qsizetype(v);
    return true;
  };
  qsizetype subpathCount = 0;
  if (list.isEmpty()) {
    m_subpaths.clear();
    nodesDidChange();
    return;
  }
  if (!takeCount(kMaxNodes, &subpathCount)) return;
  QList<ECPathSubpath> next;
  qsizetype total = 0;
  for (qsizetype i = 0; i < subpathCount; ++i) {
    ECPathSubpath s;
    double closed = 0;
    qsizetype count = 0;
    if (!take(&closed) || !takeCount(kMaxNodes - total, &count)) return;
    if (count * 7 > list.size() - at) return;
    total += count;
    s.closed = closed != 0;
    for (qsizetype k = 0; k < count; ++k) {
      double v[7];
      for (double& x : v) {
        if (!take(&x)) return;
      }
      s.nodes.append({{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, std::clamp(int(v[6]), 0, 2)});
    }
    if (!s.nodes.isEmpty()) next.append(s);
  }
  if (at != list.size()) return;
  m_subpaths = next;
  nodesDidChange();
}

// --- Names and descriptions --------------------------------------------------------------------------------

QString ECPathObject::displayName() const { return ECKindString("_ObjectName_Path"); }

QVariantList ECPathObject::propertyEditDictionaries() const {
  using D = ECValueDescription;
  QVariantList list = ECBaseObject::propertyEditDictionaries();
  list.append(D::button(*this, "editPath", 7000, "EditPathButtonPlaceholder", "_ShapeProperty_EditPath")
                  .enabledBy("isNotInSingleObjectToolMode"));
  list.append(D::boolean(*this, "drawsOutline", 6900, "_ShapeProperty_drawsOutline"));
  list.append(D::slider(*this, "strokeWidth", 6800, "_ShapeProperty_strokeWidth")
                  .usage(ValueDescriptionUsage::Length)
                  .enabledBy("isInStrokePathMode"));
  list.append(D::boolean(*this, "closed", 6700, "_ShapeProperty_closed"));
  list.append(
      D::button(*this, "lineDashDescriptor", 6600, "EditLineDashButtonPlaceholder", "_ShapeProperty_EditLineDash")
          .enabledBy("isInStrokePathMode"));
  return list;
}

void ECRegisterPathClasses() { ECPathObject::staticClassInfo(); }
