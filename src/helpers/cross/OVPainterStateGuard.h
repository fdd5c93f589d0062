#pragma once
// Scoped painter state: saves on construction, restores on destruction, so an early return never leaves a
// transform, clip or composition mode behind.

#include <QPainter>

class OVPainterStateGuard {
 public:
  explicit OVPainterStateGuard(QPainter& painter) : m_painter(painter.isActive() ? &painter : nullptr) {
    if (m_painter) m_painter->save();
  }
  ~OVPainterStateGuard() {
    if (m_painter && m_painter->isActive()) m_painter->restore();
  }
  OVPainterStateGuard(const OVPainterStateGuard&) = delete;
  OVPainterStateGuard& operator=(const OVPainterStateGuard&) = delete;

 private:
  QPainter* m_painter;
};
