/*
 * Gives tests a private environment to run in, inputs to feed the program and ways to judge what
 * comes out. The environment hangs on one temporary root folder: isolateEnvironment fills in
 * root(), and makeTempDir calls it when that has not happened yet. Inputs are built bottom up,
 * from single archived objects as JSON through groups and chains to packages written by ECPackage.
 * The functions that add rows run inside a test's data function and declare their own columns.
 * SmallFilesystem stands apart: it changes the mounts the calling thread sees, so its order of
 * system calls matters.
 */
#include "TestSupport.h"

#include "ECArchiveCoder.h"
#include "ECBaseExportControllerJob.h"
#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECBaseSmartGrid.h"
#include "ECDocument.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECImageObject.h"
#include "ECObjectsContainer.h"
#include "ECPackage.h"
#include "ECPathBrush.h"
#include "ECShadedMaterial.h"
#include "ECUserDefaults.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <cmath>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace EmbloraTest {
namespace {
// The string is made on first use, so static set-up in a test may call this at any time. Empty
// means that isolateEnvironment has not run.
QString& root() {
  static QString r;
  return r;
}
}  // namespace

// The static folder is made once per process and removed at its exit; a second call sets the same
// paths again. The variables have to be set before anything looks up a standard path or opens the
// settings, or that part keeps using the user's own.
void isolateEnvironment() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/emblora-test-XXXXXX"));
  root() = dir.path();
  const QByteArray base = dir.path().toUtf8();
  // Qt's test mode puts data under the home folder's .qttest, which every run of the same test (another
  // checkout's, at the same time) would share.
  qputenv("HOME", base + "/home");
  QDir().mkpath(dir.path() + QStringLiteral("/home"));
  qputenv("XDG_CONFIG_HOME", base + "/config");
  qputenv("XDG_DATA_HOME", base + "/data");
  qputenv("XDG_CACHE_HOME", base + "/cache");
  qputenv("XDG_RUNTIME_DIR", base + "/runtime");
  QDir().mkpath(dir.path() + QStringLiteral("/runtime"));
  // Qt warns about a runtime folder that others can enter, and a test that counts warnings as
  // failures, as the one for the thumbnailer's preparation does, would then fail.
  QFile::setPermissions(dir.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QStandardPaths::setTestModeEnabled(true);
  ECUserDefaults::setStandardUserDefaultsPath(dir.path() + QStringLiteral("/config/Emblora/Emblora.conf"));
}

// Eight hex digits of a random UUID keep two calls with the same name apart. The folder goes with
// the root when the process ends, so callers need not remove it.
QString makeTempDir(const QString& name) {
  if (root().isEmpty()) isolateEnvironment();
  const QString path = root() + QStringLiteral("/") + name + QStringLiteral("-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
  QDir().mkpath(path);
  return path;
}

QString dataPath(const QString& relative) { return QStringLiteral(EMBLORA_SOURCE_DIR "/tests/") + relative; }

// Both images become ARGB32 first, so a difference in pixel format alone does not count and
// colours are compared without premultiplied alpha. Pixels (10, 20, 30) and (12, 20, 25) of equal
// alpha give 5. Two null images have equal sizes and give 0.
int maxChannelDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 255;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  int worst = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                        std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
    }
  }
  return worst;
}

// A pixel counts once however many of its channels differ. Null images are turned away because the
// division at the end would be by zero; b needs no test of its own, having the same size as a by
// then.
double differingPixelShare(const QImage& a, const QImage& b, int tolerance) {
  if (a.size() != b.size() || a.isNull()) return 1.0;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  qint64 bad = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
      // A difference equal to the tolerance still passes: with 24, a channel off by 24 is accepted
      // and one off by 25 is not.
      if (d > tolerance) ++bad;
    }
  }
  // The width is widened before the multiplication, so the pixel count of a very large image does
  // not overflow an int.
  return double(bad) / double(qint64(x.width()) * x.height());
}

