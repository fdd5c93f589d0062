/*
 * Shows a message box with the caller's buttons and turns the clicked one into a response number.
 * Buttons are only recorded until makeBox() builds the QMessageBox and stores each widget beside
 * its record, which is what responseOf() compares the click with. Texts, style and buttons
 * therefore have to be set before the alert is shown. With a test responder set, both the sheet
 * and the blocking path skip the box and take the response from answerFromResponder().
 */
#include "Alert.h"

#include "ECLocalized.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>

namespace {
Alert::TestResponder& testResponder() {
  static Alert::TestResponder responder;
  return responder;
}

// Only the first button can become the accepting one, and only when its kind is Normal; later
// normal buttons get ActionRole.
QMessageBox::ButtonRole roleFor(Alert::ButtonKind kind, bool first) {
  switch (kind) {
    case Alert::ButtonKind::Cancel: return QMessageBox::RejectRole;
    case Alert::ButtonKind::Destructive: return QMessageBox::DestructiveRole;
    case Alert::ButtonKind::Normal: break;
  }
  return first ? QMessageBox::AcceptRole : QMessageBox::ActionRole;
}
}  // namespace

Alert::Alert(QObject* parent) : QObject(parent) {}

Alert::~Alert() {
  // The QPointer is null if the box went first, for instance along with its parent window.
  if (m_box) m_box->deleteLater();
}

Alert* Alert::alertWithError(const ECError& error, QObject* parent) {
  auto* alert = new Alert(parent);
  alert->setMessageText(error.localizedDescription);
  QStringList parts;
  // A reason that merely repeats the description is left out, so the same sentence does not appear
  // twice.
  if (!error.localizedFailureReason.isEmpty() && error.localizedFailureReason != error.localizedDescription)
    parts << error.localizedFailureReason;
  if (!error.localizedRecoverySuggestion.isEmpty()) parts << error.localizedRecoverySuggestion;
  alert->setInformativeText(parts.join(QLatin1Char(' ')));
  alert->setAlertStyle(Style::Critical);
  alert->addButtonWithTitle(ECLocalizedString(QStringLiteral("_Common_OK")));
  return alert;
}

void Alert::presentError(const ECError& error, QWidget* window, std::function<void()> done) {
  alertWithError(error)->beginSheetModalForWindow(window, [done = std::move(done)](int) {
    if (done) done();
  });
}

int Alert::addButtonWithTitle(const QString& title, ButtonKind kind) {
  m_buttons.append(Button{title, kind, nullptr});
  return int(m_buttons.size()) - 1;
}

QStringList Alert::buttonTitles() const {
  QStringList titles;
  for (const Button& b : m_buttons) titles << b.title;
  return titles;
}

// With OK, Cancel (kind Cancel) and Delete this is 1001; without a Cancel kind it would be 1002.
// For no buttons at all, max() keeps it at 1000, the response of the OK button that makeBox()
// adds.
int Alert::cancelResponse() const {
  for (int i = 0; i < m_buttons.size(); ++i) {
    if (m_buttons[i].kind == ButtonKind::Cancel) return FirstButtonReturn + i;
  }
  return FirstButtonReturn + std::max(0, int(m_buttons.size()) - 1);
}

// A null or unknown button, as when the box closes without a click, counts as cancelling.
int Alert::responseOf(const QAbstractButton* clicked) const {
  for (int i = 0; i < m_buttons.size(); ++i) {
    if (clicked && m_buttons[i].widget == clicked) return FirstButtonReturn + i;
  }
  return cancelResponse();
}

int Alert::answerFromResponder() const {
  const std::optional<int> answer = testResponder()(*this);
  return answer ? *answer : cancelResponse();
}

QMessageBox* Alert::makeBox(QWidget* parent) {
  // The OK button goes through m_buttons so that it has a record; a button QMessageBox supplied by
  // itself would match nothing in responseOf().
  if (m_buttons.isEmpty()) addButtonWithTitle(ECLocalizedString(QStringLiteral("_Common_OK")));
  auto* box = new QMessageBox(parent);
  box->setText(m_message);
  box->setInformativeText(m_informative);
  switch (m_style) {
    case Style::Warning: box->setIcon(QMessageBox::Warning); break;
    case Style::Informational: box->setIcon(QMessageBox::Information); break;
    case Style::Critical: box->setIcon(QMessageBox::Critical); break;
  }
  if (!m_icon.isNull()) box->setIconPixmap(m_icon.pixmap(64, 64));
  // The first Cancel button wins, the same one cancelResponse() reports.
  QAbstractButton* escape = nullptr;
  for (int i = 0; i < m_buttons.size(); ++i) {
    Button& b = m_buttons[i];
    QPushButton* w = box->addButton(b.title, roleFor(b.kind, i == 0));
    b.widget = w;
    if (i == 0) box->setDefaultButton(w);
    if (b.kind == ButtonKind::Cancel && !escape) escape = w;
  }
  if (escape) box->setEscapeButton(escape);
  m_box = box;
  return box;
}

void Alert::beginSheetModalForWindow(QWidget* window, std::function<void(int)> completion) {
  // An alert is good for one sheet: a further call returns at once and its completion is dropped.
  if (m_shown) return;
  m_shown = true;
  if (testResponder()) {
    // The zero timer lets the caller return before the completion runs. With this as its context,
    // it does not fire once the alert is destroyed.
    QTimer::singleShot(0, this, [this, completion = std::move(completion)] {
      const int response = answerFromResponder();
      if (completion) completion(response);
      deleteLater();
    });
    return;
  }
  QMessageBox* box = makeBox(window ? window->window() : nullptr);
  box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
  // The signal's number is ignored because QMessageBox gives an opaque value for custom buttons;
  // the clicked widget tells which one it was.
  connect(box, &QDialog::finished, this, [this, box, completion = std::move(completion)](int) {
    const int response = responseOf(box->clickedButton());
    box->deleteLater();
    if (completion) completion(response);
    deleteLater();
  });
  box->open();
}

int Alert::runModal() {
  if (testResponder()) return answerFromResponder();
  // The box has no parent here, so it is released by hand below.
  QMessageBox* box = makeBox(nullptr);
  box->exec();
  const int response = responseOf(box->clickedButton());
  box->deleteLater();
  return response;
}

void Alert::setTestResponder(TestResponder responder) { testResponder() = std::move(responder); }

bool Alert::hasTestResponder() { return bool(testResponder()); }

namespace {
// Counts calls to beep(), whether or not the desktop makes a sound.
std::atomic<quint64> beeps{0};
}

void beep() {
  ++beeps;
  QApplication::beep();
}

quint64 beepCount() { return beeps.load(); }
