/*
 * Runs a sheet from opening to self-deletion. Opening builds the dialog once, collects the
 * subclass's title and sizes, and hands both to SheetPresenter; close() informs the delegate,
 * finishes the dialog and schedules deletion. The open, closing and deleting flags keep re-entrant
 * calls from hooks, delegates or a vanishing parent window from running a step twice.
 */
#include "OVBaseSheet.h"

#include "OVClassName.h"
#include "OVLogging.h"
#include "OVSheetDialog.h"
#include "SheetPresenter.h"

#include <QVBoxLayout>
#include <cmath>

namespace {
// Unusable sizes become an invalid QSize. The cap of 32768 keeps the conversion to int in range.
QSize pointsToSize(const QSizeF& size) {
  if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() <= 0 || size.height() <= 0) return QSize();
  constexpr qreal limit = 1 << 15;
  return QSize(int(std::min(std::round(size.width()), limit)), int(std::min(std::round(size.height()), limit)));
}
}  // namespace

OVBaseSheet::OVBaseSheet(QObject* parent) : QObject(parent) {}

OVBaseSheet::~OVBaseSheet() {
  if (m_sheet) {
    // Otherwise deleting the dialog would call dialogDestroyed() on a sheet that is itself being
    // destroyed.
    disconnect(m_sheet, nullptr, this, nullptr);
    delete m_sheet.data();
  }
}

QString OVBaseSheet::nibName() const { return ovClassName(*this); }
QString OVBaseSheet::title() const { return QString(); }
bool OVBaseSheet::isResizable() const { return false; }
QSizeF OVBaseSheet::initialSize() const { return QSizeF(); }
QSizeF OVBaseSheet::minSheetSize() const { return QSizeF(); }
QSizeF OVBaseSheet::maxSheetSize() const { return QSizeF(); }
bool OVBaseSheet::loadNib(QWidget*) { return true; }
void OVBaseSheet::nibDidLoad() {}
void OVBaseSheet::sheetWillAppear() {}
void OVBaseSheet::sheetDidAppear() {}
TouchBar* OVBaseSheet::makeTouchBar() { return nullptr; }
void OVBaseSheet::cancelOperation() { close(this); }

bool OVBaseSheet::loadInterfaceIfNeeded() {
  if (m_sheet) return true;
  auto* dialog = new OVSheetDialog([this] { cancelOperation(); });
  auto* content = new QWidget(dialog);
  QString name = nibName();
  if (name.endsWith(QLatin1String(".nib"))) name.chop(4);
  content->setObjectName(name);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  if (!loadNib(content)) {
    qCWarning(lcOVHelpers).noquote() << QStringLiteral("Nib named '%1' failed loading from Class %2").arg(name, ovClassName(*this));
    // Takes the content widget, its child, along. m_sheet is set only after a successful load, so
    // sheet() stays null here.
    delete dialog;
    return false;
  }
  m_sheet = dialog;
  m_contentView = content;
  connect(dialog, &QObject::destroyed, this, &OVBaseSheet::dialogDestroyed);
  nibDidLoad();
  return true;
}

void OVBaseSheet::openAsSheetModalForWindow(QWidget* window) {
  // m_closing is never reset, so a sheet that has been closed cannot be opened again.
  if (m_open || m_closing) return;
  m_windowForSheet = window;
  if (!loadInterfaceIfNeeded()) {
    deleteSoon();
    return;
  }
  sheet()->setWindowTitle(title());
  SheetSizes sizes;
  sizes.initial = pointsToSize(initialSize());
  sizes.minimum = pointsToSize(minSheetSize());
  sizes.maximum = pointsToSize(maxSheetSize());
  sizes.resizable = isResizable();
  sheetWillAppear();
  if (!sheet()) return;  // a hook tore the window down
  // close() ignores a sheet that is not open, so this is set before presenting: a close during
  // presentation or from sheetDidAppear() then takes effect.
  m_open = true;
  SheetPresenter::present(sheet(), window, sizes);
  sheetDidAppear();
}

void OVBaseSheet::close(QObject*) {
  if (!m_open || m_closing) return;
  // Set before the delegate is told, so a delegate that calls close() again returns at once.
  m_closing = true;
  if (m_delegate) m_delegate->sheetWillClose(this);
  // Cleared before the dialog is finished, so dialogDestroyed() does not mistake this for a lost
  // window.
  m_open = false;
  if (auto* dialog = qobject_cast<OVSheetDialog*>(m_sheet.data())) dialog->finish();
  emit sheetDidClose(this);
  deleteSoon();
}

// The window under the sheet went away (and took the dialog with it): nothing is left to show.
void OVBaseSheet::dialogDestroyed() {
  m_contentView = nullptr;
  // Still open means that the dialog went away without close(); neither the delegate nor
  // sheetDidClose is notified on this path.
  if (m_open) {
    m_open = false;
    deleteSoon();
  }
}

void OVBaseSheet::deleteSoon() {
  if (m_deleting) return;
  m_deleting = true;
  // Deferred because the caller may still be running inside one of the sheet's own methods.
  deleteLater();
}
