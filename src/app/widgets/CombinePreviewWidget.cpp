/*
 * Works out the ways a set of objects can be combined into a group, shows a preview of each way
 * that leaves something visible, and applies the one clicked. allCombinesForObjects builds the
 * suggestions from detached copies, and eliminateEmptySuggestions drops those whose combined
 * outline is empty. Each suggestion builds its group on first use, behind a once flag, because
 * emptiness tests and previews can ask for it from worker threads. A click puts a copy of the
 * chosen group into the container and removes the originals it uses, inside one undo group.
 */
#include "CombinePreviewWidget.h"

#include "ECAppearanceHelper.h"
#include "ECBackgroundObject.h"
#include "ECCanvasRootLayer.h"
#include "ECCompositor.h"
#include "ECGroupObject.h"
#include "ECInstanceObject.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "Localized.h"
#include "OVArrayHelper.h"

#include <QPainter>
#include <QPainterPath>
#include <QHash>
#include <QSet>
#include <QtConcurrent>
#include <algorithm>

namespace {
constexpr int kPreviewSide = 256;

using Member = CombinePreviewWidgetCombineSuggestion::Member;

// One detached copy per object of the list, made once for every way that uses it (copying document objects
// belongs on the main thread; the groups are made from these copies later, on any thread).
class Sources {
 public:
  explicit Sources(const QList<ECRef<ECBaseObject>>& objects) {
    for (const auto& o : objects) {
      // Null entries are skipped, and an object listed twice gets a single copy.
      if (o && !m_copies.contains(o.get())) m_copies.insert(o.get(), o->copyAs<ECBaseObject>());
    }
  }
  /// members: (object, mode or -1 to keep the object's own).
  CombineSuggestionRef suggestion(const char* titleKey, const QList<QPair<ECRef<ECBaseObject>, int>>& members, bool current = false) const {
    QList<Member> copies;
    for (const auto& [object, mode] : members) {
      // Each suggestion refers to the same copy of an object, which lets eliminateEmptySuggestions
      // recognise a source by its address. An object without a copy is left out instead of adding
      // a null member.
      if (const auto copy = m_copies.value(object.get())) copies.append({copy, mode});
    }
    return std::make_shared<CombinePreviewWidgetCombineSuggestion>(copies, Localized(titleKey), current);
  }

 private:
  QHash<const ECBaseObject*, ECRef<ECBaseObject>> m_copies;
};

// Looks through the object and its descendants, so an instance object deep inside a group counts
// too.
bool reachesOtherObjects(const ECRef<ECBaseObject>& object) {
  QList<ECRef<ECBaseObject>> all;
  object->collectSelfAndDescendants(all);
  return std::any_of(all.cbegin(), all.cend(), [](const auto& o) { return std::dynamic_pointer_cast<ECInstanceObject>(o) != nullptr; });
}

// What a member of the group in a container of its own would add to the group's representation. The
// copy's enclosing group is new and shown, so its own switch alone decides whether it shows.
struct SourcePlane {
  bool joins = false;
  QPainterPath outline;
};
SourcePlane planeOfSource(const ECRef<ECBaseObject>& source) {
  SourcePlane plane;
  // The outline stays empty for a source that does not join, and the caller skips such a plane.
  plane.joins = source->canBeIncludedAsSubObjectInGroup(nullptr) && source->enabled() && source->hasValidMaskRect();
  if (plane.joins) plane.outline = source->canvasOutlinePath();
  return plane;
}

// A stand-alone container holding a copy of group (copies are detached, so any thread may do this).
ECRef<ECObjectsContainer> containerWithCopyOf(const ECRef<ECGroupObject>& group, ECRef<ECGroupObject>* copyOut) {
  // A null group, or a copy that fails, leaves the container empty and sets copyOut to null. The
  // caller has to tear the container down.
  auto container = std::make_shared<ECObjectsContainer>();
  auto copy = group ? group->copyAs<ECGroupObject>() : nullptr;
  if (copy) container->addObject(copy);
  if (copyOut) *copyOut = copy;
  return container;
}
}  // namespace

// --- Suggestion --------------------------------------------------------------------------------------------------

CombinePreviewWidgetCombineSuggestion::CombinePreviewWidgetCombineSuggestion(const QList<Member>& members, const QString& title, bool current)
    : m_members(members), m_title(title), m_current(current) {}