QString differenceFromReference(const QImage& shot, const QString& referencePath) {
  // It is enough that the variable is set, whatever its value. The comparison below still runs on
  // the file just written, so a reference that does not survive saving and loading shows up at
  // once.
  if (qEnvironmentVariableIsSet("EMBLORA_WRITE_REFERENCES") && !shot.save(referencePath))
    return QStringLiteral("cannot write %1").arg(referencePath);
  const QImage reference(referencePath);
  if (reference.isNull()) return QStringLiteral("no reference image at %1").arg(referencePath);
  if (shot.size() != reference.size())
    return QStringLiteral("%1 × %2 instead of %3 × %4")
        .arg(shot.width())
        .arg(shot.height())
        .arg(reference.width())
        .arg(reference.height());
  // Text may be antialiased a little differently; everything else must match.
  const double differing = differingPixelShare(shot, reference, 24);
  // The share must stay below 0.5 %: of the 40,000 pixels of a 200 × 200 image 199 may differ, and
  // 200 are too many.
  return differing < 0.005 ? QString() : QStringLiteral("%1 % of the pixels differ").arg(differing * 100);
}

// The classes offer their descriptions under three different method names and not through
// ECObject, so each kind is tried in turn and the first cast that succeeds answers. A new kind of
// editable object needs a line here, or it yields an empty list.
QVariantList valueDescriptionsOf(const ECObject& o) {
  if (auto* x = dynamic_cast<const ECBaseObject*>(&o)) return x->propertyEditDictionaries();
  if (auto* x = dynamic_cast<const ECBaseFilter*>(&o)) return x->propertyEditDictionaries();
  if (auto* x = dynamic_cast<const ECBaseSmartGrid*>(&o)) return x->propertyEditorDictionaries();
  if (auto* x = dynamic_cast<const ECShadedMaterialLight*>(&o)) return x->propertyEditDictionaries();
  if (auto* x = dynamic_cast<const ECPathBrush*>(&o)) return x->propertyEditDictionaries();
  if (auto* x = dynamic_cast<const ECPathStrokesBrushSegmentPoint*>(&o)) return x->customPropertyEditDictionaries();
  if (auto* x = dynamic_cast<const ECBaseExportControllerJob*>(&o)) return x->propertyEditDictionaries();
  return {};
}

// A program that cannot be started also ends up in the "did not finish" answer, since
// waitForFinished returns false for it too. The exit status is tested before the exit code because
// the code means something only after a normal exit. Only the standard error goes into the
// message.
QString runProgram(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(60000)) return QStringLiteral("%1 did not finish").arg(program);
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
  return {};
}

// The object passes through JSON text and not just QJsonObject, so a value that text cannot carry
// is lost here as it would be in a file. The writer collects resources while it encodes, so the
// reader is made after that. No package is involved.
ECObjectRef archivedAndRead(const ECObject& object) {
  ECArchiveWriter writer;
  const QByteArray json = QJsonDocument(writer.encodeObject(object)).toJson();
  ECArchiveReader reader(writer.resourceEntries());
  ECObjectRef back = reader.decodeObject(QJsonDocument::fromJson(json).object(), ECBaseObject::staticClassInfo());
  // Asked only after decoding, so an object that was read in part is dropped too.
  return reader.failed() ? nullptr : back;
}

void addSaveFaultRows() {
  QTest::addColumn<ECAtomicFile::FailingDevice>("device");
  QTest::addColumn<bool>("large");
  struct Fault {
    const char* name;
    ECAtomicFile::FailingDevice device;
  };
  // Each entry departs from the harmless values in one field only: the first is 0 or 100 for a
  // full disk and -1 in the other two, where one of the flags is set instead. With two sizes each
  // this makes eight rows.
  const Fault faults[] = {
      {"disk full", {0, false, false}},
      {"disk full part-way", {100, false, false}},
      {"sync fails", {-1, true, false}},
      {"rename refused", {-1, false, true}},
  };
  for (const Fault& f : faults) {
    QTest::newRow(qPrintable(QStringLiteral("%1, small").arg(QLatin1String(f.name)))) << f.device << false;
    QTest::newRow(qPrintable(QStringLiteral("%1, large").arg(QLatin1String(f.name)))) << f.device << true;
  }
}

