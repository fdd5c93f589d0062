/*
 * Changes stored documents, pasteboard data and JSON so that they mostly still parse but strain
 * the reader. mutate() picks a kind and a seed, and mutateWith() unpacks the input and runs that
 * kind. A tree mutation walks the JSON once into a Catalogue, records edits by node number and
 * rebuilds the tree with them. Package mutations add or alter entries instead. An empty byte array
 * means that a kind had nothing to do or grew too large, and mutate() then tries again or falls
 * back to plain byte mutations.
 */
#include "EmbloraFuzzMutator.h"

#include "ECBaseObject.h"
#include "ECClassInfo.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECPackage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace EmbloraFuzz {
namespace {
const QString kClass = QStringLiteral("class"), kProperties = QStringLiteral("properties"),
              kRef = QStringLiteral("ref"), kResource = QStringLiteral("resource"),
              kIdentifier = QStringLiteral("uniqueIdentifier"), kRoot = QStringLiteral("rootObjectUniqueIdentifier");

// Every choice comes from the seed, so the same seed, input and set of kinds repeat a structured
// mutation.
class Random {
 public:
  explicit Random(unsigned seed) : m_engine(seed) {}
  // Zero for n = 0, since n - 1 would wrap around to the largest size_t.
  size_t below(size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(m_engine) : 0; }
  // True once in oneIn calls on average: chance(4) is a quarter.
  bool chance(size_t oneIn) { return below(oneIn) == 0; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    // v must not be empty, because below(0) answers 0 and there is no such element. Callers check
    // first.
    return v[below(v.size())];
  }
  template <class T>
  T pick(std::initializer_list<T> v) {
    // Returns a copy, because the array behind an initializer list is gone after the calling
    // expression.
    return *(v.begin() + below(v.size()));
  }

 private:
  std::mt19937 m_engine;
};

// --- The parsed tree ----------------------------------------------------------------------------------------

struct Node {
  // The whole subtree, not just this level, so a part without edits can be reused as it stands.
  QJsonValue value;
  int parent = -1;
  // For {"a":[1,2]} the object is 0, the array 1 and the numbers 2 and 3; the array's end is 4,
  // the end of the first number 3.
  int end = 0;        // one past the last node of the subtree (nodes are numbered in pre-order)
  int position = -1;  // in the parent array
};

struct StoredObject {
  // Index into Catalogue::nodes.
  int node;
  QString className;
  QString identifier;
  bool drawn;  // an object of the drawing (a subclass of ECBaseObject)
};

// What the mutations pick from, found in one walk.
struct Catalogue {
  std::vector<Node> nodes;
  // inArrays and drawnInArrays hold indices into this vector, while the int lists below hold
  // indices into nodes.
  std::vector<StoredObject> objects;  // {"class": …, "properties": {…}}
  std::vector<size_t> inArrays;       // objects that are elements of arrays (copies may go beside them)
  std::vector<size_t> drawnInArrays;  // drawn objects among those
  std::vector<int> references;        // {"class": …, "ref": …} and instance roots (their strings)
  std::vector<int> resources;         // {"resource": …}
  std::vector<int> numbers, arrays, containers;

  explicit Catalogue(const QJsonValue& root) { walk(root, -1, -1, QString()); }

  // The stored object whose properties hold node, if any.
  const StoredObject* owner(int node) const {
    // Starts at the parent, so a stored object is not its own owner; the nearest one above it
    // wins.
    for (int n = nodes[size_t(node)].parent; n >= 0; n = nodes[size_t(n)].parent) {
      const auto it = std::find_if(objects.begin(), objects.end(), [n](const StoredObject& o) { return o.node == n; });
      if (it != objects.end()) return &*it;
    }
    return nullptr;
  }

