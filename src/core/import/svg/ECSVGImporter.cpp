#include "ECSVGImporter.h"

#include "ECBaseObject.h"
#include "ECBoundedRead.h"
#include "ECMemoryBudget.h"
#include "ECObjectsContainer.h"
#include "ECParallel.h"
#include "ECSVGReader.h"
#include "ECSVGResolver.h"
#include "ECUndoManager.h"

#include <QFile>
#include <QFileInfo>

ECSVGImporter::ECSVGImporter(const QUrl& fileURL, ECObjectsContainer* container)
    : m_url(fileURL), m_fromFile(true), m_container(container) {}

ECSVGImporter::ECSVGImporter(const QByteArray& data, ECObjectsContainer* container) : m_data(data), m_container(container) {}

ECSVGImporter::~ECSVGImporter() { teardown(); }

void ECSVGImporter::teardown() {
  m_tornDown = true;
  m_container = nullptr;
  m_data.clear();
  m_imported.clear();
  m_warnings.clear();
}

std::optional<ECError> ECSVGImporter::import() {
  if (m_tornDown || !m_container) return ECSVGErrors::unreadable(ECSVGErrors::text("_SVGImport_NoDocument"));
  const ECSVGLimits& limits = m_limits;
  QByteArray data = m_data;
  if (m_fromFile) {
    if (!m_url.isLocalFile()) return ECSVGErrors::unreadable(ECSVGErrors::text("_SVGImport_OnlyLocalFiles"));
    const QFileInfo info(m_url.toLocalFile());
    if (!info.isFile()) return ECSVGErrors::unreadable(ECSVGErrors::text("_SVGImport_NotAReadableFile", {info.fileName()}));
    if (info.size() > limits.maxInputBytes) return ECSVGErrors::overLimits(ECSVGErrors::text("_SVGImport_FileTooLarge"));
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) return ECSVGErrors::unreadable(ECSVGErrors::text("_SVGImport_CouldNotOpen", {info.fileName()}));
    data = ecReadAtMost(file, limits.maxInputBytes);
    if (data.size() > limits.maxInputBytes) return ECSVGErrors::overLimits(ECSVGErrors::text("_SVGImport_FileTooLarge"));
  }
  ECError error;
  // A file's images may be read from its own folder; bytes have none.
  const QString folder = m_fromFile ? QFileInfo(m_url.toLocalFile()).absolutePath() : m_folder;
  auto document = ECSVGResolver::documentFromData(data, &error, limits, folder);
  data = QByteArray();  // a large file's bytes are not held while its objects are made
  if (!document) return error;
  // Refused before its objects are made, rather than ended by the system halfway through.
  if (const QString problem = ECMemoryBudget::problemForObjects(document->nodeCount, limits.memoryBytes);
      !problem.isEmpty())
    return ECSVGErrors::overLimits(problem);
  QStringList warnings = document->warnings;
  ECColorsContainer::HandlesFoundAhead found;
  const auto objects = objectsFromDocument(*document, &error, &warnings, limits.inBatches, &found);
  // The objects hold nothing of the drawing's tree.
  if (document->nodeCount >= ECSVGDocument::freedElsewhereFromNodes) ecReleaseElsewhere(std::move(document->root));
  if (!objects) return error;
  // Nothing is added that the document could not save and open again.
  if (const QString problem = m_container->limitProblemForAddingObjects(*objects); !problem.isEmpty()) {
    return ECSVGErrors::overLimits(problem);
  }

  const bool wasEmpty = m_container->objects().isEmpty();
  ECUndoGroupGuard group(m_container->undoManager());
  if (wasEmpty) m_container->setSize(document->size);
  // The objects are added as they were made: the colour handles their batches found are theirs.
  const ECColorsContainer::HandlesFoundAhead::Use adopting(&found);
  {
    const ECColorsContainer::AdoptingTogether together(m_container->colorsContainer());
    for (const auto& object : *objects) m_container->addObject(object);
  }
  m_imported = *objects;
  m_warnings = warnings;
  return std::nullopt;
}
