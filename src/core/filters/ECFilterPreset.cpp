#include "ECFilterPreset.h"

#include "ECArchiveCoder.h"
#include "ECBaseObject.h"
#include "ECCompositor.h"
#include "ECDistorters.h"
#include "ECEffectFilters.h"
#include "ECFillFilters.h"
#include "ECLocalized.h"
#include "ECLogging.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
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
#include <QSaveFile>
#include <QUuid>
#include <mutex>

#include "ECRectObject.h"

namespace {
constexpr qint64 maxPresetBytes = 64LL * 1024 * 1024;
constexpr int maxPresetFilters = 64;
const QString formatName = QStringLiteral("EmbloraFilterPreset");

struct CategoryInfo {
  const char* key;
  int order;
};
const CategoryInfo categories[] = {{"Fills", 0},   {"Gradients", 1}, {"Outlines", 2}, {"Shadows", 3},     {"Glows", 4},
                                   {"Relief", 5},  {"Effects", 6},   {"Distort", 7},  {"Backgrounds", 8}, {"My Presets", 9}};

int sortingOrderForCategory(const QString& key) {
  for (const auto& c : categories) {
    if (key == QLatin1String(c.key)) return c.order;
  }
  return 100;
}
}  // namespace

const ECClassInfo& ECFilterPreset::staticClassInfo() {
  using P = ECFilterPreset;
  static const ECClassInfo* info = ECClassBuilder<P>("ECFilterPreset", &ECObject::staticClassInfo())
                                       .factory([] { return std::make_shared<P>(); })
                                       .computed<QString>("name", [](const P& p) { return p.m_name; })
                                       .computed<QString>("categoryName", [](const P& p) { return p.m_category; })
                                       .build();
  return *info;
}

QUrl ECFilterPreset::urlForUserSavedFilterPresets() {
  return QUrl::fromLocalFile(ECPreferenceController::dataRootPath() + QStringLiteral("/Filter Presets/My Presets/"));
}

QString ECFilterPreset::localizedCategoryName() const {
  return ECLocalizedString(QStringLiteral("_PresetCategory_") + QString(m_category).remove(QLatin1Char(' ')));
}

void ECFilterPreset::setFilters(const QList<ECBaseFilterRef>& filters, const ECBaseFilterRef& distorter) {
  m_filters.clear();
  for (const auto& f : filters) {
    if (f && !ECBaseFilter::isDistorterClass(f->classInfo())) m_filters.append(f->copyFilter());
  }
  m_distorter = distorter && ECBaseFilter::isDistorterClass(distorter->classInfo()) ? distorter->copyFilter() : nullptr;
}

bool ECFilterPreset::isValidForObjects(const QList<ECRef<ECBaseObject>>& objects) const {
  for (const auto& o : objects) {
    if (!o) return false;
    for (const auto& f : m_filters) {
      if (!o->supportsFilterClass(f->classInfo()) || !ECBaseFilter::isValidForObject(f->classInfo(), o.get(), nullptr)) return false;
    }
    if (m_distorter && !o->supportsFilterClass(m_distorter->classInfo())) return false;
  }
  return true;
}

void ECFilterPreset::applyToObject(const ECRef<ECBaseObject>& object) const {
  if (!object) return;
  ECObjectList list;
  for (const auto& f : m_filters) {
    if (object->supportsFilterClass(f->classInfo()) && ECBaseFilter::isValidForObject(f->classInfo(), object.get(), nullptr)) {
      list.append(f->copyFilter());
    }
  }
  const bool distort = m_distorter && object->supportsFilterClass(m_distorter->classInfo());
  // Nothing suits the object: it keeps the styles it has rather than losing them.
  if (list.isEmpty() && !distort) return;
  const auto container = object->objectsContainerRef();
  ECUndoGroupGuard group(container ? container->undoManager() : nullptr);
  object->setFilters(list);
  for (const auto& f : list) std::static_pointer_cast<ECBaseFilter>(f)->setObject(object.get());
  if (object->supportsDistorter()) object->setDistorter(distort ? m_distorter->copyFilter() : nullptr);
}

