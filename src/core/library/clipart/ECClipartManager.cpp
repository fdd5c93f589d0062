/*
 * Loads the clip-art library once for the whole process and answers lookups, searches, random
 * picks and thumbnail requests from it. All shared data sits in one State behind one mutex; a
 * function that needs the library takes the lock and calls ensureLoaded, which does the reading,
 * indexing and drawing on the first call. The library is handed out as a shared pointer to const,
 * so a caller can go on reading it after the lock is gone, even when setLibraryFolder drops it
 * meanwhile. The search index has no such protection: it is read under the lock, together with the
 * library it was built from.
 */
#include "ECClipartManager.h"

#include "ECBaseObject.h"
#include "ECLocalized.h"
#include "ECParallel.h"
#include "ECPathClipartObject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtConcurrent>

namespace {

constexpr int categoryThumbnailSide = 64;

// Every member below is read and written with the mutex held. The override and the random
// generator outlive a change of library; the other members describe the current one and are
// replaced together.
struct State {
  QMutex mutex;
  QString folderOverride;
  // Means that loading was tried, not that it worked: a failed attempt is not repeated until
  // setLibraryFolder clears the flag.
  bool loaded = false;
  QString folder;
  // Never null, so readers walk its categories without a check; before loading and after a failure
  // it is an empty library.
  std::shared_ptr<const ECClipartLibrary> library = std::make_shared<ECClipartLibrary>();
  // Can be set while the library has content, namely when just some of its category files were
  // damaged.
  std::optional<ECError> error;
  QList<QImage> categoryThumbnails;
  // Lower-cased names and keywords, parallel to the library's categories and symbols.
  QList<QList<std::pair<QString, QStringList>>> searchIndex;
  // Stays empty until the first random pick or setRandomSeed, whichever comes first.
  std::optional<QRandomGenerator> random;
};

State& state() {
  static State s;
  return s;
}

// An override stands alone: if it has no catalog, the default places are not tried instead.
QStringList candidateFolders(const QString& override) {
  if (!override.isEmpty()) return {override};
  QStringList folders;
  const QString fromEnvironment = qEnvironmentVariable("EMBLORA_CLIPART_DIR");
  if (!fromEnvironment.isEmpty()) folders << fromEnvironment;
  // The program's folder is known only once an application object exists; without one this place
  // is left out. A program in /opt/x/bin gives /opt/x/share/emblora/clipart.
  if (QCoreApplication::instance())
    folders << QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/emblora/clipart"));
  return folders;
}

// Entry [c][i] belongs to symbol i of category c, so this must run again whenever s.library is
// replaced, and before anything ranks symbols.
void buildSearchIndex(State& s) {
  s.searchIndex.clear();
  for (const auto& category : s.library->categories) {
    QList<std::pair<QString, QStringList>> entries;
    entries.reserve(category.symbols.size());
    for (const auto& symbol : category.symbols) {
      QStringList keywords;
      for (const auto& k : symbol.keywords) keywords.append(k.toLower());
      entries.append({symbol.name.toLower(), keywords});
    }
    s.searchIndex.append(entries);
  }
}

// Caller holds the mutex.
int rank(const QString& name, const QStringList& keywords, const QStringList& words, const QString& whole);

// Names and keywords are words: "arrow-left" and "Arrow Left" find the same symbols.
QStringList searchWordsOf(const QString& text) {
  // Runs of separators count as one and empty parts are dropped: "Arrow-left, big" gives arrow,
  // left, big, and "--" gives no words.
  static const QRegularExpression separators(QStringLiteral("[\\s\\-_/.,;:+]+"));
  return text.toLower().split(separators, Qt::SkipEmptyParts);
}

// The symbol that stands for a category in its pop-up: the best match of the category's name (all its words,
// else its first word, then each other word alone), else its first symbol.
ECClipartSymbol emblemOfCategory(const State& s, qsizetype c) {
  const ECClipartCategory& category = s.library->categories[c];
  if (category.symbols.isEmpty()) return {};
  const QStringList words = searchWordsOf(category.name);
  // For "Road Signs" the tries are {road, signs}, {road}, {signs}; the first try that matches any
  // symbol decides, even if a later one would match better.
  QList<QStringList> tries{words};
  for (const QString& w : words) tries.append({w});
  for (const QStringList& t : tries) {
    int best = -1;
    qsizetype at = -1;
    for (qsizetype i = 0; i < category.symbols.size(); ++i) {
      const auto& [name, keywords] = s.searchIndex[c][i];
      const int r = rank(name, keywords, t, t.join(QLatin1Char(' ')));
      // The strict comparison keeps the earlier symbol among equal ranks, so the choice follows
      // library order.
      if (r >= 0 && (best < 0 || r < best)) best = int(r), at = i;
    }
    if (at >= 0) return category.symbols[at];
  }
  return category.symbols.first();
}

// The caller must hold the mutex. The order inside matters: library first, then the index built
// from it, then the emblems, which are ranked through that index.
void ensureLoaded(State& s) {
  if (s.loaded) return;
  s.loaded = true;
  s.folder.clear();
  const QStringList folders = candidateFolders(s.folderOverride);
  ECError error;
  std::optional<ECClipartLibrary> library;
  for (const QString& folder : folders) {
    // The first folder with a catalog settles the choice; if that catalog then fails to load, the
    // later folders are not tried.
    if (!QFileInfo::exists(QDir(folder).filePath(ECClipartFile::CatalogName))) continue;
    s.folder = folder;
    library = ECClipartLibrary::load(folder, &error);
    break;
  }
  if (s.folder.isEmpty()) {
    s.error = ECError::make(ECClipartErrors::Domain, ECClipartErrors::NoLibrary, ECLocalizedString(QStringLiteral("_ClipartError_NotInstalled")),
                            ECLocalized::fill(ECLocalizedString(QStringLiteral("_ClipartError_NoCatalogFound")), {folders.join(QStringLiteral(", "))}));
  } else if (!library) {
    // The folder stays recorded although nothing could be read from it, so libraryFolder() still
    // names the place that failed.
    s.error = error;
  } else {
    // The readable categories are still used; the problems are reported beside them, one per line.
    // They must be collected before the library is moved from below.
    if (!library->problems.isEmpty()) {
      s.error = ECError::make(ECClipartErrors::Domain, ECClipartErrors::Damaged, ECLocalizedString(QStringLiteral("_ClipartError_PartlyDamaged")),
                              library->problems.join(QLatin1Char('\n')));
    }
    s.library = std::make_shared<const ECClipartLibrary>(std::move(*library));
  }
  buildSearchIndex(s);
  // Category thumbnails show the symbol that best matches each category's name; drawn on the workers once.
  QList<ECClipartSymbol> emblems;
  for (qsizetype c = 0; c < s.library->categories.size(); ++c) emblems.append(emblemOfCategory(s, c));
  // Spread without waiting for a pool thread: the library may first be asked for from one.
  QList<QImage> thumbnails(emblems.size());
  QImage* out = thumbnails.data();  // detached once, here; each thread writes its own
  // The mutex is held during this loop, and it is not recursive. The body may therefore call only
  // functions that don't lock it, as thumbnailForSymbol does; a worker waiting for the lock would
  // stall the load. A category without symbols has an empty emblem and gets a transparent image.
  ecParallelFor(emblems.size(), [&](qsizetype i) {
    out[i] = ECClipartManager::thumbnailForSymbol(emblems[i], categoryThumbnailSide, 1.0, ECBaseObject::defaultContentColor());
  });
  s.categoryThumbnails = thumbnails;
}

// Returns a copy of the pointer, so the caller walks the library without holding the lock.
std::shared_ptr<const ECClipartLibrary> loadedLibrary() {
  State& s = state();
  QMutexLocker lock(&s.mutex);
  ensureLoaded(s);
  return s.library;
}

// Lower is better: 0 whole name, 1 name start, 2 inside the name, 3 keyword, -1 when some word is
// found nowhere. The result is that of the worst word: for the name "arrow left" and the text
// "left arrow", left gives 2 and arrow gives 1, so the rank is 2.
int rank(const QString& name, const QStringList& keywords, const QStringList& words, const QString& whole) {
  if (name == whole) return 0;
  int worst = 1;
  for (const QString& w : words) {
    int r;
    if (name.startsWith(w)) r = 1;
    else if (name.contains(w)) r = 2;
    else if (std::any_of(keywords.begin(), keywords.end(), [&](const QString& k) { return k.contains(w); })) r = 3;
    else return -1;
    worst = std::max(worst, r);
  }
  return worst;
}

}  // namespace

