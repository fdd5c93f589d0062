/*
 * Holds a document inside another one, either as a copy archived with the embedder or as a link to
 * a file, and draws it fitted into the object's frame. embeddedDocument() is the common entry: it
 * returns the stored copy or loads the link lazily. Reading and drawing can nest, so a per-thread
 * chain limits depth and stops cycles, and a per-thread budget limits how many copies one
 * outermost read expands. A copy that is unchanged since it was read is drawn from a shared
 * picture cache keyed by the digest of its data.
 */
#include "ECEmbeddedDocumentObject.h"

#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECKindsSupport.h"
#include "ECLocalized.h"
#include "ECLogging.h"
#include "ECObjectsContainer.h"
#include "ECRenderPlanner.h"
#include "ECValueDescription.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPainter>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>

namespace {
// Returned by reference, so the setter and the path lookup work on the same resolver.
ECEmbeddedDocumentObject::FolderResolver& folderResolver() {
  static ECEmbeddedDocumentObject::FolderResolver resolver;
  return resolver;
}

// Documents being read or drawn on this thread, innermost last: the visited set of the depth-8 rule.
thread_local QList<const void*> t_chain;

// Keeps a key on the chain for as long as a read or drawing lasts. Callers ask refuses() before
// making a guard, since the constructor does not check. Guards must end in reverse order, because
// the destructor removes whatever is last.
struct ChainGuard {
  explicit ChainGuard(const void* key) { t_chain.append(key); }
  ~ChainGuard() { t_chain.removeLast(); }
  static bool refuses(const void* key) {
    return t_chain.contains(key) || t_chain.size() >= ECLimits::maxLinkedDocumentDepth;
  }
};

QString t(const char* key) { return ECLocalizedString(QString::fromLatin1(key)); }

// The budget of the outermost reading scope on this thread.
struct ReadingBudget {
  // The number of nested ReadingScope objects; read and unread count the copies expanded and those
  // left as bytes since the outermost one began.
  int scopes = 0;
  int read = 0;
  int unread = 0;
  QHash<const char*, std::pair<QByteArray, QByteArray>> digests;  // data → (data, digest)
};
thread_local ReadingBudget t_budget;

// Copies read from one stored resource share its bytes: each is hashed once a scope. The bytes are held
// with their digest, so their address is not reused while the scope lives.
QByteArray digestOfStoredData(const QByteArray& data) {
  // Without a scope nothing would empty the table, so the digest is computed and not remembered.
  if (t_budget.scopes == 0) return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
  const auto found = t_budget.digests.constFind(data.constData());
  // Arrays can begin at the same address and differ in length, so the address alone does not prove
  // a match.
  if (found != t_budget.digests.constEnd() && found->first.size() == data.size()) return found->second;
  const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
  t_budget.digests.insert(data.constData(), {data, digest});
  return digest;
}

// Counts over all levels of nesting together, not per document. A refusal is tallied for the
// message the outermost scope logs when it ends.
bool takeFromReadingBudget() {
  if (t_budget.read >= ECLimits::maxEmbeddedDocuments) {
    ++t_budget.unread;
    return false;
  }
  ++t_budget.read;
  return true;
}
}  // namespace

ECEmbeddedDocumentObject::ReadingScope::ReadingScope() {
  // The outermost scope resets the counts; nested reads go on drawing from the same budget.
  if (t_budget.scopes++ == 0) t_budget.read = t_budget.unread = 0;
}

ECEmbeddedDocumentObject::ReadingScope::~ReadingScope() {
  // Inner scopes leave everything in place. The outermost one releases the held bytes and logs one
  // total instead of a message per copy.
  if (--t_budget.scopes > 0) return;
  t_budget.digests.clear();
  if (t_budget.unread == 0) return;
  ECLogging::logFromClassName(QStringLiteral("ECEmbeddedDocumentObject"), ECLogging::Error,
                              ECLocalizedString(QStringLiteral("_ECEmbeddedDocumentObject_OverExpansionLimit"))
                                  .arg(t_budget.unread)
                                  .arg(ECLimits::maxEmbeddedDocuments));
}