 private:
  void walk(const QJsonValue& v, int parent, int position, const QString& key) {
    const int index = int(nodes.size());
    nodes.push_back({v, parent, 0, position});
    if (v.isDouble()) numbers.push_back(index);
    // A root reference is a bare string, so it can only be told from other text by its key.
    if (v.isString() && key == kRoot) references.push_back(index);
    if (v.isArray()) {
      arrays.push_back(index);
      containers.push_back(index);
      const QJsonArray a = v.toArray();
      for (qsizetype i = 0; i < a.size(); ++i) walk(a.at(i), index, int(i), QString());
    } else if (v.isObject()) {
      const QJsonObject o = v.toObject();
      containers.push_back(index);
      // Both parts are needed: a reference also has a class, but no properties.
      if (o.value(kClass).isString() && o.value(kProperties).isObject()) {
        const QString name = o.value(kClass).toString();
        const ECClassInfo* info = ECClassInfo::named(name);
        // A class name the registry does not know counts as not drawn.
        const bool drawn = info && info->isSubclassOf(ECBaseObject::staticClassInfo());
        objects.push_back({index, name, o.value(kProperties).toObject().value(kIdentifier).toString(), drawn});
        // Only array elements have a position; an object held directly by a key cannot get
        // siblings.
        if (position >= 0) {
          inArrays.push_back(objects.size() - 1);
          if (drawn) drawnInArrays.push_back(objects.size() - 1);
        }
      }
      if (o.value(kClass).isString() && o.contains(kRef)) references.push_back(index);
      if (o.value(kResource).isString()) resources.push_back(index);
      // Children are numbered in the object's iteration order, and rebuild() must go through them
      // in the same order or edits land on the wrong nodes.
      for (auto it = o.begin(); it != o.end(); ++it) walk(it.value(), index, -1, it.key());
    }
    // Looked up by index again, since the recursion may have moved the vector's storage.
    nodes[size_t(index)].end = int(nodes.size());
  }
};

// Replacements by node, applied to the rebuilt node (so edits inside an edited subtree hold too).
using Edit = std::function<QJsonValue(const QJsonValue&)>;
using Edits = std::multimap<int, Edit>;

// next is the number of the node to build, and on return it is the end of that node's subtree.
// Both ways out must keep to this, as the caller builds the next sibling from it.
QJsonValue rebuild(const Catalogue& c, int& next, const Edits& edits) {
  const int index = next;
  const Node& node = c.nodes[size_t(index)];
  const auto first = edits.lower_bound(index);
  // lower_bound finds the first edit at or after this node. If it lies beyond the subtree, the old
  // value is reused and all its numbers are skipped.
  if (first == edits.end() || first->first >= node.end) {
    next = node.end;
    return node.value;
  }
  ++next;
  QJsonValue out = node.value;
  if (out.isArray()) {
    QJsonArray a;
    while (next < node.end) a.append(rebuild(c, next, edits));
    out = a;
  } else if (out.isObject()) {
    const QJsonObject old = out.toObject();
    QJsonObject o;
    // Same iteration order as in walk(), which keeps next in step with the numbering.
    for (auto it = old.begin(); it != old.end(); ++it) o.insert(it.key(), rebuild(c, next, edits));
    out = o;
  }
  // The node's own edits come last, so they receive children that are already edited.
  for (auto [it, end] = edits.equal_range(index); it != end; ++it) out = it->second(out);
  return out;
}

QJsonValue applied(const Catalogue& c, const Edits& edits) {
  int next = 0;
  return rebuild(c, next, edits);
}

// Anything that is not an object becomes an empty one first, so the result always has properties.
QJsonObject withProperty(const QJsonValue& object, const QString& key, const QJsonValue& value) {
  QJsonObject o = object.toObject(), p = o.value(kProperties).toObject();
  p.insert(key, value);
  o.insert(kProperties, p);
  return o;
}

Edit insertingAfter(int position, const QJsonArray& items) {
  // Captured by value, because the edit runs later, from rebuild().
  return [position, items](const QJsonValue& v) {
    QJsonArray a = v.toArray();
    // With position 2, two items land at 3 and 4. The index is capped at the array's size, in case
    // an earlier edit has shortened the array.
    for (qsizetype i = 0; i < items.size(); ++i) a.insert(std::min<qsizetype>(position + 1 + i, a.size()), items.at(i));
    return QJsonValue(a);
  };
}

// Length as compact JSON. Scalars are not measured but taken as 24 bytes, which is only an
// estimate.
qsizetype textSize(const QJsonValue& v) {
  if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).size();
  if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).size();
  return 24;
}

// --- Mutations of the tree ----------------------------------------------------------------------------------

struct Context {
  Random& random;
  // Starts as the size limit of the whole output; mutateTree() subtracts the present tree, and
  // only then does it mean growth.
  size_t room;  // what the tree's text may grow by
  unsigned seed;
  QStringList entryNames;  // of the package, for resources
  int made = 0;
  // With seed 7 the names run fuzz-7-1, fuzz-7-2 and so on, so one mutation does not repeat a name
  // it made itself.
  QString freshIdentifier() { return QStringLiteral("fuzz-%1-%2").arg(seed).arg(++made); }
  /// How many of what was wanted, each of unit bytes, fit the room.
  size_t fitting(size_t wanted, size_t unit) const { return std::min(wanted, room / std::max<size_t>(unit, 1)); }
};

// Placement is copied from the object it goes beside, so the instance lands where that one was
// drawn.
QJsonObject instanceObject(const QString& identifier, const QString& root, const QJsonValue& like) {
  const QJsonObject shape = like.toObject().value(kProperties).toObject();
  QJsonObject p{{kIdentifier, identifier}, {kRoot, root}};
  for (const char* key : {"position", "size", "rotation", "opacity"}) {
    if (shape.contains(QLatin1String(key))) p.insert(QLatin1String(key), shape.value(QLatin1String(key)));
  }
  // Without a size to copy, 40 by 40 gives the instance an area to draw in.
  if (!p.contains(QLatin1String("size"))) p.insert(QStringLiteral("size"), QJsonArray{40, 40});
  return {{kClass, QStringLiteral("ECInstanceObject")}, {kProperties, p}};
}

QJsonObject groupObject(const QJsonArray& members, const QString& identifier) {
  QJsonObject p{{QStringLiteral("subObjects"), members}};
  // An empty identifier is left out altogether rather than stored as an empty string.
  if (!identifier.isEmpty()) p.insert(kIdentifier, identifier);
  return {{kClass, QStringLiteral("ECGroupObject")}, {kProperties, p}};
}

// A drawn object that sits in an array, with an identifier: the edits giving it one are added.
std::optional<std::pair<const StoredObject*, QString>> anchor(const Catalogue& c, Context& x, Edits& edits) {
  if (c.drawnInArrays.empty()) return std::nullopt;
  // The pointer handed back leads into c.objects, which no longer changes once the Catalogue is
  // built.
  const StoredObject& o = c.objects[x.random.pick(c.drawnInArrays)];
  QString id = o.identifier;
  if (id.isEmpty()) {
    id = x.freshIdentifier();
    // Added before the caller's own edits, so a later edit of the same node already sees the
    // identifier.
    edits.emplace(o.node, [id](const QJsonValue& v) { return QJsonValue(withProperty(v, kIdentifier, id)); });
  }
  return std::pair{&o, id};
}

// Where a reference may point: another object, its own object, an instance, nothing that exists.
QString someTarget(const Catalogue& c, Context& x, int site) {
  // Half of the draws (3 to 5) go straight to a random identifier, and cases 0 and 2 end there too
  // when they find nothing suitable.
  switch (x.random.below(6)) {
    case 0:
      if (const StoredObject* own = c.owner(site); own && !own->identifier.isEmpty()) return own->identifier;
      break;
    case 1:
      return x.random.pick({QString(), QStringLiteral("fuzz-nowhere")});
    case 2:
      for (const StoredObject& o : c.objects) {
        // Each instance is passed over half the time, so the first one is not always the answer.
        if (o.className == QLatin1String("ECInstanceObject") && !o.identifier.isEmpty() && x.random.chance(2))
          return o.identifier;
      }
      break;
    default:
      break;
  }
  std::vector<QString> ids;
  for (const StoredObject& o : c.objects) {
    if (!o.identifier.isEmpty()) ids.push_back(o.identifier);
  }
  return ids.empty() ? QStringLiteral("fuzz-nowhere") : x.random.pick(ids);
}

