#pragma once
// NSAlert's stand-in over QMessageBox. Responses are 1000 + the index of the clicked button in the order
// the buttons were added, matched by button identity (Qt orders buttons by role per platform).
//
// The first button is the default (Return); a button added as Cancel answers Escape. An alert shown with
// beginSheetModalForWindow() is window-modal and deletes itself after its completion ran, so create it with
// new and let go of it; runModal() blocks and leaves the alert to its owner.
//
// Tests answer alerts without a user: setTestResponder() makes every alert ask the responder instead of
// showing itself (the completion still arrives on the next event cycle, as with a real sheet).

#include "ECError.h"

#include <QIcon>
#include <QMessageBox>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QAbstractButton;
class QWidget;

class Alert : public QObject {
  Q_OBJECT
 public:
  enum Response { FirstButtonReturn = 1000, SecondButtonReturn = 1001, ThirdButtonReturn = 1002 };
  enum class Style { Warning, Informational, Critical };
  enum class ButtonKind { Normal, Cancel, Destructive };

  explicit Alert(QObject* parent = nullptr);
  ~Alert() override;

  /// Message = the error's description, informative text = failure reason and recovery suggestion; an OK
  /// button. Callers that add their own buttons build on it.
  static Alert* alertWithError(const ECError& error, QObject* parent = nullptr);
  /// The one way a failure is shown: alertWithError(error) as a sheet on window; done runs after OK.
  static void presentError(const ECError& error, QWidget* window, std::function<void()> done = {});

  void setMessageText(const QString& text) { m_message = text; }
  QString messageText() const { return m_message; }
  void setInformativeText(const QString& text) { m_informative = text; }
  QString informativeText() const { return m_informative; }
  void setAlertStyle(Style style) { m_style = style; }
  Style alertStyle() const { return m_style; }
  /// Replaces the style's icon.
  void setIcon(const QIcon& icon) { m_icon = icon; }

  /// Adds a button and answers its index (its response is 1000 + index).
  int addButtonWithTitle(const QString& title, ButtonKind kind = ButtonKind::Normal);
  QStringList buttonTitles() const;
  int buttonCount() const { return int(m_buttons.size()); }
  /// The response of the button added as Cancel, else of the last button.
  int cancelResponse() const;

  /// Window-modal on window's top-level (application-modal without one); completion(response) runs once,
  /// then the alert deletes itself.
  void beginSheetModalForWindow(QWidget* window, std::function<void(int response)> completion);
  /// Blocks until a button is chosen; only where the flow must block.
  int runModal();

  /// While shown: the message box (tests, and callers that need to reach it).
  QMessageBox* messageBox() const { return m_box; }

  /// Answers instead of a user: gets the alert, answers a response (empty = the cancel response).
  using TestResponder = std::function<std::optional<int>(const Alert&)>;
  static void setTestResponder(TestResponder responder);
  static bool hasTestResponder();

 private:
  struct Button {
    QString title;
    ButtonKind kind;
    QAbstractButton* widget = nullptr;
  };
  QMessageBox* makeBox(QWidget* parent);
  int responseOf(const QAbstractButton* clicked) const;
  int answerFromResponder() const;

  QString m_message;
  QString m_informative;
  Style m_style = Style::Warning;
  QIcon m_icon;
  QList<Button> m_buttons;
  QPointer<QMessageBox> m_box;
  bool m_shown = false;
};

/// The system beep (best effort: often silent on Linux desktops).
void beep();
/// How many times beep() sounded in this process, so tests can see bad input refused.
quint64 beepCount();
