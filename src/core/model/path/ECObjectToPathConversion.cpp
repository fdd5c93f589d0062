#include "ECObjectToPathConversion.h"

#include "ECBaseFilter.h"
#include "ECBaseShapeObject.h"
#include "ECBaseTextObject.h"
#include "ECGroupObject.h"
#include "ECLineDashDescriptor.h"
#include "ECPathObject.h"

#include <QPolygonF>
#include <cmath>

namespace {
// Clip art lives in the library, which builds on the model: it is known here by its registered class.
bool isClipart(const ECBaseObject& object) {
  const ECClassInfo* clipart = ECClassInfo::named(QStringLiteral("ECPathClipartObject"));
  return clipart && object.isKindOf(*clipart);
}

bool isConvertibleKind(const ECBaseObject& object) {
  if (dynamic_cast<const ECPathObject*>(&object)) return false;  // already a path
  if (const auto* group = dynamic_cast<const ECGroupObject*>(&object)) {
    if (!group->combinesMembers() || group->subObjects().isEmpty()) return false;
    for (const auto& member : group->subObjects()) {
      if (!member || !isConvertibleKind(*member)) return false;
    }
    return true;
  }
  return dynamic_cast<const ECBaseShapeObject*>(&object) || dynamic_cast<const ECBaseTextObject*>(&object) ||
         isClipart(object);
}

double signedArea(const QPolygonF& polygon) {
  double area = 0;
  for (qsizetype i = 0, n = polygon.size(); i < n; ++i) {
    const QPointF a = polygon[i], b = polygon[(i + 1) % n];
    area += a.x() * b.y() - b.x() * a.y();
  }
  return area / 2;
}

void reverse(ECPathSubpath& subpath) {
  std::reverse(subpath.nodes.begin(), subpath.nodes.end());
  for (ECPathNode& n : subpath.nodes) std::swap(n.inHandle, n.outHandle);
}

// Path objects fill by the non-zero rule. An even-odd outline (the result of path booleans) keeps its holes
// under that rule when every closed subpath turns the way its nesting depth asks: outer ones one way, the
// ones inside them the other. Boolean results do not cross themselves, so depth alone decides.
QList<ECPathSubpath> subpathsFilledByNonZeroRule(const QPainterPath& path) {
  QList<ECPathSubpath> subpaths = ECSubpathsFromPath(path);
  if (path.fillRule() == Qt::WindingFill || subpaths.size() < 2) return subpaths;
  QList<QPolygonF> polygons;
  for (const ECPathSubpath& s : subpaths) {
    const QList<QPolygonF> parts = ECPathFromSubpaths({s}).toSubpathPolygons();
    polygons.append(parts.isEmpty() ? QPolygonF() : parts.first());
  }
  for (qsizetype i = 0; i < subpaths.size(); ++i) {
    if (!subpaths[i].closed || polygons[i].size() < 3) continue;
    const QPointF probe = subpaths[i].nodes.first().position;
    int depth = 0;
    for (qsizetype j = 0; j < subpaths.size(); ++j) {
      if (j != i && subpaths[j].closed && polygons[j].containsPoint(probe, Qt::OddEvenFill)) ++depth;
    }
    const bool clockwise = signedArea(polygons[i]) > 0;  // y down: positive area turns clockwise on screen
    if (clockwise != (depth % 2 == 0)) reverse(subpaths[i]);
  }
  return subpaths;
}

// The styles the path takes: the object's own; a group without any lends those of its back-most member
// that has some, so that a flattened group keeps a look of its members rather than none.
const ECBaseObject* styleSource(const ECBaseObject& object) {
  if (!object.filters().isEmpty() || object.distorter()) return &object;
  if (const auto* group = dynamic_cast<const ECGroupObject*>(&object)) {
    for (const auto& member : group->subObjects()) {
      if (const ECBaseObject* source = member ? styleSource(*member) : nullptr) {
        if (!source->filters().isEmpty() || source->distorter()) return source;
      }
    }
  }
  return &object;
}

void copyStyles(const ECBaseObject& from, ECPathObject& to) {
  ECObjectList filters;
  for (const auto& filter : from.typedFilters()) {
    if (!filter || !to.supportsFilterClass(filter->classInfo())) continue;
    if (!ECBaseFilter::isValidForObject(filter->classInfo(), &to, nullptr)) continue;
    auto copy = filter->copyFilter();
    if (!copy) continue;
    copy->setObject(&to);
    filters.append(copy);
  }
  to.setFilters(filters);
  if (auto distorter = from.distorter()) {
    if (auto copy = distorter->copyFilter()) to.setDistorter(copy);
  }
}
}  // namespace

bool ECCanConvertObjectToPathObject(const ECBaseObject& object) {
  return isConvertibleKind(object) && object.hasValidMaskRect();
}

ECRef<ECPathObject> ECPathObjectConvertedFromObject(const ECRef<ECBaseObject>& object) {
  if (!object || !ECCanConvertObjectToPathObject(*object)) return nullptr;

  // Built free-standing, so that nothing of the set-up lands on the document's undo stack.
  auto path = std::make_shared<ECPathObject>();
  const auto* shape = dynamic_cast<const ECBaseShapeObject*>(object.get());
  QPainterPath outline;
  if (shape && shape->isInStrokePathMode() && !shape->strokeCentrePath().isEmpty()) {
    // A line stays a line: its centre becomes the nodes, drawn with the same width and dashes.
    outline = shape->objectToCanvasTransform().map(shape->strokeCentrePath());
    path->setDrawsOutline(true);
    path->setStrokeWidth(shape->strokeWidth());
    if (auto dash = shape->lineDashDescriptor()) {
      path->setValueForKey(QStringLiteral("lineDashDescriptor"), ecVariantFromObject(dash));
    }
  } else {
    outline = object->canvasOutlinePath();
  }
  const QList<ECPathSubpath> subpaths = subpathsFilledByNonZeroRule(outline);
  if (subpaths.isEmpty() || !path->setSubpaths(subpaths)) return nullptr;
  path->setPosition(ECPathFromSubpaths(subpaths).boundingRect().topLeft());

  path->setUserName(object->userName());
  path->setOpacity(object->opacity());
  path->setEnabled(object->enabled());
  path->setLocked(object->locked());
  path->setEnclosingGroupObjectCombineMode(object->enclosingGroupObjectCombineMode());
  path->setAssignedLabel(object->assignedLabel());
  copyStyles(*styleSource(*object), *path);

  // The back reference only: the caller puts the path into the tree (undoably) in the object's place.
  path->setObjectsContainer(object->objectsContainer());
  return path;
}

ECRef<ECPathObject> ECPathObjectWithCanvasOutline(const QPainterPath& canvasPath) {
  const QList<ECPathSubpath> subpaths = subpathsFilledByNonZeroRule(canvasPath);
  if (subpaths.isEmpty()) return nullptr;
  auto path = std::make_shared<ECPathObject>();
  if (!path->setSubpaths(subpaths)) return nullptr;
  path->setPosition(ECPathFromSubpaths(subpaths).boundingRect().topLeft());
  return path;
}