std::shared_ptr<const ECClipartLibrary> ECClipartManager::library() { return loadedLibrary(); }

std::optional<ECError> ECClipartManager::libraryError() {
  State& s = state();
  QMutexLocker lock(&s.mutex);
  ensureLoaded(s);
  return s.error;
}

// Reads nothing itself; the next call that needs the library does. Pointers handed out earlier
// keep the old library alive, because a new object is put in its place.
void ECClipartManager::setLibraryFolder(const QString& folder) {
  State& s = state();
  QMutexLocker lock(&s.mutex);
  s.folderOverride = folder;
  s.loaded = false;
  s.library = std::make_shared<ECClipartLibrary>();
  s.error.reset();
  s.categoryThumbnails.clear();
  s.searchIndex.clear();
}

QString ECClipartManager::libraryFolder() {
  State& s = state();
  QMutexLocker lock(&s.mutex);
  ensureLoaded(s);
  return s.folder;
}

QList<ECClipartSymbol> ECClipartManager::symbolsInCategory(const QString& nameKey) {
  const auto lib = loadedLibrary();
  for (const auto& c : lib->categories) {
    if (c.nameKey == nameKey) return c.symbols;
  }
  return {};
}

QList<ECClipartSymbol> ECClipartManager::searchSymbols(const QString& text, const QString& nameKey) {
  const QStringList words = searchWordsOf(text);
  const QString whole = words.join(QLatin1Char(' '));
  // Leaves before the lock, so an empty search does not trigger loading.
  if (words.isEmpty()) return {};
  State& s = state();
  QMutexLocker lock(&s.mutex);
  ensureLoaded(s);
  const auto lib = s.library;
  // The pointers lead into lib, which is held until the symbols have been copied out at the end.
  QList<std::pair<int, const ECClipartSymbol*>> hits;
  for (qsizetype c = 0; c < lib->categories.size(); ++c) {
    const auto& category = lib->categories[c];
    if (!nameKey.isEmpty() && category.nameKey != nameKey) continue;
    for (qsizetype i = 0; i < category.symbols.size(); ++i) {
      const auto& [name, keywords] = s.searchIndex[c][i];
      const int r = rank(name, keywords, words, whole);
      if (r >= 0) hits.append({r, &category.symbols[i]});
    }
  }
  // Stable, so symbols of equal rank stay in library order.
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<ECClipartSymbol> out;
  out.reserve(hits.size());
  for (const auto& h : hits) out.append(*h.second);
  return out;
}