// Points one reference, instance root or resource name somewhere else and leaves the rest of the
// tree alone.
std::optional<QJsonValue> rewire(const Catalogue& c, Context& x) {
  std::vector<int> sites = c.references;
  sites.insert(sites.end(), c.resources.begin(), c.resources.end());
  if (sites.empty()) return std::nullopt;
  const int site = x.random.pick(sites);
  const QJsonValue old = c.nodes[size_t(site)].value;
  // Never the name the reference had: a mutation that changes nothing is a wasted run.
  const auto other = [&](const QString& was, QString to) {
    return to != was ? to : was + QStringLiteral("-elsewhere");
  };
  Edits edits;
  // A string site is an instance root, which walk() recorded by its key; the other sites are
  // objects.
  if (old.isString()) {
    const QString to = other(old.toString(), someTarget(c, x, site));
    edits.emplace(site, [to](const QJsonValue&) { return QJsonValue(to); });
  } else if (old.toObject().contains(kResource)) {
    QStringList names = x.entryNames;
    for (int r : c.resources) names.append(c.nodes[size_t(r)].value.toObject().value(kResource).toString());
    // Also ensures that the list is not empty when a name is drawn from it.
    names.append(QStringLiteral("resources/missing"));
    const QString to =
        other(old.toObject().value(kResource).toString(), names.at(qsizetype(x.random.below(size_t(names.size())))));
    edits.emplace(site, [to](const QJsonValue& v) {
      QJsonObject o = v.toObject();
      o.insert(kResource, to);
      return QJsonValue(o);
    });
  } else {
    const QString to = other(old.toObject().value(kRef).toString(), someTarget(c, x, site));
    QString cls;
    for (const StoredObject& o : c.objects) {
      // Half the time the class follows the new target; otherwise the reference keeps its old
      // class, which may not match the object it now names.
      if (o.identifier == to && x.random.chance(2)) cls = o.className;
    }
    edits.emplace(site, [to, cls](const QJsonValue& v) {
      QJsonObject o = v.toObject();
      o.insert(kRef, to);
      if (!cls.isEmpty()) o.insert(kClass, cls);
      return QJsonValue(o);
    });
  }
  return applied(c, edits);
}

// Builds references that lead back to themselves, in four shapes. The new objects go right after
// the chosen one.
std::optional<QJsonValue> cycle(const Catalogue& c, Context& x) {
  Edits edits;
  const auto a = anchor(c, x, edits);
  if (!a) return std::nullopt;
  const StoredObject* object = a->first;
  const QString id = a->second;
  const QJsonValue like = c.nodes[size_t(object->node)].value;
  const Node& node = c.nodes[size_t(object->node)];
  QJsonArray items;
  switch (x.random.below(4)) {
    // p has q as its root and q has p, so following roots never reaches a drawn object.
    case 0: {  // each other's roots
      const QString p = x.freshIdentifier(), q = x.freshIdentifier();
      items = {instanceObject(p, q, like), instanceObject(q, p, like)};
      break;
    }
    case 1: {  // its own root
      const QString p = x.freshIdentifier();
      items = {instanceObject(p, p, like)};
      break;
    }
    case 2: {  // an instance of the group that holds it
      const QString g = x.freshIdentifier();
      // The group holds a copy of the object and an instance of the group itself. If the object
      // had an identifier, the copy carries it too, so that name then occurs twice.
      items = {groupObject({like, instanceObject(x.freshIdentifier(), g, like)}, g)};
      break;
    }
    default: {  // the object itself becomes an instance of an instance of it
      const QString p = x.freshIdentifier();
      items = {instanceObject(p, id, like)};
      // The object keeps its identifier but turns into an instance of p, while p is an instance of
      // it.
      edits.emplace(object->node, [id, p](const QJsonValue& v) { return QJsonValue(instanceObject(id, p, v)); });
      break;
    }
  }
  // The parent is an array, since anchor() only picks objects that sit in one.
  edits.emplace(node.parent, insertingAfter(node.position, items));
  return applied(c, edits);
}

// A line of instances, each with the one before as its root. With three links on object A: f1 to
// A, f2 to f1, f3 to f2.
std::optional<QJsonValue> chain(const Catalogue& c, Context& x) {
  Edits edits;
  const auto a = anchor(c, x, edits);
  if (!a) return std::nullopt;
  const StoredObject* object = a->first;
  const QString id = a->second;
  const QJsonValue like = c.nodes[size_t(object->node)].value;
  const Node& node = c.nodes[size_t(object->node)];
  // About 200 bytes are reckoned for each link, so 1000 bytes of room cut a wished 64 down to 5.
  const size_t links = x.fitting(x.random.pick<size_t>({2, 3, 8, 18, 26, 63, 64, 65, 66, 128, 1000}), 200);
  if (!links) return std::nullopt;
  const bool closed = x.random.chance(4);
  QStringList ids;
  for (size_t i = 0; i < links; ++i) ids.append(x.freshIdentifier());
  QJsonArray items;
  for (qsizetype i = 0; i < ids.size(); ++i) {
    // A closed chain starts at its own last link instead of the object, which makes it one large
    // ring.
    const QString root = i > 0 ? ids.at(i - 1) : closed ? ids.last() : id;
    items.append(instanceObject(ids.at(i), root, like));
  }
  edits.emplace(node.parent, insertingAfter(node.position, items));
  return applied(c, edits);
}

