// The fuzzers' structured mutations: each keeps its input readable as its reader's kind (JSON that parses,
// a package that unpacks) and makes the structure it promises (a loop of references, a deeper nesting, more
// drawings, an embedded document inside an embedded document), which the byte mutations never reach. The
// outputs are looked at through a walk of their own, not through the mutator's.
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECPackage.h"
#include "EmbloraFuzzEntries.h"
#include "EmbloraFuzzMutator.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest>
#include <algorithm>
#include <functional>

using EmbloraFuzz::Mutation;

namespace {
// The corpus lies below this folder as corpus/<target>/<seed>, the path the tests put together
// from their rows.
const QString fuzzDir = QStringLiteral(EMBLORA_FUZZ_DIR);

// An unreadable file and an empty one look alike here: both give an empty array, so
// structuredMutations checks for emptiness before it trusts a comparison.
QByteArray fileContents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Flips the byte in the middle: what the fuzzer's own byte mutations stand for here.
size_t flipMiddleByte(uint8_t* data, size_t size, size_t) {
  // XOR with a nonzero constant can't leave the byte as it was, so a non-empty input comes back
  // changed and the same length. The last parameter, the room, goes unused because nothing grows.
  // An empty input has no middle byte and stays empty.
  if (size) data[size / 2] ^= 0x5a;
  return size;
}

// The entry that holds the object tree. Shape asks for it only when the input is a package, since
// a plain JSON input is its own tree.
QString jsonEntryName(const EmbloraFuzz::Target& t) {
  return t.input == EmbloraFuzz::Input::PasteboardPackage ? QStringLiteral("objects.json")
                                                          : QStringLiteral("document.json");
}

QByteArray mimetypeOf(const EmbloraFuzz::Target& t) {
  return (t.input == EmbloraFuzz::Input::PasteboardPackage ? ECObjectsContainer::pasteboardObjectsMimeType
                                                           : ECDocument::mimeType)
      .toUtf8();
}

// Unpacks with the default limits. A package the reader refuses gives an empty hash rather than an
// error, which Shape then reports as JSON that did not parse. Of two entries with one name the
// later one wins.
QHash<QString, QByteArray> entriesOf(const QByteArray& package, const QByteArray& mimetype) {
  QString problem;
  QHash<QString, QByteArray> out;
  if (const auto entries = ECPackage::read(package, mimetype, ECPackageLimits{}, &problem)) {
    for (const ECPackageEntry& e : *entries) out.insert(e.name, e.data);
  }
  return out;
}

// What an input's stored objects make of each other, found by walking the JSON.
struct Shape {
  // True only when the text is a JSON object; a missing entry, broken text or a bare array leave
  // it false and the counts from the walk at zero.
  bool parsed = false;
  int objects = 0;
  int instancesOfInstances = 0;
  int groupDepth = 0;
  // Sums the lengths of the arrays at all levels: [[1, 2], 3] counts 2 for the outer array and 2
  // for the inner one, so 4.
  int arrayElements = 0;
  int embeddingDepth = 0;
  double drawings = 0;  // what the top level expands to through groups and instance roots
  bool loops = false;   // drawing an object reaches the object again
  QStringList references, classes;
  QList<double> numbers;
  QHash<QString, QByteArray> entries;

  // The order matters: the walk over the whole tree fills the identifier tables first, because
  // expand and the count of chained instances look up roots that may be stored after the objects
  // that use them.
  Shape(const EmbloraFuzz::Target& t, const QByteArray& data) {
    QByteArray json = data;
    if (t.input != EmbloraFuzz::Input::Json) {
      entries = entriesOf(data, mimetypeOf(t));
      json = entries.value(jsonEntryName(t));
      embeddingDepth = embeddedLevels(entries, 0);
    }
    const QJsonDocument d = QJsonDocument::fromJson(json);
    parsed = d.isObject();
    walk(d.object(), 0);
    // The top-level objects stand either directly under "objects" or inside the properties of
    // "objectsContainer"; the second place is tried when the first is absent or empty.
    QJsonArray top = d.object().value(QLatin1String("objects")).toArray();
    if (top.isEmpty())
      top = d.object()[QLatin1String("objectsContainer")][QLatin1String("properties")][QLatin1String("objects")]
                .toArray();
    for (const QJsonValue& o : top) {
      // The set of open identifiers starts empty for each top-level object, while the expanded
      // counts in m_drawings are kept from one to the next.
      QSet<QString> open;
      drawings += expand(o.toObject(), open, 0);
    }
    // Counts instances whose root is itself an instance. A root that is not in the tree yields an
    // empty object with no class and is not counted.
    for (auto it = m_instanceRoots.begin(); it != m_instanceRoots.end(); ++it) {
      if (m_byId.value(*it).value(QLatin1String("class")) == QLatin1String("ECInstanceObject")) ++instancesOfInstances;
    }
  }

