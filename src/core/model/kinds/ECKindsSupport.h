#pragma once
// Small helpers the object kinds of this folder share.

#include <QPainter>
#include <QRectF>
#include <QSizeF>

/// size scaled to fit into bounds, keeping proportions (never larger than bounds, never empty).
inline QSizeF ecSizeFittedInto(const QSizeF& size, const QSizeF& bounds) {
  if (size.isEmpty()) return bounds;
  return size.scaled(bounds, Qt::KeepAspectRatio);
}

/// The frame shown for content that cannot be drawn (unreadable data, missing link, a refused cycle).
inline void ecDrawPlaceholderFrame(QPainter& painter, const QRectF& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(rect, QColor(240, 240, 240, 200));
  QPen pen(QColor(150, 150, 150), 1.0);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect);
  painter.drawLine(rect.topLeft(), rect.bottomRight());
  painter.drawLine(rect.topRight(), rect.bottomLeft());
  painter.restore();
}
