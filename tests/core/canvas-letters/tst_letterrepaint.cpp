// A step of the letters tool (a drag, or a letter's values edited) repaints only what it changed, and the
// text's bitmap is drawn again only where its letters changed when its styles allow that. Either way the
// canvas must show, at every step, the very pixels a new layer painting everything shows: with plain and
// filled texts (drawn again in part) and with styles reaching across the text (drawn again whole), at a
// zoom that puts the canvas between device pixels, with letters carried out of the text's bounds, and after
// undo.

#include "CanvasFixture.h"
#include "ECCompositor.h"
#include "ECFillFilters.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "ECTextAndClipartToolsModes.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QtTest>
#include <functional>
#include <memory>

namespace {
const QSize kView(800, 600);

// A text among shapes (one below it, one above), shown by the fixture's layer in the letters tool, and an
// image repainted only where the layer asks, as a view repaints.
struct LetterScene : CanvasFixture {
  ECRef<ECTextObject> text = std::make_shared<ECTextObject>(container);
  QImage image;
  QRegion dirty;
  qint64 redrawnInPart = 0;

  const double screen;  // device pixels per view point

  LetterScene(const QString& style, double zoom, double onScreen = 1) : screen(onScreen) {
    image = QImage((QSizeF(kView) * screen).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(screen);
    {
      ECUndoRegistrationDisabler off(&undo);
      container->setSnappingEnabled(false);
      auto below = addRect(QRectF(40, 90, 180, 70));
      auto fill = std::make_shared<ECFillWithColorFilter>();
      fill->setColor(QColor(240, 200, 60));
      below->addFilter(fill);
      text->textContainer()->setText(QStringLiteral("Harbor lights over the bay"));
      text->textContainer()->setFontSize(44);
      text->setPosition(QPointF(30.3, 120.6));
      if (style != QLatin1String("plain")) {
        auto own = std::make_shared<ECFillWithColorFilter>();
        own->setColor(QColor(30, 60, 160));
        text->addFilter(own);
      }
      if (style == QLatin1String("shadow")) text->addFilter(std::make_shared<ECShadowFilter>());
      if (style == QLatin1String("stroke")) text->addFilter(std::make_shared<ECStrokeFilter>());
      container->addNewlyCreatedObject(text);
      auto above = addRect(QRectF(250, 100, 40, 90));
      auto translucent = std::make_shared<ECFillWithColorFilter>();
      translucent->setColor(QColor(200, 30, 30, 120));
      above->addFilter(translucent);
    }
    undo.removeAllActions();
    QObject::connect(&layer, &ECCanvasRootLayer::needsDisplayInRect,
                     [this](const QRectF& r) { dirty += r.toAlignedRect(); });
    layer.setZoomFactor(zoom);
    layer.setContentsScale(screen);
    layer.enterSingleObjectToolModeForObject(text);
    image.fill(Qt::black);
    dirty = QRect(QPoint(0, 0), kView);
    repaint();
  }
  ~LetterScene() { layer.teardown(); }

  ECTextContainerToolsMode* mode() const {
    return dynamic_cast<ECTextContainerToolsMode*>(layer.singleObjectToolsMode());
  }
  QPointF centreOfLetter(int i) const {
    const QPolygonF box = mode()->canvasPolygonOfLetter(i);
    return (box[0] + box[2]) / 2;
  }

  void repaint() {
    for (int frame = 0; frame < 100000; ++frame) {
      QCoreApplication::processEvents();
      if (dirty.isEmpty()) return;
      QPainter p(&image);
      const QRegion now = dirty;
      dirty = QRegion();
      layer.paintRegion(p, now);
      redrawnInPart += layer.compositor()->canvasBitmapPixelsRedrawnInPart();
    }
    QFAIL("the canvas never came out complete");
  }

  // Everything painted by a new layer in the same letters tool, with the same letters selected.
  QImage freshPaint() const {
    const auto selected = text->textContainer()->selectedLetters();
    QImage out((QSizeF(kView) * screen).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(screen);
    out.fill(Qt::black);
    {
      ECCanvasRootLayer fresh;
      fresh.setFrame(QRectF(QPointF(0, 0), kView));
      fresh.setDocument(document);
      fresh.setZoomFactor(layer.zoomFactor());
      fresh.setContentsScale(screen);
      fresh.enterSingleObjectToolModeForObject(text);
      QRegion asked(QRect(QPoint(0, 0), kView));
      QObject::connect(&fresh, &ECCanvasRootLayer::needsDisplayInRect,
                       [&](const QRectF& r) { asked += r.toAlignedRect(); });
      for (int frame = 0; frame < 100000 && !asked.isEmpty(); ++frame) {
        {
          QPainter p(&out);
          const QRegion now = asked;
          asked = QRegion();
          fresh.paintRegion(p, now);
        }
        QCoreApplication::processEvents();
      }
      fresh.teardown();
    }
    // Leaving its tool let the letters go; they stay the other layer's.
    text->textContainer()->setSelectedLetters(selected);
    return out;
  }
};

QString firstDifference(const QImage& a, const QImage& b) {
  QRect where;
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      where |= QRect(x, y, 1, 1);
      ++count;
    }
  }
  return QStringLiteral("%1 pixels differ within %2,%3 %4x%5")
      .arg(count)
      .arg(where.x())
      .arg(where.y())
      .arg(where.width())
      .arg(where.height());
}

using Step = std::function<void(LetterScene&, int)>;
}  // namespace

