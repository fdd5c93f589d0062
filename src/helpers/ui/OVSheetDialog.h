#pragma once
// The dialog behind a sheet: Escape and the title bar's close button go to the owner's cancel instead of
// hiding the dialog behind the owner's back.

#include <QDialog>
#include <functional>

class OVSheetDialog : public QDialog {
  Q_OBJECT
 public:
  explicit OVSheetDialog(std::function<void()> onCancel, QWidget* parent = nullptr);
  /// Hides the dialog for good (the owner has finished closing).
  void finish();
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void()> m_onCancel;
  bool m_finishing = false;
};
