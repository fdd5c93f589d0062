/*
 * Runs the sheet for one piece of long work at a time, over a dialog that the constructor builds
 * and the destructor deletes. What the bar shows comes from m_progress and m_indeterminate, which
 * updateBar() turns into a range and a value. The button, Escape and the title bar's close button
 * all lead to cancel(), which tells the listeners but leaves the sheet on screen. Hiding it is the
 * owner's part, through close(), and opening it again clears the cancelled state.
 */
#include "OVProgressSheet.h"

#include "Localized.h"
#include "OVLogging.h"
#include "OVSheetDialog.h"
#include "SheetPresenter.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace {
// The bar takes whole numbers, so it counts in thousandths: a fraction of 0.25 becomes 250.
constexpr int barSteps = 1000;
constexpr int iconSide = 64;
}  // namespace

OVProgressSheet::OVProgressSheet(QObject* parent) : QObject(parent) {
  // The dialog has no parent widget, so this object must delete it. The lambda keeps this, which
  // is why the dialog may not outlive the sheet object.
  m_dialog = new OVSheetDialog([this] { cancel(); });
  m_dialog->setObjectName(QStringLiteral("OVProgressSheet"));
  auto* grid = new QGridLayout(m_dialog);
  grid->setContentsMargins(20, 20, 20, 16);
  grid->setHorizontalSpacing(16);
  m_iconLabel = new QLabel(m_dialog);
  m_iconLabel->setFixedSize(iconSide, iconSide);
  m_iconLabel->hide();
  m_messageLabel = new QLabel(m_dialog);
  QFont bold = m_messageLabel->font();
  bold.setBold(true);
  m_messageLabel->setFont(bold);
  m_messageLabel->setWordWrap(true);
  m_informativeLabel = new QLabel(m_dialog);
  m_informativeLabel->setWordWrap(true);
  m_bar = new QProgressBar(m_dialog);
  m_bar->setTextVisible(false);
  m_bar->setMinimumWidth(320);
  auto* buttons = new QDialogButtonBox(m_dialog);
  m_cancelButton = buttons->addButton(Localized("_OVProgressSheet_Cancel"), QDialogButtonBox::RejectRole);
  connect(m_cancelButton, &QPushButton::clicked, this, &OVProgressSheet::cancel);
  grid->addWidget(m_iconLabel, 0, 0, 3, 1, Qt::AlignTop);
  grid->addWidget(m_messageLabel, 0, 1);
  grid->addWidget(m_informativeLabel, 1, 1);
  grid->addWidget(m_bar, 2, 1);
  grid->addWidget(buttons, 3, 0, 1, 2);
  updateBar();
}

OVProgressSheet::~OVProgressSheet() {
  // The QPointer is null when something else has already destroyed the dialog, which avoids a
  // second delete.
  if (m_dialog) delete m_dialog.data();
}

void OVProgressSheet::setMessage(const QString& message) { m_messageLabel->setText(message); }
void OVProgressSheet::setInformative(const QString& informative) { m_informativeLabel->setText(informative); }

void OVProgressSheet::setIcon(const QIcon& icon) {
  m_iconLabel->setVisible(!icon.isNull());
  m_iconLabel->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(QSize(iconSide, iconSide)));
}

QDialog* OVProgressSheet::sheet() const { return m_dialog; }
bool OVProgressSheet::isOpen() const { return m_dialog && m_dialog->isVisible(); }

void OVProgressSheet::openAsSheetForWindow(QWidget* window) {
  // Leaving early keeps the cancelled flag of a run in progress; only a real opening resets it
  // below. Progress and the busy state carry over from the last run.
  if (!m_dialog || m_dialog->isVisible()) return;
  m_cancelled = false;
  m_cancelButton->setEnabled(true);
  SheetSizes sizes;
  sizes.resizable = false;
  SheetPresenter::present(m_dialog, window, sizes);
}

void OVProgressSheet::setProgress(double fraction) {
  // std::clamp would let NaN through, and lround has no usable result for it.
  if (std::isnan(fraction)) return;
  m_progress = std::clamp(fraction, 0.0, 1.0);
  m_indeterminate = false;
  updateBar();
}

void OVProgressSheet::setIndeterminate(bool indeterminate) {
  m_indeterminate = indeterminate;
  updateBar();
}

void OVProgressSheet::updateBar() {
  if (m_indeterminate) {
    // Qt draws a bar whose range is 0 to 0 as busy.
    m_bar->setRange(0, 0);
    return;
  }
  m_bar->setRange(0, barSteps);
  m_bar->setValue(int(std::lround(m_progress * barSteps)));
}

void OVProgressSheet::close() {
  // finish() hides the dialog directly, where reject() would come back to cancel().
  if (m_dialog && m_dialog->isVisible()) m_dialog->finish();
}

void OVProgressSheet::cancel() {
  if (m_cancelled) return;  // one cancel per run, however often it is pressed
  m_cancelled = true;
  m_cancelButton->setEnabled(false);
  // The target or the handler may delete this sheet, so after each call the members are touched
  // only while alive is still set.
  QPointer<OVProgressSheet> alive(this);
  if (m_cancelTarget && !m_cancelMember.isEmpty()) {
    // The direct connection runs the member before this call returns, so the target has finished
    // before the handler and the signal get their turn.
    if (!QMetaObject::invokeMethod(m_cancelTarget, m_cancelMember.constData(), Qt::DirectConnection)) {
      qCWarning(lcOVHelpers) << "Progress sheet: no member" << m_cancelMember << "to cancel with";
    }
  }
  if (alive && m_cancelHandler) m_cancelHandler();
  if (alive) emit cancelled();
}
