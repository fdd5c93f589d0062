#pragma once
// Object trees to JSON and back, through the property registry: every archived property by key, objects by
// registered class name, binary values as package resources named by content hash.
//
// The reader trusts nothing: class names come from the closed registry and must fit where they appear,
// values must have their property's type (numbers are clamped to its range), references must name existing
// resources, and what an archive holds is limited (ECArchiveLimits). The first fault stops reading. The
// writer counts what it writes against the same limits, the same way, and refuses what the reader would.
//
// Shared objects are written by identifier, except imported patterns: nothing outside the archive could
// find their tiles, so the reference also names the tile's PNG resource. A tile that cannot be read is not
// a fault of the archive; its fills get the default pattern and the error is logged.

#include "ECColorsContainer.h"
#include "ECJsonWriter.h"
#include "ECObject.h"
#include "ECPackage.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <atomic>
#include <functional>
#include <optional>
#include <unordered_map>

class ECBaseObject;
class ECTextJsonNode;

/// Counts the stored objects of one archive as they are written or read.
class ECArchiveCounter {
 public:
  explicit ECArchiveCounter(const ECArchiveLimits& limits) : m_limits(limits) {}
  /// Counts one stored object of the class and enters it; false with the reason when that breaks a limit
  /// (then nothing is entered). Every successful enter is followed by one leave.
  bool enter(const ECClassInfo& info, QString* problem);
  void leave();
  /// False with the reason when count more objects of the tree could not all be entered, or when they would
  /// need more memory than the process can have: a list too long for what is left is refused before any of
  /// it is made.
  bool hasRoomForObjects(qsizetype count, QString* problem) const;
  /// What a copy of this counter entered since it was copied from start: stored objects, tree objects.
  struct Entered {
    qint64 stored = 0;
    qint64 objects = 0;
  };
  Entered enteredSince(const ECArchiveCounter& start) const {
    return {m_stored - start.m_stored, m_objects - start.m_objects};
  }
  /// Counts what copies entered apart (the batches of a list); false, counting nothing, when that breaks a
  /// limit.
  bool addEntered(const Entered& entered);
  /// The counts of every batch of one list together, as they enter, starting from this counter's.
  struct Shared {
    std::atomic<qint64> stored{0};
    std::atomic<qint64> objects{0};
  };
  void startShared(Shared* shared) const {
    shared->stored = m_stored;
    shared->objects = m_objects;
  }
  /// A batch's copy also counts into shared and refuses once the batches together break a limit: no batch
  /// goes on making objects that the list as a whole cannot hold.
  void countInto(Shared* shared) { m_shared = shared; }

 private:
  ECArchiveLimits m_limits;
  QList<bool> m_open;  // per entered object: whether it is an object of the tree
  int m_objects = 0;
  int m_stored = 0;
  int m_level = 0;
  Shared* m_shared = nullptr;
  // What the system had when the first long list was checked (copies for batches keep it).
  mutable std::optional<qint64> m_memoryAvailable;
};

class ECArchiveWriter {
 public:
  explicit ECArchiveWriter(const ECArchiveLimits& limits = ECArchiveLimits{}) : m_counter(limits) {}
  /// {"class": name, "properties": {key: value}} of every archived property. Once a limit is broken the
  /// writer has failed and the output is incomplete: callers check failed() and write nothing.
  QJsonObject encodeObject(const ECObject& object);
  /// The same object straight into JSON text: what the reader reads from it equals encodeObject's answer.
  void writeObject(const ECObject& object, ECJsonWriter& out);
  /// A list of owned objects as one array, as an owned list property's value is written (in batches where
  /// it is long); null entries are left out.
  void writeObjects(const QList<ECRef<ECBaseObject>>& objects, ECJsonWriter& out);
  bool failed() const { return !m_error.isEmpty(); }
  /// Why the writer failed (the limit it would break), for the user.
  const QString& errorText() const { return m_error; }
  /// The resources gathered so far, as stored package entries.
  QList<ECPackageEntry> resourceEntries() const;
  /// The identifier written for object; a later object repeating an earlier identifier gets a new one.
  QString archivedIdentifierForObject(const ECObject* object) const { return m_ids.value(object); }
  /// On by default: a long list of owned objects (a document's top level) is written in batches on several
  /// threads, to the same text as written in turn.
  void setWritesInParallel(bool on) { m_parallel = on; }

 private:
  /// Writes the owned list's batches each by a writer of its own and joins them; false, having written
  /// nothing, when the list is short or a batch's result would not be the text written in turn (a limit, a
  /// failure, an identifier that an earlier batch used): the caller writes it in turn then.
  template <class List>
  bool writeListInBatches(const List& list, ECJsonWriter& out);
  // One encoder for both outputs: Sink is ECJsonWriter or ECJsonTreeBuilder.
  template <class Sink> void emitObject(const ECObject& object, Sink& out);
  template <class Sink> void emitValue(const ECPropertyDescriptor& d, const QVariant& value, Sink& out);
  template <class Sink> void emitObjectValue(const ECPropertyDescriptor& d, const ECObjectRef& object, Sink& out);
  struct ArchivedProperty {
    const ECPropertyDescriptor* descriptor;
    QByteArray jsonKey;  // the key as JSON text: every object of the class writes it
  };
  /// The class's archived properties, each key once (a redeclared key keeps the later declaration).
  const QList<ArchivedProperty>& archivedProperties(const ECClassInfo& info);
  QString addResource(const QByteArray& data, const QString& extension);