 private:
  // Stored objects by identifier; if an identifier occurs twice, the one walked last replaces the
  // other.
  QHash<QString, QJsonObject> m_byId;
  // From an instance's identifier to that of the root it draws.
  QHash<QString, QString> m_instanceRoots;
  QHash<QString, double> m_drawings;  // by identifier, once expanded

  static QJsonObject propertiesOf(const QJsonObject& o) { return o.value(QLatin1String("properties")).toObject(); }

  // Goes through the value depth first and collects into the public fields. The group count is
  // passed by value, so a group deepens only its own members and not its siblings: a group within
  // a group reaches 2, two groups side by side stay at 1.
  void walk(const QJsonValue& v, int groups) {
    // Numbers are kept in walking order, and a QJsonObject lists its members sorted by key, so the
    // lists from before and after a mutation can be compared place by place.
    if (v.isDouble()) numbers.append(v.toDouble());
    if (v.isArray()) {
      arrayElements += int(v.toArray().size());
      for (const QJsonValue& e : v.toArray()) walk(e, groups);
      return;
    }
    if (!v.isObject()) return;
    const QJsonObject o = v.toObject();
    if (o.contains(QLatin1String("ref"))) references.append(o.value(QLatin1String("ref")).toString());
    if (o.contains(QLatin1String("resource"))) references.append(o.value(QLatin1String("resource")).toString());
    const QString cls = o.value(QLatin1String("class")).toString();
    // A JSON object counts as a stored object when its "properties" is an object too, whatever its
    // class says, even if the class is missing.
    if (o.value(QLatin1String("properties")).isObject()) {
      ++objects;
      classes.append(cls);
      const QJsonObject p = propertiesOf(o);
      const QString id = p.value(QLatin1String("uniqueIdentifier")).toString();
      if (!id.isEmpty()) m_byId.insert(id, o);
      if (p.contains(QLatin1String("rootObjectUniqueIdentifier"))) {
        references.append(p.value(QLatin1String("rootObjectUniqueIdentifier")).toString());
        m_instanceRoots.insert(id, p.value(QLatin1String("rootObjectUniqueIdentifier")).toString());
      }
      if (cls == QLatin1String("ECGroupObject")) groupDepth = std::max(groupDepth, ++groups);
    }
    // Descends into the members of plain objects as well, so references and numbers outside stored
    // objects are found too.
    for (const QJsonValue& member : o) walk(member, groups);
  }

  // Counts what drawing the object comes to: a group is the sum of its members, an instance is
  // what its root comes to, and anything else is 1. A group holding two instances of a three-shape
  // group gives 3 + 3 = 6. An empty group gives 0, and an instance whose root is missing counts as
  // 1.
  double expand(const QJsonObject& o, QSet<QString>& open, int depth) {
    const QJsonObject p = propertiesOf(o);
    const QString id = p.value(QLatin1String("uniqueIdentifier")).toString();
    // The open set holds the identifiers on the path from the top down to here, so meeting one
    // again means a loop. The depth limit ends loops through objects that have no identifier to
    // recognise.
    if (depth > 200 || (!id.isEmpty() && open.contains(id))) {
      loops = true;
      return 0;
    }
    // A root shared by many instances is expanded once. Without this, a chain of groups that each
    // draw the next one twice would double the work at every level. The test for a loop comes
    // first, so an object still being expanded is never answered from here.
    if (const auto known = m_drawings.constFind(id); !id.isEmpty() && known != m_drawings.constEnd()) return *known;
    if (!id.isEmpty()) open.insert(id);
    double n = 1;
    if (const QJsonValue members = p.value(QLatin1String("subObjects")); members.isArray()) {
      n = 0;
      for (const QJsonValue& m : members.toArray()) n += expand(m.toObject(), open, depth + 1);
    } else if (const QString root = p.value(QLatin1String("rootObjectUniqueIdentifier")).toString();
               m_byId.contains(root)) {
      n = expand(m_byId.value(root), open, depth + 1);
    }
    // Leaving the path closes the identifier again: an object reached twice side by side is
    // shared, not looped.
    open.remove(id);
    // The cap keeps the count finite however often the fan-outs multiply each other.
    n = std::min(n, 1e12);
    if (!id.isEmpty()) m_drawings.insert(id, n);
    return n;
  }

  // Levels of documents embedded in documents below a package's entries.
  static int embeddedLevels(const QHash<QString, QByteArray>& entries, int depth) {
    // Bounds the recursion, since every level unpacks another package.
    if (depth > 20) return 0;
    int deepest = 0;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      // Entries that do not begin as a document, such as the JSON itself, add no level.
      if (!ECPackage::startsWithMimetype(*it, ECDocument::mimeType.toUtf8())) continue;
      // An entry recognised as a document counts as a level even if it does not unpack. A document
      // within a document within the outer package gives 1 + 1 = 2; the outer package itself is
      // not counted.
      deepest = std::max(deepest, 1 + embeddedLevels(entriesOf(*it, ECDocument::mimeType.toUtf8()), depth + 1));
    }
    return deepest;
  }
};