std::optional<ECClipartSymbol> ECClipartManager::symbolWithIdentifier(const QString& identifier) {
  const auto lib = loadedLibrary();
  for (const auto& c : lib->categories) {
    for (const auto& s : c.symbols) {
      if (s.identifier == identifier) return s;
    }
  }
  return std::nullopt;
}

// An unusable outline is refused by setPathRef, which leaves an object with no outline and a 200 ×
// 200 frame. The frame is set last because setPathRef also sets one.
ECRef<ECPathClipartObject> ECClipartManager::objectForSymbol(const ECClipartSymbol& symbol) {
  auto object = std::make_shared<ECPathClipartObject>();
  object->setPathRef(symbol.path);
  object->setTempFilePath(symbol.identifier);
  object->setUserName(symbol.name);
  if (const auto size = object->standardSize()) object->setFrame(QRectF(QPointF(0, 0), *size));
  return object;
}

ECRef<ECPathClipartObject> ECClipartManager::randomClipartECObjectInCategoryWithNameKey(const QString& nameKey) {
  State& s = state();
  QMutexLocker lock(&s.mutex);
  ensureLoaded(s);
  const auto lib = s.library;
  QList<const ECClipartSymbol*> pool;
  for (const auto& c : lib->categories) {
    if (!nameKey.isEmpty() && c.nameKey != nameKey) continue;
    for (const auto& symbol : c.symbols) pool.append(&symbol);
  }
  if (pool.isEmpty()) return nullptr;
  // The generator is guarded by the same mutex. One pick uses one number and an empty pool uses
  // none, which keeps a seeded sequence repeatable.
  if (!s.random) s.random.emplace(QRandomGenerator::global()->generate());
  const ECClipartSymbol* chosen = pool[qsizetype(s.random->bounded(quint32(pool.size())))];
  // Building the object needs no shared state; lib keeps the chosen symbol alive after the unlock.
  lock.unlock();
  return objectForSymbol(*chosen);
}

