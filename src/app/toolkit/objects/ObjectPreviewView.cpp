#include "ObjectPreviewView.h"

#include "ECBaseObject.h"
#include "ECCompositor.h"
#include "PlaceholderView.h"
#include "ToolkitAppearance.h"
#include "WindowAdditions.h"

#include <QPainter>
#include <QPainterPath>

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
  if (!m_object || (m_cacheValid && m_cachedForSize == size())) return;
  m_cached = QImage();
  m_cachedForSize = size();
  m_cacheValid = true;
  const QSizeF maximum(qMax(0, width() - 40), qMax(0, height() - 40));
  if (maximum.isEmpty()) return;
  ++m_renders;
  auto result = ECCompositor::imageFromObject(m_object, maximum, WindowAdditions::backingScaleFactorIfAvailable(this), 1, false, true);
  if (!result) return;
  m_cached = result->createCGImageRef();
  result->teardown();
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
