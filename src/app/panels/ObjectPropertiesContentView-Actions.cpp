// The inspector's buttons: tool modes, the embedded-document file and window, and the sheets.

#include "Alert.h"
#include "BaseValueEditor.h"
#include "ContainerView.h"
#include "ECBaseObject.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECEmbeddedDocumentObject.h"
#include "ECImageObject.h"
#include "ECObjectsContainer.h"
#include "FilePanels.h"
#include "ObjectPropertiesContentView.h"
#include "Localized.h"
#include "MyDocument.h"
#include "MyDocumentController.h"
#include "MyEmbeddedDocument.h"
#include "PropertyEditorControls.h"
#include "SharedFontPanel.h"
#include "ValueDescription.h"
#include "ValueDescriptionRewriting.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

// Compares the name exactly and hands the click to the matching method. The names without a colon
// are the ones kPlaceholderButtons writes into button descriptions, so a new inspector button
// needs a row there and a branch here. The result tells only whether the name was known:
// "editBrush" with nothing selected does nothing and still returns true.
bool InspectorContentView::performToolkitAction(const QString& action, QObject* sender, const QVariant&) {
  if (action == QLatin1String("enterSingleObjectMode:")) enterSingleObjectMode(sender);
  else if (action == QLatin1String("selectNewFileForEmbeddedDocument")) selectNewFileForEmbeddedDocument();
  else if (action == QLatin1String("editEmbeddedDocument")) editEmbeddedDocument();
  else if (action == QLatin1String("editBrush")) editBrush();
  else if (action == QLatin1String("editLineDash")) editLineDash();
  else if (action == QLatin1String("editImageMask")) editImageMask();
  else if (action == QLatin1String("editPath")) editPath();
  else if (action == QLatin1String("orderFrontFontPanel")) orderFrontFontPanel();
  else return false;
  return true;
}

void InspectorContentView::orderFrontFontPanel() {
  // The window's own command: it shows the panel with this window's selection.
  QWidget* top = window();
  // findChild looks through the whole window by object name, so renaming that action would
  // silently lead to the shared panel below.
  if (QAction* command = top ? top->findChild<QAction*>(QStringLiteral("orderFrontFontPanelAction")) : nullptr) return command->trigger();
  SharedFontPanel::sharedFontPanel()->orderFrontFontPanel();
}

// The alert goes to the window the container names for sheets; without a container the view's own
// window stands in.
void InspectorContentView::presentError(const ECError& error) {
  ContainerView* container = containerView();
  Alert::presentError(error, container ? container->windowToDisplaySheets() : window());
}

// messageKey is looked up here, while reason is passed on as it is, so callers hand over text that
// is already localized. The reason may be empty, as when a failed open brings no error object.
void InspectorContentView::presentEmbeddedDocumentError(int code, const char* messageKey, const QString& reason) {
  presentError(ECError::make(InspectorErrors::Domain, code, Localized(messageKey), reason));
}

void InspectorContentView::enterSingleObjectMode(QObject* sender) {
  ECCanvasRootLayer* layer = canvasRootLayer();
  // The object comes from the button that was pressed, not from the selection.
  if (const ECObjectRef object = ValueDescriptionRewriting::objectForToolsModeOfSender(sender); object && layer) {
    layer->enterSingleObjectToolModeForObject(object);
  }
}

void InspectorContentView::selectNewFileForEmbeddedDocument() {
  const ECRef<ECBaseObject> first = representativeSelectedObject();
  // The cast gives null both for an empty selection and for another kind of object, so one test
  // covers the two.
  auto embed = std::dynamic_pointer_cast<ECEmbeddedDocumentObject>(first);
  if (!embed) return;
  ContainerView* container = containerView();
  FilePanelRequest request;
  request.kind = FilePanelRequest::Kind::Open;
  request.window = container ? container->windowToDisplaySheets() : window();
  request.nameFilters = {Localized("_InspectorContentView_EmbloraDocumentsFilter") + QStringLiteral(" (*.emblora *.EMBLORA)")};
  request.allowsMultipleSelection = false;
  // The choice goes to the object the panel was opened for, whatever is selected when it returns.
  const ECWeak<ECEmbeddedDocumentObject> target = embed;
  // The callback holds the document strongly, but the object and this view weakly. The document
  // therefore lives as long as the callback does, while the other two may be gone when it runs.
  const ECRef<ECDocument> ownDocument = document();
  QPointer<InspectorContentView> guard(this);
  FilePanels::beginOpen(request, [guard, target, ownDocument](QList<QUrl> urls) {
    const ECRef<ECEmbeddedDocumentObject> object = target.lock();
    // A successful lock is not enough: something else may still hold an object that was taken out
    // of the document, so its place in the container is checked too.
    if (!guard || urls.isEmpty() || !object || !ownDocument || !ownDocument->objectsContainer() ||
        !ownDocument->objectsContainer()->containsObject(object.get()))
      return;
    const QUrl url = urls.first();
    // The document itself cannot be its own part.
    MyDocument* own = MyDocumentController::sharedMyDocumentController() ? MyDocumentController::sharedMyDocumentController()->documentForECDocument(ownDocument.get()) : nullptr;
    // Canonical paths resolve links and "..", so a symbolic link to the open document is
    // recognized as the same file. The result is empty when the file does not exist, and the
    // isEmpty test below keeps two empty paths from counting as equal.
    const QString chosen = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (own && own->fileUrl().isLocalFile() && !chosen.isEmpty() && QFileInfo(own->fileUrl().toLocalFile()).canonicalFilePath() == chosen) {
      guard->presentEmbeddedDocumentError(InspectorErrors::EmbeddedDocumentRefused,
                                          "_InspectorContentView_EmbeddedDocumentRefusedMessage",
                                          Localized("_InspectorContentView_EmbeddedDocumentOwnFile"));
      return;
    }
    // Taken before the change, because a bad link shows itself only after the new URL has been set
    // and read.
    const QUrl previous = object->fileURL();
    if (const ECOptionalError error = object->setFileURL(url)) {
      guard->presentEmbeddedDocumentError(InspectorErrors::EmbeddedDocumentRefused,
                                          "_InspectorContentView_EmbeddedDocumentRefusedMessage",
                                          error->localizedDescription);
      return;
    }
    // Reading the link tells whether it would embed this document in itself (or cannot be read).
    object->embeddedDocument();
    const QString problem = object->linkError();
    if (!problem.isEmpty()) {
      // The old link is back in place before the message appears.
      object->setFileURL(previous);
      guard->presentEmbeddedDocumentError(InspectorErrors::EmbeddedDocumentRefused,
                                          "_InspectorContentView_EmbeddedDocumentRefusedMessage", problem);
    }
  });
}