using Check = std::function<bool(const Shape& before, const Shape& after)>;

// Name, kind and promise of each structured mutation. The promise compares the shape of the seed
// with that of the output; for transplant and remove it asks only for JSON that still parses. The
// list is static, so the index a data row carries names the same entry when the test body looks it
// up. A new mutation needs an entry here to be tested.
const QList<std::tuple<const char*, Mutation, Check>>& mutations() {
  static const QList<std::tuple<const char*, Mutation, Check>> list = {
      {"rewire", Mutation::Rewire,
       [](const Shape& b, const Shape& a) { return a.references != b.references && a.objects == b.objects; }},
      {"cycle", Mutation::Cycle, [](const Shape& b, const Shape& a) { return !b.loops && a.loops; }},
      {"chain", Mutation::Chain,
       [](const Shape& b, const Shape& a) { return a.instancesOfInstances > b.instancesOfInstances; }},
      {"duplicate", Mutation::Duplicate, [](const Shape& b, const Shape& a) { return a.objects > b.objects; }},
      {"nest", Mutation::Nest, [](const Shape& b, const Shape& a) { return a.groupDepth > b.groupDepth; }},
      {"fan out", Mutation::FanOut, [](const Shape& b, const Shape& a) { return a.drawings >= b.drawings + 6; }},
      {"multiply", Mutation::Multiply,
       [](const Shape& b, const Shape& a) { return a.arrayElements > b.arrayElements; }},
      {"extreme", Mutation::Extreme,
       [](const Shape& b, const Shape& a) { return a.numbers.size() == b.numbers.size() && a.numbers != b.numbers; }},
      {"reclass", Mutation::Reclass,
       [](const Shape& b, const Shape& a) { return a.classes.size() == b.classes.size() && a.classes != b.classes; }},
      {"transplant", Mutation::Transplant, [](const Shape&, const Shape& a) { return a.parsed; }},
      {"remove", Mutation::Remove, [](const Shape&, const Shape& a) { return a.parsed; }},
      {"embed", Mutation::Embed, [](const Shape& b, const Shape& a) { return a.embeddingDepth > b.embeddingDepth; }},
      {"nest embedded", Mutation::NestEmbedded,
       [](const Shape& b, const Shape& a) { return a.embeddingDepth >= b.embeddingDepth + 3; }},
      {"entry bytes", Mutation::EntryBytes,
       [](const Shape& b, const Shape& a) {
         // Equal name sets also show that the package still unpacks, because a refused one would
         // have no entries at all.
         const auto names = [](const Shape& s) { return QSet<QString>(s.entries.keyBegin(), s.entries.keyEnd()); };
         return names(a) == names(b) && a.entries != b.entries;
       }},
  };
  return list;
}

// These need package entries to work on, so the plain JSON target gets no rows for them.
bool forPackagesOnly(Mutation m) {
  return m == Mutation::Embed || m == Mutation::NestEmbedded || m == Mutation::EntryBytes;
}
}  // namespace

