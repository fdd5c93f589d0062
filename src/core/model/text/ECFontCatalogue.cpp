/*
 * Lists the installed fonts through fontconfig on a worker thread and hands the finished list to
 * the thread the catalogue lives on. A reload starts one run, the future watcher's finished signal
 * brings its result to loadDidFinish, and that swaps the list, raises the generation and tells the
 * readers. The loading and pending flags let one load run at a time and merge requests made
 * meanwhile into one follow-up. The worker gets its own copy of the loader and touches no member.
 */
#include "ECFontCatalogue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <exception>
#include <fontconfig/fontconfig.h>

Q_LOGGING_CATEGORY(lcFontCatalogue, "emblora.core.fonts")

namespace {
// The string belongs to the pattern, so it is copied; a missing value gives an empty string.
QString fcString(FcPattern* pattern, const char* object, int index = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || !value) return {};
  return QString::fromUtf8(reinterpret_cast<const char*>(value)).trimmed();
}

// The full name a user reads: one that starts with the family (some fonts list their PostScript name, such
// as "C059-BdIta", first), else family and style.
QString readableFullName(FcPattern* pattern, const QString& family, const QString& style) {
  for (int i = 0;; ++i) {
    const QString name = [&] {
      FcChar8* value = nullptr;
      return FcPatternGetString(pattern, FC_FULLNAME, i, &value) == FcResultMatch && value
                 ? QString::fromUtf8(reinterpret_cast<const char*>(value)).trimmed()
                 : QString();
    }();
    if (name.isEmpty()) break;
    // The family must end at a space or at the end of the name: family "Foo" takes "Foo Bold" but
    // not "Foobar Bold".
    if (name.startsWith(family) && (name.size() == family.size() || name.at(family.size()) == QLatin1Char(' '))) return name;
  }
  return style.isEmpty() ? family : family + QLatin1Char(' ') + style;
}

// Runs on the worker over whatever the loader returned, so a custom loader's list is filtered too.
// Order is kept, and faces without a font name are dropped.
QList<ECFontFace> uniqueByFontName(const QList<ECFontFace>& faces) {
  QList<ECFontFace> out;
  out.reserve(faces.size());
  QSet<QString> seen;
  seen.reserve(faces.size());
  for (const ECFontFace& face : faces) {
    if (face.fontName.isEmpty() || seen.contains(face.fontName)) continue;
    seen.insert(face.fontName);
    out.append(face);
  }
  return out;
}

// Turns null when the application object deletes the catalogue, so a later call makes a new one
// instead of returning a dead pointer.
QPointer<ECFontCatalogue>& sharedInstance() {
  static QPointer<ECFontCatalogue> instance;
  return instance;
}
// Kept outside the catalogue, so a loader set before the first use is there when the catalogue is
// made.
ECFontCatalogue::Loader& sharedLoader() {
  static ECFontCatalogue::Loader loader;
  return loader;
}
}  // namespace

QFont ECFontFace::font(double pointSize) const {
  QFont font(familyName);
  if (!styleName.isEmpty()) font.setStyleName(styleName);
  // QFont takes weights from 1 to 1000 only, and a loader may fill in anything.
  font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
  font.setStyle(QFont::Style(style));
  font.setPointSizeF(pointSize);
  return font;
}

QList<ECFontFace> ECFontCatalogue::installedFaces() {
  QList<ECFontFace> faces;
  // The current configuration (the one Qt's font database reads), kept alive while we list it.
  FcConfig* config = FcConfigReference(nullptr);
  if (!config) return faces;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_VARIABLE, FC_WEIGHT, FC_SLANT,
                                          static_cast<char*>(nullptr));
  FcFontSet* set = (pattern && objects) ? FcFontList(config, pattern, objects) : nullptr;
  if (set) {
    faces.reserve(set->nfont);
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      FcBool variable = FcFalse;
      // A variable font lists its named instances on their own; its default pattern would repeat one.
      if (FcPatternGetBool(font, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) continue;
      ECFontFace face;
      face.familyName = fcString(font, FC_FAMILY);
      if (face.familyName.isEmpty()) continue;  // nothing Qt could match it by
      // The style Qt's font database knows the face by (fontconfig's first).
      face.styleName = fcString(font, FC_STYLE);
      face.displayName = readableFullName(font, face.familyName, face.styleName);
      // These values stay when the font lists no weight or slant.
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(font, FC_SLANT, 0, &slant);
      // Fontconfig has its own weight scale: its regular 80 becomes 400 and its bold 200 becomes
      // 700.
      face.weight = std::clamp(FcWeightToOpenType(weight), 1, 1000);
      // Oblique (110) lies above italic (100) in fontconfig, so it has to be tested first.
      face.style = slant >= FC_SLANT_OBLIQUE ? QFont::StyleOblique : slant >= FC_SLANT_ITALIC ? QFont::StyleItalic : QFont::StyleNormal;
      face.fontName = fcString(font, FC_POSTSCRIPT_NAME);
      if (face.fontName.isEmpty()) {
        face.fontName = face.familyName + QLatin1Char('-') + (face.styleName.isEmpty() ? QStringLiteral("Regular") : face.styleName);
      }
      faces.append(face);
    }
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  // Gives back the reference taken at the start; each path that got a configuration must reach
  // this.
  FcConfigDestroy(config);
  return faces;
}

