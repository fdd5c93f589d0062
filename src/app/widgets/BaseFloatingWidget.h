#pragma once
// The base of every floating widget: a small transient window attached to a control. One list of the open
// widgets is kept for the whole application, so opening a widget can close the others first.
//
// Lifetime: from showAttachedToView() until it has closed, a widget keeps itself alive; the opener creates
// it with new, shows it and lets go of its pointer. After closing, the widget deletes itself (deleteLater).
// A widget that is never shown belongs to whoever created it.

#include <QPointer>
#include <QSizeF>
#include <QWidget>

class BaseFloatingWidget;

/// Optional callbacks around a widget's opening and closing; every operation has an empty default.
class BaseFloatingWidgetDelegate {
 public:
  virtual ~BaseFloatingWidgetDelegate() = default;
  virtual void widgetWillOpen(BaseFloatingWidget* widget) {}
  virtual void widgetWillClose(BaseFloatingWidget* widget) {}
  virtual void widgetDidClose(BaseFloatingWidget* widget) {}
};

class BaseFloatingWidget : public QWidget {
  Q_OBJECT
 public:
  /// The platform's rectangle-edge numbers, in the anchor's own (y-down) coordinates: 0 min-x, 1 min-y
  /// (above the anchor), 2 max-x, 3 max-y (below the anchor).
  enum Edge { MinXEdge = 0, MinYEdge = 1, MaxXEdge = 2, MaxYEdge = 3 };

  explicit BaseFloatingWidget(QWidget* parent = nullptr);
  ~BaseFloatingWidget() override;

  // --- The one list of open widgets -------------------------------------------------------------------------
  /// Closes every open widget except those that ask to stay open.
  static void closeCurrentlyOpenWidgets();
  /// With force, also the widgets that ask to stay open.
  static void closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(bool force);
  static bool isAnyWidgetVisible();
  /// True when an open widget holds that very object as its opener information.
  static bool isAnyWidgetVisibleWithOpenerInformation(const QObject* information);
  static QList<BaseFloatingWidget*> openWidgets();

  // --- One widget -------------------------------------------------------------------------------------------
  /// A size with both sides positive resizes the widget first. Unless the widget is already open, it shows
  /// next to the view's bounds inset by 8 points on the preferred edge and runs its open hook. view may be
  /// null (the widget then shows at the pointer).
  void showAttachedToView(QWidget* view, const QSizeF& withSize, int andPreferredEdge);
  /// Runs the close hooks and hides the widget; it deletes itself afterwards.
  void closeWidget();
  bool isOpen() const { return m_open; }

  /// YES keeps the widget open when another one opens.
  virtual bool doNotForceCloseWidgetIfOtherWidgetWillOpen() const { return false; }

  void setDelegate(BaseFloatingWidgetDelegate* delegate) { m_delegate = delegate; }
  BaseFloatingWidgetDelegate* delegate() const { return m_delegate; }
  /// When on, the widget owns the delegate it is given (deleted with the widget). Off by default.
  void setRetainsDelegate(bool retains) { m_retainsDelegate = retains; }
  void setOpenerInformation(QObject* information) { m_openerInformation = information; }
  QObject* openerInformation() const { return m_openerInformation; }

 protected:
  /// The open hook: runs once the widget is shown.
  virtual void widgetDidOpen() {}
  /// Runs before the delegate's widgetWillClose.
  virtual void widgetWillCloseHook() {}
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void placeNextToAnchor(QWidget* view, int edge);
  void finishClosing();

  QPointer<QWidget> m_anchor;
  BaseFloatingWidgetDelegate* m_delegate = nullptr;
  bool m_retainsDelegate = false;
  QPointer<QObject> m_openerInformation;
  bool m_open = false;
  bool m_closing = false;
};
