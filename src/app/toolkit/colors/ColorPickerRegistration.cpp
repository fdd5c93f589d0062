/*
 * Opens a colour dialog while no picker is registered, and hands out whichever presenter is in
 * force. Each opening is a session shared by the dialog's signal handlers: colour changes preview
 * into the handle, the dialog's end chooses or restores, and finish drops the session and tells
 * the opener. The session watches its dialog weakly, so the two do not keep each other alive. A
 * new session leaves open ones alone, so a caller wanting a single picker closes them first.
 */
#include "ColorPickerRegistration.h"

#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECUndoManager.h"
#include "Localized.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <array>

namespace {
/// Until the floating widgets register their picker: the colour dialog, kept non-modal so that a second
/// click on the opener can close it, as it closes a picker. Live changes preview without undo; the choice
/// is applied again as one undo step. Closing it from outside keeps what it shows, Cancel restores.
class ColorDialogStandIn : public ColorPickerPresenter {
 public:
  bool isAnyWidgetVisibleWithOpenerInformation(const QObject* opener) const override {
    for (const auto& s : m_sessions)
      if (s->dialog && s->opener && s->opener.data() == opener) return true;
    return false;
  }

  // Works on a copy of the list, as accepting a dialog runs finish at once and that removes its
  // session from m_sessions.
  void closeCurrentlyOpenWidgets() override {
    const auto sessions = m_sessions;
    for (const auto& s : sessions)
      if (s->dialog) s->dialog->accept();
  }

  void showColorPickerForColorHandle(const ECRef<ECColorHandle>& handle, QWidget* anchor, RectEdge preferredEdge,
                                     QObject* opener, ColorPickerCallbacks callbacks) override {
    if (!handle) return;
    auto session = std::make_shared<Session>();
    session->handle = handle;
    session->opener = opener;
    session->callbacks = std::move(callbacks);
    const ECRef<ECColor> current = handle->color();
    // Taken before willOpen and before any preview, so that Cancel and the single undo step both
    // start from the colour the handle had.
    session->original = {current->r(), current->g(), current->b(), current->a()};
    if (session->callbacks.willOpen) session->callbacks.willOpen();

    auto* dialog = new QColorDialog(current->platformColor(), anchor ? anchor->window() : nullptr);
    session->dialog = dialog;
    dialog->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    dialog->setWindowTitle(Localized("_ColorPickerRegistration_DialogTitle"));
    dialog->setModal(false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_sessions.append(session);

    QObject::connect(dialog, &QColorDialog::currentColorChanged, dialog, [session](const QColor& c) { session->preview(c); });
    QObject::connect(dialog, &QDialog::finished, dialog, [this, session](int result) {
      if (result == QDialog::Accepted && session->dialog) session->choose(session->dialog->currentColor());
      else session->restoreOriginal();
      finish(session);
    });
    // A dialog that goes with its window never finishes: the opener still hears that it closed.
    QObject::connect(dialog, &QObject::destroyed, [this, session] { finish(session); });
    placeNextTo(dialog, anchor, preferredEdge);
    dialog->show();
  }

 private:
  struct Session {
    ECRef<ECColorHandle> handle;
    QPointer<QObject> opener;
    QPointer<QColorDialog> dialog;
    ColorPickerCallbacks callbacks;
    std::array<float, 4> original{};  // exact: the dialog's colours have 16 bits a channel
    bool finished = false;

    void store(const std::array<float, 4>& c) const { handle->color()->setRGBA(c[0], c[1], c[2], c[3], handle.get()); }
    static std::array<float, 4> components(const QColor& c) {
      std::array<float, 4> v{};
      c.toRgb().getRgbF(&v[0], &v[1], &v[2], &v[3]);
      return v;
    }
    void restoreOriginal() const {
      ECUndoRegistrationDisabler quiet(handle->undoManager());
      store(original);
    }
    void preview(const QColor& c) const {
      if (!c.isValid()) return;
      ECUndoRegistrationDisabler quiet(handle->undoManager());
      store(components(c));
    }
    // The previews have already changed the handle, so the original goes back silently first and
    // the recorded step runs from the original to the choice. Red dragged through green and
    // accepted as blue undoes to red, not to green.
    void choose(const QColor& c) const {
      if (!c.isValid()) return;
      restoreOriginal();
      ECUndoGroupGuard step(handle->undoManager());
      store(components(c));
    }
  };

  // Reached from finished and again from destroyed; the flag lets didClose run once. The session
  // leaves the list before the callback, so an opener asking there finds its picker closed.
  void finish(const std::shared_ptr<Session>& session) {
    if (session->finished) return;
    session->finished = true;
    m_sessions.removeAll(session);
    if (session->callbacks.didClose) session->callbacks.didClose();
  }

  // For an anchor at (100, 200) of 40 by 36 and a dialog of 500 by 400, MaxYEdge gives x = 119 -
  // 250 = -131 and y = 235 + 8 = 243; on a screen starting at 0 the x is then pulled in to 0.
  // Without an anchor no position is set.
  static void placeNextTo(QWidget* dialog, QWidget* anchor, RectEdge edge) {
    if (!anchor) return;
    dialog->adjustSize();
    const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QSize s = dialog->size();
    QPoint p;
    switch (edge) {
      case MinXEdge: p = QPoint(a.left() - 8 - s.width(), a.center().y() - s.height() / 2); break;
      case MaxXEdge: p = QPoint(a.right() + 8, a.center().y() - s.height() / 2); break;
      case MinYEdge: p = QPoint(a.center().x() - s.width() / 2, a.top() - 8 - s.height()); break;
      case MaxYEdge:
        p = QPoint(a.center().x() - s.width() / 2, a.bottom() + 8);
        break;
    }
    if (QScreen* screen = anchor->screen()) {
      const QRect room = screen->availableGeometry();
      // The upper bound is kept from falling below the lower one, so a dialog larger than the
      // screen lies at its left or top edge.
      p.setX(qBound(room.left(), p.x(), qMax(room.left(), room.right() - s.width())));
      p.setY(qBound(room.top(), p.y(), qMax(room.top(), room.bottom() - s.height())));
    }
    dialog->move(p);
  }

  QList<std::shared_ptr<Session>> m_sessions;
};

std::unique_ptr<ColorPickerPresenter>& registered() {
  static std::unique_ptr<ColorPickerPresenter> presenter;
  return presenter;
}
}  // namespace

namespace ColorPickerRegistration {
// Replacing a presenter destroys the earlier one, so a reference from colorPickerPresenter must
// not be kept across this call.
void registerColorPickerPresenter(std::unique_ptr<ColorPickerPresenter> presenter) { registered() = std::move(presenter); }

ColorPickerPresenter& colorPickerPresenter() {
  static ColorDialogStandIn standIn;
  return registered() ? *registered() : standIn;
}

bool hasRegisteredColorPickerPresenter() { return registered() != nullptr; }
}  // namespace ColorPickerRegistration