// Copies one stored object many times beside itself, either all under the same identifier or each
// under a new one.
std::optional<QJsonValue> duplicate(const Catalogue& c, Context& x) {
  if (c.inArrays.empty()) return std::nullopt;
  const StoredObject& object = c.objects[x.random.pick(c.inArrays)];
  const Node& node = c.nodes[size_t(object.node)];
  // The extra byte is for the comma between elements.
  const size_t size = size_t(textSize(node.value)) + 1;
  const bool fresh = !object.identifier.isEmpty() && x.random.chance(2);
  // A new identifier may be longer than the old one.
  const size_t copies = x.fitting(x.random.pick<size_t>({1, 2, 7, 64, 1000, 100000}), size + (fresh ? 32 : 0));
  // Not even one copy fits. Giving up lets mutate() try another kind.
  if (!copies) return std::nullopt;
  QJsonArray items;
  for (size_t i = 0; i < copies; ++i) {
    items.append(fresh ? QJsonValue(withProperty(node.value, kIdentifier, x.freshIdentifier())) : node.value);
  }
  Edits edits;
  edits.emplace(node.parent, insertingAfter(node.position, items));
  return applied(c, edits);
}

// Wraps one object in group after group: three levels give a group in a group in a group around
// it. Room is not checked here; a result that grew too large is dropped by within().
std::optional<QJsonValue> nest(const Catalogue& c, Context& x) {
  if (c.drawnInArrays.empty()) return std::nullopt;
  const StoredObject& object = c.objects[x.random.pick(c.drawnInArrays)];
  // Over the nesting limit and near it; far deeper text is refused by the JSON parsers' own depth limits.
  const int levels = x.random.pick({2, 7, 63, 64, 65, 80, 200});
  const int mode = int(x.random.below(4));
  const bool masks = x.random.chance(2);
  Edits edits;
  // x may be held by reference because applied() runs the edit before this function returns.
  edits.emplace(object.node, [levels, mode, masks, &x](const QJsonValue& v) {
    // The combine mode, from 0 to 3, goes on the innermost object; the groups around it carry
    // none.
    QJsonValue inner = withProperty(v, QStringLiteral("enclosingGroupObjectCombineMode"), mode);
    for (int i = 0; i < levels; ++i) {
      QJsonArray members{inner};
      // A second member combined with the first (a mask, a cut-out) at some levels.
      if (masks && x.random.chance(4))
        members.append(withProperty(v, QStringLiteral("enclosingGroupObjectCombineMode"), int(x.random.below(4))));
      inner = groupObject(members, QString());
    }
    return inner;
  });
  return applied(c, edits);
}

// Small text, huge drawing: each group holds several instances of the group before it. With 3 wide
// and 2 levels, 6 instances are stored but the top group shows the object 9 times; 16 wide and 10
// levels store 160 and stand for 16^10.
std::optional<QJsonValue> fanOut(const Catalogue& c, Context& x) {
  Edits edits;
  const auto a = anchor(c, x, edits);
  if (!a) return std::nullopt;
  const StoredObject* object = a->first;
  const QString id = a->second;
  const QJsonValue like = c.nodes[size_t(object->node)].value;
  const Node& node = c.nodes[size_t(object->node)];
  const int wide = x.random.pick({2, 3, 4, 6, 8, 16}), levels = 2 + int(x.random.below(9));
  QString below = id;
  QJsonArray groups;
  for (int level = 0; level < levels; ++level) {
    QJsonArray members;
    for (int i = 0; i < wide; ++i) members.append(instanceObject(x.freshIdentifier(), below, like));
    // From here on this group is what the next level's instances point to.
    below = x.freshIdentifier();
    groups.append(groupObject(members, below));
  }
  edits.emplace(node.parent, insertingAfter(node.position, groups));
  return applied(c, edits);
}

std::optional<QJsonValue> multiply(const Catalogue& c, Context& x) {
  std::vector<int> arrays;
  for (int a : c.arrays) {
    // An empty array repeated is still empty, so it would be a run without a change.
    if (!c.nodes[size_t(a)].value.toArray().isEmpty()) arrays.push_back(a);
  }
  if (arrays.empty()) return std::nullopt;
  const int site = x.random.pick(arrays);
  const size_t size = size_t(textSize(c.nodes[size_t(site)].value)) + 1;
  // These are additional rounds: with the original they make 2, 4, 16, 256, 4096 or 65536 times
  // the array, unless the room allows fewer.
  const size_t more = x.fitting(x.random.pick<size_t>({1, 3, 15, 255, 4095, 65535}), size);
  if (!more) return std::nullopt;
  const size_t times = more + 1;
  Edits edits;
  edits.emplace(site, [times](const QJsonValue& v) {
    const QJsonArray one = v.toArray();
    QJsonArray many;
    for (size_t i = 0; i < times; ++i) {
      for (const QJsonValue& e : one) many.append(e);
    }
    return QJsonValue(many);
  });
  return applied(c, edits);
}