// Reports changes inside the embedded document's container to the embedder.
struct ECEmbeddedDocumentObject::Watcher : ECObjectsContainerDelegate {
  ECEmbeddedDocumentObject* owner = nullptr;
  // Weak, so watching does not keep the embedded container alive.
  ECWeak<ECObjectsContainer> watched;
  void objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>&) override {
    if (owner) owner->embeddedContentDidChange();
  }
  // Can be called repeatedly: once the watched container is released or gone there is nothing left
  // to remove. Both teardown() and the destructor rely on this.
  void stop() {
    if (auto c = watched.lock()) c->removeDelegate(this);
    watched.reset();
  }
};

const ECClassInfo& ECEmbeddedDocumentObject::staticClassInfo() {
  using E = ECEmbeddedDocumentObject;
  static const ECClassInfo* info =
      ECClassBuilder<E>("ECEmbeddedDocumentObject", &ECBaseObject::staticClassInfo())
          .factory([] { return std::make_shared<ECEmbeddedDocumentObject>(); })
          .computed<ECObjectRef>("embeddedDocument", [](const E& e) { return std::static_pointer_cast<ECObject>(e.embeddedDocument()); })
          // The archived form of a copy-embed: a whole document package, read back as untrusted data.
          .accessor<QByteArray>(
              "embeddedDocumentData", [](const E& e) { return e.documentData(); },
              [](E& e, const QByteArray& d) { e.storeDocumentData(d); }, {.flags = ECPropertyArchived})
          .accessor<QString>(
              "linkedFilePath", [](const E& e) { return e.m_linkedPath; }, [](E& e, const QString& p) { e.storeLinkedPath(p); },
              {.affects = {"fileURL", "embeddedDocument", "propertyEditDictionaries"}})
          .computed<QUrl>("fileURL", [](const E& e) { return e.fileURL(); })
          .attribute("postsEmbeddedDocumentRemovalNotice", true)
          .build();
  return *info;
}

ECEmbeddedDocumentObject::ECEmbeddedDocumentObject(ECObjectsContainer* container)
    : ECBaseObject(container), m_watcher(std::make_unique<Watcher>()) {
  m_watcher->owner = this;
}

ECEmbeddedDocumentObject::~ECEmbeddedDocumentObject() {
  // The container was given a plain pointer to the watcher, so it must be deregistered before
  // m_watcher is destroyed.
  m_watcher->stop();
  m_watcher->owner = nullptr;
}

void ECEmbeddedDocumentObject::teardown() {
  // Stops first, so changes in the embedded document are no longer reported while the base class
  // tears this object down.
  m_watcher->stop();
  ECBaseObject::teardown();
}

void ECEmbeddedDocumentObject::setDocumentFolderResolver(FolderResolver resolver) { folderResolver() = std::move(resolver); }

QString ECEmbeddedDocumentObject::displayName() const { return t("_ObjectName_EmbeddedDocument"); }

// --- The embedded copy ---------------------------------------------------------------------------------------

ECRef<ECDocument> ECEmbeddedDocumentObject::documentOfEmbedder() const {
  // Null while the object is in no container or its container has no document; the cycle checks
  // are then skipped.
  const auto container = objectsContainerRef();
  ECDocument* document = container ? container->document() : nullptr;
  return document ? document->sharedAs<ECDocument>() : nullptr;
}

// Walks depth first from document through the embedded documents, comparing by identity. The start
// counts as well, so a document reaches itself. To embed B in A, the walk starts at B; if B holds
// A, A is popped at depth 1 and the answer is true.
bool ECEmbeddedDocumentObject::documentReachesDocument(const ECDocument* document, const ECDocument* target) {
  if (!document || !target) return false;
  QSet<const ECDocument*> visited;
  QList<QPair<const ECDocument*, int>> pending{{document, 0}};
  while (!pending.isEmpty()) {
    const auto [doc, depth] = pending.takeLast();
    if (doc == target) return true;
    // A document embedded in several places is expanded once, which also ends the walk on a loop
    // that does not include target.
    if (visited.contains(doc)) continue;
    visited.insert(doc);
    if (depth >= ECLimits::maxLinkedDocumentDepth) return true;  // too deep to prove harmless
    const auto* container = doc->objectsContainer();
    if (!container) continue;
    for (const auto& o : container->allObjectsIncludingSubObjects()) {
      if (const auto* embed = dynamic_cast<const ECEmbeddedDocumentObject*>(o.get())) {
        if (const auto inner = embed->embeddedDocument()) pending.append({inner.get(), depth + 1});
      }
    }
  }
  return false;
}