// Handles two cases: a linked file opens as a document of its own, and a document held inside the
// object opens in a window tied to its embedder. A non-empty file URL decides for the first. No
// selection or several objects end silently, one object of another kind beeps.
void InspectorContentView::editEmbeddedDocument() {
  const QList<ECRef<ECBaseObject>> selection = selectedObjects();
  if (selection.size() != 1) return;
  auto embed = std::dynamic_pointer_cast<ECEmbeddedDocumentObject>(selection.first());
  if (!embed) {
    beep();
    return;
  }
  if (!embed->fileURL().isEmpty()) {
    // suffix() gives only the part after the last dot: "Plan.EMBLORA" passes, "Plan.emblora.zip"
    // has the suffix "zip" and is refused.
    const QString path = embed->resolvedLinkedFilePath();
    // Only the linked document itself opens: a local ".emblora" file that exists.
    if (path.isEmpty() || QFileInfo(path).suffix().compare(QStringLiteral("emblora"), Qt::CaseInsensitive) != 0 || !QFileInfo(path).isFile()) {
      // If no path could be resolved, the reason shows the stored URL instead, so the user still
      // sees which link failed.
      presentEmbeddedDocumentError(
          InspectorErrors::EmbeddedDocumentNotOpened, "_InspectorContentView_EditEmbeddedDocumentFailedMessage",
          path.isEmpty() ? embed->fileURL().toString(QUrl::PreferLocalFile) : QDir::toNativeSeparators(path));
      return;
    }
    QPointer<InspectorContentView> guard(this);
    if (DocumentController* controller = DocumentController::sharedDocumentController()) {
      controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true, [guard](Document* document, bool, const ECOptionalError& error) {
        // Only a failed open needs an answer here, and only while this inspector still exists to
        // show it.
        if (!document && guard)
          guard->presentEmbeddedDocumentError(InspectorErrors::EmbeddedDocumentNotOpened,
                                              "_InspectorContentView_EditEmbeddedDocumentFailedMessage",
                                              error ? error->localizedDescription : QString());
      });
    }
    // Leaves even without a shared controller, so a linked object does not reach the inner
    // document branch.
    return;
  }
  if (ECRef<ECDocument> inner = embed->embeddedDocument()) {
    MyDocumentController* controller = MyDocumentController::sharedMyDocumentController();
    MyDocument* own = controller ? controller->documentForECDocument(document().get()) : nullptr;
    // The embedded window needs the embedder's MyDocument; without one the click ends in a beep.
    if (own) MyEmbeddedDocument::openEmbeddedDocumentForEmbedderDocument(own, inner);
    else beep();
    return;
  }
  beep();
}

void InspectorContentView::editBrush() {
  const QList<ECRef<ECBaseObject>> selection = selectedObjects();
  // The opener is empty until setBrushSheetOpener() has been called, so it is tested before use.
  if (selection.isEmpty() || !brushOpener()) return;
  ContainerView* container = containerView();
  // The first object leads and the rest follow as a separate list: A, B, C becomes A and {B, C},
  // and a single object gives an empty list.
  brushOpener()(container ? container->windowToDisplaySheets() : window(), selection.first(), selection.mid(1));
}

void InspectorContentView::editLineDash() {
  const QList<ECRef<ECBaseObject>> selection = selectedObjects();
  if (selection.isEmpty() || !lineDashOpener()) return;
  ContainerView* container = containerView();
  // Unlike the brush sheet, this one gets the whole selection as one list.
  lineDashOpener()(container ? container->windowToDisplaySheets() : window(), selection);
}

void InspectorContentView::editImageMask() {
  const QList<ECRef<ECBaseObject>> selection = selectedObjects();
  // Only the first selected object counts: if it is not an image, nothing opens, even when an
  // image follows it.
  auto image = selection.isEmpty() ? nullptr : std::dynamic_pointer_cast<ECImageObject>(selection.first());
  if (!image || !imageMaskOpener()) return;
  ContainerView* container = containerView();
  imageMaskOpener()(container ? container->windowToDisplaySheets() : window(), image);
}

void InspectorContentView::editPath() {
  ECCanvasRootLayer* layer = canvasRootLayer();
  const QList<ECRef<ECBaseObject>> selection = selectedObjects();
  // A running tool mode is left alone. The button follows the same rule through its
  // "isNotInSingleObjectToolMode" enabled key.
  if (!layer || selection.isEmpty() || layer->isInSingleObjectToolMode()) return;
  layer->enterSingleObjectToolModeForObject(selection.first());
}
