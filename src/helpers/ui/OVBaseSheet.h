#pragma once
// Base of every sheet: a window-modal dialog attached to a window (or to another sheet), built once from
// its "interface" (the subclass's widgets) and presented through the platform's SheetPresenter.
//
// Lifetime: create with new and open; the opener then forgets the pointer. The sheet keeps itself alive
// while it is shown and deletes itself (deleteLater) after close() has told its delegate; it also deletes
// itself when it cannot open or when the window it sits on is destroyed. Main thread only.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

class OVBaseSheet;
class TouchBar;

class OVBaseSheetDelegate {
 public:
  virtual ~OVBaseSheetDelegate() = default;
  /// The sheet is about to close; it is deleted soon after, so forget it here.
  virtual void sheetWillClose(OVBaseSheet* sheet) {}
};

class OVBaseSheet : public QObject {
  Q_OBJECT
 public:
  explicit OVBaseSheet(QObject* parent = nullptr);
  ~OVBaseSheet() override;

  // Hooks. Overrides of the appearance hooks call the base operation first.
  /// Names the interface; the content view takes it (without ".nib") as its object name, and a failed
  /// load is logged with it. Default: the class name.
  virtual QString nibName() const;
  /// The dialog's title; a localized text. Default: none.
  virtual QString title() const;
  /// Default NO: fixed at the initial size.
  virtual bool isResizable() const;
  /// Sizes in points. windowForSheet() is already set when these are asked. Empty: the content's size
  /// hint, no minimum, no maximum.
  virtual QSizeF initialSize() const;
  virtual QSizeF minSheetSize() const;
  virtual QSizeF maxSheetSize() const;
  /// Builds the interface into contentView (a Designer form's setupUi or code). Answer false when it cannot
  /// be built: the sheet then logs, does not open and deletes itself. Default: nothing to build.
  virtual bool loadNib(QWidget* contentView);
  /// The interface exists: sheet() and contentView() are set. Runs once, before the first appearance.
  virtual void nibDidLoad();
  virtual void sheetWillAppear();
  virtual void sheetDidAppear();
  /// The sheet's own touch-bar strip, for the platform's stand-in; the sheet itself never asks.
  virtual TouchBar* makeTouchBar();
  /// Ends the sheet: tells the delegate, hides the dialog and schedules deletion. An override does its
  /// own closing work first, then calls this. Closing a sheet that is not open does nothing.
  virtual void close(QObject* sender = nullptr);
  /// Escape and the window's close button. Default: close(this).
  virtual void cancelOperation();

  /// Shows the sheet on window's window (which becomes windowForSheet); null shows it application-modal.
  /// Opening a sheet that is already open does nothing.
  void openAsSheetModalForWindow(QWidget* window);

  /// Not owned; cleared by the delegate when it goes away before the sheet.
  void setDelegate(OVBaseSheetDelegate* delegate) { m_delegate = delegate; }
  OVBaseSheetDelegate* delegate() const { return m_delegate; }

  /// The sheet's own dialog, once loaded; none once its destruction has begun (events still reach filters
  /// then, when it is no longer a dialog).
  QDialog* sheet() const { return qobject_cast<QDialog*>(m_sheet.data()); }
  /// The window the sheet is shown on.
  QWidget* windowForSheet() const { return m_windowForSheet; }
  /// The widget holding the interface, filling the dialog.
  QWidget* contentView() const { return m_contentView; }
  bool isOpen() const { return m_open; }

 signals:
  /// After the delegate heard sheetWillClose and the dialog is hidden.
  void sheetDidClose(OVBaseSheet* sheet);

 private:
  bool loadInterfaceIfNeeded();
  void dialogDestroyed();
  void deleteSoon();

  // Held as an object: QPointer<QDialog> would cast it to a dialog while it is being destroyed.
  QPointer<QObject> m_sheet;
  QPointer<QWidget> m_windowForSheet;
  QPointer<QWidget> m_contentView;
  OVBaseSheetDelegate* m_delegate = nullptr;
  bool m_open = false;
  bool m_closing = false;
  bool m_deleting = false;
};