// The cycle check comes before anything is stored, so a refusal leaves the present document in
// place. A null document skips the check and clears the copy.
ECOptionalError ECEmbeddedDocumentObject::setEmbeddedDocument(const ECRef<ECDocument>& document) {
  const auto embedder = documentOfEmbedder();
  if (document && embedder && documentReachesDocument(document.get(), embedder.get())) {
    return ECError::make(ECErrorDomain::Document, 200, t("_ECEmbeddedDocumentObject_CycleRefused"));
  }
  storeDocument(document);
  announceChange(QStringLiteral("embeddedDocument"), QVariant());
  propertyEditDictionariesDidChange();
  return std::nullopt;
}

// The silent store shared by the setter, the reader and copying; announcing the change is up to
// the caller. The watcher leaves the old container before it joins the new one.
void ECEmbeddedDocumentObject::storeDocument(const ECRef<ECDocument>& document) {
  m_watcher->stop();
  m_document = document;
  // Both describe the previous document. Callers that want to keep bytes or a digest must
  // therefore set them after this call.
  m_storedData = QByteArray();
  m_readDigest = QByteArray();
  if (m_document && m_document->objectsContainerRef()) {
    m_watcher->watched = m_document->objectsContainerRef();
    m_document->objectsContainer()->addDelegate(m_watcher.get());
  }
  // A frame that already has a size keeps it, so replacing the document does not resize the
  // object.
  if (m_size.isEmpty()) {
    if (const auto s = standardSize()) m_size = *s;
  }
  bumpContentIsDirtyMagicNumber();
}

QByteArray ECEmbeddedDocumentObject::documentData() const {
  m_writeError.clear();
  // A link is kept by its path, so no copy of the linked document is archived with it.
  if (!m_linkedPath.isEmpty()) return {};
  // While the reader sets the value it reads it back, and the value is the data just read: archiving the
  // document again on the way in would write (and draw the thumbnail of) every level below it.
  if ((isSettingStoredValues() && !m_storedData.isNull()) || isUnreadOverTheLimit()) return m_storedData;
  // Having nothing to write is no error, unlike an archive that comes out empty below.
  if (!m_document) return {};
  ECError error;
  QByteArray data = ECDocument::archiveDocument(m_document.get(), &error, ECArchiveLimits{}, false);
  // Written as nothing, the embedded document would be lost: the embedder's writer fails instead.
  if (data.isEmpty()) m_writeError = ECLocalizedString(QStringLiteral("_ECEmbeddedDocumentObject_NotWritten")) + QLatin1Char(' ') + error.localizedFailureReason;
  return data;
}

// Turns archived bytes back into a document. Empty data changes nothing, and a failed read leaves
// its reason in m_readError, which validationErrorAfterReading() returns.
void ECEmbeddedDocumentObject::storeDocumentData(const QByteArray& data) {
  m_readError.clear();
  if (data.isEmpty()) return;
  // No guard pushes the address of the chain itself, so with this key just the depth test can
  // refuse.
  if (data.size() > ECLimits::maxBlobBytes || ChainGuard::refuses(&t_chain)) {
    m_readError = t("_ECEmbeddedDocumentObject_OverLimits");
    return;
  }
  ReadingScope scope;
  if (!takeFromReadingBudget()) {
    // Over the budget, the bytes are kept unread so that documentData() can hand them back
    // unchanged. storeDocument() comes first because it clears m_storedData.
    storeDocument(nullptr);
    m_storedData = data;
    return;
  }
  // Each nested read adds a level, so documents inside documents stop at the depth limit.
  ChainGuard guard(&data);
  ECError error;
  const auto document = ECDocument::unarchiveDocumentWithData(data, &error);
  if (!document) {
    m_readError = error.localizedDescription.isEmpty() ? t("_ECEmbeddedDocumentObject_Unreadable") : error.localizedDescription;
    return;
  }
  storeDocument(document);
  // Kept just while stored values are being set, for the read-back in documentData();
  // storedValuesDidFinish() drops it.
  if (isSettingStoredValues()) m_storedData = data;
  // Digest and state form a pair: the digest names the data, and the state records the tree as it
  // was right after reading. isAsRead() later compares against that state. Both follow
  // storeDocument(), which clears the digest.
  m_readDigest = digestOfStoredData(data);
  m_readState = stateOfTree(document->objectsContainerRef());
}