  QHash<const ECClassInfo*, QList<ArchivedProperty>> m_archivedProperties;

  QHash<QString, QByteArray> m_resources;
  QHash<const ECObject*, QString> m_sharedResources;  // imported pattern → its tile's resource
  QHash<const ECObject*, QString> m_ids;
  QSet<QString> m_usedIds;
  ECArchiveCounter m_counter;
  QString m_error;
  bool m_parallel = true;
  bool m_inBatch = false;  // a batch's writer writes its lists in turn
};

class ECArchiveReader {
 public:
  /// Resolves shared references that are not in the data itself (pasting into a container's labels).
  using SharedResolver = std::function<ECObjectRef(const ECClassInfo& expected, const QString& identifier)>;

  explicit ECArchiveReader(const QList<ECPackageEntry>& entries, const ECArchiveLimits& limits = ECArchiveLimits{});
  void setSharedResolver(SharedResolver resolver) { m_resolver = std::move(resolver); }

  /// A new object of a registered class that is expected (or a subclass of it); null on any fault.
  ECObjectRef decodeObject(const QJsonValue& value, const ECClassInfo& expected);
  /// The same from JSON text that simdjson parsed (ECJsonNodes.h): what documents' contents are read from.
  ECObjectRef decodeObject(const ECTextJsonNode& value, const ECClassInfo& expected);
  /// The objects of a list, each as decodeObject reads it, up to the first fault (an element that is no
  /// object is one). A long list of tree objects in parsed text (the clipboard's) is read in batches on
  /// several threads, to the same objects as read in turn.
  ECObjectList decodeObjects(const ECTextJsonNode& list, const ECClassInfo& expected);
  ECObjectList decodeObjects(const QJsonArray& list, const ECClassInfo& expected);
  bool failed() const { return !m_error.isEmpty(); }
  const QString& errorText() const { return m_error; }
  /// Sets the first fault; later faults keep it.
  void fail(const QString& text);
  /// On by default: a long list of owned tree objects in parsed text (a document's top level) is read in
  /// batches on several threads, to the same objects as read in turn.
  void setReadsInParallel(bool on) { m_parallel = on; }
  /// Whether anything read so far was of kind (or a subclass of it).
  bool madeObjectsOf(const ECClassInfo& kind) const;

 private:
  /// Reads the owned list's batches each by a reader of its own and joins them; false, having changed
  /// nothing, when the list is short or a batch could not answer as reading in turn would (a fault, a limit,
  /// a reference or identifier another batch may hold, an embedded document): the caller reads it in turn.
  bool readListInBatches(const ECClassInfo& expected, const ECTextJsonNode& v, ECObjectList* out);
  /// In a batch: stops it, as only reading in turn can answer what it met.
  void needTurn();
  // One reader for both trees: Node is ECQtJsonNode or ECTextJsonNode.
  template <class Node> ECObjectRef decode(const Node& value, const ECClassInfo& expected);
  template <class Node>
  ECObjectList decodeList(const Node& list, const ECClassInfo& expected);
  template <class Node> bool decodeValue(const ECPropertyDescriptor& d, const Node& v, QVariant* out);
  template <class Node> bool decodeObjectValue(const ECPropertyDescriptor& d, const Node& v, QVariant* out);
  template <class Node> std::optional<QByteArray> resource(const Node& v);
  ECObjectRef importedPattern(const QString& resourceName, const QString& identifier);
  void registerIdentity(ECObject& object, const ECPropertyDescriptor* identifier);

  struct ReadableProperty {
    qsizetype order;  // in the class's list of all properties
    const ECPropertyDescriptor* descriptor;
  };
  /// What reading needs of a class, found once.
  struct ReadableClass {
    QHash<QByteArray, ReadableProperty> properties;  // by stored key (UTF-8): the properties reading sets
    const ECPropertyDescriptor* identifier = nullptr;  // the archived identifier, if the class has one
    bool treeObject = false;                           // an ECBaseObject: its styles are linked once read
    // The stored keys of the class's last object read, in their order, each with what it found: objects of
    // one class store the same keys in the same order, so most keys are found without hashing.
    QList<std::pair<QByteArray, const ReadableProperty*>> lastKeys;
  };
  /// Stays where it is while other classes are added: reading an object reads others.
  ReadableClass& readableClass(const ECClassInfo& info);
  /// The registered class of a stored name, looked up once per name.
  const ECClassInfo* classNamed(const QByteArray& utf8Name);

  QHash<QString, QByteArray> m_resources;
  QHash<QString, ECObjectRef> m_patternsByResource;
  std::unordered_map<const ECClassInfo*, ReadableClass> m_readableClasses;
  QHash<QByteArray, const ECClassInfo*> m_classesByName;  // registered classes by stored name (UTF-8)
  QHash<QString, ECObjectRef> m_objectsById;  // identifiers are unique within an archive once read
  SharedResolver m_resolver;
  ECArchiveCounter m_counter;
  QString m_error;
  bool m_parallel = true;
  bool m_inBatch = false;    // a batch's reader reads its lists in turn
  bool m_needsTurn = false;  // a batch met what only reading in turn answers
  // In a batch: identifiers of shared references found neither among the objects read before the list nor
  // in the batch; an earlier batch must not hold them.
  QList<QString> m_unresolvedIds;
  // The colour handles of a list just read in batches, found there: the list's setter adopts them without
  // walking its objects again on this thread.
  std::shared_ptr<ECColorsContainer::HandlesFoundAhead> m_handlesFoundAhead;
};
