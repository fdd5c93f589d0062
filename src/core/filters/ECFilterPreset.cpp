/*
 * Holds a named bundle of styles, at most one distorter and an optional brush, and moves it
 * between objects, JSON bytes, files, the clipboard and thumbnails. Bytes from a file or the
 * clipboard both enter through presetFromData, which rejects the whole preset on the first bad
 * part, and encodedData is its counterpart for writing. Applying hands the object copies, so one
 * preset can serve many objects. The catalogue joins built-in presets, made once per process, with
 * user files read again on each request. A helper that remembers its answers per style class then
 * drops the presets that do not suit a selection, and the rest are grouped by category.
 */
#include "ECFilterPreset.h"

#include "ECArchiveCoder.h"
#include "ECAtomicFile.h"
#include "ECBaseObject.h"
#include "ECCompositor.h"
#include "ECDistorters.h"
#include "ECEffectFilters.h"
#include "ECExtraStyles.h"
#include "ECFillFilters.h"
#include "ECGeneratedPattern.h"
#include "ECLocalized.h"
#include "ECLogging.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "ECPathBrush.h"
#include "ECShadedMaterial.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "ECUndoManager.h"
#include "ECUserDefaults.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QUuid>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>

#include "ECRectObject.h"

namespace {
QString presetText(const char* key) { return ECLocalizedString(QLatin1String(key)); }
// 64 * 1024 * 1024 = 67,108,864 bytes. The same limit guards reading a file, parsing bytes and
// saving, so a preset that passes the size check on saving also passes it when read back.
constexpr qint64 maxPresetBytes = 64LL * 1024 * 1024;
// Compared with the length of the stored array before the first style is decoded, so an overlong
// list costs no decoding.
constexpr int maxPresetFilters = 64;
const QString formatName = QStringLiteral("EmbloraFilterPreset");

// The key is the untranslated category name as presets store it in m_category; translation happens
// later, in localizedCategoryName.
struct CategoryInfo {
  const char* key;
  int order;
};
// The orders must stay distinct, because allFilterPresetsValidForObjects uses them as map keys:
// two categories with one number would end up in a single entry. "My Presets" must match the text
// that presetFromFile assigns.
const CategoryInfo categories[] = {{"Fills", 0},     {"Gradients", 1}, {"Patterns", 2}, {"Materials", 3},   {"Outlines", 4},    {"Shadows", 5},
                                   {"Glows", 6},     {"Relief", 7},    {"Effects", 8},  {"Distort", 9},     {"Brushes", 10}, {"Backgrounds", 11}, {"My Presets", 12}};

// Matches the key exactly, including case and spaces. A category missing from the table gets 100
// and so sorts after the listed ones, which end at 12; a new category therefore needs its own row.
int sortingOrderForCategory(const QString& key) {
  for (const auto& c : categories) {
    if (key == QLatin1String(c.key)) return c.order;
  }
  return 100;
}
}  // namespace

const ECClassInfo& ECFilterPreset::staticClassInfo() {
  using P = ECFilterPreset;
  // Built on the first call and kept for the life of the process. Class infos are compared by
  // address elsewhere, for instance as hash keys in SuitabilityForObjects, so this object must not
  // be rebuilt.
  static const ECClassInfo* info = ECClassBuilder<P>("ECFilterPreset", &ECObject::staticClassInfo())
                                       .factory([] { return std::make_shared<P>(); })
                                       .computed<QString>("name", [](const P& p) { return p.m_name; })
                                       .computed<QString>("categoryName", [](const P& p) { return p.m_category; })
                                       .build();
  return *info;
}

// Asks for the data root on each call instead of keeping the path. Saving and listing both go
// through here, so they agree on the folder.
QUrl ECFilterPreset::urlForUserSavedFilterPresets() {
  return QUrl::fromLocalFile(ECPreferenceController::dataRootPath() + QStringLiteral("/Filter Presets/My Presets/"));
}

// Spaces are taken out of a copy of the category to form the lookup key: "My Presets" becomes
// "_PresetCategory_MyPresets", while m_category keeps its space for comparisons.
QString ECFilterPreset::localizedCategoryName() const {
  return ECLocalizedString(QStringLiteral("_PresetCategory_") + QString(m_category).remove(QLatin1Char(' ')));
}

// Replaces both parts with copies, so later edits to the source object's styles do not reach the
// preset. Null entries and distorters in the list are dropped silently, which keeps m_filters free
// of distorters; applyToObject relies on the two being separate.
void ECFilterPreset::setFilters(const QList<ECBaseFilterRef>& filters, const ECBaseFilterRef& distorter) {
  m_filters.clear();
  for (const auto& f : filters) {
    if (f && !ECBaseFilter::isDistorterClass(f->classInfo())) m_filters.append(f->copyFilter());
  }
  // The && binds tighter than the ?:, so a null pointer or a style that is no distorter both leave
  // m_distorter null.
  m_distorter = distorter && ECBaseFilter::isDistorterClass(distorter->classInfo()) ? distorter->copyFilter() : nullptr;
}

// Keeps its own copy of the brush; passing null removes the brush but still sets the width.
void ECFilterPreset::setBrush(const ECRef<ECPathBrush>& brush, double width) {
  m_brush = brush ? brush->copyAs<ECPathBrush>() : nullptr;
  // The finite test has to come first, since a NaN would pass through clamp unchanged. Examples:
  // 0.2 becomes 0.5, 250 becomes 100, and NaN or infinity becomes 10.
  m_brushWidth = std::isfinite(width) ? std::clamp(width, 0.5, 100.0) : 10.0;
}

namespace {
// Whether each part of a preset suits every object, found once per style class and shared by the presets of
// a catalogue: they use a few classes between them, and a selection may hold thousands of objects.
class SuitabilityForObjects {
 public:
  // Keeps a reference to the list, not a copy, so the caller's list must outlive this helper and
  // stay unchanged while the remembered answers are in use.
  explicit SuitabilityForObjects(const QList<ECRef<ECBaseObject>>& objects) : m_objects(objects) {}

  // Says whether the complete preset fits all objects: one style, distorter or brush that fails
  // for one object rules it out. This is stricter than applyToObject, which drops the parts that
  // do not fit. For an empty selection the presence, brush and distorter tests all hold, so the
  // styles decide.
  bool suits(const ECFilterPreset& preset) {
    // An unset optional means the question has not been asked yet. This test must stay ahead of
    // the others, because the later lambdas dereference the objects without a null check.
    if (!m_allPresent)
      m_allPresent = std::all_of(m_objects.begin(), m_objects.end(), [](const auto& o) { return bool(o); });
    if (!*m_allPresent) return false;
    // A brush preset is about its brush: it is offered only where a stroke line can take it.
    if (preset.brush()) {
      if (!m_allTakeBrushes)
        m_allTakeBrushes =
            std::all_of(m_objects.begin(), m_objects.end(), [](const auto& o) { return o->supportsBrush(); });
      if (!*m_allTakeBrushes) return false;
    }
    // Stops at the first style that fails, so classes further down the list are not looked up
    // until some preset needs them.
    for (const auto& f : preset.filters()) {
      if (!styleSuitsAll(f->classInfo())) return false;
    }
    const auto distorter = preset.distorter();
    return !distorter || distorterSuitsAll(distorter->classInfo());
  }

 private:
  // Remembers the answer under the address of the class info. With 3,000 objects and ten presets
  // that use the same fill class, the selection is scanned for that class once, not ten times.
  bool styleSuitsAll(const ECClassInfo& style) {
    auto it = m_styles.find(&style);
    // insert returns an iterator to the new entry, so the dereference below works for a found and
    // for a fresh answer alike.
    if (it == m_styles.end()) it = m_styles.insert(&style, ECBaseFilter::suitsEveryObject(style, m_objects));
    return *it;
  }
  // Distorters need just supportsFilterClass from each object, whereas styles go through
  // ECBaseFilter::suitsEveryObject; hence the separate method and hash.
  bool distorterSuitsAll(const ECClassInfo& distorter) {
    auto it = m_distorters.find(&distorter);
    if (it == m_distorters.end()) {
      it = m_distorters.insert(&distorter, std::all_of(m_objects.begin(), m_objects.end(), [&](const auto& o) {
        return o->supportsFilterClass(distorter);
      }));
    }
    return *it;
  }

  const QList<ECRef<ECBaseObject>>& m_objects;
  std::optional<bool> m_allPresent, m_allTakeBrushes;
  QHash<const ECClassInfo*, bool> m_styles, m_distorters;
};
}  // namespace

bool ECFilterPreset::isValidForObjects(const QList<ECRef<ECBaseObject>>& objects) const {
  // The helper is a temporary that lives until the end of this statement, well within the lifetime
  // of the list it refers to. To test many presets against one selection, keep a single helper as
  // allFilterPresetsValidForObjects does.
  return SuitabilityForObjects(objects).suits(*this);
}

