#pragma once
// The desktop popover Qt lacks: a small window with an arrow, shown next to a rectangle of an anchor view
// and closed by the user's clicks elsewhere according to its behaviour.
//
// X11: a frameless tool window, transient for the anchor's window, drawn as a bubble (translucent with a
// compositor, shaped by a mask without one). Wayland cannot place tool windows, so there it is a popup
// positioned against the anchor's window: transient whatever was asked, the closing click is consumed, and
// it must be shown from an input event handler.
//
// The sequence of signals for one showing: willShow (during the show call, before the window appears),
// didShow, then willClose (the window still shown), and didClose queued after the window was hidden.
// Geometry in points (Qt logical pixels), y down.

#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class QPropertyAnimation;

/// The side of the anchor's rectangle on which the bubble sits.
enum class PopoverEdge { Left, Right, Top, Bottom };

/// The platform's behaviour values.
enum class PopoverBehaviour : int {
  ApplicationDefined = 0,  // closes only when told
  Transient = 1,           // a press outside it, Escape, or the application going inactive closes it
  SemiTransient = 2,       // a press in the anchor's window outside it, or Escape, closes it
};

/// The platform's rectangle edges, with its numbers, in the anchor's own coordinates: min-y is the bottom of an
/// unflipped (y-up) view and the top of a flipped one.
enum class RectEdge { MinXEdge = 0, MinYEdge = 1, MaxXEdge = 2, MaxYEdge = 3 };

PopoverEdge popoverEdgeFromRectEdge(RectEdge edge, bool anchorIsFlipped);

class PopoverWindow : public QWidget {
  Q_OBJECT
 public:
  /// Frame line and arrow length around the content, in points.
  static constexpr int kFrame = 1;
  static constexpr int kArrowLength = 9;
  static constexpr int kArrowHalfWidth = 9;
  static constexpr int kCornerRadius = 6;

  PopoverWindow();
  ~PopoverWindow() override;

  /// The view shown inside; the window takes it over (a previous one is deleted).
  void setContentView(QWidget* view);
  QWidget* contentView() const { return m_content; }
  /// The content's size; the window adds its frame and arrow. Re-places a shown popover.
  void setContentSize(const QSize& size);
  QSize contentSize() const { return m_contentSize; }

  void setBehaviour(PopoverBehaviour behaviour) { m_behaviour = behaviour; }
  /// Asked of a Wayland popover, the answer is Transient: its compositor closes it on any outside press.
  PopoverBehaviour behaviour() const;
  /// Fades in and out (0.2 s) where windows can be translucent: X11 with a compositor.
  void setAnimates(bool on) { m_animates = on; }
  bool animates() const { return m_animates; }

  /// Shows the popover next to rectInAnchor (anchor coordinates) on the preferred side; nothing while it is
  /// shown, before the didClose of the previous showing, or without an anchor in a window. The anchor's destruction closes it.
  void showRelativeToRect(const QRect& rectInAnchor, QWidget* anchor, PopoverEdge preferred);
  /// While shown, places it against another rectangle of the same anchor.
  void setPositioningRect(const QRect& rectInAnchor);
  QRect positioningRect() const { return m_rectInAnchor; }
  QWidget* anchor() const { return m_anchor; }
  bool isShown() const { return m_shown; }
  /// The side in use while shown.
  PopoverEdge currentEdge() const { return m_edge; }
  /// Closes a shown popover (willClose now, didClose after the window was hidden); nothing otherwise.
  void performClose();

  /// Whether anchor states that its coordinates are flipped (y down), through a property "isFlipped".
  /// Views without it are unflipped, as on the platform the edge numbers come from.
  static bool isAnchorFlipped(const QWidget* anchor);

  struct Placement {
    QRect frame;            // the window in global coordinates
    PopoverEdge edge;       // the side chosen
    int arrowCenter = 0;    // along the window's side that faces the anchor, from its start
  };
  /// The window for content of contentSize next to anchorRect (global), on the preferred side, else the
  /// opposite one, else the other axis (the first side with room between the anchor and the edge of room,
  /// the screen's available area), then clamped into room. An empty room places on the preferred side without clamping.
  static Placement placement(const QSize& contentSize, const QRect& anchorRect, PopoverEdge preferred, const QRect& room);
  /// The window size for a content size on that side.
  static QSize windowSizeForContent(const QSize& contentSize, PopoverEdge edge);
  /// Whether a press on widget (any window of the application) counts as inside the popover: its own
  /// widgets, windows parented to it (menus, dialogs) and popovers anchored inside it.
  bool isInside(const QWidget* widget) const;

 signals:
  void willShow();
  void didShow();
  void willClose();
  void didClose();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void layoutContent();
  QPainterPath bubblePath() const;
  void beginClosing();
  void finishClosing();
  void setWindowKind();

  QPointer<QWidget> m_content;
  QSize m_contentSize{100, 100};
  PopoverBehaviour m_behaviour = PopoverBehaviour::Transient;
  bool m_animates = true;
  QPointer<QWidget> m_anchor;
  QRect m_rectInAnchor;
  PopoverEdge m_preferred = PopoverEdge::Bottom;
  PopoverEdge m_edge = PopoverEdge::Bottom;
  int m_arrowCenter = 0;
  bool m_shown = false;
  bool m_closing = false;
  bool m_didClosePending = false;
  bool m_filtering = false;
  QMetaObject::Connection m_anchorGone;
  QPointer<QPropertyAnimation> m_fade;
};