// Replaces one number by a scaled or a boundary value. The table holds zeros, tiny fractions,
// neighbours of powers of two, and the ends of the int and double ranges.
std::optional<QJsonValue> extreme(const Catalogue& c, Context& x) {
  if (c.numbers.empty()) return std::nullopt;
  static const std::vector<double> values = {0,
                                             -0.0,
                                             1,
                                             -1,
                                             0.5,
                                             1e-9,
                                             5e-324,
                                             1e-308,
                                             255,
                                             256,
                                             4096,
                                             15000,
                                             16384,
                                             16385,
                                             65535,
                                             65536,
                                             1e5,
                                             1e6,
                                             1e9,
                                             2147483647.0,
                                             2147483648.0,
                                             -2147483648.0,
                                             -2147483649.0,
                                             4294967296.0,
                                             9007199254740993.0,
                                             1e19,
                                             1e300,
                                             1.7976931348623157e308,
                                             -1.7976931348623157e308};
  const int site = x.random.pick(c.numbers);
  const double old = c.nodes[size_t(site)].value.toDouble();
  // One time in three the old number is scaled, which stays closer to what the field held.
  double to = x.random.chance(3) ? old * x.random.pick({-1.0, 10.0, 1000.0, 1e6}) : x.random.pick(values);
  // Scaling 1e308 by 10 gives infinity; it becomes the largest finite double with the same sign.
  if (!std::isfinite(to)) to = std::copysign(1.7976931348623157e308, to);  // JSON has no infinities
  // A number must change: 0 becomes 1e6 and 5 becomes -5. Since -0.0 equals 0, drawing it for a
  // zero ends here as well.
  if (to == old) to = old == 0 ? 1e6 : -old;
  Edits edits;
  edits.emplace(site, [to](const QJsonValue&) { return QJsonValue(to); });
  return applied(c, edits);
}

// Gives an object another class but keeps its properties, so the new class meets keys and values
// meant for the old one.
std::optional<QJsonValue> reclass(const Catalogue& c, Context& x) {
  if (c.objects.empty()) return std::nullopt;
  const StoredObject& object = x.random.pick(c.objects);
  std::vector<QString> names;
  // Three times in four a drawn object stays a drawn kind and any other stays undrawn; otherwise
  // every class that can be created is allowed.
  const bool any = x.random.chance(4);
  for (const ECClassInfo* info : ECClassInfo::allClasses()) {
    if (info->canCreate() && info->name() != object.className &&
        (any || info->isSubclassOf(ECBaseObject::staticClassInfo()) == object.drawn)) {
      names.push_back(info->name());
    }
  }
  if (names.empty()) return std::nullopt;
  const QString to = x.random.pick(names);
  Edits edits;
  edits.emplace(object.node, [to](const QJsonValue& v) {
    QJsonObject o = v.toObject();
    o.insert(kClass, to);
    return QJsonValue(o);
  });
  return applied(c, edits);
}

// Copies one property, key and value, from one stored object to another, whatever their classes.
std::optional<QJsonValue> transplant(const Catalogue& c, Context& x) {
  if (c.objects.empty()) return std::nullopt;
  // Eight tries, because a pick may have no properties or already hold the same value, as when
  // both picks are one object.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const StoredObject &to = x.random.pick(c.objects), &from = x.random.pick(c.objects);
    const QJsonObject properties = c.nodes[size_t(from.node)].value.toObject().value(kProperties).toObject();
    if (properties.isEmpty()) continue;
    const QString key = properties.keys().at(qsizetype(x.random.below(size_t(properties.size()))));
    const QJsonValue value = properties.value(key);
    if (c.nodes[size_t(to.node)].value.toObject().value(kProperties).toObject().value(key) == value) continue;
    Edits edits;
    edits.emplace(to.node, [key, value](const QJsonValue& v) { return QJsonValue(withProperty(v, key, value)); });
    return applied(c, edits);
  }
  return std::nullopt;
}

std::optional<QJsonValue> remove(const Catalogue& c, Context& x) {
  std::vector<int> sites;
  for (int n : c.containers) {
    // A container whose subtree ends right after itself has no children, and so nothing to remove.
    if (c.nodes[size_t(n)].end > n + 1) sites.push_back(n);
  }
  if (sites.empty()) return std::nullopt;
  const int site = x.random.pick(sites);
  const QJsonValue v = c.nodes[size_t(site)].value;
  // For an object the number is a place in its list of keys, for an array an index.
  const qsizetype at = qsizetype(x.random.below(size_t(v.isArray() ? v.toArray().size() : v.toObject().size())));
  Edits edits;
  edits.emplace(site, [at](const QJsonValue& v) {
    if (v.isArray()) {
      QJsonArray a = v.toArray();
      a.removeAt(at);
      return QJsonValue(a);
    }
    QJsonObject o = v.toObject();
    o.remove(o.keys().at(at));
    return QJsonValue(o);
  });
  return applied(c, edits);
}

std::optional<QJsonValue> mutateTree(Mutation kind, const QJsonValue& root, Context& x) {
  const Catalogue c(root);
  const size_t size = size_t(textSize(root));
  // Turns the limit into room for growth. A tree already over the limit leaves 0, so the kinds
  // that add copies or links give up.
  x.room = x.room > size ? x.room - size : 0;
  switch (kind) {
    case Mutation::Rewire:
      return rewire(c, x);
    case Mutation::Cycle:
      return cycle(c, x);
    case Mutation::Chain:
      return chain(c, x);
    case Mutation::Duplicate:
      return duplicate(c, x);
    case Mutation::Nest:
      return nest(c, x);
    case Mutation::FanOut:
      return fanOut(c, x);
    case Mutation::Multiply:
      return multiply(c, x);
    case Mutation::Extreme:
      return extreme(c, x);
    case Mutation::Reclass:
      return reclass(c, x);
    case Mutation::Transplant:
      return transplant(c, x);
    case Mutation::Remove:
      return remove(c, x);
    default:
      return std::nullopt;
  }
}