// Puts as much of the preset on the object as it supports. The fitting parts are worked out first
// and the object is changed afterwards, so an unsuitable preset leaves it untouched.
void ECFilterPreset::applyToObject(const ECRef<ECBaseObject>& object) const {
  if (!object) return;
  ECObjectList list;
  for (const auto& f : m_filters) {
    if (object->supportsFilterClass(f->classInfo()) && ECBaseFilter::isValidForObject(f->classInfo(), object.get(), nullptr)) {
      // The object receives a copy because setObject below ties a style to one object, while the
      // preset must remain reusable for others.
      list.append(f->copyFilter());
    }
  }
  // Both flags are settled before any setter runs, so the early return below can weigh styles,
  // distorter and brush together.
  const bool distort = m_distorter && object->supportsFilterClass(m_distorter->classInfo());
  const bool brushes = m_brush && object->supportsBrush();
  // Nothing suits the object: it keeps the styles it has rather than losing them.
  if (list.isEmpty() && !distort && !brushes) return;
  const auto container = object->objectsContainerRef();
  // Declared ahead of the first setter so that its scope covers all the changes below, up to the
  // end of the method.
  ECUndoGroupGuard group(container ? container->undoManager() : nullptr);
  // Replaces the whole list instead of adding to it. If just the distorter or the brush fits, the
  // list is empty and the object's former styles go.
  object->setFilters(list);
  // Runs after setFilters, so the styles are already in place on the object when they are pointed
  // back at it.
  for (const auto& f : list) std::static_pointer_cast<ECBaseFilter>(f)->setObject(object.get());
  // An object that can be distorted loses its present distorter when the preset brings none that
  // fits: applying a plain fill to a waved shape straightens it.
  if (object->supportsDistorter()) object->setDistorter(distort ? m_distorter->copyFilter() : nullptr);
  // Unlike the distorter, a brush already on the object stays when the preset has none.
  if (brushes) {
    object->setBrush(m_brush);  // stores its own copy
    object->setBrushWidth(m_brushWidth);
  }
}

// Turns an object's current look into a preset without changing the object. Returns null when
// there is no object, or when it has no styles, no distorter and no usable brush, so callers must
// test the result.
ECFilterPresetRef ECFilterPreset::presetFromObjectFilters(const ECBaseObject* object) {
  // The object is tested here as well because this line runs before the null check below. A brush
  // counts just where the object supports one.
  const auto brush = object && object->supportsBrush() ? object->brush() : nullptr;
  if (!object || (object->filters().isEmpty() && !object->distorter() && !brush)) return nullptr;
  auto preset = std::make_shared<ECFilterPreset>();
  // Going through setFilters and setBrush gives the preset copies, so it does not follow later
  // edits of the object.
  preset->setFilters(object->typedFilters(), object->distorter());
  if (brush) preset->setBrush(brush, object->brushWidth());
  preset->m_name = object->userName().isEmpty() ? object->displayName() : object->userName();
  // The "unsaved:" prefix sets it apart from "builtin:" identifiers and from file names, and the
  // random part distinguishes two presets taken from the same object.
  preset->m_fileIdentifier = QStringLiteral("unsaved:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  return preset;
}

// --- Data ---------------------------------------------------------------------------------------------------

QByteArray ECFilterPreset::encodedData() const {
  // One writer serves all styles and the distorter, collecting the binary resources they refer to
  // along the way. Its resource list must therefore be read after the last encodeObject call.
  ECArchiveWriter writer;
  QJsonArray filters;
  for (const auto& f : m_filters) filters.append(writer.encodeObject(*f));
  // Category, file path and identifier are not written: presetFromFile derives them from where the
  // file lies. The format name and version 1 must match the test in presetFromData, or saved
  // presets could no longer be read.
  QJsonObject root{{QStringLiteral("format"), formatName}, {QStringLiteral("version"), 1}, {QStringLiteral("name"), m_name},
                   {QStringLiteral("filters"), filters}};
  // Optional parts are left out entirely when absent, because the reader treats a key that is
  // present as a promise of valid content.
  if (m_distorter) root.insert(QStringLiteral("distorter"), writer.encodeObject(*m_distorter));
  if (m_brush) {
    // The brush's own file form, so reading it goes through the brush's checks.
    root.insert(QStringLiteral("brush"), QJsonDocument::fromJson(m_brush->encodedData()).object());
    root.insert(QStringLiteral("brushWidth"), m_brushWidth);
  }
  QJsonObject resources;
  // JSON cannot hold raw bytes, so resources become Base64 text, which grows them by about a
  // third: 3,000 bytes take 4,000 characters. That growth counts towards maxPresetBytes.
  for (const auto& e : writer.resourceEntries()) resources.insert(e.name, QString::fromLatin1(e.data.toBase64()));
  root.insert(QStringLiteral("resources"), resources);
  return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Builds a preset from bytes of any origin, running the cheap tests on size, JSON form and format
// before decoding anything. It is all or nothing: one bad style, distorter or brush refuses the
// preset, so no half-read preset reaches a caller.
ECFilterPresetRef ECFilterPreset::presetFromData(const QByteArray& data, ECError* error) {
  // Sets the common message with a specific reason and returns null, so that each failure can be
  // written as one return statement.
  auto refuse = [error](const QString& why) {
    ecSetError(error, ECError::make(ECFilterPresetErrors::Domain, ECFilterPresetErrors::FileFailed,
                                    ECLocalizedString(QStringLiteral("_FilterPreset_Unreadable")), why));
    return ECFilterPresetRef();
  };
  if (data.isEmpty() || data.size() > maxPresetBytes) return refuse(presetText("_FilterPreset_Reason_EmptyOrTooLarge"));
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
  // A parse error yields a null document, which is no object either, so this one test covers
  // broken JSON and a top-level array.
  if (!doc.isObject()) return refuse(presetText("_FilterPreset_Reason_NotJSON"));
  const QJsonObject root = doc.object();
  // Missing keys read as an empty string and as 0, so both are refused. A version stored as the
  // text "1" also reads as 0.
  if (root.value(QStringLiteral("format")).toString() != formatName || root.value(QStringLiteral("version")).toInt() != 1) {
    return refuse(presetText("_FilterPreset_Reason_NotAPreset"));
  }
  QList<ECPackageEntry> entries;
  const QJsonObject resources = root.value(QStringLiteral("resources")).toObject();
  // The resources are unpacked before the reader exists because it takes them in its constructor
  // and styles may refer to them by name.
  for (auto it = resources.begin(); it != resources.end(); ++it) entries.append({it.key(), QByteArray::fromBase64(it.value().toString().toLatin1())});
  ECArchiveReader reader(entries);
  // Patterns are shared built-ins, named by identifier.
  reader.setSharedResolver(&ECPattern::resolveSharedReference);
  const QJsonArray filters = root.value(QStringLiteral("filters")).toArray();
  // 64 styles pass and 65 are refused, before any of them is decoded.
  if (filters.size() > maxPresetFilters) return refuse(presetText("_FilterPreset_Reason_TooManyStyles"));
  QList<ECBaseFilterRef> list;
  for (const QJsonValue& v : filters) {
    auto f = std::dynamic_pointer_cast<ECBaseFilter>(reader.decodeObject(v, ECBaseFilter::staticClassInfo()));
    // A distorter inside the style list is an error here, whereas setFilters would quietly skip
    // it. Asking reader.failed() as well catches trouble that still produced an object.
    if (!f || reader.failed() || ECBaseFilter::isDistorterClass(f->classInfo())) return refuse(reader.errorText());
    list.append(f);
  }
  ECBaseFilterRef distorter;
  // A missing distorter is fine; one that is present must decode and be of a distorter class.
  if (root.contains(QStringLiteral("distorter"))) {
    distorter = std::dynamic_pointer_cast<ECBaseFilter>(reader.decodeObject(root.value(QStringLiteral("distorter")), ECBaseFilter::staticClassInfo()));
    if (!distorter || reader.failed() || !ECBaseFilter::isDistorterClass(distorter->classInfo())) return refuse(reader.errorText());
  }
  ECRef<ECPathBrush> brush;
  double brushWidth = 10;
  if (root.contains(QStringLiteral("brush"))) {
    ECError brushError;
    const QJsonValue value = root.value(QStringLiteral("brush"));
    // brushFromData expects bytes, so the nested object is serialised again, which mirrors the
    // parse in encodedData. A value that is no object, such as a string, leaves brush null and is
    // refused below with its own reason.
    if (value.isObject()) brush = ECPathBrush::brushFromData(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact), &brushError);
    if (!brush) return refuse(value.isObject() ? brushError.localizedFailureReason : presetText("_PathBrush_Reason_NotABrush"));
    // Falls back to 10 when the width is missing or not a number; setBrush then brings it into 0.5
    // to 100.
    brushWidth = root.value(QStringLiteral("brushWidth")).toDouble(10);
  }
  auto preset = std::make_shared<ECFilterPreset>();
  // Assigned without setFilters: the objects were just decoded for this preset, and the loop above
  // has already refused nulls and distorters.
  preset->m_filters = list;
  preset->m_distorter = distorter;
  if (brush) preset->setBrush(brush, brushWidth);
  // Cuts the name to 200 UTF-16 units. It may be empty here; presetFromFile then falls back to the
  // file name.
  preset->m_name = root.value(QStringLiteral("name")).toString().left(200);
  return preset;
}

// --- User presets -------------------------------------------------------------------------------------------

ECFilterPresetRef ECFilterPreset::presetFromFile(const QString& path, ECError* error) {
  QFile file(path);
  // The size is tested before reading so that a huge file is never loaded. A folder, a missing
  // file and an unreadable one end in the same error, with the path as its reason.
  if (!QFileInfo(path).isFile() || QFileInfo(path).size() > maxPresetBytes || !file.open(QIODevice::ReadOnly)) {
    ecSetError(error, ECError::make(ECFilterPresetErrors::Domain, ECFilterPresetErrors::FileFailed,
                                    ECLocalizedString(QStringLiteral("_FilterPreset_Unreadable")), path));
    return nullptr;
  }
  auto preset = presetFromData(file.readAll(), error);
  if (!preset) return nullptr;
  // Bytes alone carry no location, so the path, identifier and category are added here;
  // deleteUserPreset later needs the path.
  preset->m_filePath = path;
  // The file name is unique within the preset folder and does not change between runs, so it can
  // identify the preset.
  preset->m_fileIdentifier = QFileInfo(path).fileName();
  preset->m_category = QStringLiteral("My Presets");
  // completeBaseName removes just the last suffix: "a.b.ext" gives "a.b".
  if (preset->m_name.isEmpty()) preset->m_name = QFileInfo(path).completeBaseName();
  return preset;
}

// Writes the preset as a new file and leaves the passed preset as it is, with its old identifier
// and path. The saved version turns up through the next allFilterPresets call. Saving the same
// preset twice makes two files.
bool ECFilterPreset::saveFilterPresetToUserPresets(const ECFilterPresetRef& preset, ECError* error) {
  auto fail = [error](const QString& why) {
    ecSetError(error, ECError::make(ECFilterPresetErrors::Domain, ECFilterPresetErrors::FileFailed,
                                    ECLocalizedString(QStringLiteral("_FilterPreset_NotSaved")), why));
    return false;
  };
  if (!preset) return fail(presetText("_FilterPreset_Reason_NoPreset"));
  const QString folder = urlForUserSavedFilterPresets().toLocalFile();
  // mkpath also succeeds when the folder already exists, so the first save and later ones take the
  // same route.
  if (!QDir().mkpath(folder)) return fail(folder);
  // A fresh unique file name: the user's name never becomes a path.
  const QString path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('.') + fileExtension);
  // Imported pattern tiles travel inside the preset; one the reader would refuse is not saved at all.
  const QByteArray data = preset->encodedData();
  // Tested before writing, so a refused preset leaves no file behind.
  if (data.size() > maxPresetBytes) return fail(presetText("_FilterPreset_Reason_TooLargeToReadAgain"));
  QString why;
  if (!ECAtomicFile::writeFile(path, data, &why)) return fail(why);
  // Posted after the file is in place, so a listener that reloads the catalogue at once will find
  // it.
  ECNotificationCenter::defaultCenter()->post(ECFilterPreset_UserFilterPresetsChangedNotification);
  return true;
}

