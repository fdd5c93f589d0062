// Copy, cut, paste and drops on the canvas. A paste and a drop share one conversion; everything read comes
// from other programs and is validated by the readers it passes through (the core's for our own types,
// bounded image and PDF reading for the rest).
#include "CanvasView.h"

#include "Alert.h"
#include "CanvasFileReading.h"
#include "ECFilterPreset.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "Localized.h"
#include "OVImageHelper.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QUrl>

namespace {
// One order for paste, drag entry and drop, so a drop does what its entry promised.
const QStringList& typeOrder() {
  static const QStringList order{CanvasPasteboard::ECBaseObjectsType, CanvasPasteboard::ECFilterPresetDataType,
                                 CanvasPasteboard::FileNamesType,     CanvasPasteboard::FilePromisesType,
                                 CanvasPasteboard::PDFType,           CanvasPasteboard::ImageType,
                                 CanvasPasteboard::StringType};
  return order;
}

// What a copy takes of the selection: a selected group carries its members, so a member selected with it (Select
// All selects both) is not copied a second time beside it.
ECBaseObjectList withoutMembersOfSelectedGroups(const ECBaseObjectList& selection) {
  QSet<const ECBaseObject*> selected;
  selected.reserve(selection.size());
  for (const auto& o : selection) selected.insert(o.get());
  ECBaseObjectList out;
  for (const auto& o : selection) {
    bool inSelectedGroup = false;
    for (const ECGroupObject* g = o ? o->enclosingGroupObject() : nullptr; g && !inSelectedGroup;
         g = g->enclosingGroupObject())
      inSelectedGroup = selected.contains(g);
    if (!inSelectedGroup) out.append(o);
  }
  return out;
}
}  // namespace

QStringList CanvasView::acceptedFileExtensions() {
  // A drop is checked by extension only: offer no kind that its reading would then refuse.
  QStringList list{"tiff", "tif", "pdf", "svg", "png", "jpg", "jpeg", "gif", "emblora"};
  if (CanvasFileReading::canReadPSD()) list.append(QStringLiteral("psd"));
  if (CanvasFileReading::canReadEPS()) list.append(QStringLiteral("eps"));
  if (OVImageHelper::supportsHEIFImageDecode()) list.append(QStringLiteral("heic"));
  return list;
}

CanvasViewContentTarget* CanvasView::contentTarget() const { return m_contentTarget ? m_contentTarget : m_directContentTarget.get(); }

QString CanvasView::bestPasteType(const CanvasPasteboard& pasteboard) const { return pasteboard.firstAvailableType(typeOrder()); }

// --- Commands -----------------------------------------------------------------------------------------------

void CanvasView::copy(QObject*) {
  const ECBaseObjectList selection = withoutMembersOfSelectedGroups(m_layer->selectedObjects());
  const QByteArray data = ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects(selection);
  if (data.isEmpty()) {
    beep();
    return;
  }
  CanvasPasteboard::declareTypeAndSetDataOnGeneralPasteboard(CanvasPasteboard::ECBaseObjectsType, data);
}

void CanvasView::cut(QObject*) {
  ECObjectsContainer* c = objectsContainer();
  const ECBaseObjectList selection = m_layer->selectedObjects();
  if (!c || selection.isEmpty() || !m_layer->isUserEditible()) {
    beep();
    return;
  }
  // Nothing is removed unless the objects are safely on the clipboard.
  const QByteArray data =
      ECObjectsContainer::dataToWriteToPasteboardForCopyingObjects(withoutMembersOfSelectedGroups(selection));
  if (data.isEmpty()) {
    beep();
    return;
  }
  CanvasPasteboard::declareTypeAndSetDataOnGeneralPasteboard(CanvasPasteboard::ECBaseObjectsType, data);
  ECUndoGroupGuard group(c->undoManager());
  c->removeObjects(selection);
}

void CanvasView::paste(QObject*) {
  if (!addObjectsFromPasteboard(CanvasPasteboard::generalPasteboard())) beep();
}

void CanvasView::selectAll(QObject*) {
  if (ECObjectsContainer* c = objectsContainer()) m_layer->setSelectedObjects(c->allUnlockedObjectsIncludingSubObjects());
}

void CanvasView::deselectAll(QObject*) { m_layer->setSelectedObjects(std::nullopt); }

std::optional<bool> CanvasView::validateUserInterfaceItem(const QByteArray& action, QAction*) {
  if (action == "copy" || action == "cut" || action == "deselectAll") return !m_layer->selectedObjects().isEmpty();
  if (action == "paste") return canAddObjectsFromPasteboard(CanvasPasteboard::generalPasteboard());
  if (action == "selectAll") return objectsContainer() && !objectsContainer()->objects().isEmpty();
  if (action == "canvasZoomIn" || action == "canvasZoomOut" || action == "canvasZoom100Percent" || action == "canvasZoomSizeToFit") return true;
  if (action == "canvasZoomSizeToFitButNotOver100Percent" || action == "canvasZoomSizeToFitToNearestLevel" || action == "canvasCenter") return false;
  return std::nullopt;
}

// --- Pasteboard ---------------------------------------------------------------------------------------------