// Objects inserted at the tree's top level: beside a drawn object in an array, else into the list of objects.
std::optional<QJsonValue> inserted(const QJsonValue& root, const QJsonArray& items, Context& x) {
  const Catalogue c(root);
  Edits edits;
  if (!c.drawnInArrays.empty()) {
    // The position within the parent is enough; nothing else of the picked object matters.
    const Node& node = c.nodes[size_t(c.objects[x.random.pick(c.drawnInArrays)].node)];
    edits.emplace(node.parent, insertingAfter(node.position, items));
    return applied(c, edits);
  }
  QJsonObject o = root.toObject();
  if (o.value(QLatin1String("objects")).isArray()) {  // pasteboard objects
    QJsonArray list = o.value(QLatin1String("objects")).toArray();
    for (const QJsonValue& v : items) list.append(v);
    o.insert(QStringLiteral("objects"), list);
    return QJsonValue(o);
  }
  QJsonObject container = o.value(QLatin1String("objectsContainer")).toObject();
  // Neither known layout is present, so there is nowhere to put the objects.
  if (container.isEmpty()) return std::nullopt;
  QJsonArray list = container.value(kProperties).toObject().value(QLatin1String("objects")).toArray();
  for (const QJsonValue& v : items) list.append(v);
  // withProperty() keeps the container's other properties and replaces only the list.
  o.insert(QStringLiteral("objectsContainer"), withProperty(container, QStringLiteral("objects"), list));
  return QJsonValue(o);
}

// --- Packages -----------------------------------------------------------------------------------------------

struct Package {
  QList<ECPackageEntry> entries;  // the mimetype left out
  qsizetype json = -1;            // the entry of the stored objects
  // Undefined means that the JSON entry is to be written as its bytes stand, see packedOrRaw().
  QJsonValue root;
};

QByteArray mimetypeOf(const Target& target) {
  return (target.input == Input::PasteboardPackage ? ECObjectsContainer::pasteboardObjectsMimeType
                                                   : ECDocument::mimeType)
      .toUtf8();
}

QString jsonEntryOf(const Target& target) {
  return target.input == Input::PasteboardPackage ? QStringLiteral("objects.json") : QStringLiteral("document.json");
}

// Undefined for text that does not parse; callers test for exactly that.
QJsonValue parsed(const QByteArray& text) {
  const QJsonDocument d = QJsonDocument::fromJson(text);
  return d.isObject()  ? QJsonValue(d.object())
         : d.isArray() ? QJsonValue(d.array())
                       : QJsonValue(QJsonValue::Undefined);
}