// Works on the file and not on the passed object, which callers may still hold. Presets that do
// not count as user presets are refused before any file is touched.
bool ECFilterPreset::deleteUserPreset(const ECFilterPresetRef& preset, ECError* error) {
  if (!preset || !preset->isUserPreset()) {
    ecSetError(error, ECError::make(ECFilterPresetErrors::Domain, ECFilterPresetErrors::FileFailed,
                                    ECLocalizedString(QStringLiteral("_FilterPreset_NotDeleted")),
                                    presetText("_FilterPreset_Reason_NotAUserPreset")));
    return false;
  }
  // Tries the trash first so the user can get the file back, and deletes for good just where that
  // fails. If the file is already gone both calls fail, so the error is reported and no
  // notification is sent.
  if (!QFile::moveToTrash(preset->m_filePath) && !QFile::remove(preset->m_filePath)) {
    ecSetError(error, ECError::make(ECFilterPresetErrors::Domain, ECFilterPresetErrors::FileFailed,
                                    ECLocalizedString(QStringLiteral("_FilterPreset_NotDeleted")), preset->m_filePath));
    return false;
  }
  ECNotificationCenter::defaultCenter()->post(ECFilterPreset_UserFilterPresetsChangedNotification);
  return true;
}

// --- Clipboard ----------------------------------------------------------------------------------------------

void ECFilterPreset::copyFilterPresetToPasteboardFromObject(const ECBaseObject* object) {
  const auto preset = presetFromObjectFilters(object);
  // Without a preset or a GUI application the clipboard keeps what it has.
  if (!preset || !qGuiApp) return;
  // A raw pointer is right here: the clipboard takes ownership in setMimeData, so it must not be
  // deleted or used afterwards.
  auto* mime = new QMimeData;
  mime->setData(pasteboardMimeType, preset->encodedData());
  QGuiApplication::clipboard()->setMimeData(mime);
}

// Clipboard content may come from another program, so it passes the same checks as a file. The
// reason for a refusal is not kept: callers see null for no GUI, no fitting format and unreadable
// data alike.
static ECFilterPresetRef presetOnPasteboard() {
  if (!qGuiApp) return nullptr;
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (!mime || !mime->hasFormat(ECFilterPreset::pasteboardMimeType)) return nullptr;
  return ECFilterPreset::presetFromData(mime->data(ECFilterPreset::pasteboardMimeType));
}

void ECFilterPreset::applyFilterPresetFromPasteboardFromObject(const ECRef<ECBaseObject>& object) {
  // A null object needs no test here, since applyToObject returns at once for one.
  if (const auto preset = presetOnPasteboard()) preset->applyToObject(object);
}

// Decodes the complete clipboard preset instead of just looking for the format, so true means that
// it really parses. The result is thrown away and the work repeated when pasting, and whether the
// preset suits a given object is not asked.
bool ECFilterPreset::canApplyFiltersFromPasteboard() { return presetOnPasteboard() != nullptr; }

// --- Thumbnails ---------------------------------------------------------------------------------------------

QImage ECFilterPreset::thumbnailWithObject(const ECRef<ECBaseObject>& object, double scale, const QSizeF& maximumSize,
                                           const QColorSpace& colorSpace) const {
  if (!object) return {};
  // Styles go on a copy, so drawing a preview leaves the document's object and its undo history
  // alone.
  const auto copy = object->copyAs<ECBaseObject>();
  if (!copy) return {};
  // A faded or disabled object would otherwise give a faint or empty preview of the style.
  copy->setOpacity(1);
  copy->setEnabled(true);
  // If nothing in the preset suits the copy, it keeps the object's own styles and the preview
  // shows those.
  applyToObject(copy);
  const auto d = ECCompositor::imageFromObject(copy, maximumSize, scale, 2, false, true, colorSpace);
  // Torn down after the image has been made, because the drawing still needs the copy.
  copy->teardown();
  return d ? d->createCGImageRef() : QImage();
}

// Previews the preset on a plain rectangle of 70 percent of the size, leaving room for shadows and
// glows. A size of 200 by 100 gives a 140 by 70 rectangle.
QImage ECFilterPreset::rectThumbnailWithContentsScale(double scale, const QSizeF& maximumSize, const QColorSpace& colorSpace) const {
  auto rect = std::make_shared<ECRectObject>();
  // isEmpty is true as soon as one side is zero or negative, and then the shape is laid out for
  // 100 by 100. The maximum size itself is passed on unchanged below.
  const QSizeF size = maximumSize.isEmpty() ? QSizeF(100, 100) : maximumSize;
  rect->setFrame(QRectF(QPointF(0, 0), size * 0.7));
  // Must precede the thumbnail call: applyToObject asks supportsBrush, and a shape needs its
  // outline to take a brush.
  if (m_brush) rect->setDrawsOutline(true);
  // Small previews keep the styles in proportion to the shape.
  rect->setEffectsScaling(std::min(size.width(), size.height()) / 100.0);
  return thumbnailWithObject(rect, scale, maximumSize, colorSpace);
}

// Like the rectangle preview, but on a square with rounded corners, so wide sizes do not stretch
// the sample: 200 by 100 gives a 70 by 70 shape, not 140 by 70.
QImage ECFilterPreset::sampleImageThumbnailWithContentsScale(double scale, const QSizeF& maximumSize, const QColorSpace& colorSpace) const {
  auto sample = std::make_shared<ECRectObject>();
  const QSizeF size = maximumSize.isEmpty() ? QSizeF(100, 100) : maximumSize;
  const double side = std::min(size.width(), size.height()) * 0.7;
  sample->setFrame(QRectF(0, 0, side, side));
  sample->setEdgeMode(1);
  sample->setCornerRadius(0.2);
  if (m_brush) sample->setDrawsOutline(true);
  // side is already 70 percent of the shorter edge, so dividing by 70 gives the same factor as in
  // rectThumbnailWithContentsScale: an edge of 50 gives 35 / 70 = 0.5.
  sample->setEffectsScaling(side / 70.0);
  return thumbnailWithObject(sample, scale, maximumSize, colorSpace);
}

// --- Catalogue ----------------------------------------------------------------------------------------------

