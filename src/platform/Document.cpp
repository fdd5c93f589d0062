/*
 * Holds a document's life apart from its file access: naming, change counting, its window,
 * printing and closing. Undo manager signals feed updateChangeCount, which drives the autosave
 * timer, the window's modified mark and editedChanged. The window is made on demand by
 * showWindows, and its close events are turned into performClose, which asks about unsaved changes
 * before close() tears things down. Prompts are asynchronous, so their answers come back through
 * callbacks that first check that the document still exists.
 */
#include "Document.h"

#include "PrintOperation.h"

#include <QPageSetupDialog>
#include <QPrinter>

#include "Alert.h"
#include "DocumentController.h"
#include "Localized.h"
#include "PlatformInfo.h"
#include "SheetPresenter.h"
#include "WindowActivity.h"

#include <QCloseEvent>
#include <algorithm>
#include <QFileInfo>
#include <QScreen>
#include <QWidget>

// Identifies a file's state by modification time and size; a missing file gives a default stamp.
FileStamp FileStamp::ofFile(const QString& path) {
  QFileInfo info(path);
  info.refresh();
  if (!info.exists()) return {};
  return FileStamp{info.lastModified(), info.size()};
}

Document::Document(QObject* parent) : QObject(parent), m_undoManager(new ECUndoManager(this)) {
  m_undoManager->setLevelsOfUndo(0);
  connect(m_undoManager, &ECUndoManager::didCloseUndoGroup, this, &Document::undoManagerClosedGroup);
  connect(m_undoManager, &ECUndoManager::didUndoChange, this, [this] { updateChangeCount(ChangeUndone); });
  connect(m_undoManager, &ECUndoManager::didRedoChange, this, [this] { updateChangeCount(ChangeRedone); });
  m_autosaveTimer.setSingleShot(true);
  connect(&m_autosaveTimer, &QTimer::timeout, this, [this] { autosaveNow(); });
}

Document::~Document() {
  // Reached with a window only when the document is destroyed without close(), which clears
  // m_window.
  if (m_window) delete m_window.data();
}

void Document::undoManagerClosedGroup() {
  // Entries made while undoing or redoing are announced as undo and redo, not as new changes.
  if (m_undoManager->isUndoing() || m_undoManager->isRedoing()) return;
  updateChangeCount(ChangeDone);
}

void Document::setFileUrl(const QUrl& url) {
  if (url == m_fileUrl) return;
  m_fileUrl = url;
  updateWindowTitle();
  emit displayNameChanged();
}

// Picks the lowest number free among the other open untitled documents, then keeps it: with 1 and
// 3 in use it is 2, with only 2 in use it is 1. Documents that have a file do not hold a number.
int Document::untitledNumber() const {
  if (m_untitledNumber > 0) return m_untitledNumber;
  QList<int> used;
  if (DocumentController* controller = DocumentController::sharedDocumentController()) {
    for (const Document* d : controller->documents()) {
      if (d != this && d->m_fileUrl.isEmpty() && d->m_untitledNumber > 0) used << d->m_untitledNumber;
    }
  }
  int n = 1;
  if (used.contains(1)) {
    n = 2;
    while (used.contains(n)) ++n;
  }
  m_untitledNumber = n;
  return n;
}

void Document::setSourceOfUntitledDocument(const QUrl& url) {
  m_untitledSourceUrl = url;
  if (!m_fileUrl.isEmpty()) return;
  updateWindowTitle();
  emit displayNameChanged();
}

// Only the last suffix is dropped, so plan.v2.emblora shows as plan.v2. The file comes first, then
// the source of an untitled document, then a numbered name; reaching the last case assigns the
// number.
QString Document::displayName() const {
  if (!m_fileUrl.isEmpty()) return QFileInfo(m_fileUrl.toLocalFile()).completeBaseName();
  if (m_untitledSourceUrl.isLocalFile()) return QFileInfo(m_untitledSourceUrl.toLocalFile()).completeBaseName();
  const int n = untitledNumber();
  return n == 1 ? Localized("_Document_Untitled") : LocalizedFormat("_Document_UntitledNumbered", n);
}

void Document::updateChangeCount(ChangeType change) {
  switch (change) {
    case ChangeDone:
    case ChangeRedone: ++m_changeCount; break;
    case ChangeUndone: --m_changeCount; break;
    case ChangeCleared: m_changeCount = 0; break;
    // A recovery copy is not a save: the count stays and the document remains edited.
    case ChangeAutosaved: return;
  }
  const bool edited = isDocumentEdited();
  if (edited) {
    m_autosaveFailed = false;
    // Called at each change but does nothing while the timer runs, so steady editing does not push
    // the copy back.
    scheduleAutosave();
  } else {
    m_autosaveTimer.stop();
  }
  // The window and listeners hear only of a switch between edited and unedited, not of each
  // change.
  if (edited != m_lastEdited) {
    m_lastEdited = edited;
    if (m_window) m_window->setWindowModified(edited);
    emit editedChanged(edited);
  }
}