class TestLetterRepaint : public QObject {
  Q_OBJECT
 private slots:
  void everyStepShowsWhatAFreshPaintShows_data();
  void everyStepShowsWhatAFreshPaintShows();
};

void TestLetterRepaint::everyStepShowsWhatAFreshPaintShows_data() {
  QTest::addColumn<QString>("style");
  QTest::addColumn<double>("zoom");
  QTest::addColumn<Step>("step");
  QTest::addColumn<bool>("inPart");
  QTest::addColumn<double>("screen");
  // Three letters picked and dragged by the first, a step at a time; the last step lets go.
  auto drag = [](const QPointF& by) {
    auto from = std::make_shared<QPointF>();
    return Step([by, from](LetterScene& s, int i) {
      if (i == 0) {
        const auto letters = s.text->textContainer()->letters();
        s.text->textContainer()->setSelectedLetters({letters[1], letters[3], letters[4]});
        s.layer.toolModeSelectionDidChange();
        s.repaint();
        *from = s.centreOfLetter(1);
        s.layer.mouseDownAtPoint(s.view(*from), ECModifierNone, 1);
      } else if (i < 5) {
        s.layer.mouseDraggedToPoint(s.view(*from + by * i), ECModifierNone);
      } else {
        s.layer.mouseUpAtPoint(s.view(*from + by * 4), ECModifierNone);
      }
    });
  };
  // One letter turned, scaled and moved by its values, each an undoable edit; the last step undoes one.
  auto edit = Step([](LetterScene& s, int i) {
    const auto letter = s.text->textContainer()->letterAtIndex(8);
    if (i == 0) {
      s.text->textContainer()->setSelectedLetters({letter});
      s.layer.toolModeSelectionDidChange();
      return;
    }
    if (i == 5) {
      s.undo.undo();
      return;
    }
    ECTextLetterTransform next = letter->transform();
    next.rotation = i * 17;
    next.scale = 1 + i * 0.15;
    next.offset += QPointF(2.5, -1.25);
    ECUndoGroupGuard group(&s.undo);
    s.text->textContainer()->setLetterTransforms({{letter, next}});
  });
  for (const char* style : {"plain", "fill"}) {
    for (double zoom : {1.0, 1.37}) {
      const QByteArray tag = QByteArray(style) + " at " + QByteArray::number(zoom);
      QTest::newRow(tag + ": drag") << QString::fromLatin1(style) << zoom << drag(QPointF(7.3, 5.1)) << true << 1.0;
      QTest::newRow(tag + ": edit") << QString::fromLatin1(style) << zoom << edit << true << 1.0;
    }
    // Up and out of the text's bounds: its bitmap grows at every step.
    QTest::newRow(QByteArray(style) + ": drag out of the text")
        << QString::fromLatin1(style) << 1.0 << drag(QPointF(-9, -14)) << true << 1.0;
  }
  // Styles drawn over the whole text: its bitmap is drawn again whole.
  for (const char* style : {"shadow", "stroke"}) {
    QTest::newRow(QByteArray(style) + ": drag")
        << QString::fromLatin1(style) << 1.0 << drag(QPointF(7.3, 5.1)) << false << 1.0;
    QTest::newRow(QByteArray(style) + ": edit") << QString::fromLatin1(style) << 1.0 << edit << false << 1.0;
  }
  // A screen of two device pixels a point: the tool's outlines are kept and blitted in device pixels.
  QTest::newRow("plain on a 2x screen: drag")
      << QStringLiteral("plain") << 1.0 << drag(QPointF(7.3, 5.1)) << true << 2.0;
  QTest::newRow("fill at 1.37 on a 2x screen: edit") << QStringLiteral("fill") << 1.37 << edit << true << 2.0;
}

void TestLetterRepaint::everyStepShowsWhatAFreshPaintShows() {
  QFETCH(QString, style);
  QFETCH(double, zoom);
  QFETCH(Step, step);
  QFETCH(bool, inPart);
  QFETCH(double, screen);
  LetterScene s(style, zoom, screen);
  QVERIFY(s.mode());
  QCOMPARE(s.image, s.freshPaint());
  const QImage first = s.image;
  for (int i = 0; i <= 5; ++i) {
    step(s, i);
    s.repaint();
    const QImage fresh = s.freshPaint();
    QVERIFY2(s.image == fresh, qPrintable(QStringLiteral("step %1: %2").arg(i).arg(firstDifference(s.image, fresh))));
  }
  QVERIFY2(s.image != first, "the steps changed nothing on the canvas");
  QCOMPARE(s.redrawnInPart > 0, inPart);
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestLetterRepaint t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_letterrepaint.moc"