struct ECBuiltInPresets {
  static QList<ECFilterPresetRef> make();
};

// Lists the built-ins in catalogue order, followed by the user's presets. The returned list is a
// copy, but the built-in presets in it are shared by all callers and must not be changed. User
// presets are new objects on each call.
QList<ECFilterPresetRef> ECFilterPreset::allFilterPresets() {
  static std::once_flag once;
  static QList<ECFilterPresetRef> builtIns;
  // call_once makes simultaneous first calls wait for one build. Names are translated during that
  // build, so they keep the language in force at that time.
  std::call_once(once, [] { builtIns = ECBuiltInPresets::make(); });
  QList<ECFilterPresetRef> out = builtIns;
  const QDir folder(urlForUserSavedFilterPresets().toLocalFile());
  // Sorting by name gives a steady order, but saved files have random names, so it follows neither
  // the preset's title nor its date.
  for (const QString& name : folder.entryList({QStringLiteral("*.") + fileExtension}, QDir::Files, QDir::Name)) {
    // A file that cannot be read is skipped without a message, so one damaged preset does not hide
    // the others.
    if (auto p = presetFromFile(folder.filePath(name))) out.append(p);
  }
  return out;
}

// Groups the presets that suit the whole selection into one map per category. A category without a
// suitable preset gets no entry.
QList<QVariantMap> ECFilterPreset::allFilterPresetsValidForObjects(const QList<ECRef<ECBaseObject>>& objects, bool withAllCategory) {
  // QMap iterates by ascending key, so the categories come out in sorting order without a separate
  // sort.
  QMap<int, QVariantMap> byOrder;
  QVariantList all;
  SuitabilityForObjects suitability(objects);
  for (const auto& p : allFilterPresets()) {
    if (!suitability.suits(*p)) continue;
    const int order = sortingOrderForCategory(p->categoryName());
    // operator[] creates an empty map the first time an order turns up, and the test below uses
    // that emptiness to fill in the header values once.
    QVariantMap& entry = byOrder[order];
    if (entry.isEmpty()) {
      entry = {{QStringLiteral("name"), p->localizedCategoryName()},
               {QStringLiteral("localizedCategoryName"), p->localizedCategoryName()},
               {QStringLiteral("categoryKey"), p->categoryName()},
               {QStringLiteral("sortingOrder"), order},
               {QStringLiteral("filterPresets"), QVariantList()}};
    }
    // value() hands back a copy of the list, so the grown list has to be put back into the entry
    // afterwards.
    QVariantList list = entry.value(QStringLiteral("filterPresets")).toList();
    list.append(ecVariantFromObject(p));
    entry.insert(QStringLiteral("filterPresets"), list);
    all.append(ecVariantFromObject(p));
  }
  QList<QVariantMap> out;
  // The combined entry goes in first, and its order of -1 keeps it ahead of Fills at 0 if a caller
  // sorts again. Its presets stay in catalogue order, so the members of one category need not be
  // neighbours.
  if (withAllCategory && !all.isEmpty()) {
    const QString name = ECLocalizedString(QStringLiteral("_PresetCategory_All"));
    out.append({{QStringLiteral("name"), name}, {QStringLiteral("localizedCategoryName"), name},
                {QStringLiteral("categoryKey"), QStringLiteral("All")}, {QStringLiteral("sortingOrder"), -1},
                {QStringLiteral("filterPresets"), all}});
  }
  for (const auto& e : byOrder) out.append(e);
  return out;
}

namespace {
// --- Style makers: each sets only the values the preset cares about; the rest keep their defaults. ------

void setValues(const ECObjectRef& object, const QVariantMap& values) {
  for (auto it = values.begin(); it != values.end(); ++it) object->setValueForKey(it.key(), it.value());
}

ECBaseFilterRef fill(const QColor& c) {
  auto f = std::make_shared<ECFillWithColorFilter>();
  f->setColor(c);
  return f;
}
// Replaces the steps of the filter's own gradient. The presets here list their positions in
// ascending order from 0 to 1.
ECBaseFilterRef gradientSteps(const QList<std::pair<double, QColor>>& steps, double angle, int type = ECGradientLinear) {
  auto f = std::make_shared<ECFillWithGradientFilter>();
  QList<ECGradientStepRef> list;
  for (const auto& [position, color] : steps) list.append(std::make_shared<ECGradientStep>(position, color));
  f->gradient()->setGradientSteps(list);
  f->setAngle(angle);
  f->setGradientType(type);
  return f;
}
ECBaseFilterRef gradient(const QColor& a, const QColor& b, double angle, int type = ECGradientLinear) {
  return gradientSteps({{0, a}, {1, b}}, angle, type);
}
// The dashes scale with the width, so the pattern looks alike at any thickness: a width of 4 gives
// dashes of 10 and gaps of 6.
ECBaseFilterRef stroke(const QColor& c, double width, int position = ECStrokeCentre, bool dashed = false) {
  auto f = std::make_shared<ECStrokeFilter>();
  f->setColor(c);
  f->setWidth(width);
  f->setStrokePosition(position);
  if (dashed) {
    auto d = std::make_shared<ECLineDashDescriptor>();
    d->setDashLengths({width * 2.5, width * 1.5});
    f->setLineDashDescriptor(d);
  }
  return f;
}
// Serves outer and inner shadows; F needs setColor, setOffset and setBlur. A blur of 0 is used for
// hard-edged, flat shadows.
template <typename F = ECShadowFilter> ECBaseFilterRef shadow(const QColor& c, const QPointF& offset, double blur) {
  auto f = std::make_shared<F>();
  f->setColor(c);
  f->setOffset(offset);
  f->setBlur(blur);
  return f;
}
ECBaseFilterRef innerShadow(const QColor& c, const QPointF& offset, double blur) { return shadow<ECInnerShadowFilter>(c, offset, blur); }
ECBaseFilterRef glow(const QColor& c, double radius) {
  auto f = std::make_shared<ECGlowFilter>();
  f->setColor(c);
  f->setRadius(radius);
  return f;
}
// For styles configured by property name. The keys must be those of F, and whatever is not listed
// keeps the default of F.
template <typename F> ECBaseFilterRef made(const QVariantMap& values) {
  auto f = std::make_shared<F>();
  setValues(f, values);
  return f;
}
ECBaseFilterRef doubleStroke(const QColor& c, double width, double gap) {
  return made<ECDoubleStrokeFilter>({{"color", c}, {"width", width}, {"gap", gap}});
}
ECBaseFilterRef outlineGlow(const QColor& c, double radius) { return made<ECOutlineGlowFilter>({{"color", c}, {"radius", radius}}); }
ECBaseFilterRef innerGlow(const QColor& c, double radius) { return made<ECInnerGlowFilter>({{"color", c}, {"radius", radius}}); }
ECBaseFilterRef bevel(double size, double depth, double lightAngle = 135) {
  return made<ECBevelFilter>({{"size", size}, {"depth", depth}, {"lightAngle", lightAngle}});
}
ECBaseFilterRef emboss(double size, double depth, double lightAngle = 135) {
  return made<ECEmbossFilter>({{"size", size}, {"depth", depth}, {"lightAngle", lightAngle}});
}
ECBaseFilterRef noise(double amount, int seed) { return made<ECNoiseFilter>({{"amount", amount}, {"seed", seed}}); }
ECBaseFilterRef longShadow(const QColor& c, double length, double angle) {
  return made<ECLongShadowFilter>({{"color", c}, {"length", length}, {"angle", angle}});
}
ECBaseFilterRef reflection(double opacity, double length, double gap) {
  return made<ECReflectionFilter>({{"opacity", opacity}, {"length", length}, {"gap", gap}});
}

// A material's light: direction (y down, towards the viewer is +z), strength, colour and softness.
struct Light {
  OVNormalValue normal;
  double intensity;
  QColor color;
  double softness;
};
ECShadedMaterialRef material(const QColor& base, double ambient, double specular, double shininess, const QList<Light>& lights) {
  auto m = std::make_shared<ECShadedMaterial>();
  setValues(m, {{"backgroundColor", base}, {"ambientIntensity", ambient}, {"specularIntensity", specular}, {"shininess", shininess}});
  QList<ECRef<ECShadedMaterialLight>> list;
  for (const Light& l : lights) {
    auto light = std::make_shared<ECShadedMaterialLight>();
    // The normal is a custom type without a direct conversion to QVariant, hence fromValue.
    setValues(light, {{"normal", QVariant::fromValue(l.normal)}, {"intensity", l.intensity}, {"lightColor", l.color}, {"softness", l.softness}});
    list.append(light);
  }
  // The lights are handed over as one finished list, replacing whatever list the material starts
  // with.
  m->setValueForKey(QStringLiteral("lights"), ecVariantFromObjectList(list));
  return m;
}
// Numbers go in by key, while the material needs the typed setter. The static cast holds because
// made has just created exactly this class.
ECBaseFilterRef materialFill(const ECShadedMaterialRef& m, double depth, double scale = 1) {
  auto f = made<ECShadedMaterialFilter>({{"depth", depth}, {"materialScale", scale}});
  std::static_pointer_cast<ECShadedMaterialFilter>(f)->setShadedMaterial(m);
  return f;
}
ECBaseFilterRef shadedBorder(const ECShadedMaterialRef& m, double width, double depth) {
  auto f = made<ECShadedBorderFilter>({{"depth", depth}, {"borderWidth", width}});
  std::static_pointer_cast<ECShadedBorderFilter>(f)->setShadedMaterial(m);
  return f;
}

// Motifs for the generated pattern fill (their own coordinates; only the shape counts).
QPainterPath starMotif(int points = 5, double inner = 0.45) {
  // Corners alternate between radius 1 and the inner radius, so five points make ten corners. The
  // first lies at -90 degrees, which is (0, -1), the top with y pointing down; the second lies 36
  // degrees on at radius 0.45.
  QPolygonF polygon;
  for (int i = 0; i < points * 2; ++i) {
    const double a = M_PI * i / points - M_PI / 2, r = i % 2 ? inner : 1;
    polygon << QPointF(r * std::cos(a), r * std::sin(a));
  }
  QPainterPath p;
  p.addPolygon(polygon);
  p.closeSubpath();
  return p;
}
// The last two curves mirror the first two with x negated and the points in reverse, so a change
// on one side needs its twin on the other. With y down, the tip is at (0, 0.35).
QPainterPath heartMotif() {
  QPainterPath p;
  p.moveTo(0, 0.35);
  p.cubicTo(-0.1, 0.25, -1, -0.2, -0.55, -0.7);
  p.cubicTo(-0.3, -0.95, 0, -0.75, 0, -0.5);
  p.cubicTo(0, -0.75, 0.3, -0.95, 0.55, -0.7);
  p.cubicTo(1, -0.2, 0.1, 0.25, 0, 0.35);
  p.closeSubpath();
  return p;
}
QPainterPath dotMotif() {
  QPainterPath p;
  p.addEllipse(QPointF(0, 0), 1, 1);
  return p;
}
QPainterPath plusMotif() {
  QPainterPath p;
  p.addRect(QRectF(-1, -0.3, 2, 0.6));
  p.addRect(QRectF(-0.3, -1, 0.6, 2));
  // Merges the two crossing bars into one outline. Under a painter path's default odd-even rule
  // their overlap in the middle would otherwise be a hole.
  return p.simplified();
}
QPainterPath diamondMotif() {
  QPainterPath p;
  p.addPolygon(QPolygonF({QPointF(0, -1), QPointF(0.6, 0), QPointF(0, 1), QPointF(-0.6, 0)}));
  p.closeSubpath();
  return p;
}
QPainterPath confettiMotif() {
  QPainterPath p;
  p.addRoundedRect(QRectF(-1, -0.25, 2, 0.5), 0.2, 0.2);
  return p;
}
QPainterPath ringMotif() {
  QPainterPath p;
  p.addEllipse(QPointF(0, 0), 1, 1);
  p.addEllipse(QPointF(0, 0), 0.55, 0.55);
  // Odd-even filling leaves the inner circle open, so the ring covers the band from radius 0.55 to
  // 1.
  p.setFillRule(Qt::OddEvenFill);
  return p;
}
ECBaseFilterRef motifFill(const QPainterPath& motif, const QColor& color, const QColor& background, double size, double spacing,
                          double rowOffset = 0.5, double rotation = 0) {
  auto f = std::make_shared<ECFillWithGeneratedPatternFilter>();
  // This is the pattern held by the filter, so the settings below act on the filter without being
  // handed back to it.
  const auto p = f->generatedPattern();
  p->setPathRef(motif);
  setValues(p, {{"motifSize", size}, {"spacing", spacing}, {"rowOffset", rowOffset}, {"motifRotation", rotation}, {"color", color},
                {"backgroundColor", background}});
  return f;
}

ECBaseFilterRef perspective(double horizontal, double vertical) {
  return made<ECPerspectiveDistorter>({{"horizontal", horizontal}, {"vertical", vertical}});
}
// A built-in path brush by its stable identifier ("builtin:<n>").
ECPathBrushRef builtInBrush(const QList<ECPathBrushRef>& brushes, int n) {
  // Searches by identifier and not by position, so the order of the brush list does not matter: 3
  // looks for "builtin:3". Returns null if there is none, and addBrush then leaves the preset out.
  const QString identifier = QStringLiteral("builtin:%1").arg(n);
  for (const auto& b : brushes) {
    if (b->fileIdentifier() == identifier) return b;
  }
  return nullptr;
}

ECBaseFilterRef flag(double amplitude, double waves) { return made<ECFlagDistorter>({{"amplitude", amplitude}, {"waves", waves}}); }
}  // namespace

