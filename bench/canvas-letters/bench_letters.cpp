// The letters tool on a text, driven headless through the root layer on a 1920 × 1080 view at 100 %, on a
// 200-letter text and a 2,000-letter text box. Prints "name: value unit" lines:
//   letter-drag-frame-ms        the slowest frame while dragging 20 selected letters of the 200, repaint included
//   letter-edit-ms              the slowest turn of one letter of the 200 as one undoable edit, repainted
//   letter-hover-ms             the slowest pointer move over the 2,000-letter text box (its letter hit test)
//   letter-drag-2000-frame-ms   the drag on the 2,000 letters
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
#include <optional>

namespace {
const QSize kView(1920, 1080);

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

struct Figures {
  double hover = 0, drag = 0, edit = 0;
};

// The letters tool on a text box of count letters: hover, a drag of 20 letters, then edits of one letter.
std::optional<Figures> measure(int count) {
  Figures f;
  ECUndoManager undo;
  undo.setGroupsByEvent(false);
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
    while (body.size() < count) body += words;
    text->textContainer()->setText(body.left(count));
    text->textContainer()->setFontSize(count > 500 ? 18 : 40);
    text->setFrame(count > 500 ? QRectF(40, 40, 1700, 900) : QRectF(100, 100, 1500, 600));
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
    return std::nullopt;
  }
  QObject::connect(&layer, &ECCanvasRootLayer::needsDisplayInRect, [&](const QRectF& r) { dirty += r.toAlignedRect(); });
  // A frame: the events waiting (the canvas hears of changes through queued notices), then the repaint.
  auto paint = [&] {
    QCoreApplication::processEvents();
    if (dirty.isEmpty()) return;
    QPainter p(&image);
    layer.paintRegion(p, dirty);
    dirty = QRegion();
  };
  auto settle = [&] {
    for (int i = 0; i < 100000; ++i) {
      QCoreApplication::processEvents();
      if (dirty.isEmpty()) return;
      paint();
    }
  };
  dirty = QRect(QPoint(0, 0), kView);
  settle();
  const QRectF frame = text->maskRect();
  auto view = [&](const QPointF& canvas) { return layer.convertPointFromCanvasCoordinatesToRootLayer(canvas); };

  for (int i = 0; i < 200; ++i) {
    const QPointF p(frame.left() + frame.width() * ((i * 37) % 200) / 200.0, frame.top() + frame.height() * ((i * 53) % 200) / 200.0);
    QElapsedTimer t;
    t.start();
    layer.mouseMovedToPoint(view(p), ECModifierNone);
    paint();
    f.hover = std::max(f.hover, ms(t));
  }

  // Twenty letters picked along the first line, then dragged.
  const auto letters = text->textContainer()->letters();
  QList<ECRef<ECTextLetter>> picked;
  for (int i = 0; i < 40 && i < letters.size(); i += 2) picked.append(letters[i]);
  text->textContainer()->setSelectedLetters(picked);
  const QPolygonF box = mode->canvasPolygonOfLetter(0);
  const QPointF start = (box[0] + box[2]) / 2;
  settle();
  layer.mouseDownAtPoint(view(start), ECModifierNone, 1);
  settle();
  for (int i = 1; i <= 60; ++i) {
    QElapsedTimer t;
    t.start();
    layer.mouseDraggedToPoint(view(start + QPointF(i * 3, i)), ECModifierNone);
    paint();
    f.drag = std::max(f.drag, ms(t));
  }
  layer.mouseUpAtPoint(view(start + QPointF(180, 60)), ECModifierNone);
  settle();
  if (letters.first()->transform().offset.isNull()) {
    std::fprintf(stderr, "the drag left the letters where they were\n");
    return std::nullopt;
  }

  // One letter turned a little at a time, each turn an undoable edit, as the letter's fields make it.
  const ECRef<ECTextLetter> turned = letters[letters.size() / 2];
  for (int i = 1; i <= 20; ++i) {
    ECTextLetterTransform next = turned->transform();
    next.rotation = i * 4;
    QElapsedTimer t;
    t.start();
    {
      ECUndoGroupGuard step(&undo);
      text->textContainer()->setLetterTransforms({{turned, next}});
    }
    paint();
    f.edit = std::max(f.edit, ms(t));
  }
  if (turned->transform().rotation != 80) {
    std::fprintf(stderr, "the edits left the letter unturned\n");
    return std::nullopt;
  }
  layer.teardown();
  return f;
}
}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const auto few = measure(200);
  const auto many = measure(2000);
  if (!few || !many) return 1;
  std::printf("letter-drag-frame-ms: %.2f ms\n", few->drag);
  std::printf("letter-edit-ms: %.2f ms\n", few->edit);
  std::printf("letter-hover-ms: %.2f ms\n", many->hover);
  std::printf("letter-drag-2000-frame-ms: %.2f ms\n", many->drag);
  return 0;
}
