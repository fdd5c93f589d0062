/*
 * Opens a colour dialog and translates its signals into the two callbacks. Three handlers share
 * one flag on the heap: whichever ending comes first sets it, and the others then stay silent. The
 * call returns while the dialog is still open, so the callbacks and whatever they capture must
 * stay valid until the ending is reported.
 */
#include "SystemColorDialog.h"

#include <QColorDialog>
#include <memory>

QColorDialog* SystemColorDialog::run(QWidget* parent, const QColor& initial, bool showsAlpha, LiveChange live, Finished finished) {
  auto* dialog = new QColorDialog(initial, parent ? parent->window() : nullptr);
  QColorDialog::ColorDialogOptions options = QColorDialog::DontUseNativeDialog;
  if (showsAlpha) options |= QColorDialog::ShowAlphaChannel;
  dialog->setOptions(options);
  // Set before the signals are connected, so the starting colour is not reported as a live change.
  dialog->setCurrentColor(initial);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  // Each of the two endings is reported once, whichever happens first.
  auto ended = std::make_shared<bool>(false);
  QObject::connect(dialog, &QColorDialog::currentColorChanged, dialog, [live, ended](const QColor& c) {
    if (!*ended && live && c.isValid()) live(c);
  });
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, initial, live, finished, ended](int result) {
    if (*ended) return;
    *ended = true;
    if (result == QDialog::Accepted) {
      if (finished) finished(true, dialog->currentColor());
      return;
    }
    // The flag is already set, so colour changes from here on are not passed on, and the restored
    // initial colour is the last one live sees.
    if (live) live(initial);
    if (finished) finished(false, initial);
  });
  // Also fires after a normal ending, when the dialog deletes itself; the flag then makes it do
  // nothing. It uses only captured copies, as the dialog is already being destroyed.
  QObject::connect(dialog, &QObject::destroyed, [initial, finished, ended] {
    if (*ended) return;
    *ended = true;
    if (finished) finished(false, initial);
  });
  dialog->open();
  return dialog;
}