ECOptionalError Document::readFromData(const QByteArray&, const QString&) {
  return ECError::make(ECErrorDomain::Document, 200, Localized("_Document_CouldNotRead"));
}

// No data and no error: writeToUrl then reports its "nothing to write" reason.
std::optional<QByteArray> Document::dataOfType(const QString&, ECError*) { return std::nullopt; }

void Document::windowDidLoad(QWidget*) {}

void Document::documentDidRevert() {}

QRect Document::positionSheet(QDialog*, const QRect& proposed) { return proposed; }

std::optional<bool> Document::validateUserInterfaceItem(const QByteArray& action, QAction*) {
  if (action == "saveDocument" || action == "saveDocumentAs") return true;
  // Printing needs a subclass that prints: until one does, the commands would do nothing.
  if (action == "runPageLayout" || action == "printDocument") return false;
  if (action == "revertDocumentToSaved") return !m_fileUrl.isEmpty() && isDocumentEdited();
  return std::nullopt;
}

PrintOperation* Document::printOperationWithSettings(const QVariantMap&, ECError*) { return nullptr; }

void Document::setPrintInfo(const PrintInfo& info, bool markEdited) {
  // Accepting a page setup without altering it therefore does not mark the document edited.
  if (info == m_printInfo) return;
  m_printInfo = info;
  if (markEdited) updateChangeCount(ChangeDone);
}

void Document::runPageLayout(QObject*) {
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  m_printInfo.applyToPrinter(*printer);
  auto* dialog = new QPageSetupDialog(printer.get(), m_window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
  QPointer<Document> self(this);
  // The dialog holds only a raw pointer to the printer; the copy of the shared pointer captured
  // here keeps it alive after this method returns.
  connect(dialog, &QDialog::accepted, this, [self, printer] {
    if (!self) return;
    PrintInfo info = self->m_printInfo;
    info.takeFromPrinter(*printer);
    self->setPrintInfo(info);
  });
  dialog->open();
}

void Document::printDocument(QObject*) {
  ECError error;
  PrintOperation* operation = printOperationWithSettings({}, &error);
  if (!operation) {
    // No operation and no error means there is nothing to report, so the command ends silently.
    if (error.isError()) presentError(error);
    return;
  }
  operation->setParent(this);
  QPointer<Document> self(this);
  QPointer<PrintOperation> op(operation);
  operation->runOperationModalForWindow(m_window, [self, op](bool printed) {
    // The page setup and settings chosen for a print are kept with the document.
    if (self && op && printed) self->setPrintInfo(op->printInfo());
  });
}

// Steps the proposed position diagonally until no window in taken lies close to it. With (100,100)
// proposed and taken, the answer is (124,124). If no free place turns up within the allowed steps,
// the proposed one is returned.
QPoint Document::cascadedWindowPosition(QPoint proposed, const QSize& size, const QList<QPoint>& taken, const QRect& area) {
  constexpr int step = 24;  // about a title bar: each window's title stays readable
  auto isTaken = [&taken](const QPoint& p) {
    // Near counts as taken: an offset of (5,6) is 11 pixels and collides, (6,6) is 12 and does
    // not.
    return std::any_of(taken.begin(), taken.end(), [&p](const QPoint& t) { return (t - p).manhattanLength() < step / 2; });
  };
  QPoint p = proposed;
  // Every step moves off one taken place at most, so this many steps always end.
  for (qsizetype i = 0; i <= taken.size() + 1 && isTaken(p); ++i) {
    p += QPoint(step, step);
    // QRect::right() is left + width - 1, hence the + 1: on an area 1920 wide from 0, a window may
    // end exactly at 1920. Past either edge the cascade starts again at the area's top left.
    if (area.isValid() && (p.x() + size.width() > area.right() + 1 || p.y() + size.height() > area.bottom() + 1)) p = area.topLeft();
  }
  return isTaken(p) ? proposed : p;
}

void Document::cascadeWindow(QWidget* window) {
  // The compositor places windows on Wayland; a saved frame, restored later, still wins elsewhere.
  if (PlatformInfo::isWayland() || !DocumentController::sharedDocumentController()) return;
  QList<QPoint> taken;
  for (Document* other : DocumentController::sharedDocumentController()->documents()) {
    // Hidden and minimized windows cover nothing, so their places count as free.
    if (other != this && other->window() && other->window()->isVisible() && !other->window()->isMinimized()) taken.append(other->window()->pos());
  }
  const QScreen* screen = window->screen();
  window->move(cascadedWindowPosition(window->pos(), window->frameGeometry().size(), taken, screen ? screen->availableGeometry() : QRect()));
}

// Makes the window once; a closed document gets none. m_window is set before the title is updated
// because updateWindowTitle works on it, and windowDidLoad comes last so that a subclass finds the
// window fully set up.
void Document::makeWindowControllers() {
  if (m_window || m_closed) return;
  QWidget* window = makeWindow();
  if (!window) return;
  m_window = window;
  window->setAttribute(Qt::WA_DeleteOnClose, false);  // the document releases its window in close()
  window->installEventFilter(this);
  WindowActivity::setRole(window, WindowActivity::Role::Main);
  SheetPresenter::setPositioner(window, [this](QDialog* sheet, const QRect& proposed) { return positionSheet(sheet, proposed); });
  cascadeWindow(window);
  updateWindowTitle();
  // Changes made before the window existed had no window to mark, so the state is copied here.
  window->setWindowModified(isDocumentEdited());
  windowDidLoad(window);
}

void Document::showWindows() {
  if (!m_window) makeWindowControllers();
  if (!m_window) return;
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

void Document::updateWindowTitle() {
  // Qt shows the [*] placeholder as an asterisk while the window is modified and hides it
  // otherwise.
  if (m_window) m_window->setWindowTitle(displayName() + QStringLiteral("[*]"));
}

bool Document::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && event->type() == QEvent::Close && !m_windowClosing) {
    // The window never closes by itself: closing is the document's decision (the save prompt).
    event->ignore();
    performClose(nullptr);
    return true;
  }
  return QObject::eventFilter(watched, event);
}

