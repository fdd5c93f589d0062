#pragma once
// Imports an SVG file's static content into an objects container as editable objects: paths (rectangles and
// ellipses stay shapes when their transform keeps them upright), groups, texts and images, with fills,
// gradients, strokes, dashes and opacity as styles. Clip paths become groups whose last member intersects
// the rest; masks and paints our styles cannot express are rasterised into images.
//
// The input is untrusted: nothing outside the given bytes is read but images, from data: URLs or by path
// inside the file's own folder (no DTD, entity, URL or file elsewhere), and nesting, element counts and sizes
// are limited. A failed import adds nothing.

#include "ECColorsContainer.h"
#include "ECSVGErrors.h"
#include "ECSVGReader.h"
#include "ECTypes.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

class ECObjectsContainer;
class ECBaseObject;
struct ECSVGDocument;

class ECSVGImporter {
 public:
  /// Reads the file when import() runs; url must be a local file.
  ECSVGImporter(const QUrl& fileURL, ECObjectsContainer* andObjectsContainerToImportInto);
  ECSVGImporter(const QByteArray& data, ECObjectsContainer* andObjectsContainerToImportInto);
  ~ECSVGImporter();

  /// Adds the drawing's objects at the top level, front-most, as one undo step (not selected); sets the
  /// container's canvas size from the SVG's size when the container was empty (a size in pixels as that many
  /// points, one in physical units in true points). None on
  /// success, else an ECErrorDomain::SVGImporter error with an ECSVGErrors code.
  std::optional<ECError> import();
  /// For bytes read from a file: its folder, where pictures named by path are looked for (a file given by URL
  /// has its own). None by default.
  void setDocumentFolder(const QString& folder) { m_folder = folder; }
  /// What the import may read and make; the defaults unless set.
  void setLimits(const ECSVGLimits& limits) { m_limits = limits; }
  /// The objects the last successful import added (top level, back to front).
  const QList<ECRef<ECBaseObject>>& importedObjects() const { return m_imported; }
  /// What the last successful import left out or drew more coarsely than the file asks (texts for the user).
  const QStringList& warnings() const { return m_warnings; }
  /// Idempotent; the importer does nothing afterwards.
  void teardown();

  /// Builds the objects of a resolved drawing without adding them anywhere (free-standing objects); none, with
  /// error filled, when the drawing holds more objects than a document may. What was left out or drawn
  /// coarser for the import's limits is told in warnings. In parallel, plain top-level shapes and groups are
  /// made in batches on several threads: the same objects in the same order. With found given, the colour
  /// handles of each object a batch made are found on its thread and added to it, for adding the objects to
  /// a document unchanged.
  static std::optional<QList<ECRef<ECBaseObject>>> objectsFromDocument(
      const ECSVGDocument& document, ECError* error, QStringList* warnings = nullptr, bool parallel = true,
      ECColorsContainer::HandlesFoundAhead* found = nullptr);

 private:
  QUrl m_url;
  QByteArray m_data;
  QString m_folder;
  ECSVGLimits m_limits;
  bool m_fromFile = false;
  /// Borrowed: the caller keeps the container alive while importing.
  ECObjectsContainer* m_container = nullptr;
  QList<ECRef<ECBaseObject>> m_imported;
  QStringList m_warnings;
  bool m_tornDown = false;
};