// With no document the bytes stay, since they are then all there is of an unread copy.
void ECEmbeddedDocumentObject::storedValuesDidFinish() {
  // The document read from the data holds it now.
  if (m_document) m_storedData = QByteArray();
}

void ECEmbeddedDocumentObject::copyExtraStateInto(ECObject& target) const {
  auto& copy = static_cast<ECEmbeddedDocumentObject&>(target);
  if (m_document && m_document->objectsContainer()) {
    auto document = std::make_shared<ECDocument>();
    // The copy gets a container of its own, so editing one embedded document does not change the
    // other.
    document->setObjectsContainer(m_document->objectsContainer()->copyContainer());
    document->setMeasurementUnit(m_document->measurementUnit(), nullptr);
    copy.storeDocument(document);
    // The copy of a copy as it was read draws from the same picture (snapshots of live documents are copies).
    if (isAsRead()) {
      copy.m_readDigest = m_readDigest;
      // Computed afresh instead of copied: the state mixes in object addresses, and the copied
      // objects have different ones.
      copy.m_readState = stateOfTree(document->objectsContainerRef());
    }
  } else if (isUnreadOverTheLimit()) {
    // An unread copy has no document to duplicate, so its bytes are passed on.
    copy.m_storedData = m_storedData;
  }
}

void ECEmbeddedDocumentObject::embeddedContentDidChange() {
  // The embedder's own content counts as changed even when the object is in no container; the
  // container is told just when it holds this object.
  bumpContentIsDirtyMagicNumber();
  if (const auto container = objectsContainerRef(); container && container->containsObject(this)) {
    container->noteObjectChanged(this);
    container->noteObjectChangedWithoutUndo(this);
  }
}

// --- Links ---------------------------------------------------------------------------------------------------

QUrl ECEmbeddedDocumentObject::fileURL() const {
  if (m_linkedPath.isEmpty()) return {};
  const QString resolved = resolvedLinkedFilePath();
  // A link that cannot be resolved is still shown by its stored path instead of coming back empty.
  return QUrl::fromLocalFile(resolved.isEmpty() ? m_linkedPath : resolved);
}

// Accepts local file URLs and relative ones, and refuses other schemes before anything changes. A
// file URL is stored as its local path, a relative one keeps its relative path, and an empty URL
// removes the link.
ECOptionalError ECEmbeddedDocumentObject::setFileURL(const QUrl& url) {
  if (!url.isEmpty() && !url.isLocalFile() && !url.isRelative()) {
    return ECError::make(ECErrorDomain::Document, 200, t("_ECEmbeddedDocumentObject_NotALocalFile"));
  }
  const QString path = url.isEmpty() ? QString() : (url.isLocalFile() ? url.toLocalFile() : url.path());
  // Set by key, so the change passes through the declared property with its dependent keys instead
  // of going straight to storeLinkedPath().
  setValueForKey(QStringLiteral("linkedFilePath"), path);
  return std::nullopt;
}

void ECEmbeddedDocumentObject::storeLinkedPath(const QString& path) {
  {
    // The path and what was loaded from it change together under the lock linkedDocument() takes,
    // so a drawing thread does not pair the new path with the old document. The lock is released
    // before the dirty mark below.
    auto guard = lockState();
    m_linkedPath = path;
    m_linked.reset();
    m_linkedModified = QDateTime();
    m_linkedFileSize = -1;
    m_linkError.clear();
  }
  bumpContentIsDirtyMagicNumber();
}

