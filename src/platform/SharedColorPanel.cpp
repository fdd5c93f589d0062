/*
 * Keeps one colour dialog for the whole application and passes the user's choices to a single
 * receiver at a time. The dialog is built on first need and afterwards hidden rather than
 * destroyed. Each change of receiver goes through setReceiver, which swaps the handler and
 * announces it, while a flag keeps colours set by code from being reported as choices.
 */
#include "SharedColorPanel.h"

#include "Localized.h"
#include "WindowActivity.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QEvent>

SharedColorPanel::SharedColorPanel(QObject* parent) : QObject(parent) {}

SharedColorPanel* SharedColorPanel::sharedColorPanel() {
  // The application object owns the panel and deletes it; the QPointer then reads null instead of
  // dangling.
  static QPointer<SharedColorPanel> panel;
  if (!panel) panel = new SharedColorPanel(QCoreApplication::instance());
  return panel;
}

void SharedColorPanel::ensureDialog() {
  if (m_dialog) return;
  // Not parented to a window: the panel outlives every window and no sheet's modality blocks it.
  auto* dialog = new QColorDialog();
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  // The desktop's own dialogs report no live changes.
  dialog->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
  dialog->setWindowTitle(Localized("_ColorPanel_Title"));
  dialog->setModal(false);
  WindowActivity::setRole(dialog, WindowActivity::Role::Panel);
  connect(dialog, &QColorDialog::currentColorChanged, this, &SharedColorPanel::userChangedColor);
  // The dialog has no parent to delete it, so its lifetime is tied to the panel's here.
  connect(this, &QObject::destroyed, dialog, &QObject::deleteLater);
  dialog->installEventFilter(this);
  m_dialog = dialog;
}

void SharedColorPanel::activate(QObject* receiver, const QColor& initial, bool showsAlpha, Changed changed) {
  ensureDialog();
  m_dialog->setOption(QColorDialog::ShowAlphaChannel, showsAlpha);
  // Letting the previous receiver go first keeps it from getting the new initial colour. Listeners
  // see two signals: null, then the new receiver.
  setReceiver(nullptr, nullptr);
  setColor(initial);
  setReceiver(receiver, std::move(changed));
  m_dialog->show();
  m_dialog->raise();
  m_dialog->activateWindow();
}

void SharedColorPanel::setReceiver(QObject* receiver, Changed changed) {
  // Null to null stays silent, so close(), which lets go both through the Hide event and directly,
  // signals once. Activating the same receiver again still replaces its handler.
  if (m_receiver == receiver && !receiver) return;
  m_receiver = receiver;
  m_changed = receiver ? std::move(changed) : Changed();
  emit activeReceiverChanged(receiver);
}

void SharedColorPanel::deactivate(QObject* receiver) {
  if (receiver && m_receiver == receiver) setReceiver(nullptr, nullptr);
}

void SharedColorPanel::setColor(const QColor& color) {
  ensureDialog();
  // The dialog emits currentColorChanged while the colour is being set, and userChangedColor drops
  // it because of this flag.
  m_settingColor = true;
  m_dialog->setCurrentColor(color.isValid() ? color : QColor(Qt::black));
  m_settingColor = false;
}

QColor SharedColorPanel::color() const { return m_dialog ? m_dialog->currentColor() : QColor(); }

bool SharedColorPanel::showsAlpha() const { return m_dialog && m_dialog->testOption(QColorDialog::ShowAlphaChannel); }

bool SharedColorPanel::isVisible() const { return m_dialog && m_dialog->isVisible(); }

void SharedColorPanel::close() {
  if (m_dialog) m_dialog->hide();
  setReceiver(nullptr, nullptr);
}

void SharedColorPanel::userChangedColor(const QColor& color) {
  // m_receiver turns null by itself when the receiver is destroyed, whereas m_changed stays set
  // and must not run then.
  if (m_settingColor || !m_receiver || !m_changed) return;
  // The receiver may let go or activate another well from inside its handler.
  Changed changed = m_changed;
  changed(color);
}

bool SharedColorPanel::eventFilter(QObject* watched, QEvent* event) {
  // Catches the user closing the dialog's window as well as close(), since both hide it.
  if (watched == m_dialog && event->type() == QEvent::Hide) setReceiver(nullptr, nullptr);
  return QObject::eventFilter(watched, event);
}
