// The letters tool on a long text, driven headless through the root layer on a 1920 × 1080 view at 100 %.
// Prints "name: value unit" lines:
//   letter-hover-ms        the slowest pointer move over a 2,000-letter text box (its letter hit test)
//   letter-drag-frame-ms   the slowest frame while dragging 20 selected letters of it, repaint included
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "ECTextAndClipartToolsModes.h"
#include "ECTextBoxObject.h"
#include "ECTextContainer.h"
#include "ECUndoManager.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

namespace {
const QSize kView(1920, 1080);
constexpr int kLetters = 2000;

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }
}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ECUndoManager undo;
  auto document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  auto* c = document->objectsContainer();
  c->setUndoManager(&undo);
  auto text = std::make_shared<ECTextBoxObject>(c);
  {
    ECUndoRegistrationDisabler off(&undo);
    c->setSize(QSizeF(1800, 1000));
    c->setSnappingEnabled(false);
    const QString words = QStringLiteral("Logos and little marks, drawn letter by letter. ");
    QString body;
    while (body.size() < kLetters) body += words;
    text->textContainer()->setText(body.left(kLetters));
    text->textContainer()->setFontSize(18);
    text->setFrame(QRectF(40, 40, 1700, 900));
    c->addNewlyCreatedObject(text);
  }
  // Declared before the layer, which still asks for repaints while it is destroyed.
  QImage image(kView, QImage::Format_ARGB32_Premultiplied);
  QRegion dirty;
  ECCanvasRootLayer layer;
  layer.setFrame(QRectF(QPointF(), QSizeF(kView)));
  layer.setDocument(document);
  layer.enterSingleObjectToolModeForObject(text);
  auto* mode = dynamic_cast<ECTextContainerToolsMode*>(layer.singleObjectToolsMode());
  if (!mode) {
    std::fprintf(stderr, "the letters tool did not start\n");
    return 1;
  }
  QObject::connect(&layer, &ECCanvasRootLayer::needsDisplayInRect, [&](const QRectF& r) { dirty += r.toAlignedRect(); });
  auto paint = [&] {
    if (dirty.isEmpty()) return;
    QPainter p(&image);
    layer.paintRegion(p, dirty);
    dirty = QRegion();
  };
  paint();
  const QRectF frame = text->maskRect();
  auto view = [&](const QPointF& canvas) { return layer.convertPointFromCanvasCoordinatesToRootLayer(canvas); };

  double hover = 0;
  for (int i = 0; i < 200; ++i) {
    const QPointF p(frame.left() + frame.width() * ((i * 37) % 200) / 200.0, frame.top() + frame.height() * ((i * 53) % 200) / 200.0);
    QElapsedTimer t;
    t.start();
    layer.mouseMovedToPoint(view(p), ECModifierNone);
    paint();
    hover = std::max(hover, ms(t));
  }

  // Twenty letters picked along the first line, then dragged.
  const auto letters = text->textContainer()->letters();
  QList<ECRef<ECTextLetter>> picked;
  for (int i = 0; i < 40 && i < letters.size(); i += 2) picked.append(letters[i]);
  text->textContainer()->setSelectedLetters(picked);
  const QPolygonF box = mode->canvasPolygonOfLetter(0);
  const QPointF start = (box[0] + box[2]) / 2;
  paint();
  layer.mouseDownAtPoint(view(start), ECModifierNone, 1);
  paint();
  double frameMs = 0;
  for (int i = 1; i <= 60; ++i) {
    QElapsedTimer t;
    t.start();
    layer.mouseDraggedToPoint(view(start + QPointF(i * 3, i)), ECModifierNone);
    paint();
    frameMs = std::max(frameMs, ms(t));
  }
  layer.mouseUpAtPoint(view(start + QPointF(180, 60)), ECModifierNone);
  std::printf("letter-hover-ms: %.2f ms\n", hover);
  std::printf("letter-drag-frame-ms: %.2f ms\n", frameMs);
  return 0;
}