// Resolved on each call, so a relative link follows its folder. With the folder /a/b, the link
// ../c.x gives /a/c.x. An empty result means that no folder is known.
QString ECEmbeddedDocumentObject::resolvedLinkedFilePath() const {
  if (m_linkedPath.isEmpty()) return {};
  if (QDir::isAbsolutePath(m_linkedPath)) return QDir::cleanPath(m_linkedPath);
  const auto container = objectsContainerRef();
  const QString folder = folderResolver() && container ? folderResolver()(container.get()) : QString();
  if (folder.isEmpty()) return {};
  return QDir::cleanPath(QDir(folder).absoluteFilePath(m_linkedPath));
}

QString ECEmbeddedDocumentObject::linkError() const {
  auto guard = lockState();
  return m_linkError;
}

ECRef<ECDocument> ECEmbeddedDocumentObject::linkedDocument() const {
  // Drawing reaches here from parallel tiles and workers; the link fields are filled lazily.
  auto stateGuard = lockState();
  const QString path = resolvedLinkedFilePath();
  if (path.isEmpty()) {
    m_linkError = t("_ECEmbeddedDocumentObject_LinkUnresolvable");
    // Dropped along with the path, so a document loaded earlier is not drawn for a link that no
    // longer leads anywhere.
    m_linked.reset();
    return nullptr;
  }
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) {
    m_linkError = t("_ECEmbeddedDocumentObject_LinkedFileMissing");
    m_linked.reset();
    return nullptr;
  }
  // Re-read only when the file changed (time or size), so drawing costs one stat.
  if (m_linked && info.lastModified() == m_linkedModified && info.size() == m_linkedFileSize) return m_linked;
  // Symbolic links and differing spellings of one file come down to a single path, and so to a
  // single chain key.
  const QString canonical = info.canonicalFilePath();
  const auto key = qHash(canonical);
  // The low bit makes the key odd. The other keys on the chain are addresses of aligned objects
  // and thus even, so a hashed path cannot be mistaken for one of them.
  const void* chainKey = reinterpret_cast<const void*>(quintptr(key) | 1);
  if (ChainGuard::refuses(chainKey)) {
    m_linkError = t("_ECEmbeddedDocumentObject_LinkCycle");
    return nullptr;
  }
  // Held to the end of the method. The walk in documentReachesDocument() loads nested links, and
  // one leading back to this file must still find its key on the chain.
  ChainGuard guard(chainKey);
  ECError error;
  auto document = ECDocument::unarchiveDocumentFromPath(canonical, &error);
  // Time and size are what the next call compares. After a failed read m_linked is empty, so the
  // next call tries the file again even if these match.
  m_linkedModified = info.lastModified();
  m_linkedFileSize = info.size();
  if (!document) {
    m_linkError = error.localizedDescription.isEmpty() ? t("_ECEmbeddedDocumentObject_LinkedFileNotADocument") : error.localizedDescription;
    m_linked.reset();
    return nullptr;
  }
  const auto embedder = documentOfEmbedder();
  if (embedder && documentReachesDocument(document.get(), embedder.get())) {
    m_linkError = t("_ECEmbeddedDocumentObject_LinkToSelf");
    m_linked.reset();
    return nullptr;
  }
  m_linkError.clear();
  // Stored after the cycle check has passed, so a document that reaches its embedder is not handed
  // out.
  m_linked = document;
  return m_linked;
}

ECRef<ECDocument> ECEmbeddedDocumentObject::embeddedDocument() const {
  // A link takes precedence over a stored copy.
  if (!m_linkedPath.isEmpty()) return linkedDocument();
  return m_document;
}

QString ECEmbeddedDocumentObject::validationErrorAfterReading() const { return m_readError; }

// --- Kind facts, drawing, descriptions -------------------------------------------------------------------------

std::optional<QSizeF> ECEmbeddedDocumentObject::standardSize() const {
  const auto document = embeddedDocument();
  if (!document || !document->objectsContainer()) return std::nullopt;
  return ecSizeFittedInto(document->objectsContainer()->size(), QSizeF(300, 300));
}

