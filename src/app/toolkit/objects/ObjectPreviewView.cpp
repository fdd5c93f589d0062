/*
 * Paints a faint rounded plate and, over it, an image of one object that the compositor renders on
 * demand. Changes only mark the cache as stale and ask for a repaint; the rendering itself happens
 * inside the paint event, so several changes before one paint cost one rendering. The cache is
 * keyed by widget size and pixel ratio.
 */
#include "ObjectPreviewView.h"

#include "ECBaseObject.h"
#include "ECCompositor.h"
#include "PlaceholderView.h"
#include "ToolkitAppearance.h"
#include "WindowAdditions.h"

#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

ObjectPreviewView::ObjectPreviewView(QWidget* parent) : QWidget(parent) {}

void ObjectPreviewView::setObjectToPreview(const ECRef<ECBaseObject>& object) {
  if (object == m_object) return;
  m_object = object;
  updatePreview();
}

void ObjectPreviewView::updatePreview() {
  m_cached = QImage();
  m_cacheValid = false;
  update();
}

void ObjectPreviewView::renderIfNeeded() {
  const double scale = WindowAdditions::backingScaleFactorIfAvailable(this);
  if (!m_object || (m_cacheValid && m_cachedForSize == size() && m_cachedForScale == scale)) return;
  m_cached = QImage();
  m_cachedForSize = size();
  m_cachedForScale = scale;
  m_cacheValid = true;
  // A widget of 200 × 120 points renders into at most 160 × 80. At 40 points or less in either
  // direction the size is empty and nothing is rendered or counted until the size or ratio
  // changes.
  const QSizeF maximum(qMax(0, width() - 40), qMax(0, height() - 40));
  if (maximum.isEmpty()) return;
  ++m_renders;
  auto result = ECCompositor::imageFromObject(m_object, maximum, scale, 1, false, true);
  if (!result) return;
  m_cached = result->createCGImageRef();
  result->teardown();
}

void ObjectPreviewView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The native window may not exist before the widget is shown, so the connection is made here;
  // each show replaces the previous one.
  followScreenOfWindow();
}

void ObjectPreviewView::followScreenOfWindow() {
  // Qt 6.4 tells a widget nothing when only its pixel ratio changes: the window's screen change repaints,
  // and the paint renders again for the new ratio.
  disconnect(m_screenConnection);
  if (QWindow* handle = window()->windowHandle()) m_screenConnection = connect(handle, &QWindow::screenChanged, this, [this] { update(); });
}

void ObjectPreviewView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QColor plate = ToolkitAppearance::emphasizedBackgroundColor(WindowAdditions::windowIsInActiveState(this));
  plate.setAlphaF(0.075f);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 5, 5);
  p.fillPath(path, plate);
  renderIfNeeded();
  if (m_cached.isNull()) return;
  p.drawImage(toolkitFittedRectInBounds(QRectF(rect()), m_cached.deviceIndependentSize()), m_cached);
}