ECFilterPresetRef ECFilterPreset::presetFromObjectFilters(const ECBaseObject* object) {
  if (!object || (object->filters().isEmpty() && !object->distorter())) return nullptr;
  auto preset = std::make_shared<ECFilterPreset>();
  preset->setFilters(object->typedFilters(), object->distorter());
  preset->m_name = object->userName().isEmpty() ? object->displayName() : object->userName();
  preset->m_fileIdentifier = QStringLiteral("unsaved:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  return preset;
}

// --- Data ---------------------------------------------------------------------------------------------------

QByteArray ECFilterPreset::encodedData() const {
  ECArchiveWriter writer;
  QJsonArray filters;
  for (const auto& f : m_filters) filters.append(writer.encodeObject(*f));
  QJsonObject root{{QStringLiteral("format"), formatName}, {QStringLiteral("version"), 1}, {QStringLiteral("name"), m_name},
                   {QStringLiteral("filters"), filters}};
  if (m_distorter) root.insert(QStringLiteral("distorter"), writer.encodeObject(*m_distorter));
  QJsonObject resources;
  for (const auto& e : writer.resourceEntries()) resources.insert(e.name, QString::fromLatin1(e.data.toBase64()));
  root.insert(QStringLiteral("resources"), resources);
  return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

ECFilterPresetRef ECFilterPreset::presetFromData(const QByteArray& data, ECError* error) {
  auto refuse = [error](const QString& why) {
    ecSetError(error, ECError::make(QStringLiteral("ECFilterPreset"), 1, ECLocalizedString(QStringLiteral("_FilterPreset_Unreadable")), why));
    return ECFilterPresetRef();
  };
  if (data.isEmpty() || data.size() > maxPresetBytes) return refuse(QStringLiteral("empty or too large"));
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
  if (!doc.isObject()) return refuse(QStringLiteral("not JSON"));
  const QJsonObject root = doc.object();
  if (root.value(QStringLiteral("format")).toString() != formatName || root.value(QStringLiteral("version")).toInt() != 1) {
    return refuse(QStringLiteral("not a style preset"));
  }
  QList<ECPackageEntry> entries;
  const QJsonObject resources = root.value(QStringLiteral("resources")).toObject();
  for (auto it = resources.begin(); it != resources.end(); ++it) entries.append({it.key(), QByteArray::fromBase64(it.value().toString().toLatin1())});
  ECArchiveReader reader(entries);
  // Patterns are shared built-ins, named by identifier.
  reader.setSharedResolver([](const ECClassInfo& expected, const QString& identifier) -> ECObjectRef {
    if (!expected.isSubclassOf(ECPattern::staticClassInfo()) && !ECPattern::staticClassInfo().isSubclassOf(expected)) return nullptr;
    return ECPattern::presetWithIdentifier(identifier);
  });
  const QJsonArray filters = root.value(QStringLiteral("filters")).toArray();
  if (filters.size() > maxPresetFilters) return refuse(QStringLiteral("too many styles"));
  QList<ECBaseFilterRef> list;
  for (const QJsonValue& v : filters) {
    auto f = std::dynamic_pointer_cast<ECBaseFilter>(reader.decodeObject(v, ECBaseFilter::staticClassInfo()));
    if (!f || reader.failed() || ECBaseFilter::isDistorterClass(f->classInfo())) return refuse(reader.errorText());
    list.append(f);
  }
  ECBaseFilterRef distorter;
  if (root.contains(QStringLiteral("distorter"))) {
    distorter = std::dynamic_pointer_cast<ECBaseFilter>(reader.decodeObject(root.value(QStringLiteral("distorter")), ECBaseFilter::staticClassInfo()));
    if (!distorter || reader.failed() || !ECBaseFilter::isDistorterClass(distorter->classInfo())) return refuse(reader.errorText());
  }
  auto preset = std::make_shared<ECFilterPreset>();
  preset->m_filters = list;
  preset->m_distorter = distorter;
  preset->m_name = root.value(QStringLiteral("name")).toString().left(200);
  return preset;
}

// --- User presets -------------------------------------------------------------------------------------------

ECFilterPresetRef ECFilterPreset::presetFromFile(const QString& path, ECError* error) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || QFileInfo(path).size() > maxPresetBytes || !file.open(QIODevice::ReadOnly)) {
    ecSetError(error, ECError::make(QStringLiteral("ECFilterPreset"), 1, ECLocalizedString(QStringLiteral("_FilterPreset_Unreadable")), path));
    return nullptr;
  }
  auto preset = presetFromData(file.readAll(), error);
  if (!preset) return nullptr;
  preset->m_filePath = path;
  preset->m_fileIdentifier = QFileInfo(path).fileName();
  preset->m_category = QStringLiteral("My Presets");
  if (preset->m_name.isEmpty()) preset->m_name = QFileInfo(path).completeBaseName();
  return preset;
}

