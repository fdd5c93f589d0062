#pragma once
// Exact frames written as edges: each edge of a subview keeps its distance from the near (left or top) or the
// far (right or bottom) edge of its host, so a resize moves and stretches the subviews as the frames say. A
// view declares its frames once, in one table, and adds its subviews with them to an ExactFrameLayout.

#include "HostLayouts.h"

// One edge of a frame: an offset in points from the host's left/top edge, or from its right/bottom edge.
struct AnchoredEdge {
  int offset = 0;
  bool fromFarEdge = false;

  int position(int extent) const { return fromFarEdge ? extent - offset : offset; }
};

constexpr AnchoredEdge fromNear(int offset) { return {offset, false}; }
constexpr AnchoredEdge fromFar(int offset) { return {offset, true}; }

// Left, top, right and bottom edges, y down; a frame that would turn inside out is empty. With centred, the
// subview takes its size hint, no larger than the frame, and is centred in it (whole points).
struct AnchoredFrame {
  AnchoredEdge left, top, right, bottom;
  bool centred = false;

  QRect rectInBounds(const QRect& bounds) const;
};

// Adds widget to layout at frame and places it now, shown or not, as a frame set by hand was.
void addAnchored(ExactFrameLayout* layout, QWidget* widget, const AnchoredFrame& frame);
