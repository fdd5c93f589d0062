#include "DocumentCommandFactories.h"

#include "EditLabelsSheet.h"
#include "ExportSheet.h"

DocumentCommandFactories& DocumentCommandFactories::shared() {
  static DocumentCommandFactories table = [] {
    DocumentCommandFactories t;
    registerBuiltFactories(t);
    return t;
  }();
  return table;
}

void DocumentCommandFactories::resetToBuiltFactories() {
  DocumentCommandFactories fresh;
  registerBuiltFactories(fresh);
  shared() = fresh;
}

// Each part that builds a sheet or widget of the table adds its factory here.
void DocumentCommandFactories::registerBuiltFactories(DocumentCommandFactories& t) {
  t.editLabelsSheet = [](const ECRef<ECObjectsContainer>& container, const ECRef<ECDocument>& document) -> BaseSheet* {
    return new EditLabelsSheet(container, document);
  };
  t.exportSheet = [](const ECRef<ECDocument>& document, bool presentExportSelectionAtStart, int mode, const QString& name) -> BaseSheet* {
    auto* sheet = new ExportSheet(document, presentExportSelectionAtStart, mode);
    sheet->setDefaultNameForDocument(name);
    return sheet;
  };
}