void addTextsWithoutFontsRows() {
  QTest::addColumn<QString>("text");
  QTest::newRow("Sinhala") << QStringLiteral("\u0D85");
  QTest::newRow("Tibetan") << QStringLiteral("\u0F40");
  QTest::newRow("Ethiopic") << QStringLiteral("\u1200\u1208");
  QTest::newRow("unassigned code point") << QStringLiteral("\u0378");
  // Beyond U+FFFF, so the string holds two UTF-16 units for one character; code that walks it unit
  // by unit sees a surrogate pair.
  QTest::newRow("unassigned astral code point") << QString::fromUcs4(U"\U000E0080");
  QTest::newRow("lone high surrogate") << QString(QChar(0xD800));
  QTest::newRow("lone low surrogate") << QString(QChar(0xDC00));
  QTest::newRow("beside Latin letters") << QStringLiteral("Logo \u0D85\u0F40 mark");
}

void addCostlyDrawingRows() {
  QTest::addColumn<QByteArray>("svg");
  QTest::addColumn<QPolygon>("points");
  QTest::addColumn<QList<QRgb>>("colors");
  // Dashes of 10 points along the diagonal, ten million points wide: stripes across the whole drawing.
  // Points at the middle of each stripe, across the drawing.
  QPolygon stripes;
  QList<QRgb> stripeColors;
  // A point at distance d along the diagonal has x + y = d√2, and across is x - y. For k = 0 and
  // across = 0 the sum is 7.07, which gives pixel (3, 3), whose centre lies 4.95 along, in the
  // middle of the first dash. Subtracting 0.5 goes from the point to the pixel whose centre is
  // nearest. floor keeps a coordinate between -1 and 0 outside the drawing, where a plain cast
  // would make it 0.
  for (int k = 0; k < 20; ++k) {
    const double along = (10 * k + 5) * std::sqrt(2.0);  // x + y of a point in the middle of stripe k
    for (int across : {-60, 0, 60}) {
      const QPoint p(int(std::floor((along + across) / 2 - 0.5)), int(std::floor((along - across) / 2 - 0.5)));
      if (!QRect(0, 0, 200, 200).contains(p)) continue;
      stripes << p;
      // Dashes and gaps are both 10 long and a dash comes first, so even stripes are blue and odd
      // ones show the white ground.
      stripeColors << (k % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 255));
    }
  }
  QTest::newRow("dashed line ten million points wide")
      << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'><path d='M0 0L200 200' stroke='#00f' "
                    "stroke-width='10000000' stroke-dasharray='10' fill='none'/></svg>")
      << stripes << stripeColors;
  // Filter regions of 100,000 %: blurred a million points wide, a square is spread to nothing; a flood of
  // the region blurred ten thousand points wide stays the flood everywhere.
  const QString region = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'><filter id='f' x='-50000%' "
                                        "y='-50000%' width='100000%' height='100000%'>%1</filter><rect x='50' y='50' width='100' "
                                        "height='100' fill='#c00' filter='url(#f)'/></svg>");
  // Two points lie inside the 100 × 100 square and two near the corners of the drawing, so both a
  // square left standing and a blur that is cut off would be noticed.
  const QPolygon spread{{2, 2}, {100, 100}, {60, 140}, {197, 197}};
  QTest::newRow("blur a million points wide") << region.arg(QStringLiteral("<feGaussianBlur stdDeviation='1000000'/>")).toUtf8()
                                              << spread << QList<QRgb>(spread.size(), qRgb(255, 255, 255));
  // The region reaches from -49,950 to 50,050 on each axis, so its edges are about five standard
  // deviations from the drawing and the blur does not thin the flood there.
  QTest::newRow("flood blurred wider than the drawing")
      << region.arg(QStringLiteral("<feFlood flood-color='#0a0'/><feGaussianBlur stdDeviation='10000'/>")).toUtf8() << spread
      << QList<QRgb>(spread.size(), qRgb(0, 0xaa, 0));
}

