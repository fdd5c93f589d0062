// emblora-clipart-builder --sets SETS.json --sources DIR --output DIR
// Builds the clip-art library from icon sets unpacked under DIR/<set id>/package/: checks each package's name,
// version and licence against SETS.json, imports every drawing through the SVG importer, keeps the filled
// outlines and writes the library with each set's licence beside it.
#include "ECBaseFilter.h"
#include "ECClipartLibrary.h"
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECImageObject.h"
#include "ECObjectsContainer.h"
#include "ECSVGImporter.h"
#include "ECStrokeFilter.h"
#include "ECUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QtConcurrent>
#include <cstdio>

namespace {

// Turns unpacked icon packages into one clip-art library. Main takes the sets in turn: it checks
// the manifest, copies the licence, reads the set's index into a list of entries and maps those to
// outlines on the thread pool. A drawing that cannot become one filled outline comes back with a
// problem text and is only reported, while a fault in a set itself ends the run with exit code 1.
// Symbols of all sets gather in one map of categories, which is sorted and saved after the last
// set.
const QStringList allowedLicenses = {QStringLiteral("MIT"), QStringLiteral("ISC"), QStringLiteral("Apache-2.0")};

// One drawing as its index describes it, whatever the package's layout. The file must end in .svg,
// since main cuts off four characters to name the symbol.
struct Entry {
  QString category;
  QString name;
  QString file;
  QStringList keywords;
};

// One drawing's result, handed back from a pool thread. Main takes an empty problem as success, so
// every rejection must give a text; the path is then left empty.
struct Outcome {
  QPainterPath path;
  QString problem;
};

int fail(const QString& message) {
  std::fprintf(stderr, "emblora-clipart-builder: %s\n", qPrintable(message));
  return 1;
}

// Failing to open and failing to parse both write to problem and answer nullopt. Success leaves
// problem untouched, so main can later tell an unreadable index from one without usable entries.
std::optional<QJsonDocument> readJson(const QString& path, QString* problem) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *problem = QStringLiteral("%1: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  QJsonParseError error;
  const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError) {
    *problem = QStringLiteral("%1: %2").arg(path, error.errorString());
    return std::nullopt;
  }
  return json;
}

// Makes the key under which categories of different sets meet. A run of characters outside a to z
// and 0 to 9 becomes one hyphen, and none is put at the start: "Café / Bar" gives "caf-bar". The
// result has at most 64 characters.
QString slug(const QString& text) {
  QString out;
  for (QChar c : text.toLower()) {
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) out.append(c);
    else if (!out.isEmpty() && !out.endsWith(QLatin1Char('-'))) out.append(QLatin1Char('-'));
  }
  while (out.endsWith(QLatin1Char('-'))) out.chop(1);
  return out.left(64);
}

// "arrow-left-bold" → "Arrow Left Bold".
QString displayName(const QString& fileName) {
  // Empty parts must be skipped: the next line writes to the first character of each word, and a
  // double hyphen would give a word without one.
  QStringList words = fileName.split(QLatin1Char('-'), Qt::SkipEmptyParts);
  for (QString& w : words) w[0] = w[0].toUpper();
  return words.join(QLatin1Char(' '));
}

QStringList stringList(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& e : v.toArray()) {
    if (!e.toString().isEmpty()) out.append(e.toString());
  }
  return out;
}

// Material Design Icons: meta.json names each icon with aliases and category tags; the first tag is its category.
QList<Entry> mdiEntries(const QString& package, const QJsonObject& set, QString* problem) {
  const auto meta = readJson(package + QStringLiteral("/meta.json"), problem);
  if (!meta) return {};
  const QStringList excluded = stringList(set.value(QStringLiteral("excludeTags")));
  QList<Entry> out;
  for (const QJsonValue& v : meta->array()) {
    const QJsonObject icon = v.toObject();
    const QStringList tags = stringList(icon.value(QStringLiteral("tags")));
    const QString name = icon.value(QStringLiteral("name")).toString();
    // The test for no tags has to come before tags.first(), which needs a non-empty list. Only the
    // first tag is compared with excludeTags, so an excluded tag further down does not drop the
    // icon.
    if (icon.value(QStringLiteral("deprecated")).toBool() || tags.isEmpty() || excluded.contains(tags.first()) || name.isEmpty()) continue;
    QStringList keywords = name.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    for (const QString& alias : stringList(icon.value(QStringLiteral("aliases")))) keywords.append(alias.split(QLatin1Char('-'), Qt::SkipEmptyParts));
    keywords.append(tags);
    // The comparison is exact, case included: the name arrow-left with the alias arrow-back and
    // the tag Arrow leaves arrow, left, back, Arrow.
    keywords.removeDuplicates();
    out.append({tags.first(), displayName(name), name + QStringLiteral(".svg"), keywords});
  }
  return out;
}

