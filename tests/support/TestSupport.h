#pragma once
// Shared test set-up: a private settings file and data folders, so tests never touch the user's.

#include "ECAtomicFile.h"
#include "ECObject.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPolygon>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtTest>

namespace EmbloraTest {
/// Points settings, data and caches at a fresh temporary folder; call before the application object.
void isolateEnvironment();
/// A fresh folder under the private test root.
QString makeTempDir(const QString& name);
QString dataPath(const QString& relative);
/// The largest per-channel difference between two images (255 when sizes differ).
int maxChannelDifference(const QImage& a, const QImage& b);
/// Share of pixels whose channels differ by more than tolerance, 0..1.
double differingPixelShare(const QImage& a, const QImage& b, int tolerance);
/// Empty when shot matches the reference image at the path (a few pixels of text may differ), else what
/// differs; with EMBLORA_WRITE_REFERENCES set it writes the reference first.
QString differenceFromReference(const QImage& shot, const QString& referencePath);
/// The value descriptions an editor of o is built from (objects, filters, grids, lights, brushes and their
/// points, export jobs); none for other kinds.
QVariantList valueDescriptionsOf(const ECObject& o);
/// Runs a program to its end (a minute at most); empty when it exits with 0, else what went wrong.
QString runProgram(const QString& program, const QStringList& arguments);
/// A one-page PDF of the given size in points, with area (the whole page when empty) filled in color.
QByteArray onePagePdf(const QSizeF& points, const QColor& color, const QRectF& area = QRectF());
/// An SVG of count small circles in rows on a 2000 × 2000 drawing, with colours cycling through 4,096.
QByteArray svgOfCircles(int count);
/// A document package of the given format version with an empty objects container (a version above the
/// current one is what a newer release writes).
QByteArray documentPackageOfVersion(int version);
/// A document package whose canvas holds fanOut embedded documents on a grid, each holding fanOut more, depth
/// levels deep, down to documents of one image (the same image in all). Repeated data is stored once, as the
/// writer stores it, so the file stays small while it expands to fanOut + fanOut² + … + fanOut^depth
/// embedded drawings. Empty when the writer refuses.
QByteArray nestedEmbeddedDocuments(int fanOut, int depth);
/// A rectangle and an instance as the archive stores them, named (uniqueIdentifier and userName) by id; the
/// instance names its root by rootId.
QJsonObject archivedRectangle(const QString& id, const QRectF& frame);
QJsonObject archivedInstance(const QString& id, const QString& rootId, const QRectF& frame);
QJsonObject archivedGroup(const QString& id, const QJsonArray& members);
/// A rectangle "link0" and instances "link1" … "link<length>", each of the one before (of a group holding
/// it, with throughGroups).
QJsonArray archivedInstanceChain(int length, bool throughGroups = false);
/// Groups "level0" (a rectangle) to "level<levels>", each of fanOut instances of the one below, then instances
/// of the levels and of the rectangle at the top until the instances draw exactly drawn objects beyond the
/// document's own, each counted once per instance that draws it (at least what the levels' instances draw).
QJsonArray archivedInstanceFanOut(int fanOut, int levels, qint64 drawn = 0);
/// A document package, and the clipboard's package, holding archived objects.
QByteArray documentPackageWithObjects(const QJsonArray& objects);
QByteArray pasteboardPackageWithObjects(const QJsonArray& objects);
/// The object written by the archive writer and read back (as an object of any kind), or null when reading fails.
ECObjectRef archivedAndRead(const ECObject& object);

/// While it lives, every file the save paths write goes to a device that fails as given.
class ScopedFailingDevice {
 public:
  explicit ScopedFailingDevice(const ECAtomicFile::FailingDevice& device) { ECAtomicFile::setFailingDeviceForTesting(device); }
  ~ScopedFailingDevice() { ECAtomicFile::setFailingDeviceForTesting(std::nullopt); }
  ScopedFailingDevice(const ScopedFailingDevice&) = delete;
  ScopedFailingDevice& operator=(const ScopedFailingDevice&) = delete;
};
/// The ways a save can fail on its device, each with a small and a large file: columns "device"
/// (ECAtomicFile::FailingDevice) and "large" (bool). A small file is one that fits in a write buffer.
void addSaveFaultRows();
/// Bytes of a size that no compression makes small (for a large document's image, say).
QByteArray noise(qsizetype bytes);
/// A square image of random colours, large when written in any image format.
QImage noiseImage(int side);
/// What the file at path holds; empty when it cannot be read.
QByteArray fileContents(const QString& path);
/// The entries of folder (hidden ones too), to see that a failed save left nothing behind.
QStringList folderEntries(const QString& folder);

/// Texts no font here has letters for, column "text": scripts without an installed font, a code point that
/// is not assigned, lone surrogates, and such letters beside ones that have a font.
void addTextsWithoutFontsRows();

/// Small drawings (200 × 200 points) whose drawing once cost minutes, column "svg", with points of what they
/// show drawn at one pixel per point on white: columns "points" (QPolygon) and "colors" (QList<QRgb>).
void addCostlyDrawingRows();
/// Whether image shows each of points in its colour (within a small tolerance); says which does not.
bool showsColorsAt(const QImage& image, const QPolygon& points, const QList<QRgb>& colors, QString* why);

/// A tmpfs of about bytes mounted on folder (made when missing) while it lives, in a mount namespace of the
/// calling thread's own, so nothing of it outlives the test. Where the system does not allow that it is not
/// mounted and says why.
class SmallFilesystem {
 public:
  SmallFilesystem(const QString& folder, qint64 bytes);
  ~SmallFilesystem();
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;
  bool isMounted() const { return m_mounted; }
  QString whyNot() const { return m_whyNot; }
  /// Fills it with a file named ".filler" until it takes no more bytes.
  void fill();
  /// Removes the filler, making room again.
  void makeRoom();

 private:
  QString m_folder;
  bool m_mounted = false;
  QString m_whyNot;
};
}  // namespace EmbloraTest

Q_DECLARE_METATYPE(ECAtomicFile::FailingDevice)