Document* Document::documentForWindow(const QWidget* widget) {
  DocumentController* controller = DocumentController::sharedDocumentController();
  return controller ? controller->documentForWindow(widget) : nullptr;
}

void Document::performClose(QObject*) {
  canCloseDocument([self = QPointer<Document>(this)](bool mayClose) {
    if (self && mayClose) self->close();
  });
}

// Answers through completion whether the document may close. An unedited document is answered at
// once, before this returns; an edited one after the user has chosen.
void Document::canCloseDocument(std::function<void(bool)> completion) {
  if (!isDocumentEdited()) {
    completion(true);
    return;
  }
  if (m_promptOpen) {  // a second request while the prompt is up: the first one decides
    completion(false);
    return;
  }
  m_promptOpen = true;
  auto* alert = new Alert;
  alert->setMessageText(LocalizedFormat("_Document_SaveChanges_Message", displayName()));
  alert->setInformativeText(Localized("_Document_SaveChanges_Informative"));
  alert->addButtonWithTitle(Localized("_Document_SaveChanges_Save"));
  alert->addButtonWithTitle(Localized("_Document_SaveChanges_DontSave"), Alert::ButtonKind::Destructive);
  alert->addButtonWithTitle(Localized("_Common_Cancel"), Alert::ButtonKind::Cancel);
  // The prompt is a sheet of the window, so a hidden window is shown first.
  if (m_window && !m_window->isVisible()) m_window->show();
  alert->beginSheetModalForWindow(m_window, [self = QPointer<Document>(this), completion](int response) {
    if (!self) return;
    self->m_promptOpen = false;
    switch (response) {
      // The save's result becomes the answer: a cancelled Save As panel or a failed write gives
      // false and the document stays open.
      case Alert::FirstButtonReturn: self->saveDocumentWithCompletion(completion); break;
      case Alert::SecondButtonReturn: completion(true); break;
      default: completion(false); break;
    }
  });
}

// Closes without asking; performClose is the way that prompts. Setting m_closed first makes a
// second call return at once and stops new autosaves and windows. The recovery copy goes too, also
// when the user chose not to save.
void Document::close() {
  if (m_closed) return;
  m_closed = true;
  m_autosaveTimer.stop();
  removeRecoveryCopy();
  if (m_window) {
    // Lets the close event through, which eventFilter would otherwise turn into another
    // performClose.
    m_windowClosing = true;
    m_window->removeEventFilter(this);
    m_window->close();
    // Deleted later because this may be running inside the window's own close event, by way of
    // eventFilter.
    m_window->deleteLater();
    m_window = nullptr;
  }
  if (DocumentController* controller = DocumentController::sharedDocumentController()) controller->removeDocument(this);
  // Deferred as well, since callers such as the prompt's callback may still be running in this
  // object.
  deleteLater();
}
