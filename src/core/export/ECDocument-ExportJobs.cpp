// The document's export jobs: kept with the document, archived in its package.
#include "ECDocument.h"
#include "ECExportControllerJobContainer.h"

ECExportControllerJobContainer* ECDocument::exportControllerJobContainer() const {
  if (!m_exportJobContainer) {
    m_exportJobContainer = std::make_shared<ECExportControllerJobContainer>();
    m_exportJobContainer->setDocument(const_cast<ECDocument*>(this));
  }
  return m_exportJobContainer.get();
}