bool ECFilterPreset::saveFilterPresetToUserPresets(const ECFilterPresetRef& preset, ECError* error) {
  auto fail = [error](const QString& why) {
    ecSetError(error, ECError::make(QStringLiteral("ECFilterPreset"), 1, ECLocalizedString(QStringLiteral("_FilterPreset_NotSaved")), why));
    return false;
  };
  if (!preset) return fail(QStringLiteral("no preset"));
  const QString folder = urlForUserSavedFilterPresets().toLocalFile();
  if (!QDir().mkpath(folder)) return fail(folder);
  // A fresh unique file name: the user's name never becomes a path.
  const QString path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('.') + fileExtension);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(preset->encodedData()) < 0 || !file.commit()) return fail(file.errorString());
  ECNotificationCenter::defaultCenter()->post(ECFilterPreset_UserFilterPresetsChangedNotification);
  return true;
}

bool ECFilterPreset::deleteUserPreset(const ECFilterPresetRef& preset, ECError* error) {
  if (!preset || !preset->isUserPreset()) {
    ecSetError(error, ECError::make(QStringLiteral("ECFilterPreset"), 1, ECLocalizedString(QStringLiteral("_FilterPreset_NotDeleted")),
                                    QStringLiteral("not a user preset")));
    return false;
  }
  if (!QFile::moveToTrash(preset->m_filePath) && !QFile::remove(preset->m_filePath)) {
    ecSetError(error, ECError::make(QStringLiteral("ECFilterPreset"), 1, ECLocalizedString(QStringLiteral("_FilterPreset_NotDeleted")),
                                    preset->m_filePath));
    return false;
  }
  ECNotificationCenter::defaultCenter()->post(ECFilterPreset_UserFilterPresetsChangedNotification);
  return true;
}

// --- Clipboard ----------------------------------------------------------------------------------------------

void ECFilterPreset::copyFilterPresetToPasteboardFromObject(const ECBaseObject* object) {
  const auto preset = presetFromObjectFilters(object);
  if (!preset || !qGuiApp) return;
  auto* mime = new QMimeData;
  mime->setData(pasteboardMimeType, preset->encodedData());
  QGuiApplication::clipboard()->setMimeData(mime);
}

static ECFilterPresetRef presetOnPasteboard() {
  if (!qGuiApp) return nullptr;
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (!mime || !mime->hasFormat(ECFilterPreset::pasteboardMimeType)) return nullptr;
  return ECFilterPreset::presetFromData(mime->data(ECFilterPreset::pasteboardMimeType));
}

void ECFilterPreset::applyFilterPresetFromPasteboardFromObject(const ECRef<ECBaseObject>& object) {
  if (const auto preset = presetOnPasteboard()) preset->applyToObject(object);
}

bool ECFilterPreset::canApplyFiltersFromPasteboard() { return presetOnPasteboard() != nullptr; }

// --- Thumbnails ---------------------------------------------------------------------------------------------

QImage ECFilterPreset::thumbnailWithObject(const ECRef<ECBaseObject>& object, double scale, const QSizeF& maximumSize,
                                           const QColorSpace& colorSpace) const {
  if (!object) return {};
  const auto copy = object->copyAs<ECBaseObject>();
  if (!copy) return {};
  copy->setOpacity(1);
  copy->setEnabled(true);
  applyToObject(copy);
  const auto d = ECCompositor::imageFromObject(copy, maximumSize, scale, 2, false, true, colorSpace);
  copy->teardown();
  return d ? d->createCGImageRef() : QImage();
}

QImage ECFilterPreset::rectThumbnailWithContentsScale(double scale, const QSizeF& maximumSize, const QColorSpace& colorSpace) const {
  auto rect = std::make_shared<ECRectObject>();
  const QSizeF size = maximumSize.isEmpty() ? QSizeF(100, 100) : maximumSize;
  rect->setFrame(QRectF(QPointF(0, 0), size * 0.7));
  // Small previews keep the styles in proportion to the shape.
  rect->setEffectsScaling(std::min(size.width(), size.height()) / 100.0);
  return thumbnailWithObject(rect, scale, maximumSize, colorSpace);
}