// Builds the complete built-in catalogue; allFilterPresets calls it once. The order of the add
// calls matters twice: it fixes the numbers in the identifiers and the order inside each category.
QList<ECFilterPresetRef> ECBuiltInPresets::make() {
  QList<ECFilterPresetRef> out;
  QHash<QString, int> counts;
  // Identifiers count up per category in the order presets are added here: new presets of a category go
  // after its existing ones, so "builtin:<category>/<n>" keeps naming the same preset.
  auto add = [&](const char* category, const char* nameKey, const QList<ECBaseFilterRef>& filters, const ECBaseFilterRef& distorter = nullptr) {
    auto p = std::make_shared<ECFilterPreset>();
    p->m_category = QString::fromLatin1(category);
    // A category not seen before starts at 0 and is raised before use, so numbering begins at 1:
    // the first fill is "builtin:Fills/1".
    const int n = ++counts[p->m_category];
    p->m_fileIdentifier = QStringLiteral("builtin:%1/%2").arg(p->m_category).arg(n);
    p->m_name = ECLocalizedString(QString::fromLatin1(nameKey));
    // Stored without copying, unlike in setFilters: the styles are made for this one preset, and
    // applyToObject copies them later.
    p->m_filters = filters;
    p->m_distorter = distorter;
    out.append(p);
  };
  // The loops below share these pairs by index, so changing one recolours presets in several
  // categories. The Gradients loop runs to index 9 and needs all ten.
  const QList<std::pair<QColor, QColor>> palette = {
      {QColor(0xff, 0x5f, 0x6d), QColor(0xff, 0xc3, 0x71)}, {QColor(0x21, 0x93, 0xb0), QColor(0x6d, 0xd5, 0xed)},
      {QColor(0x8e, 0x2d, 0xe2), QColor(0x4a, 0x00, 0xe0)}, {QColor(0x11, 0x99, 0x8e), QColor(0x38, 0xef, 0x7d)},
      {QColor(0xfc, 0x46, 0x6b), QColor(0x3f, 0x5e, 0xfb)}, {QColor(0xf7, 0x97, 0x1e), QColor(0xff, 0xd2, 0x00)},
      {QColor(0x23, 0x25, 0x26), QColor(0x41, 0x43, 0x45)}, {QColor(0xee, 0x9c, 0xa7), QColor(0xff, 0xdd, 0xe1)},
      {QColor(0x00, 0x4e, 0x92), QColor(0x00, 0x04, 0x28)}, {QColor(0xb9, 0x93, 0xd6), QColor(0x8c, 0xa6, 0xdb)}};
  const QColor ink(0x1f, 0x2a, 0x44);
  // The steep fall from light at 0.46 to dark at 0.5 draws the sharp horizon line that makes the
  // gradient look like polished metal.
  const QList<std::pair<double, QColor>> chromeSteps = {{0, QColor(0xf4, 0xf6, 0xf9)}, {0.46, QColor(0xc5, 0xcb, 0xd3)}, {0.5, QColor(0x5f, 0x67, 0x73)},
                                                       {0.66, QColor(0x9d, 0xa5, 0xb1)}, {1, QColor(0xf0, 0xf3, 0xf7)}};

  // --- The first catalogue, generated from the palette -----------------------------------------------------
  const char* fillNames[] = {"_Preset_Coral", "_Preset_Lagoon", "_Preset_Violet", "_Preset_Teal",
                             "_Preset_Raspberry", "_Preset_Tangerine", "_Preset_Charcoal", "_Preset_Blush"};
  for (int i = 0; i < 8; ++i) add("Fills", fillNames[i], {fill(palette[i].first)});
  const char* gradientNames[] = {"_Preset_Sunset", "_Preset_SkyFade", "_Preset_PurpleHaze", "_Preset_EmeraldSweep", "_Preset_Electric",
                                 "_Preset_Mango", "_Preset_Graphite", "_Preset_Blossom", "_Preset_DeepSea", "_Preset_LavenderGlow"};
  // Odd entries turn to -90 degrees. The type follows i % 5: entries 4 and 9 are radial, 3 and 8
  // angular, the others linear.
  for (int i = 0; i < 10; ++i) add("Gradients", gradientNames[i], {gradient(palette[i].first, palette[i].second, i % 2 ? -90 : 0, i % 5 == 4 ? ECGradientRadial : i % 5 == 3 ? ECGradientAngular : ECGradientLinear)});
  const char* outlineNames[] = {"_Preset_PeachInline", "_Preset_SkyInk", "_Preset_IndigoRim", "_Preset_MintInk",
                                "_Preset_PeriwinkleInline", "_Preset_Stitched", "_Preset_SlateRim", "_Preset_BlushInk"};
  for (int i = 0; i < 8; ++i) {
    // Widths run 2, 4, 6, 8 and repeat, while positions cycle through 0, 1, 2. Entry 5 is the
    // dashed one: ink colour, width 2 + 1 * 2 = 4, position 2. Even entries take their own palette
    // colour, darkened by a factor of 1.4.
    add("Outlines", outlineNames[i], {fill(palette[i].second), stroke(i % 2 ? ink : palette[i].first.darker(140), 2 + i % 4 * 2, i % 3, i == 5)});
  }
  const char* shadowNames[] = {"_Preset_SoftShadow", "_Preset_LiftedShadow", "_Preset_FloatingShadow", "_Preset_HeavyShadow",
                               "_Preset_LongShadow", "_Preset_LongerShadow", "_Preset_InsetShadow", "_Preset_DarkInset"};
  for (int i = 0; i < 8; ++i) {
    ECBaseFilterRef s;
    // Grows stronger with the index: entry 0 has alpha 90, offset (2, 3) and blur 3, while entry 3
    // has alpha 180, offset (5, 6) and blur 12.
    if (i < 4) s = shadow(QColor(0, 0, 0, 90 + i * 30), QPointF(2 + i, 3 + i), 3 + i * 3);
    else if (i < 6) {
      auto l = std::make_shared<ECLongShadowFilter>();
      // Entry 4 gets length 30 and entry 5 gets 60.
      l->setLength(30 + (i - 4) * 30);
      s = l;
    } else {
      // The last two keep the default inner shadow and differ just in their gradient colours.
      s = std::make_shared<ECInnerShadowFilter>();
    }
    add("Shadows", shadowNames[i], {gradient(palette[i].first, palette[i].second, 0), s});
  }
  const char* glowNames[] = {"_Preset_EmberGlow", "_Preset_AquaGlow", "_Preset_UltravioletGlow", "_Preset_JadeGlow",
                             "_Preset_RoseGlow", "_Preset_AmberGlow", "_Preset_SmokeGlow", "_Preset_PinkGlow"};
  // A dark fill common to all lets the coloured edge and glow stand out. The radius grows from 8
  // to 22.
  for (int i = 0; i < 8; ++i) add("Glows", glowNames[i], {fill(QColor(0x14, 0x14, 0x24)), stroke(palette[i].second, 2), glow(palette[i].first, 8 + i * 2)});
  const char* reliefNames[] = {"_Preset_PeachBevel", "_Preset_AquaBevel", "_Preset_IndigoBevel", "_Preset_MintBevel",
                               "_Preset_DuskBevel", "_Preset_HoneyBevel", "_Preset_SlateBevel", "_Preset_CandyBevel"};
  for (int i = 0; i < 8; ++i) {
    auto b = std::make_shared<ECBevelFilter>();
    // Depth rises from 0.4 to 0.89 over the eight presets. The gradient below runs from the second
    // colour to the first, opposite to the Shadows presets.
    b->setDepth(0.4 + i * 0.07);
    add("Relief", reliefNames[i], {gradient(palette[i].second, palette[i].first, 0), b, shadow(QColor(0, 0, 0, 110), QPointF(0, 3), 4)});
  }
  const char* effectNames[] = {"_Preset_GrainyRose", "_Preset_GrainyGold", "_Preset_GrainyNight",
                               "_Preset_MultiplyMint", "_Preset_ScreenRose", "_Preset_OverlayGold"};
  for (int i = 0; i < 6; ++i) {
    auto blend = std::make_shared<ECBlendFilter>();
    blend->setBlendMode(i % 3);
    // The first three put grain over the gradients of pairs 4 to 6. The other three use plain
    // fills of pairs 3 to 5, with blend modes 0, 1 and 2 from i % 3.
    if (i < 3) add("Effects", effectNames[i], {gradient(palette[i + 4].first, palette[i + 4].second, -90), std::make_shared<ECNoiseFilter>()});
    else add("Effects", effectNames[i], {fill(palette[i].first), blend});
  }
  // Factories instead of finished objects, so each preset receives a distorter of its own. The
  // loop below runs over this list, so distortNames needs a name for each entry.
  const QList<std::function<ECBaseFilterRef()>> distorters = {
      [] { return std::make_shared<ECArcDistorter>(); }, [] { return std::make_shared<ECWaveDistorter>(); },
      [] { return std::make_shared<ECTaperDistorter>(); }, [] { return std::make_shared<ECBulgeDistorter>(); },
      [] { return std::make_shared<ECTwistDistorter>(); }, [] {
        auto a = std::make_shared<ECArcDistorter>();
        a->setBend(-0.5);
        return a;
      }};
  const char* distortNames[] = {"_Preset_ArchUp", "_Preset_Wave", "_Preset_Taper", "_Preset_Bulge", "_Preset_Twist", "_Preset_ArchDown"};
  for (int i = 0; i < distorters.size(); ++i) add("Distort", distortNames[i], {gradient(palette[i].first, palette[i].second, -90)}, distorters[i]());
  const auto patterns = ECPattern::allPatternPresets();
  // The second condition also covers an empty pattern list, where the remainder below would divide
  // by zero.
  for (int i = 0; i < 4 && i < patterns.size(); ++i) {
    auto p = std::make_shared<ECFillWithPatternFilter>();
    // Takes every other pattern and wraps round: eight patterns give 0, 2, 4, 6, and five give 0,
    // 2, 4, 1.
    p->setPattern(patterns[i * 2 % patterns.size()]);
    add("Backgrounds", "_Preset_PatternBackground", {p});
    // Replaces the name that add has just set, so that the translated text can carry the running
    // number from 1 to 4.
    out.last()->m_name = ECLocalizedString(QStringLiteral("_Preset_PatternBackground")).arg(i + 1);
  }
  add("Backgrounds", "_Preset_MorningMist", {gradient(QColor(0xf5, 0xf7, 0xfa), QColor(0xc3, 0xcf, 0xe2), 0)});

  // --- Later kinds: multi-stop gradients, motif patterns, materials, double outlines, glows along and inside
  // the edge, emboss, grain, reflections, long shadows and the perspective and flag distorters. -------------
  add("Gradients", "_Preset_Chrome", {gradientSteps(chromeSteps, 0)});
  add("Gradients", "_Preset_GoldFoil",
      {gradientSteps({{0, QColor(0xfc, 0xec, 0xb0)}, {0.3, QColor(0xd4, 0xa1, 0x37)}, {0.52, QColor(0xff, 0xf2, 0xbe)},
                      {0.75, QColor(0xb0, 0x7d, 0x24)}, {1, QColor(0xf2, 0xd2, 0x74)}}, -60)});
  add("Gradients", "_Preset_Rainbow",
      {gradientSteps({{0, QColor(0xff, 0x3b, 0x5c)}, {0.2, QColor(0xff, 0x9f, 0x1c)}, {0.4, QColor(0xff, 0xe1, 0x4d)},
                      {0.6, QColor(0x3d, 0xdc, 0x84)}, {0.8, QColor(0x3a, 0x86, 0xff)}, {1, QColor(0x83, 0x38, 0xec)}}, 0)});
  // The first and last steps have the same colour, so the angular sweep closes without a visible
  // seam.
  add("Gradients", "_Preset_Holographic",
      {gradientSteps({{0, QColor(0xff, 0xc8, 0xe4)}, {0.25, QColor(0xb8, 0xec, 0xff)}, {0.5, QColor(0xdc, 0xc8, 0xff)},
                      {0.75, QColor(0xff, 0xf1, 0xb0)}, {1, QColor(0xff, 0xc8, 0xe4)}}, 0, ECGradientAngular)});
  add("Gradients", "_Preset_Sunrise",
      {gradientSteps({{0, QColor(0xff, 0xf3, 0xb0)}, {0.45, QColor(0xff, 0x9a, 0x44)}, {1, QColor(0xd7, 0x38, 0x5e)}}, 0, ECGradientRadial)});
  add("Gradients", "_Preset_Twilight",
      {gradientSteps({{0, QColor(0x0f, 0x20, 0x27)}, {0.5, QColor(0x20, 0x3a, 0x43)}, {1, QColor(0x2c, 0x53, 0x64)}}, 0)});

  // Light pattern grounds get an edge in the motif's colour, so they read on light canvases too.
  add("Patterns", "_Preset_PolkaDots", {motifFill(dotMotif(), Qt::white, QColor(0xff, 0x5f, 0x6d), 7, 0.8)});
  add("Patterns", "_Preset_StarryNight", {motifFill(starMotif(), QColor(0xff, 0xd5, 0x4a), QColor(0x14, 0x21, 0x3d), 8, 0.9)});
  add("Patterns", "_Preset_Sweethearts",
      {motifFill(heartMotif(), QColor(0xff, 0x4d, 0x79), QColor(0xff, 0xe3, 0xea), 8, 0.5), stroke(QColor(0xff, 0x4d, 0x79), 1.5, ECStrokeInside)});
  add("Patterns", "_Preset_PlusGrid",
      {motifFill(plusMotif(), QColor(0x2a, 0x9d, 0x8f), QColor(0xe6, 0xf4, 0xf1), 6, 0.9, 0), stroke(QColor(0x2a, 0x9d, 0x8f), 1.5, ECStrokeInside)});
  add("Patterns", "_Preset_Harlequin", {motifFill(diamondMotif(), QColor(0x26, 0x46, 0x53), QColor(0xe9, 0xc4, 0x6a), 11, 0.1)});
  add("Patterns", "_Preset_Confetti",
      {motifFill(confettiMotif(), QColor(0xff, 0x8c, 0x1a), QColor(0xff, 0xf6, 0xe5), 7, 1.0, 0.35, 35), stroke(QColor(0xff, 0x8c, 0x1a), 1.5, ECStrokeInside)});
  add("Patterns", "_Preset_Rings", {motifFill(ringMotif(), QColor(0xd8, 0xf0, 0xff), QColor(0x1d, 0x6f, 0xa3), 8, 0.4)});

  // With y down, negative x and y place the light at the upper left, and positive z brings it to
  // the viewer's side. The vectors are about one unit long.
  const OVNormalValue upperLeft{-0.5f, -0.6f, 0.62f}, lowerRight{0.6f, 0.5f, 0.6f}, below{0, 0.8f, 0.6f};
  // Shared by the Gold and GoldRim presets, so a change here shows in both; chrome below is shared
  // by ChromeMaterial and SteelPlate in the same way.
  const auto gold = material(QColor(0xd9, 0xa5, 0x21), 0.35, 0.9, 0.55,
                             {{upperLeft, 1.0, QColor(0xff, 0xf3, 0xd0), 0.2}, {lowerRight, 0.45, QColor(0xff, 0x9a, 0x3c), 0.5}});
  // Chrome's lights graze the surface: flat tops stay dark and the slopes catch bright, sharp highlights.
  const auto chrome = material(QColor(0x9a, 0xa3, 0xad), 0.25, 1.0, 0.85,
                               {{{-0.7f, -0.7f, 0.25f}, 1.2, Qt::white, 0.1}, {{0.2f, -0.9f, 0.3f}, 0.6, QColor(0xcf, 0xe3, 0xff), 0.3},
                                {{0.3f, 0.9f, 0.3f}, 0.5, QColor(0x8a, 0x70, 0x58), 0.5}});
  add("Materials", "_Preset_Gold", {materialFill(gold, 0.7), shadow(QColor(0x5a, 0x3a, 0, 110), QPointF(0, 3), 5)});
  // The face is a plain gradient with the chrome steps, and the shaded material is used for the
  // border alone.
  add("Materials", "_Preset_ChromeMaterial", {gradientSteps(chromeSteps, 0), shadedBorder(chrome, 5, 0.8), shadow(QColor(0, 0, 0, 100), QPointF(0, 3), 5)});
  add("Materials", "_Preset_Copper",
      {materialFill(material(QColor(0xb8, 0x69, 0x3d), 0.35, 0.8, 0.5,
                             {{upperLeft, 1.0, QColor(0xff, 0xe0, 0xc8), 0.25}, {lowerRight, 0.5, QColor(0xff, 0x7a, 0x45), 0.5}}),
                    0.65),
       shadow(QColor(0x50, 0x20, 0, 100), QPointF(0, 3), 5)});
  add("Materials", "_Preset_RubyPlastic",
      {materialFill(material(QColor(0xd3, 0x14, 0x3a), 0.45, 0.85, 0.75,
                             {{upperLeft, 1.0, Qt::white, 0.15}, {lowerRight, 0.35, QColor(0xff, 0x9e, 0xb5), 0.6}}),
                    0.6, 1.4),
       shadow(QColor(0x60, 0, 0x10, 100), QPointF(0, 3), 5)});
  add("Materials", "_Preset_Jade",
      {materialFill(material(QColor(0x2e, 0x9e, 0x6e), 0.45, 0.5, 0.4,
                             {{upperLeft, 0.9, QColor(0xe8, 0xff, 0xf2), 0.35}, {lowerRight, 0.5, QColor(0x7f, 0xff, 0xd4), 0.6}}),
                    0.5, 1.6),
       shadow(QColor(0, 0x30, 0x18, 100), QPointF(0, 3), 5)});
  add("Materials", "_Preset_Ice",
      {materialFill(material(QColor(0x5f, 0xb4, 0xf0), 0.4, 0.9, 0.8,
                             {{upperLeft, 0.8, Qt::white, 0.1}, {below, 0.5, QColor(0xc8, 0xec, 0xff), 0.5}}),
                    0.55, 0.7),
       innerGlow(QColor(255, 255, 255, 190), 4), shadow(QColor(0x10, 0x40, 0x70, 80), QPointF(0, 3), 5)});
  add("Materials", "_Preset_GoldRim", {fill(QColor(0x1b, 0x1b, 0x2f)), shadedBorder(gold, 7, 0.7), shadow(QColor(0, 0, 0, 110), QPointF(0, 3), 5)});
  add("Materials", "_Preset_SteelPlate",
      {gradient(QColor(0x6c, 0x75, 0x80), QColor(0x3c, 0x43, 0x4c), 0), shadedBorder(chrome, 6, 0.8), noise(0.08, 11),
       shadow(QColor(0, 0, 0, 100), QPointF(0, 3), 5)});

  add("Outlines", "_Preset_Sticker", {fill(QColor(0x3a, 0x86, 0xff)), stroke(Qt::white, 9, ECStrokeOutside), shadow(QColor(0, 0, 0, 90), QPointF(0, 3), 5)});
  add("Outlines", "_Preset_DoubleSticker",
      {fill(QColor(0xff, 0xbe, 0x0b)), stroke(Qt::white, 12, ECStrokeOutside), doubleStroke(ink, 1.5, 4), shadow(QColor(0, 0, 0, 80), QPointF(0, 3), 5)});
  add("Outlines", "_Preset_RetroInline", {fill(QColor(0xe6, 0x39, 0x46)), doubleStroke(QColor(0xf1, 0xfa, 0xee), 1.2, 3.5)});
  // With blur 0 and an opaque colour, the shadow becomes a solid copy shifted by 5 in both
  // directions.
  add("Outlines", "_Preset_Comic", {fill(QColor(0xff, 0xd6, 0x0a)), stroke(QColor(0x11, 0x11, 0x11), 5), shadow(QColor(0x11, 0x11, 0x11), QPointF(5, 5), 0)});
  // Two outside strokes, the narrower on top: a cream band ringed in gold.
  add("Outlines", "_Preset_Badge", {fill(QColor(0x0b, 0x3d, 0x91)), stroke(QColor(0xd9, 0xa5, 0x21), 7, ECStrokeOutside), stroke(QColor(0xfb, 0xf3, 0xdc), 4, ECStrokeOutside)});

  add("Shadows", "_Preset_RetroExtrude", {fill(QColor(0xff, 0xd1, 0x66)), stroke(QColor(0x26, 0x46, 0x53), 2), longShadow(QColor(0xef, 0x47, 0x6f), 12, 45)});
  add("Shadows", "_Preset_TealLongShadow", {fill(QColor(0x2a, 0x9d, 0x8f)), longShadow(QColor(0, 0, 0, 55), 60, 45)});
  add("Shadows", "_Preset_FlatLongShadow", {fill(QColor(0xf4, 0xa2, 0x61)), longShadow(QColor(0x3d, 0x1a, 0, 60), 45, 135)});
  add("Shadows", "_Preset_LiftedPaper",
      {fill(QColor(0xfd, 0xfd, 0xfb)), shadow(QColor(0, 0, 0, 70), QPointF(0, 10), 14), shadow(QColor(0, 0, 0, 60), QPointF(0, 1), 2)});
  // Two hard shadows, the second shifted twice as far, look like two more sheets lying underneath.
  add("Shadows", "_Preset_Stacked", {fill(QColor(0xff, 0x6b, 0x6b)), shadow(QColor(0x4e, 0xcd, 0xc4), QPointF(6, 6), 0), shadow(QColor(0x1a, 0x53, 0x5c), QPointF(12, 12), 0)});

  // One recipe for the three neon presets: a pale core, a stroke in the tube colour, a tight glow
  // along the edge and a wide one around it.
  auto neon = [&](const char* name, const QColor& core, const QColor& tube) {
    QColor halo = tube;
    // Just the wide glow is made translucent; halo is a copy, so the stroke and the edge glow keep
    // the full tube colour.
    halo.setAlpha(150);
    add("Glows", name, {fill(core), stroke(tube, 2.5), outlineGlow(tube, 4), glow(halo, 14)});
  };
  neon("_Preset_NeonPink", QColor(0xff, 0xe0, 0xf6), QColor(0xff, 0x2b, 0xd6));
  neon("_Preset_NeonCyan", QColor(0xe0, 0xfd, 0xff), QColor(0x00, 0xd9, 0xff));
  neon("_Preset_NeonLime", QColor(0xf2, 0xff, 0xd9), QColor(0x6d, 0xf0, 0x2a));
  add("Glows", "_Preset_InnerLight", {gradient(QColor(0xff, 0x5e, 0x62), QColor(0xff, 0xb3, 0x47), 0), innerGlow(QColor(0xff, 0xf4, 0xc2, 230), 5)});
  add("Glows", "_Preset_Lava", {fill(QColor(0x3b, 0x0a, 0x0a)), innerGlow(QColor(0xff, 0x6a, 0x00, 240), 6), glow(QColor(0xff, 0x3d, 0x00, 170), 10)});
  add("Glows", "_Preset_Halo", {fill(QColor(0xff, 0xfb, 0xeb)), outlineGlow(QColor(0xff, 0xb7, 0x1c, 230), 3), glow(QColor(0xff, 0xd5, 0x6a, 210), 16)});
  add("Glows", "_Preset_Frost", {fill(QColor(0x8c, 0xcb, 0xf5)), innerGlow(QColor(255, 255, 255, 230), 4), glow(QColor(0x9f, 0xdc, 0xff, 200), 8)});

  add("Relief", "_Preset_EmbossedPaper", {fill(QColor(0xf3, 0xef, 0xe6)), noise(0.08, 3), emboss(3, 0.65)});
  add("Relief", "_Preset_Letterpress",
      {fill(QColor(0x4a, 0x4e, 0x69)), innerShadow(QColor(0, 0, 0, 220), QPointF(1, 3), 4), shadow(QColor(255, 255, 255, 230), QPointF(0, 1.5), 0.5)});
  add("Relief", "_Preset_PressedMetal", {gradient(QColor(0xdd, 0xe2, 0xe8), QColor(0x9a, 0xa5, 0xb1), 0), emboss(4, 0.7), noise(0.06, 5)});
  add("Relief", "_Preset_CarvedStone", {fill(QColor(0x8d, 0x8a, 0x84)), noise(0.35, 9), emboss(5, 0.8), innerShadow(QColor(0, 0, 0, 90), QPointF(1, 2), 4)});
  add("Relief", "_Preset_PuffyCandy", {gradient(QColor(0xff, 0x8f, 0xab), QColor(0xfb, 0x6f, 0x92), 0), bevel(14, 0.8), shadow(QColor(0x80, 0x10, 0x40, 90), QPointF(0, 4), 6)});
  add("Relief", "_Preset_BevelledGold",
      {gradientSteps({{0, QColor(0xf9, 0xe0, 0x8b)}, {0.5, QColor(0xd4, 0xa1, 0x37)}, {1, QColor(0x9c, 0x6b, 0x1c)}}, 0), bevel(5, 0.8),
       shadow(QColor(0x40, 0x28, 0, 120), QPointF(0, 3), 4)});

  add("Effects", "_Preset_FilmGrain", {gradient(QColor(0x35, 0x5c, 0x7d), QColor(0xc0, 0x6c, 0x84), 0), noise(0.14, 21)});
  add("Effects", "_Preset_Risograph", {fill(QColor(0xff, 0x48, 0xb0)), noise(0.5, 7)});
  add("Effects", "_Preset_MirrorFloor", {gradient(QColor(0x3a, 0x86, 0xff), QColor(0x83, 0x38, 0xec), 0), reflection(0.4, 0.5, 2)});
  add("Effects", "_Preset_Glass",
      {gradient(QColor(0xcf, 0xeb, 0xff, 210), QColor(0x7f, 0xc3, 0xf5, 140), 0), innerGlow(QColor(255, 255, 255, 210), 6),
       stroke(QColor(255, 255, 255, 220), 1.5, ECStrokeInside), shadow(QColor(0x10, 0x30, 0x60, 60), QPointF(0, 4), 8)});
  add("Effects", "_Preset_GlossyReflection",
      {gradient(QColor(0xff, 0x5f, 0x6d), QColor(0xff, 0xc3, 0x71), 0), bevel(6, 0.6), reflection(0.35, 0.45, 3)});

  add("Distort", "_Preset_PerspectiveBack", {gradient(QColor(0xff, 0xd2, 0x00), QColor(0xf7, 0x97, 0x1e), 0), shadow(QColor(0x60, 0x30, 0, 90), QPointF(0, 4), 5)},
      perspective(0.5, 0));
  add("Distort", "_Preset_PerspectiveSide", {gradient(QColor(0x21, 0x93, 0xb0), QColor(0x6d, 0xd5, 0xed), 0)}, perspective(0, -0.45));
  add("Distort", "_Preset_WavingFlag", {gradient(QColor(0xe6, 0x39, 0x46), QColor(0xb0, 0x1e, 0x2e), 0), shadow(QColor(0, 0, 0, 80), QPointF(0, 4), 5)},
      flag(0.12, 1.5));
  add("Distort", "_Preset_WindyFlag", {gradient(QColor(0x11, 0x99, 0x8e), QColor(0x38, 0xef, 0x7d), 0)}, flag(0.18, 2));

  // Brush presets lay a built-in brush along the stroke line of lines, paths and outlined shapes.
  const auto brushes = ECPathBrush::allPresetBrushes();
  // Looks the brush up before calling add, because add already takes a number and appends to the
  // list. If a brush is missing, its preset is left out as a whole and the following ones move up
  // by one.
  auto addBrush = [&](const char* name, int brush, double width, const QList<ECBaseFilterRef>& filters) {
    const auto b = builtInBrush(brushes, brush);
    if (!b) return;
    add("Brushes", name, filters);
    // add has just appended the preset, so last() is the right one; setBrush gives it its own copy
    // of the shared brush.
    out.last()->setBrush(b, width);
  };
  // The values are the numbers in the brushes' identifiers: Rope is 3 and stands for "builtin:3",
  // Beads is 9 for "builtin:9". Inserting or moving a name here would pick other brushes.
  enum { Ink = 0, Dots, Pills, Rope, DoubleLine, Chevrons, Stitches, DryBrush, Wave, Beads };
  addBrush("_Preset_InkBrush", Ink, 9, {fill(ink)});
  addBrush("_Preset_GoldDryBrush", DryBrush, 12,
           {gradientSteps({{0, QColor(0xf9, 0xe0, 0x8b)}, {0.5, QColor(0xd4, 0xa1, 0x37)}, {1, QColor(0x9c, 0x6b, 0x1c)}}, 0),
            shadow(QColor(0x40, 0x28, 0, 90), QPointF(0, 2), 3)});
  addBrush("_Preset_Rope", Rope, 8, {fill(QColor(0xc8, 0x9b, 0x5c)), bevel(2, 0.6), shadow(QColor(0x3a, 0x26, 0x10, 110), QPointF(0, 2), 2)});
  addBrush("_Preset_PearlString", Beads, 9, {materialFill(material(QColor(0xe6, 0xdc, 0xd2), 0.5, 0.9, 0.7,
                                                                   {{upperLeft, 0.8, Qt::white, 0.2}, {lowerRight, 0.4, QColor(0xff, 0xd6, 0xe8), 0.5}}),
                                                          0.7, 0.4),
                                         shadow(QColor(0x50, 0x40, 0x40, 90), QPointF(0, 1.5), 2)});
  addBrush("_Preset_NeonWave", Wave, 8, {fill(QColor(0xe0, 0xfd, 0xff)), outlineGlow(QColor(0x00, 0xd9, 0xff), 3), glow(QColor(0x00, 0xd9, 0xff, 150), 8)});
  addBrush("_Preset_Stitching", Stitches, 6, {fill(QColor(0x26, 0x46, 0x53))});
  addBrush("_Preset_ChevronTrim", Chevrons, 10, {gradient(QColor(0x2a, 0x9d, 0x8f), QColor(0x26, 0x46, 0x53), 0)});
  addBrush("_Preset_CandyPills", Pills, 9, {gradient(QColor(0xff, 0x8f, 0xab), QColor(0xfb, 0x6f, 0x92), 0), bevel(3, 0.7)});
  addBrush("_Preset_RailLine", DoubleLine, 8, {fill(QColor(0x3d, 0x40, 0x5b))});
  addBrush("_Preset_ConfettiDots", Dots, 7, {gradientSteps({{0, QColor(0xff, 0x3b, 0x5c)}, {0.5, QColor(0xff, 0xe1, 0x4d)}, {1, QColor(0x3a, 0x86, 0xff)}}, -90)});

  // Added at the end so that the earlier backgrounds keep their numbers. The spacing of 2.2,
  // against 0.9 for StarryNight, scatters the stars more thinly.
  add("Backgrounds", "_Preset_StarrySky", {motifFill(starMotif(), QColor(0xff, 0xf3, 0xb0), QColor(0x0b, 0x1d, 0x3a), 7, 2.2)});
  add("Backgrounds", "_Preset_SoftGrain", {gradient(QColor(0xfd, 0xfb, 0xfb), QColor(0xe4, 0xe8, 0xee), 0), noise(0.07, 13)});
  add("Backgrounds", "_Preset_PeachDots", {motifFill(dotMotif(), QColor(255, 255, 255, 130), QColor(0xff, 0xb4, 0xa2), 8, 1.4)});
  return out;
}
