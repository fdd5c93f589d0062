/*
 * Hands the user's attempts to dismiss the dialog to the owner's callback; they act on the dialog
 * itself only when there is no callback or finish() is running.
 */
#include "OVSheetDialog.h"

#include <QCloseEvent>

OVSheetDialog::OVSheetDialog(std::function<void()> onCancel, QWidget* parent) : QDialog(parent), m_onCancel(std::move(onCancel)) {}

void OVSheetDialog::finish() {
  m_finishing = true;
  QDialog::done(QDialog::Rejected);
  m_finishing = false;  // a progress sheet may be shown again
}

void OVSheetDialog::reject() {
  if (m_finishing || !m_onCancel) {
    QDialog::reject();
    return;
  }
  m_onCancel();
}

void OVSheetDialog::closeEvent(QCloseEvent* event) {
  if (m_finishing || !m_onCancel) {
    QDialog::closeEvent(event);
    return;
  }
  // The ignored event leaves the dialog open.
  event->ignore();
  m_onCancel();
}
