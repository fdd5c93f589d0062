#pragma once
// The base of every floating widget: a small transient window (a PopoverWindow) attached to a control. It
// builds the widget's views from its interface (named after the class), wraps the content view with a
// margin and an optional row of buttons at the bottom, shows itself next to a view, a point or the pointer,
// and tells an optional delegate when it opens and closes. One list of the open widgets serves the whole
// application, so an opener can close the others first.
//
// Lifetime: the opener makes a widget with new, shows it and drops its pointer; the widget is in the open
// list from will-show until did-close and deletes itself (deleteLater) after did-close. An opener that
// keeps a widget to show it again turns setDeletesItselfAfterClosing off and owns it. A widget that is
// never shown belongs to whoever made it.
//
// Geometry in points, y down: the content view sits at (m, m) in the container, the bottom row along the
// container's bottom edge.

#include "PopoverWindow.h"

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>

class BaseFloatingWidget;
class QLabel;

/// Optional callbacks around a widget's opening and closing; every operation has an empty default. A
/// delegate that is a QObject is held weakly (its destruction detaches it); any other must outlive the widget.
class BaseFloatingWidgetDelegate {
 public:
  virtual ~BaseFloatingWidgetDelegate() = default;
  virtual void widgetWillOpen(BaseFloatingWidget* widget) {}
  virtual void widgetWillClose(BaseFloatingWidget* widget) {}
  virtual void widgetDidClose(BaseFloatingWidget* widget) {}
};

class BaseFloatingWidget : public QObject {
  Q_OBJECT
 public:
  /// The anchor's edges (see popoverEdgeFromRectEdge), spelled BaseFloatingWidget::MinYEdge at the openers.
  using enum RectEdge;
  /// Sent to the delegate in place of one of its three operations.
  using DelegateAction = std::function<void(BaseFloatingWidgetDelegate* delegate, BaseFloatingWidget* widget)>;
  /// Builds the content view of an interface file for its owner; null when it cannot.
  using InterfaceBuilder = std::function<QWidget*(BaseFloatingWidget* owner)>;

  explicit BaseFloatingWidget(QObject* parent = nullptr);
  ~BaseFloatingWidget() override;

  // --- The one list of open widgets -------------------------------------------------------------------------
  /// Closes every open widget except those that ask to stay open.
  static void closeCurrentlyOpenWidgets();
  /// With force, also the widgets that ask to stay open. The list is walked as it stood at the call.
  static void closeCurrentlyOpenWidgetsAndForceCloseAllWidgets(bool force);
  /// True until the last open widget has finished closing.
  static bool isAnyWidgetVisible();
  /// True when an open widget holds that very object as its opener information.
  static bool isAnyWidgetVisibleWithOpenerInformation(const QObject* information);
  static QList<BaseFloatingWidget*> currentlyOpenWidgets();
  /// The margin around the content view; subclasses override it (several answer 0). Read once.
  virtual int defaultContentViewSpacing() const { return 8; }

  /// Interface files: the content view that the named interface builds (a compiled Designer form or a
  /// layout in code). A name nobody registered is a missing file.
  static void registerInterfaceFile(const QString& name, InterfaceBuilder builder);

  // --- Configuration ----------------------------------------------------------------------------------------
  void setDelegate(BaseFloatingWidgetDelegate* delegate);
  BaseFloatingWidgetDelegate* delegate() const;
  /// On: the widget owns its delegate (deleted with it or when replaced). Off by default.
  void setRetainsDelegate(bool retains);
  bool retainsDelegate() const { return m_delegateRetained; }
  void setWidgetWillOpenAction(DelegateAction action) { m_willOpenAction = std::move(action); }
  void setWidgetWillCloseAction(DelegateAction action) { m_willCloseAction = std::move(action); }
  void setWidgetDidCloseAction(DelegateAction action) { m_didCloseAction = std::move(action); }
  /// Sent by commit() with the widget.
  void setCommitAction(std::function<void(BaseFloatingWidget*)> action) { m_commitAction = std::move(action); }
  void setUserData(const QVariant& data) { m_userData = data; }
  QVariant userData() const { return m_userData; }
  /// Identifies who opened the widget, compared by identity; held weakly.
  void setOpenerInformation(QObject* information) { m_openerInformation = information; }
  QObject* openerInformation() const { return m_openerInformation; }
  /// On: the widget stays open when the others are closed without force.
  void setDoNotForceCloseWidgetIfOtherWidgetWillOpen(bool on) { m_doNotForceClose = on; }
  bool doNotForceCloseWidgetIfOtherWidgetWillOpen() const { return m_doNotForceClose; }
  /// 0 application-defined, 1 transient (the default), 2 semi-transient.
  void setPopOverClosingBehaviour(int behaviour);
  int popOverClosingBehaviour() const;
  void setDeletesItselfAfterClosing(bool on) { m_deletesItself = on; }