QImage ECFilterPreset::sampleImageThumbnailWithContentsScale(double scale, const QSizeF& maximumSize, const QColorSpace& colorSpace) const {
  auto sample = std::make_shared<ECRectObject>();
  const QSizeF size = maximumSize.isEmpty() ? QSizeF(100, 100) : maximumSize;
  const double side = std::min(size.width(), size.height()) * 0.7;
  sample->setFrame(QRectF(0, 0, side, side));
  sample->setValueForKey(QStringLiteral("cornerRadius"), 0.2);
  sample->setEffectsScaling(side / 70.0);
  return thumbnailWithObject(sample, scale, maximumSize, colorSpace);
}

// --- Catalogue ----------------------------------------------------------------------------------------------

struct ECBuiltInPresets {
  static QList<ECFilterPresetRef> make();
};

QList<ECFilterPresetRef> ECFilterPreset::allFilterPresets() {
  static std::once_flag once;
  static QList<ECFilterPresetRef> builtIns;
  std::call_once(once, [] { builtIns = ECBuiltInPresets::make(); });
  QList<ECFilterPresetRef> out = builtIns;
  const QDir folder(urlForUserSavedFilterPresets().toLocalFile());
  for (const QString& name : folder.entryList({QStringLiteral("*.") + fileExtension}, QDir::Files, QDir::Name)) {
    if (auto p = presetFromFile(folder.filePath(name))) out.append(p);
  }
  return out;
}

QList<QVariantMap> ECFilterPreset::allFilterPresetsValidForObjects(const QList<ECRef<ECBaseObject>>& objects, bool withAllCategory) {
  QMap<int, QVariantMap> byOrder;
  QVariantList all;
  for (const auto& p : allFilterPresets()) {
    if (!p->isValidForObjects(objects)) continue;
    const int order = sortingOrderForCategory(p->categoryName());
    QVariantMap& entry = byOrder[order];
    if (entry.isEmpty()) {
      entry = {{QStringLiteral("name"), p->localizedCategoryName()},
               {QStringLiteral("localizedCategoryName"), p->localizedCategoryName()},
               {QStringLiteral("categoryKey"), p->categoryName()},
               {QStringLiteral("sortingOrder"), order},
               {QStringLiteral("filterPresets"), QVariantList()}};
    }
    QVariantList list = entry.value(QStringLiteral("filterPresets")).toList();
    list.append(ecVariantFromObject(p));
    entry.insert(QStringLiteral("filterPresets"), list);
    all.append(ecVariantFromObject(p));
  }
  QList<QVariantMap> out;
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
ECBaseFilterRef fill(const QColor& c) {
  auto f = std::make_shared<ECFillWithColorFilter>();
  f->setColor(c);
  return f;
}
ECBaseFilterRef gradient(const QColor& a, const QColor& b, double angle, int type = ECGradientLinear) {
  auto f = std::make_shared<ECFillWithGradientFilter>();
  f->gradient()->setGradientSteps({std::make_shared<ECGradientStep>(0, a), std::make_shared<ECGradientStep>(1, b)});
  f->setAngle(angle);
  f->setGradientType(type);
  return f;
}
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
ECBaseFilterRef shadow(const QColor& c, const QPointF& offset, double blur) {
  auto f = std::make_shared<ECShadowFilter>();
  f->setColor(c);
  f->setOffset(offset);
  f->setBlur(blur);
  return f;
}
ECBaseFilterRef glow(const QColor& c, double radius) {
  auto f = std::make_shared<ECGlowFilter>();
  f->setColor(c);
  f->setRadius(radius);
  return f;
}
}  // namespace

