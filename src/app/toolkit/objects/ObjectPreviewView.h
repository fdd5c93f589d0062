#pragma once
// One engine object rendered by the compositor on a faint rounded plate; the rendering is cached until the
// object, the bounds, the window's pixel ratio (a move to a screen of another scale) or updatePreview()
// change it.

#include "ECTypes.h"

#include <QImage>
#include <QWidget>

class ECBaseObject;

class ObjectPreviewView : public QWidget {
  Q_OBJECT
 public:
  explicit ObjectPreviewView(QWidget* parent = nullptr);
  ECRef<ECBaseObject> objectToPreview() const { return m_object; }
  /// Nothing for the same object; otherwise drops the cached rendering and shows the new one.
  void setObjectToPreview(const ECRef<ECBaseObject>& object);
  /// The object changed in place: render again at the next paint.
  void updatePreview();
  /// How many renderings were made (for owners that measure cache use).
  int renderCount() const { return m_renders; }
  QImage cachedImage() const { return m_cached; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void renderIfNeeded();
  void followScreenOfWindow();
  ECRef<ECBaseObject> m_object;
  QImage m_cached;
  QSize m_cachedForSize;
  double m_cachedForScale = 0;
  QMetaObject::Connection m_screenConnection;
  bool m_cacheValid = false;  // also true after a render that gave no image: no retry until a change
  int m_renders = 0;
};