namespace {
// The document's canvas fitted into frame.
void drawDocumentInFrame(QPainter& painter, const QRectF& frame, const ECObjectsContainer& container) {
  // Width and height are scaled separately: a 600 × 400 canvas in a 300 × 100 frame gets factors
  // of 0.5 and 0.25. The clip is set before the scaling because frame is in the painter's outer
  // coordinates.
  painter.save();
  const QSizeF canvas = container.size();
  painter.setClipRect(frame, Qt::IntersectClip);
  painter.scale(frame.width() / canvas.width(), frame.height() / canvas.height());
  const QRectF canvasRect(QPointF(0, 0), canvas);
  painter.fillRect(canvasRect, container.backgroundColor());
  // Every object as the document draws alone: with its styles and distorter, in its own labels' visibility.
  ECRenderSettings settings = ecRenderSettingsForContainer(container);
  const QTransform device = painter.deviceTransform();
  // Measured after the scaling above, as the length of the transformed x axis. The upper bound
  // keeps the canvas's longer side times the scale within maxRenderSide: a side of 4000 allows at
  // most maxRenderSide / 4000.
  settings.deviceScale = std::clamp(std::hypot(device.m11(), device.m12()), 0.01,
                                    double(ECLimits::maxRenderSide) / std::max(1.0, std::max(canvas.width(), canvas.height())));
  settings.vectorOutput = painter.paintEngine() && painter.paintEngine()->type() != QPaintEngine::Raster;
  settings.areaOfInterest = canvasRect;
  for (const auto& o : container.objects()) ECRenderPlanner::planesForObject(o, settings).draw(painter);
  painter.restore();
}

// Pictures of embedded copies as they were read, by the digest of their data and their size in pixels: a
// document repeated in a file (at every level of nesting) is drawn once. The least recently used go first.
class PictureCache {
 public:
  static constexpr qsizetype budgetBytes = 48LL << 20;
  // A third of the budget, so at least three pictures of the largest size fit. At 4 bytes a pixel,
  // 2048 × 2048 is just within the limit.
  static constexpr qsizetype maxPictureBytes = 16LL << 20;

  QImage find(const QByteArray& digest, const QSize& pixels) {
    const std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      if (it->pixels == pixels && it->digest == digest) {
        // Moves the entry to the front without copying it, which is what keeps the list in order
        // of use.
        m_entries.splice(m_entries.begin(), m_entries, it);
        return it->picture;
      }
    }
    // A null image means that nothing was found.
    return {};
  }
  // Drops entries from the back until the total fits. The caller checks maxPictureBytes
  // beforehand, so the new picture in front survives its own insertion.
  void keep(const QByteArray& digest, const QSize& pixels, const QImage& picture) {
    const std::lock_guard lock(m_mutex);
    m_entries.push_front({digest, pixels, picture});
    m_bytes += picture.sizeInBytes();
    while (m_bytes > budgetBytes && !m_entries.empty()) {
      m_bytes -= m_entries.back().picture.sizeInBytes();
      m_entries.pop_back();
    }
  }

 private:
  struct Entry {
    QByteArray digest;
    QSize pixels;
    QImage picture;
  };
  // The cache is shared by all drawing threads, so lookups lock too: they reorder the list.
  std::mutex m_mutex;
  std::list<Entry> m_entries;
  qsizetype m_bytes = 0;
};

PictureCache& pictureCache() {
  static PictureCache cache;
  return cache;
}
}  // namespace

// The container must not be null. Each address is mixed in before a multiplication, so the order
// of the objects counts as well as their identity. The value has meaning just for this tree in
// this process and is not fit for storing.
quint64 ECEmbeddedDocumentObject::stateOfTree(const ECRef<ECObjectsContainer>& container) {
  quint64 state = ownedTreeSerial(container);
  for (const auto& o : container->allObjectsIncludingSubObjects()) state = (state ^ quintptr(o.get())) * 0x100000001b3ULL;
  return state;
}

// True while the copy still matches the data behind m_readDigest, which is what allows a cached
// picture to stand in for it. Reaching the depth limit counts as changed, so the drawing is then
// done live.
bool ECEmbeddedDocumentObject::isAsRead(int depth) const {
  if (m_readDigest.isEmpty() || !m_document || !m_linkedPath.isEmpty() || !m_document->objectsContainer()) return false;
  if (depth >= ECLimits::maxLinkedDocumentDepth || stateOfTree(m_document->objectsContainerRef()) != m_readState) return false;
  // Embedded documents are no part of the tree: each answers for its own.
  for (const auto& o : m_document->objectsContainer()->allObjectsIncludingSubObjects()) {
    const auto* embed = dynamic_cast<const ECEmbeddedDocumentObject*>(o.get());
    // A loaded link inside the copy makes this false, because its file can change while the data
    // of the copy stays the same.
    if (embed && embed->embeddedDocument() && !embed->isAsRead(depth + 1)) return false;
  }
  return true;
}

