#pragma once
// A sheet that shows long work: an icon, a message, an informative line, a progress bar (determinate or
// not) and a Cancel button. Unlike OVBaseSheet it belongs to whoever made it: open it, feed it progress,
// close it and delete it. Main thread only; during synchronous work the caller processes events so that
// Cancel can be pressed.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class OVSheetDialog;
class QLabel;
class QProgressBar;
class QPushButton;

class OVProgressSheet : public QObject {
  Q_OBJECT
 public:
  explicit OVProgressSheet(QObject* parent = nullptr);
  ~OVProgressSheet() override;

  void setMessage(const QString& message);
  void setInformative(const QString& informative);
  void setIcon(const QIcon& icon);
  /// Cancel (the button or Escape) calls the named member of target (a slot or Q_INVOKABLE without
  /// arguments), when both are set and the target still exists.
  void setCancelButtonTarget(QObject* target) { m_cancelTarget = target; }
  void setCancelButtonSelector(const QByteArray& member) { m_cancelMember = member; }
  /// Cancel calls handler as well (after the target).
  void setCancelHandler(std::function<void()> handler) { m_cancelHandler = std::move(handler); }

  /// Shows the sheet on window's window (null: application-modal). Opening an open sheet does nothing.
  void openAsSheetForWindow(QWidget* window);
  /// A fraction from 0 to 1 (clamped); makes the bar determinate. NaN is ignored.
  void setProgress(double fraction);
  /// An indeterminate bar (busy) until the next setProgress.
  void setIndeterminate(bool indeterminate);
  /// Hides the sheet; it can be opened again.
  void close();

  bool isOpen() const;
  /// Whether Cancel was pressed since the sheet was opened.
  bool wasCancelled() const { return m_cancelled; }
  double progress() const { return m_progress; }
  bool isIndeterminate() const { return m_indeterminate; }

  /// The parts, for tests and for callers that style them.
  QDialog* sheet() const;
  QPushButton* cancelButton() const { return m_cancelButton; }
  QProgressBar* progressBar() const { return m_bar; }

 signals:
  void cancelled();

 private:
  void cancel();
  void updateBar();

  QPointer<OVSheetDialog> m_dialog;
  QLabel* m_iconLabel = nullptr;
  QLabel* m_messageLabel = nullptr;
  QLabel* m_informativeLabel = nullptr;
  QProgressBar* m_bar = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QPointer<QObject> m_cancelTarget;
  QByteArray m_cancelMember;
  std::function<void()> m_cancelHandler;
  double m_progress = 0;
  bool m_indeterminate = true;
  bool m_cancelled = false;
};