ECRef<ECGroupObject> CombinePreviewWidgetCombineSuggestion::resultGroup() const {
  // Threads that arrive while the group is being built wait for it, and all get the same object.
  // That group is shared, so users put a copy of it into a container and leave the original alone.
  std::call_once(m_groupBuilt, [this] {
    auto group = std::make_shared<ECGroupObject>();
    for (const auto& [source, mode] : m_members) {
      // The sources are shared between suggestions, so each group needs copies of its own to carry
      // its own combine modes.
      const auto copy = source->copyAs<ECBaseObject>();
      if (!copy) continue;
      // A mode of -1 keeps the mode the copy brought along.
      if (mode >= 0) copy->setEnclosingGroupObjectCombineMode(mode);
      group->addSubObject(copy);
    }
    m_group = group;
  });
  return m_group;
}

QImage CombinePreviewWidgetCombineSuggestion::createPreviewImageWithColorSpace(const QColorSpace& colorSpace) const {
  // Each preview renders its own copy of the group in its own container, so several can be made at
  // once.
  const auto container = containerWithCopyOf(resultGroup(), nullptr);
  container->sizeToFit();
  const auto image = ECCompositor::imageFromUnsharedObjectsContainer(container, QSizeF(kPreviewSide, kPreviewSide), 1, 1, false, true, colorSpace);
  container->teardown();
  return image ? image->createCGImageRef() : QImage();
}

bool CombinePreviewWidgetCombineSuggestion::resultIsEmpty() const {
  ECRef<ECGroupObject> group;
  const auto container = containerWithCopyOf(resultGroup(), &group);
  // Stays true when the group could not be copied or has no representation, so such a suggestion
  // is dropped as empty.
  bool empty = true;
  if (group) {
    ECCompositor compositor(container);
    compositor.rebuildAndRenderObjectRepresentations();
    if (const auto representation = compositor.findObjectRepresentationForObject(group.get())) {
      const auto planes = representation->allOrderedPlanesAndSubPlanesMatchingTypeFlags(0, true, false);
      const auto path = ECCompositor::combinePlanesInPathDescriptor(planes, true, false, true, true, 1.0);
      empty = !path || path->pathRef.isEmpty();
    }
    compositor.teardown();
  }
  // Nothing keeps a reference to the temporary container afterwards.
  container->teardown();
  return empty;
}

// --- Suggestions -------------------------------------------------------------------------------------------------

QList<ECRef<ECBaseObject>> CombinePreviewWidget::combineObjectsForSingleSelectedObject(const ECRef<ECBaseObject>& object,
                                                                                       ECObjectsContainer* container) {
  QList<ECRef<ECBaseObject>> list;
  if (!object) return list;
  list.append(object);
  // Neighbours come from the enclosing group when the object is in one, otherwise from the
  // container's top level; with neither there are none and the object is returned alone.
  const ECBaseObjectList siblings = object->enclosingGroupObject() ? object->enclosingGroupObject()->subObjects()
                                    : container                   ? container->objects()
                                                                  : ECBaseObjectList();
  const qsizetype index = siblings.indexOf(object);
  if (index < 0) return list;
  // With siblings A, B, C, the object B gives the list B, A, C, and A gives A, B. The object stays
  // first, which matters because applySuggestion places the new group where the first object is.
  if (index > 0) list.append(siblings.at(index - 1));
  if (index < siblings.size() - 1) list.append(siblings.at(index + 1));
  return list;
}

QList<ECRef<ECBaseObject>> CombinePreviewWidget::eliminateUnsuiteableObjectsFromSuggestedObjects(const QList<ECRef<ECBaseObject>>& objects) {
  // Collected in a pass of its own because a member can be listed before the group that holds it.
  // Keeping both would combine the member with a group that already contains it.
  QSet<const ECBaseObject*> inListedGroups;
  for (const auto& object : objects) {
    if (const auto group = std::dynamic_pointer_cast<ECGroupObject>(object)) {
      for (const auto& member : group->collectAllSubObjectsRecursively()) inListedGroups.insert(member.get());
    }
  }
  QList<ECRef<ECBaseObject>> result;
  for (const auto& object : objects) {
    if (!object || inListedGroups.contains(object.get()) || std::dynamic_pointer_cast<ECBackgroundObject>(object)) continue;
    result.append(object);
  }
  return result;
}