void ECEmbeddedDocumentObject::drawContent(QPainter& painter) const {
  const QSizeF frameSize = size();
  // An empty frame draws nothing, which also keeps the scaling below from working with a zero
  // size.
  if (frameSize.isEmpty()) return;
  painter.save();
  painter.setTransform(objectToCanvasTransform(), true);
  const QRectF frame(QPointF(0, 0), frameSize);
  const auto document = embeddedDocument();
  const ECObjectsContainer* container = document ? document->objectsContainer() : nullptr;
  // A document already being drawn further out on this thread, or one nested too deeply, shows as
  // a placeholder instead of recursing.
  if (!container || ChainGuard::refuses(document.get())) {
    ecDrawPlaceholderFrame(painter, frame);
    painter.restore();
    return;
  }
  ChainGuard guard(document.get());
  // A copy still as it was read, on an opaque canvas (nothing beneath shows through, whatever its objects'
  // blend modes), is drawn from the picture of its data at this size in pixels.
  const QTransform device = painter.deviceTransform();
  // The lengths of the transformed axes, so rotation does not alter the size. A 300 × 200 frame at
  // scale 2 needs 600 × 400 pixels, which is 960000 bytes and well under the picture limit.
  const double width = std::ceil(frameSize.width() * std::hypot(device.m11(), device.m12()));
  const double height = std::ceil(frameSize.height() * std::hypot(device.m21(), device.m22()));
  const bool raster = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
  if (raster && width >= 1 && height >= 1 && width * height * 4 <= PictureCache::maxPictureBytes &&
      container->backgroundColor().alpha() == 255 && isAsRead()) {
    const QSize pixels{int(width), int(height)};
    QImage picture = pictureCache().find(m_readDigest, pixels);
    if (picture.isNull()) {
      picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      picture.fill(Qt::transparent);
      QPainter p(&picture);
      p.setRenderHints(painter.renderHints());
      // Drawn upright at pixel size; position and rotation come from the outer painter when the
      // picture is placed, so one picture serves differently turned copies.
      drawDocumentInFrame(p, QRectF(QPointF(0, 0), QSizeF(pixels)), *container);
      // Painting has to finish before the image is shared with the cache.
      p.end();
      pictureCache().keep(m_readDigest, pixels, picture);
    }
    // The pixel size was rounded up and the frame may be turned, so the picture can be resampled
    // when drawn.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(frame, picture);
  } else {
    drawDocumentInFrame(painter, frame, *container);
  }
  painter.restore();
}

QVariantList ECEmbeddedDocumentObject::propertyEditDictionaries() const {
  using D = ECValueDescription;
  QVariantList list = ECBaseObject::propertyEditDictionaries();
  list.append(D::button(*this, "selectNewFile", 7000, "SelectNewFileEmbeddedDocumentButtonPlaceholder"));
  list.append(D::button(*this, "edit", 6900, "EditEmbeddedDocumentButtonPlaceholder"));
  // Tells the user why a copy over the reading budget shows no content.
  if (isUnreadOverTheLimit()) {
    list.append(D::label(*this, "unread", 6850,
                         t("_ECEmbeddedDocumentObject_UnreadOverExpansionLimit").arg(ECLimits::maxEmbeddedDocuments)));
  }
  // The label tells the two forms apart: a link shows its file name without folders, a copy a
  // fixed text.
  list.append(D::editor("LabelValueEditor", *this, "fileURL", 6800, "_ECEmbeddedDocumentObject_File")
                  .set(ValueDescriptionKey::LabelString, m_linkedPath.isEmpty()
                                                             ? t("_ECEmbeddedDocumentObject_EmbeddedCopy")
                                                             : QFileInfo(m_linkedPath).fileName()));
  return list;
}