  void addBottomButton(QWidget* button);
  void removeBottomButton(QWidget* button);
  QList<QWidget*> bottomButtons() const;
  /// Builds the views now, so that a subclass can reach its outlets or resize before the first show.
  void loadNibAndCreateViewsNow();

  // --- Showing ----------------------------------------------------------------------------------------------
  /// A size with both sides positive resizes the content first; then shows next to the view's bounds inset
  /// by 8 points. Without a view: next to the centre of the main window; without any window the widget goes
  /// away (deleteLater) unless its opener keeps it.
  void showAttachedToView(QWidget* view, const QSizeF& withSize, RectEdge andPreferredEdge);
  /// The show sequence; nothing while the widget is open. edge as showAttachedToView.
  void showWithRect(const QRect& rect, QWidget* ofView, RectEdge andPreferredEdge);
  /// The same with the side given directly (openers whose edge numbers are not their anchor's).
  void showWithRect(const QRect& rect, QWidget* ofView, PopoverEdge edge);
  /// Next to the 32 × 32 square centred on point (view coordinates), edge min-y.
  void showAtPoint(const QPointF& point, QWidget* ofView);
  /// At the pointer, clamped into the view's bounds.
  void showAtCursorPositionInView(QWidget* view);
  /// While shown, moves to the 32 × 32 square centred on point.
  void moveToPoint(const QPointF& point);
  /// The content view's size becomes size; the popover adds the margin and the bottom row.
  void resizeToSize(const QSizeF& size);
  QSizeF currentSize() const;
  /// From the moment the popover starts to show until close.
  bool isOpen() const { return m_open; }

  // --- Closing ----------------------------------------------------------------------------------------------
  void close();
  void cancel(QObject* sender = nullptr) { close(); }
  /// Sends the commit action (when set), then closes.
  void commit(QObject* sender = nullptr);

  virtual QString title() const;
  PopoverWindow* popover() const { return m_popover; }
  QWidget* containerView() const { return m_containerView; }
  QWidget* contentView() const { return m_contentView; }
  /// The content view, for subclasses that make theirs in code: set before the first show, it spares the
  /// interface file (and the hooks that come with it).
  void setContentView(QWidget* view);
  QWidget* attachedToView() const { return m_attachedToView; }

 protected:
  /// ExternalViewWidget: the content view belongs to the caller and is handed back, not deleted.
  void setContentViewOwned(bool owned) { m_contentViewOwned = owned; }

 signals:
  void widgetDidOpenSignal();
  void widgetDidCloseSignal();

 protected:
  /// Hooks, in the order they run.
  virtual QString nibName() const;
  virtual void addBottomButtons() {}
  virtual void customizeWindowContentViewAfterCreation(QWidget* contentView) {}
  virtual void nibDidLoad() {}
  virtual void widgetDidOpen() {}
  virtual void widgetWillClose() {}
  virtual void widgetDidClose() {}

 private:
  void createNibAndWindow();
  QSizeF requiredSizeForBottomButtons();
  void realignBottomButtonsInContainerRect();
  int contentViewSpacing() const;
  void popoverWillShow();
  void popoverWillClose();
  void popoverDidClose();
  void holdAttachedViewVisible();
  void sendToDelegate(const DelegateAction& action);

  PopoverWindow* m_popover = nullptr;  // owned
  QPointer<QWidget> m_containerView;    // owned by the popover once built
  QPointer<QWidget> m_contentView;
  bool m_open = false;
  bool m_inList = false;
  bool m_contentViewOwned = true;
  QSizeF m_requestedContentSize;
  std::function<void(BaseFloatingWidget*)> m_commitAction;
  BaseFloatingWidgetDelegate* m_delegate = nullptr;
  QPointer<QObject> m_delegateObject;  // set when the delegate is a QObject
  bool m_delegateIsObject = false;
  bool m_delegateRetained = false;
  DelegateAction m_willOpenAction;
  DelegateAction m_willCloseAction;
  DelegateAction m_didCloseAction;
  QVariant m_userData;
  QPointer<QObject> m_openerInformation;
  mutable int m_contentViewSpacing = -1;
  QPointer<QWidget> m_attachedToView;
  QMetaObject::Connection m_alphaObservation;
  bool m_alphaDidFadeInAttachedToView = false;
  bool m_doNotForceClose = false;
  bool m_deletesItself = true;
  QList<QPointer<QWidget>> m_bottomButtons;
};