QList<QVariantMap> ECClipartManager::allAvailableClipartsAsECObjects() {
  QList<QImage> thumbnails;
  std::shared_ptr<const ECClipartLibrary> lib;
  {
    // The lock covers just the two copies; the objects, one per symbol, are made after it is
    // released.
    State& s = state();
    QMutexLocker lock(&s.mutex);
    ensureLoaded(s);
    lib = s.library;
    thumbnails = s.categoryThumbnails;
  }
  QList<QVariantMap> out;
  for (qsizetype c = 0; c < lib->categories.size(); ++c) {
    const auto& category = lib->categories[c];
    QList<ECRef<ECPathClipartObject>> objects;
    objects.reserve(category.symbols.size());
    for (const auto& symbol : category.symbols) objects.append(objectForSymbol(symbol));
    out.append(QVariantMap{{QStringLiteral("name"), category.name},
                           {QStringLiteral("nameKey"), category.nameKey},
                           {QStringLiteral("thumbnail"), c < thumbnails.size() ? thumbnails[c] : QImage()},
                           {QStringLiteral("clipartPresets"), ecVariantFromObjectList(objects)}});
  }
  return out;
}

QImage ECClipartManager::thumbnailForSymbol(const ECClipartSymbol& symbol, int side, qreal devicePixelRatio, const QColor& colour) {
  // Written as !(x > 0) so that a NaN ratio is refused too. The limits cap the image at 4096 × 8 =
  // 32768 pixels a side.
  if (side <= 0 || side > 4096 || !(devicePixelRatio > 0) || devicePixelRatio > 8) return {};
  // Rounded up so that no part of the area is cut off: side 25 at ratio 1.5 is 37.5, hence 38
  // pixels.
  const int pixels = int(std::ceil(side * devicePixelRatio));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  // A new QImage has undefined pixels, so it must be cleared before painting.
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(devicePixelRatio);
  const QRectF bounds = symbol.path.boundingRect();
  const double longer = std::max(bounds.width(), bounds.height());
  // An outline with nothing to draw gives a transparent image, whereas refused arguments give a
  // null one.
  if (symbol.path.isEmpty() || !(longer > 0)) return image;
  // For side 64 the longer side of the symbol becomes 53.76, which leaves 5.12 at each end.
  const double inner = side * 0.84;
  const double scale = inner / longer;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The painter applies these steps to the outline in reverse: its centre goes to the origin, is
  // scaled there, then moves to the middle of the image.
  painter.translate(side / 2.0, side / 2.0);
  painter.scale(scale, scale);
  painter.translate(-bounds.center());
  painter.fillPath(symbol.path, colour);
  return image;
}

QFuture<QImage> ECClipartManager::thumbnailsForSymbols(const QList<ECClipartSymbol>& symbols, int side, qreal devicePixelRatio,
                                                       const QColor& colour) {
  // The settings are captured by value because the work goes on after this function has returned.
  return QtConcurrent::mapped(symbols, [side, devicePixelRatio, colour](const ECClipartSymbol& symbol) {
    return thumbnailForSymbol(symbol, side, devicePixelRatio, colour);
  });
}

void ECClipartManager::setRandomSeed(quint32 seed) {
  State& s = state();
  QMutexLocker lock(&s.mutex);
  s.random.emplace(seed);
}