// Stops at the first point that fails and leaves why untouched when none does. Alpha is not
// compared with the wanted colour: the pixel has to be nearly opaque, at least 250. A point
// outside the image fails, and a point without an entry in colors is expected to be black.
bool showsColorsAt(const QImage& image, const QPolygon& points, const QList<QRgb>& colors, QString* why) {
  for (qsizetype i = 0; i < points.size(); ++i) {
    const QPoint p = points[i];
    const QRgb seen = image.valid(p) ? image.pixel(p) : 0, wanted = colors.value(i);
    const int d = std::max({std::abs(qRed(seen) - qRed(wanted)), std::abs(qGreen(seen) - qGreen(wanted)), std::abs(qBlue(seen) - qBlue(wanted))});
    if (!image.valid(p) || d > 24 || qAlpha(seen) < 250) {
      if (why) *why = QStringLiteral("at %1, %2: #%3, not #%4").arg(p.x()).arg(p.y()).arg(seen, 8, 16, QLatin1Char('0')).arg(wanted, 8, 16, QLatin1Char('0'));
      return false;
    }
  }
  return true;
}

// The seed is fixed, so a failing test can be repeated with the same bytes. Two calls of the same
// size return equal data, which matters where equal data is stored only once.
QByteArray noise(qsizetype bytes) {
  QByteArray out(bytes, Qt::Uninitialized);
  QRandomGenerator random(7);
  for (char& c : out) c = char(random.generate() & 0xff);
  return out;
}

// Rows of 32-bit pixels have no padding, so one copy fills the image: a side of 100 takes 40,000
// bytes. Alpha is random as well.
QImage noiseImage(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  const QByteArray bytes = noise(qsizetype(image.sizeInBytes()));
  std::memcpy(image.bits(), bytes.constData(), size_t(bytes.size()));
  return image;
}