// Two objects give 6 suggestions: the current state, 2 subtractions, 2 intersections and 1
// exclusion. Four give 1 + 12 + 4 + 1 = 18. The list is not yet checked for empty results.
QList<CombineSuggestionRef> CombinePreviewWidget::allCombinesForObjects(const QList<ECRef<ECBaseObject>>& list) {
  QList<CombineSuggestionRef> out;
  const qsizetype n = list.size();
  if (n < 2) return out;
  // Copied here, before the parallel work starts, and kept alive by the suggestions after this
  // function returns.
  const Sources sources(list);
  const auto suggestion = [&sources](const char* titleKey, const auto& members, bool current = false) {
    return sources.suggestion(titleKey, members, current);
  };
  using Members = QList<QPair<ECRef<ECBaseObject>, int>>;
  // The objects as they are.
  Members current;
  for (const auto& o : list) current.append({o, -1});
  out.append(suggestion("_LayersContentViewBaseRowView_CombineMode_Add", current, true));
  // Each object minus its first one, two, … successors in the order that puts it first.
  for (const auto& x : list) {
    QList<ECRef<ECBaseObject>> order{x};
    for (const auto& o : list) {
      if (o != x) order.append(o);
    }
    // For the list A, B, C and x = B the order is B, A, C, which gives B minus A, then B minus A
    // and C.
    for (qsizetype k = 1; k < n; ++k) {
      Members members{{order[0], -1}};
      for (qsizetype i = 1; i <= k; ++i) members.append({order[i], ECCombineSubtract});
      out.append(suggestion("_LayersContentViewBaseRowView_CombineMode_Substract", members));
    }
  }
  // Each object intersected with all others (the others in reverse order below it).
  for (const auto& x : list) {
    Members members;
    // For the list A, B, C and x = A the members are C and B with add, then A with intersect. The
    // intersecting object has to come last to meet all the others.
    for (qsizetype i = n - 1; i >= 0; --i) {
      if (list[i] != x) members.append({list[i], ECCombineAdd});
    }
    members.append({x, ECCombineIntersect});
    out.append(suggestion("_LayersContentViewBaseRowView_CombineMode_Intersect", members));
  }
  // Exclude: all of them at once when there are many, else every sub-list of two or more.
  const auto excludeOf = [&out, &suggestion](const QList<ECRef<ECBaseObject>>& objects) {
    // The first object keeps its own mode because nothing lies below it to exclude from. Both
    // callers pass at least two objects, so index 0 exists.
    Members members{{objects[0], -1}};
    for (qsizetype i = 1; i < objects.size(); ++i) members.append({objects[i], ECCombineExclude});
    out.append(suggestion("_LayersContentViewBaseRowView_CombineMode_Xor", members));
  };
  // The number of subsets about doubles with each object: 4 objects have 11 subsets of two or
  // more, and 10 have 1013.
  if (n > 3) {
    excludeOf(list);
  } else {
    for (const auto& sub : OVArrayHelper::allSubArraysEmittingObjects(list)) {
      if (sub.size() >= 2) excludeOf(sub);
    }
  }
  return out;
}

QList<CombineSuggestionRef> CombinePreviewWidget::suggestCombinesForObjects(const QList<ECRef<ECBaseObject>>& objects, ECObjectsContainer*) {
  return eliminateEmptySuggestions(allCombinesForObjects(objects));
}

QList<CombineSuggestionRef> CombinePreviewWidget::eliminateEmptySuggestions(const QList<CombineSuggestionRef>& suggestions) {
  // The members' outlines do not depend on where the copies are kept, except for kinds that find other
  // objects of their container: without those, each source's outline is taken once and the ways combine
  // the outlines alone, with the planes the representation of the group in its own container would have.
  QList<ECRef<ECBaseObject>> sources;
  QHash<const ECBaseObject*, qsizetype> sourceIndex;
  bool outlinesSuffice = true;
  for (const auto& s : suggestions) {
    if (!s) continue;
    for (const auto& member : s->members()) {
      // Suggestions share their source copies, so three objects yield three sources here however
      // many suggestions use them.
      if (sourceIndex.contains(member.first.get())) continue;
      sourceIndex.insert(member.first.get(), sources.size());
      sources.append(member.first);
      // One such source is enough to send the whole batch down the slower route below.
      if (reachesOtherObjects(member.first)) outlinesSuffice = false;
    }
  }
  QList<bool> empty;
  if (outlinesSuffice) {
    // The workers below read planes and sourceIndex by reference; the blocking calls return only
    // when the workers are done, so both outlive them.
    const QList<SourcePlane> planes = QtConcurrent::blockingMapped(sources, planeOfSource);
    empty = QtConcurrent::blockingMapped(suggestions, [&planes, &sourceIndex](const CombineSuggestionRef& s) -> bool {
      if (!s) return true;
      QList<ECObjectRepresentationPlane> layers;
      for (const auto& [source, mode] : s->members()) {
        const SourcePlane& plane = planes[sourceIndex.value(source.get())];
        if (!plane.joins) continue;
        ECObjectRepresentationPlane layer;
        // A path of its own: reading a shared one fills caches inside it, which several workers must not do at once.
        layer.outline.setFillRule(plane.outline.fillRule());
        layer.outline.addPath(plane.outline);
        // A mode of -1 falls back to the source's own mode, the same result resultGroup gets by
        // leaving its copy's mode alone.
        layer.combineMode = mode >= 0 ? mode : source->enclosingGroupObjectCombineMode();
        layers.append(layer);
      }
      const auto path = ECCompositor::combinePlanesInPathDescriptor(layers, true, false, true, true, 1.0);
      return !path || path->pathRef.isEmpty();
    });
  } else {
    // Here each suggestion is built and rendered in a container of its own, which costs far more
    // than combining ready outlines.
    empty = QtConcurrent::blockingMapped(suggestions, [](const CombineSuggestionRef& s) -> bool { return !s || s->resultIsEmpty(); });
  }
  QList<CombineSuggestionRef> kept;
  for (qsizetype i = 0; i < suggestions.size(); ++i) {
    // blockingMapped keeps the input order, so empty[i] belongs to suggestions[i]. A missing entry
    // would count as empty.
    if (!empty.value(i, true)) kept.append(suggestions[i]);
  }
  return kept;
}