// Octicons: build/data.json lists each icon with keywords and the heights it is drawn at; the 24-point
// drawings go into the set's one category.
QList<Entry> octiconsEntries(const QString& package, const QJsonObject& set, QString* problem) {
  const auto data = readJson(package + QStringLiteral("/build/data.json"), problem);
  if (!data) return {};
  const QString category = set.value(QStringLiteral("category")).toString();
  QList<Entry> out;
  const QJsonObject icons = data->object();
  for (auto it = icons.begin(); it != icons.end(); ++it) {
    const QJsonObject icon = it.value().toObject();
    // The heights are the keys of a JSON object, hence the text 24. An icon without it never
    // becomes an entry, so it is not reported as left out.
    if (!icon.value(QStringLiteral("heights")).toObject().contains(QStringLiteral("24"))) continue;
    QStringList keywords = it.key().split(QLatin1Char('-'), Qt::SkipEmptyParts);
    keywords.append(stringList(icon.value(QStringLiteral("keywords"))));
    keywords.removeDuplicates();
    out.append({category, displayName(it.key()), it.key() + QStringLiteral("-24.svg"), keywords});
  }
  return out;
}

void collectLeaves(const ECRef<ECBaseObject>& object, QList<ECRef<ECBaseObject>>& out) {
  if (const auto group = std::dynamic_pointer_cast<ECGroupObject>(object)) {
    for (const auto& member : group->subObjects()) collectLeaves(member, out);
  } else {
    out.append(object);
  }
}

// The filled outline of one drawing. Drawings with strokes or pictures cannot become a single outline.
Outcome importOutline(const QString& file) {
  const auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  ECSVGImporter importer(QUrl::fromLocalFile(file), document->objectsContainer());
  const auto error = importer.import();
  // The list holds its own references, so it is taken before teardown. Teardown in turn comes
  // before the error test, so that both ways out pass through it.
  const QList<ECRef<ECBaseObject>> imported = importer.importedObjects();
  importer.teardown();
  if (error) return {{}, error->localizedFailureReason};
  QList<ECRef<ECBaseObject>> leaves;
  for (const auto& object : imported) collectLeaves(object, leaves);
  QPainterPath outline;
  outline.setFillRule(Qt::WindingFill);
  for (const auto& leaf : leaves) {
    if (std::dynamic_pointer_cast<ECImageObject>(leaf)) return {{}, QStringLiteral("holds a picture")};
    bool filled = false;
    for (const auto& filter : leaf->typedFilters()) {
      // One stroke rejects the whole drawing, even on a leaf without a fill, because this test
      // runs before unfilled leaves are skipped.
      if (std::dynamic_pointer_cast<ECStrokeFilter>(filter)) return {{}, QStringLiteral("has strokes")};
      // Only a colour fill with some opacity counts. The loop goes on after finding one, since a
      // stroke may still follow in the list.
      if (const auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(filter); fill && fill->opacity() > 0) filled = true;
    }
    if (!filled) continue;  // an invisible helper shape (a bounding box with fill="none")
    QPainterPath path = leaf->canvasOutlinePath();
    if (path.fillRule() != Qt::WindingFill) {
      // The collected outline is filled by winding, so an odd-even path is first reduced to one
      // without crossing edges. simplified() answers an odd-even path, hence the rule is set
      // again.
      QPainterPath winding = path.simplified();
      winding.setFillRule(Qt::WindingFill);
      path = winding;
    }
    // Shapes that share area are united, so opposite orientations cannot cut holes into each other.
    if (!outline.isEmpty() && outline.intersects(path)) outline = outline.united(path);
    else outline.addPath(path);
  }
  if (outline.isEmpty()) return {{}, QStringLiteral("draws nothing")};
  return {outline, {}};
}