QByteArray text(const QJsonValue& v) {
  return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                     : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

std::optional<Package> unpacked(const Target& target, const QByteArray& data) {
  QString problem;
  const auto entries = ECPackage::read(data, mimetypeOf(target), ECPackageLimits{}, &problem);
  if (!entries) return std::nullopt;
  Package p;
  for (const ECPackageEntry& e : *entries) {
    // Left out because ECPackage::write() is given the type separately when the package is put
    // together again.
    if (e.name == ECPackage::mimetypeEntryName) continue;
    if (e.name == jsonEntryOf(target)) {
      // Taken before the append, so it is the index this entry is about to get.
      p.json = p.entries.size();
      p.root = parsed(e.data);
    }
    p.entries.append(e);
  }
  // Without a readable tree there is nothing to mutate structurally, and the caller falls back.
  if (p.json < 0 || p.root.isUndefined()) return std::nullopt;
  return p;
}

// Needs a valid json index and a defined root. p is a copy, so the caller's entries stay as they
// were.
QByteArray packed(const Target& target, Package p) {
  p.entries[p.json].data = text(p.root);
  QString problem;
  return ECPackage::write(mimetypeOf(target), p.entries, &problem);
}

// Dereferenced without a check, so the table of targets must keep an entry named "document".
const Target& documentTarget() { return *target(QStringLiteral("document")); }

// The data is named, not contained, so many objects can share one package entry.
QJsonObject embeddedDocumentObject(const QString& identifier, const QString& resource) {
  return {{kClass, QStringLiteral("ECEmbeddedDocumentObject")},
          {kProperties, QJsonObject{{kIdentifier, identifier},
                                    {QStringLiteral("embeddedDocumentData"), QJsonObject{{kResource, resource}}},
                                    {QStringLiteral("position"), QJsonArray{4, 4}},
                                    {QStringLiteral("size"), QJsonArray{80, 80}}}}};
}

// A document package drawing objects, with the resources they name.
QByteArray documentPackage(const QJsonArray& objects, const QList<ECPackageEntry>& resources) {
  const QJsonObject container{
      {kClass, QStringLiteral("ECObjectsContainer")},
      {kProperties, QJsonObject{{QStringLiteral("objects"), objects}, {QStringLiteral("size"), QJsonArray{96, 96}}}}};
  const QJsonObject root{{QStringLiteral("format"), QStringLiteral("emblora")},
                         {QStringLiteral("version"), ECDocument::currentDocumentVersion},
                         {QStringLiteral("document"), QJsonObject{{QStringLiteral("measurementUnit"), 0}}},
                         {QStringLiteral("objectsContainer"), container}};
  QList<ECPackageEntry> entries{{QStringLiteral("document.json"), text(root), true}};
  for (const ECPackageEntry& e : resources) {
    // Only resources come along, which keeps the JSON entry of the source package out of the new
    // one.
    if (e.name.startsWith(QLatin1String("resources/"))) entries.append(e);
  }
  QString problem;
  return ECPackage::write(ECDocument::mimeType.toUtf8(), entries, &problem);
}

// The input as a document: itself, or its objects in a document of their own.
QByteArray asDocument(const Target& target, const QByteArray& data, const Package& p) {
  // A document can be embedded byte for byte; pasteboard objects first need a container around
  // them.
  if (target.input == Input::DocumentPackage) return data;
  return documentPackage(p.root.toObject().value(QLatin1String("objects")).toArray(), p.entries);
}

// Puts the input, or one of its own resources, inside itself as an embedded document, drawn by 1
// to 64 objects.
std::optional<Package> embed(const Target& target, const QByteArray& data, Package p, Context& x) {
  QByteArray inner;
  std::vector<qsizetype> resources;
  for (qsizetype i = 0; i < p.entries.size(); ++i) {
    if (i != p.json) resources.push_back(i);
  }
  // One time in three, if there are other entries, their raw bytes are embedded, whether or not
  // they are a document.
  inner = !resources.empty() && x.random.chance(3) ? p.entries.at(x.random.pick(resources)).data
                                                   : asDocument(target, data, p);
  const QString name = QStringLiteral("resources/fuzz-%1.emblora").arg(x.seed);
  p.entries.append({name, inner, true});
  QJsonArray items;
  const size_t copies = x.random.pick<size_t>({1, 2, 8, 64});
  // All copies name the same entry, so the package grows by the data only once.
  for (size_t i = 0; i < copies; ++i) items.append(embeddedDocumentObject(x.freshIdentifier(), name));
  const auto root = inserted(p.root, items, x);
  if (!root) return std::nullopt;
  p.root = *root;
  return p;
}

// Documents within documents, each drawing the next one several times. With 3 wide and 2 levels
// the innermost is asked for 9 times, while its bytes are stored once.
std::optional<Package> nestEmbedded(const Target& target, const QByteArray& data, Package p, Context& x) {
  QByteArray inner = asDocument(target, data, p);
  const int levels = 2 + int(x.random.below(8)), wide = 2 + int(x.random.below(7));
  const QString name = QStringLiteral("resources/fuzz-inner.emblora");
  // Stops as soon as a package could not be written, since an empty inner one is worthless.
  for (int level = 0; level < levels && !inner.isEmpty(); ++level) {
    QJsonArray objects;
    for (int i = 0; i < wide; ++i) objects.append(embeddedDocumentObject(x.freshIdentifier(), name));
    // Each round wraps the last result as the only resource of a new package, so the same name can
    // serve at every level.
    inner = documentPackage(objects, {{name, inner, true}});
  }
  if (inner.isEmpty()) return std::nullopt;
  const QString outer = QStringLiteral("resources/fuzz-%1.emblora").arg(x.seed);
  p.entries.append({outer, inner, true});
  const auto root = inserted(p.root, {embeddedDocumentObject(x.freshIdentifier(), outer)}, x);
  if (!root) return std::nullopt;
  p.root = *root;
  return p;
}

// Input longer than maxSize still gets its full length as room, so the result can exceed maxSize
// in that case.
QByteArray bytesMutated(const QByteArray& data, size_t maxSize, const ByteMutator& bytes) {
  QByteArray out = data;
  const size_t room = std::max(maxSize, size_t(data.size()));
  // The mutator works in place and needs the spare capacity in the buffer; the second resize cuts
  // it to the length it returned.
  out.resize(qsizetype(room));
  out.resize(qsizetype(bytes(reinterpret_cast<uint8_t*>(out.data()), size_t(data.size()), room)));
  return out;
}

std::optional<Package> entryBytes(Package p, Context& x, const ByteMutator& bytes) {
  // There is at least the JSON entry, because unpacked() refuses a package without it.
  const qsizetype at = qsizetype(x.random.below(size_t(p.entries.size())));
  ECPackageEntry& e = p.entries[at];
  // An embedded document gets the structured mutations of documents too.
  const bool document = ECPackage::startsWithMimetype(e.data, ECDocument::mimeType.toUtf8());
  const QByteArray old = e.data;
  e.data = document && x.random.chance(2)
               ? mutate(documentTarget(), old, size_t(old.size()) * 2 + 4096, x.seed + 1, bytes)
               : bytesMutated(old, size_t(old.size()) + 4096, bytes);
  if (at == p.json) {
    // The contents' own bytes changed: no tree to write back.
    Package raw = p;
    // Otherwise packed() would write the old tree over the bytes just changed.
    raw.root = QJsonValue(QJsonValue::Undefined);
    return raw;
  }
  return p;
}

QByteArray packedOrRaw(const Target& target, const Package& p) {
  if (!p.root.isUndefined()) return packed(target, p);
  QString problem;
  return ECPackage::write(mimetypeOf(target), p.entries, &problem);
}

// Relies on the order of the enumeration: a new tree mutation has to stand before Embed, or
// mutateWith() will not hand it to mutateTree().
bool isTreeMutation(Mutation kind) { return kind < Mutation::Embed; }

// Serves both as the default choice and as the list of names; a kind without a row here is neither
// picked by default nor selectable by name.
const QList<std::pair<Mutation, QLatin1StringView>>& structuredKinds() {
  static const QList<std::pair<Mutation, QLatin1StringView>> kinds = {
      {Mutation::Rewire, QLatin1StringView("rewire")},
      {Mutation::Cycle, QLatin1StringView("cycle")},
      {Mutation::Chain, QLatin1StringView("chain")},
      {Mutation::Duplicate, QLatin1StringView("duplicate")},
      {Mutation::Nest, QLatin1StringView("nest")},
      {Mutation::FanOut, QLatin1StringView("fan-out")},
      {Mutation::Multiply, QLatin1StringView("multiply")},
      {Mutation::Extreme, QLatin1StringView("extreme")},
      {Mutation::Reclass, QLatin1StringView("reclass")},
      {Mutation::Transplant, QLatin1StringView("transplant")},
      {Mutation::Remove, QLatin1StringView("remove")},
      {Mutation::Embed, QLatin1StringView("embed")},
      {Mutation::NestEmbedded, QLatin1StringView("nest-embedded")},
      {Mutation::EntryBytes, QLatin1StringView("entry-bytes")}};
  return kinds;
}

// Shared by the whole process: it starts with every structured kind, setStructuredMutations()
// replaces it and mutate() reads it.
QList<Mutation>& picked() {
  static QList<Mutation> kinds = [] {
    QList<Mutation> all;
    for (const auto& k : structuredKinds()) all.append(k.first);
    return all;
  }();
  return kinds;
}

// Too large is reported like no result, as an empty array.
QByteArray within(QByteArray out, size_t maxSize) { return size_t(out.size()) <= maxSize ? out : QByteArray(); }
}  // namespace

