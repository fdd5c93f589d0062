#pragma once
// The content target a canvas view uses when it is given none: it makes the objects itself for the
// layer's container, as a paste does (top level, standard size, centred in the visible canvas, no
// properties copied; PDF files at standard size where they fall, not centred) and selects them on the
// layer (imported SVG content stays unselected). Each add is one undo step.

#include "CanvasView.h"

#include <QPointer>

class CanvasViewDirectContentTarget : public CanvasViewContentTarget {
 public:
  explicit CanvasViewDirectContentTarget(CanvasView* view) : m_view(view) {}

  bool addObjectFromFileURL(const QUrl& url, ECError* error) override;
  bool addImageWithPlatformImage(const QImage& image, ECError* error) override;
  bool addPDFWithData(const QByteArray& data, ECError* error) override;
  bool addTextWithString(const QString& text) override;

 private:
  ECObjectsContainer* container() const;
  void addCentredAndSelect(const ECBaseObjectRef& object);

  QPointer<CanvasView> m_view;
};