bool CanvasView::canAddObjectsFromPasteboard(const CanvasPasteboard& pasteboard) const {
  if (!m_layer->isUserEditible() || !objectsContainer()) return false;
  return !bestPasteType(pasteboard).isEmpty();
}

bool CanvasView::addObjectsFromPasteboard(const CanvasPasteboard& pasteboard) {
  ECObjectsContainer* c = objectsContainer();
  if (!m_layer->isUserEditible() || !c) return false;
  const QString type = bestPasteType(pasteboard);
  if (type == CanvasPasteboard::ECBaseObjectsType) {
    // Read from the pasteboard at hand (the clipboard for a paste, the drag's data for a drop).
    ECError error;
    ECUndoGroupGuard step(c->undoManager());
    const ECBaseObjectList before = m_layer->selectedObjects();
    const ECBaseObjectList inserted = c->insertObjectsFromPasteboardFromData(pasteboard.dataForType(type), &error);
    if (inserted.isEmpty()) return false;
    m_layer->setSelectedObjects(inserted);
    // Undo gives back what was selected before, redo the pasted objects.
    m_layer->registerSelectionForUndo(before, inserted);
    return true;
  }
  if (type == CanvasPasteboard::ECFilterPresetDataType) {
    // Styles come from the pasteboard at hand too (a drop carries its own), validated before anything is
    // applied; with nothing selected valid styles still count as handled.
    const auto preset = ECFilterPreset::presetFromData(pasteboard.dataForType(type));
    if (!preset) return false;
    ECUndoGroupGuard group(c->undoManager());
    for (const auto& o : ECBaseObjectList(m_layer->selectedObjects())) preset->applyToObject(o);
    return true;
  }
  if (type == CanvasPasteboard::FileNamesType) {
    const auto paths = pasteboard.fileNames();
    return paths && addObjectsFromPasteboardFileNames(*paths);
  }
  CanvasViewContentTarget* target = contentTarget();
  if (type == CanvasPasteboard::PDFType) {
    ECError error;
    if (target->addPDFWithData(pasteboard.dataForType(type), &error)) return true;
    if (error.isError()) showError(error);
    return false;
  }
  if (type == CanvasPasteboard::ImageType) {
    ECError error;
    if (target->addImageWithPlatformImage(pasteboard.image(), &error)) return true;
    if (error.isError()) showError(error);
    return false;
  }
  if (type == CanvasPasteboard::StringType) {
    const QString text = pasteboard.string();
    return !text.isEmpty() && target->addTextWithString(text);
  }
  return false;
}

bool CanvasView::addObjectsFromPasteboardFileNames(const QStringList& paths) {
  for (const auto& path : paths) {
    if (!addObjectFromFile(path)) return false;
  }
  return true;
}

bool CanvasView::addObjectFromFile(const QString& path) {
  if (!m_layer->isUserEditible()) return false;
  ECError error;
  if (contentTarget()->addObjectFromFileURL(QUrl::fromLocalFile(path), &error)) return true;
  showError(errorNamingFile(error, path));
  return false;
}

ECError CanvasView::errorNamingFile(const ECError& error, const QString& path) {
  // The readers name the file; the SVG importer and the engine speak of "the file": the alert must say which.
  const QString name = QFileInfo(path).fileName();
  if (error.isError() && error.localizedDescription.contains(name)) return error;
  QStringList reasons;
  for (const QString& part : {error.localizedDescription, error.localizedFailureReason}) {
    if (!part.isEmpty() && !reasons.contains(part)) reasons << part;
  }
  if (reasons.isEmpty()) reasons << Localized("_AddImage_NotAnImage");
  ECError named = ECError::make(error.isError() ? error.domain : CanvasViewErrors::Domain,
                                error.isError() ? error.code : int(CanvasViewErrors::ContentNotAdded),
                                LocalizedFormat("_AddImage_CouldNotRead", name), reasons.join(QLatin1Char(' ')));
  named.localizedRecoverySuggestion = error.localizedRecoverySuggestion;
  return named;
}

void CanvasView::showError(const ECError& error) { Alert::presentError(error, window()); }

// --- Drops --------------------------------------------------------------------------------------------------

bool CanvasView::canAcceptDrop(const CanvasPasteboard& pasteboard) const {
  if (!m_layer->isUserEditible() || !objectsContainer()) return false;
  const QString type = bestPasteType(pasteboard);
  if (type.isEmpty()) return false;
  if (type == CanvasPasteboard::FileNamesType) {
    const auto paths = pasteboard.fileNames();
    if (!paths) return false;
    const QStringList accepted = acceptedFileExtensions();
    for (const auto& p : *paths) {
      if (!accepted.contains(QFileInfo(p).suffix().toLower())) return false;
    }
  }
  return true;
}

// Entry and every move decide alike (a drag enter is a drag move).
void CanvasView::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void CanvasView::dragMoveEvent(QDragMoveEvent* event) {
  if (canAcceptDrop(CanvasPasteboard(event->mimeData()))) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CanvasView::dropEvent(QDropEvent* event) {
  if (!m_layer->isUserEditible()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  if (addObjectsFromPasteboard(CanvasPasteboard(event->mimeData()))) event->accept();
  else event->ignore();
  viewport()->update();
}