bool copyLicense(const QString& from, const QString& to, QString* problem) {
  // QFile::copy does not overwrite, so a licence left by an earlier run has to go first. On a
  // first run there is nothing to remove, so the answer is ignored.
  QFile::remove(to);
  if (!QFile::copy(from, to)) {
    *problem = QStringLiteral("the licence %1 could not be copied to %2").arg(from, to);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ECUserDefaults::useVolatileStandardUserDefaults();
  ECRegisterCoreClasses();
  QMap<QString, QString> options;
  const QStringList args = app.arguments().mid(1);
  // Taking the arguments in pairs lets the options come in any order. A repeated option overwrites
  // the earlier one: --sets a --sets b --output c has six arguments but leaves --sources empty and
  // ends in the usage text.
  for (int i = 0; i + 1 < args.size(); i += 2) options.insert(args[i], args[i + 1]);
  const QString setsPath = options.value(QStringLiteral("--sets")), sources = options.value(QStringLiteral("--sources")),
                output = options.value(QStringLiteral("--output"));
  if (setsPath.isEmpty() || sources.isEmpty() || output.isEmpty() || args.size() != 6)
    return fail(QStringLiteral("usage: emblora-clipart-builder --sets SETS.json --sources DIR --output DIR"));

  QString problem;
  const auto sets = readJson(setsPath, &problem);
  if (!sets) return fail(problem);
  if (!QDir().mkpath(output)) return fail(QStringLiteral("%1 cannot be made").arg(output));
  ECClipartLibrary library;
  QMap<QString, ECClipartCategory> categories;  // by nameKey
  // The map iterates by key, so the keys are also kept here to be sorted by category name. Each
  // key enters once, together with its map entry.
  QStringList order;
  for (const QJsonValue& v : sets->object().value(QStringLiteral("sets")).toArray()) {
    const QJsonObject set = v.toObject();
    const QString id = set.value(QStringLiteral("id")).toString();
    const QString package = QDir(sources).filePath(id + QStringLiteral("/package"));
    const auto manifest = readJson(package + QStringLiteral("/package.json"), &problem);
    if (!manifest) return fail(problem);
    const QJsonObject m = manifest->object();
    const QString license = m.value(QStringLiteral("license")).toString();
    if (m.value(QStringLiteral("name")).toString() != set.value(QStringLiteral("package")).toString() ||
        m.value(QStringLiteral("version")).toString() != set.value(QStringLiteral("version")).toString())
      return fail(QStringLiteral("%1 is not %2 %3").arg(package, set.value(QStringLiteral("package")).toString(),
                                                         set.value(QStringLiteral("version")).toString()));
    // SETS.json cannot widen the fixed list: a licence has to be on it and also equal the one
    // given for the set. One that is not a plain string reads as empty and fails.
    if (!allowedLicenses.contains(license) || license != set.value(QStringLiteral("license")).toString())
      return fail(QStringLiteral("%1 has the licence “%2”; only MIT, ISC and Apache-2.0 may be shipped").arg(id, license));
    const QString licenseName = QStringLiteral("LICENSE-%1.txt").arg(id);
    if (!copyLicense(QDir(package).filePath(set.value(QStringLiteral("licenseFile")).toString()), QDir(output).filePath(licenseName), &problem))
      return fail(problem);

    const QString layout = set.value(QStringLiteral("layout")).toString();
    const QList<Entry> entries = layout == QLatin1String("mdi")        ? mdiEntries(package, set, &problem)
                                 : layout == QLatin1String("octicons") ? octiconsEntries(package, set, &problem)
                                                                       : QList<Entry>();
    // An unknown layout ends here too, with an empty list and no problem text. Any earlier problem
    // has already ended the run, so a text found here comes from this set's index.
    if (entries.isEmpty()) return fail(problem.isEmpty() ? QStringLiteral("%1: no drawings found").arg(id) : problem);
    const QString folder = QDir(package).filePath(set.value(QStringLiteral("sourceFolder")).toString());
    // blockingMapped keeps the order of its input, so outcomes[i] belongs to entries[i] below. It
    // also waits for all calls, so the folder can be captured by reference.
    const QList<Outcome> outcomes = QtConcurrent::blockingMapped<QList<Outcome>>(
        entries, [&folder](const Entry& e) { return importOutline(QDir(folder).filePath(e.file)); });

    int kept = 0;
    QStringList skipped;
    for (qsizetype i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      if (!outcomes[i].problem.isEmpty()) {
        skipped.append(QStringLiteral("%1 (%2)").arg(e.file, outcomes[i].problem));
        continue;
      }
      const QString key = slug(e.category);
      // The set that first uses a key decides the category's name; later sets with the same key
      // only add symbols to it.
      if (!categories.contains(key)) {
        order.append(key);
        categories.insert(key, ECClipartCategory{e.category, key, id, {}});
      }
      QString base = e.file;
      base.chop(4);
      // With the set id mdi, arrow-left.svg becomes mdi/arrow-left; the id in front keeps equal
      // file names of two sets apart.
      categories[key].symbols.append({e.name, id + QLatin1Char('/') + base, e.keywords, outcomes[i].path});
      ++kept;
    }
    std::printf("clipart: %s %s: %d symbols, %d left out\n", qPrintable(id), qPrintable(license), kept, int(skipped.size()));
    for (const QString& s : skipped) std::printf("clipart:   left out %s\n", qPrintable(s));
    library.sets.append({id, set.value(QStringLiteral("title")).toString(), m.value(QStringLiteral("name")).toString(),
                         m.value(QStringLiteral("version")).toString(), license, licenseName,
                         set.value(QStringLiteral("sourceFolder")).toString()});
  }
  // Categories by name, each set's symbols by name: a stable order whatever order the packages list them in.
  std::sort(order.begin(), order.end(), [&](const QString& a, const QString& b) {
    return QString::localeAwareCompare(categories[a].name, categories[b].name) < 0;
  });
  for (const QString& key : order) {
    ECClipartCategory c = categories.value(key);
    std::sort(c.symbols.begin(), c.symbols.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    library.categories.append(c);
  }
  if (const auto error = library.save(output)) return fail(error->localizedFailureReason);
  std::printf("clipart: %d symbols in %d categories written to %s\n", library.symbolCount(), int(library.categories.size()),
              qPrintable(output));
  return 0;
}