// "chain,nest" gives those two, "-chain" gives all but chain and "-" gives all. One unknown name
// makes the whole answer nullopt; an empty string gives an empty list.
std::optional<QList<Mutation>> mutationsNamed(const QString& list) {
  const bool except = list.startsWith(QLatin1Char('-'));
  QList<Mutation> named;
  for (const QString& name : (except ? list.mid(1) : list).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const auto it = std::find_if(structuredKinds().begin(), structuredKinds().end(),
                                 [&](const auto& k) { return k.second == name.trimmed(); });
    if (it == structuredKinds().end()) return std::nullopt;
    named.append(it->first);
  }
  if (!except) return named;
  QList<Mutation> rest;
  for (const auto& k : structuredKinds()) {
    if (!named.contains(k.first)) rest.append(k.first);
  }
  return rest;
}

// An empty list is allowed and leaves mutate() with byte mutations alone.
void setStructuredMutations(const QList<Mutation>& kinds) { picked() = kinds; }

// Runs exactly one kind. Empty means it did not apply, found nothing to work on or exceeded
// maxSize.
QByteArray mutateWith(Mutation kind, const Target& target, const QByteArray& data, size_t maxSize, unsigned seed,
                      const ByteMutator& bytes) {
  if (kind == Mutation::Bytes) return bytesMutated(data, maxSize, bytes);
  Random random(seed);
  Context x{random, maxSize, seed, {}};
  switch (target.input) {
    case Input::Bytes:
      return {};
    case Input::Json: {
      const QJsonValue root = parsed(data);
      // Bare JSON has no entries, so the package kinds do not apply to it.
      if (root.isUndefined() || !isTreeMutation(kind)) return {};
      const auto out = mutateTree(kind, root, x);
      return out ? within(text(*out), maxSize) : QByteArray();
    }
    case Input::DocumentPackage:
    case Input::PasteboardPackage:
      break;
  }
  auto p = unpacked(target, data);
  if (!p) return {};
  // Gives rewire() the names that exist in the package, beside those the tree mentions.
  for (const ECPackageEntry& e : p->entries) x.entryNames.append(e.name);
  std::optional<Package> out;
  if (isTreeMutation(kind)) {
    if (const auto root = mutateTree(kind, p->root, x)) {
      out = *p;
      out->root = *root;
    }
  } else if (kind == Mutation::Embed) {
    out = embed(target, data, *p, x);
  } else if (kind == Mutation::NestEmbedded) {
    out = nestEmbedded(target, data, *p, x);
  } else if (kind == Mutation::EntryBytes) {
    out = entryBytes(*p, x, bytes);
  }
  // The limit applies to the finished package, not to the JSON inside it.
  return out ? within(packedOrRaw(target, *out), maxSize) : QByteArray();
}

QByteArray mutate(const Target& target, const QByteArray& data, size_t maxSize, unsigned seed,
                  const ByteMutator& bytes) {
  Random random(seed);
  // A share of byte mutations even where the structure is known: the parsers themselves are fuzzed too.
  if (target.input != Input::Bytes && !random.chance(5)) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (picked().isEmpty()) break;
      const Mutation kind = picked().at(qsizetype(random.below(size_t(picked().size()))));
      // A fresh seed for each attempt, so that picking the same kind twice does not give the same
      // result.
      QByteArray out = mutateWith(kind, target, data, maxSize, unsigned(random.below(~0u)), bytes);
      // An unchanged result is rejected like an empty one; after four failures the bytes are
      // mutated instead.
      if (!out.isEmpty() && out != data) return out;
    }
  }
  return bytesMutated(data, maxSize, bytes);
}

// Grafts one drawn object of b into a, with the resources it may name. Whenever that is
// impossible, the two inputs are spliced as plain bytes.
QByteArray crossOver(const Target& target, const QByteArray& a, const QByteArray& b, size_t maxSize, unsigned seed) {
  Random random(seed);
  Context x{random, maxSize, seed, {}};
  const bool packages = target.input == Input::DocumentPackage || target.input == Input::PasteboardPackage;
  std::optional<Package> pa, pb;
  // Both start as null, which is not Undefined. Byte input and refused packages therefore pass the
  // test below, but a null tree has no drawn objects and the splice follows.
  QJsonValue ra, rb;
  if (packages) {
    pa = unpacked(target, a);
    pb = unpacked(target, b);
    if (pa && pb) ra = pa->root, rb = pb->root;
  } else if (target.input == Input::Json) {
    ra = parsed(a);
    rb = parsed(b);
  }
  if (!ra.isUndefined() && !rb.isUndefined()) {
    const Catalogue cb(rb);
    if (!cb.drawnInArrays.empty()) {
      const QJsonValue graft = cb.nodes[size_t(cb.objects[random.pick(cb.drawnInArrays)].node)].value;
      if (const auto root = inserted(ra, {graft}, x)) {
        if (!packages) return within(text(*root), maxSize);
        // The graft's resources come along; a's keep their names.
        Package out = *pa;
        out.root = *root;
        for (const ECPackageEntry& e : pb->entries) {
          // When both packages use a name, a's entry stays, and a graft that refers to it gets a's
          // bytes.
          const bool known = std::any_of(out.entries.begin(), out.entries.end(),
                                         [&](const ECPackageEntry& o) { return o.name == e.name; });
          if (!known && e.name.startsWith(QLatin1String("resources/"))) out.entries.append(e);
        }
        // A package that came out too large is not returned; the splice below takes over.
        if (QByteArray bytes = within(packed(target, out), maxSize); !bytes.isEmpty()) return bytes;
      }
    }
  }
  // The added 1 makes the full length possible, so either input may be kept whole or dropped
  // entirely.
  const qsizetype head = qsizetype(random.below(size_t(a.size()) + 1)),
                  tail = qsizetype(random.below(size_t(b.size()) + 1));
  return (a.left(head) + b.mid(tail)).left(qsizetype(maxSize));
}
}  // namespace EmbloraFuzz