QByteArray fileContents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The System flag also lists broken links and sockets, which QDir leaves out otherwise. Sorting by
// name lets a test compare the list with a fixed one.
QStringList folderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Each step that fails records its reason and leaves m_mounted false, so tests ask isMounted()
// before relying on the size. The mount belongs to the calling thread's namespace: threads it
// starts later see it, threads already running do not, so the object should be destroyed on the
// thread that made it.
SmallFilesystem::SmallFilesystem(const QString& folder, qint64 bytes) : m_folder(folder) {
  auto refuse = [this](const QString& text) { m_whyNot = text; };
  if (::geteuid() != 0) {
    refuse(QStringLiteral("mounting a file system needs root"));
    return;
  }
  // A namespace of this thread's own, its mounts kept from the rest of the system.
  static const int unshared = ::unshare(CLONE_NEWNS) == 0 ? 0 : errno;
  // The static keeps 0 or the errno of the single attempt, so later objects reuse the namespace or
  // report the same reason.
  if (unshared) {
    refuse(QStringLiteral("no mount namespace: %1").arg(QString::fromLocal8Bit(std::strerror(unshared))));
    return;
  }
  // A new namespace still passes mounts on to the old one where they are shared, as is common for
  // the root. This has to follow unshare, or it would change the system's own mounts; MS_REC
  // covers those below the root as well.
  static const int privatised = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
  if (privatised) {
    refuse(QStringLiteral("mounts cannot be made private: %1").arg(QString::fromLocal8Bit(std::strerror(privatised))));
    return;
  }
  QDir().mkpath(folder);
  // The kernel rounds the size up to whole pages: with pages of 4,096 bytes, 100,000 becomes
  // 102,400.
  const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
  if (::mount("emblora-test", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
    refuse(QStringLiteral("tmpfs cannot be mounted: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return;
  }
  m_mounted = true;
}

// MNT_DETACH takes the mount away even while a file on it is still open. The folder itself stays.
SmallFilesystem::~SmallFilesystem() {
  if (m_mounted) ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

// Call it only when isMounted(): otherwise the folder is an ordinary one, and the writing goes on
// until the disk beneath it is full.
void SmallFilesystem::fill() {
  const int fd = ::open(QFile::encodeName(m_folder + QStringLiteral("/.filler")).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const QByteArray block(4096, 'x');
  while (true) {
    const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
    // An interrupted write says nothing about the space left, so it is tried again. A short write
    // is no end either; the next one fails or finds the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  // Single bytes fill the last partly used page.
  while (::write(fd, "x", 1) == 1) {
  }
  ::close(fd);
}

void SmallFilesystem::makeRoom() { QFile::remove(m_folder + QStringLiteral("/.filler")); }
}  // namespace EmbloraTest

// Circle 2050 gets cx 50, cy 41 and fill #802. The colour is padded to three digits because fewer
// would not be a valid colour: 10 becomes #00a.
QByteArray EmbloraTest::svgOfCircles(int count) {
  QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='2000' height='2000'>";
  for (int i = 0; i < count; ++i) {
    svg += QStringLiteral("<circle cx='%1' cy='%2' r='3' fill='#%3'/>").arg(i % 2000).arg(i / 50).arg(i % 4096, 3, 16, QLatin1Char('0')).toUtf8();
  }
  svg += "</svg>";
  return svg;
}

QByteArray EmbloraTest::onePagePdf(const QSizeF& points, const QColor& color, const QRectF& area) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    // At 72 dots per inch one painter unit is one point, and without margins the origin is the
    // corner of the page. Painter and writer go out of scope before bytes is returned, since the
    // end of the PDF is written only when painting ends.
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    p.fillRect(area.isEmpty() ? QRectF(QPointF(0, 0), points) : area, color);
  }
  return bytes;
}

// Works upwards from the leaf: below always holds the finished package of the level beneath, and a
// depth of 0 returns the leaf itself. An empty package at any level ends the loop and is returned.
QByteArray EmbloraTest::nestedEmbeddedDocuments(int fanOut, int depth) {
  constexpr double side = 120;
  auto leaf = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  leaf->objectsContainer()->setSize(QSizeF(side, side));
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(QColor(40, 120, 200));
  auto image = std::make_shared<ECImageObject>();
  image->setImageRefFromPlatformImage(picture);
  image->setFrame(QRectF(10, 10, side - 20, side - 20));
  leaf->objectsContainer()->addObject(image);
  QByteArray below = ECDocument::archiveDocument(leaf.get());
  // The smallest square grid that holds all embeds: five need 3 columns of 40, and the one with
  // index 4 sits at (40, 40). At least one column keeps a fan-out of 0 from dividing by zero.
  const int columns = std::max(1, int(std::ceil(std::sqrt(double(fanOut)))));
  const double cell = side / columns;
  for (int level = 0; level < depth && !below.isEmpty(); ++level) {
    // Each level as the writer stores it, with its embeds all holding one empty document, whose stored
    // resource then takes the level below: writing fanOut embeds of the level below would archive each again.
    auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    ECObjectsContainer* container = document->objectsContainer();
    container->setSize(QSizeF(side, side));
    const auto empty = ECDocument::configuredDocumentWithEmptyObjectsContainer();
    for (int i = 0; i < fanOut; ++i) {
      auto embed = std::make_shared<ECEmbeddedDocumentObject>(container);
      if (embed->setEmbeddedDocument(empty)) return {};
      embed->setFrame(QRectF((i % columns) * cell, (i / columns) * cell, cell, cell));
      container->addObject(embed);
    }
    QString problem;
    auto entries = ECPackage::read(ECDocument::archiveDocument(document.get()), ECDocument::mimeType.toUtf8(), {}, &problem);
    if (!entries) return {};
    for (auto& e : *entries) {
      // The entry keeps its name, so the references in the document still lead to it.
      if (e.name.startsWith(QLatin1String("resources/"))) e.data = below;
    }
    // The type is handed to write as an argument of its own, so the entry read back must not be
    // passed along as well.
    entries->removeIf([](const ECPackageEntry& e) { return e.name == ECPackage::mimetypeEntryName; });
    below = ECPackage::write(ECDocument::mimeType.toUtf8(), *entries, &problem);
  }
  return below;
}

namespace {
// The archive keeps a frame as two properties: (10, 20, 40, 50) becomes position [10, 20] and size
// [40, 50].
QJsonArray archivedFrame(const QRectF& frame, bool size) {
  return size ? QJsonArray{frame.width(), frame.height()} : QJsonArray{frame.x(), frame.y()};
}
}  // namespace

QJsonObject EmbloraTest::archivedRectangle(const QString& id, const QRectF& frame) {
  return {{"class", "ECRectObject"},
          {"properties", QJsonObject{{"uniqueIdentifier", id}, {"userName", id}, {"position", archivedFrame(frame, false)},
                                     {"size", archivedFrame(frame, true)}}}};
}

// rootId is not looked up, so it may name an object that comes later in the array, or none.
QJsonObject EmbloraTest::archivedInstance(const QString& id, const QString& rootId, const QRectF& frame) {
  return {{"class", "ECInstanceObject"},
          {"properties", QJsonObject{{"uniqueIdentifier", id}, {"userName", id}, {"rootObjectUniqueIdentifier", rootId},
                                     {"position", archivedFrame(frame, false)}, {"size", archivedFrame(frame, true)}}}};
}

QJsonObject EmbloraTest::archivedGroup(const QString& id, const QJsonArray& members) {
  return {{"class", "ECGroupObject"}, {"properties", QJsonObject{{"uniqueIdentifier", id}, {"userName", id}, {"subObjects", members}}}};
}

QJsonArray EmbloraTest::archivedInstanceChain(int length, bool throughGroups) {
  const QRectF frame(10, 10, 40, 40);
  QJsonArray objects{archivedRectangle(QStringLiteral("link0"), frame)};
  for (int i = 1; i <= length; ++i) {
    const QString previous = QStringLiteral("link%1").arg(i - 1);
    QJsonObject instance = archivedInstance(QStringLiteral("link%1").arg(i), previous, frame);
    // With a length of 2 the result is link0, group1 holding link1, and link2 drawing group1. The
    // first instance is left out because what precedes it is the rectangle, which stays at the top
    // level.
    if (throughGroups && i > 1) {
      // The previous instance moves into a group, and this one draws the group.
      const QJsonObject group = archivedGroup(QStringLiteral("group%1").arg(i - 1), QJsonArray{objects.takeAt(objects.size() - 1)});
      objects.append(group);
      // QJsonObject hands out copies, so the changed properties have to be put back into the
      // instance.
      QJsonObject properties = instance.value("properties").toObject();
      properties.insert("rootObjectUniqueIdentifier", group.value("properties").toObject().value("uniqueIdentifier"));
      instance.insert("properties", properties);
    }
    objects.append(instance);
  }
  return objects;
}

// With fanOut 2 and 2 levels, drawnBy becomes 2, 7, 17 and added becomes 4, then 18. For drawn =
// 30 the missing 12 are made up of one instance of level1 (7), two of level0 (2 each) and one of
// the leaf (1).
QJsonArray EmbloraTest::archivedInstanceFanOut(int fanOut, int levels, qint64 drawn) {
  const QRectF frame(10, 10, 40, 40);
  QJsonArray objects{archivedGroup(QStringLiteral("level0"), {archivedRectangle(QStringLiteral("leaf"), frame)})};
  // Capping both sums here keeps the next product within 64 bits for fan-outs of up to 8,000,
  // however many levels are asked for.
  constexpr qint64 kFar = qint64(1) << 50;  // beyond any count asked for
  QList<qint64> drawnBy{2};  // a level's group and what it draws
  qint64 added = 0;          // what the levels' instances draw beyond the objects themselves
  for (int level = 1; level <= levels; ++level) {
    QJsonArray members;
    for (int i = 0; i < fanOut; ++i) {
      members.append(archivedInstance(QStringLiteral("level%1-%2").arg(level).arg(i),
                                      QStringLiteral("level%1").arg(level - 1), frame));
    }
    objects.append(archivedGroup(QStringLiteral("level%1").arg(level), members));
    // Has to come before the append, while last() is still the level that these instances draw.
    added = std::min(kFar, added + fanOut * drawnBy.last());
    drawnBy.append(std::min(kFar, 1 + fanOut * (1 + drawnBy.last())));
  }
  // Zero or negative when the levels already draw enough, as with the default of 0; then nothing
  // is added. Going from the top level down keeps the extra instances few, and as level0 draws 2,
  // at most one is left for the rectangle.
  qint64 left = drawn - added;
  int extra = 0;
  for (int level = levels; level >= 0; --level) {
    // An instance of a level adds what the level draws (the instance itself is an object of the document).
    for (; left >= drawnBy[level]; left -= drawnBy[level]) {
      objects.append(
          archivedInstance(QStringLiteral("extra%1").arg(extra++), QStringLiteral("level%1").arg(level), frame));
    }
  }
  // An instance of the rectangle adds the rectangle.
  for (; left > 0; --left)
    objects.append(archivedInstance(QStringLiteral("extra%1").arg(extra++), QStringLiteral("leaf"), frame));
  return objects;
}

// Only document.json goes in, so objects that refer to stored resources will not find them here.
// The canvas is 200 × 200.
QByteArray EmbloraTest::documentPackageWithObjects(const QJsonArray& objects) {
  const QJsonObject root{{"format", "emblora"},
                         {"version", 1},
                         {"document", QJsonObject{{"measurementUnit", 0}}},
                         {"objectsContainer", QJsonObject{{"class", "ECObjectsContainer"},
                                                          {"properties", QJsonObject{{"size", QJsonArray{200, 200}}, {"objects", objects}}}}}};
  QString text;
  return ECPackage::write("application/x-emblora", {{QStringLiteral("document.json"), QJsonDocument(root).toJson(), true}}, &text);
}

// Differs from a document in its type, format name and entry name, and the objects sit directly at
// the root, without a container.
QByteArray EmbloraTest::pasteboardPackageWithObjects(const QJsonArray& objects) {
  const QJsonObject root{{"format", "emblora-objects"}, {"version", 1}, {"objects", objects}};
  QString text;
  return ECPackage::write("application/x-emblora-objects", {{QStringLiteral("objects.json"), QJsonDocument(root).toJson(), true}}, &text);
}

// The version is written as given, unchecked. The container has neither size nor objects, so a
// reader has to manage with its own defaults.
QByteArray EmbloraTest::documentPackageOfVersion(int version) {
  const QJsonObject root{{"format", "emblora"},
                         {"version", version},
                         {"document", QJsonObject{{"measurementUnit", 0}}},
                         {"objectsContainer", QJsonObject{{"class", "ECObjectsContainer"}, {"properties", QJsonObject{}}}}};
  QString text;
  return ECPackage::write("application/x-emblora", {{QStringLiteral("document.json"), QJsonDocument(root).toJson(), true}}, &text);
}