bool CombinePreviewWidget::canSuggestCombinesWithSelectedObjects(const QList<ECRef<ECBaseObject>>& selected, ECObjectsContainer* container) {
  if (selected.isEmpty()) return false;
  // A single selection is judged together with its neighbours, the same list the single-object
  // constructor builds.
  QList<ECRef<ECBaseObject>> list = selected.size() == 1 ? combineObjectsForSingleSelectedObject(selected.first(), container) : selected;
  list = eliminateUnsuiteableObjectsFromSuggestedObjects(list);
  // Each rectangle against those before it: the answer comes at the first overlap, without measuring the
  // rest of a large selection (this is asked after every command).
  QList<QRectF> rects;
  for (const auto& o : list) {
    if (!o->hasValidMaskRect()) continue;
    const QRectF rect = o->transformedMaskRectWithAdditionalTransformToApply(std::nullopt);
    // For three rectangles this compares the second with the first, then the third with both.
    // Rectangles that merely touch at an edge do not intersect. An overlap of rectangles is a
    // quick hint: the outlines inside them may still miss each other.
    for (const QRectF& earlier : std::as_const(rects)) {
      if (earlier.intersects(rect)) return true;
    }
    rects.append(rect);
  }
  return false;
}

// --- Widget ------------------------------------------------------------------------------------------------------

CombinePreviewWidget::CombinePreviewWidget(ECObjectsContainer* container, ECCanvasRootLayer* layer, const ECRef<ECBaseObject>& object,
                                           QObject* parent)
    : CombinePreviewWidget(container, layer, combineObjectsForSingleSelectedObject(object, container), parent) {}

CombinePreviewWidget::CombinePreviewWidget(ECObjectsContainer* container, ECCanvasRootLayer* layer, const QList<ECRef<ECBaseObject>>& objects,
                                           QObject* parent)
    : BaseFloatingWidget(parent),
      m_objects(eliminateUnsuiteableObjectsFromSuggestedObjects(objects)),
      m_container(container ? container->sharedAs<ECObjectsContainer>() : nullptr),
      m_layer(layer) {
  // Runs while the widget is constructed and waits for the emptiness tests; the preview images are
  // made later, when the browser asks for them. m_objects is already filtered by now.
  m_suggestions = suggestCombinesForObjects(m_objects, container);
  build();
}

// Clears the browser's delegate so that it cannot call back into a widget that is being destroyed.
CombinePreviewWidget::~CombinePreviewWidget() {
  if (m_browser) {
    m_browser->teardown();
    m_browser->setDelegate(nullptr);
  }
}

void CombinePreviewWidget::build() {
  auto* browser = new ImageBrowserView;
  browser->setObjectName(QStringLiteral("combineImageBrowserView"));
  browser->setDelegate(this);
  browser->setCellSize(QSizeF(105, 105));
  browser->setInnerCellPadding(12);
  browser->setCellSpacing(16);
  browser->resize(520, 300);
  m_browser = browser;
  setContentView(browser);
  rebuildImageBrowserViewItems();
}

void CombinePreviewWidget::rebuildImageBrowserViewItems() {
  if (!m_browser) return;
  QList<ImageBrowserBaseItemRef> items;
  for (const auto& s : m_suggestions) {
    auto item = std::make_shared<ImageBrowserItem>();
    // The item carries the suggestion itself, which the click and image callbacks read back, so
    // they need no index into m_suggestions.
    item->setRepresentedObject(QVariant::fromValue(s));
    item->setDisplayName(s->title());
    // The address is unique among the items because m_suggestions keeps every suggestion alive.
    item->setIdentifier(QString::number(quintptr(s.get())));
    items.append(item);
  }
  m_browser->setItems(items);
}