QList<ECFilterPresetRef> ECBuiltInPresets::make() {
  QList<ECFilterPresetRef> out;
  QHash<QString, int> counts;
  auto add = [&](const char* category, const QList<ECBaseFilterRef>& filters, const ECBaseFilterRef& distorter = nullptr) {
    auto p = std::make_shared<ECFilterPreset>();
    p->m_category = QString::fromLatin1(category);
    const int n = ++counts[p->m_category];
    p->m_fileIdentifier = QStringLiteral("builtin:%1/%2").arg(p->m_category).arg(n);
    p->m_name = QStringLiteral("%1 %2").arg(p->localizedCategoryName()).arg(n);
    p->m_filters = filters;
    p->m_distorter = distorter;
    out.append(p);
  };
  const QList<std::pair<QColor, QColor>> palette = {
      {QColor(0xff, 0x5f, 0x6d), QColor(0xff, 0xc3, 0x71)}, {QColor(0x21, 0x93, 0xb0), QColor(0x6d, 0xd5, 0xed)},
      {QColor(0x8e, 0x2d, 0xe2), QColor(0x4a, 0x00, 0xe0)}, {QColor(0x11, 0x99, 0x8e), QColor(0x38, 0xef, 0x7d)},
      {QColor(0xfc, 0x46, 0x6b), QColor(0x3f, 0x5e, 0xfb)}, {QColor(0xf7, 0x97, 0x1e), QColor(0xff, 0xd2, 0x00)},
      {QColor(0x23, 0x25, 0x26), QColor(0x41, 0x43, 0x45)}, {QColor(0xee, 0x9c, 0xa7), QColor(0xff, 0xdd, 0xe1)},
      {QColor(0x00, 0x4e, 0x92), QColor(0x00, 0x04, 0x28)}, {QColor(0xb9, 0x93, 0xd6), QColor(0x8c, 0xa6, 0xdb)}};
  const QColor ink(0x1f, 0x2a, 0x44);
  for (int i = 0; i < 8; ++i) add("Fills", {fill(palette[i].first)});
  for (int i = 0; i < 10; ++i) add("Gradients", {gradient(palette[i].first, palette[i].second, i % 2 ? -90 : 0, i % 5 == 4 ? ECGradientRadial : i % 5 == 3 ? ECGradientAngular : ECGradientLinear)});
  for (int i = 0; i < 8; ++i) {
    add("Outlines", {fill(palette[i].second), stroke(i % 2 ? ink : palette[i].first.darker(140), 2 + i % 4 * 2, i % 3, i == 5)});
  }
  for (int i = 0; i < 8; ++i) {
    ECBaseFilterRef s;
    if (i < 4) s = shadow(QColor(0, 0, 0, 90 + i * 30), QPointF(2 + i, 3 + i), 3 + i * 3);
    else if (i < 6) {
      auto l = std::make_shared<ECLongShadowFilter>();
      l->setLength(30 + (i - 4) * 30);
      s = l;
    } else {
      s = std::make_shared<ECInnerShadowFilter>();
    }
    add("Shadows", {gradient(palette[i].first, palette[i].second, 0), s});
  }
  for (int i = 0; i < 8; ++i) add("Glows", {fill(QColor(0x14, 0x14, 0x24)), stroke(palette[i].second, 2), glow(palette[i].first, 8 + i * 2)});
  for (int i = 0; i < 8; ++i) {
    auto b = std::make_shared<ECBevelFilter>();
    b->setDepth(0.4 + i * 0.07);
    add("Relief", {gradient(palette[i].second, palette[i].first, 0), b, shadow(QColor(0, 0, 0, 110), QPointF(0, 3), 4)});
  }
  for (int i = 0; i < 6; ++i) {
    auto blend = std::make_shared<ECBlendFilter>();
    blend->setBlendMode(i % 3);
    if (i < 3) add("Effects", {gradient(palette[i + 4].first, palette[i + 4].second, -90), std::make_shared<ECNoiseFilter>()});
    else add("Effects", {fill(palette[i].first), blend});
  }
  const QList<std::function<ECBaseFilterRef()>> distorters = {
      [] { return std::make_shared<ECArcDistorter>(); }, [] { return std::make_shared<ECWaveDistorter>(); },
      [] { return std::make_shared<ECTaperDistorter>(); }, [] { return std::make_shared<ECBulgeDistorter>(); },
      [] { return std::make_shared<ECTwistDistorter>(); }, [] {
        auto a = std::make_shared<ECArcDistorter>();
        a->setBend(-0.5);
        return a;
      }};
  for (int i = 0; i < distorters.size(); ++i) add("Distort", {gradient(palette[i].first, palette[i].second, -90)}, distorters[i]());
  const auto patterns = ECPattern::allPatternPresets();
  for (int i = 0; i < 4 && i < patterns.size(); ++i) {
    auto p = std::make_shared<ECFillWithPatternFilter>();
    p->setPattern(patterns[i * 2 % patterns.size()]);
    add("Backgrounds", {p});
  }
  add("Backgrounds", {gradient(QColor(0xf5, 0xf7, 0xfa), QColor(0xc3, 0xcf, 0xe2), 0)});
  return out;
}