class TestFuzzMutator : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { EmbloraFuzz::prepare(); }

  // Fourteen mutations on three targets, less the three that need a package on "contents", make 39
  // rows.
  void structuredMutations_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<int>("mutation");
    const QList<std::pair<QString, QString>> seeds = {
        {QStringLiteral("document"), QStringLiteral("references.emblora")},
        {QStringLiteral("contents"), QStringLiteral("references.json")},
        {QStringLiteral("pasteboard"), QStringLiteral("references")}};
    for (const auto& [target, seed] : seeds) {
      for (qsizetype i = 0; i < mutations().size(); ++i) {
        const auto& [name, kind, check] = mutations().at(i);
        if (target == QLatin1String("contents") && forPackagesOnly(kind)) continue;
        // The row carries the index into mutations(), as the check itself is a function and has no
        // column type here.
        QTest::newRow(qPrintable(target + QLatin1Char(' ') + QLatin1String(name))) << target << seed << int(i);
      }
    }
  }
  void structuredMutations() {
    QFETCH(QString, target);
    QFETCH(QString, seed);
    QFETCH(int, mutation);
    const EmbloraFuzz::Target* t = EmbloraFuzz::target(target);
    QVERIFY(t);
    const QByteArray input = fileContents(fuzzDir + QStringLiteral("/corpus/") + target + QLatin1Char('/') + seed);
    QVERIFY(!input.isEmpty());
    const Shape before(*t, input);
    // The checks compare against this shape, so a seed that did not parse would make them
    // meaningless.
    QVERIFY(before.parsed);
    const auto& [name, kind, check] = mutations().at(mutation);
    // Each seed of the mutation draws other choices; every one must hold.
    for (unsigned random = 1; random <= 8; ++random) {
      // The room is 1 MiB, to leave the mutation space to grow its input.
      const QByteArray out = EmbloraFuzz::mutateWith(kind, *t, input, 1 << 20, random, &flipMiddleByte);
      // An empty result is how mutateWith says it could not apply the mutation. The message holds
      // the random number, which is enough to repeat the failing case.
      QVERIFY2(!out.isEmpty() && out != input, qPrintable(QString::number(random)));
      const Shape after(*t, out);
      // Entry bytes promises only the same entries with other contents, so its JSON may end up
      // unreadable.
      if (kind != Mutation::EntryBytes) QVERIFY2(after.parsed, qPrintable(QString::number(random)));
      QVERIFY2(check(before, after), qPrintable(QString::number(random)));
    }
  }

  // Whatever the mutation, the result fits the room the fuzzer gives.
  void outputsFitTheirRoom_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("seed");
    QTest::newRow("document") << QStringLiteral("document") << QStringLiteral("references.emblora");
    QTest::newRow("contents") << QStringLiteral("contents") << QStringLiteral("references.json");
    QTest::newRow("pasteboard") << QStringLiteral("pasteboard") << QStringLiteral("embedded-document");
  }
  void outputsFitTheirRoom() {
    QFETCH(QString, target);
    QFETCH(QString, seed);
    const EmbloraFuzz::Target* t = EmbloraFuzz::target(target);
    const QByteArray input = fileContents(fuzzDir + QStringLiteral("/corpus/") + target + QLatin1Char('/') + seed);
    // Only 4096 bytes above the input's own size, so a mutation that would grow it further has to
    // hold back or give way to another.
    const size_t room = size_t(input.size()) + 4096;
    // No kind is passed to mutate, so the random number is all that differs between the 64 calls.
    for (unsigned random = 1; random <= 64; ++random) {
      QVERIFY(size_t(EmbloraFuzz::mutate(*t, input, room, random, &flipMiddleByte).size()) <= room);
    }
  }

  // Names are separated by commas, with blanks allowed around them; a leading minus turns the
  // whole list into the ones to leave out.
  void mutationsByName_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QList<int>>("kinds");
    QTest::newRow("some") << QStringLiteral("nest, fan-out") << true
                          << QList<int>{int(Mutation::Nest), int(Mutation::FanOut)};
    // Eleven names are left out of fourteen, which leaves these three.
    QTest::newRow("all but some")
        << QStringLiteral("-cycle,chain,rewire,duplicate,nest,fan-out,multiply,extreme,reclass,remove,embed") << true
        << QList<int>{int(Mutation::Transplant), int(Mutation::NestEmbedded), int(Mutation::EntryBytes)};
    // One unknown name refuses the whole list, although "nest" before it is valid.
    QTest::newRow("unknown") << QStringLiteral("nest,loop") << false << QList<int>{};
    QTest::newRow("bytes are not structured") << QStringLiteral("bytes") << false << QList<int>{};
  }
  void mutationsByName() {
    QFETCH(QString, list);
    QFETCH(bool, known);
    QFETCH(QList<int>, kinds);
    const auto named = EmbloraFuzz::mutationsNamed(list);
    QCOMPARE(named.has_value(), known);
    // The refused rows end here, before the missing list would be read.
    if (!named) return;
    QList<int> got;
    for (Mutation m : *named) got.append(int(m));
    // The order is compared too, not just the set.
    QCOMPARE(got, kinds);
  }

  // Text that is not a tree of stored objects gets the byte mutations and no structured ones.
  void unparsedInputsGetByteMutations() {
    const EmbloraFuzz::Target* contents = EmbloraFuzz::target(QStringLiteral("contents"));
    const EmbloraFuzz::Target* document = EmbloraFuzz::target(QStringLiteral("document"));
    // Cut off inside an array, so it is neither JSON that parses nor a package that unpacks; both
    // targets must treat it alike.
    const QByteArray garbage("{\"objectsContainer\": [1, 2");
    for (const auto* t : {contents, document}) {
      QVERIFY(EmbloraFuzz::mutateWith(Mutation::Cycle, *t, garbage, 4096, 1, &flipMiddleByte).isEmpty());
      QByteArray flipped = garbage;
      // The same flip as flipMiddleByte, so mutate must have called it exactly once and done
      // nothing else. The text has 26 bytes: byte 13, an 'a' (0x61), becomes 0x3b.
      flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5a);
      QCOMPARE(EmbloraFuzz::mutate(*t, garbage, 4096, 1, &flipMiddleByte), flipped);
    }
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestFuzzMutator test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_mutator.moc"