ECFontCatalogue* ECFontCatalogue::sharedCatalogue() {
  QPointer<ECFontCatalogue>& instance = sharedInstance();
  if (!instance) {
    instance = new ECFontCatalogue(sharedLoader() ? sharedLoader() : Loader(&ECFontCatalogue::installedFaces), QCoreApplication::instance());
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      connect(gui, &QGuiApplication::fontDatabaseChanged, instance.data(), &ECFontCatalogue::reload);
    }
    instance->reload();
  }
  return instance;
}

// An existing catalogue takes the loader at once. A load already running keeps its own copy of the
// old one, and the follow-up load uses the new one.
void ECFontCatalogue::setSharedLoader(Loader loader) {
  sharedLoader() = std::move(loader);
  if (ECFontCatalogue* catalogue = sharedInstance()) {
    catalogue->m_loader = sharedLoader() ? sharedLoader() : Loader(&ECFontCatalogue::installedFaces);
    catalogue->reload();
  }
}

ECFontCatalogue::ECFontCatalogue(Loader loader, QObject* parent) : QObject(parent), m_loader(std::move(loader)) {
  connect(&m_watcher, &QFutureWatcherBase::finished, this, &ECFontCatalogue::loadDidFinish);
}

ECFontCatalogue::~ECFontCatalogue() {
  // Disconnected before waiting, so that the end of the load cannot call into an object being
  // destroyed.
  m_watcher.disconnect(this);
  m_watcher.waitForFinished();
}

QList<ECFontFace> ECFontCatalogue::faces() const { return m_faces; }

// A failed load counts as well, so this can be true while the list is still empty.
bool ECFontCatalogue::isLoaded() const { return m_generation > 0; }

int ECFontCatalogue::generation() const { return m_generation; }

void ECFontCatalogue::reload() {
  // Busy until its result was taken on this thread: the future itself ends before that is delivered.
  if (m_loading) {
    m_reloadPending = true;
    return;
  }
  m_loading = true;
  m_reloadPending = false;
  // Copied because setSharedLoader may replace the member while the worker runs.
  Loader loader = m_loader;
  m_watcher.setFuture(QtConcurrent::run([loader]() -> std::optional<QList<ECFontFace>> {
    if (!loader) return QList<ECFontFace>();
    // Exceptions end here on the worker; the empty optional tells loadDidFinish of a failure, as
    // opposed to a list without fonts.
    try {
      return uniqueByFontName(loader());
    } catch (const std::exception& e) {
      qCWarning(lcFontCatalogue) << "listing the fonts failed:" << e.what();
    } catch (...) {
      qCWarning(lcFontCatalogue) << "listing the fonts failed";
    }
    return std::nullopt;
  }));
}

void ECFontCatalogue::loadDidFinish() {
  // A failed listing keeps the fonts the browser already shows.
  if (const std::optional<QList<ECFontFace>> faces = m_watcher.result()) m_faces = *faces;
  ++m_generation;
  m_loading = false;
  // The loading flag must be cleared first, or this call would only set the pending flag again.
  // Starting before the signal lets waitUntilLoaded see that a newer list is on its way.
  if (m_reloadPending) reload();
  emit facesDidChange();
}

bool ECFontCatalogue::waitUntilLoaded(int timeoutMs) {
  const auto done = [this] { return isLoaded() && !m_loading; };
  if (done()) return true;
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
  // One signal is not enough to stop: it may announce a list whose follow-up load is already
  // running. The timeout covers the whole wait, and running out of time does not stop the load.
  connect(this, &ECFontCatalogue::facesDidChange, &loop, [&] {
    if (done()) loop.quit();
  });
  timeout.start(timeoutMs);
  loop.exec();
  return done();
}