void CombinePreviewWidget::widgetDidOpen() {
  BaseFloatingWidget::widgetDidOpen();
  if (m_browser) {
    m_browser->suspendCheckForMissingImages();
    m_browser->checkForMissingImages();
  }
}

ECRef<ECGroupObject> CombinePreviewWidget::applySuggestion(const CombineSuggestionRef& suggestion) {
  if (!suggestion || !suggestion->resultGroup() || !m_container || m_objects.isEmpty()) return nullptr;
  const ECRef<ECBaseObject> first = m_objects.first();
  // The document can change while the widget is open; if the first object has left the container,
  // there is no place for the group and nothing is changed.
  if (!m_container->containsObject(first.get())) return nullptr;
  // A copy: preview workers may still be copying the suggestion's own group. copy() keeps the members'
  // identifiers, which tell which originals the group uses.
  const auto group = suggestion->resultGroup()->copyAs<ECGroupObject>();
  if (!group) return nullptr;
  // A suggestion may use only some of the objects. Excluding A and B out of A, B, C removes those
  // two and leaves C where it was.
  QSet<QString> used;
  for (const auto& member : group->subObjects()) used.insert(member->uniqueIdentifier());
  // Lives to the end of the function, so adding, reordering and removing are undone together.
  ECUndoGroupGuard undoGroup(m_container->undoManager());
  if (ECGroupObject* parent = first->enclosingGroupObject()) {
    // The group goes in at the index of the first object while that object is still there;
    // removing the originals first would lose the place.
    parent->addSubObject(group, int(parent->subObjects().indexOf(first)));
  } else {
    // Read before the group is added, because adding it may shift the positions; the group is then
    // moved to this index.
    const int index = int(m_container->objects().indexOf(first));
    m_container->addNewlyCreatedObject(group);
    m_container->reorderObject(group, index);
  }
  for (const auto& object : m_objects) {
    if (used.contains(object->uniqueIdentifier())) m_container->removeObject(object);
  }
  // The originals that were selected may be gone by now, so the selection moves to the new group.
  if (m_layer) m_layer->setSelectedObjects(ECBaseObjectList{group});
  return group;
}

void CombinePreviewWidget::imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef& item, ImageBrowserItemView*) {
  if (!item) return;
  applySuggestion(item->representedObject().value<CombineSuggestionRef>());
  // Closes even when applySuggestion changed nothing.
  close();
}

// Uses only the suggestion held by the item and reads neither m_objects nor the container, since
// preview workers run this while the document may be edited.
QImage CombinePreviewWidget::imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot&, const ImageBrowserItemRef& item, double) {
  const auto s = item ? item->representedObject().value<CombineSuggestionRef>() : nullptr;
  return s ? s->createPreviewImageWithColorSpace() : QImage();
}

bool CombinePreviewWidget::drawBackgroundOfItem(QPainter& painter, const ImageBrowserItemRef&, const QRectF& bounds, ImageBrowserView*, bool,
                                                bool) {
  // The inset leaves room for the border, whose pen of width 2 reaches 1 outside the path.
  const QRectF r = bounds.adjusted(2, 2, -2, -2);
  QPainterPath rounded;
  rounded.addRoundedRect(r, 12, 12);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setClipPath(rounded);
  // A checkerboard of 16-point squares says "transparent" below the preview.
  painter.fillRect(r, Qt::white);
  for (double y = r.top(); y < r.bottom(); y += 16) {
    // Even rows start at the left edge and odd rows 16 further, so grey squares begin at 0, 32, 64
    // and then at 16, 48, 80. The clip cuts off squares that run past the edge.
    for (double x = r.left() + (int((y - r.top()) / 16) % 2) * 16; x < r.right(); x += 32) painter.fillRect(QRectF(x, y, 16, 16), QColor(0xdd, 0xdd, 0xdd));
  }
  QColor veil = ECAppearanceHelper::sharedAppearanceHelper()->lineArtworkBackgroundColor();
  // One tenth of the checkerboard shows through: white and 0xdd differ by 34 levels, which leaves
  // about 3.
  veil.setAlphaF(0.9);
  painter.fillRect(r, veil);
  // Ends the clip, which would otherwise cut away the outer half of the border.
  painter.restore();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(ECAppearanceHelper::sharedAppearanceHelper()->contentBorderSeparatorColor(), 2));
  painter.drawPath(rounded);
  painter.restore();
  return true;
}
